/* Transmit and receive channels, transmit labels, renames and subscriptions. */
#include <stdlib.h>
#include <string.h>

#include "dr_priv.h"

/* Accepts 1 to DR_NAME_LENGTH bytes without '.', '=' or '@'. The '@' ban keeps "channel@device"
   subscription strings unambiguous, and the '.' ban is why the special device name "." has to be
   tested separately before this check, as sub_device_ok and dr_rxchannel_subscribe do. */
aud_bool_t dr_name_is_valid(const char *name)
{
    if (!name)
        return AUD_FALSE;
    size_t n = strlen(name);
    if (n < 1 || n > DR_NAME_LENGTH)
        return AUD_FALSE;
    return strpbrk(name, ".=@") == NULL;
}

/* Sizes the channel and label arrays from device->caps and numbers the records from 1, so record i
   has id i + 1. Lookups by id rely on that layout. Every record starts stale, which is what makes
   the first update query it. On AUD_ERR_NOMEMORY, arrays already allocated stay attached to the
   device and are not freed here. */
aud_error_t dr_channels_create(dr_device_t *device)
{
    uint16_t ntx = device->caps.num_txchannels, nrx = device->caps.num_rxchannels;
    uint16_t nl = device->caps.num_txlabels;
    if (ntx) {
        device->tx = calloc(ntx, sizeof *device->tx);
        device->tx_ptrs = calloc(ntx, sizeof *device->tx_ptrs);
        if (!device->tx || !device->tx_ptrs)
            return AUD_ERR_NOMEMORY;
        for (uint16_t i = 0; i < ntx; ++i) {
            device->tx[i].id = (uint16_t)(i + 1);
            device->tx[i].extra = 0x7FFF;
            device->tx[i].device = device;
            device->tx[i].stale = AUD_TRUE;
            device->tx_ptrs[i] = &device->tx[i];
        }
    }
    if (nrx) {
        device->rx = calloc(nrx, sizeof *device->rx);
        device->rx_ptrs = calloc(nrx, sizeof *device->rx_ptrs);
        if (!device->rx || !device->rx_ptrs)
            return AUD_ERR_NOMEMORY;
        for (uint16_t i = 0; i < nrx; ++i) {
            device->rx[i].id = (uint16_t)(i + 1);
            device->rx[i].value = 0x7FFF;
            device->rx[i].device = device;
            device->rx[i].stale = AUD_TRUE;
            device->rx_ptrs[i] = &device->rx[i];
        }
    }
    /* calloc(0) may return NULL, which would look like an allocation failure, so a device without
       labels still gets one element. Loops over labels are bounded by num_txlabels and do not
       reach it. */
    device->labels = calloc(nl ? nl : 1, sizeof *device->labels);
    if (!device->labels)
        return AUD_ERR_NOMEMORY;
    for (uint16_t i = 0; i < nl; ++i) {
        device->labels[i].id = (uint16_t)(i + 1);
        device->labels[i].stale = 1;
    }
    return AUD_SUCCESS;
}

/* Channel access */

aud_error_t dr_device_get_txchannels(dr_device_t *device, uint16_t *count, dr_txchannel_t ***channels)
{
    /* The array handed back belongs to the device and must not be freed by the caller. A device
       without transmit channels yields AUD_SUCCESS with a count of 0 and a NULL array. */
    if (!device || !count || !channels)
        return AUD_ERR_INVALIDPARAMETER;
    if (device->state != DR_DEVICE_STATE_ACTIVE)
        return AUD_ERR_INVALIDSTATE;
    *count = device->tx ? device->caps.num_txchannels : 0;
    *channels = device->tx_ptrs;
    return AUD_SUCCESS;
}

aud_error_t dr_device_get_rxchannels(dr_device_t *device, uint16_t *count, dr_rxchannel_t ***channels)
{
    if (!device || !count || !channels)
        return AUD_ERR_INVALIDPARAMETER;
    if (device->state != DR_DEVICE_STATE_ACTIVE)
        return AUD_ERR_INVALIDSTATE;
    *count = device->rx ? device->caps.num_rxchannels : 0;
    *channels = device->rx_ptrs;
    return AUD_SUCCESS;
}

/* Ids are 1-based, so id 3 is tx[2], and 0 or an id past num_txchannels gives NULL. There is no
   state check, so response handlers can use it whatever state the device is in;
   dr_device_active_txchannel_with_id adds that check. */
dr_txchannel_t *dr_device_txchannel_with_id(dr_device_t *device, uint16_t id)
{
    if (!device || !device->tx || id == 0 || id > device->caps.num_txchannels)
        return NULL;
    return &device->tx[id - 1];
}

dr_txchannel_t *dr_device_active_txchannel_with_id(dr_device_t *device, uint16_t id)
{
    return device && device->state == DR_DEVICE_STATE_ACTIVE ? dr_device_txchannel_with_id(device, id) : NULL;
}

/* Takes a 0-based index, unlike the lookups by id: index 0 is the channel with id 1. It also
   requires the device to be active. */
dr_rxchannel_t *dr_device_rxchannel_at_index(dr_device_t *device, uint16_t index)
{
    if (!device || device->state != DR_DEVICE_STATE_ACTIVE || !device->rx ||
        index >= device->caps.num_rxchannels)
        return NULL;
    return &device->rx[index];
}

dr_rxchannel_t *dr_device_rxchannel_with_id(dr_device_t *device, uint16_t id)
{
    if (!device || !device->rx || id == 0 || id > device->caps.num_rxchannels)
        return NULL;
    return &device->rx[id - 1];
}

uint16_t dr_txchannel_get_id(const dr_txchannel_t *c) { return c ? c->id : 0; }
const char *dr_txchannel_get_name(const dr_txchannel_t *c) { return c ? c->name : NULL; }
uint16_t dr_txchannel_get_mode(const dr_txchannel_t *c) { return c ? c->mode : 0; }
uint16_t dr_txchannel_get_extra_value(const dr_txchannel_t *c) { return c ? c->extra : 0x7FFF; }
aud_bool_t dr_txchannel_is_stale(const dr_txchannel_t *c) { return c ? c->stale : AUD_FALSE; }

