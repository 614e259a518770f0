/* Bytes from the local server and from devices: the local-protocol check, and every reply
   accessor on the bytes taken as a message body. */
#include <dante/conmon_message.h>

#include "conmon_client_private.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

/* Runs one input through two independent paths: the raw bytes go whole to conmon_local_validate,
   and a copy cut to the body buffer goes to the accessors with its length. Results are mostly
   dropped, since the accessors are run for the reads they do, not for their values. */
int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    conmon_message_body_t body;
    uint16_t body_size;
    uint8_t format;
    uint16_t first, second;
    unsigned int i;

    conmon_local_validate(data, size);

    /* The comparison is made on the full size_t before narrowing, so an oversized input is cut to
       the buffer, not wrapped to a small length. */
    body_size = size > sizeof body.data ? (uint16_t)sizeof body.data : (uint16_t)size;
    /* The accessors may only read body_size bytes: poison the rest. */
    memset(body.data, 0xA5, sizeof body.data);
    memcpy(body.data, data, body_size);

    conmon_body_get_version(&body, body_size);
    conmon_body_get_opcode(&body, body_size);
    /* Asks for 24 indices, 0 to 69 in steps of 3; an index without an entry gives NULL and is
       skipped. */
    for (i = 0; i < 70; i += 3) {
        const uint8_t *entry = conmon_body_get_interface(&body, body_size, i);
        if (entry) {
            conmon_interface_get_mac_address(entry);
            conmon_interface_get_address(entry);
        }
    }
    conmon_dante_info_body_get_model_name(&body, body_size);
    conmon_dante_info_body_get_capabilities(&body, body_size);
    conmon_dante_info_body_get_upgrade_type(&body, body_size);
    conmon_product_body_get_manufacturer_id(&body, body_size);
    conmon_product_body_get_software_version(&body, body_size);
    conmon_product_body_get_firmware_version(&body, body_size);
    conmon_product_body_get_capabilities(&body, body_size);
    conmon_product_body_get_manufacturer_name(&body, body_size);
    conmon_product_body_get_model_name(&body, body_size);
    conmon_product_body_get_model_version(&body, body_size);
    conmon_lock_body_get_locked(&body, body_size);
    /* Levels are read only from a body whose metering header was accepted. */
    if (conmon_metering_body_get_info(&body, body_size, &format, &first, &second) == AUD_SUCCESS) {
        conmon_metering_body_get_levels(&body, body_size, 0);
        conmon_metering_body_get_levels(&body, body_size, 1);
    }
    return 0;
}
