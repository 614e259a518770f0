/* Domain browsing: devices and SDPs that the domain manager pushes to its subscribers, merged
   into the browse network model (network 0, port 0 for routing and conmon). */
#include <dante/db_browse.h>

#include <stdlib.h>
#include <string.h>

#include <dante/db_txt.h>
#include <dante/dcl_domain_core.h>
#include <dante/ddp_router.h>
#include <dante/sdp.h>

/* STATE_WAITING means started but without an available domain. STATE_SUBSCRIBED can go together
   with a zero subscription_id: that pair means the subscription has ended while the browser has
   not yet been told of a domain change. */
enum { STATE_STOPPED = 0, STATE_WAITING = 1, STATE_SUBSCRIBED = 2 };

struct db_domain_browse {
    aud_env_t *env;
    /* The listener, client and network are borrowed. Deleting the browser frees only this struct,
       so they must outlive it. */
    dcl_domain_listener *listener;
    uint32_t mask;
    db_browse_config_t config;
    ddp_subscriptions *client;
    db_browse_network_t *network;
    aud_bool_t sdp; /* the SDP family, else devices */
    uint32_t state;
    /* Zero means that no subscription is held; cancel() and the renewal test in
       db_domain_browse_domain_changed() rely on this. */
    uint32_t subscription_id;
};

static aud_log_t *log_of(const db_domain_browse_t *b)
{
    return aud_env_get_log(b->env);
}

static int all_bytes(const dante_domain_uuid_t *id, uint8_t v)
{
    for (size_t i = 0; i < sizeof id->data; ++i)
        if (id->data[i] != v)
            return 0;
    return 1;
}

/* An id of all 0x00 or all 0xFF bytes counts as no domain, so even a connection that is up does
   not lead to a subscription then. An id that mixes the two values passes. */
static aud_bool_t domain_available(const db_domain_browse_t *b)
{
    dante_domain_uuid_t id;
    dcl_domain_listener_get_domain_id(b->listener, &id);
    return !all_bytes(&id, 0) && !all_bytes(&id, 0xFF)
        && dcl_domain_listener_get_connection_state(b->listener) == DCL_DOMAIN_CONNECTION_UP;
}

/* Clears only the family this browser feeds, so a device browser and an SDP browser can share one
   network without wiping each other's entries. */
static void clear_model(db_domain_browse_t *b, aud_bool_t notify)
{
    if (b->sdp)
        db_browse_network_clear_sdps(b->network, notify);
    else
        db_browse_network_clear_devices(b->network, notify);
}

/* Handles one pushed device record. Each service is merged separately, so a parse or add error in
   one is logged and the others still go ahead. A service whose bit is absent from service_mask is
   left as it stands, unless the whole device is reported lost. */
