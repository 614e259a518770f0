/*
 * Ties the adhoc, SAP, domain and domain SDP browsers to one shared network of found devices and
 * sessions. Creation makes only the network, the domain listener and two subscription clients; the
 * browsers are built at start from the domain's flags and permission, filtered by the caller's
 * mask. A domain event that alters the id, flags or permission stops them, rebuilds them and
 * starts them again. The network object outlives such restarts, so its callbacks stay set while
 * its contents are cleared. A socket limit has to be set while nothing is running.
 */
#include <dante/db_browse.h>

#include <stdlib.h>
#include <string.h>

#include <dante/dcl_domain_core.h>
#include <dante/ddp_router.h>

struct db_browse {
    aud_env_t *env;
    uint32_t running;
    /* The id, flags and permission last applied by configure_domain; restart compares new values
       with these three to tell whether anything changed. */
    dante_domain_uuid_t domain_id;
    uint32_t domain_flags;
    uint32_t permission;
    ddp_subscriptions *device_subscriptions;
    ddp_subscriptions *sdp_subscriptions;
    dcl_domain_listener *listener;
    /* The network keeps a pointer to num_networks in here, so this struct has to live at least as
       long as the network, and a config copied in at start is seen there at once. */
    db_browse_config_t config;
    /* Set once a caller has passed a config to db_browse_start; until then start_sequence fills in
       the defaults. */
    aud_bool_t config_given;
    uint32_t mask;
    db_browse_network_t *network;
    /* Number of mask bits set below DB_ADHOC_NUM_TYPES, counted at creation; a socket limit must
       exceed it. */
    uint32_t fixed_sockets;
    /* Zero means that no limit was set, and start_sequence then passes none to the adhoc browser. */
    uint32_t socket_limit;
    /* Each of the four browser pointers is null when that browser is not in use, and the rest of
       the code tests for exactly that. */
    db_adhoc_browse_t *adhoc;
    db_sap_browse_t *sap;
    db_domain_browse_t *domain;
    db_domain_sdp_browse_t *domain_sdp;
    void *context;
    db_browse_restarted_fn restarted;
};

/* A mask with none of bits 0, 2, 3, 4 and 5 gets neither an adhoc nor a domain browser. */
#define MDNS_TYPES 0x3D

void db_browse_config_init(db_browse_config_t *config)
{
    if (!config)
        return;
    /* The network reads this count when it picks a slot for an advert: with 1, interface index 0
       has its own slot and other indexes share the last one. */
    config->num_networks = 1;
    config->interface_indexes[0] = 0;
    config->interface_indexes[1] = 0;
    config->network_mask = 0xFFFFFFFFu;
    config->loopback_adverts = 1;
    config->resolve_timeout_seconds = 30;
    config->resolve_timeout_microseconds = 0;
}

/* The pointers are cleared too, because configure_domain can return without making new browsers,
   and stop_browsers and db_browse_get_browsers go by the pointers alone. */
static void delete_browsers(db_browse_t *b)
{
    db_adhoc_browse_delete(b->adhoc);
    b->adhoc = NULL;
    db_sap_browse_delete(b->sap);
    b->sap = NULL;
    db_domain_browse_delete(b->domain, AUD_FALSE);
    b->domain = NULL;
    db_domain_sdp_browse_delete(b->domain_sdp, AUD_FALSE);
    b->domain_sdp = NULL;
}

static void stop_browsers(db_browse_t *b, aud_bool_t notify)
{
    if (b->adhoc)
        db_adhoc_browse_stop(b->adhoc, notify);
    if (b->sap)
        db_sap_browse_stop(b->sap, notify);
    if (b->domain && db_domain_browse_get_state(b->domain))
        db_domain_browse_stop(b->domain, notify);
    if (b->domain_sdp && db_domain_browse_get_state(b->domain_sdp))
        db_domain_sdp_browse_stop(b->domain_sdp, notify);
}

