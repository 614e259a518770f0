/* Configuration-management client: which interfaces the local configuration service uses. */
#ifndef DANTE_CMM_CLIENT_H
#define DANTE_CMM_CLIENT_H

#include <stdint.h>
#include <uchar.h>

#include "dante/aud_error.h"
#include "dante/dante_runtime.h"
#include "dgcp2.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CMM_DEFAULT_PORT 8850
#define CMM_PROTOCOL 0x1001

/* Register and unregister carry the same values as DGCP2_OPCODE_REGISTER and
   DGCP2_OPCODE_UNREGISTER, so the two sets must stay in step. Zero is taken as well: dgcp2 uses it
   for keepalives. */
#define CMM_OPCODE_REGISTER 0x0001
#define CMM_OPCODE_UNREGISTER 0x0002
#define CMM_OPCODE_OPTIONS 0x0100
#define CMM_OPCODE_STATE 0x0101
#define CMM_OPCODE_SET_CONFIG 0x0110

/* Counted in char16_t units, not bytes, so the name array takes 128 bytes. Passed as the capacity
   to dgcp2_body_read_wstring, it allows 63 units and the terminator. */
#define CMM_INTERFACE_NAME_LENGTH 64
#define CMM_MAX_OPTIONS 16
#define CMM_MAX_CONFIG_INTERFACES 2
#define CMM_DEVICE_NAME_LENGTH 32
#define CMM_PROCESS_NAME_LENGTH 64
#define CMM_MAX_PROCESSES 16

/* Change bits of the event callback. */
#define CMM_CHANGE_REQUEST 0x01
/* Each change has its own bit, so one callback can report several: 0x12 means connection and state
   together. Test with a mask, not with equality. */
#define CMM_CHANGE_CONNECTION 0x02
#define CMM_CHANGE_PROCESS 0x04
#define CMM_CHANGE_OPTIONS 0x08
#define CMM_CHANGE_STATE 0x10

/* Connection states. */
#define CMM_CONNECTION_NONE 0
/* The values 0 to 2 match the dgcp2 states disconnected, connecting and connected. The dgcp2 state
   3, disconnecting, has no counterpart here. */
#define CMM_CONNECTION_CONNECTING 1
#define CMM_CONNECTION_CONNECTED 2

/* SET CONFIG flags. */
#define CMM_SET_CONFIG_INTERFACES 0x1
#define CMM_SET_CONFIG_LOCK 0x2

typedef struct cmm_interface {
    char16_t name[CMM_INTERFACE_NAME_LENGTH];
    uint8_t mac_address[6];
} cmm_interface_t;

/* Options hold up to CMM_MAX_OPTIONS entries; configuration lists up to 2. */
typedef struct cmm_interface_list {
    /* Number of valid entries. It must stay within the 16 the array holds; the lower limit for a
       configuration, CMM_MAX_CONFIG_INTERFACES, is not enforced by the type. */
    uint16_t count;
    cmm_interface_t entries[CMM_MAX_OPTIONS];
} cmm_interface_list_t;

typedef enum cmm_system_status {
    CMM_SYSTEM_STATUS_UNKNOWN = 0,
    CMM_SYSTEM_STATUS_READY = 1,
    CMM_SYSTEM_STATUS_CHANGING = 2,
    CMM_SYSTEM_STATUS_INVALID_CONFIG = 3,
    CMM_SYSTEM_STATUS_OPTIONS_CHANGED = 4
} cmm_system_status_t;

/* Takes the raw uint16_t that cmm_system_state_t stores, not the enum, so a status outside 0 to 4
   can be passed without a cast. */
const char *cmm_system_status_to_string(uint16_t status);

typedef struct cmm_process {
    char name[CMM_PROCESS_NAME_LENGTH];
    uint32_t process_id;
    uint32_t active;
} cmm_process_t;

typedef struct cmm_system_state {
    uint16_t status;
    char device_name[CMM_DEVICE_NAME_LENGTH];
    cmm_interface_list_t current;
    cmm_interface_list_t pending;
    uint16_t num_processes;
    cmm_process_t processes[CMM_MAX_PROCESSES];
} cmm_system_state_t;

