/*
 * Finds Dante devices and channels through DNS-SD and feeds them into a db_browse_network_t tree.
 * One long-lived browse per selected service type reports instances that come and go: a new one is
 * queued, resolved once a slot is free, and its port and TXT data go to the tree, while a
 * departing one is taken out. Socket and timer handlers lead to db_adhoc_browse_process_fdset, the
 * single place where replies are read and resolves expire or start. Resolve records travel between
 * the pending, active and free lists. No lock is taken here, so calls on one browser must not
 * overlap.
 */
#include <dante/db_browse.h>

#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dante_dnssd.h"

/* One browsable service. The type and protocol parts are kept apart for building DNS labels, while
   full is the joined form that is handed to DNS-SD and compared with the regtype of a reply, so
   its trailing dot matters. longest_name is the longest instance name accepted, in bytes without
   the terminator. */
typedef struct service_type {
    const char *label;
    const char *type;
    const char *protocol;
    const char *full;
    size_t longest_name;
} service_type_t;

/* The position of a row is its type number: it must agree with the T_ enum below and with bit (1
   << position) in the browse mask and in a device's network flags. Reordering the rows alone would
   send replies to the wrong handler. Channel instances carry "channel@device", hence the larger
   limit of 63. */
static const service_type_t types[DB_ADHOC_NUM_TYPES] = {
    {"media device", "_netaudio-arc", "_udp", "_netaudio-arc._udp.", 31},
    {"media channel", "_netaudio-chan", "_udp", "_netaudio-chan._udp.", 63},
    {"conmon device", "_netaudio-cmc", "_udp", "_netaudio-cmc._udp.", 31},
    {"safe mode", "_dante-safe", "_udp", "_dante-safe._udp.", 31},
    {"upgrade mode", "_dante-upgr", "_udp", "_dante-upgr._udp.", 31},
    {"via device", "_netaudio-via", "_tcp", "_netaudio-via._tcp.", 31},
};

/* Indexes into types[]; T_CHANNEL is 1, for example, so it is selected by mask bit 0x02. */
enum { T_ROUTING, T_CHANNEL, T_CONMON, T_SAFE, T_UPGRADE, T_VIA };

/* One instance waiting to be resolved or being resolved. Its node sits on one of the browser's
   three lists, and node.data points back to the record so that a list walk can reach it. */
typedef struct db_resolve {
    db_adhoc_browse_t *browser;
    /* Set once ref is live and sock is watched; release() relies on it to decide whether there is
       anything to tear down. */
    int resolving;
    /* Index into the configured interfaces; a value equal to the number of networks stands for the
       loopback interface. */
    uint32_t network;
    uint32_t type;
    /* Holds the largest allowed instance name, 63 bytes, plus its terminator. */
    char name[64];
    DNSServiceRef ref;
    aud_socket_t sock;
    aud_list_node_t node;
    /* Absolute time, taken from the pass that started the resolve plus the configured timeout. */
    aud_time_t deadline;
} db_resolve_t;

/* State of one browser. The environment, loop, network tree and browse pointer are borrowed:
   deleting the browser leaves them alone. The lists, timers and DNS-SD references are its own. */
struct db_adhoc_browse {
    aud_env_t *env;
    aud_event_loop_t *loop;
    aud_interface_t loopback;
    /* Stays 0 when the loopback interface could not be found, which turns loopback matching off in
       browse_reply. */
    uint32_t loopback_index;
    db_browse_config_t config;
    uint32_t state;
    /* Bit i selects types[i]. */
    uint32_t mask;
    db_browse_network_t *network;
    /* Indexed by type number. A null entry means no browse is running for that type, and the
       socket beside it is then AUD_SOCKET_INVALID. */
    DNSServiceRef refs[DB_ADHOC_NUM_TYPES];
    aud_socket_t socks[DB_ADHOC_NUM_TYPES];
    aud_timer_t *resolve_timer;
    aud_timer_t *start_timer;
    /* Sockets known to have data, gathered by on_readable or from the caller's set, used up by the
       next processing pass and emptied at its end. */
    aud_socket_t ready[DB_ADHOC_READY_MAX];
    uint32_t num_ready;
    uint32_t deferred_id;
    /* Nonzero while a deferred call is queued, so that several readable sockets share one
       processing pass and delete knows to cancel it. */
    int deferred_pending;
    uint32_t num_types;
    /* Upper bound on the active list; together with num_types it makes up the socket limit. */
    uint32_t max_resolves;
    /* Resolves in progress, in the order they were started. As they share one timeout, the head
       has the earliest deadline, and the timer is set from it. */
    aud_list_t active;
    /* Instances announced but not yet given a resolve slot, served first in, first out. */
    aud_list_t pending;
    /* Finished records. They are parked here rather than freed at once because a pass may still
       hold a pointer to one; browse_reply may reuse them before the pass ends. */
    aud_list_t free_list;
    aud_time_t now;
    /* DNS-SD callbacks return nothing, so they leave their failure here for the processing pass to
       pick up. */
    aud_error_t last_error;
    /* Set by the tree updates during a pass and turned into a single notification at its end. */
    int changed;
    db_browse_t *browse;
};

/* Starting moves STOPPED to STARTING, then to BROWSING once the browses for the whole mask are
   registered, or back to STOPPED if one fails. Stopping leads to STOPPED from either of the
   others. */
#define STATE_STOPPED 0
#define STATE_STARTING 1
#define STATE_BROWSING 2

static aud_log_t *log_of(const db_adhoc_browse_t *b)
{
    return b->env ? aud_env_get_log(b->env) : NULL;
}

static const char fn_name[] = "db_adhoc_browse";

static int is_ready(const db_adhoc_browse_t *b, aud_socket_t s)
{
    for (uint32_t i = 0; i < b->num_ready; ++i)
        if (b->ready[i] == s)
            return 1;
    return 0;
}

/* Fills the gap with the last entry, so the order of the set is not kept. Nothing depends on that
   order. */
static void drop_ready(db_adhoc_browse_t *b, aud_socket_t s)
{
    for (uint32_t i = 0; i < b->num_ready; ++i) {
        if (b->ready[i] == s) {
            b->ready[i] = b->ready[--b->num_ready];
            return;
        }
    }
}

/* Ignores duplicates, and also ignores new sockets once the array is full. */
static void add_ready(db_adhoc_browse_t *b, aud_socket_t s)
{
    if (!is_ready(b, s) && b->num_ready < DB_ADHOC_READY_MAX)
        b->ready[b->num_ready++] = s;
}

/* Runs the pass that on_readable asked for. The pending mark is cleared first, whatever the flag,
   so that sockets becoming readable from here on can queue another call; a nonzero flag skips the
   processing. */
