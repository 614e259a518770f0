/*
 * Offers VmDspHpLp to Qt Designer as a plugin; QObject must stay the first base class, as moc
 * requires.
 */
#ifndef VMDSPHPLPPLUGIN_H
#define VMDSPHPLPPLUGIN_H

#include "VmDesignerWidget.h"
#include "VmDspHpLp.h"

#include <QObject>

class VmDspHpLpPlugin : public QObject, public VmDesignerWidget<VmDspHpLp>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.velmardude.Qt.CustomWidgets")
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    explicit VmDspHpLpPlugin(QObject *parent = nullptr);
};

#endif
