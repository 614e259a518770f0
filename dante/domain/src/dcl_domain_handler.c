/* The domain handler's state machine between discovery, HTTPS login and the TLS connection. */
#include "dante/dcl_domain_handler.h"

#include <openssl/crypto.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dante/aud_event_loop.h"
#include "dante/aud_interface.h"
#include "dante/dcl_auth.h"
#include "dante/ddm_discovery.h"
#include "dante/ddp.h"
#include "dante/tls_tcp_client.h"

/* Leads from finding a domain manager to a working TLS connection, as one state machine of
   numbered steps. Discovery supplies a host and port, HTTPS login trades credentials for a token
   and service port, and the TLS client sends that token and then carries DDP frames and domain
   lists. Steps change through set_state, which also adjusts the socket watch, keepalive timer and
   login data tied to a step. Events collect change flags that report passes on together;
   application calls bracketed by begin_call and end_call discard them and answer by return value. */
#define CREDENTIAL_SIZE 256

typedef struct domain_list {
    dcl_domain_record *items;
    size_t count, capacity;
} domain_list;

struct dcl_domain_handler {
    aud_env_t *env;
    void *library;
    /* Set when connect starts from state 2, so that on_auth goes straight on to the login after
       identifying. Cleared by set_state on entering a state below 3. */
    aud_bool_t credentials_pending;
    /* 0 nothing found, 1 discovery running, 2 manager found, 3 identifying, 4 identified, 5
       logging in, 7 TLS connecting, 8 TLS up and waiting for the first domain list, 9 in service.
       public_state maps these to the codes the application sees. */
    int state;
    aud_socket_t watched;
    uint32_t domain_flags;
    uint32_t permissions;
    domain_list list;
    /* Takes the records of one incoming message; its storage is kept from message to message. */
    domain_list scratch;
    aud_bool_t include_adhoc;
    aud_bool_t no_domain_means_adhoc;
    ddm_client_url_discovery *discovery;
    aud_socket_address_t resolver;
    char resolver_domain[64];
    aud_bool_t resolver_set;
    char host[256];
    uint16_t port;
    /* a manager named in "local" is resolved by multicast DNS; the address is what we connect to */
    ddm_client_url_discovery *host_lookup;
    uint32_t interface_index;
    /* Empty unless the host lookup gave an address; connect_host then prefers it to the name. */
    char address[64];
    dcl_auth *auth;
    char user[CREDENTIAL_SIZE];
    char password[CREDENTIAL_SIZE];
    tls_tcp_client *tls;
    aud_bool_t disconnect_requested;
    uint32_t keepalive_seconds;
    aud_timer_t *keepalive;
    dcl_domain_handler_changed_fn changed;
    void *context;
    dcl_domain_handler_library_handlers handlers;
    aud_bool_t in_app_call;
    /* Collects flags until report delivers them or end_call drops them. */
    dcl_domain_handler_change change;
    /* A copy rather than a pointer into the list, whose storage is replaced by updates.
       domain_flags and permissions repeat its values. */
    dcl_domain_record current;
};

static const dcl_domain_record empty_record;

/* The built-in record for work outside a managed domain: an id of sixteen 0xFF bytes and full
   permissions. The id is what find_id matches when the ad hoc record is the current one. */
static dcl_domain_record adhoc_record(void)
{
    dcl_domain_record r;
    memset(&r, 0, sizeof r);
    memset(r.id.data, 0xFF, sizeof r.id.data);
    r.short_id = DCL_DOMAIN_SHORT_ID_ADHOC;
    r.flags = 5;
    r.permissions = 0xFFFFFFFFu;
    return r;
}

/* OPENSSL_cleanse is used because a plain memset on memory that is not read again may be optimised
   away. */
static void wipe_credentials(dcl_domain_handler *h)
{
    OPENSSL_cleanse(h->user, sizeof h->user);
    OPENSSL_cleanse(h->password, sizeof h->password);
}

static aud_error_t list_push(domain_list *l, const dcl_domain_record *r)
{
    if (l->count == l->capacity) {
        /* Capacity runs 4, 8, 16 and so on. If realloc fails, the old array and both counters are
           still valid. */
        size_t capacity = l->capacity ? l->capacity * 2 : 4;
        dcl_domain_record *grown = realloc(l->items, capacity * sizeof *grown);
        if (!grown)
            return AUD_ERR_NOMEMORY;
        l->items = grown;
        l->capacity = capacity;
    }
    l->items[l->count++] = *r;
    return AUD_SUCCESS;
}

/* Compares field by field, as memcmp on whole records would also see padding and the bytes behind
   the string terminators. */
static aud_bool_t record_equal(const dcl_domain_record *a, const dcl_domain_record *b)
{
    return !memcmp(a->id.data, b->id.data, 16) && !strcmp(a->name, b->name) &&
           !strcmp(a->description, b->description) && a->short_id == b->short_id &&
           a->role == b->role && !memcmp(a->second, b->second, 16) &&
           a->permissions == b->permissions && a->flags == b->flags;
}

