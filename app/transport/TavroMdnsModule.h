#pragma once

#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QSemaphore>
#include <QTimer>
#include <QWidget>

#include "SlicedCalls.h"

class AES67Module;
class TavroMdnsClient;
class VCTRLModule;
class VCompromisedModule;

// Runs the "_velmar-ad._udp.local." discovery thread on the chosen interface and connects it
// to the AES67, control and compromised device lists.
class TavroMdnsModule : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RetryMs = 1000;
    static constexpr char ServiceType[] = "_velmar-ad._udp.local.";

    explicit TavroMdnsModule(int networkIndex, QWidget *parent = nullptr);
    ~TavroMdnsModule() override;

    // The hubs whose lists the discovery fills; the thread fan-out hands them over.
    void setHubs(AES67Module *aes67, VCTRLModule *ctrl, VCompromisedModule *compromised);
    bool isInitialized() const { return m_initialised; }
    int networkIndex() const { return m_networkIndex; }
    TavroMdnsClient *client() const { return m_client; }

signals:
    void TavroMdnsModuleRefreshed();
    void logData(QString text);
    void exitFailure();

public slots:
    void init();
    void clean();
    void refresh();
    void changeNetwork(int idx);
    void handleTavroMdnsClientFinished();
    void readyForRefresh();

private:
    void connectLists();

    bool m_initialised = false;
    int m_networkIndex;
    QMutex m_mutex;
    QSemaphore m_startGate;
    TavroMdnsClient *m_client = nullptr;
    bool m_refreshPending = false;
    AES67Module *m_aes67 = nullptr;
    VCTRLModule *m_ctrl = nullptr;
    VCompromisedModule *m_compromised = nullptr;
    QList<QMetaObject::Connection> m_listConnections;
    // The client's list changes, in arrival order, a few milliseconds of them per turn.
    SlicedCalls m_listCalls;
    QTimer m_retryTimer;
};
