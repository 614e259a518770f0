/*
 * Parses an SDP session description into a fixed-size record and keeps that record on the heap
 * beside an unmodified copy of the text. sdp_parse takes lines from sdp_next_line, walks a table
 * of the expected line order and passes each value to the row's handler, with parser_t as shared
 * state. Session-level lines write into media[0], so the first m= section starts from them as
 * defaults. A handler's error code decides whether its line is passed over, its section is skipped
 * or the parse fails. Group ids must be read before the m= lines, because they decide whether a
 * second section is accepted.
 */
#include <dante/sdp.h>

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <dante/aud_util.h>
#include <dante/db_txt.h>

#define MAX_TOKENS 10
#define TOKEN_TEXT 128

/* Tokens of one value. The item pointers refer into text, so a copied struct would still point at
   the original and no token outlives this object. */
typedef struct tokens {
    char text[TOKEN_TEXT];
    char *item[MAX_TOKENS];
    int count;
} tokens_t;

/* Splits a copy of text at any character of seps; TRUNCATED when it does not fit. */
static aud_error_t split(tokens_t *t, const char *text, const char *seps)
{
    t->count = 0;
    /* Leaves room for the terminator: 127 characters fit, 128 do not. */
    if (strlen(text) >= TOKEN_TEXT)
        return AUD_ERR_TRUNCATED;
    strcpy(t->text, text);
    char *p = t->text;
    for (;;) {
        /* A run of separators is skipped as one, so no token is empty and a blank text gives count
           0 with success. The *p test comes first because strchr also finds the terminating zero. */
        while (*p && strchr(seps, *p))
            ++p;
        if (!*p)
            return AUD_SUCCESS;
        /* An eleventh token fails the whole split, although the first ten are already stored. */
        if (t->count == MAX_TOKENS)
            return AUD_ERR_TRUNCATED;
        t->item[t->count++] = p;
        while (*p && !strchr(seps, *p))
            ++p;
        if (*p)
            *p++ = '\0';
    }
}

static const char blanks[] = " \t";

/* Whole text as an unsigned decimal number no greater than max. */
static int number(const char *text, uint64_t max, uint64_t *value)
{
    /* Refuses an empty text, a sign and a leading blank. */
    if (!isdigit((unsigned char)*text))
        return 0;
    uint64_t v = 0;
    for (; *text; ++text) {
        if (!isdigit((unsigned char)*text))
            return 0;
        unsigned d = (unsigned)(*text - '0');
        /* Tested before multiplying, because v * 10 + d could wrap around. With max at UINT64_MAX
           the comparison below could not notice that. */
        if (v > (UINT64_MAX - d) / 10)
            return 0;
        v = v * 10 + d;
        if (v > max)
            return 0;
    }
    *value = v;
    return 1;
}

/* Leading unsigned decimal number; end is set past it. */
static int leading_number(const char *text, uint32_t *value, const char **end)
{
    if (!isdigit((unsigned char)*text))
        return 0;
    uint64_t v = 0;
    while (isdigit((unsigned char)*text)) {
        v = v * 10 + (uint64_t)(*text++ - '0');
        /* Checked after each digit, so v never exceeds UINT32_MAX * 10 + 9 and the 64-bit sum
           cannot overflow. */
        if (v > UINT32_MAX)
            return 0;
    }
    *value = (uint32_t)v;
    *end = text;
    return 1;
}

/* Cuts out the next "x=value" line by writing a zero over its line end, so the text must be
   writable and must outlive line->value. The position moves only on success; a malformed line is
   reported again on the next call. */