/* Rebuilds the set of browsers for one domain but starts none of them. A SAP error is returned
   with the other browsers left in place, whereas an error from one of the others removes them all. */
static aud_error_t configure_domain(db_browse_t *b, const dante_domain_uuid_t *id, uint32_t flags,
                                    uint32_t permission)
{
    static const char fn[] = "db_browse_configure_domain";
    aud_log_t *log = aud_env_get_log(b->env);
    b->domain_id = *id;
    /* Only the low four bits are kept, and restart masks its input the same way before comparing:
       flags of 0x13 and 0x3 both count as 0x3. */
    b->domain_flags = flags & 0xF;
    b->permission = permission & 1;
    /* Nodes found under the previous domain must not carry over to the new one; they go without
       removal reports. */
    db_browse_network_clear(b->network, AUD_FALSE);
    delete_browsers(b);
    /* Without permission bit 0 the domain gets no browsers at all, and that counts as success. */
    if (!(permission & 1))
        return AUD_SUCCESS;
    aud_error_t e = AUD_SUCCESS;
    if ((flags & DCL_DOMAIN_FLAG_ADHOC_ALLOWED) && (b->mask & MDNS_TYPES)) {
        e = db_adhoc_browse_new(b->env, b->mask, b->network, &b->adhoc);
        if (e) {
            aud_log_printf(log, AUD_LOG_WARNING, "%s: Error constructing Adhoc browsing : %d\n", fn,
                           (int)e);
            b->adhoc = NULL;
            goto fail;
        }
        db_adhoc_browse_set_browse(b->adhoc, b);
    }
    /* The low byte is compared by size, not tested for one bit. db_browse_set_socket_limit uses
       the same condition, so the two have to change together. */
    if ((flags & DCL_DOMAIN_FLAG_SAP) && (b->mask & 0xFF) >= DB_BROWSE_TYPE_SAP) {
        /* the domain browsers that follow do not depend on SAP, so a failure here is reported
           after they are made */
        aud_error_t sap = db_sap_browse_new(b->env, b->network, &b->sap);
        if (sap) {
            aud_log_printf(log, AUD_LOG_WARNING, "%s: Error constructing SAP browsing : %d\n", fn,
                           (int)sap);
            b->sap = NULL;
            e = sap;
        }
    }
    if ((flags & DCL_DOMAIN_FLAG_MANAGED_DEVICES) && (b->mask & MDNS_TYPES)) {
        aud_error_t d = db_domain_browse_new(b->env, b->listener, b->mask, b->network,
                                             b->device_subscriptions, &b->domain);
        if (d) {
            e = d;
            goto fail;
        }
    }
    if ((flags & DCL_DOMAIN_FLAG_DOMAIN_SDPS) && (b->mask & DB_BROWSE_TYPE_DOMAIN_SDP)) {
        aud_error_t d = db_domain_sdp_browse_new(b->env, b->listener, b->mask, b->network,
                                                 b->sdp_subscriptions, &b->domain_sdp);
        if (d) {
            e = d;
            goto fail;
        }
    }
    return e;
fail:
    delete_browsers(b);
    /* With the id cleared, restart no longer finds the failed domain's id here, so a repeated
       event for it leads to another attempt. */
    memset(&b->domain_id, 0, sizeof b->domain_id);
    return e;
}

/* Configures afresh from what the listener holds now, then starts the browsers that result. The
   running mark and the enabling of the listener come last, so an early return reaches neither. */
