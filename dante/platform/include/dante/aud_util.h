/* Identifiers, Dante names, bounded text routines and the library's format engine. */
#ifndef DANTE_AUD_UTIL_H
#define DANTE_AUD_UTIL_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <uchar.h>

#include "aud_error.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 8-byte device identifier, compared and copied as raw bytes. */
typedef struct dante_id64 {
    uint8_t data[8];
} dante_id64_t;

/* 16-byte domain identifier: all 0xFF = ad hoc, all zero = not known yet. */
typedef struct dante_domain_uuid {
    uint8_t data[16];
} dante_domain_uuid_t;

#define DANTE_ID64_TEXT_SIZE 18
#define DANTE_NAME_LENGTH 32
#define DANTE_LONG_NAME_LENGTH 40
#define DANTE_ID64_PROCESS_TEXT_SIZE 23

/* Source record of a conmon message: device identifier and process number. */
typedef struct dante_id64_process {
    dante_id64_t id;
    uint16_t process;
} dante_id64_process_t;

/* text holds DANTE_ID64_TEXT_SIZE bytes. */
char *dante_id64_to_name(const dante_id64_t *id, char *text);
char *dante_id64_to_text(const dante_id64_t *id, char *text, aud_bool_t force_hex);
aud_bool_t dante_id64_from_name(dante_id64_t *id, const char *text);
aud_error_t dante_id64_from_hex_string(dante_id64_t *id, const char *text);
/* text holds DANTE_ID64_PROCESS_TEXT_SIZE bytes. */
char *dante_id64_process_to_string(const dante_id64_process_t *source, char *text);
int dante_domain_uuid_compare(const dante_domain_uuid_t *a, const dante_domain_uuid_t *b);
aud_bool_t dante_domain_uuid_is_adhoc(const dante_domain_uuid_t *id);

/* Name-copy options. */
#define DANTE_NAME_COPY_NOCHECK 1
#define DANTE_NAME_COPY_CLEAR_ON_ERROR 2
#define DANTE_NAME_COPY_LONG 8

/* field holds DANTE_NAME_LENGTH bytes. */
aud_error_t dante_name_copy(char *field, const char *name);
/* field holds DANTE_NAME_LENGTH bytes, DANTE_LONG_NAME_LENGTH with DANTE_NAME_COPY_LONG. */
aud_error_t dante_name_copy_checked(char *field, const char *name, uint32_t options);
/* field holds DANTE_LONG_NAME_LENGTH bytes. */
aud_error_t dante_long_name_copy(char *field, const char *text);

size_t aud_strlcpy(char *dst, const char *src, size_t size);
size_t aud_strlcat(char *dst, const char *src, size_t size);
/* UTF-16 text; size and result in 16-bit units. */
size_t aud_wcslcpy(char16_t *dst, const char16_t *src, size_t size);
size_t aud_wcslen(const char16_t *text);
int aud_strcasecmp(const char *a, const char *b);
aud_bool_t aud_streq_nocase(const char *a, const char *b);

/* IPv4 address in network byte order. */
aud_error_t aud_inet_addr_parse(const char *text, uint32_t *address);
/* address in network byte order; null when the text did not fit. */
char *aud_inet_addr_to_string(uint32_t address, char *buffer, size_t size);

typedef struct aud_bytes {
    const uint8_t *data;
    uint16_t length;
} aud_bytes_t;

uint16_t aud_bytes_compare(const aud_bytes_t *a, const aud_bytes_t *b);

/* The format engine: C conversions without %n (a format holding %n is refused with -1
   and empty text). Returns the full length of the result. */
int aud_vsnprintf(char *buffer, size_t size, const char *format, va_list args);
int aud_snprintf(char *buffer, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
/* Allocates the result (free with free()); -1 on failure. */
int aud_vasprintf(char **text, const char *format, va_list args);
int aud_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int aud_sscanf(const char *text, const char *format, ...) __attribute__((format(scanf, 2, 3)));

/* Audio encoding set. */
#define DANTE_ENCODING_SET_MAX 8

typedef struct dante_encoding_set {
    uint32_t owner;
    uint16_t first;
    uint16_t num_others;
    uint16_t reserved;
    uint16_t first_pcm;
    uint16_t pcm_widths;
    uint16_t others[DANTE_ENCODING_SET_MAX];
} dante_encoding_set_t;

typedef struct dante_encoding_list {
    uint16_t count;
    uint16_t values[DANTE_ENCODING_SET_MAX];
} dante_encoding_list_t;

aud_error_t dante_encoding_set_add(dante_encoding_set_t *set, uint16_t encoding);
aud_bool_t dante_encoding_set_equal(const dante_encoding_set_t *a, const dante_encoding_set_t *b);
aud_error_t dante_encoding_set_to_list(const dante_encoding_set_t *set, dante_encoding_list_t *list);

#ifdef __cplusplus
}
#endif

#endif