int sdp_next_line(sdp_line_reader_t *reader, sdp_line_t *line)
{
    size_t pos = reader->position;
    size_t len = reader->length;
    if (pos >= len)
        return SDP_LINE_END;
    char *t = reader->text;
    /* At least one character must follow the '=', if only the line end of an empty value. */
    if (pos + 2 >= len || !isalpha((unsigned char)t[pos]) || t[pos + 1] != '=')
        return SDP_LINE_MALFORMED;
    size_t start = pos + 2;
    size_t end = start;
    while (end < len && t[end] != '\r' && t[end] != '\n')
        ++end;
    /* A last line without CR or LF is malformed: the terminator would have to go beyond the given
       length. */
    if (end == len)
        return SDP_LINE_MALFORMED;
    line->type = t[pos];
    line->value = t + start;
    line->value_length = end - start;
    t[end++] = '\0';
    /* Accepts CRLF, a lone CR or LF, and blank lines in between. For "v=0\r\no=" the value is one
       character long and the position moves from 0 to 5. */
    while (end < len && (t[end] == '\r' || t[end] == '\n'))
        ++end;
    reader->position = end;
    reader->line_count++;
    return SDP_LINE_OK;
}

aud_bool_t aud_ipv4_is_multicast(uint32_t address)
{
    /* The address is in network byte order, so the first byte in memory is the leading octet on
       any host. Octets 224 to 239 match: 239 is 0xEF, and 0xEF & 0xF0 is 0xE0. */
    const uint8_t *b = (const uint8_t *)&address;
    return (b[0] & 0xF0) == 0xE0;
}

typedef struct parser {
    sdp_session_t *s;
    sdp_media_t *current; /* media[0] before the first m= line */
    int in_media;
    int sections; /* m= lines seen */
} parser_t;

/* Any other network or address type gives NOTSUPPORTED, which sdp_parse tolerates on o= and c=
   lines, so an IPv6 line is passed over without failing the description. */
static aud_error_t check_in_ip4(const char *net, const char *addr)
{
    if (strcmp(net, "IN") || strcmp(addr, "IP4"))
        return AUD_ERR_NOTSUPPORTED;
    return AUD_SUCCESS;
}

/* Expects exactly "user id version IN IP4 address". The session is written after every check has
   passed, so a refused line leaves no partial origin. */
static aud_error_t on_origin(parser_t *p, char *value)
{
    tokens_t t;
    aud_error_t e = split(&t, value, blanks);
    if (e)
        return e;
    if (t.count != 6)
        return AUD_ERR_INVALIDDATA;
    if ((e = check_in_ip4(t.item[3], t.item[4])))
        return e;
    uint32_t address;
    uint64_t id, version;
    if (aud_inet_addr_parse(t.item[5], &address) || !number(t.item[1], UINT64_MAX, &id)
        || !number(t.item[2], UINT64_MAX, &version))
        return AUD_ERR_INVALIDDATA;
    sdp_session_t *s = p->s;
    s->origin_family = 2;
    s->origin_address = address;
    s->session_id = id;
    s->session_version = version;
    aud_strlcpy(s->origin_user, t.item[0], sizeof s->origin_user);
    s->flags |= SDP_SESSION_ORIGIN;
    return AUD_SUCCESS;
}

/* An empty value is INVALIDDATA, which ends the parse. One that does not fit is TRUNCATED, which
   sdp_parse tolerates, and the field keeps its old content. */
static aud_error_t copy_text(char *field, size_t size, const char *value)
{
    size_t len = strlen(value);
    if (!len)
        return AUD_ERR_INVALIDDATA;
    if (len >= size)
        return AUD_ERR_TRUNCATED;
    memcpy(field, value, len + 1);
    return AUD_SUCCESS;
}

static aud_error_t on_session_name(parser_t *p, char *value)
{
    return copy_text(p->s->name, sizeof p->s->name, value);
}

static aud_error_t on_session_info(parser_t *p, char *value)
{
    return copy_text(p->s->info, sizeof p->s->info, value);
}

static aud_error_t on_title(parser_t *p, char *value)
{
    return copy_text(p->current->title, sizeof p->current->title, value);
}

/* Reads "IN IP4 address[/ttl[/count]]". A suffix of "/32/2" gives ttl 32 and two addresses;
   without a suffix the ttl is 0 and the count 1. */
