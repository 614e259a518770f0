/* IPv4 socket addresses and thin UDP socket wrappers returning aud_error_t. */
#ifndef DANTE_AUD_SOCKET_H
#define DANTE_AUD_SOCKET_H

#include <netinet/in.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>

#include "aud_error.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int aud_socket_t;
#define AUD_SOCKET_INVALID (-1)

#define AUD_FAMILY_IPV4 AF_INET

typedef struct aud_socket_address {
    uint32_t length; /* 16 for IPv4, 0 when empty */
    struct sockaddr_in inet;
} aud_socket_address_t;

#define AUD_SOCKET_ADDRESS_STRING_SIZE 16
#define AUD_SOCKET_ADDRESS_LOG_STRING_SIZE 48

struct aud_interface;

void aud_socket_address_init(aud_socket_address_t *address, uint32_t inet_address, uint16_t port);
void aud_socket_address_from_in_addr(aud_socket_address_t *address, const struct in_addr *in,
                                     uint16_t port);
aud_error_t aud_socket_address_from_string(aud_socket_address_t *address, int family,
                                           const char *text, uint16_t port);
aud_error_t aud_socket_address_init_any(aud_socket_address_t *address, int family, uint16_t port);
aud_error_t aud_socket_address_resolve(aud_socket_address_t *address, int family, const char *host,
                                       const char *service);
uint16_t aud_socket_address_get_port(const aud_socket_address_t *address);
aud_error_t aud_socket_address_set_port(aud_socket_address_t *address, uint16_t port);
aud_bool_t aud_socket_address_equal(const aud_socket_address_t *a, const aud_socket_address_t *b);
aud_bool_t aud_socket_address_same(const aud_socket_address_t *a, const aud_socket_address_t *b);
aud_bool_t aud_socket_address_is_multicast(const aud_socket_address_t *address);
void aud_socket_address_clear(aud_socket_address_t *address);
char *aud_socket_address_to_string(const aud_socket_address_t *address, char *buffer, size_t size);
char *aud_socket_address_to_log_string(const aud_socket_address_t *address, char *buffer,
                                       size_t size);

/* One (IPv4 address in network order, port in host order) pair of an address list. */
typedef struct aud_address_port {
    uint32_t address;
    uint16_t port;
} aud_address_port_t;

char *aud_address_list_to_string(const aud_address_port_t *items, size_t count, char *buffer,
                                 size_t size);

/* Message information of aud_socket_recvmsg: flags ask for and report the items. */
#define AUD_MSGINFO_SOURCE 1
#define AUD_MSGINFO_DESTINATION 2
#define AUD_MSGINFO_INTERFACE 8

typedef struct aud_msginfo {
    uint32_t flags;
    aud_socket_address_t source;
    aud_socket_address_t destination;
    uint32_t interface_index;
} aud_msginfo_t;

/* Sockets are always below FD_SETSIZE: one that is not is closed and refused (MFILE). */
aud_error_t aud_socket_open_udp(aud_socket_t *sock, int family);
aud_error_t aud_socket_connect(aud_socket_t sock, const aud_socket_address_t *address);
aud_error_t aud_socket_open_connected_udp(aud_socket_t *sock, const aud_socket_address_t *address);
aud_error_t aud_socket_close(aud_socket_t *sock);
aud_bool_t aud_socket_is_valid(aud_socket_t sock);
aud_error_t aud_socket_bind(aud_socket_t sock, const aud_socket_address_t *address);
aud_error_t aud_socket_get_local_address(aud_socket_t sock, aud_socket_address_t *address);
aud_error_t aud_socket_set_blocking(aud_socket_t sock, aud_bool_t blocking);
/* Room for BYTES of queued datagrams: beyond the system's limit where the process may, else up
   to that limit. */
aud_error_t aud_socket_set_receive_buffer(aud_socket_t sock, int bytes);
aud_error_t aud_socket_set_reuse_address(aud_socket_t sock, int value);
aud_error_t aud_socket_set_reuse_port(aud_socket_t sock, int value);
aud_error_t aud_socket_set_multicast_loop(aud_socket_t sock, int value);
aud_error_t aud_socket_set_packet_info(aud_socket_t sock, int value);
aud_error_t aud_socket_set_multicast_interface(aud_socket_t sock, const struct aud_interface *intf);
/* group in network byte order. */
aud_error_t aud_socket_join_multicast(aud_socket_t sock, uint32_t group,
                                      const struct aud_interface *intf);
aud_error_t aud_socket_leave_multicast(aud_socket_t sock, uint32_t group,
                                       const struct aud_interface *intf);
/* size: in the buffer size, out the bytes received. A connected socket whose peer port is
   closed reports CONNRESET. */
aud_error_t aud_socket_recv(aud_socket_t sock, void *buffer, size_t *size);
aud_error_t aud_socket_recvfrom(aud_socket_t sock, void *buffer, size_t *size,
                                aud_socket_address_t *source);
aud_error_t aud_socket_recvmsg(aud_socket_t sock, void *buffer, size_t *size, aud_msginfo_t *info);
/* length: in the bytes to send, out the bytes sent. */
aud_error_t aud_socket_send(aud_socket_t sock, const void *buffer, size_t *length);
aud_error_t aud_socket_sendto(aud_socket_t sock, const void *buffer, size_t *length,
                              const aud_socket_address_t *address);

struct aud_time;
aud_error_t aud_socket_wait_readable(aud_socket_t sock, const struct aud_time *timeout);

#ifdef __cplusplus
}
#endif

#endif
