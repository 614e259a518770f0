/* DDP: the binary messages exchanged with the domain manager. Big-endian on the wire. */
#ifndef DANTE_DDP_H
#define DANTE_DDP_H

#include <stddef.h>
#include <stdint.h>

#include "aud_error.h"
#include "aud_util.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DDP_VERSION 1
#define DDP_PROTOCOL 0x1000
#define DDP_KIND_NONE 0
/* Request is 2 and response is 3. The kind is a single byte, both in ddp_packet_set_kind and in
   ddp_addresses. */
#define DDP_KIND_REQUEST 2
#define DDP_KIND_RESPONSE 3
#define DDP_OPTION_DESTINATION 0x40
#define DDP_OPTION_SOURCE 0x41
#define DDP_NODE_DDM 0xFFFFFFFFu

/* The opcodes run in two parallel triples: an SDP opcode is its device counterpart plus 3, so
   cancel is 0x200A for devices and 0x200D for SDP. */
#define DDP_OP_DEVICE_SUBSCRIBE 0x2009
#define DDP_OP_DEVICE_CANCEL 0x200A
#define DDP_OP_DEVICE_NOTIFICATION 0x200B
#define DDP_OP_SDP_SUBSCRIBE 0x200C
#define DDP_OP_SDP_CANCEL 0x200D
#define DDP_OP_SDP_NOTIFICATION 0x200E

/* The buffer belongs to the caller and must outlive the builder. Size and fill level are 16-bit
   although the init functions take a size_t, so a packet cannot count past 65535 bytes. */
typedef struct ddp_packet_builder {
    uint8_t *buffer;
    uint16_t size;
    uint16_t used;
} ddp_packet_builder;

/* Holds raw pointers, not offsets, so the packet builder and its buffer must stay in place until
   the block is finished. */
typedef struct ddp_block_builder {
    ddp_packet_builder *packet;
    uint8_t *head;
    uint8_t *header_body;
    uint8_t *fixed;
} ddp_block_builder;

typedef struct ddp_packet_reader {
    uint16_t length;
    const uint8_t *buffer;
    uint16_t protocol;
} ddp_packet_reader;

/* Keeps a pointer to its packet reader, so that reader must outlive it as well as the bytes.
   Readers own nothing and have no release call. */
typedef struct ddp_block_reader {
    const ddp_packet_reader *packet;
    uint16_t offset;
    uint16_t length;
    uint16_t opcode;
    uint16_t header_length;
    uint16_t fixed_length;
    uint16_t variable_length;
    const uint8_t *block;
    const uint8_t *header_body;
    const uint8_t *fixed;
} ddp_block_reader;

typedef struct ddp_addresses {
    const uint8_t *destination;
    const uint8_t *source;
    uint32_t source_node;
    uint16_t source_endpoint;
    uint32_t destination_node;
    uint16_t destination_endpoint;
    uint16_t endpoint;
    uint8_t kind;
} ddp_addresses;

/* Takes no length, so the caller must already know that two bytes are there. The bytes 0x12 0x34
   give 0x1234 on any host. */
uint16_t ddp_get_u16(const uint8_t *p);
uint32_t ddp_get_u32(const uint8_t *p);
void ddp_put_u16(uint8_t *p, uint16_t v);
void ddp_put_u32(uint8_t *p, uint32_t v);

/* Writing */
aud_error_t ddp_packet_init(ddp_packet_builder *packet, uint8_t *buffer, size_t size);
aud_error_t ddp_packet_begin_with_options(ddp_packet_builder *packet, uint8_t *buffer, size_t size,
                                          uint16_t option_bytes);
aud_error_t ddp_packet_init_with_addresses(ddp_packet_builder *packet, uint8_t *buffer,
                                           size_t size);
/* The request argument is what ddp_packet_read_addresses filled in from the packet being answered. */
aud_error_t ddp_packet_init_reply(ddp_packet_builder *packet, uint8_t *buffer, size_t size,
                                  const ddp_addresses *request);
/* The length is one byte, so a single option carries at most 255 bytes. */
aud_error_t ddp_packet_add_option(ddp_packet_builder *packet, uint8_t type, uint8_t length,
                                  uint8_t **out);
/* The destination pair comes before the source pair, while ddp_addresses lists the source node
   first. The types match, so swapped pairs would compile without complaint. */
