/* The library object's domain side: its domain handler and DDP router, wired to the domain core. */
#include <string.h>

#include "dante/dante_runtime.h"
#include "dante/dcl_domain_handler.h"
#include "dante/ddp_router.h"

/* Ties one library object's domain handler, DDP router and domain core together. side_open builds
   the handler and router and links them: received bytes go from the handler through
   side_ddp_received to the router, which finds endpoints with side_lookup and sends through
   side_send. Domain and connection changes arrive in the other two callbacks and are passed on to
   the core. Callers reach these functions through the table from dcl_domain_side. A packet is
   dropped when there is no router or the reader cannot be set up on it. */
static void side_ddp_received(void *library, const uint8_t *bytes, size_t length)
{
    ddp_router *router = dcl_get_router(library);
    ddp_packet_reader reader;
    if (router && ddp_packet_reader_init(&reader, bytes, length) == AUD_SUCCESS)
        (void)ddp_router_dispatch(router, &reader);
}

static void side_domain_changed(void *library)
{
    dcl_domain_core_notify_domain_changed(dcl_get_domain_core(library));
}

/* The core's range and the router's base must start at the same id, because side_lookup hands the
   router's listener ids to the core unchanged. */
static void side_set_id_base(dcl_domain_core *core, ddp_router *router)
{
    dcl_domain_core_set_id_range(core, 1, 0);
    ddp_router_set_base_id(router, 1);
}

static void side_connection_changed(void *library)
{
    dcl_domain_core *core = dcl_get_domain_core(library);
    /* The ids are reset before the core is notified, so code that runs during the notification
       already sees the restored base. */
    side_set_id_base(core, dcl_get_router(library));
    dcl_domain_core_notify_connection_changed(core);
    /* A dropped connection puts the handler back in no domain without a domain-changed call;
       the clients must not stay in the domain they followed. */
    dcl_domain_core_notify_domain_changed(core);
}

static ddp_endpoint *side_lookup(void *context, uint16_t listener_id)
{
    dcl_domain_listener *listener = dcl_domain_core_find_listener(context, listener_id);
    return listener ? dcl_domain_listener_get_ddp_endpoint(listener) : NULL;
}

static aud_error_t side_send(void *context, const uint8_t *bytes, uint16_t length)
{
    if (!context)
        return AUD_ERR_NOTSUPPORTED;
    return dcl_domain_handler_send(context, bytes, length);
}

static void side_close(dcl_domain_handler *handler, ddp_router *router)
{
    ddp_router_delete(router);
    dcl_domain_handler_delete(handler);
}

/* The outputs are written only on success; on failure whatever was built is torn down here and the
   caller owns nothing. */
static aud_error_t side_open(dcl_t *dcl, uint32_t idle_seconds, uint8_t *buffer, uint16_t size,
                             dcl_domain_handler **handler_out, ddp_router **router_out)
{
    static const dcl_domain_handler_library_handlers handlers = {
        side_ddp_received, side_domain_changed, side_connection_changed};
    dcl_domain_handler *handler = NULL;
    ddp_router *router = NULL;
    aud_error_t result = dcl_domain_handler_new(dcl_get_env(dcl), dcl, &handlers, &idle_seconds, &handler);
    if (result == AUD_SUCCESS && ddp_router_new(&router) != AUD_SUCCESS)
        result = AUD_ERR_NOMEMORY;
    if (result == AUD_SUCCESS)
        result = ddp_router_set_buffer(router, buffer, size);
    if (result != AUD_SUCCESS) {
        side_close(handler, router);
        return result;
    }
    dcl_domain_core *core = dcl_get_domain_core(dcl);
    side_set_id_base(core, router);
    /* The two contexts differ: side_lookup receives the core, side_send the handler. Both arrive
       as void pointers, so a swap would compile. */
    ddp_router_set_lookup(router, side_lookup, core);
    ddp_router_set_send(router, side_send, handler);
    *handler_out = handler;
    *router_out = router;
    return AUD_SUCCESS;
}

/* An ad hoc domain gets fixed flags and permissions without asking the handler for them. For other
   domains only the low four flag bits are kept, so 0x35 becomes 5. */
static void side_current_domain(dcl_domain_handler *handler, dcl_domain_info_t *info)
{
    dcl_domain_record current = dcl_domain_handler_get_current_domain(handler);
    info->id = current.id;
    if (dante_domain_uuid_is_adhoc(&current.id)) {
        info->flags = DCL_DOMAIN_FLAG_ADHOC_ALLOWED | DCL_DOMAIN_FLAG_SAP;
        info->permissions = 0x1FFFFFFF;
    } else {
        info->flags = dcl_domain_handler_get_domain_flags(handler) & 15;
        info->permissions = dcl_domain_handler_get_permissions(handler);
    }
}

static uint32_t side_connection_state(dcl_domain_handler *handler)
{
    return dcl_domain_handler_get_state(handler) == DCL_DOMAIN_STATE_CONNECTED
        ? DCL_DOMAIN_CONNECTION_UP
        : DCL_DOMAIN_CONNECTION_DOWN;
}

const dcl_domain_side_t *dcl_domain_side(void)
{
    static const dcl_domain_side_t side = {side_open, side_close, side_current_domain,
                                           dcl_domain_handler_get_endpoint, side_connection_state};
    return &side;
}