uint32_t dr_txchannel_get_sample_rate(const dr_txchannel_t *c)
{
    return c && c->id ? c->format.sample_rate : 0;
}

uint16_t dr_rxchannel_get_id(const dr_rxchannel_t *c) { return c ? c->id : 0; }
const char *dr_rxchannel_get_name(const dr_rxchannel_t *c) { return c ? c->name : NULL; }
uint8_t dr_rxchannel_get_status(const dr_rxchannel_t *c) { return c ? c->status : 0; }
uint32_t dr_rxchannel_get_flow_slot(const dr_rxchannel_t *c) { return c ? c->flow_slot : 0; }
aud_bool_t dr_rxchannel_is_stale(const dr_rxchannel_t *c) { return c ? c->stale : AUD_FALSE; }

uint32_t dr_rxchannel_get_sample_rate(const dr_rxchannel_t *c)
{
    return c && c->id ? c->format.sample_rate : 0;
}

/* An empty stored string stands for "no subscription" and is returned as NULL, so callers need not
   test for "". The returned pointer is to the channel's own buffer, which the next receive-channel
   response may overwrite. */
const char *dr_rxchannel_get_subscription_channel(const dr_rxchannel_t *c)
{
    return c && c->sub_channel[0] ? c->sub_channel : NULL;
}

const char *dr_rxchannel_get_subscription_device(const dr_rxchannel_t *c)
{
    return c && c->sub_device[0] ? c->sub_device : NULL;
}

const char *dr_rxchannel_get_subscription(const dr_rxchannel_t *c)
{
    return c && c->subscription[0] ? c->subscription : NULL;
}

/* count is in/out: on entry the capacity of labels, on return the number of labels on the channel,
   which may be larger. With room for 3 and 5 matches, three are written and *count becomes 5. Pass
   labels as NULL to get just the number; the incoming *count is then ignored. */
aud_error_t dr_txchannel_get_labels(const dr_txchannel_t *c, uint16_t *count, dr_txlabel_t *labels)
{
    if (!c || !count)
        return AUD_ERR_INVALIDPARAMETER;
    if (!c->id)
        return AUD_ERR_INVALIDSTATE;
    const dr_device_t *device = c->device;
    uint16_t found = 0;
    for (uint16_t i = 0; device->labels && i < device->caps.num_txlabels; ++i) {
        const dr_label_t *l = &device->labels[i];
        if (l->channel != c)
            continue;
        if (labels && found < *count) {
            labels[found].channel = l->channel;
            labels[found].id = l->id;
            aud_strlcpy(labels[found].name, l->name, sizeof labels[found].name);
        }
        found++;
    }
    *count = found;
    return AUD_SUCCESS;
}

/* Formats */

void dr_format_read(const arcp_view_t *v, uint16_t offset, unsigned lower, dr_format_t *f)
{
    /* Zeroing the whole struct first, padding included, lets callers compare formats with memcmp.
       It also means an offset that does not resolve gives an all-zero format rather than
       leftovers. */
    memset(f, 0, sizeof *f);
    unsigned avail = 0;
    const uint8_t *r = dgcp_offset_resolve_sized(v, offset, lower, 0, 2, 8, &avail);
    if (!r)
        return;
    f->sample_rate = arcp_get_u32(r);
    /* r[5] counts the 16-bit encodings that start at byte 6, while r[4] places the extra words, in
       16-bit units from that same byte. Each read is checked against avail, so a short record
       yields fewer encodings instead of reading past it. */
    unsigned a = r[4], b = r[5];
    for (unsigned i = 0; i < b && 6 + 2 * i + 2 <= avail; ++i)
        dante_encoding_set_add(&f->encodings, arcp_get_u16(r + 6 + 2 * i));
    /* With a = 2, words is 10 and the three values are read from bytes 12, 14 and 16, which needs
       avail of at least 18. If a is 0 or the block does not fit, f->words stays zero. */
    unsigned words = 6 + 2 * a;
    if (a && words + 8 <= avail)
        for (int i = 0; i < 3; ++i)
            f->words[i] = arcp_get_u16(r + words + 2 + 2 * i);
}

/* Marks a component flag without the cascade to its records. */
static void flag_stale(dr_device_t *device, dr_device_component_t c)
{
    /* Reporting on the transition alone keeps repeated calls from sending a second change notice
       for a component that is already stale. */
    if (!device->stale[c]) {
        device->stale[c] = AUD_TRUE;
        dr_device_report(device, DR_DEVICE_CHANGE_STALE);
    }
}

static void flag_fresh(dr_device_t *device, dr_device_component_t c)
{
    if (device->stale[c]) {
        device->stale[c] = AUD_FALSE;
        dr_device_report(device, DR_DEVICE_CHANGE_STALE);
    }
}

/* An id outside the known range means the device no longer matches the capabilities that the
   arrays were sized from. The whole device therefore goes to the error state, and does so before
   the request is completed. */
static void fail_ids(dr_device_t *device, dr_request_id_t id, const char *text)
{
    dr_device_set_state(device, DR_DEVICE_STATE_ERROR, DR_ERR_CAPABILITIES_CHANGED, text);
    dr_complete(device, id, DR_ERR_CAPABILITIES_CHANGED);
}

/* Sends a further query on an existing request id, so a paged or chained exchange remains one
   request for the caller and is completed once, at its end. */
static aud_error_t send_range_query(dr_device_t *device, dr_request_id_t id, uint16_t opcode, uint16_t start)
{
    arcp_packet_t *p = dr_request_begin(device, id, opcode);
    arcp_range_list_start(p);
    arcp_range_append(p, start, 0);
    return dr_devices_send(device, id);
}

