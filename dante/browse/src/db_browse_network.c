/*
 * Holds the devices, channels, labels and SDP sessions found by browsing, merges adverts into them
 * and reports each change through a callback. An update finds or makes its node, marks the advert
 * in the slot of its interface and stores the details; a loss clears the mark and removes a node
 * once nothing keeps it. A node's flags are the union of its slots, so a loss on one interface
 * leaves what another still advertises. Devices, channels and labels are kept sorted, and the
 * searches depend on it. The changed outputs let a caller gather several updates before calling
 * db_browse_network_notify_changed.
 */
#include <dante/db_browse_network.h>

#include <stdlib.h>
#include <string.h>

/* Grows a pointer array by doubling; the old one stays when the larger cannot be had. */
static aud_error_t grow(void ***array, uint32_t *capacity, uint32_t count)
{
    /* Ensures room for one more item: with capacity 8, counts up to 7 return at once and a count
       of 8 makes it 16. An empty array starts at 2. */
    if (count < *capacity)
        return AUD_SUCCESS;
    uint32_t cap = *capacity ? *capacity * 2 : 2;
    void **bigger = realloc(*array, cap * sizeof(void *));
    if (!bigger)
        return AUD_ERR_NOMEMORY;
    *array = bigger;
    *capacity = cap;
    return AUD_SUCCESS;
}

/* The caller must have called grow first, and at may not exceed the count. With 3 items and at 1,
   two pointers move up and the new one takes index 1. */
static void insert_at(void **array, uint32_t *count, uint32_t at, void *item)
{
    memmove(array + at + 1, array + at, (*count - at) * sizeof(void *));
    array[at] = item;
    ++*count;
}

/* Only takes the pointer out; freeing the item is up to the caller. The index must be below the
   count, or the unsigned length of the move would wrap. */
static void remove_at(void **array, uint32_t *count, uint32_t at)
{
    memmove(array + at, array + at + 1, (*count - at - 1) * sizeof(void *));
    --*count;
}

/* A name passes only if it ends within DANTE_NAME_LENGTH bytes, terminator included, which is what
   the later strcpy calls rely on. An empty name passes, so callers that need one with text check
   that themselves. */
static int name_ok(const char *name)
{
    return name && strnlen(name, DANTE_NAME_LENGTH) < DANTE_NAME_LENGTH;
}

static void report(db_browse_network_t *n, uint32_t kind, void *node, uint32_t change)
{
    if (n->node_changed) {
        /* The item lives on the stack, so the callback may use its address only during the call. */
        db_browse_node_t item = {kind, node};
        n->node_changed(n->browse, &item, change);
    }
}

/* Only ever sets the value to 1, so one variable can gather the outcome of many updates; the
   caller has to zero it beforehand. */
static void set_changed(int *changed)
{
    if (changed)
        *changed = 1;
}

/* Maps an interface index to one of three slots, the last being shared by every index outside the
   configured networks. With 2 networks, indexes 0 and 1 map to themselves and 5 goes to slot 2;
   with 1 network, index 1 goes there too. */
static unsigned slot_of(const db_browse_network_t *n, uint32_t index)
{
    uint32_t count = n->config ? n->config[0] : 1;
    if (count > 2)
        count = 2;
    return index < count ? index : 2;
}

/* Must be called after every change to a slot, since the flags of a node are stored and not worked
   out when read. */
static uint32_t combine(const uint32_t words[DB_BROWSE_NUM_SLOTS])
{
    return words[0] | words[1] | words[2];
}

db_browse_network_t *db_browse_network_new(const uint32_t *config, uint32_t mask)
{
    db_browse_network_t *n = calloc(1, sizeof *n);
    if (!n)
        return NULL;
    /* The pointer is kept, not the value, so the owner can change the number of networks later but
       must keep that memory alive. A null config counts as one network. */
    n->config = config;
    n->mask = mask;
    n->devices = calloc(8, sizeof *n->devices);
    n->sdps = calloc(8, sizeof *n->sdps);
    if (!n->devices || !n->sdps) {
        free(n->devices);
        free(n->sdps);
        free(n);
        return NULL;
    }
    n->max_devices = 8;
    n->max_sdps = 8;
    return n;
}

/* Labels belong to their channel and are freed with it, as channels are freed with their device. */
static void free_channel(db_browse_channel_t *c)
{
    for (uint32_t i = 0; i < c->num_labels; ++i)
        free(c->labels[i]);
    free(c->labels);
    free(c);
}

static void free_device(db_browse_device_t *d)
{
    for (uint32_t i = 0; i < d->num_channels; ++i)
        free_channel(d->channels[i]);
    free(d->channels);
    free(d);
}