static void on_deferred(int flag, aud_event_loop_t *loop, uint32_t id, void *context)
{
    (void)loop;
    (void)id;
    db_adhoc_browse_t *b = context;
    b->deferred_pending = 0;
    if (flag == 0)
        db_adhoc_browse_process_fdset(b, NULL, NULL);
}

/* Only notes the socket and queues one deferred pass. Reading the reply here would run DNS-SD
   callbacks, which can deallocate references and change socket handlers, from inside the handler
   of that same socket. */
static void on_readable(int flag, aud_socket_t sock, unsigned set_index, void *context)
{
    (void)flag;
    (void)set_index;
    db_adhoc_browse_t *b = context;
    add_ready(b, sock);
    /* The mark is set only if queueing worked; after a failure the next readable event tries
       again. */
    if (!b->deferred_pending
        && aud_event_loop_defer_call(b->loop, &b->deferred_id, on_deferred, b) == AUD_SUCCESS)
        b->deferred_pending = 1;
}

/* Fires at the earliest resolve deadline. The ordinary pass finds the expired records itself, so
   no record needs to be passed along. */
static void on_resolve_timer(int flag, aud_timer_t *timer)
{
    (void)flag;
    db_adhoc_browse_t *b = aud_timer_get_context(timer);
    if (b)
        db_adhoc_browse_process_fdset(b, NULL, NULL);
}

/* The state check makes a late timer harmless after a stop or once browsing has begun. */
static void on_start_timer(int flag, aud_timer_t *timer)
{
    (void)flag;
    db_adhoc_browse_t *b = aud_timer_get_context(timer);
    if (b && b->state == STATE_STARTING)
        db_adhoc_browse_start_continue(b);
}

static aud_error_t watch(db_adhoc_browse_t *b, aud_socket_t s)
{
    return aud_event_loop_set_socket_handler(b->loop, s, AUD_EVENT_SET_READ, on_readable, b,
                                             AUD_EVENT_HANDLER_ANY);
}

/* Must come before DNSServiceRefDeallocate, which closes the socket. Dropping it from the ready
   set matters too: a later reference may be given the same descriptor number and would otherwise
   look readable. */
static void unwatch(db_adhoc_browse_t *b, aud_socket_t s)
{
    aud_event_loop_set_socket_handler(b->loop, s, AUD_EVENT_SET_READ, NULL, NULL,
                                      AUD_EVENT_HANDLER_ANY);
    drop_ready(b, s);
}

/* Builds a stopped browser; nothing is sent until it is started. The mask must select at least one
   known type, and bits beyond the table do not count. A failed timer undoes what was made before
   it and leaves *out untouched, whereas a missing loopback interface is only logged. */
aud_error_t db_adhoc_browse_new(aud_env_t *env, uint32_t mask, db_browse_network_t *network,
                                db_adhoc_browse_t **out)
{
    if (!out)
        return AUD_ERR_INVALIDPARAMETER;
    uint32_t count = 0;
    for (int i = 0; i < DB_ADHOC_NUM_TYPES; ++i)
        if (mask & (1u << i))
            ++count;
    if (!count)
        return AUD_ERR_INVALIDPARAMETER;
    db_adhoc_browse_t *b = calloc(1, sizeof *b);
    if (!b)
        return AUD_ERR_NOMEMORY;
    b->env = env;
    b->loop = env ? aud_env_get_event_loop(env) : NULL;
    b->mask = mask;
    b->network = network;
    b->num_types = count;
    b->max_resolves = DB_ADHOC_DEFAULT_RESOLVES;
    /* calloc leaves 0 here, which is a valid descriptor, so unused slots need the explicit invalid
       value. */
    for (int i = 0; i < DB_ADHOC_NUM_TYPES; ++i)
        b->socks[i] = AUD_SOCKET_INVALID;
    aud_list_init(&b->active);
    aud_list_init(&b->pending);
    aud_list_init(&b->free_list);
    db_browse_config_init(&b->config);
    aud_log_t *log = log_of(b);
    aud_error_t e = aud_timer_new(b->loop, on_resolve_timer, b, &b->resolve_timer);
    if (e) {
        aud_log_printf(log, AUD_LOG_ERROR, "%s: Error initialising timer : %s (%d)", fn_name,
                       aud_error_get_name(e), (int)e);
        free(b);
        return e;
    }
    e = aud_timer_new(b->loop, on_start_timer, b, &b->start_timer);
    if (e) {
        aud_log_printf(log, AUD_LOG_ERROR, "%s: Error initialising startup timer : %s (%d)",
                       fn_name, aud_error_get_name(e), (int)e);
        aud_timer_delete(b->resolve_timer);
        free(b);
        return e;
    }
    e = aud_interface_get_loopback(&b->loopback);
    if (e == AUD_SUCCESS) {
        b->loopback_index = b->loopback.index;
        aud_log_printf(log, AUD_LOG_INFO, "%s: Found localhost interface with index %d\n", fn_name,
                       (int)b->loopback_index);
    } else {
        aud_log_printf(log, AUD_LOG_WARNING, "%s: Error getting localhost interface index: %d\n",
                       fn_name, (int)e);
    }
    *out = b;
    return AUD_SUCCESS;
}

void db_adhoc_browse_set_browse(db_adhoc_browse_t *b, db_browse_t *browse)
{
    if (b)
        b->browse = browse;
}

/* The limit covers browse and resolve sockets together. With 3 types selected, a limit of 10
   leaves 7 concurrent resolves, while 3 is refused because no resolve could ever run. Repeating
   the current limit succeeds even while browsing; changing it then gives AUD_ERR_INVALIDSTATE. */
aud_error_t db_adhoc_browse_set_socket_limit(db_adhoc_browse_t *b, uint32_t limit)
{
    if (!b || limit <= b->num_types)
        return AUD_ERR_INVALIDPARAMETER;
    if (limit != b->num_types + b->max_resolves) {
        if (b->state == STATE_BROWSING)
            return AUD_ERR_INVALIDSTATE;
        b->max_resolves = limit - b->num_types;
    }
    return AUD_SUCCESS;
}

uint32_t db_adhoc_browse_get_max_resolves(const db_adhoc_browse_t *b)
{
    return b ? b->max_resolves : 0;
}

/* Caps the configured count at 2, so a larger value in the configuration cannot take the loops
   here past the second interface index. */
static uint32_t num_networks(const db_adhoc_browse_t *b)
{
    uint32_t n = b->config.num_networks;
    return n > 2 ? 2 : n;
}

/* Maps a record's network back to an interface index. With two networks, 0 and 1 read the
   configuration and 2, the number browse_reply gives loopback adverts, falls through to the
   loopback index. */
static uint32_t interface_of(const db_adhoc_browse_t *b, uint32_t network)
{
    return network < num_networks(b) ? b->config.interface_indexes[network] : b->loopback_index;
}

