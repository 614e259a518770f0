#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QState;
class QStateMachine;
class QTimer;
class RondelDev;

// Runs one row's plan: one state per step, each step handed to its worker and ended by the
// worker's report, 25 ms after which the next one starts.
class DevStateMachine : public QObject
{
    Q_OBJECT

public:
    explicit DevStateMachine(RondelDev *row);

    void addState();
    QStateMachine *machine() const { return m_machine; }
    RondelDev *row() const { return m_row; }

    // The pause between a worker's report and the next step, 25 ms.
    static void setStepPause(int ms);

signals:
    void nextState();
    void req_control(bool no_ack, QString msg, RondelDev *dev);
    void req_control_no_ack(bool no_ack, QString msg, RondelDev *dev);
    void req_dnt_update(QString file, RondelDev *dev);
    void req_mcu_update(QString file, RondelDev *dev);
    void req_aes_mcu_update(QString file, RondelDev *dev);
    void req_aes_xmos_update(QString file, RondelDev *dev);
    void req_bin_update(QString file, RondelDev *dev);
    void req_vctrl_mcu_update(QString file, RondelDev *dev);
    void done(RondelDev *dev);
    void progress(QString name, int percent);
    void stepProgress(QString name, int percent);

public slots:
    void start();
    void enter_state();
    void nextStateHandled(RondelDev *dev);
    void delayed_start();
    void timedOut();

private:
    void finish(int status);
    bool hasRecord() const;

    QPointer<RondelDev> m_row;
    QStateMachine *m_machine = nullptr;
    QState *m_lastStep = nullptr;
    QTimer *m_timer = nullptr;
};
