/* The discovery's DNS response reader over arbitrary bytes. */
#include <stdint.h>
#include <string.h>

#include "dante/ddm_discovery.h"

/* Passes the raw input to the response parser, while on_record measures both strings of each
   record, reading them to their terminators. */
static void on_record(void *context, const ddm_dns_record *record)
{
    *(size_t *)context += strlen(record->name) + strlen(record->target);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint16_t id, rcode;
    size_t total = 0;
    ddm_dns_parse_response(data, size, &id, &rcode, on_record, &total);
    return 0;
}
