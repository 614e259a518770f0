/* ARCP routing messages: 10-byte head, list bodies and their offset-addressed heap. */
#ifndef DANTE_ARCP_H
#define DANTE_ARCP_H

#include <stddef.h>
#include <stdint.h>

#include "dante/aud_error.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ARCP_HEAD_SIZE 10
#define ARCP_LIST_HEAD_SIZE 12
#define ARCP_MAX_MESSAGE 1400
#define ARCP_VERSION_DEFAULT 0x2801
#define ARCP_VERSION_MAX 0x2801

#define ARCP_STATUS_OK 0x0001
#define ARCP_STATUS_MORE 0x8112

enum {
    ARCP_OP_CAPABILITIES = 0x1000,
    ARCP_OP_NAMES = 0x1002,
    ARCP_OP_NAMES_EXT = 0x1003,
    ARCP_OP_PROPERTIES = 0x1100,
    ARCP_OP_PROP_AVAIL = 0x1102,
    ARCP_OP_TXCHANNELS = 0x2000,
    ARCP_OP_TXLABELS = 0x2010,
    ARCP_OP_SET_TXLABEL = 0x2011,
    ARCP_OP_TXCHANNEL_EXTRA = 0x2032,
    ARCP_OP_TXFLOWS = 0x2200,
    ARCP_OP_RXCHANNELS = 0x3000,
    ARCP_OP_RXRENAME = 0x3001,
    ARCP_OP_RXSUBSCRIBE = 0x3010,
    ARCP_OP_RXUNSUBSCRIBE = 0x3014,
    ARCP_OP_RXFLOWS = 0x3200,
    ARCP_OP_RXFLOW_VALUES = 0x3300
};

/* A message being built: capacity 0 means ARCP_MAX_MESSAGE. */
typedef struct arcp_packet {
    uint16_t capacity;
    uint8_t data[ARCP_MAX_MESSAGE];
} arcp_packet_t;

/* A received message; length is the bytes that may be read. */
typedef struct arcp_view {
    const uint8_t *data;
    uint16_t length;
} arcp_view_t;

uint16_t arcp_get_u16(const uint8_t *p);
uint32_t arcp_get_u32(const uint8_t *p);
void arcp_put_u16(uint8_t *p, uint16_t v);

/* Builders: the new length, or 0 when the data did not fit (the message is unchanged). */
uint16_t arcp_write_head(arcp_packet_t *p, uint16_t version, uint16_t seq, uint16_t opcode);
void arcp_set_seq(arcp_packet_t *p, uint16_t seq);
uint16_t arcp_packet_length(const arcp_packet_t *p);
uint16_t arcp_packet_opcode(const arcp_packet_t *p);
uint16_t arcp_list_start(arcp_packet_t *p, uint8_t count, uint16_t entry_size);
/* Zero-filled next fixed entry; null once every reserved slot is taken. */
uint8_t *arcp_list_next(arcp_packet_t *p, uint16_t entry_size);
uint16_t arcp_range_list_start(arcp_packet_t *p);
/* Extends the last range when id follows it, else appends {0, id}. */
uint16_t arcp_range_append_id(arcp_packet_t *p, uint16_t id);
uint16_t arcp_range_append(arcp_packet_t *p, uint16_t first, uint16_t last);
uint16_t arcp_u16_list_append(arcp_packet_t *p, uint16_t value);
/* Return the offset of the appended data (0: did not fit). */
uint16_t arcp_append_string(arcp_packet_t *p, const char *text);
uint16_t arcp_append_record(arcp_packet_t *p, const void *data, uint16_t size, unsigned align_exp);

/* Readers. */
uint16_t arcp_view_version(const arcp_view_t *v);
uint16_t arcp_view_seq(const arcp_view_t *v);
uint16_t arcp_view_opcode(const arcp_view_t *v);
uint16_t arcp_view_status(const arcp_view_t *v);
/* The entry count, or 0 when count × size does not fit in the message. */
unsigned arcp_entry_count(const arcp_view_t *v, uint16_t entry_size);
const uint8_t *arcp_entry(const arcp_view_t *v, unsigned index, uint16_t entry_size);
/* Whether the list head and its count × size entries lie inside the message. */
int arcp_entries_fit(const arcp_view_t *v, uint16_t entry_size);
/* Bound below which heap data may not lie: the end of the entry array. */
unsigned arcp_heap_start(const arcp_view_t *v, uint16_t entry_size);
/* Null for offset 0 or an offset that breaks the rules; *avail gets the bytes to the end. */
const uint8_t *dgcp_offset_resolve_sized(const arcp_view_t *v, uint16_t offset, unsigned lower,
                                         unsigned upper, unsigned align_exp, unsigned min_size,
                                         unsigned *avail);
/* Null unless a NUL lies before the end of the message. */
const char *arcp_resolve_string(const arcp_view_t *v, uint16_t offset, unsigned lower,
                                size_t *length);
/* A range read against maximum m; false when invalid. */
int arcp_range_read(uint16_t first, uint16_t last, uint16_t maximum, uint16_t *from, uint16_t *to);

int arcp_status_is_success(uint16_t status);
int arcp_status_is_more(uint16_t status);
int arcp_status_is_failure(uint16_t status);
aud_error_t arcp_status_to_error(uint16_t status);

#ifdef __cplusplus
}
#endif

#endif
