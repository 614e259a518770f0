/*
 * Receives SAP announcements over UDP and keeps the SDP sessions they carry in the browse network,
 * under the SAP source. Each readable event reads one packet, checks its header, then adds,
 * refreshes or removes an entry in a list that mirrors the network's nodes. Entries are found by
 * the header's hash, or by session id and origin address when the hash is new. A timer and every
 * successful receive run the same expiry check, which drops sessions that have not been announced
 * lately. Opening a socket must come before processing, and stopping empties the list.
 */
#include <dante/db_browse.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char sdp_type[] = "application/sdp"; /* with its terminator: 16 bytes */

/* Checks the packet and points sdp into it without copying, so the text is valid only as long as
   the packet and has no terminator. The header may be partly filled even on failure, whereas sdp
   and sdp_length are set only on success. */
aud_error_t parse_sap_header(const uint8_t *p, size_t length, db_sap_header_t *header,
                             const char **sdp, size_t *sdp_length)
{
    if (!p || !header || !sdp || !sdp_length)
        return AUD_ERR_INVALIDPARAMETER;
    size_t offset = 0;
    int ok = length > 8;
    if (ok) {
        uint8_t flags = p[0];
        /* version 1, IPv4 source (an IPv6 one would move every later field), not encrypted
           or compressed */
        ok = flags >= 0x20 && flags <= 0x3F && !(flags & 0x10) && !(flags & 0x03);
        /* Bit 2 tells a deletion from an announcement: flags 0x20 give 0, an announcement, and
           0x24 give 1, a deletion. */
        header->message_type = (flags >> 2) & 1;
        /* Read low byte first, so bytes 0x12 0x34 become 0x3412. The value serves only as a lookup
           key and as the source of the node name, so it just has to be read the same way each
           time. */
        header->hash = (uint16_t)(p[2] | p[3] << 8);
        memcpy(&header->source, p + 4, 4);
        ok = ok && header->hash && header->source;
        /* p[1] counts 32-bit words of authentication data after the 8 fixed bytes: a value of 2
           puts the payload at 8 + 4 * 2 = 16. The offset can reach 1028, hence the check against
           length before anything is read there. */
        offset = 8 + 4 * (size_t)p[1];
    }
    if (ok && offset < length) {
        size_t rest = length - offset;
        if (rest >= sizeof sdp_type && !memcmp(p + offset, sdp_type, sizeof sdp_type))
            offset += sizeof sdp_type;
        else if (!(rest >= 3 && !memcmp(p + offset, "v=0", 3)))
            ok = 0; /* the payload type may be left out only before the SDP itself */
    } else {
        ok = 0;
    }
    /* A payload type with nothing behind it ends here: with exactly 16 bytes left, the offset
       moves up to length and no SDP remains. */
    if (!ok || offset >= length) {
        printf("%s : sanity check error\n", "parse_sap_header");
        return AUD_ERR_INVALIDDATA;
    }
    *sdp = (const char *)p + offset;
    *sdp_length = length - offset;
    return AUD_SUCCESS;
}

static void on_timer(int flag, aud_timer_t *timer)
{
    (void)flag;
    db_sap_browse_t *b = aud_timer_get_context(timer);
    if (b)
        db_sap_browse_check_expiry(b, NULL);
}

static void on_readable(int flag, aud_socket_t sock, unsigned set_index, void *context)
{
    (void)flag;
    (void)sock;
    (void)set_index;
    /* The result is dropped because the callee has already logged any receive or parse failure. */
    db_sap_browse_process(context, NULL);
}

aud_error_t db_sap_browse_new(aud_env_t *env, db_browse_network_t *network, db_sap_browse_t **out)
{
    if (!out)
        return AUD_ERR_INVALIDPARAMETER;
    db_sap_browse_t *b = calloc(1, sizeof *b);
    if (!b)
        return AUD_ERR_NOMEMORY;
    b->env = env;
    b->loop = env ? aud_env_get_event_loop(env) : NULL;
    b->network = network;
    /* Must be set by hand: the zero left by calloc is not the invalid marker that open, process
       and stop test for. */
    b->sock = AUD_SOCKET_INVALID;
    aud_list_init(&b->entries);
    aud_error_t e = aud_timer_new(b->loop, on_timer, b, &b->timer);
    /* A missing timer is not fatal. Expiry then runs only on open, after received packets, or when
       called directly. */
    if (e) {
        aud_log_printf(env ? aud_env_get_log(env) : NULL, AUD_LOG_ERROR,
                       "%s: Error initialising timer : %s (%d)", "db_sap_browse_new",
                       aud_error_get_name(e), (int)e);
        b->timer = NULL;
    }
    *out = b;
    return AUD_SUCCESS;
}