/* Ends a record's work in whatever stage it is and moves it to the free list. The memory stays
   valid until free_records runs, but name, type and network are reset, so callers needing them
   afterwards must copy them first. The node must be on a list when this is called. */
static void release(db_resolve_t *r)
{
    db_adhoc_browse_t *b = r->browser;
    /* A pending record, or one whose start failed, has no live reference and skips this step. */
    if (r->resolving) {
        unwatch(b, r->sock);
        DNSServiceRefDeallocate(r->ref);
        r->ref = NULL;
        r->sock = AUD_SOCKET_INVALID;
        r->resolving = 0;
    }
    r->network = 0;
    r->type = DB_ADHOC_TYPE_NONE;
    r->name[0] = '\0';
    aud_list_remove(&r->node);
    aud_list_push_back(&b->free_list, &r->node);
}

/* Releases every match rather than the first, since an instance announced repeatedly is queued
   once per announcement. */
static void release_matching(aud_list_t *list, uint32_t network,
                             uint32_t type, const char *name)
{
    aud_list_node_t *n = list->head;
    while (n) {
        /* Read before release(), which relinks the node into the free list. */
        aud_list_node_t *next = n->next;
        db_resolve_t *r = n->data;
        /* the same name is shared by all of a device's types: only this type's resolve goes */
        if (r->network == network && r->type == type && !strcmp(r->name, name))
            release(r);
        n = next;
    }
}

/* Frees memory only. A record that is still resolving must pass through release() first, or its
   DNS-SD reference and socket handler would outlive it. */
static void free_records(aud_list_t *list)
{
    while (list->head) {
        db_resolve_t *r = list->head->data;
        aud_list_remove(&r->node);
        free(r);
    }
}

/* DNS wire form of name.type.protocol.local. */
static size_t wire_name(uint8_t *out, size_t size, const char *const *labels, int count)
{
    /* Each label is written as a length byte and its bytes, and a zero byte closes the name. The
       labels "dev", "_netaudio-arc", "_udp" and "local" take 4 + 14 + 5 + 6 + 1 = 30 bytes.
       Because the instance is one label, dots inside it do not split it. */
    size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        size_t len = strlen(labels[i]);
        /* 63 is the DNS limit for a label. The second +1 keeps room for the closing zero byte, so
           the write after the loop needs no check. A return of 0 means the name cannot be encoded. */
        if (len > 63 || pos + 1 + len + 1 > size)
            return 0;
        out[pos++] = (uint8_t)len;
        memcpy(out + pos, labels[i], len);
        pos += len;
    }
    out[pos++] = 0;
    return pos;
}

/* Asks for the PTR record of the type that names this instance to be checked again. */
static aud_error_t reconfirm_instance(db_adhoc_browse_t *b, uint32_t interface, uint32_t type,
                                      const char *instance)
{
    /* The PTR record is owned by the service type, for example "_netaudio-arc._udp.local.", and
       its data is the full instance name. Both are needed to tell the daemon which of the type's
       many PTR records is in doubt. */
    const service_type_t *t = &types[type];
    char type_text[64];
    char record[kDNSServiceMaxDomainName];
    snprintf(type_text, sizeof type_text, "%s.%s", t->type, t->protocol);
    if (DNSServiceConstructFullName(record, NULL, type_text, "local.") != 0)
        return AUD_ERR_DNSSDFAIL;
    const char *labels[] = {instance, t->type, t->protocol, "local"};
    uint8_t data[256];
    size_t len = wire_name(data, sizeof data, labels, 4);
    if (!len)
        return AUD_ERR_INVALIDPARAMETER;
    aud_log_printf(log_of(b), AUD_LOG_INFO, "%s: reconfirming PTR '%s'->'%s.%s.%s.%s.'\n", fn_name,
                   record, instance, t->type, t->protocol, "local");
    DNSServiceErrorType err = DNSServiceReconfirmRecord(0, interface, record, kDNSServiceType_PTR,
                                                        kDNSServiceClass_IN, (uint16_t)len, data);
    return err ? AUD_ERR_DNSSDFAIL : AUD_SUCCESS;
}

/* Types without a reference are skipped, so this also cleans up after a start that failed partway. */
static void stop_browses(db_adhoc_browse_t *b)
{
    for (int i = 0; i < DB_ADHOC_NUM_TYPES; ++i) {
        if (!b->refs[i])
            continue;
        aud_log_printf(log_of(b), AUD_LOG_INFO, "%s: Stopping browsing for type %s using socket %d\n",
                       fn_name, types[i].full, b->socks[i]);
        unwatch(b, b->socks[i]);
        DNSServiceRefDeallocate(b->refs[i]);
        b->refs[i] = NULL;
        b->socks[i] = AUD_SOCKET_INVALID;
    }
}

/* Ignores success, so a later good update in the same callback run does not wipe out an earlier
   failure. Among several failures the last one stays. */
static void record_error(db_adhoc_browse_t *b, aud_error_t e)
{
    if (e)
        b->last_error = e;
}

/* Splits at the first '@': "Left@Stage" gives channel "Left" and device "Stage". The name must
   contain an '@', which callers check beforehand, and both outputs must hold DANTE_NAME_LENGTH
   bytes; longer parts are cut. */
static void split_channel_name(const char *instance, char *channel, char *device)
{
    const char *at = strchr(instance, '@');
    size_t clen = (size_t)(at - instance);
    if (clen >= DANTE_NAME_LENGTH)
        clen = DANTE_NAME_LENGTH - 1;
    memcpy(channel, instance, clen);
    channel[clen] = '\0';
    aud_strlcpy(device, at + 1, DANTE_NAME_LENGTH);
}

/* The TXT value of key as text, or null when absent or without "=". */
static const char *txt_get(uint16_t len, const unsigned char *txt, const char *key, char *buf,
                           size_t size)
{
    uint8_t vlen = 0;
    const void *v = TXTRecordGetValuePtr(len, txt, key, &vlen);
    if (!v)
        return NULL;
    /* A TXT value is not terminated and its length is at most 255, so the 256-byte buffers used by
       the callers hold it whole. An empty value comes back as "", distinct from null. */
    size_t n = vlen < size - 1 ? vlen : size - 1;
    memcpy(buf, v, n);
    buf[n] = '\0';
    return buf;
}

/* Turns a channel advert into a tree update. The fields id, rate and enc are required; when one is
   missing or unreadable the advert is logged and dropped without recording an error, so one bad
   advert does not end the processing pass. */
