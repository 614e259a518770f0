/* Transmit and receive flows, and the reference-counted transmit-flow handles. */
#include <stdlib.h>
#include <string.h>

#include "dr_priv.h"

/* Bitmap bytes one receive flow may take at most. */
#define DR_RXFLOW_BITMAP_MAX (1u << 20)

/* Queries a device for its transmit and receive flows and keeps the parsed replies in two lists on
   the device. dr_update_flows sends the first range query and empties the old list; the two reply
   handlers then pass each page to flow_page, which adds records and asks for the next page while
   the device says there is more. The stale mark is cleared once the last page is in. Applications
   hold transmit flows through counted entries in a table shared by the devices, and an entry can
   outlive the record it points to. Receive flows are read by index instead. */
static dr_flow_list_t *list_new(uint16_t max_slots)
{
    dr_flow_list_t *l = calloc(1, sizeof *l);
    if (l)
        l->max_slots = max_slots;
    return l;
}

/* A direction without channels gets no list, and the other functions take a NULL list to mean just
   that. If the second allocation fails, the first list stays on the device for dr_flows_free to
   release. */
aud_error_t dr_flows_create(dr_device_t *device)
{
    if (device->caps.num_txchannels) {
        device->txflows = list_new(device->caps.max_txflow_slots);
        if (!device->txflows)
            return AUD_ERR_NOMEMORY;
    }
    if (device->caps.num_rxchannels) {
        device->rxflows = list_new(device->caps.max_rxflow_slots);
        if (!device->rxflows)
            return AUD_ERR_NOMEMORY;
    }
    return AUD_SUCCESS;
}

/* A refreshed-away flow frees its handle entry unless the application still holds it. */
static void handle_drop_record(struct dr_flow_handle *e)
{
    /* With the record gone, record_of yields NULL, so a handle the application still holds answers
       DR_ERR_INVALID_HANDLE instead of reaching freed memory. */
    e->record = NULL;
    if (e->refs == 0)
        e->kind = 0;
}

static void txflows_empty(dr_device_t *device)
{
    dr_flow_list_t *l = device->txflows;
    if (!l)
        return;
    for (size_t i = 0; i < l->count; ++i) {
        dr_txflow_record_t *r = l->records[i];
        /* This writes into the handle table, so the table must still exist whenever transmit
           records are freed. */
        if (r->handle)
            handle_drop_record(r->handle);
        free(r->slots);
        free(r->addresses);
        free(r);
    }
    /* The list and its pointer array are kept, so the refill reuses the capacity already reached. */
    l->count = 0;
}

static void rxflow_free(dr_rxflow_record_t *r)
{
    free(r->bitmaps);
    free(r->members);
    free(r);
}

static void rxflows_empty(dr_device_t *device)
{
    dr_flow_list_t *l = device->rxflows;
    if (!l)
        return;
    for (size_t i = 0; i < l->count; ++i)
        rxflow_free(l->records[i]);
    l->count = 0;
}

/* Must run before dr_flow_handles_free, because emptying the transmit list writes to the handle
   entries. The records go first, while the pointer arrays that lead to them still exist. Clearing
   both pointers makes a second call harmless. */
void dr_flows_free(dr_device_t *device)
{
    txflows_empty(device);
    rxflows_empty(device);
    if (device->txflows)
        free(device->txflows->records);
    if (device->rxflows)
        free(device->rxflows->records);
    free(device->txflows);
    free(device->rxflows);
    device->txflows = device->rxflows = NULL;
}

void dr_flow_handles_free(dr_flow_handles_t *h)
{
    free(h->entries);
    h->entries = NULL;
    h->count = 0;
}

/* Grows the pointer array: to first when below threshold, else doubling, never past cap. */
static aud_error_t list_reserve(dr_flow_list_t *l, size_t first, size_t threshold, size_t cap)
{
    if (l->count < l->capacity)
        return AUD_SUCCESS;
    /* For transmit flows (first 8, threshold 5) the capacity goes 0, 8, 16, 32. With a highest id
       of 32 the cap is 33, so the next step gives 33 rather than 64. */
    size_t want = l->capacity < threshold ? first : l->capacity * 2;
    if (want > cap)
        want = cap;
    /* Reached when the list already holds as many records as the cap allows; without this check
       the caller would append past the array. */
    if (want <= l->count)
        return AUD_ERR_NOMEMORY;
    /* The result goes into a separate variable so that a failed realloc leaves the old array and
       its records in place. */
    void **grown = realloc(l->records, want * sizeof *grown);
    if (!grown)
        return AUD_ERR_NOMEMORY;
    l->records = grown;
    l->capacity = want;
    return AUD_SUCCESS;
}

static void error_140(dr_device_t *device, const char *text)
{
    dr_device_set_state(device, DR_DEVICE_STATE_ERROR, DR_ERR_CAPABILITIES_CHANGED, text);
}

/* Fills the three outputs from an optional transport record and leaves them zero when it is
   absent, shorter than it claims, or lacks the flag for a field. The caller therefore never sees
   leftovers from an earlier parse. */
