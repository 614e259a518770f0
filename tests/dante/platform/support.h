// Small helpers shared by the platform test files.
#pragma once

#include <QByteArray>
#include <QString>

extern "C" {
#include <dante/aud_platform.h>
}

// The library's clock, driven by the test.
struct FakeClock {
    static aud_time_t now;
    static void install();
    static void uninstall();
    static void set(int32_t s, int32_t us = 0) { now = {s, us}; }
};

// Captures what is written to a stdio stream's descriptor while alive.
class StreamCapture
{
public:
    explicit StreamCapture(FILE *stream);
    ~StreamCapture();
    QByteArray take();

private:
    FILE *m_stream;
    int m_saved;
    QString m_path;
};

QByteArray idBytes(const dante_id64_t &id);
