/*
 * Supplies the meter's texts for Qt Designer, with the plug-in's class name as their translation
 * context.
 */
#include "VMMeterPlugin.h"

VMMeterPlugin::VMMeterPlugin(QObject *parent)
    : QObject(parent)
    , VmDesignerWidget<VMMeter>({"VMMeterPlugin", "VMMeter",
                                 QT_TRANSLATE_NOOP("VMMeterPlugin", "Velmar Meter"),
                                 QT_TRANSLATE_NOOP("VMMeterPlugin", "Velmar Meter"), "VmMeter.h"})
{
}
