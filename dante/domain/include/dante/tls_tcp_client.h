/* Framed TLS connection to the domain manager. Network I/O runs on a thread of its own; every
   callback runs inside tls_tcp_client_process on the library's thread. */
#ifndef DANTE_TLS_TCP_CLIENT_H
#define DANTE_TLS_TCP_CLIENT_H

#include <stddef.h>
#include <stdint.h>

#include "aud_env.h"
#include "aud_event_loop.h"
#include "aud_socket.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TLS_FRAME_SYNC_SEND 0xB91A3726u
#define TLS_FRAME_SYNC_RECEIVE 0xB91A3725u
#define TLS_FRAME_HEADER_SIZE 12
/* A larger payload length ends the connection like a bad sync word. */
#define TLS_FRAME_MAX_PAYLOAD (1024u * 1024u)

#define TLS_FRAME_AUTH_TOKEN 1
#define TLS_FRAME_DDP 2
#define TLS_FRAME_DOMAIN_LIST 3
#define TLS_FRAME_AUTH_START 5
#define TLS_FRAME_KEEPALIVE 6

#define TLS_TCP_CLIENT_DISCONNECTED 0
#define TLS_TCP_CLIENT_CONNECTING 1
#define TLS_TCP_CLIENT_CONNECTED 2

typedef struct tls_tcp_client tls_tcp_client;
typedef void (*tls_tcp_client_state_fn)(tls_tcp_client *client, int state, void *context);
typedef void (*tls_tcp_client_frame_fn)(tls_tcp_client *client, uint32_t type,
                                        const uint8_t *payload, uint32_t length, void *context);

aud_error_t tls_tcp_client_new(aud_env_t *env, tls_tcp_client **out);
aud_error_t tls_tcp_client_set_ca(tls_tcp_client *client, const char *pem_text);
aud_error_t tls_tcp_client_set_pinned_public_key(tls_tcp_client *client, const char *pin);
aud_error_t tls_tcp_client_set_context(tls_tcp_client *client, void *context);
aud_error_t tls_tcp_client_set_state_callback(tls_tcp_client *client, tls_tcp_client_state_fn fn);
aud_error_t tls_tcp_client_set_frame_callback(tls_tcp_client *client, tls_tcp_client_frame_fn fn);
aud_error_t tls_tcp_client_connect(tls_tcp_client *client, const char *host, uint16_t port);
aud_error_t tls_tcp_client_send(tls_tcp_client *client, uint32_t type, const uint8_t *bytes,
                                uint32_t length);
aud_error_t tls_tcp_client_disconnect(tls_tcp_client *client);
aud_error_t tls_tcp_client_get_endpoint(tls_tcp_client *client, aud_bool_t remote,
                                        aud_socket_address_t *address);
aud_error_t tls_tcp_client_fill_select_set(tls_tcp_client *client, aud_socket_set_t *set);
aud_error_t tls_tcp_client_process(tls_tcp_client *client);
void tls_tcp_client_delete(tls_tcp_client *client);

/* Decodes one 12-byte frame header: INVALIDDATA for fewer bytes, a sync word other than
   expected, or a payload length above TLS_FRAME_MAX_PAYLOAD. */
aud_error_t tls_frame_header_read(const uint8_t *bytes, size_t length, uint32_t expected_sync,
                                  uint32_t *type, uint32_t *payload_length);

#ifdef __cplusplus
}
#endif

#endif
