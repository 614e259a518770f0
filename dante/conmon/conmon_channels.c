/* Conmon channel sockets. */
#include <dante/conmon_channels.h>

#include <arpa/inet.h>
#include <stdlib.h>
#include <string.h>

#include <dante/aud_event_loop.h>
#include <dante/aud_time.h>

#include "conmon_client_private.h"

/* One recently received message, kept so that copies of it arriving later or on another network
   are recognised. */
typedef struct history_entry {
    uint16_t seqnum;
    conmon_source_t source;
    /* One bit per network the message arrived on; 0 marks an unused slot. */
    uint16_t networks;
    /* Sender address per network in network byte order, meaningful only where the bit in networks
       is set. */
    uint32_t senders[CONMON_MAX_NETWORKS];
    aud_time_t arrival;
} history_entry_t;

/* One logical channel with up to two receive sockets. It belongs to its set and uses the set's
   environment and interface tables through the back pointer, so it cannot outlive the set. */
struct conmon_channel {
    conmon_channels_t *set;
    conmon_channel_type_t type;
    conmon_channel_mode_t mode;
    conmon_address_list_t addresses;
    aud_interface_t loopback;
    aud_bool_t enabled;
    /* For a unicast channel this is first the requested port and, after initialisation, the one
       actually bound. It stays 0 for a multicast channel. */
    uint16_t port;
    /* When nonzero, this port goes to the main socket, and port, if also nonzero and different,
       goes to second_sock. */
    uint16_t second_port;
    aud_socket_address_t group;
    aud_socket_t sock;
    aud_socket_t second_sock;
    /* Interface address each multicast membership was joined with, 0 where there is none.
       Comparing it with the current address shows when a rejoin is due. */
    uint32_t joined[CONMON_MAX_NETWORKS];
    history_entry_t history[CONMON_CHANNEL_HISTORY_SIZE];
    /* Next slot to overwrite; the history is a ring. */
    unsigned history_next;
    unsigned max_per_pass;
    const conmon_status_table_t *subscriptions;
    const conmon_status_table_t *global;
    conmon_channel_message_fn *handler;
    void *context;
};

/* Owns the channels and the transmit sockets. The environment and both interface tables are
   borrowed, so they must outlive the set, and changes to them show through without being copied
   in. */
struct conmon_channels {
    aud_env_t *env;
    /* Indexed by network, in step with server_interfaces->entries. */
    const aud_interface_t *interfaces;
    const conmon_server_interfaces_t *server_interfaces;
    conmon_source_t own_source;
    aud_bool_t need_tx_multicast;
    /* When false, each datagram is taken to be from network 0, whatever interface it came in on. */
    aud_bool_t adhoc;
    conmon_channel_t *channels[CONMON_NUM_CHANNEL_TYPES];
    /* Tells whether the multicast interface has been set on the transmit socket with the same
       index. */
    aud_bool_t tx_interface_set[CONMON_MAX_NETWORKS];
    aud_socket_t tx_sockets[CONMON_MAX_NETWORKS];
    aud_bool_t multicast_loopback;
};

/* A repeated message counts as a duplicate while its age is below this; at exactly this age it is
   new again. */
static const aud_time_t history_window = {2, 0};

static aud_log_t *set_log(const conmon_channels_t *set)
{
    return aud_env_get_log(set->env);
}

static const char *type_name(const conmon_channel_t *channel)
{
    return conmon_channel_type_name(channel->type);
}

static const char *error_text(aud_error_t result, char *buffer)
{
    return aud_error_message(result, buffer);
}

/* Creates one channel for each bit set in type_mask; a mask of 0x5 creates types 0 and 2 and
   leaves the others NULL. No socket is opened here: the channels are initialised one by one, and
   conmon_channels_initialise comes after them. */
conmon_channels_t *conmon_channels_new(aud_env_t *env, const aud_interface_t *interfaces,
                                       const conmon_server_interfaces_t *server_interfaces,
                                       uint32_t type_mask, aud_bool_t multicast_loopback)
{
    conmon_channels_t *set = calloc(1, sizeof *set);
    if (!set)
        return NULL;
    set->env = env;
    set->interfaces = interfaces;
    set->server_interfaces = server_interfaces;
    set->adhoc = AUD_TRUE;
    set->multicast_loopback = multicast_loopback;
    /* Must happen before anything can fail, because conmon_channels_delete closes these sockets
       and the zero left by calloc could pass for a real descriptor. */
    for (int i = 0; i < CONMON_MAX_NETWORKS; i++)
        set->tx_sockets[i] = AUD_SOCKET_INVALID;
    for (unsigned t = 0; t < CONMON_NUM_CHANNEL_TYPES; t++) {
        if (!(type_mask & (1u << t)))
            continue;
        conmon_channel_t *channel = calloc(1, sizeof *channel);
        if (!channel) {
            /* Delete copes with a partly filled set, so the channels made so far are released too. */
            conmon_channels_delete(set);
            return NULL;
        }
        channel->set = set;
        channel->type = (conmon_channel_type_t)t;
        channel->enabled = AUD_TRUE;
        /* As with the transmit sockets, zeroed memory is not an unopened socket. */
        channel->sock = AUD_SOCKET_INVALID;
        channel->second_sock = AUD_SOCKET_INVALID;
        channel->max_per_pass = CONMON_CHANNEL_DEFAULT_MAX_PER_PASS;
        set->channels[t] = channel;
    }
    return set;
}

