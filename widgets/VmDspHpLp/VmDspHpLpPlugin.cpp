#include "VmDspHpLpPlugin.h"

static const VmDesignerTexts kTexts = {
    "VmDspHpLpPlugin",
    "VmDspHpLp",
    QT_TRANSLATE_NOOP("VmDspHpLpPlugin", "Velmar DSP HighPass/LowPass Control"),
    QT_TRANSLATE_NOOP("VmDspHpLpPlugin", "Velmar DSP HighPass/LowPass Control"),
};

VmDspHpLpPlugin::VmDspHpLpPlugin(QObject *parent) : QObject(parent), VmDesignerInterface<VmDspHpLp>(kTexts) {}
