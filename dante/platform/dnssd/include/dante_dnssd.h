/* DNS-SD client calls used by the Dante control library, answered by our own mDNS engine. */
#ifndef DANTE_DNSSD_H
#define DANTE_DNSSD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _DNSServiceRef_t *DNSServiceRef;
typedef uint32_t DNSServiceFlags;
typedef int32_t DNSServiceErrorType;

enum {
    kDNSServiceFlagsMoreComing = 0x1,     /* more replies are queued behind this one */
    kDNSServiceFlagsAdd = 0x2,            /* set: appeared; clear: went away */
    kDNSServiceFlagsLongLivedQuery = 0x100,
    kDNSServiceFlagsForceMulticast = 0x400
};

enum {
    kDNSServiceErr_NoError = 0,
    kDNSServiceErr_Unknown = -65537,
    kDNSServiceErr_NoSuchName = -65538,
    kDNSServiceErr_NoMemory = -65539,
    kDNSServiceErr_BadParam = -65540,
    kDNSServiceErr_BadReference = -65541,
    kDNSServiceErr_BadState = -65542,
    kDNSServiceErr_BadFlags = -65543,
    kDNSServiceErr_Unsupported = -65544,
    kDNSServiceErr_NotInitialized = -65545,
    kDNSServiceErr_BadInterfaceIndex = -65556,
    kDNSServiceErr_ServiceNotRunning = -65563
};

enum {
    kDNSServiceType_A = 1,
    kDNSServiceType_PTR = 12,
    kDNSServiceType_TXT = 16,
    kDNSServiceType_AAAA = 28,
    kDNSServiceType_SRV = 33
};
enum { kDNSServiceClass_IN = 1 };

#define kDNSServiceInterfaceIndexAny 0
/* Longest full name in presentation form, with its terminator. */
#define kDNSServiceMaxDomainName 1009

/* Every reply runs only inside DNSServiceProcessResult, on the caller's thread. Ports are in
 * network byte order; interface indexes are OS indexes (the interface the answer came in on). */
typedef void (*DNSServiceBrowseReply)(DNSServiceRef sdRef, DNSServiceFlags flags, uint32_t interfaceIndex,
                                      DNSServiceErrorType errorCode, const char *serviceName,
                                      const char *regtype, const char *replyDomain, void *context);

typedef void (*DNSServiceResolveReply)(DNSServiceRef sdRef, DNSServiceFlags flags, uint32_t interfaceIndex,
                                       DNSServiceErrorType errorCode, const char *fullname,
                                       const char *hosttarget, uint16_t port, uint16_t txtLen,
                                       const unsigned char *txtRecord, void *context);

typedef void (*DNSServiceQueryRecordReply)(DNSServiceRef sdRef, DNSServiceFlags flags, uint32_t interfaceIndex,
                                           DNSServiceErrorType errorCode, const char *fullname, uint16_t rrtype,
                                           uint16_t rrclass, uint16_t rdlen, const void *rdata, uint32_t ttl,
                                           void *context);

/* Browses regtype ("_type._proto." or without the dot) in domain (NULL or "local"). Replies
 * echo the type as "_type._proto." and the domain as "local.". interfaceIndex 0: all. */
DNSServiceErrorType DNSServiceBrowse(DNSServiceRef *sdRef, DNSServiceFlags flags, uint32_t interfaceIndex,
                                     const char *regtype, const char *domain, DNSServiceBrowseReply callBack,
                                     void *context);

/* Replies once the SRV and TXT of the instance are known and again whenever either changes,
 * until the reference is deallocated. */
DNSServiceErrorType DNSServiceResolve(DNSServiceRef *sdRef, DNSServiceFlags flags, uint32_t interfaceIndex,
                                      const char *name, const char *regtype, const char *domain,
                                      DNSServiceResolveReply callBack, void *context);

/* Add and remove events per record and interface; names in rdata are written uncompressed. */
DNSServiceErrorType DNSServiceQueryRecord(DNSServiceRef *sdRef, DNSServiceFlags flags, uint32_t interfaceIndex,
                                          const char *fullname, uint16_t rrtype, uint16_t rrclass,
                                          DNSServiceQueryRecordReply callBack, void *context);

/* Asks the network again for the cached record(s) (rdlen 0: any data) and drops them, with
 * remove events, when no answer comes within a few seconds. */
DNSServiceErrorType DNSServiceReconfirmRecord(DNSServiceFlags flags, uint32_t interfaceIndex, const char *fullname,
                                              uint16_t rrtype, uint16_t rrclass, uint16_t rdlen, const void *rdata);

/* fullName must hold kDNSServiceMaxDomainName bytes; dots and backslashes in service are
 * escaped. service may be NULL. Returns 0 or -1. */
int DNSServiceConstructFullName(char *fullName, const char *service, const char *regtype, const char *domain);

/* One descriptor per reference, readable exactly while replies are waiting; -1 for NULL. */
int DNSServiceRefSockFD(DNSServiceRef sdRef);

/* Delivers the waiting replies (blocks until there is one). */
DNSServiceErrorType DNSServiceProcessResult(DNSServiceRef sdRef);

/* No reply is delivered after this; allowed from inside the reference's own reply. */
void DNSServiceRefDeallocate(DNSServiceRef sdRef);

/* Value of key (case-insensitive); NULL when absent or when the entry has no "=". */
const void *TXTRecordGetValuePtr(uint16_t txtLen, const void *txtRecord, const char *key, uint8_t *valueLen);

/* 1 when the record has an entry for key (with or without a value), else 0. */
int TXTRecordContainsKey(uint16_t txtLen, const void *txtRecord, const char *key);

#ifdef __cplusplus
}
#endif

#endif
