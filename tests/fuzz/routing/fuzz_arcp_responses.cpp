// libFuzzer target for the ARCP response handlers: a routed device is brought to ACTIVE
// (or held in QUERYING), one request is sent, and the input supplies its answers.
// Input: byte 0 picks the request; then messages, each a u16 length and its bytes. Each
// message gets the sequence number of the request last sent and a length field that fits.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "dante/dante_runtime.h"
#include "dante/dr_routing.h"

namespace {

// Plays the device for a real client. Requests arrive on a loopback UDP socket, where drain()
// notes their sequence number; answer() hands replies straight to the client, under that socket's
// address.
struct Harness {
    dcl_t *dcl = nullptr;
    dr_devices_t *client = nullptr;
    int fd = -1;
    sockaddr_in addr = {};
    uint16_t lastSeq = 0;
    bool sawRequest = false;

    Harness()
    {
        dcl_new(&dcl);
        dr_devices_new(dcl, &client);
        dr_devices_set_num_handles(client, 8);
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port. getsockname() then puts the real one into
        // addr, which both the device configuration and the answers use.
        bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    }

    // Reads every request the client sent; remembers the last sequence number.
    void drain()
    {
        uint8_t buf[2048];
        sawRequest = false;
        for (;;) {
            // A zero time-out ends the loop as soon as the socket is empty.
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 0) != 1)
                return;
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            // The number is in bytes 4 and 5, high byte first: 0x12 0x34 gives 0x1234. Shorter
            // datagrams leave lastSeq as it was.
            if (n >= 6) {
                lastSeq = uint16_t((buf[4] << 8) | buf[5]);
                sawRequest = true;
            }
        }
    }

    // Makes the bytes a reply to the last request seen. An opcode of 0 leaves bytes 6 and 7 as the
    // message has them.
    void answer(std::vector<uint8_t> m, uint16_t opcode = 0)
    {
        if (m.size() < 10)
            m.resize(10);
        if (m.size() > 1400)
            m.resize(1400);
        // Written after the resizing, so the field matches the size passed on: 1400 gives 0x05
        // 0x78.
        m[2] = uint8_t(m.size() >> 8);
        m[3] = uint8_t(m.size());
        m[4] = uint8_t(lastSeq >> 8);
        m[5] = uint8_t(lastSeq);
        if (opcode) {
            m[6] = uint8_t(opcode >> 8);
            m[7] = uint8_t(opcode);
        }
        aud_socket_address_t from;
        aud_socket_address_from_in_addr(&from, &addr.sin_addr, ntohs(addr.sin_port));
        dr_devices_process_socket_message(client, m.data(), m.size(), &from);
        // Handling an answer can make the client send its next request, whose number the next
        // answer needs.
        drain();
    }
};

void noop(dr_device_t *, dr_request_id_t, aud_error_t) {}

// Sixteen words and the flags, high byte first, make 36 bytes; zeros fill up to 40. answer() sets
// the length and sequence number.
std::vector<uint8_t> capabilities(uint32_t deviceFlags)
{
    const uint16_t w[] = {0x2801, 0, 0, 0x1000, 1, 0x0100, 4, 6, 0, 4, 4, 8, 8, 4, 0, 1};
    std::vector<uint8_t> m;
    for (uint16_t v : w) {
        m.push_back(uint8_t(v >> 8));
        m.push_back(uint8_t(v));
    }
    for (int s = 24; s >= 0; s -= 8)
        m.push_back(uint8_t(deviceFlags >> s));
    m.resize(40);
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Harness h;
    if (size < 1 || !h.client)
        return 0;
    // 0 to 5 are used directly as the component to update. 6 leaves the capabilities query for the
    // input to answer, and 7 answers it with flag 0x20000 set.
    unsigned pick = data[0] % 8;
    dr_device_open_config_t c = {};
    c.name = "Fuzz";
    c.num_addresses = 1;
    c.flags = DR_DEVICE_CONFIG_ADDRESSES;
    c.addresses[0].address = h.addr.sin_addr.s_addr;
    c.addresses[0].port = ntohs(h.addr.sin_port);
    dr_device_t *device = nullptr;
    if (dr_device_open_with_config(h.client, &c, &device) != AUD_SUCCESS)
        return 0;
    dr_request_id_t id = nullptr;
    dr_device_query_capabilities(device, noop, &id);
    h.drain();
    if (pick < 6) {
        std::vector<uint8_t> ok = {0x28, 0x01, 0, 0, 0, 0, 0x11, 0x02, 0, 1, 0, 0};
        h.answer(capabilities(0));
        h.answer(ok, 0x1102);
        if (dr_device_get_state(device) == DR_DEVICE_STATE_ACTIVE) {
            // Channels and labels first, so flows and labels find their channels.
            if (pick >= 2) {
                dr_device_update(device, DR_DEVICE_COMPONENT_TXCHANNELS, noop, &id);
                h.drain();
                h.answer({0x28, 0x01, 0, 0, 0, 0, 0x20, 0x00, 0, 1, 0, 0});
            }
            dr_device_update(device, dr_device_component_t(pick), noop, &id);
            h.drain();
        }
    } else if (pick == 7) {
        h.answer(capabilities(0x20000)); // names wanted after PROP_AVAIL
        h.answer({0x28, 0x01, 0, 0, 0, 0, 0x11, 0x02, 0, 1, 0, 0}, 0x1102);
    }
    // A length beyond the input is cut to what is left: 0x0100 with 5 bytes remaining gives 5.
    size_t at = 1;
    for (int n = 0; n < 8 && at + 2 <= size; ++n) {
        size_t len = size_t((data[at] << 8) | data[at + 1]);
        at += 2;
        if (len > size - at)
            len = size - at;
        h.answer(std::vector<uint8_t>(data + at, data + at + len));
        at += len;
    }
    if (dr_device_get_state(device) == DR_DEVICE_STATE_ACTIVE) {
        dr_txflow_t flow;
        for (uint16_t i = 0; i < dr_device_get_num_txflows(device); ++i)
            if (dr_device_get_txflow(device, i, &flow) == AUD_SUCCESS)
                dr_txflow_release(flow);
    }
    dr_device_close(device);
    // Runs work left over from the close now, so that it does not spill into the next input, which
    // shares this harness.
    aud_event_loop_run_deferred(aud_env_get_event_loop(dcl_get_env(h.dcl)));
    return 0;
}
