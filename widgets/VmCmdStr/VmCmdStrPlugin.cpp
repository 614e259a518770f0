/*
 * Describes the command-string editor to Qt Designer by handing its names, texts and header to the
 * VmDesignerWidget base.
 */
#include "VmCmdStrPlugin.h"

VmCmdStrPlugin::VmCmdStrPlugin(QObject *parent)
    : QObject(parent)
    , VmDesignerWidget<VmCmdStr>(
              {"VmCmdStrPlugin", "VmCmdStr",
               QT_TRANSLATE_NOOP("VmCmdStrPlugin", "Velmar Command String Control"),
               QT_TRANSLATE_NOOP("VmCmdStrPlugin", "Velmar Command String Control"),
               "VmCmdStr.h"})
{
}