static aud_error_t on_connection(parser_t *p, char *value)
{
    tokens_t t, parts;
    aud_error_t e = split(&t, value, blanks);
    if (e)
        return e;
    if (t.count != 3)
        return AUD_ERR_INVALIDDATA;
    if ((e = check_in_ip4(t.item[0], t.item[1])))
        return e;
    if ((e = split(&parts, t.item[2], "/")))
        return e;
    if (parts.count < 1 || parts.count > 3)
        return AUD_ERR_INVALIDDATA;
    uint32_t address;
    uint64_t ttl = 0, count = 1;
    if (aud_inet_addr_parse(parts.item[0], &address))
        return AUD_ERR_INVALIDDATA;
    if (parts.count > 1 && !number(parts.item[1], 255, &ttl))
        return AUD_ERR_INVALIDDATA;
    if (parts.count > 2 && !number(parts.item[2], 255, &count))
        return AUD_ERR_INVALIDDATA;
    /* Before the first accepted m= line this is media[0], so a session-level connection becomes a
       default for the media. The flag records at which level it was given. */
    sdp_media_t *m = p->current;
    m->address = address;
    m->ttl = (uint8_t)ttl;
    m->num_addresses = (uint8_t)count;
    if (p->in_media)
        m->flags |= SDP_MEDIA_CONNECTION;
    else
        p->s->flags |= SDP_SESSION_CONNECTION;
    return AUD_SUCCESS;
}

static aud_error_t on_time(parser_t *p, char *value)
{
    /* The first valid t= line sets the flag. ALREADY on a later one is not fatal and merely drops
       that time group. */
    if (p->s->flags & SDP_SESSION_TIME)
        return AUD_ERR_ALREADY;
    uint32_t v;
    const char *end;
    /* Checks that the value starts with a number; the times themselves are not stored. */
    if (!leading_number(value, &v, &end))
        return AUD_ERR_INVALIDDATA;
    p->s->flags |= SDP_SESSION_TIME;
    return AUD_SUCCESS;
}

static aud_error_t on_media(parser_t *p, char *value)
{
    sdp_session_t *s = p->s;
    /* Counted before any check, so a rejected section still uses up an index and on_mid can pair
       later sections with the right group id. */
    int index = p->sections++;
    /* Copies the session-level defaults to the second entry now, before the first section writes
       its own values over media[0]. */
    if (index == 0 && s->num_group_ids >= 1)
        s->media[1] = s->media[0];
    tokens_t t, parts;
    aud_error_t e = split(&t, value, blanks);
    if (e)
        return e;
    if (t.count < 4)
        return AUD_ERR_INVALIDDATA;
    if (strcmp(t.item[0], "audio") || strcmp(t.item[2], "RTP/AVP"))
        return AUD_ERR_NOTSUPPORTED;
    /* A second section is accepted only when a=group named at least two ids. NOMEMORY makes
       sdp_parse skip the section, not fail. */
    if (index >= SDP_MAX_MEDIA || (index == 1 && s->num_group_ids < 2))
        return AUD_ERR_NOMEMORY;
    if ((e = split(&parts, t.item[1], "/")))
        return e;
    uint64_t port, count = 1, payload;
    if (parts.count < 1 || parts.count > 2 || !number(parts.item[0], 65535, &port)
        || (parts.count == 2 && !number(parts.item[1], 65535, &count))
        || !number(t.item[3], 255, &payload))
        return AUD_ERR_INVALIDDATA;
    /* From here on the section's lines go to this entry. A rejected m= line never gets this far,
       so current still points at the earlier entry. */
    sdp_media_t *m = &s->media[index];
    p->current = m;
    p->in_media = 1;
    m->port = (uint16_t)port;
    m->num_ports = (uint16_t)count;
    m->payload_type = (uint8_t)payload;
    /* A session-level c= line with a count of 0 could have replaced the default of 1. */
    if (!m->num_addresses)
        m->num_addresses = 1;
    s->num_media = (uint8_t)(index + 1);
    s->flags |= SDP_SESSION_MEDIA;
    return AUD_SUCCESS;
}

