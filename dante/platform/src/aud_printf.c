/* The library's format engine: each conversion is formatted on its own by the C runtime
   into a scratch buffer and copied into the output as far as it fits. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dante/aud_util.h"

/* A result of this size or more does not fit, since one byte goes to the terminator. Strings and
   pointers then move to the heap in format_long, while numbers and characters make the call fail. */
#define SCRATCH_SIZE 2052
/* Longest conversion accepted, counted from its '%' through the conversion letter. It keeps the
   rebuilt piece well inside its 48-byte array. */
#define PIECE_MAX 31

/* Output cursor shared by the formatting steps. The buffer may be null with size 0, in which case
   the text is measured but not stored. */
typedef struct {
    char *buffer;
    size_t size;
    size_t length; /* full length of the result so far */
} output_t;

/* Appends what fits and counts the rest. With size 8 and length 5, adding 4 bytes copies 2 and
   sets length to 9; later calls then copy nothing. No terminator is written here, aud_vsnprintf
   does that at the end. */
static void emit(output_t *out, const char *text, size_t n)
{
    /* The size test must come before size - 1, which would wrap round for a size of 0. */
    if (out->buffer && out->size > 0 && out->length < out->size - 1) {
        size_t room = out->size - 1 - out->length;
        memcpy(out->buffer + out->length, text, n < room ? n : room);
    }
    out->length += n;
}

/* A UTF-16 string argument ("%S", "%ls", "%ws") as 8-bit text; units above 0x7F become '?'. */
static char *narrow_utf16(const char16_t *text)
{
    /* One byte per UTF-16 unit, so a surrogate pair gives two '?'. The caller frees the result. */
    size_t n = aud_wcslen(text);
    char *s = malloc(n + 1);
    if (!s)
        return NULL;
    for (size_t i = 0; i < n; ++i)
        s[i] = text[i] < 0x80 ? (char)text[i] : '?';
    s[n] = '\0';
    return s;
}

/* Formats one piece whose result may exceed the scratch buffer. */
static int format_long(output_t *out, char *scratch, const char *piece, int nstar, int a0, int a1,
                       const void *ptr)
{
    int n;
    /* The number of int arguments passed must match the '*' marks in the piece, width before
       precision. */
    switch (nstar) {
    case 0: n = snprintf(scratch, SCRATCH_SIZE, piece, ptr); break;
    case 1: n = snprintf(scratch, SCRATCH_SIZE, piece, a0, ptr); break;
    default: n = snprintf(scratch, SCRATCH_SIZE, piece, a0, a1, ptr); break;
    }
    if (n < 0)
        return -1;
    /* snprintf returns the length without the terminator, so 2051 still fits and 2052 was cut. */
    if ((size_t)n < SCRATCH_SIZE) {
        emit(out, scratch, (size_t)n);
        return 0;
    }
    char *big = malloc((size_t)n + 1);
    if (!big)
        return -1;
    /* The arguments are plain values, not a va_list, so they can be passed a second time. */
    switch (nstar) {
    case 0: snprintf(big, (size_t)n + 1, piece, ptr); break;
    case 1: snprintf(big, (size_t)n + 1, piece, a0, ptr); break;
    default: snprintf(big, (size_t)n + 1, piece, a0, a1, ptr); break;
    }
    emit(out, big, (size_t)n);
    free(big);
    return 0;
}

/* These values index cmods in aud_vsnprintf, so both must keep the same order. */
enum int_size { SIZE_INT, SIZE_SHORT, SIZE_CHAR, SIZE_LONG, SIZE_64, SIZE_SIZE };

/* Copies literal runs, parses each conversion, rewrites it in the C runtime's notation and emits
   the result. Returns the full length even when the buffer was too small, so a return of size or
   more means truncation. On failure it returns -1 and leaves an empty string. */
