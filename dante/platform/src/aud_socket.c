/*
 * Wraps IPv4 UDP sockets and their addresses in calls that report failures as aud_error_t values.
 * Addresses are built from numbers, text or a name lookup, and a family of zero marks one as
 * unset. A handle starts as AUD_SOCKET_INVALID, is opened, given options, bound or connected, used
 * for datagrams and finally closed, which makes it invalid again. Send and receive calls take the
 * buffer size through a pointer and replace it with the number of bytes moved, or zero on a system
 * error. Kernel errors are translated from errno immediately after the failing call.
 */
#include "dante/aud_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <string.h>
#include <sys/select.h>
#include <unistd.h>

#include "dante/aud_interface.h"
#include "dante/aud_time.h"
#include "dante/aud_util.h"

/* inet_address is already in network byte order, while port is in host order and converted here.
   Port 5004 (0x138C) is stored as the bytes 13 8C. */
void aud_socket_address_init(aud_socket_address_t *address, uint32_t inet_address, uint16_t port)
{
    if (!address)
        return;
    /* Clearing the padding matters because aud_socket_address_same compares raw bytes. */
    memset(address, 0, sizeof *address);
    address->length = sizeof(struct sockaddr_in);
    address->inet.sin_family = AF_INET;
    address->inet.sin_port = htons(port);
    address->inet.sin_addr.s_addr = inet_address;
}

/* A null in leaves the address as it was. */
void aud_socket_address_from_in_addr(aud_socket_address_t *address, const struct in_addr *in,
                                     uint16_t port)
{
    if (in)
        aud_socket_address_init(address, in->s_addr, port);
}

/* Separates a family that was not given (0) from one that is given but not handled. */
static aud_error_t check_family(int family)
{
    if (family == 0)
        return AUD_ERR_INVALIDPARAMETER;
    return family == AF_INET ? AUD_SUCCESS : AUD_ERR_NOTSUPPORTED;
}

/* Accepts numeric text and does no name lookup. The text is parsed into a local first, so a
   failure leaves address unchanged. */
aud_error_t aud_socket_address_from_string(aud_socket_address_t *address, int family,
                                           const char *text, uint16_t port)
{
    if (!address || !text)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error_t result = check_family(family);
    if (result != AUD_SUCCESS)
        return result;
    uint32_t a;
    result = aud_inet_addr_parse(text, &a);
    if (result != AUD_SUCCESS)
        return result;
    aud_socket_address_init(address, a, port);
    return AUD_SUCCESS;
}

/* Builds the wildcard address, used to bind on all local interfaces. */
aud_error_t aud_socket_address_init_any(aud_socket_address_t *address, int family, uint16_t port)
{
    if (!address)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error_t result = check_family(family);
    if (result != AUD_SUCCESS)
        return result;
    aud_socket_address_init(address, htonl(INADDR_ANY), port);
    return AUD_SUCCESS;
}

/* Takes the first IPv4 result of getaddrinfo, with the port that belongs to service. Either host
   or service may be null, but not both. The lookup can block while name servers are asked. */
