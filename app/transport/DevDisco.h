#pragma once

#include "DiscoveryPacing.h"

#include <QString>

class DanteDevice;
class QState;
class QStateMachine;

// Asks a new Dante device, one question at a time, for what the tree, the transport and the
// plug-in choice need. A step unanswered within the step time-out restarts the sequence.
class DevDisco : public DiscoveryPacing
{
    Q_OBJECT
public:
    enum State
    {
        StateDanteInfo = 4,
        StateProductId = 5,
        StateDanteLock = 6,
        StateMacAddress = 7,
        StateParamLock = 8,
        StateFirmware = 9,
        StateDone = 11,
    };

    explicit DevDisco(QObject *parent);
    ~DevDisco() override;

    void start();
    void restart();
    int state() const { return m_state; }

    // 10000 ms and 25 ms in the program; tests shorten them.
    static void setTimings(int stepTimeoutMs, int pacingMs);

signals:
    void nextState();
    void req_dante_info(DanteDevice *dev);
    void req_dante_lock(DanteDevice *dev);
    void req_product_id(DanteDevice *dev);
    void req_firmware(DanteDevice *dev);
    void req_param_lock(DanteDevice *dev);
    void req_mac_address(DanteDevice *dev);
    void dev_discovered_done(QString name);
    void logData(QString msg);

public slots:
    void enter_dante_info();
    void enter_dante_lock();
    void enter_product_id();
    void enter_firmware();
    void enter_mac_address();
    void enter_param_lock();
    void enter_disco_done();
    void reqHandled(DanteDevice *dev);
    void timedOut();
    void delayed_start();

protected:
    int stepTimeoutMs() const override;
    int pacingMs() const override;
    void buildSequence() override;
    void stopSequence() override;
    void advanceSequence() override;
    bool inStep() const override;
    void retrying(int count) override;
    void givingUp() override;

private:
    QState *makeStage(const char *entrySlot);
    void enterStep(int state, void (DevDisco::*request)(DanteDevice *));

    DanteDevice *m_record;
    int m_state = StateDanteInfo;
    QStateMachine *m_machine = nullptr;
};
