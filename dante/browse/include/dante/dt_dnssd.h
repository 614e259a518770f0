/* DNS-SD glue: a handle whose services' sockets the library's event loop watches, SRV and TXT
   record queries with per-interface bookkeeping, and a host look-up with a time limit. */
#ifndef DANTE_DT_DNSSD_H
#define DANTE_DT_DNSSD_H

#include <stddef.h>
#include <stdint.h>

#include <dante/aud_env.h>
#include <dante/aud_error.h>
#include <dante/aud_time.h>

#include "dante_dnssd.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct dt_dnssd dt_dnssd_t;
typedef struct dt_dnssd_service dt_dnssd_service_t;

typedef void (*dt_dnssd_notify_fn)(dt_dnssd_service_t *service, void *context);

struct dt_dnssd_service {
    dt_dnssd_t *handle;
    DNSServiceRef ref;
    uint32_t mode;
    dt_dnssd_notify_fn notify;
    void *context;
    aud_socket_t sock;
};

struct dt_dnssd {
    aud_env_t *env;
    uint32_t num_services;
};

#define DT_DNSSD_SHARED 1
#define DT_DNSSD_ERR_ALLOC (-255)
#define DT_DNSSD_ERR_QUERY (-254)
#define DT_DNSSD_ERR_EVENT (-253)

int dnssd_init_shared(aud_env_t *env, dt_dnssd_t **out, uint32_t flags);
void dt_dnssd_stop_processing(dt_dnssd_t *handle);
aud_error_t dt_dnssd_check_handle(const dt_dnssd_t *handle);
aud_error_t dt_dnssd_add_service(dt_dnssd_t *handle, DNSServiceRef ref, dt_dnssd_service_t *service);
void dt_dnssd_service_handle_event_callback(int flag, aud_socket_t sock, unsigned set_index,
                                            void *context);
aud_error_t dt_dnssd_remove_handler(dt_dnssd_service_t *service);
void dt_dnssd_service_remove(dt_dnssd_service_t *service);
aud_error_t dt_dnssd_process_result(aud_socket_t sock, DNSServiceRef ref);
/* 0 when one result was processed, TIMEDOUT when none came in time (default 0.5 s), -1 on
   another error. */
int dt_dnssd_sdref_process_one(DNSServiceRef ref, const aud_time_t *limit);

/* Record data seen, per interface. */
typedef struct dt_dnssd_rdata {
    uint16_t length;
    uint32_t sequence;
    uint32_t interfaces; /* bit n for interface n, modulo 32 */
    uint8_t *data; /* null for a free slot */
} dt_dnssd_rdata_t;

typedef struct dt_dnssd_rdata_list {
    uint32_t count;
    uint32_t num_slots;
    uint32_t sequence;
    dt_dnssd_rdata_t *entries;
} dt_dnssd_rdata_list_t;

void dt_dnssd_rdata_list_clear(dt_dnssd_rdata_list_t *list);

#define DT_DNSSD_SRV_ADDED 0x01
#define DT_DNSSD_SRV_REMOVED 0x02
#define DT_DNSSD_TXT_ADDED 0x10
#define DT_DNSSD_TXT_REMOVED 0x20
#define DT_DNSSD_IN_CALLBACK 0x100
#define DT_DNSSD_RELEASE_PENDING 0x200

typedef struct dt_dnssd_query dt_dnssd_query_t;
typedef void (*dt_dnssd_query_fn)(dt_dnssd_query_t *query, void *context, uint32_t flags);

struct dt_dnssd_query {
    dt_dnssd_service_t srv;
    dt_dnssd_service_t txt;
    dt_dnssd_rdata_list_t srv_list;
    dt_dnssd_rdata_list_t txt_list;
    char *name;
    dt_dnssd_query_fn callback;
    void *context;
    uint32_t notify;
};

dt_dnssd_query_t *dt_dnssd_query_service(dt_dnssd_t *handle, const char *name,
                                         dt_dnssd_query_fn callback, void *context);
void dt_dnssd_query_release(dt_dnssd_query_t *query);
/* The DNS-SD reply handler of both record queries (context: the query). */
void dt_dnssd_query_reply(DNSServiceRef ref, DNSServiceFlags flags, uint32_t interface,
                          DNSServiceErrorType error, const char *fullname, uint16_t rrtype,
                          uint16_t rrclass, uint16_t rdlen, const void *rdata, uint32_t ttl,
                          void *context);

#define DT_DNSSD_HOST_SIZE 72

typedef struct dt_dnssd_srv_target {
    char *host; /* DT_DNSSD_HOST_SIZE bytes */
    uint16_t port;
} dt_dnssd_srv_target_t;

aud_error_t dt_dnssd_query_srv_target(const dt_dnssd_query_t *query, uint32_t flags,
                                      dt_dnssd_srv_target_t *out);
/* Dotted text of a DNS name in wire form: its length, or -1 (runs past the data), -2 (does
   not fit), -3 (a label above 63 bytes). */
int dt_dnssd_name_to_text(const uint8_t *data, size_t length, char *text, size_t size);

/* address in network order; limit null for the default of 0.5 s. */
aud_error_t dnssd_gethostbyname(aud_env_t *env, const char *name, uint32_t *address,
                                const aud_time_t *limit, aud_bool_t force_multicast);
aud_error_t dnssd_gethostbyname_body(aud_env_t *env, const char *name, uint32_t interface,
                                     uint32_t *address, const aud_time_t *limit,
                                     aud_bool_t force_multicast);

/* The domain manager's mDNS discovery record. */
#define DT_DISCOVERY_IDLE 0
#define DT_DISCOVERY_QUERYING 1
#define DT_DISCOVERY_ANSWERED 2
#define DT_DISCOVERY_STOPPED 3
#define DT_DISCOVERY_LOOKUP_ADDRESS 1

typedef struct dt_discovery_result {
    const char *host; /* dotted address when looked up, else the target name */
    uint16_t port;
} dt_discovery_result_t;

typedef struct dt_discovery dt_discovery_t;
typedef void (*dt_discovery_fn)(dt_discovery_t *discovery, const dt_discovery_result_t *result,
                                void *context);

struct dt_discovery {
    aud_env_t *env;
    dt_dnssd_t *handle;
    dt_dnssd_query_t *query;
    dt_discovery_fn callback;
    void *context;
    uint32_t state;
    uint32_t flags;
};

void dt_discovery_stop(dt_discovery_t *discovery);
aud_error_t dt_discovery_stop_and_check(dt_discovery_t *discovery);
/* The query's callback; context: the discovery record. */
void dt_discovery_srv_answer(dt_dnssd_query_t *query, void *context, uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif
