/* DDP packet writer and reader and the bodies the domain client defines. */
#include "dante/ddp.h"

#include <string.h>

/* Builds DDP packets in a caller's buffer and parses received ones, with 16-bit and 32-bit values
   in big-endian order. Writing goes packet first, then options, then a block with its fixed body,
   then variable items. Each step takes room at the packet's end through reserve() and patches the
   length words already written. Reading wraps a buffer in a reader, steps from block to block and
   follows 16-bit offsets counted from the block's start. The record, notification and domain
   readers go through ddp_block_item_at() for those offsets. Pointers they return lead into the
   caller's buffer, which has to outlive them. */
#define ROUND4(n) (((uint32_t)(n) + 3u) & ~3u)

/* Puts the value together byte by byte, so p needs no alignment and the host's byte order does not
   matter. */
uint16_t ddp_get_u16(const uint8_t *p)
{
    return (uint16_t)((p[0] << 8) | p[1]);
}

uint32_t ddp_get_u32(const uint8_t *p)
{
    /* The casts come before the shifts because a byte promoted to int and shifted by 24 could
       reach the sign bit. */
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

void ddp_put_u16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

void ddp_put_u32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

/* Zero-filled room at the end of the packet; nothing changes when it does not fit. */
static aud_error_t reserve(ddp_packet_builder *packet, uint32_t length, uint8_t **out)
{
    /* The size is rounded and summed in 32 bits, so a length near 0xFFFF cannot wrap and slip past
       the check. A length of 5 takes 8 bytes. Since used starts at 8 and grows by multiples of 4,
       each piece starts on a 4-byte boundary relative to the buffer. */
    uint32_t rounded = ROUND4(length);
    if ((uint32_t)packet->used + rounded > packet->size)
        return AUD_ERR_NOMEMORY;
    *out = packet->buffer + packet->used;
    /* Callers rely on the zeros: unset fields read as 0, a zero offset means no item, and a zero
       length byte marks a free option slot. */
    memset(*out, 0, rounded);
    packet->used = (uint16_t)(packet->used + rounded);
    return AUD_SUCCESS;
}

/* Writes the 8-byte packet header: header length, version and protocol as 16-bit words, then the
   kind in byte 6 and the offset of the option area in byte 7. The builder keeps the pointer to the
   buffer, so it must stay valid while the packet is being built. */
aud_error_t ddp_packet_init(ddp_packet_builder *packet, uint8_t *buffer, size_t size)
{
    if (!packet || !buffer || size == 0)
        return AUD_ERR_INVALIDPARAMETER;
    if (size < 8)
        return AUD_ERR_NOMEMORY;
    packet->buffer = buffer;
    /* The cap is the largest multiple of 4 that fits 16 bits, so used can never overflow its own
       16-bit field. */
    packet->size = size > 0xFFFC ? 0xFFFC : (uint16_t)size;
    packet->used = 8;
    ddp_put_u16(buffer, 8);
    ddp_put_u16(buffer + 2, DDP_VERSION);
    ddp_put_u16(buffer + 4, DDP_PROTOCOL);
    buffer[6] = 0;
    buffer[7] = 0;
    return AUD_SUCCESS;
}

/* Opens a packet whose header is followed by a zeroed option area. It has to be set aside before
   any block is added, because blocks are appended straight after it and the area cannot grow
   later. */
aud_error_t ddp_packet_begin_with_options(ddp_packet_builder *packet, uint8_t *buffer, size_t size,
                                          uint16_t option_bytes)
{
    /* A multiple of 4 keeps the header length in step with the room reserve() really takes, so the
       first block starts exactly where the header ends. */
    if (option_bytes % 4)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error_t result = ddp_packet_init(packet, buffer, size);
    if (result != AUD_SUCCESS)
        return result;
    uint8_t *area;
    result = reserve(packet, option_bytes, &area);
    if (result != AUD_SUCCESS)
        return result;
    ddp_put_u16(buffer, (uint16_t)(8 + option_bytes));
    /* Options start right after the 8-byte header. With option_bytes of 0 the offset equals the
       header length, and ddp_packet_add_option() then reports AUD_ERR_NOMEMORY. */
    buffer[7] = 8;
    return AUD_SUCCESS;
}

aud_error_t ddp_packet_init_with_addresses(ddp_packet_builder *packet, uint8_t *buffer, size_t size)
{
    /* Room for two 8-byte address options, destination and source, which makes the header 24 bytes
       long. */
    return ddp_packet_begin_with_options(packet, buffer, size, 16);
}

/* Opens a packet already marked as a response and addressed back to the requester. With a null
   request the option area stays empty and the addresses can still be written later. */
aud_error_t ddp_packet_init_reply(ddp_packet_builder *packet, uint8_t *buffer, size_t size,
                                  const ddp_addresses *request)
{
    aud_error_t result = ddp_packet_init_with_addresses(packet, buffer, size);
    if (result != AUD_SUCCESS)
        return result;
    ddp_packet_set_kind(packet, DDP_KIND_RESPONSE);
    /* The two ends are swapped: the request's source becomes the destination of the reply. */
    if (request)
        result = ddp_packet_write_addresses(packet, request->source_node, request->source_endpoint,
                                            request->destination_node,
                                            request->destination_endpoint);
    return result;
}

/* Claims the first free slot in the option area and returns its start, not its payload. The length
   counts the two leading bytes for length and type, so the caller's data begins at byte 2. */
aud_error_t ddp_packet_add_option(ddp_packet_builder *packet, uint8_t type, uint8_t length,
                                  uint8_t **out)
{
    if (!packet || length == 0 || !out)
        return AUD_ERR_INVALIDPARAMETER;
    uint16_t header_length = ddp_get_u16(packet->buffer);
    uint8_t offset = packet->buffer[7];
    if (header_length == 0 || offset == 0)
        return AUD_ERR_INVALIDDATA;
    /* The area ends with the header, but is also cut at 255 and at the bytes in use, so a slot
       never reaches beyond what was reserved. */
    uint32_t limit = header_length < 255 ? header_length : 255;
    if (limit > packet->used)
        limit = packet->used;
    if (offset >= limit)
        return AUD_ERR_NOMEMORY;
    /* Lengths 253 to 255 round to 256, which would be stored as 0 in the length byte. The limit of
       255 turns them away in the loop before that can happen. */
    uint32_t rounded = ROUND4(length);
    uint32_t pos = offset;
    while (pos + rounded <= limit) {
        /* The low two bits are masked off, so an option's length is a multiple of 4. Zero means
           the slot is free, since the area was zeroed when it was reserved. */
        uint8_t used = packet->buffer[pos] & 0xFC;
        if (used == 0) {
            uint8_t *slot = packet->buffer + pos;
            memset(slot, 0, rounded);
            slot[0] = (uint8_t)rounded;
            slot[1] = type;
            *out = slot;
            return AUD_SUCCESS;
        }
        pos += used;
    }
    return AUD_ERR_NOMEMORY;
}

/* Adds the destination option and then the source option, each with the node at byte 2 and the
   endpoint at byte 6. It needs an option area with 16 free bytes. If only the first fits, that one
   stays in the packet although an error is returned. */
aud_error_t ddp_packet_write_addresses(ddp_packet_builder *packet, uint32_t destination_node,
                                       uint16_t destination_endpoint, uint32_t source_node,
                                       uint16_t source_endpoint)
{
    uint8_t *opt;
    aud_error_t result = ddp_packet_add_option(packet, DDP_OPTION_DESTINATION, 8, &opt);
    if (result != AUD_SUCCESS)
        return result;
    ddp_put_u32(opt + 2, destination_node);
    ddp_put_u16(opt + 6, destination_endpoint);
    result = ddp_packet_add_option(packet, DDP_OPTION_SOURCE, 8, &opt);
    if (result != AUD_SUCCESS)
        return result;
    ddp_put_u32(opt + 2, source_node);
    ddp_put_u16(opt + 6, source_endpoint);
    return AUD_SUCCESS;
}

/* The kind sits in the low two bits of byte 6 and can be chosen once. A later call succeeds only
   if it asks for the same kind, so headers of different kinds cannot be mixed in one packet. */
aud_bool_t ddp_packet_set_kind(ddp_packet_builder *packet, uint8_t kind)
{
    uint8_t current = packet->buffer[6] & 3;
    if (current == 0) {
        packet->buffer[6] = (uint8_t)((packet->buffer[6] & ~3) | (kind & 3));
        return AUD_TRUE;
    }
    return current == (kind & 3);
}

/* Appends a block: an 8-byte head with total length, opcode, header length and fixed length,
   followed by a zeroed header body. Later growth is taken from the packet's end, so a block must
   be finished before the next one is added. */
aud_error_t ddp_packet_add_block(ddp_packet_builder *packet, ddp_block_builder *block,
                                 uint16_t opcode, uint16_t header_length)
{
    if (!packet || !block)
        return AUD_ERR_INVALIDPARAMETER;
    uint8_t *head;
    /* The sum is 32 bits wide, so a header_length near 0xFFFF is refused by reserve() instead of
       wrapping to a small block. */
    aud_error_t result = reserve(packet, 8u + header_length, &head);
    if (result != AUD_SUCCESS)
        return result;
    ddp_put_u16(head, (uint16_t)ROUND4(8u + header_length));
    ddp_put_u16(head + 2, opcode);
    ddp_put_u16(head + 4, header_length);
    ddp_put_u16(head + 6, 0);
    block->packet = packet;
    block->head = head;
    block->header_body = head + 8;
    /* No fixed body exists yet; ddp_block_alloc_fixed_body() sets this pointer and the length word
       at byte 6. */
    block->fixed = NULL;
    return AUD_SUCCESS;
}

/* Shared by the request and response headers: a 4-byte header body with the request id first and
   the status second. The status stays 0 until ddp_block_set_status() is called. */
static aud_error_t add_header(ddp_packet_builder *packet, ddp_block_builder *block, uint16_t opcode,
                              uint16_t request_id, uint8_t kind)
{
    if (!packet || !block)
        return AUD_ERR_INVALIDPARAMETER;
    /* The kind is settled before any room is taken, so a clash leaves the packet as it was. If the
       block then does not fit, the kind remains set. */
    if (!ddp_packet_set_kind(packet, kind))
        return AUD_ERR_INVALIDDATA;
    aud_error_t result = ddp_packet_add_block(packet, block, opcode, 4);
    if (result == AUD_SUCCESS)
        ddp_put_u16(block->header_body, request_id);
    return result;
}

aud_error_t ddp_packet_add_request_header(ddp_packet_builder *packet, ddp_block_builder *block,
                                          uint16_t opcode, uint16_t request_id)
{
    return add_header(packet, block, opcode, request_id, DDP_KIND_REQUEST);
}

aud_error_t ddp_packet_add_response_header(ddp_packet_builder *packet, ddp_block_builder *block,
                                           uint16_t opcode, uint16_t request_id)
{
    return add_header(packet, block, opcode, request_id, DDP_KIND_RESPONSE);
}

/* Needs a block with at least 4 header bytes, as the request and response header calls create; no
   check is made here. */
void ddp_block_set_status(ddp_block_builder *block, uint16_t status)
{
    ddp_put_u16(block->header_body + 2, status);
}

/* Extends the block at the packet's end and raises its length word to match. The word changes only
   after reserve() succeeds, so a failed call leaves the block consistent. */
static aud_error_t grow_block(ddp_block_builder *block, uint32_t length, uint8_t **out)
{
    uint32_t block_length = ddp_get_u16(block->head);
    /* The block length has to stay a multiple of 4 that fits 16 bits. */
    if (block_length + ROUND4(length) > 0xFFFC)
        return AUD_ERR_NOMEMORY;
    aud_error_t result = reserve(block->packet, length, out);
    if (result == AUD_SUCCESS)
        ddp_put_u16(block->head, (uint16_t)(block_length + ROUND4(length)));
    return result;
}

/* Must be called before any variable item is added, because the reader expects the fixed body
   directly behind the header body. With a 4-byte header and a length of 32 the body starts at 12
   and the block length becomes 44. */
aud_error_t ddp_block_alloc_fixed_body(ddp_block_builder *block, uint16_t length)
{
    if (!block || !block->packet)
        return AUD_ERR_INVALIDPARAMETER;
    uint8_t *body;
    aud_error_t result = grow_block(block, length, &body);
    if (result != AUD_SUCCESS)
        return result;
    ddp_put_u16(block->head + 6, length);
    block->fixed = body;
    return AUD_SUCCESS;
}

/* Appends a variable item and stores its position at out_offset, which is a spot inside the
   packet, usually in the fixed body. On failure nothing is written there, so a field from a fresh
   reservation keeps its 0. */
aud_error_t ddp_block_alloc(ddp_block_builder *block, uint8_t *out_offset, uint16_t length,
                            uint8_t **out)
{
    if (!block || !block->packet || !out_offset)
        return AUD_ERR_INVALIDPARAMETER;
    if (out)
        *out = NULL;
    /* An empty item takes no room. Its offset becomes 0, which ddp_block_item_at() treats as
       absent, and *out stays null. */
    if (length == 0) {
        ddp_put_u16(out_offset, 0);
        return AUD_SUCCESS;
    }
    /* The block length before growing is the offset of the new item. In a block of 44 bytes the
       first item gets offset 44, and if it is 4 bytes long the next gets 48. */
    uint16_t offset = ddp_get_u16(block->head);
    uint8_t *item;
    aud_error_t result = grow_block(block, length, &item);
    if (result != AUD_SUCCESS)
        return result;
    ddp_put_u16(out_offset, offset);
    if (out)
        *out = item;
    return AUD_SUCCESS;
}

aud_error_t ddp_block_alloc_zeroed(ddp_block_builder *block, uint8_t *out_offset, uint16_t length,
                                   uint8_t **out)
{
    /* reserve() always zero-fills */
    return ddp_block_alloc(block, out_offset, length, out);
}

aud_error_t ddp_block_add_bytes(ddp_block_builder *block, uint8_t *out_offset, uint16_t length,
                                const void *bytes)
{
    /* Null bytes turn into an empty item with offset 0, whatever length was passed, and the copy
       below is skipped because item is null. */
    if (!bytes)
        length = 0;
    uint8_t *item;
    aud_error_t result = ddp_block_alloc(block, out_offset, length, &item);
    if (result == AUD_SUCCESS && item)
        memcpy(item, bytes, length);
    return result;
}

aud_error_t ddp_block_add_string(ddp_block_builder *block, uint8_t *out_offset, const char *text)
{
    /* The terminator is counted because ddp_block_string_at() insists on finding it in the block.
       A null text gives offset 0, while an empty string is a real item of one byte padded to 4. */
    size_t length = text ? strlen(text) + 1 : 0;
    /* Checked before the cast to 16 bits, which would otherwise cut a very long string to a wrong
       length. */
    if (length > 0xFFFC)
        return AUD_ERR_NOMEMORY;
    return ddp_block_add_bytes(block, out_offset, (uint16_t)length, text);
}

aud_error_t ddp_u32_body_write(ddp_block_builder *block, uint32_t value)
{
    aud_error_t result = ddp_block_alloc_fixed_body(block, 4);
    if (result == AUD_SUCCESS)
        ddp_put_u32(block->fixed, value);
    return result;
}

/* Reading */

aud_error_t ddp_packet_reader_init(ddp_packet_reader *reader, const uint8_t *buffer, size_t length)
{
    if (!reader || !buffer || length == 0)
        return AUD_ERR_INVALIDPARAMETER;
    if (length < 8 || length > 0xFFFF)
        return AUD_ERR_INVALIDDATA;
    if (ddp_get_u16(buffer) < 8)
        return AUD_ERR_INVALIDDATA;
    reader->buffer = buffer;
    reader->length = (uint16_t)length;
    reader->protocol = ddp_get_u16(buffer + 4);
    return AUD_SUCCESS;
}

/* Reads back a packet that is still in its builder. The length is taken from the bytes in use now,
   so blocks added afterwards are not covered by this reader. */
aud_error_t ddp_packet_reader_init_from_buffer(ddp_packet_reader *reader,
                                               const ddp_packet_builder *packet)
{
    if (!reader || !packet)
        return AUD_ERR_INVALIDPARAMETER;
    if (!packet->buffer || packet->used == 0)
        return AUD_ERR_NOTINITIALISED;
    return ddp_packet_reader_init(reader, packet->buffer, packet->used);
}

aud_error_t ddp_packet_block_head_at(const ddp_packet_reader *reader, uint16_t offset,
                                     uint16_t *length, uint16_t *opcode)
{
    if (!reader || offset % 4)
        return AUD_ERR_INVALIDPARAMETER;
    if ((uint32_t)offset + 4 >= reader->length)
        return AUD_ERR_INVALIDDATA;
    if (length)
        *length = ddp_get_u16(reader->buffer + offset);
    if (opcode)
        *opcode = ddp_get_u16(reader->buffer + offset + 2);
    return AUD_SUCCESS;
}

/* Gives the offset of the block after the one at offset, where 0 stands for the packet header.
   With a 24-byte header, offset 0 leads to 24, and a block of 44 bytes there leads on to 68.
   AUD_ERR_NOTFOUND is the normal end of the walk. */
aud_error_t ddp_packet_next_block_offset(const ddp_packet_reader *reader, uint16_t offset,
                                         uint16_t *next)
{
    if (!reader || !next)
        return AUD_ERR_INVALIDPARAMETER;
    uint16_t unit;
    if (offset == 0) {
        if (ddp_get_u16(reader->buffer + 2) != DDP_VERSION)
            return AUD_ERR_INVALIDDATA;
        unit = ddp_get_u16(reader->buffer);
    } else {
        aud_error_t result = ddp_packet_block_head_at(reader, offset, &unit, NULL);
        if (result != AUD_SUCCESS)
            return result;
    }
    /* A length of zero would yield the same offset again and a walk over the blocks would never
       end. */
    if (unit == 0)
        return AUD_ERR_INVALIDDATA;
    /* Computed in 32 bits, so a large length cannot wrap round to an earlier block. Four or fewer
       bytes left over count as the end. */
    uint32_t n = offset + ROUND4(unit);
    if (n + 4 >= reader->length)
        return AUD_ERR_NOTFOUND;
    *next = (uint16_t)n;
    return AUD_SUCCESS;
}

/* Opens the block at offset, or the first block when offset is 0. The fields are filled in only
   after the last check, so on failure the caller's block keeps its former contents. */
aud_error_t ddp_packet_block_at(const ddp_packet_reader *reader, ddp_block_reader *block,
                                uint16_t offset)
{
    if (!reader || !block)
        return AUD_ERR_INVALIDPARAMETER;
    if (offset == 0) {
        aud_error_t result = ddp_packet_next_block_offset(reader, 0, &offset);
        if (result != AUD_SUCCESS)
            return result;
    }
    if (offset >= reader->length || offset % 4)
        return AUD_ERR_INVALIDDATA;
    uint32_t remaining = (uint32_t)reader->length - offset;
    if (remaining < 8)
        return AUD_ERR_INVALIDDATA;
    const uint8_t *p = reader->buffer + offset;
    uint16_t length = ddp_get_u16(p);
    uint16_t opcode = ddp_get_u16(p + 2);
    uint16_t hlen = ddp_get_u16(p + 4);
    uint16_t flen = ddp_get_u16(p + 6);
    /* These tests keep the block inside the packet and its header and fixed body inside the block.
       They also stop variable_length below from going negative before the cast. */
    if (length % 4 || length > remaining || length < 8 || (uint32_t)length < 8u + hlen + flen)
        return AUD_ERR_INVALIDDATA;
    /* Opcode 0x8005 is the one exception to the rule that header and fixed lengths are multiples
       of 4. */
    if ((hlen % 4 || flen % 4) && opcode != 0x8005)
        return AUD_ERR_INVALIDDATA;
    block->packet = reader;
    block->offset = offset;
    block->length = length;
    block->opcode = opcode;
    block->header_length = hlen;
    block->fixed_length = flen;
    block->variable_length = (uint16_t)(length - 8 - hlen - flen);
    block->block = p;
    /* A part of zero length gets a null pointer, so readers can test the pointer to see whether it
       is present. */
    block->header_body = hlen ? p + 8 : NULL;
    block->fixed = flen ? p + 8 + hlen : NULL;
    return AUD_SUCCESS;
}

aud_error_t ddp_packet_first_block(const ddp_packet_reader *reader, ddp_block_reader *block)
{
    return ddp_packet_block_at(reader, block, 0);
}

/* Uses the block itself as the cursor, so it must have been filled by an earlier successful read.
   At the end or on an error it still describes the old block. */
aud_error_t ddp_packet_next_block(const ddp_packet_reader *reader, ddp_block_reader *block)
{
    uint16_t next;
    aud_error_t result = ddp_packet_next_block_offset(reader, block->offset, &next);
    if (result != AUD_SUCCESS)
        return result;
    return ddp_packet_block_at(reader, block, next);
}

/* Turns an offset from the packet into a pointer once size bytes are known to lie in the block.
   Offset 0 means no item, and offsets into the head or header body are refused. Null covers both
   absent and out-of-range items, so a caller that must tell them apart tests the offset first. */
const uint8_t *ddp_block_item_at(const ddp_block_reader *block, uint16_t offset, uint16_t size)
{
    if (!block || offset == 0 || !block->fixed)
        return NULL;
    if ((uint32_t)offset + size > block->length)
        return NULL;
    if (offset < 8u + block->header_length)
        return NULL;
    return block->block + offset;
}

const char *ddp_block_string_at(const ddp_block_reader *block, uint16_t offset)
{
    const uint8_t *p = ddp_block_item_at(block, offset, 1);
    if (!p)
        return NULL;
    /* The terminator must come before the block's end, so that later strlen and strcmp calls on
       the result stay inside it. */
    if (!memchr(p, 0, (size_t)block->length - offset))
        return NULL;
    return (const char *)p;
}

/* Returns 0 when the header body is too short to hold an id, which looks the same as an id of 0. */
uint16_t ddp_block_request_id(const ddp_block_reader *block)
{
    return block->header_length >= 2 ? ddp_get_u16(block->header_body) : 0;
}

uint16_t ddp_block_status(const ddp_block_reader *block)
{
    return block->header_length >= 4 ? ddp_get_u16(block->header_body + 2) : 0;
}

/* Walks the option area and picks up the destination and source addresses. The kind is set before
   any check, so it is available even when the call fails. */
aud_error_t ddp_packet_read_addresses(const ddp_packet_reader *reader, ddp_addresses *a)
{
    if (!reader || !a)
        return AUD_ERR_INVALIDPARAMETER;
    memset(a, 0, sizeof *a);
    const uint8_t *buf = reader->buffer;
    a->kind = buf[6] & 3;
    uint16_t header_length = ddp_get_u16(buf);
    uint8_t offset = buf[7];
    if (reader->length < header_length)
        return AUD_ERR_INVALIDDATA;
    if (offset == 0 || offset >= header_length)
        return AUD_ERR_NOTFOUND;
    /* Options may begin only below 255, but each is checked against the full header length, so the
       last one may extend past 255. */
    uint32_t limit = header_length < 255 ? header_length : 255;
    uint32_t pos = offset;
    aud_bool_t any = AUD_FALSE;
    while (pos < limit) {
        if (pos + 2 > header_length)
            return AUD_ERR_INVALIDDATA;
        uint8_t length = buf[pos] & 0xFC;
        /* A zero length byte ends the list. Stopping here also keeps the loop from standing still. */
        if (length == 0) {
            if (!any)
                return AUD_ERR_NOTFOUND;
            break;
        }
        if (pos + length > header_length)
            return AUD_ERR_INVALIDDATA;
        uint8_t type = buf[pos + 1];
        /* The first option of each type wins; repeats, unknown types and address options shorter
           than 8 bytes are skipped. */
        if (length >= 8 && type == DDP_OPTION_DESTINATION && !a->destination)
            a->destination = buf + pos;
        else if (length >= 8 && type == DDP_OPTION_SOURCE && !a->source)
            a->source = buf + pos;
        any = AUD_TRUE;
        pos += length;
    }
    if (a->source) {
        a->source_node = ddp_get_u32(a->source + 2);
        a->source_endpoint = ddp_get_u16(a->source + 6);
    }
    /* The source was decoded first, so its fields are usable even when a missing destination makes
       the result AUD_ERR_NOTFOUND. */
    if (!a->destination)
        return AUD_ERR_NOTFOUND;
    a->destination_node = ddp_get_u32(a->destination + 2);
    a->destination_endpoint = ddp_get_u16(a->destination + 6);
    a->endpoint = a->destination_endpoint;
    return AUD_SUCCESS;
}

/* Subscription requests */

aud_error_t ddp_device_subscription_request_write(ddp_block_builder *block,
                                                  const ddp_subscription_request *request)
{
    if (!block || !request)
        return AUD_ERR_INVALIDPARAMETER;
    /* The name is checked before any room is taken, so a refused request leaves the block
       unchanged. The limit leaves space for the terminator in a field of DANTE_NAME_LENGTH. */
    if ((request->flags & DDP_DEVICE_SUB_NAME) &&
        (!request->device_name || strlen(request->device_name) > DANTE_NAME_LENGTH - 1))
        return AUD_ERR_INVALIDDATA;
    aud_error_t result = ddp_block_alloc_fixed_body(block, 32);
    if (result != AUD_SUCCESS)
        return result;
    /* The pointer stays valid while items are added below, since the packet grows inside one
       buffer that is never moved. */
    uint8_t *f = block->fixed;
    memcpy(f, request->domain_id.data, 16);
    ddp_put_u32(f + 16, request->subscription_id);
    ddp_put_u16(f + 22, request->flags & 7);
    if (request->flags & DDP_DEVICE_SUB_FILTER)
        ddp_put_u16(f + 30, request->filter_value);
    /* Optional items follow the fixed body, name first, with their offsets at bytes 24 and 26.
       After a 4-byte header the name starts at 44; "abc" with its terminator fills 4 bytes, so the
       id lands at 48. */
    if (request->flags & DDP_DEVICE_SUB_NAME)
        result = ddp_block_add_string(block, f + 24, request->device_name);
    if (result == AUD_SUCCESS && (request->flags & DDP_DEVICE_SUB_ID))
        result = ddp_block_add_bytes(block, f + 26, 8, request->device_id.data);
    return result;
}

aud_error_t ddp_sdp_subscription_request_write(ddp_block_builder *block,
                                               const ddp_subscription_request *request)
{
    if (!block || !request)
        return AUD_ERR_INVALIDPARAMETER;
    /* The filter value is not written to this body, so with bit 0 set only the value 1 is
       accepted. */
    if ((request->flags & 1) && request->filter_value != 1)
        return AUD_ERR_INVALIDDATA;
    aud_error_t result = ddp_block_alloc_fixed_body(block, 28);
    if (result != AUD_SUCCESS)
        return result;
    uint8_t *f = block->fixed;
    memcpy(f, request->domain_id.data, 16);
    ddp_put_u32(f + 16, request->subscription_id);
    ddp_put_u16(f + 22, request->flags & 1);
    return AUD_SUCCESS;
}

/* Notifications */

static aud_error_t copy_name(char *field, const char *text)
{
    if (!text || strlen(text) > DANTE_NAME_LENGTH - 1)
        return AUD_ERR_INVALIDDATA;
    aud_strlcpy(field, text, DANTE_NAME_LENGTH);
    return AUD_SUCCESS;
}

/* Reads a list with a 16-bit count, two bytes that are not used here, and from byte 4 one offset
   per service. An entry outside the block fails the whole read, while one with no readable name is
   skipped. */
static aud_error_t read_services(const ddp_block_reader *block, uint16_t offset,
                                 ddp_device_record *record)
{
    const uint8_t *head = ddp_block_item_at(block, offset, 4);
    if (!head)
        return AUD_ERR_INVALIDDATA;
    uint16_t count = ddp_get_u16(head);
    /* The list size is passed on as 16 bits. A count of 32765 gives 65534 and passes; 32766 would
       give 65536 and wrap to 0. */
    if ((uint32_t)4 + 2u * count > 0xFFFF)
        return AUD_ERR_INVALIDDATA;
    const uint8_t *list = ddp_block_item_at(block, offset, (uint16_t)(4 + 2 * count));
    if (!list)
        return AUD_ERR_INVALIDDATA;
    static const struct {
        const char *name;
        uint32_t bit;
    } known[] = {{"_netaudio-arc._udp", DDP_SERVICE_ROUTING},
                 {"_netaudio-cmc._udp", DDP_SERVICE_CONMON},
                 {"_netaudio-via._tcp", DDP_SERVICE_VIA}};
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t *s = ddp_block_item_at(block, ddp_get_u16(list + 4 + 2 * i), 12);
        if (!s)
            return AUD_ERR_INVALIDDATA;
        uint16_t flags = ddp_get_u16(s);
        const char *name = (flags & 1) ? ddp_block_string_at(block, ddp_get_u16(s + 2)) : NULL;
        if (!name)
            continue;
        for (size_t k = 0; k < sizeof known / sizeof known[0]; ++k) {
            /* Once a service has its bit in service_mask, later entries of the same name are
               ignored, so the first one fills the slot. */
            if (strcmp(name, known[k].name) != 0 || (record->service_mask & known[k].bit))
                continue;
            ddp_service_slot *slot = known[k].bit == DDP_SERVICE_ROUTING ? &record->routing
                : known[k].bit == DDP_SERVICE_CONMON                   ? &record->conmon
                                                                       : &record->via;
            slot->name = name;
            if (flags & 2) {
                uint16_t length = ddp_get_u16(s + 6);
                slot->txt = ddp_block_item_at(block, ddp_get_u16(s + 4), length);
                /* A text item that lies outside the block is dropped with length 0 instead of
                   failing the record. */
                slot->txt_length = slot->txt ? length : 0;
            }
            if (flags & 4)
                slot->port = ddp_get_u16(s + 8);
            record->service_mask |= known[k].bit;
        }
    }
    return AUD_SUCCESS;
}

