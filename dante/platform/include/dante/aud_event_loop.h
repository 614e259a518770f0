/* Socket sets, timers, deferred calls and the event loop the runtime pumps. */
#ifndef DANTE_AUD_EVENT_LOOP_H
#define DANTE_AUD_EVENT_LOOP_H

#include <stdint.h>
#include <sys/select.h>

#include "aud_error.h"
#include "aud_socket.h"
#include "aud_time.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A select set that knows its highest descriptor. Descriptors at or above FD_SETSIZE are
   refused with RANGE, since fd_set is indexed by descriptor value. */
typedef struct aud_socket_set {
    uint32_t count;
    int max_fd; /* -1 when empty */
    fd_set fds;
} aud_socket_set_t;

void aud_socket_set_clear(aud_socket_set_t *set);
/* SUCCESS also when the socket is already in the set; RANGE for -1 or >= FD_SETSIZE. */
aud_error_t aud_socket_set_add(aud_socket_set_t *set, aud_socket_t sock);
void aud_socket_set_remove(aud_socket_set_t *set, aud_socket_t sock);
aud_bool_t aud_socket_set_contains(const aud_socket_set_t *set, aud_socket_t sock);

typedef struct aud_event_loop aud_event_loop_t;
typedef struct aud_timer aud_timer_t;

/* flag is 0 for a normal call. */
typedef void (*aud_timer_fn)(int flag, aud_timer_t *timer);

aud_error_t aud_timer_new(aud_event_loop_t *loop, aud_timer_fn callback, void *context,
                          aud_timer_t **timer);
aud_error_t aud_timer_start(aud_timer_t *timer, const aud_time_t *at, const aud_time_t *delay);
aud_error_t aud_timer_start_periodic(aud_timer_t *timer, const aud_time_t *first,
                                     const aud_time_t *period);
aud_error_t aud_timer_stop(aud_timer_t *timer);
void aud_timer_delete(aud_timer_t *timer);
aud_bool_t aud_timer_is_running(const aud_timer_t *timer);
const aud_time_t *aud_timer_get_expiry(const aud_timer_t *timer);
void *aud_timer_get_context(const aud_timer_t *timer);
/* Timers made here are not stoppable by their owner; a one-shot one is freed after it fires. */
aud_error_t aud_timer_schedule_once(aud_event_loop_t *loop, aud_timer_fn callback,
                                    const aud_time_t *at, const aud_time_t *delay, void *context,
                                    aud_timer_t **timer);
aud_error_t aud_timer_schedule_periodic(aud_event_loop_t *loop, aud_timer_fn callback,
                                        const aud_time_t *first, const aud_time_t *period,
                                        void *context, aud_timer_t **timer);

/* Socket set indexes. */
#define AUD_EVENT_SET_READ 0
#define AUD_EVENT_SET_WRITE 1
#define AUD_EVENT_SET_OTHER 2
#define AUD_EVENT_NUM_SETS 3

/* Handler modes. */
#define AUD_EVENT_HANDLER_ANY 0
#define AUD_EVENT_HANDLER_CHANGE 1
#define AUD_EVENT_HANDLER_ADD 2

typedef void (*aud_socket_handler_fn)(int flag, aud_socket_t sock, unsigned set_index,
                                      void *context);
/* flag is 0 in a processing pass, 1 when the loop is deleted with the call still queued. */
typedef void (*aud_deferred_fn)(int flag, aud_event_loop_t *loop, uint32_t id, void *context);

aud_error_t aud_event_loop_new(aud_event_loop_t **loop);
void aud_event_loop_delete(aud_event_loop_t *loop);
/* RANGE for a socket at or above FD_SETSIZE. */
aud_error_t aud_event_loop_set_socket_handler(aud_event_loop_t *loop, aud_socket_t sock,
                                              unsigned set_index, aud_socket_handler_fn handler,
                                              void *context, unsigned mode);
aud_error_t aud_event_loop_defer_call(aud_event_loop_t *loop, uint32_t *id, aud_deferred_fn fn,
                                      void *context);
aud_error_t aud_event_loop_cancel_deferred_call(aud_event_loop_t *loop, uint32_t id,
                                                aud_deferred_fn fn, void *context);
/* Adds the set's sockets to the application's set; returns how many sockets the set holds. */
uint32_t aud_event_loop_export_sockets(aud_event_loop_t *loop, unsigned set_index,
                                       aud_socket_set_t *app_set);
/* Calls the handlers of ready sockets and removes each handled socket from ready. */
aud_error_t aud_event_loop_dispatch_sockets(aud_event_loop_t *loop, unsigned set_index,
                                            aud_socket_set_t *ready);
void aud_event_loop_purge_sockets(aud_event_loop_t *loop);
void aud_event_loop_run_deferred(aud_event_loop_t *loop);
void aud_event_loop_run_timers(aud_event_loop_t *loop, const aud_time_t *now);
void aud_event_loop_next_deadline(aud_event_loop_t *loop, aud_time_t *deadline);
aud_bool_t aud_event_loop_has_deferred(const aud_event_loop_t *loop);

#ifdef __cplusplus
}
#endif

#endif
