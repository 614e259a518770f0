/* The conmon client: control and monitoring messages through the local conmon server. */
#ifndef DANTE_CONMON_CLIENT_H
#define DANTE_CONMON_CLIENT_H

#include <stdint.h>

#include <dante/aud_env.h>
#include <dante/aud_error.h>
#include <dante/aud_interface.h>
#include <dante/aud_socket.h>
#include <dante/aud_util.h>
#include <dante/conmon_message.h>
#include <dante/dante_runtime.h>
#include <dante/dcl_domain_core.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the name buffers including the terminating zero, so a name has at most 31 characters. */
#define CONMON_CLIENT_NAME_LENGTH 32
#define CONMON_DEVICE_TEXT_LENGTH 256
#define CONMON_LOCAL_SERVER_PORT 8900
#define CONMON_LOCAL_PROTOCOL_VERSION 0x1503
#define CONMON_DEFAULT_CHANNEL_TYPE_MASK 0x15D
/* A request holds its slot until it completes, so this is also how many can be outstanding at once
   by default. */
#define CONMON_DEFAULT_MAX_REQUESTS 10
#define CONMON_STATUS_TABLE_SIZE 96
/* Sizes the address array of a status entry and the server's interface list alike, so raising it
   changes the layout of both. */
#define CONMON_MAX_NETWORKS 2

/* Settings a client is created from. They are plain values, so a caller can change fields between
   conmon_client_config_new and conmon_client_new. */
typedef struct conmon_client_config {
    char name[CONMON_CLIENT_NAME_LENGTH];
    aud_socket_address_t server_address;
    uint32_t protocol_version;
    uint32_t channel_type_mask;
    uint32_t metering_port;
    /* 0 means no group: registering for vendor broadcast through the domain manager then fails
       with AUD_ERR_NOTSUPPORTED. */
    uint32_t vendor_broadcast_address; /* IPv4, network order */
    uint32_t ignore_channel_errors;
    /* Indexed by channel type, so an index must stay below CONMON_NUM_CHANNEL_TYPES. */
    uint32_t max_per_pass[CONMON_NUM_CHANNEL_TYPES];
    uint32_t follow_domain;
    dante_domain_uuid_t domain;
} conmon_client_config_t;

/* Free with aud_free. Null for a null name or a failed allocation. */
conmon_client_config_t *conmon_client_config_new(const char *name);
void conmon_client_config_enable_metering(conmon_client_config_t *config, aud_bool_t on);
void conmon_client_config_set_ignore_channel_errors(conmon_client_config_t *config,
                                                    uint32_t value);

typedef struct conmon_client conmon_client_t;

/* 0 is never a valid request id. */
typedef uint32_t conmon_client_request_id_t;
#define CONMON_CLIENT_NULL_REQ_ID 0

/* A request the local server never answers completes with TIMEDOUT after this long. */
#define CONMON_CLIENT_REQUEST_TIMEOUT_SECONDS 10

/* Receives the outcome of one request. Through the domain manager that is the answer's status
   turned into an error code, or AUD_ERR_NOTFOUND when the device was not found in time or the
   domain state was reset. If the call that made the request returned an error, the callback does
   not run there. */
typedef void conmon_client_response_fn(conmon_client_t *client,
                                       conmon_client_request_id_t request_id, aud_error_t result);

/* Monitoring messages of one channel type; body is the message's own body. */
typedef void conmon_client_handle_monitoring_message_fn(conmon_client_t *client,
                                                        conmon_channel_type_t type,
                                                        conmon_channel_direction_t direction,
                                                        const conmon_message_t *message,
                                                        const conmon_message_body_t *body);

/* Says that something changed but not what it is now; the handler reads the new value through the
   queries below. */
typedef void conmon_client_event_fn(conmon_client_t *client);

/* An address list of a device-status entry. */
typedef struct conmon_address_list {
    /* Number of valid entries in addresses, so it must not exceed CONMON_MAX_NETWORKS. */
    uint16_t count;
    uint16_t mask;
    aud_address_port_t addresses[CONMON_MAX_NETWORKS];
} conmon_address_list_t;

