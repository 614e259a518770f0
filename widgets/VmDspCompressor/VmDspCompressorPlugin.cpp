#include "VmDspCompressorPlugin.h"

// Tool tip and what's-this differ on purpose ("DSP" against "Dsp").
VmDspCompressorPlugin::VmDspCompressorPlugin(QObject *parent)
    : QObject(parent)
    , VmDesignerWidget<VmDspCompressor>(
          {"VmDspCompressorPlugin", "VmDspCompressor",
           QT_TRANSLATE_NOOP("VmDspCompressorPlugin", "Velmar DSP Compressor/Limiter Control"),
           QT_TRANSLATE_NOOP("VmDspCompressorPlugin", "Velmar Dsp Compressor/Limiter Control"), "VmDspCompressor.h"})
{
}
