/*
 * Joins the controls of a 32-channel unit to its text commands and replies. Replies pass through
 * parseReply into dataModel and a set of effects; update_gui then shows the entries marked as
 * changed, while the effects go to the pad buttons and the frame. User actions take the opposite
 * way and are queued as commands through the frame, which also handles the query, locks, status
 * and preset files. Meter levels bypass the model and reach the strips through one signal per
 * channel.
 */
#include "Durnel_MainWindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>

#include "DanteDevice.h"
#include "DerivedStateMachine.h"
#include "MultiChannelFrame.h"
#include "PanelKit.h"
#include "TavroPlugin.h"
#include "VmDspGain.h"
#include "ui_Durnel_MainWindow.h"

using namespace Durnel;

namespace {

using MeterSignal = void (Durnel_MainWindow::*)(double);
// Index i belongs to channel i + 1, the same order as chanStrips; initChannelWidgets pairs the two
// by index, so a swapped line would show a level on the wrong strip.
const MeterSignal meterSignals[] = { &Durnel_MainWindow::meter1Change,
    &Durnel_MainWindow::meter2Change,
    &Durnel_MainWindow::meter3Change,
    &Durnel_MainWindow::meter4Change,
    &Durnel_MainWindow::meter5Change,
    &Durnel_MainWindow::meter6Change,
    &Durnel_MainWindow::meter7Change,
    &Durnel_MainWindow::meter8Change,
    &Durnel_MainWindow::meter9Change,
    &Durnel_MainWindow::meter10Change,
    &Durnel_MainWindow::meter11Change,
    &Durnel_MainWindow::meter12Change,
    &Durnel_MainWindow::meter13Change,
    &Durnel_MainWindow::meter14Change,
    &Durnel_MainWindow::meter15Change,
    &Durnel_MainWindow::meter16Change,
    &Durnel_MainWindow::meter17Change,
    &Durnel_MainWindow::meter18Change,
    &Durnel_MainWindow::meter19Change,
    &Durnel_MainWindow::meter20Change,
    &Durnel_MainWindow::meter21Change,
    &Durnel_MainWindow::meter22Change,
    &Durnel_MainWindow::meter23Change,
    &Durnel_MainWindow::meter24Change,
    &Durnel_MainWindow::meter25Change,
    &Durnel_MainWindow::meter26Change,
    &Durnel_MainWindow::meter27Change,
    &Durnel_MainWindow::meter28Change,
    &Durnel_MainWindow::meter29Change,
    &Durnel_MainWindow::meter30Change,
    &Durnel_MainWindow::meter31Change,
    &Durnel_MainWindow::meter32Change };

// Signals are blocked because a change of the strip would otherwise run its parametersChanged slot
// and send the state just read, or just set for all channels, back to the unit as a SIM command.
void setMuteButton(VmDspGain *strip, bool on)
{
    const QSignalBlocker block(strip);
    strip->setButton1(on);
}

} // namespace

Durnel_MainWindow::Durnel_MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_Durnel_MainWindow)
    , plugin(qobject_cast<TavroPlugin *>(parent))
{
    // Comes first, since the widget pointers collected below are set by this call.
    ui->setupUi(this);
    initChannelWidgets();
    MultiChannel::FrameWidgets w;
    w.statusBar = ui->statusbar;
    w.pluginFrame = ui->plugin_frame;
    w.model = ui->dev_model;
    w.name = ui->dev_name;
    w.ip = ui->dev_ip;
    w.mac = ui->dev_mac;
    w.locks = { ui->danteLock_image, ui->danteLock_image_label, ui->lockp_checkBox };
    w.identify = ui->identify_checkBox;
    w.displayTimeout = ui->display_timeout_spinBox;
    w.panelLock = ui->panel_lock_checkBox;
    // The factory makes the machine class of this plugin; queryMachine() relies on that when it
    // casts the pointer back.
    frame = new MultiChannel::Frame(
        this, plugin, w, [](QObject *parent) { return new DerivedStateMachine(parent); });
    frame->setDeviceHook([this](taDevice *device) { showChannelNames(device); });
    // Drops a half-collected bank when a query starts again. If channels 1 to 8 had been seen in a
    // broken-off run, the new run would otherwise count the bank as complete after channels 9 to
    // 16 alone.
    frame->setQueryStartHook([this] { replies = BankReplies(); });
    frame->disableUntilQueried();
}

Durnel_MainWindow::~Durnel_MainWindow()
{
    // Metering is stopped and the strips are disconnected while the window is still whole.
    // Deleting ui frees the struct of pointers; the widgets are children of the window and go with
    // it afterwards.
    frame->unsubscribeMetering();
    for (const QMetaObject::Connection &c : meterConnections)
        disconnect(c);
    delete ui;
}

