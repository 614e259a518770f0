/* dgcp2: request/response messages over UDP with keepalives, and their node-tree bodies. */
#ifndef DANTE_DGCP2_H
#define DANTE_DGCP2_H

#include <stddef.h>
#include <stdint.h>
#include <uchar.h>

#include "dante/aud_env.h"
#include "dante/aud_error.h"
#include "dante/aud_socket.h"
#include "dante/aud_time.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DGCP2_HEAD_SIZE 20
#define DGCP2_SMALL_HEAD_SIZE 10
#define DGCP2_MESSAGE_SIZE 1472

/* Message kinds. */
#define DGCP2_KIND_SMALL 1
#define DGCP2_KIND_DGCP2 2

/* Head field offsets. */
#define DGCP2_OFFSET_PROTOCOL 0
#define DGCP2_OFFSET_LENGTH 2
#define DGCP2_OFFSET_SEQNUM 4
#define DGCP2_OFFSET_OPCODE 6
#define DGCP2_OFFSET_TYPE 8
#define DGCP2_OFFSET_CLIENT_PORT 10
#define DGCP2_OFFSET_CLIENT_ID 12

#define DGCP2_OPCODE_KEEPALIVE 0x0000
#define DGCP2_OPCODE_REGISTER 0x0001
#define DGCP2_OPCODE_UNREGISTER 0x0002

/* Message types on the wire; 0x100-0x103 are the library's own codes. */
enum {
    DGCP2_TYPE_REQUEST = 0x00,
    DGCP2_TYPE_RESPONSE = 0x01,
    DGCP2_TYPE_EVENT = 0x02,
    DGCP2_TYPE_OPCODE_ERROR = 0x30,
    DGCP2_TYPE_UNRECOGNISED_OPCODE = 0x31,
    DGCP2_TYPE_UNSUPPORTED_OPCODE = 0x32,
    DGCP2_TYPE_SERVER_ERROR = 0x80,
    DGCP2_TYPE_NOT_CONNECTED = 0x81,
    DGCP2_TYPE_TOO_MANY_CLIENTS = 0x82,
    DGCP2_TYPE_INVALID_API = 0x100,
    DGCP2_TYPE_INVALID_DATA = 0x101,
    DGCP2_TYPE_INVALID_STATE = 0x102,
    DGCP2_TYPE_SYSTEM_ERROR = 0x103
};

const char *dgcp2_status_to_string(uint16_t type);
aud_error_t dgcp2_status_to_error(uint16_t type);

typedef struct dgcp2_message {
    uint16_t kind;
    uint16_t head_size;
    uint16_t body_capacity;
    uint8_t *body; /* points into buffer after the head */
    uint8_t buffer[DGCP2_MESSAGE_SIZE];
} dgcp2_message_t;

void dgcp2_message_init(dgcp2_message_t *message, uint16_t kind);
/* Length = head size, sequence 0, type Request; the client port and id stay. */
void dgcp2_message_write_head(dgcp2_message_t *message, uint16_t protocol, uint16_t opcode);
uint16_t dgcp2_message_get_length(const dgcp2_message_t *message);
uint16_t dgcp2_message_get_seqnum(const dgcp2_message_t *message);
uint16_t dgcp2_message_get_opcode(const dgcp2_message_t *message);
uint16_t dgcp2_message_get_type(const dgcp2_message_t *message);
/* Body bytes as the length field gives them (the client only keeps messages whose length
   field equals the bytes received). */
uint16_t dgcp2_message_get_body_length(const dgcp2_message_t *message);

/* Body writers: each appends a node and gives its offset (counted from the body start);
   MSGSIZE when the body has no room. */
aud_error_t dgcp2_body_add_array(dgcp2_message_t *message, uint16_t count, uint16_t *offset);
aud_error_t dgcp2_body_set_array_item(dgcp2_message_t *message, uint16_t array_offset,
                                      uint16_t index, uint16_t value);
aud_error_t dgcp2_body_add_string(dgcp2_message_t *message, const char *text, uint16_t *offset);
/* data may be null (zeros). */
aud_error_t dgcp2_body_add_bytes(dgcp2_message_t *message, const void *data, uint16_t size,
                                 uint16_t *offset);
aud_error_t dgcp2_body_add_u32(dgcp2_message_t *message, uint32_t value, uint16_t *offset);
aud_error_t dgcp2_body_add_wstring(dgcp2_message_t *message, const char16_t *text,
                                   uint16_t *offset);

