/* Conmon message head and the Dante vendor bodies. */
#include <dante/conmon_message.h>

#include <string.h>

#include "conmon_bytes.h"

/* Builds and reads conmon messages as raw bytes with big-endian fields: a head with type, length,
   sequence number, source and vendor ID, then a body reached by fixed byte offsets. A sender fills
   a body with one of the body init functions, adds optional parts, then passes it to
   conmon_message_init, which writes the head. Variable-length data goes behind the fixed part
   through an allocator, and the fixed part stores its offset, with 0 meaning absent. Readers take
   the received body size and return 0, NULL or an error when a field does not fit. Pointers they
   return point into the caller's body, so they last only as long as it does. */
const conmon_vendor_id_t CONMON_VENDOR_ID_DANTE = {{'D', 'a', 'n', 't', 'e', 'L', 'i', 'b'}};

/* Indexed directly by the channel type value, so the order must follow the enumeration. */
static const char *const channel_type_names[CONMON_NUM_CHANNEL_TYPES] = {
    "control", "metering", "status", "broadcast", "local",
    "serial", "keepalive", "vendor_broadcast", "monitoring",
};

/* Writes type, length, vendor ID and body, but leaves the sequence number and source as they were;
   those need their own setters. A body size of 0 permits a null body, and a null vendor gives an
   all-zero ID. */
aud_error_t conmon_message_init(conmon_message_t *message, uint16_t type,
                                const conmon_vendor_id_t *vendor, const void *body,
                                uint16_t body_size)
{
    if (!message || (!body && body_size) || body_size > CONMON_MESSAGE_MAX_BODY_SIZE)
        return AUD_ERR_INVALIDPARAMETER;
    conmon_put_be16(message->head.type, type);
    /* The length on the wire counts the head as well; conmon_message_get_body_size subtracts it
       again. */
    conmon_put_be16(message->head.length, (uint16_t)(body_size + CONMON_MESSAGE_HEAD_SIZE));
    if (vendor)
        message->head.vendor_id = *vendor;
    else
        memset(&message->head.vendor_id, 0, sizeof message->head.vendor_id);
    /* The body may have been built in place in this message, in which case there is nothing to
       copy. memmove also copes with a source that partly overlaps the destination. */
    if (body_size && body != message->body.data)
        memmove(message->body.data, body, body_size);
    return AUD_SUCCESS;
}

uint16_t conmon_message_get_type(const conmon_message_t *message)
{
    return conmon_get_be16(message->head.type);
}

uint16_t conmon_message_get_length(const conmon_message_t *message)
{
    return conmon_get_be16(message->head.length);
}

uint16_t conmon_message_get_seqnum(const conmon_message_t *message)
{
    return conmon_get_be16(message->head.seqnum);
}

void conmon_message_set_seqnum(conmon_message_t *message, uint16_t seqnum)
{
    conmon_put_be16(message->head.seqnum, seqnum);
}

/* A null source clears both fields, so a reused message does not keep its former sender. */
void conmon_message_set_source(conmon_message_t *message, const conmon_source_t *source)
{
    if (source) {
        conmon_put_be16(message->head.source_process, source->process);
        message->head.source_device = source->id;
    } else {
        memset(message->head.source_process, 0, 2);
        memset(&message->head.source_device, 0, sizeof message->head.source_device);
    }
}

/* A length at or below the head size yields 0, where a plain subtraction would wrap to a huge
   value. The result is not capped at the maximum body size here. */
uint16_t conmon_message_get_body_size(const conmon_message_t *message)
{
    uint16_t length = conmon_message_get_length(message);
    return length > CONMON_MESSAGE_HEAD_SIZE ? (uint16_t)(length - CONMON_MESSAGE_HEAD_SIZE) : 0;
}

/* The process is returned even when no source structure is supplied, so a caller needing only that
   can pass null. */
uint16_t conmon_message_get_source(const conmon_message_t *message, conmon_source_t *source)
{
    uint16_t process = conmon_get_be16(message->head.source_process);
    if (source) {
        source->id = message->head.source_device;
        source->process = process;
    }
    return process;
}

const conmon_vendor_id_t *conmon_message_get_vendor_id(const conmon_message_t *message)
{
    return &message->head.vendor_id;
}

/* Compares the full byte array, since the ID has no terminator. A null on either side gives false,
   even if both are null. */
aud_bool_t conmon_vendor_id_equals(const conmon_vendor_id_t *a, const conmon_vendor_id_t *b)
{
    return a && b && memcmp(a->data, b->data, sizeof a->data) == 0;
}

