/*
 * Passes the gain widget's Designer texts to the shared template; QT_TRANSLATE_NOOP only marks
 * them for translation.
 */
#include "VmDspGainPlugin2.h"

VmDspGainPlugin2::VmDspGainPlugin2(QObject *parent)
    : QObject(parent)
    , VmDesignerWidget<VmDspGain>(
              {"VmDspGainPlugin2", "VmDspGain",
               QT_TRANSLATE_NOOP("VmDspGainPlugin2", "Velmar DSP Gain Control"),
               QT_TRANSLATE_NOOP("VmDspGainPlugin2", "Velmar DSP Gain Control"), "VmDspGain.h"})
{
}