static void close_socket(conmon_channel_t *channel, aud_socket_t *sock)
{
    if (!aud_socket_is_valid(*sock))
        return;
    /* Take the socket off the event loop before closing it, since the system may give the same
       descriptor number to another socket. */
    aud_event_loop_t *loop = aud_env_get_event_loop(channel->set->env);
    if (loop)
        aud_event_loop_set_socket_handler(loop, *sock, AUD_EVENT_SET_READ, NULL, NULL,
                                          AUD_EVENT_HANDLER_ANY);
    aud_socket_close(sock);
}

static void close_channel(conmon_channel_t *channel)
{
    close_socket(channel, &channel->sock);
    close_socket(channel, &channel->second_sock);
    /* Memberships end with the socket. Stale entries would make update_memberships believe that a
       new socket had already joined. */
    memset(channel->joined, 0, sizeof channel->joined);
}

/* Accepts NULL. The channels are closed before the set is freed, because closing them needs the
   set's environment. */
void conmon_channels_delete(conmon_channels_t *set)
{
    if (!set)
        return;
    for (unsigned t = 0; t < CONMON_NUM_CHANNEL_TYPES; t++) {
        if (set->channels[t]) {
            close_channel(set->channels[t]);
            free(set->channels[t]);
        }
    }
    conmon_channels_close_tx_sockets(set);
    free(set);
}

conmon_channel_t *conmon_channels_get(conmon_channels_t *set, conmon_channel_type_t type)
{
    /* The cast turns a negative type into a large number, so one comparison covers both ends of
       the range. A type that was not in the mask also gives NULL. */
    return set && (unsigned)type < CONMON_NUM_CHANNEL_TYPES ? set->channels[type] : NULL;
}

/* A disabled channel keeps its sockets open and still reads from them;
   conmon_channel_handle_datagram then discards the messages without recording them in the history. */
void conmon_channels_set_enabled(conmon_channels_t *set, conmon_channel_type_t type,
                                 aud_bool_t on)
{
    conmon_channel_t *channel = conmon_channels_get(set, type);
    if (channel)
        channel->enabled = on ? AUD_TRUE : AUD_FALSE;
}

void conmon_channels_set_own_source(conmon_channels_t *set, const conmon_source_t *source)
{
    /* NULL clears the stored source. */
    if (source)
        set->own_source = *source;
    else
        memset(&set->own_source, 0, sizeof set->own_source);
}

void conmon_channels_set_adhoc(conmon_channels_t *set, aud_bool_t on)
{
    set->adhoc = on ? AUD_TRUE : AUD_FALSE;
}

void conmon_channel_set_max_per_pass(conmon_channel_t *channel, unsigned int count)
{
    /* Zero selects the default, so conmon_channels_process cannot end up with a pass that reads
       nothing. */
    channel->max_per_pass = count ? count : CONMON_CHANNEL_DEFAULT_MAX_PER_PASS;
}

/* The handler may be NULL; new messages are then entered in the history and dropped. A later call
   replaces both the handler and its context. */
void conmon_channel_set_handler(conmon_channel_t *channel, conmon_channel_message_fn *handler,
                                void *context)
{
    channel->handler = handler;
    channel->context = context;
}

/* Gives the bound port of a unicast channel, and 0 for NULL or for a multicast channel, whose port
   is kept in second_port. */
uint16_t conmon_channel_get_port(const conmon_channel_t *channel)
{
    return channel ? channel->port : 0;
}

/* The list is filled for unicast channels. The pointer leads into the channel, and its content is
   rewritten by each conmon_channels_update. */
const conmon_address_list_t *conmon_channel_get_addresses(const conmon_channel_t *channel)
{
    return channel ? &channel->addresses : NULL;
}

aud_bool_t conmon_channel_is_enabled(const conmon_channel_t *channel)
{
    return channel && channel->enabled;
}

static aud_bool_t history_source_equal(const conmon_source_t *a, const conmon_source_t *b)
{
    /* Compares field by field, so padding bytes in the struct cannot make equal sources differ. */
    return a->process == b->process && memcmp(a->id.data, b->id.data, sizeof a->id.data) == 0;
}

