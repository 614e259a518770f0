/*
 * Makes VmDspPeq loadable as a Qt Designer plug-in; QObject comes first among the bases because
 * moc requires it.
 */
#ifndef VMDSPPEQPLUGIN_H
#define VMDSPPEQPLUGIN_H

#include "VmDesignerWidget.h"
#include "VmDspPeq.h"

#include <QObject>

class VmDspPeqPlugin : public QObject, public VmDesignerWidget<VmDspPeq>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.velmardude.Qt.CustomWidgets")
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    explicit VmDspPeqPlugin(QObject *parent = nullptr);
};

#endif
