// The frame reader's loop over an arbitrary received stream: header, then exactly the payload.
#include <cstdint>
#include <cstring>
#include <vector>

#include "dante/tls_tcp_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t pos = 0;
    while (pos < size) {
        uint32_t type, length;
        if (tls_frame_header_read(data + pos, size - pos, TLS_FRAME_SYNC_RECEIVE, &type, &length) !=
            AUD_SUCCESS)
            break;
        pos += TLS_FRAME_HEADER_SIZE;
        if (length > size - pos)
            break; // the stream ended inside the payload: the reader waits for more
        std::vector<uint8_t> payload(data + pos, data + pos + length);
        pos += length;
    }
    return 0;
}