// Fills both lists in channel order, so that channel n is found at index n - 1 throughout this
// class.
void Durnel_MainWindow::initChannelWidgets()
{
    chanNameEdits = { ui->lineEdit, ui->lineEdit_2, ui->lineEdit_3, ui->lineEdit_4, ui->lineEdit_5, ui->lineEdit_6, ui->lineEdit_7, ui->lineEdit_8, ui->lineEdit_9, ui->lineEdit_10, ui->lineEdit_11, ui->lineEdit_12, ui->lineEdit_13, ui->lineEdit_14, ui->lineEdit_15, ui->lineEdit_16, ui->lineEdit_17, ui->lineEdit_18, ui->lineEdit_19, ui->lineEdit_20, ui->lineEdit_21, ui->lineEdit_22, ui->lineEdit_23, ui->lineEdit_24, ui->lineEdit_25, ui->lineEdit_26, ui->lineEdit_27, ui->lineEdit_28, ui->lineEdit_29, ui->lineEdit_30, ui->lineEdit_31, ui->lineEdit_32 };
    chanStrips = { ui->vmdspgain_1, ui->vmdspgain_2, ui->vmdspgain_3, ui->vmdspgain_4, ui->vmdspgain_5, ui->vmdspgain_6, ui->vmdspgain_7, ui->vmdspgain_8, ui->vmdspgain_9, ui->vmdspgain_10, ui->vmdspgain_11, ui->vmdspgain_12, ui->vmdspgain_13, ui->vmdspgain_14, ui->vmdspgain_15, ui->vmdspgain_16, ui->vmdspgain_17, ui->vmdspgain_18, ui->vmdspgain_19, ui->vmdspgain_20, ui->vmdspgain_21, ui->vmdspgain_22, ui->vmdspgain_23, ui->vmdspgain_24, ui->vmdspgain_25, ui->vmdspgain_26, ui->vmdspgain_27, ui->vmdspgain_28, ui->vmdspgain_29, ui->vmdspgain_30, ui->vmdspgain_31, ui->vmdspgain_32 };
    // The queued connection lets the strips take a level from the event loop instead of inside the
    // emit, so handleMetering does not wait for them.
    for (int i = 0; i < channelCount; ++i)
        meterConnections << connect(this, meterSignals[i], chanStrips.at(i),
            &VmDspGain::postDbValue1, Qt::QueuedConnection);
}

// The cast is unchecked and holds as long as the factory given to the frame in the constructor
// creates this class.
DerivedStateMachine *Durnel_MainWindow::queryMachine() const
{
    return static_cast<DerivedStateMachine *>(frame->machine());
}

// ---- frame ----

void Durnel_MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    handle_device_changed();
}

void Durnel_MainWindow::handle_device_changed()
{
    frame->deviceChanged();
}

// Only a list of exactly one name per channel is shown; it is elided again on every resize.
void Durnel_MainWindow::showChannelNames(taDevice *device)
{
    DanteDevice *dante = PanelKit::danteRecord(device);
    // Without a Dante record for the device the name fields keep what they show.
    if (!dante)
        return;
    const QVector<QString> names = dante->txChannelNames();
    if (names.size() != channelCount)
        return;
    for (int i = 0; i < channelCount; ++i)
        PanelKit::setElidedLineEditText(chanNameEdits.at(i), names.at(i));
}

void Durnel_MainWindow::startQueryStateMachine()
{
    frame->startQuery();
}

void Durnel_MainWindow::handleSmGetRequest(QString dev_name, QByteArray bytes)
{
    frame->queueGet(dev_name, bytes);
}

void Durnel_MainWindow::handle_query_finished()
{
    frame->queryFinished();
}

void Durnel_MainWindow::syncParamLock()
{
    frame->syncParamLock();
}

void Durnel_MainWindow::updatePluginStatus(QString msg, bool highlight)
{
    frame->showStatus(msg, highlight);
}

void Durnel_MainWindow::on_refresh_pushButton_clicked()
{
    frame->refresh();
}

void Durnel_MainWindow::on_close_pushButton_clicked()
{
    frame->close();
}

void Durnel_MainWindow::on_identify_checkBox_clicked(bool checked)
{
    frame->sendIdentify(checked);
}

// The argument is not needed: the frame was given this check box in the constructor. The panel
// lock below works the same way.
void Durnel_MainWindow::on_lockp_checkBox_clicked(bool)
{
    frame->sendParamLock();
}

void Durnel_MainWindow::on_panel_lock_checkBox_clicked(bool)
{
    frame->sendPanelLock();
}