/* Values that do not have the L<bits> form are passed over with success but without setting
   SDP_MEDIA_RTPMAP, so the flag tells whether the format fields are valid. "97 L24/48000/2" gives
   24 bits, 48000 and 2 channels, provided the m= line named payload 97. */
static aud_error_t on_rtpmap(parser_t *p, const char *value)
{
    if (!p->in_media)
        return AUD_ERR_INVALIDDATA;
    sdp_media_t *m = p->current;
    if (m->flags & SDP_MEDIA_RTPMAP)
        return AUD_ERR_ALREADY;
    uint32_t payload, bits, rate, channels = 1;
    const char *q;
    /* "<payload> L<bits>/<rate>[/<channels>]"; a missing count means one channel */
    if (!leading_number(value, &payload, &q) || *q != ' ')
        return AUD_SUCCESS;
    while (*q == ' ')
        ++q;
    if (*q++ != 'L' || !leading_number(q, &bits, &q) || *q++ != '/' || !leading_number(q, &rate, &q))
        return AUD_SUCCESS;
    if (*q == '/') {
        if (!leading_number(q + 1, &channels, &q) || channels == 0 || channels > 0xFFFF)
            return AUD_SUCCESS;
    }
    if (payload != m->payload_type || (bits != 16 && bits != 24 && bits != 32))
        return AUD_ERR_NOTSUPPORTED;
    m->bits = (uint16_t)bits;
    m->sample_rate = rate;
    m->channels = (uint16_t)channels;
    m->flags |= SDP_MEDIA_RTPMAP;
    return AUD_SUCCESS;
}

static aud_error_t on_ptime(parser_t *p, const char *value)
{
    if (!p->in_media)
        return AUD_ERR_INVALIDDATA;
    sdp_media_t *m = p->current;
    if (m->flags & SDP_MEDIA_PTIME)
        return AUD_ERR_ALREADY;
    uint32_t ms;
    const char *q;
    /* Leaves room for the fraction: the largest ms accepted is 4294966, and 4294966 * 1000 + 1000
       still fits in 32 bits. */
    if (!leading_number(value, &ms, &q) || ms > UINT32_MAX / 1000 - 1)
        return AUD_ERR_INVALIDDATA;
    uint32_t us = 0;
    if (*q == '.') {
        ++q;
        /* digits of a millisecond; the fourth rounds */
        uint32_t scale = 100;
        /* "0.125" adds 100, 20 and 5. In "1.0009" the fourth digit rounds up and gives 1001;
           "0.9996" carries cleanly to 1000. */
        for (; isdigit((unsigned char)*q) && scale; ++q, scale /= 10)
            us += (uint32_t)(*q - '0') * scale;
        if (isdigit((unsigned char)*q) && *q >= '5')
            ++us;
    }
    m->ptime_us = ms * 1000 + us;
    m->flags |= SDP_MEDIA_PTIME;
    return AUD_SUCCESS;
}

/* Takes "IEEE1588-2008:<EUI-64>[:<domain>]" with the "ptp=" already removed. It writes to current,
   so a session-level clock is inherited by the first section and its duplicate. */
