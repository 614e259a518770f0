/*
 * Runs DNS-SD queries through the dns_sd library, driven by the environment's event loop. A query
 * opens an SRV and a TXT request for one service name; socket events go through the service
 * callback into the library, which calls the shared reply function. That function keeps a list of
 * live records per type and notifies the query's owner once a batch is complete. Discovery turns
 * such notices into host and port, while the host lookup runs outside the loop and blocks its
 * caller. Queries must be released before their handle is stopped, because releasing them still
 * reads the handle.
 */
#include <dante/dt_dnssd.h>

#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <dante/aud_event_loop.h>
#include <dante/aud_socket.h>
#include <dante/aud_util.h>

/* Levels of the process-wide default logger, which has no environment. */
#define DEFAULT_DEBUG 1
#define DEFAULT_INFO 2
#define DEFAULT_WARNING 4
#define DEFAULT_ERROR 5

static aud_log_t *log_of(aud_env_t *env)
{
    return env ? aud_env_get_log(env) : NULL;
}

/* The caller owns the handle until dt_dnssd_stop_processing frees it, and out is written only on
   success. DT_DNSSD_SHARED merely logs a warning and yields the same kind of handle. */
int dnssd_init_shared(aud_env_t *env, dt_dnssd_t **out, uint32_t flags)
{
    static const char fn[] = "dnssd_init_shared";
    if (!out)
        return AUD_ERR_INVALIDPARAMETER;
    dt_dnssd_t *h = calloc(1, sizeof *h);
    if (!h)
        return DT_DNSSD_ERR_ALLOC;
    h->env = env;
    if (flags & DT_DNSSD_SHARED)
        aud_log_printf(log_of(env), AUD_LOG_WARNING,
                       "%s: shared mode not supported - initialising as non-shared mDNS connection",
                       fn);
    *out = h;
    return AUD_SUCCESS;
}

aud_error_t dt_dnssd_check_handle(const dt_dnssd_t *handle)
{
    if (!handle) {
        aud_log_default(DEFAULT_ERROR, "%s: null handle", "dt_dnssd_check_handle");
        return AUD_ERR_INVALIDPARAMETER;
    }
    return AUD_SUCCESS;
}

/* Frees just the handle. Attached services keep a pointer to it that dt_dnssd_service_remove
   follows, so they have to be removed first. */
void dt_dnssd_stop_processing(dt_dnssd_t *handle)
{
    if (!handle) {
        aud_log_default(DEFAULT_ERROR, "%s: null handle", "dt_dnssd_stop_processing");
        return;
    }
    free(handle);
}

static aud_event_loop_t *loop_of(const dt_dnssd_service_t *s)
{
    return s->handle && s->handle->env ? aud_env_get_event_loop(s->handle->env) : NULL;
}

/* On success the service owns ref, and its address is registered as the event context, so it must
   not move while attached. On failure ref stays with the caller, who has to deallocate it. */
aud_error_t dt_dnssd_add_service(dt_dnssd_t *handle, DNSServiceRef ref, dt_dnssd_service_t *service)
{
    if (!handle || !ref || !service)
        return AUD_ERR_INVALIDPARAMETER;
    service->handle = handle;
    service->ref = ref;
    service->mode = 0;
    service->sock = DNSServiceRefSockFD(ref);
    aud_error_t e = aud_event_loop_set_socket_handler(loop_of(service), service->sock,
                                                      AUD_EVENT_SET_READ,
                                                      dt_dnssd_service_handle_event_callback,
                                                      service, AUD_EVENT_HANDLER_ANY);
    if (e) {
        /* A null ref turns a later dt_dnssd_service_remove into a no-op, so the ref the caller
           deallocates is not released twice. */
        service->ref = NULL;
        service->sock = AUD_SOCKET_INVALID;
        return e;
    }
    handle->num_services++;
    return AUD_SUCCESS;
}