static void resolved_channel(db_resolve_t *r, uint16_t port, uint16_t len, const unsigned char *txt)
{
    db_adhoc_browse_t *b = r->browser;
    aud_log_t *log = log_of(b);
    static const char fn[] = "db_adhoc_resolved_channel";
    if (port == 0) {
        aud_log_printf(log, AUD_LOG_WARNING,
                       "%s: Warning: NOT adding media channel %s with target port of zero\n", fn,
                       r->name);
        return;
    }
    aud_log_printf(log, AUD_LOG_DEBUG, "%s: starting(channel=\"%s\")\n", fn, r->name);
    char channel[DANTE_NAME_LENGTH], device[DANTE_NAME_LENGTH];
    if (!strchr(r->name, '@'))
        return;
    split_channel_name(r->name, channel, device);
    char buf[256];
    uint32_t id = 0, rate = 0;
    const char *v = txt_get(len, txt, "id", buf, sizeof buf);
    /* The number is converted before buf is reused for the next key, since v points into buf. */
    if (!v || !*v || !db_txt_read_number(v, 10, 0xFFFF, &id)) {
        aud_log_printf(log, AUD_LOG_ERROR,
                       "%s: Resolve error: txt record 'id' field missing or empty for channel \"%s\"\n",
                       fn, r->name);
        return;
    }
    v = txt_get(len, txt, "rate", buf, sizeof buf);
    if (!v || !*v || !db_txt_read_number(v, 10, 0xFFFFFFFFu, &rate)) {
        aud_log_printf(log, AUD_LOG_ERROR,
                       "%s: Resolve Error: txt record 'rate' field missing or empty for channel \"%s\"\n",
                       fn, r->name);
        return;
    }
    db_browse_rate_encodings_t re;
    memset(&re, 0, sizeof re);
    re.sample_rate = rate;
    v = txt_get(len, txt, "enc", buf, sizeof buf);
    if (!v || !*v) {
        aud_log_printf(log, AUD_LOG_ERROR,
                       "%s: Resolve Error: txt record 'enc' field missing or empty for channel \"%s\"\n",
                       fn, r->name);
        return;
    }
    /* n blanks separate at most n + 1 values, so staying below DANTE_ENCODING_SET_MAX blanks
       guarantees that the values fit the set. Doubled blanks count here although strtok_r skips
       them, which errs on the strict side. */
    int blanks = 0;
    for (const char *p = v; *p; ++p)
        blanks += *p == ' ';
    if (blanks >= DANTE_ENCODING_SET_MAX) {
        aud_log_printf(log, AUD_LOG_ERROR,
                       "%s: Resolve error: out of memory while allocating encodings for channel \"%s\"\n",
                       fn, r->name);
        record_error(b, AUD_ERR_NOMEMORY);
        return;
    }
    char *save = NULL;
    /* Splits buf in place, which ends the use of v. Tokens that are not numbers up to 0xFFFF are
       skipped and the rest still count. */
    for (char *tok = strtok_r(buf, " ", &save); tok; tok = strtok_r(NULL, " ", &save)) {
        uint32_t enc;
        if (db_txt_read_number(tok, 10, 0xFFFF, &enc))
            dante_encoding_set_add(&re.encodings, (uint16_t)enc);
    }
    /* Only the presence of the key matters. It tells the channel's default name from a label, and
       the two are stored through different tree calls. */
    int is_default = TXTRecordContainsKey(len, txt, "default");
    aud_error_t e = is_default
                        ? db_browse_network_channel_default_updated(b->network, r->network, device,
                                                                    channel, (uint16_t)id, &re,
                                                                    &b->changed)
                        : db_browse_network_channel_label_updated(b->network, r->network, device,
                                                                  channel, (uint16_t)id, &re,
                                                                  &b->changed);
    if (e) {
        aud_log_printf(log, AUD_LOG_ERROR,
                       "%s: Resolve error: failed to add network channel \"%s\": %s\n", fn, r->name,
                       aud_error_get_name(e));
        record_error(b, e);
    }
    aud_log_printf(log, AUD_LOG_DEBUG, "%s: finished\n", fn);
}

/* Handles safe and upgrade mode adverts, which differ in the TXT key read and the tree call made.
   It is more lenient than the other types: with port zero or bad fields the device is still added,
   with zeroes in place of what could not be read. */
static void resolved_mode(db_resolve_t *r, const char *default_name, uint16_t port, uint16_t len,
                          const unsigned char *txt, int upgrade)
{
    db_adhoc_browse_t *b = r->browser;
    aud_log_t *log = log_of(b);
    static const char fn[] = "db_adhoc_resolved_mode";
    const char *what = upgrade ? "upgrade mode" : "safe mode";
    if (port == 0)
        aud_log_printf(log, AUD_LOG_WARNING,
                       "%s: Warning: %s advert %s has port zero, discovering anyway\n", fn, what,
                       r->name);
    char buf[256];
    uint32_t value = 0, process = 0;
    const char *v = txt_get(len, txt, upgrade ? "upgr" : "safe", buf, sizeof buf);
    if (v && !db_txt_read_number(v, 10, 0xFFFF, &value))
        value = 0;
    dante_id64_process_t idp;
    memset(&idp, 0, sizeof idp);
    v = txt_get(len, txt, "id", buf, sizeof buf);
    /* The id is 8 bytes written as 16 hex digits. A decode that stops early is wiped, so the tree
       gets either a complete id or zeroes. */
    if (!v || strlen(v) != 16)
        aud_log_printf(log, AUD_LOG_ERROR,
                       "%s: Resolve Error: txt record 'id' field missing or empty for %s conmon device \"%s\"\n",
                       fn, what, r->name);
    else if (db_hex_decode(v, idp.id.data, 8) != 8) {
        memset(&idp.id, 0, sizeof idp.id);
        aud_log_printf(log, AUD_LOG_ERROR,
                       "%s: Resolve Error: txt record 'id' field has insufficient data for conmon device \"%s\"\n",
                       fn, r->name);
    }
    v = txt_get(len, txt, "process", buf, sizeof buf);
    if (!v || !db_txt_read_number(v, 10, 0xFFFF, &process))
        aud_log_printf(log, AUD_LOG_ERROR,
                       "%s: Resolve Error: txt record 'process' field missing or empty for conmon device \"%s\"\n",
                       fn, r->name);
    else
        idp.process = (uint16_t)process;
    aud_error_t e = upgrade ? db_browse_network_upgrade_mode_updated(b->network, r->network, r->name,
                                                                     default_name, &idp,
                                                                     &b->changed, (uint16_t)value)
                            : db_browse_network_safe_mode_updated(b->network, r->network, r->name,
                                                                  default_name, &idp, &b->changed,
                                                                  (uint16_t)value);
    if (e) {
        aud_log_printf(log, AUD_LOG_ERROR, "%s: Error adding %s device \"%s\" on network %u to tree\n",
                       fn, what, r->name, r->network);
        record_error(b, e);
    }
}

/* Passes a resolved instance to the tree update for its type; port is in host order. Except for
   the two mode types, port zero means the instance is not added. Channel and mode adverts return
   early because their helpers record their own errors, while the other types share the
   record_error call at the end. */