static void device_updated(void *context, const ddp_device_notification *notification)
{
    static const char fn[] = "db_domain_browse_device_updated";
    db_domain_browse_t *b = context;
    const ddp_device_record *r = &notification->record;
    aud_log_t *log = log_of(b);
    int changed = 0;
    /* Neither info nor any of the three service bits means the device is gone. This is tested
       before the name check below, so a removal works with an empty default_name, while an update
       without both names is ignored. */
    if (!r->info_present && !(r->service_mask & (DDP_SERVICE_ROUTING | DDP_SERVICE_CONMON | DDP_SERVICE_VIA))) {
        db_browse_network_device_lost(b->network, 0, r->name, &changed);
    } else if (r->name[0] && r->default_name[0]) {
        /* The service must be both wanted by the browser's mask and flagged in the record. With
           the bit set, an empty txt is the sign that this one service has gone; a txt of non-zero
           length is parsed and merged. */
        if ((b->mask & DB_BROWSE_TYPE_ROUTING) && (r->service_mask & DDP_SERVICE_ROUTING)) {
            if (!r->routing.txt_length) {
                db_browse_network_routing_lost(b->network, 0, r->name, &changed);
            } else {
                db_routing_txt_t txt;
                if (db_txt_parse_routing(&txt, r->routing.txt, r->routing.txt_length))
                    aud_log_printf(log, AUD_LOG_ERROR,
                                   "%s: Error parsing txt_record for media device \"%s\"\n", fn, r->name);
                else if (db_browse_network_routing_updated(b->network, 0, r->name, r->default_name, 0,
                                                           &txt, &changed))
                    aud_log_printf(log, AUD_LOG_ERROR, "%s: Error adding media device \"%s\" to tree\n",
                                   fn, r->name);
            }
        }
        if ((b->mask & DB_BROWSE_TYPE_CONMON) && (r->service_mask & DDP_SERVICE_CONMON)) {
            if (!r->conmon.txt_length) {
                db_browse_network_conmon_lost(b->network, 0, r->name, &changed);
            } else {
                db_conmon_txt_t txt;
                if (db_txt_parse_conmon(&txt, r->conmon.txt, r->conmon.txt_length))
                    aud_log_printf(log, AUD_LOG_ERROR,
                                   "%s: Error parsing txt_record for conmon device \"%s\"\n", fn, r->name);
                else if (db_browse_network_conmon_updated(b->network, 0, r->name, r->default_name, 0,
                                                          &txt, &changed))
                    aud_log_printf(log, AUD_LOG_ERROR, "%s: Error adding conmon device \"%s\" to tree\n",
                                   fn, r->name);
            }
        }
        /* Follows the same pattern as the two services above, but the port comes from the record,
           and the parser yields a process id and two versions instead of one txt struct. */
        if ((b->mask & DB_BROWSE_TYPE_VIA) && (r->service_mask & DDP_SERVICE_VIA)) {
            if (!r->via.txt_length) {
                db_browse_network_via_lost(b->network, 0, r->name, &changed);
            } else {
                dante_id64_process_t idp;
                db_version_t vmin, vcur;
                if (parse_via_txt_record(b->env, r->name, r->via.txt, r->via.txt_length, &idp, &vmin, &vcur))
                    aud_log_printf(log, AUD_LOG_ERROR,
                                   "%s: Error parsing txt_record for via device \"%s\"\n", fn, r->name);
                else if (db_browse_network_via_updated(b->network, 0, r->name, r->default_name,
                                                       r->via.port, &idp, &vmin, &vcur, &changed))
                    aud_log_printf(log, AUD_LOG_ERROR, "%s: Error adding via device \"%s\" to tree\n", fn,
                                   r->name);
            }
        }
    }
    /* The flag is gathered over all the services, so a record that changes routing, conmon and via
       together causes a single notification. */
    if (changed)
        db_browse_network_notify_changed(b->network);
}

/* Handles one pushed SDP. Missing or empty text means removal of the SDP with that name, and a
   NULL name is treated as "" in both cases. */
static void sdp_updated(void *context, const ddp_sdp_notification *notification)
{
    static const char fn[] = "db_domain_sdp_browse_sdp_updated";
    db_domain_browse_t *b = context;
    const char *name = notification->name ? notification->name : "";
    int changed = 0;
    if (notification->sdp && notification->sdp[0]) {
        /* The text is NUL-terminated and its length excludes the NUL: it keeps its last line
           break, which the parser needs. */
        dante_sdp_t *record = NULL;
        if (dante_sdp_new(notification->sdp, strlen(notification->sdp), &record)) {
            aud_log_printf(log_of(b), AUD_LOG_ERROR, "%s: Error parsing sdp \"%s\"\n", fn, name);
            return;
        }
        aud_error_t e = db_browse_network_sdp_updated(b->network, DB_SDP_SOURCE_DOMAIN, name, record,
                                                      &changed);
        /* On success the network owns the record, and on AUD_ERR_ALREADY it has already discarded
           it. Only after other errors is the record still ours, so deleting it in those two cases
           would free it twice. */
        if (e != AUD_SUCCESS && e != AUD_ERR_ALREADY) {
            aud_log_printf(log_of(b), AUD_LOG_ERROR, "%s: Error adding sdp \"%s\" to tree\n", fn, name);
            dante_sdp_delete(record);
        }
    } else {
        db_browse_network_sdp_removed(b->network, DB_SDP_SOURCE_DOMAIN, name, &changed);
    }
    if (changed)
        db_browse_network_notify_changed(b->network);
}

