/*
 * Holds the library's small conversions and checks: 64-bit identifiers and names to and from text,
 * bounded string copies, IPv4 text, and sets of encodings. Most of the text work rests on
 * aud_strlcpy, which terminates its output and returns the source length so that callers can
 * detect truncation. Formatted output goes through the library's own format engine, while scanning
 * uses the C runtime directly.
 */
#include "dante/aud_util.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char hex_digits[] = "0123456789abcdef";

/* Plain ASCII ranges, so the result does not depend on the locale as isalnum would. */
static int id_char_ok(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
        || c == '_';
}

/* Drops trailing zero bytes, then writes the rest as plain characters if they are all allowed, or
   as '_' and hex digits. Bytes 41 42 give "AB"; 41 20 42 give "_412042" because of the space. The
   longest text is 17 characters plus the terminator. */
char *dante_id64_to_text(const dante_id64_t *id, char *text, aud_bool_t force_hex)
{
    if (!text)
        return NULL;
    text[0] = '\0';
    if (!id)
        return text;
    size_t n = 8;
    while (n > 0 && id->data[n - 1] == 0)
        --n;
    /* A zero identifier still gets a visible text, and dante_id64_from_name turns "_00" back into
       zero. */
    if (n == 0) {
        aud_strlcpy(text, "_00", DANTE_ID64_TEXT_SIZE);
        return text;
    }
    /* A leading '_' marks the hex form, so an identifier that starts with that byte has to be
       written in hex. */
    if (!force_hex && id->data[0] != '_') {
        size_t i = 0;
        while (i < n && id_char_ok(id->data[i]))
            ++i;
        if (i == n) {
            memcpy(text, id->data, n);
            text[n] = '\0';
            return text;
        }
    }
    size_t pos = 0;
    text[pos++] = '_';
    for (size_t i = 0; i < n; ++i) {
        text[pos++] = hex_digits[id->data[i] >> 4];
        text[pos++] = hex_digits[id->data[i] & 0xF];
    }
    text[pos] = '\0';
    return text;
}

char *dante_id64_to_name(const dante_id64_t *id, char *text)
{
    return dante_id64_to_text(id, text, AUD_FALSE);
}

static int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/* Reverses dante_id64_to_text. Shorter input leaves the remaining bytes zero, and plain characters
   are taken without a check against id_char_ok. */
aud_bool_t dante_id64_from_name(dante_id64_t *id, const char *text)
{
    if (!id)
        return AUD_FALSE;
    memset(id, 0, sizeof *id);
    if (!text || !text[0])
        return AUD_FALSE;
    if (text[0] == '_') {
        const char *p = text + 1;
        size_t digits = strlen(p);
        /* Two digits make a byte, so the count must be even and at most 16. */
        if (digits == 0 || digits % 2 != 0 || digits > 16)
            return AUD_FALSE;
        for (size_t i = 0; i < digits; i += 2) {
            int hi = hex_value(p[i]);
            int lo = hex_value(p[i + 1]);
            if (hi < 0 || lo < 0) {
                memset(id, 0, sizeof *id);
                return AUD_FALSE;
            }
            id->data[i / 2] = (uint8_t)(hi << 4 | lo);
        }
        return AUD_TRUE;
    }
    for (size_t i = 0; i < 8; ++i) {
        if (!text[i])
            return AUD_TRUE;
        id->data[i] = (uint8_t)text[i];
    }
    /* A ninth character makes the result false, though the first eight stay in id. */
    return text[8] == '\0';
}

/* Needs sixteen hex digits after optional spaces and "0x"; text behind them is ignored. On bad
   data the bytes before the error have already been written. */
