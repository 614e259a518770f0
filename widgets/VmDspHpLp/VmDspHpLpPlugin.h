#ifndef VMDSPHPLPPLUGIN_H
#define VMDSPHPLPPLUGIN_H

#include "VmDspDesignerPlugin.h"
#include "VmDspHpLp.h"

#include <QObject>

class VmDspHpLpPlugin : public QObject, public VmDesignerInterface<VmDspHpLp>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VM_DESIGNER_PLUGIN_IID)
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    explicit VmDspHpLpPlugin(QObject *parent = nullptr);
};

#endif
