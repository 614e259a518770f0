/* The browse network model: one record per device merged from its adverts, with channels and
   labels below it, and the SDP session descriptions learnt from SAP and the domain manager. */
#ifndef DANTE_DB_BROWSE_NETWORK_H
#define DANTE_DB_BROWSE_NETWORK_H

#include <stddef.h>
#include <stdint.h>

#include <dante/aud_error.h>
#include <dante/aud_util.h>
#include <dante/db_txt.h>
#include <dante/sdp.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Advert bits, also the service-type mask of the browse object. */
#define DB_BROWSE_TYPE_ROUTING 0x01
/* Each type has a bit of its own, so a mask is built by OR: routing, channel and conmon together
   are 0x01 | 0x02 | 0x04 = 0x07. */
#define DB_BROWSE_TYPE_CHANNEL 0x02
#define DB_BROWSE_TYPE_CONMON 0x04
#define DB_BROWSE_TYPE_SAFE_MODE 0x08
#define DB_BROWSE_TYPE_UPGRADE_MODE 0x10
#define DB_BROWSE_TYPE_VIA 0x20
/* The last two bits select sources of session descriptions; what they bring lands in the sdps
   list, apart from the device records. */
#define DB_BROWSE_TYPE_SAP 0x40
#define DB_BROWSE_TYPE_DOMAIN_SDP 0x80

/* Result codes of the model. */
#define DB_BROWSE_ERR_NO_DEVICE 512
#define DB_BROWSE_ERR_NO_CHANNEL 513
#define DB_BROWSE_ERR_NO_SDP 514

/* Length of the network_flags arrays in labels, channels and devices. It is one more than the two
   interface_indexes that db_browse_config_t can hold. */
#define DB_BROWSE_NUM_SLOTS 3

#define DB_NODE_DEVICE 0
#define DB_NODE_CHANNEL 1
#define DB_NODE_LABEL 2
#define DB_NODE_SDP 3

/* These are plain values and not bits. Compare with ==, because ADDED is 0 and a test with & could
   never find it. */
#define DB_NODE_ADDED 0
#define DB_NODE_CHANGED 1
#define DB_NODE_REMOVED 2

/* A session is identified by its source together with its key, so the update and removal calls
   take both. */
#define DB_SDP_SOURCE_SAP 0
#define DB_SDP_SOURCE_DOMAIN 1

/* The records point at one another in both directions, which needs the names declared before the
   structs. db_browse.h includes this header and takes db_browse_t from here; the model handles
   that object only through a pointer. */
typedef struct db_browse db_browse_t;
typedef struct db_browse_network db_browse_network_t;
typedef struct db_browse_device db_browse_device_t;
typedef struct db_browse_channel db_browse_channel_t;
typedef struct db_browse_label db_browse_label_t;

/* A tagged pointer: kind holds one of the DB_NODE_ values and must be checked before node is cast,
   since void * carries no type of its own. */
typedef struct db_browse_node {
    uint32_t kind;
    void *node;
} db_browse_node_t;

/* No context argument is passed. A receiver gets its own data back from the browse object with
   db_browse_get_context. */
typedef void (*db_browse_node_changed_fn)(db_browse_t *browse, const db_browse_node_t *node,
                                          uint32_t change);
typedef void (*db_browse_network_changed_fn)(db_browse_t *browse);

/* The channel part of a channel advert. */
typedef struct db_browse_rate_encodings {
    uint32_t sample_rate;
    dante_encoding_set_t encodings;
} db_browse_rate_encodings_t;

/* The back pointers lead from a label to its channel, then the device, the network and the browse
   object, so a callback given only a label can reach everything above it. */
struct db_browse_label {
    db_browse_channel_t *channel;
    uint32_t flags;
    uint32_t network_flags[DB_BROWSE_NUM_SLOTS];
    char name[DANTE_NAME_LENGTH];
};

struct db_browse_channel {
    db_browse_device_t *device;
    uint32_t flags;
    uint32_t network_flags[DB_BROWSE_NUM_SLOTS];
    char name[DANTE_NAME_LENGTH];
    uint16_t id;
    uint32_t sample_rate;
    dante_encoding_set_t encodings;
    dante_encoding_list_t encoding_list;
    uint32_t num_labels;
    uint32_t max_labels;
    /* An array of pointers and not of records: reallocating it moves only the pointers, so the
       labels and any pointers to them stay where they are. */
    db_browse_label_t **labels;
};

