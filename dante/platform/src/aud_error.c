/*
 * Translates errno values and foreign system numbers into the library's own codes, and turns those
 * codes into names and text. The lookups walk constant tables, apart from the errno mapping, which
 * is a switch. Values with no mapping become AUD_ERR_SYSTEM, and aud_error_message then reads
 * errno itself to describe them, so errno must still hold the original failure when the message is
 * built. System texts are returned in one static buffer that the next call overwrites.
 */
#include "dante/aud_error.h"

#include <errno.h>
#include <string.h>

#include "dante/aud_util.h"

typedef struct {
    aud_error_t code;
    const char *name;
    const char *description;
} error_row_t;

/* The last row has a null name, and that is what ends the walk in find_row, so new rows go above
   it and need a name. */
static const error_row_t error_table[] = {
    {AUD_SUCCESS, "SUCCESS", "success"},
    {AUD_ERR_DONE, "DONE", "operation done"},
    {AUD_ERR_SYSTEM, "SYSTEM", "system-specific error"},
    {AUD_ERR_INVALIDPARAMETER, "INVALIDPARAMETER", "invalid parameter"},
    {AUD_ERR_INVALIDDATA, "INVALIDDATA", "invalid data"},
    {AUD_ERR_INVALIDSTATE, "INVALIDSTATE", "invalid state"},
    {AUD_ERR_NOMEMORY, "NOMEMORY", "out of memory"},
    {AUD_ERR_INTERRUPTED, "INTERRUPTED", "interrupted"},
    {AUD_ERR_TRUNCATED, "TRUNCATED", "message truncated"},
    {AUD_ERR_NOTSUPPORTED, "NOTSUPPORTED", "operation not supported"},
    {AUD_ERR_TIMEDOUT, "TIMEDOUT", "operation timed out"},
    {AUD_ERR_NOTFOUND, "NOTFOUND", "object or item not found"},
    {AUD_ERR_DNSSDFAIL, "DNSSDFAIL", "DNS-SD system failed"},
    {AUD_ERR_RANGE, "RANGE", "data out of range"},
    {AUD_ERR_POLICY, "POLICY", "administrative policy violation"},
    {AUD_ERR_VERSION, "VERSION", "unsupported version"},
    {AUD_ERR_ACCES, "ACCES", "access"},
    {AUD_ERR_ADDRINUSE, "ADDRINUSE", "address in use"},
    {AUD_ERR_ADDRNOTAVAIL, "ADDRNOTAVAIL", "address not available"},
    {AUD_ERR_AFNOSUPPORT, "AFNOSUPPORT", "address family not supported"},
    {AUD_ERR_ALREADY, "ALREADY", "operation already in progress"},
    {AUD_ERR_BADF, "BADF", "bad file"},
    {AUD_ERR_CONNABORTED, "CONNABORTED", "connection aborted"},
    {AUD_ERR_CONNREFUSED, "CONNREFUSED", "connection refused"},
    {AUD_ERR_CONNRESET, "CONNRESET", "connection reset"},
    {AUD_ERR_DESTADDRREQ, "DESTADDRREQ", "destination address required"},
    {AUD_ERR_FAULT, "FAULT", "fault"},
    {AUD_ERR_HOSTUNREACH, "HOSTUNREACH", "host unreachable"},
    {AUD_ERR_INPROGRESS, "INPROGRESS", "operation in progress"},
    {AUD_ERR_ISCONN, "ISCONN", "socket already connected"},
    {AUD_ERR_MFILE, "MFILE", "too many open files"},
    {AUD_ERR_MSGSIZE, "MSGSIZE", "message too long"},
    {AUD_ERR_NETDOWN, "NETDOWN", "network down"},
    {AUD_ERR_NETRESET, "NETRESET", "network reset"},
    {AUD_ERR_NETUNREACH, "NETUNREACH", "network unreachable"},
    {AUD_ERR_NOBUFS, "NOBUFS", "no buffers"},
    {AUD_ERR_NODATA, "NODATA", "no data"},
    {AUD_ERR_NODEV, "NODEV", "no such device"},
    {AUD_ERR_NOPROTOOPT, "NOPROTOOPT", "protocol not available"},
    {AUD_ERR_NORECOVERY, "NORECOVERY", "non-recoverable error"},
    {AUD_ERR_NOTCONN, "NOTCONN", "not connected"},
    {AUD_ERR_NOTINITIALISED, "NOTINITIALISED", "not initialised"},
    {AUD_ERR_NOTSOCK, "NOTSOCK", "not a socket"},
    {AUD_ERR_PROTONOSUPPORT, "PROTONOSUPPORT", "unsupported protocol"},
    {AUD_ERR_PROTOTYPE, "PROTOTYPE", "wrong protocol type for socket"},
    {AUD_ERR_SHUTDOWN, "SHUTDOWN", "socket has shut down"},
    {AUD_ERR_SOCKTNOSUPPORT, "SOCKTNOSUPPORT", "socket type not supported"},
    {AUD_ERR_TRYAGAIN, "TRYAGAIN", "try again"},
    {AUD_ERR_NOTRUNNING, "NOTRUNNING", "not running"},
    {0, NULL, NULL},
};

