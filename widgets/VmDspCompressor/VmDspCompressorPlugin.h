/*
 * Makes VmDspCompressor available to Qt Designer: QObject comes first among the bases, as moc
 * requires, and Q_INTERFACES lets qobject_cast find the interface.
 */
#ifndef VMDSPCOMPRESSORPLUGIN_H
#define VMDSPCOMPRESSORPLUGIN_H

#include "VmDesignerWidget.h"
#include "VmDspCompressor.h"

#include <QObject>

class VmDspCompressorPlugin : public QObject, public VmDesignerWidget<VmDspCompressor>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.velmardude.Qt.CustomWidgets")
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    explicit VmDspCompressorPlugin(QObject *parent = nullptr);
};

#endif
