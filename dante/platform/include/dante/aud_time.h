/* Time values and counted linked lists. */
#ifndef DANTE_AUD_TIME_H
#define DANTE_AUD_TIME_H

#include <stddef.h>
#include <stdint.h>

#include "aud_error.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct aud_time {
    int32_t seconds;
    int32_t microseconds;
} aud_time_t;

#define AUD_TIME_TEXT_SIZE 26

/* The library's clock: a monotonic clock unless a source is installed (tests install a fake
   clock here). Every deadline, timer and time-out of the library reads it. */
aud_error_t aud_time_now(aud_time_t *now);
typedef void (*aud_time_source_fn)(aud_time_t *now, void *context);
void aud_time_set_source(aud_time_source_fn source, void *context);

void aud_time_add(aud_time_t *time, const aud_time_t *delta);
void aud_time_normalise(aud_time_t *time);
/* a - b, normalised. */
void aud_time_sub(aud_time_t *result, const aud_time_t *a, const aud_time_t *b);
int aud_time_cmp(const aud_time_t *a, const aud_time_t *b);
/* ctime-style text of the seconds since 1970 (the current wall-clock time for null); the day
   of the month is padded with a blank. buffer holds AUD_TIME_TEXT_SIZE bytes. */
char *aud_time_to_text(const aud_time_t *time, char *buffer);

typedef struct aud_list aud_list_t;

typedef struct aud_list_node {
    void *data;
    aud_list_t *owner;
    struct aud_list_node *next;
    struct aud_list_node *prev;
} aud_list_node_t;

struct aud_list {
    size_t count;
    aud_list_node_t *head;
    aud_list_node_t *tail;
};

void aud_list_init(aud_list_t *list);
void aud_list_push_front(aud_list_t *list, aud_list_node_t *node);
void aud_list_push_back(aud_list_t *list, aud_list_node_t *node);
void aud_list_insert_after(aud_list_node_t *node, aud_list_node_t *new_node);
aud_list_node_t *aud_list_remove(aud_list_node_t *node);

#ifdef __cplusplus
}
#endif

#endif
