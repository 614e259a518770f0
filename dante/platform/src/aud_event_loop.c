/* The event loop: socket handlers, timers in time order and two alternating lists of
   deferred calls. Nothing a running pass walks is freed before the pass ends. */
#include "dante/aud_event_loop.h"

#include <stdlib.h>
#include <string.h>

/* An empty set has max_fd -1, so loops that run up to max_fd do nothing. */
void aud_socket_set_clear(aud_socket_set_t *set)
{
    set->count = 0;
    set->max_fd = -1;
    FD_ZERO(&set->fds);
}

/* Adding a socket twice succeeds without raising count, which therefore stays the number of
   distinct sockets. */
aud_error_t aud_socket_set_add(aud_socket_set_t *set, aud_socket_t sock)
{
    if (!set)
        return AUD_ERR_INVALIDPARAMETER;
    /* FD_SET on a number outside 0 to FD_SETSIZE - 1 would write beyond the fd_set. */
    if (sock < 0 || sock >= FD_SETSIZE)
        return AUD_ERR_RANGE;
    if (FD_ISSET(sock, &set->fds))
        return AUD_SUCCESS;
    FD_SET(sock, &set->fds);
    set->count++;
    if (sock > set->max_fd)
        set->max_fd = sock;
    return AUD_SUCCESS;
}

void aud_socket_set_remove(aud_socket_set_t *set, aud_socket_t sock)
{
    if (!set || sock < 0 || sock >= FD_SETSIZE || !FD_ISSET(sock, &set->fds))
        return;
    FD_CLR(sock, &set->fds);
    set->count--;
    /* Only losing the highest socket changes max_fd. With 3, 7 and 9 in the set, removing 9 steps
       past 8 and stops at 7; removing the last socket ends at -1. */
    if (sock == set->max_fd) {
        while (set->max_fd >= 0 && !FD_ISSET(set->max_fd, &set->fds))
            set->max_fd--;
    }
}

aud_bool_t aud_socket_set_contains(const aud_socket_set_t *set, aud_socket_t sock)
{
    return set && sock >= 0 && sock < FD_SETSIZE && FD_ISSET(sock, &set->fds);
}

/* Tells a dispatch what to do with a timer whose node must stay where it is. ARMED timers are
   linked in time order, FIRING marks a periodic timer during its callback, and REARMED one started
   during the dispatch. STOPPED and FREE_AFTER timers are unlinked or freed when the dispatch ends. */
enum timer_state {
    TIMER_ARMED = 0,
    TIMER_FREE_AFTER = 2,
    TIMER_FIRING = 3,
    TIMER_REARMED = 4,
    TIMER_STOPPED = 5
};

/* Set for timers from aud_timer_new, which the caller deletes. Without it the loop frees a
   one-shot after it has fired. */
#define TIMER_FLAG_OWNED 1

typedef struct timer_list {
    aud_list_t list;
    aud_list_t *pending; /* set only while the timers are dispatched */
} timer_list_t;

struct aud_timer {
    timer_list_t *owner;
    aud_timer_fn callback;
    void *context;
    uint32_t flags;
    aud_time_t expiry;
    aud_time_t period;
    int state;
    aud_list_node_t node;
};

/* ADDED and REMOVED last from a change made during a dispatch until the next purge; dispatch skips
   both. */
enum entry_state { ENTRY_ACTIVE = 0, ENTRY_ADDED = 1, ENTRY_REMOVED = 2 };

typedef struct socket_entry {
    aud_socket_t sock;
    unsigned set_index;
    int state;
    aud_socket_handler_fn handler;
    void *context;
    aud_list_node_t node;
} socket_entry_t;

typedef struct socket_sets {
    aud_list_t entries[AUD_EVENT_NUM_SETS];
    aud_socket_set_t os[AUD_EVENT_NUM_SETS];
    aud_bool_t dispatching;
    unsigned fixup; /* one bit per set */
} socket_sets_t;

typedef struct deferred_entry {
    aud_deferred_fn fn;
    void *context;
} deferred_entry_t;