static aud_error_t start_sequence(db_browse_t *b)
{
    if (!b->config_given)
        db_browse_config_init(&b->config);
    dante_domain_uuid_t id;
    dcl_domain_listener_get_domain_id(b->listener, &id);
    aud_error_t e = configure_domain(b, &id, dcl_domain_listener_get_domain_flags(b->listener),
                                     dcl_domain_listener_get_permissions(b->listener));
    if (e)
        return e;
    /* An adhoc start error is held back, since domain browsing can do without adhoc. It is
       returned only when neither a domain nor a domain SDP browser exists. */
    aud_error_t adhoc_error = AUD_SUCCESS;
    if (b->adhoc) {
        if (b->socket_limit) {
            e = db_adhoc_browse_set_socket_limit(b->adhoc, b->socket_limit);
            if (e)
                return e;
        }
        adhoc_error = db_adhoc_browse_start_config(b->adhoc, &b->config);
    }
    if (b->sap) {
        e = db_sap_browse_open(b->sap, b->config.interface_indexes[0], DB_SAP_GROUP);
        if (e)
            return e;
    }
    if (b->domain) {
        e = db_domain_browse_start(b->domain, &b->config);
        if (e)
            return e;
        adhoc_error = AUD_SUCCESS;
    }
    if (b->domain_sdp) {
        e = db_domain_sdp_browse_start(b->domain_sdp, &b->config);
        if (e)
            return e;
    }
    if (adhoc_error && !b->domain && !b->domain_sdp)
        return adhoc_error;
    b->running = 1;
    dcl_domain_listener_set_enabled(b->listener, AUD_TRUE);
    return AUD_SUCCESS;
}

/* An id whose bytes are all 0xFF stands for having no domain; one differing byte is enough to make
   it a real id. */
static int has_no_domain(const dante_domain_uuid_t *id)
{
    for (size_t i = 0; i < sizeof id->data; ++i)
        if (id->data[i] != 0xFF)
            return 0;
    return 1;
}

static void restart(db_browse_t *b, const dante_domain_uuid_t *id, uint32_t flags,
                    uint32_t permission)
{
    flags &= 0xF;
    permission &= 1;
    /* Events may repeat what is already in force, and rebuilding for those would throw away every
       known node for nothing. */
    if (!memcmp(id, &b->domain_id, sizeof *id) && flags == b->domain_flags
        && permission == b->permission)
        return;
    /* Has to be read before configure_domain, which deletes the old browsers and clears these
       pointers. */
    int had_local = b->adhoc || b->sap;
    /* The stop passes the wish to notify on to the browsers, and it must come first because
       configure_domain clears the network silently. */
    stop_browsers(b, AUD_TRUE);
    b->running = 0;
    ddp_subscriptions_cancel_all(b->device_subscriptions);
    /* start_sequence configures once more from the listener's values, so the browsers made by this
       first call are replaced before any is started. */
    if (configure_domain(b, id, flags, permission) == AUD_SUCCESS)
        start_sequence(b);
    /* The callback runs when the new state has no domain or when adhoc or SAP browsing was in use
       before, whatever the start returned. */
    if (has_no_domain(id) || had_local) {
        if (b->restarted)
            b->restarted(b);
    }
}

static void on_domain_event(dcl_domain_listener *listener, const dcl_domain_event_t *event)
{
    db_browse_t *b = dcl_domain_listener_get_context(listener);
    if (!b || !event)
        return;
    switch (event->event) {
    case DCL_DOMAIN_EVENT_CHANGED:
        restart(b, &event->domain_id, event->flags, event->permissions);
        break;
    case DCL_DOMAIN_EVENT_CONNECTION:
        db_domain_browse_domain_changed(b->domain);
        db_domain_sdp_browse_domain_changed(b->domain_sdp);
        break;
    case DCL_DOMAIN_EVENT_FLAGS:
        /* This event brings only flags, so the stored id and permission are handed back in and
           restart sees a difference in the flags alone. */
        restart(b, &b->domain_id, event->flags, b->permission);
        break;
    case DCL_DOMAIN_EVENT_PERMISSIONS:
        restart(b, &b->domain_id, b->domain_flags, event->permissions);
        break;
    default:
        break;
    }
}

/* A message is handled only while the browser of its family exists; anything else is passed over
   with success. */
