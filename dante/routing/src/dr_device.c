/* Routed device: open, address resolution, state, capability chain, names and properties. */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dr_priv.h"
#include "dante/ddp_router.h"

/* Finds a networked audio device and keeps a local picture of it. Opening starts mDNS resolution,
   takes addresses given by the caller, or subscribes to a domain lookup; the device then moves
   from RESOLVING to RESOLVED. A capability query moves it to QUERYING, sizes the channel and flow
   tables, and runs on through the PROP_AVAIL and NAMES requests under one request id until the
   device is ACTIVE. From then on components are marked stale and fetched again through
   dr_device_update. Responses enter through dr_device_dispatch, which collects change bits so that
   the changed callback runs once, after the handler has finished. */
static const char *const STATE_NAMES[] = {"UNKNOWN", "ERROR", "RESOLVING", "RESOLVED", "QUERYING", "ACTIVE"};
static const char *const COMPONENT_NAMES[] = {"TXCHANNELS", "RXCHANNELS", "TXLABELS",
                                              "TXFLOWS", "RXFLOWS", "PROPERTIES"};

const char *dr_device_state_to_string(dr_device_state_t state)
{
    /* The cast turns a negative value into a large one, so a single comparison rejects both ends
       of the range. */
    return (unsigned)state < 6 ? STATE_NAMES[state] : "UNKNOWN";
}

const char *dr_device_component_to_string(dr_device_component_t component)
{
    return (unsigned)component < DR_DEVICE_COMPONENT_COUNT ? COMPONENT_NAMES[component] : "UNKNOWN";
}

/* Falls back from the default name to the current name and then to the name used for opening, so
   log lines have a label even before the device has answered. */
const char *dr_device_log_name(const dr_device_t *device)
{
    if (device->default_name[0])
        return device->default_name;
    if (device->name[0])
        return device->name;
    return device->lookup_name;
}

static aud_log_t *log_of(const dr_device_t *device)
{
    return device->devices->log;
}

/* Outside a dispatch the callback runs at once. Between begin_dispatch and end_dispatch the bits
   are only gathered, so the callback does not see a half-applied response. */
void dr_device_report(dr_device_t *device, uint32_t changes)
{
    if (!changes)
        return;
    if (device->dispatching) {
        device->changes |= changes;
        return;
    }
    if (device->changed)
        device->changed(device, changes);
}

/* Must be paired with end_dispatch and not nested, because it clears the bits gathered so far. */
static void begin_dispatch(dr_device_t *device)
{
    device->dispatching = AUD_TRUE;
    device->changes = 0;
}

static void end_dispatch(dr_device_t *device)
{
    /* The flag and the gathered bits are reset before the callback runs, so changes the callback
       itself causes are reported directly instead of being held back. The device is not touched
       after the callback. */
    device->dispatching = AUD_FALSE;
    uint32_t changes = device->changes;
    device->changes = 0;
    if (changes && device->changed)
        device->changed(device, changes);
}

/* Central state change: stores the error and its text before the new state is reported, so a
   callback reading dr_device_get_error gets the matching values. */
void dr_device_set_state(dr_device_t *device, dr_device_state_t state, aud_error_t error,
                         const char *text)
{
    /* Entering the current state again does nothing, so a second failure in ERROR keeps the error
       and text of the first one. */
    if (!device || device->state == state)
        return;
    aud_log_printf(log_of(device), AUD_LOG_DEBUG, "%s(%s): Setting state to %s (was %s)\n", __func__,
                   dr_device_log_name(device), dr_device_state_to_string(state),
                   dr_device_state_to_string(device->state));
    device->error = error;
    aud_strlcpy(device->error_text, text ? text : "", sizeof device->error_text);
    device->state = state;
    dr_device_report(device, DR_DEVICE_CHANGE_STATE);
}

/* Address resolution */

static void stop_resolver(dr_address_entry_t *a)
{
    /* Ends whatever mDNS operation the entry has running; an idle entry passes through unharmed.
       Host, port, address and the KNOWN flag survive, because the next step or the final result
       still needs them. */
    dr_device_t *device = a->device;
    if (a->ref) {
        /* The handler is removed while the descriptor is still open. DNSServiceRefDeallocate
           closes the socket, and a later socket could then receive the same number. */
        if (a->sock >= 0 && device->devices->loop)
            aud_event_loop_set_socket_handler(device->devices->loop, a->sock, AUD_EVENT_SET_READ,
                                              NULL, NULL, 0);
        DNSServiceRefDeallocate(a->ref);
    }
    a->ref = NULL;
    a->sock = AUD_SOCKET_INVALID;
    a->flags &= ~(uint32_t)(DR_ADDR_RESOLVING | DR_ADDR_QUERYING);
}

/* A TXT value as text; false when missing, empty or longer than 63 characters. */
static aud_bool_t txt_text(uint16_t len, const void *txt, const char *key, char text[64])
{
    /* TXT values carry a length and no terminator, so the value is copied and terminated here
       before sscanf may read it. */
    uint8_t vlen = 0;
    const char *v = TXTRecordGetValuePtr(len, txt, key, &vlen);
    if (!v || vlen == 0 || vlen > 63)
        return AUD_FALSE;
    memcpy(text, v, vlen);
    text[vlen] = 0;
    return AUD_TRUE;
}

/* Reads the two version fields of a TXT record. On failure field names the entry that was being
   read, and missing tells an absent, empty or overlong value from one that does not parse. The
   info structure may be partly filled then, so callers should use it only on success. */
aud_error_t dr_arcp_info_from_txt(uint16_t len, const void *txt, dr_arcp_info_t *info, const char **field,
                                  aud_bool_t *missing)
{
    if (!info || !field || !missing)
        return AUD_ERR_INVALIDPARAMETER;
    char text[64];
    unsigned a, b, c;
    *field = "arcp_vers";
    *missing = !txt_text(len, txt, *field, text);
    if (*missing)
        return AUD_ERR_NOTFOUND;
    if (sscanf(text, "%u.%u.%u", &a, &b, &c) != 3)
        return AUD_ERR_NOTFOUND;
    info->arcp_parts[0] = a;
    info->arcp_parts[1] = b;
    info->arcp_parts[2] = c;
    /* Packs the version into 4, 4 and 8 bits so that versions compare as plain numbers: 2.7.3
       becomes 0x2703 and 2.7.17 becomes 0x2711. Larger parts are cut to their field. */
    info->arcp_version = (uint16_t)(((a << 12) & 0xF000) | ((b << 8) & 0x0F00) | (c & 0xFF));
    *field = "router_vers";
    *missing = !txt_text(len, txt, *field, text);
    if (*missing)
        return AUD_ERR_NOTFOUND;
    /* A router major version of 0 is refused like text that does not parse. */
    if (sscanf(text, "%u.%u.%u", &a, &b, &c) != 3 || a == 0)
        return AUD_ERR_NOTFOUND;
    info->router_major = (uint8_t)a;
    info->router_minor = (uint8_t)b;
    info->router_patch = (uint16_t)c;
    return AUD_SUCCESS;
}

static aud_error_t parse_arcp_info(dr_device_t *device, uint16_t len, const unsigned char *txt)
{
    aud_log_t *log = log_of(device);
    /* Parsed into a local first, so a bad record leaves the version numbers already held by the
       device unchanged. */
    dr_arcp_info_t info;
    const char *field = NULL;
    aud_bool_t missing = AUD_FALSE;
    if (dr_arcp_info_from_txt(len, txt, &info, &field, &missing) != AUD_SUCCESS) {
        if (missing)
            aud_log_printf(log, AUD_LOG_ERROR, "%s: txt record has missing or empty field '%s'\n", __func__, field);
        else
            aud_log_printf(log, AUD_LOG_ERROR, "%s: error parsing txt record field '%s'\n", __func__, field);
        return AUD_ERR_NOTFOUND;
    }
    device->arcp_version = info.arcp_version;
    device->router_major = info.router_major;
    device->router_minor = info.router_minor;
    device->router_patch = info.router_patch;
    aud_log_printf(log, AUD_LOG_DEBUG, "%s: device %s has arcp version %u.%u.%u (0x%04x)\n", __func__,
                   dr_device_log_name(device), info.arcp_parts[0], info.arcp_parts[1], info.arcp_parts[2],
                   info.arcp_version);
    aud_log_printf(log, AUD_LOG_DEBUG, "%s: device %s has apec version %u.%u.%u\n", __func__,
                   dr_device_log_name(device), info.router_major, info.router_minor, info.router_patch);
    return AUD_SUCCESS;
}

static aud_bool_t is_loopback_index(const dr_device_t *device, uint32_t index)
{
    return device->devices->has_loopback && device->devices->loopback.index == index;
}

/* DNSServiceResolve callback, run from inside DNSServiceProcessResult. It cannot return a result,
   so failures go into resolve_error and successes into the address entry, where
   dr_device_address_process_socket looks for them afterwards. */