/* Which of the server's networks a datagram arrived on; -1 when none. */
static int network_of(conmon_channel_t *channel, uint32_t index)
{
    conmon_channels_t *set = channel->set;
    if (!set->adhoc)
        return 0;
    /* The index reported with a datagram may be either the server's index for the network or the
       interface's own pktinfo_index, so both are tried for each network. */
    for (unsigned i = 0; i < set->server_interfaces->count && i < CONMON_MAX_NETWORKS; i++) {
        if (set->server_interfaces->entries[i].index == index)
            return (int)i;
        /* The first test keeps an unset interface, whose index is 0, from matching. */
        if (set->interfaces[i].index && set->interfaces[i].pktinfo_index == index) {
            aud_log_printf(set_log(set), AUD_LOG_DEBUG,
                           "%s(%s) inferring network %u from index %u and pktinfo_index %u\n",
                           "conmon_channel_validate_destination_info", type_name(channel), i,
                           index, set->interfaces[i].pktinfo_index);
            return (int)i;
        }
    }
    /* Unicast messages from the same host can arrive on the loopback interface, which need not be
       one of the server's networks; they are counted as network 0. */
    if (channel->mode == CONMON_CHANNEL_MODE_REMOTE_ANYCAST && channel->loopback.index &&
        channel->loopback.index == index) {
        aud_log_printf(set_log(set), AUD_LOG_INFO, "%s(%s): mapping localhost index %d to network id 0\n",
                       "conmon_channel_validate_destination_info", type_name(channel), (int)index);
        return 0;
    }
    aud_log_printf(set_log(set), AUD_LOG_ERROR,
                   "%s(%s): error finding network id for interface index %d\n",
                   "conmon_channel_validate_destination_info", type_name(channel), (int)index);
    return -1;
}

/* Checks one datagram, filters out duplicates and hands new messages to the channel's handler. The
   order of the checks matters: the size must cover the head before the length field is read, and
   the network must be known before it is used as a bit number and array index. */
void conmon_channel_handle_datagram(conmon_channel_t *channel, const uint8_t *data, size_t size,
                                    const aud_msginfo_t *info, const aud_time_t *now)
{
    static const char *fn = "conmon_channel_handle_datagram";
    aud_log_t *log = set_log(channel->set);
    if (size < CONMON_MESSAGE_HEAD_SIZE) {
        aud_log_printf(log, AUD_LOG_ERROR,
                       "%s(%s) receved invalid message: size %u < conmon message head size %d\n",
                       fn, type_name(channel), (unsigned)size, CONMON_MESSAGE_HEAD_SIZE);
        return;
    }
    const conmon_message_t *message = (const conmon_message_t *)data;
    /* The datagram must be exactly as long as its head says, so both cut-off messages and trailing
       bytes are refused. */
    if (size > CONMON_CHANNEL_MAX_MESSAGE_SIZE || size != conmon_message_get_length(message)) {
        aud_log_printf(log, AUD_LOG_ERROR,
                       "%s(%s) receved invalid message: size %u != expected size %d\n", fn,
                       type_name(channel), (unsigned)size, conmon_message_get_length(message));
        return;
    }
    /* Source, destination and interface are each needed below, for the history, the multicast test
       and the network number. */
    if (!(info->flags & AUD_MSGINFO_SOURCE)) {
        aud_log_printf(log, AUD_LOG_ERROR, "%s(%s) error recving message: no 'from' information\n",
                       fn, type_name(channel));
        return;
    }
    if (!(info->flags & AUD_MSGINFO_DESTINATION)) {
        aud_log_printf(log, AUD_LOG_ERROR, "%s(%s) error recving message: no 'to' information\n",
                       fn, type_name(channel));
        return;
    }
    if (!(info->flags & AUD_MSGINFO_INTERFACE)) {
        aud_log_printf(log, AUD_LOG_ERROR, "%s(%s) error recving message: no 'index' information\n",
                       fn, type_name(channel));
        return;
    }
    int network = network_of(channel, info->interface_index);
    /* network_of has already logged an unknown interface; a disabled channel discards silently. */
    if (network < 0 || !channel->enabled)
        return;
    aud_bool_t multicast = aud_socket_address_is_multicast(&info->destination);
    /* The socket is bound to the any address, so unicast datagrams sent to the multicast port
       reach it as well. */
    if (channel->mode == CONMON_CHANNEL_MODE_REMOTE_MULTICAST && !multicast) {
        aud_log_printf(log, AUD_LOG_DEBUG, "%s(%s): ignoring unexpected unicast message\n", fn,
                       type_name(channel));
        return;
    }
    if (channel->mode == CONMON_CHANNEL_MODE_REMOTE_ANYCAST && multicast) {
        aud_log_printf(log, AUD_LOG_DEBUG, "%s(%s): ignoring unexpected multicast message\n", fn,
                       type_name(channel));
        return;
    }

    /* A message is identified by its source and sequence number. If number 100 arrives on network
       0, it is new and networks becomes 0x1; a copy on network 1 within the window makes that 0x3
       and is not handed on. */
    conmon_source_t source;
    conmon_message_get_source(message, &source);
    uint16_t seqnum = conmon_message_get_seqnum(message);
    uint32_t sender = info->source.inet.sin_addr.s_addr;
    for (unsigned i = 0; i < CONMON_CHANNEL_HISTORY_SIZE; i++) {
        history_entry_t *h = &channel->history[i];
        if (!h->networks || h->seqnum != seqnum || !history_source_equal(&h->source, &source))
            continue;
        aud_time_t age;
        aud_time_sub(&age, now, &h->arrival);
        /* An expired entry does not match, so a source may use the same number again. The entry
           stays until the ring overwrites it. */
        if (aud_time_cmp(&age, &history_window) >= 0)
            continue;
        /* The arrival time is left alone, so the window runs from the first copy and repeats
           cannot extend it. */
        h->networks |= (uint16_t)(1u << network);
        h->senders[network] = sender;
        aud_log_printf(log, AUD_LOG_DEBUG, "%s(%s): finished (duplicate message)\n", fn,
                       type_name(channel));
        return;
    }
    /* Overwrites the oldest slot, so the history reaches back over the last
       CONMON_CHANNEL_HISTORY_SIZE new messages. */
    history_entry_t *h = &channel->history[channel->history_next];
    channel->history_next = (channel->history_next + 1) % CONMON_CHANNEL_HISTORY_SIZE;
    memset(h, 0, sizeof *h);
    h->seqnum = seqnum;
    h->source = source;
    h->networks = (uint16_t)(1u << network);
    h->senders[network] = sender;
    h->arrival = *now;
    /* Called after the entry is stored. The message lies in the reader's stack buffer, so the
       handler must copy what it wants to keep, and it must not delete the set, because the channel
       is still used after it returns. */
    if (channel->handler)
        channel->handler(channel, channel->type, message, (uint16_t)size, channel->context);
    aud_log_printf(log, AUD_LOG_DEBUG, "%s(%s): finished (new message)\n", fn, type_name(channel));
}