static aud_error_t db_browse_domain_message(void *context, const ddp_message_context *message)
{
    db_browse_t *b = context;
    /* Each block goes to its family's client only: both would answer a request. */
    uint16_t opcode = message && message->block ? message->block->opcode : 0;
    if (b->domain && opcode >= DDP_OP_DEVICE_SUBSCRIBE && opcode <= DDP_OP_DEVICE_NOTIFICATION)
        return ddp_subscriptions_handle_message(b->device_subscriptions, message);
    if (b->domain_sdp && opcode >= DDP_OP_SDP_SUBSCRIBE && opcode <= DDP_OP_SDP_NOTIFICATION)
        return ddp_subscriptions_handle_message(b->sdp_subscriptions, message);
    return AUD_SUCCESS;
}

aud_error_t db_browse_new_on_core(aud_env_t *env, dcl_domain_core *core, uint32_t mask,
                                  db_browse_t **out)
{
    if (!out)
        return AUD_ERR_INVALIDPARAMETER;
    if (!env || !core)
        return AUD_ERR_INVALIDDATA;
    /* A core without get_mode counts as mode 0 and is refused, as is each mode other than 1 and 2. */
    uint32_t mode = core->ops.get_mode ? core->ops.get_mode(core->ops.context) : 0;
    if (mode != 1 && mode != 2)
        return AUD_ERR_INVALIDDATA;
    if (!(mask & 0xFF))
        return AUD_ERR_INVALIDPARAMETER;
    db_browse_t *b = calloc(1, sizeof *b);
    if (!b)
        return AUD_ERR_NOMEMORY;
    b->env = env;
    b->mask = mask;
    db_browse_config_init(&b->config);
    for (int i = 0; i < DB_ADHOC_NUM_TYPES; ++i)
        if (mask & (1u << i))
            ++b->fixed_sockets;
    b->network = db_browse_network_new(&b->config.num_networks, mask);
    if (b->network)
        b->network->browse = b;
    b->listener = dcl_domain_listener_new(core, b, on_domain_event, db_browse_domain_message);
    /* A failed subscription client is turned into a null listener here, so the check below covers
       every failure and the listener is not deleted twice. */
    if (b->listener && (ddp_subscriptions_new(env, b->listener, &b->device_subscriptions)
                        || ddp_subscriptions_new(env, b->listener, &b->sdp_subscriptions))) {
        dcl_domain_listener_delete(b->listener);
        b->listener = NULL;
    }
    if (!b->network || !b->listener) {
        ddp_subscriptions_delete(b->device_subscriptions);
        ddp_subscriptions_delete(b->sdp_subscriptions);
        db_browse_network_delete(b->network);
        dcl_domain_listener_delete(b->listener);
        free(b);
        return AUD_ERR_NOMEMORY;
    }
    /* The listener stays disabled until start_sequence has its browsers running. */
    dcl_domain_listener_set_enabled(b->listener, AUD_FALSE);
    *out = b;
    return AUD_SUCCESS;
}

aud_error_t db_browse_new(dcl_t *dcl, uint32_t mask, db_browse_t **out)
{
    if (!dcl)
        return AUD_ERR_INVALIDPARAMETER;
    return db_browse_new_on_core(dcl_get_env(dcl), dcl_get_domain_core(dcl), mask, out);
}

/* Where the mask reaches the SAP value, one socket is set aside and the rest is stored for adhoc
   browsing. With 3 fixed sockets a limit of 4 leaves 3 and is refused, while 5 stores 4. */