/* Order matters: the same records in another order count as a change. */
static aud_bool_t list_equal(const domain_list *a, const domain_list *b)
{
    if (a->count != b->count)
        return AUD_FALSE;
    for (size_t i = 0; i < a->count; ++i)
        if (!record_equal(&a->items[i], &b->items[i]))
            return AUD_FALSE;
    return AUD_TRUE;
}

static void set_adhoc_current(dcl_domain_handler *h)
{
    h->current = adhoc_record();
    h->domain_flags = h->current.flags;
    h->permissions = h->current.permissions;
}

/* Leaves the ad hoc record as the sole entry. The change flag is raised only if the list held
   something else before. */
static void reset_list(dcl_domain_handler *h)
{
    dcl_domain_record adhoc = adhoc_record();
    aud_bool_t changed = !(h->list.count == 1 && record_equal(&h->list.items[0], &adhoc));
    h->list.count = 0;
    list_push(&h->list, &adhoc);
    if (changed)
        h->change.flags |= DCL_DOMAIN_CHANGE_LIST;
}

/* With credentials pending, states 3 and 4 already show as 5, so a connect that runs through
   identification appears to the application as one connecting phase and not as 5, 4, 5. */
static int public_state(const dcl_domain_handler *h)
{
    switch (h->state) {
    case 0: case 1: case 2: return h->state;
    case 3: return h->credentials_pending ? 5 : 3;
    case 4: return h->credentials_pending ? 5 : 4;
    case 5: case 6: case 7: case 8: return 5;
    case 9: return 6;
    default: return 7;
    }
}

static const char *connect_host(const dcl_domain_handler *h)
{
    return h->address[0] ? h->address : h->host;
}

/* Passes the collected flags on in one call and then clears them. The handler is still used after
   the callback returns, so the callback must not delete it. */
static void report(dcl_domain_handler *h)
{
    if (h->in_app_call || !h->change.flags)
        return;
    if (h->changed)
        h->changed(&h->change);
    h->change.flags = 0;
    h->change.error = AUD_SUCCESS;
}

/* Just records the error; the caller must still reach report for the application to learn of it. */
static void fail(dcl_domain_handler *h, aud_error_t error)
{
    h->change.flags |= DCL_DOMAIN_CHANGE_ERROR;
    h->change.error = error;
}

static void on_tls_readable(int flag, aud_socket_t sock, unsigned set_index, void *context)
{
    (void)flag;
    (void)sock;
    (void)set_index;
    dcl_domain_handler *h = context;
    /* The state and frame callbacks run inside this call and collect flags, so several events in
       one pass lead to one report. */
    tls_tcp_client_process(h->tls);
    report(h);
}

/* Takes the old handler off before adding a new one, so at most one socket is registered. The
   highest descriptor in the client's set is taken as the one to watch. */
static void watch(dcl_domain_handler *h, aud_bool_t on)
{
    aud_event_loop_t *loop = aud_env_get_event_loop(h->env);
    if (h->watched != AUD_SOCKET_INVALID) {
        aud_event_loop_set_socket_handler(loop, h->watched, AUD_EVENT_SET_READ, NULL, NULL, 0);
        h->watched = AUD_SOCKET_INVALID;
    }
    if (!on)
        return;
    aud_socket_set_t set;
    aud_socket_set_clear(&set);
    if (!h->tls || tls_tcp_client_fill_select_set(h->tls, &set) != AUD_SUCCESS || set.max_fd < 0)
        return;
    if (aud_event_loop_set_socket_handler(loop, set.max_fd, AUD_EVENT_SET_READ, on_tls_readable, h,
                                          0) == AUD_SUCCESS)
        h->watched = set.max_fd;
}

/* The one place where the state changes. Its order matters: the old public state is taken before
   credentials_pending can be cleared, and the library handler runs after the change, so that it
   reads the new state. */
static void set_state(dcl_domain_handler *h, int state)
{
    if (state == h->state)
        return;
    int old_public = public_state(h);
    aud_bool_t was_connected = old_public == 6;
    /* Leaving service makes the domains of the lost connection invalid, so list and current domain
       fall back to ad hoc. */
    if (h->state == 9) {
        reset_list(h);
        set_adhoc_current(h);
        aud_timer_stop(h->keepalive);
    }
    int old = h->state;
    h->state = state;
    if (state == 9) {
        aud_time_t period = {(int32_t)h->keepalive_seconds, 0};
        aud_timer_start(h->keepalive, NULL, &period);
    }
    /* States 7 to 9 are those in which the TLS client has events to deliver; moves among them
       leave the watch alone. */
    aud_bool_t old_tls = old >= 7 && old <= 9, new_tls = state >= 7 && state <= 9;
    if (old_tls != new_tls)
        watch(h, new_tls);
    /* Below 3 the whole HTTPS session is dropped, pin and API version included. In 3 and 4 just
       the login part is cleared. From 5 upwards nothing is touched, because the token is still
       needed in state 8. */
    if (state < 3) {
        h->credentials_pending = AUD_FALSE;
        dcl_auth_reset(h->auth);
    }
    else if (state < 5)
        dcl_auth_reset_login(h->auth);
    if (was_connected != (public_state(h) == 6) && h->handlers.connection_changed)
        h->handlers.connection_changed(h->library);
    /* A step that maps to the same public code, such as 7 to 8, raises no state change. */
    if (old_public != public_state(h))
        h->change.flags |= DCL_DOMAIN_CHANGE_STATE;
}

