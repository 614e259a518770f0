/* Conmon messages: the 24-byte head, channel types, and the Dante vendor bodies.
   Every multi-byte field of the head and of the vendor bodies is big-endian. */
#ifndef DANTE_CONMON_MESSAGE_H
#define DANTE_CONMON_MESSAGE_H

#include <stddef.h>
#include <stdint.h>

#include <dante/aud_error.h>
#include <dante/aud_util.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CONMON_MESSAGE_HEAD_SIZE 24
#define CONMON_MESSAGE_MAX_BODY_SIZE 1448
#define CONMON_MESSAGE_MAX_BODY_SIZE_MANAGED 1320
#define CONMON_MESSAGE_MAX_SIZE (CONMON_MESSAGE_HEAD_SIZE + CONMON_MESSAGE_MAX_BODY_SIZE)

#define CONMON_MESSAGE_TYPE_VENDOR_SPECIFIC 0xFFFF

typedef enum conmon_channel_type {
    CONMON_CHANNEL_TYPE_CONTROL = 0,
    CONMON_CHANNEL_TYPE_METERING = 1,
    CONMON_CHANNEL_TYPE_STATUS = 2,
    CONMON_CHANNEL_TYPE_BROADCAST = 3,
    CONMON_CHANNEL_TYPE_LOCAL = 4,
    CONMON_CHANNEL_TYPE_SERIAL = 5,
    CONMON_CHANNEL_TYPE_KEEPALIVE = 6,
    CONMON_CHANNEL_TYPE_VENDOR_BROADCAST = 7,
    CONMON_CHANNEL_TYPE_MONITORING = 8,
    CONMON_NUM_CHANNEL_TYPES = 9
} conmon_channel_type_t;

/* Whose messages a monitoring registration is for. */
typedef enum conmon_channel_direction {
    CONMON_CHANNEL_DIRECTION_TX = 0, /* this device's own messages */
    CONMON_CHANNEL_DIRECTION_RX = 1, /* other devices' messages */
    CONMON_NUM_CHANNEL_DIRECTIONS = 2
} conmon_channel_direction_t;

typedef struct conmon_vendor_id {
    uint8_t data[8];
} conmon_vendor_id_t;

/* The Dante vendor's own identifier, "DanteLib". */
extern const conmon_vendor_id_t CONMON_VENDOR_ID_DANTE;

/* Source record: device identifier and process number (host order). */
typedef dante_id64_process_t conmon_source_t;

typedef struct conmon_message_head {
    uint8_t type[2];
    uint8_t length[2];
    uint8_t seqnum[2];
    uint8_t source_process[2];
    dante_id64_t source_device;
    conmon_vendor_id_t vendor_id;
} conmon_message_head_t;

typedef struct conmon_message_body {
    uint8_t data[CONMON_MESSAGE_MAX_BODY_SIZE];
} conmon_message_body_t;

typedef struct conmon_message {
    conmon_message_head_t head;
    conmon_message_body_t body;
} conmon_message_t;

/* Head. vendor may be null (zero identifier); body may be null when body_size is 0. */
aud_error_t conmon_message_init(conmon_message_t *message, uint16_t type,
                                const conmon_vendor_id_t *vendor, const void *body,
                                uint16_t body_size);
uint16_t conmon_message_get_type(const conmon_message_t *message);
uint16_t conmon_message_get_length(const conmon_message_t *message);
uint16_t conmon_message_get_seqnum(const conmon_message_t *message);
void conmon_message_set_seqnum(conmon_message_t *message, uint16_t seqnum);
void conmon_message_set_source(conmon_message_t *message, const conmon_source_t *source);
/* Total length minus the head; 0 when the length field is shorter than the head. */
uint16_t conmon_message_get_body_size(const conmon_message_t *message);
/* Returns the source process number; fills source when it is not null. */
uint16_t conmon_message_get_source(const conmon_message_t *message, conmon_source_t *source);
const conmon_vendor_id_t *conmon_message_get_vendor_id(const conmon_message_t *message);
aud_bool_t conmon_vendor_id_equals(const conmon_vendor_id_t *a, const conmon_vendor_id_t *b);
/* Null for an unknown type. */
const char *conmon_channel_type_name(conmon_channel_type_t type);

/* Dante vendor bodies. */
#define CONMON_DANTE_BODY_VERSION 0x072A
#define CONMON_DANTE_BODY_HEAD_SIZE 8

#define CONMON_DANTE_OPCODE_INTERFACE_STATUS 0x0011
#define CONMON_DANTE_OPCODE_INTERFACE_QUERY 0x0013
#define CONMON_DANTE_OPCODE_DANTE_INFO 0x0060
#define CONMON_DANTE_OPCODE_DANTE_INFO_QUERY 0x0061
#define CONMON_DANTE_OPCODE_IDENTIFY 0x0063
#define CONMON_DANTE_OPCODE_UPGRADE 0x0075
#define CONMON_DANTE_OPCODE_REBOOT 0x0090
#define CONMON_DANTE_OPCODE_PRODUCT_INFO 0x00C0
#define CONMON_DANTE_OPCODE_PRODUCT_INFO_QUERY 0x00C1
#define CONMON_DANTE_OPCODE_LOCK_QUERY 0x1008
#define CONMON_DANTE_OPCODE_LOCK_STATE 0x1009