static void read_transport(const arcp_view_t *v, uint16_t offset, unsigned lower, uint64_t *value64,
                           uint32_t *address, uint32_t *value32)
{
    *value64 = 0;
    *address = 0;
    *value32 = 0;
    unsigned avail = 0;
    const uint8_t *t = dgcp_offset_resolve_sized(v, offset, lower, 0, 2, 2, &avail);
    if (!t || t[0] < 2 || (unsigned)t[0] * 2 > avail)
        return;
    /* The first byte counts 16-bit words, so a value of 4 means 8 bytes: enough for the address at
       offset 4, too short for the 64-bit value at offset 8. Each field needs both its flag bit and
       enough size. */
    unsigned size = (unsigned)t[0] * 2;
    uint16_t flags = size >= 4 ? arcp_get_u16(t + 2) : 0;
    if ((flags & 1) && size >= 8)
        memcpy(address, t + 4, 4);
    if ((flags & 2) && size >= 16)
        *value64 = ((uint64_t)arcp_get_u32(t + 8) << 32) | arcp_get_u32(t + 12);
    if ((flags & 8) && size >= 28)
        *value32 = arcp_get_u32(t + 24);
}

static void read_address(const arcp_view_t *v, uint16_t offset, unsigned lower, dr_address_t *out,
                         aud_bool_t clear_other)
{
    const uint8_t *a = dgcp_offset_resolve_sized(v, offset, lower, 0, 2, 8, NULL);
    if (a && a[1] == 2) {
        /* The address is copied byte for byte and so stays in packet order, while the port is
           converted to a host number. */
        memcpy(&out->address, a + 4, 4);
        out->port = arcp_get_u16(a + 2);
    } else if (clear_other) {
        out->address = 0;
        out->port = 0;
    }
}

/* A string that can't be resolved becomes an empty name. The field must be DR_NAME_SIZE bytes
   long. */
static void copy_name(char *field, const arcp_view_t *v, uint16_t offset, unsigned lower)
{
    const char *s = arcp_resolve_string(v, offset, lower, NULL);
    aud_strlcpy(field, s ? s : "", DR_NAME_SIZE);
}

/* Transmit flows */