/* Sends an empty frame and arms the timer again, for as long as the connection is in service. */
static void on_keepalive(int flag, aud_timer_t *timer)
{
    (void)flag;
    dcl_domain_handler *h = aud_timer_get_context(timer);
    if (h->state != 9)
        return;
    tls_tcp_client_send(h->tls, TLS_FRAME_KEEPALIVE, NULL, 0);
    aud_time_t period = {(int32_t)h->keepalive_seconds, 0};
    aud_timer_start(h->keepalive, NULL, &period);
}

/* Domain list */

static uint32_t map_flags(uint16_t sent)
{
    /* The sent bits are not in the internal order: 1 stays 1, 2 becomes 4, 4 becomes 2 and 8 stays
       8; higher bits are dropped. A sent value of 3 therefore gives 5. */
    uint32_t f = 0;
    if (sent & 1)
        f |= 1;
    if (sent & 4)
        f |= 2;
    if (sent & 8)
        f |= 8;
    if (sent & 2)
        f |= 4;
    return f;
}

static uint32_t permissions_of(const ddp_domain_item *item)
{
    /* The role gives the starting value, and the masks then override single bits for
       administrators too. */
    uint32_t p = item->role == DCL_DOMAIN_ROLE_ADMIN ? 0xFFFFFFFFu : 0;
    p |= 1;
    for (int i = 0; i < 28; ++i) {
        /* Bit i of the masks governs permission bit i + 1, and a bit not marked as known keeps its
           starting value. With known 0x03 and value 0x02, a role other than administrator gets bit
           1 cleared and bit 2 set, which with the fixed bit 0 makes 5. */
        if (!(item->known_mask[i / 8] & (1u << (i % 8))))
            continue;
        if (item->value_mask[i / 8] & (1u << (i % 8)))
            p |= 1u << (i + 1);
        else
            p &= ~(1u << (i + 1));
    }
    return p;
}

/* The result points into the list and is valid until the list is changed or replaced. */
static const dcl_domain_record *find_short(const domain_list *l, uint16_t short_id)
{
    for (size_t i = 0; i < l->count; ++i)
        if (l->items[i].short_id == short_id)
            return &l->items[i];
    return NULL;
}

static const dcl_domain_record *find_id(const domain_list *l, const dante_domain_uuid_t *id)
{
    for (size_t i = 0; i < l->count; ++i)
        if (!memcmp(l->items[i].id.data, id->data, 16))
            return &l->items[i];
    return NULL;
}

/* Reads a list message into scratch, merges it with the held list, and then brings the current
   domain into line with the result. A message whose header cannot be read changes nothing. */
