/* Layouts shared by the platform sources and their tests. */
#ifndef DANTE_AUD_ENV_PRIV_H
#define DANTE_AUD_ENV_PRIV_H

#include "dante/aud_env.h"
#include "dante/aud_interface.h"

#define AUD_LOG_NAME_SIZE 128
#define AUD_LOG_BUFFER_SIZE 16384
#define AUD_LOG_NETWORK_CHUNK 1458
#define AUD_LOG_NUM_DESTINATIONS 2

/* Time-stamp flags. */
#define AUD_LOG_STAMP_NETWORK 1
#define AUD_LOG_STAMP_CONSOLE 2
#define AUD_LOG_STAMP_STDERR 4
#define AUD_LOG_STAMP_FILE 8
#define AUD_LOG_STAMP_DEBUGGER 0x10

typedef struct aud_log_destination {
    aud_socket_address_t address;
    aud_interface_t intf;
    aud_socket_t sock;
} aud_log_destination_t;

struct aud_log {
    char name[AUD_LOG_NAME_SIZE];
    uint32_t threshold;
    uint32_t levels[AUD_LOG_NUM_OUTPUTS];
    uint32_t stamps;
    FILE *file;
    aud_log_destination_t destinations[AUD_LOG_NUM_DESTINATIONS];
    aud_log_callback_fn callback;
    char *buffer;
    size_t buffer_size;
    aud_bool_t buffer_borrowed;
};

struct aud_env {
    void *user_data;
    aud_env_cleanup_fn user_cleanup;
    aud_log_t *log;
    aud_event_loop_t *loop;
    uint32_t refcount;
    uint32_t flags;
};

/* Where the default logger writes (standard error unless a test redirects it). */
void aud_log_default_set_stream(FILE *stream);

/* Opens a network destination of a logger (tests only). */
aud_error_t aud_log_add_network_destination(aud_log_t *log, const aud_socket_address_t *address);

#endif