static void resolved(db_resolve_t *r, const char *default_name, uint16_t port, uint16_t len,
                     const unsigned char *txt)
{
    db_adhoc_browse_t *b = r->browser;
    aud_log_t *log = log_of(b);
    static const char fn[] = "db_adhoc_resolved";
    aud_error_t e = AUD_SUCCESS;
    switch (r->type) {
    case T_ROUTING: {
        aud_log_printf(log, AUD_LOG_INFO, "%s: Resolved media device \"%s port %u\"\n", fn, r->name,
                       port);
        if (port == 0) {
            aud_log_printf(log, AUD_LOG_WARNING,
                           "%s: Warning: NOT adding media device %s with target port of zero\n", fn,
                           r->name);
            return;
        }
        db_routing_txt_t rt;
        /* A routing record that fails to parse is logged and the device is still added, unlike
           conmon and via below, which give up on a parse error. */
        if (db_txt_parse_routing(&rt, txt ? (const void *)txt : "", len))
            aud_log_printf(log, AUD_LOG_ERROR, "%s: Error parsing txt_record for media device \"%s\"\n",
                           fn, r->name);
        e = db_browse_network_routing_updated(b->network, r->network, r->name, default_name, port,
                                              &rt, &b->changed);
        if (e)
            aud_log_printf(log, AUD_LOG_ERROR, "%s: Error adding media device \"%s\" to tree\n", fn,
                           r->name);
        break;
    }
    case T_CHANNEL:
        resolved_channel(r, port, len, txt);
        return;
    case T_CONMON: {
        if (port == 0) {
            aud_log_printf(log, AUD_LOG_WARNING,
                           "%s: Warning: NOT adding conmon device %s with target port of zero\n", fn,
                           r->name);
            return;
        }
        db_conmon_txt_t cm;
        if (db_txt_parse_conmon(&cm, txt ? (const void *)txt : "", len))
            return;
        aud_log_printf(log, AUD_LOG_INFO, "%s: Adding conmon device \"%s\" (target_name='%s')\n", fn,
                       r->name, default_name);
        e = db_browse_network_conmon_updated(b->network, r->network, r->name, default_name, port,
                                             &cm, &b->changed);
        if (e)
            aud_log_printf(log, AUD_LOG_ERROR, "%s: Error adding conmon device \"%s\" to tree\n", fn,
                           r->name);
        break;
    }
    case T_SAFE:
    case T_UPGRADE:
        resolved_mode(r, default_name, port, len, txt, r->type == T_UPGRADE);
        return;
    case T_VIA: {
        if (port == 0) {
            aud_log_printf(log, AUD_LOG_WARNING,
                           "%s: Warning: NOT adding media device %s with target port of zero\n", fn,
                           r->name);
            return;
        }
        dante_id64_process_t idp;
        db_version_t vmin, vcur;
        if (parse_via_txt_record(b->env, r->name, txt, len, &idp, &vmin, &vcur))
            return;
        aud_log_printf(log, AUD_LOG_INFO,
                       "%s: Adding via device \"%s\" (target_name='%s' target_port=%d)\n", fn, r->name,
                       default_name, port);
        e = db_browse_network_via_updated(b->network, r->network, r->name, default_name, port, &idp,
                                          &vmin, &vcur, &b->changed);
        if (e)
            aud_log_printf(log, AUD_LOG_ERROR, "%s: Error adding via device \"%s\" to tree\n", fn,
                           r->name);
        break;
    }
    default:
        return;
    }
    record_error(b, e);
}

/* Runs inside DNSServiceProcessResult on r->ref. Both an error and a usable answer release the
   record, which deallocates that very reference, so the code that called DNSServiceProcessResult
   must not touch r->ref afterwards. */
static void resolve_reply(DNSServiceRef ref, DNSServiceFlags flags, uint32_t interface,
                          DNSServiceErrorType error, const char *fullname, const char *hosttarget,
                          uint16_t port, uint16_t txt_len, const unsigned char *txt, void *context)
{
    (void)ref;
    (void)flags;
    (void)fullname;
    db_resolve_t *r = context;
    db_adhoc_browse_t *b = r->browser;
    aud_log_t *log = log_of(b);
    if (error) {
        aud_log_printf(log, AUD_LOG_WARNING, "%s: Error resolving '%s' using socket %d (dns error=%d)\n",
                       fn_name, r->name, r->sock, (int)error);
        record_error(b, AUD_ERR_DNSSDFAIL);
        release(r);
        return;
    }
    uint32_t want = interface_of(b, r->network);
    /* An answer from another interface does not finish the resolve. The record stays active until
       the right interface answers or its deadline passes. */
    if (interface != want) {
        if (r->network < num_networks(b))
            aud_log_printf(log, AUD_LOG_WARNING, "%s: ignoring resolve for %s on interface %u (not %u)",
                           fn_name, r->name, interface, want);
        return;
    }
    /* Takes the first label of the host name: "stage-box.local." gives "stage-box". The zeroed
       array supplies the terminator, and a null host leaves the name empty. */
    char default_name[DANTE_NAME_LENGTH] = {0};
    if (hosttarget) {
        size_t n = strcspn(hosttarget, ".");
        if (n >= DANTE_NAME_LENGTH)
            n = DANTE_NAME_LENGTH - 1;
        memcpy(default_name, hosttarget, n);
    }
    /* DNS-SD delivers the port in network byte order; everything past this point uses host order. */
    uint16_t host_port = ntohs(port);
    aud_log_printf(log, AUD_LOG_INFO,
                   "%s: Resolved '%s' on network %u using socket %d (hosttarget=%s port=%d)\n",
                   fn_name, r->name, r->network, r->sock, hosttarget ? hosttarget : "", host_port);
    resolved(r, default_name, host_port, txt_len, txt);
    release(r);
}

/* Starts the DNS-SD query for a record the caller has already put on the active list. On failure
   the reference is cleaned up here and resolving stays 0, so the caller's release() only has to
   move the record. */
