// The DSP page's six block dialogs and the mixer fed as the window feeds them. The input is a
// row of chunks, each an opcode byte, a length byte and that many bytes: opcodes 0 to 5 replace
// one block reply (Dante receive, USB playback, Bluetooth input, Dante transmit, USB record,
// Bluetooth output) with the JSON text, 6 the mixer section, 7 is a level datagram, 8 a row of
// (slot, a, b) byte triples for the mode, index and tone-generator slots, 9 reloads every form.
// Device data must never come back out as an edit.
#include "FensilDialogs.h"
#include "FensilMixer.h"

#include "../FuzzJson.h"
#include "../FuzzWidgets.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

using namespace Fensil;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureWidgetApplication();
    // Built once (the forms cost more than a whole input); every input starts from empty
    // replies, enabled strips and available crosspoints.
    static QJsonObject replies[7];
    static auto *netRxP = new NetRxForm(4, &replies[0]);
    static auto *usbInP = new UsbInForm(2, &replies[1]);
    static auto *btInP = new BtInForm(2, &replies[2]);
    static auto *netTxP = new NetTxForm(4, &replies[3]);
    static auto *usbOutP = new UsbOutForm(2, &replies[4]);
    static auto *btOutP = new BtOutForm(1, &replies[5]);
    static auto *mixerP = new MatrixMixerForm(
        { "Net RX 1", "Net RX 2", "Net RX 3", "Net RX 4", "USB IN 1", "USB IN 2", "BT IN 1", "BT IN 2", "Voice Cue",
            "Tone Gen" },
        { "Net|TX 1", "Net|TX 2", "Net|TX 3", "Net|TX 4", "USB|OUT 1", "USB|OUT 2", "BT|OUT 1" }, &replies[6]);
    static int echoes = 0;
    BlockDialog *const all[] = { netRxP, usbInP, btInP, netTxP, usbOutP, btOutP };
    MatrixMixerForm &mixer = *mixerP;
    static const bool counted = [&] {
        for (BlockDialog *d : all)
            QObject::connect(d, &DspForms::StripDialog::uiChanged, [] { ++echoes; });
        QObject::connect(&mixer, &MatrixMixerForm::uiMixChanged, [] { ++echoes; });
        QObject::connect(&mixer, &MatrixMixerForm::uiTonGenChanged, [] { ++echoes; });
        return true;
    }();
    Q_UNUSED(counted);
    echoes = 0;
    for (QJsonObject &r : replies)
        r = QJsonObject();
    for (BlockDialog *d : all) {
        for (int i = 0; i < d->stripCount(); ++i)
            d->onEnableStrip(uchar(i), true);
    }
    mixer.onUsbMode(1, 1);

    const auto reload = [&] {
        for (BlockDialog *d : all)
            d->onDataChanged();
        mixer.onDataChanged();
    };
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t op = data[at] % 10;
        const size_t len = qMin<size_t>(data[at + 1], size - at - 2);
        const QByteArray chunk(reinterpret_cast<const char *>(data) + at + 2, int(len));
        at += 2 + len;
        if (op < 7) {
            replies[op] = QJsonDocument::fromJson(chunk).object();
        } else if (op == 7) {
            for (BlockDialog *d : all)
                d->onLevels(chunk);
            mixer.onLevels(chunk);
        } else if (op == 8) {
            for (int i = 0; i + 2 < chunk.size(); i += 3) {
                const int a = qint8(chunk.at(i + 1));
                const int b = qint8(chunk.at(i + 2));
                BlockDialog *d = all[uchar(chunk.at(i)) % 6];
                switch (uchar(chunk.at(i)) / 6 % 6) {
                case 0:
                    usbInP->onUsbMode(a, b);
                    usbOutP->onUsbMode(a, b);
                    mixer.onUsbMode(a, b);
                    break;
                case 1:
                    d->onEnableStrip(uchar(a), b & 1);
                    break;
                case 2:
                    d->onChanged({ a, { b, QVariant(b * 7) } });
                    break;
                case 3:
                    d->onChanged({ a, { b, QVariant(double(b) * 1e300 * 1e10) } });
                    break;
                case 4:
                    mixer.onToneGenChanged({ 100 + a % 4, QVariant(b * 1000) });
                    emit mixer.DevChanged({ { a, b }, { 0, QVariant(double(a) * 1e300 * 1e10) } });
                    break;
                default:
                    d->onSetStripLabel(uchar(a), QString::number(b));
                    break;
                }
            }
        } else {
            reload();
        }
    }
    reload();
    if (echoes != 0)
        __builtin_trap();
    static const int counts[] = { 4, 2, 2, 4, 2, 1 };
    for (int i = 0; i < 6; ++i) {
        if (all[i]->stripCount() != counts[i])
            __builtin_trap();
    }
    return 0;
}
