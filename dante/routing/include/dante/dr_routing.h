/* Routing client: routed devices, their channels, labels, subscriptions and flows. */
#ifndef DANTE_DR_ROUTING_H
#define DANTE_DR_ROUTING_H

#include <stddef.h>
#include <stdint.h>

#include "dante/aud_error.h"
#include "dante/aud_interface.h"
#include "dante/aud_socket.h"
#include "dante/dante_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Routing error codes, beyond the library's own. */
enum {
    /* These numbers overlap the dgcp2 message types: 0x100 is also DGCP2_TYPE_INVALID_API and
       0x101 is DGCP2_TYPE_INVALID_DATA. A message type must go through dgcp2_status_to_error
       before it is handled as an aud_error_t. */
    DR_ERR_INVALID_HANDLE = 0x100,
    DR_ERR_NO_MORE_HANDLES = 0x101,
    DR_ERR_CAPABILITIES_CHANGED = 0x140,
    DR_ERR_LABEL_CANONICAL_THIS = 0x150,
    DR_ERR_LABEL_CANONICAL_OTHER = 0x151,
    DR_ERR_LABEL_ON_OTHER = 0x152,
    DR_ERR_LABEL_MISSING = 0x153
};
/* Text of a routing code (0x100..), else the library's description; null when unknown. */
const char *dr_error_message(aud_error_t code);

/* Name fields hold up to 32 characters and their terminator. */
#define DR_NAME_LENGTH 32
/* 33 bytes. Size buffers with this one and check text lengths against DR_NAME_LENGTH; mixing them
   up loses either the last character or the terminator. */
#define DR_NAME_SIZE (DR_NAME_LENGTH + 1)
/* 66 bytes: two names of 32 characters leave two bytes, enough for one separator and the
   terminator. */
#define DR_SUBSCRIPTION_SIZE (2 * DR_NAME_LENGTH + 2)
#define DR_ERROR_TEXT_SIZE 128
#define DR_ARCP_PORT 4440

typedef struct dr_devices dr_devices_t;
typedef struct dr_device dr_device_t;
typedef struct dr_txchannel dr_txchannel_t;
typedef struct dr_rxchannel dr_rxchannel_t;
/* The typedef hides a pointer to an incomplete structure, so callers can store and compare an id
   but not look inside. Writing const in front of it makes the pointer constant, not what it points
   to. */
typedef struct dr_request *dr_request_id_t;
/* A counted reference, not a plain value: copying the variable does not add a reference, so each
   handle obtained is given back once with dr_txflow_release. */
typedef struct dr_flow_handle *dr_txflow_t;

/* Carries no user pointer. State for the callback hangs on the device, through
   dr_device_get_context, or is looked up by the request id. */
typedef void (*dr_request_fn)(dr_device_t *device, dr_request_id_t id, aud_error_t result);
/* The second argument is a mask of DR_DEVICE_CHANGE_ bits, so 0x003 reports transmit and receive
   channels in one call. */
typedef void (*dr_device_changed_fn)(dr_device_t *device, uint32_t changes);
/* A program that polls the sockets itself should fetch the descriptor again here with
   dr_devices_get_socket, and cope with -1 for a closed socket. */
typedef void (*dr_sockets_changed_fn)(dr_devices_t *devices);

/* The numeric order matters to anyone comparing states: error (1) sits below resolving (2), so a
   test for at least DR_DEVICE_STATE_RESOLVED accepts 3 to 5 and leaves out both unknown and error. */
typedef enum dr_device_state {
    DR_DEVICE_STATE_UNKNOWN = 0,
    DR_DEVICE_STATE_ERROR = 1,
    DR_DEVICE_STATE_RESOLVING = 2,
    DR_DEVICE_STATE_RESOLVED = 3,
    DR_DEVICE_STATE_QUERYING = 4,
    DR_DEVICE_STATE_ACTIVE = 5
} dr_device_state_t;