aud_error_t aud_socket_address_resolve(aud_socket_address_t *address, int family, const char *host,
                                       const char *service)
{
    if (!address || (!host && !service))
        return AUD_ERR_INVALIDPARAMETER;
    /* Unlike check_family, a family of 0 is accepted here and treated as IPv4. */
    if (family != 0 && family != AF_INET)
        return AUD_ERR_NOTSUPPORTED;
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    /* Without a socket type, getaddrinfo may list the same address once for each type. */
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    struct addrinfo *list = NULL;
    int rc = getaddrinfo(host, service, &hints, &list);
    switch (rc) {
    case 0: break;
    case EAI_MEMORY: return AUD_ERR_NOMEMORY;
    case EAI_BADFLAGS: return AUD_ERR_INVALIDPARAMETER;
    case EAI_FAMILY: return AUD_ERR_NOTSUPPORTED;
    case EAI_SOCKTYPE: return AUD_ERR_NOTSUPPORTED;
    case EAI_SERVICE: return AUD_ERR_NOTFOUND;
    case EAI_NONAME: return AUD_ERR_NODATA;
#ifdef EAI_NODATA
    /* Not every C library setup defines this code, hence the guard. */
    case EAI_NODATA: return AUD_ERR_NODATA;
#endif
    case EAI_AGAIN: return AUD_ERR_TRYAGAIN;
    case EAI_FAIL: return AUD_ERR_FAULT;
    /* For EAI_SYSTEM the real cause is in errno. */
    case EAI_SYSTEM: return aud_error_last();
    default: return AUD_ERR_SYSTEM;
    }
    aud_error_t result = AUD_ERR_NOTFOUND;
    for (struct addrinfo *ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(struct sockaddr_in)) {
            const struct sockaddr_in *in = (const struct sockaddr_in *)ai->ai_addr;
            /* The values are copied out because freeaddrinfo releases the whole list below. */
            aud_socket_address_init(address, in->sin_addr.s_addr, ntohs(in->sin_port));
            result = AUD_SUCCESS;
            break;
        }
    }
    freeaddrinfo(list);
    return result;
}

/* Null and cleared addresses both count as not IPv4, so callers need no null test of their own. */
static int is_ipv4(const aud_socket_address_t *address)
{
    return address && address->inet.sin_family == AF_INET;
}

/* Returns 0 for an unset address too, so 0 does not tell it apart from an address whose port is 0. */
uint16_t aud_socket_address_get_port(const aud_socket_address_t *address)
{
    return is_ipv4(address) ? ntohs(address->inet.sin_port) : 0;
}

aud_error_t aud_socket_address_set_port(aud_socket_address_t *address, uint16_t port)
{
    if (!is_ipv4(address))
        return AUD_ERR_AFNOSUPPORT;
    address->inet.sin_port = htons(port);
    return AUD_SUCCESS;
}

/* Compares the host part and ignores the port; two unset addresses are not equal. */
aud_bool_t aud_socket_address_equal(const aud_socket_address_t *a, const aud_socket_address_t *b)
{
    return is_ipv4(a) && is_ipv4(b) && a->inet.sin_addr.s_addr == b->inet.sin_addr.s_addr;
}

/* Stricter than aud_socket_address_equal: family, port and padding bytes count as well. The length
   held in a sets how many bytes are compared, capped at the size of inet. */
aud_bool_t aud_socket_address_same(const aud_socket_address_t *a, const aud_socket_address_t *b)
{
    if (!a || !b || !a->inet.sin_family || !b->inet.sin_family)
        return AUD_FALSE;
    size_t n = a->length <= sizeof a->inet ? a->length : sizeof a->inet;
    return memcmp(&a->inet, &b->inet, n) == 0;
}

aud_bool_t aud_socket_address_is_multicast(const aud_socket_address_t *address)
{
    /* IN_MULTICAST tests the top four bits in host byte order, hence the ntohl. */
    return is_ipv4(address) && IN_MULTICAST(ntohl(address->inet.sin_addr.s_addr));
}

/* Resetting the family is enough to make is_ipv4 fail; the other bytes and the length stay. */
void aud_socket_address_clear(aud_socket_address_t *address)
{
    if (address)
        address->inet.sin_family = 0;
}

/* Writes the host part without the port. An unset address gives an empty string. */
char *aud_socket_address_to_string(const aud_socket_address_t *address, char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return buffer;
    buffer[0] = '\0';
    if (is_ipv4(address))
        aud_inet_addr_to_string(address->inet.sin_addr.s_addr, buffer, size);
    return buffer;
}

/* A null address gives ":0 (len=0)", because the text is empty and both numbers fall back to 0. */
char *aud_socket_address_to_log_string(const aud_socket_address_t *address, char *buffer,
                                       size_t size)
{
    if (!buffer || size == 0)
        return buffer;
    char text[AUD_SOCKET_ADDRESS_STRING_SIZE];
    aud_socket_address_to_string(address, text, sizeof text);
    aud_snprintf(buffer, size, "%s:%u (len=%u)", text, (unsigned)aud_socket_address_get_port(address),
                 address ? (unsigned)address->length : 0u);
    return buffer;
}