static aud_error_t add_txflow(dr_device_t *device, const arcp_view_t *v, const uint8_t *rec, unsigned avail,
                              unsigned lower)
{
    dr_flow_list_t *l = device->txflows;
    uint16_t fid = arcp_get_u16(rec), ni = arcp_get_u16(rec + 12), ns = arcp_get_u16(rec + 14);
    /* The slots array is allocated for max_slots entries, so this check is what keeps the slot
       writes further down inside it. */
    if (ns > l->max_slots) {
        error_140(device, "AddTxFlow: NumSlots > MaxSlots");
        return DR_ERR_CAPABILITIES_CHANGED;
    }
    if (ni > device->caps.num_interfaces) {
        error_140(device, "AddTxFlow: NumInterfaces > MaxInterfaces");
        return DR_ERR_CAPABILITIES_CHANGED;
    }
    /* A 16-byte head is followed by one 16-bit address offset per interface and one 16-bit channel
       id per slot. With 2 interfaces and 4 slots, the ids start at byte 20, fixed is 28, and the
       extension offset sits at byte 28 if 30 bytes are available. */
    unsigned fixed = 16u + 2u * (ni + ns);
    if (fixed > avail)
        return AUD_ERR_INVALIDDATA;
    dr_txflow_record_t *r = NULL;
    /* A known id is updated in place, which keeps its list position and any handle bound to it. */
    for (size_t i = 0; i < l->count && !r; ++i)
        if (((dr_txflow_record_t *)l->records[i])->id == fid)
            r = l->records[i];
    if (!r) {
        if (list_reserve(l, 8, 5, (size_t)device->caps.max_txflow_id + 1) != AUD_SUCCESS ||
            !(r = calloc(1, sizeof *r))) {
            dr_device_set_state(device, DR_DEVICE_STATE_ERROR, AUD_ERR_NOMEMORY, "AddTxFlow: No Memory");
            return AUD_ERR_NOMEMORY;
        }
        /* Sized for max_slots rather than this record's count, so a later update with more slots
           needs no reallocation. */
        r->slots = calloc(l->max_slots ? l->max_slots : 1, sizeof *r->slots);
        if (!r->slots) {
            free(r);
            dr_device_set_state(device, DR_DEVICE_STATE_ERROR, AUD_ERR_NOMEMORY, "AddTxFlow: No Memory");
            return AUD_ERR_NOMEMORY;
        }
        r->device = device;
        r->id = fid;
        /* Appended only once the record and its slots exist, so the list never holds a transmit
           record without a slots array. */
        l->records[l->count++] = r;
    }
    r->flags = arcp_get_u16(rec + 2);
    r->value1 = arcp_get_u32(rec + 4);
    r->value2 = arcp_get_u16(rec + 10);
    uint16_t ext_off = fixed + 2 <= avail ? arcp_get_u16(rec + fixed) : 0;
    unsigned eavail = 0;
    const uint8_t *x = NULL;
    if (device->arcp_version >= 0x2600 && arcp_view_version(v) > 0x2600)
        x = dgcp_offset_resolve_sized(v, ext_off, lower, 0, 2, 2, &eavail);
    /* The record may be a reused one, so every optional field is reset before the extension sets
       those it carries. */
    r->name[0] = r->name2[0] = r->name3[0] = 0;
    r->ext_value16 = 0;
    r->ext_value32 = 0;
    r->transport = 1;
    r->t_value64 = 0;
    r->t_address = r->t_value32 = 0;
    if (x) {
        /* The first byte counts 16-bit words. A field is read only if both this count and the
           available bytes cover it: the name offset in word 5 takes bytes 10 and 11, so it needs w
           above 5 and at least 12 bytes. */
        unsigned w = x[0];
        if (w > 2 && eavail >= 6)
            copy_name(r->name2, v, arcp_get_u16(x + 4), lower);
        if (w > 3 && eavail >= 8)
            copy_name(r->name3, v, arcp_get_u16(x + 6), lower);
        if (w > 4 && eavail >= 10)
            r->ext_value16 = arcp_get_u16(x + 8);
        if (w > 5 && eavail >= 12)
            copy_name(r->name, v, arcp_get_u16(x + 10), lower);
        if (w > 7 && eavail >= 16)
            r->ext_value32 = arcp_get_u32(x + 12);
        /* Kinds 0 and 1 map to transport 1, kind 3 to transport 2, and the others to 0. A missing
           kind counts as 0 and so gives transport 1. */
        uint16_t kind = (w > 8 && eavail >= 18) ? arcp_get_u16(x + 16) : 0;
        if (kind <= 1)
            r->transport = 1;
        else if (kind == 3) {
            r->transport = 2;
            if (eavail >= 20)
                read_transport(v, arcp_get_u16(x + 18), lower, &r->t_value64, &r->t_address, &r->t_value32);
        } else
            r->transport = 0;
    } else {
        /* Without an extension the flow is named after its id, so flow 7 is called "7". */
        aud_snprintf(r->name, sizeof r->name, "%d", fid);
    }
    r->num_slots = ns;
    /* Runs over all max_slots entries, so channels from an earlier, larger version of this flow
       don't linger past num_slots. */
    for (uint16_t s = 0; s < l->max_slots; ++s)
        r->slots[s] = s < ns ? dr_device_txchannel_with_id(device, arcp_get_u16(rec + 16 + 2u * (ni + s))) : NULL;
    /* The address array only grows. if_capacity is the bound dr_txflow_get_address checks, so it
       must match the allocation exactly. */
    if (ni > r->if_capacity) {
        dr_address_t *grown = realloc(r->addresses, ni * sizeof *grown);
        if (!grown) {
            dr_device_set_state(device, DR_DEVICE_STATE_ERROR, AUD_ERR_NOMEMORY, "AddTxFlow: No Memory");
            return AUD_ERR_NOMEMORY;
        }
        /* realloc leaves the added tail undefined; zeroing it matters because read_address may
           skip an entry it can't read. */
        memset(grown + r->if_capacity, 0, (ni - r->if_capacity) * sizeof *grown);
        r->addresses = grown;
        r->if_capacity = ni;
    }
    for (uint16_t i = 0; i < ni; ++i)
        read_address(v, arcp_get_u16(rec + 16 + 2u * i), lower, &r->addresses[i], AUD_FALSE);
    return AUD_SUCCESS;
}

/* The start id of the range query this slot last sent. */
static uint16_t asked_start(dr_request_id_t id)
{
    struct dr_request *req = id;
    return arcp_get_u16(req->packet.data + ARCP_LIST_HEAD_SIZE);
}

/* Also used for half-built records: calloc left their pointers NULL, which free accepts. */
static aud_error_t next_page(dr_device_t *device, dr_request_id_t id, uint16_t opcode, unsigned highest)
{
    /* Pages move forward only: a device repeating itself would loop us forever. */
    if (highest == 0 || highest >= 0xFFFF || highest < asked_start(id))
        return AUD_ERR_INVALIDDATA;
    arcp_packet_t *p = dr_request_begin(device, id, opcode);
    arcp_range_list_start(p);
    arcp_range_append(p, (uint16_t)(highest + 1), 0);
    return dr_devices_send(device, id);
}

/* Reached only when every page is in. A query that fails on the way leaves the stale mark set, so
   the next dr_update_flows asks again. */
static void finish_flows(dr_device_t *device, dr_request_id_t id, dr_device_component_t c, uint32_t bit)
{
    if (device->stale[c]) {
        device->stale[c] = AUD_FALSE;
        dr_device_report(device, DR_DEVICE_CHANGE_STALE);
    }
    dr_device_report(device, bit);
    /* Completion comes last, after the stale mark is cleared and the changes are reported. */
    dr_complete(device, id, AUD_SUCCESS);
}

/* Adds or updates one flow from rec, for which flow_page required its min_size bytes; anything
   longer must be checked against avail. A result other than success ends the page and the request. */
typedef aud_error_t (*add_flow_fn)(dr_device_t *device, const arcp_view_t *v, const uint8_t *rec,
                                   unsigned avail, unsigned lower);

