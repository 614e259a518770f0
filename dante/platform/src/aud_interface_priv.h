/* What the interface list is built from, so tests can feed a fake host. */
#ifndef DANTE_AUD_INTERFACE_PRIV_H
#define DANTE_AUD_INTERFACE_PRIV_H

#include "dante/aud_interface.h"

#define AUD_ARPHRD_IEEE1394 24

/* One adapter as the host describes it. */
typedef struct aud_if_raw {
    char name[AUD_INTERFACE_ADAPTER_NAME_SIZE];
    char friendly_name[AUD_INTERFACE_ADAPTER_NAME_SIZE];
    uint32_t index;
    uint8_t mac[6];
    aud_bool_t up;
    aud_bool_t loopback;
    aud_bool_t multicast;
    uint32_t address; /* network order, 0 when none */
    int prefix_length; /* -1 when none */
    uint32_t gateway; /* network order, 0 when none */
    uint32_t dns_server;
    char dns_suffix[AUD_INTERFACE_DNS_SUFFIX_SIZE];
    int64_t speed_mbps; /* -1 when unknown */
    int arp_type; /* /sys/class/net/<if>/type */
    aud_bool_t wireless;
    aud_bool_t bluetooth;
    aud_bool_t virtual_device;
} aud_if_raw_t;

/* Fills a malloc'd array; count 0 and no array for a host without adapters. */
typedef aud_error_t (*aud_if_source_fn)(aud_if_raw_t **adapters, size_t *count);

/* Null restores the host's own adapters. */
void aud_interface_set_source(aud_if_source_fn source);
aud_error_t aud_interface_host_source(aud_if_raw_t **adapters, size_t *count);
uint32_t aud_interface_classify(const aud_if_raw_t *adapter);
uint32_t aud_interface_netmask_from_prefix(int prefix_length);

#endif