/* Device-status flags. */
#define CONMON_STATUS_FLAG_CHANNEL_TYPE 0x01
/* Set when the update carried a name. Without it device_name is an empty string on the domain
   path. */
#define CONMON_STATUS_FLAG_NAME 0x02
#define CONMON_STATUS_FLAG_WORD 0x04
#define CONMON_STATUS_FLAG_SOURCE 0x08
/* Not set by updates from the domain manager, which leave the address list zero. */
#define CONMON_STATUS_FLAG_ADDRESSES 0x10
#define CONMON_STATUS_FLAG_BASIC 0x20
/* Through the domain manager this flag and the next follow bits 0 and 1 of the received flag word:
   a value of 2 sets CONMON_STATUS_FLAG_WORD_B alone. */
#define CONMON_STATUS_FLAG_WORD_A 0x40
#define CONMON_STATUS_FLAG_WORD_B 0x80

/* One row of a status table. Test the flag before using the field it covers, since a field that
   was not received reads as zero. Updates from the domain manager compare whole entries byte by
   byte, so new fields must be given the same value on each update or every update will look like a
   change. */
typedef struct conmon_device_status {
    uint32_t flags;
    uint16_t channel_type;
    char device_name[CONMON_CLIENT_NAME_LENGTH];
    uint16_t word;
    /* On the domain path this takes eight bytes of id and a one-byte process number from the
       update. */
    conmon_source_t source;
    conmon_address_list_t addresses;
    /* The status word as it was received, not an aud_error_t. */
    uint16_t status;
    /* Together with word_b this is filled from a single byte on the domain path, so values there
       run from 0 to 255. */
    uint16_t word_a;
    uint16_t word_b;
} conmon_device_status_t;

/* entries holds count rows and is indexed from zero, while the manager's updates count from one:
   its index 3 is entries[2]. */
typedef struct conmon_status_table {
    uint16_t count;
    conmon_device_status_t *entries;
} conmon_status_table_t;

/* changes holds num_changes pointers. On the domain path they point into the client's live table,
   one per call, so copy an entry that is needed after the callback returns; a later update
   overwrites it. */
typedef void conmon_client_subscriptions_changed_fn(conmon_client_t *client,
                                                    unsigned int num_changes,
                                                    const conmon_device_status_t *const *changes);

uint16_t aud_array_get_count(const conmon_status_table_t *table);
const conmon_device_status_t *conmon_status_table_get_entry(const conmon_status_table_t *table,
                                                            unsigned int index);

/* Life cycle. */
aud_error_t conmon_client_new(dcl_t *dcl, const conmon_client_config_t *config,
                              conmon_client_t **client);
/* Takes the environment and the domain core directly, for a caller that has no dcl_t to pass. */
aud_error_t conmon_client_new_on_env(aud_env_t *env, dcl_domain_core *core,
                                     const conmon_client_config_t *config,
                                     conmon_client_t **client);
aud_error_t conmon_client_delete(conmon_client_t *client);
aud_error_t conmon_client_connect(conmon_client_t *client, conmon_client_response_fn *callback,
                                  conmon_client_request_id_t *request);
aud_error_t conmon_client_disconnect(conmon_client_t *client);
aud_error_t conmon_client_process_sockets(conmon_client_t *client);
/* The slots are shared by requests to the local server and through the domain manager. A control
   message waiting for its device already holds one, before anything has been sent. */
unsigned int conmon_client_set_max_requests(conmon_client_t *client, unsigned int size);
/* Completes every request older than its time-out at now with TIMEDOUT. */
void conmon_client_expire_requests(conmon_client_t *client, const aud_time_t *now);

/* The response, monitoring, event and subscription callbacks have no context argument of their
   own, so this pointer is the way for a handler to reach its data from the client. */
void conmon_client_set_context(conmon_client_t *client, void *context);
void *conmon_client_get_context(const conmon_client_t *client);
void conmon_client_set_networks_changed_callback(conmon_client_t *client,
                                                 conmon_client_event_fn *callback);
void conmon_client_set_device_name_changed_callback(conmon_client_t *client,
                                                    conmon_client_event_fn *callback);
void conmon_client_set_device_text_changed_callback(conmon_client_t *client,
                                                    conmon_client_event_fn *callback);