static aud_error_t on_refclk(parser_t *p, const char *value)
{
    tokens_t t;
    aud_error_t e = split(&t, value, ":");
    if (e)
        return e;
    if (t.count < 1)
        return AUD_ERR_INVALIDDATA;
    if (strcmp(t.item[0], "IEEE1588-2008"))
        return AUD_ERR_NOTSUPPORTED;
    if (t.count < 2)
        return AUD_ERR_INVALIDDATA;
    uint8_t eui[8];
    if (db_hex_decode_separated(t.item[1], eui, 8, '-') != 8)
        return AUD_ERR_INVALIDDATA;
    uint8_t mac[6];
    if (!db_eui64_to_mac(mac, eui))
        return AUD_ERR_NOTSUPPORTED;
    sdp_media_t *m = p->current;
    memcpy(m->ptp_gmid, mac, 6);
    /* Cleared first, so that a media clock without a domain does not keep the one inherited from
       the session. */
    m->ptp_domain[0] = '\0';
    if (t.count > 2) {
        const char *d = t.item[2];
        if (!strncmp(d, "domain-nmbr=", 12) || !strncmp(d, "domain-name=", 12))
            d += 12;
        aud_strlcpy(m->ptp_domain, d, sizeof m->ptp_domain);
    }
    m->flags |= SDP_MEDIA_PTP_CLOCK;
    return AUD_SUCCESS;
}

/* Stores the ids of a DUP group in order; ids beyond SDP_MAX_MEDIA are dropped. "DUP 1 2" lets
   on_media accept two sections. */
static aud_error_t on_group(parser_t *p, const char *value)
{
    if (p->in_media)
        return AUD_ERR_INVALIDDATA;
    tokens_t t;
    aud_error_t e = split(&t, value, blanks);
    if (e)
        return e;
    if (t.count < 1 || strcmp(t.item[0], "DUP"))
        return AUD_ERR_NOTSUPPORTED;
    if (t.count < 2)
        return AUD_ERR_INVALIDDATA;
    sdp_session_t *s = p->s;
    s->num_group_ids = 0;
    for (int i = 1; i < t.count && s->num_group_ids < SDP_MAX_MEDIA; ++i)
        aud_strlcpy(s->group_ids[s->num_group_ids++], t.item[i], sizeof s->group_ids[0]);
    s->flags |= SDP_SESSION_GROUP;
    return AUD_SUCCESS;
}

static aud_error_t on_mid(parser_t *p, const char *value)
{
    sdp_session_t *s = p->s;
    if (!p->in_media)
        return AUD_ERR_INVALIDDATA;
    if (!(s->flags & SDP_SESSION_GROUP))
        return AUD_ERR_NOTSUPPORTED;
    int index = p->sections - 1;
    if (index < 0 || index >= SDP_MAX_MEDIA)
        return AUD_ERR_NOMEMORY;
    /* The ids must appear in the order of the group line: with "DUP 1 2" the first section needs
       mid 1. A mismatch is INVALIDDATA and fails the whole parse. */
    if (index >= s->num_group_ids || strcmp(value, s->group_ids[index]))
        return AUD_ERR_INVALIDDATA;
    p->current->flags |= SDP_MEDIA_MID;
    return AUD_SUCCESS;
}

static aud_error_t on_attribute(parser_t *p, char *value)
{
    char *colon = strchr(value, ':');
    const char *rest = colon ? colon + 1 : NULL;
    size_t name_len = colon ? (size_t)(colon - value) : strlen(value);
/* Compares the length first, so neither a prefix nor a longer name matches. */
#define IS(n) (name_len == sizeof(n) - 1 && !strncmp(value, n, name_len))
    if (IS("keywds")) {
        if (!rest)
            return AUD_ERR_INVALIDDATA;
        tokens_t t;
        aud_error_t e = split(&t, rest, blanks);
        if (e)
            return e;
        for (int i = 0; i < t.count; ++i)
            if (!strcmp(t.item[i], "Dante"))
                p->s->dante_keyword = 1;
        return AUD_SUCCESS;
    }
    if (!colon) {
        uint32_t direction = IS("sendonly")   ? SDP_DIRECTION_SENDONLY
                             : IS("recvonly") ? SDP_DIRECTION_RECVONLY
                             : IS("sendrecv") ? SDP_DIRECTION_SENDRECV
                                              : SDP_DIRECTION_NONE;
        if (direction != SDP_DIRECTION_NONE) {
            p->current->direction = direction;
            return AUD_SUCCESS;
        }
        /* Gives the handlers below an empty text instead of NULL when the attribute has no value. */
        rest = "";
    }
    if (IS("rtpmap"))
        return on_rtpmap(p, rest);
    if (IS("ptime"))
        return on_ptime(p, rest);
    if (IS("ts-refclk")) {
        if (strncmp(rest, "ptp=", 4))
            return AUD_ERR_NOTSUPPORTED;
        return on_refclk(p, rest + 4);
    }
    if (IS("mediaclk")) {
        uint32_t offset;
        const char *q;
        if (strncmp(rest, "direct=", 7) || !leading_number(rest + 7, &offset, &q))
            return AUD_ERR_INVALIDDATA;
        p->current->mediaclk_offset = offset;
        p->current->flags |= SDP_MEDIA_MEDIACLK;
        return AUD_SUCCESS;
    }
    if (IS("group"))
        return on_group(p, rest);
    if (IS("mid"))
        return on_mid(p, rest);
#undef IS
    /* Unknown attributes end here; sdp_parse ignores this code for a= lines. */
    return AUD_ERR_NOTSUPPORTED;
}