const char *conmon_channel_type_name(conmon_channel_type_t type)
{
    /* The unsigned cast turns a negative value into a large one, so a single comparison rejects
       both ends of the range. */
    return (unsigned)type < CONMON_NUM_CHANNEL_TYPES ? channel_type_names[type] : NULL;
}

/* Fills bytes 0 to 7: version, opcode and request value. Anything beyond them keeps its old
   content, so the specific init functions clear their own part. */
void conmon_body_init_request(conmon_message_body_t *body, uint16_t opcode,
                              uint32_t request_value)
{
    conmon_put_be16(body->data, CONMON_DANTE_BODY_VERSION);
    conmon_put_be16(body->data + 2, opcode);
    conmon_put_be32(body->data + 4, request_value);
}

uint16_t conmon_body_request_size(void)
{
    return CONMON_DANTE_BODY_HEAD_SIZE;
}

/* Returns 0 for a null or short body. Readers that demand a minimum version rely on this, because
   0 fails their test and they report the field as absent. */
uint16_t conmon_body_get_version(const conmon_message_body_t *body, uint16_t body_size)
{
    return body && body_size >= CONMON_DANTE_BODY_HEAD_SIZE ? conmon_get_be16(body->data) : 0;
}

uint16_t conmon_body_get_opcode(const conmon_message_body_t *body, uint16_t body_size)
{
    return body && body_size >= CONMON_DANTE_BODY_HEAD_SIZE ? conmon_get_be16(body->data + 2)
                                                            : 0;
}

/* Makes a 16-byte body. With byte 11 zero, conmon_body_get_interface_status_size reports exactly
   that size. */
void conmon_body_init_interface_query(conmon_message_body_t *body, uint32_t request_value)
{
    conmon_body_init_request(body, CONMON_DANTE_OPCODE_INTERFACE_QUERY, request_value);
    memset(body->data + 8, 0, 8);
}

/* Works out the used size from the content: byte 8 is the entry count, byte 9 the entry size and
   byte 11 the start of the entries. With 2 entries of 28 bytes starting at 16, the fixed part is
   16 + 56 = 72, and a 4-character string adds 5. Returns 0 if anything falls outside the maximum
   body. */
uint16_t conmon_body_get_interface_status_size(const conmon_message_body_t *body)
{
    const uint8_t *b = body->data;
    if (b[11] == 0)
        return 16;
    unsigned size = b[11] + (unsigned)b[8] * b[9];
    for (unsigned i = 0; i < b[8]; i++) {
        unsigned entry = b[11] + i * b[9];
        /* The string offset sits in bytes 24 and 25 of the entry, so 26 bytes must be readable
           before it is fetched. */
        if (entry + 26 > CONMON_MESSAGE_MAX_BODY_SIZE)
            return 0;
        uint16_t offset = conmon_get_be16(b + entry + 24);
        if (!offset)
            continue;
        if (offset >= CONMON_MESSAGE_MAX_BODY_SIZE)
            return 0;
        int len = conmon_terminated_length(b + offset, CONMON_MESSAGE_MAX_BODY_SIZE - offset);
        if (len < 0)
            return 0;
        /* Adds one for the terminator, which the measured length leaves out. */
        size += (unsigned)len + 1;
    }
    return size > CONMON_MESSAGE_MAX_BODY_SIZE ? 0 : (uint16_t)size;
}

void conmon_body_init_reboot(conmon_message_body_t *body, uint32_t request_value)
{
    conmon_body_init_request(body, CONMON_DANTE_OPCODE_REBOOT, request_value);
    memset(body->data + 8, 0, 4);
}

uint16_t conmon_body_reboot_size(void)
{
    return 12;
}

/* Sets bit 0 at offset 8 to mark the mode as present. The bit is merged into the existing word, so
   conmon_body_init_reboot has to run first to clear it. */
void conmon_body_reboot_set_mode(conmon_message_body_t *body, uint16_t mode)
{
    conmon_put_be16(body->data + 8, (uint16_t)(conmon_get_be16(body->data + 8) | 1));
    conmon_put_be16(body->data + 10, mode);
}

/* The limit is read before it is set: it must already hold either 0, meaning the full body, or the
   caller's own cap. A first_free of 0 starts right after the common head. */
void conmon_body_allocator_init(conmon_body_allocator_t *allocator, uint16_t first_free)
{
    if (!allocator->limit)
        allocator->limit = CONMON_MESSAGE_MAX_BODY_SIZE;
    allocator->next = first_free ? first_free : CONMON_DANTE_BODY_HEAD_SIZE;
}

