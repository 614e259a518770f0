/*
 * Offers VmDspGain to Qt Designer; QObject must stay the first base for moc to work.
 */
#pragma once

#include "VmDesignerWidget.h"
#include "VmDspGain.h"

#include <QObject>

class VmDspGainPlugin2 : public QObject, public VmDesignerWidget<VmDspGain>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.velmardude.Qt.CustomWidgets")
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    explicit VmDspGainPlugin2(QObject *parent = nullptr);
};