/* Follows the 16-bit string offset stored at the given place in an entry. Callers must handle
   NULL, which they treat either as an error or as an absent string. */
static const char *entry_string(const arcp_view_t *v, const uint8_t *at, unsigned lower, size_t *len)
{
    return arcp_resolve_string(v, arcp_get_u16(at), lower, len);
}

/* field must be a buffer of DR_NAME_SIZE bytes, since that size is used for the copy whatever is
   passed. The result tells the caller whether there is a change to report. */
static aud_bool_t copy_if_differs(char *field, const char *text)
{
    if (strcmp(field, text) == 0)
        return AUD_FALSE;
    aud_strlcpy(field, text, DR_NAME_SIZE);
    return AUD_TRUE;
}

/* Transmit channels */

static uint16_t first_stale_tx(const dr_device_t *device)
{
    /* Returns the id of the first stale channel, which is where the next query starts. Ids begin
       at 1, which leaves 0 free to mean that nothing is stale. */
    for (uint16_t i = 0; device->tx && i < device->caps.num_txchannels; ++i)
        if (device->tx[i].stale)
            return device->tx[i].id ? device->tx[i].id : 1;
    return 0;
}

static uint16_t first_stale_rx(const dr_device_t *device)
{
    for (uint16_t i = 0; device->rx && i < device->caps.num_rxchannels; ++i)
        if (device->rx[i].stale)
            return device->rx[i].id ? device->rx[i].id : 1;
    return 0;
}

/* After a "more" page, asks again from the first channel still stale; true when the request
   went on or ended here. A page that answered nothing new would ask the same forever. */
static aud_bool_t page_on(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v, uint16_t opcode,
                          uint16_t stale_id, aud_bool_t progressed)
{
    /* False tells the handler to finish the component itself, either because this was the last
       page or because no channel is left stale. After true the handler must return at once, as the
       request is in flight again or already completed. */
    if (!arcp_status_is_more(arcp_view_status(v)) || !stale_id)
        return AUD_FALSE;
    aud_error_t r = progressed ? send_range_query(device, id, opcode, stale_id) : AUD_ERR_INVALIDDATA;
    if (r != AUD_SUCCESS)
        dr_complete(device, id, r);
    return AUD_TRUE;
}

/* Applies one page of 8-byte entries: id, flags, format offset, name offset. Differences are
   gathered in changes and reported once after the loop. An invalid name ends the request, but
   entries applied before it are kept and reported. */
void dr_handle_txchannels(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v)
{
    if (!arcp_entries_fit(v, 8)) {
        dr_complete(device, id, AUD_ERR_INVALIDDATA);
        return;
    }
    unsigned n = arcp_entry_count(v, 8), lower = arcp_heap_start(v, 8);
    uint32_t changes = 0;
    aud_bool_t progressed = AUD_FALSE;
    for (unsigned i = 0; i < n; ++i) {
        const uint8_t *e = arcp_entry(v, i, 8);
        uint16_t cid = arcp_get_u16(e), flags = arcp_get_u16(e + 2);
        dr_txchannel_t *c = dr_device_txchannel_with_id(device, cid);
        if (!c) {
            fail_ids(device, id, "TxChannelQuery: invalid ID");
            return;
        }
        /* Only an entry for a channel that was still stale counts as progress, because that is
           what reduces the set left to ask for. A page repeating known channels would otherwise
           make page_on ask from the same id again. */
        if (c->stale)
            progressed = AUD_TRUE;
        c->stale = AUD_FALSE;
        /* The mode is bits 1 to 3 of the flags: 0x000A shifted right by one is 5. */
        uint16_t mode = (flags >> 1) & 7;
        if (mode != c->mode) {
            c->mode = mode;
            changes |= DR_DEVICE_CHANGE_TXCHANNELS;
        }
        size_t len = 0;
        const char *name = entry_string(v, e + 6, lower, &len);
        if (!name || !dr_name_is_valid(name)) {
            dr_device_report(device, changes);
            dr_complete(device, id, AUD_ERR_INVALIDPARAMETER);
            return;
        }
        if (copy_if_differs(c->name, name))
            changes |= DR_DEVICE_CHANGE_TXCHANNELS;
        dr_format_t f;
        dr_format_read(v, arcp_get_u16(e + 4), lower, &f);
        if (memcmp(&f, &c->format, sizeof f) != 0) {
            c->format = f;
            changes |= DR_DEVICE_CHANGE_TXCHANNELS;
        }
        /* A clear 0x100 bit means the channel has no extra value, so an old one is reset to
           0x7FFF. With the bit set the stored value is left for dr_handle_txchannel_extra to
           update. */
        if (!(flags & 0x100) && c->extra != 0x7FFF) {
            c->extra = 0x7FFF;
            changes |= DR_DEVICE_CHANGE_TXCHANNELS;
        }
    }
    dr_device_report(device, changes);
    if (page_on(device, id, v, ARCP_OP_TXCHANNELS, first_stale_tx(device), progressed))
        return;
    /* With this capability the transmit channels are not complete yet: a second query goes out on
       the same request id. The component stays stale until dr_handle_txchannel_extra clears it and
       completes the request. */
    if (device->caps.capability_word & 0x200) {
        aud_error_t r = send_range_query(device, id, ARCP_OP_TXCHANNEL_EXTRA, 1);
        if (r != AUD_SUCCESS)
            dr_complete(device, id, r);
        return;
    }
    flag_fresh(device, DR_DEVICE_COMPONENT_TXCHANNELS);
    dr_complete(device, id, AUD_SUCCESS);
}

/* Second stage of a transmit-channel update. Entries of 6 bytes hold a first id, a last id and one
   value for that whole range; ranges that arcp_range_read rejects are skipped without failing the
   request. */
