// The matrix mixer dialog on the window: opening and closing it, the crosspoint edits kept in
// the mixer block and sent whole after a pause, and the tone generator's settings.
#include "Corvan_MainWindow.h"

#include "JsonRequests.h"
#include "MatrixMixerForm.h"
#include "ToneGenHeaderCell.h"

#include <QtEndian>

namespace {

constexpr int MixerSendDelayMs = 250;
// Also the row stride of both stored blocks: 29 x 28 gives 812 crosspoints, which take 3248 bytes
// of gains and 812 bytes of mutes.
constexpr int MixerInputs = 29;
constexpr int MixerOutputs = 28;
// A gain below this is an open crosspoint no more: -100 dB is off.
constexpr int MutedBelowDb = -99;

const QString MixerGainsPath = QStringLiteral("/preset/dsp/mixer_gains");
const QString MixerMutesPath = QStringLiteral("/preset/dsp/mixer_mutes");

} // namespace

const QStringList Corvan_MainWindow::mixerInputLabels = { QStringLiteral("Analog In 1"), QStringLiteral("Analog In 2"),
    QStringLiteral("FlexIO In 3"), QStringLiteral("FlexIO In 4"), QStringLiteral("AES RX Ch 1"),
    QStringLiteral("AES RX Ch 2"), QStringLiteral("AES RX Ch 3"), QStringLiteral("AES RX Ch 4"),
    QStringLiteral("AES RX Ch 5"), QStringLiteral("AES RX Ch 6"), QStringLiteral("AES RX Ch 7"),
    QStringLiteral("AES RX Ch 8"), QStringLiteral("USB Audio 1"), QStringLiteral("USB Audio 2"),
    QStringLiteral("Tone Gen") };
// Each output label has one '|' between its group and its channel; the input labels have none.
const QStringList Corvan_MainWindow::mixerOutputLabels = { QStringLiteral("FlexIO|Out 3"), QStringLiteral("FlexIO|Out 4"),
    QStringLiteral("Speaker|Out 1"), QStringLiteral("Speaker|Out 2"), QStringLiteral("AES TX|Ch 1"),
    QStringLiteral("AES TX|Ch 2"), QStringLiteral("AES TX|Ch 3"), QStringLiteral("AES TX|Ch 4"),
    QStringLiteral("AES TX|Ch 5"), QStringLiteral("AES TX|Ch 6"), QStringLiteral("AES TX|Ch 7"),
    QStringLiteral("AES TX|Ch 8"), QStringLiteral("USB|Out 1"), QStringLiteral("USB|Out 2") };

void Corvan_MainWindow::onMatrixMixerClicked()
{
    using DspForms::MatrixMixerForm;
    auto *form = static_cast<MatrixMixerForm *>(matrixMixerForm);
    if (!form) {
        // Built without a parent, so Qt will not delete it along with the window;
        // onMatrixMixerClosed does that. The form works on the store's own block, not on a copy.
        form = new MatrixMixerForm(mixerInputLabels, mixerOutputLabels, m_data.mixerBlock(), nullptr);
        // A widget without a parent inherits no style sheet, so the window's is copied over once,
        // here.
        form->setStyleSheet(styleSheet());
        form->setModal(false);
        form->setWindowTitle(QStringLiteral("Matrix Mixer"));
        form->setWindowFlags(form->windowFlags() & ~Qt::WindowContextHelpButtonHint);
        connect(form, &MatrixMixerForm::close, this, &Corvan_MainWindow::onMatrixMixerClosed);
        connect(form, &MatrixMixerForm::uiMixChanged, this, &Corvan_MainWindow::onUiDspMatrixChanged);
        connect(form, &MatrixMixerForm::uiTonGenChanged, this, &Corvan_MainWindow::onUiDspToneGenChanged);
        connect(this, &Corvan_MainWindow::meteringLevels, form, &MatrixMixerForm::onLevels);
        connect(this, &Corvan_MainWindow::dataChanged, form, &MatrixMixerForm::onDataChanged);
        connect(this, &Corvan_MainWindow::funcGenChanged, form, &MatrixMixerForm::onToneGenChanged);
        connect(this, &Corvan_MainWindow::flexIO, form, &MatrixMixerForm::onFlexIO);
        connect(this, &Corvan_MainWindow::poePlus, form, &MatrixMixerForm::onPoePlus);
        connect(this, &Corvan_MainWindow::usbMode, form, &MatrixMixerForm::onUsbMode);
        matrixMixerForm = form;
        form->show();
    }
    // From here on the code runs for an existing form too. The refreshes must follow the connects,
    // or signals they emit would miss a newly built form.
    form->raise();
    refreshUsbMode();
    refreshFlexIo();
    statusToScreen();
    refreshFunctionGenerator();
}

