/*
 * Builds and parses control messages held in one fixed buffer: a head, whose size depends on the
 * message kind, followed by a body of aligned items. A message is set up with dgcp2_message_init,
 * then dgcp2_message_write_head, and then the dgcp2_body_add_* calls append items. The length
 * field in the head is the shared state: writers append at the end it implies and move it on, and
 * readers check offsets against it. Offsets passed in and out count from the start of the body,
 * not of the buffer. Two status functions turn the type field into text or a local error code.
 */
#include "dante/dgcp2.h"

#include <string.h>

static uint16_t get_u16(const uint8_t *p)
{
    return (uint16_t)((p[0] << 8) | p[1]);
}

/* Stores the high byte first whatever the host byte order, so 0x1234 becomes 0x12, 0x34. Writing
   byte by byte also means p needs no alignment. */
static void put_u16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

static void put_u32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

/* One row per known type value, pairing its display text with the error reported to callers. Both
   status functions scan the same table, so a new row serves both. */
typedef struct status_entry {
    uint16_t type;
    const char *text;
    aud_error_t error;
} status_entry_t;

/* Request, response and event rows map to AUD_SUCCESS because they are ordinary message types; the
   remaining rows describe failures. */
static const status_entry_t STATUS_TABLE[] = {
    {DGCP2_TYPE_REQUEST, "Request", AUD_SUCCESS},
    {DGCP2_TYPE_RESPONSE, "Response", AUD_SUCCESS},
    {DGCP2_TYPE_EVENT, "Event", AUD_SUCCESS},
    {DGCP2_TYPE_OPCODE_ERROR, "Opcode error", AUD_ERR_INVALIDDATA},
    {DGCP2_TYPE_UNRECOGNISED_OPCODE, "Unrecognised opcode", AUD_ERR_INVALIDDATA},
    {DGCP2_TYPE_UNSUPPORTED_OPCODE, "Unsupported opcode", AUD_ERR_NOTSUPPORTED},
    {DGCP2_TYPE_SERVER_ERROR, "Server error", AUD_ERR_SYSTEM},
    {DGCP2_TYPE_NOT_CONNECTED, "Not connected", AUD_ERR_NOTCONN},
    {DGCP2_TYPE_TOO_MANY_CLIENTS, "Too many clients", AUD_ERR_NOBUFS},
    {DGCP2_TYPE_INVALID_API, "Invalid API", AUD_ERR_INVALIDDATA},
    {DGCP2_TYPE_INVALID_DATA, "Invalid Data", AUD_ERR_INVALIDDATA},
    {DGCP2_TYPE_INVALID_STATE, "Invalid State", AUD_ERR_INVALIDSTATE},
    {DGCP2_TYPE_SYSTEM_ERROR, "System error", AUD_ERR_SYSTEM},
};

const char *dgcp2_status_to_string(uint16_t type)
{
    for (size_t i = 0; i < sizeof STATUS_TABLE / sizeof STATUS_TABLE[0]; i++) {
        if (STATUS_TABLE[i].type == type)
            return STATUS_TABLE[i].text;
    }
    /* Unlisted types still give a printable string, so callers need not test for null. The strings
       are constants and must not be freed. */
    return "?";
}

aud_error_t dgcp2_status_to_error(uint16_t type)
{
    for (size_t i = 0; i < sizeof STATUS_TABLE / sizeof STATUS_TABLE[0]; i++) {
        if (STATUS_TABLE[i].type == type)
            return STATUS_TABLE[i].error;
    }
    /* Reached only when the table has no row for the type. These codes are grouped by the error
       they map to, and the default makes an unknown type a failure rather than a success. */
    switch (type) {
    case 0x10:
    case 0x14:
    case 0x15:
    case 0x16:
        return AUD_ERR_VERSION;
    case 0x20:
    case 0x21:
    case 0x22:
    case 0x23:
        return AUD_ERR_MSGSIZE;
    case 0x40:
        return AUD_ERR_INVALIDDATA;
    default:
        return AUD_ERR_SYSTEM;
    }
}

