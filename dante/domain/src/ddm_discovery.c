/* Domain-manager discovery: a small DNS stub resolver on the library's sockets and timers. */
#include "dante/ddm_discovery.h"

#include <arpa/inet.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>

#include "dante/aud_event_loop.h"
#include "dante/aud_interface.h"
#include "dante/aud_util.h"
#include "dante_dnssd.h"

/* Finds the host and port of a service, or the address of a .local host, and reports it through a
   callback. A service lookup sends a unicast SRV query from a slot; a usable answer travels
   through on_readable and on_record to finish. An error code, or 5 seconds without a usable
   answer, leads to start_wait, which adds a multicast query and repeats the unicast one after 10
   seconds. A .local host uses multicast DNS alone and gives up after one wait. Timer and socket
   handlers share one object without locking. */
#define DNS_SLOTS 4
#define DNS_MESSAGE_SIZE 1024
#define DNS_PORT 53
/* the multicast wait, and the deadline of a multicast-only host lookup */
#define DDM_WAIT_SECONDS 10

#define LOG(env, level, ...) aud_log_printf(aud_env_get_log(env), level, __VA_ARGS__)

/* DNS messages */

const char *ddm_dns_type_name(uint16_t type)
{
    switch (type) {
    case 0: return "INVALID";
    case 1: return "A";
    case 2: return "NS";
    case 5: return "CNAME";
    case 6: return "SOA";
    case 10: return "NULL";
    case 12: return "PTR";
    case 16: return "TXT";
    case 28: return "AAAA";
    case 33: return "SRV";
    case 41: return "OPT";
    case 47: return "NSEC";
    case 255: return "ANY";
    default: return "?";
    }
}

/* Compares names the DNS way: ASCII case and one trailing dot do not count, so "Mgr.Example."
   equals "mgr.example". Only A to Z are folded, which keeps the result independent of the locale.
   Neither argument may be null. */