/* Returns null for a code without a row; both getters pass that null on, and aud_error_message
   prints "(null)" in its place. */
static const error_row_t *find_row(aud_error_t code)
{
    for (const error_row_t *row = error_table; row->name; ++row) {
        if (row->code == code)
            return row;
    }
    return NULL;
}

const char *aud_error_get_description(aud_error_t code)
{
    const error_row_t *row = find_row(code);
    return row ? row->description : NULL;
}

const char *aud_error_get_name(aud_error_t code)
{
    const error_row_t *row = find_row(code);
    return row ? row->name : NULL;
}

/* The buffer must hold at least AUD_ERROR_MESSAGE_SIZE bytes, since that size is assumed rather
   than passed in. The same pointer is returned, so the call can sit directly in a print argument. */
char *aud_error_message(aud_error_t code, char *buffer)
{
    if (!buffer)
        return NULL;
    if (code == AUD_SUCCESS) {
        aud_strlcpy(buffer, "success", AUD_ERROR_MESSAGE_SIZE);
    } else if (code == AUD_ERR_SYSTEM) {
        /* errno is copied first, because the calls that follow may change it. */
        int last = errno;
        aud_snprintf(buffer, AUD_ERROR_MESSAGE_SIZE, "System error: %s: (0x%04x)",
                     aud_system_error_text((uint32_t)last), (unsigned)last);
    } else {
        const char *description = aud_error_get_description(code);
        const char *name = aud_error_get_name(code);
        aud_snprintf(buffer, AUD_ERROR_MESSAGE_SIZE, "%s: (0x%04x=%s)",
                     description ? description : "(null)", (unsigned)code, name ? name : "(null)");
    }
    return buffer;
}

/* The result points to a static buffer shared by all callers: copy it before the next call, and do
   not use it from two threads at once. Zero gives an empty string rather than the C library's text
   for no error. */
const char *aud_system_error_text(uint32_t number)
{
    static char text[1024];
    if (number == 0) {
        text[0] = '\0';
        return text;
    }
    /* GNU strerror_r may return a static string instead of filling ours. */
    const char *s = strerror_r((int)number, text, sizeof text);
    /* The library may have answered from its own storage; copying that text means the caller gets
       the same buffer either way. */
    if (s != text)
        aud_strlcpy(text, s, sizeof text);
    return text;
}

typedef struct {
    aud_error_t code;
    uint32_t number;
} system_pair_t;

/* Several numbers may lead to one code, but each number appears once, so row order does not decide
   a result. A new row with a number already listed would be hidden by the earlier one. */
