/*
 * Puts the library's clock and one stdio stream under a test's control. The clock source reads a
 * single shared static time, and a capture points the stream's descriptor at a temporary file
 * until take() or the destructor puts it back.
 */
#include "support.h"

#include <QTemporaryFile>
#include <QFile>
#include <cstdio>
#include <unistd.h>

aud_time_t FakeClock::now = {1000, 0};

static void fakeSource(aud_time_t *now, void *)
{
    *now = FakeClock::now;
}

void FakeClock::install()
{
    now = {1000, 0};
    aud_time_set_source(fakeSource, nullptr);
}

void FakeClock::uninstall()
{
    aud_time_set_source(nullptr, nullptr);
}

StreamCapture::StreamCapture(FILE *stream) : m_stream(stream)
{
    QTemporaryFile tmp;
    tmp.setAutoRemove(false);
    tmp.open();
    m_path = tmp.fileName();
    tmp.close();
    // Flushed first, or text buffered earlier would end up in the capture file.
    fflush(m_stream);
    m_saved = dup(fileno(m_stream));
    FILE *f = fopen(m_path.toLocal8Bit().constData(), "w");
    dup2(fileno(f), fileno(m_stream));
    fclose(f);
}

StreamCapture::~StreamCapture()
{
    take();
    QFile::remove(m_path);
}

QByteArray StreamCapture::take()
{
    if (m_saved >= 0) {
        fflush(m_stream);
        dup2(m_saved, fileno(m_stream));
        close(m_saved);
        // Marks the stream as restored, so the destructor's take() only rereads the file.
        m_saved = -1;
    }
    QFile f(m_path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QByteArray idBytes(const dante_id64_t &id)
{
    return QByteArray(reinterpret_cast<const char *>(id.data), 8);
}
