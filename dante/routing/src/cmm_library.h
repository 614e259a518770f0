/* What the configuration-management client needs from the library object. */
#ifndef DANTE_CMM_LIBRARY_H
#define DANTE_CMM_LIBRARY_H

#include "dante/dante_runtime.h"

/* The library's environment, or null when the library object cannot host this client:
   no domain core, or a core whose mode is neither 1 nor 2. */
aud_env_t *cmm_library_get_env(dcl_t *library);
dcl_domain_listener *cmm_library_new_listener(dcl_t *library, void *context);

#endif
