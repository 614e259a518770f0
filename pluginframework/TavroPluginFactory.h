#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QtPlugin>

class QWidget;
class TavroPlugin;
class taDevice;
class taDevices;

// The host and every plug-in are built separately: the order of these operations is the
// interface between them and never changes.
class TavroPluginFactory
{
public:
    virtual ~TavroPluginFactory() { }
    virtual TavroPlugin *createPlugin(QWidget *parent) = 0;
    virtual QString pluginName() const = 0;
    virtual QString pluginVersion() const = 0;
    virtual QString manufacturerId() const = 0;
    virtual QString manufacturerName() const = 0;
    virtual QString productId() const = 0;
    virtual QStringList modelIds() const = 0;
    virtual void initPlugin(TavroPlugin *plugin, taDevices *devices, taDevice *device) = 0;
    virtual QStringList modelNames() const = 0;
    virtual QPixmap pluginImage() const = 0;
    virtual bool hasPresets() const = 0;
    virtual int presetCount() const = 0;
    virtual QString minMcuVersion() const = 0;
    virtual int pluginKind() const = 0;
    virtual int aes67RxChannelCount() const = 0;
    virtual int aes67TxChannelCount() const = 0;
    virtual int aes67TxStreamCount() const { return 0; }
    virtual QString minFeatureVersion() const = 0;
    virtual bool capabilityFlag() const { return true; }
    virtual QString productPicture() const { return QString(); }
};

// Shared by the host and every plug-in; the host accepts only factories that answer to it.
#define TavroPluginFactory_iid "com.velmardude.tavro.TavroPluginFactory/1.0"
Q_DECLARE_INTERFACE(TavroPluginFactory, TavroPluginFactory_iid)
