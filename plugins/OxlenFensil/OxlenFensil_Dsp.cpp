// The DSP page: the block diagram in a QML view, the processing forms it opens, and the set
// commands their edits become; the matrix goes whole after a pause.
#include "OxlenFensil_MainWindow.h"
#include "ui_OxlenFensil_MainWindow.h"

#include "FensilDialogs.h"
#include "FensilMixer.h"
#include "JsonRequests.h"
#include "QuickBackend.h"
#include "TavroPlugin.h"

#include <QDialog>
#include <QQmlContext>
#include <QQuickView>

using namespace Fensil;

namespace {

// Each matrix edit restarts this pause, so a fader drag ends in one send of the whole matrix
// instead of one per step.
constexpr int mixerSendDelayMs = 250;
const QString mixerPath = QStringLiteral("/preset/dsp/mixer");

} // namespace

const QUrl OxlenFensil_MainWindow::dspQmlUrl(QStringLiteral("qrc:/OxlenFensil_QML/DSP.qml"), QUrl::TolerantMode);

// Builds the diagram once, as a native QML window embedded in the page's layout.
void OxlenFensil_MainWindow::initDspPage()
{
    QuickBackend::prepareForFirstView();
    m_dspView = new QQuickView;
    m_dspView->setResizeMode(QQuickView::SizeRootObjectToView);
    // The margin round the diagram in the picture's own background.
    m_dspView->setColor(QColor(0xf4, 0xf5, 0xf7));
    // The property has to exist before setSource loads the document, or its bindings would find
    // the name undefined.
    m_dspView->rootContext()->setContextProperty(QStringLiteral("oxlenfensil_backend"), this);
    m_dspView->setSource(dspQmlUrl);
    // The container takes ownership of the view and is itself a child of this window, so m_dspView
    // needs no delete of its own.
    QWidget *container = QWidget::createWindowContainer(m_dspView, this);
    container->setObjectName(QStringLiteral("dsp_diagram_container"));
    ui->DSP_verticalLayout->addWidget(container);
}

// Sends the stored generator settings to an open mixer form, under the same ids that toneGenSet
// takes for edits. Members not yet stored go out as false or 0.
void OxlenFensil_MainWindow::emitToneGenState()
{
    const QJsonObject gen = section(SystemFunctionGen).value(QLatin1String("value")).toObject();
    emit funcGenChanged(qMakePair(100, QVariant(readBool(gen.value(QLatin1String("enable"))))));
    emit funcGenChanged(qMakePair(101, QVariant(readInt(gen.value(QLatin1String("frequency"))))));
    emit funcGenChanged(qMakePair(102, QVariant(readInt(gen.value(QLatin1String("amplitude"))))));
}

// Gives 1 when the stored mode maps to combo index 0, else 0: the value updateSettingsDisplay
// emits as the second argument of usbMode.
int OxlenFensil_MainWindow::usbModeType() const
{
    const QJsonObject usb = m_sections[SystemUsb].value(QLatin1String("value")).toObject();
    return usbModeView(readString(usb.value(QLatin1String("mode")))).comboIndex == 0 ? 1 : 0;
}

// Takes the window's own pointer by reference and nulls it, so the next click builds a new form
// instead of raising a dying one. Calling it with no form open does nothing.
void OxlenFensil_MainWindow::closeForm(QDialog *&form)
{
    if (!form)
        return;
    // Exactly the connections of the opening: all there are between the two.
    disconnect(form, nullptr, this, nullptr);
    disconnect(this, nullptr, form, nullptr);
    // The call comes from the form's own close signal, so the form can't be deleted until control
    // is back in the event loop.
    form->deleteLater();
    form = nullptr;
}

// Forms