void conmon_client_set_subscriptions_changed_callback(
    conmon_client_t *client, conmon_client_subscriptions_changed_fn *callback);

/* Queries. */
typedef enum conmon_client_state {
    /* The states of the connection to the local server. Being 0, this is also the state of a
       zeroed structure. */
    CONMON_CLIENT_NO_CONNECTION = 0,
    CONMON_CLIENT_CONNECTING = 1,
    /* Control messages sent through the domain manager carry the client's own source only in this
       state. */
    CONMON_CLIENT_CONNECTED = 2,
    CONMON_CLIENT_RECONNECT_PENDING = 3
} conmon_client_state_t;

/* Reports the local server connection as one of the four states above. */
conmon_client_state_t conmon_client_state(const conmon_client_t *client);
aud_bool_t conmon_client_is_local_ready(const conmon_client_t *client);
aud_bool_t conmon_client_is_remote_ready(const conmon_client_t *client);

typedef struct conmon_server_version {
    uint8_t major;
    uint8_t minor;
    uint16_t build;
} conmon_server_version_t;

const conmon_server_version_t *conmon_client_get_server_version(const conmon_client_t *client);
const conmon_source_t *conmon_client_get_source(const conmon_client_t *client);
/* Own device name and text as the local server reports them (empty before connecting). */
const char *conmon_client_get_own_device_name(const conmon_client_t *client);
const char *conmon_client_get_own_device_text(const conmon_client_t *client);
const char *conmon_client_get_device_name(const conmon_client_t *client,
                                          const conmon_source_t *source);
const conmon_status_table_t *conmon_client_get_subscriptions(const conmon_client_t *client);
/* Matches on channel type and device name together, as one device can appear once for each type. */
const conmon_device_status_t *conmon_client_find_subscription(const conmon_client_t *client,
                                                              conmon_channel_type_t type,
                                                              const char *device_name);
/* The metering channel's bound port, 0 without one. */
uint16_t conmon_client_get_metering_port(const conmon_client_t *client);

/* Requests: the callback runs with the answer; request (may be null) receives the id. */
aud_error_t conmon_client_register_monitoring_messages(
    conmon_client_t *client, conmon_client_response_fn *callback,
    conmon_client_request_id_t *request, conmon_channel_type_t type,
    conmon_channel_direction_t direction, conmon_client_handle_monitoring_message_fn *handler);
/* Success here means the request was accepted. Whether the subscription took effect is reported to
   the callback, and its current state is found in the table from conmon_client_get_subscriptions. */
aud_error_t conmon_client_subscribe(conmon_client_t *client, conmon_client_response_fn *callback,
                                    conmon_client_request_id_t *request,
                                    conmon_channel_type_t type, const char *device_name);
aud_error_t conmon_client_unsubscribe(conmon_client_t *client,
                                      conmon_client_response_fn *callback,
                                      conmon_client_request_id_t *request,
                                      conmon_channel_type_t type, const char *device_name);
aud_error_t conmon_client_subscribe_global(conmon_client_t *client,
                                           conmon_client_response_fn *callback,
                                           conmon_client_request_id_t *request,
                                           conmon_channel_type_t type);
/* device_id: the device identifier of the local-server form, null for none. */
aud_error_t conmon_client_send_control_message(conmon_client_t *client,
                                               conmon_client_response_fn *callback,
                                               conmon_client_request_id_t *request,
                                               const char *device_name, uint16_t message_type,
                                               const conmon_vendor_id_t *vendor_id,
                                               const void *body, uint16_t body_size,
                                               const dante_id64_t *device_id);
/* The same with the caller's wait: through the domain manager a message whose device is not
   yet known waits at most timeout for it (null or zero: 2 seconds). */
aud_error_t conmon_client_send_control_message_timed(conmon_client_t *client,
                                                     conmon_client_response_fn *callback,
                                                     conmon_client_request_id_t *request,
                                                     const char *device_name, uint16_t message_type,
                                                     const conmon_vendor_id_t *vendor_id,
                                                     const void *body, uint16_t body_size,
                                                     const dante_id64_t *device_id,
                                                     const aud_time_t *timeout);

#ifdef __cplusplus
}
#endif

#endif