typedef struct deferred_list {
    deferred_entry_t *entries;
    uint32_t capacity;
    uint32_t used;
} deferred_list_t;

#define DEFERRED_INITIAL 16
/* Top bit of a deferred id, telling which of the two lists holds the entry. */
#define DEFERRED_SECOND_LIST 0x80000000u

struct aud_event_loop {
    timer_list_t timers;
    /* Timers that wait for the end of a dispatch before they go back in order; empty between
       dispatches. */
    aud_list_t pending_timers;
    socket_sets_t sets;
    deferred_list_t deferred[2];
    unsigned current;
};

/* Timers */

static void timer_insert_ordered(timer_list_t *tl, aud_timer_t *timer)
{
    /* The search starts at the tail and stops at the first timer that is not later, so equal
       expiries keep their arming order. With 10, 20, 20 in the list, a new 20 goes last and a new
       15 follows the 10. */
    aud_list_node_t *n = tl->list.tail;
    while (n) {
        aud_timer_t *t = n->data;
        if (aud_time_cmp(&t->expiry, &timer->expiry) <= 0)
            break;
        n = n->prev;
    }
    if (n)
        aud_list_insert_after(n, &timer->node);
    else
        aud_list_push_front(&tl->list, &timer->node);
}

static void timer_free(aud_timer_t *timer)
{
    aud_list_remove(&timer->node);
    free(timer);
}

/* Arms the timer for its expiry, or leaves it to the end of the running dispatch. */
static void timer_arm(aud_timer_t *timer)
{
    timer_list_t *tl = timer->owner;
    /* Moving the node now would break the walk in progress. The timer only changes state, and
       joins the pending list if it is not linked anywhere yet. */
    if (tl->pending) {
        timer->state = TIMER_REARMED;
        if (!timer->node.owner)
            aud_list_push_back(tl->pending, &timer->node);
        return;
    }
    aud_list_remove(&timer->node);
    timer->state = TIMER_ARMED;
    timer_insert_ordered(tl, timer);
}

static aud_error_t timer_create(aud_event_loop_t *loop, aud_timer_fn callback, void *context,
                                uint32_t flags, aud_timer_t **out)
{
    aud_timer_t *timer = calloc(1, sizeof *timer);
    if (!timer)
        return AUD_ERR_NOMEMORY;
    timer->owner = &loop->timers;
    timer->callback = callback;
    timer->context = context;
    timer->flags = flags;
    timer->state = TIMER_STOPPED;
    timer->node.data = timer;
    *out = timer;
    return AUD_SUCCESS;
}

aud_error_t aud_timer_new(aud_event_loop_t *loop, aud_timer_fn callback, void *context,
                          aud_timer_t **timer)
{
    if (!loop || !callback || !timer)
        return AUD_ERR_INVALIDPARAMETER;
    return timer_create(loop, callback, context, TIMER_FLAG_OWNED, timer);
}

/* The delay counts from at when that is given, otherwise from now: at 100 s with a delay of 2.5 s
   gives 102.5 s. One of the two has to be present. */
static aud_error_t one_shot_expiry(aud_time_t *expiry, const aud_time_t *at,
                                   const aud_time_t *delay)
{
    if (!at && !delay)
        return AUD_ERR_INVALIDPARAMETER;
    if (at) {
        *expiry = *at;
        aud_time_normalise(expiry);
    } else {
        aud_time_now(expiry);
    }
    if (delay)
        aud_time_add(expiry, delay);
    return AUD_SUCCESS;
}

static aud_error_t periodic_expiry(aud_time_t *expiry, aud_time_t *period_out,
                                   const aud_time_t *first, const aud_time_t *period)
{
    if (!period)
        return AUD_ERR_INVALIDPARAMETER;
    aud_time_t p = *period;
    aud_time_normalise(&p);
    /* A zero period marks a one-shot in aud_event_loop_run_timers, so it cannot be accepted for a
       periodic timer. */
    if (p.seconds < 0 || (p.seconds == 0 && p.microseconds <= 0))
        return AUD_ERR_INVALIDPARAMETER;
    if (first) {
        *expiry = *first;
        aud_time_normalise(expiry);
    } else {
        aud_time_now(expiry);
        aud_time_add(expiry, &p);
    }
    *period_out = p;
    return AUD_SUCCESS;
}

