#pragma once

#include <QMetaObject>
#include <QThread>

// Returns once the worker's thread has started up and runs its event loop. The thread-sanitizer
// build's model of Qt does not see the lock under which Qt hands over a call queued to a thread
// whose loop does not exist yet, nor the one under which a connection is added while the thread
// emits its first signal: a test that wires or hands a worker its step at once would read as a
// race there.
inline void awaitLoop(QThread *worker)
{
    QMetaObject::invokeMethod(worker, [] { }, Qt::BlockingQueuedConnection);
}
