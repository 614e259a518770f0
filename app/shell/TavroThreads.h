#pragma once

#include <QMutex>
#include <QWidget>

class DanteModule;
class AES67Module;
class VCTRLModule;
class VCompromisedModule;
class TavroMdnsModule;
class DanteDevice;
class PluginManager;

// Creates the five discovery and transport hubs and hands every lifecycle step to all of them
// in one fixed order. Never shown; the hubs are its children.
class TavroThreads : public QWidget
{
    Q_OBJECT
public:
    TavroThreads(int networkIndex, QWidget *parent);
    ~TavroThreads() override;

    void init();
    bool isReady() const { return m_ready; }
    void clean();
    void setPluginManager(PluginManager *pm);
    int networkIndex() const { return m_networkIndex; }

    DanteModule *getDanteModule() const { return m_dante; }
    AES67Module *getAES67Module() const { return m_aes67; }
    VCTRLModule *getVCTRLModule() const { return m_vctrl; }
    VCompromisedModule *getVCompromisedModule() const { return m_compromised; }
    TavroMdnsModule *getTavroMdnsModule() const { return m_mdns; }

    // The five hubs, in creation order.
    QList<QObject *> hubs() const;

signals:
    void logData(QString);
    void attentionRequired(DanteDevice *dev);
    void exitFailure();

public slots:
    void refresh();
    void changeNetwork(int idx);
    PluginManager *getPluginManger();
    void emitLogData(QString str);

private:
    int m_networkIndex;
    QMutex m_cleanMutex;
    bool m_ready = false;
    PluginManager *m_pluginManager = nullptr;
    DanteModule *m_dante = nullptr;
    AES67Module *m_aes67 = nullptr;
    VCTRLModule *m_vctrl = nullptr;
    VCompromisedModule *m_compromised = nullptr;
    TavroMdnsModule *m_mdns = nullptr;
};
