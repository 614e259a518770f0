// The library's clock, moved by the test instead of by time passing.
#pragma once

#include "dante/aud_time.h"

namespace FakeClock {

inline aud_time_t &now()
{
    static aud_time_t t = {100000, 0};
    return t;
}

inline void source(aud_time_t *out, void *)
{
    *out = now();
}

inline void install()
{
    aud_time_set_source(source, nullptr);
}

inline void advance(int seconds, int microseconds = 0)
{
    aud_time_t delta = {seconds, microseconds};
    aud_time_add(&now(), &delta);
}

} // namespace FakeClock
