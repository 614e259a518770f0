#pragma once

#include <QtGlobal>

// Monotonic milliseconds for the records' alive deadlines. Tests install their own source so
// that ageing can be checked without sleeping.
namespace DeviceClock {

using Source = qint64 (*)();

qint64 nowMs();
// A null source restores the steady system clock.
void setSource(Source source);

} // namespace DeviceClock