aud_error_t ddp_packet_write_addresses(ddp_packet_builder *packet, uint32_t destination_node,
                                       uint16_t destination_endpoint, uint32_t source_node,
                                       uint16_t source_endpoint);
/* Returns a boolean, unlike its neighbours, so the result must not be tested as an error code. */
aud_bool_t ddp_packet_set_kind(ddp_packet_builder *packet, uint8_t kind);
aud_error_t ddp_packet_add_block(ddp_packet_builder *packet, ddp_block_builder *block,
                                 uint16_t opcode, uint16_t header_length);
aud_error_t ddp_packet_add_request_header(ddp_packet_builder *packet, ddp_block_builder *block,
                                          uint16_t opcode, uint16_t request_id);
aud_error_t ddp_packet_add_response_header(ddp_packet_builder *packet, ddp_block_builder *block,
                                           uint16_t opcode, uint16_t request_id);
void ddp_block_set_status(ddp_block_builder *block, uint16_t status);
/* Comes before the variable items whose offset fields lie in the fixed body, since those fields
   need a place in the packet before an offset can be stored. */
aud_error_t ddp_block_alloc_fixed_body(ddp_block_builder *block, uint16_t length);
/* out_offset points at the big-endian u16 that receives the item's block offset. */
aud_error_t ddp_block_alloc(ddp_block_builder *block, uint8_t *out_offset, uint16_t length,
                            uint8_t **out);
aud_error_t ddp_block_alloc_zeroed(ddp_block_builder *block, uint8_t *out_offset, uint16_t length,
                                   uint8_t **out);
aud_error_t ddp_block_add_bytes(ddp_block_builder *block, uint8_t *out_offset, uint16_t length,
                                const void *bytes);
/* The offset stored here is the one a receiver hands to ddp_block_string_at to get the text back. */
aud_error_t ddp_block_add_string(ddp_block_builder *block, uint8_t *out_offset, const char *text);
aud_error_t ddp_u32_body_write(ddp_block_builder *block, uint32_t value);

/* Reading: every offset and length is checked against the bytes the reader was given. */
aud_error_t ddp_packet_reader_init(ddp_packet_reader *reader, const uint8_t *buffer, size_t length);
aud_error_t ddp_packet_reader_init_from_buffer(ddp_packet_reader *reader,
                                               const ddp_packet_builder *packet);
aud_error_t ddp_packet_block_head_at(const ddp_packet_reader *reader, uint16_t offset,
                                     uint16_t *length, uint16_t *opcode);
aud_error_t ddp_packet_next_block_offset(const ddp_packet_reader *reader, uint16_t offset,
                                         uint16_t *next);
aud_error_t ddp_packet_block_at(const ddp_packet_reader *reader, ddp_block_reader *block,
                                uint16_t offset);
/* Start of the walk over a packet: call this once, then ddp_packet_next_block with the same block
   until it gives NOTFOUND. Each step overwrites the block, so take what is needed first; another
   error is not a normal end. */
aud_error_t ddp_packet_first_block(const ddp_packet_reader *reader, ddp_block_reader *block);
/* The block after this one: NOTFOUND at the end of the packet. */
aud_error_t ddp_packet_next_block(const ddp_packet_reader *reader, ddp_block_reader *block);
/* The offset counts from the start of the block, not the packet. The returned pointer is the only
   way to report a failed check, so test it before use, and pass the full size that will be read. */
const uint8_t *ddp_block_item_at(const ddp_block_reader *block, uint16_t offset, uint16_t size);
const char *ddp_block_string_at(const ddp_block_reader *block, uint16_t offset);
aud_error_t ddp_packet_read_addresses(const ddp_packet_reader *reader, ddp_addresses *addresses);
/* Request id and status of the block's header body (0 when it has none). */
uint16_t ddp_block_request_id(const ddp_block_reader *block);
/* A 0 is ambiguous: it may be a stored status of 0 or a block with no header body. */
uint16_t ddp_block_status(const ddp_block_reader *block);

/* Subscription requests */
#define DDP_DEVICE_SUB_ID 1
/* The flags are separate bits and combine: name and filter together give 6. */
#define DDP_DEVICE_SUB_NAME 2
#define DDP_DEVICE_SUB_FILTER 4

