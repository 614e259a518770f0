/*
 * Supplies the library's clock, arithmetic on times split into seconds and microseconds, and a
 * doubly linked list. Times come from an installed source or else the monotonic clock, and sums
 * and differences are normalised so that they can be compared. List nodes are embedded by the
 * caller and record their owner, which lets a node be moved or removed without naming its list.
 */
#include "dante/aud_time.h"

#include <string.h>
#include <time.h>

#include "dante/aud_util.h"

static aud_time_source_fn time_source;
static void *time_source_context;

/* A null source returns aud_time_now to the system clock. */
void aud_time_set_source(aud_time_source_fn source, void *context)
{
    time_source = source;
    time_source_context = context;
}

aud_error_t aud_time_now(aud_time_t *now)
{
    if (!now)
        return AUD_ERR_INVALIDPARAMETER;
    if (time_source) {
        time_source(now, time_source_context);
        return AUD_SUCCESS;
    }
    /* Deadlines must not move with the wall clock. */
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    now->seconds = (int32_t)ts.tv_sec;
    now->microseconds = (int32_t)(ts.tv_nsec / 1000);
    return AUD_SUCCESS;
}

/* Brings microseconds into 0 to 999999. For 5 s and -1500000 us the first step gives 4 s and
   -500000 us, the second 3 s and 500000 us. */
void aud_time_normalise(aud_time_t *time)
{
    if (!time)
        return;
    if (time->microseconds >= 1000000 || time->microseconds <= -1000000) {
        time->seconds += time->microseconds / 1000000;
        time->microseconds %= 1000000;
    }
    if (time->microseconds < 0) {
        time->seconds -= 1;
        time->microseconds += 1000000;
    }
}

void aud_time_add(aud_time_t *time, const aud_time_t *delta)
{
    if (!time || !delta)
        return;
    time->seconds += delta->seconds;
    time->microseconds += delta->microseconds;
    aud_time_normalise(time);
}

/* A negative result carries its sign in the seconds: 1.2 s minus 1.5 s gives -1 s and 700000 us. */
void aud_time_sub(aud_time_t *result, const aud_time_t *a, const aud_time_t *b)
{
    result->seconds = a->seconds - b->seconds;
    result->microseconds = a->microseconds - b->microseconds;
    aud_time_normalise(result);
}

/* Both times must be normalised, because seconds decide first. */
int aud_time_cmp(const aud_time_t *a, const aud_time_t *b)
{
    if (a->seconds != b->seconds)
        return a->seconds < b->seconds ? -1 : 1;
    if (a->microseconds != b->microseconds)
        return a->microseconds < b->microseconds ? -1 : 1;
    return 0;
}

/* The buffer needs at least 26 bytes for asctime_r, and the text ends with a newline. */
char *aud_time_to_text(const aud_time_t *when, char *buffer)
{
    if (!buffer)
        return NULL;
    /* The log's stamp is the wall-clock time, unlike the library's deadline clock. */
    time_t t = when ? (time_t)when->seconds : time(NULL);
    struct tm tm;
    if (!localtime_r(&t, &tm) || !asctime_r(&tm, buffer)) {
        buffer[0] = '\0';
        return buffer;
    }
    /* Index 8 is the tens digit of the day, so a day "05" becomes " 5". */
    if (buffer[8] == '0')
        buffer[8] = ' ';
    return buffer;
}

void aud_list_init(aud_list_t *list)
{
    memset(list, 0, sizeof *list);
}

/* Reads owner to find the list, so a node must be zeroed before its first insertion. */
static void unlink_node(aud_list_node_t *node)
{
    aud_list_t *list = node->owner;
    if (!list)
        return;
    if (node->prev)
        node->prev->next = node->next;
    else
        list->head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        list->tail = node->prev;
    list->count--;
    node->owner = NULL;
    node->next = node->prev = NULL;
}

void aud_list_push_front(aud_list_t *list, aud_list_node_t *node)
{
    unlink_node(node);
    node->owner = list;
    node->prev = NULL;
    node->next = list->head;
    if (list->head)
        list->head->prev = node;
    else
        list->tail = node;
    list->head = node;
    list->count++;
}

void aud_list_push_back(aud_list_t *list, aud_list_node_t *node)
{
    unlink_node(node);
    node->owner = list;
    node->next = NULL;
    node->prev = list->tail;
    if (list->tail)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    list->count++;
}

void aud_list_insert_after(aud_list_node_t *node, aud_list_node_t *new_node)
{
    if (node == new_node)
        return;
    unlink_node(new_node);
    /* Neighbours are read after the unlink, since new_node may have been next to node. */
    aud_list_t *list = node->owner;
    if (!list)
        return;
    new_node->owner = list;
    new_node->prev = node;
    new_node->next = node->next;
    if (node->next)
        node->next->prev = new_node;
    else
        list->tail = new_node;
    node->next = new_node;
    list->count++;
}

/* Returns the previous node, or NULL if the node was the head or in no list. */
aud_list_node_t *aud_list_remove(aud_list_node_t *node)
{
    if (!node || !node->owner)
        return NULL;
    aud_list_node_t *prev = node->prev;
    unlink_node(node);
    return prev;
}