static aud_error_t resolve_start(db_resolve_t *r)
{
    db_adhoc_browse_t *b = r->browser;
    if (r->resolving) {
        aud_log_printf(log_of(b), AUD_LOG_ERROR, "Error resolving %s: already resolving\n", r->name);
        return AUD_ERR_INVALIDSTATE;
    }
    DNSServiceErrorType err = DNSServiceResolve(&r->ref, 0, interface_of(b, r->network), r->name,
                                                types[r->type].full, "local", resolve_reply, r);
    if (err) {
        aud_log_printf(log_of(b), AUD_LOG_ERROR, "Error resolving %s: %d\n", r->name, (int)err);
        r->ref = NULL;
        return AUD_ERR_DNSSDFAIL;
    }
    r->sock = DNSServiceRefSockFD(r->ref);
    /* Without a handler the reply would go unnoticed, so an unwatched resolve is abandoned at
       once. */
    if (watch(b, r->sock)) {
        DNSServiceRefDeallocate(r->ref);
        r->ref = NULL;
        r->sock = AUD_SOCKET_INVALID;
        return AUD_ERR_MFILE;
    }
    aud_time_t limit = {(int32_t)b->config.resolve_timeout_seconds,
                        (int32_t)b->config.resolve_timeout_microseconds};
    /* Uses the time of the current pass, so resolves started together expire together, and b->now
       must be fresh when this is called. */
    r->deadline = b->now;
    aud_time_add(&r->deadline, &limit);
    r->resolving = 1;
    aud_log_printf(log_of(b), AUD_LOG_DEBUG, "%s: resolve '%s' initiated using socket %d\n", fn_name,
                   r->name, r->sock);
    return AUD_SUCCESS;
}

/* Removes an instance from the tree and drops its queued or running resolves. Without the second
   part, a reply arriving late would put the departed instance back. */
static void lost(db_adhoc_browse_t *b, uint32_t network, uint32_t type, const char *name)
{
    aud_log_t *log = log_of(b);
    int *changed = &b->changed;
    switch (type) {
    case T_ROUTING:
        db_browse_network_routing_lost(b->network, network, name, changed);
        break;
    case T_CHANNEL: {
        if (!strchr(name, '@')) {
            aud_log_printf(log, AUD_LOG_ERROR, "%s: Browse error:... no '@' in name \"%s\"\n",
                           fn_name, name);
            /* Leaves the switch only; records of that name are still released below. */
            break;
        }
        char channel[DANTE_NAME_LENGTH], device[DANTE_NAME_LENGTH];
        split_channel_name(name, channel, device);
        db_browse_network_channel_lost(b->network, network, device, channel, changed);
        break;
    }
    case T_CONMON:
        aud_log_printf(log, AUD_LOG_INFO, "%s: Removing conmon device \"%s\" from network %u\n",
                       fn_name, name, network);
        db_browse_network_conmon_lost(b->network, network, name, changed);
        break;
    case T_SAFE:
        aud_log_printf(log, AUD_LOG_INFO, "%s: Removing safe mode device \"%s\" from network %u\n",
                       fn_name, name, network);
        db_browse_network_safe_mode_lost(b->network, network, name, changed);
        break;
    case T_UPGRADE:
        aud_log_printf(log, AUD_LOG_INFO, "%s: Removing upgrade mode device \"%s\" from network %u\n",
                       fn_name, name, network);
        db_browse_network_upgrade_mode_lost(b->network, network, name, changed);
        break;
    case T_VIA:
        aud_log_printf(log, AUD_LOG_INFO, "%s: Removing via device \"%s\" from network %u\n",
                       fn_name, name, network);
        db_browse_network_via_lost(b->network, network, name, changed);
        break;
    }
    release_matching(&b->active, network, type, name);
    release_matching(&b->pending, network, type, name);
}

/* Handles one announcement or withdrawal: finds the network from the interface, the type from
   regtype, and then queues a resolve or calls lost(). No resolve is started here, because the
   processing pass does that after the browse sockets are read and within the limit. */
static void browse_reply(DNSServiceRef ref, DNSServiceFlags flags, uint32_t interface,
                         DNSServiceErrorType error, const char *name, const char *regtype,
                         const char *domain, void *context)
{
    (void)ref;
    db_adhoc_browse_t *b = context;
    aud_log_t *log = log_of(b);
    if (error) {
        aud_log_printf(log, AUD_LOG_WARNING, "%s: browse %s.%s.%s failed: %d\n", fn_name,
                       name ? name : "", regtype ? regtype : "", domain ? domain : "", (int)error);
        record_error(b, AUD_ERR_DNSSDFAIL);
        return;
    }
    uint32_t count = num_networks(b);
    uint32_t network = UINT32_MAX;
    /* Tests the enabled networks in order. A configured index of 0 means not yet known and adopts
       the interface of this advert. With indexes {4, 0}, an advert on interface 7 fails to match
       network 0 and becomes network 1, whose index is 7 from then on. */
    for (uint32_t n = 0; n < count; ++n) {
        if (!(b->config.network_mask & (1u << n)))
            continue;
        if (b->config.interface_indexes[n] == 0) {
            aud_log_printf(log, AUD_LOG_WARNING,
                           "%s: No interface index filter defined for network %u, setting interface index to %d\n",
                           fn_name, n, (int)interface);
            b->config.interface_indexes[n] = interface;
            network = n;
            break;
        }
        if (b->config.interface_indexes[n] == interface) {
            network = n;
            break;
        }
        if (b->config.loopback_adverts && b->loopback_index && interface == b->loopback_index) {
            /* One past the configured networks, the value interface_of() turns back into the
               loopback index. */
            network = count;
            break;
        }
    }
    /* The advert came in on an interface that belongs to no enabled network. Browsing covers all
       interfaces, so such adverts are expected and simply skipped. */
    if (network == UINT32_MAX) {
        aud_log_printf(log, AUD_LOG_DEBUG,
                       "%s: Ignoring advertisement %s.%s.%s flags=0x%08x on invalid interface index %d",
                       fn_name, name, regtype, domain, flags, (int)interface);
        return;
    }
    aud_log_printf(log, AUD_LOG_DEBUG,
                   "%s: name=\"%s\" type=\"%s\" domain=\"%s\" flags=0x%08x intf=%u (net=%u)\n", fn_name,
                   name, regtype, domain, flags, interface, network);
    uint32_t type = DB_ADHOC_TYPE_NONE;
    for (uint32_t i = 0; i < DB_ADHOC_NUM_TYPES; ++i)
        if (regtype && !strcmp(regtype, types[i].full))
            type = i;
    if (type == DB_ADHOC_TYPE_NONE) {
        aud_log_printf(log, AUD_LOG_WARNING, "%s: unknown service type %s\n", fn_name,
                       regtype ? regtype : "");
        return;
    }
    /* The limit per type also ensures that the name fits the record's 64-byte field uncut, which
       matters because later lookups compare the whole name. */
    size_t len = name ? strlen(name) : 0;
    if (!len || len > types[type].longest_name) {
        aud_log_printf(log, AUD_LOG_WARNING, "%s: Ignoring invalid name \"%s\" for service type %s\n",
                       fn_name, name ? name : "", types[type].full);
        return;
    }
    /* Without the Add flag the event reports that the instance has gone. */
    if (flags & kDNSServiceFlagsAdd) {
        db_resolve_t *r = NULL;
        if (b->free_list.head) {
            r = b->free_list.head->data;
            aud_list_remove(&r->node);
        } else {
            r = calloc(1, sizeof *r);
            if (!r) {
                record_error(b, AUD_ERR_NOMEMORY);
                return;
            }
            /* Needed once per allocation; a record from the free list already has its back
               pointer. */
            r->node.data = r;
        }
        r->browser = b;
        r->resolving = 0;
        r->network = network;
        r->type = type;
        aud_strlcpy(r->name, name, sizeof r->name);
        r->sock = AUD_SOCKET_INVALID;
        aud_list_push_back(&b->pending, &r->node);
    } else {
        lost(b, network, type, name);
    }
}