void dr_handle_txchannel_extra(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v)
{
    if (!arcp_entries_fit(v, 6)) {
        dr_complete(device, id, AUD_ERR_INVALIDDATA);
        return;
    }
    unsigned n = arcp_entry_count(v, 6);
    uint32_t changes = 0;
    for (unsigned i = 0; i < n; ++i) {
        const uint8_t *e = arcp_entry(v, i, 6);
        uint16_t from, to, value = arcp_get_u16(e + 4);
        if (!arcp_range_read(arcp_get_u16(e), arcp_get_u16(e + 2), device->caps.num_txchannels, &from, &to))
            continue;
        /* The counter is wider than the 16-bit bounds on purpose: with to at 65535, a uint16_t
           would wrap to 0 and the loop would not end. */
        for (uint32_t c = from; c <= to; ++c) {
            dr_txchannel_t *ch = &device->tx[c - 1];
            if (ch->extra != value) {
                ch->extra = value;
                changes |= DR_DEVICE_CHANGE_TXCHANNELS;
            }
        }
    }
    dr_device_report(device, changes);
    flag_fresh(device, DR_DEVICE_COMPONENT_TXCHANNELS);
    dr_complete(device, id, AUD_SUCCESS);
}

/* Receive channels */

static aud_bool_t sub_device_ok(const dr_rxchannel_t *c, const char *device)
{
    /* "." fails dr_name_is_valid, so it is tested first and allowed just for channels whose caps
       have bit 0 set. The caller must have filled c->caps from the same entry beforehand. */
    if (strcmp(device, ".") == 0)
        return (c->caps & 1) != 0;
    return dr_name_is_valid(device);
}

/* Applies one page of 20-byte receive-channel entries. Each record is rewritten in place and
   compared with a copy taken beforehand, so one comparison finds a change in any field instead of
   a test per field. */
void dr_handle_rxchannels(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v)
{
    if (!arcp_entries_fit(v, 20)) {
        dr_complete(device, id, AUD_ERR_INVALIDDATA);
        return;
    }
    unsigned n = arcp_entry_count(v, 20), lower = arcp_heap_start(v, 20);
    uint32_t changes = 0;
    aud_bool_t progressed = AUD_FALSE;
    for (unsigned i = 0; i < n; ++i) {
        const uint8_t *e = arcp_entry(v, i, 20);
        uint16_t cid = arcp_get_u16(e), flags = arcp_get_u16(e + 2);
        dr_rxchannel_t *c = dr_device_rxchannel_with_id(device, cid);
        if (!c) {
            fail_ids(device, id, "RxChannelQuery: invalid ID");
            return;
        }
        dr_rxchannel_t before = *c;
        if (c->stale)
            progressed = AUD_TRUE;
        c->stale = AUD_FALSE;
        size_t len = 0;
        const char *name = entry_string(v, e + 10, lower, &len);
        /* A missing name is accepted here, unlike for transmit channels, and is stored as an empty
           string. A name that is present but invalid ends the request. */
        if (name && !dr_name_is_valid(name)) {
            dr_device_report(device, changes);
            dr_complete(device, id, AUD_ERR_INVALIDPARAMETER);
            return;
        }
        aud_strlcpy(c->name, name ? name : "", sizeof c->name);
        c->sub_class = (flags >> 4) & 3;
        dr_format_read(v, arcp_get_u16(e + 4), lower, &c->format);
        /* Maps flag 0x8 to caps bit 0 and flag 0x400 to caps bit 2, so flags of 0x408 give caps 5.
           This must come before the subscription is read, since sub_device_ok depends on bit 0. */
        c->caps = (uint16_t)(((flags & 0x8) ? 1 : 0) | ((flags & 0x400) ? 4 : 0));
        c->raw_mask = e[12];
        c->raw_flags = e[13];
        memset(c->if_flags, 0, sizeof c->if_flags);
        /* The mask in e[12] says which bits of e[13] count, and the loop stops at the first clear
           one. Mask 3 with flags 2 gives {0, 1}, while mask 2 gives {0, 0} because bit 0 is
           missing. */
        for (unsigned b = 0; b < 2 && (e[12] & (1u << b)); ++b)
            c->if_flags[b] = (e[13] >> b) & 1;
        /* 0x7FFF is the default and stands unless flag 0x100 is set, the record resolves and its
           first byte is above 1. Resetting it first keeps an earlier value from surviving a
           response that no longer carries one. */
        c->value = 0x7FFF;
        if (flags & 0x100) {
            const uint8_t *r = dgcp_offset_resolve_sized(v, arcp_get_u16(e + 18), lower, 0, 0, 4, NULL);
            if (r && r[0] > 1)
                c->value = arcp_get_u16(r + 2);
        }
        c->flow_id = 0;
        const char *sc = entry_string(v, e + 6, lower, &len);
        const char *sd = entry_string(v, e + 8, lower, &len);
        /* A subscription needs both strings. If either is missing the channel counts as
           unsubscribed and all three fields are emptied together, so the getters cannot return a
           half-filled pair. Channel "Left" on device "Stage" is stored as "Left@Stage". */
        if (sc && sd) {
            if (!dr_name_is_valid(sc) || !sub_device_ok(c, sd)) {
                dr_device_report(device, changes);
                dr_complete(device, id, AUD_ERR_INVALIDPARAMETER);
                return;
            }
            aud_strlcpy(c->sub_channel, sc, sizeof c->sub_channel);
            aud_strlcpy(c->sub_device, sd, sizeof c->sub_device);
            aud_snprintf(c->subscription, sizeof c->subscription, "%s@%s", sc, sd);
        } else {
            c->sub_channel[0] = c->sub_device[0] = c->subscription[0] = 0;
        }
        /* The cast keeps the low byte of a 16-bit field: 0x0109 is stored as 0x09. */
        c->status = (uint8_t)arcp_get_u16(e + 14);
        /* stale and flow_id were altered above as bookkeeping. Making them equal in the copy keeps
           a plain refresh with identical data from being reported as a channel change. */
        before.stale = c->stale;
        before.flow_id = c->flow_id;
        if (memcmp(&before, c, sizeof before) != 0)
            changes |= DR_DEVICE_CHANGE_RXCHANNELS;
    }
    dr_device_report(device, changes);
    if (page_on(device, id, v, ARCP_OP_RXCHANNELS, first_stale_rx(device), progressed))
        return;
    flag_fresh(device, DR_DEVICE_COMPONENT_RXCHANNELS);
    dr_complete(device, id, AUD_SUCCESS);
}

