#pragma once

#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>
#include <atomic>

class AES67Device;
class DanteDevice;
class DevStateMachine;
class VCTRLDevice;

// One device of the updater's table: its record, its plan and what its run produced.
class RondelDev : public QObject
{
    Q_OBJECT

public:
    enum Kind
    {
        NoKind = 0,
        DanteKind = 1,
        Aes67Kind = 2,
        ControlKind = 3
    };
    enum Status
    {
        Waiting = 0,
        Flashing = 1,
        Updated = 2,
        Failed = 3
    };
    using Step = QPair<QString, QString>;

    // What a worker reads of the row and its record, copied on the GUI thread.
    struct View
    {
        QString name;
        int kind = NoKind;
        int status = Waiting;
        QString recordName;
        QString defaultName;
        QString mac;
        QHostAddress address;
        quint32 danteCapabilities = 0;
        int family = -1;
        // Name and MAC address text of every record of the Dante record's list, in list order.
        QVector<QPair<QString, QString>> danteList;
    };

    explicit RondelDev(QObject *parent = nullptr);
    ~RondelDev() override;

    int kind() const { return m_kind; }
    void setKind(int kind) { m_kind = kind; }
    DanteDevice *danteDevice() const { return m_dante; }
    void setDanteDevice(DanteDevice *dev) { m_dante = dev; }
    AES67Device *aes67Device() const { return m_aes67; }
    void setAes67Device(AES67Device *dev) { m_aes67 = dev; }
    VCTRLDevice *vctrlDevice() const { return m_vctrl; }
    void setVctrlDevice(VCTRLDevice *dev) { m_vctrl = dev; }

    int status() const { return m_status; }
    void setStatus(int status) { m_status = status; }
    int progress() const { return m_progress; }
    void setProgress(int percent) { m_progress = percent; }
    int stepProgress() const { return m_stepProgress; }
    void setStepProgress(int percent) { m_stepProgress = percent; }
    bool isChecked() const { return m_checked; }
    void setChecked(bool checked) { m_checked = checked; }
    bool aliveReported() const { return m_aliveReported; }
    void setAliveReported(bool reported) { m_aliveReported = reported; }
    int stepIndex() const { return m_stepIndex; }
    void setStepIndex(int index) { m_stepIndex = index; }

    DevStateMachine *stateMachine() const { return m_machine; }
    QList<Step *> steps() const { return m_steps; }
    void addStep(const QString &type, const QString &argument);
    void resetSteps();

    QString name() const;
    QString versionText() const;

    // Any thread: the copy made by the last refresh.
    View view() const;
    int discoveryState() const { return m_discoveryState.load(); }
    unsigned refreshCount() const { return m_refreshes.load(); }
    // GUI thread: copies the row's and its record's values for the workers.
    Q_INVOKABLE void refreshView();

private:
    int m_kind = NoKind;
    DanteDevice *m_dante = nullptr;
    AES67Device *m_aes67 = nullptr;
    VCTRLDevice *m_vctrl = nullptr;
    int m_status = Waiting;
    int m_progress = 0;
    int m_stepProgress = 0;
    bool m_checked = false;
    bool m_aliveReported = true;
    QList<Step *> m_steps;
    int m_stepIndex = 0;
    DevStateMachine *m_machine = nullptr;
    mutable QMutex m_viewLock;
    View m_view;
    std::atomic<int> m_discoveryState { 0 };
    std::atomic<unsigned> m_refreshes { 0 };
};