void dgcp2_message_init(dgcp2_message_t *message, uint16_t kind)
{
    /* Clearing the buffer also zeroes the length field, so the body counts as empty until
       something is written. */
    memset(message, 0, sizeof *message);
    message->kind = kind;
    message->head_size = kind == DGCP2_KIND_DGCP2 ? DGCP2_HEAD_SIZE : DGCP2_SMALL_HEAD_SIZE;
    message->body_capacity = (uint16_t)(DGCP2_MESSAGE_SIZE - message->head_size);
    /* The body pointer refers into this message's own buffer. A plain struct copy would keep
       pointing at the source's buffer. */
    message->body = message->buffer + message->head_size;
}

void dgcp2_message_write_head(dgcp2_message_t *message, uint16_t protocol, uint16_t opcode)
{
    uint8_t *b = message->buffer;
    put_u16(b + DGCP2_OFFSET_PROTOCOL, protocol);
    /* Length starts as the head alone, which makes the body empty. Calling this after items were
       added would drop them, so it has to come before the body writers. */
    put_u16(b + DGCP2_OFFSET_LENGTH, message->head_size);
    put_u16(b + DGCP2_OFFSET_SEQNUM, 0);
    put_u16(b + DGCP2_OFFSET_OPCODE, opcode);
    /* The type field is written only for this kind; for other kinds dgcp2_message_get_type does
       not read it either. */
    if (message->kind == DGCP2_KIND_DGCP2)
        put_u16(b + DGCP2_OFFSET_TYPE, DGCP2_TYPE_REQUEST);
}

uint16_t dgcp2_message_get_length(const dgcp2_message_t *message)
{
    return get_u16(message->buffer + DGCP2_OFFSET_LENGTH);
}

uint16_t dgcp2_message_get_seqnum(const dgcp2_message_t *message)
{
    return get_u16(message->buffer + DGCP2_OFFSET_SEQNUM);
}

uint16_t dgcp2_message_get_opcode(const dgcp2_message_t *message)
{
    return get_u16(message->buffer + DGCP2_OFFSET_OPCODE);
}

uint16_t dgcp2_message_get_type(const dgcp2_message_t *message)
{
    /* Without a type field to read, such a message is reported as a response, which
       dgcp2_status_to_error maps to success. */
    if (message->kind != DGCP2_KIND_DGCP2)
        return DGCP2_TYPE_RESPONSE;
    return get_u16(message->buffer + DGCP2_OFFSET_TYPE);
}

uint16_t dgcp2_message_get_body_length(const dgcp2_message_t *message)
{
    uint16_t length = dgcp2_message_get_length(message);
    /* A length smaller than the head would wrap around in the subtraction below, so it is treated
       as an empty body. */
    if (length <= message->head_size)
        return 0;
    length = (uint16_t)(length - message->head_size);
    /* The length field may come from received data. Capping it at the capacity keeps readers that
       rely on it inside the buffer. */
    return length > message->body_capacity ? message->body_capacity : length;
}

/* --- writers ---------------------------------------------------------------------------- */

static aud_error_t body_reserve(dgcp2_message_t *message, size_t size, size_t align,
                                uint16_t *offset)
{
    /* Shared by the writers: pads the body end to the alignment, claims size bytes and advances
       the length field. With a body of 6 bytes, align 4 and size 4, pad is 2, the item lands at
       offset 8 and the body grows to 12. */
    size_t end = dgcp2_message_get_body_length(message);
    size_t pad = (align - end % align) % align;
    /* Checked before anything is changed, so a failed append leaves the message as it was. */
    if (end + pad + size > message->body_capacity)
        return AUD_ERR_MSGSIZE;
    /* Zeroing both padding and item lets writers skip terminators, odd trailing bytes and unset
       array items. */
    memset(message->body + end, 0, pad + size);
    if (offset)
        *offset = (uint16_t)(end + pad);
    put_u16(message->buffer + DGCP2_OFFSET_LENGTH,
            (uint16_t)(message->head_size + end + pad + size));
    return AUD_SUCCESS;
}