static void resolve_reply(DNSServiceRef ref, DNSServiceFlags flags, uint32_t ifindex,
                          DNSServiceErrorType err, const char *fullname, const char *host,
                          uint16_t port, uint16_t txt_len, const unsigned char *txt, void *context)
{
    (void)ref;
    dr_address_entry_t *a = context;
    dr_device_t *device = a->device;
    aud_log_t *log = log_of(device);
    if (err) {
        aud_log_printf(log, AUD_LOG_ERROR, "%s: dnssd error resolving record '%s': %d\n", __func__,
                       device->lookup_name, (int)err);
        device->resolve_error = AUD_ERR_DNSSDFAIL;
        return;
    }
    /* An entry opened for any interface adopts the interface of its first reply. After that,
       replies from other interfaces are dropped, except those from loopback. */
    if (a->ifindex == 0)
        a->ifindex = ifindex;
    else if (ifindex != a->ifindex && !is_loopback_index(device, ifindex)) {
        aud_log_printf(log, AUD_LOG_DEBUG,
                       "%s: Resolved device '%s' on invalid interface index %u using socket %d\n",
                       __func__, device->lookup_name, ifindex, a->sock);
        return;
    }
    /* A nonzero port means the entry has been answered already, so the first accepted reply wins. */
    if (a->target_port)
        return;
    aud_log_printf(log, AUD_LOG_DEBUG, "%s: Resolved device '%s' using socket %d\n", __func__,
                   device->lookup_name, a->sock);
    aud_log_printf(log, AUD_LOG_DEBUG,
                   "%s: interface_index=%u flags=0x%08x fullname=%s hosttarget=%s port=%u)\n",
                   __func__, ifindex, flags, fullname, host, ntohs(port));
    a->target_port = ntohs(port);
    /* A device on this machine needs no address query: the loopback address is known, and the
       entry is complete at once. Otherwise only the host name is kept, and the address follows
       from an A record query. */
    if (is_loopback_index(device, ifindex)) {
        a->address = device->devices->loopback.address.inet.sin_addr.s_addr;
        a->port = a->target_port;
        a->flags |= DR_ADDR_KNOWN;
    } else {
        aud_strlcpy(a->host, host ? host : "", sizeof a->host);
    }
    /* With this key present the version fields are not read, so arcp_version keeps the value it
       had, which after opening is ARCP_VERSION_DEFAULT. */
    if (TXTRecordContainsKey(txt_len, txt, "safe")) {
        aud_log_printf(log, AUD_LOG_ERROR, "%s: txt record has 'safe' key, marking as being in safe mode\n",
                       __func__);
        device->safe_mode = AUD_TRUE;
    } else if (parse_arcp_info(device, txt_len, txt) != AUD_SUCCESS) {
        device->resolve_error = AUD_ERR_DNSSDFAIL;
    }
}

/* DNSServiceQueryRecord callback for the second mDNS step, which turns the host name into an IPv4
   address. As in resolve_reply, errors are left in resolve_error for the caller of
   DNSServiceProcessResult. */
static void query_reply(DNSServiceRef ref, DNSServiceFlags flags, uint32_t ifindex,
                        DNSServiceErrorType err, const char *fullname, uint16_t rrtype,
                        uint16_t rrclass, uint16_t rdlen, const void *rdata, uint32_t ttl, void *context)
{
    (void)ref;
    (void)fullname;
    (void)rrtype;
    (void)rrclass;
    (void)ttl;
    dr_address_entry_t *a = context;
    dr_device_t *device = a->device;
    aud_log_t *log = log_of(device);
    /* Checked before the error code, so a failure on some other interface does not end this query.
       Loopback replies are refused here because resolve_reply settles that case without a query. */
    if ((a->ifindex && ifindex != a->ifindex) || is_loopback_index(device, ifindex)) {
        aud_log_printf(log, AUD_LOG_DEBUG, "%s: Query result for %s on invalid interface %u\n",
                       __func__, a->host, ifindex);
        return;
    }
    if (err) {
        aud_log_printf(log, AUD_LOG_DEBUG, "%s: dnssd error querying device %s: %d\n", __func__,
                       a->host, (int)err);
        device->resolve_error = AUD_ERR_DNSSDFAIL;
        return;
    }
    /* Without the Add flag the reply announces that a record has gone, which must not be stored as
       an address. */
    if (!(flags & kDNSServiceFlagsAdd))
        return;
    /* An A record holds exactly four bytes; another length would make the copy below read the
       wrong amount. */
    if (rdlen != 4) {
        aud_log_printf(log, AUD_LOG_DEBUG, "%s: invalid rdlen querying device %s: %d\n", __func__,
                       a->host, rdlen);
        device->resolve_error = AUD_ERR_INVALIDDATA;
        return;
    }
    const uint8_t *ip = rdata;
    aud_log_printf(log, AUD_LOG_DEBUG,
                   "%s: queried device %s on interface %u using socket %d (flags=0x%08x host=%u.%u.%u.%u)\n",
                   __func__, a->host, ifindex, a->sock, flags, ip[0], ip[1], ip[2], ip[3]);
    /* Copied byte for byte, so the address stays in network order, while the port was converted to
       host order in resolve_reply. */
    memcpy(&a->address, ip, 4);
    a->port = a->target_port;
    a->flags |= DR_ADDR_KNOWN;
}

/* Runs from the event loop after an address became known, outside the DNS-SD socket handling, so a
   changed callback may close the device without pulling a resolver away from under its own
   processing. */
static void resolved_deferred(int flag, aud_event_loop_t *loop, uint32_t id, void *context)
{
    (void)flag;
    (void)loop;
    (void)id;
    dr_device_t *device = context;
    /* Cleared first: the call has been used up, so dr_device_close has nothing to cancel and a
       later address can queue a new one. */
    device->deferred_id = 0;
    /* The bracket merges the address change and a possible state change into one callback. */
    begin_dispatch(device);
    dr_device_report(device, DR_DEVICE_CHANGE_ADDRESSES);
    /* One known address is enough to leave RESOLVING; the other entries may still be working and
       will report their addresses later. */
    if (device->state == DR_DEVICE_STATE_RESOLVING) {
        for (unsigned i = 0; i < device->num_addresses; ++i)
            if (device->addrs[i].flags & DR_ADDR_KNOWN) {
                dr_device_set_state(device, DR_DEVICE_STATE_RESOLVED, AUD_SUCCESS, NULL);
                break;
            }
    }
    end_dispatch(device);
}

static void address_socket_ready(int flag, aud_socket_t sock, unsigned set_index, void *context);

static aud_error_t watch_resolver(dr_address_entry_t *a)
{
    /* The socket belongs to the DNS-SD reference and is closed together with it, so it must not be
       closed on its own. */
    a->sock = DNSServiceRefSockFD(a->ref);
    aud_event_loop_t *loop = a->device->devices->loop;
    if (!loop)
        return AUD_SUCCESS;
    return aud_event_loop_set_socket_handler(loop, a->sock, AUD_EVENT_SET_READ, address_socket_ready,
                                             a, AUD_EVENT_HANDLER_ANY);
}

/* Advances one entry by one step: resolve reply, then address query, then done. Failures stop the
   resolver of this entry, while other entries carry on. */
