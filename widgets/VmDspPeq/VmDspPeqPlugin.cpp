/*
 * Hands the texts for VmDspPeq to VmDesignerWidget; QT_TRANSLATE_NOOP only marks them, and
 * translation happens when Designer asks.
 */
#include "VmDspPeqPlugin.h"

VmDspPeqPlugin::VmDspPeqPlugin(QObject *parent)
    : QObject(parent)
    , VmDesignerWidget<VmDspPeq>({"VmDspPeqPlugin", "VmDspPeq",
                                  QT_TRANSLATE_NOOP("VmDspPeqPlugin", "Velmar DSP PEQ Control"),
                                  QT_TRANSLATE_NOOP("VmDspPeqPlugin", "Velmar DSP PEQ Control"), "VmDspPeq.h"})
{
}