/* Reads one page of flow records; true when the request went on to the next page or ended
   here, false when every page is in. */
static aud_bool_t flow_page(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v, unsigned min_size,
                            uint16_t max_id, const char *invalid, add_flow_fn add, uint16_t opcode, uint32_t change)
{
    aud_error_t r = AUD_SUCCESS;
    if (!arcp_entries_fit(v, 2)) {
        dr_complete(device, id, AUD_ERR_INVALIDDATA);
        return AUD_TRUE;
    }
    /* Each table entry is a 2-byte offset to a record. Offsets are resolved against lower, the
       start of the area behind the table. */
    unsigned n = arcp_entry_count(v, 2), lower = arcp_heap_start(v, 2), highest = 0;
    for (unsigned i = 0; i < n && r == AUD_SUCCESS; ++i) {
        unsigned avail = 0;
        const uint8_t *rec =
            dgcp_offset_resolve_sized(v, arcp_get_u16(arcp_entry(v, i, 2)), lower, 0, 2, min_size, &avail);
        if (!rec) {
            r = AUD_ERR_INVALIDDATA;
            break;
        }
        uint16_t fid = arcp_get_u16(rec);
        if (fid == 0 || fid > max_id) {
            error_140(device, invalid);
            dr_complete(device, id, DR_ERR_CAPABILITIES_CHANGED);
            return AUD_TRUE;
        }
        r = add(device, v, rec, avail, lower);
        /* Taken as a maximum because records needn't arrive in id order, and the next page starts
           one above it. */
        if (fid > highest)
            highest = fid;
    }
    if (r == AUD_SUCCESS && arcp_status_is_more(arcp_view_status(v)))
        r = next_page(device, id, opcode, highest);
    else if (r == AUD_SUCCESS)
        return AUD_FALSE;
    if (r != AUD_SUCCESS) {
        /* Records added before the failure stay in the list, so the change is reported even though
           the request fails. */
        dr_device_report(device, change);
        dr_complete(device, id, r);
    }
    return AUD_TRUE;
}

void dr_handle_txflows(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v)
{
    if (!device->txflows) {
        dr_complete(device, id, AUD_ERR_INVALIDSTATE);
        return;
    }
    /* 16 is the fixed head that add_txflow reads before it checks avail itself. */
    if (flow_page(device, id, v, 16, device->caps.max_txflow_id, "TxFlowQuery: Invalid ID", add_txflow,
                  ARCP_OP_TXFLOWS, DR_DEVICE_CHANGE_TXFLOWS))
        return;
    finish_flows(device, id, DR_DEVICE_COMPONENT_TXFLOWS, DR_DEVICE_CHANGE_TXFLOWS);
}

/* Receive flows */

static size_t bitmap_bytes(const dr_device_t *device)
{
    /* Rounds up to whole bytes per slot: 10 channels need 2. */
    return ((size_t)device->caps.num_rxchannels + 7) / 8;
}

/* Marks channel cid, counted from 1, in a slot counted from 0. Channel 11 sets bit 2 of byte 1.
   Set r->transport before calling this, because it decides whether the channel's flow_slot is
   updated too. */
static aud_error_t rx_add_member(dr_device_t *device, dr_rxflow_record_t *r, uint16_t slot, uint32_t cid)
{
    if (cid == 0 || cid > device->caps.num_rxchannels) {
        error_140(device, "RxFlowQuery: Invalid channel ID");
        return DR_ERR_CAPABILITIES_CHANGED;
    }
    uint8_t *bm = r->bitmaps + (size_t)slot * bitmap_bytes(device);
    uint8_t bit = (uint8_t)(1u << ((cid - 1) % 8));
    /* A channel named twice for the same slot is counted once. */
    if (!(bm[(cid - 1) / 8] & bit)) {
        bm[(cid - 1) / 8] |= bit;
        r->members[slot]++;
    }
    if (r->transport == 2)
        device->rx[cid - 1].flow_slot = slot + 1u;
    return AUD_SUCCESS;
}

/* The same mapping add_txflow applies: 0 and 1 give 1, 3 gives 2, the rest 0. */
static uint16_t rx_kind(uint16_t word)
{
    if (word < 2)
        return 1;
    return word == 3 ? 2 : 0;
}

/* Parses the layout with one channel bitmap per slot. An 18-byte head is followed by the interface
   offsets, then the slots' bitmap offsets, then an extension offset that is required from version
   0x2600 on. */