aud_error_t aud_timer_start(aud_timer_t *timer, const aud_time_t *at, const aud_time_t *delay)
{
    if (!timer)
        return AUD_ERR_INVALIDPARAMETER;
    aud_time_t expiry;
    aud_error_t result = one_shot_expiry(&expiry, at, delay);
    /* Nothing in the timer has been touched yet, so a bad argument leaves a running timer as it
       was. */
    if (result != AUD_SUCCESS)
        return result;
    timer->expiry = expiry;
    timer->period.seconds = timer->period.microseconds = 0;
    timer_arm(timer);
    return AUD_SUCCESS;
}

aud_error_t aud_timer_start_periodic(aud_timer_t *timer, const aud_time_t *first,
                                     const aud_time_t *period)
{
    if (!timer)
        return AUD_ERR_INVALIDPARAMETER;
    aud_time_t expiry, p;
    aud_error_t result = periodic_expiry(&expiry, &p, first, period);
    if (result != AUD_SUCCESS)
        return result;
    timer->expiry = expiry;
    timer->period = p;
    timer_arm(timer);
    return AUD_SUCCESS;
}

/* Loop-owned timers are refused, since a stopped timer is unlinked and the loop would no longer
   free it; aud_timer_delete is the way to cancel those. */
aud_error_t aud_timer_stop(aud_timer_t *timer)
{
    if (!timer || !(timer->flags & TIMER_FLAG_OWNED))
        return AUD_ERR_INVALIDPARAMETER;
    timer->state = TIMER_STOPPED;
    /* A running dispatch unlinks it when it ends. */
    if (!timer->owner->pending)
        aud_list_remove(&timer->node);
    return AUD_SUCCESS;
}

/* A linked timer deleted during a dispatch is only marked, because the walk still needs its node;
   this also lets a callback delete its own timer. An unlinked one can be freed at once. */
void aud_timer_delete(aud_timer_t *timer)
{
    if (!timer)
        return;
    if (timer->owner->pending && timer->node.owner) {
        timer->state = TIMER_FREE_AFTER;
        return;
    }
    timer_free(timer);
}

/* Gives false for loop-owned timers whatever their state. Inside its own callback a periodic timer
   counts as running, while a one-shot is already STOPPED. */
aud_bool_t aud_timer_is_running(const aud_timer_t *timer)
{
    return timer && (timer->flags & TIMER_FLAG_OWNED)
        && (timer->state == TIMER_ARMED || timer->state == TIMER_FIRING
            || timer->state == TIMER_REARMED);
}

/* The pointer leads into the timer, so its value changes with the next start and it dies with the
   timer. A one-shot asked from its own callback gets null. */
const aud_time_t *aud_timer_get_expiry(const aud_timer_t *timer)
{
    if (!timer || timer->state == TIMER_STOPPED || timer->state == TIMER_FREE_AFTER)
        return NULL;
    return &timer->expiry;
}

void *aud_timer_get_context(const aud_timer_t *timer)
{
    return timer ? timer->context : NULL;
}

/* A loop-owned timer armed at once (period zero for a one-shot). */
static aud_error_t schedule(aud_event_loop_t *loop, aud_timer_fn callback, void *context,
                            const aud_time_t *expiry, const aud_time_t *period, aud_timer_t **timer)
{
    aud_error_t result = timer_create(loop, callback, context, 0, timer);
    if (result != AUD_SUCCESS)
        return result;
    (*timer)->expiry = *expiry;
    (*timer)->period = *period;
    timer_arm(*timer);
    return AUD_SUCCESS;
}

/* The handle stays valid until the end of the dispatch that fires the timer, unless the callback
   starts it again; after that the loop has freed it. */