aud_bool_t ddm_dns_name_equal(const char *a, const char *b)
{
    size_t la = strlen(a), lb = strlen(b);
    if (la && a[la - 1] == '.')
        --la;
    if (lb && b[lb - 1] == '.')
        --lb;
    if (la != lb)
        return AUD_FALSE;
    for (size_t i = 0; i < la; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = (char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = (char)(y - 'A' + 'a');
        if (x != y)
            return AUD_FALSE;
    }
    return AUD_TRUE;
}

aud_error_t ddm_dns_write_query(uint8_t *buffer, size_t size, size_t *length, uint16_t id,
                                const char *name, uint16_t type)
{
    if (!buffer || !length || !name)
        return AUD_ERR_INVALIDPARAMETER;
    size_t n = strlen(name);
    if (n > 255)
        return AUD_ERR_INVALIDPARAMETER;
    /* The encoded name needs at most n + 2 bytes: each dot gives its place to a length byte, and
       the first length and the final zero are extra. "a.bc" (4) becomes 1 a 2 b c 0 (6). The other
       terms are the 12-byte header and 4 bytes of type and class. */
    if (size < 12 + n + 2 + 4)
        return AUD_ERR_NOMEMORY;
    uint8_t *p = buffer;
    /* 0x0100 sets the recursion-desired flag, and the third word announces one question. */
    uint16_t header[6] = {htons(id), htons(0x0100), htons(1), 0, 0, 0};
    memcpy(p, header, 12);
    p += 12;
    const char *label = name;
    while (*label) {
        const char *dot = strchr(label, '.');
        size_t l = dot ? (size_t)(dot - label) : strlen(label);
        /* An empty label would read as the end of the name, and a length above 63 would collide
           with the two top bits that mark compression. This refuses "a..b" and a leading dot; one
           trailing dot passes because the loop ends after it. */
        if (l == 0 || l > 63)
            return AUD_ERR_INVALIDPARAMETER;
        *p++ = (uint8_t)l;
        memcpy(p, label, l);
        p += l;
        label += l;
        if (*label == '.')
            ++label;
    }
    *p++ = 0;
    /* The tail is copied with memcpy because p can be at an odd address after the name. */
    uint16_t tail[2] = {htons(type), htons(1)};
    memcpy(p, tail, 4);
    p += 4;
    *length = (size_t)(p - buffer);
    return AUD_SUCCESS;
}

/* Reads a possibly compressed name at *pos; the position moves past it. */
static aud_error_t read_name(const uint8_t *m, size_t length, size_t *pos, char *out)
{
    /* p walks through the message and may jump, while *pos only has to end up behind the name as
       it stands in the record. out must hold 256 bytes. */
    size_t p = *pos, written = 0;
    aud_bool_t jumped = AUD_FALSE;
    int jumps = 0;
    for (;;) {
        if (p >= length)
            return AUD_ERR_INVALIDDATA;
        uint8_t l = m[p];
        if ((l & 0xC0) == 0xC0) {
            /* The jump limit ends names whose pointers form a loop. */
            if (p + 1 >= length || ++jumps > 32)
                return AUD_ERR_INVALIDDATA;
            /* A pointer holds a 14-bit offset from the start of the message: bytes C0 0C lead to
               offset 12, just behind the header. */
            size_t target = ((size_t)(l & 0x3F) << 8) | m[p + 1];
            if (target >= length)
                return AUD_ERR_INVALIDDATA;
            /* Only the first pointer fixes the caller's position, two bytes further on; what is
               read after a jump lies elsewhere in the message. */
            if (!jumped)
                *pos = p + 2;
            jumped = AUD_TRUE;
            p = target;
            continue;
        }
        if (l & 0xC0)
            return AUD_ERR_INVALIDDATA;
        if (l == 0) {
            if (!jumped)
                *pos = p + 1;
            out[written] = 0;
            return AUD_SUCCESS;
        }
        /* Counting one extra byte for the dot keeps the text at 255 characters or fewer, so the
           terminating zero still fits in out. */
        if (p + 1 + l > length || written + l + 1 > 255)
            return AUD_ERR_INVALIDDATA;
        if (written)
            out[written++] = '.';
        memcpy(out + written, m + p + 1, l);
        written += l;
        p += 1 + l;
    }
}

/* Walks the whole message and calls fn for each record as soon as it has been read. Records before
   a malformed one have therefore already been delivered when the error is returned; on_readable
   makes a first pass without fn for that reason. The response code is only reported, not judged.
   The record handed to fn lives on this stack and is gone after the call. */
aud_error_t ddm_dns_parse_response(const uint8_t *m, size_t length, uint16_t *id, uint16_t *rcode,
                                   ddm_dns_record_fn fn, void *context)
{
    if (!m)
        return AUD_ERR_INVALIDPARAMETER;
    if (length < 12)
        return AUD_ERR_INVALIDDATA;
    if (id)
        *id = (uint16_t)((m[0] << 8) | m[1]);
    if (rcode)
        *rcode = m[3] & 0x0F;
    unsigned qd = (m[4] << 8) | m[5];
    /* Answer, authority and additional records share one format and are read as a single run. */
    unsigned records = ((m[6] << 8) | m[7]) + ((m[8] << 8) | m[9]) + ((m[10] << 8) | m[11]);
    size_t pos = 12;
    char name[256];
    for (unsigned i = 0; i < qd; ++i) {
        if (read_name(m, length, &pos, name) != AUD_SUCCESS || pos + 4 > length)
            return AUD_ERR_INVALIDDATA;
        /* Skips the question's type and class, two bytes each. */
        pos += 4;
    }
    for (unsigned i = 0; i < records; ++i) {
        ddm_dns_record r;
        memset(&r, 0, sizeof r);
        if (read_name(m, length, &pos, r.name) != AUD_SUCCESS || pos + 10 > length)
            return AUD_ERR_INVALIDDATA;
        r.type = (uint16_t)((m[pos] << 8) | m[pos + 1]);
        r.rclass = (uint16_t)((m[pos + 2] << 8) | m[pos + 3]);
        /* The casts come before the shifts because a top byte of 0x80 or more would overflow a
           signed int. */
        r.ttl = ((uint32_t)m[pos + 4] << 24) | ((uint32_t)m[pos + 5] << 16) |
                ((uint32_t)m[pos + 6] << 8) | m[pos + 7];
        size_t rdlen = (size_t)((m[pos + 8] << 8) | m[pos + 9]);
        pos += 10;
        if (pos + rdlen > length)
            return AUD_ERR_INVALIDDATA;
        size_t rd = pos;
        if (r.type == 33) {
            /* Six bytes of priority, weight and port, then at least one byte of target name. */
            if (rdlen < 7)
                return AUD_ERR_INVALIDDATA;
            r.priority = (uint16_t)((m[rd] << 8) | m[rd + 1]);
            r.weight = (uint16_t)((m[rd + 2] << 8) | m[rd + 3]);
            r.port = (uint16_t)((m[rd + 4] << 8) | m[rd + 5]);
            size_t t = rd + 6;
            /* A compressed target may continue elsewhere in the message, but the bytes standing in
               the record must end inside its data. With a pointer for a target, t ends at rd + 8. */
            if (read_name(m, length, &t, r.target) != AUD_SUCCESS || t > pos + rdlen)
                return AUD_ERR_INVALIDDATA;
        } else if (r.type == 2 || r.type == 5 || r.type == 12) {
            size_t t = rd;
            if (read_name(m, length, &t, r.target) != AUD_SUCCESS || t > pos + rdlen)
                return AUD_ERR_INVALIDDATA;
        }
        /* The stated length moves the position, not the parsed name, so record types not decoded
           above are stepped over correctly. */
        pos += rdlen;
        if (fn)
            fn(context, &r);
    }
    return AUD_SUCCESS;
}

/* DNS client and discovery */

enum { SLOT_FREE = 0, SLOT_FAILED = 1, SLOT_PENDING = 2, SLOT_ANSWERED = 3 };

/* One outstanding unicast query. The id stays in the slot after the query is removed, as next_id
   derives the following one from it. send_pending marks a send put off while a response was being
   parsed. */
typedef struct dns_slot {
    uint16_t id;
    int state;
    aud_bool_t send_pending;
    char name[256];
    uint16_t type;
} dns_slot;

struct ddm_client_url_discovery {
    aud_env_t *env;
    ddm_client_url_discovery_fn callback;
    void *context;
    /* Set by finish and stop, cleared by start_lookup; while it is set, late answers and timer
       events are ignored. */
    aud_bool_t complete;
    uint32_t interface_index;
    /* discovery */
    char name[256];
    uint16_t type;
    aud_bool_t host_name;  /* a type 1 lookup of a name with a dot */
    aud_bool_t local_name; /* ... that ends in "local": multicast DNS only */
    int state; /* 0 idle, 1 unicast query, 2 waiting, 3 complete */
    aud_timer_t *timer;
    /* DNS client */
    aud_timer_t *resend;
    aud_socket_t sock;
    aud_socket_address_t server;
    aud_socket_address_t override_server;
    char override_domain[AUD_INTERFACE_DNS_SUFFIX_SIZE];
    aud_bool_t overridden;
    /* Ids carry the slot index in their low 7 bits, so there can be at most 128 slots. */
    dns_slot slots[DNS_SLOTS];
    /* multicast lookup: 0 idle, 1 query running, 2 answered, 3 stopped */
    int mdns_state;
    DNSServiceRef mdns_ref;
    int mdns_fd;
    /* Index of the slot used by the current lookup, or -1 for none. */
    int query_slot;
    /* Set while on_readable parses a response; send_slot then only marks the slot. */
    aud_bool_t busy;
    uint8_t message[DNS_MESSAGE_SIZE];
};

static aud_error_t lookup(ddm_client_url_discovery *d);

static aud_bool_t same_endpoint(const aud_socket_address_t *a, const aud_socket_address_t *b)
{
    return aud_socket_address_equal(a, b) && a->inet.sin_port == b->inet.sin_port;
}

/* The next id of a slot: the high byte moves on by a random step (1 to 255), so it is never the
   slot's previous id and cannot be guessed from it. */
static uint16_t next_id(uint16_t previous, int slot)
{
    /* The low byte is 0x80 plus the slot, and on_readable gets the slot back from it. For slot 2
       with previous id 0x1282 and r = 9, the high byte becomes 0x12 + 1 + 9 = 0x1C and the id
       0x1C82. The high byte wraps at 256, and since the step is never 0 or 256 it always changes. */
    uint8_t r = 0;
    if (getrandom(&r, 1, 0) != 1)
        r = (uint8_t)rand();
    uint8_t high = (uint8_t)((previous >> 8) + 1 + r % 255);
    return (uint16_t)((high << 8) | 0x80 | slot);
}

/* Sends the slot's query and starts the 3-second resend timer. on_resend comes back here for each
   pending slot, so an unanswered query is repeated with the same id until it is answered, refused
   or removed. The result of the send is not looked at, since the resend covers a lost datagram as
   well. */
static void send_slot(ddm_client_url_discovery *d, int i)
{
    dns_slot *s = &d->slots[i];
    size_t length;
    if (d->busy) {
        s->send_pending = AUD_TRUE;
        return;
    }
    s->send_pending = AUD_FALSE;
    if (ddm_dns_write_query(d->message, sizeof d->message, &length, s->id, s->name, s->type) != AUD_SUCCESS)
        return;
    aud_socket_sendto(d->sock, d->message, &length, &d->server);
    aud_time_t three = {3, 0};
    aud_timer_start(d->resend, NULL, &three);
}

static void on_resend(int flag, aud_timer_t *timer)
{
    (void)flag;
    ddm_client_url_discovery *d = aud_timer_get_context(timer);
    for (int i = 0; i < DNS_SLOTS; ++i)
        if (d->slots[i].state == SLOT_PENDING)
            send_slot(d, i);
}

static void finish(ddm_client_url_discovery *d, const char *host, uint16_t port)
{
    /* The state is settled and both timers are stopped before the callback runs, so the callback
       may start a new lookup without having it undone here. The socket and the multicast reference
       stay open until stop or delete. */
    d->complete = AUD_TRUE;
    d->state = 3;
    aud_timer_stop(d->timer);
    aud_timer_stop(d->resend);
    LOG(d->env, AUD_LOG_INFO, "%s: DDM DNS discovery complete\n", "ddm_discovery_mark_dns_complete");
    if (d->callback)
        d->callback(d->context, host, port);
}

static void mdns_stop(ddm_client_url_discovery *d)
{
    /* The handler goes first because the descriptor belongs to the reference and is closed with
       it. */
    if (d->mdns_fd >= 0)
        aud_event_loop_set_socket_handler(aud_env_get_event_loop(d->env), d->mdns_fd, AUD_EVENT_SET_READ,
                                          NULL, NULL, 0);
    d->mdns_fd = -1;
    if (d->mdns_ref)
        DNSServiceRefDeallocate(d->mdns_ref);
    d->mdns_ref = NULL;
    /* A lookup that never ran stays at 0; otherwise 3 makes on_mdns_record ignore further records. */
    if (d->mdns_state)
        d->mdns_state = 3;
}

/* SRV rdata: priority, weight, port, then the target in uncompressed wire form. */
static void on_mdns_record(DNSServiceRef ref, DNSServiceFlags flags, uint32_t interface_index,
                           DNSServiceErrorType error, const char *fullname, uint16_t rrtype,
                           uint16_t rrclass, uint16_t rdlen, const void *rdata, uint32_t ttl,
                           void *context)
{
    (void)ref;
    (void)interface_index;
    (void)fullname;
    (void)rrclass;
    (void)ttl;
    ddm_client_url_discovery *d = context;
    /* Only an added record of the requested type counts, and only while the query runs. Errors and
       removals are passed over; the wait timer deals with silence. */
    if (d->complete || d->mdns_state != 1 || error || !(flags & kDNSServiceFlagsAdd) ||
        rrtype != d->type || !rdata)
        return;
    const uint8_t *r = rdata;
    if (rrtype == DDM_DNS_TYPE_A) {
        char address[INET_ADDRSTRLEN];
        /* An address record is exactly 4 bytes. It is reported as dotted text with port 0, since
           it carries no port. */
        if (rdlen != 4 || !inet_ntop(AF_INET, r, address, sizeof address))
            return;
        d->mdns_state = 2;
        finish(d, address, 0);
        return;
    }
    if (rdlen < 7)
        return;
    /* The port is big-endian: bytes 1F 90 give 8080. */
    uint16_t port = (uint16_t)((r[4] << 8) | r[5]);
    char host[256];
    size_t pos = 6, written = 0;
    while (pos < rdlen && r[pos]) {
        uint8_t l = r[pos];
        /* Compression pointers are refused, as the offsets they hold would refer to a message that
           is not at hand. The last test leaves room for a dot and the terminating zero. */
        if ((l & 0xC0) || pos + 1 + l > rdlen || written + l + 1 >= sizeof host)
            return;
        if (written)
            host[written++] = '.';
        memcpy(host + written, r + pos + 1, l);
        written += l;
        pos += 1 + l;
    }
    host[written] = 0;
    if (!written || !port)
        return;
    d->mdns_state = 2;
    finish(d, host, port);
}

static void on_mdns_readable(int flag, aud_socket_t sock, unsigned set_index, void *context)
{
    (void)flag;
    (void)sock;
    (void)set_index;
    /* The loop reports readable data; DNSServiceProcessResult reads it and calls on_mdns_record
       from inside this call. */
    ddm_client_url_discovery *d = context;
    if (d->mdns_ref)
        DNSServiceProcessResult(d->mdns_ref);
}

static aud_error_t mdns_run(ddm_client_url_discovery *d)
{
    static const char fn[] = "ddm_discovery_mdns_run";
    /* A query started earlier keeps listening through the unicast retries, so start_wait can call
       this on each round. */
    if (d->mdns_state == 1 || d->mdns_state == 2) {
        LOG(d->env, AUD_LOG_INFO, "%s: mDNS lookup in progress not restarting\n", fn);
        return AUD_SUCCESS;
    }
    char name[300];
    aud_strlcpy(name, d->name, sizeof name);
    /* A service name was stored with a trailing dot, so "_svc._udp." becomes "_svc._udp.local". A
       .local host name is already complete. */
    if (!(d->host_name && d->local_name))
        aud_strlcat(name, "local", sizeof name);
    LOG(d->env, AUD_LOG_INFO, "%s: Searching for mDNS record %s\n", fn, name);
    /* a host name is resolved directly (its address record), a service by its SRV record */
    if (DNSServiceQueryRecord(&d->mdns_ref, kDNSServiceFlagsLongLivedQuery, d->interface_index, name,
                              d->type, kDNSServiceClass_IN, on_mdns_record, d) != kDNSServiceErr_NoError) {
        d->mdns_ref = NULL;
        LOG(d->env, AUD_LOG_ERROR, "%s: Failed to initialise dnssd query", fn);
        return AUD_ERR_NOMEMORY;
    }
    d->mdns_fd = DNSServiceRefSockFD(d->mdns_ref);
    if (d->mdns_fd < 0 || aud_event_loop_set_socket_handler(aud_env_get_event_loop(d->env), d->mdns_fd,
                                                            AUD_EVENT_SET_READ, on_mdns_readable, d, 0) != AUD_SUCCESS) {
        d->mdns_fd = -1;
        /* mdns_fd is back at -1, so this only frees the reference and does not try to remove a
           handler. */
        mdns_stop(d);
        return AUD_ERR_NOMEMORY;
    }
    d->mdns_state = 1;
    return AUD_SUCCESS;
}

/* Starts the multicast lookup and the 10-second wait; returns how the multicast start went. */
static aud_error_t start_wait(ddm_client_url_discovery *d)
{
    aud_error_t r = mdns_run(d);
    if (r != AUD_SUCCESS) {
        char text[AUD_ERROR_MESSAGE_SIZE];
        LOG(d->env, AUD_LOG_ERROR, "%s: Unable to start mDNS SRV lookup: %s\n", "lookup_dns",
            aud_error_message(r, text));
    }
    /* Waiting begins even when the multicast query could not be started, because the timer is what
       brings the unicast query back. */
    d->state = 2;
    LOG(d->env, AUD_LOG_DEBUG, "%s: DDM discovery DNS lookup wait for %ds\n", "start_wait_timer",
        DDM_WAIT_SECONDS);
    aud_time_t wait = {DDM_WAIT_SECONDS, 0};
    if (aud_timer_start(d->timer, NULL, &wait) != AUD_SUCCESS)
        LOG(d->env, AUD_LOG_ERROR, "%s: Unable to set DDM discovery DNS lookup timeout: %s\n",
            "start_wait_timer", "timer");
    return r;
}

/* Ties on_record to the slot whose answer is being parsed. done stops later records of the same
   response even if the callback has already started a new lookup and cleared complete. */
typedef struct match_ctx {
    ddm_client_url_discovery *d;
    dns_slot *slot;
    aud_bool_t done;
} match_ctx;

static void on_record(void *context, const ddm_dns_record *r)
{
    match_ctx *m = context;
    if (m->done || m->d->complete)
        return;
    /* Records from all three sections arrive here, so the owner name has to match the question. */
    if (!ddm_dns_name_equal(r->name, m->slot->name))
        return;
    if (r->type != m->slot->type && m->slot->type != 255)
        return;
    /* An SRV record with port 0 or an empty target gives nothing to connect to. The first usable
       record wins; priority and weight are not compared. */
    if (r->type != DDM_DNS_TYPE_SRV || r->port == 0 || !r->target[0])
        return;
    m->done = AUD_TRUE;
    /* The slot is marked before finish, whose callback may start a lookup that uses the same slot
       again; setting it afterwards would overwrite the new query's state. */
    m->slot->state = SLOT_ANSWERED;
    char host[256];
    aud_strlcpy(host, r->target, sizeof host);
    size_t n = strlen(host);
    if (n && host[n - 1] == '.')
        host[n - 1] = 0;
    finish(m->d, host, r->port);
}

static void on_readable(int flag, aud_socket_t sock, unsigned set_index, void *context)
{
    (void)flag;
    (void)set_index;
    ddm_client_url_discovery *d = context;
    uint8_t buffer[DNS_MESSAGE_SIZE];
    size_t size = sizeof buffer;
    aud_socket_address_t from;
    if (aud_socket_recvfrom(sock, buffer, &size, &from) != AUD_SUCCESS)
        return;
    /* only the server we asked, from the port we asked */
    if (!same_endpoint(&from, &d->server) || d->complete)
        return;
    uint16_t id, rcode;
    if (size < 12)
        return;
    id = (uint16_t)((buffer[0] << 8) | buffer[1]);
    /* Bit 7 is masked off to get the slot: id 0x1C82 gives index 2. The full id is still compared
       below, so an answer to an earlier query in that slot is dropped. */
    unsigned index = id & 0x7F;
    if (index >= DNS_SLOTS || !(buffer[2] & 0x80))
        return; /* RANGE, or not a response */
    dns_slot *slot = &d->slots[index];
    if (slot->state != SLOT_PENDING || slot->id != id)
        return; /* NOTFOUND */
    /* on_record may run the client's callback, and a lookup started there must not send in the
       middle of parsing; its slot is flushed at the end of this function. */
    d->busy = AUD_TRUE;
    match_ctx m = {d, slot, AUD_FALSE};
    /* The first pass has no record function and checks the whole message, so a damaged response
       cannot report a host before its error is found. */
    aud_error_t result = ddm_dns_parse_response(buffer, size, &id, &rcode, NULL, NULL);
    if (result == AUD_SUCCESS && rcode == 0)
        ddm_dns_parse_response(buffer, size, &id, &rcode, on_record, &m);
    /* The object is still used after the callback has returned, so the callback must not delete
       it. */
    d->busy = AUD_FALSE;
    if (d->complete)
        return;
    /* An error code such as 3, no such name, ends the unicast attempt at once instead of waiting
       for the timeout. A damaged response, or one without a usable record, leaves the slot pending
       for the resend and timeout to handle. */
    if (result == AUD_SUCCESS && rcode != 0) {
        slot->state = SLOT_FAILED;
        aud_timer_stop(d->resend);
        aud_timer_stop(d->timer);
        start_wait(d);
        return;
    }
    for (int i = 0; i < DNS_SLOTS; ++i)
        if (d->slots[i].send_pending)
            send_slot(d, i);
}

/* Opens the non-blocking socket on first use and stores the server. With the same server and an
   open socket it changes nothing. */
static aud_error_t set_server(ddm_client_url_discovery *d, const aud_socket_address_t *server)
{
    static const char fn[] = "lookup_dns";
    aud_event_loop_t *loop = aud_env_get_event_loop(d->env);
    if (d->sock == AUD_SOCKET_INVALID) {
        aud_error_t r = aud_socket_open_udp(&d->sock, AUD_FAMILY_IPV4);
        if (r == AUD_SUCCESS)
            r = aud_socket_set_blocking(d->sock, AUD_FALSE);
        if (r == AUD_SUCCESS)
            r = aud_event_loop_set_socket_handler(loop, d->sock, AUD_EVENT_SET_READ, on_readable, d, 0);
        if (r != AUD_SUCCESS) {
            char text[AUD_ERROR_MESSAGE_SIZE];
            LOG(d->env, AUD_LOG_ERROR, "%s: Unable to initialize nslookup: %s\n", fn, aud_error_message(r, text));
            aud_socket_close(&d->sock);
            return r;
        }
        LOG(d->env, AUD_LOG_INFO, "%s: Setting DNS address to %x\n", fn, ntohl(server->inet.sin_addr.s_addr));
    } else if (!same_endpoint(&d->server, server)) {
        LOG(d->env, AUD_LOG_INFO, "%s: Updating DNS address to %x\n", fn, ntohl(server->inet.sin_addr.s_addr));
    } else {
        return AUD_SUCCESS;
    }
    /* Has to be stored before the loop, because send_slot sends to d->server. */
    d->server = *server;
    for (int i = 0; i < DNS_SLOTS; ++i)
        if (d->slots[i].state == SLOT_PENDING)
            send_slot(d, i);
    return AUD_SUCCESS;
}

static void remove_query(ddm_client_url_discovery *d)
{
    /* Freeing the slot is enough to make on_readable reject a late answer, as it accepts only
       pending slots. */
    if (d->query_slot >= 0)
        d->slots[d->query_slot].state = SLOT_FREE;
    d->query_slot = -1;
}

/* Returns an error only when neither the unicast query nor the multicast lookup could be set
   up: then nothing but the retry timer is running. */
static aud_error_t lookup(ddm_client_url_discovery *d)
{
    static const char fn[] = "lookup_dns";
    char text[AUD_ERROR_MESSAGE_SIZE];
    if (d->state == 1 || d->state == 2) {
        LOG(d->env, AUD_LOG_NOTICE, "%s: DDM lookup query in progress (state %u), restarting", fn,
            (unsigned)d->state);
        aud_timer_stop(d->timer);
    }
    remove_query(d);
    if (d->host_name && d->local_name) {
        aud_error_t r = mdns_run(d);
        if (r != AUD_SUCCESS) {
            LOG(d->env, AUD_LOG_ERROR, "%s: Unable to start mDNS SRV lookup: %s\n", fn,
                aud_error_message(r, text));
            return r;
        }
        /* multicast DNS alone has no failure of its own: a host that never answers ends here */
        d->state = 2;
        /* With no unicast query to fall back on, this timer is the only thing that ends an
           unanswered lookup, so failing to start it fails the lookup. */
        aud_time_t deadline = {DDM_WAIT_SECONDS, 0};
        r = aud_timer_start(d->timer, NULL, &deadline);
        if (r != AUD_SUCCESS) {
            LOG(d->env, AUD_LOG_ERROR, "%s: Unable to set DDM discovery DNS lookup timeout: %s\n",
                "start_wait_timer", aud_error_message(r, text));
            mdns_stop(d);
        }
        return r;
    }
    aud_socket_address_t server;
    char domain[AUD_INTERFACE_DNS_SUFFIX_SIZE];
    if (d->overridden) {
        server = d->override_server;
        aud_strlcpy(domain, d->override_domain, sizeof domain);
    } else {
        aud_interface_t record;
        aud_error_t r = aud_interface_get_by_index(&record, d->interface_index);
        /* Without a DNS server on the interface only multicast is tried now; the interface is read
           again at the next retry, so a server that appears later is picked up. */
        if (r != AUD_SUCCESS || record.dns_server.length == 0) {
            LOG(d->env, AUD_LOG_ERROR, "%s: Unable to get interface: %s\n", fn,
                aud_error_message(r != AUD_SUCCESS ? r : AUD_ERR_NOTFOUND, text));
            return start_wait(d);
        }
        server = record.dns_server;
        aud_socket_address_set_port(&server, DNS_PORT);
        aud_strlcpy(domain, record.dns_suffix, sizeof domain);
    }
    aud_error_t r = set_server(d, &server);
    if (r != AUD_SUCCESS) {
        LOG(d->env, AUD_LOG_ERROR, "%s: Unable to set DNS server address: %s\n", fn, aud_error_message(r, text));
        /* the multicast road may still be open; the set-up error stands when it is not */
        return start_wait(d) == AUD_SUCCESS ? AUD_SUCCESS : r;
    }
    int i = 0;
    /* Failed and answered slots can be taken again along with free ones. */
    while (i < DNS_SLOTS && d->slots[i].state == SLOT_PENDING)
        ++i;
    if (i == DNS_SLOTS) {
        LOG(d->env, AUD_LOG_WARNING, "%s: Unable to add DNS query: %s\n", fn,
            aud_error_message(AUD_ERR_NOMEMORY, text));
        return start_wait(d);
    }
    dns_slot *s = &d->slots[i];
    /* The stored name ends in a dot, so "_svc._udp." with the suffix "example.com" gives
       "_svc._udp.example.com". */
    aud_strlcpy(s->name, d->name, sizeof s->name);
    aud_strlcat(s->name, domain, sizeof s->name);
    s->type = DDM_DNS_TYPE_SRV;
    /* low 7 bits name the slot and bit 7 is set */
    s->id = next_id(s->id, i);
    s->state = SLOT_PENDING;
    d->query_slot = i;
    LOG(d->env, AUD_LOG_DEBUG, "%s: Searching for DNS %s %s\n", fn, ddm_dns_type_name(s->type), s->name);
    send_slot(d, i);
    /* Longer than the 3-second resend, so the query goes out a second time before on_timer turns
       to multicast. The slot stays pending during that wait, and a late unicast answer still
       counts. */
    aud_time_t five = {5, 0};
    if (aud_timer_start(d->timer, NULL, &five) != AUD_SUCCESS)
        LOG(d->env, AUD_LOG_ERROR, "%s: Unable to set DNS lookup timeout: %s\n", fn, "timer");
    d->state = 1;
    return AUD_SUCCESS;
}

/* Moves the lookup on: from the unicast query to the wait, and from the wait to a new lookup. A
   service is thus searched for until it is found or stopped. */
static void on_timer(int flag, aud_timer_t *timer)
{
    (void)flag;
    ddm_client_url_discovery *d = aud_timer_get_context(timer);
    LOG(d->env, AUD_LOG_DEBUG, "%s: DDM discovery DNS lookup timer expired\n", "retry_dns_lookup");
    if (d->complete)
        return;
    if (d->host_name && d->local_name) {
        LOG(d->env, AUD_LOG_WARNING, "%s: No mDNS answer for %s in %ds\n", "retry_dns_lookup", d->name,
            DDM_WAIT_SECONDS);
        /* Stopping comes first so that the callback, told of the failure by a null host and port
           0, may start another lookup. */
        ddm_client_url_discovery_stop(d);
        if (d->callback)
            d->callback(d->context, NULL, 0);
        return;
    }
    if (d->state == 2) {
        d->state = 0;
        /* On failure the lookup is not stopped here, because start_wait has normally set the timer
           again for another try. */
        aud_error_t r = lookup(d);
        if (r != AUD_SUCCESS) {
            char text[AUD_ERROR_MESSAGE_SIZE];
            LOG(d->env, AUD_LOG_ERROR, "%s: Unable to re-start DDM discovery DNS SRV lookup: %s\n",
                "retry_dns_lookup", aud_error_message(r, text));
        }
    } else {
        start_wait(d);
    }
}

aud_error_t ddm_client_url_discovery_new(aud_env_t *env, ddm_client_url_discovery **out,
                                         ddm_client_url_discovery_fn callback, void *context)
{
    if (!env || !out)
        return AUD_ERR_INVALIDPARAMETER;
    ddm_client_url_discovery *d = calloc(1, sizeof *d);
    if (!d) {
        LOG(env, AUD_LOG_ERROR, "%s: Unable to create DDM path discovery\n", "ddm_client_url_discovery_new");
        return AUD_ERR_NOMEMORY;
    }
    d->env = env;
    d->callback = callback;
    d->context = context;
    /* Zero could be a real socket, slot or descriptor, so calloc's zeros will not do for these
       three. They must be set before the failure path below calls delete, which reads them. */
    d->sock = AUD_SOCKET_INVALID;
    d->query_slot = -1;
    d->mdns_fd = -1;
    aud_event_loop_t *loop = aud_env_get_event_loop(env);
    aud_error_t r = aud_timer_new(loop, on_timer, d, &d->timer);
    if (r == AUD_SUCCESS)
        r = aud_timer_new(loop, on_resend, d, &d->resend);
    if (r != AUD_SUCCESS) {
        char text[AUD_ERROR_MESSAGE_SIZE];
        LOG(env, AUD_LOG_ERROR, "%s: failed to allocate DNS lookup timer: %s\n", "ddm_discovery_new",
            aud_error_message(r, text));
        ddm_client_url_discovery_delete(d);
        return r;
    }
    *out = d;
    return AUD_SUCCESS;
}

aud_error_t ddm_client_url_discovery_set_interface(ddm_client_url_discovery *d, uint32_t index)
{
    if (!d)
        return AUD_ERR_INVALIDPARAMETER;
    /* Used from the next lookup on, both to find the DNS server and for the multicast query. A
       multicast query already running keeps its old interface. */
    d->interface_index = index;
    return AUD_SUCCESS;
}

aud_error_t ddm_client_url_discovery_set_resolver(ddm_client_url_discovery *d,
                                                  const aud_socket_address_t *server,
                                                  const char *search_domain)
{
    if (!d || !server)
        return AUD_ERR_INVALIDPARAMETER;
    /* The address is used with the port it carries; DNS_PORT is applied only to a server taken
       from the interface. The override outlasts stop. */
    d->override_server = *server;
    aud_strlcpy(d->override_domain, search_domain ? search_domain : "", sizeof d->override_domain);
    d->overridden = AUD_TRUE;
    return AUD_SUCCESS;
}

static aud_bool_t ends_in_local(const char *name)
{
    size_t n = strlen(name);
    if (n && name[n - 1] == '.')
        --n;
    /* Something must be left for the dot: "local" alone (5) is refused, "mgr.LOCAL." is accepted,
       and "mylocal" fails because its last six characters are "ylocal". */
    if (n < 6)
        return AUD_FALSE;
    char tail[7];
    memcpy(tail, name + n - 6, 6);
    tail[6] = 0;
    return aud_strcasecmp(tail, ".local") == 0;
}

aud_error_t ddm_client_url_discovery_start_lookup(ddm_client_url_discovery *d, const char *name,
                                                  uint16_t type)
{
    /* At most 254 characters, which leaves room for the dot added below and the terminating zero.
       The checks come before any change, so a refused call does not disturb a running lookup. */
    if (!d || !name || !name[0] || strlen(name) >= sizeof d->name - 1)
        return AUD_ERR_INVALIDPARAMETER;
    if (type != DDM_DNS_TYPE_SRV && type != DDM_DNS_TYPE_A)
        return AUD_ERR_INVALIDPARAMETER;
    aud_bool_t host_name = type == DDM_DNS_TYPE_A && strchr(name, '.') != NULL;
    aud_bool_t local_name = host_name && ends_in_local(name);
    /* host names are looked up only where unicast DNS would not find them */
    if (type == DDM_DNS_TYPE_A && !local_name)
        return AUD_ERR_NOTSUPPORTED;
    d->complete = AUD_FALSE;
    /* Only finished states go back to 0. A lookup still running keeps its state, which tells
       lookup to stop the old timer. */
    if (d->state == 3)
        d->state = 0;
    if (d->mdns_state == 3)
        d->mdns_state = 0;
    d->type = type;
    d->host_name = host_name;
    d->local_name = local_name;
    aud_strlcpy(d->name, name, sizeof d->name);
    if (!host_name)
        aud_strlcat(d->name, ".", sizeof d->name);
    aud_error_t r = lookup(d);
    if (r != AUD_SUCCESS)
        ddm_client_url_discovery_stop(d);
    return r;
}

aud_error_t ddm_client_url_discovery_start(ddm_client_url_discovery *d)
{
    return ddm_client_url_discovery_start_lookup(d, DDM_SRV_NAME, DDM_DNS_TYPE_SRV);
}

aud_error_t ddm_client_url_discovery_stop(ddm_client_url_discovery *d)
{
    if (!d)
        return AUD_ERR_INVALIDPARAMETER;
    LOG(d->env, AUD_LOG_INFO, "%s: Stopping discovery\n", "ddm_discovery_stop");
    /* Marked complete first, so the handlers ignore anything that still arrives. The object stays
       usable, and start_lookup brings it back from state 3. */
    d->complete = AUD_TRUE;
    d->state = 3;
    aud_timer_stop(d->timer);
    aud_timer_stop(d->resend);
    remove_query(d);
    mdns_stop(d);
    if (d->sock != AUD_SOCKET_INVALID) {
        /* The handler is removed before the close, since the system may give the same descriptor
           number to another socket. */
        aud_event_loop_set_socket_handler(aud_env_get_event_loop(d->env), d->sock, AUD_EVENT_SET_READ,
                                          NULL, NULL, 0);
        aud_socket_close(&d->sock);
    }
    memset(&d->server, 0, sizeof d->server);
    return AUD_SUCCESS;
}

void ddm_client_url_discovery_delete(ddm_client_url_discovery *d)
{
    if (!d)
        return;
    /* Stop uses both timers, so it has to come before they are deleted. The tests below allow for
       an object that new could only partly build. */
    ddm_client_url_discovery_stop(d);
    if (d->timer)
        aud_timer_delete(d->timer);
    if (d->resend)
        aud_timer_delete(d->resend);
    free(d);
}
