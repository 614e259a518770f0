/* SDP texts as SAP announcers and the domain manager may send them. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <dante/sdp.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char *text = malloc(size ? size : 1);
    if (!text)
        return 0;
    memcpy(text, data, size);
    sdp_session_t session;
    sdp_parse(&session, text, size);
    free(text);
    dante_sdp_t *record = NULL;
    if (dante_sdp_new((const char *)data, size, &record) == AUD_SUCCESS)
        dante_sdp_delete(record);
    return 0;
}