static const system_pair_t system_map[] = {
    {AUD_SUCCESS, 0},
    {AUD_ERR_INVALIDPARAMETER, 87},
    {AUD_ERR_INVALIDPARAMETER, 10022},
    {AUD_ERR_INVALIDPARAMETER, 123},
    {AUD_ERR_NOMEMORY, 14},
    {AUD_ERR_NOMEMORY, 8},
    {AUD_ERR_INTERRUPTED, 192},
    {AUD_ERR_INTERRUPTED, 10004},
    {AUD_ERR_NOTSUPPORTED, 10045},
    {AUD_ERR_TIMEDOUT, 10060},
    {AUD_ERR_TIMEDOUT, 10035},
    {AUD_ERR_NOTFOUND, 2},
    {AUD_ERR_NOTFOUND, 3},
    {AUD_ERR_NOTFOUND, 1060},
    {AUD_ERR_NOTFOUND, 3758096907u},
    {AUD_ERR_ACCES, 5},
    {AUD_ERR_ACCES, 10013},
    {AUD_ERR_ADDRINUSE, 10048},
    {AUD_ERR_ADDRNOTAVAIL, 10049},
    {AUD_ERR_AFNOSUPPORT, 10047},
    {AUD_ERR_ALREADY, 10037},
    {AUD_ERR_ALREADY, 5010},
    {AUD_ERR_CONNABORTED, 10053},
    {AUD_ERR_CONNREFUSED, 10061},
    {AUD_ERR_CONNRESET, 10054},
    {AUD_ERR_DESTADDRREQ, 10039},
    {AUD_ERR_FAULT, 10014},
    {AUD_ERR_HOSTUNREACH, 10065},
    {AUD_ERR_INPROGRESS, 10036},
    {AUD_ERR_ISCONN, 10056},
    {AUD_ERR_MFILE, 10024},
    {AUD_ERR_MSGSIZE, 10040},
    {AUD_ERR_NETDOWN, 10050},
    {AUD_ERR_NETRESET, 10052},
    {AUD_ERR_NETUNREACH, 10051},
    {AUD_ERR_NETUNREACH, 67},
    {AUD_ERR_NETUNREACH, 1232},
    {AUD_ERR_NETUNREACH, 1231},
    {AUD_ERR_NETUNREACH, 31},
    {AUD_ERR_NOBUFS, 10055},
    {AUD_ERR_NODATA, 11004},
    {AUD_ERR_NOPROTOOPT, 10042},
    {AUD_ERR_NORECOVERY, 11003},
    {AUD_ERR_NOTCONN, 10057},
    {AUD_ERR_NOTINITIALISED, 10093},
    {AUD_ERR_NOTSOCK, 10038},
    {AUD_ERR_PROTONOSUPPORT, 10043},
    {AUD_ERR_PROTOTYPE, 10041},
    {AUD_ERR_SHUTDOWN, 10058},
    {AUD_ERR_SOCKTNOSUPPORT, 10044},
    {AUD_ERR_TRYAGAIN, 11002},
    {AUD_ERR_NOTRUNNING, 2147944153u},
};

/* Takes the first matching row. For 0x80070005 the low 16 bits are 5, so the row for 5 gives
   AUD_ERR_ACCES. Rows above 0xFFFF are compared in full: 3758096907 is 0xE000020B, whose low half
   0x20B is in no row, so only its own row can match. */
aud_error_t aud_error_from_system(uint32_t number)
{
    for (size_t i = 0; i < sizeof system_map / sizeof system_map[0]; ++i) {
        uint32_t n = system_map[i].number;
        /* Small numbers also match a result code that wraps them in its low 16 bits. */
        if (n <= 0xFFFF ? n == (number & 0xFFFF) : n == number)
            return system_map[i].code;
    }
    return AUD_ERR_SYSTEM;
}

