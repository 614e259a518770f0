#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>

// Calls that each run a fixed time after they were posted, in the order posted, on the owner's
// thread, through one timer: the thousands a refresh of a large list posts at once cost one
// timer instead of one each. A call whose receiver has gone by then is dropped.
class DelayedCalls : public QObject
{
    Q_OBJECT
public:
    explicit DelayedCalls(int delayMs, QObject *parent = nullptr);

    void post(QObject *receiver, std::function<void()> call);
    int pending() const { return int(m_calls.size()); }

private:
    void runDue();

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
};