static aud_error_t rx_layout_a(dr_device_t *device, const arcp_view_t *v, const uint8_t *rec, unsigned avail,
                               unsigned lower, dr_rxflow_record_t *r, uint16_t ni, uint16_t ns)
{
    unsigned fixed = 18u + 2u * (ni + ns);
    if (fixed > avail)
        return AUD_ERR_INVALIDDATA;
    uint16_t size = arcp_get_u16(rec + 16);
    if (device->arcp_version >= 0x2600) {
        unsigned xa = 0;
        const uint8_t *x = fixed + 2 <= avail && arcp_view_version(v) >= 0x2600
                               ? dgcp_offset_resolve_sized(v, arcp_get_u16(rec + fixed), lower, 0, 2, 12, &xa)
                               : NULL;
        if (!x)
            return AUD_ERR_INVALIDDATA;
        r->value3 = arcp_get_u16(x);
        uint16_t mask = arcp_get_u16(x + 2);
        /* One mask bit per interface: a mask of 5 sets the flags for interfaces 0 and 2. */
        for (unsigned i = 0; i < DR_DEVICE_MAX_ADDRESSES; ++i)
            r->if_flags[i] = (mask >> i) & 1;
        r->value4 = arcp_get_u32(x + 8);
        uint16_t kind = (x[4] >= 8 && xa >= 14) ? arcp_get_u16(x + 12) : 0;
        r->transport = x[4] >= 8 ? rx_kind(kind) : 1;
        if (kind == 3 && xa >= 16)
            read_transport(v, arcp_get_u16(x + 14), lower, &r->t_value64, &r->t_address, &r->t_value32);
        else if (r->transport == 2)
            r->transport = 0; /* no readable transport record */
    } else {
        /* Overrides the status add_rxflow took from the flags, so an older device causes no
           channel report there. */
        r->status = 0;
        r->value3 = 0;
        r->value4 = 0;
        r->transport = 1;
    }
    /* The 16-bit words needed to cover the device's channels: 20 channels need 2. */
    unsigned words = ((unsigned)device->caps.num_rxchannels + 15) / 16;
    for (uint16_t s = 0; s < ns; ++s) {
        unsigned bavail = 0;
        const uint8_t *bm = dgcp_offset_resolve_sized(v, arcp_get_u16(rec + 18 + 2u * (ni + s)), lower, 0, 0,
                                                      size ? size : 1, &bavail);
        /* A slot without a readable bitmap is left empty; the flow itself is still accepted. */
        if (!bm)
            continue;
        unsigned usable = size / 2;
        for (unsigned w = 0; w < usable; ++w) {
            uint16_t word = arcp_get_u16(bm + 2 * w);
            for (unsigned b = 0; word && b < 16; ++b) {
                if (!(word & (1u << b)))
                    continue;
                /* A bit beyond the last expected word can't name a channel, so id 0 is passed to
                   get rx_add_member's error. Excess bits within the last word fail its range check
                   instead. */
                if (w >= words)
                    return rx_add_member(device, r, s, 0);
                /* Word 1, bit 2 is channel 19. */
                aud_error_t e = rx_add_member(device, r, s, w * 16u + b + 1);
                if (e != AUD_SUCCESS)
                    return e;
            }
        }
    }
    for (unsigned i = 0; i < ni && i < DR_DEVICE_MAX_ADDRESSES; ++i)
        read_address(v, arcp_get_u16(rec + 18 + 2u * i), lower, &r->addresses[i], AUD_TRUE);
    return AUD_SUCCESS;
}

/* Parses the layout that lists channels in linked chunks, each mapping a run of consecutive
   channels to slots. Transport is settled before the chunks because rx_add_member depends on it. */
static aud_error_t rx_layout_b(dr_device_t *device, const arcp_view_t *v, const uint8_t *rec, unsigned avail,
                               unsigned lower, dr_rxflow_record_t *r, uint16_t ni, uint16_t ns)
{
    if (avail < 48)
        return AUD_ERR_INVALIDDATA;
    uint16_t kind = arcp_get_u16(rec + 28);
    r->transport = rx_kind(kind);
    if (kind == 3)
        read_transport(v, arcp_get_u16(rec + 30), lower, &r->t_value64, &r->t_address, &r->t_value32);
    r->value4 = arcp_get_u32(rec + 32);
    r->value3 = arcp_get_u16(rec + 44);
    uint16_t mask = arcp_get_u16(rec + 46);
    for (unsigned i = 0; i < DR_DEVICE_MAX_ADDRESSES; ++i)
        r->if_flags[i] = (mask >> i) & 1;
    uint16_t at = arcp_get_u16(rec + 38);
    while (at) {
        unsigned cavail = 0;
        const uint8_t *c = dgcp_offset_resolve_sized(v, at, lower, 0, 1, 8, &cavail);
        if (!c)
            return AUD_ERR_INVALIDDATA;
        /* A chunk holds its first channel, a count k, the offset of the next chunk and k slot
           bytes. With first 5 and bytes 1, 0, 2, 1, channels 5 and 8 join slot 0, channel 7 joins
           slot 1 and channel 6 joins none. */
        uint16_t first = arcp_get_u16(c), k = arcp_get_u16(c + 2), next = arcp_get_u16(c + 4);
        if (first == 0 && k == 0)
            break;
        if ((k & 1) || 6u + k > cavail)
            return AUD_ERR_INVALIDDATA;
        for (uint16_t i = 0; i < k; ++i) {
            uint8_t slot = c[6 + i];
            if (!slot)
                continue;
            if (slot > ns)
                return AUD_ERR_INVALIDDATA;
            /* Slot bytes count from 1, indexes from 0. The channel sum is made in 32 bits so that
               it can't wrap before rx_add_member checks its range. */
            aud_error_t e = rx_add_member(device, r, (uint16_t)(slot - 1), (uint32_t)first + i);
            if (e != AUD_SUCCESS)
                return e;
        }
        /* Chunks only move forward, so a cycle cannot hold us. */
        if (next != 0 && next <= at)
            return AUD_ERR_INVALIDDATA;
        at = next;
    }
    for (unsigned i = 0; i < ni && i < DR_DEVICE_MAX_ADDRESSES; ++i)
        read_address(v, arcp_get_u16(rec + 18 + 2u * i), lower, &r->addresses[i], AUD_TRUE);
    return AUD_SUCCESS;
}