/* Reads a record's name, its info part and its services. The record is cleared first and filled
   step by step, so after an error it may be partly filled and should not be used. */
aud_error_t ddp_device_record_read(const ddp_block_reader *block, uint16_t offset,
                                   ddp_device_record *record)
{
    if (!block || !record)
        return AUD_ERR_INVALIDPARAMETER;
    memset(record, 0, sizeof *record);
    const uint8_t *r = ddp_block_item_at(block, offset, 8);
    if (!r)
        return AUD_ERR_INVALIDDATA;
    aud_error_t result = copy_name(record->name, ddp_block_string_at(block, ddp_get_u16(r)));
    if (result != AUD_SUCCESS)
        return result;
    uint16_t flags = ddp_get_u16(r + 2);
    uint16_t info_offset = ddp_get_u16(r + 4);
    /* Without an info part the read ends here, and the services offset is not looked at either. */
    if (!(flags & 1) || info_offset == 0)
        return AUD_SUCCESS;
    const uint8_t *info = ddp_block_item_at(block, info_offset, 8);
    if (!info)
        return AUD_ERR_INVALIDDATA;
    uint16_t iflags = ddp_get_u16(info);
    /* The highest flag decides how many info bytes must be present, since fields sit at fixed
       places. Flags 0x21 need 16 bytes, because the value for 0x20 lies at 12 to 15, even though
       the fields between are not flagged. */
    uint16_t need = (iflags & 0x40)   ? 20
                    : (iflags & 0x20) ? 16
                    : (iflags & 0x10) ? 12
                    : (iflags & 0x08) ? 10 /* the address offset lies at 8 */
                                      : 8;
    /* Fetched a second time with the full size, as the first call proved only 8 bytes. */
    info = ddp_block_item_at(block, info_offset, need);
    if (!info)
        return AUD_ERR_INVALIDDATA;
    record->info_present = AUD_TRUE;
    if (iflags & 0x01) {
        result = copy_name(record->default_name, ddp_block_string_at(block, ddp_get_u16(info + 2)));
        if (result != AUD_SUCCESS)
            return result;
    }
    if (iflags & 0x02) {
        const uint8_t *v = ddp_block_item_at(block, ddp_get_u16(info + 4), 8);
        if (!v)
            return AUD_ERR_INVALIDDATA;
        memcpy(record->first_id, v, 8);
    }
    if (iflags & 0x04) {
        const uint8_t *v = ddp_block_item_at(block, ddp_get_u16(info + 6), 8);
        if (!v)
            return AUD_ERR_INVALIDDATA;
        memcpy(record->second_id, v, 8);
    }
    if (iflags & 0x08) {
        const uint8_t *v = ddp_block_item_at(block, ddp_get_u16(info + 8), 6);
        if (!v)
            return AUD_ERR_INVALIDDATA;
        record->node_id = ddp_get_u32(v);
        record->endpoint = ddp_get_u16(v + 4);
    }
    if (iflags & 0x10) {
        uint8_t nibble = info[11] & 0x0F;
        /* Values 0 to 2 are kept and anything higher becomes 255. Without the flag the field stays
           0 from the initial clearing. */
        record->nibble = nibble <= 2 ? nibble : 255;
    }
    if (iflags & 0x20)
        record->first_value = ddp_get_u32(info + 12);
    if (iflags & 0x40)
        record->second_value = ddp_get_u32(info + 16);
    uint16_t services = ddp_get_u16(r + 6);
    if ((flags & 2) && services)
        return read_services(block, services, record);
    return AUD_SUCCESS;
}

