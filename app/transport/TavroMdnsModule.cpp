/*
 * Starts and stops the discovery thread and feeds its signals into the lists of up to three hubs.
 * init() builds the client, connects the lists and waits until the thread has started; clean()
 * cuts the connections and waits for it to end. A restart is split: refresh() sets
 * m_refreshPending and stops the thread, and readyForRefresh() calls init() only once m_client is
 * null, trying again by timer until then. setHubs() has to precede init(), since lists are
 * connected only when a client is created.
 */
#include "TavroMdnsModule.h"

#include "AES67Module.h"
#include "TavroMdnsClient.h"
#include "VCTRLModule.h"
#include "VCompromisedModule.h"
#include "VelmarHubSupport.h"

#include <QMutexLocker>
#include <cstring>

constexpr char TavroMdnsModule::ServiceType[];

TavroMdnsModule::TavroMdnsModule(int networkIndex, QWidget *parent)
    : QWidget(parent)
    , m_networkIndex(networkIndex)
{
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(RetryMs);
    connect(&m_retryTimer, &QTimer::timeout, this, &TavroMdnsModule::readyForRefresh);
}

TavroMdnsModule::~TavroMdnsModule()
{
    clean();
    m_retryTimer.stop();
    delete m_client;
    m_client = nullptr;
}

void TavroMdnsModule::setHubs(
    AES67Module *aes67, VCTRLModule *ctrl, VCompromisedModule *compromised)
{
    m_aes67 = aes67;
    m_ctrl = ctrl;
    m_compromised = compromised;
}

void TavroMdnsModule::connectLists()
{
    auto &c = m_listConnections;
    c << connect(
        m_client, &TavroMdnsClient::logData, this, &TavroMdnsModule::logData, Qt::QueuedConnection);
    if (m_aes67) {
        AES67Devices *l = m_aes67->getAES67Devices();
        c << m_listCalls.attach(
            m_client, &TavroMdnsClient::addAesDevice, l, &AES67Devices::addDevice);
        c << m_listCalls.attach(
            m_client, &TavroMdnsClient::removeAesDevice, l, &AES67Devices::removeDevice);
        c << m_listCalls.attach(
            m_client, &TavroMdnsClient::refreshDevices, l, &AES67Devices::refreshAES67Devices);
        c << m_listCalls.attach(m_client, &TavroMdnsClient::removeAesCompromisedDev, l,
            &AES67Devices::removeCompromisedDev);
    }
    if (m_ctrl) {
        VCTRLDevices *l = m_ctrl->getVCTRLDevices();
        c << m_listCalls.attach(
            m_client, &TavroMdnsClient::addVCTRLDevice, l, &VCTRLDevices::addDevice);
        c << m_listCalls.attach(
            m_client, &TavroMdnsClient::removeVCTRLDevice, l, &VCTRLDevices::removeDevice);
        c << m_listCalls.attach(
            m_client, &TavroMdnsClient::refreshDevices, l, &VCTRLDevices::refreshVCTRLDevices);
        c << m_listCalls.attach(m_client, &TavroMdnsClient::removeVCTRLCompromisedDev, l,
            &VCTRLDevices::removeCompromisedDev);
    }
    if (m_compromised) {
        VCompromisedDevices *l = m_compromised->getVCompromisedDevices();
        c << m_listCalls.attach(
            m_client, &TavroMdnsClient::addVCompromisedDevice, l, &VCompromisedDevices::addDevice);
        c << m_listCalls.attach(m_client, &TavroMdnsClient::removeVCompromisedDevice, l,
            &VCompromisedDevices::removeDevice);
        c << m_listCalls.attach(m_client, &TavroMdnsClient::refreshDevices, l,
            &VCompromisedDevices::refreshVCompromisedDevices);
    }
}

void TavroMdnsModule::init()
{
    // With an index below 1 no thread is started, yet the module still counts as initialised.
    if (m_networkIndex < 1) {
        m_initialised = true;
        return;
    }
    QMutexLocker locker(&m_mutex);
    if (m_client)
        return;
    m_client
        = new TavroMdnsClient(m_networkIndex, int(std::strlen(ServiceType)), ServiceType, nullptr);
    m_client->setStartGate(&m_startGate);
    connect(m_client, &QThread::finished, this, &TavroMdnsModule::handleTavroMdnsClientFinished,
        Qt::QueuedConnection);
    // Connected before the thread starts, because a signal emitted without a connection is lost.
    connectLists();
    m_client->start(QThread::InheritPriority);
    // Blocks until startup() has released the gate.
    m_startGate.acquire();
    m_initialised = true;
}

void TavroMdnsModule::clean()
{
    {
        // The inner scope frees the mutex before readyForRefresh() runs: that can call init(),
        // which locks the same non-recursive mutex and would otherwise deadlock.
        QMutexLocker locker(&m_mutex);
        for (const QMetaObject::Connection &c : qAsConst(m_listConnections))
            disconnect(c);
        m_listConnections.clear();
        if (m_client) {
            m_client->quit();
            m_client->wait();
        }
    }
    readyForRefresh();
}

void TavroMdnsModule::handleTavroMdnsClientFinished()
{
    finishWorker(this, sender(), m_client, &TavroMdnsModule::handleTavroMdnsClientFinished);
}

void TavroMdnsModule::readyForRefresh()
{
    if (m_client) {
        // The finished() signal arrives queued, so right after clean() has stopped a thread the
        // pointer can still be set; the check is repeated every 1000 ms until it is null.
        m_retryTimer.start();
        return;
    }
    m_retryTimer.stop();
    if (m_refreshPending) {
        // Cleared before init(), so a later clean() on its own stops the thread without starting a
        // new one.
        m_refreshPending = false;
        emit TavroMdnsModuleRefreshed();
        init();
    }
}

void TavroMdnsModule::refresh()
{
    // Marked first, so a hub with nothing to stop restarts at once.
    m_refreshPending = true;
    clean();
}

void TavroMdnsModule::changeNetwork(int idx)
{
    // The running client keeps the index it was built with; the new one takes effect in init().
    m_networkIndex = idx;
    refresh();
}