static aud_error_t add_rxflow(dr_device_t *device, const arcp_view_t *v, const uint8_t *rec, unsigned avail,
                              unsigned lower)
{
    dr_flow_list_t *l = device->rxflows;
    uint16_t fid = arcp_get_u16(rec), flags = arcp_get_u16(rec + 2), ni = arcp_get_u16(rec + 12);
    aud_bool_t layout_b = (flags & 0x4000) != 0;
    /* Flag 0x4000 selects the chunk layout, which keeps its slot count at byte 36 instead of 14. */
    uint16_t ns = layout_b ? (avail >= 38 ? arcp_get_u16(rec + 36) : 0) : arcp_get_u16(rec + 14);
    dr_rxflow_record_t *r = NULL;
    aud_bool_t fresh = AUD_FALSE;
    for (size_t i = 0; i < l->count && !r; ++i)
        if (((dr_rxflow_record_t *)l->records[i])->id == fid)
            r = l->records[i];
    if (!r) {
        if (list_reserve(l, 4, 3, (size_t)device->caps.max_rxflow_id + 1) != AUD_SUCCESS) {
            error_140(device, "AddRxFlow: Allocating Memory For Flows");
            return AUD_ERR_NOMEMORY;
        }
        r = calloc(1, sizeof *r);
        if (!r) {
            error_140(device, "AddRxFlow: Allocating Memory For Flow");
            return AUD_ERR_NOMEMORY;
        }
        fresh = AUD_TRUE;
    }
    /* Checked before anything is overwritten: a known flow keeps its old contents on refusal,
       while a fresh record isn't in the list yet and must be freed here. */
    if (ns > l->max_slots || ni > device->caps.num_interfaces) {
        if (fresh)
            rxflow_free(r);
        error_140(device, ns > l->max_slots ? "AddRxFlow: NumSlots > MaxSlots" : "AddRxFlow: NumInterfaces > MaxInterfaces");
        return DR_ERR_CAPABILITIES_CHANGED;
    }
    /* 8 slots on a 128-channel device take 8 * 16 = 128 bytes. The limit bounds this product
       before it is allocated. */
    size_t bytes = (size_t)ns * bitmap_bytes(device);
    if (bytes > DR_RXFLOW_BITMAP_MAX) {
        if (fresh)
            rxflow_free(r);
        error_140(device, "AddRxFlow: Allocating Memory For Flow");
        return AUD_ERR_NOMEMORY;
    }
    /* A known record is rebuilt at the same address, so the list entry stays valid. Its arrays
       must be freed before the memset wipes the pointers to them. */
    free(r->bitmaps);
    free(r->members);
    memset(r, 0, sizeof *r);
    /* At least one byte is requested, so a NULL result can only mean failure, even for a flow
       without slots. */
    r->bitmaps = calloc(bytes ? bytes : 1, 1);
    r->members = calloc(ns ? ns : 1, sizeof *r->members);
    if (!r->bitmaps || !r->members) {
        if (fresh)
            rxflow_free(r);
        error_140(device, "AddRxFlow: Allocating Memory For Flow");
        return AUD_ERR_NOMEMORY;
    }
    r->id = fid;
    r->num_slots = ns;
    r->num_interfaces = ni;
    r->value1 = arcp_get_u32(rec + 4);
    r->value2 = arcp_get_u16(rec + 10);
    /* Packs two packet bits together: 0x2 becomes 1 and 0x200 becomes 2, so 0x202 gives 3. */
    r->flags = (uint16_t)(((flags & 0x2) ? 1 : 0) | ((flags & 0x200) ? 2 : 0));
    r->status = (flags & 1) ? 0 : 0x0F00;
    /* Listed before the layout is parsed, so the list owns the record if parsing fails and it must
       not be freed here. */
    if (fresh)
        l->records[l->count++] = r;
    aud_error_t e = layout_b ? rx_layout_b(device, v, rec, avail, lower, r, ni, ns)
                             : rx_layout_a(device, v, rec, avail, lower, r, ni, ns);
    if (e != AUD_SUCCESS)
        return e;
    if (r->status)
        dr_device_report(device, DR_DEVICE_CHANGE_RXCHANNELS);
    return AUD_SUCCESS;
}