/* Gives "[]" for an empty or null list. Pieces are appended within size, so a short buffer cuts
   the text and may lose the closing bracket. */
char *aud_address_list_to_string(const aud_address_port_t *items, size_t count, char *buffer,
                                 size_t size)
{
    if (!buffer || size == 0)
        return buffer;
    aud_strlcpy(buffer, "[", size);
    for (size_t i = 0; items && i < count; ++i) {
        char addr[AUD_SOCKET_ADDRESS_STRING_SIZE];
        char item[32];
        aud_inet_addr_to_string(items[i].address, addr, sizeof addr);
        /* The longest item is a comma, 15 address characters, a colon and 5 digits: 22 characters,
           which fits in 32 bytes. */
        aud_snprintf(item, sizeof item, "%s%s:%u", i ? "," : "", addr, (unsigned)items[i].port);
        aud_strlcat(buffer, item, size);
    }
    aud_strlcat(buffer, "]", size);
    return buffer;
}

/* Must run before any other call that could change errno. */
static aud_error_t last_error(void)
{
    return aud_error_from_errno(errno);
}

/* *sock must hold AUD_SOCKET_INVALID on entry, so that an open descriptor is not overwritten and
   leaked. It is set only on success. */
aud_error_t aud_socket_open_udp(aud_socket_t *sock, int family)
{
    if (!sock || *sock != AUD_SOCKET_INVALID)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error_t result = check_family(family);
    if (result != AUD_SUCCESS)
        return result;
    /* SOCK_CLOEXEC keeps the descriptor from being inherited by programs started with exec. */
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0)
        return last_error();
    /* select() can only watch descriptors below FD_SETSIZE. */
    if (fd >= FD_SETSIZE) {
        close(fd);
        return AUD_ERR_MFILE;
    }
    /* Unconnected UDP sockets on Linux do not report ICMP port-unreachable on receive. */
    *sock = fd;
    return AUD_SUCCESS;
}

/* For UDP this sends nothing. It fixes the peer for aud_socket_send and makes the kernel drop
   datagrams from other senders. */
aud_error_t aud_socket_connect(aud_socket_t sock, const aud_socket_address_t *address)
{
    if (sock == AUD_SOCKET_INVALID || !address)
        return AUD_ERR_INVALIDPARAMETER;
    if (connect(sock, (const struct sockaddr *)&address->inet, sizeof address->inet) != 0)
        return last_error();
    return AUD_SUCCESS;
}

aud_error_t aud_socket_open_connected_udp(aud_socket_t *sock, const aud_socket_address_t *address)
{
    aud_error_t result = aud_socket_open_udp(sock, AF_INET);
    if (result != AUD_SUCCESS)
        return result;
    result = aud_socket_connect(*sock, address);
    /* Closing here puts *sock back to invalid, so the caller can try again with the same variable. */
    if (result != AUD_SUCCESS)
        aud_socket_close(sock);
    return result;
}

/* Resetting the handle makes a second call do nothing, rather than close a descriptor number that
   may have been reused. */
aud_error_t aud_socket_close(aud_socket_t *sock)
{
    if (!sock)
        return AUD_ERR_INVALIDPARAMETER;
    if (*sock != AUD_SOCKET_INVALID) {
        close(*sock);
        *sock = AUD_SOCKET_INVALID;
    }
    return AUD_SUCCESS;
}

aud_bool_t aud_socket_is_valid(aud_socket_t sock)
{
    return sock != AUD_SOCKET_INVALID;
}

/* With port 0 the kernel picks a free port, which aud_socket_get_local_address can then read back. */
aud_error_t aud_socket_bind(aud_socket_t sock, const aud_socket_address_t *address)
{
    if (sock == AUD_SOCKET_INVALID || !address)
        return AUD_ERR_INVALIDPARAMETER;
    if (bind(sock, (const struct sockaddr *)&address->inet, sizeof address->inet) != 0)
        return last_error();
    return AUD_SUCCESS;
}

