/*
 * Joins QObject, needed for the plug-in metadata, with the VmDesignerWidget implementation that
 * creates VMMeter widgets.
 */
#pragma once

#include "VmDesignerWidget.h"
#include "VmMeter.h"

#include <QObject>

class VMMeterPlugin : public QObject, public VmDesignerWidget<VMMeter>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.velmardude.Qt.CustomWidgets")
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    explicit VMMeterPlugin(QObject *parent = nullptr);
};