void Corvan_MainWindow::onMatrixMixerClosed()
{
    auto *form = static_cast<DspForms::MatrixMixerForm *>(matrixMixerForm);
    if (!form)
        return;
    // Exactly the connections of the opening: all there are between the two.
    disconnect(form, nullptr, this, nullptr);
    disconnect(this, nullptr, form, nullptr);
    // The form outlives this call until the event loop deletes it, so it has to let go of the
    // store's memory now.
    form->setMixerBlock(nullptr);
    // This slot runs from the form's own close signal; a plain delete would destroy the sender
    // while it is still emitting. A running mixerTimer is left alone, so the last edits are still
    // sent after closing.
    form->deleteLater();
    matrixMixerForm = nullptr;
}

void Corvan_MainWindow::onUiDspMatrixChanged(QPair<QPair<int, int>, QPair<int, QVariant>> change)
{
    const int input = change.first.first;
    const int output = change.first.second;
    if (change.second.first != 0 || input < 0 || input >= MixerInputs || output < 0 || output >= MixerOutputs)
        return;
    // Rows are outputs. Output 2, input 14 gives 2 * 29 + 14 = 72, so its gain starts at byte 288;
    // the last element is 27 * 29 + 28 = 811.
    const int element = output * MixerInputs + input;
    const int gain = change.second.second.toInt();
    // Fixes the byte order to little-endian on any host, and the void pointer form needs no float
    // alignment in the char array.
    qToLittleEndian<float>(float(gain), m_data.mixer.mixerGains + element * 4);
    // -100 sets the mute byte, while -99 is still an ordinary gain. Raising the gain again clears
    // the mute.
    m_data.mixer.mixerMutes[element] = gain < MutedBelowDb ? 1 : 0;
    mixerTimer.start(MixerSendDelayMs);
}

void Corvan_MainWindow::handle_mixer_changed()
{
    // A QTimer repeats unless set to single shot, so without this stop the same blocks could be
    // sent again.
    mixerTimer.stop();
    // The explicit size matters, because 0 dB is stored as four zero bytes. The constructor makes
    // a deep copy, so edits made after this point do not alter the queued data.
    const QByteArray gains(m_data.mixer.mixerGains, corvan::DataModel::GainBytes);
    const QByteArray mutes(m_data.mixer.mixerMutes, corvan::DataModel::MuteBytes);
    registerSetConfirmation(MixerGainsPath);
    queueSet(JsonRequests::setBin(MixerGainsPath, gains), true);
    registerSetConfirmation(MixerMutesPath);
    queueSet(JsonRequests::setBin(MixerMutesPath, mutes), true);
}

// Each change goes out at once, without the mixer's pause, and the store is not written here.
void Corvan_MainWindow::onUiDspToneGenChanged(QPair<int, QVariant> value)
{
    QString path;
    QByteArray bytes;
    switch (value.first) {
    case DspForms::ToneGenHeaderCell::Enable:
        path = QStringLiteral("/system/function_gen/enable");
        bytes = JsonRequests::setRawBool(path, value.second.toBool());
        break;
    case DspForms::ToneGenHeaderCell::Frequency:
        path = QStringLiteral("/system/function_gen/frequency");
        bytes = JsonRequests::setRaw(path, value.second.toInt());
        break;
    case DspForms::ToneGenHeaderCell::Level:
        path = QStringLiteral("/system/function_gen/amplitude");
        bytes = JsonRequests::setRaw(path, value.second.toInt());
        break;
    default:
        // An unknown item leaves before a handler is registered or anything is queued under an
        // empty path.
        return;
    }
    registerSetConfirmation(path);
    queueSet(bytes, true);
}