aud_error_t aud_socket_get_local_address(aud_socket_t sock, aud_socket_address_t *address)
{
    if (sock == AUD_SOCKET_INVALID || !address)
        return AUD_ERR_INVALIDPARAMETER;
    memset(address, 0, sizeof *address);
    socklen_t len = sizeof address->inet;
    if (getsockname(sock, (struct sockaddr *)&address->inet, &len) != 0)
        return last_error();
    address->length = len;
    return AUD_SUCCESS;
}

aud_error_t aud_socket_set_blocking(aud_socket_t sock, aud_bool_t blocking)
{
    if (sock == AUD_SOCKET_INVALID)
        return AUD_ERR_INVALIDPARAMETER;
    int flags = fcntl(sock, F_GETFL);
    if (flags < 0)
        return last_error();
    /* The other status flags are kept. Only the value 1 selects blocking mode; other values select
       non-blocking mode. */
    flags = blocking == 1 ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    if (fcntl(sock, F_SETFL, flags) != 0)
        return last_error();
    return AUD_SUCCESS;
}

static aud_error_t set_int_option(aud_socket_t sock, int level, int name, int value)
{
    if (sock == AUD_SOCKET_INVALID)
        return AUD_ERR_INVALIDPARAMETER;
    if (setsockopt(sock, level, name, &value, sizeof value) != 0)
        return last_error();
    return AUD_SUCCESS;
}

/* SO_RCVBUFFORCE can go beyond the system's limit but needs a privilege. Without it the plain
   option is tried, which the kernel caps at that limit, and the result of that second try is
   returned. */
aud_error_t aud_socket_set_receive_buffer(aud_socket_t sock, int bytes)
{
    if (set_int_option(sock, SOL_SOCKET, SO_RCVBUFFORCE, bytes) == AUD_SUCCESS)
        return AUD_SUCCESS;
    return set_int_option(sock, SOL_SOCKET, SO_RCVBUF, bytes);
}

/* Only the value 1 switches the option on; the same holds for the other on/off options below. */
aud_error_t aud_socket_set_reuse_address(aud_socket_t sock, int value)
{
    return set_int_option(sock, SOL_SOCKET, SO_REUSEADDR, value == 1);
}

/* Reports a bad handle first and otherwise refuses, whatever the value. */
aud_error_t aud_socket_set_reuse_port(aud_socket_t sock, int value)
{
    (void)value;
    if (sock == AUD_SOCKET_INVALID)
        return AUD_ERR_INVALIDPARAMETER;
    return AUD_ERR_NOTSUPPORTED;
}

/* Decides whether multicast sent from this socket is also delivered to receivers on this host. */
aud_error_t aud_socket_set_multicast_loop(aud_socket_t sock, int value)
{
    return set_int_option(sock, IPPROTO_IP, IP_MULTICAST_LOOP, value == 1);
}

/* Must be on before aud_socket_recvmsg can report the destination or the interface, as both come
   from the control data this option enables. */
aud_error_t aud_socket_set_packet_info(aud_socket_t sock, int value)
{
    return set_int_option(sock, IPPROTO_IP, IP_PKTINFO, value == 1);
}

/* A null intf leaves the request zeroed, which returns the choice of outgoing interface to the
   system. */
aud_error_t aud_socket_set_multicast_interface(aud_socket_t sock, const aud_interface_t *intf)
{
    if (sock == AUD_SOCKET_INVALID)
        return AUD_ERR_INVALIDPARAMETER;
    struct ip_mreqn mreq;
    memset(&mreq, 0, sizeof mreq);
    if (intf)
        mreq.imr_ifindex = (int)intf->index;
    if (setsockopt(sock, IPPROTO_IP, IP_MULTICAST_IF, &mreq, sizeof mreq) != 0)
        return last_error();
    return AUD_SUCCESS;
}