aud_error_t db_browse_set_socket_limit(db_browse_t *b, uint32_t limit)
{
    if (!b)
        return AUD_ERR_INVALIDPARAMETER;
    if (b->running)
        return AUD_ERR_INVALIDSTATE;
    if ((b->mask & 0xFF) >= DB_BROWSE_TYPE_SAP) {
        /* The test for less than 1 has to come first: on an unsigned 0, subtracting 1 would wrap
           to a huge value and pass the other tests. */
        if (limit < 1 || limit - 1 == 0 || limit - 1 <= b->fixed_sockets)
            return AUD_ERR_INVALIDPARAMETER;
        b->socket_limit = limit - 1;
    } else {
        if (limit <= b->fixed_sockets)
            return AUD_ERR_INVALIDPARAMETER;
        b->socket_limit = limit;
    }
    return AUD_SUCCESS;
}

void db_browse_set_node_changed_callback(db_browse_t *b, db_browse_node_changed_fn fn)
{
    if (b)
        b->network->node_changed = fn;
}

void db_browse_set_network_changed_callback(db_browse_t *b, db_browse_network_changed_fn fn)
{
    if (b)
        b->network->network_changed = fn;
}

void db_browse_set_restarted_callback(db_browse_t *b, db_browse_restarted_fn fn)
{
    if (b)
        b->restarted = fn;
}

void db_browse_set_context(db_browse_t *b, void *context)
{
    if (b)
        b->context = context;
}

void *db_browse_get_context(const db_browse_t *b)
{
    return b ? b->context : NULL;
}

/* The network still belongs to the browse, and its nodes are freed at each start, restart and
   stop. */
db_browse_network_t *db_browse_get_network(const db_browse_t *b)
{
    return b ? b->network : NULL;
}

/* Tells which browsers exist, not whether they run: nothing is set before the first start, and the
   bits remain after db_browse_stop. */
uint32_t db_browse_get_browsers(const db_browse_t *b)
{
    if (!b)
        return 0;
    return (b->adhoc ? DB_BROWSE_HAS_ADHOC : 0) | (b->sap ? DB_BROWSE_HAS_SAP : 0)
        | (b->domain ? DB_BROWSE_HAS_DOMAIN : 0) | (b->domain_sdp ? DB_BROWSE_HAS_DOMAIN_SDP : 0);
}

aud_error_t db_browse_start(db_browse_t *b, const db_browse_config_t *config)
{
    if (!b)
        return AUD_ERR_INVALIDPARAMETER;
    if (b->running)
        return AUD_ERR_INVALIDSTATE;
    /* The config is copied and kept, so later starts without one, and restarts after domain
       events, use it again. */
    if (config) {
        b->config = *config;
        b->config_given = AUD_TRUE;
    }
    return start_sequence(b);
}

/* Keeps the browser objects and can be called when nothing is running; the network is emptied
   without reports either way. */
aud_error_t db_browse_stop(db_browse_t *b)
{
    if (!b)
        return AUD_ERR_INVALIDPARAMETER;
    db_browse_network_clear(b->network, AUD_FALSE);
    dcl_domain_listener_set_enabled(b->listener, AUD_FALSE);
    if (b->running)
        stop_browsers(b, AUD_FALSE);
    b->running = 0;
    return AUD_SUCCESS;
}

void db_browse_delete(db_browse_t *b)
{
    if (!b)
        return;
    /* The browsers were given the network, the subscriptions and the listener when they were made,
       so they go before all of these. */
    delete_browsers(b);
    ddp_subscriptions_delete(b->device_subscriptions);
    ddp_subscriptions_delete(b->sdp_subscriptions);
    db_browse_network_delete(b->network);
    dcl_domain_listener_delete(b->listener);
    free(b);
}

aud_error_t db_browse_device_reconfirm(const db_browse_device_t *device, uint32_t mask,
                                       aud_bool_t with_channels)
{
    if (!device || !device->network || !device->network->browse)
        return AUD_ERR_INVALIDPARAMETER;
    /* The way back from a device to its browser runs through the network, whose browse pointer is
       set at creation. */
    db_browse_t *b = device->network->browse;
    if (!b->adhoc)
        return AUD_ERR_NOTSUPPORTED;
    return db_adhoc_browse_reconfirm_device(b->adhoc, device, mask, with_channels);
}