/* The head both notification bodies share: domain id, subscription id, flags, record offset. */
static aud_error_t read_notification_head(const ddp_block_reader *block, dante_domain_uuid_t *domain_id,
                                          uint32_t *subscription_id, aud_bool_t *final,
                                          uint16_t *flags, uint16_t *offset)
{
    /* All fields below lie in the first 24 bytes of the fixed body; a longer body is accepted and
       the rest ignored. */
    if (!block->fixed || block->fixed_length < 24)
        return AUD_ERR_INVALIDDATA;
    const uint8_t *f = block->fixed;
    memcpy(domain_id->data, f, 16);
    *subscription_id = ddp_get_u32(f + 16);
    *flags = ddp_get_u16(f + 20);
    *final = (*flags & 1) != 0;
    *offset = ddp_get_u16(f + 22);
    return AUD_SUCCESS;
}

aud_error_t ddp_device_notification_read(const ddp_block_reader *block,
                                         ddp_device_notification *n)
{
    if (!block || !n)
        return AUD_ERR_INVALIDPARAMETER;
    memset(n, 0, sizeof *n);
    uint16_t flags, offset;
    aud_error_t result =
        read_notification_head(block, &n->domain_id, &n->subscription_id, &n->final, &flags, &offset);
    if (result != AUD_SUCCESS)
        return result;
    /* Here bit 1 announces the record, whereas the SDP notification uses bit 2 of the same word. */
    if ((flags & 2) && offset) {
        /* Set before the record is read, so it is true even if that read fails; the return value
           has to be checked first. */
        n->record_present = AUD_TRUE;
        return ddp_device_record_read(block, offset, &n->record);
    }
    return AUD_SUCCESS;
}

