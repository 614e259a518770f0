#ifndef VMDSPCOMPRESSORPLUGIN_H
#define VMDSPCOMPRESSORPLUGIN_H

#include "VmDspCompressor.h"
#include "VmDspDesignerPlugin.h"

#include <QObject>

class VmDspCompressorPlugin : public QObject, public VmDesignerInterface<VmDspCompressor>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VM_DESIGNER_PLUGIN_IID)
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    explicit VmDspCompressorPlugin(QObject *parent = nullptr);
};

#endif
