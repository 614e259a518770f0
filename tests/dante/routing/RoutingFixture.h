// The routing client on the library's runtime, with the completions and changes it reported.
#pragma once

#include <QtTest>

#include <arpa/inet.h>
#include <poll.h>

#include "dante/dante_runtime.h"
#include "dante/dr_routing.h"

// Both sides become plain int so that unlike enum and integer types compare. QCOMPARE returns from
// the calling function on a mismatch, so use this only in functions returning void.
#define CHECK_ERR(expr, want) QCOMPARE(int(expr), int(want))

struct Completion {
    dr_request_id_t id;
    aud_error_t result;
};

class RoutingFixture {
public:
    dcl_t *dcl = nullptr;
    dr_devices_t *client = nullptr;
    QVector<Completion> done;
    uint32_t changes = 0;

    // The device's context must hold a RoutingFixture pointer before onDone or onChange runs,
    // since the cast cannot check it.
    static RoutingFixture *self(dr_device_t *d)
    {
        return static_cast<RoutingFixture *>(dr_device_get_context(d));
    }
    static void onDone(dr_device_t *d, dr_request_id_t id, aud_error_t r) { self(d)->done.append({id, r}); }
    // Bits accumulate over calls, so a test waiting for a fresh change has to zero the field
    // first.
    static void onChange(dr_device_t *d, uint32_t bits) { self(d)->changes |= bits; }

    bool start()
    {
        if (dcl_new(&dcl) != AUD_SUCCESS || dr_devices_new(dcl, &client) != AUD_SUCCESS)
            return false;
        dr_devices_set_context(client, this);
        return true;
    }

    void stop()
    {
        // The client was built on dcl, so it is deleted first.
        if (client)
            dr_devices_delete(client);
        // One pass without waiting. It has to precede dcl_delete, because pump() gets its runtime
        // through dcl.
        pump(0);
        if (dcl)
            dcl_delete(dcl);
        client = nullptr;
        dcl = nullptr;
    }

    // One turn of the runtime: collect its sockets and timeout, wait for them, then process what
    // is ready. The cap goes into the microseconds field, so keep it below one second.
    void pump(int capMicroseconds = 20000)
    {
        dante_runtime_t *runtime = dcl_get_runtime(dcl);
        dante_sockets_t sockets;
        dante_sockets_clear(&sockets);
        aud_time_t timeout = {0, capMicroseconds};
        dante_runtime_prepare_select(runtime, &sockets, &timeout);
        aud_time_t cap = {0, capMicroseconds};
        // A runtime timeout of 50 ms is cut to the default 20 ms and 5 ms stays; negative seconds
        // also become the cap.
        if (aud_time_cmp(&timeout, &cap) > 0 || timeout.seconds < 0)
            timeout = cap;
        dante_sockets_select(&sockets, &timeout);
        dante_runtime_process(runtime, &sockets);
    }

    // The predicate is tested before the deadline, so a condition that already holds succeeds
    // without pumping, and one met during the last pump still counts.
    template <typename Pred> bool pumpUntil(Pred pred, int ms = 5000)
    {
        QDeadlineTimer deadline(ms);
        while (!pred()) {
            if (deadline.hasExpired())
                return false;
            pump();
        }
        return true;
    }

    // The result of request id once it completed (pumping until then).
    bool waitFor(dr_request_id_t id, aud_error_t *result, int ms = 5000)
    {
        auto find = [&] {
            for (const Completion &c : done)
                if (c.id == id)
                    return true;
            return false;
        };
        if (!pumpUntil(find, ms))
            return false;
        for (int i = 0; i < done.size(); ++i)
            if (done[i].id == id) {
                *result = done[i].result;
                // Removing the entry uses up the completion, so a second wait for the same id
                // needs a new one.
                done.remove(i);
                return true;
            }
        return false;
    }
};

// Big-endian bytes of an ARCP message, built by hand from the layouts.
struct Bytes {
    QByteArray b;
    Bytes &u8(int v) { b.append(char(v)); return *this; }
    Bytes &u16(int v) { b.append(char((v >> 8) & 0xFF)).append(char(v & 0xFF)); return *this; }
    Bytes &u32(uint32_t v) { return u16(int(v >> 16)).u16(int(v & 0xFFFF)); }
    Bytes &str(const char *s) { b.append(s).append('\0'); return *this; }
    Bytes &raw(const QByteArray &r) { b.append(r); return *this; }
    // Alignment counts from the start of b. A body sits at offset 10 of the message, so pad(4)
    // here does not give a multiple of 4 there.
    Bytes &pad(int align) { while (b.size() % align) b.append('\0'); return *this; }
    Bytes &zeros(int n) { b.append(QByteArray(n, '\0')); return *this; }
    int size() const { return b.size(); }
};

// A whole message: head with the given fields and its length, then body (offset 10 on).
inline QByteArray message(int seq, int opcode, int status, const QByteArray &body, int version = 0x2801)
{
    Bytes m;
    // The length field includes the ten head bytes: a 4-byte body gives 14.
    m.u16(version).u16(10 + body.size()).u16(seq).u16(opcode).u16(status).raw(body);
    return m.b;
}

// The caller makes sure that at + 1 lies inside m. The uint8_t casts keep bytes from 0x80 up from
// being sign-extended.
inline uint16_t be16(const QByteArray &m, int at)
{
    return uint16_t((uint8_t(m[at]) << 8) | uint8_t(m[at + 1]));
}