typedef struct cmm_server_info {
    uint8_t major;
    uint8_t minor;
    uint16_t build;
    uint16_t fourth;
} cmm_server_info_t;

typedef struct cmm_system_config {
    uint32_t flags;
    /* Borrowed and read-only; the list must stay alive at least until the call that takes this
       structure returns. */
    const cmm_interface_list_t *config;
    uint32_t lock;
} cmm_system_config_t;

typedef struct cmm_client cmm_client_t;

typedef struct cmm_client_event {
    uint32_t changes;
    aud_error_t result;
} cmm_client_event_t;

/* There is no user pointer: a callback finds its owner through cmm_client_get_context. The event
   only says which parts changed; the values themselves come from the getters. */
typedef void (*cmm_client_event_fn)(cmm_client_t *client, const cmm_client_event_t *event);

/* Null without a library object, without a usable domain core, or without memory. */
cmm_client_t *cmm_client_new(dcl_t *library);
aud_error_t cmm_client_set_port(cmm_client_t *client, uint16_t port);
void cmm_client_set_context(cmm_client_t *client, void *context);
void *cmm_client_get_context(const cmm_client_t *client);
void cmm_client_set_event_callback(cmm_client_t *client, cmm_client_event_fn callback);
aud_error_t cmm_client_init(cmm_client_t *client, const char *process_name);
aud_error_t cmm_client_register(cmm_client_t *client);
aud_error_t cmm_client_unregister(cmm_client_t *client);
aud_error_t cmm_client_set_system_config(cmm_client_t *client, const cmm_system_config_t *config);
void cmm_client_close(cmm_client_t *client);
void cmm_client_delete(cmm_client_t *client);

uint32_t cmm_client_get_connection_state(const cmm_client_t *client);
const cmm_process_t *cmm_client_get_process_info(const cmm_client_t *client);
const cmm_server_info_t *cmm_client_get_server_info(const cmm_client_t *client);
const cmm_interface_list_t *cmm_client_get_options(const cmm_client_t *client);
const cmm_system_state_t *cmm_client_get_state(const cmm_client_t *client);
/* Writable, unlike the lists from the options and state getters. It has the type that
   cmm_config_clear and cmm_config_add_interface modify and that cmm_system_config_t.config points
   to. */
cmm_interface_list_t *cmm_client_get_config_buffer(cmm_client_t *client);
aud_bool_t cmm_client_request_pending(const cmm_client_t *client);

uint16_t cmm_interfaces_get_count(const cmm_interface_list_t *list);
const cmm_interface_t *cmm_interfaces_get_item(const cmm_interface_list_t *list, uint16_t index);
const cmm_interface_t *cmm_interfaces_find_by_name(const cmm_interface_list_t *list,
                                                   const char16_t *name);
const uint8_t *cmm_interface_get_mac_address(const cmm_interface_t *intf);
void cmm_config_clear(cmm_interface_list_t *config);
aud_error_t cmm_config_add_interface(cmm_interface_list_t *config,
                                     const cmm_interface_list_t *options, const uint8_t *mac);
/* Delivers three of the four version numbers; fourth has to be read from the structure. */
void cmm_server_info_get_version(const cmm_server_info_t *info, uint8_t *major, uint8_t *minor,
                                 uint16_t *build);
const cmm_interface_list_t *cmm_state_get_current_config(const cmm_system_state_t *state);
const cmm_interface_list_t *cmm_state_get_pending_config(const cmm_system_state_t *state);
uint16_t cmm_state_get_num_processes(const cmm_system_state_t *state);
const cmm_process_t *cmm_state_get_process(const cmm_system_state_t *state, uint16_t index);

/* Body readers, shared by the event handler and tests. */
aud_error_t cmm_read_options(const dgcp2_message_t *message, cmm_interface_list_t *options);
/* Needs the whole message, because node offsets count from the body start and are checked against
   the body's end. A plain structure copy of a message keeps body pointing into the old buffer. */
aud_error_t cmm_read_state(const dgcp2_message_t *message, cmm_system_state_t *state);

#ifdef __cplusplus
}
#endif

#endif
