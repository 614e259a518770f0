/*
 * Finds services on one network interface in a thread of its own and turns those of known families
 * into device records for another thread. The object lives in the thread it runs, so startup(),
 * the service slots, the refresh timer and stopping() all execute there. A service passes through
 * list(), which builds the record with recordFor() and compares its address with the interface's
 * subnets: inside, it goes out as an AES67 or control device; outside, as a compromised one.
 * Removal builds a short-lived record from the service's attributes to learn which lists to
 * notify.
 */
#include "TavroMdnsClient.h"

#include "AES67Device.h"
#include "VCTRLDevice.h"
#include "VCompromisedDevice.h"
#include "ProductFamily.h"
#include "VelmarMdnsClient.h"

#include <qmdnsengine/server.h>

#include <QNetworkInterface>
#include <QSemaphore>
#include <QTimer>

namespace {
const QByteArray FamilyKey("ProductFamily");
}

TavroMdnsClient::TavroMdnsClient(
    int networkIndex, int typeLength, const char *serviceType, QObject *parent)
    : QThread(parent)
    , m_networkIndex(networkIndex)
    , m_typeLength(typeLength)
    , m_serviceType(serviceType, typeLength)
    , m_homeThread(QThread::currentThread())
{
    // Both signals are emitted in run(), on the thread this object is moved to below, so the slots
    // are called directly: startup() before the event loop begins and stopping() after it ends.
    // The move needs an object without a parent.
    connect(this, &TavroMdnsClient::runSignal, this, &TavroMdnsClient::startup);
    connect(this, &TavroMdnsClient::stopSignal, this, &TavroMdnsClient::stopping);
    moveToThread(this);
}

void TavroMdnsClient::setStartGate(QSemaphore *gate)
{
    m_startGate = gate;
}

void TavroMdnsClient::run()
{
    emit runSignal();
    exec();
    emit stopSignal();
}

void TavroMdnsClient::startup()
{
    m_server = new QMdnsEngine::Server();
    m_server->setInterface(QNetworkInterface::interfaceFromIndex(m_networkIndex));
    m_client = new VelmarMdnsClient(
        m_networkIndex, m_server, m_typeLength, m_serviceType.constData(), this);
    connect(m_client, &VelmarMdnsClient::logData, this, &TavroMdnsClient::logData,
        Qt::QueuedConnection);
    connect(m_client, &VelmarMdnsClient::serviceAdded, this, &TavroMdnsClient::onServiceAdded,
        Qt::QueuedConnection);
    connect(m_client, &VelmarMdnsClient::serviceUpdated, this, &TavroMdnsClient::onServiceUpdated,
        Qt::QueuedConnection);
    connect(m_client, &VelmarMdnsClient::serviceRemoved, this, &TavroMdnsClient::onServiceRemoved,
        Qt::QueuedConnection);
    connect(m_client, &VelmarMdnsClient::serviceAddressChanged, this,
        &TavroMdnsClient::onServiceAddressChanged, Qt::QueuedConnection);
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    connect(m_refreshTimer, &QTimer::timeout, this, &TavroMdnsClient::refreshTimerHandler);
    m_refreshTimer->start(RefreshMs);
    m_started = true;
    if (m_startGate)
        m_startGate->release();
}

void TavroMdnsClient::refreshTimerHandler()
{
    if (m_started)
        emit refreshDevices();
    m_refreshTimer->start(RefreshMs);
}

void TavroMdnsClient::stopping()
{
    m_startGate = nullptr;
    m_started = false;
    if (m_client)
        m_client->disconnect(this);
    if (m_refreshTimer) {
        m_refreshTimer->stop();
        m_refreshTimer->disconnect(this);
        delete m_refreshTimer;
        m_refreshTimer = nullptr;
    }
    // The client was given a pointer to the server, so it goes first.
    delete m_client;
    m_client = nullptr;
    delete m_server;
    m_server = nullptr;
}

taDevice *TavroMdnsClient::recordFor(
    const QMap<QByteArray, QByteArray> &txt, const QString &name, const QHostAddress &address)
{
    if (!txt.contains(FamilyKey))
        return nullptr;
    taDevice *record = nullptr;
    switch (ProductFamily::kindOf(QString::fromUtf8(txt.value(FamilyKey)))) {
    case ProductFamily::Aes67Own:
    case ProductFamily::Aes67Oxlen: {
        auto *d = new AES67Device(nullptr);
        d->parseTxtRecord(txt);
        record = d;
        break;
    }
    case ProductFamily::Control: {
        auto *d = new VCTRLDevice(nullptr);
        d->parseTxtRecord(txt);
        record = d;
        break;
    }
    case ProductFamily::None:
        return nullptr;
    }
    record->setName(name);
    record->setAddress(address);
    return record;
}