namespace {

using Window = OxlenFensil_MainWindow;
using StripChange = QPair<int, QPair<int, QVariant>>;

// Ten inputs here and seven outputs below, the counts of mixerInputs and mixerRows. The form's
// rows are inputs, while the stored matrix is indexed value[output][input], with outputs as its
// rows.
const QStringList mixerRowLabels = { QStringLiteral("Net RX 1"), QStringLiteral("Net RX 2"), QStringLiteral("Net RX 3"),
    QStringLiteral("Net RX 4"), QStringLiteral("USB IN 1"), QStringLiteral("USB IN 2"), QStringLiteral("BT IN 1"),
    QStringLiteral("BT IN 2"), QStringLiteral("Voice Cue"), QStringLiteral("Tone Gen") };
const QStringList mixerColumnLabels = { QStringLiteral("Net|TX 1"), QStringLiteral("Net|TX 2"),
    QStringLiteral("Net|TX 3"), QStringLiteral("Net|TX 4"), QStringLiteral("USB|OUT 1"), QStringLiteral("USB|OUT 2"),
    QStringLiteral("BT|OUT 1") };

// The set-up every form gets from the window: its style sheet, modeless, the title, no
// context-help button.
void present(QDialog *form, const QString &styleSheet, const QString &title)
{
    // The forms are made without a parent, so they don't inherit the window's style sheet.
    form->setStyleSheet(styleSheet);
    form->setModal(false);
    form->setWindowTitle(title);
    // Changing the flags hides a widget that is already visible, so this must run before showForm.
    form->setWindowFlags(form->windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

// A strip form made and connected, or null when it is open already (then it is raised).
template <typename Form>
Form *newStripForm(Window *window, QDialog *&slot, uchar channels, const QJsonObject *stored, const QString &title,
    void (Window::*closed)(), void (Window::*changed)(StripChange))
{
    // Null tells the caller to skip its own connections too; making them again on the open form
    // would deliver each signal twice.
    if (slot) {
        slot->raise();
        return nullptr;
    }
    auto *form = new Form(channels, stored, nullptr);
    present(form, window->styleSheet(), title);
    form->setTitle(title);
    // The closed slot passes this same pointer to closeForm, so slot and closed must belong to the
    // same form.
    QObject::connect(form, &Form::close, window, closed);
    QObject::connect(window, &Window::meteringLevels, form, &Form::onLevels);
    QObject::connect(form, &Form::uiChanged, window, changed);
    QObject::connect(window, &Window::dataChanged, form, &Form::onDataChanged);
    slot = form;
    return form;
}

void showForm(QDialog *form)
{
    form->show();
    form->raise();
}

} // namespace

void OxlenFensil_MainWindow::onBtInGainClicked()
{
    if (auto *f = newStripForm<Fensil::BtInForm>(this, m_btInForm, 2, &section(PresetBtSink),
            QStringLiteral("Bluetooth In"), &Window::onBtInGainClosed, &Window::onUiDspBtInStripChange))
        showForm(f);
}

void OxlenFensil_MainWindow::onNetRxGainClicked()
{
    if (auto *f = newStripForm<Fensil::NetRxForm>(this, m_netRxForm, 4, &section(PresetDanteRx),
            QStringLiteral("Dante Network Rx"), &Window::onNetRxGainClosed, &Window::onUiDspNetRxStripChanged))
        showForm(f);
}

void OxlenFensil_MainWindow::onUsbInGainClicked()
{
    using F = Fensil::UsbInForm;
    if (auto *f = newStripForm<F>(this, m_usbInForm, 2, &section(PresetUsbPlayback), QStringLiteral("USB Playback"),
            &Window::onUsbInGainClosed, &Window::onUiDspUsbInStripChanged)) {
        connect(this, &Window::usbMode, f, &F::onUsbMode);
        connect(this, &Window::usb_host_status_changed, f, &F::onUsbHostStatus);
        // The form has missed every usbMode emitted before it existed, so it gets the present mode
        // by a direct call; later changes arrive through the connection.
        f->onUsbMode(1, usbModeType());
        showForm(f);
    }
}

void OxlenFensil_MainWindow::onBtOutGainClicked()
{
    if (auto *f = newStripForm<Fensil::BtOutForm>(this, m_btOutForm, 1, &section(PresetBtSource),
            QStringLiteral("Bluetooth Out"), &Window::onBtOutGainClosed, &Window::onUiDspBtOutStripChange))
        showForm(f);
}

void OxlenFensil_MainWindow::onNetTxGainClicked()
{
    if (auto *f = newStripForm<Fensil::NetTxForm>(this, m_netTxForm, 4, &section(PresetDanteTx),
            QStringLiteral("Dante Network Tx"), &Window::onNetTxGainClosed, &Window::onUiDspNetTxStripChanged))
        showForm(f);
}

void OxlenFensil_MainWindow::onUsbOutGainClicked()
{
    using F = Fensil::UsbOutForm;
    if (auto *f = newStripForm<F>(this, m_usbOutForm, 2, &section(PresetUsbRecord), QStringLiteral("USB Record"),
            &Window::onUsbOutGainClosed, &Window::onUiDspUsbOutStripChanged)) {
        connect(this, &Window::usbMode, f, &F::onUsbMode);
        f->onUsbMode(1, usbModeType());
        showForm(f);
    }
}

// Connected by hand rather than through newStripForm, as this form takes two label lists and
// reports crosspoint and tone-generator edits on separate signals.
void OxlenFensil_MainWindow::onMatrixMixerClicked()
{
    using F = Fensil::MatrixMixerForm;
    if (m_mixerForm) {
        m_mixerForm->raise();
    } else {
        auto *f = new F(mixerRowLabels, mixerColumnLabels, &section(PresetMixer), nullptr);
        present(f, styleSheet(), QStringLiteral("Matrix Mixer"));
        connect(f, &F::close, this, &Window::onMatrixMixerClosed);
        connect(this, &Window::meteringLevels, f, &F::onLevels);
        connect(f, &F::uiMixChanged, this, &Window::onUiDspMatrixChanged);
        connect(this, &Window::dataChanged, f, &F::onDataChanged);
        connect(f, &F::uiTonGenChanged, this, &Window::onUiDspToneGenChanged);
        connect(this, &Window::funcGenChanged, f, &F::onToneGenChanged);
        connect(this, &Window::usbMode, f, &F::onUsbMode);
        f->onUsbMode(1, usbModeType());
        m_mixerForm = f;
        showForm(f);
    }
    // Also runs when the form was already open, so each click refreshes its tone-generator
    // controls from the stored section.
    emitToneGenState();
}

// One slot per form, because closeForm has to be given the very member that holds the closing
// form.
void OxlenFensil_MainWindow::onBtInGainClosed() { closeForm(m_btInForm); }
void OxlenFensil_MainWindow::onNetRxGainClosed() { closeForm(m_netRxForm); }
void OxlenFensil_MainWindow::onUsbInGainClosed() { closeForm(m_usbInForm); }
void OxlenFensil_MainWindow::onMatrixMixerClosed() { closeForm(m_mixerForm); }
void OxlenFensil_MainWindow::onBtOutGainClosed() { closeForm(m_btOutForm); }
void OxlenFensil_MainWindow::onNetTxGainClosed() { closeForm(m_netTxForm); }
void OxlenFensil_MainWindow::onUsbOutGainClosed() { closeForm(m_usbOutForm); }

// Commands

// The acknowledgement stores what the device confirmed; the handler goes in before the set.
void OxlenFensil_MainWindow::sendDspSet(const DspSet &set)
{
    // An empty path marks an edit that has no command, so neither a handler nor a request is made.
    if (set.path.isEmpty())
        return;
    const Section s = set.section;
    const QString member = set.member;
    const bool flag = set.flag;
    // The lambda copies the section, member and flag, since the set may be gone when the reply
    // arrives.
    m_dispatcher.setSetHandler(set.path, [this, s, member, flag](const QJsonObject &reply) {
        // The generator's section is a single object, so its members are stored by name. The strip
        // sections are arrays, where setChannelMember takes the channel from the reply's path.
        if (s == SystemFunctionGen)
            flag ? setFieldMember(section(s), reply, member, true) : setFieldNumber(section(s), reply, member);
        else
            setChannelMember(section(s), reply, member, flag);
    });
    if (m_plugin)
        m_plugin->queueAsciiSet(m_plugin->deviceName(), set.request, true);
}

// The change is (channel, (parameter, value)): (2, (0, true)) on an input block becomes a mute set
// for channel 2 that sends 1.
void OxlenFensil_MainWindow::sendStripChange(DspBlock block, const QPair<int, QPair<int, QVariant>> &change)
{
    sendDspSet(stripSet(block, change.first, change.second.first, change.second.second));
}

void OxlenFensil_MainWindow::onUiDspBtInStripChange(QPair<int, QPair<int, QVariant>> change)
{
    sendStripChange(BtSinkBlock, change);
}

void OxlenFensil_MainWindow::onUiDspNetRxStripChanged(QPair<int, QPair<int, QVariant>> change)
{
    sendStripChange(DanteRxBlock, change);
}

void OxlenFensil_MainWindow::onUiDspUsbInStripChanged(QPair<int, QPair<int, QVariant>> change)
{
    sendStripChange(UsbPlaybackBlock, change);
}

void OxlenFensil_MainWindow::onUiDspBtOutStripChange(QPair<int, QPair<int, QVariant>> change)
{
    sendStripChange(BtSourceBlock, change);
}

void OxlenFensil_MainWindow::onUiDspNetTxStripChanged(QPair<int, QPair<int, QVariant>> change)
{
    sendStripChange(DanteTxBlock, change);
}

void OxlenFensil_MainWindow::onUiDspUsbOutStripChanged(QPair<int, QPair<int, QVariant>> change)
{
    sendStripChange(UsbRecordBlock, change);
}

// The tone generator has no channel, so the pair is just (parameter, value), such as (101, 440)
// for a frequency of 440.
void OxlenFensil_MainWindow::onUiDspToneGenChanged(QPair<int, QVariant> value)
{
    sendDspSet(toneGenSet(value.first, value.second));
}

// One bit per output row: seven rows make the full mask 127. The stored value must be complete as
// well, since a set sends the whole matrix and would otherwise carry gaps.
bool OxlenFensil_MainWindow::mixerCurrent() const
{
    return m_mixerRowsAnswered == (1 << mixerRows) - 1
        && isFullMatrix(m_sections[PresetMixer].value(QLatin1String("value")));
}

// The change is ((input, output), (parameter, value)). An edit ((3, 1), (0, -3.6)) stores -4 at
// value[1][3] at once, and the timer sends the matrix later.
void OxlenFensil_MainWindow::onUiDspMatrixChanged(QPair<QPair<int, int>, QPair<int, QVariant>> change)
{
    // Before this query's matrix is in, an edit would be lost in it or send a stale one.
    if (!mixerCurrent())
        return;
    // Only parameter 0 alters the stored matrix. Gains are rounded here, whereas strip gains are
    // truncated, so -3.6 becomes -4 here and -3 on a strip.
    if (change.second.first == 0)
        setMixerGain(section(PresetMixer), change.first.first, change.first.second,
            roundedDb(change.second.second.toDouble()));
    m_mixerTimer.start(mixerSendDelayMs);
}

// Stopping the timer first means a direct call leaves no second send pending.
void OxlenFensil_MainWindow::handle_mixer_changed()
{
    m_mixerTimer.stop();
    // Checked again because the stored rows may have changed during the pause; the send is then
    // dropped rather than carrying an incomplete matrix.
    if (!mixerCurrent())
        return;
    // The device's reply changes nothing: the stored matrix already holds every edit.
    m_dispatcher.setSetHandler(mixerPath, [](const QJsonObject &) { });
    if (m_plugin)
        m_plugin->queueAsciiSet(m_plugin->deviceName(),
            JsonRequests::setBuilt(mixerPath, section(PresetMixer).value(QLatin1String("value"))), true);
}