static void process_domain_list(dcl_domain_handler *h, const uint8_t *payload, uint32_t length)
{
    static const char fn[] = "dcl_domain_handler_process_domain_list";
    ddp_packet_reader reader;
    ddp_block_reader block;
    ddp_domain_list head;
    if (ddp_packet_reader_init(&reader, payload, length) != AUD_SUCCESS ||
        ddp_packet_first_block(&reader, &block) != AUD_SUCCESS) {
        fprintf(stderr, "%s: Failed to read domain list packet.\n", fn);
        return;
    }
    aud_error_t r = ddp_domain_list_read(&block, &head);
    if (r != AUD_SUCCESS) {
        fprintf(stderr, "%s: Failed to read domain list message: %s (%d)\n", fn,
                aud_error_get_description(r) ? aud_error_get_description(r) : "", (int)r);
        return;
    }
    /* A partial message speaks for the short ids from first_id to last_id; others in the held list
       are left as they are. A full message replaces the list, so the ad hoc record has to be put
       in by hand. */
    aud_bool_t partial = (head.flags & DDP_DOMAIN_LIST_PARTIAL) && head.last_id != 0;
    domain_list *s = &h->scratch;
    s->count = 0;
    if (!partial) {
        dcl_domain_record adhoc = adhoc_record();
        list_push(s, &adhoc);
    }
    for (uint16_t i = 0; i < head.count; ++i) {
        ddp_domain_item item;
        if (ddp_domain_item_read(&block, ddp_domain_list_item_offset(&head, i), &item) != AUD_SUCCESS) {
            fprintf(stderr, "%s: Failed to read domain item in message.\n", fn);
            break;
        }
        dcl_domain_record rec;
        memset(&rec, 0, sizeof rec);
        if (item.name && strlen(item.name) >= DCL_DOMAIN_NAME_SIZE) {
            fprintf(stderr, "%s: Domain label was longer than expected and was truncated.\n", fn);
            continue;
        }
        rec.short_id = item.short_id;
        rec.id = item.domain_id;
        aud_strlcpy(rec.name, item.name ? item.name : "", sizeof rec.name);
        memcpy(rec.second, item.second, 16);
        aud_strlcpy(rec.description, item.description ? item.description : "", sizeof rec.description);
        rec.flags = map_flags(item.sent_flags);
        rec.role = item.role;
        rec.permissions = permissions_of(&item);
        list_push(s, &rec);
    }
    domain_list merged = {0};
    if (partial && h->list.count) {
        /* Within the announced range, a held record that is absent from the message has been
           removed. With ids 1, 2, 3, 7 held and a message for 2 to 5 bringing 3 and 4, this loop
           yields 1, the new 3, and 7; the next loop appends 4. */
        for (size_t i = 0; i < h->list.count; ++i) {
            const dcl_domain_record *old = &h->list.items[i];
            if (old->short_id < head.first_id || old->short_id > head.last_id) {
                list_push(&merged, old);
                continue;
            }
            const dcl_domain_record *upd = find_short(s, old->short_id);
            if (upd)
                list_push(&merged, upd);
        }
        for (size_t i = 0; i < s->count; ++i)
            if (!find_short(&merged, s->items[i].short_id))
                list_push(&merged, &s->items[i]);
    } else {
        for (size_t i = 0; i < s->count; ++i)
            list_push(&merged, &s->items[i]);
    }
    /* The merged array either becomes the handler's list or is freed here. An update that repeats
       the held records raises no flag. */
    if (!list_equal(&merged, &h->list)) {
        free(h->list.items);
        h->list = merged;
        h->change.flags |= DCL_DOMAIN_CHANGE_LIST;
    } else {
        free(merged.items);
    }
    /* The current domain is sought by its long id, so it is still found if its short id has
       changed. */
    const dcl_domain_record *cur = find_id(&h->list, &h->current.id);
    if (cur) {
        aud_bool_t differs = cur->role != h->current.role || cur->flags != h->current.flags ||
                             cur->permissions != h->current.permissions;
        h->current = *cur;
        h->domain_flags = cur->flags;
        h->permissions = cur->permissions;
        /* Told only when role, flags or permissions differ; a new name or description is taken
           over quietly. */
        if (differs && h->handlers.domain_changed)
            h->handlers.domain_changed(h->library);
    } else {
        /* The current domain has gone from the list, so the ad hoc record takes its place, built
           anew if the list has none. */
        const dcl_domain_record *adhoc = find_short(&h->list, DCL_DOMAIN_SHORT_ID_ADHOC);
        dcl_domain_record a = adhoc ? *adhoc : adhoc_record();
        aud_bool_t changed = memcmp(a.id.data, h->current.id.data, 16) != 0;
        h->current = a;
        h->domain_flags = a.flags;
        h->permissions = a.permissions;
        if (changed) {
            h->change.flags |= DCL_DOMAIN_CHANGE_CURRENT;
            if (h->handlers.domain_changed)
                h->handlers.domain_changed(h->library);
        }
    }
}

/* TLS events */

static void on_tls_state(tls_tcp_client *client, int state, void *context)
{
    (void)client;
    dcl_domain_handler *h = context;
    if (state == TLS_TCP_CLIENT_CONNECTED) {
        static const uint8_t zero[4] = {0, 0, 0, 0};
        /* The start frame goes out ahead of the token, and state 8 then lasts until the first
           domain list arrives. */
        tls_tcp_client_send(h->tls, TLS_FRAME_AUTH_START, zero, sizeof zero);
        set_state(h, 8);
        const char *token;
        uint16_t length;
        if (dcl_auth_get_token(h->auth, &token, &length) == AUD_SUCCESS)
            tls_tcp_client_send(h->tls, TLS_FRAME_AUTH_TOKEN, (const uint8_t *)token, length);
        /* Wiped once it has been passed to the TLS client; a new connection begins from state 2
           and gets a token of its own. */
        dcl_auth_forget_token(h->auth);
    } else if (state == TLS_TCP_CLIENT_DISCONNECTED) {
        set_state(h, 2);
        /* Added after set_state so that the same report carries both the new state and the error;
           a requested disconnect is not an error. */
        if (!h->disconnect_requested)
            fail(h, AUD_ERR_NOTCONN);
        h->disconnect_requested = AUD_FALSE;
    }
}

static void on_tls_frame(tls_tcp_client *client, uint32_t type, const uint8_t *payload,
                         uint32_t length, void *context)
{
    (void)client;
    dcl_domain_handler *h = context;
    if (type == TLS_FRAME_DDP) {
        /* DDP payloads that arrive before the connection is in service are dropped. */
        if (h->state == 9 && h->handlers.ddp_received)
            h->handlers.ddp_received(h->library, payload, length);
    } else if (type == TLS_FRAME_DOMAIN_LIST) {
        /* The first domain list is the sign that the manager has accepted the token. The state is
           raised before the list is processed, so the library hears of the connection before any
           change of domain. */
        if (h->state == 8)
            set_state(h, 9);
        if (h->state == 9 && payload)
            process_domain_list(h, payload, length);
    }
}