/* Keeps less than db_conmon_txt_t: the presence word and the CMCP and server versions have no
   place here. The port is not in the TXT record and reaches the model as a separate argument. */
typedef struct db_browse_conmon_info {
    uint16_t port;
    dante_id64_t device_id;
    uint16_t process;
    dante_id64_t vendor_id;
    /* One 32-bit word, while the TXT record holds four bytes in text order. Code that converts
       between them has to keep to one byte order. */
    uint32_t vendor_broadcast;
    dante_id64_t manufacturer;
    dante_id64_t model;
    uint32_t channels;
} db_browse_conmon_info_t;

typedef struct db_browse_via_info {
    uint16_t port;
    dante_id64_t device_id;
    uint16_t process;
    db_version_t min_version;
    db_version_t current_version;
} db_browse_via_info_t;

typedef struct db_browse_routing_info {
    uint16_t port;
    db_version_t arcp_version;
    db_version_t arcp_min_version;
    db_version_t router_version;
    /* Smaller than the 255-byte text in db_routing_txt_t. With the terminator only 63 characters
       fit, so a copy must be bounded: a text of 100 characters loses at least 37. */
    char router_info[64];
    dante_id64_t manufacturer;
    dante_id64_t model;
} db_browse_routing_info_t;

/* Shared by safe mode and upgrade mode; value holds the safe_value or upgrade_value given to the
   matching update call. */
typedef struct db_browse_mode_info {
    dante_id64_t device_id;
    uint16_t process;
    uint16_t value;
} db_browse_mode_info_t;

/* Every kind of device advert has its own sub-record, so one can be refreshed without touching
   what another supplied. */
struct db_browse_device {
    db_browse_network_t *network;
    uint32_t flags;
    uint32_t network_flags[DB_BROWSE_NUM_SLOTS];
    char name[DANTE_NAME_LENGTH];
    char default_name[DANTE_NAME_LENGTH];
    db_browse_conmon_info_t conmon;
    db_browse_via_info_t via;
    db_browse_routing_info_t routing;
    uint32_t num_channels;
    uint32_t max_channels;
    db_browse_channel_t **channels;
    db_browse_mode_info_t safe_mode;
    db_browse_mode_info_t upgrade_mode;
};

typedef struct db_browse_sdp {
    uint32_t source;
    char *key;
    /* A four-character key such as the SAP browser's char key[5] therefore counts as 5. */
    size_t key_length; /* with the terminator */
    dante_sdp_t *sdp;
} db_browse_sdp_t;

struct db_browse_network {
    db_browse_t *browse;
    /* Only a pointer is held, so the words must stay valid for as long as the model reads them.
       db_browse_config_t fits because it consists solely of uint32_t members, with num_networks
       first. */
    const uint32_t *config; /* first word: the number of networks */
    uint32_t mask;
    db_browse_node_changed_fn node_changed;
    db_browse_network_changed_fn network_changed;
    uint32_t num_devices;
    uint32_t max_devices;
    db_browse_device_t **devices;
    uint32_t num_sdps;
    uint32_t max_sdps;
    db_browse_sdp_t **sdps;
};

/* Takes neither the browse object nor the callbacks; those fields have to be filled in separately
   before changes can be reported. */
db_browse_network_t *db_browse_network_new(const uint32_t *config, uint32_t mask);
/* Unlike the clear calls it has no notify argument, so an owner who wants removals reported has to
   clear with notify first. */
void db_browse_network_delete(db_browse_network_t *network);
void db_browse_network_clear_devices(db_browse_network_t *network, aud_bool_t notify);
void db_browse_network_clear_sdps(db_browse_network_t *network, aud_bool_t notify);
void db_browse_network_clear(db_browse_network_t *network, aud_bool_t notify);
uint32_t db_browse_network_get_num_devices(const db_browse_network_t *network);
db_browse_device_t *db_browse_network_device_at_index(const db_browse_network_t *network,
                                                      uint32_t index);
uint32_t db_browse_network_get_num_sdps(const db_browse_network_t *network);
db_browse_sdp_t *db_browse_network_sdp_at_index(const db_browse_network_t *network,
                                                uint32_t index);