aud_error_t aud_timer_schedule_once(aud_event_loop_t *loop, aud_timer_fn callback,
                                    const aud_time_t *at, const aud_time_t *delay, void *context,
                                    aud_timer_t **timer)
{
    if (!loop || !callback || !timer)
        return AUD_ERR_INVALIDPARAMETER;
    aud_time_t expiry;
    const aud_time_t none = {0, 0};
    aud_error_t result = one_shot_expiry(&expiry, at, delay);
    return result == AUD_SUCCESS ? schedule(loop, callback, context, &expiry, &none, timer) : result;
}

aud_error_t aud_timer_schedule_periodic(aud_event_loop_t *loop, aud_timer_fn callback,
                                        const aud_time_t *first, const aud_time_t *period,
                                        void *context, aud_timer_t **timer)
{
    if (!loop || !callback || !timer)
        return AUD_ERR_INVALIDPARAMETER;
    aud_time_t expiry, p;
    aud_error_t result = periodic_expiry(&expiry, &p, first, period);
    return result == AUD_SUCCESS ? schedule(loop, callback, context, &expiry, &p, timer) : result;
}

/* Works in three steps: fire what is due, sort the nodes by state, then put repeating and
   restarted timers back in time order. A timer started by a callback waits for the next run even
   if it is already due, so each timer fires at most once per run. A nested call from a callback
   returns at once. */
void aud_event_loop_run_timers(aud_event_loop_t *loop, const aud_time_t *now)
{
    if (!loop || !now)
        return;
    timer_list_t *tl = &loop->timers;
    if (tl->pending)
        return;
    tl->pending = &loop->pending_timers;

    /* Timers stay linked while callbacks run; they only change state. */
    for (aud_list_node_t *n = tl->list.head; n;) {
        aud_timer_t *t = n->data;
        /* An earlier callback may have stopped, deleted or restarted this one. */
        if (t->state != TIMER_ARMED) {
            n = n->next;
            continue;
        }
        /* The armed timers are in time order, so none after this one is due either. */
        if (aud_time_cmp(&t->expiry, now) > 0)
            break;
        if (t->period.seconds == 0 && t->period.microseconds == 0) {
            /* The state is set before the callback so that the callback can override it: starting
               the timer again makes it REARMED, and it is then neither unlinked nor freed. */
            t->state = (t->flags & TIMER_FLAG_OWNED) ? TIMER_STOPPED : TIMER_FREE_AFTER;
            t->callback(0, t);
        } else {
            t->state = TIMER_FIRING;
            t->callback(0, t);
            /* If the callback did not stop, delete or restart it, the next expiry counts from now
               rather than from the old expiry, so missed periods are not made up. Due at 10 s with
               a period of 1 s and run at 12.3 s, it fires next at 13.3 s. */
            if (t->state == TIMER_FIRING) {
                t->expiry = *now;
                aud_time_add(&t->expiry, &t->period);
            }
        }
        n = n->next;
    }

    for (aud_list_node_t *n = tl->list.head; n;) {
        aud_list_node_t *next = n->next;
        aud_timer_t *t = n->data;
        if (t->state == TIMER_FREE_AFTER) {
            timer_free(t);
        } else if (t->state == TIMER_STOPPED) {
            aud_list_remove(n);
        } else if (t->state != TIMER_ARMED) {
            /* Only FIRING and REARMED are left; their expiry has changed, so their old place in
               the order is wrong. */
            aud_list_push_back(tl->pending, n);
        }
        n = next;
    }

    tl->pending = NULL;
    while (loop->pending_timers.head) {
        aud_timer_t *t = loop->pending_timers.head->data;
        /* Timers started while unlinked went straight to the pending list, and a later callback
           may have deleted or stopped them there. */
        if (t->state == TIMER_FREE_AFTER) {
            timer_free(t);
        } else if (t->state == TIMER_STOPPED) {
            aud_list_remove(&t->node);
        } else {
            aud_list_remove(&t->node);
            t->state = TIMER_ARMED;
            timer_insert_ordered(tl, t);
        }
    }
}

/* Sockets */