aud_error_t dante_id64_from_hex_string(dante_id64_t *id, const char *text)
{
    if (!id || !text)
        return AUD_ERR_INVALIDPARAMETER;
    while (isspace((unsigned char)*text))
        ++text;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text += 2;
    for (size_t i = 0; i < 8; ++i) {
        int hi = hex_value(text[2 * i]);
        /* The second digit is read only if the first was valid, so a short text is never read past
           its terminator. */
        int lo = hi < 0 ? -1 : hex_value(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return AUD_ERR_INVALIDDATA;
        id->data[i] = (uint8_t)(hi << 4 | lo);
    }
    return AUD_SUCCESS;
}

char *dante_id64_process_to_string(const dante_id64_process_t *source, char *text)
{
    if (!text)
        return NULL;
    text[0] = '\0';
    if (!source)
        return text;
    const uint8_t *d = source->id.data;
    aud_snprintf(text, DANTE_ID64_PROCESS_TEXT_SIZE, "%02x%02x%02x%02x%02x%02x%02x%02x:%d", d[0],
                 d[1], d[2], d[3], d[4], d[5], d[6], d[7], (int)source->process);
    return text;
}

/* memcmp promises only a sign, so the result is reduced to -1, 0 or 1. */
int dante_domain_uuid_compare(const dante_domain_uuid_t *a, const dante_domain_uuid_t *b)
{
    int c = memcmp(a->data, b->data, sizeof a->data);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

/* The ad hoc domain is the identifier with each byte set to 0xFF. */
aud_bool_t dante_domain_uuid_is_adhoc(const dante_domain_uuid_t *id)
{
    for (size_t i = 0; i < sizeof id->data; ++i) {
        if (id->data[i] != 0xFF)
            return AUD_FALSE;
    }
    return AUD_TRUE;
}

/* Checks before copying, so a rejected name leaves field unchanged unless
   DANTE_NAME_COPY_CLEAR_ON_ERROR is set. DANTE_NAME_COPY_LONG selects the larger field and also
   turns off the character check, so field must really have that size. */
aud_error_t dante_name_copy_checked(char *field, const char *name, uint32_t options)
{
    if (!field)
        return AUD_ERR_INVALIDPARAMETER;
    size_t field_size = (options & DANTE_NAME_COPY_LONG) ? DANTE_LONG_NAME_LENGTH : DANTE_NAME_LENGTH;
    if (!name) {
        field[0] = '\0';
        return AUD_SUCCESS;
    }
    aud_error_t result = AUD_SUCCESS;
    if (!(options & (DANTE_NAME_COPY_NOCHECK | DANTE_NAME_COPY_LONG)) && strpbrk(name, ".=@"))
        result = AUD_ERR_INVALIDDATA;
    else if (strlen(name) >= field_size)
        result = AUD_ERR_TRUNCATED;
    if (result != AUD_SUCCESS) {
        if (options & DANTE_NAME_COPY_CLEAR_ON_ERROR)
            field[0] = '\0';
        return result;
    }
    aud_strlcpy(field, name, field_size);
    return AUD_SUCCESS;
}

/* Unlike dante_name_copy_checked, a name that is too long is stored cut short and reported as
   truncated. A forbidden character empties the field. */
aud_error_t dante_name_copy(char *field, const char *name)
{
    if (!field)
        return AUD_ERR_INVALIDPARAMETER;
    if (!name) {
        field[0] = '\0';
        return AUD_SUCCESS;
    }
    if (strpbrk(name, ".=@")) {
        field[0] = '\0';
        return AUD_ERR_INVALIDDATA;
    }
    size_t len = aud_strlcpy(field, name, DANTE_NAME_LENGTH);
    return len >= DANTE_NAME_LENGTH ? AUD_ERR_TRUNCATED : AUD_SUCCESS;
}

/* Cuts long text like dante_name_copy but accepts any characters. */
aud_error_t dante_long_name_copy(char *field, const char *text)
{
    if (!field)
        return AUD_ERR_INVALIDPARAMETER;
    if (!text) {
        field[0] = '\0';
        return AUD_SUCCESS;
    }
    size_t len = aud_strlcpy(field, text, DANTE_LONG_NAME_LENGTH);
    return len >= DANTE_LONG_NAME_LENGTH ? AUD_ERR_TRUNCATED : AUD_SUCCESS;
}

/* Returns the full source length, so a result of size or more means truncation: "abcdef" into 4
   bytes stores "abc" and returns 6. A null src counts as empty. */
size_t aud_strlcpy(char *dst, const char *src, size_t size)
{
    size_t len = src ? strlen(src) : 0;
    if (dst && size > 0) {
        size_t n = len < size - 1 ? len : size - 1;
        /* Passing a null src to memcpy is undefined even for zero bytes. */
        if (n)
            memcpy(dst, src, n);
        dst[n] = '\0';
    }
    return len;
}

/* With size 8, "abcde" plus "xyz" stores "abcdexy" and returns 8, which signals truncation. */
size_t aud_strlcat(char *dst, const char *src, size_t size)
{
    size_t src_len = src ? strlen(src) : 0;
    if (!dst)
        return src_len;
    size_t dst_len = 0;
    while (dst_len < size && dst[dst_len])
        ++dst_len;
    /* No terminator was found within size, so dst is left alone. */
    if (dst_len == size)
        return size;
    size_t room = size - dst_len - 1;
    size_t n = src_len < room ? src_len : room;
    if (n)
        memcpy(dst + dst_len, src, n);
    dst[dst_len + n] = '\0';
    return dst_len + src_len;
}

size_t aud_wcslen(const char16_t *text)
{
    size_t n = 0;
    if (text) {
        while (text[n])
            ++n;
    }
    return n;
}

/* size counts UTF-16 units, not bytes, and includes the terminator. */
size_t aud_wcslcpy(char16_t *dst, const char16_t *src, size_t size)
{
    size_t len = aud_wcslen(src);
    if (dst && size > 0) {
        size_t n = len < size - 1 ? len : size - 1;
        if (n)
            memcpy(dst, src, n * sizeof(char16_t));
        dst[n] = 0;
    }
    return len;
}

int aud_strcasecmp(const char *a, const char *b)
{
    /* tolower is defined for unsigned char values and EOF, so plain char could pass invalid
       negative numbers. */
    const unsigned char *p = (const unsigned char *)a;
    const unsigned char *q = (const unsigned char *)b;
    for (;; ++p, ++q) {
        int c = tolower(*p);
        int d = tolower(*q);
        if (c != d || !c)
            return c - d;
    }
}

aud_bool_t aud_streq_nocase(const char *a, const char *b)
{
    /* This also makes two null pointers equal. */
    if (a == b)
        return AUD_TRUE;
    if (!a || !b)
        return AUD_FALSE;
    return aud_strcasecmp(a, b) == 0;
}

/* The address is returned in network byte order. inet_pton wants all four decimal parts and
   rejects shortened forms. */
aud_error_t aud_inet_addr_parse(const char *text, uint32_t *address)
{
    if (!text || !address)
        return AUD_ERR_INVALIDPARAMETER;
    if (strcmp(text, "255.255.255.255") == 0) {
        *address = INADDR_BROADCAST;
        return AUD_SUCCESS;
    }
    struct in_addr in;
    if (inet_pton(AF_INET, text, &in) != 1)
        return AUD_ERR_INVALIDPARAMETER;
    *address = in.s_addr;
    return AUD_SUCCESS;
}

/* Returns NULL if the text does not fit, although buffer then holds a terminated part of it. */
char *aud_inet_addr_to_string(uint32_t address, char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return NULL;
    char text[INET_ADDRSTRLEN];
    struct in_addr in = {.s_addr = address};
    if (!inet_ntop(AF_INET, &in, text, sizeof text)) {
        buffer[0] = '\0';
        return NULL;
    }
    return aud_strlcpy(buffer, text, size) < size ? buffer : NULL;
}

/* Lengths are compared before contents, and the difference is returned modulo 65536: lengths 5 and
   3 give 65534. For equal lengths 0xFFFF means that a sorts first. */
uint16_t aud_bytes_compare(const aud_bytes_t *a, const aud_bytes_t *b)
{
    if (a->length != b->length)
        return (uint16_t)(b->length - a->length);
    for (uint16_t i = 0; i < a->length; ++i) {
        if (a->data[i] != b->data[i])
            return a->data[i] < b->data[i] ? 0xFFFF : 1;
    }
    return 0;
}

int aud_printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *text = NULL;
    int n = aud_vasprintf(&text, format, args);
    va_end(args);
    if (n >= 0) {
        /* fputs prints the finished text as it is, so a '%' in it is not interpreted again. */
        fputs(text, stdout);
        free(text);
    }
    return n;
}

/* The format goes to the C runtime untranslated, without the modifier mapping of aud_vsnprintf. */
int aud_sscanf(const char *text, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vsscanf(text, format, args);
    va_end(args);
    return n;
}

/* Values 1 to 64 are recorded as one bit per byte width, others in a sorted array. A full array
   returns AUD_ERR_TRUNCATED and leaves the set unchanged. */
aud_error_t dante_encoding_set_add(dante_encoding_set_t *set, uint16_t encoding)
{
    if (!set)
        return AUD_ERR_INVALIDPARAMETER;
    /* Taken before the set changes, because first must be recorded for the very first entry. */
    int empty = set->pcm_widths == 0 && set->num_others == 0;
    if (encoding >= 1 && encoding <= 64) {
        if (set->pcm_widths == 0)
            set->first_pcm = encoding;
        /* Rounds up to whole bytes: 24 gives 31 / 8 - 1 = 2, so bit 2 is set, and 20 gives the
           same bit. */
        set->pcm_widths |= (uint16_t)(1u << ((encoding + 7) / 8 - 1));
    } else {
        if (set->num_others >= DANTE_ENCODING_SET_MAX)
            return AUD_ERR_TRUNCATED;
        size_t pos = set->num_others;
        /* Keeps others ascending: adding 200 to 100 and 300 stops at position 1. An equal value is
           stored again after the existing one. */
        while (pos > 0 && set->others[pos - 1] > encoding)
            --pos;
        memmove(&set->others[pos + 1], &set->others[pos],
                (set->num_others - pos) * sizeof set->others[0]);
        set->others[pos] = encoding;
        set->num_others++;
    }
    if (empty)
        set->first = encoding;
    return AUD_SUCCESS;
}

/* Sets with the same members can differ here, since first and first_pcm depend on the order of
   adding. Array slots beyond num_others are not compared. */
aud_bool_t dante_encoding_set_equal(const dante_encoding_set_t *a, const dante_encoding_set_t *b)
{
    if (a == b)
        return AUD_TRUE;
    if (!a || !b)
        return AUD_FALSE;
    return a->owner == b->owner && a->first == b->first && a->num_others == b->num_others
        && a->first_pcm == b->first_pcm && a->pcm_widths == b->pcm_widths
        && memcmp(a->others, b->others, a->num_others * sizeof a->others[0]) == 0;
}

aud_error_t dante_encoding_set_to_list(const dante_encoding_set_t *set, dante_encoding_list_t *list)
{
    if (!set || !list)
        return AUD_ERR_INVALIDPARAMETER;
    list->count = 0;
    /* Whatever widths are recorded, they become a single entry of 24 ahead of the others. */
    if (set->pcm_widths)
        list->values[list->count++] = 24;
    for (uint16_t i = 0; i < set->num_others && list->count < DANTE_ENCODING_SET_MAX; ++i)
        list->values[list->count++] = set->others[i];
    return AUD_SUCCESS;
}