// An entry with a prefix length of 24 accepts an address whose first three bytes equal its own.
// With no entries the result is false, so an IPv4 service is then listed as compromised.
bool TavroMdnsClient::inSubnets(
    const QHostAddress &address, const QList<QNetworkAddressEntry> &entries)
{
    for (const QNetworkAddressEntry &e : entries) {
        if (address.isInSubnet(e.ip(), e.prefixLength()))
            return true;
    }
    return false;
}

const QList<QNetworkAddressEntry> &TavroMdnsClient::interfaceEntries()
{
    // The clock is invalid until the first read, so the first call does read; a burst lasting 300
    // ms then shares that one reading.
    if (!m_entriesRead.isValid() || m_entriesRead.elapsed() >= RefreshMs) {
        m_entries = QNetworkInterface::interfaceFromIndex(m_networkIndex).addressEntries();
        m_entriesRead.start();
    }
    return m_entries;
}

void TavroMdnsClient::onServiceAdded(QMdnsEngine::Service service, QHostAddress addr)
{
    list(service, addr);
}

bool TavroMdnsClient::list(const QMdnsEngine::Service &service, const QHostAddress &addr, QString *mac)
{
    const QMap<QByteArray, QByteArray> txt = service.attributes();
    taDevice *record = recordFor(txt, QString::fromUtf8(service.name()), addr);
    if (!record)
        return false;
    // Only an IPv4 address can be placed against the interface's subnets.
    if (addr.protocol() != QAbstractSocket::IPv4Protocol) {
        delete record;
        return false;
    }
    if (inSubnets(addr, interfaceEntries())) {
        // Written only when the record goes to the AES67 or control list; on the other returns the
        // caller's string is left as it was.
        if (mac)
            *mac = record->macAddress();
        // Only the thread an object lives in can push it to another, so the move is made here
        // before the signal, after which the record is left to its receiver.
        record->moveToThread(m_homeThread);
        if (record->devType() == taDevice::DEV_TYPE_AES67)
            emit addAesDevice(record);
        else
            emit addVCTRLDevice(record);
        return true;
    }
    auto *compromised = new VCompromisedDevice(nullptr);
    compromised->copyFrom(record);
    compromised->setDevType(taDevice::DEV_TYPE_COMPROMISED);
    compromised->setTxtRecord(txt);
    delete record;
    // Copied before the hand-over, since the removal signals after it still need them. Both
    // removals are sent, whichever kind of device it was.
    const QString name = compromised->name();
    const QString macAddress = compromised->macAddress();
    compromised->moveToThread(m_homeThread);
    emit addVCompromisedDevice(compromised);
    emit removeAesCompromisedDev(name, macAddress);
    emit removeVCTRLCompromisedDev(name, macAddress);
    return false;
}

void TavroMdnsClient::onServiceAddressChanged(QMdnsEngine::Service service, QHostAddress addr)
{
    QString mac;
    if (!list(service, addr, &mac))
        return;
    // Back on a subnet of the interface: a compromised row of the device goes absent, as the
    // AES67 or control row does when the device leaves them.
    emit removeVCompromisedDevice(QString::fromUtf8(service.name()), mac);
}

void TavroMdnsClient::onServiceUpdated(QMdnsEngine::Service) { }

void TavroMdnsClient::onServiceRemoved(QMdnsEngine::Service service)
{
    const QString name = QString::fromUtf8(service.name());
    // Serves only to read the type and MAC address from the attributes, so it needs no address and
    // is deleted here.
    taDevice *record = recordFor(service.attributes(), name, QHostAddress());
    if (!record)
        return;
    const QString mac = record->macAddress();
    if (record->devType() == taDevice::DEV_TYPE_AES67)
        emit removeAesDevice(name, mac);
    else if (record->devType() == taDevice::DEV_TYPE_CTRL)
        emit removeVCTRLDevice(name, mac);
    // Sent for both kinds, as the service may have been listed outside the subnets.
    emit removeVCompromisedDevice(name, mac);
    delete record;
}
