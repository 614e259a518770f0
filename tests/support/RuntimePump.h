#pragma once

// Pumps a Dante runtime from a test, as the program's Dante thread does: select on the
// library's sockets up to its next timeout (at most maxMs), then process.

#include <QElapsedTimer>

#include <cstdint>

extern "C" {
#include <dante/dante_runtime.h>
}

inline void pumpRuntimeOnce(dante_runtime_t *runtime, int maxMs)
{
    dante_sockets_t sockets;
    dante_sockets_clear(&sockets);
    aud_time_t timeout;
    dante_runtime_prepare_select(runtime, &sockets, &timeout);
    int64_t us = int64_t(timeout.seconds) * 1000000 + timeout.microseconds;
    if (us > maxMs * 1000 || us < 0)
        us = maxMs * 1000;
    aud_time_t wait = { int32_t(us / 1000000), int32_t(us % 1000000) };
    dante_sockets_select(&sockets, &wait);
    dante_runtime_process(runtime, &sockets);
}

// Pumps until the condition holds; the guard only keeps a broken run from hanging.
template <typename F> bool pumpRuntimeUntil(dante_runtime_t *runtime, F cond, int maxMs, int guardMs)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > guardMs)
            return false;
        pumpRuntimeOnce(runtime, maxMs);
    }
    return true;
}

inline void pumpRuntimeFor(dante_runtime_t *runtime, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        pumpRuntimeOnce(runtime, 10);
}