/* Reads one datagram; TIMEDOUT when there is nothing to read. */
static aud_error_t read_one(conmon_channel_t *channel, aud_socket_t sock)
{
    /* Aligned for the message head's 16-bit fields. */
    union {
        conmon_message_t message;
        /* The extra byte exposes oversized datagrams: one that is too long fills more than the
           maximum and fails the size check, instead of being cut to a size that looks valid. */
        uint8_t bytes[CONMON_CHANNEL_MAX_MESSAGE_SIZE + 1];
    } buffer;
    size_t size = sizeof buffer.bytes;
    aud_msginfo_t info;
    memset(&info, 0, sizeof info);
    /* Names the details wanted with the datagram; conmon_channel_handle_datagram checks the same
       flags before using them. */
    info.flags = AUD_MSGINFO_SOURCE | AUD_MSGINFO_DESTINATION | AUD_MSGINFO_INTERFACE;
    aud_error_t result = aud_socket_recvmsg(sock, buffer.bytes, &size, &info);
    if (result != AUD_SUCCESS)
        return result;
    aud_time_t now;
    aud_time_now(&now);
    conmon_channel_handle_datagram(channel, buffer.bytes, size, &info, &now);
    /* Success means that a datagram was read, even if it was then discarded, so one bad message
       does not stop conmon_channels_process. */
    return AUD_SUCCESS;
}

/* Event loop callback. It reads a single datagram per call, and TIMEDOUT is no error here because
   the data may already have been read by conmon_channels_process. */
static void on_readable(int flag, aud_socket_t sock, unsigned set_index, void *context)
{
    (void)flag;
    (void)set_index;
    conmon_channel_t *channel = context;
    aud_error_t result = read_one(channel, sock);
    if (result != AUD_SUCCESS && result != AUD_ERR_TIMEDOUT) {
        char text[AUD_ERROR_MESSAGE_SIZE];
        aud_log_printf(set_log(channel->set), AUD_LOG_ERROR, "%s(%s) error recving message: %s\n",
                       "conmon_channel_on_readable", type_name(channel), error_text(result, text));
    }
}

/* Opens, binds and registers one receive socket. On failure it may leave *sock open and
   registered; initialise_sockets then cleans up through close_channel. */
