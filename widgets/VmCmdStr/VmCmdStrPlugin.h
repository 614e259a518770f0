/*
 * Makes the command-string editor a Qt Designer plugin; the designer side comes from the
 * VmDesignerWidget template base.
 */
#pragma once

#include "VmCmdStr.h"
#include "VmDesignerWidget.h"

#include <QObject>

class VmCmdStrPlugin : public QObject, public VmDesignerWidget<VmCmdStr>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.velmardude.Qt.CustomWidgets")
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    explicit VmCmdStrPlugin(QObject *parent = nullptr);
};
