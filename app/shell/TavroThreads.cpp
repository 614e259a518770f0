#include "TavroThreads.h"

#if TAVRO_HAS_DANTE_MODULE
#include <DanteModule.h>
#endif
#if TAVRO_HAS_AES67_MODULES
#include <AES67Module.h>
#include <TavroMdnsModule.h>
#include <VCTRLModule.h>
#include <VCompromisedModule.h>
#endif

TavroThreads::TavroThreads(int networkIndex, QWidget *parent)
    : QWidget(parent)
    , m_networkIndex(networkIndex)
{
#if TAVRO_HAS_DANTE_MODULE
    m_dante = new DanteModule(m_networkIndex, this);
#endif
#if TAVRO_HAS_AES67_MODULES
    m_aes67 = new AES67Module(m_networkIndex, this);
    m_vctrl = new VCTRLModule(m_networkIndex, this);
    m_compromised = new VCompromisedModule(m_networkIndex, this);
    m_mdns = new TavroMdnsModule(m_networkIndex, this);
    m_mdns->setHubs(m_aes67, m_vctrl, m_compromised);
    connect(m_mdns, SIGNAL(logData(QString)), this, SIGNAL(logData(QString)));
#endif
#if TAVRO_HAS_DANTE_MODULE
    connect(m_dante, SIGNAL(logData(QString)), this, SIGNAL(logData(QString)));
#endif
}

TavroThreads::~TavroThreads()
{
    clean();
}

QList<QObject *> TavroThreads::hubs() const
{
    QList<QObject *> list;
#if TAVRO_HAS_DANTE_MODULE
    list << m_dante;
#endif
#if TAVRO_HAS_AES67_MODULES
    list << m_aes67 << m_vctrl << m_compromised << m_mdns;
#endif
    return list;
}

void TavroThreads::init()
{
#if TAVRO_HAS_DANTE_MODULE
    m_dante->init();
#endif
#if TAVRO_HAS_AES67_MODULES
    m_aes67->init();
    m_vctrl->init();
    m_compromised->init();
    m_mdns->init();
#endif
    m_ready = true;
}

void TavroThreads::refresh()
{
#if TAVRO_HAS_DANTE_MODULE
    m_dante->refresh();
#endif
#if TAVRO_HAS_AES67_MODULES
    m_aes67->refresh();
    m_vctrl->refresh();
    m_compromised->refresh();
    m_mdns->refresh();
#endif
}

void TavroThreads::changeNetwork(int idx)
{
    m_networkIndex = idx;
#if TAVRO_HAS_DANTE_MODULE
    m_dante->changeNetwork(idx);
#endif
#if TAVRO_HAS_AES67_MODULES
    m_aes67->changeNetwork(idx);
    m_vctrl->changeNetwork(idx);
    m_compromised->changeNetwork(idx);
    m_mdns->changeNetwork(idx);
#endif
}

void TavroThreads::clean()
{
#if TAVRO_HAS_AES67_MODULES
    disconnect(m_mdns, SIGNAL(logData(QString)), this, SIGNAL(logData(QString)));
#endif
    QMutexLocker lock(&m_cleanMutex);
#if TAVRO_HAS_DANTE_MODULE
    m_dante->clean();
#endif
#if TAVRO_HAS_AES67_MODULES
    m_aes67->clean();
    m_vctrl->clean();
    m_compromised->clean();
    m_mdns->clean();
#endif
}

void TavroThreads::setPluginManager(PluginManager *pm)
{
    m_pluginManager = pm;
#if TAVRO_HAS_DANTE_MODULE
    m_dante->setPluginManager(pm);
#endif
#if TAVRO_HAS_AES67_MODULES
    m_aes67->setPluginManager(pm);
    m_vctrl->setPluginManager(pm);
#endif
}

PluginManager *TavroThreads::getPluginManger()
{
    return m_pluginManager;
}

void TavroThreads::emitLogData(QString str)
{
    emit logData(str);
}