aud_error_t dgcp2_body_add_array(dgcp2_message_t *message, uint16_t count, uint16_t *offset)
{
    uint16_t at;
    if (!message)
        return AUD_ERR_INVALIDPARAMETER;
    /* A count word followed by count 16-bit items: 3 items take 8 bytes. Items start as zero and
       are filled in later through dgcp2_body_set_array_item with the returned offset. */
    aud_error_t result = body_reserve(message, 2 + 2 * (size_t)count, 2, &at);
    if (result != AUD_SUCCESS)
        return result;
    put_u16(message->body + at, count);
    if (offset)
        *offset = at;
    return AUD_SUCCESS;
}

aud_error_t dgcp2_body_set_array_item(dgcp2_message_t *message, uint16_t array_offset,
                                      uint16_t index, uint16_t value)
{
    uint16_t count;
    if (!message)
        return AUD_ERR_INVALIDPARAMETER;
    /* Reusing the reader proves the whole array lies within the body, so the index test is enough
       to make the write below stay in bounds. */
    aud_error_t result = dgcp2_body_read_array(message, array_offset, &count);
    if (result != AUD_SUCCESS)
        return result;
    if (index >= count)
        return AUD_ERR_INVALIDPARAMETER;
    put_u16(message->body + array_offset + 2 + 2 * index, value);
    return AUD_SUCCESS;
}

aud_error_t dgcp2_body_add_string(dgcp2_message_t *message, const char *text, uint16_t *offset)
{
    uint16_t at;
    if (!message || !text)
        return AUD_ERR_INVALIDPARAMETER;
    size_t length = strlen(text) + 1;
    /* The length includes the terminator and is rounded up to even: "ab" needs 3 bytes and
       reserves 4, "abc" needs exactly 4. */
    aud_error_t result = body_reserve(message, length + (length & 1), 2, &at);
    if (result != AUD_SUCCESS)
        return result;
    memcpy(message->body + at, text, length);
    if (offset)
        *offset = at;
    return AUD_SUCCESS;
}

aud_error_t dgcp2_body_add_bytes(dgcp2_message_t *message, const void *data, uint16_t size,
                                 uint16_t *offset)
{
    uint16_t at;
    if (!message)
        return AUD_ERR_INVALIDPARAMETER;
    /* An odd size is rounded up, so 5 bytes occupy 6. The size itself is not stored; the reader
       has to know it. */
    aud_error_t result = body_reserve(message, (size_t)size + (size & 1), 2, &at);
    if (result != AUD_SUCCESS)
        return result;
    /* Null data is allowed and leaves a zero-filled block of the requested size. */
    if (data)
        memcpy(message->body + at, data, size);
    if (offset)
        *offset = at;
    return AUD_SUCCESS;
}

aud_error_t dgcp2_body_add_u32(dgcp2_message_t *message, uint32_t value, uint16_t *offset)
{
    uint16_t at;
    if (!message)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error_t result = body_reserve(message, 4, 4, &at);
    if (result != AUD_SUCCESS)
        return result;
    put_u32(message->body + at, value);
    if (offset)
        *offset = at;
    return AUD_SUCCESS;
}

aud_error_t dgcp2_body_add_wstring(dgcp2_message_t *message, const char16_t *text,
                                   uint16_t *offset)
{
    uint16_t at;
    if (!message || !text)
        return AUD_ERR_INVALIDPARAMETER;
    size_t units = 0;
    while (text[units])
        units++;
    /* Each UTF-16 unit takes a 32-bit slot, plus one slot for the terminator, which stays zero
       from body_reserve. Two units therefore take 12 bytes. */
    aud_error_t result = body_reserve(message, 4 * (units + 1), 4, &at);
    if (result != AUD_SUCCESS)
        return result;
    for (size_t i = 0; i < units; i++)
        put_u32(message->body + at + 4 * i, text[i]);
    if (offset)
        *offset = at;
    return AUD_SUCCESS;
}

/* --- readers ---------------------------------------------------------------------------- */

static aud_error_t body_check(const dgcp2_message_t *message, uint16_t offset, size_t size,
                              unsigned align)
{
    if (!message)
        return AUD_ERR_INVALIDPARAMETER;
    size_t length = dgcp2_message_get_body_length(message);
    /* A zero size asks only that offset lies strictly inside the body; without the last test, an
       offset equal to the length would pass. The sum is done in size_t so that it cannot wrap at
       16 bits. */
    if (offset % align || (size_t)offset + size > length || (size == 0 && offset >= length))
        return AUD_ERR_INVALIDPARAMETER;
    return AUD_SUCCESS;
}

