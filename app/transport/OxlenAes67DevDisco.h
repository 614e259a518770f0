#pragma once

#include "DiscoveryPacing.h"

#include <QString>

class AES67Device;

// Asks an Oxlen AES67 device, one request at a time, for its transmit channels, receive URIs
// and transmit streams; a step not answered in time restarts the sequence, eight times at most.
class OxlenAes67DevDisco : public DiscoveryPacing
{
    Q_OBJECT
public:
    enum Step
    {
        StepTxInfo = 4,
        StepRxInfo = 5,
        StepTxStreams = 6,
        StepDone = 7
    };
    static constexpr int StepTimeoutMs = 10000;
    static constexpr int AdvanceDelayMs = 25;

    explicit OxlenAes67DevDisco(AES67Device *device);
    ~OxlenAes67DevDisco() override;

    void start();
    int step() const { return m_step; }
    int timeouts() const { return timeoutCount(); }
    AES67Device *device() const { return m_device; }
    // Tests shorten the waits; the order and the limits stay.
    void setTimings(int stepTimeoutMs, int advanceDelayMs);

signals:
    void nextState();
    void req_aes67_tx_info(AES67Device *dev);
    void req_aes67_rx_info(AES67Device *dev);
    void req_aes67_tx_streams(AES67Device *dev);
    void dev_discovered_done(QString dev_name);

public slots:
    void enter_aes_tx_info();
    void enter_aes_rx_info();
    void enter_aes_tx_streams();
    void enter_disco_done();
    void reqHandled(AES67Device *dev);
    void timedOut();
    void delayed_start();
    void onRefresh();

protected:
    void buildSequence() override;
    void stopSequence() override;
    void advanceSequence() override;
    bool inStep() const override;

private:
    void enterState(int state);
    void enterWorking(int step);

    AES67Device *m_device;
    int m_step = StepTxInfo;
    // Each built machine gets a new generation; queued entries of a stopped one are void.
    int m_generation = 0;
    bool m_machineRunning = false;
    int m_machineState = 0;
};
