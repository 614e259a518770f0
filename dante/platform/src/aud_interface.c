/*
 * Builds a list of the host's network adapters, answers lookups on it, and converts text between
 * UTF-16 and UTF-8 or ASCII. A source function, the host's own or one set in its place, yields raw
 * adapters; these are turned into public records, which are sorted before the caller gets them.
 * The lookups by index, by loopback flag and by request build a fresh list on each call and free
 * it again, so no result is cached. The source pointer is shared state and has to be set before
 * the call it should affect.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <limits.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "aud_interface_priv.h"
#include "dante/aud_util.h"

/* Null selects aud_interface_host_source. The pointer is read each time a list is built, so a
   change shows from the next list on. */
static aud_if_source_fn interface_source;

void aud_interface_set_source(aud_if_source_fn source)
{
    interface_source = source;
}

/* Releases the record arrays that aud_interface_list hands out. They come from calloc, so this has
   to stay matched to that allocator. */
void aud_free(void *pointer)
{
    free(pointer);
}

/* Gives the mask in network order. A prefix of 24 shifts by 8 and makes 0xFFFFFF00 before htonl.
   The two guards also keep the shift between 1 and 31, since shifting a 32-bit value by 32 is
   undefined in C. */
uint32_t aud_interface_netmask_from_prefix(int prefix_length)
{
    if (prefix_length <= 0)
        return 0;
    if (prefix_length >= 32)
        return 0xFFFFFFFFu;
    return htonl(0xFFFFFFFFu << (32 - prefix_length));
}

/* An adapter can carry several of these marks, so the order of the tests decides. Loopback has to
   come before virtual because Linux keeps lo under /sys/devices/virtual as well. Wired is what
   remains when nothing else matches. */
uint32_t aud_interface_classify(const aud_if_raw_t *a)
{
    if (a->loopback)
        return AUD_INTERFACE_KIND_LOOPBACK;
    if (a->wireless)
        return AUD_INTERFACE_KIND_WIRELESS;
    if (a->bluetooth)
        return AUD_INTERFACE_KIND_BLUETOOTH;
    if (a->arp_type == AUD_ARPHRD_IEEE1394)
        return AUD_INTERFACE_KIND_IEEE1394;
    if (a->virtual_device)
        return AUD_INTERFACE_KIND_VIRTUAL;
    return AUD_INTERFACE_KIND_WIRED;
}

/* Host adapters: getifaddrs for names, flags and addresses, /sys/class/net for the kind
   and link speed, /proc/net/route for the default gateway, resolv.conf for DNS. */

static int path_exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

/* The fallback comes back both when the file cannot be opened and when no number can be read from
   it, so callers cannot tell the two apart. */
static long read_sys_long(const char *ifname, const char *file, long fallback)
{
    char path[PATH_MAX];
    aud_snprintf(path, sizeof path, "/sys/class/net/%s/%s", ifname, file);
    FILE *f = fopen(path, "r");
    if (!f)
        return fallback;
    long v = fallback;
    if (fscanf(f, "%ld", &v) != 1)
        v = fallback;
    fclose(f);
    return v;
}

/* Needs name and up to be filled in already: the name is part of each path, and the speed is read
   only for an adapter that is up. */
static void read_sysfs(aud_if_raw_t *a)
{
    char path[PATH_MAX];
    a->arp_type = (int)read_sys_long(a->name, "type", 1);
    aud_snprintf(path, sizeof path, "/sys/class/net/%s/wireless", a->name);
    a->wireless = path_exists(path);
    if (!a->wireless) {
        aud_snprintf(path, sizeof path, "/sys/class/net/%s/phy80211", a->name);
        a->wireless = path_exists(path);
    }
    aud_snprintf(path, sizeof path, "/sys/class/net/%s/device/subsystem", a->name);
    char target[PATH_MAX];
    /* readlink writes no terminator, so one byte is held back for it. Only the last path component
       counts: a target ending in "/bluetooth" sets the flag, one ending in "/usb" does not. */
    ssize_t n = readlink(path, target, sizeof target - 1);
    if (n > 0) {
        target[n] = '\0';
        const char *base = strrchr(target, '/');
        a->bluetooth = base && strcmp(base + 1, "bluetooth") == 0;
    }
    aud_snprintf(path, sizeof path, "/sys/devices/virtual/net/%s", a->name);
    a->virtual_device = path_exists(path);
    a->speed_mbps = a->up ? read_sys_long(a->name, "speed", -1) : -1;
}

