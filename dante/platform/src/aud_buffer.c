/*
 * Keeps a growable run of bytes in one heap block, with size counting the bytes in use and
 * capacity the bytes allocated. Insertion does the main work: single-byte insertion and assignment
 * go through it, and it grows the block through reserve, as resize does. Growing, shrinking or
 * clearing may move or free the block, so pointers into it must be fetched again afterwards.
 */
#include <stdlib.h>
#include <string.h>

#include "dante/dante_runtime.h"

/* Entries are positional and must follow the field order of aud_buffer_ops_t; swapping two with
   the same signature, such as reserve and resize, would still compile. */
const aud_buffer_ops_t aud_buffer_ops = {
    aud_buffer_delete, aud_buffer_is_null, aud_buffer_get_size, aud_buffer_get_capacity,
    aud_buffer_at,     aud_buffer_insert_byte, aud_buffer_erase_byte, aud_buffer_reserve,
    aud_buffer_resize, aud_buffer_shrink,  aud_buffer_insert, aud_buffer_erase,
    aud_buffer_clear,  aud_buffer_assign,
};

void aud_buffer_init(aud_buffer_t *buffer)
{
    if (!buffer)
        return;
    /* Old data is not freed here, so a buffer in use must be emptied first. */
    memset(buffer, 0, sizeof *buffer);
    buffer->ops = &aud_buffer_ops;
}

aud_buffer_t *aud_buffer_new(void)
{
    aud_buffer_t *buffer = malloc(sizeof *buffer);
    if (!buffer)
        return NULL;
    aud_buffer_init(buffer);
    buffer->heap = AUD_TRUE;
    return buffer;
}

void aud_buffer_delete(aud_buffer_t **buffer)
{
    if (!buffer || !*buffer)
        return;
    aud_buffer_t *b = *buffer;
    free(b->data);
    b->data = NULL;
    b->size = b->capacity = 0;
    /* Only a record from aud_buffer_new is freed; an embedded one is just emptied. */
    if (b->heap)
        free(b);
    *buffer = NULL;
}

int aud_buffer_is_null(const aud_buffer_t *buffer)
{
    return !buffer || buffer->data == NULL;
}

uint32_t aud_buffer_get_size(const aud_buffer_t *buffer)
{
    return buffer ? buffer->size : 0;
}

uint32_t aud_buffer_get_capacity(const aud_buffer_t *buffer)
{
    return buffer ? buffer->capacity : 0;
}

uint8_t *aud_buffer_at(const aud_buffer_t *buffer, uint32_t offset)
{
    if (!buffer || !buffer->data || offset > buffer->capacity)
        return NULL;
    return buffer->data + offset;
}

int aud_buffer_reserve(aud_buffer_t *buffer, uint32_t capacity)
{
    if (!buffer)
        return 0;
    if (capacity <= buffer->capacity)
        return 1;
    /* Kept in a local because a failed realloc leaves the old block allocated and in use. */
    uint8_t *data = realloc(buffer->data, capacity);
    if (!data)
        return 0;
    buffer->data = data;
    buffer->capacity = capacity;
    return 1;
}

int aud_buffer_resize(aud_buffer_t *buffer, uint32_t size)
{
    if (!buffer)
        return 0;
    if (size > buffer->capacity && !aud_buffer_reserve(buffer, size))
        return 0;
    buffer->size = size;
    return 1;
}

int aud_buffer_shrink(aud_buffer_t *buffer)
{
    if (!buffer)
        return 0;
    /* Handled apart because realloc to zero bytes may return null, which would read as failure. */
    if (buffer->size == 0) {
        free(buffer->data);
        buffer->data = NULL;
        buffer->capacity = 0;
        return 1;
    }
    if (buffer->capacity == buffer->size)
        return 1;
    uint8_t *data = realloc(buffer->data, buffer->size);
    if (!data)
        return 0;
    buffer->data = data;
    buffer->capacity = buffer->size;
    return 1;
}

int aud_buffer_insert(aud_buffer_t *buffer, uint32_t offset, const void *bytes, uint32_t length)
{
    if (!buffer || (!bytes && length))
        return 0;
    if (offset > buffer->size)
        offset = buffer->size;
    if (length > UINT32_MAX - buffer->size)
        return 0;
    uint32_t needed = buffer->size + length;
    /* Even an empty insert into an empty buffer allocates a byte, so data is non-null afterwards. */
    if (needed == 0)
        needed = 1;
    /* Grows to exactly what is needed. */
    if (needed > buffer->capacity && !aud_buffer_reserve(buffer, needed))
        return 0;
    /* The tail moves before the copy: with size 5, offset 2 and length 3, bytes 2 to 4 move to 5
       to 7, and the new bytes fill 2 to 4. */
    memmove(buffer->data + offset + length, buffer->data + offset, buffer->size - offset);
    if (length)
        memcpy(buffer->data + offset, bytes, length);
    buffer->size += length;
    return 1;
}

int aud_buffer_insert_byte(aud_buffer_t *buffer, uint32_t offset, uint8_t byte)
{
    return aud_buffer_insert(buffer, offset, &byte, 1);
}

void aud_buffer_erase(aud_buffer_t *buffer, uint32_t offset, uint32_t length)
{
    if (!buffer || offset >= buffer->size)
        return;
    /* With size 10 and offset 8, a length of 5 becomes 2. */
    if (length > buffer->size - offset)
        length = buffer->size - offset;
    memmove(buffer->data + offset, buffer->data + offset + length,
            buffer->size - offset - length);
    buffer->size -= length;
}

void aud_buffer_erase_byte(aud_buffer_t *buffer, uint32_t offset)
{
    aud_buffer_erase(buffer, offset, 1);
}

void aud_buffer_clear(aud_buffer_t *buffer)
{
    if (!buffer)
        return;
    free(buffer->data);
    buffer->data = NULL;
    buffer->size = buffer->capacity = 0;
}

int aud_buffer_assign(aud_buffer_t *buffer, const void *bytes, uint32_t length)
{
    if (!buffer)
        return 0;
    /* A block of another capacity is dropped first: capacity 8 and length 3 ends with capacity 3.
       The old contents are lost even when the insert then fails. */
    if (buffer->capacity != 0 && buffer->capacity != length)
        aud_buffer_clear(buffer);
    buffer->size = 0;
    return aud_buffer_insert(buffer, 0, bytes, length);
}