/* HTTPS completion */

static void on_auth(dcl_auth *auth, int result, void *context)
{
    dcl_domain_handler *h = context;
    /* Indexed by the DCL_AUTH_ result, so the order of the rows must match the codes 1 to 6; row 0
       serves anything else. */
    static const struct {
        const char *text;
        aud_error_t error;
    } errors[] = {{"Unknown Error occurred.", AUD_ERR_FAULT},
                  {"Request Unauthorised.", AUD_ERR_POLICY},
                  {"Failed to connect.", AUD_ERR_CONNREFUSED},
                  {"Unknown connection error.", AUD_ERR_CONNREFUSED},
                  {"SSL Handshake Error.", AUD_ERR_CONNREFUSED},
                  {"CA Certificate Error.", AUD_ERR_CONNREFUSED},
                  {"Response was malformed.", AUD_ERR_INVALIDDATA}};
    if (result == DCL_AUTH_OK && h->state == 3) {
        set_state(h, 4);
        if (h->credentials_pending) {
            /* The state has to be 5 before the login starts, since the login may finish inside the
               call and re-enter this function, which chooses its branch by state. */
            set_state(h, 5);
            aud_error_t r = dcl_auth_login(auth, h->user, h->password);
            /* The login has already built its own form body, so the plain copies are no longer
               needed. */
            wipe_credentials(h);
            if (r != AUD_SUCCESS) {
                fprintf(stderr, "%s\n", errors[0].text);
                set_state(h, 2);
                fail(h, r);
            }
        }
        report(h);
        return;
    }
    if (result == DCL_AUTH_OK && h->state == 5) {
        uint16_t port = 0;
        const char *pin = NULL;
        /* This is the port named in the login reply, not the HTTPS port found by discovery. */
        dcl_auth_get_service_port(auth, &port);
        dcl_auth_get_pin(auth, &pin);
        /* the TLS service must show the key seen at identification, whatever the API version */
        if (!pin || !pin[0]) {
            /* Falls through to the common failure path below, which reports it as a certificate
               error. */
            result = DCL_AUTH_CERTIFICATE;
        } else {
            /* The pin must be in place before the connection is started. */
            tls_tcp_client_set_pinned_public_key(h->tls, pin);
            set_state(h, 7);
            tls_tcp_client_connect(h->tls, connect_host(h), port);
            report(h);
            return;
        }
    }
    int index = (result >= 1 && result <= 6) ? result : 0;
    fprintf(stderr, "%s\n", errors[index].text);
    wipe_credentials(h);
    set_state(h, 2);
    fail(h, errors[index].error);
    report(h);
}

/* Finishes discovery for a host that needed its address looked up. The port is ignored, because
   the one found by discovery stays in force. */
static void on_host_resolved(void *context, const char *address, uint16_t port)
{
    (void)port;
    dcl_domain_handler *h = context;
    /* A result that arrives after the application has moved on is ignored. */
    if (h->state != 1)
        return;
    ddm_client_url_discovery_stop(h->host_lookup);
    if (address && address[0]) {
        aud_strlcpy(h->address, address, sizeof h->address);
        set_state(h, 2);
    } else {
        /* no address by the deadline: a manager we cannot reach is a failed discovery */
        set_state(h, 0);
        fail(h, AUD_ERR_INVALIDDATA);
    }
    report(h);
}

/* A host in "local" that the system resolver may not know: look its address up first. */
static aud_bool_t start_host_lookup(dcl_domain_handler *h)
{
    /* Created on first use and kept for later lookups; dcl_domain_handler_delete releases it. */
    if (!h->host_lookup &&
        ddm_client_url_discovery_new(h->env, &h->host_lookup, on_host_resolved, h) != AUD_SUCCESS)
        return AUD_FALSE;
    ddm_client_url_discovery_set_interface(h->host_lookup, h->interface_index);
    return ddm_client_url_discovery_start_lookup(h->host_lookup, h->host, DDM_DNS_TYPE_A) ==
           AUD_SUCCESS;
}

static void on_discovery(void *context, const char *host, uint16_t port)
{
    dcl_domain_handler *h = context;
    if (h->state != 1)
        return;
    if (host && host[0]) {
        aud_strlcpy(h->host, host, sizeof h->host);
        h->port = port;
        /* An address from an earlier manager must not be paired with the new host name. */
        h->address[0] = 0;
        ddm_client_url_discovery_stop(h->discovery);
        /* While the lookup runs the state stays 1 and nothing is reported; on_host_resolved
           finishes the step. If no lookup can be started, the name itself is used for connecting. */
        if (start_host_lookup(h))
            return;
        set_state(h, 2);
    } else {
        set_state(h, 0);
        fail(h, AUD_ERR_INVALIDDATA);
    }
    report(h);
}

