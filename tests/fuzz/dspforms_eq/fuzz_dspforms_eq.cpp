// A stored EQ reply ("value": one object per channel with "hpf", "lpf" and "peq") shown by the
// EQ dialog its "param" names (a path ending in "_out" the output dialog, any other the input
// dialog), and its channel objects handed to that dialog as band changes under each id, also
// for channels beyond the pages.
#include "DspBand.h"
#include "EqForm.h"
#include "EqPage.h"
#include "VmDspEqPlot.h"

#include "../FuzzWidgets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sanitizer/lsan_interface.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// One page each: further pages only repeat the same work, and every band on a page is a
// 20000-point curve.
constexpr uchar Pages = 1;

bool within(double v, double low, double high)
{
    return v >= low && v <= high;
}

void check(DspForms::EqForm *form)
{
    for (DspForms::EqPage *page : form->pageList()) {
        for (int id = 18; id <= 22; ++id) {
            const DspForms::DspBand *band = page->band(id);
            if (!within(band->freq(), 20, 20000) || !within(band->gain(), -30, 12) || !within(band->q(), 0.1, 3))
                __builtin_trap();
            if (band->yData().size() != 20000)
                __builtin_trap();
        }
        for (double y : page->sumData()) {
            if (!within(y, VmDspEqPlot::MinDb, VmDspEqPlot::MaxDb))
                __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureWidgetApplication();
    static QJsonObject reply;
    static int sent = 0;
    static DspForms::EqForm *forms[2] = { nullptr, nullptr };
    if (!forms[0]) {
        forms[0] = new DspForms::AnalogInEqForm(Pages, &reply);
        forms[1] = new DspForms::AnalogOutEqForm(Pages, &reply);
        for (DspForms::EqForm *f : forms)
            QObject::connect(f, &DspForms::EqForm::uiChanged, [] { ++sent; });
    }
    {
        // Qt's JSON reader leaks the earlier value of a repeated key; the reply is ours to read,
        // not under test.
        const __lsan::ScopedDisabler qtParser;
        reply = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), int(size))).object();
    }
    const QJsonArray channels = reply.value(QLatin1String("value")).toArray();
    const bool output = reply.value(QLatin1String("param")).toString().endsWith(QLatin1String("_out"));
    DspForms::EqForm *form = forms[output ? 1 : 0];
    form->onDataChanged();
    for (int i = 0; i < channels.size() && i < 8; ++i) {
        const QJsonObject channel = channels.at(i).toObject();
        form->onChanged({ i, { 17 + i % 7, QVariant(channel) } });
        form->onChanged({ i % 5, { 20 + i % 3, QVariant(channel.value(QLatin1String("peq")).toArray().at(i).toObject()) } });
        form->onFlexIO(i % 5, channel.value(QLatin1String("flex")).toInt());
        form->onEnableStrip(uchar(i), i % 3 != 0);
    }
    // The stored reply drew the sum; the band changes after it are checked band by band (a
    // second sum per input would halve the inputs tried for no code of its own).
    check(form);
    for (int i = 0; i < Pages + 2; ++i)
        form->onEnableStrip(uchar(i), true);
    // Device data never becomes a change of the user's.
    if (sent != 0)
        __builtin_trap();
    // Freed within the input that made it, so that the leak check sees each input balanced.
    reply = QJsonObject();
    return 0;
}