/* Joins routes to adapters by name, so the adapter list has to be complete first. An adapter
   without a matching route keeps gateway 0. */
static void read_gateways(aud_if_raw_t *adapters, size_t count)
{
    FILE *f = fopen("/proc/net/route", "r");
    if (!f)
        return;
    char line[256];
    /* The first line holds the column titles, not a route. */
    if (!fgets(line, sizeof line, f)) {
        fclose(f);
        return;
    }
    while (fgets(line, sizeof line, f)) {
        char ifname[IF_NAMESIZE + 1];
        unsigned dest, gateway, flags;
        if (sscanf(line, "%16s %x %x %x", ifname, &dest, &gateway, &flags) != 4)
            continue;
        /* Destination 0 is the default route, and gateway 0 means the route has no next hop. If an
           adapter has several default routes, the first one listed is kept. */
        if (dest != 0 || gateway == 0)
            continue;
        for (size_t i = 0; i < count; ++i) {
            if (strcmp(adapters[i].name, ifname) == 0 && adapters[i].gateway == 0)
                adapters[i].gateway = gateway; /* already in network order */
        }
    }
    fclose(f);
}

/* Takes the first usable entry of each sort. An IPv6 nameserver fails inet_pton for AF_INET and is
   passed over, so a later IPv4 one can still be chosen. A search line with several domains yields
   just the first, because %255s stops at white space. */
static void read_resolver(uint32_t *server, char *suffix, size_t suffix_size)
{
    *server = 0;
    suffix[0] = '\0';
    FILE *f = fopen("/etc/resolv.conf", "r");
    if (!f)
        return;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        char key[16], value[256];
        if (sscanf(line, "%15s %255s", key, value) != 2)
            continue;
        struct in_addr in;
        if (!strcmp(key, "nameserver") && *server == 0 && inet_pton(AF_INET, value, &in) == 1)
            *server = in.s_addr;
        else if ((!strcmp(key, "search") || !strcmp(key, "domain")) && !suffix[0])
            aud_strlcpy(suffix, value, suffix_size);
    }
    fclose(f);
}

/* Counts the leading one bits, so 0xFFFFF000 in host order gives 20. Counting ends at the first
   zero bit: 0xFF00FF00 gives 8. */
static int prefix_from_mask(uint32_t mask_network_order)
{
    uint32_t m = ntohl(mask_network_order);
    int n = 0;
    while (n < 32 && (m & 0x80000000u)) {
        ++n;
        m <<= 1;
    }
    return n;
}

/* The returned pointer is good only until the next call, since growing the array may move it.
   Capacity goes 8, 16, 32 and so on. When realloc fails, the old array stays valid and the caller
   still has to free it. */
static aud_if_raw_t *find_or_add(aud_if_raw_t **list, size_t *count, size_t *capacity,
                                 const char *name)
{
    for (size_t i = 0; i < *count; ++i) {
        if (strcmp((*list)[i].name, name) == 0)
            return &(*list)[i];
    }
    if (*count == *capacity) {
        size_t cap = *capacity ? *capacity * 2 : 8;
        aud_if_raw_t *grown = realloc(*list, cap * sizeof *grown);
        if (!grown)
            return NULL;
        *list = grown;
        *capacity = cap;
    }
    aud_if_raw_t *a = &(*list)[(*count)++];
    memset(a, 0, sizeof *a);
    aud_strlcpy(a->name, name, sizeof a->name);
    aud_strlcpy(a->friendly_name, name, sizeof a->friendly_name);
    /* Zero is a real prefix length, so -1 has to mark "none" here. The memset above covers the
       fields where zero already means absent. */
    a->prefix_length = -1;
    a->speed_mbps = -1;
    a->index = if_nametoindex(name);
    return a;
}