/* The values double as bit positions: 1 << component gives the matching change bit, for example
   transmit flows, 1 << 3 = 0x008. Reordering the entries means renumbering the first six
   DR_DEVICE_CHANGE_ bits too. */
typedef enum dr_device_component {
    DR_DEVICE_COMPONENT_TXCHANNELS = 0,
    DR_DEVICE_COMPONENT_RXCHANNELS = 1,
    DR_DEVICE_COMPONENT_TXLABELS = 2,
    DR_DEVICE_COMPONENT_TXFLOWS = 3,
    DR_DEVICE_COMPONENT_RXFLOWS = 4,
    DR_DEVICE_COMPONENT_PROPERTIES = 5,
    /* Number of components, for array sizes and loop limits; it is not itself a component to pass
       to dr_device_update. */
    DR_DEVICE_COMPONENT_COUNT = 6
} dr_device_component_t;

/* Change bits. */
#define DR_DEVICE_CHANGE_TXCHANNELS 0x001
#define DR_DEVICE_CHANGE_RXCHANNELS 0x002
#define DR_DEVICE_CHANGE_TXLABELS 0x004
#define DR_DEVICE_CHANGE_TXFLOWS 0x008
#define DR_DEVICE_CHANGE_RXFLOWS 0x010
#define DR_DEVICE_CHANGE_PROPERTIES 0x020
/* From here on the bits have no component behind them. This one equals 1 <<
   DR_DEVICE_COMPONENT_COUNT, so a seventh component would collide with it unless these bits move
   up. */
#define DR_DEVICE_CHANGE_NAMES 0x040
#define DR_DEVICE_CHANGE_STATE 0x080
#define DR_DEVICE_CHANGE_STALE 0x100
#define DR_DEVICE_CHANGE_STATUS_FLAGS 0x200
#define DR_DEVICE_CHANGE_ADDRESSES 0x400

const char *dr_device_state_to_string(dr_device_state_t state);
const char *dr_device_component_to_string(dr_device_component_t component);

/* Client */
aud_error_t dr_devices_new(dcl_t *dcl, dr_devices_t **devices);
/* Takes the environment and domain core directly, for a caller that has no dcl_t at hand. */
aud_error_t dr_devices_new_common(aud_env_t *env, dcl_domain_core *core, dr_devices_t **devices);
aud_error_t dr_devices_delete(dr_devices_t *devices);
aud_error_t dr_devices_set_num_requests(dr_devices_t *devices, uint32_t count);
aud_error_t dr_devices_set_num_handles(dr_devices_t *devices, uint32_t count);
void dr_devices_set_context(dr_devices_t *devices, void *context);
void *dr_devices_get_context(const dr_devices_t *devices);
void dr_devices_set_sockets_changed_callback(dr_devices_t *devices, dr_sockets_changed_fn fn);
/* The ARCP socket (-1 when closed). */
aud_socket_t dr_devices_get_socket(const dr_devices_t *devices);

/* Request slots */
aud_error_t dr_devices_allocate_request(dr_devices_t *devices, dr_device_t *device,
                                        dr_request_fn callback, dr_request_id_t *id);
/* Fill the packet with the builders in arcp.c. arcp_write_head must come first, because the list
   and append functions that follow take the current end of the message from the packet's own
   length field. */
struct arcp_packet *dr_devices_get_request_packet(dr_devices_t *devices, dr_request_id_t id);
uint32_t dr_devices_get_request_code(dr_devices_t *devices, dr_request_id_t id);
aud_error_t dr_devices_set_request_code(dr_devices_t *devices, dr_request_id_t id, uint32_t code);
aud_error_t dr_devices_set_request_result(dr_devices_t *devices, dr_request_id_t id,
                                          aud_error_t result);