static aud_error_t dr_device_address_process_socket(dr_address_entry_t *a)
{
    dr_device_t *device = a->device;
    aud_log_t *log = log_of(device);
    struct pollfd p = {a->sock, POLLIN, 0};
    /* DNSServiceProcessResult blocks when there is nothing to read, so a poll with zero timeout
       checks for data first. */
    int n = poll(&p, 1, 0);
    if (n == 0) {
        fprintf(stderr,
                "%s(device=%s state=%d sdref=%p socket=%d): ERROR, about to read blocked mDNS socket (select returned %d)\n",
                __func__, dr_device_log_name(device), (int)device->state, (void *)a->ref, a->sock, n);
        return AUD_ERR_INVALIDSTATE;
    }
    /* Cleared just before the callbacks run, so a value found afterwards comes from this call and
       not from an earlier reply or another entry. */
    device->resolve_error = AUD_SUCCESS;
    if (DNSServiceProcessResult(a->ref) != kDNSServiceErr_NoError) {
        stop_resolver(a);
        return AUD_ERR_DNSSDFAIL;
    }
    if (device->resolve_error != AUD_SUCCESS) {
        aud_error_t r = device->resolve_error;
        stop_resolver(a);
        return r;
    }
    aud_bool_t resolved = AUD_FALSE;
    if (a->flags & DR_ADDR_QUERYING) {
        /* The reply was for another interface or was a removal, so the query stays open and waits
           for the next one. */
        if (!(a->flags & DR_ADDR_KNOWN))
            return AUD_SUCCESS;
        stop_resolver(a);
        resolved = AUD_TRUE;
    } else if (a->flags & DR_ADDR_KNOWN) {
        stop_resolver(a); /* answered on the loopback interface */
        resolved = AUD_TRUE;
    } else {
        /* No usable resolve reply yet, for example because it came from another interface; the
           resolve stays open. */
        if (!a->host[0])
            return AUD_SUCCESS;
        /* The finished resolve must be released before its reference is overwritten by the query
           below. The host name and interface index outlive this and feed the query. */
        stop_resolver(a);
        DNSServiceErrorType e = DNSServiceQueryRecord(
            &a->ref, kDNSServiceFlagsLongLivedQuery | kDNSServiceFlagsForceMulticast, a->ifindex,
            a->host, kDNSServiceType_A, kDNSServiceClass_IN, query_reply, a);
        if (e != kDNSServiceErr_NoError) {
            /* After a failed call the reference is not valid, and stop_resolver would otherwise
               try to release it. */
            a->ref = NULL;
            aud_log_printf(log, AUD_LOG_ERROR, "%s: Error querying device %s: %d\n", __func__, a->host, (int)e);
            return AUD_ERR_DNSSDFAIL;
        }
        /* Marks the second step, so the next readable socket is handled as an address reply. It
           comes after stop_resolver, which clears this flag. */
        a->flags |= DR_ADDR_QUERYING;
        aud_error_t r = watch_resolver(a);
        aud_log_printf(log, AUD_LOG_DEBUG, "%s: Querying device %s using socket %d\n", __func__, a->host, a->sock);
        if (r != AUD_SUCCESS) {
            stop_resolver(a);
            return r;
        }
    }
    /* A nonzero deferred_id means a call is already queued. Several entries finishing close
       together thus share one notification. */
    if (resolved && !device->deferred_id && device->devices->loop)
        aud_event_loop_defer_call(device->devices->loop, &device->deferred_id, resolved_deferred, device);
    return AUD_SUCCESS;
}

static void address_socket_ready(int flag, aud_socket_t sock, unsigned set_index, void *context)
{
    (void)flag;
    (void)sock;
    (void)set_index;
    dr_device_address_process_socket(context);
}

/* Starts the first mDNS step for one slot. Old results are wiped, so a slot whose last attempt
   failed can be used again. An interface index of 0 means any interface, and resolve_reply then
   fills in the real one. */
static aud_error_t resolve_address_at_index(dr_device_t *device, unsigned i, uint32_t ifindex)
{
    dr_address_entry_t *a = &device->addrs[i];
    stop_resolver(a);
    a->address = 0;
    a->port = 0;
    a->target_port = 0;
    a->host[0] = 0;
    a->flags = 0;
    a->ifindex = ifindex;
    if (DNSServiceResolve(&a->ref, 0, ifindex, device->lookup_name, "_netaudio-arc._udp.", "local",
                          resolve_reply, a) != kDNSServiceErr_NoError) {
        /* Nothing was started, so the reference is cleared to keep stop_resolver from releasing
           it. */
        a->ref = NULL;
        return AUD_ERR_DNSSDFAIL;
    }
    aud_error_t r = watch_resolver(a);
    if (r != AUD_SUCCESS) {
        stop_resolver(a);
        return r;
    }
    aud_log_printf(log_of(device), AUD_LOG_DEBUG, "%s: Resolving device '%s' on interface %d using socket %d\n",
                   __func__, device->lookup_name, (int)ifindex, a->sock);
    a->flags |= DR_ADDR_RESOLVING;
    return AUD_SUCCESS;
}

/* Domain lookup */

#define DR_DOMAIN_ARCP_SERVICE "_netaudio-arc._udp"

/* Handles a record delivered by the domain lookup. Notifications that arrive after the device has
   left RESOLVING are ignored, as are records without a routing service whose name begins with the
   expected service type. */
static void lookup_result(void *context, const ddp_device_notification *notification)
{
    dr_device_t *device = context;
    if (device->state != DR_DEVICE_STATE_RESOLVING || !notification->record_present)
        return;
    const ddp_device_record *record = &notification->record;
    if (!(record->service_mask & DDP_SERVICE_ROUTING) || !record->routing.name
        || strncmp(record->routing.name, DR_DOMAIN_ARCP_SERVICE, strlen(DR_DOMAIN_ARCP_SERVICE)) != 0)
        return;
    /* Without the device information or with node id 0 there is nothing to send requests to, so
       the lookup ends in ERROR. */
    if (!record->info_present || record->node_id == 0) {
        dr_device_set_state(device, DR_DEVICE_STATE_ERROR, AUD_ERR_INVALIDDATA, "Lookup Failure");
        return;
    }
    /* An unreadable version leaves the device in RESOLVING with the subscription still running, so
       a later notification can still resolve it. */
    if (parse_arcp_info(device, record->routing.txt_length, record->routing.txt) != AUD_SUCCESS)
        return;
    /* Node, endpoint and via_domain are stored before the state changes, because a callback on
       RESOLVED may start requests or ask for the address at once. */
    device->domain_node = record->node_id;
    device->domain_endpoint = record->endpoint;
    device->via_domain = AUD_TRUE;
    dr_device_cancel_domain_lookup(device);
    dr_device_set_state(device, DR_DEVICE_STATE_RESOLVED, AUD_SUCCESS, NULL);
}

static void lookup_state(void *context, uint32_t subscription_id, int code)
{
    dr_device_t *device = context;
    /* dr_device_cancel_domain_lookup zeroes lookup_id, so a state call for a cancelled or replaced
       lookup no longer matches and is dropped. */
    if (device->lookup_id != subscription_id)
        return;
    device->lookup_id = 0;
    /* Only a refusal is turned into an error here. With other codes the device stays in its state,
       merely without a lookup id. */
    if (code == DDP_SUBSCRIPTION_REFUSED && device->state == DR_DEVICE_STATE_RESOLVING)
        dr_device_set_state(device, DR_DEVICE_STATE_ERROR,
                            dr_domain_status_error(ddp_subscriptions_refusal_status(device->devices->lookups)),
                            "Lookup Failure");
}

/* Subscribes to the record of the device by its name within the current domain. The id is kept so
   that the lookup can be cancelled once it is answered or the device closes. */
aud_error_t dr_device_start_domain_lookup(dr_device_t *device)
{
    dr_devices_t *d = device->devices;
    if (!d->lookups)
        return AUD_ERR_NOTSUPPORTED;
    ddp_subscription_request request;
    memset(&request, 0, sizeof request);
    dcl_domain_listener_get_domain_id(d->listener, &request.domain_id);
    request.flags = DDP_DEVICE_SUB_NAME;
    request.device_name = device->lookup_name;
    aud_error_t r = ddp_subscriptions_add(d->lookups, device, lookup_result, lookup_state, &request);
    if (r != AUD_SUCCESS) {
        /* the record stays after a failed send: drop it so it never outlives the device */
        device->lookup_id = 0;
        /* Uses the id from the request, since the one in the device has not been set at this
           point. */
        ddp_subscriptions_cancel(d->lookups, request.subscription_id);
        return r;
    }
    device->lookup_id = request.subscription_id;
    return AUD_SUCCESS;
}

void dr_device_cancel_domain_lookup(dr_device_t *device)
{
    uint32_t id = device->lookup_id;
    if (!id)
        return;
    /* Cleared before the cancel call, so lookup_state finds no match if it is called for this id. */
    device->lookup_id = 0;
    ddp_subscriptions_cancel(device->devices->lookups, id);
}

/* Entry for responses that came through the domain. If the device was not resolved that way, the
   request is completed with an error and the device put into ERROR. The result is still
   AUD_SUCCESS, as the response has been dealt with. */
aud_error_t dr_device_handle_domain_response(dr_device_t *device, dr_request_id_t id,
                                             const arcp_view_t *v)
{
    if (!device->via_domain) {
        aud_log_printf(log_of(device), AUD_LOG_ERROR, "%s: Message not requested via DDM!\n", __func__);
        dr_devices_complete_request(device->devices, id, AUD_ERR_ADDRNOTAVAIL);
        dr_device_set_state(device, DR_DEVICE_STATE_ERROR, AUD_ERR_INVALIDDATA,
                            "Device domain address not set");
        return AUD_SUCCESS;
    }
    dr_device_dispatch(device, id, v);
    return AUD_SUCCESS;
}

/* Open and close */

aud_error_t dr_device_open(dr_devices_t *devices, const char *name, dr_device_t **device)
{
    dr_device_open_config_t config;
    memset(&config, 0, sizeof config);
    config.name = name;
    return dr_device_open_with_config(devices, &config, device);
}

/* With no listener the id is filled with 0xFF, the value dr_device_open_with_config takes as
   working without a domain. */
static void domain_id_of(const dr_devices_t *devices, dante_domain_uuid_t *id)
{
    if (devices->listener)
        dcl_domain_listener_get_domain_id(devices->listener, id);
    else
        memset(id->data, 0xFF, sizeof id->data);
}

