/*
 * Keeps a list of listeners and tells them when the current domain, its flags or permissions, or
 * the connection state change. The present state is pulled through the ops callbacks; a notify
 * call compares it with the copy held in each listener and sends events only for differences. A
 * handler may delete listeners during such a walk: walking turns deletion into a mark, and
 * free_pending frees the marked ones afterwards. The core must be initialised before listeners are
 * made, and new listeners stay silent until enabled.
 */
#include "dante/dcl_domain_core.h"

#include <stdlib.h>
#include <string.h>

static void adhoc_info(dcl_domain_info_t *info)
{
    memset(info->id.data, 0xFF, sizeof info->id.data);
    info->permissions = 5;
    info->flags = 3;
}

/* Copies ops, so the caller's table need not outlive the call; a NULL ops leaves the callbacks
   empty and the ad hoc defaults apply. The core takes over the env's user data slot, which is
   where dcl_env_get_core finds it. */
aud_error_t dcl_domain_core_init(dcl_domain_core *core, aud_env_t *env,
                                 const dcl_domain_core_ops_t *ops)
{
    if (!core || !env)
        return AUD_ERR_INVALIDPARAMETER;
    memset(core, 0, sizeof *core);
    core->env = env;
    if (ops)
        core->ops = *ops;
    aud_list_init(&core->listeners);
    aud_env_set_user_data(env, core, NULL);
    return AUD_SUCCESS;
}

aud_error_t dcl_domain_core_release(dcl_domain_core *core)
{
    if (!core)
        return AUD_ERR_INVALIDPARAMETER;
    /* Listeners point back at the core, so it cannot be released while one is still listed. */
    if (core->listeners.count)
        return AUD_ERR_INVALIDSTATE;
    /* Clears the slot only if it still names this core; another core may have been set up on the
       same env since. */
    if (core->env && aud_env_get_user_data(core->env) == core)
        aud_env_set_user_data(core->env, NULL, NULL);
    core->env = NULL;
    return AUD_SUCCESS;
}

dcl_domain_core *dcl_env_get_core(const aud_env_t *env)
{
    return aud_env_get_user_data(env);
}

/* Moves the listeners to a new id range, keeping each one's distance from the first id. The end is
   exclusive and wraps at 16 bits. */
void dcl_domain_core_set_id_range(dcl_domain_core *core, uint16_t first, uint16_t count)
{
    if (!core)
        return;
    uint16_t end = (uint16_t)(first + count);
    if (core->first_id == first && core->end_id == end)
        return;
    for (aud_list_node_t *n = core->listeners.head; n; n = n->next) {
        dcl_domain_listener *l = n->data;
        /* With the range moving from 100 to 200, listener 103 becomes 200 + (103 - 100) = 203. The
           casts keep the sum modulo 65536. */
        l->id = (uint16_t)(first + (uint16_t)(l->id - core->first_id));
        /* The endpoint holds its own copy of the id, which must follow. */
        if (l->endpoint)
            l->endpoint->listener_id = l->id;
    }
    core->first_id = first;
    core->end_id = end;
}

dcl_domain_listener *dcl_domain_core_find_listener(dcl_domain_core *core, uint16_t id)
{
    if (!core)
        return NULL;
    for (aud_list_node_t *n = core->listeners.head; n; n = n->next) {
        dcl_domain_listener *l = n->data;
        if (l->id == id)
            return l;
    }
    return NULL;
}

/* Returns the lowest free id after the first, or 0xFFFF if there is none. The search starts at
   first_id + 1: a range of 100 with count 10 hands out 101 to 109. */
uint16_t dcl_domain_core_next_listener_id(dcl_domain_core *core)
{
    if (!core)
        return 0xFFFF;
    /* An empty range (count 0) wraps through the whole 16-bit space back to the first id. */
    uint16_t id = core->first_id;
    for (uint32_t tries = 0; tries < 0x10000; ++tries) {
        id = (uint16_t)(id + 1);
        if (id == core->end_id)
            break;
        /* 0 and 1 are never handed out, and 0xFFFF is the failure value. */
        if (id == 0 || id == 1 || id == 0xFFFF)
            continue;
        if (!dcl_domain_core_find_listener(core, id))
            return id;
    }
    return 0xFFFF;
}

/* Unlinks without freeing. The owner check ignores a listener that is not on this core's list. */
void dcl_domain_core_remove_listener(dcl_domain_core *core, dcl_domain_listener *listener)
{
    if (core && listener && listener->node.owner == &core->listeners)
        aud_list_remove(&listener->node);
}

void dcl_domain_core_get_current_domain(const dcl_domain_core *core, dcl_domain_info_t *info)
{
    if (!info)
        return;
    if (core && core->ops.get_current_domain)
        core->ops.get_current_domain(core->ops.context, info);
    else
        adhoc_info(info);
}

