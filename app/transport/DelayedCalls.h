#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>

// Calls that each run a time after they were posted, in the order they are due, on the owner's
// thread, through one timer: the thousands a refresh of a large list posts at once cost one
// timer instead of one each. A call whose receiver has gone by then is dropped. With a budget,
// one timer event runs due calls for at most that many milliseconds and leaves the rest to the
// next turn of the event loop.
class DelayedCalls : public QObject
{
    Q_OBJECT
public:
    explicit DelayedCalls(int delayMs, QObject *parent = nullptr, int budgetMs = 0);

    void post(QObject *receiver, std::function<void()> call) { post(receiver, std::move(call), m_delayMs); }
    void post(QObject *receiver, std::function<void()> call, int delayMs);
    int pending() const { return int(m_calls.size()); }

private:
    void runDue();
    void arm();

    struct Call
    {
        qint64 dueMs;
        QPointer<QObject> receiver;
        std::function<void()> call;
    };
    std::deque<Call> m_calls;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_delayMs;
    int m_budgetMs;
};
