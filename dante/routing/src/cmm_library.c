/*
 * Decides whether a library object can host the configuration client, and supplies that client's
 * environment and its listener on the domain core.
 */
#include "cmm_library.h"

aud_env_t *cmm_library_get_env(dcl_t *library)
{
    if (!library)
        return NULL;
    dcl_domain_core *core = dcl_get_domain_core(library);
    if (!core)
        return NULL;
    /* A core that offers no get_mode is accepted as it is. */
    if (core->ops.get_mode) {
        uint32_t mode = core->ops.get_mode(core->ops.context);
        if (mode != 1 && mode != 2)
            return NULL;
    }
    return dcl_get_env(library);
}

dcl_domain_listener *cmm_library_new_listener(dcl_t *library, void *context)
{
    return dcl_domain_listener_new(dcl_get_domain_core(library), context, NULL, NULL);
}