aud_error_t dt_dnssd_remove_handler(dt_dnssd_service_t *service)
{
    if (!service || !service->handle || service->sock == AUD_SOCKET_INVALID)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error_t e = aud_event_loop_set_socket_handler(loop_of(service), service->sock,
                                                      AUD_EVENT_SET_READ, NULL, NULL,
                                                      AUD_EVENT_HANDLER_ANY);
    if (e)
        aud_log_printf(log_of(service->handle->env), AUD_LOG_ERROR,
                       "%s(%p): Failed to delete event for socket %d: %s (%d)",
                       "dt_dnssd_remove_handler", (void *)service, service->sock,
                       aud_error_get_name(e), (int)e);
    return e;
}

void dt_dnssd_service_remove(dt_dnssd_service_t *service)
{
    if (!service || !service->ref)
        return;
    /* The handler goes first because deallocating the ref closes the socket, whose number the
       system may soon hand out again. A failed removal does not stop the cleanup. */
    dt_dnssd_remove_handler(service);
    DNSServiceRefDeallocate(service->ref);
    if (service->handle && service->handle->num_services)
        service->handle->num_services--;
    /* Clearing ref makes a second call return at once. The socket is set apart because 0 is a
       valid descriptor. */
    memset(service, 0, sizeof *service);
    service->sock = AUD_SOCKET_INVALID;
}

/* Lets the library process pending data, which runs the reply function inside this call. A service
   whose processing fails is detached, so its query gets no more records of that type. */
void dt_dnssd_service_handle_event_callback(int flag, aud_socket_t sock, unsigned set_index,
                                            void *context)
{
    static const char fn[] = "dt_dnssd_service_handle_event_callback";
    dt_dnssd_service_t *s = context;
    if (!s) {
        aud_log_default(DEFAULT_ERROR, "%s(%d,%d,%d,%p): Null context", fn, flag, sock,
                        (int)set_index, context);
        return;
    }
    aud_log_t *log = s->handle ? log_of(s->handle->env) : NULL;
    int fd = DNSServiceRefSockFD(s->ref);
    if (sock != fd) {
        aud_log_printf(log, AUD_LOG_ERROR,
                       "%s(%d,%d,%d,%p): Mismatch between passed socket (%d) and service ref fd (%d)",
                       fn, flag, sock, (int)set_index, context, sock, fd);
        return;
    }
    /* The reply function may free the query, and this service with it, when the owner releases the
       query from its callback. After a zero result s must therefore not be touched. */
    DNSServiceErrorType err = DNSServiceProcessResult(s->ref);
    if (err) {
        aud_log_printf(log, AUD_LOG_ERROR, "%s(%d,%d,%d,%p): dt_dns_sd_process_result failed: %d",
                       fn, flag, sock, (int)set_index, context, (int)err);
        dt_dnssd_service_remove(s);
    }
}

aud_error_t dt_dnssd_process_result(aud_socket_t sock, DNSServiceRef ref)
{
    if (!ref || sock != DNSServiceRefSockFD(ref))
        return AUD_ERR_INVALIDPARAMETER;
    return DNSServiceProcessResult(ref) ? AUD_ERR_DNSSDFAIL : AUD_SUCCESS;
}

/* Waits until ref has data and processes it, blocking the thread and running reply functions
   within the call. Returns 0 when processed, AUD_ERR_TIMEDOUT when the limit passed and -1 on
   other failures. A null limit means 500000 microseconds, half a second. */
int dt_dnssd_sdref_process_one(DNSServiceRef ref, const aud_time_t *limit)
{
    static const char fn[] = "dt_dnssd_sdref_process_one";
    aud_time_t span = limit ? *limit : (aud_time_t){0, 500000};
    aud_time_t now, deadline;
    aud_time_now(&now);
    deadline = now;
    aud_time_add(&deadline, &span);
    aud_socket_t sock = DNSServiceRefSockFD(ref);
    for (;;) {
        aud_time_t remaining;
        aud_time_now(&now);
        /* Each wait gets what is left until the deadline, so restarts do not stretch the limit:
           interrupted after 200 ms of 500 ms, the next wait gets 300 ms. */
        aud_time_sub(&remaining, &deadline, &now);
        if (remaining.seconds < 0)
            remaining = (aud_time_t){0, 0};
        aud_error_t e = aud_socket_wait_readable(sock, &remaining);
        if (e == AUD_SUCCESS)
            return DNSServiceProcessResult(ref) ? -1 : 0;
        aud_time_now(&now);
        aud_time_sub(&remaining, &deadline, &now);
        /* The clock, not the wait's own result, decides whether time is up, so a wait that reports
           a timeout too early is restarted. */
        int left = remaining.seconds > 0 || (remaining.seconds == 0 && remaining.microseconds > 0);
        if (e == AUD_ERR_INTERRUPTED) {
            aud_log_default(DEFAULT_INFO, "%s: interrupted (%d.%06ld remains), %s", fn,
                            (int)remaining.seconds, (long)remaining.microseconds,
                            left ? "restarting" : "timed out");
            if (!left)
                return AUD_ERR_TIMEDOUT;
            continue;
        }
        if (e == AUD_ERR_TIMEDOUT) {
            if (!left)
                return AUD_ERR_TIMEDOUT;
            aud_log_default(DEFAULT_INFO, "%s: early return from wait (%d.%06ld remains), restarting",
                            fn, (int)remaining.seconds, (long)remaining.microseconds);
            continue;
        }
        aud_log_default(DEFAULT_ERROR, "%s: %s (%d)", fn, aud_error_get_name(e), (int)e);
        return -1;
    }
}