void dr_handle_rxflows(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v)
{
    if (!device->rxflows) {
        dr_complete(device, id, AUD_ERR_INVALIDSTATE);
        return;
    }
    if (flow_page(device, id, v, 20, device->caps.max_rxflow_id, "RxFlowQuery: Invalid ID", add_rxflow,
                  ARCP_OP_RXFLOWS, DR_DEVICE_CHANGE_RXFLOWS))
        return;
    aud_bool_t cleared = AUD_FALSE;
    /* dr_update_flows marked these channels before dropping the old flows. With the full list in,
       the marks are removed and the channels reported as changed. */
    for (uint16_t i = 0; device->rx && i < device->caps.num_rxchannels; ++i)
        if (device->rx[i].flow_mark) {
            device->rx[i].flow_mark = 0;
            cleared = AUD_TRUE;
        }
    if (cleared)
        dr_device_report(device, DR_DEVICE_CHANGE_RXCHANNELS);
    finish_flows(device, id, DR_DEVICE_COMPONENT_RXFLOWS, DR_DEVICE_CHANGE_RXFLOWS);
}

/* Starts a refresh if the component is stale. Otherwise it returns success without a request and
   leaves out untouched. */
aud_error_t dr_update_flows(dr_device_t *device, dr_device_component_t component, dr_request_fn cb,
                            dr_request_id_t *out)
{
    aud_bool_t tx = component == DR_DEVICE_COMPONENT_TXFLOWS;
    dr_flow_list_t *l = tx ? device->txflows : device->rxflows;
    if (!l || !device->stale[component])
        return AUD_SUCCESS;
    dr_request_id_t id;
    arcp_packet_t *p;
    aud_error_t r = dr_device_start_request(device, cb, &id, &p, tx ? ARCP_OP_TXFLOWS : ARCP_OP_RXFLOWS);
    if (r != AUD_SUCCESS)
        return r;
    arcp_range_list_start(p);
    /* Starts at id 1, the lowest flow_page accepts. */
    arcp_range_append(p, 1, 0);
    r = dr_device_send_new(device, id);
    if (r != AUD_SUCCESS)
        return r;
    /* The old records are dropped only after the query went out, so a failed send leaves them
       readable. */
    if (tx) {
        txflows_empty(device);
    } else {
        size_t bytes = bitmap_bytes(device);
        for (size_t i = 0; i < l->count; ++i) {
            dr_rxflow_record_t *f = l->records[i];
            /* Channels in transport 2 flows are marked until the new list is complete. This must
               come before rxflows_empty, which frees the bitmaps read here. */
            if (f->transport != 2)
                continue;
            for (uint16_t s = 0; s < f->num_slots; ++s)
                for (uint16_t c = 0; c < device->caps.num_rxchannels; ++c)
                    if (f->bitmaps[s * bytes + c / 8] & (1u << (c % 8)))
                        device->rx[c].flow_mark = 1;
        }
        rxflows_empty(device);
    }
    *out = id;
    return AUD_SUCCESS;
}

/* Handles */

aud_error_t dr_devices_set_num_handles(dr_devices_t *d, uint32_t count)
{
    if (!d)
        return AUD_ERR_INVALIDPARAMETER;
    /* A handle is a pointer into the table about to be replaced, so none may be in use. */
    for (uint32_t i = 0; i < d->handles.count; ++i)
        if (d->handles.entries[i].refs)
            return AUD_ERR_INVALIDSTATE;
    if (count < d->handles.count)
        return AUD_ERR_INVALIDPARAMETER;
    /* Allocated before the old table is touched, so a failure changes nothing. */
    struct dr_flow_handle *t = calloc(count ? count : 1, sizeof *t);
    if (!t)
        return AUD_ERR_NOMEMORY;
    /* Records bound to the old entries lose their handle. */
    for (uint32_t i = 0; i < d->handles.count; ++i)
        if (d->handles.entries[i].record)
            d->handles.entries[i].record->handle = NULL;
    free(d->handles.entries);
    d->handles.entries = t;
    d->handles.count = count;
    d->handles.cursor = 0;
    return AUD_SUCCESS;
}

uint16_t dr_device_get_num_txflows(const dr_device_t *device)
{
    return device && device->txflows ? (uint16_t)device->txflows->count : 0;
}

/* Stops at 0xFFFF, since wrapping to 0 would make a held entry look unused. */
static void ref_up(struct dr_flow_handle *h)
{
    if (h->refs < 0xFFFF)
        h->refs++;
}

aud_error_t dr_device_get_txflow(dr_device_t *device, uint16_t index, dr_txflow_t *flow)
{
    if (!device || !flow || !device->txflows || index >= device->txflows->count)
        return AUD_ERR_INVALIDPARAMETER;
    dr_txflow_record_t *r = device->txflows->records[index];
    /* A flow already bound to an entry returns the same handle, even if its count had dropped to
       0. */
    if (r->handle) {
        ref_up(r->handle);
        *flow = r->handle;
        return AUD_SUCCESS;
    }
    dr_flow_handles_t *h = &device->devices->handles;
    /* Tries each entry at most once, starting where the last search stopped. A table of size 0
       skips the loop, and with it the modulo by count. */
    for (uint32_t k = 0; k < h->count; ++k) {
        struct dr_flow_handle *e = &h->entries[h->cursor];
        if (e->kind == 0) {
            e->kind = 1;
            e->refs = 1;
            e->record = r;
            r->handle = e;
            *flow = e;
            return AUD_SUCCESS;
        }
        if (e->kind == 1 && e->record == r) {
            ref_up(e);
            *flow = e;
            return AUD_SUCCESS;
        }
        h->cursor = (h->cursor + 1) % h->count;
    }
    /* Entries stay bound while their record lives, even at count 0, so the table size limits how
       many flows can be bound at once, not just held. */
    return DR_ERR_NO_MORE_HANDLES;
}

