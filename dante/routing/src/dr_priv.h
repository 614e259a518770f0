/* Inner records of the routing client, shared by its source files. */
#ifndef DANTE_DR_PRIV_H
#define DANTE_DR_PRIV_H

#include "dante/arcp.h"
#include "dante/aud_env.h"
#include "dante/aud_util.h"
#include "dante/dcl_domain_core.h"
#include "dante/dr_routing.h"
#include "dante_dnssd.h"

#define DR_DEFAULT_REQUESTS 16
#define DR_DOMAIN_PAYLOAD_LIMIT 1388
/* Sizes the host text of dr_address_entry; with the terminator counted, a stored name has at most
   1008 characters. */
#define DR_HOST_TARGET_SIZE 1009
#define DR_LOOKUP_NAME_SIZE 256
/* Entries of one capability-sized table at most (flow id × interfaces). */
#define DR_TABLE_MAX_ENTRIES 65536u

/* One slot of the request table in dr_devices. The packet is embedded, not pointed to, so a larger
   table costs a whole packet per slot, and a pointer into the packet is good only while the slot
   still belongs to the same request. */
struct dr_request {
    uint32_t in_use;
    uint16_t seq;
    uint16_t ddp_id;
    dr_device_t *device;
    dr_request_fn callback;
    uint32_t code;
    aud_error_t override;
    void *batch;
    arcp_packet_t packet;
};

/* Linked both ways with dr_txflow_record, whose handle field points back at this type. The two
   pointers have to be set and cleared together, or one end is left pointing at freed memory. */
struct dr_flow_handle {
    uint16_t kind;
    uint16_t refs;
    struct dr_txflow_record *record;
};

typedef struct dr_flow_handles {
    uint32_t cursor;
    uint32_t count;
    /* Elements are held by value in one array. If the array is moved to grow it, a pointer to an
       element, such as the handle of a flow record, has to be taken again. */
    struct dr_flow_handle *entries;
} dr_flow_handles_t;

struct dr_devices {
    aud_env_t *env;
    aud_log_t *log;
    dcl_domain_listener *listener;
    aud_event_loop_t *loop;
    /* Domain lookups of devices (device subscriptions by name); null without a DDP endpoint. */
    struct ddp_subscriptions *lookups;
    uint16_t ddp_request_id;
    dr_flow_handles_t handles;
    void *context;
    dr_sockets_changed_fn sockets_changed;
    uint32_t num_requests, requests_in_use, next_request;
    struct dr_request *requests;
    uint16_t seq;
    aud_socket_t sock;
    aud_socket_t unix_sock;
    aud_list_t devices;
    aud_list_t closed;
    aud_interface_t loopback;
    aud_bool_t has_loopback;
    uint32_t deferred_id;
    aud_bool_t processing, sockets_changed_flag;
    /* One receive buffer serves the whole client, so a view parsed over it lasts only until the
       next message is read into it. Anything needed longer must be copied out first. */
    uint8_t rx[ARCP_MAX_MESSAGE];
    aud_socket_address_t rx_source;
};

/* Embedded by value in both channel types, so a format changed in one channel does not reach the
   others. */
typedef struct dr_format {
    uint32_t sample_rate;
    uint16_t words[3];
    dante_encoding_set_t encodings;
} dr_format_t;

struct dr_txchannel {
    uint16_t id, mode, extra;
    char name[DR_NAME_SIZE];
    dr_format_t format;
    dr_device_t *device;
    aud_bool_t stale;
};

struct dr_rxchannel {
    uint16_t id;
    uint16_t caps;
    uint16_t value;
    dr_format_t format;
    char name[DR_NAME_SIZE];
    uint16_t sub_class;
    uint32_t flow_slot;
    char sub_channel[DR_NAME_SIZE], sub_device[DR_NAME_SIZE];
    uint8_t status;
    uint32_t flow_mark;
    /* The interface flags have two places here, while dr_rxflow_record sizes its own by
       DR_DEVICE_MAX_ADDRESSES. An index taken from a flow needs checking against 2 before it is
       used on a channel. */
    uint8_t if_flags[2], raw_mask, raw_flags;
    uint16_t flow_id;
    char subscription[DR_SUBSCRIPTION_SIZE];
    dr_device_t *device;
    aud_bool_t stale;
};

