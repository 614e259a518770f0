/*
 * Turns DNS-SD TXT record data into typed fields, with small hex, socket-set and string helpers
 * alongside. The two record parsers clear their output, step through length-prefixed entries with
 * one iterator and pass each known key's value to a reader for versions, numbers, ids, addresses
 * or text. A bit in the record's present mask is set once a value has been read. The via parser
 * looks its keys up by name instead and fails on the first one it cannot use.
 */
#include <dante/db_txt.h>

#include <ctype.h>
#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "dante_dnssd.h"

/* Borrows txt without copying, so the data must outlive the iterator. A null txt gets length 0 and
   reads as an empty record. */
void db_txt_iterator_init(db_txt_iterator_t *it, const void *txt, size_t length)
{
    it->next = (const uint8_t *)txt;
    it->remaining = txt ? length : 0;
}

/* Returns the entry's length, 0 at the end or at a zero-length entry, and -3 when an entry claims
   more bytes than are left. The iterator moves only on a positive result. entry->value points into
   entry->key, so the next call with the same entry overwrites both. */
int db_txt_next(db_txt_iterator_t *it, db_txt_entry_t *entry)
{
    if (it->remaining == 0)
        return 0;
    size_t len = it->next[0];
    if (len == 0)
        return 0;
    /* remaining is at least 1 here, so the subtraction cannot wrap. With 5 bytes left, 4 remain
       for content and a length of 5 is refused. */
    if (len > it->remaining - 1)
        return -3;
    memcpy(entry->key, it->next + 1, len);
    /* A length byte allows 255 characters, so key needs 256 bytes. This terminator also ends the
       value, which lies in the same buffer. */
    entry->key[len] = '\0';
    it->next += len + 1;
    it->remaining -= len + 1;
    char *eq = memchr(entry->key, '=', len);
    if (eq) {
        *eq = '\0';
        entry->value = eq + 1;
        /* For "mf=Acme" len is 7 and the value starts at index 3, so its length is 7 - 3 = 4. */
        entry->value_length = len - (size_t)(eq + 1 - entry->key);
    } else {
        entry->value = NULL;
        entry->value_length = 0;
    }
    return (int)len;
}

/* Unsigned decimal digits only, no sign; end set to the first other character. */
static int read_uint(const char *text, uint32_t max, uint32_t *value, const char **end)
{
    if (!isdigit((unsigned char)*text))
        return 0;
    uint64_t v = 0;
    while (isdigit((unsigned char)*text)) {
        v = v * 10 + (uint64_t)(*text - '0');
        /* Testing after each digit keeps v within 32 bits before the next multiplication, so a
           long run of digits cannot overflow. On failure value and end stay untouched. */
        if (v > max)
            return 0;
        ++text;
    }
    *value = (uint32_t)v;
    if (end)
        *end = text;
    return 1;
}

/* Null or empty text succeeds as 0.0.0, and missing parts stay 0. Only an unreadable first number
   fails: "4.2" gives 4.2.0, and "4.300.1" gives 4.0.0 because 300 exceeds 0xFF and stops the loop. */
int db_txt_read_version(const char *text, db_version_t *version)
{
    memset(version, 0, sizeof *version);
    if (!text || !*text)
        return 1;
    uint32_t parts[3] = {0, 0, 0};
    const uint32_t max[3] = {0xFF, 0xFF, 0xFFFF};
    const char *p = text;
    for (int i = 0; i < 3; ++i) {
        if (!read_uint(p, max[i], &parts[i], &p)) {
            if (i == 0)
                return 0;
            break;
        }
        if (*p != '.')
            break;
        ++p;
    }
    version->major = (uint8_t)parts[0];
    version->minor = (uint8_t)parts[1];
    version->patch = (uint16_t)parts[2];
    return 1;
}

/* The bytes are gathered in out first, so address keeps its old content when the call fails. */
int db_txt_read_ipv4(const char *text, uint8_t address[4])
{
    if (!text)
        return 0;
    const char *p = text;
    uint8_t out[4];
    for (int i = 0; i < 4; ++i) {
        uint32_t v;
        if (!read_uint(p, 255, &v, &p))
            return 0;
        out[i] = (uint8_t)v;
        if (i < 3) {
            if (*p != '.')
                return 0;
            ++p;
        }
    }
    memcpy(address, out, 4);
    return 1;
}

int db_txt_read_text(const char *text, char *out, size_t size)
{
    if (!size)
        return 0;
    aud_strlcpy(out, text ? text : "", size);
    return 1;
}

