// The window's strip dialogs: opening, raising, closing, and their edits sent as set commands.
#include "Corvan_MainWindow.h"

#include "JsonRequests.h"
#include "StripDialogs.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using DspForms::ChannelEdit;

namespace {

// How one parameter of a strip dialog goes to the device.
struct StripParam
{
    // Matched against the id in the dialog's edit. It has meaning within its own table alone: 0 is
    // phantom power for the analog inputs but mute for the network receivers. Ids must be unique
    // in a table, as the first match is taken.
    int id;
    const char *path;  // %1 = the channel
    // Selects how stripSet converts the edit's value and which request builder it uses.
    enum Form
    {
        Bool,  // 1 or 0
        Int,   // whole number
        Gain,  // whole dB, truncated toward zero
        Text   // onText when the value is true, offText when false
    } form;
    // Both texts are needed in a Text row, since either can be sent; the other forms do not read
    // them and leave them null.
    const char *onText;
    const char *offText;
};

// The edits of one strip go to two places on the device: ids 0 to 2 under /preset/inputs, ids 3 to
// 5 under /preset/dsp/analog_in. The two gains differ in form as well: id 2 is converted as an
// integer, id 5 is truncated from a floating-point value.
const StripParam AnalogInParams[] = {
    { 0, "/preset/inputs/%1/phantom_power", StripParam::Bool, nullptr, nullptr },
    { 1, "/preset/inputs/%1/pad", StripParam::Text, "8dB", "none" },
    { 2, "/preset/inputs/%1/gain", StripParam::Int, nullptr, nullptr },
    { 3, "/preset/dsp/analog_in/%1/mute", StripParam::Bool, nullptr, nullptr },
    { 4, "/preset/dsp/analog_in/%1/invert", StripParam::Bool, nullptr, nullptr },
    { 5, "/preset/dsp/analog_in/%1/gain", StripParam::Gain, nullptr, nullptr },
};
const StripParam NetRxParams[] = {
    { 0, "/preset/dsp/aes67_in/%1/mute", StripParam::Bool, nullptr, nullptr },
    { 1, "/preset/dsp/aes67_in/%1/invert", StripParam::Bool, nullptr, nullptr },
    { 2, "/preset/dsp/aes67_in/%1/gain", StripParam::Gain, nullptr, nullptr },
};
const StripParam UsbInParams[] = {
    { 0, "/preset/dsp/usb_in/%1/mute", StripParam::Bool, nullptr, nullptr },
    { 1, "/preset/dsp/usb_in/%1/invert", StripParam::Bool, nullptr, nullptr },
    { 2, "/preset/dsp/usb_in/%1/gain", StripParam::Gain, nullptr, nullptr },
};
// The pad row works the other way round from the input pad: true sends "none" and false sends
// "40dB", while a true input pad sends "8dB". Its id lies apart from the others, so ids cannot be
// used as table positions.
const StripParam AnalogOutParams[] = {
    { 0, "/preset/dsp/analog_out/%1/mute", StripParam::Bool, nullptr, nullptr },
    { 1, "/preset/dsp/analog_out/%1/gain", StripParam::Gain, nullptr, nullptr },
    { 2, "/preset/dsp/analog_out/%1/limiter/enable", StripParam::Bool, nullptr, nullptr },
    { 3, "/preset/dsp/analog_out/%1/limiter/threshold", StripParam::Int, nullptr, nullptr },
    { 1000, "/preset/outputs/%1/pad", StripParam::Text, "none", "40dB" },
};
// Ids 0 and 1 mean the limiter here, while in the analog and USB output tables the limiter has 2
// and 3.
const StripParam NetTxParams[] = {
    { 0, "/preset/dsp/aes67_out/%1/limiter/enable", StripParam::Bool, nullptr, nullptr },
    { 1, "/preset/dsp/aes67_out/%1/limiter/threshold", StripParam::Int, nullptr, nullptr },
};
// Ids 0 to 3 carry the same meaning as in the analog output table, under the USB path.
const StripParam UsbOutParams[] = {
    { 0, "/preset/dsp/usb_out/%1/mute", StripParam::Bool, nullptr, nullptr },
    { 1, "/preset/dsp/usb_out/%1/gain", StripParam::Gain, nullptr, nullptr },
    { 2, "/preset/dsp/usb_out/%1/limiter/enable", StripParam::Bool, nullptr, nullptr },
    { 3, "/preset/dsp/usb_out/%1/limiter/threshold", StripParam::Int, nullptr, nullptr },
};

// The path serves twice: it is the key for the confirmation, and when empty it tells the caller
// that there is nothing to send.
struct StripSet
{
    QString path;
    QByteArray bytes;
};

// The set command of one edit; an empty path for an id the table does not hold.
template <size_t N> StripSet stripSet(const StripParam (&table)[N], const ChannelEdit &change)
{
    // The table comes in as an array reference, so its length is known from the type and a new row
    // needs no count to be changed.
    const auto *p = std::find_if(std::begin(table), std::end(table),
        [&](const StripParam &entry) { return entry.id == change.second.first; });
    if (p == std::end(table))
        return {};
    const QVariant &value = change.second.second;
    StripSet set;
    set.path = QString::fromLatin1(p->path).arg(change.first);
    switch (p->form) {
    case StripParam::Bool:
        set.bytes = JsonRequests::setRawBool(set.path, value.toBool());
        break;
    case StripParam::Int:
        set.bytes = JsonRequests::setRaw(set.path, qint64(value.toInt()));
        break;
    case StripParam::Gain: {
        // Truncation is toward zero on both sides: -6.7 becomes -6 and 3.9 becomes 3.
        const double dB = std::trunc(value.toDouble());
        // Converting a NaN or an out-of-range double to an integer is undefined in C++, so both
        // are dealt with before the cast. NaN and infinity give 0, and 1e12 is held at 1000000000.
        set.bytes = JsonRequests::setRaw(set.path, std::isfinite(dB) ? qint64(qBound(-1e9, dB, 1e9)) : qint64(0));
        break;
    }
    case StripParam::Text:
        // The variant is read as a boolean to choose between the row's two texts, so the device
        // receives a word and not a number.
        set.bytes = JsonRequests::setText(set.path, QLatin1String(value.toBool() ? p->onText : p->offText));
        break;
    }
    return set;
}

// The dialog set-up every strip dialog gets from the window.
void present(DspForms::StripDialog *dialog, const QString &styleSheet, const QString &title)
{
    dialog->setStyleSheet(styleSheet);
    // Not modal, so the main window and other strip dialogs stay usable while this one is open.
    dialog->setModal(false);
    dialog->setTitle(title);
    dialog->setWindowTitle(title);
    // Clears just the flag for the context-help button and keeps the dialog's other window flags.
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

// Every connection between the window and the dialog removed, the dialog deleted later.
void dismiss(QObject *window, QWidget *&slot)
{
    // Makes a repeated close harmless, as the first one has emptied the slot.
    if (!slot)
        return;
    // The null signal and slot act as wildcards. One call covers dialog to window and the other
    // window to dialog, so a connection added in an opener needs no matching line here.
    QObject::disconnect(slot, nullptr, window, nullptr);
    QObject::disconnect(window, nullptr, slot, nullptr);
    // Deferred because the close handlers run from the dialog's own close signal; an immediate
    // delete would destroy the sender during its emission.
    slot->deleteLater();
    // The slot is a reference to the window's member, so clearing it makes the next click build a
    // new dialog.
    slot = nullptr;
}

} // namespace

void Corvan_MainWindow::onAnalogInGainClicked()
{
    using F = DspForms::AnalogInGainForm;
    if (!analogInGainForm) {
        // The form receives addresses of replies inside m_data, not copies made here. They stay
        // valid when a preset is applied, because applySnapshotSection assigns into the same
        // members.
        auto *f = new F(4, &m_data.statusReply, &m_data.logicOutReply, &m_data.inputsReply, &m_data.dspAnalogInReply);
        present(f, styleSheet(), QStringLiteral("Analog Inputs"));
        connect(f, &F::close, this, &Corvan_MainWindow::onAnalogInGainClosed);
        connect(f, &F::uiChanged, this, &Corvan_MainWindow::onUiDspAnalogInStripChange);
        // The window's signals feed the form from here until dismiss cuts them. The signals are
        // connected before show, so the form can already receive them when it appears.
        connect(this, &Corvan_MainWindow::meteringLevels, f, &F::onLevels);
        connect(this, &Corvan_MainWindow::dataChanged, f, &F::onDataChanged);
        connect(this, &Corvan_MainWindow::flexIO, f, &F::onFlexIO);
        connect(this, &Corvan_MainWindow::status_logic_in_changed, f, &F::onStatusLogicInChanged);
        connect(this, &Corvan_MainWindow::status_logic_out_changed, f, &F::onStatusLogicOutChanged);
        f->show();
        analogInGainForm = f;
    }
    analogInGainForm->raise();
    // Placed outside the block above, so it also runs when an open dialog is merely raised.
    refreshFlexIo();
}

void Corvan_MainWindow::onNetRxGainClicked()
{
    using F = DspForms::NetRxForm;
    if (!netRxForm) {
        auto *f = new F(8, &m_data.dspAes67InReply);
        present(f, styleSheet(), QStringLiteral("AES Network Rx"));
        connect(f, &F::close, this, &Corvan_MainWindow::onNetRxGainClosed);
        connect(f, &F::uiChanged, this, &Corvan_MainWindow::onUiDspNetRxStripChanged);
        connect(this, &Corvan_MainWindow::meteringLevels, f, &F::onLevels);
        connect(this, &Corvan_MainWindow::dataChanged, f, &F::onDataChanged);
        f->show();
        netRxForm = f;
    }
    // No refresh follows: this dialog is connected to neither flexIO nor usbMode.
    netRxForm->raise();
}

void Corvan_MainWindow::onUsbInGainClicked()
{
    using F = DspForms::UsbInForm;
    if (!usbInForm) {
        auto *f = new F(2, &m_data.dspUsbInReply);
        present(f, styleSheet(), QStringLiteral("USB Playback"));
        connect(f, &F::close, this, &Corvan_MainWindow::onUsbInGainClosed);
        connect(f, &F::uiChanged, this, &Corvan_MainWindow::onUiDspUsbInStripChanged);
        connect(this, &Corvan_MainWindow::meteringLevels, f, &F::onLevels);
        connect(this, &Corvan_MainWindow::dataChanged, f, &F::onDataChanged);
        connect(this, &Corvan_MainWindow::usbMode, f, &F::onUsbMode);
        connect(this, &Corvan_MainWindow::usb_host_status_changed, f, &F::onUsbHostStatus);
        f->show();
        usbInForm = f;
    }
    usbInForm->raise();
    // Both refreshes come after the connections are made, so a newly built dialog can receive what
    // they emit.
    refreshUsbMode();
    statusToScreen();
}

void Corvan_MainWindow::onAnalogOutGainClicked()
{
    using F = DspForms::AnalogOutGainForm;
    // Besides levels and data, this dialog follows the flexible I/O modes, the PoE+ state and the
    // amplifier fault status, so it has more connections than the USB record one.
    if (!analogOutGainForm) {
        auto *f = new F(4, &m_data.statusReply, &m_data.outputsReply, &m_data.dspAnalogOutReply);
        present(f, styleSheet(), QStringLiteral("Analog Outputs"));
        connect(f, &F::close, this, &Corvan_MainWindow::onAnalogOutGainClosed);
        connect(f, &F::uiChanged, this, &Corvan_MainWindow::onUiDspAnalogOutStripChange);
        connect(this, &Corvan_MainWindow::meteringLevels, f, &F::onLevels);
        connect(this, &Corvan_MainWindow::dataChanged, f, &F::onDataChanged);
        connect(this, &Corvan_MainWindow::flexIO, f, &F::onFlexIO);
        connect(this, &Corvan_MainWindow::poePlus, f, &F::onPoePlus);
        connect(this, &Corvan_MainWindow::status_amp_fault_changed, f, &F::onAmpStatusChanged);
        f->show();
        analogOutGainForm = f;
    }
    analogOutGainForm->raise();
    refreshFlexIo();
    statusToScreen();
}

void Corvan_MainWindow::onNetTxGainClicked()
{
    using F = DspForms::NetTxForm;
    if (!netTxForm) {
        auto *f = new F(8, &m_data.dspAes67OutReply);
        present(f, styleSheet(), QStringLiteral("AES Network Tx"));
        connect(f, &F::close, this, &Corvan_MainWindow::onNetTxGainClosed);
        connect(f, &F::uiChanged, this, &Corvan_MainWindow::onUiDspNetTxStripChanged);
        connect(this, &Corvan_MainWindow::meteringLevels, f, &F::onLevels);
        connect(this, &Corvan_MainWindow::dataChanged, f, &F::onDataChanged);
        // The PoE+ state reaches the network transmit and the two other output dialogs; the input
        // dialogs are not connected to it.
        connect(this, &Corvan_MainWindow::poePlus, f, &F::onPoePlus);
        f->show();
        netTxForm = f;
    }
    netTxForm->raise();
}

void Corvan_MainWindow::onUsbOutGainClicked()
{
    using F = DspForms::UsbOutForm;
    if (!usbOutForm) {
        auto *f = new F(2, &m_data.dspUsbOutReply);
        present(f, styleSheet(), QStringLiteral("USB Record"));
        connect(f, &F::close, this, &Corvan_MainWindow::onUsbOutGainClosed);
        connect(f, &F::uiChanged, this, &Corvan_MainWindow::onUiDspUsbOutStripChanged);
        connect(this, &Corvan_MainWindow::meteringLevels, f, &F::onLevels);
        connect(this, &Corvan_MainWindow::dataChanged, f, &F::onDataChanged);
        // The USB mode goes to both USB dialogs, so a change to this signal's arguments affects
        // the playback form as well.
        connect(this, &Corvan_MainWindow::usbMode, f, &F::onUsbMode);
        connect(this, &Corvan_MainWindow::poePlus, f, &F::onPoePlus);
        f->show();
        usbOutForm = f;
    }
    usbOutForm->raise();
    refreshUsbMode();
}

// Called through the dialog's close signal, connected when it was opened. Edits already queued are
// not touched here.
void Corvan_MainWindow::onAnalogInGainClosed()
{
    dismiss(this, analogInGainForm);
}

void Corvan_MainWindow::onNetRxGainClosed()
{
    dismiss(this, netRxForm);
}

void Corvan_MainWindow::onUsbInGainClosed()
{
    dismiss(this, usbInForm);
}

void Corvan_MainWindow::onAnalogOutGainClosed()
{
    dismiss(this, analogOutGainForm);
}

void Corvan_MainWindow::onNetTxGainClosed()
{
    dismiss(this, netTxForm);
}

void Corvan_MainWindow::onUsbOutGainClosed()
{
    dismiss(this, usbOutForm);
}

// Each edit: the path's confirmation registered first, then the set queued with the
// settings-changed mark.
#define CORVAN_SEND_STRIP(table, change)                                                                               \
    do {                                                                                                               \
        const StripSet set = stripSet(table, change);                                                                  \
        if (!set.path.isEmpty()) {                                                                                     \
            registerSetConfirmation(set.path);                                                                         \
            queueSet(set.bytes, true);                                                                                 \
        }                                                                                                              \
    } while (false)

// The change holds the channel, then the id and the value. Channel 2, id 5 and -3.8 find the Gain
// row and send -3 to "/preset/dsp/analog_in/2/gain".
void Corvan_MainWindow::onUiDspAnalogInStripChange(QPair<int, QPair<int, QVariant>> change)
{
    CORVAN_SEND_STRIP(AnalogInParams, change);
}

// Ids 0 to 2 have rows here; another id yields an empty path, so nothing is registered or queued.
void Corvan_MainWindow::onUiDspNetRxStripChanged(QPair<int, QPair<int, QVariant>> change)
{
    CORVAN_SEND_STRIP(NetRxParams, change);
}

void Corvan_MainWindow::onUiDspUsbInStripChanged(QPair<int, QPair<int, QVariant>> change)
{
    CORVAN_SEND_STRIP(UsbInParams, change);
}

// Channel 0 with id 1000 and false sends the text "40dB" to "/preset/outputs/0/pad".
void Corvan_MainWindow::onUiDspAnalogOutStripChange(QPair<int, QPair<int, QVariant>> change)
{
    CORVAN_SEND_STRIP(AnalogOutParams, change);
}

// Channel 7, id 1 and -10 send -10 to "/preset/dsp/aes67_out/7/limiter/threshold".
void Corvan_MainWindow::onUiDspNetTxStripChanged(QPair<int, QPair<int, QVariant>> change)
{
    CORVAN_SEND_STRIP(NetTxParams, change);
}

// Channel 1, id 2 and true send 1 to "/preset/dsp/usb_out/1/limiter/enable".
void Corvan_MainWindow::onUiDspUsbOutStripChanged(QPair<int, QPair<int, QVariant>> change)
{
    CORVAN_SEND_STRIP(UsbOutParams, change);
}