/* Every getter goes through this, so a handle whose flow was dropped by a refresh fails cleanly.
   It must still be released to free its entry. */
static dr_txflow_record_t *record_of(dr_txflow_t flow)
{
    return flow && flow->kind == 1 ? flow->record : NULL;
}

aud_error_t dr_txflow_get_num_slots(dr_txflow_t flow, uint16_t *count)
{
    dr_txflow_record_t *r = record_of(flow);
    if (!r)
        return DR_ERR_INVALID_HANDLE;
    if (!count)
        return AUD_ERR_INVALIDPARAMETER;
    *count = r->num_slots;
    return AUD_SUCCESS;
}

aud_error_t dr_txflow_get_slot_channel(dr_txflow_t flow, uint16_t slot, dr_txchannel_t **channel)
{
    dr_txflow_record_t *r = record_of(flow);
    if (!r)
        return DR_ERR_INVALID_HANDLE;
    if (!channel || slot >= r->num_slots)
        return AUD_ERR_INVALIDPARAMETER;
    *channel = r->slots[slot];
    return AUD_SUCCESS;
}

aud_error_t dr_txflow_get_id(dr_txflow_t flow, uint16_t *id)
{
    dr_txflow_record_t *r = record_of(flow);
    if (!r)
        return DR_ERR_INVALID_HANDLE;
    if (!id)
        return AUD_ERR_INVALIDPARAMETER;
    *id = r->id;
    return AUD_SUCCESS;
}

/* The pointer leads into the record itself and is valid only until the transmit flows are
   refreshed or freed. */
aud_error_t dr_txflow_get_name(dr_txflow_t flow, const char **name)
{
    dr_txflow_record_t *r = record_of(flow);
    if (!r)
        return DR_ERR_INVALID_HANDLE;
    if (!name)
        return AUD_ERR_INVALIDPARAMETER;
    *name = r->name;
    return AUD_SUCCESS;
}

aud_error_t dr_txflow_get_address(dr_txflow_t flow, uint16_t i, dr_address_t *address)
{
    dr_txflow_record_t *r = record_of(flow);
    if (!r)
        return DR_ERR_INVALID_HANDLE;
    /* The bound is the largest interface count this record has had, not the count in its latest
       update. */
    if (!address || i >= r->if_capacity)
        return AUD_ERR_INVALIDPARAMETER;
    *address = r->addresses[i];
    return AUD_SUCCESS;
}

aud_error_t dr_txflow_release(dr_txflow_t flow)
{
    if (!flow || flow->kind != 1 || flow->refs == 0)
        return DR_ERR_INVALID_HANDLE;
    /* The entry becomes free only if its record is gone too. Otherwise it stays bound, and
       handle_drop_record frees it when the record goes. */
    if (--flow->refs == 0 && !flow->record)
        flow->kind = 0;
    return AUD_SUCCESS;
}

uint16_t dr_device_get_num_rxflows(const dr_device_t *device)
{
    return device && device->rxflows ? (uint16_t)device->rxflows->count : 0;
}

/* Fills a copy that later refreshes don't affect. The index is a list position and may name
   another flow after a refresh. */
aud_error_t dr_device_get_rxflow_info(const dr_device_t *device, uint16_t index, dr_rxflow_info_t *info)
{
    if (!device || !info || !device->rxflows || index >= device->rxflows->count)
        return AUD_ERR_INVALIDPARAMETER;
    const dr_rxflow_record_t *r = device->rxflows->records[index];
    memset(info, 0, sizeof *info);
    info->id = r->id;
    info->flags = r->flags;
    info->status = r->status;
    info->transport = r->transport;
    info->num_slots = r->num_slots;
    info->num_interfaces = r->num_interfaces;
    /* Copies the size of the destination array, so the record's array must have the same element
       type and be at least as long. */
    memcpy(info->addresses, r->addresses, sizeof info->addresses);
    return AUD_SUCCESS;
}

aud_bool_t dr_device_rxflow_slot_has_channel(const dr_device_t *device, uint16_t index, uint16_t slot,
                                             uint16_t rx_id)
{
    if (!device || !device->rxflows || index >= device->rxflows->count || rx_id == 0 ||
        rx_id > device->caps.num_rxchannels)
        return AUD_FALSE;
    const dr_rxflow_record_t *r = device->rxflows->records[index];
    if (slot >= r->num_slots)
        return AUD_FALSE;
    /* Reads the bit rx_add_member set: slot counts from 0 and rx_id from 1, so channel 10 is bit 1
       of the slot's second byte. */
    return (r->bitmaps[(size_t)slot * bitmap_bytes(device) + (rx_id - 1) / 8] >> ((rx_id - 1) % 8)) & 1;
}