static aud_error_t open_one(conmon_channel_t *channel, aud_socket_t *sock, uint16_t port,
                            const char *which)
{
    static const char *fn = "conmon_channel_initialise_sockets";
    aud_log_t *log = set_log(channel->set);
    char text[AUD_ERROR_MESSAGE_SIZE];
    const char *name = type_name(channel);
    aud_bool_t multicast = channel->mode == CONMON_CHANNEL_MODE_REMOTE_MULTICAST;
    aud_error_t result = aud_socket_open_udp(sock, AUD_FAMILY_IPV4);
    if (result != AUD_SUCCESS) {
        aud_log_printf(log, AUD_LOG_ERROR, "%s(%s/%s): Error initialising socket: %s\n", fn, name,
                       which, error_text(result, text));
        return result;
    }
    /* Address and port re-use must be set before the bind to have an effect. They let several
       programs on one host receive the same multicast group; a unicast port is not shared, since
       each datagram would reach only one of the sockets. */
    if (multicast) {
        aud_log_printf(log, AUD_LOG_DEBUG, "%s(%s/%s): socket is %d, setting socket re-use\n", fn,
                       name, which, *sock);
        result = aud_socket_set_reuse_address(*sock, 1);
        if (result != AUD_SUCCESS) {
            aud_log_printf(log, AUD_LOG_ERROR, "%s(%s/%s): Error enabling address re-use: %s\n", fn,
                           name, which, error_text(result, text));
            return result;
        }
        result = aud_socket_set_reuse_port(*sock, 1);
        /* Not every platform has port re-use, so its absence is tolerated while other errors are
           fatal. */
        if (result == AUD_ERR_NOTSUPPORTED) {
            aud_log_printf(log, AUD_LOG_NOTICE,
                           "%s(%s/%s): Can't enable port re-use, continuing anyway: %s\n", fn, name,
                           which, error_text(result, text));
        } else if (result != AUD_SUCCESS) {
            aud_log_printf(log, AUD_LOG_ERROR, "%s(%s/%s): Error enabling port re-use: %s\n", fn,
                           name, which, error_text(result, text));
            return result;
        }
    }
    aud_socket_address_t any;
    /* Binding to the any address lets one socket serve all networks. With port 0 the system picks
       a free port. */
    aud_socket_address_init_any(&any, AUD_FAMILY_IPV4, port);
    aud_log_printf(log, AUD_LOG_DEBUG, "%s(%s/%s): binding to address 0x%08x:%u\n", fn, name,
                   which, 0u, port);
    result = aud_socket_bind(*sock, &any);
    if (result != AUD_SUCCESS) {
        char addr[AUD_SOCKET_ADDRESS_LOG_STRING_SIZE];
        aud_log_printf(log, AUD_LOG_ERROR, "%s(%s/%s): Error binding to %s: %s\n", fn, name, which,
                       aud_socket_address_to_log_string(&any, addr, sizeof addr),
                       error_text(result, text));
        return result;
    }
    /* Supplies the destination and interface index of each datagram. Without them
       conmon_channel_handle_datagram would refuse every message. */
    result = aud_socket_set_packet_info(*sock, 1);
    if (result != AUD_SUCCESS) {
        aud_log_printf(log, AUD_LOG_ERROR, "%s(%s/%s): Error enabling recv destination: %s\n", fn,
                       name, which, error_text(result, text));
        return result;
    }
    if (multicast) {
        const char *what = channel->set->multicast_loopback ? "enabling" : "disabling";
        aud_log_printf(log, AUD_LOG_NOTICE, "%s(%s/%s): %s multicast loopback\n", fn, name, which,
                       what);
        result = aud_socket_set_multicast_loop(*sock, channel->set->multicast_loopback ? 1 : 0);
        /* A failure here is only logged, as the channel can receive without this setting. */
        if (result != AUD_SUCCESS)
            aud_log_printf(log, AUD_LOG_WARNING, "%s(%s/%s): Error %s multicast loopback: %s\n", fn,
                           name, which, what, error_text(result, text));
    }
    /* Without an event loop nothing calls on_readable, and the caller has to poll with
       conmon_channels_process. */
    aud_event_loop_t *loop = aud_env_get_event_loop(channel->set->env);
    if (loop) {
        result = aud_event_loop_set_socket_handler(loop, *sock, AUD_EVENT_SET_READ, on_readable,
                                                   channel, AUD_EVENT_HANDLER_ADD);
        if (result != AUD_SUCCESS) {
            aud_log_printf(log, AUD_LOG_ERROR, "%s(%s/%s): Error adding socket to event loop: %s\n",
                           fn, name, which, error_text(result, text));
            return result;
        }
    }
    /* Required by conmon_channels_process, which reads until TIMEDOUT and would otherwise hang on
       an empty socket. */
    result = aud_socket_set_blocking(*sock, AUD_FALSE);
    if (result != AUD_SUCCESS) {
        aud_log_printf(log, AUD_LOG_ERROR, "%s(%s/%s): Error making socket non-blocking: %s\n", fn,
                       name, which, error_text(result, text));
        return result;
    }
    /* Status and metering of hundreds of devices can come in one burst. */
    (void)aud_socket_set_receive_buffer(*sock, CONMON_SOCKET_RECEIVE_BUFFER);
    return AUD_SUCCESS;
}