aud_error_t ddp_sdp_notification_read(const ddp_block_reader *block, ddp_sdp_notification *n)
{
    if (!block || !n)
        return AUD_ERR_INVALIDPARAMETER;
    memset(n, 0, sizeof *n);
    uint16_t flags, offset;
    aud_error_t result =
        read_notification_head(block, &n->domain_id, &n->subscription_id, &n->final, &flags, &offset);
    if (result != AUD_SUCCESS)
        return result;
    if (!(flags & 4) || offset == 0)
        return AUD_SUCCESS;
    const uint8_t *r = ddp_block_item_at(block, offset, 6);
    if (!r)
        return AUD_ERR_INVALIDDATA;
    n->record_present = AUD_TRUE;
    uint16_t rflags = ddp_get_u16(r);
    uint16_t name = ddp_get_u16(r + 2);
    uint16_t sdp = ddp_get_u16(r + 4);
    /* A flagged name with offset 0 is left null without an error. A nonzero offset that gives no
       terminated string in the block fails the read, and the SDP text below follows the same rule. */
    if ((rflags & 1) && name && !(n->name = ddp_block_string_at(block, name)))
        return AUD_ERR_INVALIDDATA;
    if ((rflags & 2) && sdp && !(n->sdp = ddp_block_string_at(block, sdp)))
        return AUD_ERR_INVALIDDATA;
    return AUD_SUCCESS;
}

