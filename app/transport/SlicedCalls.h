#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>

// Runs posted calls in their order on the owner's thread, a slice of at most budgetMs at a
// time; the rest waits for a later turn of the event loop, so a burst does not stall it.
class SlicedCalls : public QObject
{
    Q_OBJECT
public:
    // Short enough that the event loop's other queues, each with a slice of its own in one
    // pass, still leave it a turn every few milliseconds.
    static constexpr int DefaultBudgetMs = 2;

    explicit SlicedCalls(int budgetMs = DefaultBudgetMs, QObject *parent = nullptr);

    void post(std::function<void()> call);
    int pending() const { return int(m_calls.size()); }
    // Drops every call still waiting.
    void clear();

    // The signal reaches receiver's slot queued, as a call of this queue: its order against
    // the other calls of the queue stays the one they were emitted in.
    template <typename Sender, typename Signal, typename Receiver, typename Slot>
    QMetaObject::Connection attach(Sender *sender, Signal signal, Receiver *receiver, Slot slot)
    {
        return QObject::connect(
            sender, signal, receiver,
            [this, receiver, slot](auto... args) {
                QPointer<Receiver> target(receiver);
                post([target, slot, args...] {
                    if (target)
                        (target.data()->*slot)(args...);
                });
            },
            Qt::QueuedConnection);
    }

signals:
    void sliceDone(int ran, int left);

private:
    void runSlice();

    std::deque<std::function<void()>> m_calls;
    QTimer m_next;
    int m_budgetMs;
};