int dr_uuid_is_all(const dante_domain_uuid_t *id, uint8_t byte)
{
    for (size_t i = 0; i < sizeof id->data; ++i)
        if (id->data[i] != byte)
            return 0;
    return 1;
}

/* The domain id picks the way of opening. All 0x00 is refused as an invalid state, all 0xFF allows
   given addresses or mDNS, and other values require a domain lookup. On failure everything is
   undone and out is left untouched. */
aud_error_t dr_device_open_with_config(dr_devices_t *devices, const dr_device_open_config_t *config,
                                       dr_device_t **out)
{
    if (!devices || !out || !config)
        return AUD_ERR_INVALIDPARAMETER;
    aud_log_printf(devices->log, AUD_LOG_DEBUG, "%s: starting\n", __func__);
    dante_domain_uuid_t domain;
    domain_id_of(devices, &domain);
    if (dr_uuid_is_all(&domain, 0))
        return AUD_ERR_INVALIDSTATE;
    aud_bool_t managed = AUD_FALSE;
    const char *name = config->name ? config->name : "";
    /* The flag alone is not enough: with zero addresses the call falls back to resolving by name. */
    aud_bool_t given = (config->flags & DR_DEVICE_CONFIG_ADDRESSES) && config->num_addresses;
    unsigned count = 1;
    if (dr_uuid_is_all(&domain, 0xFF)) {
        if (given)
            count = config->num_addresses > DR_DEVICE_MAX_ADDRESSES ? DR_DEVICE_MAX_ADDRESSES
                                                                    : config->num_addresses;
        else if (!name[0])
            return AUD_ERR_INVALIDPARAMETER;
    } else {
        /* Inside a domain the address comes from the lookup, so addresses from the caller are
           refused rather than ignored. */
        if (given)
            return AUD_ERR_INVALIDPARAMETER;
        if (!devices->lookups)
            return AUD_ERR_NOTSUPPORTED;
        managed = AUD_TRUE;
    }
    /* A longer name would be cut when copied and could then find a different device. */
    if (strlen(name) >= DR_LOOKUP_NAME_SIZE)
        return AUD_ERR_INVALIDPARAMETER;
    dr_device_t *device = calloc(1, sizeof *device);
    if (!device)
        return AUD_ERR_NOMEMORY;
    device->devices = devices;
    device->env = devices->env;
    device->node.data = device;
    device->num_addresses = count;
    /* Stands in until a TXT record or an extended names response supplies the real version. */
    device->arcp_version = ARCP_VERSION_DEFAULT;
    for (unsigned i = 0; i < DR_DEVICE_MAX_ADDRESSES; ++i) {
        device->addrs[i].device = device;
        /* The zero left by calloc is a valid descriptor number, so each slot, used or not, must be
           marked as having no socket before stop_resolver sees it. */
        device->addrs[i].sock = AUD_SOCKET_INVALID;
    }
    aud_strlcpy(device->lookup_name, name, sizeof device->lookup_name);
    aud_list_push_back(&devices->devices, &device->node);
    aud_error_t r = AUD_SUCCESS;
    if (managed) {
        /* The state is written directly, not through dr_device_set_state, as the caller has no
           device yet and no callback can be set. */
        device->state = DR_DEVICE_STATE_RESOLVING;
        /* While the domain connection is down the open still succeeds, and the device waits in
           RESOLVING with no lookup running. */
        if (dcl_domain_listener_get_connection_state(devices->listener) == DCL_DOMAIN_CONNECTION_UP)
            r = dr_device_start_domain_lookup(device);
        if (r != AUD_SUCCESS)
            dr_device_cancel_domain_lookup(device);
    } else if (given) {
        unsigned stored = 0;
        for (unsigned i = 0; i < count; ++i) {
            if (config->addresses[i].address == 0)
                continue;
            dr_address_entry_t *a = &device->addrs[stored++];
            a->address = config->addresses[i].address;
            a->port = config->addresses[i].port ? config->addresses[i].port : DR_ARCP_PORT;
            a->flags = DR_ADDR_KNOWN;
        }
        device->num_addresses = stored;
        /* Given addresses need no lookup, so the device starts out RESOLVED; if all of them were
           zero, opening fails. */
        if (stored)
            device->state = DR_DEVICE_STATE_RESOLVED;
        else
            r = AUD_ERR_NOTFOUND;
    } else {
        unsigned started = 0;
        if ((config->flags & DR_DEVICE_CONFIG_PER_INTERFACE) && config->interfaces) {
            /* An interface that is down, has index 0 or fails to start does not use up a slot,
               because started grows only on success. One working interface is enough. */
            for (size_t k = 0; k < config->num_interfaces && started < DR_DEVICE_MAX_ADDRESSES; ++k) {
                const aud_interface_t *intf = &config->interfaces[k];
                if (!intf->up || intf->index == 0)
                    continue;
                if (resolve_address_at_index(device, started, intf->index) == AUD_SUCCESS)
                    started++;
            }
            /* Kept at 1 or more even when nothing started; that case fails below anyway. */
            device->num_addresses = started ? started : 1;
        } else if (resolve_address_at_index(device, 0, kDNSServiceInterfaceIndexAny) == AUD_SUCCESS) {
            started = 1;
        }
        if (started)
            device->state = DR_DEVICE_STATE_RESOLVING;
        else
            r = AUD_ERR_NOTFOUND;
    }
    if (r != AUD_SUCCESS) {
        /* Walks the whole array instead of num_addresses, so the clean-up does not depend on how
           far the opening got. */
        for (unsigned i = 0; i < DR_DEVICE_MAX_ADDRESSES; ++i)
            stop_resolver(&device->addrs[i]);
        /* The node is embedded in the device, so it must leave the list before the memory is
           freed. */
        aud_list_remove(&device->node);
        free(device);
        return r;
    }
    *out = device;
    aud_log_printf(devices->log, AUD_LOG_DEBUG, "%s: finished\n", __func__);
    return AUD_SUCCESS;
}

/* Detaches the device from the event loop, DNS-SD and the domain lookup, then passes it to
   dr_devices_release_device. The caller must not use the pointer afterwards. */
void dr_device_close(dr_device_t *device)
{
    if (!device)
        return;
    aud_log_printf(log_of(device), AUD_LOG_DEBUG, "%s: starting, device '%s'\n", __func__,
                   dr_device_log_name(device));
    /* Dropped first, so nothing done during closing reaches the user. The UNKNOWN state also keeps
       dr_device_set_changed_callback from installing a new callback. */
    device->changed = NULL;
    device->state = DR_DEVICE_STATE_UNKNOWN;
    /* The queued call holds the device pointer and would otherwise run on it after it has been
       released. */
    if (device->deferred_id && device->devices->loop)
        aud_event_loop_cancel_deferred_call(device->devices->loop, device->deferred_id,
                                            resolved_deferred, device);
    device->deferred_id = 0;
    dr_device_cancel_domain_lookup(device);
    for (unsigned i = 0; i < DR_DEVICE_MAX_ADDRESSES; ++i)
        stop_resolver(&device->addrs[i]);
    dr_devices_release_device(device->devices, device);
}

/* Frees the arrays built from the capabilities. free accepts NULL, so this also works after a
   creation that failed halfway. */
void dr_device_free_channels(dr_device_t *device)
{
    free(device->tx);
    free(device->rx);
    free(device->tx_ptrs);
    free(device->rx_ptrs);
    free(device->labels);
    free(device->table36);
    for (int i = 0; i < 6; ++i)
        free(device->tables38[i]);
    /* The pointers double as markers: dr_device_mark_component_stale counts no channels without tx
       or rx, and handle_capabilities takes a set labels pointer as proof of an earlier creation. */
    device->tx = NULL;
    device->rx = NULL;
    device->tx_ptrs = NULL;
    device->rx_ptrs = NULL;
    device->labels = NULL;
    device->table36 = NULL;
    memset(device->tables38, 0, sizeof device->tables38);
}

void dr_device_delete(dr_device_t *device)
{
    /* Fetched up front because the last log line is written after the device is gone. */
    aud_log_t *log = log_of(device);
    aud_log_printf(log, AUD_LOG_DEBUG, "%s: starting, device '%s'\n", __func__, dr_device_log_name(device));
    dr_flows_free(device);
    dr_device_free_channels(device);
    free(device);
    aud_log_printf(log, AUD_LOG_DEBUG, "%s: finished\n", __func__);
}

/* Accessors */

dr_device_state_t dr_device_get_state(const dr_device_t *device)
{
    return device ? device->state : DR_DEVICE_STATE_ERROR;
}

/* The text points into the device itself, so it is overwritten by the next state change and ends
   with the device. */
aud_error_t dr_device_get_error(const dr_device_t *device, const char **text)
{
    if (!device)
        return AUD_ERR_INVALIDPARAMETER;
    if (text)
        *text = device->error_text;
    return device->error;
}

