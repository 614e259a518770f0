/*
 * Decodes a big-endian upgrade-status body into a plain struct and gives names to its error codes.
 * The decoder moves through fixed offsets, checking the length before each read and storing a
 * field as soon as it is known to be there. The protocol word decides whether there are flags to
 * read, and the flags decide which optional fields follow.
 */
#include "conmon_dante_upgrade.h"

#include <cstring>

namespace {

// A body with a lower protocol word yields its state and nothing else.
constexpr uint16_t FirstFlaggedProtocol = 0x0709;
constexpr uint32_t FlagLastError = 0x0002;
constexpr uint32_t FlagProgress = 0x0004;
constexpr uint32_t FlagFirst = 0x0020;
constexpr uint32_t FlagSecond = 0x0040;

// Assembles the value byte by byte, so the pointer needs no alignment and the host byte order does
// not matter: 07 09 gives 0x0709. It checks no length; the caller must.
uint16_t word16(const uint8_t *p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

uint32_t word32(const uint8_t *p)
{
    // The casts come before the shifts because a byte promotes to signed int, where a top byte of
    // 0x80 or more shifted by 24 would overflow.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

} // namespace

aud_error_t conmon_dante_upgrade_status_decode(
    const uint8_t *body, unsigned length, conmon_dante_upgrade_status_t *out)
{
    if (!body || !out)
        return AUD_ERR_INVALIDPARAMETER;
    // Cleared ahead of the length checks, so a field that is not announced or not reached reads as
    // zero.
    std::memset(out, 0, sizeof *out);
    // The state occupies bytes 8 and 9.
    if (length < 10)
        return AUD_ERR_TRUNCATED;
    out->state = word16(body + 8);
    if (word16(body) < FirstFlaggedProtocol)
        return AUD_SUCCESS;
    // The flags end at byte 15. The state is already stored, so a caller can still use it after
    // this error.
    if (length < 16)
        return AUD_ERR_TRUNCATED;
    const uint32_t flags = word32(body + 12);
    if (flags & FlagLastError)
        out->last_error = word16(body + 10);
    // Offsets stay fixed whichever flags are set. Flags of 0x0006 give an error and progress and
    // need 24 bytes; 0x0040 alone still needs 44.
    if (flags & FlagProgress) {
        if (length < 24)
            return AUD_ERR_TRUNCATED;
        out->progress_done = word32(body + 16);
        // The total is passed on as sent and may be zero, so test it before dividing.
        out->progress_total = word32(body + 20);
    }
    if (flags & FlagFirst) {
        if (length < 36)
            return AUD_ERR_TRUNCATED;
        std::memcpy(out->first, body + 28, 8);
    }
    if (flags & FlagSecond) {
        if (length < 44)
            return AUD_ERR_TRUNCATED;
        std::memcpy(out->second, body + 36, 8);
    }
    return AUD_SUCCESS;
}

QString conmon_dante_upgrade_error_name(uint16_t code)
{
    switch (code) {
    case 0x000:
        return QStringLiteral("none");
    case 0x101:
        return QStringLiteral("device code mismatch");
    case 0x102:
        return QStringLiteral("manufacturer ID mismatch");
    case 0x103:
        return QStringLiteral("model ID mismatch");
    case 0x111:
        return QStringLiteral("file malformed");
    case 0x112:
        return QStringLiteral("bad CRC");
    case 0x113:
        return QStringLiteral("DNT version unsupported");
    case 0x121:
        return QStringLiteral("unsupported options");
    case 0x200:
        return QStringLiteral("flash error");
    case 0x201:
        return QStringLiteral("flash access failed");
    case 0x300:
        return QStringLiteral("download error");
    case 0x301:
        return QStringLiteral("unknown file");
    case 0x302:
        return QStringLiteral("file permission denied");
    case 0x303:
        return QStringLiteral("no such server");
    case 0x304:
        return QStringLiteral("server access failed");
    case 0x305:
        return QStringLiteral("server timeout");
    case 0x306:
        return QStringLiteral("unsupported protocol");
    case 0x307:
        return QStringLiteral("filename too long");
    case 0x308:
        return QStringLiteral("unknown error");
    case 0x309:
        return QStringLiteral("illegal operation");
    case 0x30a:
        return QStringLiteral("unknown transfer id");
    case 0x30b:
        return QStringLiteral("malloc error on device");
    case 0x30c:
        return QStringLiteral("flash partition image version unsupported");
    case 0x30d:
        return QStringLiteral("permission denied");
    case 0x30e:
        return QStringLiteral("upgrade already in progress");
    case 0x30f:
        return QStringLiteral("reboot required before starting upgrade");
    // Code 0 has the name "none", so an empty string means an unlisted code, not the absence of an
    // error.
    default:
        return QString();
    }
}
