/*
 * Formats log messages and distributes them, through two separate loggers. aud_log_printf checks
 * the threshold of a log object, formats into that object's buffer and passes the text to
 * write_message, which compares the level with the limit of each output: standard streams, file,
 * UDP destinations, system log and callback. aud_log_default needs no log object and writes to one
 * stream. Their level numbers run in opposite directions: a higher number means more detail in the
 * first and more severity in the second.
 */
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "aud_env_priv.h"
#include "dante/aud_socket.h"
#include "dante/aud_time.h"
#include "dante/aud_util.h"

static const char *const level_names[] = {"None",   "Critical", "Error", "Warning",
                                          "Notice", "Info",     "Debug", "Verbose"};

/* The cast turns a negative level into a large number, so one comparison covers both ends of the
   table. */
const char *aud_log_level_name(aud_log_level_t level)
{
    return (unsigned)level < sizeof level_names / sizeof level_names[0] ? level_names[level]
                                                                         : "Undef";
}

/* calloc leaves the threshold and the output levels at 0, so a new logger stays silent until both
   the threshold and the level of some output are raised. */
aud_log_t *aud_log_new(void)
{
    aud_log_t *log = calloc(1, sizeof *log);
    if (!log)
        return NULL;
    /* Zero could be a real descriptor, so empty slots need the explicit invalid mark;
       write_network and aud_log_add_network_destination go by it. */
    for (unsigned i = 0; i < AUD_LOG_NUM_DESTINATIONS; ++i)
        log->destinations[i].sock = AUD_SOCKET_INVALID;
    log->stamps = AUD_LOG_STAMP_CONSOLE | AUD_LOG_STAMP_STDERR | AUD_LOG_STAMP_FILE;
    return log;
}

/* Frees the buffer only if it is the logger's own. The stream given to aud_log_set_file is not
   closed and stays with the caller. */
void aud_log_delete(aud_log_t *log)
{
    if (!log)
        return;
    for (unsigned i = 0; i < AUD_LOG_NUM_DESTINATIONS; ++i)
        aud_socket_close(&log->destinations[i].sock);
    if (!log->buffer_borrowed)
        free(log->buffer);
    free(log);
}

/* The threshold is tested before formatting and applies to all outputs; the level of an output can
   narrow it further but not widen it. */
void aud_log_set_threshold(aud_log_t *log, aud_log_level_t level)
{
    if (log)
        log->threshold = level;
}

void aud_log_set_output_level(aud_log_t *log, aud_log_output_t output, aud_log_level_t level)
{
    if (log && (unsigned)output < AUD_LOG_NUM_OUTPUTS)
        log->levels[output] = level;
}

void aud_log_set_file(aud_log_t *log, FILE *file)
{
    if (log)
        log->file = file;
}

void aud_log_set_callback(aud_log_t *log, aud_log_callback_fn callback)
{
    if (log)
        log->callback = callback;
}

void aud_log_set_time_stamps(aud_log_t *log, uint32_t flags)
{
    if (log)
        log->stamps = flags;
}

/* Takes the first free slot and opens an IPv4 UDP socket for it. If opening fails, that error is
   returned without trying another slot; AUD_ERR_NOBUFS means all slots are in use. */
aud_error_t aud_log_add_network_destination(aud_log_t *log, const aud_socket_address_t *address)
{
    if (!log || !address)
        return AUD_ERR_INVALIDPARAMETER;
    for (unsigned i = 0; i < AUD_LOG_NUM_DESTINATIONS; ++i) {
        aud_log_destination_t *d = &log->destinations[i];
        if (d->sock != AUD_SOCKET_INVALID)
            continue;
        aud_error_t result = aud_socket_open_udp(&d->sock, AUD_FAMILY_IPV4);
        if (result == AUD_SUCCESS)
            d->address = *address;
        return result;
    }
    return AUD_ERR_NOBUFS;
}

/* "Mmm dd hh:mm:ss" out of the ctime text. */
static void make_stamp(char stamp[16])
{
    char text[AUD_TIME_TEXT_SIZE];
    aud_time_to_text(NULL, text);
    /* Skips the weekday and its space, four characters, and keeps the next 15, which leaves out
       the year. */
    memcpy(stamp, text + 4, 15);
    stamp[15] = '\0';
}