int db_txt_read_number(const char *text, int base, uint32_t max, uint32_t *value)
{
    /* strtoul itself skips leading blanks and accepts a sign, turning "-1" into a huge value, so
       such text is refused up front. */
    if (!text || !*text || *text == '-' || *text == '+' || isspace((unsigned char)*text))
        return 0;
    char *end = NULL;
    /* strtoul does not clear errno on success, so an old ERANGE would look like an overflow. */
    errno = 0;
    unsigned long v = strtoul(text, &end, base);
    if (end == text || *end != '\0')
        return 0;
    if (errno == ERANGE || v > max)
        return 0;
    *value = (uint32_t)v;
    return 1;
}

/* Null or empty text counts as a valid all-zero id, so a present bit does not prove that the id is
   non-zero. */
int db_txt_read_id(const char *text, dante_id64_t *id)
{
    if (!text || !*text) {
        memset(id, 0, sizeof *id);
        return 1;
    }
    return dante_id64_from_name(id, text) ? 1 : 0;
}

/* Unknown keys and keys without "=" are skipped, and an unreadable value adds no bit but does not
   fail the call. A malformed entry ends the loop just as the normal end does, so fields read
   before it are kept and the result is AUD_SUCCESS. */
aud_error_t db_txt_parse_routing(db_routing_txt_t *record, const void *txt, size_t length)
{
    if (!record || !txt)
        return AUD_ERR_INVALIDPARAMETER;
    memset(record, 0, sizeof *record);
    db_txt_iterator_t it;
    db_txt_entry_t e;
    db_txt_iterator_init(&it, txt, length);
    while (db_txt_next(&it, &e) > 0) {
        const char *k = e.key;
        const char *v = e.value;
        if (!v)
            continue;
        uint32_t bit = 0;
        if (!strcmp(k, "arcp_vers"))
            bit = db_txt_read_version(v, &record->arcp_version) ? DB_ROUTING_TXT_ARCP_VERS : 0;
        else if (!strcmp(k, "arcp_min"))
            bit = db_txt_read_version(v, &record->arcp_min_version) ? DB_ROUTING_TXT_ARCP_MIN : 0;
        else if (!strcmp(k, "router_vers"))
            bit = db_txt_read_version(v, &record->router_version) ? DB_ROUTING_TXT_ROUTER_VERS : 0;
        else if (!strcmp(k, "router_info"))
            bit = db_txt_read_text(v, record->router_info, sizeof record->router_info)
                      ? DB_ROUTING_TXT_ROUTER_INFO : 0;
        else if (!strcmp(k, "mf"))
            bit = db_txt_read_id(v, &record->manufacturer) ? DB_ROUTING_TXT_MF : 0;
        else if (!strcmp(k, "model"))
            bit = db_txt_read_id(v, &record->model) ? DB_ROUTING_TXT_MODEL : 0;
        else if (!strcmp(k, "router_debug"))
            bit = db_txt_read_text(v, record->router_debug, sizeof record->router_debug)
                      ? DB_ROUTING_TXT_ROUTER_DEBUG : 0;
        record->present |= bit;
    }
    return AUD_SUCCESS;
}

