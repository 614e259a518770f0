// The upgrade-status decoder on any body: it reads nothing past the length and keeps every
// field at zero that the body does not carry.
#include "conmon_dante_upgrade.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exact-size copy, so that a read past the end is caught.
    std::vector<uint8_t> body(data, data + size);
    conmon_dante_upgrade_status_t st;
    std::memset(&st, 0xA5, sizeof st);
    const aud_error_t result
        = conmon_dante_upgrade_status_decode(body.data(), unsigned(body.size()), &st);
    // An empty vector may hand out no storage at all: a missing body.
    if (!body.data()) {
        if (result != AUD_ERR_INVALIDPARAMETER)
            __builtin_trap();
        return 0;
    }
    if (result != AUD_SUCCESS && result != AUD_ERR_TRUNCATED)
        __builtin_trap();
    if (size < 10 && (st.state != 0 || st.last_error != 0))
        __builtin_trap();
    if (size < 24 && (st.progress_done != 0 || st.progress_total != 0))
        __builtin_trap();
    conmon_dante_upgrade_error_name(st.last_error);
    return 0;
}