void dt_dnssd_rdata_list_clear(dt_dnssd_rdata_list_t *list)
{
    if (!list)
        return;
    for (uint32_t i = 0; i < list->num_slots; ++i)
        free(list->entries[i].data);
    free(list->entries);
    memset(list, 0, sizeof *list);
}

/* Records match by length and exact bytes. The result points into entries and goes stale when
   rdata_add grows the array. */
static dt_dnssd_rdata_t *rdata_find(dt_dnssd_rdata_list_t *list, const void *data, uint16_t len)
{
    for (uint32_t i = 0; i < list->num_slots; ++i) {
        dt_dnssd_rdata_t *e = &list->entries[i];
        if (e->data && e->length == len && !memcmp(e->data, data, len))
            return e;
    }
    return NULL;
}

static aud_error_t rdata_add(dt_dnssd_rdata_list_t *list, const void *data, uint16_t len,
                             uint32_t interface)
{
    dt_dnssd_rdata_t *slot = NULL;
    /* Slots emptied by rdata_free are reused first, so slot order need not be arrival order;
       sequence keeps that. */
    for (uint32_t i = 0; i < list->num_slots && !slot; ++i)
        if (!list->entries[i].data)
            slot = &list->entries[i];
    if (!slot) {
        /* Capacity goes 4, 12, 20 and so on. The new part is zeroed because a null data pointer
           marks a free slot. */
        uint32_t num_slots = list->num_slots ? list->num_slots + 8 : 4;
        dt_dnssd_rdata_t *grown = realloc(list->entries, num_slots * sizeof *grown);
        if (!grown)
            return AUD_ERR_NOMEMORY;
        memset(grown + list->num_slots, 0, (num_slots - list->num_slots) * sizeof *grown);
        slot = &grown[list->num_slots];
        /* realloc has released the old array, so the list must take the new one before the
           allocation below can fail. */
        list->entries = grown;
        list->num_slots = num_slots;
    }
    /* malloc(0) may return null, which would read as a failure, so an empty record still gets one
       byte. */
    slot->data = malloc(len ? len : 1);
    if (!slot->data)
        return AUD_ERR_NOMEMORY;
    memcpy(slot->data, data, len);
    slot->length = len;
    slot->sequence = ++list->sequence;
    /* Interface index 3 gives 0x8, and the modulo maps index 35 to the same bit. */
    slot->interfaces = 1u << (interface % 32);
    list->count++;
    return AUD_SUCCESS;
}

static void rdata_free(dt_dnssd_rdata_list_t *list, dt_dnssd_rdata_t *e)
{
    free(e->data);
    memset(e, 0, sizeof *e);
    list->count--;
}

/* Services go before the memory, because the event loop and the library hold pointers into q until
   then. A half-built query works too, since a service without a ref is skipped. */
static void release_now(dt_dnssd_query_t *q)
{
    dt_dnssd_service_remove(&q->srv);
    dt_dnssd_service_remove(&q->txt);
    dt_dnssd_rdata_list_clear(&q->srv_list);
    dt_dnssd_rdata_list_clear(&q->txt_list);
    free(q->name);
    free(q);
}