/* Brings the multicast memberships in line with the current interface state. It may be called
   repeatedly: a network whose link and address are unchanged is left as it is. */
static void update_memberships(conmon_channel_t *channel)
{
    static const char *fn = "conmon_channel_update_sockets";
    conmon_channels_t *set = channel->set;
    if (channel->mode != CONMON_CHANNEL_MODE_REMOTE_MULTICAST || !aud_socket_is_valid(channel->sock))
        return;
    aud_log_t *log = set_log(set);
    char text[AUD_ERROR_MESSAGE_SIZE];
    uint32_t group = channel->group.inet.sin_addr.s_addr;
    for (unsigned i = 0; i < CONMON_MAX_NETWORKS; i++) {
        const aud_interface_t *intf = &set->interfaces[i];
        aud_bool_t present = i < set->server_interfaces->count;
        aud_bool_t up = present && intf->up;
        /* Stays 0 for a network that is not present or has no address, which rules out a join
           below. */
        uint32_t address = present && intf->address.length ? intf->address.inet.sin_addr.s_addr : 0;
        aud_log_printf(log, AUD_LOG_INFO, "%s(%s/%d): link=%s iface=0x%08x join=0x%08x \n", fn,
                       type_name(channel), (int)i, up ? "up" : "down", ntohl(address),
                       ntohl(channel->joined[i]));
        /* Leaves when the link went down or the address changed. After an address change joined is
           0 again, so the test below rejoins with the new address in the same pass. */
        if (channel->joined[i] && (!up || channel->joined[i] != address)) {
            aud_error_t result = aud_socket_leave_multicast(channel->sock, group, intf);
            if (result == AUD_SUCCESS)
                aud_log_printf(log, AUD_LOG_INFO, "%s(%s/%d): dropped multicast membership\n", fn,
                               type_name(channel), (int)i);
            else
                aud_log_printf(log, AUD_LOG_ERROR, "%s(%s/%d): Error dropping membership: %s\n", fn,
                               type_name(channel), (int)i, error_text(result, text));
            /* Cleared even if leaving failed, so that the old membership does not block a later
               join. */
            channel->joined[i] = 0;
        }
        if (up && address && !channel->joined[i]) {
            aud_error_t result = aud_socket_join_multicast(channel->sock, group, intf);
            if (result == AUD_SUCCESS) {
                aud_log_printf(log, AUD_LOG_INFO, "%s(%s/%d): Added multicast membership\n", fn,
                               type_name(channel), (int)i);
                /* Recorded only on success; after a failed join the next conmon_channels_update
                   tries again. */
                channel->joined[i] = address;
            } else {
                aud_log_printf(log, AUD_LOG_ERROR, "%s(%s/%d): Error adding multicast membership: %s\n",
                               fn, type_name(channel), (int)i, error_text(result, text));
            }
        }
    }
}

/* Rebuilds the list of addresses at which a unicast channel can be reached. It needs the bound
   port, so at start-up it runs after the port has been read back. */
static void update_addresses(conmon_channel_t *channel)
{
    if (channel->mode != CONMON_CHANNEL_MODE_REMOTE_ANYCAST)
        return;
    const conmon_server_interfaces_t *table = channel->set->server_interfaces;
    memset(&channel->addresses, 0, sizeof channel->addresses);
    for (unsigned i = 0; i < table->count && i < CONMON_MAX_NETWORKS; i++) {
        /* The position in the list is the network number, and mask has the same bit set: two
           networks give mask 0x3 and count 2. */
        channel->addresses.addresses[i].address = table->entries[i].address;
        channel->addresses.addresses[i].port = channel->port;
        channel->addresses.mask |= (uint16_t)(1u << i);
        channel->addresses.count++;
    }
    char text[128];
    aud_log_printf(set_log(channel->set), AUD_LOG_DEBUG, "%s(%s): unicast channel addresses are %s\n",
                   "conmon_channel_update_addresses", type_name(channel),
                   aud_address_list_to_string(channel->addresses.addresses, channel->addresses.count,
                                              text, sizeof text));
}

