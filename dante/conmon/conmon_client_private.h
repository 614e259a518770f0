/* The conmon client's own records, shared by its source files. */
#ifndef CONMON_CLIENT_PRIVATE_H
#define CONMON_CLIENT_PRIVATE_H

#include <dante/aud_event_loop.h>
#include <dante/aud_interface.h>
#include <dante/conmon_channels.h>
#include <dante/conmon_client.h>

/* Local-server protocol. */
#define CONMON_LOCAL_HEAD_SIZE 10
/* Bounds both a built message and the client's receive buffer, so a change here resizes
   conmon_local_message_t, which senders keep on the stack, as well as conmon_client. */
#define CONMON_LOCAL_MAX_MESSAGE_SIZE 6940
/* Receive buffer of the client's sockets: a burst of hundreds of datagrams fits. */
#define CONMON_SOCKET_RECEIVE_BUFFER (4 * 1024 * 1024)

/* The opcode sits at byte 6 of the head. conmon_local_validate switches on it, and an opcode
   without a case there is dropped as not supported before it can reach a handler, so a new value
   needs a case as well. */
#define CONMON_LOCAL_OP_KEEPALIVE 0x0000
#define CONMON_LOCAL_OP_CONNECT 0x0100
#define CONMON_LOCAL_OP_DISCONNECT 0x0101
#define CONMON_LOCAL_OP_0200 0x0200
#define CONMON_LOCAL_OP_0210 0x0210
#define CONMON_LOCAL_OP_REGISTER 0x0300
#define CONMON_LOCAL_OP_UNREGISTER 0x0301
#define CONMON_LOCAL_OP_SUBSCRIBE 0x0310
#define CONMON_LOCAL_OP_UNSUBSCRIBE 0x0311
#define CONMON_LOCAL_OP_GLOBAL_STATUS 0x0320
#define CONMON_LOCAL_OP_0321 0x0321
#define CONMON_LOCAL_OP_CLEAR_REMOTE 0x0330
#define CONMON_LOCAL_OP_CONTROL 0x0400
#define CONMON_LOCAL_OP_CONTROL_CHANNEL 0x0401
#define CONMON_LOCAL_EV_INTERFACES 0x0500
#define CONMON_LOCAL_EV_DEVICE_NAME 0x0501
#define CONMON_LOCAL_EV_DEVICE_TEXT 0x0502
#define CONMON_LOCAL_EV_MONITORING 0x0510
#define CONMON_LOCAL_EV_MONITORING_NAMED 0x0511
#define CONMON_LOCAL_EV_0520 0x0520
#define CONMON_LOCAL_EV_SUBSCRIPTIONS 0x0521

/* The status sits at byte 8 of the head. Values 0 to 2 tell the kind of a message, and from 3 on
   it is a response that reports a failure. conmon_local_validate returns the same numbers for its
   own verdict, where 0 means valid rather than request. The order must match status_names in
   conmon_local.c, which is indexed by these values. */
enum {
    CONMON_LOCAL_STATUS_REQUEST = 0,
    CONMON_LOCAL_STATUS_RESPONSE = 1,
    CONMON_LOCAL_STATUS_EVENT = 2,
    CONMON_LOCAL_STATUS_INVALID_VERSION = 3,
    CONMON_LOCAL_STATUS_INVALID_SIZE = 4,
    CONMON_LOCAL_STATUS_INVALID_OPCODE = 5,
    CONMON_LOCAL_STATUS_INVALID_STATUS = 6,
    CONMON_LOCAL_STATUS_INVALID_DATA = 7,
    CONMON_LOCAL_STATUS_INTERNAL_ERROR = 8,
    CONMON_LOCAL_STATUS_NOT_SUPPORTED = 9,
    CONMON_LOCAL_STATUS_TIMEOUT = 10,
    CONMON_LOCAL_STATUS_INVALID_STATE = 11,
    CONMON_LOCAL_STATUS_NO_BUFFERS = 12,
    CONMON_LOCAL_STATUS_NOT_FOUND = 13
};
/* The low 12 bits hold the status and the top four hold flags, so 0xF001 masks to 1, a response.
   Mask before comparing. */
#define CONMON_LOCAL_STATUS_MASK 0x0FFF
/* Set in a request that nobody waits for, and only when bit 0 of server_capabilities is set. The
   masked status stays 0, so the message is still a request. */
#define CONMON_LOCAL_NO_RESPONSE_FLAGS 0xF000

/* A built local-server message. */
typedef struct conmon_local_message {
    /* Bytes of data to send, head included. It must agree with the length stored at byte 2 of the
       message, because validation compares that field with the size of the datagram. */
    uint16_t length;
    uint8_t data[CONMON_LOCAL_MAX_MESSAGE_SIZE];
} conmon_local_message_t;

/* Tells which transport carries a tracked request; conmon_client_local_send_request marks its
   entries with CONMON_PATH_LOCAL. */
#define CONMON_PATH_DOMAIN 0
#define CONMON_PATH_LOCAL 1

/* One slot of the client's table of unanswered requests. A slot is taken before its message is
   sent, and is given back either by completing the request or, when sending fails, by freeing it
   without a callback. */
