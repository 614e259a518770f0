/* Finding the domain manager: the SRV record "default._dante-ddm-c._tcp" by unicast DNS to the
   interface's DNS server under its search domain. */
#ifndef DANTE_DDM_DISCOVERY_H
#define DANTE_DDM_DISCOVERY_H

#include <stdint.h>

#include "aud_env.h"
#include "aud_socket.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DDM_SRV_NAME "default._dante-ddm-c._tcp"
#define DDM_DNS_TYPE_SRV 33
#define DDM_DNS_TYPE_A 1

typedef struct ddm_client_url_discovery ddm_client_url_discovery;
/* host is null when discovery failed. */
typedef void (*ddm_client_url_discovery_fn)(void *context, const char *host, uint16_t port);

aud_error_t ddm_client_url_discovery_new(aud_env_t *env, ddm_client_url_discovery **out,
                                         ddm_client_url_discovery_fn callback, void *context);
aud_error_t ddm_client_url_discovery_set_interface(ddm_client_url_discovery *d, uint32_t index);
/* Asks this server and search domain instead of what the interface's resolver data say. */
aud_error_t ddm_client_url_discovery_set_resolver(ddm_client_url_discovery *d,
                                                  const aud_socket_address_t *server,
                                                  const char *search_domain);
/* Fails (and is stopped) only when neither unicast nor multicast DNS could be set up. */
aud_error_t ddm_client_url_discovery_start(ddm_client_url_discovery *d);
/* One lookup: type 33 (SRV) of a service name, by unicast DNS and then multicast DNS, repeated
   until an answer comes; or type 1 of a host name in "local", by multicast DNS alone, whose
   result is the IPv4 address text (port 0), or a null host when none came in 10 seconds.
   NOTSUPPORTED for another host name. */
aud_error_t ddm_client_url_discovery_start_lookup(ddm_client_url_discovery *d, const char *name,
                                                  uint16_t type);
aud_error_t ddm_client_url_discovery_stop(ddm_client_url_discovery *d);
void ddm_client_url_discovery_delete(ddm_client_url_discovery *d);

/* DNS messages (RFC 1035), exposed for tests and fuzzing. */
typedef struct ddm_dns_record {
    char name[256];
    uint16_t type;
    uint16_t rclass;
    uint32_t ttl;
    uint16_t priority, weight, port; /* SRV */
    char target[256];                /* SRV target, PTR/CNAME/NS name */
} ddm_dns_record;

/* Writes a query with RD set; NOMEMORY when it does not fit, INVALIDPARAMETER for a name of
   more than 255 characters or an empty label. */
aud_error_t ddm_dns_write_query(uint8_t *buffer, size_t size, size_t *length, uint16_t id,
                                const char *name, uint16_t type);
typedef void (*ddm_dns_record_fn)(void *context, const ddm_dns_record *record);
/* Calls fn for each answer, authority and additional record; INVALIDDATA when anything runs
   past the message. id and response code are returned when the header is there. */
aud_error_t ddm_dns_parse_response(const uint8_t *message, size_t length, uint16_t *id,
                                   uint16_t *rcode, ddm_dns_record_fn fn, void *context);
aud_bool_t ddm_dns_name_equal(const char *a, const char *b);
const char *ddm_dns_type_name(uint16_t type);

#ifdef __cplusplus
}
#endif

#endif
