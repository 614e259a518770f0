/*
 * Owns the hubs as child objects and passes init, refresh, network changes and clean on to each of
 * them in creation order. The constructor only creates and wires them; init must follow before
 * isReady() turns true. Log lines from two of the hubs leave through this object's logData signal.
 */
#include "TavroThreads.h"

#include <AES67Module.h>
#include <DanteModule.h>
#include <TavroMdnsModule.h>
#include <VCTRLModule.h>
#include <VCompromisedModule.h>

TavroThreads::TavroThreads(int networkIndex, QWidget *parent)
    : QWidget(parent)
    , m_networkIndex(networkIndex)
{
    m_dante = new DanteModule(m_networkIndex, this);
    m_aes67 = new AES67Module(m_networkIndex, this);
    m_vctrl = new VCTRLModule(m_networkIndex, this);
    m_compromised = new VCompromisedModule(m_networkIndex, this);
    m_mdns = new TavroMdnsModule(m_networkIndex, this);
    // Needs the three hubs it is given, so it comes after their creation.
    m_mdns->setHubs(m_aes67, m_vctrl, m_compromised);
    connect(m_mdns, SIGNAL(logData(QString)), this, SIGNAL(logData(QString)));
    connect(m_dante, SIGNAL(logData(QString)), this, SIGNAL(logData(QString)));
}

TavroThreads::~TavroThreads()
{
    // The hubs still exist here; as children they are deleted later, by the base class destructor.
    clean();
}

QList<QObject *> TavroThreads::hubs() const
{
    return { m_dante, m_aes67, m_vctrl, m_compromised, m_mdns };
}

void TavroThreads::init()
{
    m_dante->init();
    m_aes67->init();
    m_vctrl->init();
    m_compromised->init();
    m_mdns->init();
    m_ready = true;
}

void TavroThreads::refresh()
{
    m_dante->refresh();
    m_aes67->refresh();
    m_vctrl->refresh();
    m_compromised->refresh();
    m_mdns->refresh();
}

void TavroThreads::changeNetwork(int idx)
{
    m_networkIndex = idx;
    m_dante->changeNetwork(idx);
    m_aes67->changeNetwork(idx);
    m_vctrl->changeNetwork(idx);
    m_compromised->changeNetwork(idx);
    m_mdns->changeNetwork(idx);
}

void TavroThreads::clean()
{
    // Cut first, so nothing the mDNS hub logs while cleaning is forwarded. The mutex lets one
    // caller at a time through the sequence.
    disconnect(m_mdns, SIGNAL(logData(QString)), this, SIGNAL(logData(QString)));
    QMutexLocker lock(&m_cleanMutex);
    m_dante->clean();
    m_aes67->clean();
    m_vctrl->clean();
    m_compromised->clean();
    m_mdns->clean();
}

void TavroThreads::setPluginManager(PluginManager *pm)
{
    // Kept for getPluginManger and handed to three hubs; it is not deleted here.
    m_pluginManager = pm;
    m_dante->setPluginManager(pm);
    m_aes67->setPluginManager(pm);
    m_vctrl->setPluginManager(pm);
}

PluginManager *TavroThreads::getPluginManger()
{
    return m_pluginManager;
}

void TavroThreads::emitLogData(QString str)
{
    emit logData(str);
}