typedef struct conmon_client_request {
    aud_bool_t in_use;
    uint8_t path;
    /* Copied into the message head; the response carries the same number, which is how it finds
       this slot. */
    uint16_t seqnum;
    /* Compared with the opcode of the response. A mismatch completes the request with
       AUD_ERR_INVALIDDATA, except for a connect response, which is ignored. */
    uint16_t opcode;
    uint16_t ddp_request_id;
    /* What the caller holds to name the request. It is separate from seqnum, which is only 16 bits
       wide and wraps around. */
    conmon_client_request_id_t id;
    conmon_client_response_fn *callback;
    aud_time_t expiry;
} conmon_client_request_t;

/* The connection to the local server over a connected UDP socket. The connect request is tracked
   here and not in the request table, so its answer is looked for here first. */
typedef struct conmon_client_local {
    aud_env_t *env;
    conmon_client_t *client;
    /* While set, conmon_client_local_connect refuses with AUD_ERR_INVALIDSTATE. */
    aud_bool_t automatic;
    /* Tested for validity apart from state, since reading, sending and closing depend on the
       socket itself. */
    aud_socket_t sock;
    /* Change it through to_state in conmon_local.c, which also lets the client recompute its
       overall state. */
    conmon_client_state_t state;
    /* Holds the number used last, since it is raised before use. Zero is skipped: after 0xFFFF
       comes 1. */
    uint16_t next_seqnum;
    /* The pending connect request. */
    aud_bool_t connect_pending;
    /* Replaced when the connect request is sent again in an older protocol version, so that only
       the answer to the latest attempt matches. */
    uint16_t connect_seqnum;
    /* Stays the same across such a repeat, so the caller sees a single request. */
    conmon_client_request_id_t connect_id;
    conmon_client_response_fn *connect_callback;
} conmon_client_local_t;

/* The path through the domain manager (conmon_remote.c). */
typedef struct conmon_client_remote conmon_client_remote_t;
struct ddp_message_context;

#define CONMON_DOMAIN_KIND_UNKNOWN 0
#define CONMON_DOMAIN_KIND_ADHOC 1
#define CONMON_DOMAIN_KIND_MANAGED 2

/* The state shared by the local and the remote path. The local path reads its name, server address
   and protocol version from here, and hands responses and events back to functions that take this
   record. */
struct conmon_client {
    aud_env_t *env;
    dcl_domain_listener *listener;
    conmon_client_config_t config;
    conmon_channels_t *channels;
    conmon_client_local_t local;
    conmon_client_remote_t *remote; /* null without a DDP endpoint */
    uint16_t protocol_version; /* may drop to an old server's */
    /* Taken into account for requests without a callback or id: bit 0 lets them ask the server for
       no response. */
    uint16_t server_capabilities;
    conmon_server_version_t server_version;
    uint32_t server_word;
    char own_name[CONMON_CLIENT_NAME_LENGTH];
    char own_text[CONMON_DEVICE_TEXT_LENGTH];
    conmon_source_t own_source;
    conmon_server_interfaces_t server_interfaces;
    aud_interface_t interfaces[CONMON_MAX_NETWORKS];
    aud_bool_t in_event;
    uint32_t domain_kind;
    uint16_t body_limit;
    const char *dispatch_sender;
    const conmon_message_t *dispatch_message;
    unsigned int max_requests;
    unsigned int used_requests;
    unsigned int next_request;
    /* Must be allocated before a connection is opened; connecting fails with AUD_ERR_NOMEMORY
       otherwise. */
    conmon_client_request_t *requests;
    conmon_client_request_id_t last_request_id;
    aud_timer_t *expiry_timer;
    aud_bool_t local_ready;
    aud_bool_t remote_ready;
    /* Set by a response to CONMON_LOCAL_OP_GLOBAL_STATUS, even one that reports a failure or that
       no table entry waits for. */
    aud_bool_t global_status_answered;
    conmon_status_table_t global;
    conmon_status_table_t subscriptions;
    void *context;
    conmon_client_event_fn *networks_changed;
    conmon_client_event_fn *name_changed;
    conmon_client_event_fn *text_changed;
    conmon_client_subscriptions_changed_fn *subscriptions_changed;
    /* Indexed by channel type first, then by direction. */
    conmon_client_handle_monitoring_message_fn
        *handlers[CONMON_NUM_CHANNEL_TYPES][CONMON_NUM_CHANNEL_DIRECTIONS];
    aud_bool_t global_subscribed[CONMON_NUM_CHANNEL_TYPES];
    /* Datagrams from the local socket are processed in place here, so pointers into a message last
       only until the next read. */
    uint8_t buffer[CONMON_LOCAL_MAX_MESSAGE_SIZE];
};

