/* Byte-order helpers for the conmon wire formats. */
#ifndef CONMON_BYTES_H
#define CONMON_BYTES_H

#include <stdint.h>
#include <string.h>

static inline uint16_t conmon_get_be16(const uint8_t *p)
{
    return (uint16_t)((p[0] << 8) | p[1]);
}

static inline uint32_t conmon_get_be32(const uint8_t *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

static inline void conmon_put_be16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

static inline void conmon_put_be32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

/* The local-server protocol is in the host's byte order. */
static inline uint16_t conmon_get_h16(const uint8_t *p)
{
    uint16_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

static inline uint32_t conmon_get_h32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

static inline void conmon_put_h16(uint8_t *p, uint16_t v)
{
    memcpy(p, &v, sizeof v);
}

/* Length of the text at p when it ends within limit bytes, else -1. */
static inline int conmon_terminated_length(const uint8_t *p, size_t limit)
{
    const void *end = memchr(p, 0, limit);
    return end ? (int)((const uint8_t *)end - p) : -1;
}

#endif