/* Folds SRV and TXT replies into the matching list. A record seen on several interfaces shares one
   entry with an interface mask, so the owner hears of its first arrival and last departure. Added
   on interfaces 1 and 2, the mask goes 0x2, 0x6 with one added notice; removal from 1 leaves 0x4
   silently, and removal from 2 frees the entry and sets the removed bit. */
void dt_dnssd_query_reply(DNSServiceRef ref, DNSServiceFlags flags, uint32_t interface,
                          DNSServiceErrorType error, const char *fullname, uint16_t rrtype,
                          uint16_t rrclass, uint16_t rdlen, const void *rdata, uint32_t ttl,
                          void *context)
{
    static const char fn[] = "dt_dnssd_query_reply";
    (void)ref;
    (void)rrclass;
    dt_dnssd_query_t *q = context;
    if (!q)
        return;
    if (error) {
        aud_log_default(DEFAULT_ERROR, "%s: error %d", fn, (int)error);
        return;
    }
    if (rrtype != kDNSServiceType_SRV && rrtype != kDNSServiceType_TXT) {
        aud_log_default(DEFAULT_WARNING, "%s: unexpected RR type %u for %s", fn, rrtype,
                        fullname ? fullname : "");
        return;
    }
    const int srv = rrtype == kDNSServiceType_SRV;
    const char *word = srv ? "SRV" : "TXT";
    aud_log_default(DEFAULT_DEBUG, "%s: '%s', type %s (%u), intf %d, flags 0x%4.4x %u bytes, ttl %u",
                    fn, fullname ? fullname : "", word, rrtype, (int)interface, flags, rdlen, ttl);
    dt_dnssd_rdata_list_t *list = srv ? &q->srv_list : &q->txt_list;
    uint32_t added = srv ? DT_DNSSD_SRV_ADDED : DT_DNSSD_TXT_ADDED;
    uint32_t removed = srv ? DT_DNSSD_SRV_REMOVED : DT_DNSSD_TXT_REMOVED;
    uint32_t bit = 1u << (interface % 32);
    dt_dnssd_rdata_t *e = rdata ? rdata_find(list, rdata, rdlen) : NULL;
    const int add = (flags & kDNSServiceFlagsAdd) != 0;
    if (!e) {
        if (add) {
            aud_error_t err = rdata ? rdata_add(list, rdata, rdlen, interface) : AUD_ERR_INVALIDPARAMETER;
            if (err)
                aud_log_default(DEFAULT_ERROR, "%s: failed to add to list: %d", fn, (int)err);
            else
                q->notify |= added;
        } else {
            aud_log_default(DEFAULT_DEBUG, "%s: remove of non-existent %s record: '%s', len %u", fn,
                            word, fullname ? fullname : "", rdlen);
        }
    } else if (e->interfaces & bit) {
        if (add) {
            aud_log_default(DEFAULT_DEBUG, "%s: already seen this %s record: '%s', len %u, intf %u",
                            fn, word, fullname ? fullname : "", rdlen, interface);
        } else {
            e->interfaces &= ~bit;
            if (!e->interfaces) {
                rdata_free(list, e);
                q->notify |= removed;
            }
        }
    } else if (add) {
        e->interfaces |= bit;
        aud_log_default(DEFAULT_DEBUG, "%s: seen this %s record on other interface: '%s', len %u, intf %u",
                        fn, word, fullname ? fullname : "", rdlen, interface);
    } else {
        aud_log_default(DEFAULT_DEBUG, "%s: remove of non-existent %s record: '%s', len %u, intf %u",
                        fn, word, fullname ? fullname : "", rdlen, interface);
    }
    /* More replies are queued, so the notice bits stay in q->notify and reach the callback
       together after the last one. */
    if (flags & kDNSServiceFlagsMoreComing)
        return;
    if (!q->name)
        aud_log_default(DEFAULT_WARNING, "%s: processing query 0x%p with null name", fn, (void *)q);
    if (q->callback && q->notify) {
        /* While this bit is set, dt_dnssd_query_release only requests the release. Freeing q
           during the callback would leave the lines below reading freed memory. */
        q->notify |= DT_DNSSD_IN_CALLBACK;
        q->callback(q, q->context, q->notify);
        q->notify &= ~(uint32_t)DT_DNSSD_IN_CALLBACK;
        if (q->notify & DT_DNSSD_RELEASE_PENDING) {
            release_now(q);
            return;
        }
    }
    /* The next batch starts from zero; bits are dropped here even when no callback is set. */
    q->notify = 0;
}