aud_error_t conmon_client_remote_new(conmon_client_t *client, conmon_client_remote_t **out);
void conmon_client_remote_delete(conmon_client_remote_t *remote);
/* Domain changing: queued and sent messages end with NOTFOUND, lookups are dropped. */
void conmon_client_remote_reset(conmon_client_remote_t *remote);
void conmon_client_remote_on_connection(conmon_client_remote_t *remote, aud_bool_t up);
aud_error_t conmon_client_remote_register(conmon_client_remote_t *remote);
/* timeout: how long a message may wait for its device lookup; null or zero = 2 seconds. */
aud_error_t conmon_client_remote_send_control_message(conmon_client_remote_t *remote,
                                                      conmon_client_response_fn *callback,
                                                      conmon_client_request_id_t *request,
                                                      const char *device_name, uint16_t type,
                                                      const conmon_vendor_id_t *vendor_id,
                                                      const void *body, uint16_t body_size,
                                                      const aud_time_t *timeout);
aud_error_t conmon_client_remote_register_monitoring_messages(conmon_client_remote_t *remote,
                                                              conmon_client_response_fn *callback,
                                                              conmon_client_request_id_t *request,
                                                              uint16_t type, uint16_t index,
                                                              uint16_t port, aud_bool_t on);
aud_error_t conmon_client_remote_subscribe(conmon_client_remote_t *remote,
                                           conmon_client_response_fn *callback,
                                           conmon_client_request_id_t *request, uint16_t type,
                                           const char *device_name, uint16_t port, aud_bool_t on);
/* Hands a whole conmon message (head and body, length bytes) to the handler of its type. */
void conmon_client_deliver_monitoring(conmon_client_t *client, uint16_t type, uint16_t direction,
                                      const uint8_t *bytes, uint16_t length, const char *sender);
aud_error_t conmon_client_remote_handle_message(void *context,
                                                const struct ddp_message_context *message);
aud_error_t conmon_remote_status_error(uint16_t status);

/* Local connection (conmon_local.c). */
aud_error_t conmon_client_local_connect(conmon_client_local_t *local,
                                        conmon_client_response_fn *callback);
void conmon_client_local_disconnect(conmon_client_local_t *local);
conmon_client_state_t conmon_client_local_get_state(const conmon_client_local_t *local);
/* With both callback and request null the message is sent untracked, and nobody learns of its
   outcome beyond the send itself. */
aud_error_t conmon_client_local_send_request(conmon_client_local_t *local,
                                             conmon_client_response_fn *callback,
                                             conmon_local_message_t *message,
                                             conmon_client_request_id_t *request);
/* On entry *length is the capacity of the buffer, on return the bytes received. Success with zero
   means there is nothing to process. */
aud_error_t conmon_client_local_read(conmon_client_local_t *local, uint8_t *buffer,
                                     size_t *length);
/* 0 when valid, else the local-server status value that says why not. */
uint16_t conmon_local_validate(const uint8_t *data, size_t length);
void conmon_client_local_process(conmon_client_local_t *local, const uint8_t *data,
                                 size_t length);
const char *conmon_local_status_name(uint16_t status);
aud_error_t conmon_local_status_to_error(uint16_t status);

/* Building local-server messages (the head's sequence number is set when sending). */
void conmon_local_message_begin(conmon_local_message_t *message, uint16_t version,
                                uint16_t opcode);
/* The builders that take a name return AUD_ERR_INVALIDPARAMETER, leaving the message untouched,
   when the name with its terminator does not fit its field. */
aud_error_t conmon_local_build_connect(conmon_local_message_t *message, uint16_t version,
                                       const char *name);
void conmon_local_build_register(conmon_local_message_t *message, uint16_t version, aud_bool_t on,
                                 uint16_t type, uint16_t direction, uint16_t port);
aud_error_t conmon_local_build_subscribe(conmon_local_message_t *message, uint16_t version,
                                         aud_bool_t on, uint16_t type, uint16_t port,
                                         const char *name);
aud_error_t conmon_local_build_control(conmon_local_message_t *message, uint16_t version,
                                       const dante_id64_t *device_id, const char *name,
                                       uint16_t type, const conmon_vendor_id_t *vendor,
                                       const void *body, uint16_t body_size);

/* Client side of the protocol (conmon_client.c). */
conmon_client_request_t *conmon_client_find_request(conmon_client_t *client, uint16_t seqnum);
void conmon_client_complete_request(conmon_client_t *client, conmon_client_request_t *request,
                                    aud_error_t result);
aud_error_t conmon_client_alloc_request(conmon_client_t *client, conmon_client_request_t **request);
void conmon_client_free_request(conmon_client_t *client, conmon_client_request_t *request);
conmon_client_request_id_t conmon_client_next_request_id(conmon_client_t *client);
void conmon_client_apply_connect_response(conmon_client_t *client, const uint8_t *data,
                                          size_t length);
aud_error_t conmon_client_apply_status_list(conmon_client_t *client, const uint8_t *data,
                                            size_t length);
void conmon_client_handle_local_event_message(conmon_client_t *client, const uint8_t *data,
                                              size_t length);
void conmon_client_reset(conmon_client_t *client);
/* Called after the new connection state has been stored, so it can read that state from the
   record. */
void conmon_client_update_state(conmon_client_t *client);
aud_bool_t conmon_client_allocate_request_table(conmon_client_t *client);

#endif
