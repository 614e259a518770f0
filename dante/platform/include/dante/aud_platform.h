/* Everything of the Dante control library's platform layer and runtime. */
#ifndef DANTE_AUD_PLATFORM_H
#define DANTE_AUD_PLATFORM_H

#include "aud_env.h"
#include "aud_error.h"
#include "aud_event_loop.h"
#include "aud_interface.h"
#include "aud_socket.h"
#include "aud_time.h"
#include "aud_util.h"
#include "dante_runtime.h"
#include "dcl_domain_core.h"

#endif