/* A closed device is in state UNKNOWN and takes no callback. */
void dr_device_set_changed_callback(dr_device_t *device, dr_device_changed_fn fn)
{
    if (device && device->state != DR_DEVICE_STATE_UNKNOWN)
        device->changed = fn;
}

void dr_device_set_context(dr_device_t *device, void *context)
{
    if (device)
        device->context = context;
}

void *dr_device_get_context(const dr_device_t *device)
{
    return device ? device->context : NULL;
}

/* count carries the capacity in and the full number of addresses out. With room for 1 and 2
   addresses held, one entry is written and count becomes 2. A NULL out just asks for the number. */
aud_error_t dr_device_get_address(const dr_device_t *device, unsigned *count, dr_address_t *out)
{
    if (!device || !count)
        return AUD_ERR_INVALIDPARAMETER;
    /* Relies on the order of the states, where UNKNOWN, ERROR and RESOLVING come before RESOLVED.
       A device reached through the domain has no address to give. */
    if (device->state < DR_DEVICE_STATE_RESOLVED || device->via_domain)
        return AUD_ERR_INVALIDSTATE;
    for (unsigned i = 0; out && i < device->num_addresses && i < *count; ++i) {
        const dr_address_entry_t *a = &device->addrs[i];
        /* Entries still being resolved are reported as zeros, so positions in the result match the
           slots. */
        out[i].address = (a->flags & DR_ADDR_KNOWN) ? a->address : 0;
        out[i].port = (a->flags & DR_ADDR_KNOWN) ? a->port : 0;
    }
    *count = device->num_addresses;
    return AUD_SUCCESS;
}

aud_error_t dr_device_get_status_flags(const dr_device_t *device, uint32_t *flags)
{
    if (!device || !flags)
        return AUD_ERR_INVALIDPARAMETER;
    if (device->state != DR_DEVICE_STATE_ACTIVE)
        return AUD_ERR_INVALIDSTATE;
    *flags = device->status_flags;
    return AUD_SUCCESS;
}

uint32_t dr_device_get_rx_latency(const dr_device_t *device)
{
    if (!device || device->state != DR_DEVICE_STATE_ACTIVE)
        return 0;
    /* Nanoseconds to microseconds, rounded down: 1500 gives 1, and values under 1000 give 0, the
       same as for a device that is not active. */
    return device->props.rx_latency_ns / 1000;
}

const char *dr_device_get_name(const dr_device_t *device)
{
    return device && device->name[0] ? device->name : NULL;
}

/* handle_names empties the default name when it equals the current one, so the current name is the
   right answer then. */
const char *dr_device_get_default_name(const dr_device_t *device)
{
    if (!device)
        return NULL;
    return device->default_name[0] ? device->default_name : dr_device_get_name(device);
}

uint16_t dr_device_get_arcp_version(const dr_device_t *device)
{
    return device ? device->arcp_version : 0;
}

aud_bool_t dr_device_is_safe_mode(const dr_device_t *device)
{
    return device ? device->safe_mode : AUD_FALSE;
}

aud_error_t dr_device_get_capabilities(const dr_device_t *device, dr_device_capabilities_t *caps)
{
    if (!device || !caps)
        return AUD_ERR_INVALIDPARAMETER;
    if (device->state != DR_DEVICE_STATE_ACTIVE)
        return AUD_ERR_INVALIDSTATE;
    *caps = device->caps;
    return AUD_SUCCESS;
}

aud_error_t dr_device_get_properties(const dr_device_t *device, dr_device_properties_t *props)
{
    if (!device || !props)
        return AUD_ERR_INVALIDPARAMETER;
    if (device->state != DR_DEVICE_STATE_ACTIVE)
        return AUD_ERR_INVALIDSTATE;
    *props = device->props;
    return AUD_SUCCESS;
}

/* Bit positions follow PROP_BITS. There is no state check, so before the PROP_AVAIL answer the
   masks are simply 0. */
void dr_device_get_prop_avail(const dr_device_t *device, uint32_t *mask_a, uint32_t *mask_b)
{
    if (mask_a)
        *mask_a = device ? device->avail_a : 0;
    if (mask_b)
        *mask_b = device ? device->avail_b : 0;
}

aud_bool_t dr_device_is_component_stale(const dr_device_t *device, dr_device_component_t component)
{
    if (!device || (unsigned)component >= DR_DEVICE_COMPONENT_COUNT)
        return AUD_FALSE;
    return device->stale[component];
}

/* Flags a component as needing a new fetch. In ACTIVE the single channels or labels are flagged
   too, even if the component was stale already, since some of them may have been refreshed
   meanwhile. */
void dr_device_mark_component_stale(dr_device_t *device, dr_device_component_t component)
{
    if (!device || (unsigned)component >= DR_DEVICE_COMPONENT_COUNT)
        return;
    /* Counts are used only when the array exists, which keeps the loops below off unallocated
       memory. */
    uint16_t ntx = device->tx ? device->caps.num_txchannels : 0;
    uint16_t nrx = device->rx ? device->caps.num_rxchannels : 0;
    switch (component) {
    case DR_DEVICE_COMPONENT_TXCHANNELS:
    case DR_DEVICE_COMPONENT_TXLABELS:
    case DR_DEVICE_COMPONENT_TXFLOWS:
        /* Without channels on that side there is nothing to fetch, so the component is not marked. */
        if (!ntx)
            return;
        break;
    case DR_DEVICE_COMPONENT_RXCHANNELS:
    case DR_DEVICE_COMPONENT_RXFLOWS:
        if (!nrx)
            return;
        break;
    default:
        break;
    }
    aud_bool_t newly = !device->stale[component];
    device->stale[component] = AUD_TRUE;
    if (device->state == DR_DEVICE_STATE_ACTIVE) {
        if (component == DR_DEVICE_COMPONENT_TXCHANNELS)
            for (uint16_t i = 0; i < ntx; ++i)
                device->tx[i].stale = AUD_TRUE;
        if (component == DR_DEVICE_COMPONENT_RXCHANNELS)
            for (uint16_t i = 0; i < nrx; ++i)
                device->rx[i].stale = AUD_TRUE;
        if (component == DR_DEVICE_COMPONENT_TXLABELS && device->labels)
            for (uint16_t i = 0; i < device->caps.num_txlabels; ++i)
                device->labels[i].stale = 1;
    }
    /* Repeated marking is reported once, until clear_component resets the flag. */
    if (newly)
        dr_device_report(device, DR_DEVICE_CHANGE_STALE);
}

static void clear_component(dr_device_t *device, dr_device_component_t component)
{
    if (device->stale[component]) {
        device->stale[component] = AUD_FALSE;
        dr_device_report(device, DR_DEVICE_CHANGE_STALE);
    }
}

/* Capability chain */

static aud_error_t send_same(dr_device_t *device, dr_request_id_t id, uint16_t opcode)
{
    /* Reuses the request id, so the steps of a chain look like one request to the caller and the
       callback waits for dr_complete at the end. */
    dr_request_begin(device, id, opcode);
    return dr_devices_send(device, id);
}

/* Sends the next outstanding step, or finishes. Each response handler comes back here, so a full
   query runs CAPABILITIES, PROP_AVAIL, NAMES and then ACTIVE. */
static void query_chain(dr_device_t *device, dr_request_id_t id)
{
    if (device->query_flags & DR_QUERY_PROP_AVAIL) {
        /* Cleared before sending, so that the answer moves on to the next step instead of asking
           the same thing again. */
        device->query_flags &= ~(uint32_t)DR_QUERY_PROP_AVAIL;
        aud_error_t r = send_same(device, id, ARCP_OP_PROP_AVAIL);
        if (r != AUD_SUCCESS) {
            dr_device_set_state(device, DR_DEVICE_STATE_ERROR, r,
                                "QueryCapabilities: Error sending PROP_AVAIL query");
            dr_complete(device, id, r);
        }
        return;
    }
    if (device->query_flags & DR_QUERY_NAMES) {
        device->query_flags &= ~(uint32_t)DR_QUERY_NAMES;
        /* Bit 0x100 of the capability word selects the extended request, whose answer also carries
           a second name, the default name and the versions. */
        uint16_t op = (device->caps.capability_word & 0x100) ? ARCP_OP_NAMES_EXT : ARCP_OP_NAMES;
        aud_error_t r = send_same(device, id, op);
        if (r != AUD_SUCCESS) {
            dr_device_set_state(device, DR_DEVICE_STATE_ERROR, r,
                                "QueryCapabilities: Error sending NAMES query");
            dr_complete(device, id, r);
        }
        return;
    }
    /* Set before the request completes, so the caller's callback can already use functions that
       demand ACTIVE. A repeated query on an active device causes no state change. */
    if (device->state == DR_DEVICE_STATE_QUERYING)
        dr_device_set_state(device, DR_DEVICE_STATE_ACTIVE, AUD_SUCCESS, NULL);
    dr_complete(device, id, AUD_SUCCESS);
}