aud_error_t aud_interface_host_source(aud_if_raw_t **adapters, size_t *count)
{
    *adapters = NULL;
    *count = 0;
    struct ifaddrs *ifa_list = NULL;
    if (getifaddrs(&ifa_list) != 0)
        return aud_error_last();
    aud_if_raw_t *list = NULL;
    size_t n = 0, capacity = 0;
    /* getifaddrs returns one entry per address, so an interface with a link-level, an IPv4 and an
       IPv6 address turns up three times. find_or_add merges these entries by name into one
       adapter. */
    for (struct ifaddrs *ifa = ifa_list; ifa; ifa = ifa->ifa_next) {
        if (!ifa->ifa_name)
            continue;
        aud_if_raw_t *a = find_or_add(&list, &n, &capacity, ifa->ifa_name);
        if (!a) {
            free(list);
            freeifaddrs(ifa_list);
            return AUD_ERR_NOMEMORY;
        }
        a->up = (ifa->ifa_flags & IFF_UP) && (ifa->ifa_flags & IFF_RUNNING);
        a->loopback = (ifa->ifa_flags & IFF_LOOPBACK) != 0;
        a->multicast = (ifa->ifa_flags & IFF_MULTICAST) != 0;
        /* An entry may come without an address; its flags have been recorded by now, so the
           adapter still gets listed. */
        if (!ifa->ifa_addr)
            continue;
        if (ifa->ifa_addr->sa_family == AF_PACKET) {
            const struct sockaddr_ll *ll = (const struct sockaddr_ll *)ifa->ifa_addr;
            /* The mac field holds six bytes, so hardware addresses of another length are left out
               and the field stays zero. */
            if (ll->sll_halen == 6)
                memcpy(a->mac, ll->sll_addr, 6);
            if (!a->index)
                a->index = (uint32_t)ll->sll_ifindex;
        } else if (ifa->ifa_addr->sa_family == AF_INET && a->address == 0) {
            a->address = ((const struct sockaddr_in *)ifa->ifa_addr)->sin_addr.s_addr;
            if (ifa->ifa_netmask)
                a->prefix_length =
                    prefix_from_mask(((const struct sockaddr_in *)ifa->ifa_netmask)->sin_addr.s_addr);
        }
    }
    freeifaddrs(ifa_list);
    uint32_t dns = 0;
    char suffix[AUD_INTERFACE_DNS_SUFFIX_SIZE];
    read_resolver(&dns, suffix, sizeof suffix);
    /* This has to follow the loop above, because read_sysfs depends on the final up flag. The
       resolver settings belong to the whole host, so each adapter gets the same copy. */
    for (size_t i = 0; i < n; ++i) {
        read_sysfs(&list[i]);
        list[i].dns_server = dns;
        aud_strlcpy(list[i].dns_suffix, suffix, sizeof list[i].dns_suffix);
    }
    read_gateways(list, n);
    *adapters = list;
    *count = n;
    return AUD_SUCCESS;
}

/* Orders by kind, then by index. Comparing instead of subtracting avoids a wrong sign when
   unsigned values wrap. */
static int compare_records(const void *pa, const void *pb)
{
    const aud_interface_t *a = pa, *b = pb;
    if (a->kind != b->kind)
        return a->kind < b->kind ? -1 : 1;
    if (a->index != b->index)
        return a->index < b->index ? -1 : 1;
    return 0;
}

/* The record is zeroed first, so whatever the adapter lacks stays zero: address, netmask, gateway,
   DNS server or link speed. */