static aud_log_t *log_of(const db_sap_browse_t *b)
{
    return b->env ? aud_env_get_log(b->env) : NULL;
}

/* Can be called again to join the group on a further interface: an existing socket is reused, and
   only the first call creates and binds one. */
aud_error_t db_sap_browse_open(db_sap_browse_t *b, uint32_t interface_index, const char *group)
{
    static const char fn[] = "db_sap_browse_open";
    if (!b)
        return AUD_ERR_INVALIDPARAMETER;
    if (interface_index == 0) {
        b->sock = AUD_SOCKET_INVALID;
        return AUD_ERR_INVALIDPARAMETER;
    }
    uint32_t group_address;
    if (!group || aud_inet_addr_parse(group, &group_address))
        return AUD_ERR_INVALIDPARAMETER;
    aud_log_t *log = log_of(b);
    aud_error_t e;
    int opened = 0;
    if (b->sock == AUD_SOCKET_INVALID) {
        e = aud_socket_open_udp(&b->sock, AUD_FAMILY_IPV4);
        if (e) {
            aud_log_printf(log, AUD_LOG_ERROR, "%s: failed to create aes67 udp socket", fn);
            b->sock = AUD_SOCKET_INVALID;
            return e;
        }
        /* Remembers that this call made the socket, so the failure path closes only that one and
           leaves a socket already serving other interfaces open. */
        opened = 1;
        e = aud_socket_set_reuse_address(b->sock, 1);
        if (e)
            aud_log_printf(log, AUD_LOG_WARNING,
                           "%s: failed to setopt for reusing aes67 sap address : erronum (%d)", fn,
                           (int)e);
        /* the address-reuse option already lets several listeners share the port here */
        aud_log_printf(log, AUD_LOG_WARNING,
                       "%s: failed to setopt for reusing aes67 sap port : erronum (%d)", fn,
                       (int)AUD_ERR_NOTSUPPORTED);
        aud_socket_address_t local;
        aud_socket_address_init(&local, 0, DB_SAP_PORT);
        e = aud_socket_bind(b->sock, &local);
        if (e) {
            aud_log_printf(log, AUD_LOG_ERROR, "%s: failed to listen bind() for aes67", fn);
            aud_socket_close(&b->sock);
            return e;
        }
    }
    aud_interface_t *list = NULL;
    size_t count = 0;
    e = aud_interface_list_with_env(b->env, &list, &count);
    if (e) {
        aud_log_printf(log, AUD_LOG_ERROR, "%s: failed to get interface list: %s (%d)", fn,
                       aud_error_get_name(e), (int)e);
        goto fail;
    }
    size_t i = 0;
    for (; i < count && list[i].index != interface_index; ++i)
        ;
    /* Also covers an empty interface list, where both values are zero. */
    if (i == count) {
        aud_log_printf(log, AUD_LOG_ERROR, "%s: failed to get active interface index : %d", fn,
                       (int)interface_index);
        aud_free(list);
        e = AUD_ERR_NODEV;
        goto fail;
    }
    /* The join reads list[i], so the list can be freed only afterwards. */
    e = aud_socket_join_multicast(b->sock, group_address, &list[i]);
    aud_free(list);
    /* AUD_ERR_ADDRINUSE is let through, so joining a group that this socket already belongs to
       does not count as a failure. */
    if (e && e != AUD_ERR_ADDRINUSE) {
        aud_log_printf(log, AUD_LOG_ERROR, "%s: failed to add membership to interface index %d, %s (%d)",
                       fn, (int)interface_index, aud_error_get_name(e), (int)e);
        goto fail;
    }
    e = aud_event_loop_set_socket_handler(b->loop, b->sock, AUD_EVENT_SET_READ, on_readable, b,
                                          AUD_EVENT_HANDLER_ANY);
    if (e)
        goto fail;
    /* Besides dropping stale entries, this first check arms the timer. */
    db_sap_browse_check_expiry(b, NULL);
    return AUD_SUCCESS;
fail:
    if (opened)
        aud_socket_close(&b->sock);
    return e;
}

static db_sap_entry_t *find_hash(db_sap_browse_t *b, uint16_t hash)
{
    for (aud_list_node_t *n = b->entries.head; n; n = n->next) {
        db_sap_entry_t *e = n->data;
        if (e->hash == hash)
            return e;
    }
    return NULL;
}

/* Finds a session whatever its version; the callers compare versions themselves to tell a newer
   description from an old one. */