/* Labels */

static dr_label_t *label_with_id(dr_device_t *device, uint16_t lid)
{
    if (!device->labels || lid == 0 || lid > device->caps.num_txlabels)
        return NULL;
    return &device->labels[lid - 1];
}

/* Finds a label in use by exact, case-sensitive name. Slots without a channel are free and are
   skipped, so their empty names cannot match. */
static dr_label_t *label_named(dr_device_t *device, const char *name)
{
    for (uint16_t i = 0; device->labels && i < device->caps.num_txlabels; ++i)
        if (device->labels[i].channel && strcmp(device->labels[i].name, name) == 0)
            return &device->labels[i];
    return NULL;
}

/* A label slot is in use exactly when its channel pointer is set. A non-NULL channel needs a name;
   a NULL channel frees the slot and ignores name, so NULL may be passed. The stale mark is not
   touched and stays the caller's job. */
static aud_bool_t label_set(dr_label_t *l, dr_txchannel_t *channel, const char *name)
{
    aud_bool_t changed = AUD_FALSE;
    if (channel) {
        changed = copy_if_differs(l->name, name);
        if (l->channel != channel) {
            l->channel = channel;
            changed = AUD_TRUE;
        }
    } else if (l->channel) {
        l->channel = NULL;
        l->name[0] = 0;
        changed = AUD_TRUE;
    }
    return changed;
}

/* *changed is written before the first return, so callers may read it even on an error. An id out
   of range gives AUD_ERR_RANGE, and a slot that is already free gives AUD_ERR_NOTFOUND. */
static aud_error_t label_clear(dr_device_t *device, uint16_t lid, aud_bool_t *changed)
{
    dr_label_t *l = label_with_id(device, lid);
    *changed = AUD_FALSE;
    if (!l)
        return AUD_ERR_RANGE;
    if (!l->channel)
        return AUD_ERR_NOTFOUND;
    *changed = label_set(l, NULL, NULL);
    return AUD_SUCCESS;
}

/* 0x2010 for every stale label from the first one on, as many as fit. */
static aud_error_t send_label_query(dr_device_t *device, dr_request_id_t id, aud_bool_t *sent)
{
    *sent = AUD_FALSE;
    arcp_packet_t *p = NULL;
    /* The packet is begun when the first stale label turns up. With none stale, nothing is sent
       and the result is AUD_SUCCESS with *sent false, so callers have to look at both. */
    for (uint16_t i = 0; device->labels && i < device->caps.num_txlabels; ++i) {
        if (!device->labels[i].stale)
            continue;
        if (!p) {
            p = dr_request_begin(device, id, ARCP_OP_TXLABELS);
            arcp_range_list_start(p);
        }
        if (!arcp_range_append_id(p, device->labels[i].id))
            break;
    }
    if (!p)
        return AUD_SUCCESS;
    *sent = AUD_TRUE;
    return dr_devices_send(device, id);
}

/* Walks the label ids that were asked for side by side with the reply entries, because a free
   label is shown just by its absence. If 1 to 4 were asked and 2 and 4 come back, 1 and 3 are
   cleared. This relies on the reply following the order of the request. */
void dr_handle_txlabels(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v)
{
    if (!arcp_entries_fit(v, 6)) {
        dr_complete(device, id, AUD_ERR_INVALIDDATA);
        return;
    }
    /* The request id is the request record itself, so the packet that was sent can be read back to
       learn which ids were asked. That view must be finished with before send_label_query begins a
       new packet on the same id. */
    struct dr_request *req = id;
    arcp_view_t asked = {req->packet.data, arcp_packet_length(&req->packet)};
    unsigned n = arcp_entry_count(v, 6), lower = arcp_heap_start(v, 6), k = 0;
    uint16_t nl = device->caps.num_txlabels;
    /* An empty page is handled as the final one even if it says "more". It answers nothing, so
       asking again would repeat the same query. */
    aud_bool_t more = arcp_status_is_more(arcp_view_status(v)) && n > 0;
    aud_bool_t changed = AUD_FALSE, cut = AUD_FALSE;
    /* An id above nl would match no label in the walk below. k would stop advancing and the labels
       after it would be cleared as if absent, so the next entry is checked here and again after k
       moves on. */
    if (n && arcp_get_u16(arcp_entry(v, 0, 6)) > nl) {
        fail_ids(device, id, "TxLabelQuery: invalid ID in response");
        return;
    }
    unsigned ranges = arcp_entry_count(&asked, 4);
    for (unsigned r = 0; r < ranges && !cut; ++r) {
        const uint8_t *re = arcp_entry(&asked, r, 4);
        uint16_t from, to;
        if (!arcp_range_read(arcp_get_u16(re), arcp_get_u16(re + 2), nl, &from, &to))
            continue;
        for (uint32_t lid = from; lid <= to; ++lid) {
            dr_label_t *l = &device->labels[lid - 1];
            const uint8_t *e = k < n ? arcp_entry(v, k, 6) : NULL;
            /* On a "more" page, running out of entries says nothing about the remaining ids. If 1
               to 6 were asked and the page ends with label 4, 5 and 6 keep their contents and stay
               stale for the next query; on a last page they would be cleared. */
            if (!e && more) {
                cut = AUD_TRUE; /* the rest comes with the next page */
                break;
            }
            if (!e || arcp_get_u16(e) != lid) {
                changed |= label_set(l, NULL, NULL);
                l->stale = 0;
                continue;
            }
            dr_txchannel_t *c = dr_device_txchannel_with_id(device, arcp_get_u16(e + 2));
            if (!c) {
                fail_ids(device, id, "TxLabelQuery: invalid ID in response");
                return;
            }
            const char *name = entry_string(v, e + 4, lower, NULL);
            if (!name || !dr_name_is_valid(name)) {
                dr_device_report(device, changed ? DR_DEVICE_CHANGE_TXLABELS : 0);
                dr_complete(device, id, AUD_ERR_INVALIDPARAMETER);
                return;
            }
            changed |= label_set(l, c, name);
            l->stale = 0;
            k++;
            if (k < n && arcp_get_u16(arcp_entry(v, k, 6)) > nl) {
                fail_ids(device, id, "TxChannelQuery: invalid ID in request");
                return;
            }
        }
    }
    if (changed)
        dr_device_report(device, DR_DEVICE_CHANGE_TXLABELS);
    if (more) {
        aud_bool_t sent = AUD_FALSE;
        aud_error_t err = send_label_query(device, id, &sent);
        if (err != AUD_SUCCESS)
            dr_complete(device, id, err);
        /* If no label was stale any more, nothing was sent and the request still has to be
           completed below. */
        if (sent || err != AUD_SUCCESS)
            return;
    }
    flag_fresh(device, DR_DEVICE_COMPONENT_TXLABELS);
    dr_device_report(device, DR_DEVICE_CHANGE_TXLABELS);
    dr_complete(device, id, AUD_SUCCESS);
}

