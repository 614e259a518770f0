/* A wake-up descriptor for a thread that waits in select: any thread signals it, the waiting
   thread watches it in its read set and drains it once it is readable. */
#ifndef DANTE_AUD_WAKEUP_H
#define DANTE_AUD_WAKEUP_H

#include "aud_error.h"
#include "aud_socket.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct aud_wakeup aud_wakeup_t;

/* Like sockets, the descriptor is below FD_SETSIZE (MFILE otherwise). */
aud_error_t aud_wakeup_new(aud_wakeup_t **wakeup);
void aud_wakeup_delete(aud_wakeup_t *wakeup);
/* The descriptor to put in a select read set; AUD_SOCKET_INVALID without a wake-up. */
aud_socket_t aud_wakeup_get_fd(const aud_wakeup_t *wakeup);
/* Makes the descriptor readable until it is drained; safe from any thread, never blocks. */
void aud_wakeup_signal(aud_wakeup_t *wakeup);
/* Clears the signal; true when it had been signalled since the last drain. */
aud_bool_t aud_wakeup_drain(aud_wakeup_t *wakeup);

#ifdef __cplusplus
}
#endif

#endif
