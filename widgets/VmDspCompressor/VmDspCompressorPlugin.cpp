#include "VmDspCompressorPlugin.h"

static const VmDesignerTexts kTexts = {
    "VmDspCompressorPlugin",
    "VmDspCompressor",
    QT_TRANSLATE_NOOP("VmDspCompressorPlugin", "Velmar DSP Compressor/Limiter Control"),
    QT_TRANSLATE_NOOP("VmDspCompressorPlugin", "Velmar Dsp Compressor/Limiter Control"),
};

VmDspCompressorPlugin::VmDspCompressorPlugin(QObject *parent)
    : QObject(parent), VmDesignerInterface<VmDspCompressor>(kTexts)
{
}