/* Interface */

static void begin_call(dcl_domain_handler *h)
{
    /* Keeps report silent until end_call, so the changed callback is not run from inside an
       application call. The library handlers still run. */
    h->in_app_call = AUD_TRUE;
}

/* Drops the flags the call has caused, as the caller learns the outcome from the return value,
   which is passed through. */
static aud_error_t end_call(dcl_domain_handler *h, aud_error_t result)
{
    h->in_app_call = AUD_FALSE;
    h->change.flags = 0;
    h->change.error = AUD_SUCCESS;
    return result;
}

aud_error_t dcl_domain_handler_new(aud_env_t *env, void *library,
                                   const dcl_domain_handler_library_handlers *handlers,
                                   const uint32_t *keepalive_seconds, dcl_domain_handler **out)
{
    if (!env || !out)
        return AUD_ERR_INVALIDPARAMETER;
    dcl_domain_handler *h = calloc(1, sizeof *h);
    if (!h)
        return AUD_ERR_NOMEMORY;
    h->env = env;
    h->library = library;
    h->watched = AUD_SOCKET_INVALID;
    h->include_adhoc = AUD_TRUE;
    h->no_domain_means_adhoc = AUD_TRUE;
    h->change.handler = h;
    if (handlers)
        h->handlers = *handlers;
    /* A null pointer or a value of 0 selects 120 seconds. */
    h->keepalive_seconds = keepalive_seconds && *keepalive_seconds ? *keepalive_seconds : 120;
    aud_error_t r = aud_timer_new(aud_env_get_event_loop(env), on_keepalive, h, &h->keepalive);
    if (r == AUD_SUCCESS)
        r = dcl_auth_new(env, &h->auth);
    if (r == AUD_SUCCESS) {
        dcl_auth_set_context(h->auth, h);
        dcl_auth_set_callback(h->auth, on_auth);
        r = tls_tcp_client_new(env, &h->tls);
    }
    if (r == AUD_SUCCESS) {
        tls_tcp_client_set_context(h->tls, h);
        tls_tcp_client_set_state_callback(h->tls, on_tls_state);
        tls_tcp_client_set_frame_callback(h->tls, on_tls_frame);
        reset_list(h);
        set_adhoc_current(h);
        /* reset_list has just marked the list as changed; filling it for the first time is not an
           event to report. */
        h->change.flags = 0;
    }
    if (r != AUD_SUCCESS) {
        dcl_domain_handler_delete(h);
        return r;
    }
    *out = h;
    return AUD_SUCCESS;
}

void dcl_domain_handler_delete(dcl_domain_handler *h)
{
    if (!h)
        return;
    /* The callbacks are detached before the parts are torn down, so no late event reaches a
       handler that is being destroyed. */
    h->changed = NULL;
    if (h->tls) {
        tls_tcp_client_set_state_callback(h->tls, NULL);
        tls_tcp_client_set_frame_callback(h->tls, NULL);
        tls_tcp_client_delete(h->tls);
        h->tls = NULL;
    }
    watch(h, AUD_FALSE);
    wipe_credentials(h);
    if (h->keepalive)
        aud_timer_delete(h->keepalive);
    dcl_auth_delete(h->auth);
    ddm_client_url_discovery_delete(h->discovery);
    ddm_client_url_discovery_delete(h->host_lookup);
    free(h->list.items);
    free(h->scratch.items);
    free(h);
}

aud_error_t dcl_domain_handler_set_trust(dcl_domain_handler *h, const char *ca_pem,
                                         const char *fingerprint)
{
    /* Unlike the fingerprint, the authority text is required; it goes to both the HTTPS and the
       TLS part. */
    if (!h || !ca_pem)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error_t r = dcl_auth_set_trust(h->auth, ca_pem, fingerprint);
    if (r == AUD_SUCCESS)
        r = tls_tcp_client_set_ca(h->tls, ca_pem);
    return r;
}

aud_error_t dcl_domain_handler_set_resolver(dcl_domain_handler *h, const aud_socket_address_t *server,
                                            const char *search_domain)
{
    if (!h || !server)
        return AUD_ERR_INVALIDPARAMETER;
    /* Stored by value and handed over when the next discovery starts; a discovery already running
       is not affected. */
    h->resolver = *server;
    aud_strlcpy(h->resolver_domain, search_domain ? search_domain : "", sizeof h->resolver_domain);
    h->resolver_set = AUD_TRUE;
    return AUD_SUCCESS;
}