/* Runs when the client reports on a subscription. Whatever the code, a report for the current id
   empties the model and forgets the id, but leaves the state alone, so
   db_domain_browse_domain_changed() can renew it. Reports for any other id, such as one already
   replaced, are ignored. */
static void subscription_state(void *context, uint32_t subscription_id, int code)
{
    db_domain_browse_t *b = context;
    (void)code;
    if (subscription_id != b->subscription_id)
        return;
    clear_model(b, AUD_TRUE);
    b->subscription_id = 0;
}

/* Subscribes for the listener's current domain. On failure the state is untouched, so a waiting
   browser stays waiting and can try again at the next domain change. */
static aud_error_t subscribe(db_domain_browse_t *b)
{
    ddp_subscription_request request;
    memset(&request, 0, sizeof request);
    dcl_domain_listener_get_domain_id(b->listener, &request.domain_id);
    aud_error_t e;
    if (b->sdp) {
        request.flags = 1;
        request.filter_value = 1;
        e = ddp_sdp_subscriptions_add(b->client, b, sdp_updated, subscription_state, &request);
    } else {
        request.flags = DDP_DEVICE_SUB_FILTER;
        request.filter_value = 1;
        e = ddp_subscriptions_add(b->client, b, device_updated, subscription_state, &request);
    }
    if (e != AUD_SUCCESS) {
        /* the record stays after a failed send; it must not outlive this browser */
        ddp_subscriptions_cancel(b->client, request.subscription_id);
        return e;
    }
    /* Entries left from before are dropped silently, and only once the new subscription is
       accepted; a failed attempt leaves the model as it was. */
    clear_model(b, AUD_FALSE);
    b->subscription_id = request.subscription_id;
    b->state = STATE_SUBSCRIBED;
    return AUD_SUCCESS;
}

static aud_error_t cancel(db_domain_browse_t *b)
{
    uint32_t id = b->subscription_id;
    if (!id)
        return AUD_SUCCESS;
    /* the state handler reports the removals */
    aud_error_t e = ddp_subscriptions_cancel(b->client, id);
    /* Zeroed only after the call: the state handler compares ids, so clearing it earlier would
       make the handler ignore the report and leave the entries in the model. */
    b->subscription_id = 0;
    return e;
}

/* Shared constructor for both families; the sdp flag fixed here later picks the subscription call,
   the callback and the clear function. calloc leaves the state at STATE_STOPPED and the id at
   zero. */
static aud_error_t browse_new(aud_env_t *env, dcl_domain_listener *listener, uint32_t mask,
                              db_browse_network_t *network, ddp_subscriptions *client,
                              aud_bool_t sdp, db_domain_browse_t **out)
{
    if (!out || !listener || !network || !client)
        return AUD_ERR_INVALIDPARAMETER;
    db_domain_browse_t *b = calloc(1, sizeof *b);
    if (!b)
        return AUD_ERR_NOMEMORY;
    b->env = env;
    b->listener = listener;
    b->mask = mask;
    b->network = network;
    b->client = client;
    b->sdp = sdp;
    *out = b;
    return AUD_SUCCESS;
}

aud_error_t db_domain_browse_new(aud_env_t *env, dcl_domain_listener *listener, uint32_t mask,
                                 db_browse_network_t *network, ddp_subscriptions *client,
                                 db_domain_browse_t **out)
{
    return browse_new(env, listener, mask, network, client, AUD_FALSE, out);
}