typedef struct dr_label {
    uint16_t id;
    char name[DR_NAME_SIZE];
    uint32_t stale;
    /* A reference to the channel, not a copy: labels must be dropped or pointed elsewhere before
       the channel they name is freed. */
    dr_txchannel_t *channel;
} dr_label_t;

/* Slots and addresses are reached through pointers, unlike in dr_rxflow_record, where the
   addresses are part of the record. Copying this structure therefore copies the references only,
   and both copies then share the same arrays. */
typedef struct dr_txflow_record {
    struct dr_flow_handle *handle;
    dr_device_t *device;
    uint16_t id, flags, num_slots, if_capacity, transport;
    uint64_t t_value64;
    uint32_t t_address, t_value32;
    char name[DR_NAME_SIZE], name2[DR_NAME_SIZE], name3[DR_NAME_SIZE];
    uint32_t value1;
    uint16_t value2, ext_value16;
    uint32_t ext_value32;
    dr_txchannel_t **slots;
    dr_address_t *addresses;
} dr_txflow_record_t;

typedef struct dr_rxflow_record {
    uint16_t id, flags;
    uint32_t status;
    uint32_t value1;
    uint16_t value2;
    uint32_t value4;
    uint16_t transport;
    uint64_t t_value64;
    uint32_t t_address, t_value32;
    uint16_t num_slots;
    /* One flat block with the bitmaps back to back: with bitmaps of 16 bytes, the one for slot 3
       starts at byte 48. The stride is the bitmap size, so it has to be the same for writing and
       reading. */
    uint8_t *bitmaps; /* max slots × bitmap bytes */
    uint16_t *members;
    uint16_t num_interfaces;
    dr_address_t addresses[DR_DEVICE_MAX_ADDRESSES];
    uint8_t if_flags[DR_DEVICE_MAX_ADDRESSES];
    uint16_t value3;
} dr_rxflow_record_t;

typedef struct dr_flow_list {
    uint16_t max_slots;
    size_t capacity, count;
    /* Untyped because the device uses the same list type for txflows and rxflows. Nothing in the
       list tells which record type it holds, so the cast has to follow from the list that was
       picked. */
    void **records;
} dr_flow_list_t;

/* The three values are separate bits and can be set together: known and querying give 1 | 4 = 5.
   Test them with a mask, since a comparison for equality fails as soon as a second bit is set. */
#define DR_ADDR_KNOWN 1
#define DR_ADDR_RESOLVING 2
#define DR_ADDR_QUERYING 4

typedef struct dr_address_entry {
    dr_device_t *device;
    uint32_t flags;
    uint32_t ifindex;
    /* A DNS-SD operation runs until its reference is given to DNSServiceRefDeallocate. That call
       also closes the socket underneath, so the socket has to leave the event loop before it. */
    DNSServiceRef ref;
    aud_socket_t sock;
    char host[DR_HOST_TARGET_SIZE];
    /* Byte orders are mixed in this record: ports are in host order, the address is not. A port
       taken from the network needs ntohs; 4440 (0x1158) left unswapped on a little-endian host
       reads as 22545 (0x5811). */
    uint16_t target_port; /* host order */
    uint32_t address;     /* network order */
    uint16_t port;        /* host order */
} dr_address_entry_t;

struct dr_device {
    dr_devices_t *devices;
    aud_env_t *env;
    /* The device has a single list node, so it can be on one list at a time. It must be taken off
       the devices list before it is put on the closed one. */
    aud_list_node_t node;
    aud_bool_t via_domain;
    uint32_t domain_node;
    uint16_t domain_endpoint;
    uint32_t lookup_id;
    dr_device_changed_fn changed;
    void *context;
    unsigned num_addresses;
    dr_address_entry_t addrs[DR_DEVICE_MAX_ADDRESSES];
    aud_error_t resolve_error;
    uint32_t deferred_id;
    dr_device_state_t state;
    aud_bool_t stale[DR_DEVICE_COMPONENT_COUNT];
    aud_bool_t safe_mode;
    uint8_t router_major, router_minor;
    uint16_t router_patch;
    uint16_t arcp_version;
    char lookup_name[DR_LOOKUP_NAME_SIZE];
    char default_name[DR_NAME_SIZE], name[DR_NAME_SIZE], name2[DR_NAME_SIZE];
    uint32_t status_flags;
    dr_device_capabilities_t caps;
    aud_bool_t have_caps;
    dr_txchannel_t *tx;
    dr_rxchannel_t *rx;
    dr_txchannel_t **tx_ptrs;
    dr_rxchannel_t **rx_ptrs;
    dr_label_t *labels;
    dr_flow_list_t *txflows, *rxflows;
    uint16_t *table36;
    uint32_t *tables38[6];
    uint32_t avail_a, avail_b;
    dr_device_properties_t props;
    aud_bool_t dispatching;
    uint32_t changes;
    uint32_t query_flags;
    aud_error_t error;
    char error_text[DR_ERROR_TEXT_SIZE];
};

