/*
 * Exposes VmDspKnob to Qt Designer: QObject carries the plug-in metadata, VmDesignerWidget
 * implements the interface methods.
 */
#pragma once

#include "VmDesignerWidget.h"
#include "VmDspKnob.h"

#include <QObject>

class VmDspKnobPlugin : public QObject, public VmDesignerWidget<VmDspKnob>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.velmardude.Qt.CustomWidgets")
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    explicit VmDspKnobPlugin(QObject *parent = nullptr);
};
