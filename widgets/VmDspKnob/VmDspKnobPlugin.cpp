/*
 * Passes the knob's names, translatable texts and header name to VmDesignerWidget, which answers
 * Qt Designer's queries with them.
 */
#include "VmDspKnobPlugin.h"

VmDspKnobPlugin::VmDspKnobPlugin(QObject *parent)
    : QObject(parent)
    , VmDesignerWidget<VmDspKnob>(
              {"VmDspKnobPlugin", "VmDspKnob",
               QT_TRANSLATE_NOOP("VmDspKnobPlugin", "Velmar DSP Knob Gain Control"),
               QT_TRANSLATE_NOOP("VmDspKnobPlugin", "Velmar DSP Knob Gain Control"),
               "VmDspKnob.h"})
{
}
