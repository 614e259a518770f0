#pragma once

#include <QList>
#include <QObject>
#include <QVariant>

// Records a signal's emissions as QSignalSpy does, on the thread that made the spy. QSignalSpy
// records on the emitting thread, so a test that reads it while an object on another thread
// emits races the emitter; here such an emission comes through this thread's event queue
// (emissions on this thread are recorded at once, as QSignalSpy does).
class QueuedSpy : public QObject, public QList<QList<QVariant>>
{
public:
    template <typename Sender, typename Class, typename... Args>
    QueuedSpy(const Sender *sender, void (Class::*signal)(Args...))
    {
        connect(sender, signal, this,
            [this](Args... args) { append(QList<QVariant> { QVariant::fromValue(args)... }); });
    }
};