static socket_entry_t *find_entry(aud_event_loop_t *loop, aud_socket_t sock, unsigned set_index)
{
    /* Skipping REMOVED entries lets a handler drop a socket and add it again in the same dispatch;
       it gets a new entry beside the old one. */
    for (aud_list_node_t *n = loop->sets.entries[set_index].head; n; n = n->next) {
        socket_entry_t *e = n->data;
        if (e->sock == sock && e->state != ENTRY_REMOVED)
            return e;
    }
    return NULL;
}

static void rebuild_os_set(aud_event_loop_t *loop, unsigned set_index)
{
    aud_socket_set_clear(&loop->sets.os[set_index]);
    for (aud_list_node_t *n = loop->sets.entries[set_index].head; n; n = n->next) {
        socket_entry_t *e = n->data;
        if (e->state != ENTRY_REMOVED)
            aud_socket_set_add(&loop->sets.os[set_index], e->sock);
    }
}

/* A null handler removes the socket, and removing an unknown one succeeds. With a handler, an
   existing entry is changed in place unless mode is ADD, and a missing one is created unless mode
   is CHANGE. */
aud_error_t aud_event_loop_set_socket_handler(aud_event_loop_t *loop, aud_socket_t sock,
                                              unsigned set_index, aud_socket_handler_fn handler,
                                              void *context, unsigned mode)
{
    if (!loop || set_index >= AUD_EVENT_NUM_SETS || sock == AUD_SOCKET_INVALID || sock < 0)
        return AUD_ERR_INVALIDPARAMETER;
    socket_entry_t *entry = find_entry(loop, sock, set_index);
    if (!handler) {
        if (!entry)
            return AUD_SUCCESS;
        if (loop->sets.dispatching) {
            /* Freeing now would pull the node from under the walk. The bit for this set, value 2
               for set 1, tells aud_event_loop_purge_sockets where to clean up. */
            entry->state = ENTRY_REMOVED;
            loop->sets.fixup |= 1u << set_index;
        } else {
            aud_list_remove(&entry->node);
            free(entry);
            rebuild_os_set(loop, set_index);
        }
        return AUD_SUCCESS;
    }
    if (entry) {
        if (mode == AUD_EVENT_HANDLER_ADD)
            return AUD_ERR_ALREADY;
        entry->handler = handler;
        entry->context = context;
        return AUD_SUCCESS;
    }
    if (mode == AUD_EVENT_HANDLER_CHANGE)
        return AUD_ERR_NOTFOUND;
    if (sock >= FD_SETSIZE)
        return AUD_ERR_RANGE;
    entry = calloc(1, sizeof *entry);
    if (!entry)
        return AUD_ERR_NOMEMORY;
    entry->sock = sock;
    entry->set_index = set_index;
    entry->handler = handler;
    entry->context = context;
    entry->node.data = entry;
    if (loop->sets.dispatching) {
        /* ADDED keeps this handler from being called for readiness that was measured before it was
           registered. */
        entry->state = ENTRY_ADDED;
        loop->sets.fixup |= 1u << set_index;
    }
    aud_list_push_back(&loop->sets.entries[set_index], &entry->node);
    aud_socket_set_add(&loop->sets.os[set_index], sock);
    return AUD_SUCCESS;
}

/* Adds to app_set without clearing it, so sockets the application put there stay. The return value
   counts the loop's sockets alone. Purge first after a dispatch: a socket removed by a handler
   stays in the OS set until then. */
uint32_t aud_event_loop_export_sockets(aud_event_loop_t *loop, unsigned set_index,
                                       aud_socket_set_t *app_set)
{
    if (!loop || set_index >= AUD_EVENT_NUM_SETS || !app_set)
        return 0;
    const aud_socket_set_t *os = &loop->sets.os[set_index];
    for (int fd = 0; fd <= os->max_fd; ++fd) {
        if (FD_ISSET(fd, &os->fds))
            aud_socket_set_add(app_set, fd);
    }
    return os->count;
}