/* The network owns the SDP object as well as the copied key, and both end with the node. */
static void free_sdp(db_browse_sdp_t *s)
{
    dante_sdp_delete(s->sdp);
    free(s->key);
    free(s);
}

/* Takes devices from the end, so nothing has to be moved. Channels and labels go along with their
   device without reports of their own. */
void db_browse_network_clear_devices(db_browse_network_t *n, aud_bool_t notify)
{
    if (!n)
        return;
    while (n->num_devices) {
        db_browse_device_t *d = n->devices[n->num_devices - 1];
        /* The device is reported while it is still whole and still in the array; the count drops
           and the memory is freed only afterwards. */
        if (notify)
            report(n, DB_NODE_DEVICE, d, DB_NODE_REMOVED);
        --n->num_devices;
        free_device(d);
    }
}

void db_browse_network_clear_sdps(db_browse_network_t *n, aud_bool_t notify)
{
    if (!n)
        return;
    while (n->num_sdps) {
        db_browse_sdp_t *s = n->sdps[n->num_sdps - 1];
        if (notify)
            report(n, DB_NODE_SDP, s, DB_NODE_REMOVED);
        --n->num_sdps;
        free_sdp(s);
    }
}

void db_browse_network_clear(db_browse_network_t *n, aud_bool_t notify)
{
    db_browse_network_clear_devices(n, notify);
    db_browse_network_clear_sdps(n, notify);
}

/* Empties the network without reports, so no callback runs during teardown. */
void db_browse_network_delete(db_browse_network_t *n)
{
    if (!n)
        return;
    db_browse_network_clear(n, AUD_FALSE);
    free(n->devices);
    free(n->sdps);
    free(n);
}

uint32_t db_browse_network_get_num_devices(const db_browse_network_t *n)
{
    return n ? n->num_devices : 0;
}

/* Indexes shift when devices come and go, and the pointer is good only until the device is
   removed. */
db_browse_device_t *db_browse_network_device_at_index(const db_browse_network_t *n, uint32_t i)
{
    return n && i < n->num_devices ? n->devices[i] : NULL;
}

uint32_t db_browse_network_get_num_sdps(const db_browse_network_t *n)
{
    return n ? n->num_sdps : 0;
}

/* The pointer lasts until the session is removed or replaced, and a replacement with the same text
   is not reported. */
db_browse_sdp_t *db_browse_network_sdp_at_index(const db_browse_network_t *n, uint32_t i)
{
    return n && i < n->num_sdps ? n->sdps[i] : NULL;
}

/* Nothing in the update and loss functions calls this; whoever feeds in adverts does so when their
   changed output says so. */
void db_browse_network_notify_changed(db_browse_network_t *n)
{
    if (n && n->network_changed)
        n->network_changed(n->browse);
}

const char *db_browse_device_get_name(const db_browse_device_t *d)
{
    return d ? d->name : NULL;
}

const char *db_browse_device_get_default_name(const db_browse_device_t *d)
{
    return d ? d->default_name : NULL;
}

/* An id of all zero bytes counts as not given, which is also what an advert without text leaves
   behind. */
static int id_set(const dante_id64_t *id)
{
    static const dante_id64_t zero;
    return memcmp(id, &zero, sizeof zero) != 0;
}

/* The conmon id is preferred and the routing id is the fallback, each only while its advert is
   present and its id is set. Null means that neither has one. */
const dante_id64_t *db_browse_device_get_manufacturer_id(const db_browse_device_t *d)
{
    if (!d)
        return NULL;
    if ((d->flags & DB_BROWSE_TYPE_CONMON) && id_set(&d->conmon.manufacturer))
        return &d->conmon.manufacturer;
    if ((d->flags & DB_BROWSE_TYPE_ROUTING) && id_set(&d->routing.manufacturer))
        return &d->routing.manufacturer;
    return NULL;
}

const dante_id64_t *db_browse_device_get_model_id(const db_browse_device_t *d)
{
    if (!d)
        return NULL;
    if ((d->flags & DB_BROWSE_TYPE_CONMON) && id_set(&d->conmon.model))
        return &d->conmon.model;
    if ((d->flags & DB_BROWSE_TYPE_ROUTING) && id_set(&d->routing.model))
        return &d->routing.model;
    return NULL;
}

/* Devices are found by one rule for updates and losses alike: case-insensitive name. Returns
   the device or null, with at set to its index or its sorted insertion point. The devices are
   kept in that order (and no two names are equal in it), so the search halves the range. */