/* Starts one query with q as the reply context and attaches it to service. Interface 0 leaves the
   choice of interfaces to the library. After a failure service holds no ref, so release_now skips
   it. */
static int create_query(dt_dnssd_t *handle, dt_dnssd_query_t *q, uint16_t type,
                        dt_dnssd_service_t *service)
{
    static const char fn[] = "create_query";
    DNSServiceRef ref = NULL;
    DNSServiceErrorType err = DNSServiceQueryRecord(&ref, kDNSServiceFlagsLongLivedQuery, 0, q->name,
                                                    type, kDNSServiceClass_IN, dt_dnssd_query_reply, q);
    if (err) {
        aud_log_printf(log_of(handle->env), AUD_LOG_ERROR, "%s(%p, \"%s\",%u,%p,%p): failed to create query: %d",
                       fn, (void *)handle, q->name, type, (void *)q, (void *)service, (int)err);
        return DT_DNSSD_ERR_QUERY;
    }
    if (dt_dnssd_add_service(handle, ref, service)) {
        aud_log_printf(log_of(handle->env), AUD_LOG_ERROR,
                       "%s(%p, \"%s\",%u,%p,%p): failed to add service as event", fn,
                       (void *)handle, q->name, type, (void *)q, (void *)service);
        /* dt_dnssd_add_service took no ownership on failure, so the ref has to be released here. */
        DNSServiceRefDeallocate(ref);
        return DT_DNSSD_ERR_EVENT;
    }
    return 0;
}

/* Returns a query that the caller ends with dt_dnssd_query_release, or null on failure. name is
   copied, while context is just handed back to the callback. Replies arrive later, through the
   event loop. */
dt_dnssd_query_t *dt_dnssd_query_service(dt_dnssd_t *handle, const char *name,
                                         dt_dnssd_query_fn callback, void *context)
{
    static const char fn[] = "dt_dnssd_query_service";
    if (!handle)
        return NULL;
    if (!name || !*name) {
        aud_log_printf(log_of(handle->env), AUD_LOG_ERROR, "%s: empty service name", fn);
        return NULL;
    }
    dt_dnssd_query_t *q = calloc(1, sizeof *q);
    char *copy = q ? strdup(name) : NULL;
    if (!q || !copy) {
        aud_log_printf(log_of(handle->env), AUD_LOG_ERROR, "%s(\"%s\",%p,%p): failed to allocate memory",
                       fn, name, (void *)callback, context);
        free(q);
        return NULL;
    }
    q->name = copy;
    q->callback = callback;
    q->context = context;
    q->srv.sock = q->txt.sock = AUD_SOCKET_INVALID;
    /* TXT is tried only after SRV succeeded. If TXT fails, release_now also takes down the SRV
       service already attached. */
    if (create_query(handle, q, kDNSServiceType_SRV, &q->srv)
        || create_query(handle, q, kDNSServiceType_TXT, &q->txt)) {
        release_now(q);
        return NULL;
    }
    return q;
}

/* May be called from the query's own callback; q is then only marked, and dt_dnssd_query_reply
   frees it once the callback returns. Either way the caller must not use q afterwards. */
void dt_dnssd_query_release(dt_dnssd_query_t *q)
{
    if (!q)
        return;
    if (q->notify & DT_DNSSD_IN_CALLBACK) {
        q->callback = NULL;
        q->notify |= DT_DNSSD_RELEASE_PENDING;
        return;
    }
    release_now(q);
}

/* Converts a DNS wire name, length-prefixed labels ended by a zero byte, into text with a trailing
   dot. Labels foo and local give "foo.local." and return 10; the root name gives empty text and 0.
   Returns -1 for data cut short, -2 for too little room and -3 for a length byte above 63. After a
   failure text is not terminated. */