void conmon_body_init_request(conmon_message_body_t *body, uint16_t opcode,
                              uint32_t request_value);
uint16_t conmon_body_request_size(void);
/* 0 when the body is shorter than the vendor head. */
uint16_t conmon_body_get_version(const conmon_message_body_t *body, uint16_t body_size);
uint16_t conmon_body_get_opcode(const conmon_message_body_t *body, uint16_t body_size);

void conmon_body_init_interface_query(conmon_message_body_t *body, uint32_t request_value);
uint16_t conmon_body_get_interface_status_size(const conmon_message_body_t *body);

void conmon_body_init_reboot(conmon_message_body_t *body, uint32_t request_value);
uint16_t conmon_body_reboot_size(void);
void conmon_body_reboot_set_mode(conmon_message_body_t *body, uint16_t mode);

/* Space handed out in the variable part of a body. */
typedef struct conmon_body_allocator {
    uint16_t limit;
    uint16_t next;
} conmon_body_allocator_t;

void conmon_body_allocator_init(conmon_body_allocator_t *allocator, uint16_t first_free);
/* offset_field (may be null) receives the big-endian offset of the space, 0 for length 0. */
aud_error_t conmon_body_alloc(conmon_message_body_t *body, conmon_body_allocator_t *allocator,
                              uint16_t alignment_mask, uint16_t length, uint8_t *offset_field,
                              uint8_t **pointer);
aud_error_t conmon_body_add_string(conmon_message_body_t *body,
                                   conmon_body_allocator_t *allocator, const char *text,
                                   uint8_t *offset_field);

#define CONMON_UPGRADE_FLAG_FIRST_ID 2
#define CONMON_UPGRADE_FLAG_SECOND_ID 4
#define CONMON_UPGRADE_FLAG_SOURCE 8
#define CONMON_UPGRADE_FIXED_SIZE 48
#define CONMON_UPGRADE_SOURCE_RECORD_SIZE 24

typedef struct conmon_upgrade_source {
    uint16_t protocol;
    uint16_t port;
    uint32_t address; /* IPv4, network order */
    uint32_t file_length;
    const char *file_name;
} conmon_upgrade_source_t;

void conmon_body_init_upgrade(conmon_message_body_t *body, conmon_body_allocator_t *allocator,
                              uint32_t request_value);
void conmon_body_upgrade_set_ids(conmon_message_body_t *body, const dante_id64_t *first,
                                 const dante_id64_t *second);
aud_error_t conmon_body_upgrade_set_source(conmon_message_body_t *body,
                                           conmon_body_allocator_t *allocator,
                                           const conmon_upgrade_source_t *source);

/* Reply accessors: each reads only within body_size bytes and gives null or 0 when the
   field is not there. */
#define CONMON_INTERFACE_ENTRY_SIZE 28

const uint8_t *conmon_body_get_interface(const conmon_message_body_t *body, uint16_t body_size,
                                         unsigned int index);
const uint8_t *conmon_interface_get_mac_address(const uint8_t *entry);
/* IPv4 address in network order. */
uint32_t conmon_interface_get_address(const uint8_t *entry);

const char *conmon_dante_info_body_get_model_name(const conmon_message_body_t *body,
                                                  uint16_t body_size);
uint32_t conmon_dante_info_body_get_capabilities(const conmon_message_body_t *body,
                                                 uint16_t body_size);
uint16_t conmon_dante_info_body_get_upgrade_type(const conmon_message_body_t *body,
                                                 uint16_t body_size);

const conmon_vendor_id_t *conmon_product_body_get_manufacturer_id(
    const conmon_message_body_t *body, uint16_t body_size);
uint32_t conmon_product_body_get_software_version(const conmon_message_body_t *body,
                                                  uint16_t body_size);
uint32_t conmon_product_body_get_firmware_version(const conmon_message_body_t *body,
                                                  uint16_t body_size);
uint32_t conmon_product_body_get_capabilities(const conmon_message_body_t *body,
                                              uint16_t body_size);
const char *conmon_product_body_get_manufacturer_name(const conmon_message_body_t *body,
                                                      uint16_t body_size);
const char *conmon_product_body_get_model_name(const conmon_message_body_t *body,
                                               uint16_t body_size);
uint32_t conmon_product_body_get_model_version(const conmon_message_body_t *body,
                                               uint16_t body_size);

aud_bool_t conmon_lock_body_get_locked(const conmon_message_body_t *body, uint16_t body_size);

/* Metering bodies: INVALIDDATA for format 0 or above 3 and for levels the body does not hold. */
aud_error_t conmon_metering_body_get_info(const conmon_message_body_t *body, uint16_t body_size,
                                          uint8_t *format, uint16_t *first_count,
                                          uint16_t *second_count);
/* which: 0 first array, 1 second; null when the body is not valid. */
const uint8_t *conmon_metering_body_get_levels(const conmon_message_body_t *body,
                                               uint16_t body_size, unsigned int which);

#ifdef __cplusplus
}
#endif

#endif
