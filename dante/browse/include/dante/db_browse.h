/* The browse object and its browsers: ad hoc (mDNS) browsing of the Dante services and SAP
   announcement browsing, both filling the browse network model. */
#ifndef DANTE_DB_BROWSE_H
#define DANTE_DB_BROWSE_H

#include <stddef.h>
#include <stdint.h>

#include <dante/aud_env.h>
#include <dante/aud_error.h>
#include <dante/aud_event_loop.h>
#include <dante/aud_interface.h>
#include <dante/aud_time.h>
#include <dante/dante_runtime.h>
#include <dante/db_browse_network.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Seven words; the first is the number of networks (the model reads it). */
typedef struct db_browse_config {
    uint32_t num_networks;
    uint32_t interface_indexes[2];
    uint32_t network_mask;
    uint32_t loopback_adverts;
    uint32_t resolve_timeout_seconds;
    uint32_t resolve_timeout_microseconds;
} db_browse_config_t;

void db_browse_config_init(db_browse_config_t *config);

/* SAP */

#define DB_SAP_PORT 9875
#define DB_SAP_GROUP "239.255.255.255"
#define DB_SAP_BUFFER_SIZE 1500
#define DB_SAP_EXPIRY_SECONDS 3600

typedef struct db_sap_header {
    uint32_t message_type; /* 0 announcement, 1 deletion */
    uint16_t hash;
    uint32_t source; /* network order */
} db_sap_header_t;

typedef struct db_sap_entry {
    aud_list_node_t node;
    aud_time_t announced;
    char key[5];
    uint16_t hash;
    uint64_t session_id;
    uint64_t session_version;
    uint32_t origin_family;
    uint32_t origin_address;
} db_sap_entry_t;

typedef struct db_sap_browse {
    aud_env_t *env;
    aud_event_loop_t *loop;
    db_browse_network_t *network;
    aud_list_t entries;
    aud_socket_t sock;
    uint8_t buffer[DB_SAP_BUFFER_SIZE];
    aud_timer_t *timer;
    aud_time_t next_check;
} db_sap_browse_t;

aud_error_t parse_sap_header(const uint8_t *packet, size_t length, db_sap_header_t *header,
                             const char **sdp, size_t *sdp_length);
aud_error_t db_sap_browse_new(aud_env_t *env, db_browse_network_t *network, db_sap_browse_t **out);
aud_error_t db_sap_browse_open(db_sap_browse_t *browser, uint32_t interface_index,
                               const char *group);
/* Reads one datagram; next_timeout (may be null) is lowered to the next expiry check. */
aud_error_t db_sap_browse_process(db_sap_browse_t *browser, aud_time_t *next_timeout);
/* Handles one received SAP packet as if it had just arrived. */
aud_error_t db_sap_browse_handle_packet(db_sap_browse_t *browser, const uint8_t *packet,
                                        size_t length);
void db_sap_browse_check_expiry(db_sap_browse_t *browser, aud_time_t *next_timeout);
aud_error_t db_sap_browse_stop(db_sap_browse_t *browser, aud_bool_t notify);
void db_sap_browse_delete(db_sap_browse_t *browser);

/* Domain browsing: the domain manager's device and SDP pushes in the network model. */

struct dcl_domain_listener;
struct ddp_subscriptions;
typedef struct db_domain_browse db_domain_browse_t;
typedef struct db_domain_browse db_domain_sdp_browse_t;

/* The listener is the browse object's; it decides when the domain is available. */
aud_error_t db_domain_browse_new(aud_env_t *env, struct dcl_domain_listener *listener, uint32_t mask,
                                 db_browse_network_t *network, struct ddp_subscriptions *client,
                                 db_domain_browse_t **out);
aud_error_t db_domain_browse_start(db_domain_browse_t *browser, const db_browse_config_t *config);
aud_error_t db_domain_browse_stop(db_domain_browse_t *browser, aud_bool_t notify);
void db_domain_browse_domain_changed(db_domain_browse_t *browser);
void db_domain_browse_delete(db_domain_browse_t *browser, aud_bool_t notify);
aud_error_t db_domain_sdp_browse_new(aud_env_t *env, struct dcl_domain_listener *listener,
                                     uint32_t mask, db_browse_network_t *network,
                                     struct ddp_subscriptions *client, db_domain_sdp_browse_t **out);