/* Handles the reply to a request built by send_set_label. The reply carries just a label id, so
   channel and name are taken from the sent packet. A channel id of 0 there means the label was
   removed. */
void dr_handle_set_txlabel(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v)
{
    if (!arcp_entries_fit(v, 4)) {
        dr_complete(device, id, AUD_ERR_INVALIDDATA);
        return;
    }
    struct dr_request *req = id;
    arcp_view_t asked = {req->packet.data, arcp_packet_length(&req->packet)};
    const uint8_t *re = arcp_entry(&asked, 0, 6);
    uint16_t lid = re ? arcp_get_u16(re) : 0, cid = re ? arcp_get_u16(re + 2) : 0;
    const char *name = (re && cid) ? arcp_resolve_string(&asked, arcp_get_u16(re + 4), 0, NULL) : NULL;
    if (name) {
        unsigned n = arcp_entry_count(v, 4);
        uint16_t answered = 0;
        /* The reply must hold a single entry naming one label: (0, 7) and (7, 7) both give 7. A
           real range such as (3, 7) leaves answered at 0, which label_with_id turns into NULL and
           so into AUD_ERR_INVALIDDATA. */
        if (n == 1) {
            const uint8_t *e = arcp_entry(v, 0, 4);
            uint16_t first = arcp_get_u16(e), last = arcp_get_u16(e + 2);
            if (first == 0 || first == last)
                answered = last;
        }
        dr_label_t *l = label_with_id(device, answered);
        dr_txchannel_t *c = dr_device_txchannel_with_id(device, cid);
        /* A request with label id 0 leaves the choice of slot to the device, so whichever valid id
           is answered is accepted. A request for a given slot must be answered with that same id. */
        if (!l || !c || (lid && lid != answered)) {
            dr_device_report(device, DR_DEVICE_CHANGE_TXLABELS);
            dr_complete(device, id, AUD_ERR_INVALIDDATA);
            return;
        }
        aud_bool_t changed = AUD_FALSE;
        /* A name belongs to one label at a time. When it was moved, or already sat in another
           slot, the old holder is cleared first so that label_named cannot find two matches. */
        dr_label_t *other = label_named(device, name);
        if (other && other != l)
            changed |= label_set(other, NULL, NULL);
        changed |= label_set(l, c, name);
        if (changed) {
            /* The new label is applied locally at once but marked stale, so the next label update
               reads it back from the device. */
            l->stale = 1;
            flag_stale(device, DR_DEVICE_COMPONENT_TXLABELS);
            dr_device_report(device, DR_DEVICE_CHANGE_TXLABELS);
        }
        dr_complete(device, id, AUD_SUCCESS);
        return;
    }
    if (!lid) {
        dr_device_report(device, DR_DEVICE_CHANGE_TXLABELS);
        dr_complete(device, id, AUD_ERR_INVALIDDATA);
        return;
    }
    /* Left uninitialised because label_clear sets it on every path. */
    aud_bool_t changed;
    aud_error_t r = label_clear(device, lid, &changed);
    if (changed)
        dr_device_report(device, DR_DEVICE_CHANGE_TXLABELS);
    dr_complete(device, id, r);
}

/* Label operations */

static aud_error_t check_canonical(dr_txchannel_t *channel, const char *name)
{
    /* A label may not equal the name of a transmit channel on the same device. Separate errors
       tell the caller whether the clash is with this channel or with another. */
    dr_device_t *device = channel->device;
    if (strcmp(channel->name, name) == 0)
        return DR_ERR_LABEL_CANONICAL_THIS;
    for (uint16_t i = 0; i < device->caps.num_txchannels; ++i)
        if (&device->tx[i] != channel && strcmp(device->tx[i].name, name) == 0)
            return DR_ERR_LABEL_CANONICAL_OTHER;
    return AUD_SUCCESS;
}

/* Builds a request with one 6-byte entry: label id, channel id, name offset. A label id of 0 asks
   for a new label; a channel id of 0 removes the given one, and name is then unused. *out is
   written on success alone. */