aud_error_t db_txt_parse_conmon(db_conmon_txt_t *record, const void *txt, size_t length)
{
    if (!record || !txt)
        return AUD_ERR_INVALIDPARAMETER;
    memset(record, 0, sizeof *record);
    db_txt_iterator_t it;
    db_txt_entry_t e;
    db_txt_iterator_init(&it, txt, length);
    while (db_txt_next(&it, &e) > 0) {
        const char *k = e.key;
        const char *v = e.value;
        if (!v)
            continue;
        uint32_t bit = 0;
        uint32_t n = 0;
        if (!strcmp(k, "cmcp_vers"))
            bit = db_txt_read_version(v, &record->cmcp_version) ? DB_CONMON_TXT_CMCP_VERS : 0;
        else if (!strcmp(k, "cmcp_min"))
            bit = db_txt_read_version(v, &record->cmcp_min_version) ? DB_CONMON_TXT_CMCP_MIN : 0;
        else if (!strcmp(k, "id")) {
            /* db_hex_decode pads short text with zeros and still reports 8 bytes, so the length
               needs its own test. */
            if (strlen(v) == 16 && db_hex_decode(v, record->device_id.data, 8) == 8)
                bit = DB_CONMON_TXT_ID;
            else if (!*v) {
                /* An empty id counts as present and zero. The last branch wipes what a failed
                   decode may have written and sets no bit. */
                memset(&record->device_id, 0, sizeof record->device_id);
                bit = DB_CONMON_TXT_ID;
            } else
                memset(&record->device_id, 0, sizeof record->device_id);
        } else if (!strcmp(k, "process")) {
            if (db_txt_read_number(v, 10, 0xFFFF, &n)) {
                record->process = (uint16_t)n;
                bit = DB_CONMON_TXT_PROCESS;
            }
        } else if (!strcmp(k, "vid"))
            bit = db_txt_read_id(v, &record->vendor_id) ? DB_CONMON_TXT_VID : 0;
        else if (!strcmp(k, "vba"))
            bit = db_txt_read_ipv4(v, record->vendor_broadcast) ? DB_CONMON_TXT_VBA : 0;
        else if (!strcmp(k, "mf"))
            bit = db_txt_read_id(v, &record->manufacturer) ? DB_CONMON_TXT_MF : 0;
        else if (!strcmp(k, "model"))
            bit = db_txt_read_id(v, &record->model) ? DB_CONMON_TXT_MODEL : 0;
        else if (!strcmp(k, "server_vers"))
            bit = db_txt_read_version(v, &record->server_version) ? DB_CONMON_TXT_SERVER_VERS : 0;
        else if (!strcmp(k, "channels")) {
            /* Channels are hexadecimal, unlike process: "10" reads as 16. */
            if (db_txt_read_number(v, 16, 0xFFFFFFFFu, &n)) {
                record->channels = n;
                bit = DB_CONMON_TXT_CHANNELS;
            }
        }
        record->present |= bit;
    }
    return AUD_SUCCESS;
}

/* The value of key as terminated text in buf; null when absent or without "=". */
static const char *txt_value(const void *txt, uint16_t length, const char *key, char *buf,
                             size_t size)
{
    uint8_t len = 0;
    const void *v = TXTRecordGetValuePtr(length, txt, key, &len);
    if (!v)
        return NULL;
    /* A value has at most 255 bytes, so a 256-byte buffer holds it whole, while the 64-byte
       version buffer keeps the first 63. */
    size_t n = len < size - 1 ? len : size - 1;
    memcpy(buf, v, n);
    buf[n] = '\0';
    return buf;
}

/* All four keys must be present and readable. Outputs are filled as the checks go along, so after
   an error some may already be written. */
aud_error_t parse_via_txt_record(aud_env_t *env, const char *name, const void *txt, uint16_t length,
                                 dante_id64_process_t *id_and_process, db_version_t *min_version,
                                 db_version_t *current_version)
{
    static const char fn[] = "parse_via_txt_record";
    aud_log_t *log = env ? aud_env_get_log(env) : NULL;
    char buf[256];
    const char *v = txt_value(txt, length, "id", buf, sizeof buf);
    if (!v || strlen(v) != 16) {
        aud_log_printf(log, AUD_LOG_ERROR,
                       "%s: Resolve Error: txt record 'id' field missing or empty for via device \"%s\"\n",
                       fn, name);
        return AUD_ERR_INVALIDDATA;
    }
    if (db_hex_decode(v, id_and_process->id.data, 8) != 8) {
        aud_log_printf(log, AUD_LOG_ERROR,
                       "%s: Resolve Error: txt record 'id' field has insufficient data for via device \"%s\"\n",
                       fn, name);
        return AUD_ERR_INVALIDDATA;
    }
    /* This overwrites buf, so the id has to be decoded before it. */
    v = txt_value(txt, length, "process", buf, sizeof buf);
    uint32_t n = 0;
    if (!v || !*v || !db_txt_read_number(v, 10, 0xFFFF, &n)) {
        aud_log_printf(log, AUD_LOG_ERROR,
                       "%s: Resolve Error: txt record 'process' field missing or empty for via device \"%s\"\n",
                       fn, name);
        return AUD_ERR_INVALIDDATA;
    }
    id_and_process->process = (uint16_t)n;
    char vers[64];
    v = txt_value(txt, length, "vers_min", vers, sizeof vers);
    /* Empty text is refused here because db_txt_read_version would accept it as 0.0.0. */
    if (!v || !*v) {
        aud_log_printf(log, AUD_LOG_ERROR,
                       "%s: Resolve Error: txt record 'vers_min' field missing or empty for via device \"%s\"\n",
                       fn, name);
        return AUD_ERR_INVALIDDATA;
    }
    if (!db_txt_read_version(v, min_version)) {
        aud_log_printf(log, AUD_LOG_ERROR,
                       "%s: Resolve Error: txt record 'vers_min' has invalid data for via device \"%s\"\n",
                       fn, name);
        return AUD_ERR_INVALIDDATA;
    }
    v = txt_value(txt, length, "vers_curr", vers, sizeof vers);
    if (!v || !*v) {
        aud_log_printf(log, AUD_LOG_ERROR,
                       "%s: Resolve Error: txt record 'vcp_curr' field missing or empty for via device \"%s\"\n",
                       fn, name);
        return AUD_ERR_INVALIDDATA;
    }
    if (!db_txt_read_version(v, current_version)) {
        aud_log_printf(log, AUD_LOG_ERROR,
                       "%s: Resolve Error: txt record 'vcp_curr' has invalid data for via device \"%s\"\n",
                       fn, name);
        return AUD_ERR_INVALIDDATA;
    }
    return AUD_SUCCESS;
}

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/* Returns n, or the number of whole bytes before the first bad character. Text that ends early is
   no error: an odd last digit becomes the high half and the rest is zeroed, so "abc" with n = 4
   gives AB C0 00 00 and returns 4, while "12g4" returns 1. */