/* The device name is a borrowed pointer and must stay valid until the request is written.
   Notifications carry a domain and subscription id too, which lets them be matched to a request. */
typedef struct ddp_subscription_request {
    dante_domain_uuid_t domain_id;
    uint32_t subscription_id;
    uint16_t flags;
    uint16_t filter_value;
    const char *device_name;
    dante_id64_t device_id;
} ddp_subscription_request;

aud_error_t ddp_device_subscription_request_write(ddp_block_builder *block,
                                                  const ddp_subscription_request *request);
aud_error_t ddp_sdp_subscription_request_write(ddp_block_builder *block,
                                               const ddp_subscription_request *request);

/* Notifications */
#define DDP_SERVICE_ROUTING 1
#define DDP_SERVICE_CONMON 2
#define DDP_SERVICE_VIA 4

/* The text data come with an explicit length; use it rather than looking for a terminator. */
typedef struct ddp_service_slot {
    const char *name;
    const uint8_t *txt;
    uint16_t txt_length;
    uint16_t port;
} ddp_service_slot;

/* The two names are arrays inside the record, but the service slots hold pointers. Copying the
   struct therefore does not detach it from the memory behind those slots. */
typedef struct ddp_device_record {
    char name[DANTE_NAME_LENGTH];
    aud_bool_t info_present;
    uint8_t nibble;
    uint32_t node_id;
    uint16_t endpoint;
    char default_name[DANTE_NAME_LENGTH];
    uint8_t first_id[8];
    uint8_t second_id[8];
    uint32_t first_value;
    uint32_t second_value;
    uint32_t service_mask;
    ddp_service_slot routing;
    ddp_service_slot conmon;
    ddp_service_slot via;
} ddp_device_record;

/* Check record_present before using the record. */
typedef struct ddp_device_notification {
    dante_domain_uuid_t domain_id;
    uint32_t subscription_id;
    aud_bool_t final;
    aud_bool_t record_present;
    ddp_device_record record;
} ddp_device_notification;

/* Both texts are pointers, so copy them if they are needed after the received bytes are gone. */
typedef struct ddp_sdp_notification {
    dante_domain_uuid_t domain_id;
    uint32_t subscription_id;
    aud_bool_t final;
    aud_bool_t record_present;
    const char *name;
    const char *sdp;
} ddp_sdp_notification;

aud_error_t ddp_device_record_read(const ddp_block_reader *block, uint16_t offset,
                                   ddp_device_record *record);
aud_error_t ddp_device_notification_read(const ddp_block_reader *block,
                                         ddp_device_notification *notification);
aud_error_t ddp_sdp_notification_read(const ddp_block_reader *block,
                                      ddp_sdp_notification *notification);

/* Domain list */
#define DDP_DOMAIN_LIST_ITEMS 1
#define DDP_DOMAIN_LIST_PARTIAL 2

/* The offsets are raw wire bytes, possibly unaligned: index 3 occupies bytes 6 and 7. Read them
   with ddp_domain_list_item_offset instead of casting. */
typedef struct ddp_domain_list {
    uint16_t flags;
    uint16_t first_id;
    uint16_t last_id;
    uint16_t count;
    const uint8_t *offsets; /* count big-endian u16 offsets */
} ddp_domain_list;

/* Name and description are pointers here, while dcl_domain_record has 128-byte arrays, which hold
   at most 127 characters and the terminator. */
typedef struct ddp_domain_item {
    uint16_t flags;
    dante_domain_uuid_t domain_id;
    const char *name;
    uint16_t short_id;
    uint16_t role;
    uint8_t second[16];
    uint8_t known_mask[4];
    uint8_t value_mask[4];
    const char *description;
    uint16_t sent_flags;
} ddp_domain_item;

aud_error_t ddp_domain_list_read(const ddp_block_reader *block, ddp_domain_list *list);
/* Valid indexes run from 0 to count - 1. The result goes to ddp_domain_item_read with the same
   block the list was read from. */
uint16_t ddp_domain_list_item_offset(const ddp_domain_list *list, uint16_t index);
aud_error_t ddp_domain_item_read(const ddp_block_reader *block, uint16_t offset,
                                 ddp_domain_item *item);

#ifdef __cplusplus
}
#endif

#endif