typedef aud_error_t (*handler_fn)(parser_t *p, char *value);

#define ROW_REQUIRED 0x2
#define ROW_REPEAT 0x4
#define ROW_GROUP_START 0x8
#define ROW_IN_GROUP 0x10

/* One step of the expected line order. A NULL handler means the line is accepted in its place and
   its value ignored. */
typedef struct row {
    char letter;
    const char *name;
    handler_fn handler;
    uint32_t flags;
} row_t;

/* The order of the rows is the grammar. Letters such as 'c' and 'a' occur several times, once per
   place where they are allowed, and the rows of a group must directly follow its start row. */
static const row_t rows[] = {
    {'v', "version", NULL, 0x2},
    {'o', "origin", on_origin, 0x2},
    {'c', "connection", on_connection, 0},
    {'s', "session name", on_session_name, 0x2},
    {'i', "session info", on_session_info, 0},
    {'u', "uri", NULL, 0},
    {'e', "e-mail", NULL, 0},
    {'p', "phone", NULL, 0},
    {'c', "connection", on_connection, 0x4},
    {'b', "bandwidth", NULL, 0x4},
    {'t', "time", on_time, 0xe},
    {'r', "repeat", NULL, 0x14},
    {'z', "time zone", NULL, 0},
    {'k', "encryption key", NULL, 0},
    {'a', "attribute", on_attribute, 0x4},
    {'m', "media", on_media, 0xc},
    {'i', "title", on_title, 0x10},
    {'c', "connection", on_connection, 0x14},
    {'b', "bandwidth", NULL, 0x14},
    {'k', "encryption key", NULL, 0x10},
    {'a', "attribute", on_attribute, 0x14},
};
#define NUM_ROWS (sizeof rows / sizeof rows[0])