/* Opens the one or two sockets of a channel and joins the multicast group. The mode, the ports and
   the group must be set first, because open_one and update_memberships read them. */
static aud_error_t initialise_sockets(conmon_channel_t *channel)
{
    uint16_t bind_port = channel->second_port ? channel->second_port : channel->port;
    /* A second socket is opened only for two different nonzero ports. Ports 5000 and 6000 put 6000
       on the main socket and 5000 on the other; with 0 and 6000 there is just the main one. */
    aud_bool_t second = channel->port && channel->second_port && channel->port != channel->second_port;
    aud_error_t result = open_one(channel, &channel->sock, bind_port, "normal");
    if (result == AUD_SUCCESS && second)
        result = open_one(channel, &channel->second_sock, channel->port, "alternate");
    if (result != AUD_SUCCESS) {
        /* Also closes the main socket when only the second one failed. */
        close_channel(channel);
        return result;
    }
    aud_log_printf(set_log(channel->set), AUD_LOG_DEBUG, "%s(%s): finished\n",
                   "conmon_channel_initialise_sockets", type_name(channel));
    update_memberships(channel);
    return AUD_SUCCESS;
}

/* Sets up a channel that receives unicast messages on all networks. Port 0 asks for any free port,
   which conmon_channel_get_port returns afterwards. The two tables are kept as pointers and not
   copied. */
aud_error_t conmon_channel_initialise_remote_unicast(conmon_channel_t *channel, uint16_t port,
                                                     const conmon_status_table_t *subscriptions,
                                                     const conmon_status_table_t *global)
{
    if (!channel)
        return AUD_ERR_INVALIDPARAMETER;
    aud_log_printf(set_log(channel->set), AUD_LOG_DEBUG, "%s (%s): initialising channel as REMOTE_ANYCAST\n",
                   "conmon_channel_initialise_remote_unicast", type_name(channel));
    channel->mode = CONMON_CHANNEL_MODE_REMOTE_ANYCAST;
    channel->port = port;
    channel->subscriptions = subscriptions;
    channel->global = global;
    /* network_of needs the loopback index to recognise messages from the same host, so it is
       fetched before any socket can receive. */
    aud_error_t result = aud_interface_get_loopback(&channel->loopback);
    if (result != AUD_SUCCESS)
        return result;
    result = initialise_sockets(channel);
    if (result != AUD_SUCCESS)
        return result;
    aud_socket_address_t bound;
    result = aud_socket_get_local_address(channel->sock, &bound);
    if (result != AUD_SUCCESS) {
        close_channel(channel);
        return result;
    }
    /* Replaces a requested port of 0 with the real one before update_addresses publishes it. */
    channel->port = aud_socket_address_get_port(&bound);
    update_addresses(channel);
    return AUD_SUCCESS;
}

/* Sets up a channel that receives one multicast group. The group address is in network byte order,
   as update_memberships passes it on unchanged and converts it only for logs. */
aud_error_t conmon_channel_initialise_remote_multicast(conmon_channel_t *channel, uint16_t port,
                                                       uint32_t group)
{
    if (!channel)
        return AUD_ERR_INVALIDPARAMETER;
    aud_log_printf(set_log(channel->set), AUD_LOG_DEBUG, "%s(%s): initialising channel as REMOTE_MULTICAST\n",
                   "conmon_channel_initialise_remote_multicast", type_name(channel));
    channel->mode = CONMON_CHANNEL_MODE_REMOTE_MULTICAST;
    /* Leaves second_port as the only port, so a single socket is opened. */
    channel->port = 0;
    channel->second_port = port;
    aud_socket_address_init(&channel->group, group, port);
    /* Makes conmon_channels_initialise open the transmit sockets, which is why that call must come
       after this one. */
    channel->set->need_tx_multicast = AUD_TRUE;
    return initialise_sockets(channel);
}

void conmon_channels_close_tx_sockets(conmon_channels_t *set)
{
    for (int i = 0; i < CONMON_MAX_NETWORKS; i++) {
        aud_socket_close(&set->tx_sockets[i]);
        /* The multicast interface is a setting of the socket, so it is lost with it and must be
           set again on a new one. */
        set->tx_interface_set[i] = AUD_FALSE;
    }
}