/* Starts a stopped browser with a copy of the given configuration, or with the defaults when
   config is null. The tree is emptied first so that devices from an earlier run do not linger. */
aud_error_t db_adhoc_browse_start_config(db_adhoc_browse_t *b, const db_browse_config_t *config)
{
    if (!b)
        return AUD_ERR_INVALIDPARAMETER;
    if (b->state != STATE_STOPPED)
        return AUD_ERR_INVALIDSTATE;
    db_browse_network_clear_devices(b->network, AUD_FALSE);
    if (config)
        b->config = *config;
    else
        db_browse_config_init(&b->config);
    /* Builds text such as "4,7" for the log line only. */
    char list[64] = "";
    for (uint32_t i = 0; i < num_networks(b); ++i) {
        char one[16];
        snprintf(one, sizeof one, "%s%u", i ? "," : "", b->config.interface_indexes[i]);
        db_strjoin(list, sizeof list, one, (const char *)NULL);
    }
    aud_log_printf(log_of(b), AUD_LOG_INFO, "%s: starting browse on %d interfaces: %s\n", fn_name,
                   (int)num_networks(b), list);
    /* Must be set before the call below, which refuses to run in a different state. */
    b->state = STATE_STARTING;
    aud_timer_stop(b->start_timer);
    return db_adhoc_browse_start_continue(b);
}

/* Registers one browse per type in the mask. It is all or nothing: if one cannot be started or
   watched, those already running are stopped and the state returns to STOPPED, so a new start can
   be tried. */
aud_error_t db_adhoc_browse_start_continue(db_adhoc_browse_t *b)
{
    if (!b)
        return AUD_ERR_INVALIDPARAMETER;
    if (b->state != STATE_STARTING) {
        aud_log_printf(log_of(b), AUD_LOG_ERROR, "Not in start-delay state");
        return AUD_ERR_INVALIDSTATE;
    }
    for (int i = 0; i < DB_ADHOC_NUM_TYPES; ++i) {
        if (!(b->mask & (1u << i)))
            continue;
        /* Interface index 0 browses on every interface; browse_reply does the filtering by
           network. */
        DNSServiceErrorType err = DNSServiceBrowse(&b->refs[i], 0, 0, types[i].full, "local",
                                                   browse_reply, b);
        if (err == 0) {
            b->socks[i] = DNSServiceRefSockFD(b->refs[i]);
            if (watch(b, b->socks[i])) {
                DNSServiceRefDeallocate(b->refs[i]);
                b->refs[i] = NULL;
                b->socks[i] = AUD_SOCKET_INVALID;
                /* Sends a failed watch down the same cleanup path as a failed browse. */
                err = kDNSServiceErr_Unknown;
            }
        } else {
            b->refs[i] = NULL;
        }
        if (err) {
            stop_browses(b);
            aud_log_printf(log_of(b), AUD_LOG_ERROR, "Error starting %s (%s) browse (dnssd err=%d)\n",
                           types[i].label, types[i].full, (int)err);
            b->state = STATE_STOPPED;
            return AUD_ERR_DNSSDFAIL;
        }
        aud_log_printf(log_of(b), AUD_LOG_INFO, "%s: Started browsing for type %s (%s) using socket %d\n",
                       fn_name, types[i].full, types[i].label, b->socks[i]);
    }
    b->state = STATE_BROWSING;
    return AUD_SUCCESS;
}

/* Ends browsing, empties the tree and returns to STOPPED. It may be called in any state, and the
   configuration is kept until the next start replaces it. */
aud_error_t db_adhoc_browse_stop(db_adhoc_browse_t *b, aud_bool_t notify)
{
    if (!b)
        return AUD_ERR_INVALIDPARAMETER;
    if (b->state == STATE_BROWSING) {
        stop_browses(b);
        /* release() moves each record off the list head, so both loops end, and the free list then
           holds the records to be freed. */
        while (b->active.head)
            release(b->active.head->data);
        while (b->pending.head)
            release(b->pending.head->data);
        free_records(&b->free_list);
    }
    aud_timer_stop(b->start_timer);
    aud_timer_stop(b->resolve_timer);
    db_browse_network_clear_devices(b->network, notify);
    b->state = STATE_STOPPED;
    return AUD_SUCCESS;
}

/* Accepts null. A running browser is stopped first, which gives back its DNS-SD references and
   socket handlers before the memory goes. */
void db_adhoc_browse_delete(db_adhoc_browse_t *b)
{
    if (!b)
        return;
    if (b->state != STATE_STOPPED)
        db_adhoc_browse_stop(b, AUD_FALSE);
    free_records(&b->active);
    free_records(&b->pending);
    free_records(&b->free_list);
    aud_timer_delete(b->resolve_timer);
    aud_timer_delete(b->start_timer);
    /* The queued call carries b as its context and would otherwise run on freed memory. */
    if (b->deferred_pending)
        aud_event_loop_cancel_deferred_call(b->loop, b->deferred_id, on_deferred, b);
    free(b);
}

/* One processing pass: reads resolve replies, expires overdue resolves, reads browse replies, then
   starts queued resolves. An error skips the remaining stages but not the closing steps, so
   memory, notification and timer are still handled. The ready set may be null, as it is from the
   event handlers, which have noted their sockets already. */