aud_error_t dgcp2_body_read_array(const dgcp2_message_t *message, uint16_t offset,
                                  uint16_t *count)
{
    /* The count word must be proven readable before it is used to size the second check. A count
       of 3 at offset 4 needs a body of at least 12 bytes. */
    aud_error_t result = body_check(message, offset, 2, 2);
    if (result != AUD_SUCCESS)
        return result;
    uint16_t n = get_u16(message->body + offset);
    /* An array whose items run past the body is refused as a whole. */
    result = body_check(message, offset, 2 + 2 * (size_t)n, 2);
    if (result != AUD_SUCCESS)
        return result;
    /* A null count is accepted, which turns the call into a pure validity check. */
    if (count)
        *count = n;
    return AUD_SUCCESS;
}

aud_error_t dgcp2_body_read_array_item(const dgcp2_message_t *message, uint16_t array_offset,
                                       uint16_t index, uint16_t *value)
{
    uint16_t count;
    aud_error_t result = dgcp2_body_read_array(message, array_offset, &count);
    if (result != AUD_SUCCESS)
        return result;
    if (index >= count || !value)
        return AUD_ERR_INVALIDPARAMETER;
    *value = get_u16(message->body + array_offset + 2 + 2 * index);
    return AUD_SUCCESS;
}

aud_error_t dgcp2_body_read_string(const dgcp2_message_t *message, uint16_t offset, char *text,
                                   size_t size)
{
    if (!text || size == 0)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error_t result = body_check(message, offset, 0, 2);
    if (result != AUD_SUCCESS)
        return result;
    size_t length = dgcp2_message_get_body_length(message);
    size_t i = 0;
    /* Stops at a zero byte, the end of the body or a full buffer, keeping one byte for the
       terminator. An overlong string is cut short and still returns success. */
    while (i + 1 < size && offset + i < length && message->body[offset + i]) {
        text[i] = (char)message->body[offset + i];
        i++;
    }
    text[i] = 0;
    return AUD_SUCCESS;
}

aud_error_t dgcp2_body_read_bytes(const dgcp2_message_t *message, uint16_t offset, void *data,
                                  uint16_t size)
{
    if (!data)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error_t result = body_check(message, offset, size, 2);
    if (result != AUD_SUCCESS)
        return result;
    memcpy(data, message->body + offset, size);
    return AUD_SUCCESS;
}

static uint32_t get_u32(const uint8_t *p)
{
    /* The casts matter: shifting a promoted int left by 24 would overflow when the top byte is
       0x80 or more. */
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

aud_error_t dgcp2_body_read_u32(const dgcp2_message_t *message, uint16_t offset,
                                uint32_t *value)
{
    if (!value)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error_t result = body_check(message, offset, 4, 4);
    if (result != AUD_SUCCESS)
        return result;
    *value = get_u32(message->body + offset);
    return AUD_SUCCESS;
}

aud_error_t dgcp2_body_read_wstring(const dgcp2_message_t *message, uint16_t offset,
                                    char16_t *text, size_t capacity)
{
    if (!text || capacity == 0)
        return AUD_ERR_INVALIDPARAMETER;
    /* At least one whole slot must exist, so even an empty string needs its 4 bytes. */
    aud_error_t result = body_check(message, offset, 4, 4);
    if (result != AUD_SUCCESS)
        return result;
    size_t length = dgcp2_message_get_body_length(message);
    size_t i = 0;
    /* A trailing piece shorter than 4 bytes is ignored, and text that does not fit is truncated
       without an error. */
    for (size_t at = offset; i + 1 < capacity && at + 4 <= length; at += 4) {
        uint32_t unit = get_u32(message->body + at);
        if (unit == 0)
            break;
        /* Only the low 16 bits of each slot are kept. */
        text[i++] = (char16_t)unit;
    }
    text[i] = 0;
    return AUD_SUCCESS;
}
