/* Result codes of the Dante control library. */
#ifndef DANTE_AUD_ERROR_H
#define DANTE_AUD_ERROR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t aud_error_t;
typedef int aud_bool_t;

#define AUD_TRUE 1
#define AUD_FALSE 0

enum {
    AUD_SUCCESS = 0,
    AUD_ERR_DONE = 1,
    AUD_ERR_SYSTEM = 2,
    AUD_ERR_INVALIDPARAMETER = 3,
    AUD_ERR_INVALIDDATA = 4,
    AUD_ERR_INVALIDSTATE = 5,
    AUD_ERR_NOMEMORY = 6,
    AUD_ERR_INTERRUPTED = 7,
    AUD_ERR_TRUNCATED = 8,
    AUD_ERR_NOTSUPPORTED = 9,
    AUD_ERR_TIMEDOUT = 10,
    AUD_ERR_NOTFOUND = 11,
    AUD_ERR_DNSSDFAIL = 12,
    AUD_ERR_RANGE = 13,
    AUD_ERR_POLICY = 14,
    AUD_ERR_VERSION = 15,
    AUD_ERR_ACCES = 16,
    AUD_ERR_ADDRINUSE = 17,
    AUD_ERR_ADDRNOTAVAIL = 18,
    AUD_ERR_AFNOSUPPORT = 19,
    AUD_ERR_ALREADY = 20,
    AUD_ERR_BADF = 21,
    AUD_ERR_CONNABORTED = 22,
    AUD_ERR_CONNREFUSED = 23,
    AUD_ERR_CONNRESET = 24,
    AUD_ERR_DESTADDRREQ = 25,
    AUD_ERR_FAULT = 26,
    AUD_ERR_HOSTUNREACH = 27,
    AUD_ERR_INPROGRESS = 28,
    AUD_ERR_ISCONN = 29,
    AUD_ERR_MFILE = 30,
    AUD_ERR_MSGSIZE = 31,
    AUD_ERR_NETDOWN = 32,
    AUD_ERR_NETRESET = 33,
    AUD_ERR_NETUNREACH = 34,
    AUD_ERR_NOBUFS = 35,
    AUD_ERR_NODATA = 36,
    AUD_ERR_NODEV = 37,
    AUD_ERR_NOPROTOOPT = 38,
    AUD_ERR_NORECOVERY = 39,
    AUD_ERR_NOTCONN = 40,
    AUD_ERR_NOTINITIALISED = 41,
    AUD_ERR_NOTSOCK = 42,
    AUD_ERR_PROTONOSUPPORT = 43,
    AUD_ERR_PROTOTYPE = 44,
    AUD_ERR_SHUTDOWN = 45,
    AUD_ERR_SOCKTNOSUPPORT = 46,
    AUD_ERR_TRYAGAIN = 47,
    AUD_ERR_NOTRUNNING = 48
};

/* Size of the text buffer aud_error_message fills. */
#define AUD_ERROR_MESSAGE_SIZE 513

/* Null for a code outside the table. */
const char *aud_error_get_description(aud_error_t code);
const char *aud_error_get_name(aud_error_t code);

/* buffer holds AUD_ERROR_MESSAGE_SIZE bytes; returns buffer. */
char *aud_error_message(aud_error_t code, char *buffer);

/* The system's text for an error number, in one static buffer shared by all callers. */
const char *aud_system_error_text(uint32_t number);

/* Maps a Win32/HRESULT error number (as the wire and older callers carry them). */
aud_error_t aud_error_from_system(uint32_t number);

/* Maps a POSIX errno value to the same library codes. */
aud_error_t aud_error_from_errno(int err);

/* The mapped code of the calling thread's last errno. */
aud_error_t aud_error_last(void);

#ifdef __cplusplus
}
#endif

#endif