static aud_error_t send_set_label(dr_txchannel_t *channel, dr_request_fn cb, dr_request_id_t *out,
                                  uint16_t lid, uint16_t cid, const char *name)
{
    dr_device_t *device = channel->device;
    dr_request_id_t id;
    arcp_packet_t *p;
    aud_error_t r = dr_device_start_request(device, cb, &id, &p, ARCP_OP_SET_TXLABEL);
    if (r != AUD_SUCCESS)
        return r;
    arcp_list_start(p, 1, 6);
    uint8_t *e = arcp_list_next(p, 6);
    arcp_put_u16(e, lid);
    arcp_put_u16(e + 2, cid);
    /* The name's offset is known once the string has been appended, so it is filled in afterwards
       at byte 4 of the entry. */
    if (cid) {
        uint16_t off = arcp_append_string(p, name);
        arcp_put_u16(p->data + ARCP_LIST_HEAD_SIZE + 4, off);
    }
    r = dr_device_send_new(device, id);
    if (r == AUD_SUCCESS && out)
        *out = id;
    return r;
}

/* Adds a label, or moves it from another channel when DR_LABEL_FLAG_MOVE is set. If the channel
   already has the label, the result is AUD_SUCCESS with *out NULL and no request, so a caller must
   not wait for a callback in that case. */
aud_error_t dr_txchannel_add_label(dr_txchannel_t *channel, dr_request_fn cb, dr_request_id_t *out,
                                   const char *name, uint32_t flags)
{
    if (!channel)
        return AUD_ERR_INVALIDPARAMETER;
    if (out)
        *out = NULL;
    if (!channel->id)
        return AUD_ERR_INVALIDSTATE;
    if (!dr_name_is_valid(name))
        return AUD_ERR_INVALIDPARAMETER;
    aud_error_t r = check_canonical(channel, name);
    if (r != AUD_SUCCESS)
        return r;
    dr_label_t *l = label_named(channel->device, name);
    if (l && l->channel == channel)
        return AUD_SUCCESS;
    if (l && !(flags & DR_LABEL_FLAG_MOVE))
        return DR_ERR_LABEL_ON_OTHER;
    /* A move reuses the slot that already holds the name; passing 0 asks for a new one. */
    return send_set_label(channel, cb, out, l ? l->id : 0, channel->id, name);
}

/* The label must exist and sit on this very channel; one found on another channel gives
   DR_ERR_LABEL_ON_OTHER and is left alone. Local records change when the reply arrives, not here. */
aud_error_t dr_txchannel_remove_label(dr_txchannel_t *channel, dr_request_fn cb, dr_request_id_t *out,
                                      const char *name)
{
    if (!channel)
        return AUD_ERR_INVALIDPARAMETER;
    if (out)
        *out = NULL;
    if (!channel->id)
        return AUD_ERR_INVALIDSTATE;
    if (!dr_name_is_valid(name))
        return AUD_ERR_INVALIDPARAMETER;
    aud_error_t r = check_canonical(channel, name);
    if (r != AUD_SUCCESS)
        return r;
    dr_label_t *l = label_named(channel->device, name);
    if (!l)
        return DR_ERR_LABEL_MISSING;
    if (l->channel != channel)
        return DR_ERR_LABEL_ON_OTHER;
    return send_set_label(channel, cb, out, l->id, 0, NULL);
}

/* Renames a label in its own slot by sending the old label's id with the new name. If the new name
   is in use on another channel, DR_LABEL_FLAG_MOVE is needed, and dr_handle_set_txlabel then
   clears that other slot. */
aud_error_t dr_txchannel_replace_label(dr_txchannel_t *channel, dr_request_fn cb, dr_request_id_t *out,
                                       const char *old_name, const char *new_name, uint32_t flags)
{
    if (!channel)
        return AUD_ERR_INVALIDPARAMETER;
    if (out)
        *out = NULL;
    if (!channel->id)
        return AUD_ERR_INVALIDSTATE;
    if (!old_name || !dr_name_is_valid(new_name))
        return AUD_ERR_INVALIDPARAMETER;
    dr_label_t *old = label_named(channel->device, old_name);
    if (!old || old->channel != channel)
        return AUD_ERR_NOTFOUND;
    aud_error_t r = check_canonical(channel, new_name);
    if (r != AUD_SUCCESS)
        return r;
    dr_label_t *l = label_named(channel->device, new_name);
    if (l && l->channel != channel && !(flags & DR_LABEL_FLAG_MOVE))
        return DR_ERR_LABEL_ON_OTHER;
    return send_set_label(channel, cb, out, old->id, channel->id, new_name);
}

/* Receive-channel operations */

aud_error_t dr_rxchannel_set_name(dr_rxchannel_t *channel, dr_request_fn cb, dr_request_id_t *out,
                                  const char *name)
{
    /* A NULL name asks for the default name, while an empty string is rejected as invalid. */
    if (!channel)
        return AUD_ERR_INVALIDPARAMETER;
    if (out)
        *out = NULL;
    if (name && !dr_name_is_valid(name))
        return AUD_ERR_INVALIDPARAMETER;
    if (!channel->id)
        return AUD_ERR_INVALIDSTATE;
    dr_device_t *device = channel->device;
    if (name)
        aud_log_printf(device->devices->log, AUD_LOG_DEBUG, "%s: renaming %d to %s\n", __func__, channel->id, name);
    else
        aud_log_printf(device->devices->log, AUD_LOG_DEBUG, "%s: renaming %d to default value\n", __func__,
                       channel->id);
    dr_request_id_t id;
    arcp_packet_t *p;
    aud_error_t r = dr_device_start_request(device, cb, &id, &p, ARCP_OP_RXRENAME);
    if (r != AUD_SUCCESS)
        return r;
    arcp_list_start(p, 1, 4);
    uint8_t *e = arcp_list_next(p, 4);
    arcp_put_u16(e, channel->id);
    /* For the default name the offset field is simply not filled in. */
    if (name)
        arcp_put_u16(p->data + ARCP_LIST_HEAD_SIZE + 2, arcp_append_string(p, name));
    r = dr_device_send_new(device, id);
    if (r != AUD_SUCCESS)
        return r;
    /* The local name is left as it was; marking the channel stale makes the next update fetch the
       name from the device. This is done after a successful send, so a failed one does not cause a
       needless refresh. */
    channel->stale = AUD_TRUE;
    flag_stale(device, DR_DEVICE_COMPONENT_RXCHANNELS);
    if (out)
        *out = id;
    return AUD_SUCCESS;
}