void *dr_devices_get_batch_data(dr_devices_t *devices, dr_request_id_t id);
aud_error_t dr_devices_cancel_request(dr_devices_t *devices, dr_request_id_t id);
aud_error_t dr_devices_complete_request(dr_devices_t *devices, dr_request_id_t id,
                                        aud_error_t result);
aud_error_t dr_device_cancel_request(dr_device_t *device, dr_request_id_t id);
uint32_t dr_devices_num_requests_in_use(const dr_devices_t *devices);

/* Receiving: the socket's read handler, and one datagram handed in with its source. */
aud_error_t dr_devices_read_dcl_socket(dr_devices_t *devices);
/* For a datagram the caller has already received. The bytes are taken as const, and the sender's
   address has to come along because the data alone does not tell where it came from. */
aud_error_t dr_devices_process_socket_message(dr_devices_t *devices, const void *data,
                                              size_t size, const aud_socket_address_t *source);

/* Devices */
#define DR_DEVICE_CONFIG_ADDRESSES 1
/* A flag bit that can be combined with DR_DEVICE_CONFIG_ADDRESSES, giving 3.
   DR_DEVICE_MAX_ADDRESSES below has the same number but is an array size, not a flag. */
#define DR_DEVICE_CONFIG_PER_INTERFACE 2
#define DR_DEVICE_MAX_ADDRESSES 2

typedef struct dr_address {
    uint32_t address; /* IPv4, network order */
    uint16_t port;
} dr_address_t;

/* The name and interface array are borrowed pointers, while the addresses sit inside the
   structure. Clear the whole structure before filling it, so that unused flags, counts and
   pointers are zero. */
typedef struct dr_device_open_config {
    const char *name;
    /* At most DR_DEVICE_MAX_ADDRESSES, the size of the addresses array. The interfaces have their
       own count in num_interfaces. */
    uint32_t num_addresses;
    uint32_t flags;
    const aud_interface_t *interfaces;
    size_t num_interfaces;
    dr_address_t addresses[DR_DEVICE_MAX_ADDRESSES];
} dr_device_open_config_t;

aud_error_t dr_device_open(dr_devices_t *devices, const char *name, dr_device_t **device);
aud_error_t dr_device_open_with_config(dr_devices_t *devices, const dr_device_open_config_t *config,
                                       dr_device_t **device);
/* This header has no release call for channels, so dr_txchannel_t and dr_rxchannel_t pointers are
   borrowed from the device and must not be used once it is closed. */
void dr_device_close(dr_device_t *device);
dr_device_state_t dr_device_get_state(const dr_device_t *device);
aud_error_t dr_device_get_error(const dr_device_t *device, const char **text);
void dr_device_set_changed_callback(dr_device_t *device, dr_device_changed_fn fn);
void dr_device_set_context(dr_device_t *device, void *context);
void *dr_device_get_context(const dr_device_t *device);
/* An array of DR_DEVICE_MAX_ADDRESSES entries has room for as many addresses as a device can be
   opened with. */
aud_error_t dr_device_get_address(const dr_device_t *device, unsigned *count, dr_address_t *addresses);
aud_error_t dr_device_query_capabilities(dr_device_t *device, dr_request_fn callback,
                                         dr_request_id_t *id);
aud_error_t dr_device_get_status_flags(const dr_device_t *device, uint32_t *flags);
uint32_t dr_device_get_rx_latency(const dr_device_t *device);
/* Name texts: null when not known. */
const char *dr_device_get_name(const dr_device_t *device);
const char *dr_device_get_default_name(const dr_device_t *device);
uint16_t dr_device_get_arcp_version(const dr_device_t *device);
aud_bool_t dr_device_is_safe_mode(const dr_device_t *device);

typedef struct dr_device_capabilities {
    uint32_t capability_word;
    uint16_t num_interfaces;
    uint16_t num_txchannels;
    uint16_t num_rxchannels;
    uint16_t max_txflow_slots;
    uint16_t max_rxflow_slots;
    uint16_t max_txflow_id;
    uint16_t max_rxflow_id;
    uint16_t num_txlabels;
    uint32_t device_flags;
    uint16_t value36;
    uint16_t mask38;
} dr_device_capabilities_t;
aud_error_t dr_device_get_capabilities(const dr_device_t *device, dr_device_capabilities_t *caps);