// Unlike clicked, valueChanged also fires when code sets the spin box, so a value shown from a
// reply arrives here too unless the box's signals are blocked at that moment.
void Durnel_MainWindow::on_display_timeout_spinBox_valueChanged(int value)
{
    frame->sendDisplayTimeout(value);
}

// ---- replies ----

void Durnel_MainWindow::recvVelmarAsciiMsg(QString, QByteArray reply)
{
    // Mutes are written into dataModel and wait there for update_gui, whereas pad states exist
    // only in the returned effects and have to be shown right here. The masks in replies persist
    // between calls, as a bank's channels can come in one reply each.
    const Durnel::ReplyEffects e = parseReply(reply, dataModel, replies);
    QPushButton *pads[] = { ui->bank_a_pad_pushButton, ui->bank_b_pad_pushButton };
    // An empty optional means the reply said nothing valid about that bank, so its button stays as
    // it is. setChecked does not emit clicked, hence no SPAD command goes back.
    for (int b = 0; b < 2; ++b)
        if (e.bankPad[b])
            pads[b]->setChecked(*e.bankPad[b]);
    frame->applyEffects(reply, e);
}

// ---- channel controls ----

void Durnel_MainWindow::sendChannelMute(int channel)
{
    // Channels are counted across both banks, 17 being the first of bank B. With the button of
    // channel 17 down, the command reads "SIM 17 1" and a carriage return.
    if (channel < 1 || channel > channelCount)
        return;
    frame->queueSet(QStringLiteral("SIM %1 %2\r")
                        .arg(channel)
                        .arg(chanStrips.at(channel - 1)->Button1() ? 1 : 0));
}

// Runs after the click has toggled the button, so isChecked() already gives the wanted state:
// switching on the pad of bank B sends "SPAD 2 1".
void Durnel_MainWindow::sendBankPad(int bank)
{
    if (bank != 1 && bank != 2)
        return;
    const QPushButton *pad = bank == 1 ? ui->bank_a_pad_pushButton : ui->bank_b_pad_pushButton;
    frame->queueSet(QStringLiteral("SPAD %1 %2\r").arg(bank).arg(pad->isChecked() ? 1 : 0));
}

void Durnel_MainWindow::on_bank_a_pad_pushButton_clicked(bool)
{
    sendBankPad(1);
}

void Durnel_MainWindow::on_bank_b_pad_pushButton_clicked(bool)
{
    sendBankPad(2);
}

// Two masks of sixteen bits cover all 32 channels, so two commands do the work of 32. The buttons
// are set at once without waiting for a reply, with their signals blocked so that no
// single-channel commands follow.
void Durnel_MainWindow::setAllMutes(bool on)
{
    const QString mask = on ? QStringLiteral("0xFFFF") : QStringLiteral("0x0");
    frame->queueSet(QStringLiteral("SIMS 1 %1\r").arg(mask));
    frame->queueSet(QStringLiteral("SIMS 2 %1\r").arg(mask));
    for (VmDspGain *strip : chanStrips)
        setMuteButton(strip, on);
}

void Durnel_MainWindow::on_mute_all_pushButton_clicked(bool)
{
    setAllMutes(true);
}

void Durnel_MainWindow::on_unmute_all_pushButton_clicked(bool)
{
    setAllMutes(false);
}