aud_error_t db_domain_sdp_browse_start(db_domain_sdp_browse_t *browser,
                                       const db_browse_config_t *config);
aud_error_t db_domain_sdp_browse_stop(db_domain_sdp_browse_t *browser, aud_bool_t notify);
void db_domain_sdp_browse_domain_changed(db_domain_sdp_browse_t *browser);
void db_domain_sdp_browse_delete(db_domain_sdp_browse_t *browser, aud_bool_t notify);
/* 0 stopped, 1 waiting for a domain, 2 subscribed. */
uint32_t db_domain_browse_get_state(const db_domain_browse_t *browser);

/* The browse object */

struct dcl_domain_core;
typedef struct dcl dcl_t;

typedef void (*db_browse_restarted_fn)(db_browse_t *browse);

/* mask: advert bits of the network model plus SAP (0x40) and domain SDPs (0x80). */
aud_error_t db_browse_new(dcl_t *dcl, uint32_t mask, db_browse_t **out);
/* The same on an environment and domain core of the caller's own. */
aud_error_t db_browse_new_on_core(aud_env_t *env, struct dcl_domain_core *core, uint32_t mask,
                                  db_browse_t **out);
aud_error_t db_browse_set_socket_limit(db_browse_t *browse, uint32_t limit);
void db_browse_set_node_changed_callback(db_browse_t *browse, db_browse_node_changed_fn fn);
void db_browse_set_network_changed_callback(db_browse_t *browse, db_browse_network_changed_fn fn);
void db_browse_set_restarted_callback(db_browse_t *browse, db_browse_restarted_fn fn);
void db_browse_set_context(db_browse_t *browse, void *context);
void *db_browse_get_context(const db_browse_t *browse);
db_browse_network_t *db_browse_get_network(const db_browse_t *browse);
aud_error_t db_browse_start(db_browse_t *browse, const db_browse_config_t *config);
aud_error_t db_browse_stop(db_browse_t *browse);
void db_browse_delete(db_browse_t *browse);
aud_error_t db_browse_device_reconfirm(const db_browse_device_t *device, uint32_t mask,
                                       aud_bool_t with_channels);
/* Which browsers the object holds now (for its owner's diagnostics). */
#define DB_BROWSE_HAS_ADHOC 1
#define DB_BROWSE_HAS_SAP 2
#define DB_BROWSE_HAS_DOMAIN 4
#define DB_BROWSE_HAS_DOMAIN_SDP 8
uint32_t db_browse_get_browsers(const db_browse_t *browse);

/* Ad hoc (mDNS) browsing */

#define DB_ADHOC_NUM_TYPES 6
#define DB_ADHOC_TYPE_NONE 6
#define DB_ADHOC_DEFAULT_RESOLVES 16
#define DB_ADHOC_READY_MAX 1024

typedef struct db_adhoc_browse db_adhoc_browse_t;

aud_error_t db_adhoc_browse_new(aud_env_t *env, uint32_t mask, db_browse_network_t *network,
                                db_adhoc_browse_t **out);
void db_adhoc_browse_set_browse(db_adhoc_browse_t *browser, db_browse_t *browse);
aud_error_t db_adhoc_browse_set_socket_limit(db_adhoc_browse_t *browser, uint32_t limit);
uint32_t db_adhoc_browse_get_max_resolves(const db_adhoc_browse_t *browser);
aud_error_t db_adhoc_browse_start_config(db_adhoc_browse_t *browser,
                                         const db_browse_config_t *config);
aud_error_t db_adhoc_browse_start_continue(db_adhoc_browse_t *browser);
aud_error_t db_adhoc_browse_stop(db_adhoc_browse_t *browser, aud_bool_t notify);
void db_adhoc_browse_delete(db_adhoc_browse_t *browser);
aud_error_t db_adhoc_browse_process_fdset(db_adhoc_browse_t *browser, const aud_socket_set_t *ready,
                                          aud_time_t *next_timeout);
aud_error_t db_adhoc_browse_reconfirm_device(db_adhoc_browse_t *browser,
                                             const db_browse_device_t *device, uint32_t mask,
                                             aud_bool_t with_channels);

#ifdef __cplusplus
}
#endif

#endif
