/*
 * Hands the strings describing VmDspHpLp to the designer base template; QT_TRANSLATE_NOOP only
 * marks the descriptions for translation, without translating them here.
 */
#include "VmDspHpLpPlugin.h"

VmDspHpLpPlugin::VmDspHpLpPlugin(QObject *parent)
    : QObject(parent)
    , VmDesignerWidget<VmDspHpLp>({"VmDspHpLpPlugin", "VmDspHpLp",
                                   QT_TRANSLATE_NOOP("VmDspHpLpPlugin", "Velmar DSP HighPass/LowPass Control"),
                                   QT_TRANSLATE_NOOP("VmDspHpLpPlugin", "Velmar DSP HighPass/LowPass Control"),
                                   "VmDspHpLp.h"})
{
}
