#ifndef VMDSPPEQPLUGIN_H
#define VMDSPPEQPLUGIN_H

#include "VmDspDesignerPlugin.h"
#include "VmDspPeq.h"

#include <QObject>

class VmDspPeqPlugin : public QObject, public VmDesignerInterface<VmDspPeq>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VM_DESIGNER_PLUGIN_IID)
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    explicit VmDspPeqPlugin(QObject *parent = nullptr);
};

#endif