/* A null stamp leaves the time out. A newline is added only if the text lacks one, and the flush
   gets each message out at once. */
static void write_stream(FILE *stream, const char *stamp, aud_log_level_t level, const char *text,
                         size_t length)
{
    if (stamp)
        fprintf(stream, "%s ", stamp);
    fprintf(stream, "%s %s", aud_log_level_name(level), text);
    if (length == 0 || text[length - 1] != '\n')
        fputc('\n', stream);
    fflush(stream);
}

/* Splits a long text over several datagrams, each with its own stamp and level letter. The loop
   tests its condition last, so an empty text still sends one datagram with just the header. */
static void write_network(aud_log_t *log, const char *stamp, aud_log_level_t level,
                          const char *text, size_t length)
{
    char datagram[AUD_LOG_NETWORK_CHUNK];
    for (unsigned i = 0; i < AUD_LOG_NUM_DESTINATIONS; ++i) {
        aud_log_destination_t *d = &log->destinations[i];
        if (d->sock == AUD_SOCKET_INVALID)
            continue;
        size_t offset = 0;
        do {
            int head = aud_snprintf(datagram, sizeof datagram, "%s %c ",
                                    (log->stamps & AUD_LOG_STAMP_NETWORK) ? stamp : "",
                                    aud_log_level_name(level)[0]);
            /* The formatter may report more than it stored. Limiting used to one below the buffer
               size leaves room for at least one byte of text, so the loop always advances. */
            size_t used = head < 0 ? 0 : (size_t)head;
            if (used >= sizeof datagram)
                used = sizeof datagram - 1;
            size_t chunk = length - offset;
            if (chunk > sizeof datagram - used)
                chunk = sizeof datagram - used;
            memcpy(datagram + used, text + offset, chunk);
            offset += chunk;
            size_t n = used + chunk;
            aud_error_t result = aud_socket_sendto(d->sock, datagram, &n, &d->address);
            /* In a do-while loop, continue goes to the condition, so the next chunk follows only
               if text remains. */
            if (result == AUD_SUCCESS)
                continue;
            if (result == AUD_ERR_NOTSOCK) {
                aud_socket_t bad = d->sock;
                /* The slot is dropped for good and can be reused. It has to be marked before the
                   error is logged, or that message would come straight back to this socket. */
                d->sock = AUD_SOCKET_INVALID;
                aud_log_printf(log, AUD_LOG_ERROR,
                               "aud_log: bad network logging socket %d - network logging "
                               "disabled: %s (%d)",
                               bad, aud_error_get_name(result), (int)result);
            } else {
                char where[AUD_SOCKET_ADDRESS_LOG_STRING_SIZE];
                aud_socket_t hidden = d->sock;
                d->sock = AUD_SOCKET_INVALID; /* no recursion into this destination */
                aud_log_printf(log, AUD_LOG_NOTICE,
                               "aud_log: network logging to %s (fd %d) failed: %s (%d)",
                               aud_socket_address_to_log_string(&d->address, where, sizeof where),
                               hidden, aud_error_get_name(result), (int)result);
                /* Other failures may pass, so the socket is put back for later messages; only the
                   rest of this one is given up. */
                d->sock = hidden;
            }
            break;
        } while (offset < length);
    }
}

static int syslog_priority(aud_log_level_t level)
{
    switch (level) {
    case AUD_LOG_CRITICAL: return LOG_CRIT;
    case AUD_LOG_ERROR: return LOG_ERR;
    case AUD_LOG_WARNING: return LOG_WARNING;
    case AUD_LOG_NOTICE: return LOG_NOTICE;
    case AUD_LOG_INFO: return LOG_INFO;
    default: return LOG_DEBUG;
    }
}

