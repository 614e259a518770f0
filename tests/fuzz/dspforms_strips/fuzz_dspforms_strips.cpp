// The six strip dialogs fed as the window feeds them. The input is a row of chunks, each an
// opcode byte, a length byte and that many bytes: opcodes 0 to 6 replace one stored reply
// (status, logic outputs, inputs, analog-in DSP, outputs, analog-out DSP, the one reply of the
// digital dialogs) with the JSON text, 7 is a level datagram, 8 a row of (slot, a, b) byte
// triples for the mode and index slots, 9 redraws every dialog from the store. Device data must
// never come back out as an edit.
#include "StripDialogs.h"

#include "../FuzzJson.h"
#include "../FuzzWidgets.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

using namespace DspForms;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureWidgetApplication();
    // Built once (a dialog of strips costs more than a whole input); every input starts from
    // empty replies and enabled strips.
    static QJsonObject replies[7];
    static auto *analogInP = new AnalogInGainForm(4, &replies[0], &replies[1], &replies[2], &replies[3]);
    static auto *netRxP = new NetRxForm(8, &replies[6]);
    static auto *usbInP = new UsbInForm(2, &replies[6]);
    static auto *analogOutP = new AnalogOutGainForm(4, &replies[0], &replies[4], &replies[5]);
    static auto *netTxP = new NetTxForm(8, &replies[6]);
    static auto *usbOutP = new UsbOutForm(2, &replies[6]);
    static int echoes = 0;
    AnalogInGainForm &analogIn = *analogInP;
    NetRxForm &netRx = *netRxP;
    UsbInForm &usbIn = *usbInP;
    AnalogOutGainForm &analogOut = *analogOutP;
    NetTxForm &netTx = *netTxP;
    UsbOutForm &usbOut = *usbOutP;
    StripDialog *const all[] = { &analogIn, &netRx, &usbIn, &analogOut, &netTx, &usbOut };
    static const bool counted = [&] {
        for (StripDialog *d : all)
            QObject::connect(d, &StripDialog::uiChanged, [] { ++echoes; });
        return true;
    }();
    Q_UNUSED(counted);
    echoes = 0;
    for (QJsonObject &r : replies)
        r = QJsonObject();
    for (StripDialog *d : all) {
        for (int i = 0; i < d->stripCount(); ++i)
            d->onEnableStrip(uchar(i), true);
    }

    const auto redraw = [&] {
        analogIn.onDataChanged();
        analogIn.onStatusLogicInChanged();
        analogIn.onStatusLogicOutChanged();
        netRx.onDataChanged();
        usbIn.onDataChanged();
        analogOut.onDataChanged();
        analogOut.onAmpStatusChanged();
        netTx.onDataChanged();
        usbOut.onDataChanged();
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
            analogIn.onLevels(chunk);
            netRx.onLevels(chunk);
            usbIn.onLevels(chunk);
            analogOut.onLevels(chunk);
            netTx.onLevels(chunk);
            usbOut.onLevels(chunk);
        } else if (op == 8) {
            for (int i = 0; i + 2 < chunk.size(); i += 3) {
                const int a = qint8(chunk.at(i + 1));
                const int b = qint8(chunk.at(i + 2));
                StripDialog *d = all[uchar(chunk.at(i)) % 6];
                switch (uchar(chunk.at(i)) / 6 % 7) {
                case 0:
                    analogIn.onFlexIO(a, b);
                    analogOut.onFlexIO(a, b);
                    break;
                case 1:
                    usbIn.onUsbMode(a, b);
                    usbOut.onUsbMode(a, b);
                    break;
                case 2:
                    analogOut.onPoePlus(b & 1);
                    netTx.onPoePlus(b & 1);
                    usbOut.onPoePlus(b & 1);
                    break;
                case 3:
                    d->onEnableStrip(uchar(a), b & 1);
                    break;
                case 4:
                    d->onChanged({ a, { b, QVariant(b * 7) } });
                    break;
                case 5:
                    d->onChanged({ a, { b, QVariant(double(b) * 1e300 * 1e10) } });
                    break;
                default:
                    d->onSetStripLabel(uchar(a), QString::number(b));
                    break;
                }
            }
        } else {
            redraw();
        }
    }
    redraw();
    if (echoes != 0)
        __builtin_trap();
    for (StripDialog *d : all) {
        if (d->stripCount() != (d == &netRx || d == &netTx ? 8 : d == &usbIn || d == &usbOut ? 2 : 4))
            __builtin_trap();
    }
    return 0;
}
