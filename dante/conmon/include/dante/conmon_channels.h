/* Conmon channel sockets: metering by unicast, serial and vendor broadcast by multicast. */
#ifndef DANTE_CONMON_CHANNELS_H
#define DANTE_CONMON_CHANNELS_H

#include <stdint.h>

#include <dante/aud_env.h>
#include <dante/aud_error.h>
#include <dante/aud_interface.h>
#include <dante/conmon_client.h>
#include <dante/conmon_message.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One interface as the local server reports it; the other words are kept as they came. */
#define CONMON_SERVER_INTERFACE_RAW_SIZE 88

typedef struct conmon_server_interface {
    uint32_t index;
    uint32_t address; /* IPv4, network order */
    uint16_t raw_size;
    uint8_t raw[CONMON_SERVER_INTERFACE_RAW_SIZE];
} conmon_server_interface_t;

typedef struct conmon_server_interfaces {
    uint16_t count;
    conmon_server_interface_t entries[CONMON_MAX_NETWORKS];
} conmon_server_interfaces_t;

typedef enum conmon_channel_mode {
    CONMON_CHANNEL_MODE_NONE = 0,
    CONMON_CHANNEL_MODE_REMOTE_ANYCAST = 3,
    CONMON_CHANNEL_MODE_REMOTE_MULTICAST = 4
} conmon_channel_mode_t;

#define CONMON_CHANNEL_MAX_MESSAGE_SIZE 1472
#define CONMON_CHANNEL_HISTORY_SIZE 32
#define CONMON_CHANNEL_DEFAULT_MAX_PER_PASS 32
#define CONMON_SERIAL_GROUP 0xE00000E8u /* 224.0.0.232, host order */
#define CONMON_SERIAL_PORT 8705
#define CONMON_VENDOR_BROADCAST_PORT 8707

typedef struct conmon_channels conmon_channels_t;
typedef struct conmon_channel conmon_channel_t;

/* A valid, new message of the channel; length is the datagram's size. */
typedef void conmon_channel_message_fn(conmon_channel_t *channel, conmon_channel_type_t type,
                                       const conmon_message_t *message, uint16_t length,
                                       void *context);

/* interfaces points to CONMON_MAX_NETWORKS records the owner keeps up to date. */
conmon_channels_t *conmon_channels_new(aud_env_t *env, const aud_interface_t *interfaces,
                                       const conmon_server_interfaces_t *server_interfaces,
                                       uint32_t type_mask, aud_bool_t multicast_loopback);
void conmon_channels_delete(conmon_channels_t *channels);
conmon_channel_t *conmon_channels_get(conmon_channels_t *channels, conmon_channel_type_t type);
void conmon_channels_set_enabled(conmon_channels_t *channels, conmon_channel_type_t type,
                                 aud_bool_t on);
void conmon_channels_set_own_source(conmon_channels_t *channels, const conmon_source_t *source);
void conmon_channels_set_adhoc(conmon_channels_t *channels, aud_bool_t on);

aud_error_t conmon_channel_initialise_remote_unicast(conmon_channel_t *channel, uint16_t port,
                                                     const conmon_status_table_t *subscriptions,
                                                     const conmon_status_table_t *global);
/* group in network order. */
aud_error_t conmon_channel_initialise_remote_multicast(conmon_channel_t *channel, uint16_t port,
                                                       uint32_t group);
void conmon_channel_set_max_per_pass(conmon_channel_t *channel, unsigned int count);
void conmon_channel_set_handler(conmon_channel_t *channel, conmon_channel_message_fn *handler,
                                void *context);
uint16_t conmon_channel_get_port(const conmon_channel_t *channel);
const conmon_address_list_t *conmon_channel_get_addresses(const conmon_channel_t *channel);
aud_bool_t conmon_channel_is_enabled(const conmon_channel_t *channel);

aud_error_t conmon_channels_initialise(conmon_channels_t *channels);
aud_error_t conmon_channels_update(conmon_channels_t *channels);
aud_error_t conmon_channels_process(conmon_channels_t *channels);
void conmon_channels_close_tx_sockets(conmon_channels_t *channels);

/* One received datagram, as the read handler sees it: checks, de-duplication, handler.
   now is the arrival time. */
void conmon_channel_handle_datagram(conmon_channel_t *channel, const uint8_t *data, size_t size,
                                    const aud_msginfo_t *info, const aud_time_t *now);

#ifdef __cplusplus
}
#endif

#endif