/* Body readers: offsets outside the body, misaligned, or nodes running past its end are
   INVALIDPARAMETER. */
aud_error_t dgcp2_body_read_array(const dgcp2_message_t *message, uint16_t offset,
                                  uint16_t *count);
aud_error_t dgcp2_body_read_array_item(const dgcp2_message_t *message, uint16_t array_offset,
                                       uint16_t index, uint16_t *value);
/* Copies at most size - 1 characters and terminates. */
aud_error_t dgcp2_body_read_string(const dgcp2_message_t *message, uint16_t offset, char *text,
                                   size_t size);
aud_error_t dgcp2_body_read_bytes(const dgcp2_message_t *message, uint16_t offset, void *data,
                                  uint16_t size);
aud_error_t dgcp2_body_read_u32(const dgcp2_message_t *message, uint16_t offset,
                                uint32_t *value);
/* Reads until a zero unit or capacity - 1 units, and terminates. */
aud_error_t dgcp2_body_read_wstring(const dgcp2_message_t *message, uint16_t offset,
                                    char16_t *text, size_t capacity);

/* Connection states. */
enum {
    DGCP2_STATE_DISCONNECTED = 0,
    DGCP2_STATE_CONNECTING = 1,
    DGCP2_STATE_CONNECTED = 2,
    DGCP2_STATE_DISCONNECTING = 3
};

/* Event bits of the owner callback. */
#define DGCP2_EVENT_STATE_CHANGED 0x1
#define DGCP2_EVENT_DISCONNECTED 0x2
#define DGCP2_EVENT_RESPONSE 0x4
#define DGCP2_EVENT_MESSAGE 0x8

typedef struct dgcp2_client dgcp2_client_t;
typedef struct dgcp2_request dgcp2_request_t;

typedef struct dgcp2_client_event {
    uint32_t bits;
    dgcp2_request_t *request;
    const dgcp2_message_t *message;
    aud_error_t error;
} dgcp2_client_event_t;

typedef void (*dgcp2_client_event_fn)(dgcp2_client_t *client, const dgcp2_client_event_t *event);

/* env is the environment the client lives in (logger, event loop). With use_event_loop the
   socket and the keepalive timers live on the environment's loop; without it the owner calls
   dgcp2_client_process and dgcp2_client_check_keepalives. request_count is 0 or 1. */
dgcp2_client_t *dgcp2_client_new(aud_env_t *env, aud_bool_t use_event_loop, uint16_t kind,
                                 unsigned request_count);
void dgcp2_client_delete(dgcp2_client_t *client);
/* id is 8 bytes or null; server null: no address check, sends on the connected socket. */
aud_error_t dgcp2_client_initialise(dgcp2_client_t *client, const uint8_t *id, aud_socket_t sock,
                                    aud_bool_t connection_oriented, aud_bool_t keep_state,
                                    const aud_socket_address_t *server);
aud_error_t dgcp2_client_set_keepalives(dgcp2_client_t *client, uint16_t protocol,
                                        const aud_time_t *send_interval,
                                        const aud_time_t *receive_timeout);
void dgcp2_client_set_context(dgcp2_client_t *client, void *owner);
void *dgcp2_client_get_context(const dgcp2_client_t *client);
void dgcp2_client_set_event_callback(dgcp2_client_t *client, dgcp2_client_event_fn callback);
uint32_t dgcp2_client_get_state(const dgcp2_client_t *client);
const uint8_t *dgcp2_client_get_id(const dgcp2_client_t *client);
uint16_t dgcp2_client_get_port(const dgcp2_client_t *client);

aud_error_t dgcp2_request_alloc(dgcp2_client_t *client, dgcp2_request_t **request);
void dgcp2_request_release(dgcp2_request_t *request);
dgcp2_message_t *dgcp2_request_get_message(dgcp2_request_t *request);
aud_bool_t dgcp2_request_in_use(const dgcp2_request_t *request);

aud_error_t dgcp2_client_send_request(dgcp2_request_t *request);
aud_error_t dgcp2_client_send_message(dgcp2_client_t *client, dgcp2_message_t *message);
/* Reads every waiting datagram. next_wakeup (may be null) is filled when the client runs
   without an event loop and checked its keepalives. */
aud_error_t dgcp2_client_process(dgcp2_client_t *client, aud_time_t *next_wakeup);
aud_error_t dgcp2_client_check_keepalives(dgcp2_client_t *client, aud_time_t *next_wakeup);
void dgcp2_client_close(dgcp2_client_t *client);

#ifdef __cplusplus
}
#endif

#endif