aud_error_t aud_event_loop_dispatch_sockets(aud_event_loop_t *loop, unsigned set_index,
                                            aud_socket_set_t *ready)
{
    if (!loop || set_index >= AUD_EVENT_NUM_SETS || !ready)
        return AUD_ERR_INVALIDPARAMETER;
    loop->sets.dispatching = AUD_TRUE;
    /* Entries stay linked during the walk; additions go to the tail as ADDED. */
    for (aud_list_node_t *n = loop->sets.entries[set_index].head; n; n = n->next) {
        socket_entry_t *e = n->data;
        if (e->state != ENTRY_ACTIVE || !aud_socket_set_contains(ready, e->sock))
            continue;
        /* Served sockets leave the set, so after the call ready holds what the loop did not
           handle. */
        aud_socket_set_remove(ready, e->sock);
        e->handler(0, e->sock, set_index, e->context);
    }
    loop->sets.dispatching = AUD_FALSE;
    return AUD_SUCCESS;
}

/* Has to run between one dispatch and the next, as entries added by a handler stay ADDED, and so
   uncalled, until then. */
void aud_event_loop_purge_sockets(aud_event_loop_t *loop)
{
    if (!loop || loop->sets.dispatching)
        return;
    for (unsigned k = 0; k < AUD_EVENT_NUM_SETS; ++k) {
        if (!(loop->sets.fixup & (1u << k)))
            continue;
        for (aud_list_node_t *n = loop->sets.entries[k].head; n;) {
            aud_list_node_t *next = n->next;
            socket_entry_t *e = n->data;
            if (e->state == ENTRY_REMOVED) {
                aud_list_remove(n);
                free(e);
            } else {
                e->state = ENTRY_ACTIVE;
            }
            n = next;
        }
        rebuild_os_set(loop, k);
    }
    loop->sets.fixup = 0;
}

/* Deferred calls */

aud_error_t aud_event_loop_defer_call(aud_event_loop_t *loop, uint32_t *id, aud_deferred_fn fn,
                                      void *context)
{
    if (!loop || !fn)
        return AUD_ERR_INVALIDPARAMETER;
    deferred_list_t *list = &loop->deferred[loop->current];
    if (!list->entries)
        return AUD_ERR_NOTINITIALISED;
    if (list->used == list->capacity) {
        uint32_t capacity = list->capacity * 2;
        deferred_entry_t *grown = realloc(list->entries, capacity * sizeof *grown);
        /* The old block survives a failed realloc, so the calls already queued are kept. */
        if (!grown)
            return AUD_ERR_NOMEMORY;
        list->entries = grown;
        list->capacity = capacity;
    }
    /* The id is the index plus one, so 0 is never a valid id; entry 0 of the second list gets
       0x80000001. */
    uint32_t index = list->used++;
    list->entries[index].fn = fn;
    list->entries[index].context = context;
    if (id)
        *id = (index + 1) | (loop->current ? DEFERRED_SECOND_LIST : 0);
    return AUD_SUCCESS;
}

aud_error_t aud_event_loop_cancel_deferred_call(aud_event_loop_t *loop, uint32_t id,
                                                aud_deferred_fn fn, void *context)
{
    if (!loop || id == 0 || !fn)
        return AUD_ERR_INVALIDPARAMETER;
    deferred_list_t *list = &loop->deferred[(id & DEFERRED_SECOND_LIST) ? 1 : 0];
    /* An id holding only the top bit gives 0 - 1, which wraps to 0xFFFFFFFF and fails the range
       check. */
    uint32_t index = (id & ~DEFERRED_SECOND_LIST) - 1;
    if (index >= list->used)
        return AUD_ERR_NOTFOUND;
    deferred_entry_t *e = &list->entries[index];
    /* Ids repeat once a list is used again, so the function and context must match too. A call
       that has run has a null fn and is not found. */
    if (e->fn != fn || e->context != context)
        return AUD_ERR_NOTFOUND;
    e->fn = NULL;
    return AUD_SUCCESS;
}