// This slot and the 31 after it are connected by name: setupUi matches on_<object>_<signal> with
// the widget's object name. Renaming a strip in the form silently cuts its slot off, and the
// number passed on has to agree with the one in the name.
void Durnel_MainWindow::on_vmdspgain_1_parametersChanged()
{
    sendChannelMute(1);
}
void Durnel_MainWindow::on_vmdspgain_2_parametersChanged()
{
    sendChannelMute(2);
}
void Durnel_MainWindow::on_vmdspgain_3_parametersChanged()
{
    sendChannelMute(3);
}
void Durnel_MainWindow::on_vmdspgain_4_parametersChanged()
{
    sendChannelMute(4);
}
void Durnel_MainWindow::on_vmdspgain_5_parametersChanged()
{
    sendChannelMute(5);
}
void Durnel_MainWindow::on_vmdspgain_6_parametersChanged()
{
    sendChannelMute(6);
}
void Durnel_MainWindow::on_vmdspgain_7_parametersChanged()
{
    sendChannelMute(7);
}
void Durnel_MainWindow::on_vmdspgain_8_parametersChanged()
{
    sendChannelMute(8);
}
void Durnel_MainWindow::on_vmdspgain_9_parametersChanged()
{
    sendChannelMute(9);
}
void Durnel_MainWindow::on_vmdspgain_10_parametersChanged()
{
    sendChannelMute(10);
}
void Durnel_MainWindow::on_vmdspgain_11_parametersChanged()
{
    sendChannelMute(11);
}
void Durnel_MainWindow::on_vmdspgain_12_parametersChanged()
{
    sendChannelMute(12);
}
void Durnel_MainWindow::on_vmdspgain_13_parametersChanged()
{
    sendChannelMute(13);
}
void Durnel_MainWindow::on_vmdspgain_14_parametersChanged()
{
    sendChannelMute(14);
}
void Durnel_MainWindow::on_vmdspgain_15_parametersChanged()
{
    sendChannelMute(15);
}
void Durnel_MainWindow::on_vmdspgain_16_parametersChanged()
{
    sendChannelMute(16);
}
void Durnel_MainWindow::on_vmdspgain_17_parametersChanged()
{
    sendChannelMute(17);
}
void Durnel_MainWindow::on_vmdspgain_18_parametersChanged()
{
    sendChannelMute(18);
}
void Durnel_MainWindow::on_vmdspgain_19_parametersChanged()
{
    sendChannelMute(19);
}
void Durnel_MainWindow::on_vmdspgain_20_parametersChanged()
{
    sendChannelMute(20);
}
void Durnel_MainWindow::on_vmdspgain_21_parametersChanged()
{
    sendChannelMute(21);
}
void Durnel_MainWindow::on_vmdspgain_22_parametersChanged()
{
    sendChannelMute(22);
}
void Durnel_MainWindow::on_vmdspgain_23_parametersChanged()
{
    sendChannelMute(23);
}
void Durnel_MainWindow::on_vmdspgain_24_parametersChanged()
{
    sendChannelMute(24);
}
void Durnel_MainWindow::on_vmdspgain_25_parametersChanged()
{
    sendChannelMute(25);
}
void Durnel_MainWindow::on_vmdspgain_26_parametersChanged()
{
    sendChannelMute(26);
}
void Durnel_MainWindow::on_vmdspgain_27_parametersChanged()
{
    sendChannelMute(27);
}
void Durnel_MainWindow::on_vmdspgain_28_parametersChanged()
{
    sendChannelMute(28);
}
void Durnel_MainWindow::on_vmdspgain_29_parametersChanged()
{
    sendChannelMute(29);
}
void Durnel_MainWindow::on_vmdspgain_30_parametersChanged()
{
    sendChannelMute(30);
}
void Durnel_MainWindow::on_vmdspgain_31_parametersChanged()
{
    sendChannelMute(31);
}
void Durnel_MainWindow::on_vmdspgain_32_parametersChanged()
{
    sendChannelMute(32);
}

// ---- showing the device state ----

void Durnel_MainWindow::update_gui()
{
    // The flag is cleared as the value is taken, so a control the user has changed since is not
    // reset by an old reply on the next call. setChecked does not emit clicked and therefore sends
    // no identify command.
    if (dataModel.identify.changed) {
        dataModel.identify.changed = false;
        ui->identify_checkBox->setChecked(dataModel.identify.value != 0);
    }
    for (int n = 1; n <= channelCount; ++n)
        update_gui_chan_mute(n);
}

// The index counts from 1, as the channels do. When takeChanged returns null the strip is left
// alone; otherwise the button is set with signals blocked.
void Durnel_MainWindow::update_gui_chan_mute(int idx)
{
    if (Entry *e = MultiChannel::takeChanged(dataModel.chanMutes, idx))
        setMuteButton(chanStrips.at(idx - 1), e->value != 0);
}

// ---- metering ----

void Durnel_MainWindow::handleMetering(QString, QVector<quint8> inputs, QVector<quint8>)
{
    // A report shorter than 32 levels leaves the remaining strips untouched, and surplus levels
    // are ignored. The second list of levels is not used.
    for (int i = 0; i < inputs.size() && i < channelCount; ++i)
        emitMeterChange(i, MultiChannel::meterLevel(inputs.at(i)));
}

// Takes an index from 0, unlike the channel numbers elsewhere in this class: index 0 emits
// meter1Change. The range test guards the table lookup.
void Durnel_MainWindow::emitMeterChange(int index, double level)
{
    if (index < 0 || index >= channelCount)
        return;
    const auto signal = meterSignals[index]; // a local, as in the Tolm's metering
    emit(this->*signal)(level);
}

// ---- presets ----

bool Durnel_MainWindow::checkSnapshotInfo(QByteArray file)
{
    return frame->checkSnapshotInfo(file);
}

// Nothing of dataModel is handed over here, so the frame gets just the buffer to write its header
// into.
void Durnel_MainWindow::recvSnapshotData(QByteArray &out)
{
    frame->writeHeaderOnlySnapshot(out);
}

void Durnel_MainWindow::sendSnapshotData(QByteArray file)
{
    frame->loadHeaderOnlySnapshot(file);
}