static void write_message(aud_log_t *log, aud_log_level_t level, const char *text, size_t length)
{
    /* Starts out empty because write_network and the formatter there expect a string, not null,
       even when no stamp is wanted. */
    char stamp[16] = "";
    if (log->stamps)
        make_stamp(stamp);
    if (level <= log->levels[AUD_LOG_OUTPUT_CONSOLE])
        write_stream(stdout, (log->stamps & AUD_LOG_STAMP_CONSOLE) ? stamp : NULL, level, text,
                     length);
    if (level <= log->levels[AUD_LOG_OUTPUT_STDERR])
        write_stream(stderr, (log->stamps & AUD_LOG_STAMP_STDERR) ? stamp : NULL, level, text,
                     length);
    if (log->file && level <= log->levels[AUD_LOG_OUTPUT_FILE])
        write_stream(log->file, (log->stamps & AUD_LOG_STAMP_FILE) ? stamp : NULL, level, text,
                     length);
    if (level <= log->levels[AUD_LOG_OUTPUT_NETWORK])
        write_network(log, stamp, level, text, length);
    if (level <= log->levels[AUD_LOG_OUTPUT_DEBUGGER]) {
        /* The debugger output of this platform is the system log. */
        if (log->name[0])
            syslog(syslog_priority(level), "%s:%s:%s", log->name, aud_log_level_name(level), text);
        else
            syslog(syslog_priority(level), "%s:%s", aud_log_level_name(level), text);
    }
    if (log->callback && level <= log->levels[AUD_LOG_OUTPUT_CALLBACK])
        log->callback(log, (log->stamps & AUD_LOG_STAMP_DEBUGGER) ? stamp : NULL, level, text,
                      length);
}

void aud_log_printf(aud_log_t *log, aud_log_level_t level, const char *format, ...)
{
    /* "None" is the level of a silent output, never of a message. */
    if (!log || level == AUD_LOG_NONE || (uint32_t)level > log->threshold)
        return;
    /* The buffer is allocated on the first message that passes the threshold. A logger marked as
       borrowing its buffer never gets one here, so its messages are dropped while none is set. */
    if (!log->buffer) {
        if (log->buffer_borrowed)
            return;
        log->buffer = malloc(AUD_LOG_BUFFER_SIZE);
        if (!log->buffer)
            return;
        log->buffer_size = AUD_LOG_BUFFER_SIZE;
    }
    va_list args;
    va_start(args, format);
    int n = aud_vsnprintf(log->buffer, log->buffer_size, format, args);
    va_end(args);
    if (n < 0)
        return;
    /* The formatter returns the full length even if the text was cut. With a buffer of 100 and a
       result of 250, the usable length is 99. */
    size_t length = (size_t)n < log->buffer_size ? (size_t)n : log->buffer_size - 1;
    write_message(log, level, log->buffer, length);
}

/* The default logger: a fixed record that only writes to standard error. */
#define DEFAULT_THRESHOLD 4
#define DEFAULT_STREAM_THRESHOLD 4

static const char *const default_level_names[] = {
    "No error", "Debug", "Info", "Notice", "Warning", "Error", "Critical error", "Fatal error",
    "Undefined error"};

static FILE *default_stream;

void aud_log_default_set_stream(FILE *stream)
{
    default_stream = stream;
}

/* Levels 0 to 3 are dropped before any formatting. Each call formats into its own allocated text,
   which is freed before returning. */
void aud_log_default(unsigned level, const char *format, ...)
{
    if (level < DEFAULT_THRESHOLD)
        return;
    va_list args;
    va_start(args, format);
    char *text = NULL;
    int n = aud_vasprintf(&text, format, args);
    va_end(args);
    /* An empty result also ends here, which keeps text[n - 1] below from reading before the start. */
    if (n <= 0) {
        free(text);
        return;
    }
    if (level >= DEFAULT_STREAM_THRESHOLD) {
        FILE *stream = default_stream ? default_stream : stderr;
        char stamp[16];
        make_stamp(stamp);
        /* The last name, at position 8, serves every higher level too: 12 prints "Undefined
           error". */
        fprintf(stream, "%s %s: %s", stamp, default_level_names[level > 8 ? 8 : level], text);
        if (text[n - 1] != '\n')
            fputc('\n', stream);
        fflush(stream);
    }
    free(text);
}
