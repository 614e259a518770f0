/* Every DDP reader over arbitrary bytes: blocks, addresses, notifications, domain lists. */
#include <stdint.h>
#include <string.h>

#include "dante/ddp.h"

/* Walks the blocks of one packet and offers each block to all three readers, whatever its kind, so
   each reader must itself refuse a block that does not fit. Input the packet reader rejects ends
   the run at once. */
int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ddp_packet_reader reader;
    ddp_block_reader block;
    ddp_addresses addresses;
    if (ddp_packet_reader_init(&reader, data, size) != AUD_SUCCESS)
        return 0;
    ddp_packet_read_addresses(&reader, &addresses);
    aud_error_t r = ddp_packet_first_block(&reader, &block);
    /* Stops at the first error or after 64 blocks, which bounds the time spent on one input. */
    for (int n = 0; r == AUD_SUCCESS && n < 64; ++n) {
        ddp_device_notification dn;
        ddp_sdp_notification sn;
        ddp_domain_list list;
        if (ddp_device_notification_read(&block, &dn) == AUD_SUCCESS && dn.record_present) {
            /* The volatile sink keeps the reads from being optimised away: strlen runs to the
               terminator, and the last txt byte tests the reported length. */
            volatile size_t sink = strlen(dn.record.name) + dn.record.routing.txt_length;
            if (dn.record.routing.txt && dn.record.routing.txt_length)
                sink += dn.record.routing.txt[dn.record.routing.txt_length - 1];
            (void)sink;
        }
        if (ddp_sdp_notification_read(&block, &sn) == AUD_SUCCESS && sn.sdp) {
            volatile size_t sink = strlen(sn.sdp);
            (void)sink;
        }
        if (ddp_domain_list_read(&block, &list) == AUD_SUCCESS) {
            for (uint16_t i = 0; i < list.count; ++i) {
                ddp_domain_item item;
                if (ddp_domain_item_read(&block, ddp_domain_list_item_offset(&list, i), &item) == AUD_SUCCESS &&
                    item.name) {
                    /* An item can have a name but no description. */
                    volatile size_t sink = strlen(item.name) + (item.description ? strlen(item.description) : 0);
                    (void)sink;
                }
            }
        }
        r = ddp_packet_next_block(&reader, &block);
    }
    return 0;
}