/* Calls every still-set entry of one list in order; each entry runs at most once. */
static void call_entries(aud_event_loop_t *loop, unsigned which, int flag)
{
    deferred_list_t *list = &loop->deferred[which];
    for (uint32_t i = 0; i < list->used; ++i) {
        /* A copy is needed because, during aud_event_loop_delete, the function may defer more
           calls to this very list, and growing it can move the entries. The loop reads used on
           each turn, so those late calls run as well. */
        deferred_entry_t e = list->entries[i];
        if (!e.fn)
            continue;
        list->entries[i].fn = NULL;
        e.fn(flag, loop, (i + 1) | (which ? DEFERRED_SECOND_LIST : 0), e.context);
    }
}

/* Flips the lists before calling, so a function that defers itself again runs in the next pass and
   not in this one. */
void aud_event_loop_run_deferred(aud_event_loop_t *loop)
{
    if (!loop)
        return;
    unsigned old = loop->current;
    loop->current ^= 1;
    loop->deferred[loop->current].used = 0;
    /* Calls queued meanwhile go to the other list, so this one is never reallocated. */
    call_entries(loop, old, 0);
}

aud_bool_t aud_event_loop_has_deferred(const aud_event_loop_t *loop)
{
    if (!loop)
        return AUD_FALSE;
    const deferred_list_t *list = &loop->deferred[loop->current];
    for (uint32_t i = 0; i < list->used; ++i) {
        if (list->entries[i].fn)
            return AUD_TRUE;
    }
    return AUD_FALSE;
}

/* The caller first sets deadline to the latest time it would wait for; it is only ever brought
   forward. Waiting deferred calls set it to zero, so that they are not held up by a wait. */
void aud_event_loop_next_deadline(aud_event_loop_t *loop, aud_time_t *deadline)
{
    if (!loop || !deadline)
        return;
    for (aud_list_node_t *n = loop->timers.list.head; n; n = n->next) {
        aud_timer_t *t = n->data;
        if (t->state != TIMER_ARMED)
            continue;
        if (aud_time_cmp(&t->expiry, deadline) < 0)
            *deadline = t->expiry;
        break;
    }
    if (aud_event_loop_has_deferred(loop))
        deadline->seconds = deadline->microseconds = 0;
}

/* Loop */

aud_error_t aud_event_loop_new(aud_event_loop_t **out)
{
    if (!out)
        return AUD_ERR_NOMEMORY;
    aud_event_loop_t *loop = calloc(1, sizeof *loop);
    if (!loop)
        return AUD_ERR_NOMEMORY;
    /* calloc leaves max_fd at 0, but an empty set needs -1. */
    for (unsigned k = 0; k < AUD_EVENT_NUM_SETS; ++k)
        aud_socket_set_clear(&loop->sets.os[k]);
    for (unsigned i = 0; i < 2; ++i) {
        loop->deferred[i].entries = calloc(DEFERRED_INITIAL, sizeof(deferred_entry_t));
        if (!loop->deferred[i].entries) {
            free(loop->deferred[0].entries);
            free(loop);
            return AUD_ERR_NOMEMORY;
        }
        loop->deferred[i].capacity = DEFERRED_INITIAL;
    }
    *out = loop;
    return AUD_SUCCESS;
}

/* Armed timers are freed with the loop, including those from aud_timer_new, so their handles die
   here. Stopped ones are on no list: delete them before the loop, because aud_timer_delete reads
   the loop through owner. Deferred functions still run, with flag 1 instead of 0, while the loop
   is allocated but its timers and socket handlers are gone. */
void aud_event_loop_delete(aud_event_loop_t *loop)
{
    if (!loop)
        return;
    while (loop->timers.list.head)
        timer_free(loop->timers.list.head->data);
    while (loop->pending_timers.head)
        timer_free(loop->pending_timers.head->data);
    for (unsigned k = 0; k < AUD_EVENT_NUM_SETS; ++k) {
        while (loop->sets.entries[k].head) {
            socket_entry_t *e = loop->sets.entries[k].head->data;
            aud_list_remove(&e->node);
            free(e);
        }
    }
    /* The older list first. */
    call_entries(loop, loop->current ^ 1, 1);
    call_entries(loop, loop->current, 1);
    free(loop->deferred[0].entries);
    free(loop->deferred[1].entries);
    free(loop);
}
