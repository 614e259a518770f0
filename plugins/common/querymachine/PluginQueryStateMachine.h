#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include "taDevice.h"

class QState;
class QStateMachine;
class QueryChain;

// A chain of get requests, one per step. The machine only says what to ask next: the owner
// sends each request and emits nextState() once it has handled the reply. A step takes a
// nextState only once it has asked (QueryChain).
class PluginQueryStateMachine : public QObject
{
    Q_OBJECT

public:
    enum Phase
    {
        Idle = 0,
        Querying = 1,
        Done = 2,
        TimedOut = 3
    };

    explicit PluginQueryStateMachine(QObject *parent = nullptr);
    ~PluginQueryStateMachine() override;

    void setDevice(taDevice *device) { this->device = device; }
    taDevice *queryDevice() const { return device; }
    QStateMachine *stateMachine() const { return machine; }
    int queryPhase() const { return phase; }
    // True while a step waits for its answer and word is the command word that step asked
    // (the word of an "ACK"/"NACK" reply, TavroPlugin::replyWord). A late answer of an earlier
    // step, taken while no request waits or after the chain has stopped at a step, answers none.
    bool awaits(const QByteArray &word) const;

public slots:
    virtual void setup();

signals:
    void nextState();
    void req_query(taDevice *device);
    void req_param_lock(taDevice *device);
    void sm_finished();
    // Emitted by ask() alone (the signal is private), so every step's request records the word
    // awaits() compares.
    void sendVelmarAsciiGetRequest(QString dev_name, QByteArray bytes, QPrivateSignal);

public slots:
    void enter_query();
    void enter_sm_done();
    void nextStateHandled();
    void start();
    void delayed_start();
    void timedOut();

protected:
    // One step: a composite state whose inner state runs slot (queued) on entry and moves to
    // its final state on nextState() once the slot has run. Chain steps with chainSteps().
    QState *addStep(const char *slot);
    void chainSteps(const QVector<QState *> &steps);
    // The device's name, empty when none is set.
    QString deviceName() const;
    // A step's request for the device, with its word as the one the step awaits; nothing
    // without a device.
    void ask(const QByteArray &request);
    void finishChain();

    QPointer<taDevice> device;
    QStateMachine *machine = nullptr;
    int phase = Idle;

private:
    QueryChain *steps = nullptr;
    QByteArray askedWord; // of the last request a step sent
};
