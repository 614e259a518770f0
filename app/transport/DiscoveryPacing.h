#pragma once

#include <QObject>

#include <memory>

class DelayedCalls;
class QTimer;

// The rule both discovery machines follow: one question at a time; after an answer the next
// question goes out a pause later; a step not answered within the step time-out starts the
// whole sequence again, and after the last allowed restart the machine gives up. A machine
// builds, advances and stops its own sequence of steps; this class times it.
class DiscoveryPacing : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxRestarts = 8;

    int timeoutCount() const { return m_timeouts; }
    // A sequence is under way: not yet done, not given up.
    bool isRunning() const { return m_running; }

    // A hub's answer signal to the record's own machine, through one connection for the whole
    // hub: an answer costs the same however many machines there are.
    template <typename Hub, typename Record, typename Machine>
    static QMetaObject::Connection routeAnswers(
        Hub *hub, void (Hub::*answer)(Record *), void (Machine::*handled)(Record *))
    {
        return QObject::connect(
            hub, answer, hub,
            [handled](Record *record) {
                auto *machine = record ? qobject_cast<Machine *>(record->discoveryMachine())
                                       : nullptr;
                // Queued on the machine: it may be gone with its record before the call runs.
                if (machine)
                    QMetaObject::invokeMethod(
                        machine, [machine, handled, record] { (machine->*handled)(record); },
                        Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }

protected:
    explicit DiscoveryPacing(QObject *parent);
    ~DiscoveryPacing() override;

    void setStepTimings(int stepTimeoutMs, int pacingMs);
    virtual int stepTimeoutMs() const { return m_stepTimeoutMs; }
    virtual int pacingMs() const { return m_pacingMs; }

    // The machine's own sequence: build one that starts at the first step (entered queued),
    // stop it (it may be built again), move on to the next step, and whether a step waits
    // for its answer now.
    virtual void buildSequence() = 0;
    virtual void stopSequence() = 0;
    virtual void advanceSequence() = 0;
    virtual bool inStep() const = 0;
    // Told before a restart after a time-out (count: time-outs so far) and before giving up.
    virtual void retrying(int count) { Q_UNUSED(count) }
    virtual void givingUp() { }

    // From the first step, the time-out count kept.
    void beginSequence();
    void restartSequence();
    // The last step was entered: nothing more is timed.
    void finishSequence();
    // An answer for the step in hand: false when it is not taken (none under way, or one is
    // being paced already, which a second answer to the same step must not skip).
    bool acceptsAnswer() const { return m_running && !m_advancePending; }
    void paceAnswer();
    // The pause after an answer is over.
    void pacedAdvance();
    void stepTimedOut();

private:
    QTimer *m_stepTimer;
    // The pauses of every machine made in one thread, on one queue of that thread: each machine
    // holds it, so it lasts while any of them is there, wherever that one goes in the end.
    std::shared_ptr<DelayedCalls> m_pauses;
    int m_timeouts = 0;
    bool m_running = false;
    bool m_advancePending = false;
    // Each sequence gets a new number: a pause begun in an earlier one is void.
    int m_generation = 0;
    int m_stepTimeoutMs = 10000;
    int m_pacingMs = 25;
};