aud_error_t db_domain_sdp_browse_new(aud_env_t *env, dcl_domain_listener *listener, uint32_t mask,
                                     db_browse_network_t *network, ddp_subscriptions *client,
                                     db_domain_sdp_browse_t **out)
{
    return browse_new(env, listener, mask, network, client, AUD_TRUE, out);
}

/* Succeeds without a subscription when no domain is available; db_domain_browse_domain_changed()
   then makes one later. If a domain is available but subscribing fails, the browser returns to
   STATE_STOPPED, so start can be called again. */
aud_error_t db_domain_browse_start(db_domain_browse_t *b, const db_browse_config_t *config)
{
    if (!b)
        return AUD_ERR_INVALIDPARAMETER;
    if (b->state != STATE_STOPPED)
        return AUD_ERR_INVALIDSTATE;
    b->state = STATE_WAITING;
    /* The settings are copied, so the caller may drop its own. NULL keeps those of an earlier
       start, or zeros on the first. */
    if (config)
        b->config = *config;
    if (domain_available(b)) {
        aud_error_t e = subscribe(b);
        if (e != AUD_SUCCESS) {
            b->state = STATE_STOPPED;
            return e;
        }
    }
    return AUD_SUCCESS;
}

aud_error_t db_domain_browse_stop(db_domain_browse_t *b, aud_bool_t notify)
{
    if (!b)
        return AUD_ERR_INVALIDPARAMETER;
    if (b->state == STATE_STOPPED)
        return AUD_ERR_INVALIDSTATE;
    /* Must come before cancel(), whose state handler clears with notification on. Emptying the
       model first lets the caller's notify choice decide whether the removals are reported. */
    clear_model(b, notify);
    aud_error_t e = cancel(b);
    /* The browser counts as stopped even when the cancel fails; the error is only passed back. */
    b->state = STATE_STOPPED;
    return e;
}

/* To be called whenever the domain id or connection state may have changed. Repeated calls are
   harmless: with a live subscription and the domain still available, nothing happens. */
void db_domain_browse_domain_changed(db_domain_browse_t *b)
{
    if (!b)
        return;
    aud_bool_t available = domain_available(b);
    /* also renews a subscription that the manager ended while the domain stayed up */
    if (available && (b->state == STATE_WAITING || (b->state == STATE_SUBSCRIBED && !b->subscription_id))) {
        /* The result is not needed: after a failure the state and the zero id are unchanged, so
           the next call meets the same condition and tries again. */
        subscribe(b);
    } else if (b->state == STATE_SUBSCRIBED && !available) {
        cancel(b);
        b->state = STATE_WAITING;
    }
}

void db_domain_browse_delete(db_domain_browse_t *b, aud_bool_t notify)
{
    if (!b)
        return;
    /* Stopping first cancels the subscription, whose callbacks hold this pointer as their context;
       it must not be freed while they can still run. */
    if (b->state != STATE_STOPPED)
        db_domain_browse_stop(b, notify);
    free(b);
}

uint32_t db_domain_browse_get_state(const db_domain_browse_t *b)
{
    return b ? b->state : STATE_STOPPED;
}

/* The SDP entry points forward to the device ones, because the family was settled when the browser
   was created. */
aud_error_t db_domain_sdp_browse_start(db_domain_sdp_browse_t *b, const db_browse_config_t *config)
{
    return db_domain_browse_start(b, config);
}

aud_error_t db_domain_sdp_browse_stop(db_domain_sdp_browse_t *b, aud_bool_t notify)
{
    return db_domain_browse_stop(b, notify);
}

void db_domain_sdp_browse_domain_changed(db_domain_sdp_browse_t *b)
{
    db_domain_browse_domain_changed(b);
}

void db_domain_sdp_browse_delete(db_domain_sdp_browse_t *b, aud_bool_t notify)
{
    db_domain_browse_delete(b, notify);
}
