#pragma once

#include <QMetaObject>
#include <QThread>

// Returns once the worker's thread has started up and runs its event loop, so a test hands the
// worker its step as the window does, to a worker already running. The thread-sanitizer build
// does not need the wait: its model of Qt (tests/sanitizers/tsan_qt_sync.cpp, at postedTo())
// orders a call queued by name to a thread whose loop does not exist yet after its poster.
inline void awaitLoop(QThread *worker)
{
    QMetaObject::invokeMethod(worker, [] { }, Qt::BlockingQueuedConnection);
}