static void fill_record(aud_env_t *env, aud_interface_t *r, const aud_if_raw_t *a)
{
    static const char fn[] = "aud_interface_list_with_env";
    aud_log_t *log = aud_env_get_log(env);
    memset(r, 0, sizeof *r);
    const char *name = a->friendly_name[0] ? a->friendly_name : a->name;
    /* The count includes the terminator, and one unit less than the field is passed, so the last
       unit keeps its zero from the memset. */
    aud_multibyte_to_wide(r->name, name, AUD_INTERFACE_NAME_UNITS - 1);
    r->index = a->index;
    r->kind = aud_interface_classify(a);
    memcpy(r->mac, a->mac, sizeof r->mac);
    if (a->address) {
        aud_socket_address_init(&r->address, a->address, 0);
        /* A prefix of 0 is valid and yields an all-zero mask; only a negative one means there is
           no mask to store. */
        if (a->prefix_length >= 0)
            aud_socket_address_init(&r->netmask, aud_interface_netmask_from_prefix(a->prefix_length),
                                    0);
    }
    r->up = a->up ? 1 : 0;
    r->loopback = a->loopback ? 1 : 0;
    r->multicast = a->multicast ? 1 : 0;
    /* Keeps the low 16 bits. Index 65537 becomes 1, which no longer equals the full index and
       triggers the warning; up to 65535 both are the same. */
    r->pktinfo_index = a->index & 0xFFFF;
    if (r->pktinfo_index != r->index)
        aud_log_printf(log, AUD_LOG_WARNING,
                       "%s: Possible windows interface index corruption: interface %s claims to "
                       "have index %d.Setting pktinfo_index to %d.\n",
                       fn, a->name, (int)r->index, (int)r->pktinfo_index);
    if (a->gateway)
        aud_socket_address_init(&r->gateway, a->gateway, 0);
    if (a->dns_server)
        aud_socket_address_init(&r->dns_server, a->dns_server, 0);
    aud_strlcpy(r->dns_suffix, a->dns_suffix, sizeof r->dns_suffix);
    aud_strlcpy(r->adapter_name, a->name, sizeof r->adapter_name);
    aud_log_printf(log, AUD_LOG_DEBUG, "%s: UP=%u TX=%u RX=%u\n", fn, r->up,
                   (unsigned)(a->speed_mbps > 0 ? a->speed_mbps : 0),
                   (unsigned)(a->speed_mbps > 0 ? a->speed_mbps : 0));
    if (r->up && a->speed_mbps > 0)
        r->link_speed_mbps = (uint32_t)(a->speed_mbps > UINT32_MAX ? UINT32_MAX : a->speed_mbps);
}

/* On success the caller owns the records and frees them with aud_free. On failure, or for a host
   without adapters, the outputs stay null and 0, provided both pointers were given. */
aud_error_t aud_interface_list_with_env(aud_env_t *env, aud_interface_t **records, size_t *count)
{
    if (!records || !count)
        return AUD_ERR_INVALIDPARAMETER;
    *records = NULL;
    *count = 0;
    aud_if_raw_t *adapters = NULL;
    size_t n = 0;
    aud_if_source_fn source = interface_source ? interface_source : aud_interface_host_source;
    /* The raw array passes to this function when the source succeeds and is freed on each path
       from there. After an error it is not touched, so a source must not leave an array behind
       when it fails. */
    aud_error_t result = source(&adapters, &n);
    if (result != AUD_SUCCESS)
        return result;
    if (n == 0) {
        free(adapters);
        return AUD_SUCCESS;
    }
    aud_interface_t *list = calloc(n, sizeof *list);
    if (!list) {
        free(adapters);
        return AUD_ERR_NOMEMORY;
    }
    for (size_t i = 0; i < n; ++i)
        fill_record(env, &list[i], &adapters[i]);
    free(adapters);
    if (n > 1)
        qsort(list, n, sizeof *list, compare_records);
    *records = list;
    *count = n;
    return AUD_SUCCESS;
}

aud_error_t aud_interface_list(aud_interface_t **records, size_t *count)
{
    return aud_interface_list_with_env(NULL, records, count);
}

/* Copies the first record that matches into record (when given). */
static aud_error_t find_interface(aud_interface_t *record, int (*match)(const aud_interface_t *, uint32_t),
                                  uint32_t value)
{
    aud_interface_t *list = NULL;
    size_t n = 0;
    aud_error_t result = aud_interface_list(&list, &n);
    if (result != AUD_SUCCESS)
        return result;
    result = AUD_ERR_NOTFOUND;
    for (size_t i = 0; i < n; ++i) {
        if (match(&list[i], value)) {
            if (record)
                *record = list[i];
            result = AUD_SUCCESS;
            break;
        }
    }
    aud_free(list);
    return result;
}