/* Starts the chain, or repeats it on an active device to check that nothing has changed. The work
   after the first request is done in the response handlers. */
aud_error_t dr_device_query_capabilities(dr_device_t *device, dr_request_fn callback, dr_request_id_t *out)
{
    if (!device)
        return AUD_ERR_INVALIDPARAMETER;
    if (device->state < DR_DEVICE_STATE_RESOLVED)
        return AUD_ERR_INVALIDSTATE;
    dr_request_id_t id;
    arcp_packet_t *p;
    aud_error_t r = dr_device_start_request(device, callback, &id, &p, ARCP_OP_CAPABILITIES);
    if (r != AUD_SUCCESS)
        return r;
    r = dr_device_send_new(device, id);
    if (r != AUD_SUCCESS)
        return r;
    /* Set only once the request is out, so a failed send leaves the flags and the state as they
       were. */
    device->query_flags = DR_QUERY_PROP_AVAIL | DR_QUERY_NAMES;
    if (device->state == DR_DEVICE_STATE_RESOLVED)
        dr_device_set_state(device, DR_DEVICE_STATE_QUERYING, AUD_SUCCESS, NULL);
    if (out)
        *out = id;
    return AUD_SUCCESS;
}

/* Reads 0 past the end of the message, so fields that a shorter response lacks count as zero. */
static uint16_t rd16(const arcp_view_t *v, unsigned at)
{
    return at + 2 <= v->length ? arcp_get_u16(v->data + at) : 0;
}

/* Allocates one entry for each pair of receive flow id and interface. On failure the tables
   already made stay attached to the device, where dr_device_free_channels finds them. */
static aud_error_t make_tables(dr_device_t *device)
{
    const dr_device_capabilities_t *c = &device->caps;
    if (!c->max_rxflow_id || !c->num_interfaces)
        return AUD_SUCCESS;
    /* Sizes come from the device: refuse tables beyond a sane cap. */
    uint64_t n = (uint64_t)c->max_rxflow_id * c->num_interfaces;
    /* The product is formed in 64 bits because two 16-bit readings can reach 65535 * 65535 =
       4294836225, beyond a 32-bit int. */
    if (n > DR_TABLE_MAX_ENTRIES)
        return AUD_ERR_NOMEMORY;
    if (c->value36) {
        device->table36 = calloc((size_t)n, sizeof(uint16_t));
        if (!device->table36)
            return AUD_ERR_NOMEMORY;
    }
    /* Bit b of the mask asks for table b, so a mask of 0x05 creates tables 0 and 2 and leaves the
       others NULL. */
    for (int b = 0; b < 6; ++b) {
        if (!(c->mask38 & (1u << b)))
            continue;
        device->tables38[b] = calloc((size_t)n, sizeof(uint32_t));
        if (!device->tables38[b])
            return AUD_ERR_NOMEMORY;
    }
    return AUD_SUCCESS;
}

static void mark_all_stale(dr_device_t *device)
{
    for (int c = 0; c < DR_DEVICE_COMPONENT_COUNT; ++c)
        dr_device_mark_component_stale(device, (dr_device_component_t)c);
}

/* In QUERYING the answer sizes the device; in ACTIVE it is compared with what is stored. A refusal
   counts as a device with no channels, not as a failure. */
static void handle_capabilities(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v, aud_bool_t refused)
{
    dr_device_capabilities_t c;
    /* Clears padding as well as fields, since the structure is compared with memcmp further down. */
    memset(&c, 0, sizeof c);
    uint32_t status_flags = 0;
    if (refused) {
        /* Drops the PROP_AVAIL and NAMES steps, so query_chain goes straight to the end. */
        device->query_flags = 0;
        status_flags = 2;
    } else {
        /* The fields needed from every device end at offset 20 plus 2 bytes. */
        if (v->length < 22) {
            dr_complete(device, id, AUD_ERR_INVALIDDATA);
            return;
        }
        uint16_t mv = arcp_view_version(v);
        c.capability_word = rd16(v, 10);
        c.num_txchannels = rd16(v, 12);
        c.num_rxchannels = rd16(v, 14);
        c.max_txflow_slots = rd16(v, 18);
        c.max_rxflow_slots = rd16(v, 20);
        /* Older responses have no interface count, so one interface is assumed; from 0x2600 on the
           message value replaces it. */
        c.num_interfaces = 1;
        /* Both the version of this message and the one known for the device must be high enough
           before the longer layout is read. */
        if (mv >= 0x2600 && device->arcp_version >= 0x2600) {
            c.max_txflow_id = rd16(v, 22);
            c.max_rxflow_id = rd16(v, 24);
            c.num_txlabels = rd16(v, 26);
            c.num_interfaces = rd16(v, 30);
        }
        if (mv >= 0x2703 && v->length >= 36)
            c.device_flags = arcp_get_u32(v->data + 32);
        if (mv >= 0x2711) {
            c.value36 = rd16(v, 36);
            c.mask38 = rd16(v, 38);
        }
        /* Before 0x2703 there is no flags word, so bit 2 is derived from having no channels. Later
           devices state it themselves: flags of 0x10002 give 4 | 2 = 6. */
        if (mv < 0x2703) {
            status_flags = (!c.num_txchannels && !c.num_rxchannels) ? 2 : 0;
        } else {
            if (c.device_flags & 0x2)
                status_flags |= 4;
            if (c.device_flags & 0x10000)
                status_flags |= 2;
            if (c.device_flags & 0x20000)
                status_flags |= 1;
            else
                device->query_flags &= ~(uint32_t)DR_QUERY_NAMES;
        }
        /* The names request was dropped above for this case, so a name has to be filled in here
           from the default name or the lookup name. */
        if (mv >= 0x2703 && !(c.device_flags & 0x20000)) {
            if (device->default_name[0])
                aud_strlcpy(device->name, device->default_name, sizeof device->name);
            else if (!device->name[0])
                aud_strlcpy(device->name, device->lookup_name, sizeof device->name);
        }
    }
    if (device->state == DR_DEVICE_STATE_QUERYING) {
        /* Labels left from an earlier creation end the query before the arrays are created a
           second time. */
        if (device->labels) {
            dr_device_set_state(device, DR_DEVICE_STATE_ERROR, AUD_ERR_ALREADY, "Querying capabilities");
            dr_complete(device, id, AUD_ERR_ALREADY);
            return;
        }
        /* Stored before the create calls, because make_tables takes its sizes from the device. */
        device->caps = c;
        device->have_caps = AUD_TRUE;
        device->status_flags = status_flags;
        aud_error_t r = dr_channels_create(device);
        if (r == AUD_SUCCESS)
            r = make_tables(device);
        if (r != AUD_SUCCESS) {
            dr_device_set_state(device, DR_DEVICE_STATE_ERROR, r, "Querying capabilities");
            dr_complete(device, id, r);
            return;
        }
        r = dr_flows_create(device);
        if (r != AUD_SUCCESS) {
            /* Transmit channels without a transmit flow table show that the first allocation
               failed; otherwise the text blames the receive side. */
            dr_device_set_state(device, DR_DEVICE_STATE_ERROR, AUD_ERR_NOMEMORY,
                                device->caps.num_txchannels && !device->txflows
                                    ? "Querying capabilities, allocating txflows"
                                    : "Querying capabilities, allocating rxflows");
            dr_complete(device, id, AUD_ERR_NOMEMORY);
            return;
        }
        /* Must follow the creation, as components whose channel arrays do not exist are skipped.
           The state is still QUERYING, so only the component flags are set. */
        mark_all_stale(device);
        query_chain(device, id);
    } else if (device->state == DR_DEVICE_STATE_ACTIVE) {
        /* Taking over the old flags removes them from the comparison, so a changed flag updates
           status_flags instead of putting the device into ERROR. */
        c.device_flags = device->caps.device_flags; /* kept below as status flags */
        if (memcmp(&c, &device->caps, sizeof c) != 0) {
            /* The arrays were sized for the old numbers, so a device whose capabilities changed is
               put into ERROR and not resized in place. */
            dr_device_set_state(device, DR_DEVICE_STATE_ERROR, DR_ERR_CAPABILITIES_CHANGED,
                                "Querying capabilities");
            dr_complete(device, id, DR_ERR_CAPABILITIES_CHANGED);
            return;
        }
        mark_all_stale(device);
        if (status_flags != device->status_flags) {
            device->status_flags = status_flags;
            dr_device_report(device, DR_DEVICE_CHANGE_STATUS_FLAGS);
        }
        query_chain(device, id);
    } else {
        /* Reached for instance when the device went into ERROR while the request was under way. */
        dr_device_set_state(device, DR_DEVICE_STATE_ERROR, AUD_ERR_INVALIDSTATE, "Querying capabilities");
        dr_complete(device, id, AUD_ERR_INVALIDSTATE);
    }
}

