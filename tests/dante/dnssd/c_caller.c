/* The header as the C library sees it, and the calls from a program with no Qt application
 * object: a browse starts, delivers nothing yet, and is released. */
#include "dante_dnssd.h"

#include <poll.h>
#include <stdio.h>
#include <string.h>

/* Checks name building, TXT lookup and a browse in turn, and exits with 1 and a message at the
   first that goes wrong. on_browse only counts its calls, and main expects the count to be 0 after
   the wait. */
static int calls;

static void on_browse(DNSServiceRef ref, DNSServiceFlags flags, uint32_t ifindex, DNSServiceErrorType err,
                      const char *name, const char *type, const char *domain, void *ctx)
{
    (void)ref; (void)flags; (void)ifindex; (void)err; (void)name; (void)type; (void)domain; (void)ctx;
    ++calls;
}

int main(void)
{
    char full[kDNSServiceMaxDomainName];
    /* The length byte 7 covers "safe=12"; the calls pass sizeof txt - 1 to leave out the literal's
       own terminator. */
    static const unsigned char txt[] = "\x07" "safe=12";
    uint8_t len = 0;
    const void *v;
    DNSServiceRef ref = NULL;
    struct pollfd p;

    /* The dot inside the instance name is escaped, so "a.b" stays one label. */
    if (DNSServiceConstructFullName(full, "a.b", "_netaudio-arc._udp.", "local") != 0
        || strcmp(full, "a\\.b._netaudio-arc._udp.local.") != 0) {
        fprintf(stderr, "full name: %s\n", full);
        return 1;
    }
    v = TXTRecordGetValuePtr(sizeof txt - 1, txt, "safe", &len);
    /* The value has no terminator, so it is compared by length; keys match in either case. */
    if (!v || len != 2 || memcmp(v, "12", 2) != 0 || !TXTRecordContainsKey(sizeof txt - 1, txt, "SAFE")) {
        fprintf(stderr, "txt lookup\n");
        return 1;
    }
    if (DNSServiceBrowse(&ref, 0, 0, "_tavro-none._udp", "local", on_browse, NULL) != kDNSServiceErr_NoError) {
        fprintf(stderr, "browse\n");
        return 1;
    }
    p.fd = DNSServiceRefSockFD(ref);
    p.events = POLLIN;
    if (p.fd < 0 || poll(&p, 1, 200) != 0 || calls != 0) {
        fprintf(stderr, "nothing should be waiting\n");
        return 1;
    }
    DNSServiceRefDeallocate(ref);
    return 0;
}