static db_sap_entry_t *find_origin(db_sap_browse_t *b, const sdp_session_t *s)
{
    for (aud_list_node_t *n = b->entries.head; n; n = n->next) {
        db_sap_entry_t *e = n->data;
        if (e->session_id == s->session_id && e->origin_address == s->origin_address)
            return e;
    }
    return NULL;
}

/* Removes the entry and its SDP node. */
static void remove_entry(db_sap_browse_t *b, db_sap_entry_t *e, aud_bool_t notify)
{
    int changed = 0;
    if (notify) {
        db_browse_network_sdp_removed(b->network, DB_SDP_SOURCE_SAP, e->key, &changed);
    } else {
        /* The network's node callback is switched off for this one removal and then put back, so a
           silent stop does not reach listeners. It must be restored, as other users of the network
           depend on it. */
        db_browse_node_changed_fn fn = b->network->node_changed;
        b->network->node_changed = NULL;
        db_browse_network_sdp_removed(b->network, DB_SDP_SOURCE_SAP, e->key, &changed);
        b->network->node_changed = fn;
    }
    /* The network removal above reads e->key, so the entry can be unlinked and freed only after
       it. */
    aud_list_remove(&e->node);
    free(e);
    if (changed && notify)
        db_browse_network_notify_changed(b->network);
}

/* Adds a session whose hash is not yet known. It may be a newer version of a session already held,
   in which case the new entry replaces the old one once the network has accepted it. */
static aud_error_t add_session(db_sap_browse_t *b, uint16_t hash, const char *text, size_t len)
{
    dante_sdp_t *sdp = NULL;
    aud_error_t err = dante_sdp_new(text, len, &sdp);
    if (err)
        return err;
    const sdp_session_t *s = dante_sdp_get_description(sdp);
    db_sap_entry_t *older = find_origin(b, s);
    /* Only a higher version replaces the held one: with 5 held, an announcement of 4 or 5 is
       dropped and counts as success, while 6 goes on. */
    if (older && older->session_version >= s->session_version) {
        dante_sdp_delete(sdp);
        return AUD_SUCCESS;
    }
    db_sap_entry_t *e = calloc(1, sizeof *e);
    if (!e) {
        dante_sdp_delete(sdp);
        return AUD_ERR_NOMEMORY;
    }
    /* The list links nodes, not entries, so the lookups and the expiry loop need this pointer to
       get back to the entry. */
    e->node.data = e;
    e->hash = hash;
    e->session_id = s->session_id;
    e->session_version = s->session_version;
    e->origin_family = s->origin_family;
    e->origin_address = s->origin_address;
    aud_time_now(&e->announced);
    /* A newer version keeps the old key, so the network updates the same node instead of gaining a
       second one. A new session is named after its hash in hex: 0x3412 gives "3412". */
    if (older)
        memcpy(e->key, older->key, sizeof e->key);
    else
        snprintf(e->key, sizeof e->key, "%x", hash);
    int changed = 0;
    err = db_browse_network_sdp_updated(b->network, DB_SDP_SOURCE_SAP, e->key, sdp, &changed);
    if (err == AUD_SUCCESS) {
        /* The older entry goes only after the network has accepted the update; on any error it
           stays listed, still matching its node. */
        if (older) {
            aud_list_remove(&older->node);
            free(older);
        }
        aud_list_push_back(&b->entries, &e->node);
    } else {
        /* on ALREADY the model has discarded the record already */
        if (err != AUD_ERR_ALREADY)
            dante_sdp_delete(sdp);
        free(e);
    }
    if (changed)
        db_browse_network_notify_changed(b->network);
    return err == AUD_ERR_ALREADY ? AUD_SUCCESS : err;
}

/* Acts on one packet. A repeated announcement with a known hash only renews the entry's time,
   without parsing its text again. */
aud_error_t db_sap_browse_handle_packet(db_sap_browse_t *b, const uint8_t *packet, size_t length)
{
    db_sap_header_t h;
    const char *text;
    size_t len;
    aud_error_t err = parse_sap_header(packet, length, &h, &text, &len);
    if (err)
        return err;
    db_sap_entry_t *e = find_hash(b, h.hash);
    if (h.message_type == 0) {
        if (e) {
            aud_time_now(&e->announced);
            return AUD_SUCCESS;
        }
        return add_session(b, h.hash, text, len);
    }
    if (e) {
        remove_entry(b, e, AUD_TRUE);
        return AUD_SUCCESS;
    }
    /* a deletion whose hash is unknown still names its session by origin */
    char *copy = malloc(len + 1);
    if (!copy)
        return AUD_ERR_NOMEMORY;
    memcpy(copy, text, len);
    copy[len] = '\0';
    sdp_session_t s;
    /* The parser is given a terminated copy because the packet text has no terminator. Once the
       copy is freed, only the session id, origin address and version in s are used. */
    err = sdp_parse(&s, copy, len);
    free(copy);
    if (err)
        return err;
    e = find_origin(b, &s);
    /* A late deletion must not remove a newer session: with version 7 held, a deletion naming 6 is
       ignored, while 7 or 8 removes it. */
    if (e && e->session_version <= s.session_version)
        remove_entry(b, e, AUD_TRUE);
    return AUD_SUCCESS;
}