/* The index in this table is the bit number in avail_a and avail_b, so reordering it changes the
   meaning of both masks. For example 0x0210 stands at index 2 and uses bit 0x4. */
static const uint16_t PROP_BITS[] = {0x8204, 0x8205, 0x0210, 0x0211, 0x8301, 0x8302, 0x8306, 0x8304, 0x0310,
                                     0x0311, 0x0303, 0x8021, 0x00F0, 0x0022, 0x0201, 0x8060, 0x0063};

/* Stores two bits for each listed property. On an already active device a difference from the
   stored masks is treated as changed capabilities and ends in ERROR. */
static void handle_prop_avail(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v)
{
    uint16_t status = arcp_view_status(v);
    if (status != ARCP_STATUS_OK) {
        aud_error_t r = arcp_status_to_error(status);
        dr_device_set_state(device, DR_DEVICE_STATE_ERROR, r, "QueryCapabilities: Error handling PROP_AVAIL");
        dr_complete(device, id, r);
        return;
    }
    if (!arcp_entries_fit(v, 4)) {
        dr_complete(device, id, AUD_ERR_INVALIDDATA);
        return;
    }
    /* Entries are four bytes, an id and its flags. Ids not in PROP_BITS are skipped, and
       properties the device does not mention keep their bits. */
    unsigned n = arcp_entry_count(v, 4);
    for (unsigned i = 0; i < n; ++i) {
        const uint8_t *e = arcp_entry(v, i, 4);
        uint16_t pid = arcp_get_u16(e), flags = arcp_get_u16(e + 2);
        for (unsigned b = 0; b < sizeof PROP_BITS / sizeof PROP_BITS[0]; ++b) {
            if (PROP_BITS[b] != pid)
                continue;
            uint32_t bit = 1u << b;
            /* Flag bit 1 goes to avail_a and flag bit 2 to avail_b. The entry 0x8205 with flags 3
               sits at index 1 and sets bit 0x2 in both; with flags 1 it is set in avail_a and
               cleared in avail_b. */
            uint32_t a = (flags & 1) ? (device->avail_a | bit) : (device->avail_a & ~bit);
            uint32_t bb = (flags & 2) ? (device->avail_b | bit) : (device->avail_b & ~bit);
            if (device->state == DR_DEVICE_STATE_QUERYING) {
                device->avail_a = a;
                device->avail_b = bb;
            } else if (a != device->avail_a || bb != device->avail_b) {
                dr_device_set_state(device, DR_DEVICE_STATE_ERROR, DR_ERR_CAPABILITIES_CHANGED,
                                    "QueryCapabilities: Error updating PROP_AVAIL");
                dr_complete(device, id, DR_ERR_CAPABILITIES_CHANGED);
                return;
            }
        }
    }
    query_chain(device, id);
}

/* Used when the device turns down the plain names request, so that it still ends up with a name. */
static void set_default_as_name(dr_device_t *device)
{
    const char *src = device->default_name[0] ? device->default_name : device->lookup_name;
    if (strcmp(device->name, src) != 0) {
        aud_strlcpy(device->name, src, sizeof device->name);
        dr_device_report(device, DR_DEVICE_CHANGE_NAMES);
    }
}

/* field must have room for DR_NAME_SIZE bytes. An unchanged name is not reported, which keeps
   repeated queries quiet. */
static void store_name(char *field, const char *name, dr_device_t *device)
{
    if (strcmp(field, name) != 0) {
        aud_strlcpy(field, name, DR_NAME_SIZE);
        dr_device_report(device, DR_DEVICE_CHANGE_NAMES);
    }
}

/* Rejects an unresolved string, an empty one and one that would be cut when stored. */
static aud_bool_t name_fits(const char *s, size_t length)
{
    return s && length >= 1 && length <= DR_NAME_LENGTH;
}

/* Takes plain and extended name answers and goes on with the chain. Bit 1 of status_flags is kept
   in step here: it is set while the default name differs from the current name. */
static void handle_names(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v)
{
    uint16_t status = arcp_view_status(v), opcode = arcp_view_opcode(v);
    if (status == ARCP_STATUS_OK && opcode == ARCP_OP_NAMES) {
        size_t len = 0;
        const char *name = arcp_resolve_string(v, 10, 10, &len);
        if (!name_fits(name, len)) {
            dr_complete(device, id, AUD_ERR_INVALIDDATA);
            return;
        }
        store_name(device->name, name, device);
        if (device->default_name[0] && strcmp(device->default_name, device->name) != 0)
            device->status_flags |= 1;
        else
            device->status_flags &= ~1u;
    } else if (status == ARCP_STATUS_OK && opcode == ARCP_OP_NAMES_EXT) {
        /* The extended answer holds offsets to two records, one with the offsets of three names
           and one with versions. The name record is required through the check of the first name,
           while the version record may be absent. */
        const uint8_t *rec = dgcp_offset_resolve_sized(v, rd16(v, 12), 20, 0, 0, 10, NULL);
        const uint8_t *ver = dgcp_offset_resolve_sized(v, rd16(v, 14), 20, 0, 0, 16, NULL);
        size_t l1 = 0, l2 = 0, l3 = 0;
        const char *name = rec ? arcp_resolve_string(v, arcp_get_u16(rec + 2), 20, &l1) : NULL;
        if (!name_fits(name, l1)) {
            dr_complete(device, id, AUD_ERR_INVALIDDATA);
            return;
        }
        const char *second = arcp_resolve_string(v, arcp_get_u16(rec + 4), 20, &l2);
        const char *dflt = arcp_resolve_string(v, arcp_get_u16(rec + 6), 20, &l3);
        /* The second and the default name are optional, and the current name takes the place of
           one that does not fit. */
        if (!name_fits(second, l2))
            second = name;
        if (!name_fits(dflt, l3))
            dflt = name;
        store_name(device->name, name, device);
        store_name(device->name2, second, device);
        /* A default equal to the name is stored as empty. With name A and default B the default is
           kept and bit 1 set; once both are A, the default is emptied and the bit cleared. */
        if (strcmp(dflt, name) != 0) {
            store_name(device->default_name, dflt, device);
            device->status_flags |= 1;
        } else {
            device->default_name[0] = 0;
            device->status_flags &= ~1u;
        }
        if (ver) {
            /* Major, minor and patch take the upper three bytes and the lowest is ignored:
               0x04020300 gives 4.2.3. */
            uint32_t rv = arcp_get_u32(ver + 4);
            device->router_major = (uint8_t)(rv >> 24);
            device->router_minor = (uint8_t)(rv >> 16);
            device->router_patch = (uint16_t)((rv >> 8) & 0xFF);
            uint16_t av = arcp_get_u16(ver + 8);
            /* Zero means no version was given, so the one already known is kept. */
            if (av)
                device->arcp_version = av;
        }
    } else if ((status & 0x7FF0) == 0x0030) {
        /* The mask lets statuses such as 0x0031 and 0x8031 through alike. A device that refuses
           the plain request can go on with a substitute name, but a refused extended request
           fails. */
        if (opcode == ARCP_OP_NAMES_EXT) {
            dr_complete(device, id, AUD_ERR_NOTSUPPORTED);
            return;
        }
        set_default_as_name(device);
    } else {
        dr_complete(device, id, arcp_status_to_error(status));
        return;
    }
    query_chain(device, id);
}

/* Properties */

static const uint16_t PROPERTY_IDS[] = {0x0201, 0x8204, 0x8205, 0x0210, 0x0211, 0x8301, 0x8302, 0x8306,
                                        0x0310, 0x0311, 0x0303, 0x8021, 0x00F0, 0x8060, 0x0022, 0x0063};

/* Asks for the listed properties in one request. The answer is handled by handle_properties, which
   may add a second request under the same id. */
static aud_error_t update_properties(dr_device_t *device, dr_request_fn cb, dr_request_id_t *out)
{
    /* Nothing is sent when the values are current. The caller sees AUD_SUCCESS with a NULL request
       id and must not wait for the callback. */
    if (!device->stale[DR_DEVICE_COMPONENT_PROPERTIES])
        return AUD_SUCCESS;
    dr_request_id_t id;
    arcp_packet_t *p;
    aud_error_t r = dr_device_start_request(device, cb, &id, &p, ARCP_OP_PROPERTIES);
    if (r != AUD_SUCCESS)
        return r;
    arcp_range_list_start(p);
    for (size_t i = 0; i < sizeof PROPERTY_IDS / sizeof PROPERTY_IDS[0]; ++i)
        arcp_u16_list_append(p, PROPERTY_IDS[i]);
    r = dr_device_send_new(device, id);
    if (r == AUD_SUCCESS)
        *out = id;
    return r;
}

/* Fetches a value too wide for the entry table. lower keeps the offset from pointing back into the
   header or the entries, and an offset that does not resolve yields 0. */