/* Reserves space and reports it as an offset, a pointer or both. The mask is a power of two minus
   one: with mask 3, a next of 45 gives (45 + 3) & ~3 = 48. On failure neither the allocator nor
   the offset field changes. */
aud_error_t conmon_body_alloc(conmon_message_body_t *body, conmon_body_allocator_t *allocator,
                              uint16_t alignment_mask, uint16_t length, uint8_t *offset_field,
                              uint8_t **pointer)
{
    if (!body || !allocator)
        return AUD_ERR_INVALIDPARAMETER;
    /* Computed in 32 bits so that neither the rounding nor the later addition of length can wrap
       at 16 bits and slip past the limit. */
    uint32_t start = ((uint32_t)allocator->next + alignment_mask) & ~(uint32_t)alignment_mask;
    uint32_t limit = allocator->limit ? allocator->limit : CONMON_MESSAGE_MAX_BODY_SIZE;
    if (limit > CONMON_MESSAGE_MAX_BODY_SIZE)
        limit = CONMON_MESSAGE_MAX_BODY_SIZE;
    if (start + length > limit)
        return AUD_ERR_NOMEMORY;
    /* An empty block stores 0, the same mark that conmon_body_add_string writes for missing text. */
    if (offset_field)
        conmon_put_be16(offset_field, length ? (uint16_t)start : 0);
    if (pointer)
        *pointer = body->data + start;
    allocator->next = (uint16_t)(start + length);
    return AUD_SUCCESS;
}

/* Copies the text with its terminator, unaligned, and records its offset. Null text succeeds with
   offset 0, whereas an empty string still takes one byte and gets a real offset. */
aud_error_t conmon_body_add_string(conmon_message_body_t *body,
                                   conmon_body_allocator_t *allocator, const char *text,
                                   uint8_t *offset_field)
{
    if (!text) {
        if (offset_field)
            conmon_put_be16(offset_field, 0);
        return AUD_SUCCESS;
    }
    size_t len = strlen(text) + 1;
    /* Tested before the cast to 16 bits, since a length such as 65537 would otherwise be cut to 1
       and accepted. */
    if (len > CONMON_MESSAGE_MAX_BODY_SIZE)
        return AUD_ERR_NOMEMORY;
    uint8_t *p;
    aud_error_t result = conmon_body_alloc(body, allocator, 0, (uint16_t)len, offset_field, &p);
    if (result == AUD_SUCCESS)
        memcpy(p, text, len);
    return result;
}

void conmon_body_init_upgrade(conmon_message_body_t *body, conmon_body_allocator_t *allocator,
                              uint32_t request_value)
{
    /* The clearing must come before the head is written, or it would erase it. It also zeroes the
       flag word that upgrade_add_flags later merges into. */
    memset(body->data, 0, CONMON_UPGRADE_FIXED_SIZE);
    conmon_body_init_request(body, CONMON_DANTE_OPCODE_UPGRADE, request_value);
    conmon_put_be32(body->data + 12, 3);
    conmon_body_allocator_init(allocator, CONMON_UPGRADE_FIXED_SIZE);
}

static void upgrade_add_flags(conmon_message_body_t *body, uint32_t flags)
{
    conmon_put_be32(body->data + 8, conmon_get_be32(body->data + 8) | flags);
}

/* Each ID is optional; its flag tells the receiver whether the eight bytes hold a value. Call
   after conmon_body_init_upgrade, which would wipe both. */
void conmon_body_upgrade_set_ids(conmon_message_body_t *body, const dante_id64_t *first,
                                 const dante_id64_t *second)
{
    if (first) {
        memcpy(body->data + 24, first->data, 8);
        upgrade_add_flags(body, CONMON_UPGRADE_FLAG_FIRST_ID);
    }
    if (second) {
        memcpy(body->data + 32, second->data, 8);
        upgrade_add_flags(body, CONMON_UPGRADE_FLAG_SECOND_ID);
    }
}

/* Appends a source record aligned to 4 bytes, with its offset at body byte 40, then the file name
   behind it. The name's offset is kept in the record itself. */
