/* The library object, the runtime the application pumps, its select set and byte buffers. */
#ifndef DANTE_DANTE_RUNTIME_H
#define DANTE_DANTE_RUNTIME_H

#include <stddef.h>
#include <stdint.h>

#include "aud_env.h"
#include "aud_error.h"
#include "aud_event_loop.h"
#include "aud_time.h"
#include "dcl_domain_core.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct dcl dcl_t;
typedef struct dante_runtime dante_runtime_t;
struct dcl_domain_handler;

struct ddp_router;

/* The domain manager side of the library object, supplied by the domain client
   (dcl_domain_side()); the platform layer itself does not link it. */
typedef struct dcl_domain_side {
    /* Creates the domain handler and the DDP router (on the given transmit buffer). */
    aud_error_t (*open)(dcl_t *dcl, uint32_t idle_seconds, uint8_t *buffer, uint16_t size,
                        struct dcl_domain_handler **handler, struct ddp_router **router);
    /* Frees both; either may be null. */
    void (*close)(struct dcl_domain_handler *handler, struct ddp_router *router);
    void (*get_current_domain)(struct dcl_domain_handler *handler, dcl_domain_info_t *info);
    aud_error_t (*get_endpoint)(struct dcl_domain_handler *handler, aud_bool_t remote,
                                aud_socket_address_t *address);
    uint32_t (*get_connection_state)(struct dcl_domain_handler *handler);
} dcl_domain_side_t;

typedef struct dcl_config {
    /* Idle time of the domain handler's connection; 0 = the default of 120 seconds. */
    uint32_t domain_handler_idle_seconds;
} dcl_config_t;

#define DCL_DEFAULT_IDLE_SECONDS 120

aud_error_t dcl_new(dcl_t **dcl);
/* Ad hoc only: no domain handler and no DDP router. */
aud_error_t dcl_new_with_config(const dcl_config_t *config, dcl_t **dcl);
/* With a domain side (dcl_domain_side() of the domain client) the library can join a managed
   domain; a null side is dcl_new_with_config. */
aud_error_t dcl_new_with_domain_side(const dcl_config_t *config, const dcl_domain_side_t *side,
                                     dcl_t **dcl);
void dcl_delete(dcl_t *dcl);
aud_env_t *dcl_get_env(const dcl_t *dcl);
dante_runtime_t *dcl_get_runtime(const dcl_t *dcl);
/* Null while the library runs without a domain manager (ad hoc only). */
struct dcl_domain_handler *dcl_get_domain_handler(const dcl_t *dcl);
dcl_domain_core *dcl_get_domain_core(dcl_t *dcl);
/* Null without a domain side. */
struct ddp_router *dcl_get_router(const dcl_t *dcl);

/* The application's select set: the library adds its read and write sockets here. */
typedef struct dante_sockets {
    uint32_t count;
    aud_socket_set_t read_fds;
    aud_socket_set_t write_fds;
} dante_sockets_t;

void dante_sockets_clear(dante_sockets_t *sockets);
/* select() on both sets (nfds from the highest descriptor); the sets then hold the ready
   sockets. SUCCESS also on a time-out (both sets then empty). */
aud_error_t dante_sockets_select(dante_sockets_t *sockets, const aud_time_t *timeout);

aud_error_t dante_runtime_new(aud_env_t *env, dante_runtime_t **runtime);
aud_error_t dante_runtime_delete(dante_runtime_t *runtime);
aud_event_loop_t *dante_runtime_get_event_loop(const dante_runtime_t *runtime);
/* Only adds: the caller empties the sets and zeroes the count first. */
aud_error_t dante_runtime_prepare_select(dante_runtime_t *runtime, dante_sockets_t *sockets,
                                         aud_time_t *timeout);
aud_error_t dante_runtime_process(dante_runtime_t *runtime, dante_sockets_t *sockets);

/* Growable byte buffer with its shared table of operations. */
typedef struct aud_buffer aud_buffer_t;

typedef struct aud_buffer_ops {
    void (*delete_buffer)(aud_buffer_t **buffer);
    int (*is_null)(const aud_buffer_t *buffer);
    uint32_t (*get_size)(const aud_buffer_t *buffer);
    uint32_t (*get_capacity)(const aud_buffer_t *buffer);
    uint8_t *(*at)(const aud_buffer_t *buffer, uint32_t offset);
    int (*insert_byte)(aud_buffer_t *buffer, uint32_t offset, uint8_t byte);
    void (*erase_byte)(aud_buffer_t *buffer, uint32_t offset);
    int (*reserve)(aud_buffer_t *buffer, uint32_t capacity);
    int (*resize)(aud_buffer_t *buffer, uint32_t size);
    int (*shrink)(aud_buffer_t *buffer);
    int (*insert)(aud_buffer_t *buffer, uint32_t offset, const void *bytes, uint32_t length);
    void (*erase)(aud_buffer_t *buffer, uint32_t offset, uint32_t length);
    void (*clear)(aud_buffer_t *buffer);
    int (*assign)(aud_buffer_t *buffer, const void *bytes, uint32_t length);
} aud_buffer_ops_t;

struct aud_buffer {
    uint8_t *data;
    uint32_t capacity;
    uint32_t size;
    const aud_buffer_ops_t *ops;
    aud_bool_t heap; /* the record itself came from aud_buffer_new */
};

extern const aud_buffer_ops_t aud_buffer_ops;

void aud_buffer_init(aud_buffer_t *buffer);
aud_buffer_t *aud_buffer_new(void);
void aud_buffer_delete(aud_buffer_t **buffer);
int aud_buffer_is_null(const aud_buffer_t *buffer);
uint32_t aud_buffer_get_size(const aud_buffer_t *buffer);
uint32_t aud_buffer_get_capacity(const aud_buffer_t *buffer);
uint8_t *aud_buffer_at(const aud_buffer_t *buffer, uint32_t offset);
int aud_buffer_insert_byte(aud_buffer_t *buffer, uint32_t offset, uint8_t byte);
void aud_buffer_erase_byte(aud_buffer_t *buffer, uint32_t offset);
int aud_buffer_reserve(aud_buffer_t *buffer, uint32_t capacity);
int aud_buffer_resize(aud_buffer_t *buffer, uint32_t size);
int aud_buffer_shrink(aud_buffer_t *buffer);
int aud_buffer_insert(aud_buffer_t *buffer, uint32_t offset, const void *bytes, uint32_t length);
void aud_buffer_erase(aud_buffer_t *buffer, uint32_t offset, uint32_t length);
void aud_buffer_clear(aud_buffer_t *buffer);
int aud_buffer_assign(aud_buffer_t *buffer, const void *bytes, uint32_t length);

#ifdef __cplusplus
}
#endif

#endif