/* Common part of join and leave. The group is in network byte order; without an intf the kernel
   picks the interface. */
static aud_error_t membership(aud_socket_t sock, uint32_t group, const aud_interface_t *intf,
                              int option)
{
    if (sock == AUD_SOCKET_INVALID || !IN_MULTICAST(ntohl(group)))
        return AUD_ERR_INVALIDPARAMETER;
    struct ip_mreqn mreq;
    memset(&mreq, 0, sizeof mreq);
    mreq.imr_multiaddr.s_addr = group;
    if (intf)
        mreq.imr_ifindex = (int)intf->index;
    if (setsockopt(sock, IPPROTO_IP, option, &mreq, sizeof mreq) != 0)
        return last_error();
    return AUD_SUCCESS;
}

/* Joining the same group on the same interface twice on one socket fails with the kernel's
   address-in-use error. */
aud_error_t aud_socket_join_multicast(aud_socket_t sock, uint32_t group, const aud_interface_t *intf)
{
    return membership(sock, group, intf, IP_ADD_MEMBERSHIP);
}

/* Pass the same group and interface as in the join, so that the kernel finds the membership to
   drop. */
aud_error_t aud_socket_leave_multicast(aud_socket_t sock, uint32_t group,
                                       const aud_interface_t *intf)
{
    return membership(sock, group, intf, IP_DROP_MEMBERSHIP);
}

/* A connected socket whose peer port is closed reports it as a reset, as callers expect. */
static aud_error_t receive_error(void)
{
    return errno == ECONNREFUSED ? AUD_ERR_CONNRESET : last_error();
}

aud_error_t aud_socket_recv(aud_socket_t sock, void *buffer, size_t *size)
{
    return aud_socket_recvfrom(sock, buffer, size, NULL);
}

/* *size is the capacity on entry and the received length on return. A longer datagram is cut
   without an error, and an empty one is a success with *size 0. */
aud_error_t aud_socket_recvfrom(aud_socket_t sock, void *buffer, size_t *size,
                                aud_socket_address_t *source)
{
    if (sock == AUD_SOCKET_INVALID || !buffer || !size)
        return AUD_ERR_INVALIDPARAMETER;
    struct sockaddr_in from;
    socklen_t len = sizeof from;
    memset(&from, 0, sizeof from);
    ssize_t n = recvfrom(sock, buffer, *size, 0, source ? (struct sockaddr *)&from : NULL,
                         source ? &len : NULL);
    if (n < 0) {
        *size = 0;
        return receive_error();
    }
    *size = (size_t)n;
    if (source) {
        memset(source, 0, sizeof *source);
        source->inet = from;
        /* A length of 0 tells the caller that no IPv4 sender was reported. */
        source->length = from.sin_family == AF_INET ? sizeof from : 0;
    }
    return AUD_SUCCESS;
}

/* Receives one datagram together with details about it. On entry info->flags names the details
   wanted; on success it names those actually filled in, so callers must test it before reading a
   field and set it again before the next call. */