aud_error_t conmon_body_upgrade_set_source(conmon_message_body_t *body,
                                           conmon_body_allocator_t *allocator,
                                           const conmon_upgrade_source_t *source)
{
    if (!body || !allocator || !source)
        return AUD_ERR_INVALIDPARAMETER;
    uint8_t *record;
    aud_error_t result = conmon_body_alloc(body, allocator, 3, CONMON_UPGRADE_SOURCE_RECORD_SIZE,
                                           body->data + 40, &record);
    if (result != AUD_SUCCESS)
        return result;
    /* The record may lie over old data, and some of its bytes are not written below. */
    memset(record, 0, CONMON_UPGRADE_SOURCE_RECORD_SIZE);
    /* Each bit marks a field that was supplied. Protocol, port, address and file name without a
       file length give 2 + 4 + 8 + 16 = 30. */
    uint32_t flags = 0;
    if (source->protocol)
        flags |= 2;
    if (source->port)
        flags |= 4;
    if (source->address)
        flags |= 8;
    if (source->file_name)
        flags |= 16;
    if (source->file_length)
        flags |= 32;
    conmon_put_be32(record, flags);
    conmon_put_be16(record + 8, source->protocol);
    conmon_put_be16(record + 10, source->port);
    /* Copied in memory order without conversion, unlike the numbers around it;
       conmon_interface_get_address reads addresses the same way. */
    memcpy(record + 12, &source->address, 4);
    conmon_put_be32(record + 20, source->file_length);
    result = conmon_body_add_string(body, allocator, source->file_name, record + 18);
    if (result != AUD_SUCCESS)
        return result;
    conmon_put_be32(body->data + 16, source->protocol == 2 ? 3 : 1);
    /* Set last, so a file name that does not fit leaves the source unannounced, although the
       record's space is already taken. */
    upgrade_add_flags(body, CONMON_UPGRADE_FLAG_SOURCE);
    return AUD_SUCCESS;
}

/* Entries start at byte 12, after the 16-bit count at byte 8. The index must be below that count
   and the whole entry must lie within the received size, so a count larger than the data yields
   NULL. */
const uint8_t *conmon_body_get_interface(const conmon_message_body_t *body, uint16_t body_size,
                                         unsigned int index)
{
    if (!body || body_size > CONMON_MESSAGE_MAX_BODY_SIZE || body_size < 12)
        return NULL;
    if (index >= conmon_get_be16(body->data + 8))
        return NULL;
    size_t entry = 12 + (size_t)index * CONMON_INTERFACE_ENTRY_SIZE;
    return entry + CONMON_INTERFACE_ENTRY_SIZE <= body_size ? body->data + entry : NULL;
}

const uint8_t *conmon_interface_get_mac_address(const uint8_t *entry)
{
    return entry ? entry + 6 : NULL;
}

uint32_t conmon_interface_get_address(const uint8_t *entry)
{
    uint32_t address = 0;
    if (entry)
        memcpy(&address, entry + 12, 4);
    return address;
}

/* A text field that must end within its own size and within the body. */
static const char *body_text(const conmon_message_body_t *body, uint16_t body_size,
                             size_t offset, size_t field_size)
{
    if (!body || body_size > CONMON_MESSAGE_MAX_BODY_SIZE || offset >= body_size)
        return NULL;
    size_t limit = body_size - offset;
    if (limit > field_size)
        limit = field_size;
    return conmon_terminated_length(body->data + offset, limit) >= 0
               ? (const char *)body->data + offset
               : NULL;
}

/* Returns 0 when the four bytes are not all present, so callers cannot tell a missing field from a
   stored zero. */
static uint32_t body_u32(const conmon_message_body_t *body, uint16_t body_size, size_t offset)
{
    if (!body || body_size > CONMON_MESSAGE_MAX_BODY_SIZE || offset + 4 > body_size)
        return 0;
    return conmon_get_be32(body->data + offset);
}

static uint16_t body_u16(const conmon_message_body_t *body, uint16_t body_size, size_t offset)
{
    if (!body || body_size > CONMON_MESSAGE_MAX_BODY_SIZE || offset + 2 > body_size)
        return 0;
    return conmon_get_be16(body->data + offset);
}

const char *conmon_dante_info_body_get_model_name(const conmon_message_body_t *body,
                                                  uint16_t body_size)
{
    /* The field size given here is the body maximum, so the end of the received body is what
       bounds the string. */
    return body_text(body, body_size, 20, CONMON_MESSAGE_MAX_BODY_SIZE);
}

uint32_t conmon_dante_info_body_get_capabilities(const conmon_message_body_t *body,
                                                 uint16_t body_size)
{
    return conmon_body_get_version(body, body_size) >= 0x0200 ? body_u32(body, body_size, 28)
                                                              : 0;
}

uint16_t conmon_dante_info_body_get_upgrade_type(const conmon_message_body_t *body,
                                                 uint16_t body_size)
{
    return conmon_body_get_version(body, body_size) > 0x0708 ? body_u16(body, body_size, 58)
                                                             : 0;
}