aud_error_t db_sap_browse_process(db_sap_browse_t *b, aud_time_t *next_timeout)
{
    if (!b || b->sock == AUD_SOCKET_INVALID)
        return AUD_ERR_INVALIDSTATE;
    /* Holds the buffer's capacity on the way in and the number of bytes received on the way out. */
    size_t size = sizeof b->buffer;
    aud_error_t e = aud_socket_recv(b->sock, b->buffer, &size);
    if (e) {
        aud_log_printf(log_of(b), AUD_LOG_ERROR, "%s: failed to get aes67 socket data - errno - %d",
                       "db_sap_browse_process", (int)e);
        return e;
    }
    aud_error_t result = AUD_SUCCESS;
    if (size) {
        /* Any failure, running out of memory included, is returned as AUD_ERR_INVALIDDATA. The
           expiry check below still runs, so a bad packet does not hold it up. */
        if (db_sap_browse_handle_packet(b, b->buffer, size)) {
            aud_log_printf(log_of(b), AUD_LOG_WARNING, "%s: failed to parse SAP + SDP packet",
                           "db_sap_browse_process");
            result = AUD_ERR_INVALIDDATA;
        }
    }
    db_sap_browse_check_expiry(b, next_timeout);
    return result;
}

/* Drops entries whose last announcement is too old and sets the next check a full expiry period
   from now. An entry just short of the limit therefore stays until the next packet or timer run. */
void db_sap_browse_check_expiry(db_sap_browse_t *b, aud_time_t *next_timeout)
{
    aud_time_t now;
    aud_time_now(&now);
    b->next_check = now;
    b->next_check.seconds += DB_SAP_EXPIRY_SECONDS;
    aud_list_node_t *n = b->entries.head;
    while (n) {
        /* Taken before the entry is examined, since remove_entry() frees the node that n points
           to. */
        aud_list_node_t *next = n->next;
        db_sap_entry_t *e = n->data;
        aud_time_t age;
        aud_time_sub(&age, &now, &e->announced);
        if (age.seconds >= DB_SAP_EXPIRY_SECONDS)
            remove_entry(b, e, AUD_TRUE);
        n = next;
    }
    if (next_timeout) {
        /* A zero time means the caller has no deadline yet. Otherwise the value is only ever
           brought forward: 100 becomes 90 if the next check is at 90, but 80 stays. */
        if ((next_timeout->seconds == 0 && next_timeout->microseconds == 0)
            || aud_time_cmp(&b->next_check, next_timeout) < 0)
            *next_timeout = b->next_check;
    }
    if (b->timer)
        aud_timer_start(b->timer, &b->next_check, NULL);
}

/* Can be called on a browser that was never opened or is already stopped. The network must still
   exist if entries remain, because each is removed from it. */
aud_error_t db_sap_browse_stop(db_sap_browse_t *b, aud_bool_t notify)
{
    if (!b)
        return AUD_ERR_INVALIDPARAMETER;
    if (b->sock != AUD_SOCKET_INVALID) {
        /* The handler is removed while the socket is still valid, since the event loop identifies
           it by that socket. */
        aud_event_loop_set_socket_handler(b->loop, b->sock, AUD_EVENT_SET_READ, NULL, NULL,
                                          AUD_EVENT_HANDLER_ANY);
        aud_socket_close(&b->sock);
        b->sock = AUD_SOCKET_INVALID;
    }
    if (b->timer)
        aud_timer_stop(b->timer);
    /* Reads the head afresh each time, as remove_entry() unlinks and frees it. */
    while (b->entries.head)
        remove_entry(b, b->entries.head->data, notify);
    return AUD_SUCCESS;
}

void db_sap_browse_delete(db_sap_browse_t *b)
{
    if (!b)
        return;
    /* Stops without notification, so a caller that wants the removals reported must call stop
       itself first. */
    db_sap_browse_stop(b, AUD_FALSE);
    if (b->timer)
        aud_timer_delete(b->timer);
    free(b);
}