aud_error_t sdp_parse(sdp_session_t *session, char *text, size_t length)
{
    if (!session)
        return AUD_ERR_INVALIDPARAMETER;
    /* Done before text is checked, so the caller gets a cleared session even when text is NULL. */
    memset(session, 0, sizeof *session);
    if (!text)
        return AUD_ERR_INVALIDPARAMETER;
    for (int i = 0; i < SDP_MAX_MEDIA; ++i) {
        session->media[i].num_addresses = 1;
        session->media[i].num_ports = 1;
    }
    sdp_line_reader_t reader = {text, length, 0, 0};
    sdp_line_t line;
    if (sdp_next_line(&reader, &line) != SDP_LINE_OK || line.type != 'v')
        return AUD_ERR_INVALIDDATA;
    if (atoi(line.value) != 0)
        return AUD_ERR_NOTSUPPORTED;

    parser_t p = {session, &session->media[0], 0, 0};
    /* Row 0 is the v= line, which has been handled above. */
    size_t pos = 1;
    int group_open = 0;
    size_t group_row = 0;
    int seen = 0;
    unsigned groups = 0, last_groups = 0;
    int keep = 1;
    int r;
    while ((r = sdp_next_line(&reader, &line)) == SDP_LINE_OK) {
        const row_t *row;
        for (;;) {
            /* No remaining row accepts this line. The parse ends with success and the rest of the
               text is not read. */
            if (pos >= NUM_ROWS)
                return AUD_SUCCESS;
            row = &rows[pos];
            if (row->letter == line.type && (group_open || !(row->flags & ROW_IN_GROUP)))
                break;
            if (row->letter != line.type && (row->flags & ROW_REQUIRED) && !seen)
                return AUD_ERR_INVALIDDATA;
            seen = 0;
            /* At the last row of an open group, go back to its start row so that another t= or m=
               can begin. Setting seen keeps the required t= row from failing when no further one
               follows. */
            if (group_open && (pos + 1 >= NUM_ROWS || !(rows[pos + 1].flags & ROW_IN_GROUP))) {
                ++groups;
                group_open = 0;
                seen = 1;
                pos = group_row;
            } else {
                ++pos;
            }
        }
        size_t matched = pos;
        if (row->flags & ROW_GROUP_START) {
            group_open = 1;
            group_row = pos;
            ++groups;
            ++pos;
        } else if (!(row->flags & ROW_REPEAT)) {
            ++pos;
        }
        seen = 1;

        /* Skips the remaining lines of a section whose m= line was refused; otherwise they would
           overwrite the entry that current still points to. */
        if (groups == last_groups && group_open && !keep)
            continue;
        /* Both opening and closing a group change the count, so a refusal lasts no longer than its
           own group. */
        if (groups != last_groups)
            keep = 1;
        last_groups = groups;
        if (!row->handler)
            continue;
        aud_error_t e = row->handler(&p, line.value);
        switch (e) {
        case AUD_SUCCESS:
            break;
        case AUD_ERR_NOMEMORY:
        case AUD_ERR_TRUNCATED:
        case AUD_ERR_NOTSUPPORTED:
        case AUD_ERR_ALREADY:
            /* These codes are tolerated. On a group's start row they drop the whole group, on
               other rows just the line. */
            if (rows[matched].flags & ROW_GROUP_START)
                keep = 0;
            break;
        default:
            return e;
        }
    }
    return r == SDP_LINE_END ? AUD_SUCCESS : AUD_ERR_INVALIDDATA;
}

/* On success the caller owns the record and releases it with dante_sdp_delete; on failure *record
   is left untouched. */
aud_error_t dante_sdp_new(const char *text, size_t length, dante_sdp_t **record)
{
    if (!text || !length || !record)
        return AUD_ERR_INVALIDPARAMETER;
    dante_sdp_t *sdp = calloc(1, sizeof *sdp);
    char *copy = malloc(length + 1);
    /* The parser writes zeros into its input, so it works on this second copy while the record
       keeps the text whole. */
    char *scratch = malloc(length + 1);
    if (!sdp || !copy || !scratch) {
        free(sdp);
        free(copy);
        free(scratch);
        return AUD_ERR_NOMEMORY;
    }
    memcpy(copy, text, length);
    copy[length] = '\0';
    memcpy(scratch, text, length);
    scratch[length] = '\0';
    aud_error_t e = sdp_parse(&sdp->session, scratch, length);
    free(scratch);
    if (e != AUD_SUCCESS) {
        free(copy);
        free(sdp);
        return e;
    }
    sdp->text = copy;
    sdp->length = length;
    *record = sdp;
    return AUD_SUCCESS;
}

/* The result points into the record and is valid until dante_sdp_delete. */
const sdp_session_t *dante_sdp_get_description(const dante_sdp_t *record)
{
    return record ? &record->session : NULL;
}

void dante_sdp_delete(dante_sdp_t *record)
{
    if (!record)
        return;
    free(record->text);
    free(record);
}