aud_error_t aud_socket_recvmsg(aud_socket_t sock, void *buffer, size_t *size, aud_msginfo_t *info)
{
    if (sock == AUD_SOCKET_INVALID || !buffer || !size || !info)
        return AUD_ERR_INVALIDPARAMETER;
    struct sockaddr_in from;
    memset(&from, 0, sizeof from);
    struct iovec iov = {buffer, *size};
    /* The union gives the byte array the alignment that struct cmsghdr needs. */
    union {
        char buf[CMSG_SPACE(sizeof(struct in_pktinfo))];
        struct cmsghdr align;
    } control;
    struct msghdr msg;
    memset(&msg, 0, sizeof msg);
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control.buf;
    msg.msg_controllen = sizeof control.buf;
    ssize_t n = recvmsg(sock, &msg, 0);
    if (n < 0) {
        *size = 0;
        return receive_error();
    }
    *size = (size_t)n;
    /* The request is saved before the field is reused for the answer. A failed receive returned
       earlier, so it leaves info->flags as it was. */
    uint32_t wanted = info->flags;
    info->flags = 0;
    if ((wanted & AUD_MSGINFO_SOURCE) && msg.msg_namelen >= sizeof from
        && from.sin_family == AF_INET) {
        memset(&info->source, 0, sizeof info->source);
        info->source.inet = from;
        info->source.length = sizeof from;
        info->flags |= AUD_MSGINFO_SOURCE;
    }
    for (struct cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO
            || c->cmsg_len < CMSG_LEN(sizeof(struct in_pktinfo)))
            continue;
        struct in_pktinfo pi;
        /* Copied because CMSG_DATA is not guaranteed to be aligned for the struct. */
        memcpy(&pi, CMSG_DATA(c), sizeof pi);
        if (wanted & AUD_MSGINFO_DESTINATION) {
            /* The control data has no port, so the socket's own bound port is used, or 0 if it
               can't be read. */
            aud_socket_address_t local;
            uint16_t port = 0;
            if (aud_socket_get_local_address(sock, &local) == AUD_SUCCESS)
                port = aud_socket_address_get_port(&local);
            /* ipi_addr is the destination in the packet's header, so for multicast it is the
               group. */
            aud_socket_address_init(&info->destination, pi.ipi_addr.s_addr, port);
            info->flags |= AUD_MSGINFO_DESTINATION;
        }
        if (wanted & AUD_MSGINFO_INTERFACE) {
            info->interface_index = (uint32_t)pi.ipi_ifindex;
            info->flags |= AUD_MSGINFO_INTERFACE;
        }
    }
    return AUD_SUCCESS;
}

aud_error_t aud_socket_send(aud_socket_t sock, const void *buffer, size_t *length)
{
    if (sock == AUD_SOCKET_INVALID || !buffer || !length)
        return AUD_ERR_INVALIDPARAMETER;
    ssize_t n = send(sock, buffer, *length, MSG_NOSIGNAL);
    if (n < 0) {
        *length = 0;
        /* The refusal belongs to an earlier datagram, whose ICMP answer the kernel reports on a
           later call. */
        return errno == ECONNREFUSED ? AUD_ERR_CONNRESET : last_error();
    }
    *length = (size_t)n;
    return AUD_SUCCESS;
}

aud_error_t aud_socket_sendto(aud_socket_t sock, const void *buffer, size_t *length,
                              const aud_socket_address_t *address)
{
    if (sock == AUD_SOCKET_INVALID || !buffer || !length || !address)
        return AUD_ERR_INVALIDPARAMETER;
    ssize_t n = sendto(sock, buffer, *length, MSG_NOSIGNAL, (const struct sockaddr *)&address->inet,
                       sizeof address->inet);
    if (n < 0) {
        *length = 0;
        return last_error();
    }
    *length = (size_t)n;
    return AUD_SUCCESS;
}

/* A null timeout waits without limit and a zero one only polls. Expiry gives AUD_ERR_TIMEDOUT; a
   signal can end the wait early with an error. */
aud_error_t aud_socket_wait_readable(aud_socket_t sock, const aud_time_t *timeout)
{
    if (sock == AUD_SOCKET_INVALID)
        return AUD_ERR_INVALIDPARAMETER;
    /* FD_SET with a descriptor outside this range would write outside the set. */
    if (sock < 0 || sock >= FD_SETSIZE)
        return AUD_ERR_RANGE;
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(sock, &fds);
    /* select on Linux changes the timeval it is given, so the caller's timeout is copied. */
    struct timeval tv;
    if (timeout) {
        tv.tv_sec = timeout->seconds;
        tv.tv_usec = timeout->microseconds;
    }
    int rc = select(sock + 1, &fds, NULL, NULL, timeout ? &tv : NULL);
    if (rc < 0)
        return last_error();
    return rc == 0 ? AUD_ERR_TIMEDOUT : AUD_SUCCESS;
}