static void update_tx_multicast_sockets(conmon_channels_t *set)
{
    static const char *fn = "conmon_channels_update_tx_multicast_sockets";
    aud_log_t *log = set_log(set);
    aud_log_printf(log, AUD_LOG_INFO, "%s: starting\n", fn);
    for (unsigned i = 0; i < set->server_interfaces->count && i < CONMON_MAX_NETWORKS; i++) {
        const aud_interface_t *intf = &set->interfaces[i];
        /* A network already marked is left alone; conmon_channels_update clears the marks to force
           the setting again. A failed attempt leaves the mark unset, so the next call retries. */
        if (set->tx_interface_set[i]) {
            aud_log_printf(log, AUD_LOG_INFO, "%s: Already set multicast interface for network %d\n",
                           fn, (int)i);
        } else if (intf->address.length && intf->up && aud_socket_is_valid(set->tx_sockets[i])) {
            aud_error_t result = aud_socket_set_multicast_interface(set->tx_sockets[i], intf);
            if (result == AUD_SUCCESS) {
                aud_log_printf(log, AUD_LOG_INFO,
                               "%s: Set multicast interface for tx multicast socket on network %d\n",
                               fn, (int)i);
                set->tx_interface_set[i] = AUD_TRUE;
            } else {
                char text[AUD_ERROR_MESSAGE_SIZE];
                aud_log_printf(log, AUD_LOG_WARNING,
                               "%s: Unable to set multicast interface for tx multicast socket on network %d: %s\n",
                               fn, (int)i, error_text(result, text));
            }
        } else {
            aud_log_printf(log, AUD_LOG_INFO,
                           "%s: Not setting multicast interface for network %d: no address or link down\n",
                           fn, (int)i);
        }
    }
}

/* Opens one transmit socket per network if a multicast channel has asked for them. It can be
   called again: open sockets are kept and only the missing ones are added. */
aud_error_t conmon_channels_initialise(conmon_channels_t *set)
{
    if (!set)
        return AUD_ERR_INVALIDPARAMETER;
    if (!set->need_tx_multicast)
        return AUD_SUCCESS;
    for (unsigned i = 0; i < set->server_interfaces->count && i < CONMON_MAX_NETWORKS; i++) {
        if (aud_socket_is_valid(set->tx_sockets[i]))
            continue;
        aud_error_t result = aud_socket_open_udp(&set->tx_sockets[i], AUD_FAMILY_IPV4);
        if (result != AUD_SUCCESS) {
            char text[AUD_ERROR_MESSAGE_SIZE];
            aud_log_printf(set_log(set), AUD_LOG_ERROR,
                           "%s: Error initialising tx multicast socket on interface %d: %s\n",
                           "conmon_channels_initialise", (int)i, error_text(result, text));
            /* All or nothing: the sockets opened for earlier networks are closed as well. */
            conmon_channels_close_tx_sockets(set);
            return result;
        }
    }
    update_tx_multicast_sockets(set);
    return AUD_SUCCESS;
}

/* To be called after the interface tables have changed. It adjusts transmit interfaces, published
   addresses and memberships, but opens no sockets, so a network added since then gets its transmit
   socket from conmon_channels_initialise. */
aud_error_t conmon_channels_update(conmon_channels_t *set)
{
    if (!set)
        return AUD_ERR_INVALIDPARAMETER;
    /* A network whose interface changed needs its multicast interface set again. */
    for (int i = 0; i < CONMON_MAX_NETWORKS; i++)
        set->tx_interface_set[i] = AUD_FALSE;
    if (set->need_tx_multicast)
        update_tx_multicast_sockets(set);
    for (unsigned t = 0; t < CONMON_NUM_CHANNEL_TYPES; t++) {
        if (set->channels[t]) {
            update_addresses(set->channels[t]);
            update_memberships(set->channels[t]);
        }
    }
    return AUD_SUCCESS;
}

/* Polls the sockets of all channels once without waiting and delivers the messages through the
   handlers. */
aud_error_t conmon_channels_process(conmon_channels_t *set)
{
    if (!set)
        return AUD_ERR_INVALIDPARAMETER;
    for (unsigned t = 0; t < CONMON_NUM_CHANNEL_TYPES; t++) {
        conmon_channel_t *channel = set->channels[t];
        if (!channel)
            continue;
        aud_socket_t socks[2] = {channel->sock, channel->second_sock};
        for (int s = 0; s < 2; s++) {
            if (!aud_socket_is_valid(socks[s]))
                continue;
            /* The limit applies per socket and keeps a busy channel from holding up the others;
               what is left is read in the next pass. */
            for (unsigned n = 0; n < channel->max_per_pass; n++) {
                aud_error_t result = read_one(channel, socks[s]);
                if (result == AUD_ERR_TIMEDOUT)
                    break;
                if (result != AUD_SUCCESS) {
                    char text[AUD_ERROR_MESSAGE_SIZE];
                    aud_log_printf(set_log(set), AUD_LOG_ERROR, "%s(%s): error recving: %s\n",
                                   "conmon_channels_process", type_name(channel),
                                   error_text(result, text));
                    /* A read error ends the whole pass, so the remaining channels wait for the
                       next call. */
                    return result;
                }
            }
        }
    }
    return AUD_SUCCESS;
}