static void send_event(dcl_domain_listener *l, uint32_t event, const dcl_domain_info_t *info)
{
    /* A listener deleted inside a handler hears nothing more. */
    if (!l->enabled || !l->handler || l->delete_pending)
        return;
    /* Lives on the stack, so a handler must copy what it wants to keep. Without info, as for
       connection events, the domain id, permissions and flags are zero. */
    dcl_domain_event_t e;
    memset(&e, 0, sizeof e);
    e.event = event;
    e.connection_state = l->connection_state;
    if (info) {
        e.domain_id = info->id;
        e.permissions = info->permissions;
        e.flags = info->flags;
    }
    l->handler(l, &e);
}

/* Returns true when the listener's domain changed. */
static aud_bool_t apply_info(dcl_domain_listener *l, const dcl_domain_info_t *info)
{
    /* Only the id decides; changed flags or permissions under the same id are left to the caller. */
    if (memcmp(l->domain_id.data, info->id.data, sizeof info->id.data) == 0)
        return AUD_FALSE;
    /* During CHANGING the listener's getters still give the old domain while the event carries the
       new one. By CHANGED both agree. */
    l->changing = AUD_TRUE;
    send_event(l, DCL_DOMAIN_EVENT_CHANGING, info);
    l->domain_id = info->id;
    l->domain_flags = info->flags;
    l->permissions = info->permissions;
    l->changing = AUD_FALSE;
    send_event(l, DCL_DOMAIN_EVENT_CHANGED, info);
    return AUD_TRUE;
}

static void free_listener(dcl_domain_listener *l)
{
    aud_list_remove(&l->node);
    free(l->endpoint);
    free(l);
}

static void free_pending(dcl_domain_core *core)
{
    for (aud_list_node_t *n = core->listeners.head; n;) {
        /* Read first, because free_listener destroys the node. */
        aud_list_node_t *next = n->next;
        dcl_domain_listener *l = n->data;
        if (l->delete_pending)
            free_listener(l);
        n = next;
    }
}

void dcl_domain_core_notify_domain_changed(dcl_domain_core *core)
{
    if (!core)
        return;
    dcl_domain_info_t info;
    dcl_domain_core_get_current_domain(core, &info);
    core->walking = AUD_TRUE;
    for (aud_list_node_t *n = core->listeners.head; n; n = n->next) {
        dcl_domain_listener *l = n->data;
        if (l->delete_pending || !(l->flags & DCL_LISTENER_FOLLOWS_CURRENT))
            continue;
        /* CHANGED already carried the new flags and permissions, so no separate events follow. If
           only permissions go from 5 to 3, PERMISSIONS is sent alone. */
        if (apply_info(l, &info))
            continue;
        if (l->domain_flags != info.flags) {
            l->domain_flags = info.flags;
            send_event(l, DCL_DOMAIN_EVENT_FLAGS, &info);
        }
        if (l->permissions != info.permissions) {
            l->permissions = info.permissions;
            send_event(l, DCL_DOMAIN_EVENT_PERMISSIONS, &info);
        }
    }
    core->walking = AUD_FALSE;
    free_pending(core);
}

void dcl_domain_core_notify_connection_changed(dcl_domain_core *core)
{
    if (!core)
        return;
    uint32_t state =
        core->ops.get_connection_state ? core->ops.get_connection_state(core->ops.context) : 0;
    core->walking = AUD_TRUE;
    for (aud_list_node_t *n = core->listeners.head; n; n = n->next) {
        dcl_domain_listener *l = n->data;
        if (l->delete_pending || l->connection_state == state)
            continue;
        /* Stored before sending, so the getter and the event agree inside the handler. */
        l->connection_state = state;
        send_event(l, DCL_DOMAIN_EVENT_CONNECTION, NULL);
    }
    core->walking = AUD_FALSE;
    free_pending(core);
}

void dcl_domain_event_get_domain_id(const dcl_domain_event_t *event, dante_domain_uuid_t *id)
{
    if (event && id)
        *id = event->domain_id;
}

uint32_t dcl_domain_event_get_flags(const dcl_domain_event_t *event)
{
    return event ? event->flags : 0;
}

/* Without a core the listener is a fixed ad hoc one: not listed, with no id or endpoint, and out
   of reach of the notify calls. With a core it starts from the current state, so the first notify
   reports only later changes. */
