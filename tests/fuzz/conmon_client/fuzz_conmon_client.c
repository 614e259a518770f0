/* Datagrams from the local server into a real client: the connect response, events and
   answers to its requests. The input is a list of records: a flag byte, a little-endian
   16-bit length, that many bytes. Flag bit 0 puts the pending connect's sequence number into
   the datagram, bit 1 the last sent one's; bit 2 sends a subscribe and a register first. */
#include <dante/conmon_client.h>
#include <dante/dante_runtime.h>

#include "conmon_client_private.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

/* Builds a new client for each input, starts a connect and hands the input's records straight to
   conmon_client_local_process, so received data never passes through a socket. The callbacks read
   client state back from inside that processing, and the getters at the end read what is left once
   the records are used up. The runtime and the sink port are static and outlive an input; the
   client is deleted at the end, so its state does not carry over. */
static void on_response(conmon_client_t *client, conmon_client_request_id_t id, aud_error_t result)
{
    (void)client;
    (void)id;
    (void)result;
}

static void on_monitoring(conmon_client_t *client, conmon_channel_type_t type,
                          conmon_channel_direction_t direction, const conmon_message_t *message,
                          const conmon_message_body_t *body)
{
    conmon_source_t source;
    (void)type;
    (void)direction;
    (void)body;
    /* The source taken from the message is the key for the name lookup, so it has to be filled in
       first. */
    conmon_message_get_source(message, &source);
    conmon_client_get_device_name(client, &source);
    conmon_message_get_body_size(message);
}

/* Serves three change callbacks and is also called directly after the last record, so the own name
   and text are read even when no event came. */
static void on_event(conmon_client_t *client)
{
    conmon_client_get_own_device_name(client);
    conmon_client_get_own_device_text(client);
}

static void on_subscriptions(conmon_client_t *client, unsigned int n,
                             const conmon_device_status_t *const *changes)
{
    (void)client;
    (void)n;
    (void)changes;
}

/* The server address: a bound loopback socket nobody reads, so sends never fail. */
static uint16_t sink_port(void)
{
    static uint16_t port;
    /* Zero means not bound yet. Binding to port 0 lets the system choose a free port, which
       getsockname then reports; the descriptor stays open so that the port remains taken for later
       inputs. */
    if (!port) {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        struct sockaddr_in a;
        socklen_t len = sizeof a;
        memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, (struct sockaddr *)&a, sizeof a);
        getsockname(fd, (struct sockaddr *)&a, &len);
        port = ntohs(a.sin_port);
    }
    return port;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static dcl_t *dcl;
    /* The 16 spare bytes let a record exceed the protocol's largest message. */
    static uint8_t datagram[CONMON_LOCAL_MAX_MESSAGE_SIZE + 16];
    conmon_client_config_t *config;
    conmon_client_t *client = NULL;
    const conmon_status_table_t *subs;
    unsigned int i;

    if (!dcl && dcl_new(&dcl) != AUD_SUCCESS)
        return 0;
    config = conmon_client_config_new("Tavro-CP CONMON");
    conmon_client_config_enable_metering(config, AUD_TRUE);
    aud_socket_address_init(&config->server_address, htonl(INADDR_LOOPBACK), sink_port());
    if (conmon_client_new(dcl, config, &client) != AUD_SUCCESS) {
        aud_free(config);
        return 0;
    }
    /* The client does not take over the configuration, so it is freed here after success just as
       on the failure path. */
    aud_free(config);
    conmon_client_set_networks_changed_callback(client, on_event);
    conmon_client_set_device_name_changed_callback(client, on_event);
    conmon_client_set_device_text_changed_callback(client, on_event);
    conmon_client_set_subscriptions_changed_callback(client, on_subscriptions);
    /* Connecting before the loop leaves a request pending, whose sequence number flag bit 0 can
       then copy. */
    conmon_client_connect(client, on_response, NULL);

    while (size >= 3) {
        uint8_t flags = data[0];
        /* Bytes 05 2C 01 give flags 5 and n = 0x012C = 300. Fewer than three bytes left over end
           the loop. */
        size_t n = (size_t)data[1] | (size_t)data[2] << 8;
        data += 3;
        size -= 3;
        if (n > size)
            n = size;
        /* The input advances by this reduced n too, so what did not fit in the buffer is read as
           the next record. */
        if (n > sizeof datagram)
            n = sizeof datagram;
        if (flags & 4) {
            conmon_client_register_monitoring_messages(client, on_response, NULL,
                                                       CONMON_CHANNEL_TYPE_STATUS,
                                                       CONMON_CHANNEL_DIRECTION_RX, on_monitoring);
            conmon_client_subscribe(client, on_response, NULL, CONMON_CHANNEL_TYPE_STATUS,
                                    "dev-a");
        }
        memcpy(datagram, data, n);
        /* The number fills bytes 4 and 5, hence at least 6 bytes. Bit 0 wins when both bits are
           set. It is read after the requests above, so flags 6 first sends them and then stamps
           the datagram. */
        if (n >= 6 && (flags & 3)) {
            uint16_t seq = (flags & 1) ? client->local.connect_seqnum : client->local.next_seqnum;
            memcpy(datagram + 4, &seq, 2);
        }
        conmon_client_local_process(&client->local, datagram, n);
        data += n;
        size -= n;
    }

    conmon_client_state(client);
    conmon_client_is_local_ready(client);
    conmon_client_is_remote_ready(client);
    conmon_client_get_server_version(client);
    conmon_client_get_source(client);
    on_event(client);
    subs = conmon_client_get_subscriptions(client);
    for (i = 0; subs && i < aud_array_get_count(subs); ++i)
        conmon_status_table_get_entry(subs, i);
    conmon_client_find_subscription(client, CONMON_CHANNEL_TYPE_STATUS, "dev-a");
    conmon_client_delete(client);
    return 0;
}
