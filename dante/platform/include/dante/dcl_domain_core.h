/* Domain core and domain listeners: each library client's view of the current domain.
   The DDP router, endpoints' message traffic and subscriptions live with the domain client. */
#ifndef DANTE_DCL_DOMAIN_CORE_H
#define DANTE_DCL_DOMAIN_CORE_H

#include <stdint.h>

#include "aud_env.h"
#include "aud_error.h"
#include "aud_socket.h"
#include "aud_time.h"
#include "aud_util.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Domain modes. */
#define DCL_DOMAIN_MODE_HANDLER 2 /* the domain handler's mode */
#define DCL_DOMAIN_MODE_NONE 3 /* a listener made without a core */

/* Connection states towards the domain manager. */
#define DCL_DOMAIN_CONNECTION_DOWN 1
#define DCL_DOMAIN_CONNECTION_UP 2

/* Domain flags. */
#define DCL_DOMAIN_FLAG_ADHOC_ALLOWED 1
#define DCL_DOMAIN_FLAG_MANAGED_DEVICES 2
#define DCL_DOMAIN_FLAG_SAP 4
#define DCL_DOMAIN_FLAG_DOMAIN_SDPS 8

/* Listener events. */
#define DCL_DOMAIN_EVENT_CHANGING 0
#define DCL_DOMAIN_EVENT_CHANGED 1
#define DCL_DOMAIN_EVENT_CONNECTION 2
#define DCL_DOMAIN_EVENT_FLAGS 3
#define DCL_DOMAIN_EVENT_PERMISSIONS 4

typedef struct dcl_domain_info {
    dante_domain_uuid_t id;
    uint32_t permissions;
    uint32_t flags;
} dcl_domain_info_t;

/* The operations the library object gives the core; any may be null. */
typedef struct dcl_domain_core_ops {
    void *context;
    uint32_t (*get_mode)(void *context);
    void *(*get_transport)(void *context); /* the DDP router */
    void (*get_current_domain)(void *context, dcl_domain_info_t *info);
    aud_error_t (*get_endpoint)(void *context, aud_bool_t remote, aud_socket_address_t *address);
    uint32_t (*get_connection_state)(void *context);
} dcl_domain_core_ops_t;

typedef struct dcl_domain_core {
    aud_env_t *env;
    aud_list_t listeners;
    uint16_t first_id;
    uint16_t end_id;
    dcl_domain_core_ops_t ops;
    aud_bool_t walking;
} dcl_domain_core;

typedef struct dcl_domain_event {
    uint32_t event;
    dante_domain_uuid_t domain_id;
    uint32_t permissions;
    uint32_t flags;
    uint32_t connection_state;
} dcl_domain_event_t;

typedef struct dcl_domain_listener dcl_domain_listener;
struct ddp_router;
struct ddp_message_context;

typedef void (*dcl_domain_event_fn)(dcl_domain_listener *listener, const dcl_domain_event_t *event);
/* Called once per received DDP block addressed to the listener. */
typedef aud_error_t (*ddp_message_handler_fn)(void *context,
                                              const struct ddp_message_context *message);

typedef struct ddp_endpoint {
    struct ddp_router *router;
    uint16_t listener_id;
    ddp_message_handler_fn handler;
    void *context;
} ddp_endpoint;

#define DCL_LISTENER_FOLLOWS_CURRENT 1

struct dcl_domain_listener {
    dcl_domain_core *core;
    aud_list_node_t node;
    uint32_t mode;
    uint16_t id;
    void *context;
    ddp_endpoint *endpoint;
    uint16_t flags;
    dante_domain_uuid_t domain_id;
    uint32_t permissions;
    uint32_t domain_flags;
    uint32_t connection_state;
    dcl_domain_event_fn handler;
    aud_bool_t enabled;
    aud_bool_t changing;
    aud_bool_t delete_pending;
};

aud_error_t dcl_domain_core_init(dcl_domain_core *core, aud_env_t *env,
                                 const dcl_domain_core_ops_t *ops);
aud_error_t dcl_domain_core_release(dcl_domain_core *core);
void dcl_domain_core_set_id_range(dcl_domain_core *core, uint16_t first, uint16_t count);
/* 0xFFFF when no id is free. */
uint16_t dcl_domain_core_next_listener_id(dcl_domain_core *core);
dcl_domain_listener *dcl_domain_core_find_listener(dcl_domain_core *core, uint16_t id);
void dcl_domain_core_remove_listener(dcl_domain_core *core, dcl_domain_listener *listener);
/* The core's answer, or the ad hoc defaults without a callback. */
void dcl_domain_core_get_current_domain(const dcl_domain_core *core, dcl_domain_info_t *info);
void dcl_domain_core_notify_domain_changed(dcl_domain_core *core);
void dcl_domain_core_notify_connection_changed(dcl_domain_core *core);
dcl_domain_core *dcl_env_get_core(const aud_env_t *env);

void dcl_domain_event_get_domain_id(const dcl_domain_event_t *event, dante_domain_uuid_t *id);
uint32_t dcl_domain_event_get_flags(const dcl_domain_event_t *event);

/* Null core: a listener with no domain and no endpoint. Null on failure. */
dcl_domain_listener *dcl_domain_listener_new(dcl_domain_core *core, void *context,
                                             dcl_domain_event_fn event_handler,
                                             ddp_message_handler_fn message_handler);
void dcl_domain_listener_delete(dcl_domain_listener *listener);
aud_error_t dcl_domain_listener_set_domain(dcl_domain_listener *listener,
                                           const dante_domain_uuid_t *domain_id);
void dcl_domain_listener_set_enabled(dcl_domain_listener *listener, aud_bool_t on);
uint32_t dcl_domain_listener_get_mode(const dcl_domain_listener *listener);
uint32_t dcl_domain_listener_get_connection_state(const dcl_domain_listener *listener);
uint32_t dcl_domain_listener_get_domain_flags(const dcl_domain_listener *listener);
uint32_t dcl_domain_listener_get_permissions(const dcl_domain_listener *listener);
void dcl_domain_listener_get_domain_id(const dcl_domain_listener *listener,
                                       dante_domain_uuid_t *id);
aud_bool_t dcl_domain_listener_is_changing(const dcl_domain_listener *listener);
void *dcl_domain_listener_get_context(const dcl_domain_listener *listener);
ddp_endpoint *dcl_domain_listener_get_ddp_endpoint(const dcl_domain_listener *listener);
aud_error_t dcl_domain_listener_get_endpoint(const dcl_domain_listener *listener, aud_bool_t remote,
                                             aud_socket_address_t *address);

#ifdef __cplusplus
}
#endif

#endif