dcl_domain_listener *dcl_domain_listener_new(dcl_domain_core *core, void *context,
                                             dcl_domain_event_fn event_handler,
                                             ddp_message_handler_fn message_handler)
{
    dcl_domain_listener *l = calloc(1, sizeof *l);
    if (!l)
        return NULL;
    l->context = context;
    l->handler = event_handler;
    /* The list walks get from a node back to its listener through this pointer. */
    l->node.data = l;
    dcl_domain_info_t info;
    if (!core) {
        l->mode = DCL_DOMAIN_MODE_NONE;
        adhoc_info(&info);
        l->domain_id = info.id;
        l->permissions = info.permissions;
        l->domain_flags = info.flags;
        return l;
    }
    l->core = core;
    l->mode = core->ops.get_mode ? core->ops.get_mode(core->ops.context) : 0;
    l->flags = DCL_LISTENER_FOLLOWS_CURRENT;
    dcl_domain_core_get_current_domain(core, &info);
    l->domain_id = info.id;
    l->permissions = info.permissions;
    l->domain_flags = info.flags;
    l->connection_state =
        core->ops.get_connection_state ? core->ops.get_connection_state(core->ops.context) : 0;
    uint16_t id = dcl_domain_core_next_listener_id(core);
    if (id == 0xFFFF) {
        free(l);
        return NULL;
    }
    l->id = id;
    void *transport = core->ops.get_transport ? core->ops.get_transport(core->ops.context) : NULL;
    if (transport) {
        l->endpoint = calloc(1, sizeof *l->endpoint);
        if (!l->endpoint) {
            free(l);
            return NULL;
        }
        l->endpoint->router = transport;
        l->endpoint->listener_id = id;
        l->endpoint->handler = message_handler;
        l->endpoint->context = context;
    }
    /* Linked last, so the failure paths above can free the listener without unlinking it. */
    aud_list_push_back(&core->listeners, &l->node);
    return l;
}

void dcl_domain_listener_delete(dcl_domain_listener *listener)
{
    if (!listener)
        return;
    /* The running walk still needs this node to reach the next one, so freeing waits until the
       walk ends. */
    if (listener->core && listener->core->walking) {
        listener->delete_pending = AUD_TRUE;
        return;
    }
    free_listener(listener);
}

/* NULL makes the listener follow the current domain again; an id pins it, and must be an ad hoc
   one. An enabled listener may get CHANGING and CHANGED before this returns. */
aud_error_t dcl_domain_listener_set_domain(dcl_domain_listener *listener,
                                           const dante_domain_uuid_t *domain_id)
{
    if (!listener)
        return AUD_ERR_INVALIDPARAMETER;
    dcl_domain_info_t info;
    if (!domain_id) {
        listener->flags |= DCL_LISTENER_FOLLOWS_CURRENT;
        dcl_domain_core_get_current_domain(listener->core, &info);
    } else {
        /* Checked before the flags are touched, so a refused id leaves the listener as it was. */
        if (!dante_domain_uuid_is_adhoc(domain_id))
            return AUD_ERR_NOTSUPPORTED;
        listener->flags &= (uint16_t)~DCL_LISTENER_FOLLOWS_CURRENT;
        info.id = *domain_id;
        info.permissions = 3;
        info.flags = 0;
    }
    apply_info(listener, &info);
    return AUD_SUCCESS;
}

/* State keeps updating while disabled, but the events are dropped, not queued; read the getters
   after enabling. */
void dcl_domain_listener_set_enabled(dcl_domain_listener *listener, aud_bool_t on)
{
    if (listener)
        listener->enabled = on ? AUD_TRUE : AUD_FALSE;
}

uint32_t dcl_domain_listener_get_mode(const dcl_domain_listener *listener)
{
    return listener ? listener->mode : DCL_DOMAIN_MODE_NONE;
}

uint32_t dcl_domain_listener_get_connection_state(const dcl_domain_listener *listener)
{
    return listener ? listener->connection_state : 0;
}

uint32_t dcl_domain_listener_get_domain_flags(const dcl_domain_listener *listener)
{
    return listener ? listener->domain_flags : 0;
}

uint32_t dcl_domain_listener_get_permissions(const dcl_domain_listener *listener)
{
    return listener ? listener->permissions : 0;
}

void dcl_domain_listener_get_domain_id(const dcl_domain_listener *listener,
                                       dante_domain_uuid_t *id)
{
    if (!id)
        return;
    if (listener)
        *id = listener->domain_id;
    else
        memset(id->data, 0xFF, sizeof id->data);
}

/* True only inside the CHANGING handler; it is false again by CHANGED. */
aud_bool_t dcl_domain_listener_is_changing(const dcl_domain_listener *listener)
{
    return listener ? listener->changing : AUD_FALSE;
}

void *dcl_domain_listener_get_context(const dcl_domain_listener *listener)
{
    return listener ? listener->context : NULL;
}

/* NULL when the core had no transport at creation. The listener owns the endpoint and frees it
   with itself. */
ddp_endpoint *dcl_domain_listener_get_ddp_endpoint(const dcl_domain_listener *listener)
{
    return listener ? listener->endpoint : NULL;
}

aud_error_t dcl_domain_listener_get_endpoint(const dcl_domain_listener *listener, aud_bool_t remote,
                                             aud_socket_address_t *address)
{
    if (!listener || !address)
        return AUD_ERR_INVALIDPARAMETER;
    dcl_domain_core *core = listener->core;
    if (!core || !core->ops.get_endpoint)
        return AUD_ERR_NOTCONN;
    return core->ops.get_endpoint(core->ops.context, remote, address);
}