/* Separate bits, so both can be set at once as 1 | 2 = 3, and clearing one must leave the other
   alone. */
#define DR_QUERY_PROP_AVAIL 1
#define DR_QUERY_NAMES 2

/* Client */
aud_error_t dr_devices_send(dr_device_t *device, dr_request_id_t id);
/* Fresh head of opcode in the request's packet at the device's version. */
arcp_packet_t *dr_request_begin(dr_device_t *device, dr_request_id_t id, uint16_t opcode);
void dr_devices_release_device(dr_devices_t *devices, dr_device_t *device);
/* Request slots keep a plain pointer to their device, so the slots of a device have to be cleared
   before its record is freed. */
void dr_devices_clear_device_requests(dr_devices_t *devices, dr_device_t *device);
/* New slot, bare request sent; the slot is cancelled on a send error. */
aud_error_t dr_device_start_request(dr_device_t *device, dr_request_fn cb, dr_request_id_t *out,
                                    arcp_packet_t **packet, uint16_t opcode);
aud_error_t dr_device_send_new(dr_device_t *device, dr_request_id_t id);
void dr_complete(dr_device_t *device, dr_request_id_t id, aud_error_t result);

/* Device */
const char *dr_device_log_name(const dr_device_t *device);
void dr_device_set_state(dr_device_t *device, dr_device_state_t state, aud_error_t error,
                         const char *text);
void dr_device_report(dr_device_t *device, uint32_t changes);
void dr_device_dispatch(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v);
/* Domain lookup of a device in a managed domain (device subscription by its lookup name). */
aud_error_t dr_device_start_domain_lookup(dr_device_t *device);
void dr_device_cancel_domain_lookup(dr_device_t *device);
aud_error_t dr_device_handle_domain_response(dr_device_t *device, dr_request_id_t id,
                                             const arcp_view_t *v);
aud_error_t dr_devices_process_domain_message(dr_devices_t *d, const void *data, size_t size);
void dr_devices_process_domain_error(dr_devices_t *d, uint16_t request_id, uint16_t status);
/* 1 when every byte of the id is this value. */
int dr_uuid_is_all(const dante_domain_uuid_t *id, uint8_t byte);
/* The DDP transport status of the domain manager as an error. */
aud_error_t dr_domain_status_error(uint16_t status);
void dr_device_delete(dr_device_t *device);
void dr_device_free_channels(dr_device_t *device);

/* Channels */
aud_error_t dr_channels_create(dr_device_t *device);
void dr_format_read(const arcp_view_t *v, uint16_t offset, unsigned lower, dr_format_t *format);
void dr_handle_txchannels(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v);
void dr_handle_txchannel_extra(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v);
void dr_handle_rxchannels(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v);
void dr_handle_txlabels(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v);
void dr_handle_set_txlabel(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v);
aud_error_t dr_update_channels(dr_device_t *device, dr_device_component_t component,
                               dr_request_fn cb, dr_request_id_t *out);

/* Flows */
aud_error_t dr_flows_create(dr_device_t *device);
void dr_flows_free(dr_device_t *device);
aud_error_t dr_update_flows(dr_device_t *device, dr_device_component_t component,
                            dr_request_fn cb, dr_request_id_t *out);
void dr_handle_txflows(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v);
void dr_handle_rxflows(dr_device_t *device, dr_request_id_t id, const arcp_view_t *v);
void dr_flow_handles_free(dr_flow_handles_t *handles);

#endif