static uint32_t prop_u32(const arcp_view_t *v, unsigned lower, uint16_t offset)
{
    const uint8_t *p = dgcp_offset_resolve_sized(v, offset, lower, 0, 2, 4, NULL);
    return p ? arcp_get_u32(p) : 0;
}

/* Rebuilds the properties from the answer. A failure status also comes here and leaves them at
   zero, after which the update goes on as after a success. */
static void handle_properties(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v)
{
    dr_device_properties_t n = device->props;
    dr_device_properties_t old = device->props;
    /* Clears the fields in front of rxflow_value1, so a property absent from the answer becomes 0.
       The fields from there on belong to handle_rxflow_values and keep their values. */
    memset(&n, 0, offsetof(dr_device_properties_t, rxflow_value1));
    if (arcp_status_is_success(arcp_view_status(v))) {
        if (!arcp_entries_fit(v, 4)) {
            dr_complete(device, id, AUD_ERR_INVALIDDATA);
            return;
        }
        unsigned count = arcp_entry_count(v, 4), lower = arcp_heap_start(v, 4);
        for (unsigned i = 0; i < count; ++i) {
            const uint8_t *e = arcp_entry(v, i, 4);
            uint16_t pid = arcp_get_u16(e), val = arcp_get_u16(e + 2);
            /* Ids with bit 0x8000 carry an offset to the data, the others the value itself. For
               0x0210 a val of 16 is stored as 16, while for 0x8301 a val of 40 means that the
               32-bit value lies at offset 40. */
            switch (pid) {
            case 0x0210: n.tx_fpp = val; break;
            case 0x0310: n.rx_fpp = val; break;
            case 0x0311: n.rx_fpp_min = val; break;
            case 0x0303: n.rx_flow_default_slots = val; break;
            case 0x00F0: n.prop_00f0 = val; break;
            case 0x0022: n.prop_0022 = val; break;
            case 0x0201: n.prop_0201 = val; break;
            case 0x0063: n.prop_0063 = val; break;
            case 0x8204: n.tx_static_latency_ns = prop_u32(v, lower, val); break;
            case 0x8205: n.tx_error_latency_ns = prop_u32(v, lower, val); break;
            case 0x8301: n.rx_latency_ns = prop_u32(v, lower, val); break;
            case 0x8302: n.rx_latency_max_ns = prop_u32(v, lower, val); break;
            case 0x8306: n.rx_latency_min_ns = prop_u32(v, lower, val); break;
            case 0x8304: n.rx_latency_network_ns = prop_u32(v, lower, val); break;
            case 0x8060: n.prop_8060 = prop_u32(v, lower, val); break;
            case 0x8021: {
                const uint8_t *t = dgcp_offset_resolve_sized(v, val, lower, 0, 0, 16, NULL);
                if (t) {
                    memcpy(n.clock_subdomain_name, t, 16);
                    /* The 16 bytes need not contain a terminator, so one is added after them. */
                    n.clock_subdomain_name[16] = 0;
                }
                break;
            }
            default:
                break;
            }
        }
    }
    device->props = n;
    if (memcmp(&old, &n, sizeof n) != 0)
        dr_device_report(device, DR_DEVICE_CHANGE_PROPERTIES);
    /* Older versions are finished here. Newer ones stay stale until the follow-up request is
       answered, so a failure in between lets a later update try again. */
    if (device->arcp_version < 0x2600) {
        clear_component(device, DR_DEVICE_COMPONENT_PROPERTIES);
        dr_complete(device, id, AUD_SUCCESS);
        return;
    }
    aud_error_t r = send_same(device, id, ARCP_OP_RXFLOW_VALUES);
    if (r != AUD_SUCCESS)
        dr_complete(device, id, r);
}

/* Second half of a property update. It stores the two receive flow values and only then clears the
   stale flag. */
static void handle_rxflow_values(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v)
{
    uint16_t status = arcp_view_status(v);
    uint16_t a = 0, b = 0;
    if (status == ARCP_STATUS_OK) {
        /* The second value occupies bytes 16 and 17, so a shorter answer would be read as 0
           instead of being noticed. */
        if (v->length < 18) {
            dr_complete(device, id, AUD_ERR_INVALIDDATA);
            return;
        }
        a = rd16(v, 14);
        b = rd16(v, 16);
    } else if (((status >> 4) & 0xFF) != 0x03) {
        /* Statuses from 0x0030 to 0x003F do not get here: they leave both values at 0 and count as
           a normal end of the update. Other failures leave the component stale. */
        dr_complete(device, id, arcp_status_to_error(status));
        return;
    }
    if (a != device->props.rxflow_value1 || b != device->props.rxflow_value2) {
        device->props.rxflow_value1 = a;
        device->props.rxflow_value2 = b;
        dr_device_report(device, DR_DEVICE_CHANGE_PROPERTIES);
    }
    clear_component(device, DR_DEVICE_COMPONENT_PROPERTIES);
    dr_complete(device, id, AUD_SUCCESS);
}

/* Fetches one component again. AUD_SUCCESS with out still NULL means, at least for the properties,
   that no request was needed. */
aud_error_t dr_device_update(dr_device_t *device, dr_device_component_t component, dr_request_fn cb,
                             dr_request_id_t *out)
{
    if (!device || !out)
        return AUD_ERR_INVALIDPARAMETER;
    *out = NULL;
    if (device->state != DR_DEVICE_STATE_ACTIVE)
        return AUD_ERR_INVALIDSTATE;
    switch (component) {
    case DR_DEVICE_COMPONENT_TXCHANNELS:
    case DR_DEVICE_COMPONENT_RXCHANNELS:
    case DR_DEVICE_COMPONENT_TXLABELS:
        return dr_update_channels(device, component, cb, out);
    case DR_DEVICE_COMPONENT_TXFLOWS:
    case DR_DEVICE_COMPONENT_RXFLOWS:
        return dr_update_flows(device, component, cb, out);
    case DR_DEVICE_COMPONENT_PROPERTIES:
        return update_properties(device, cb, out);
    default:
        return AUD_ERR_INVALIDPARAMETER;
    }
}

/* Dispatch of one matched response */

void dr_device_dispatch(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v)
{
    uint16_t status = arcp_view_status(v), opcode = arcp_view_opcode(v);
    /* Changes made by a handler are gathered until end_dispatch, so one response leads to at most
       one changed callback from the gathered bits. */
    begin_dispatch(device);
    if (arcp_status_is_success(status)) {
        switch (opcode) {
        case ARCP_OP_CAPABILITIES: handle_capabilities(device, id, v, AUD_FALSE); break;
        case ARCP_OP_NAMES:
        case ARCP_OP_NAMES_EXT: handle_names(device, id, v); break;
        case ARCP_OP_PROPERTIES: handle_properties(device, id, v); break;
        case ARCP_OP_PROP_AVAIL: handle_prop_avail(device, id, v); break;
        case ARCP_OP_TXCHANNELS: dr_handle_txchannels(device, id, v); break;
        case ARCP_OP_TXLABELS: dr_handle_txlabels(device, id, v); break;
        case ARCP_OP_SET_TXLABEL: dr_handle_set_txlabel(device, id, v); break;
        case ARCP_OP_TXCHANNEL_EXTRA: dr_handle_txchannel_extra(device, id, v); break;
        case ARCP_OP_TXFLOWS: dr_handle_txflows(device, id, v); break;
        case ARCP_OP_RXCHANNELS: dr_handle_rxchannels(device, id, v); break;
        case ARCP_OP_RXFLOWS: dr_handle_rxflows(device, id, v); break;
        case ARCP_OP_RXFLOW_VALUES: handle_rxflow_values(device, id, v); break;
        /* A success for an opcode without a handler still completes the request, so its caller is
           not left waiting. */
        default: dr_complete(device, id, AUD_SUCCESS); break;
        }
    } else if (opcode == ARCP_OP_CAPABILITIES && (status == 0x000F || status == 0x0601) &&
               v->length == ARCP_HEAD_SIZE) {
        /* Only an answer that is nothing but a header counts as a refusal, and only with these two
           statuses. The device then becomes usable with empty capabilities. */
        handle_capabilities(device, id, v, AUD_TRUE);
    } else if (arcp_status_is_failure(status) && opcode == ARCP_OP_NAMES) {
        /* Names, properties and receive flow values have their own treatment of failures, which
           can let a chain go on. For other opcodes a failure ends the request with the translated
           status. */
        handle_names(device, id, v);
    } else if (arcp_status_is_failure(status) && opcode == ARCP_OP_PROPERTIES) {
        handle_properties(device, id, v);
    } else if (arcp_status_is_failure(status) && opcode == ARCP_OP_RXFLOW_VALUES) {
        handle_rxflow_values(device, id, v);
    } else {
        dr_complete(device, id, arcp_status_to_error(status));
    }
    /* Stays last, because the changed callback may close the device. */
    end_dispatch(device);
}