aud_error_t dcl_domain_handler_start_discovery(dcl_domain_handler *h, const uint32_t *interface_index)
{
    if (!h)
        return AUD_ERR_INVALIDPARAMETER;
    if (h->state != 0 && h->state != 2)
        return AUD_ERR_INVALIDSTATE;
    begin_call(h);
    if (h->discovery) {
        ddm_client_url_discovery_delete(h->discovery);
        h->discovery = NULL;
    }
    /* on_host_resolved checks only for state 1, so a lookup left over from before could otherwise
       answer into the new discovery. */
    if (h->host_lookup)
        ddm_client_url_discovery_stop(h->host_lookup);
    const int before = h->state;
    uint32_t index = 0;
    aud_error_t r = AUD_SUCCESS;
    if (interface_index) {
        index = *interface_index;
    } else {
        aud_interface_t *list = NULL;
        size_t count = 0;
        r = aud_interface_list_with_env(h->env, &list, &count);
        if (r == AUD_SUCCESS) {
            /* Assumes failure until the first interface that is up and not loopback is found; its
               index is then used. */
            r = AUD_ERR_NOTFOUND;
            for (size_t i = 0; i < count; ++i)
                if (list[i].up && !list[i].loopback) {
                    index = list[i].index;
                    r = AUD_SUCCESS;
                    break;
                }
        }
        aud_free(list);
    }
    if (r == AUD_SUCCESS)
        r = ddm_client_url_discovery_new(h->env, &h->discovery, on_discovery, h);
    if (r == AUD_SUCCESS) {
        ddm_client_url_discovery_set_interface(h->discovery, index);
        if (h->resolver_set)
            ddm_client_url_discovery_set_resolver(h->discovery, &h->resolver, h->resolver_domain);
        /* Set before the start, because on_discovery ignores results in any other state. */
        set_state(h, 1);
        r = ddm_client_url_discovery_start(h->discovery);
    }
    if (r == AUD_SUCCESS) {
        h->interface_index = index;
        /* Cleared only once the start has succeeded, so after a failure a manager found earlier is
           still reached at its resolved address. */
        h->address[0] = 0;
    } else {
        /* a start that failed changes nothing: a manager found before stays found */
        if (h->discovery) {
            ddm_client_url_discovery_delete(h->discovery);
            h->discovery = NULL;
        }
        set_state(h, before);
    }
    return end_call(h, r);
}

aud_error_t dcl_domain_handler_identify(dcl_domain_handler *h)
{
    if (!h)
        return AUD_ERR_INVALIDPARAMETER;
    if (h->state != 2)
        return AUD_ERR_INVALIDSTATE;
    if (!h->host[0])
        return AUD_ERR_NOTSUPPORTED;
    /* Comes before the request, which may complete inside the call and would then find on_auth
       expecting state 3. */
    set_state(h, 3);
    return dcl_auth_identify(h->auth, connect_host(h), h->port);
}

/* Uses the credentials that connect has copied into the handler and wipes them whatever the
   outcome. A failure leaves the state to the caller, and connect puts it back to 2. */
aud_error_t dcl_domain_handler_login(dcl_domain_handler *h)
{
    if (!h)
        return AUD_ERR_INVALIDPARAMETER;
    set_state(h, 5);
    aud_error_t r = dcl_auth_login(h->auth, h->user, h->password);
    wipe_credentials(h);
    return r;
}

/* Starts the whole chain from state 2, or just the login from state 4 when the manager is already
   identified; other states are refused. Success means that the chain has started, and its later
   outcome arrives through the changed callback. */
aud_error_t dcl_domain_handler_connect(dcl_domain_handler *h, const char *user, const char *password)
{
    if (!h || !user || !password)
        return AUD_ERR_INVALIDPARAMETER;
    /* Texts of 256 characters or more are refused, since aud_strlcpy would otherwise cut them; 255
       is the longest that fits with its terminator. */
    if (strlen(user) >= CREDENTIAL_SIZE || strlen(password) >= CREDENTIAL_SIZE)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error_t r;
    begin_call(h);
    if (h->state == 2) {
        wipe_credentials(h);
        h->credentials_pending = AUD_TRUE;
        aud_strlcpy(h->user, user, sizeof h->user);
        aud_strlcpy(h->password, password, sizeof h->password);
        r = dcl_domain_handler_identify(h);
        if (r != AUD_SUCCESS) {
            wipe_credentials(h);
            set_state(h, 2);
        }
    } else if (h->state == 4) {
        aud_strlcpy(h->user, user, sizeof h->user);
        aud_strlcpy(h->password, password, sizeof h->password);
        r = dcl_domain_handler_login(h);
        if (r != AUD_SUCCESS)
            set_state(h, 2);
    } else {
        r = AUD_ERR_INVALIDSTATE;
    }
    return end_call(h, r);
}

aud_error_t dcl_domain_handler_disconnect(dcl_domain_handler *h)
{
    if (!h)
        return AUD_ERR_INVALIDPARAMETER;
    begin_call(h);
    /* In states without a login or connection there is nothing to end, and the call still
       succeeds. */
    if (h->state >= 3 && h->state <= 9) {
        h->disconnect_requested = AUD_TRUE;
        tls_tcp_client_disconnect(h->tls);
        wipe_credentials(h);
        /* The host and port are kept, so a new connect needs no new discovery. */
        set_state(h, 2);
        h->disconnect_requested = AUD_FALSE;
    }
    return end_call(h, AUD_SUCCESS);
}