aud_error_t db_adhoc_browse_process_fdset(db_adhoc_browse_t *b, const aud_socket_set_t *ready,
                                          aud_time_t *next_timeout)
{
    if (!b)
        return AUD_ERR_INVALIDPARAMETER;
    if (ready) {
        for (int fd = 0; fd <= ready->max_fd; ++fd)
            if (aud_socket_set_contains(ready, fd))
                add_ready(b, fd);
    }
    aud_time_now(&b->now);
    /* Both are collected afresh by the callbacks of this pass. */
    b->last_error = AUD_SUCCESS;
    b->changed = 0;
    aud_error_t result = AUD_SUCCESS;
    aud_log_t *log = log_of(b);

    /* Replies come before the deadline check, so an answer that has already arrived counts even if
       its time is up. The callback may release the current record, so its next pointer is taken
       beforehand. */
    for (aud_list_node_t *n = b->active.head; n && !result;) {
        aud_list_node_t *next = n->next;
        db_resolve_t *r = n->data;
        if (r->resolving && is_ready(b, r->sock)) {
            /* Copied because the callback may release the record and set r->sock to invalid. */
            aud_socket_t s = r->sock;
            aud_log_printf(log, AUD_LOG_DEBUG,
                           "%s: processing resolve %p (type=%d name=%s sdref=%p s=%u)\n", fn_name,
                           (void *)r, (int)r->type, r->name, (void *)r->ref, (unsigned)s);
            DNSServiceErrorType err = DNSServiceProcessResult(r->ref);
            aud_log_printf(log, AUD_LOG_DEBUG, "%s: processed resolve %p with err %d\n", fn_name,
                           (void *)r, (int)err);
            drop_ready(b, s);
            if (err)
                result = AUD_ERR_DNSSDFAIL;
            else if (b->last_error)
                result = b->last_error;
        }
        n = next;
    }

    /* Expires resolves whose deadline is now or earlier. The daemon is asked to check the PTR
       record again; if the instance is really gone, a removal reaches browse_reply later. */
    for (aud_list_node_t *n = b->active.head; n && !result;) {
        aud_list_node_t *next = n->next;
        db_resolve_t *r = n->data;
        if (aud_time_cmp(&r->deadline, &b->now) <= 0) {
            char name[64];
            char full[kDNSServiceMaxDomainName];
            /* Type, interface and name are saved before release() resets them. */
            uint32_t type = r->type;
            uint32_t interface = interface_of(b, r->network);
            aud_strlcpy(name, r->name, sizeof name);
            if (DNSServiceConstructFullName(full, name, types[type].full, "local") != 0)
                full[0] = '\0';
            aud_log_printf(log, AUD_LOG_WARNING,
                           "%s: Resolve %s/%s (%s) timed out, removing and reconfirming\n", fn_name,
                           types[type].label, name, full);
            release(r);
            /* The result is not used: a failed reconfirm does not hold up the other resolves. */
            reconfirm_instance(b, interface, type, name);
        }
        n = next;
    }

    /* Browse replies are read before new resolves start, so instances announced now can get a slot
       in the same pass, and withdrawn ones leave the queue first. */
    for (int i = 0; i < DB_ADHOC_NUM_TYPES && !result; ++i) {
        if (!b->refs[i] || !is_ready(b, b->socks[i]))
            continue;
        aud_socket_t s = b->socks[i];
        aud_log_printf(log, AUD_LOG_DEBUG, "%s: processing %s socket %d\n", fn_name, types[i].full,
                       s);
        DNSServiceErrorType err = DNSServiceProcessResult(b->refs[i]);
        drop_ready(b, s);
        if (err)
            result = AUD_ERR_DNSSDFAIL;
        else if (b->last_error)
            result = b->last_error;
    }

    /* Fills the free slots from the queue. With a maximum of 7 and 5 active, two more are started.
       The record is put on the active list first because release() expects it to be on a list.
       After a failed start the rest stay queued for a later pass. */
    while (!result && b->active.count < b->max_resolves && b->pending.head) {
        db_resolve_t *r = b->pending.head->data;
        aud_list_remove(&r->node);
        aud_list_push_back(&b->active, &r->node);
        if (resolve_start(r)) {
            release(r);
            break;
        }
    }

    /* Only now is it certain that none of the loops above still holds a released record. */
    free_records(&b->free_list);
    if (b->changed)
        db_browse_network_notify_changed(b->network);

    if (b->active.head) {
        db_resolve_t *first = b->active.head->data;
        /* Lowers the caller's timeout to the first deadline if that is sooner. A value of zero
           seconds and microseconds counts as unset and is replaced. */
        if (next_timeout
            && ((next_timeout->seconds == 0 && next_timeout->microseconds == 0)
                || aud_time_cmp(&first->deadline, next_timeout) < 0))
            *next_timeout = first->deadline;
        aud_timer_start(b->resolve_timer, &first->deadline, NULL);
    } else {
        aud_timer_stop(b->resolve_timer);
    }
    if (result)
        aud_log_printf(log, AUD_LOG_ERROR, "Error processing fdset: %s\n", aud_error_get_name(result));
    /* Clears whatever an early error left unread, so that old entries do not carry over into the
       next pass. */
    b->num_ready = 0;
    return result;
}

/* Asks the daemon to check again the adverts behind a known device, without touching the tree;
   removals come back through browse_reply. A mask of 0 means no filter. It stops at the first
   failure, so earlier requests may already have been sent. */
aud_error_t db_adhoc_browse_reconfirm_device(db_adhoc_browse_t *b, const db_browse_device_t *d,
                                             uint32_t mask, aud_bool_t with_channels)
{
    if (!b || !d)
        return AUD_ERR_INVALIDPARAMETER;
    /* T_CHANNEL is absent because its instance names need a channel part; those are built below. */
    static const uint32_t order[] = {T_ROUTING, T_CONMON, T_SAFE, T_UPGRADE, T_VIA};
    uint32_t count = num_networks(b);
    /* Runs once more than there are networks, and the extra turn covers the loopback interface. */
    for (uint32_t n = 0; n <= count; ++n) {
        uint32_t slot = n < count ? n : 2;
        uint32_t interface = n < count ? b->config.interface_indexes[n] : b->loopback_index;
        uint32_t flags = d->network_flags[slot];
        if (mask)
            flags &= mask;
        /* Nothing seen on this network, or nothing the mask lets through. This skips the channels
           as well. */
        if (!flags)
            continue;
        /* An interface that is still unknown cannot be named in the request. */
        if (interface == 0)
            return AUD_ERR_INVALIDSTATE;
        for (size_t i = 0; i < sizeof order / sizeof order[0]; ++i) {
            if (flags & (1u << order[i])) {
                aud_error_t e = reconfirm_instance(b, interface, order[i], d->name);
                if (e)
                    return e;
            }
        }
        if (!with_channels)
            continue;
        for (uint32_t c = 0; c < d->num_channels; ++c) {
            const db_browse_channel_t *ch = d->channels[c];
            char instance[72];
            /* A channel's default name and each of its labels are separate adverts, so each is
               checked against its own flags and reconfirmed under its own "name@device" instance. */
            if (ch->network_flags[slot] & DB_BROWSE_TYPE_CHANNEL) {
                snprintf(instance, sizeof instance, "%s@%s", ch->name, d->name);
                aud_error_t e = reconfirm_instance(b, interface, T_CHANNEL, instance);
                if (e)
                    return e;
            }
            for (uint32_t l = 0; l < ch->num_labels; ++l) {
                if (!(ch->labels[l]->network_flags[slot] & DB_BROWSE_TYPE_CHANNEL))
                    continue;
                snprintf(instance, sizeof instance, "%s@%s", ch->labels[l]->name, d->name);
                aud_error_t e = reconfirm_instance(b, interface, T_CHANNEL, instance);
                if (e)
                    return e;
            }
        }
    }
    return AUD_SUCCESS;
}
