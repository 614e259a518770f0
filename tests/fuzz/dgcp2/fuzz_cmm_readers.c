/* A datagram from the configuration service, as the client keeps it, through the readers of
   its options and state. */
#include <dante/cmm_client.h>
#include <dante/dgcp2.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static dgcp2_message_t message;
    static cmm_interface_list_t options;
    static cmm_system_state_t state;

    dgcp2_message_init(&message, DGCP2_KIND_DGCP2);
    if (size > sizeof message.buffer)
        size = sizeof message.buffer;
    if (size < DGCP2_HEAD_SIZE)
        return 0;
    memcpy(message.buffer, data, size);
    /* The client drops datagrams whose length field is not the size received. */
    message.buffer[DGCP2_OFFSET_LENGTH] = (uint8_t)(size >> 8);
    message.buffer[DGCP2_OFFSET_LENGTH + 1] = (uint8_t)size;
    cmm_read_options(&message, &options);
    cmm_read_state(&message, &state);
    return 0;
}