aud_error_t aud_error_from_errno(int err)
{
    switch (err) {
    case 0: return AUD_SUCCESS;
    case EINVAL: return AUD_ERR_INVALIDPARAMETER;
    case ENOMEM: return AUD_ERR_NOMEMORY;
    case EINTR: return AUD_ERR_INTERRUPTED;
    case EOPNOTSUPP: return AUD_ERR_NOTSUPPORTED;
    case ETIMEDOUT: return AUD_ERR_TIMEDOUT;
    /* Linux reports an expired socket timeout as EAGAIN, so it counts as a timeout here. A
       non-blocking call that finds nothing ready gives the same code, not AUD_ERR_TRYAGAIN. */
    case EAGAIN: return AUD_ERR_TIMEDOUT;
#if EWOULDBLOCK != EAGAIN
    /* Where the two names have the same value, as on Linux, this label must be left out, because a
       switch cannot hold a duplicate case. */
    case EWOULDBLOCK: return AUD_ERR_TIMEDOUT;
#endif
    case ENOENT: return AUD_ERR_NOTFOUND;
    case ESRCH: return AUD_ERR_NOTFOUND;
    case EACCES: return AUD_ERR_ACCES;
    case EPERM: return AUD_ERR_ACCES;
    case EADDRINUSE: return AUD_ERR_ADDRINUSE;
    case EADDRNOTAVAIL: return AUD_ERR_ADDRNOTAVAIL;
    case EAFNOSUPPORT: return AUD_ERR_AFNOSUPPORT;
    case EALREADY: return AUD_ERR_ALREADY;
    case EBADF: return AUD_ERR_BADF;
    case ECONNABORTED: return AUD_ERR_CONNABORTED;
    case ECONNREFUSED: return AUD_ERR_CONNREFUSED;
    case ECONNRESET: return AUD_ERR_CONNRESET;
    case EDESTADDRREQ: return AUD_ERR_DESTADDRREQ;
    case EFAULT: return AUD_ERR_FAULT;
    case EHOSTUNREACH: return AUD_ERR_HOSTUNREACH;
    case EINPROGRESS: return AUD_ERR_INPROGRESS;
    case EISCONN: return AUD_ERR_ISCONN;
    case EMFILE: return AUD_ERR_MFILE;
    /* EMFILE is the limit of the process and ENFILE that of the whole system; callers see one code
       for both. */
    case ENFILE: return AUD_ERR_MFILE;
    case EMSGSIZE: return AUD_ERR_MSGSIZE;
    case ENETDOWN: return AUD_ERR_NETDOWN;
    case ENETRESET: return AUD_ERR_NETRESET;
    case ENETUNREACH: return AUD_ERR_NETUNREACH;
    case ENOBUFS: return AUD_ERR_NOBUFS;
    case ENODATA: return AUD_ERR_NODATA;
    case ENODEV: return AUD_ERR_NODEV;
    case ENXIO: return AUD_ERR_NODEV;
    case ENOPROTOOPT: return AUD_ERR_NOPROTOOPT;
    case ENOTCONN: return AUD_ERR_NOTCONN;
    case ENOTSOCK: return AUD_ERR_NOTSOCK;
    case EPROTONOSUPPORT: return AUD_ERR_PROTONOSUPPORT;
    case EPROTOTYPE: return AUD_ERR_PROTOTYPE;
    case ESHUTDOWN: return AUD_ERR_SHUTDOWN;
    /* EPIPE comes from writing to a connection that can no longer send, hence the same code as
       ESHUTDOWN. */
    case EPIPE: return AUD_ERR_SHUTDOWN;
    case ESOCKTNOSUPPORT: return AUD_ERR_SOCKTNOSUPPORT;
    case ERANGE: return AUD_ERR_RANGE;
    default: return AUD_ERR_SYSTEM;
    }
}

/* Use it straight after the failing call, since a library call in between may overwrite errno. If
   errno is 0 the result is AUD_SUCCESS, even when the caller knows that something failed. */
aud_error_t aud_error_last(void)
{
    return aud_error_from_errno(errno);
}
