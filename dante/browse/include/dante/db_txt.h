/* TXT records of the Dante services, their value readers and small hex and text helpers. */
#ifndef DANTE_DB_TXT_H
#define DANTE_DB_TXT_H

#include <stddef.h>
#include <stdint.h>

#include <dante/aud_env.h>
#include <dante/aud_error.h>
#include <dante/aud_util.h>
#include <dante/dante_runtime.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Version "%u.%u.%u". */
typedef struct db_version {
    uint8_t major;
    uint8_t minor;
    uint16_t patch;
} db_version_t;

typedef struct db_txt_iterator {
    const uint8_t *next;
    size_t remaining;
} db_txt_iterator_t;

typedef struct db_txt_entry {
    char key[256];
    const char *value; /* into key[], null without "=" */
    size_t value_length;
} db_txt_entry_t;

void db_txt_iterator_init(db_txt_iterator_t *it, const void *txt, size_t length);
/* Length of the entry read; 0 at the end or at a zero length byte; -3 when the entry runs
   past the remaining bytes. */
int db_txt_next(db_txt_iterator_t *it, db_txt_entry_t *entry);

#define DB_TXT_TEXT_SIZE 255

/* Routing presence bits. */
#define DB_ROUTING_TXT_ARCP_VERS 0x01
#define DB_ROUTING_TXT_ARCP_MIN 0x02
#define DB_ROUTING_TXT_ROUTER_VERS 0x04
#define DB_ROUTING_TXT_ROUTER_INFO 0x08
#define DB_ROUTING_TXT_MF 0x10
#define DB_ROUTING_TXT_MODEL 0x20
#define DB_ROUTING_TXT_ROUTER_DEBUG 0x40

typedef struct db_routing_txt {
    uint32_t present;
    db_version_t arcp_version;
    db_version_t arcp_min_version;
    db_version_t router_version;
    char router_info[DB_TXT_TEXT_SIZE];
    dante_id64_t manufacturer;
    dante_id64_t model;
    char router_debug[DB_TXT_TEXT_SIZE];
} db_routing_txt_t;

/* Conmon presence bits. */
#define DB_CONMON_TXT_CMCP_VERS 0x001
#define DB_CONMON_TXT_CMCP_MIN 0x002
#define DB_CONMON_TXT_ID 0x004
#define DB_CONMON_TXT_PROCESS 0x008
#define DB_CONMON_TXT_VID 0x010
#define DB_CONMON_TXT_VBA 0x020
#define DB_CONMON_TXT_MF 0x040
#define DB_CONMON_TXT_MODEL 0x080
#define DB_CONMON_TXT_SERVER_VERS 0x100
#define DB_CONMON_TXT_CHANNELS 0x200

typedef struct db_conmon_txt {
    uint32_t present;
    db_version_t cmcp_version;
    db_version_t cmcp_min_version;
    dante_id64_t device_id;
    uint16_t process;
    dante_id64_t vendor_id;
    uint8_t vendor_broadcast[4]; /* in text order */
    dante_id64_t manufacturer;
    dante_id64_t model;
    db_version_t server_version;
    uint32_t channels;
} db_conmon_txt_t;

aud_error_t db_txt_parse_routing(db_routing_txt_t *record, const void *txt, size_t length);
aud_error_t db_txt_parse_conmon(db_conmon_txt_t *record, const void *txt, size_t length);
/* INVALIDDATA (with one error log) when a required key is missing or malformed. */
aud_error_t parse_via_txt_record(aud_env_t *env, const char *name, const void *txt, uint16_t length,
                                 dante_id64_process_t *id_and_process, db_version_t *min_version,
                                 db_version_t *current_version);

/* Value readers: 1 when read, 0 when not. */
int db_txt_read_version(const char *text, db_version_t *version);
int db_txt_read_ipv4(const char *text, uint8_t address[4]);
int db_txt_read_text(const char *text, char *out, size_t size);
/* base 10 or 16; the value must be at most max. */
int db_txt_read_number(const char *text, int base, uint32_t max, uint32_t *value);
int db_txt_read_id(const char *text, dante_id64_t *id);

size_t db_hex_decode(const char *text, uint8_t *buffer, size_t n);
size_t db_hex_decode_separated(const char *text, uint8_t *buffer, size_t n, char separator);
int db_eui64_to_mac(uint8_t mac[6], const uint8_t eui64[8]);
void dante_sockets_add_read(dante_sockets_t *set, aud_socket_t sock);
/* Appends every string up to the null; returns the length the whole text would have. */
size_t db_strjoin(char *buffer, size_t size, ...);

#ifdef __cplusplus
}
#endif

#endif