typedef struct dr_device_properties {
    /* Nanoseconds in 32 bits, as in the other _ns fields, so the largest value is about 4.29
       seconds. Widen to 64 bits before adding or scaling them. */
    uint32_t tx_static_latency_ns, tx_error_latency_ns;
    uint16_t tx_fpp;
    uint32_t rx_latency_ns, rx_latency_max_ns, rx_latency_min_ns, rx_latency_network_ns;
    uint16_t rx_fpp, rx_fpp_min, rx_flow_default_slots;
    /* Room for 16 characters and the terminator, shorter than the DR_NAME_SIZE used for labels. */
    char clock_subdomain_name[17];
    uint32_t prop_00f0, prop_0022, prop_0201, prop_8060;
    uint16_t prop_0063;
    uint16_t rxflow_value1, rxflow_value2;
} dr_device_properties_t;
aud_error_t dr_device_get_properties(const dr_device_t *device, dr_device_properties_t *props);
void dr_device_get_prop_avail(const dr_device_t *device, uint32_t *mask_a, uint32_t *mask_b);

/* Hands back the address of an array of channel pointers, so the caller passes a dr_txchannel_t **
   variable by address and copies no channels. */
aud_error_t dr_device_get_txchannels(dr_device_t *device, uint16_t *count, dr_txchannel_t ***channels);
aud_error_t dr_device_get_rxchannels(dr_device_t *device, uint16_t *count, dr_rxchannel_t ***channels);
aud_bool_t dr_device_is_component_stale(const dr_device_t *device, dr_device_component_t component);
void dr_device_mark_component_stale(dr_device_t *device, dr_device_component_t component);
/* The outcome reaches the callback as its result argument, separate from the error returned here,
   so both need handling. One call covers one component. */
aud_error_t dr_device_update(dr_device_t *device, dr_device_component_t component,
                             dr_request_fn callback, dr_request_id_t *id);

/* Channels (ids 1-based) */
dr_txchannel_t *dr_device_txchannel_with_id(dr_device_t *device, uint16_t id);
dr_txchannel_t *dr_device_active_txchannel_with_id(dr_device_t *device, uint16_t id);
/* Takes a position in the list, not an id. Ids start at 1, so the two must not be swapped; use
   dr_device_rxchannel_with_id for an id. */
dr_rxchannel_t *dr_device_rxchannel_at_index(dr_device_t *device, uint16_t index);
dr_rxchannel_t *dr_device_rxchannel_with_id(dr_device_t *device, uint16_t id);

uint16_t dr_txchannel_get_id(const dr_txchannel_t *channel);
const char *dr_txchannel_get_name(const dr_txchannel_t *channel);
uint32_t dr_txchannel_get_sample_rate(const dr_txchannel_t *channel);
uint16_t dr_txchannel_get_mode(const dr_txchannel_t *channel);
uint16_t dr_txchannel_get_extra_value(const dr_txchannel_t *channel);
aud_bool_t dr_txchannel_is_stale(const dr_txchannel_t *channel);

/* The name is stored in the entry itself, so its text lasts as long as the caller's copy. The
   channel pointer still refers to an object of the device. */
typedef struct dr_txlabel {
    dr_txchannel_t *channel;
    uint16_t id;
    char name[DR_NAME_SIZE];
} dr_txlabel_t;
aud_error_t dr_txchannel_get_labels(const dr_txchannel_t *channel, uint16_t *count, dr_txlabel_t *labels);

#define DR_LABEL_FLAG_MOVE 1
aud_error_t dr_txchannel_add_label(dr_txchannel_t *channel, dr_request_fn callback,
                                   dr_request_id_t *id, const char *name, uint32_t flags);
