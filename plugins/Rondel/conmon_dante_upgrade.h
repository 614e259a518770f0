#pragma once

#include <QString>
#include <cstdint>

#include "dante/aud_error.h"

// The Dante upgrade-status body a device sends while it takes a new image.
enum
{
    CONMON_DANTE_OPCODE_UPGRADE_STATUS = 0x0070,
    CONMON_DANTE_UPGRADE_STATE_DONE = 2,
    CONMON_DANTE_UPGRADE_STATE_FAIL = 3,
    CONMON_DANTE_UPGRADE_STATE_WRITING = 4
};

struct conmon_dante_upgrade_status_t
{
    uint16_t state;
    uint16_t last_error;
    uint32_t progress_done;
    uint32_t progress_total;
    uint8_t first[8];
    uint8_t second[8];
};

// Every field the body carries; AUD_ERR_INVALIDPARAMETER for a missing body or output (left
// untouched), AUD_ERR_TRUNCATED when a field it needs or announces lies past its end (the fields
// before it kept). A body under 10 bytes has no state and decodes to zeros.
aud_error_t conmon_dante_upgrade_status_decode(
    const uint8_t *body, unsigned length, conmon_dante_upgrade_status_t *out);

// The name of a last-error code, empty for a code without one.
QString conmon_dante_upgrade_error_name(uint16_t code);
