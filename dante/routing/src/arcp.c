/* ARCP message builders and bounded readers. */
#include "dante/arcp.h"

#include <string.h>

#include "dante/aud_env.h"

/* Puts the value together byte by byte, high byte first, so p needs no alignment and the host's
   byte order does not matter: 12 34 gives 0x1234. */
uint16_t arcp_get_u16(const uint8_t *p)
{
    return (uint16_t)((p[0] << 8) | p[1]);
}

uint32_t arcp_get_u32(const uint8_t *p)
{
    /* The casts come before the shifts because a plain byte is promoted to int, and shifting 0x80
       or more left by 24 would overflow it. */
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

void arcp_put_u16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

static unsigned capacity_of(const arcp_packet_t *p)
{
    /* A capacity of zero, as in a cleared packet, or one beyond the buffer counts as the full
       ARCP_MAX_MESSAGE. */
    return (p->capacity == 0 || p->capacity > ARCP_MAX_MESSAGE) ? ARCP_MAX_MESSAGE : p->capacity;
}

uint16_t arcp_packet_length(const arcp_packet_t *p)
{
    return arcp_get_u16(p->data + 2);
}

uint16_t arcp_packet_opcode(const arcp_packet_t *p)
{
    return arcp_get_u16(p->data + 6);
}

static void set_length(arcp_packet_t *p, unsigned length)
{
    arcp_put_u16(p->data + 2, (uint16_t)length);
}

/* Starts a message and must run before any list or append call, which rely on the length set here.
   Zero means no room, as in the other builders. */
uint16_t arcp_write_head(arcp_packet_t *p, uint16_t version, uint16_t seq, uint16_t opcode)
{
    if (capacity_of(p) < ARCP_HEAD_SIZE)
        return 0;
    arcp_put_u16(p->data, version);
    arcp_put_u16(p->data + 4, seq);
    arcp_put_u16(p->data + 6, opcode);
    arcp_put_u16(p->data + 8, 0);
    set_length(p, ARCP_HEAD_SIZE);
    return ARCP_HEAD_SIZE;
}

void arcp_set_seq(arcp_packet_t *p, uint16_t seq)
{
    arcp_put_u16(p->data + 4, seq);
}

/* Reserves and clears all entries at once: three entries of 8 bytes set the length to the list
   head plus 24. Byte 10 keeps the number reserved, byte 11 the number handed out by
   arcp_list_next. Strings can therefore be appended before the entries are filled. */
uint16_t arcp_list_start(arcp_packet_t *p, uint8_t count, uint16_t entry_size)
{
    unsigned length = ARCP_LIST_HEAD_SIZE + (unsigned)count * entry_size;
    if (length > capacity_of(p))
        return 0;
    p->data[10] = count;
    p->data[11] = 0;
    memset(p->data + ARCP_LIST_HEAD_SIZE, 0, length - ARCP_LIST_HEAD_SIZE);
    set_length(p, length);
    return (uint16_t)length;
}

/* entry_size must be the one given to arcp_list_start; room was checked there and is not checked
   again. */
uint8_t *arcp_list_next(arcp_packet_t *p, uint16_t entry_size)
{
    uint8_t n = p->data[11];
    if (n >= p->data[10])
        return NULL;
    p->data[11] = (uint8_t)(n + 1);
    uint8_t *e = p->data + ARCP_LIST_HEAD_SIZE + (size_t)n * entry_size;
    memset(e, 0, entry_size);
    return e;
}

/* Leaves byte 10 at zero, so arcp_list_next returns NULL on such a list. Entries are added by the
   append functions, which move the length along. */
uint16_t arcp_range_list_start(arcp_packet_t *p)
{
    if (capacity_of(p) < ARCP_LIST_HEAD_SIZE)
        return 0;
    p->data[10] = 0;
    p->data[11] = 0;
    set_length(p, ARCP_LIST_HEAD_SIZE);
    return ARCP_LIST_HEAD_SIZE;
}

/* Appends a variable entry to a range or u16 list. */
static uint16_t append_entry(arcp_packet_t *p, const uint8_t *bytes, unsigned size)
{
    unsigned length = arcp_packet_length(p);
    /* The entry counter is one byte; a 256th entry would wrap it to zero. */
    if (p->data[11] == 0xFF || length + size > capacity_of(p))
        return 0;
    memcpy(p->data + length, bytes, size);
    p->data[11]++;
    set_length(p, length + size);
    return (uint16_t)(length + size);
}

uint16_t arcp_range_append(arcp_packet_t *p, uint16_t first, uint16_t last)
{
    if (first == 0 && last == 0)
        return 0;
    uint8_t e[4];
    arcp_put_u16(e, first);
    arcp_put_u16(e + 2, last);
    return append_entry(p, e, 4);
}

/* Joins consecutive ids into one range. Adding 5, 6, 7 turns the entry (0,5) into (5,6) and then
   (5,7); a following 9 starts the new entry (0,9). Only the last entry is looked at, so ids should
   arrive in ascending order. Id 0 is refused by arcp_range_append. */
uint16_t arcp_range_append_id(arcp_packet_t *p, uint16_t id)
{
    uint8_t n = p->data[11];
    if (n > 0 && id != 0) {
        /* Finds the last entry by counting from the list head, so nothing but 4-byte ranges may
           have been appended before. */
        uint8_t *e = p->data + ARCP_LIST_HEAD_SIZE + (size_t)(n - 1) * 4;
        uint16_t first = arcp_get_u16(e), last = arcp_get_u16(e + 2);
        if (last != 0 && last != 0xFFFF && id == last + 1) {
            arcp_put_u16(e, first ? first : last);
            arcp_put_u16(e + 2, id);
            return arcp_packet_length(p);
        }
    }
    return arcp_range_append(p, 0, id);
}

uint16_t arcp_u16_list_append(arcp_packet_t *p, uint16_t value)
{
    uint8_t e[2];
    arcp_put_u16(e, value);
    return append_entry(p, e, 2);
}

/* Returns the offset where the text begins, ready to store in an entry, whereas the range and u16
   appends return the new total length. */
uint16_t arcp_append_string(arcp_packet_t *p, const char *text)
{
    unsigned length = arcp_packet_length(p);
    size_t n = strlen(text) + 1;
    if (length + n > capacity_of(p))
        return 0;
    memcpy(p->data + length, text, n);
    set_length(p, length + (unsigned)n);
    return (uint16_t)length;
}

uint16_t arcp_append_record(arcp_packet_t *p, const void *data, uint16_t size, unsigned align_exp)
{
    unsigned length = arcp_packet_length(p);
    unsigned mask = (1u << align_exp) - 1;
    /* Rounds up to a multiple of 2^align_exp: length 45 with exponent 2 gives 48, and the three
       bytes between are cleared. */
    unsigned at = (length + mask) & ~mask;
    if (at + size > capacity_of(p))
        return 0;
    memset(p->data + length, 0, at - length);
    if (data)
        memcpy(p->data + at, data, size);
    else
        memset(p->data + at, 0, size);
    set_length(p, at + size);
    return (uint16_t)at;
}

uint16_t arcp_view_version(const arcp_view_t *v)
{
    return v->length >= ARCP_HEAD_SIZE ? arcp_get_u16(v->data) : 0;
}

uint16_t arcp_view_seq(const arcp_view_t *v)
{
    return v->length >= ARCP_HEAD_SIZE ? arcp_get_u16(v->data + 4) : 0;
}

uint16_t arcp_view_opcode(const arcp_view_t *v)
{
    return v->length >= ARCP_HEAD_SIZE ? arcp_get_u16(v->data + 6) : 0;
}

uint16_t arcp_view_status(const arcp_view_t *v)
{
    return v->length >= ARCP_HEAD_SIZE ? arcp_get_u16(v->data + 8) : 0;
}

/* Zero stands for an empty list and also for one whose entries run past the received bytes;
   arcp_entries_fit tells the two apart. */
unsigned arcp_entry_count(const arcp_view_t *v, uint16_t entry_size)
{
    if (v->length < ARCP_LIST_HEAD_SIZE)
        return 0;
    unsigned n = v->data[11];
    if (ARCP_LIST_HEAD_SIZE + n * (unsigned)entry_size > v->length)
        return 0;
    return n;
}

int arcp_entries_fit(const arcp_view_t *v, uint16_t entry_size)
{
    return v->length >= ARCP_LIST_HEAD_SIZE &&
           ARCP_LIST_HEAD_SIZE + (unsigned)v->data[11] * entry_size <= v->length;
}

const uint8_t *arcp_entry(const arcp_view_t *v, unsigned index, uint16_t entry_size)
{
    if (index >= arcp_entry_count(v, entry_size))
        return NULL;
    return v->data + ARCP_LIST_HEAD_SIZE + (size_t)index * entry_size;
}

unsigned arcp_heap_start(const arcp_view_t *v, uint16_t entry_size)
{
    return ARCP_LIST_HEAD_SIZE + arcp_entry_count(v, entry_size) * (unsigned)entry_size;
}

static const char RESOLVE[] = "dgcp_offset_resolve_sized";

/* Turns an offset from a message into a pointer, or NULL. Offset 0 means absent and is not logged.
   An upper of 0 means up to the end of the message, and lower is never below the head. avail
   receives the bytes left from the offset to that limit. */
const uint8_t *dgcp_offset_resolve_sized(const arcp_view_t *v, uint16_t offset, unsigned lower,
                                         unsigned upper, unsigned align_exp, unsigned min_size,
                                         unsigned *avail)
{
    if (offset == 0)
        return NULL;
    if (lower < ARCP_HEAD_SIZE)
        lower = ARCP_HEAD_SIZE;
    unsigned usable = v->length;
    if (upper) {
        if (upper <= lower) {
            aud_log_default(3, "%s: upper bound %u < lower bound %u", RESOLVE, upper, lower);
            return NULL;
        }
        if (upper < usable)
            usable = upper;
    }
    if (offset < lower || offset >= usable) {
        aud_log_default(3, "%s: offset %u not in range %u .. %u", RESOLVE, offset, lower, usable);
        return NULL;
    }
    /* The range check above guarantees offset < usable, so this unsigned subtraction cannot wrap. */
    if (usable - offset < min_size) {
        aud_log_default(3, "%s: max size %u < min size %u", RESOLVE, usable - offset, min_size);
        return NULL;
    }
    unsigned mask = (1u << align_exp) - 1;
    /* Alignment is counted from the start of the message, not from the memory address. */
    if (offset & mask) {
        aud_log_default(3, "%s: offset %u mismatched alignment %u (%x)", RESOLVE, offset,
                        1u << align_exp, mask);
        return NULL;
    }
    if (avail)
        *avail = usable - offset;
    return v->data + offset;
}

/* The terminator must lie inside the message, otherwise the result is NULL. The length leaves it
   out. */
const char *arcp_resolve_string(const arcp_view_t *v, uint16_t offset, unsigned lower,
                                size_t *length)
{
    unsigned avail = 0;
    const uint8_t *s = dgcp_offset_resolve_sized(v, offset, lower, 0, 0, 1, &avail);
    if (!s)
        return NULL;
    const uint8_t *nul = memchr(s, 0, avail);
    if (!nul)
        return NULL;
    if (length)
        *length = (size_t)(nul - s);
    return (const char *)s;
}

/* With maximum 64, (0,5) gives 5 to 5, (10,0) and (10,100) give 10 to 64, and (70,0) returns 0.
   The outputs are written even then, so check the result first. */
int arcp_range_read(uint16_t first, uint16_t last, uint16_t maximum, uint16_t *from, uint16_t *to)
{
    if (first != 0) {
        if (last == 0 || last > maximum)
            last = maximum;
        *from = first;
        *to = last;
        return last >= first;
    }
    *from = *to = last;
    return last >= 1 && last <= maximum;
}

int arcp_status_is_success(uint16_t status)
{
    return (status & 0x0FFF) == 0x001 || (status & 0x8000);
}

/* 0x8112 also passes arcp_status_is_success and arcp_status_is_failure, so the order in which a
   caller asks matters. */
int arcp_status_is_more(uint16_t status)
{
    return (status & 0x8000) && (status & 0x0FFF) == 0x112;
}

int arcp_status_is_failure(uint16_t status)
{
    return (status & 0x0F00) != 0 || ((status >> 4) & 0xFF) == 0x03;
}

aud_error_t arcp_status_to_error(uint16_t status)
{
    /* The mask drops the top bit and the lowest digit: 0x0001 becomes 0, success, and 0x8112
       becomes 0x110, MSGSIZE. Bits 12 to 14 stay, so 0x1100 ends in the default. */
    switch (status & 0x7FF0) {
    case 0x000: return AUD_SUCCESS;
    case 0x010: return AUD_ERR_VERSION;
    case 0x020: return AUD_ERR_MSGSIZE;
    case 0x030: return AUD_ERR_NOTSUPPORTED;
    case 0x0F0: return AUD_ERR_INVALIDSTATE;
    case 0x100: return AUD_ERR_INVALIDDATA;
    case 0x110: return AUD_ERR_MSGSIZE;
    case 0x600: return AUD_ERR_POLICY;
    default: return AUD_ERR_FAULT;
    }
}