/* Domain list */

aud_error_t ddp_domain_list_read(const ddp_block_reader *block, ddp_domain_list *list)
{
    if (!block || !list)
        return AUD_ERR_INVALIDPARAMETER;
    memset(list, 0, sizeof *list);
    if (!block->fixed || block->fixed_length < 8)
        return AUD_ERR_INVALIDDATA;
    const uint8_t *f = block->fixed;
    list->flags = ddp_get_u16(f);
    list->first_id = ddp_get_u16(f + 4);
    list->last_id = ddp_get_u16(f + 6);
    uint16_t offset = ddp_get_u16(f + 2);
    if (!(list->flags & DDP_DOMAIN_LIST_ITEMS) || offset == 0)
        return AUD_SUCCESS;
    const uint8_t *head = ddp_block_item_at(block, offset, 4);
    if (!head)
        return AUD_ERR_INVALIDDATA;
    uint16_t count = ddp_get_u16(head);
    if ((uint32_t)4 + 2u * count > 0xFFFF || !ddp_block_item_at(block, offset, (uint16_t)(4 + 2 * count)))
        return AUD_ERR_INVALIDDATA;
    list->count = count;
    /* Points into the packet, so the list can be used only as long as the buffer is there. */
    list->offsets = head + 4;
    return AUD_SUCCESS;
}