const conmon_vendor_id_t *conmon_product_body_get_manufacturer_id(
    const conmon_message_body_t *body, uint16_t body_size)
{
    /* The ID occupies bytes 16 to 23, hence the minimum of 24. */
    if (!body || body_size > CONMON_MESSAGE_MAX_BODY_SIZE || body_size < 24)
        return NULL;
    return (const conmon_vendor_id_t *)(body->data + 16);
}

uint32_t conmon_product_body_get_software_version(const conmon_message_body_t *body,
                                                  uint16_t body_size)
{
    return body_u32(body, body_size, 32);
}

uint32_t conmon_product_body_get_firmware_version(const conmon_message_body_t *body,
                                                  uint16_t body_size)
{
    return body_u32(body, body_size, 36);
}

uint32_t conmon_product_body_get_capabilities(const conmon_message_body_t *body,
                                              uint16_t body_size)
{
    return conmon_body_get_version(body, body_size) > 0x0605 ? body_u32(body, body_size, 40) : 0;
}

/* Text fields are 128 bytes each: the one at 52 ends at 180, where the next begins, and that ends
   at 308, where the model version sits. Older versions, unterminated text and empty text all give
   NULL. */
static const char *product_text(const conmon_message_body_t *body, uint16_t body_size,
                                size_t offset)
{
    if (conmon_body_get_version(body, body_size) <= 0x0700)
        return NULL;
    const char *text = body_text(body, body_size, offset, 128);
    return text && text[0] ? text : NULL;
}

const char *conmon_product_body_get_manufacturer_name(const conmon_message_body_t *body,
                                                      uint16_t body_size)
{
    return product_text(body, body_size, 52);
}

const char *conmon_product_body_get_model_name(const conmon_message_body_t *body,
                                               uint16_t body_size)
{
    return product_text(body, body_size, 180);
}

uint32_t conmon_product_body_get_model_version(const conmon_message_body_t *body,
                                               uint16_t body_size)
{
    return conmon_body_get_version(body, body_size) >= 0x0704 ? body_u32(body, body_size, 308)
                                                              : 0;
}

/* A missing or short body reads as 0 and is therefore reported as not locked. */
aud_bool_t conmon_lock_body_get_locked(const conmon_message_body_t *body, uint16_t body_size)
{
    return body_u16(body, body_size, 8) != 0;
}

/* Byte 0 selects the layout. Formats 1 and 2 have one-byte counts and levels from byte 3; format 3
   has 16-bit counts at 2 and 4 and levels from byte 6. Outputs are optional and written only on
   success. */
aud_error_t conmon_metering_body_get_info(const conmon_message_body_t *body, uint16_t body_size,
                                          uint8_t *format, uint16_t *first_count,
                                          uint16_t *second_count)
{
    if (!body)
        return AUD_ERR_INVALIDPARAMETER;
    if (body_size < 1 || body_size > CONMON_MESSAGE_MAX_BODY_SIZE)
        return AUD_ERR_INVALIDDATA;
    const uint8_t *b = body->data;
    unsigned first, second, levels;
    if (b[0] == 1 || b[0] == 2) {
        if (body_size < 3)
            return AUD_ERR_INVALIDDATA;
        first = b[1];
        second = b[2];
        levels = 3;
    } else if (b[0] == 3) {
        if (body_size < 6)
            return AUD_ERR_INVALIDDATA;
        first = conmon_get_be16(b + 2);
        second = conmon_get_be16(b + 4);
        levels = 6;
    } else {
        return AUD_ERR_INVALIDDATA;
    }
    /* Every level takes one byte. Format 3 with counts of 64 and 64 needs 6 + 128 = 134 bytes. */
    if (levels + first + second > body_size)
        return AUD_ERR_INVALIDDATA;
    if (format)
        *format = b[0];
    if (first_count)
        *first_count = (uint16_t)first;
    if (second_count)
        *second_count = (uint16_t)second;
    return AUD_SUCCESS;
}

/* The second group follows the first directly, so its start depends on the first count. A group
   with count 0 still gives a non-null pointer, so read no more levels than
   conmon_metering_body_get_info reports. */
const uint8_t *conmon_metering_body_get_levels(const conmon_message_body_t *body,
                                               uint16_t body_size, unsigned int which)
{
    uint8_t format;
    uint16_t first, second;
    if (which > 1 ||
        conmon_metering_body_get_info(body, body_size, &format, &first, &second) != AUD_SUCCESS)
        return NULL;
    const uint8_t *levels = body->data + (format == 3 ? 6 : 3);
    return which == 0 ? levels : levels + first;
}