size_t db_hex_decode(const char *text, uint8_t *buffer, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (!*text) {
            memset(buffer + i, 0, n - i);
            return n;
        }
        int hi = hex_digit(*text++);
        if (hi < 0)
            return i;
        int lo = 0;
        if (*text) {
            lo = hex_digit(*text++);
            if (lo < 0)
                return i;
        }
        buffer[i] = (uint8_t)(hi << 4 | lo);
    }
    return n;
}

/* Stricter than db_hex_decode: each byte needs two digits, and short text returns the count so
   far, leaving the rest of buffer untouched. "00:1A" with n = 6 returns 2. */
size_t db_hex_decode_separated(const char *text, uint8_t *buffer, size_t n, char separator)
{
    for (size_t i = 0; i < n; ++i) {
        int hi = hex_digit(text[0]);
        /* text[1] is read only once text[0] proved to be a digit, so the read cannot pass the
           terminator. */
        int lo = hi < 0 ? -1 : hex_digit(text[1]);
        if (hi < 0 || lo < 0)
            return i;
        buffer[i] = (uint8_t)(hi << 4 | lo);
        text += 2;
        if (i + 1 < n) {
            if (*text != separator)
                return i + 1;
            ++text;
        }
    }
    return n;
}

/* Drops the middle two bytes: 02 11 22 FF FE 33 44 55 becomes 02 11 22 33 44 55, with the first
   byte unchanged. mac is written in either case; the result tells whether the middle was FF FE. */
int db_eui64_to_mac(uint8_t mac[6], const uint8_t eui64[8])
{
    memcpy(mac, eui64, 3);
    memcpy(mac + 3, eui64 + 5, 3);
    return eui64[3] == 0xFF && eui64[4] == 0xFE;
}

/* count rises only when the socket was really added, so a duplicate, a full set or a failed add
   leaves it alone. */
void dante_sockets_add_read(dante_sockets_t *set, aud_socket_t sock)
{
    if (!set || aud_socket_set_contains(&set->read_fds, sock))
        return;
    if (set->read_fds.count >= 1024)
        return;
    if (aud_socket_set_add(&set->read_fds, sock) == AUD_SUCCESS)
        set->count++;
}

/* Appends to the text already in buffer; the argument list must end with a null char pointer.
   Returns the length the whole text would have, so a result of size or more means it was cut. A
   null buffer, or one with no terminator within size, returns 0. */
size_t db_strjoin(char *buffer, size_t size, ...)
{
    size_t used = buffer ? strnlen(buffer, size) : size;
    if (used >= size)
        return 0;
    size_t total = used;
    va_list ap;
    va_start(ap, size);
    const char *s;
    while ((s = va_arg(ap, const char *)) != NULL) {
        size_t len = strlen(s);
        if (used + 1 < size) {
            /* One byte stays reserved for the terminator. With size 8 and "ab" in place, "cdef"
               fits whole, then room is 1 and "gh" adds just "g", while total reaches 8. */
            size_t room = size - 1 - used;
            size_t n = len < room ? len : room;
            memcpy(buffer + used, s, n);
            used += n;
            buffer[used] = '\0';
        }
        total += len;
    }
    va_end(ap);
    return total;
}