/* Calls the network-changed callback. */
void db_browse_network_notify_changed(db_browse_network_t *network);

const char *db_browse_device_get_name(const db_browse_device_t *device);
const char *db_browse_device_get_default_name(const db_browse_device_t *device);
const dante_id64_t *db_browse_device_get_manufacturer_id(const db_browse_device_t *device);
const dante_id64_t *db_browse_device_get_model_id(const db_browse_device_t *device);

/* The result has two parts: the error code, and through changed whether the model was altered. The
   device-level updates carry both names, while the loss and channel calls identify the device by
   name alone. */
aud_error_t db_browse_network_routing_updated(db_browse_network_t *network, uint32_t index,
                                              const char *name, const char *default_name,
                                              uint16_t port, const db_routing_txt_t *txt,
                                              int *changed);
aud_error_t db_browse_network_conmon_updated(db_browse_network_t *network, uint32_t index,
                                             const char *name, const char *default_name,
                                             uint16_t port, const db_conmon_txt_t *txt,
                                             int *changed);
/* Here the mode value follows changed, whereas in the other update calls changed comes last. The
   upgrade mode call has the same order. */
aud_error_t db_browse_network_safe_mode_updated(db_browse_network_t *network, uint32_t index,
                                                const char *name, const char *default_name,
                                                const dante_id64_process_t *id_and_process,
                                                int *changed, uint16_t safe_value);
aud_error_t db_browse_network_upgrade_mode_updated(db_browse_network_t *network, uint32_t index,
                                                   const char *name, const char *default_name,
                                                   const dante_id64_process_t *id_and_process,
                                                   int *changed, uint16_t upgrade_value);
/* The id, process and both versions are what parse_via_txt_record fills in, so its outputs can be
   passed straight on. */
aud_error_t db_browse_network_via_updated(db_browse_network_t *network, uint32_t index,
                                          const char *name, const char *default_name,
                                          uint16_t port, const dante_id64_process_t *id_and_process,
                                          const db_version_t *min_version,
                                          const db_version_t *current_version, int *changed);
aud_error_t db_browse_network_routing_lost(db_browse_network_t *network, uint32_t index,
                                           const char *name, int *changed);
aud_error_t db_browse_network_conmon_lost(db_browse_network_t *network, uint32_t index,
                                          const char *name, int *changed);
aud_error_t db_browse_network_safe_mode_lost(db_browse_network_t *network, uint32_t index,
                                             const char *name, int *changed);
aud_error_t db_browse_network_upgrade_mode_lost(db_browse_network_t *network, uint32_t index,
                                                const char *name, int *changed);
aud_error_t db_browse_network_via_lost(db_browse_network_t *network, uint32_t index,
                                       const char *name, int *changed);
/* Names no advert type, in contrast to the loss calls above, which each withdraw a single kind. */
aud_error_t db_browse_network_device_lost(db_browse_network_t *network, uint32_t index,
                                          const char *name, int *changed);

aud_error_t db_browse_network_channel_default_updated(db_browse_network_t *network, uint32_t index,
                                                      const char *device_name,
                                                      const char *channel_name, uint16_t channel_id,
                                                      const db_browse_rate_encodings_t *rate,
                                                      int *changed);
/* Same arguments as the default-name call, but channel_name is a label. A label record has no id
   of its own, so channel_id is what ties it to its channel. */
aud_error_t db_browse_network_channel_label_updated(db_browse_network_t *network, uint32_t index,
                                                    const char *device_name,
                                                    const char *channel_name, uint16_t channel_id,
                                                    const db_browse_rate_encodings_t *rate,
                                                    int *changed);
/* Has only the name to go by: there is no channel id, and nothing says whether the name was
   advertised as a default name or as a label. */
aud_error_t db_browse_network_channel_lost(db_browse_network_t *network, uint32_t index,
                                           const char *device_name, const char *channel_name,
                                           int *changed);

/* Takes the record on success (and on ALREADY, when it is discarded). */
aud_error_t db_browse_network_sdp_updated(db_browse_network_t *network, uint32_t source,
                                          const char *key, dante_sdp_t *sdp, int *changed);
aud_error_t db_browse_network_sdp_removed(db_browse_network_t *network, uint32_t source,
                                          const char *key, int *changed);

#ifdef __cplusplus
}
#endif

#endif