int dt_dnssd_name_to_text(const uint8_t *data, size_t length, char *text, size_t size)
{
    size_t in = 0, out = 0;
    if (!size)
        return -2;
    for (;;) {
        if (in >= length)
            return -1;
        uint8_t len = data[in++];
        if (len == 0)
            break;
        /* A DNS label has at most 63 bytes. Higher values include compression pointers, which need
           the whole message to resolve. */
        if (len > 63)
            return -3;
        if (in + len > length)
            return -1;
        /* Keeps room for the label, its dot and the terminator: "foo." fits a size of 5 but not 4. */
        if (out + len + 1 >= size)
            return -2;
        memcpy(text + out, data + in, len);
        out += len;
        text[out++] = '.';
        in += len;
    }
    text[out] = '\0';
    return (int)out;
}

/* flags are the notice bits given to the query callback; without DT_DNSSD_SRV_ADDED there is no
   new target to read. out->host must point to DT_DNSSD_HOST_SIZE bytes supplied by the caller. */
aud_error_t dt_dnssd_query_srv_target(const dt_dnssd_query_t *q, uint32_t flags,
                                      dt_dnssd_srv_target_t *out)
{
    if (!(flags & DT_DNSSD_SRV_ADDED))
        return AUD_ERR_INVALIDSTATE;
    if (!q || !out || !out->host)
        return AUD_ERR_INVALIDPARAMETER;
    if (!q->srv_list.count)
        return AUD_ERR_NODATA;
    const dt_dnssd_rdata_t *e = &q->srv_list.entries[0];
    if (!e->data)
        return AUD_ERR_INVALIDDATA;
    /* priority, weight, port, target */
    if (e->length < 7)
        return AUD_ERR_NODATA;
    /* The port is big-endian: bytes 0x11 0x5C give 4444. */
    out->port = (uint16_t)(e->data[4] << 8 | e->data[5]);
    int n = dt_dnssd_name_to_text(e->data + 6, e->length - 6u, out->host, DT_DNSSD_HOST_SIZE);
    /* Zero means the root name, which is no usable host, and a failed conversion may leave
       unterminated text, so both clear it. */
    if (n <= 0) {
        out->host[0] = '\0';
        return AUD_ERR_NODATA;
    }
    return AUD_SUCCESS;
}

/* Shared between the blocking lookup and its reply function. Setting answered or failed ends the
   wait loop; address keeps the network byte order of the record. */
typedef struct ghbn {
    uint32_t address;
    int answered;
    int failed;
} ghbn_t;

static void ghbn_query_reply(DNSServiceRef ref, DNSServiceFlags flags, uint32_t interface,
                             DNSServiceErrorType error, const char *fullname, uint16_t rrtype,
                             uint16_t rrclass, uint16_t rdlen, const void *rdata, uint32_t ttl,
                             void *context)
{
    static const char fn[] = "ghbn_query_reply";
    (void)ref;
    (void)interface;
    (void)fullname;
    (void)rrtype;
    (void)rrclass;
    (void)ttl;
    ghbn_t *g = context;
    if (error) {
        aud_log_default(DEFAULT_ERROR, "%s: MDNS error: %d", fn, (int)error);
        g->failed = 1;
        return;
    }
    /* A removal carries an address that is no longer valid, so the lookup goes on waiting. */
    if (!(flags & kDNSServiceFlagsAdd))
        return;
    if (rdlen != 4 || !rdata) {
        aud_log_default(DEFAULT_WARNING, "%s: bad rdata length %u (expected %u)", fn, rdlen, 4u);
        return;
    }
    memcpy(&g->address, rdata, 4);
    g->answered = 1;
}

/* Resolves an IPv4 address by processing its own ref until an answer, an error or the deadline,
   with no event loop involved. address is written only on success. A timeout is logged and
   returned as AUD_ERR_NOTFOUND, while library failures give AUD_ERR_DNSSDFAIL. */