/* A NULL tx_channel unsubscribes, even when tx_device is given. A tx_channel without a tx_device
   is an error. The device name "." is accepted if the channel's caps have bit 0, the same rule
   sub_device_ok applies to responses. */
aud_error_t dr_rxchannel_subscribe(dr_rxchannel_t *channel, dr_request_fn cb, dr_request_id_t *out,
                                   const char *tx_device, const char *tx_channel)
{
    if (!channel)
        return AUD_ERR_INVALIDPARAMETER;
    if (out)
        *out = NULL;
    if (!channel->id)
        return AUD_ERR_INVALIDSTATE;
    if (tx_device) {
        if (strcmp(tx_device, ".") == 0) {
            if (!(channel->caps & 1))
                return AUD_ERR_NOTSUPPORTED;
        } else if (!dr_name_is_valid(tx_device)) {
            return AUD_ERR_INVALIDPARAMETER;
        }
    }
    if (tx_channel && (!dr_name_is_valid(tx_channel) || !tx_device))
        return AUD_ERR_INVALIDPARAMETER;
    dr_device_t *device = channel->device;
    aud_log_t *log = device->devices->log;
    dr_request_id_t id;
    arcp_packet_t *p;
    aud_error_t r = dr_device_start_request(device, cb, &id, &p,
                                            tx_channel ? ARCP_OP_RXSUBSCRIBE : ARCP_OP_RXUNSUBSCRIBE);
    if (r != AUD_SUCCESS)
        return r;
    if (tx_channel) {
        aud_log_printf(log, AUD_LOG_DEBUG, "%s: subscribing %d to %s@%s\n", __func__, channel->id,
                       tx_channel, tx_device);
        arcp_list_start(p, 1, 20);
        uint8_t *e = arcp_list_next(p, 20);
        arcp_put_u16(e, channel->id);
        /* Both strings are appended before their offsets are stored at bytes 2 and 4 of the entry.
           Responses keep the same two offsets at bytes 6 and 8, so the two layouts must not be
           mixed up. */
        uint16_t oc = arcp_append_string(p, tx_channel);
        uint16_t od = arcp_append_string(p, tx_device);
        arcp_put_u16(p->data + ARCP_LIST_HEAD_SIZE + 2, oc);
        arcp_put_u16(p->data + ARCP_LIST_HEAD_SIZE + 4, od);
    } else {
        aud_log_printf(log, AUD_LOG_DEBUG, "%s: unsubscribing %d\n", __func__, channel->id);
        arcp_range_list_start(p);
        arcp_range_append(p, 0, channel->id);
    }
    r = dr_device_send_new(device, id);
    if (r != AUD_SUCCESS)
        return r;
    channel->stale = AUD_TRUE;
    flag_stale(device, DR_DEVICE_COMPONENT_RXCHANNELS);
    /* A new subscription can also change the receive flows, so they are marked for a refresh along
       with the channel. */
    flag_stale(device, DR_DEVICE_COMPONENT_RXFLOWS);
    if (out)
        *out = id;
    return AUD_SUCCESS;
}

/* Updates */

aud_error_t dr_update_channels(dr_device_t *device, dr_device_component_t component, dr_request_fn cb,
                               dr_request_id_t *out)
{
    /* Starts a refresh of one component; anything other than the two channel components is handled
       as labels. AUD_SUCCESS with *out untouched means nothing was stale and no request was made,
       so callers should preset *out. out itself must not be NULL. */
    uint16_t start = 0;
    uint16_t opcode = 0;
    if (component == DR_DEVICE_COMPONENT_TXCHANNELS) {
        start = first_stale_tx(device);
        opcode = ARCP_OP_TXCHANNELS;
    } else if (component == DR_DEVICE_COMPONENT_RXCHANNELS) {
        start = first_stale_rx(device);
        opcode = ARCP_OP_RXCHANNELS;
    } else {
        if (!device->stale[DR_DEVICE_COMPONENT_TXLABELS])
            return AUD_SUCCESS;
        dr_request_id_t id;
        aud_error_t r = dr_devices_allocate_request(device->devices, device, cb, &id);
        if (r != AUD_SUCCESS)
            return r;
        aud_bool_t sent = AUD_FALSE;
        r = send_label_query(device, id, &sent);
        /* The request is allocated before it is known whether a label is stale, so it has to be
           cancelled if nothing was sent or sending failed. With nothing stale, the leftover
           component flag is cleared and AUD_SUCCESS is returned. */
        if (!sent || r != AUD_SUCCESS) {
            dr_devices_cancel_request(device->devices, id);
            if (!sent)
                flag_fresh(device, DR_DEVICE_COMPONENT_TXLABELS);
            return r;
        }
        *out = id;
        return AUD_SUCCESS;
    }
    /* The component flag can be set while no single channel is stale, because flag_stale does not
       touch the records. There is nothing to ask for then, and clearing the flag is enough. */
    if (!start) {
        flag_fresh(device, component);
        return AUD_SUCCESS;
    }
    dr_request_id_t id;
    arcp_packet_t *p;
    aud_error_t r = dr_device_start_request(device, cb, &id, &p, opcode);
    if (r != AUD_SUCCESS)
        return r;
    arcp_range_list_start(p);
    /* Asks from the first stale channel onwards, so fresh channels after it are read again too. If
       the reply comes in pages, page_on continues from there. */
    arcp_range_append(p, start, 0);
    r = dr_device_send_new(device, id);
    if (r == AUD_SUCCESS)
        *out = id;
    return r;
}
