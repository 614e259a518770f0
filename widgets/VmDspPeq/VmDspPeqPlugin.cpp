#include "VmDspPeqPlugin.h"

static const VmDesignerTexts kTexts = {
    "VmDspPeqPlugin",
    "VmDspPeq",
    QT_TRANSLATE_NOOP("VmDspPeqPlugin", "Velmar DSP PEQ Control"),
    QT_TRANSLATE_NOOP("VmDspPeqPlugin", "Velmar DSP PEQ Control"),
};

VmDspPeqPlugin::VmDspPeqPlugin(QObject *parent) : QObject(parent), VmDesignerInterface<VmDspPeq>(kTexts) {}
