/* The host's IPv4 network interfaces and name conversions. */
#ifndef DANTE_AUD_INTERFACE_H
#define DANTE_AUD_INTERFACE_H

#include <stddef.h>
#include <stdint.h>
#include <uchar.h>

#include "aud_env.h"
#include "aud_error.h"
#include "aud_socket.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Counted in 16-bit units, so a name takes 128 bytes; a character outside the basic plane uses two
   units. */
#define AUD_INTERFACE_NAME_UNITS 64
#define AUD_INTERFACE_DNS_SUFFIX_SIZE 64
#define AUD_INTERFACE_ADAPTER_NAME_SIZE 256

/* The numeric values set the list order: a wired interface with index 9 comes before a wireless
   one with index 2, and unknown kinds come first. Renumbering would reorder the result. */
typedef enum aud_interface_kind {
    AUD_INTERFACE_KIND_UNKNOWN = 0,
    AUD_INTERFACE_KIND_WIRED = 1,
    AUD_INTERFACE_KIND_LOOPBACK = 2,
    AUD_INTERFACE_KIND_WIRELESS = 3,
    AUD_INTERFACE_KIND_VIRTUAL = 4,
    AUD_INTERFACE_KIND_IEEE1394 = 5,
    AUD_INTERFACE_KIND_BLUETOOTH = 6
} aud_interface_kind_t;

/* Holds no pointers, so a plain struct copy is complete and stays valid after the list it came
   from is freed. */
typedef struct aud_interface {
    char16_t name[AUD_INTERFACE_NAME_UNITS];
    uint32_t index;
    uint32_t kind;
    uint8_t mac[6];
    /* A length of 0 marks an address as empty, here and in the other address fields. */
    aud_socket_address_t address;
    aud_socket_address_t netmask;
    uint32_t link_speed_mbps;
    uint32_t up;
    uint32_t loopback;
    uint32_t multicast;
    uint32_t pktinfo_index;
    aud_socket_address_t gateway;
    aud_socket_address_t dns_server;
    char dns_suffix[AUD_INTERFACE_DNS_SUFFIX_SIZE];
    char adapter_name[AUD_INTERFACE_ADAPTER_NAME_SIZE];
} aud_interface_t;

/* Sorted by kind, then index. Free the array with aud_free. */
aud_error_t aud_interface_list_with_env(aud_env_t *env, aud_interface_t **records, size_t *count);
aud_error_t aud_interface_list(aud_interface_t **records, size_t *count);
void aud_free(void *pointer);
aud_error_t aud_interface_get_by_index(aud_interface_t *record, uint32_t index);
aud_error_t aud_interface_get_loopback(aud_interface_t *record);

/* Distinct bits, held in a request's flags. */
#define AUD_INTERFACE_RESOLVE_BY_NAME 1
#define AUD_INTERFACE_RESOLVE_BY_INDEX 2

typedef struct aud_interface_request {
    uint32_t flags;
    char16_t name[AUD_INTERFACE_NAME_UNITS];
    uint32_t index;
} aud_interface_request_t;

aud_error_t aud_interface_resolve(aud_interface_request_t *requests, size_t count);

aud_error_t aud_get_os_version(uint8_t *major, uint8_t *minor);

/* One 16-bit unit can need several bytes in a multibyte encoding, so 64 bytes may not hold a full
   64-unit name. */
size_t aud_wide_to_multibyte(char *target, const char16_t *source, size_t size);
size_t aud_multibyte_to_wide(char16_t *target, const char *source, size_t count);
size_t aud_wide_to_ascii(char *target, const char16_t *source, size_t size);

#ifdef __cplusplus
}
#endif

#endif