static int has_index(const aud_interface_t *r, uint32_t index)
{
    return r->index == index;
}

/* The second parameter exists only to fit the match signature of find_interface. */
static int is_loopback(const aud_interface_t *r, uint32_t unused)
{
    (void)unused;
    return r->loopback != 0;
}

/* With a null record this is a plain existence test: the result code tells whether the index was
   found. */
aud_error_t aud_interface_get_by_index(aud_interface_t *record, uint32_t index)
{
    return find_interface(record, has_index, index);
}

aud_error_t aud_interface_get_loopback(aud_interface_t *record)
{
    if (!record)
        return AUD_ERR_INVALIDPARAMETER;
    return find_interface(record, is_loopback, 0);
}

/* Compares up to the terminator, or up to the given number of units when neither name ends before
   that. */
static int wide_equal(const char16_t *a, const char16_t *b, size_t units)
{
    for (size_t i = 0; i < units; ++i) {
        if (a[i] != b[i])
            return 0;
        if (!a[i])
            return 1;
    }
    return 1;
}

/* The flags of a request say on input which field is known, and on output whether it was resolved:
   both bits if found, 0 if not. Unmatched requests do not change the return value, so callers must
   look at the flags. The index wins when both bits are set. */
aud_error_t aud_interface_resolve(aud_interface_request_t *requests, size_t count)
{
    if (!requests || count == 0)
        return AUD_ERR_INVALIDPARAMETER;
    aud_interface_t *list = NULL;
    size_t n = 0;
    aud_error_t result = aud_interface_list(&list, &n);
    if (result != AUD_SUCCESS)
        return result;
    if (n == 0)
        return AUD_ERR_NOTFOUND;
    for (size_t r = 0; r < count; ++r) {
        aud_interface_request_t *q = &requests[r];
        /* The input flags are saved before they are cleared, as the search below still needs them. */
        uint32_t flags = q->flags;
        q->flags = 0;
        for (size_t i = 0; i < n; ++i) {
            if (flags & AUD_INTERFACE_RESOLVE_BY_INDEX) {
                if (list[i].index != q->index)
                    continue;
                aud_wcslcpy(q->name, list[i].name, AUD_INTERFACE_NAME_UNITS);
            } else if (flags & AUD_INTERFACE_RESOLVE_BY_NAME) {
                if (!wide_equal(list[i].name, q->name, AUD_INTERFACE_NAME_UNITS))
                    continue;
                q->index = list[i].index;
            } else {
                continue;
            }
            q->flags = AUD_INTERFACE_RESOLVE_BY_NAME | AUD_INTERFACE_RESOLVE_BY_INDEX;
            break;
        }
    }
    aud_free(list);
    return AUD_SUCCESS;
}

aud_error_t aud_get_os_version(uint8_t *major, uint8_t *minor)
{
    if (!major || !minor)
        return AUD_ERR_INVALIDPARAMETER;
    struct utsname u;
    if (uname(&u) != 0)
        return aud_error_last();
    unsigned a = 0, b = 0;
    /* A release such as "5.10.3-x" gives 5 and 10. Parts that do not parse keep their initial 0. */
    sscanf(u.release, "%u.%u", &a, &b);
    *major = (uint8_t)a;
    *minor = (uint8_t)b;
    return AUD_SUCCESS;
}