aud_error_t dr_txchannel_remove_label(dr_txchannel_t *channel, dr_request_fn callback,
                                      dr_request_id_t *id, const char *name);
aud_error_t dr_txchannel_replace_label(dr_txchannel_t *channel, dr_request_fn callback,
                                       dr_request_id_t *id, const char *old_name,
                                       const char *new_name, uint32_t flags);

uint16_t dr_rxchannel_get_id(const dr_rxchannel_t *channel);
const char *dr_rxchannel_get_name(const dr_rxchannel_t *channel);
uint32_t dr_rxchannel_get_sample_rate(const dr_rxchannel_t *channel);
uint8_t dr_rxchannel_get_status(const dr_rxchannel_t *channel);
const char *dr_rxchannel_get_subscription_channel(const dr_rxchannel_t *channel);
const char *dr_rxchannel_get_subscription_device(const dr_rxchannel_t *channel);
const char *dr_rxchannel_get_subscription(const dr_rxchannel_t *channel);
uint32_t dr_rxchannel_get_flow_slot(const dr_rxchannel_t *channel);
aud_bool_t dr_rxchannel_is_stale(const dr_rxchannel_t *channel);
aud_error_t dr_rxchannel_set_name(dr_rxchannel_t *channel, dr_request_fn callback,
                                  dr_request_id_t *id, const char *name);
/* Without a channel name: unsubscribe. */
aud_error_t dr_rxchannel_subscribe(dr_rxchannel_t *channel, dr_request_fn callback,
                                   dr_request_id_t *id, const char *tx_device, const char *tx_channel);

/* 1 to 32 characters, none of '.', '=', '@'. */
aud_bool_t dr_name_is_valid(const char *name);

/* Flows */
uint16_t dr_device_get_num_txflows(const dr_device_t *device);
/* The index is a position, limited by dr_device_get_num_txflows, and not the flow's own id, which
   dr_txflow_get_id gives. The handle is paired with dr_txflow_release. */
aud_error_t dr_device_get_txflow(dr_device_t *device, uint16_t index, dr_txflow_t *flow);
aud_error_t dr_txflow_get_num_slots(dr_txflow_t flow, uint16_t *count);
aud_error_t dr_txflow_get_slot_channel(dr_txflow_t flow, uint16_t slot, dr_txchannel_t **channel);
aud_error_t dr_txflow_get_id(dr_txflow_t flow, uint16_t *id);
aud_error_t dr_txflow_get_name(dr_txflow_t flow, const char **name);
aud_error_t dr_txflow_get_address(dr_txflow_t flow, uint16_t interface_index, dr_address_t *address);
/* Drops one reference; an entry whose flow is gone is freed at zero. */
aud_error_t dr_txflow_release(dr_txflow_t flow);

/* A snapshot filled into the caller's memory. Unlike a dr_txflow_t it holds no reference, so there
   is nothing to release. */
typedef struct dr_rxflow_info {
    uint16_t id;
    uint16_t flags;
    uint32_t status;
    uint16_t transport;
    uint16_t num_slots;
    /* Limit any walk over addresses to DR_DEVICE_MAX_ADDRESSES as well as to this count, since the
       array has just two places. */
    uint16_t num_interfaces;
    dr_address_t addresses[DR_DEVICE_MAX_ADDRESSES];
} dr_rxflow_info_t;
uint16_t dr_device_get_num_rxflows(const dr_device_t *device);
aud_error_t dr_device_get_rxflow_info(const dr_device_t *device, uint16_t index, dr_rxflow_info_t *info);
/* Whether receive channel id is carried in slot (0-based) of receive flow index. */
aud_bool_t dr_device_rxflow_slot_has_channel(const dr_device_t *device, uint16_t index,
                                             uint16_t slot, uint16_t rx_id);

#ifdef __cplusplus
}
#endif

#endif
