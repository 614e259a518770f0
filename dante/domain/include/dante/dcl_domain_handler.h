/* The domain handler: finds the domain manager, logs in, keeps the framed TLS connection, the
   domain list and the current domain, and carries DDP frames. Runs on the library's thread. */
#ifndef DANTE_DCL_DOMAIN_HANDLER_H
#define DANTE_DCL_DOMAIN_HANDLER_H

#include <stddef.h>
#include <stdint.h>

#include "aud_env.h"
#include "aud_socket.h"
#include "aud_util.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DCL_DOMAIN_NAME_SIZE 128
#define DCL_DOMAIN_SHORT_ID_ADHOC 0xFFFF
#define DCL_DOMAIN_ROLE_ADMIN 3

typedef struct dcl_domain_record {
    dante_domain_uuid_t id;
    uint32_t role;
    uint16_t short_id;
    char name[DCL_DOMAIN_NAME_SIZE];
    uint8_t second[16];
    char description[DCL_DOMAIN_NAME_SIZE];
    uint32_t flags;
    uint32_t permissions;
} dcl_domain_record;

/* Change flags */
#define DCL_DOMAIN_CHANGE_ERROR 1
#define DCL_DOMAIN_CHANGE_STATE 2
#define DCL_DOMAIN_CHANGE_CURRENT 4
#define DCL_DOMAIN_CHANGE_LIST 8

/* Public states */
enum {
    DCL_DOMAIN_STATE_NONE = 0,
    DCL_DOMAIN_STATE_DISCOVERING = 1,
    DCL_DOMAIN_STATE_DDM_FOUND = 2,
    DCL_DOMAIN_STATE_IDENTIFYING = 3,
    DCL_DOMAIN_STATE_AWAITING_LOGIN = 4,
    DCL_DOMAIN_STATE_CONNECTING = 5,
    DCL_DOMAIN_STATE_CONNECTED = 6,
    DCL_DOMAIN_STATE_OTHER = 7
};

typedef struct dcl_domain_handler dcl_domain_handler;

typedef struct dcl_domain_handler_change {
    dcl_domain_handler *handler;
    uint32_t flags;
    aud_error_t error;
} dcl_domain_handler_change;

typedef void (*dcl_domain_handler_changed_fn)(const dcl_domain_handler_change *change);

/* What the library object does with the handler's events; library is passed back. */
typedef struct dcl_domain_handler_library_handlers {
    void (*ddp_received)(void *library, const uint8_t *bytes, size_t length);
    void (*domain_changed)(void *library);
    void (*connection_changed)(void *library);
} dcl_domain_handler_library_handlers;

struct dcl_domain_side;
/* The domain side to give the library object (dcl_config_t) so that it can join a managed domain. */
const struct dcl_domain_side *dcl_domain_side(void);

aud_error_t dcl_domain_handler_new(aud_env_t *env, void *library,
                                   const dcl_domain_handler_library_handlers *handlers,
                                   const uint32_t *keepalive_seconds, dcl_domain_handler **out);
void dcl_domain_handler_delete(dcl_domain_handler *handler);
/* The domain manager's certificate authority (PEM) and first-generation fingerprint. */
aud_error_t dcl_domain_handler_set_trust(dcl_domain_handler *handler, const char *ca_pem,
                                         const char *fingerprint);
/* Asks this DNS server and search domain instead of the interface's resolver data. */
aud_error_t dcl_domain_handler_set_resolver(dcl_domain_handler *handler,
                                            const aud_socket_address_t *server,
                                            const char *search_domain);
aud_error_t dcl_domain_handler_start_discovery(dcl_domain_handler *handler,
                                               const uint32_t *interface_index);
/* user and password are copied, and the copies wiped once the login has been sent or failed. */
aud_error_t dcl_domain_handler_connect(dcl_domain_handler *handler, const char *user,
                                       const char *password);
aud_error_t dcl_domain_handler_identify(dcl_domain_handler *handler);
aud_error_t dcl_domain_handler_login(dcl_domain_handler *handler);
aud_error_t dcl_domain_handler_disconnect(dcl_domain_handler *handler);
aud_error_t dcl_domain_handler_set_current_domain(dcl_domain_handler *handler, uint16_t short_id);
aud_error_t dcl_domain_handler_send(dcl_domain_handler *handler, const uint8_t *bytes,
                                    size_t length);

int dcl_domain_handler_get_state(const dcl_domain_handler *handler);
size_t dcl_domain_handler_num_domains(const dcl_domain_handler *handler);
dcl_domain_record dcl_domain_handler_domain_at_index(const dcl_domain_handler *handler, size_t index);
dcl_domain_record dcl_domain_handler_get_current_domain(const dcl_domain_handler *handler);
uint32_t dcl_domain_handler_get_domain_flags(const dcl_domain_handler *handler);
uint32_t dcl_domain_handler_get_permissions(const dcl_domain_handler *handler);
aud_error_t dcl_domain_handler_get_ddm_address(const dcl_domain_handler *handler,
                                               const char **host, uint16_t *port);
aud_error_t dcl_domain_handler_get_endpoint(dcl_domain_handler *handler, aud_bool_t remote,
                                            aud_socket_address_t *address);
uint32_t dcl_domain_handler_get_mode(const dcl_domain_handler *handler);
void dcl_domain_handler_set_context(dcl_domain_handler *handler, void *context);
void *dcl_domain_handler_get_context(const dcl_domain_handler *handler);
void dcl_domain_handler_set_changed_callback(dcl_domain_handler *handler,
                                             dcl_domain_handler_changed_fn callback);

#ifdef __cplusplus
}
#endif

#endif
