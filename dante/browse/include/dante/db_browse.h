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

#ifdef __cplusplus
}
#endif

#endif
