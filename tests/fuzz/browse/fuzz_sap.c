/* SAP datagrams as they arrive on the announcement group. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <dante/db_browse.h>

/* Passes each datagram to the header parser and then to one browser kept for the whole process, so
   what an input does can depend on the sessions earlier inputs announced. */
static db_browse_network_t *network;
static db_sap_browse_t *browser;

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!browser) {
        static uint32_t config[7] = {1, 0, 0, 0xFFFFFFFFu, 1, 30, 0};
        network = db_browse_network_new(config, 0xFF);
        db_sap_browse_new(NULL, network, &browser);
    }
    /* malloc(0) may return NULL, which would read as a failed allocation. Otherwise the copy has
       the exact size, so AddressSanitizer sees a read past its end. */
    uint8_t *packet = malloc(size ? size : 1);
    if (!packet)
        return 0;
    memcpy(packet, data, size);
    db_sap_header_t header;
    const char *sdp;
    size_t length;
    parse_sap_header(packet, size, &header, &sdp, &length);
    db_sap_browse_handle_packet(browser, packet, size);
    free(packet);
    /* keep the session list small across runs */
    if (db_browse_network_get_num_sdps(network) > 64)
        db_sap_browse_stop(browser, AUD_FALSE);
    return 0;
}