static db_browse_device_t *find_device(const db_browse_network_t *n, const char *name,
                                       uint32_t *at)
{
    /* The range from lo up to but not including hi is what remains to be searched. Looking for d
       among a, c and e: c is smaller, so lo becomes 2; e is larger, so hi becomes 2, and d belongs
       at index 2. */
    uint32_t lo = 0, hi = n->num_devices;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        int c = aud_strcasecmp(n->devices[mid]->name, name);
        if (c == 0) {
            *at = mid;
            return n->devices[mid];
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    *at = lo;
    return NULL;
}

/* Finds a device or makes an empty one. A new device has no flags yet, so the caller has to give
   it a flag or a channel, or drop it again. The spelling of the first advert stays, even if later
   ones differ in case. */
static aud_error_t get_device(db_browse_network_t *n, const char *name, db_browse_device_t **out,
                              int *created)
{
    *created = 0;
    if (!name_ok(name) || !*name)
        return AUD_ERR_INVALIDPARAMETER;
    uint32_t at;
    db_browse_device_t *d = find_device(n, name, &at);
    if (!d) {
        /* Room is made before the device is allocated, so that a failure here leaves nothing to
           free; the insertion point stays valid because growing keeps the order. */
        if (grow((void ***)&n->devices, &n->max_devices, n->num_devices))
            return AUD_ERR_NOMEMORY;
        d = calloc(1, sizeof *d);
        if (!d)
            return AUD_ERR_NOMEMORY;
        d->network = n;
        strcpy(d->name, name);
        insert_at((void **)n->devices, &n->num_devices, at, d);
        *created = 1;
    }
    *out = d;
    return AUD_SUCCESS;
}

/* The device leaves the array before the report, so the callback no longer finds it there but can
   still read the node, which is freed last. */
static void remove_device(db_browse_network_t *n, db_browse_device_t *d)
{
    for (uint32_t i = 0; i < n->num_devices; ++i) {
        if (n->devices[i] == d) {
            remove_at((void **)n->devices, &n->num_devices, i);
            break;
        }
    }
    report(n, DB_NODE_DEVICE, d, DB_NODE_REMOVED);
    free_device(d);
}

/* Compares and copies one field; a difference counts as a change. */
#define MERGE(field, value)                                                                     \
    do {                                                                                        \
        if (memcmp(&(field), &(value), sizeof(field))) {                                       \
            memcpy(&(field), &(value), sizeof(field));                                         \
            change = 1;                                                                         \
        }                                                                                       \
    } while (0)

/* Carries one advert through the shared steps: merge_begin finds the device and marks the slot,
   the caller merges its own details, and merge_end sends a single report. */
typedef struct device_merge {
    db_browse_network_t *n;
    db_browse_device_t *d;
    int created;
    int change;
} device_merge_t;

static aud_error_t merge_begin(device_merge_t *m, db_browse_network_t *n, uint32_t index,
                               const char *name, const char *default_name, uint32_t bit)
{
    m->n = n;
    m->change = 0;
    if (!n)
        return AUD_ERR_INVALIDPARAMETER;
    /* Checked before get_device so that a bad default name cannot leave an empty device behind. */
    if (default_name && !name_ok(default_name))
        return AUD_ERR_INVALIDPARAMETER;
    aud_error_t e = get_device(n, name, &m->d, &m->created);
    if (e)
        return e;
    db_browse_device_t *d = m->d;
    unsigned slot = slot_of(n, index);
    /* A newly made device always passes this test, so it is always reported as added, even when
       the advert brings no details. */
    if (!(d->network_flags[slot] & bit)) {
        d->network_flags[slot] |= bit;
        d->flags = combine(d->network_flags);
        m->change = 1;
    }
    /* The whole buffer is zeroed because MERGE compares all of it, including the bytes after the
       terminator. A null default name therefore clears a stored one. */
    char dn[DANTE_NAME_LENGTH] = {0};
    if (default_name)
        strcpy(dn, default_name);
    /* MERGE sets a variable called change in the scope around it, so one has to exist here and is
       then folded into the struct. */
    int change = 0;
    MERGE(d->default_name, dn);
    m->change |= change;
    return AUD_SUCCESS;
}

static aud_error_t merge_end(device_merge_t *m, int change, int *changed)
{
    /* However many fields differ there is one report, and an advert that repeats known values
       gives none. */
    if (change || m->change) {
        set_changed(changed);
        report(m->n, DB_NODE_DEVICE, m->d, m->created ? DB_NODE_ADDED : DB_NODE_CHANGED);
    }
    return AUD_SUCCESS;
}

aud_error_t db_browse_network_routing_updated(db_browse_network_t *n, uint32_t index,
                                              const char *name, const char *default_name,
                                              uint16_t port, const db_routing_txt_t *txt,
                                              int *changed)
{
    device_merge_t m;
    aud_error_t e = merge_begin(&m, n, index, name, default_name, DB_BROWSE_TYPE_ROUTING);
    if (e)
        return e;
    db_browse_routing_info_t r;
    /* MERGE compares raw bytes, so the struct is zeroed before it is filled; leftover stack bytes
       would otherwise look like a change. */
    memset(&r, 0, sizeof r);
    r.port = port;
    /* Without text only the port is known, and the merge then replaces earlier text values with
       zeros. */
    if (txt) {
        r.arcp_version = txt->arcp_version;
        r.arcp_min_version = txt->arcp_min_version;
        r.router_version = txt->router_version;
        aud_strlcpy(r.router_info, txt->router_info, sizeof r.router_info);
        r.manufacturer = txt->manufacturer;
        r.model = txt->model;
    }
    int change = 0;
    MERGE(m.d->routing, r);
    return merge_end(&m, change, changed);
}

aud_error_t db_browse_network_conmon_updated(db_browse_network_t *n, uint32_t index,
                                             const char *name, const char *default_name,
                                             uint16_t port, const db_conmon_txt_t *txt,
                                             int *changed)
{
    device_merge_t m;
    aud_error_t e = merge_begin(&m, n, index, name, default_name, DB_BROWSE_TYPE_CONMON);
    if (e)
        return e;
    db_browse_conmon_info_t c;
    memset(&c, 0, sizeof c);
    c.port = port;
    if (txt) {
        c.device_id = txt->device_id;
        c.process = txt->process;
        c.vendor_id = txt->vendor_id;
        /* The four bytes are copied as they are, so their order in memory stays that of the text
           record. */
        memcpy(&c.vendor_broadcast, txt->vendor_broadcast, 4);
        c.manufacturer = txt->manufacturer;
        c.model = txt->model;
        c.channels = txt->channels;
    }
    int change = 0;
    MERGE(m.d->conmon, c);
    return merge_end(&m, change, changed);
}

/* Safe mode and upgrade mode adverts have the same shape, and the bit decides both which flag is
   set and which record receives the details. */
static aud_error_t mode_updated(db_browse_network_t *n, uint32_t index, const char *name,
                                const char *default_name, const dante_id64_process_t *idp,
                                int *changed, uint16_t value, uint32_t bit)
{
    device_merge_t m;
    aud_error_t e = merge_begin(&m, n, index, name, default_name, bit);
    if (e)
        return e;
    db_browse_mode_info_t info;
    memset(&info, 0, sizeof info);
    if (idp) {
        info.device_id = idp->id;
        info.process = idp->process;
    }
    info.value = value;
    int change = 0;
    /* The loop form of MERGE makes it one statement, which is why it can stand here without
       braces. */
    if (bit == DB_BROWSE_TYPE_SAFE_MODE)
        MERGE(m.d->safe_mode, info);
    else
        MERGE(m.d->upgrade_mode, info);
    return merge_end(&m, change, changed);
}

aud_error_t db_browse_network_safe_mode_updated(db_browse_network_t *n, uint32_t index,
                                                const char *name, const char *default_name,
                                                const dante_id64_process_t *idp, int *changed,
                                                uint16_t safe_value)
{
    return mode_updated(n, index, name, default_name, idp, changed, safe_value,
                        DB_BROWSE_TYPE_SAFE_MODE);
}

aud_error_t db_browse_network_upgrade_mode_updated(db_browse_network_t *n, uint32_t index,
                                                   const char *name, const char *default_name,
                                                   const dante_id64_process_t *idp, int *changed,
                                                   uint16_t upgrade_value)
{
    return mode_updated(n, index, name, default_name, idp, changed, upgrade_value,
                        DB_BROWSE_TYPE_UPGRADE_MODE);
}

aud_error_t db_browse_network_via_updated(db_browse_network_t *n, uint32_t index,
                                          const char *name, const char *default_name,
                                          uint16_t port, const dante_id64_process_t *idp,
                                          const db_version_t *min_version,
                                          const db_version_t *current_version, int *changed)
{
    device_merge_t m;
    aud_error_t e = merge_begin(&m, n, index, name, default_name, DB_BROWSE_TYPE_VIA);
    if (e)
        return e;
    db_browse_via_info_t v;
    memset(&v, 0, sizeof v);
    v.port = port;
    if (idp) {
        v.device_id = idp->id;
        v.process = idp->process;
    }
    /* A version that is not given stays zero, so it replaces a known one and counts as a change. */
    if (min_version)
        v.min_version = *min_version;
    if (current_version)
        v.current_version = *current_version;
    int change = 0;
    MERGE(m.d->via, v);
    return merge_end(&m, change, changed);
}

/* Clears one advert bit of a slot; returns 1 when it was set. */
static int clear_bit(db_browse_device_t *d, unsigned slot, uint32_t bit)
{
    if (!(d->network_flags[slot] & bit))
        return 0;
    d->network_flags[slot] &= ~bit;
    d->flags = combine(d->network_flags);
    /* The details are shared by all slots, so they are wiped only when the last slot loses the
       advert. With routing seen in slots 0 and 1, a loss in slot 0 keeps the port and text. */
    if (!(d->flags & bit)) {
        if (bit == DB_BROWSE_TYPE_ROUTING)
            memset(&d->routing, 0, sizeof d->routing);
        else if (bit == DB_BROWSE_TYPE_CONMON)
            memset(&d->conmon, 0, sizeof d->conmon);
        else if (bit == DB_BROWSE_TYPE_VIA)
            memset(&d->via, 0, sizeof d->via);
    }
    /* A device can live on through its channels after its last advert is gone, but not with a
       default name that nothing announces any more. */
    if (!d->flags)
        memset(d->default_name, 0, sizeof d->default_name);
    return 1;
}

/* Channels keep a device alive even without adverts. Otherwise it is freed here, so callers must
   not touch it afterwards. */
static void report_device_after_loss(db_browse_network_t *n, db_browse_device_t *d)
{
    if (d->flags || d->num_channels)
        report(n, DB_NODE_DEVICE, d, DB_NODE_CHANGED);
    else
        remove_device(n, d);
}

/* The common path of the single advert losses. An unknown device is an error, while an advert that
   was not marked in this slot is a success that changes nothing. */
static aud_error_t advert_lost(db_browse_network_t *n, uint32_t index, const char *name,
                               int *changed, uint32_t bit)
{
    if (!n || !name)
        return AUD_ERR_INVALIDPARAMETER;
    uint32_t at;
    db_browse_device_t *d = find_device(n, name, &at);
    if (!d)
        return DB_BROWSE_ERR_NO_DEVICE;
    if (!clear_bit(d, slot_of(n, index), bit))
        return AUD_SUCCESS;
    set_changed(changed);
    report_device_after_loss(n, d);
    return AUD_SUCCESS;
}

aud_error_t db_browse_network_routing_lost(db_browse_network_t *n, uint32_t index,
                                           const char *name, int *changed)
{
    return advert_lost(n, index, name, changed, DB_BROWSE_TYPE_ROUTING);
}

aud_error_t db_browse_network_conmon_lost(db_browse_network_t *n, uint32_t index,
                                          const char *name, int *changed)
{
    return advert_lost(n, index, name, changed, DB_BROWSE_TYPE_CONMON);
}

aud_error_t db_browse_network_safe_mode_lost(db_browse_network_t *n, uint32_t index,
                                             const char *name, int *changed)
{
    return advert_lost(n, index, name, changed, DB_BROWSE_TYPE_SAFE_MODE);
}

aud_error_t db_browse_network_upgrade_mode_lost(db_browse_network_t *n, uint32_t index,
                                                const char *name, int *changed)
{
    return advert_lost(n, index, name, changed, DB_BROWSE_TYPE_UPGRADE_MODE);
}

aud_error_t db_browse_network_via_lost(db_browse_network_t *n, uint32_t index, const char *name,
                                       int *changed)
{
    return advert_lost(n, index, name, changed, DB_BROWSE_TYPE_VIA);
}

aud_error_t db_browse_network_device_lost(db_browse_network_t *n, uint32_t index,
                                          const char *name, int *changed)
{
    if (!n || !name)
        return AUD_ERR_INVALIDPARAMETER;
    uint32_t at;
    db_browse_device_t *d = find_device(n, name, &at);
    if (!d)
        return DB_BROWSE_ERR_NO_DEVICE;
    /* All five device adverts are cleared in the slot before anything is reported, so the callback
       sees the end result and not each step. Channels are left as they are. */
    static const uint32_t order[] = {DB_BROWSE_TYPE_ROUTING, DB_BROWSE_TYPE_CONMON,
                                     DB_BROWSE_TYPE_SAFE_MODE, DB_BROWSE_TYPE_UPGRADE_MODE,
                                     DB_BROWSE_TYPE_VIA};
    unsigned slot = slot_of(n, index);
    int cleared = 0;
    for (size_t i = 0; i < sizeof order / sizeof order[0]; ++i)
        cleared |= clear_bit(d, slot, order[i]);
    if (cleared)
        set_changed(changed);
    report_device_after_loss(n, d);
    return AUD_SUCCESS;
}

/* Channels are sorted by id, so the loop ends either at the match or at the place for a new one.
   With ids 1, 2 and 5, a search for 4 stops at index 2. */
static aud_error_t get_channel(db_browse_device_t *d, uint16_t id,
                               const db_browse_rate_encodings_t *rate, db_browse_channel_t **out,
                               int *created)
{
    *created = 0;
    uint32_t i = 0;
    for (; i < d->num_channels; ++i) {
        if (d->channels[i]->id == id) {
            *out = d->channels[i];
            return AUD_SUCCESS;
        }
        if (d->channels[i]->id > id)
            break;
    }
    if (!d->channels) {
        d->channels = calloc(2, sizeof *d->channels);
        if (!d->channels)
            return AUD_ERR_NOMEMORY;
        d->max_channels = 2;
    }
    if (grow((void ***)&d->channels, &d->max_channels, d->num_channels))
        return AUD_ERR_NOMEMORY;
    db_browse_channel_t *c = calloc(1, sizeof *c);
    if (!c)
        return AUD_ERR_NOMEMORY;
    c->device = d;
    c->id = id;
    /* Rate and encodings are taken only when the channel is made; for a channel that already
       exists the argument is ignored. */
    if (rate) {
        c->sample_rate = rate->sample_rate;
        c->encodings = rate->encodings;
        dante_encoding_set_to_list(&c->encodings, &c->encoding_list);
    }
    insert_at((void **)d->channels, &d->num_channels, i, c);
    *created = 1;
    *out = c;
    return AUD_SUCCESS;
}

/* Works in the same order as remove_device: out of the array, then reported, then freed together
   with any labels. */
static void remove_channel(db_browse_network_t *n, db_browse_channel_t *c)
{
    db_browse_device_t *d = c->device;
    for (uint32_t i = 0; i < d->num_channels; ++i) {
        if (d->channels[i] == c) {
            remove_at((void **)d->channels, &d->num_channels, i);
            break;
        }
    }
    report(n, DB_NODE_CHANNEL, c, DB_NODE_REMOVED);
    free_channel(c);
}

/* Called where a channel went away or could not be made, since a device without flags and channels
   has no reason to stay. */
static void drop_empty_device(db_browse_network_t *n, db_browse_device_t *d)
{
    if (!d->flags && !d->num_channels)
        remove_device(n, d);
}

static void drop_empty_channel(db_browse_network_t *n, db_browse_channel_t *c)
{
    /* The device is read first because remove_channel frees the channel. Losing the last channel
       can then take the device along, so neither pointer may be used after this returns. */
    db_browse_device_t *d = c->device;
    if (!c->flags && !c->num_labels) {
        remove_channel(n, c);
        drop_empty_device(n, d);
    }
}

/* Finds or makes the device and channel of a channel advert. */
static aud_error_t channel_begin(db_browse_network_t *n, const char *device_name,
                                 const char *channel_name, uint16_t id,
                                 const db_browse_rate_encodings_t *rate, int *changed,
                                 db_browse_channel_t **out, int *channel_created)
{
    if (!n || !device_name || !channel_name || !name_ok(channel_name) || !*channel_name)
        return AUD_ERR_INVALIDPARAMETER;
    db_browse_device_t *d;
    int created;
    aud_error_t e = get_device(n, device_name, &d, &created);
    if (e)
        return e;
    /* The device is reported before its channel, so a callback hears of the parent first. */
    if (created) {
        set_changed(changed);
        report(n, DB_NODE_DEVICE, d, DB_NODE_ADDED);
    }
    e = get_channel(d, id, rate, out, channel_created);
    if (e) {
        /* Takes back a device made just above; one that has adverts or other channels stays. */
        drop_empty_device(n, d);
        return e;
    }
    return AUD_SUCCESS;
}

aud_error_t db_browse_network_channel_default_updated(db_browse_network_t *n, uint32_t index,
                                                      const char *device_name,
                                                      const char *channel_name, uint16_t id,
                                                      const db_browse_rate_encodings_t *rate,
                                                      int *changed)
{
    db_browse_channel_t *c;
    int created;
    aud_error_t e = channel_begin(n, device_name, channel_name, id, rate, changed, &c, &created);
    if (e)
        return e;
    unsigned slot = slot_of(n, index);
    /* A slot that already has this advert ends here and the stored name stays. A newly made
       channel cannot end here, as its slots are still empty. */
    if (c->network_flags[slot] & DB_BROWSE_TYPE_CHANNEL)
        return AUD_SUCCESS;
    c->network_flags[slot] |= DB_BROWSE_TYPE_CHANNEL;
    c->flags = combine(c->network_flags);
    aud_strlcpy(c->name, channel_name, sizeof c->name);
    set_changed(changed);
    report(n, DB_NODE_CHANNEL, c, created ? DB_NODE_ADDED : DB_NODE_CHANGED);
    return AUD_SUCCESS;
}

aud_error_t db_browse_network_channel_label_updated(db_browse_network_t *n, uint32_t index,
                                                    const char *device_name,
                                                    const char *channel_name, uint16_t id,
                                                    const db_browse_rate_encodings_t *rate,
                                                    int *changed)
{
    db_browse_channel_t *c;
    int created;
    aud_error_t e = channel_begin(n, device_name, channel_name, id, rate, changed, &c, &created);
    if (e)
        return e;
    /* A channel known only through labels has no flags of its own, so it is reported here, before
       the label that belongs to it. */
    if (created) {
        set_changed(changed);
        report(n, DB_NODE_CHANNEL, c, DB_NODE_ADDED);
    }
    /* Labels are sorted by strcmp and so are case-sensitive, unlike device names. With L and R
       present, M stops at R and goes in at index 1. */
    uint32_t i = 0;
    db_browse_label_t *l = NULL;
    int label_created = 0;
    for (; i < c->num_labels; ++i) {
        int cmp = strcmp(c->labels[i]->name, channel_name);
        if (cmp == 0) {
            l = c->labels[i];
            break;
        }
        if (cmp > 0)
            break;
    }
    if (!l) {
        if (!c->labels) {
            c->labels = calloc(1, sizeof *c->labels);
            if (c->labels)
                c->max_labels = 1;
        }
        /* The label is allocated last, so on any failure there is no label to free. The channel,
           and a device made for it, go again if nothing else holds them. */
        if (!c->labels || grow((void ***)&c->labels, &c->max_labels, c->num_labels)
            || !(l = calloc(1, sizeof *l))) {
            drop_empty_channel(n, c);
            return AUD_ERR_NOMEMORY;
        }
        l->channel = c;
        strcpy(l->name, channel_name);
        insert_at((void **)c->labels, &c->num_labels, i, l);
        label_created = 1;
    }
    unsigned slot = slot_of(n, index);
    /* A second interface announcing a known label gives a changed report, and the same interface
       repeating it gives none. */
    if (!(l->network_flags[slot] & DB_BROWSE_TYPE_CHANNEL)) {
        l->network_flags[slot] |= DB_BROWSE_TYPE_CHANNEL;
        l->flags = combine(l->network_flags);
        set_changed(changed);
        report(n, DB_NODE_LABEL, l, label_created ? DB_NODE_ADDED : DB_NODE_CHANGED);
    }
    return AUD_SUCCESS;
}

/* The name may be a channel's own or one of its labels, as the caller does not say which. Each
   channel's own name is tried before its labels, and the first match ends the search. */
aud_error_t db_browse_network_channel_lost(db_browse_network_t *n, uint32_t index,
                                           const char *device_name, const char *channel_name,
                                           int *changed)
{
    if (!n || !device_name || !channel_name)
        return AUD_ERR_INVALIDPARAMETER;
    uint32_t at;
    db_browse_device_t *d = find_device(n, device_name, &at);
    if (!d)
        return DB_BROWSE_ERR_NO_DEVICE;
    unsigned slot = slot_of(n, index);
    for (uint32_t i = 0; i < d->num_channels; ++i) {
        db_browse_channel_t *c = d->channels[i];
        if (!strcmp(c->name, channel_name)) {
            c->network_flags[slot] &= ~(uint32_t)DB_BROWSE_TYPE_CHANNEL;
            c->flags = combine(c->network_flags);
            set_changed(changed);
            /* Labels keep the channel in place after its own name is lost; without them it is
               removed, and perhaps its device too. */
            if (c->flags || c->num_labels)
                report(n, DB_NODE_CHANNEL, c, DB_NODE_CHANGED);
            else
                drop_empty_channel(n, c);
            return AUD_SUCCESS;
        }
        for (uint32_t j = 0; j < c->num_labels; ++j) {
            db_browse_label_t *l = c->labels[j];
            if (strcmp(l->name, channel_name))
                continue;
            l->network_flags[slot] &= ~(uint32_t)DB_BROWSE_TYPE_CHANNEL;
            l->flags = combine(l->network_flags);
            set_changed(changed);
            /* A label that another slot still announces stays and only the changed output is set.
               Otherwise it leaves the array before the report, and the channel is looked at last
               because it may now be empty. */
            if (!l->flags) {
                remove_at((void **)c->labels, &c->num_labels, j);
                report(n, DB_NODE_LABEL, l, DB_NODE_REMOVED);
                free(l);
                drop_empty_channel(n, c);
            }
            return AUD_SUCCESS;
        }
    }
    return DB_BROWSE_ERR_NO_CHANNEL;
}

/* The session version is left out on purpose: two versions of one session must match here so that
   the newer can replace the older. */
static int same_origin(const dante_sdp_t *a, const dante_sdp_t *b)
{
    return a->session.session_id == b->session.session_id
           && a->session.origin_address == b->session.origin_address;
}

static int same_text(const dante_sdp_t *a, const dante_sdp_t *b)
{
    return a->length == b->length && !memcmp(a->text, b->text, a->length);
}

/* A key is unique only within its source, so both have to match. Sessions are not sorted, which is
   why the whole array is searched. */
static int find_sdp(const db_browse_network_t *n, uint32_t source, const char *key)
{
    for (uint32_t i = 0; i < n->num_sdps; ++i)
        if (n->sdps[i]->source == source && !strcmp(n->sdps[i]->key, key))
            return (int)i;
    return -1;
}

/* Later entries move down by one, so an index held by the caller may need adjusting. */
static void remove_sdp_at(db_browse_network_t *n, uint32_t i)
{
    db_browse_sdp_t *s = n->sdps[i];
    remove_at((void **)n->sdps, &n->num_sdps, i);
    report(n, DB_NODE_SDP, s, DB_NODE_REMOVED);
    free_sdp(s);
}

/* Adds, replaces or drops a session seen from one source. The SDP object is taken over on success
   and also on AUD_ERR_ALREADY, where it is deleted; after a parameter or memory error it still
   belongs to the caller. */
aud_error_t db_browse_network_sdp_updated(db_browse_network_t *n, uint32_t source,
                                          const char *key, dante_sdp_t *sdp, int *changed)
{
    if (!n || !key || !sdp)
        return AUD_ERR_INVALIDPARAMETER;
    /* Two entries can matter: the one this source stored under the key, and the one describing the
       same session from any source. They may be the same entry, different ones or missing. */
    int key_at = find_sdp(n, source, key);
    int origin_at = -1;
    for (uint32_t i = 0; i < n->num_sdps; ++i) {
        if (same_origin(n->sdps[i]->sdp, sdp)) {
            origin_at = (int)i;
            break;
        }
    }
    enum { ADD, REPLACE, KEEP } result = ADD;
    if (origin_at >= 0) {
        const db_browse_sdp_t *old = n->sdps[origin_at];
        uint64_t ov = old->sdp->session.session_version;
        uint64_t nv = sdp->session.session_version;
        /* A higher version wins, and on a tie the higher source number does. Against version 5
           from source 2, version 5 from source 1 is dropped, but version 6 from source 1 replaces
           it. */
        result = (ov > nv || (ov == nv && old->source >= source)) ? KEEP : REPLACE;
    }
    /* the new node is made first so that a failure changes nothing */
    db_browse_sdp_t *node = NULL;
    if (result != KEEP) {
        node = calloc(1, sizeof *node);
        size_t klen = strlen(key) + 1;
        char *kcopy = malloc(klen);
        if (!node || !kcopy
            || (result == ADD && grow((void ***)&n->sdps, &n->max_sdps, n->num_sdps))) {
            free(node);
            free(kcopy);
            return AUD_ERR_NOMEMORY;
        }
        memcpy(kcopy, key, klen);
        node->source = source;
        node->key = kcopy;
        node->key_length = klen;
        node->sdp = sdp;
    }
    int change = 0;
    /* The key now names another session, so its old entry goes, even when the new SDP is not kept.
       That is how changed can be set along with AUD_ERR_ALREADY. */
    if (key_at >= 0 && (result == ADD || key_at != origin_at)) {
        remove_sdp_at(n, (uint32_t)key_at);
        /* Removal moved the later entries down: with the key at 1 and the session at 3, the
           session is now at 2. */
        if (origin_at > key_at)
            --origin_at;
        change = 1;
    }
    if (result == ADD) {
        /* Room was secured before the old entry was removed, so appending cannot fail at this
           point. */
        n->sdps[n->num_sdps++] = node;
        report(n, DB_NODE_SDP, node, DB_NODE_ADDED);
        change = 1;
    } else if (result == REPLACE) {
        db_browse_sdp_t *old = n->sdps[origin_at];
        n->sdps[origin_at] = node;
        /* The new node takes the place either way, so version, source and key are brought up to
           date, but only a different text is worth a report. */
        if (!same_text(old->sdp, sdp)) {
            report(n, DB_NODE_SDP, node, DB_NODE_CHANGED);
            change = 1;
        }
        free_sdp(old);
    } else {
        dante_sdp_delete(sdp);
    }
    if (change)
        set_changed(changed);
    return result == KEEP ? AUD_ERR_ALREADY : AUD_SUCCESS;
}

aud_error_t db_browse_network_sdp_removed(db_browse_network_t *n, uint32_t source,
                                          const char *key, int *changed)
{
    if (!n || !key)
        return AUD_ERR_INVALIDPARAMETER;
    /* Only the source that holds the session can remove it: after another source has replaced the
       entry, a loss from the first finds nothing and returns DB_BROWSE_ERR_NO_SDP. */
    int at = find_sdp(n, source, key);
    if (at < 0)
        return DB_BROWSE_ERR_NO_SDP;
    remove_sdp_at(n, (uint32_t)at);
    set_changed(changed);
    return AUD_SUCCESS;
}