/* Wide text here is UTF-16; the multibyte side is UTF-8. */
size_t aud_wide_to_multibyte(char *target, const char16_t *source, size_t size)
{
    /* needed counts the bytes of the converted text without the terminator, even with a null or
       short target, so a first call can measure and a second can fill. */
    size_t needed = 0, written = 0;
    int stopped = 0;
    for (size_t i = 0; source && source[i]; ++i) {
        uint32_t c = source[i];
        /* Looking one unit ahead stays inside the string, because the current unit is not the
           terminator. The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. */
        if (c >= 0xD800 && c <= 0xDBFF && source[i + 1] >= 0xDC00 && source[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (source[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            break; /* cannot be converted */
        }
        char buf[4];
        size_t n;
        if (c < 0x80) {
            buf[0] = (char)c;
            n = 1;
        } else if (c < 0x800) {
            buf[0] = (char)(0xC0 | (c >> 6));
            buf[1] = (char)(0x80 | (c & 0x3F));
            n = 2;
        } else if (c < 0x10000) {
            buf[0] = (char)(0xE0 | (c >> 12));
            buf[1] = (char)(0x80 | ((c >> 6) & 0x3F));
            buf[2] = (char)(0x80 | (c & 0x3F));
            n = 3;
        } else {
            buf[0] = (char)(0xF0 | (c >> 18));
            buf[1] = (char)(0x80 | ((c >> 12) & 0x3F));
            buf[2] = (char)(0x80 | ((c >> 6) & 0x3F));
            buf[3] = (char)(0x80 | (c & 0x3F));
            n = 4;
        }
        needed += n;
        /* Once a character does not fit, later ones are not written either, so the target holds an
           unbroken start of the text. With size 4, "a", U+20AC, "b" writes only "a" and returns 5. */
        if (!stopped && target && size > 0 && written + n <= size - 1) {
            memcpy(target + written, buf, n);
            written += n;
        } else {
            stopped = 1;
        }
    }
    if (target && size > 0)
        target[written] = '\0';
    return needed;
}

/* Returns the number of characters in the whole source, even if fewer fit; count includes the
   terminator. The tests on following bytes fail at the terminator, so a sequence cut short does
   not carry the scan past the end. */
size_t aud_multibyte_to_wide(char16_t *target, const char *source, size_t count)
{
    size_t chars = 0, written = 0;
    const unsigned char *s = (const unsigned char *)source;
    while (s && *s) {
        uint32_t c;
        size_t n;
        if (s[0] < 0x80) {
            c = s[0];
            n = 1;
        } else if ((s[0] & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80) {
            c = (uint32_t)(s[0] & 0x1F) << 6 | (s[1] & 0x3F);
            n = 2;
        } else if ((s[0] & 0xF0) == 0xE0 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80) {
            c = (uint32_t)(s[0] & 0x0F) << 12 | (uint32_t)(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
            n = 3;
        } else {
            /* One byte is consumed for each '?', so decoding picks up again at the very next byte. */
            c = '?';
            n = 1;
        }
        s += n;
        ++chars;
        if (target && count > 0 && written < count - 1)
            target[written++] = (char16_t)c;
    }
    if (target && count > 0)
        target[written] = 0;
    return chars;
}

/* Copies pure ASCII as it is. A single unit of 128 or more switches the whole text to hexadecimal
   units: 0x41 and 0xE9 become "0041 00e9". Returns the length actually written, not the length
   needed. */
size_t aud_wide_to_ascii(char *target, const char16_t *source, size_t size)
{
    if (!target || size == 0)
        return 0;
    target[0] = '\0';
    if (!source)
        return 0;
    int ascii = 1;
    for (size_t i = 0; source[i]; ++i) {
        if (source[i] >= 128) {
            ascii = 0;
            break;
        }
    }
    if (ascii) {
        size_t i = 0;
        for (; source[i] && i < size - 1; ++i)
            target[i] = (char)source[i];
        target[i] = '\0';
        return i;
    }
    size_t used = 0;
    for (size_t i = 0; source[i]; ++i) {
        char item[8];
        aud_snprintf(item, sizeof item, "%s%04x", i ? " " : "", (unsigned)source[i]);
        size_t len = strlen(item);
        /* The last item may be cut. With size 8, "0041" is followed by as much of " 00e9" as fits,
           giving "0041 00" and a length of 7. */
        if (used + len > size - 1) {
            aud_strlcpy(target + used, item, size - used);
            used = strlen(target);
            break;
        }
        memcpy(target + used, item, len + 1);
        used += len;
    }
    return used;
}
