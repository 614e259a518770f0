/*
 * Returns steady-clock milliseconds unless a replacement source is installed.
 */
#include "DeviceClock.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<DeviceClock::Source> g_source { nullptr };

qint64 steadyNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

qint64 DeviceClock::nowMs()
{
    // Loaded once, so the null test and the call use the same pointer even if setSource() runs
    // between them.
    Source s = g_source.load();
    return s ? s() : steadyNow();
}

void DeviceClock::setSource(Source source)
{
    g_source.store(source);
}