aud_error_t dnssd_gethostbyname_body(aud_env_t *env, const char *name, uint32_t interface,
                                     uint32_t *address, const aud_time_t *limit,
                                     aud_bool_t force_multicast)
{
    static const char fn[] = "dnssd_gethostbyname";
    if (!name || !address)
        return AUD_ERR_INVALIDPARAMETER;
    ghbn_t g = {0, 0, 0};
    DNSServiceRef ref = NULL;
    if (DNSServiceQueryRecord(&ref, force_multicast ? kDNSServiceFlagsForceMulticast : 0, interface,
                              name, kDNSServiceType_A, kDNSServiceClass_IN, ghbn_query_reply, &g))
        return AUD_ERR_DNSSDFAIL;
    aud_error_t result = AUD_SUCCESS;
    /* an answer may take more than one result (goodbyes, other records) to arrive */
    aud_time_t span = limit ? *limit : (aud_time_t){0, 500000};
    aud_time_t now, deadline;
    aud_time_now(&deadline);
    aud_time_add(&deadline, &span);
    while (!g.answered && !g.failed) {
        aud_time_t remaining;
        aud_time_now(&now);
        aud_time_sub(&remaining, &deadline, &now);
        if (remaining.seconds < 0 || (remaining.seconds == 0 && remaining.microseconds <= 0)) {
            result = AUD_ERR_TIMEDOUT;
            break;
        }
        int r = dt_dnssd_sdref_process_one(ref, &remaining);
        if (r != 0) {
            result = r == (int)AUD_ERR_TIMEDOUT ? AUD_ERR_TIMEDOUT : AUD_ERR_DNSSDFAIL;
            break;
        }
    }
    /* The library holds a pointer to g on this stack frame, so the ref must go before the function
       returns. */
    DNSServiceRefDeallocate(ref);
    if (g.answered) {
        *address = g.address;
        return AUD_SUCCESS;
    }
    if (result == AUD_ERR_TIMEDOUT) {
        aud_log_printf(log_of(env), AUD_LOG_WARNING, "%s(\"%s\"): no record found", fn, name);
        return AUD_ERR_NOTFOUND;
    }
    return g.failed || result ? AUD_ERR_DNSSDFAIL : AUD_ERR_NOTFOUND;
}

aud_error_t dnssd_gethostbyname(aud_env_t *env, const char *name, uint32_t *address,
                                const aud_time_t *limit, aud_bool_t force_multicast)
{
    return dnssd_gethostbyname_body(env, name, 0, address, limit, force_multicast);
}

/* May be called from the discovery callback: the release is then deferred, and the stopped state
   makes dt_discovery_srv_answer ignore later notices. d itself is not freed, and a second call
   finds no query to release. */
void dt_discovery_stop(dt_discovery_t *d)
{
    if (!d)
        return;
    d->state = DT_DISCOVERY_STOPPED;
    dt_dnssd_query_release(d->query);
    d->query = NULL;
}

aud_error_t dt_discovery_stop_and_check(dt_discovery_t *d)
{
    if (!d)
        return AUD_ERR_INVALIDPARAMETER;
    dt_discovery_stop(d);
    return dt_dnssd_check_handle(d->handle);
}

/* Has the shape of a query callback, with the discovery as context. With
   DT_DISCOVERY_LOOKUP_ADDRESS a host name is first resolved under the default limit of half a
   second, blocking the caller; if that fails, the name is reported instead. */
void dt_discovery_srv_answer(dt_dnssd_query_t *query, void *context, uint32_t flags)
{
    dt_discovery_t *d = context;
    if (!d || d->state == DT_DISCOVERY_STOPPED)
        return;
    char host[DT_DNSSD_HOST_SIZE];
    dt_dnssd_srv_target_t target = {host, 0};
    if (dt_dnssd_query_srv_target(query, flags, &target))
        return;
    char dotted[AUD_SOCKET_ADDRESS_STRING_SIZE];
    /* host and dotted live on this stack frame, so the callback has to copy the text it wants to
       keep. */
    dt_discovery_result_t result = {host, target.port};
    uint32_t address;
    if ((d->flags & DT_DISCOVERY_LOOKUP_ADDRESS) && aud_inet_addr_parse(host, &address) != AUD_SUCCESS
        && dnssd_gethostbyname(d->env, host, &address, NULL, AUD_TRUE) == AUD_SUCCESS
        && aud_inet_addr_to_string(address, dotted, sizeof dotted))
        result.host = dotted;
    /* Set before the callback, so that a dt_discovery_stop made inside it is not overwritten. */
    d->state = DT_DISCOVERY_ANSWERED;
    if (d->callback)
        d->callback(d, &result, d->context);
}
