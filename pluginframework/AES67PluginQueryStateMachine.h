#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include "taDevice.h"

class QState;
class QStateMachine;
class QueryChain;

// Start-up query of an AES67 model window: one get request per step, each step left when the
// owner reports with nextState that it has handled the step's reply, and only once the step
// has asked (QueryChain).
class AES67PluginQueryStateMachine : public QObject
{
    Q_OBJECT

public:
    explicit AES67PluginQueryStateMachine(QObject *parent = nullptr);
    ~AES67PluginQueryStateMachine() override;

    virtual void setup();

    void setDevice(taDevice *device) { m_device = device; }
    taDevice *device() const { return m_device; }
    QStateMachine *stateMachine() const { return m_machine; }
    // 0 idle, 1 a step's request has been asked for, 2 the chain reached its end,
    // 3 the owner reported a timeout.
    int phase() const { return m_phase; }

    // True when the reply answers the request of the current step: it names the request's
    // command word after "ACK " (also inside "NACK "). Requests that are not plain commands
    // (JSON text) match every reply.
    bool answersCurrentStep(const QByteArray &reply) const;
    QByteArray currentRequest() const { return m_request; }

signals:
    void nextState();
    void req_query(taDevice *device);
    void sm_finished();
    // Emitted by ask() alone (the signal is private), so every step's request is the one
    // answersCurrentStep() compares.
    void sendVelmarAsciiGetRequest(QString dev_name, QByteArray bytes, QPrivateSignal);

public slots:
    void enter_query();
    void enter_get_name();
    void enter_get_netcfg();
    void enter_sm_done();
    void nextStateHandled();
    void start();
    void delayed_start();
    void timedOut();
    // For owners that pass every reply of their device: advances only on the reply to the
    // current step, so a late reply to an earlier machine's request moves nothing.
    void stepReply(QString dev_name, QByteArray reply);

protected:
    // Guarded: a record that goes while the chain runs stops it asking.
    QPointer<taDevice> m_device;
    QStateMachine *m_machine = nullptr;
    int m_phase = 0;

    // Adds one step to the chain; entered runs (queued) once the step's transition completed.
    QState *addStep(QState *previous, const char *entered);
    // A step's request for the device, kept as the one the step awaits; nothing without a
    // device.
    void ask(const QByteArray &request);

private:
    void finish();

    QByteArray m_request;
    QueryChain *m_steps = nullptr;
};