int aud_vsnprintf(char *buffer, size_t size, const char *format, va_list args)
{
    output_t out = {buffer, size, 0};
    char scratch[SCRATCH_SIZE];
    va_list ap;
    /* Once this copy exists, each exit has to pass through done, where va_end releases it. */
    va_copy(ap, args);
    int failed = 0;

    if (!format) {
        failed = 1;
        goto done;
    }
    /* The loop has no step of its own: each branch moves p forward itself. */
    for (const char *p = format; *p;) {
        if (*p != '%') {
            const char *q = strchr(p, '%');
            size_t n = q ? (size_t)(q - p) : strlen(p);
            emit(&out, p, n);
            p += n;
            continue;
        }
        if (p[1] == '%') {
            emit(&out, "%", 1);
            p += 2;
            continue;
        }
        /* Parse one conversion. */
        const char *start = p++;
        char flags[8];
        size_t nflags = 0;
        /* strchr also matches the terminator, so *p is tested first. Flags beyond the seventh are
           skipped but not kept. */
        while (*p && strchr("-+0 #", *p)) {
            if (nflags < sizeof flags - 1)
                flags[nflags++] = *p;
            ++p;
        }
        flags[nflags] = '\0';
        int nstar = 0;
        int stars[2] = {0, 0};
        char width[12] = "";
        char precision[13] = "";
        /* Width is read before precision because the caller passes the arguments in that order. */
        if (*p == '*') {
            stars[nstar++] = va_arg(ap, int);
            aud_strlcpy(width, "*", sizeof width);
            ++p;
        } else {
            size_t w = 0;
            while (*p >= '0' && *p <= '9') {
                if (w < sizeof width - 1)
                    width[w++] = *p;
                ++p;
            }
            width[w] = '\0';
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                stars[nstar++] = va_arg(ap, int);
                aud_strlcpy(precision, ".*", sizeof precision);
                ++p;
            } else {
                size_t w = 0;
                /* A lone '.' is kept, since C reads it as a precision of zero. */
                precision[w++] = '.';
                while (*p >= '0' && *p <= '9') {
                    if (w < sizeof precision - 1)
                        precision[w++] = *p;
                    ++p;
                }
                precision[w] = '\0';
            }
        }
        char mods[4];
        size_t nmods = 0;
        /* Three characters are enough for the longest modifier handled here, "I64". */
        while (*p && strchr("2346hIlwzjt", *p) && nmods < 3)
            mods[nmods++] = *p++;
        mods[nmods] = '\0';
        char conv = *p;
        /* The offending character is left for the next pass. In "%5%d" the text "%5" is copied and
           "%d" is then parsed as a conversion. */
        if (!conv || !strchr("cdeEfFgGinopsSuxX", conv)) {
            /* Not a conversion: copied unchanged. */
            emit(&out, start, (size_t)(p - start));
            continue;
        }
        ++p;
        if (conv == 'n') {
            /* A write through an argument has no place in log text. */
            failed = 1;
            goto done;
        }
        if ((size_t)(p - start) > PIECE_MAX) {
            failed = 1;
            goto done;
        }

        enum int_size isize = SIZE_INT;
        int wide = 0;
        if (!strcmp(mods, "I64") || !strcmp(mods, "ll"))
            isize = SIZE_64;
        else if (!strcmp(mods, "l"))
            isize = SIZE_LONG;
        else if (!strcmp(mods, "h"))
            isize = SIZE_SHORT;
        else if (!strcmp(mods, "hh"))
            isize = SIZE_CHAR;
        else if (!strcmp(mods, "z"))
            isize = SIZE_SIZE;
        else if (!strcmp(mods, "j") || !strcmp(mods, "t"))
            isize = SIZE_64; /* intmax_t and ptrdiff_t are 64-bit here */
        if (conv == 'S' || ((conv == 's' || conv == 'c') && (mods[0] == 'l' || mods[0] == 'w')))
            wide = 1;

        /* The piece in the C runtime's own notation. */
        char piece[48];
        const char *cmod = "";
        /* Other conversions lose their modifier: "%ls" becomes "%s" because the text is narrowed
           beforehand. */
        if (strchr("dioxXu", conv)) {
            static const char *const cmods[] = {"", "h", "hh", "l", "ll", "z"};
            cmod = cmods[isize];
        }
        char cconv = conv == 'S' ? 's' : conv;
        /* For example "%-*.3I64d" becomes "%-*.3lld". */
        snprintf(piece, sizeof piece, "%%%s%s%s%s%c", flags, width, precision, cmod, cconv);

/* One piece with its "*" width and precision arguments in front of the value. */
#define FORMAT_PIECE(value)                                                                    \
    (nstar == 0   ? snprintf(scratch, SCRATCH_SIZE, piece, value)                              \
     : nstar == 1 ? snprintf(scratch, SCRATCH_SIZE, piece, stars[0], value)                    \
                  : snprintf(scratch, SCRATCH_SIZE, piece, stars[0], stars[1], value))

        int n = 0;
        switch (conv) {
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G':
            /* FORMAT_PIECE evaluates its value in the chosen arm alone, so va_arg advances ap once
               per conversion. */
            n = FORMAT_PIECE(va_arg(ap, double));
            break;
        case 'c': {
            int v = va_arg(ap, int);
            if (wide)
                v = v < 0x80 ? v : '?';
            /* A precision means nothing for %c. */
            if (nstar == 2 || (nstar == 1 && !strcmp(width, "*")))
                nstar = 1;
            else
                nstar = 0;
            snprintf(piece, sizeof piece, "%%%s%sc", flags, width);
            n = FORMAT_PIECE(v);
            break;
        }
        case 'p': case 's': case 'S': {
            const void *ptr = va_arg(ap, const void *);
            char *narrow = NULL;
            if (wide && ptr) {
                narrow = narrow_utf16(ptr);
                if (!narrow) {
                    failed = 1;
                    goto done;
                }
                ptr = narrow;
            }
            int r = format_long(&out, scratch, piece, nstar, stars[0], stars[1], ptr);
            free(narrow);
            if (r < 0) {
                failed = 1;
                goto done;
            }
            /* format_long has already emitted the text, so the shared emit below must be skipped. */
            continue;
        }
        default:
            /* The C runtime reads back exactly the type the modifier names. */
            switch (isize) {
            case SIZE_64: n = FORMAT_PIECE(va_arg(ap, long long)); break;
            case SIZE_LONG: n = FORMAT_PIECE(va_arg(ap, long)); break;
            case SIZE_SIZE: n = FORMAT_PIECE(va_arg(ap, size_t)); break;
            /* short and char arguments arrive promoted to int; the "h" or "hh" in the piece makes
               the runtime narrow them again. */
            default: n = FORMAT_PIECE(va_arg(ap, int)); break;
            }
            break;
        }
#undef FORMAT_PIECE
        /* Only an absurd width makes a number outgrow the scratch buffer. */
        if (n < 0 || (size_t)n >= SCRATCH_SIZE) {
            failed = 1;
            goto done;
        }
        emit(&out, scratch, (size_t)n);
    }

done:
    va_end(ap);
    if (failed) {
        if (buffer && size > 0)
            buffer[0] = '\0';
        return -1;
    }
    /* With size 8, a length of 7 ends at index 7, and a length of 9 is cut at index 7 as well. */
    if (buffer && size > 0)
        buffer[out.length < size ? out.length : size - 1] = '\0';
    return (int)out.length;
}

int aud_snprintf(char *buffer, size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = aud_vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

/* Formats twice: once without a buffer to learn the length, then into an allocation of exactly
   that length plus the terminator. On success the caller owns *text and frees it; on failure *text
   is NULL. */
int aud_vasprintf(char **text, const char *format, va_list args)
{
    if (!text)
        return -1;
    *text = NULL;
    va_list copy;
    va_copy(copy, args);
    int n = aud_vsnprintf(NULL, 0, format, copy);
    va_end(copy);
    if (n < 0)
        return -1;
    char *s = malloc((size_t)n + 1);
    if (!s)
        return -1;
    aud_vsnprintf(s, (size_t)n + 1, format, args);
    *text = s;
    return n;
}
