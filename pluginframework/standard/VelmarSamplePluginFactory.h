/*
 * Declares the object Qt's plug-in loader creates from a plug-in library and casts to the
 * TavroPluginFactory interface. The getters can be asked at once, since they need no plug-in
 * object. A working plug-in takes two steps: createPlugin builds it with its window, then
 * initPlugin gives it its device.
 */
#pragma once

#include "TavroPluginFactory.h"

#include <QWidget>

// The factory every plug-in file exposes; each plug-in compiles it with its own model values.
class VelmarSamplePluginFactory : public QWidget, public TavroPluginFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TavroPluginFactory_iid FILE "VelmarSamplePluginFactory.json")
    Q_INTERFACES(TavroPluginFactory)

public:
    VelmarSamplePluginFactory();
    ~VelmarSamplePluginFactory() override;

    // The widget passed in supplies the style sheet and may be null.
    TavroPlugin *createPlugin(QWidget *parent) override;
    QString pluginName() const override;
    QString pluginVersion() const override;
    QString manufacturerId() const override;
    QString manufacturerName() const override;
    QString productId() const override;
    QStringList modelIds() const override;
    // A null device or device list is skipped, leaving that binding untouched.
    void initPlugin(TavroPlugin *plugin, taDevices *devices, taDevice *device) override;
    QStringList modelNames() const override;
    QPixmap pluginImage() const override;
    bool hasPresets() const override;
    int presetCount() const override;
    QString minMcuVersion() const override;
    int pluginKind() const override;
    int aes67RxChannelCount() const override;
    int aes67TxChannelCount() const override;
    int aes67TxStreamCount() const override;
    QString minFeatureVersion() const override;
    bool capabilityFlag() const override;
    QString productPicture() const override;
};