uint16_t ddp_domain_list_item_offset(const ddp_domain_list *list, uint16_t index)
{
    /* An index past the end gives 0, which ddp_domain_item_read() then refuses with
       AUD_ERR_INVALIDDATA. */
    return index < list->count ? ddp_get_u16(list->offsets + 2 * index) : 0;
}

aud_error_t ddp_domain_item_read(const ddp_block_reader *block, uint16_t offset,
                                 ddp_domain_item *item)
{
    if (!block || !item)
        return AUD_ERR_INVALIDPARAMETER;
    memset(item, 0, sizeof *item);
    /* The first 20 bytes are enough to read the flags, which then tell how long the item has to
       be. */
    const uint8_t *p = ddp_block_item_at(block, offset, 20);
    if (!p)
        return AUD_ERR_INVALIDDATA;
    uint16_t flags = ddp_get_u16(p);
    /* each flagged field must lie inside the block */
    uint16_t need = 20;
    /* The tests run from the lowest field to the highest, so the last match sets the size. Flags
       0x204 give 22 first and then 50. Reordering them could let a field be read past the checked
       range. */
    if (flags & 0x004)
        need = 22;
    if (flags & 0x008)
        need = 24;
    if (flags & 0x010)
        need = 40;
    if (flags & 0x020)
        need = 42;
    /* The three bits count only when all are set, as the count and both offsets at 42 to 47 are
       used together. */
    if ((flags & 0x1C0) == 0x1C0)
        need = 48;
    if (flags & 0x200)
        need = 50;
    if (flags & 0x400)
        need = 56;
    p = ddp_block_item_at(block, offset, need);
    if (!p)
        return AUD_ERR_INVALIDDATA;
    item->flags = flags;
    if (flags & 0x001)
        memcpy(item->domain_id.data, p + 2, 16);
    if (flags & 0x002) {
        item->name = ddp_block_string_at(block, ddp_get_u16(p + 18));
        if (!item->name)
            return AUD_ERR_INVALIDDATA;
    }
    if (flags & 0x004)
        item->short_id = ddp_get_u16(p + 20);
    if (flags & 0x008)
        item->role = ddp_get_u16(p + 22);
    if (flags & 0x010)
        memcpy(item->second, p + 24, 16);
    static const uint8_t known_default[4] = {0xFF, 0xFF, 0xFF, 0x0F};
    /* These masks stand when the item brings none of its own. An unreadable offset for flag 0x020
       also leaves them in place and is not an error. */
    memcpy(item->known_mask, known_default, 4);
    memset(item->value_mask, 0, 4);
    if (flags & 0x020) {
        const uint8_t *perm = ddp_block_item_at(block, ddp_get_u16(p + 40), 10);
        if (perm) {
            uint16_t n = ddp_get_u16(perm);
            if (n > 4)
                n = 4;
            /* Cleared first so that bytes beyond n are 0 and not left from the default. With n of
               2, the last two bytes of both masks are 0. */
            memset(item->known_mask, 0, 4);
            memset(item->value_mask, 0, 4);
            memcpy(item->known_mask, perm + 2, n);
            memcpy(item->value_mask, perm + 6, n);
        }
    }
    /* Applied last, so it overrides the masks set above, but only in the first n bytes. With n of
       2 and no earlier masks, known_mask keeps 0xFF and 0x0F in its last two bytes. */
    if ((flags & 0x1C0) == 0x1C0) {
        uint16_t n = ddp_get_u16(p + 42);
        if (n > 4)
            n = 4;
        const uint8_t *k = ddp_block_item_at(block, ddp_get_u16(p + 44), n);
        const uint8_t *v = ddp_block_item_at(block, ddp_get_u16(p + 46), n);
        if (k && n)
            memcpy(item->known_mask, k, n);
        if (v && n)
            memcpy(item->value_mask, v, n);
    }
    /* Unlike the name, a description that cannot be read is left null and the item is still
       accepted. */
    if (flags & 0x200)
        item->description = ddp_block_string_at(block, ddp_get_u16(p + 48));
    /* When flag 0x400 is absent the value is 4, not 0, so callers cannot tell a missing field from
       a sent 4 here; item->flags shows the difference. */
    item->sent_flags = (flags & 0x400) ? ddp_get_u16(p + 52) : 4;
    return AUD_SUCCESS;
}