/* Allowed in service only. Short id 0 selects the empty record, and an id that is not in the list
   leaves the current domain as it was. */
aud_error_t dcl_domain_handler_set_current_domain(dcl_domain_handler *h, uint16_t short_id)
{
    if (!h)
        return AUD_ERR_INVALIDPARAMETER;
    if (h->state != 9)
        return AUD_ERR_INVALIDSTATE;
    const dcl_domain_record *r = short_id ? find_short(&h->list, short_id) : &empty_record;
    if (!r)
        return AUD_ERR_NOTFOUND;
    begin_call(h);
    dcl_domain_record chosen = *r;
    aud_bool_t id_changed = memcmp(chosen.id.data, h->current.id.data, 16) != 0;
    aud_bool_t role_changed = chosen.role != h->current.role;
    if (id_changed)
        h->change.flags |= DCL_DOMAIN_CHANGE_CURRENT;
    h->current = chosen;
    h->domain_flags = chosen.flags;
    h->permissions = chosen.permissions;
    /* The library is told when the id or the role differs; choosing the same domain again stays
       quiet. */
    if ((id_changed || role_changed) && h->handlers.domain_changed)
        h->handlers.domain_changed(h->library);
    return end_call(h, AUD_SUCCESS);
}

aud_error_t dcl_domain_handler_send(dcl_domain_handler *h, const uint8_t *bytes, size_t length)
{
    if (!h || !bytes)
        return AUD_ERR_INVALIDPARAMETER;
    if (h->state != 9)
        return AUD_ERR_INVALIDSTATE;
    if (length > TLS_FRAME_MAX_PAYLOAD)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error_t r = tls_tcp_client_send(h->tls, TLS_FRAME_DDP, bytes, (uint32_t)length);
    aud_time_t period = {(int32_t)h->keepalive_seconds, 0};
    /* The outgoing frame makes a keepalive unnecessary for a full interval: with 120 seconds, a
       frame sent at second 100 moves the next one to second 220. */
    aud_timer_start(h->keepalive, NULL, &period);
    return r;
}

int dcl_domain_handler_get_state(const dcl_domain_handler *h)
{
    return h ? public_state(h) : DCL_DOMAIN_STATE_NONE;
}

size_t dcl_domain_handler_num_domains(const dcl_domain_handler *h)
{
    return h ? h->list.count : 0;
}

/* Returns a copy, so the caller's record outlives later list updates; an index past the end gives
   the empty record. */
dcl_domain_record dcl_domain_handler_domain_at_index(const dcl_domain_handler *h, size_t index)
{
    if (!h || index >= h->list.count)
        return empty_record;
    return h->list.items[index];
}

dcl_domain_record dcl_domain_handler_get_current_domain(const dcl_domain_handler *h)
{
    if (!h)
        return empty_record;
    /* Looked up in the list instead of taken from the stored copy, so a current domain that is not
       listed gives the empty record. */
    const dcl_domain_record *r = find_id(&h->list, &h->current.id);
    return r ? *r : empty_record;
}

uint32_t dcl_domain_handler_get_domain_flags(const dcl_domain_handler *h)
{
    return h ? h->domain_flags : 0;
}

uint32_t dcl_domain_handler_get_permissions(const dcl_domain_handler *h)
{
    return h ? h->permissions : 0;
}

/* Gives the name and port from discovery, not the looked-up address. The host pointer leads into
   the handler, so its text changes with the next discovery and ends with the handler. */
aud_error_t dcl_domain_handler_get_ddm_address(const dcl_domain_handler *h, const char **host,
                                               uint16_t *port)
{
    if (!h || !host || !port)
        return AUD_ERR_INVALIDPARAMETER;
    if (h->state < 2 || h->state > 9)
        return AUD_ERR_INVALIDSTATE;
    if (!h->host[0])
        return AUD_ERR_NOTSUPPORTED;
    *host = h->host;
    *port = h->port;
    return AUD_SUCCESS;
}

aud_error_t dcl_domain_handler_get_endpoint(dcl_domain_handler *h, aud_bool_t remote,
                                            aud_socket_address_t *address)
{
    if (!h || !address)
        return AUD_ERR_INVALIDPARAMETER;
    if (h->state != 9)
        return AUD_ERR_NOTCONN;
    return tls_tcp_client_get_endpoint(h->tls, remote, address);
}

uint32_t dcl_domain_handler_get_mode(const dcl_domain_handler *h)
{
    (void)h;
    return 2;
}

void dcl_domain_handler_set_context(dcl_domain_handler *h, void *context)
{
    if (h)
        h->context = context;
}

void *dcl_domain_handler_get_context(const dcl_domain_handler *h)
{
    return h ? h->context : NULL;
}

void dcl_domain_handler_set_changed_callback(dcl_domain_handler *h,
                                             dcl_domain_handler_changed_fn callback)
{
    if (h)
        h->changed = callback;
}
