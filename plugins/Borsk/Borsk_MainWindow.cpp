/*
 * Connects the controls of a 16-in, 16-out unit with its commands and replies. A changed strip
 * starts its channel's timer, and when that runs out the strip's values go to the shared frame,
 * each with its model entry. In the other direction recvVelmarAsciiMsg parses replies into
 * dataModel, and update_gui shows the entries marked as changed with signals blocked, so they are
 * not sent back. Meter levels travel through one signal per channel. Everything common to such
 * units, such as query, locks and snapshots, is left to the frame. Channel numbers start at 1,
 * list indexes at 0.
 */
#include "Borsk_MainWindow.h"

#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTimer>

#include "BorskProtocol.h"
#include "ChStrip.h"
#include "DerivedStateMachine.h"
#include "MultiChannelFrame.h"
#include "TavroPlugin.h"
#include "VmDspGain.h"
#include "ui_Borsk_MainWindow.h"

using namespace Borsk;

namespace {

// How long a strip must rest before its values are sent.
constexpr int channelTimerMs = 250;
// Timer property that holds the channel number, so that one slot can serve all timers of a
// direction.
const char *const channelProperty = "idx";

using MeterSignal = void (Borsk_MainWindow::*)(double);
// The position in the table is the channel index: entry 0 belongs to input 1. buildChannelLists
// and emitInputMeter index it up to channelCount, so it must have at least that many entries.
const MeterSignal inputMeterSignals[]
    = { &Borsk_MainWindow::inmeter1Change, &Borsk_MainWindow::inmeter2Change,
          &Borsk_MainWindow::inmeter3Change, &Borsk_MainWindow::inmeter4Change,
          &Borsk_MainWindow::inmeter5Change, &Borsk_MainWindow::inmeter6Change,
          &Borsk_MainWindow::inmeter7Change, &Borsk_MainWindow::inmeter8Change,
          &Borsk_MainWindow::inmeter9Change, &Borsk_MainWindow::inmeter10Change,
          &Borsk_MainWindow::inmeter11Change, &Borsk_MainWindow::inmeter12Change,
          &Borsk_MainWindow::inmeter13Change, &Borsk_MainWindow::inmeter14Change,
          &Borsk_MainWindow::inmeter15Change, &Borsk_MainWindow::inmeter16Change };
// Same order and length rule as the input table.
const MeterSignal outputMeterSignals[]
    = { &Borsk_MainWindow::outmeter1Change, &Borsk_MainWindow::outmeter2Change,
          &Borsk_MainWindow::outmeter3Change, &Borsk_MainWindow::outmeter4Change,
          &Borsk_MainWindow::outmeter5Change, &Borsk_MainWindow::outmeter6Change,
          &Borsk_MainWindow::outmeter7Change, &Borsk_MainWindow::outmeter8Change,
          &Borsk_MainWindow::outmeter9Change, &Borsk_MainWindow::outmeter10Change,
          &Borsk_MainWindow::outmeter11Change, &Borsk_MainWindow::outmeter12Change,
          &Borsk_MainWindow::outmeter13Change, &Borsk_MainWindow::outmeter14Change,
          &Borsk_MainWindow::outmeter15Change, &Borsk_MainWindow::outmeter16Change };

// Shows a state without the button reporting it as a change.
void checkBlocked(QAbstractButton *b, bool on)
{
    const QSignalBlocker block(b);
    b->setChecked(on);
}

} // namespace

// The parent is expected to be the plug-in. With any other parent the cast gives null, which
// sendInputMute checks before it uses the pointer.
Borsk_MainWindow::Borsk_MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_Borsk_MainWindow)
    , plugin(qobject_cast<TavroPlugin *>(parent))
{
    ui->setupUi(this);
    // Needs the widgets from setupUi and has to run before the loop below, which takes the strips
    // from these lists.
    buildChannelLists();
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
    // The function passed last makes the frame's state machine; queryMachine relies on it being a
    // DerivedStateMachine.
    frame = new MultiChannel::Frame(
        this, plugin, w, [](QObject *parent) { return new DerivedStateMachine(parent); });
    for (int n = 1; n <= channelCount; ++n) {
        auto *in = new QTimer(this);
        // Read back in input_params_changed to learn which channel's time ran out.
        in->setProperty(channelProperty, n);
        connect(in, &QTimer::timeout, this, &Borsk_MainWindow::input_params_changed);
        inputTimers << in;
        auto *out = new QTimer(this);
        out->setProperty(channelProperty, n);
        connect(out, &QTimer::timeout, this, &Borsk_MainWindow::output_params_changed);
        outputTimers << out;

        VmDspGain *inStrip = inputStrips.at(n - 1);
        inStrip->spinBox->setDecimals(0);
        // Input gains exist only in multiples of 3, so the field steps over the values
        // snapInputGain would change anyway.
        inStrip->spinBox->setSingleStep(3);
        inStrip->slider->setSingleStep(30);
        inStrip->slider->setPageStep(30);
        VmDspGain *outStrip = outputStrips.at(n - 1);
        outStrip->spinBox->setDecimals(0);
        outStrip->setButton2_text(MultiChannel::polarityText());
        // The form's 120 px leave the gain field over the meter's lower scale: a strip keeps at
        // least the height its buttons, meter and field need.
        for (VmDspGain *strip : { inStrip, outStrip })
            strip->setMinimumHeight(qMax(strip->minimumHeight(), strip->minimumSizeHint().height()));
    }
    // Output meters start by showing the level after gain and mute; emitOutputMeter reads this
    // button for each level.
    ui->post_meter_button_radioButton->setChecked(true);
    frame->disableUntilQueried();
}

// Stops what could still call into the window, step by step, before the form goes: metering first,
// then the meter connections, then the timers.
Borsk_MainWindow::~Borsk_MainWindow()
{
    frame->unsubscribeMetering();
    for (const QMetaObject::Connection &c : meterConnections)
        disconnect(c);
    // A timer left running could reach the send methods, which read the strips. Deleting a timer
    // by hand also takes it off the window's list of children, so it is not deleted twice.
    for (QTimer *t : inputTimers + outputTimers) {
        disconnect(t, &QTimer::timeout, this, nullptr);
        delete t;
    }
    // Frees only the struct of pointers; the widgets are children of the window and go with the
    // base class.
    delete ui;
}

// Gathers the form's numbered widgets into lists so that other code can loop over channels. The
// order matters: index 0 is channel 1, and a swapped entry would send one channel's values under
// another's number.
void Borsk_MainWindow::buildChannelLists()
{
    inputMuteButtons = { ui->in_mute_pushButton_1, ui->in_mute_pushButton_2,
        ui->in_mute_pushButton_3, ui->in_mute_pushButton_4, ui->in_mute_pushButton_5,
        ui->in_mute_pushButton_6, ui->in_mute_pushButton_7, ui->in_mute_pushButton_8,
        ui->in_mute_pushButton_9, ui->in_mute_pushButton_10, ui->in_mute_pushButton_11,
        ui->in_mute_pushButton_12, ui->in_mute_pushButton_13, ui->in_mute_pushButton_14,
        ui->in_mute_pushButton_15, ui->in_mute_pushButton_16 };
    inputStrips = { ui->in_vmdspgain_1, ui->in_vmdspgain_2, ui->in_vmdspgain_3, ui->in_vmdspgain_4,
        ui->in_vmdspgain_5, ui->in_vmdspgain_6, ui->in_vmdspgain_7, ui->in_vmdspgain_8,
        ui->in_vmdspgain_9, ui->in_vmdspgain_10, ui->in_vmdspgain_11, ui->in_vmdspgain_12,
        ui->in_vmdspgain_13, ui->in_vmdspgain_14, ui->in_vmdspgain_15, ui->in_vmdspgain_16 };
    outputStrips = { ui->out_vmdspgain_1, ui->out_vmdspgain_2, ui->out_vmdspgain_3,
        ui->out_vmdspgain_4, ui->out_vmdspgain_5, ui->out_vmdspgain_6, ui->out_vmdspgain_7,
        ui->out_vmdspgain_8, ui->out_vmdspgain_9, ui->out_vmdspgain_10, ui->out_vmdspgain_11,
        ui->out_vmdspgain_12, ui->out_vmdspgain_13, ui->out_vmdspgain_14, ui->out_vmdspgain_15,
        ui->out_vmdspgain_16 };
    // Runs after both strip lists are filled. The queued connection lets a meter signal return at
    // once, and the strip redraws from the event loop. The connections are kept so that the
    // destructor can cut them.
    for (int i = 0; i < channelCount; ++i) {
        meterConnections << connect(this, inputMeterSignals[i], inputStrips.at(i),
            &VmDspGain::postDbValue1, Qt::QueuedConnection);
        meterConnections << connect(this, outputMeterSignals[i], outputStrips.at(i),
            &VmDspGain::postDbValue1, Qt::QueuedConnection);
    }
}

DerivedStateMachine *Borsk_MainWindow::queryMachine() const
{
    // An unchecked cast, valid because the constructor's function creates exactly this type.
    return static_cast<DerivedStateMachine *>(frame->machine());
}

// ---- frame ----

void Borsk_MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // A new size goes through the same frame update as a changed device.
    handle_device_changed();
}

void Borsk_MainWindow::handle_device_changed()
{
    frame->deviceChanged();
}

void Borsk_MainWindow::startQueryStateMachine()
{
    frame->startQuery();
}

void Borsk_MainWindow::handleSmGetRequest(QString dev_name, QByteArray bytes)
{
    frame->queueGet(dev_name, bytes);
}

void Borsk_MainWindow::handle_query_finished()
{
    frame->queryFinished();
}

void Borsk_MainWindow::syncParamLock()
{
    frame->syncParamLock();
}

void Borsk_MainWindow::updatePluginStatus(QString msg, bool highlight)
{
    frame->showStatus(msg, highlight);
}

void Borsk_MainWindow::on_refresh_pushButton_clicked()
{
    frame->refresh();
}

void Borsk_MainWindow::on_close_pushButton_clicked()
{
    frame->close();
}

void Borsk_MainWindow::on_identify_checkBox_clicked(bool checked)
{
    // clicked comes only from the user, so update_gui can set this box without sending a command.
    frame->sendIdentify(checked);
}

void Borsk_MainWindow::on_lockp_checkBox_clicked(bool)
{
    // The frame was given this check box in the constructor, so the new state is not passed along.
    frame->sendParamLock();
}

void Borsk_MainWindow::on_panel_lock_checkBox_clicked(bool)
{
    frame->sendPanelLock();
}

void Borsk_MainWindow::on_display_timeout_spinBox_valueChanged(int value)
{
    // Unlike clicked, valueChanged also fires when code sets a different value. Whoever shows the
    // device's timeout in this box has to block its signals, or the value goes straight back out.
    frame->sendDisplayTimeout(value);
}

// Nothing has to happen on either choice: the next meter level reads the post button itself.
void Borsk_MainWindow::on_pre_meter_radioButton_clicked(bool) { }

void Borsk_MainWindow::on_post_meter_button_radioButton_clicked(bool) { }

// ---- replies ----

void Borsk_MainWindow::recvVelmarAsciiMsg(QString, QByteArray reply)
{
    // The device name is ignored here because the plug-in forwards only replies of its own device.
    const MultiChannel::ReplyEffects e = parseReply(reply, dataModel, statusData);
    // The parser can ask for the polarity buttons to be hidden; it does so for the whole unit, not
    // for one channel.
    if (e.hidePolarity)
        for (VmDspGain *strip : outputStrips)
            strip->setShowButton2(false);
    // Comes after parsing, when the model already holds the reply's values.
    frame->applyEffects(reply, e);
}

// ---- channel controls ----

void Borsk_MainWindow::snapInputGain(int index)
{
    // Takes an index from 0, unlike the send methods.
    if (index < 0 || index >= inputStrips.size())
        return;
    VmDspGain *strip = inputStrips.at(index);
    // Setting the gain would otherwise report a new change, which leads back here through
    // inputStripChanged.
    const QSignalBlocker block(strip);
    // The Borsk:: prefix is needed: the plain name would find this method instead of the function
    // that does the rounding. A strip at 44 is set to 42.
    strip->setGain(Borsk::snapInputGain(strip->Gain()));
    // The pad button's label has to follow its state, which may be what the user just changed.
    strip->setButton2_text(DspForms::padText(strip->Button2()));
}

// Rounds the gain at once, so that the strip shows and the timer later sends the same value. n
// counts from 1 and is not checked here; the numbered slots below pass 1 to 16.
void Borsk_MainWindow::inputStripChanged(int n)
{
    snapInputGain(n - 1);
    // Starting a running timer begins its time again. Moving a slider every 50 ms thus sends
    // nothing until 250 ms after the last move.
    inputTimers.at(n - 1)->start(channelTimerMs);
}

void Borsk_MainWindow::outputStripChanged(int n)
{
    // Output volumes are not tied to multiples of 3, so nothing is rounded first.
    outputTimers.at(n - 1)->start(channelTimerMs);
}

void Borsk_MainWindow::input_params_changed()
{
    // The slot learns its channel from the timer that called it; called directly, it finds no
    // timer and does nothing.
    auto *timer = qobject_cast<QTimer *>(sender());
    if (!timer)
        return;
    // These timers repeat by default. Without the stop, the channel would be sent again every 250
    // ms.
    timer->stop();
    const int n = timer->property(channelProperty).toInt();
    // The strip has one change signal for all its controls, so each value is offered to the frame
    // together with its model entry.
    sendPhantom(n);
    sendInputPad(n);
    sendInputGain(n);
}

void Borsk_MainWindow::output_params_changed()
{
    auto *timer = qobject_cast<QTimer *>(sender());
    if (!timer)
        return;
    // Makes the repeating timer act once, as for the inputs.
    timer->stop();
    const int n = timer->property(channelProperty).toInt();
    sendOutputMute(n);
    sendOutputPolarity(n);
    sendOutputVolume(n);
}

void Borsk_MainWindow::sendInputGain(int n)
{
    // The range check protects the plain index access below; a number outside the channels is
    // ignored.
    if (n >= 1 && n <= channelCount)
        frame->sendIfChanged(
            dataModel.inputGains[n - 1], "SIG", n, wholeDb(inputStrips[n - 1]->Gain()));
}

void Borsk_MainWindow::sendInputPad(int n)
{
    // On an input strip the second button is the pad.
    if (n >= 1 && n <= channelCount)
        frame->sendIfChanged(
            dataModel.inputPads[n - 1], "SPAD", n, inputStrips[n - 1]->Button2());
}

void Borsk_MainWindow::sendPhantom(int n)
{
    // On an input strip the first button is the phantom power.
    if (n >= 1 && n <= channelCount)
        frame->sendIfChanged(
            dataModel.phantomPowers[n - 1], "SPP", n, inputStrips[n - 1]->Button1());
}

void Borsk_MainWindow::sendOutputVolume(int n)
{
    // The strip's gain passes through wholeDb, since the volume command carries whole numbers.
    if (n >= 1 && n <= channelCount)
        frame->sendIfChanged(
            dataModel.outputVolumes[n - 1], "SOV", n, wholeDb(outputStrips[n - 1]->Gain()));
}

void Borsk_MainWindow::sendOutputPolarity(int n)
{
    // On an output strip the second button is the polarity, not a pad.
    if (n >= 1 && n <= channelCount)
        frame->sendIfChanged(
            dataModel.outputPolarities[n - 1], "SOP", n, outputStrips[n - 1]->Button2());
}

void Borsk_MainWindow::sendOutputMute(int n)
{
    // On an output strip the first button is the mute; inputs have separate mute buttons instead.
    if (n >= 1 && n <= channelCount)
        frame->sendIfChanged(
            dataModel.outputMutes[n - 1], "SOM", n, outputStrips[n - 1]->Button1());
}

// The mute button's state goes out on every click, without a compare.
void Borsk_MainWindow::sendInputMute(int n)
{
    // This method talks to the plug-in directly, so it has to check for the null left by a failed
    // cast in the constructor.
    if (n < 1 || n > channelCount || !plugin)
        return;
    plugin->queueAsciiSet(plugin->deviceName(),
        channelCommand("SIM", n, inputMuteButtons[n - 1]->isChecked()), false);
}

// Sets model, buttons and unit to the same mute state for all inputs and outputs.
void Borsk_MainWindow::setAllMutes(bool on)
{
    for (int i = 0; i < channelCount; ++i) {
        // The model takes the value before the widgets do. If setButton1 starts an output's timer,
        // sendOutputMute then finds the new state already in the model.
        dataModel.inputMutes[i]->value = on;
        dataModel.outputMutes[i]->value = on;
        // setChecked does not emit clicked, so no single mute command goes out per input.
        inputMuteButtons[i]->setChecked(on);
        outputStrips[i]->setButton1(on);
    }
    // One command for the inputs and one for the outputs take the place of a separate command per
    // channel.
    frame->queueSet(on ? QStringLiteral("SIM 0 0xFFFF\r") : QStringLiteral("SIM 0 0\r"));
    frame->queueSet(on ? QStringLiteral("SOM 0 0xFFFF\r") : QStringLiteral("SOM 0 0\r"));
}

void Borsk_MainWindow::on_mute_all_pushButton_clicked(bool)
{
    setAllMutes(true);
}

void Borsk_MainWindow::on_unmute_all_pushButton_clicked(bool)
{
    setAllMutes(false);
}

// Qt connects these slots by name, from the widget's object name and its signal. Renaming a button
// in the form without its slot still compiles, but the button then does nothing. The number in the
// name must match the channel passed on.
void Borsk_MainWindow::on_in_mute_pushButton_1_clicked(bool)
{
    sendInputMute(1);
}
void Borsk_MainWindow::on_in_mute_pushButton_2_clicked(bool)
{
    sendInputMute(2);
}
void Borsk_MainWindow::on_in_mute_pushButton_3_clicked(bool)
{
    sendInputMute(3);
}
void Borsk_MainWindow::on_in_mute_pushButton_4_clicked(bool)
{
    sendInputMute(4);
}
void Borsk_MainWindow::on_in_mute_pushButton_5_clicked(bool)
{
    sendInputMute(5);
}
void Borsk_MainWindow::on_in_mute_pushButton_6_clicked(bool)
{
    sendInputMute(6);
}
void Borsk_MainWindow::on_in_mute_pushButton_7_clicked(bool)
{
    sendInputMute(7);
}
void Borsk_MainWindow::on_in_mute_pushButton_8_clicked(bool)
{
    sendInputMute(8);
}
void Borsk_MainWindow::on_in_mute_pushButton_9_clicked(bool)
{
    sendInputMute(9);
}
void Borsk_MainWindow::on_in_mute_pushButton_10_clicked(bool)
{
    sendInputMute(10);
}
void Borsk_MainWindow::on_in_mute_pushButton_11_clicked(bool)
{
    sendInputMute(11);
}
void Borsk_MainWindow::on_in_mute_pushButton_12_clicked(bool)
{
    sendInputMute(12);
}
void Borsk_MainWindow::on_in_mute_pushButton_13_clicked(bool)
{
    sendInputMute(13);
}
void Borsk_MainWindow::on_in_mute_pushButton_14_clicked(bool)
{
    sendInputMute(14);
}
void Borsk_MainWindow::on_in_mute_pushButton_15_clicked(bool)
{
    sendInputMute(15);
}
void Borsk_MainWindow::on_in_mute_pushButton_16_clicked(bool)
{
    sendInputMute(16);
}
// Also connected by name. This signal can come from code as well as from the user, which is why
// methods that set a strip block its signals first.
void Borsk_MainWindow::on_in_vmdspgain_1_parametersChanged()
{
    inputStripChanged(1);
}
void Borsk_MainWindow::on_in_vmdspgain_2_parametersChanged()
{
    inputStripChanged(2);
}
void Borsk_MainWindow::on_in_vmdspgain_3_parametersChanged()
{
    inputStripChanged(3);
}
void Borsk_MainWindow::on_in_vmdspgain_4_parametersChanged()
{
    inputStripChanged(4);
}
void Borsk_MainWindow::on_in_vmdspgain_5_parametersChanged()
{
    inputStripChanged(5);
}
void Borsk_MainWindow::on_in_vmdspgain_6_parametersChanged()
{
    inputStripChanged(6);
}
void Borsk_MainWindow::on_in_vmdspgain_7_parametersChanged()
{
    inputStripChanged(7);
}
void Borsk_MainWindow::on_in_vmdspgain_8_parametersChanged()
{
    inputStripChanged(8);
}
void Borsk_MainWindow::on_in_vmdspgain_9_parametersChanged()
{
    inputStripChanged(9);
}
void Borsk_MainWindow::on_in_vmdspgain_10_parametersChanged()
{
    inputStripChanged(10);
}
void Borsk_MainWindow::on_in_vmdspgain_11_parametersChanged()
{
    inputStripChanged(11);
}
void Borsk_MainWindow::on_in_vmdspgain_12_parametersChanged()
{
    inputStripChanged(12);
}
void Borsk_MainWindow::on_in_vmdspgain_13_parametersChanged()
{
    inputStripChanged(13);
}
void Borsk_MainWindow::on_in_vmdspgain_14_parametersChanged()
{
    inputStripChanged(14);
}
void Borsk_MainWindow::on_in_vmdspgain_15_parametersChanged()
{
    inputStripChanged(15);
}
void Borsk_MainWindow::on_in_vmdspgain_16_parametersChanged()
{
    inputStripChanged(16);
}
// Outputs go through outputStripChanged, which starts the timer without touching the strip.
void Borsk_MainWindow::on_out_vmdspgain_1_parametersChanged()
{
    outputStripChanged(1);
}
void Borsk_MainWindow::on_out_vmdspgain_2_parametersChanged()
{
    outputStripChanged(2);
}
void Borsk_MainWindow::on_out_vmdspgain_3_parametersChanged()
{
    outputStripChanged(3);
}
void Borsk_MainWindow::on_out_vmdspgain_4_parametersChanged()
{
    outputStripChanged(4);
}
void Borsk_MainWindow::on_out_vmdspgain_5_parametersChanged()
{
    outputStripChanged(5);
}
void Borsk_MainWindow::on_out_vmdspgain_6_parametersChanged()
{
    outputStripChanged(6);
}
void Borsk_MainWindow::on_out_vmdspgain_7_parametersChanged()
{
    outputStripChanged(7);
}
void Borsk_MainWindow::on_out_vmdspgain_8_parametersChanged()
{
    outputStripChanged(8);
}
void Borsk_MainWindow::on_out_vmdspgain_9_parametersChanged()
{
    outputStripChanged(9);
}
void Borsk_MainWindow::on_out_vmdspgain_10_parametersChanged()
{
    outputStripChanged(10);
}
void Borsk_MainWindow::on_out_vmdspgain_11_parametersChanged()
{
    outputStripChanged(11);
}
void Borsk_MainWindow::on_out_vmdspgain_12_parametersChanged()
{
    outputStripChanged(12);
}
void Borsk_MainWindow::on_out_vmdspgain_13_parametersChanged()
{
    outputStripChanged(13);
}
void Borsk_MainWindow::on_out_vmdspgain_14_parametersChanged()
{
    outputStripChanged(14);
}
void Borsk_MainWindow::on_out_vmdspgain_15_parametersChanged()
{
    outputStripChanged(15);
}
void Borsk_MainWindow::on_out_vmdspgain_16_parametersChanged()
{
    outputStripChanged(16);
}

// ---- showing the device state ----

void Borsk_MainWindow::update_gui()
{
    // The flag is cleared as the value is shown, so each change reaches the widget once and a
    // user's later setting is not overwritten by an old value.
    if (dataModel.identify.changed) {
        dataModel.identify.changed = false;
        ui->identify_checkBox->setChecked(dataModel.identify.value != 0);
    }
    // Runs through every channel each time; those without a new value are skipped inside the
    // methods.
    for (int n = 1; n <= channelCount; ++n) {
        update_gui_chan_mute_in(n);
        update_gui_chan_phantom_in(n);
        update_gui_chan_mic_in(n);
        update_gui_chan_gain_in(n);
        update_gui_chan_mute_out(n);
        update_gui_chan_invert_out(n);
        update_gui_chan_gain_out(n);
    }
}

void Borsk_MainWindow::update_gui_chan_mute_in(int idx)
{
    // takeChanged gets the channel number from 1, the button list the index from 0. A null result
    // means there is nothing to show.
    if (Entry *e = MultiChannel::takeChanged(dataModel.inputMutes, idx))
        checkBlocked(inputMuteButtons[idx - 1], e->value != 0);
}

void Borsk_MainWindow::update_gui_chan_phantom_in(int idx)
{
    if (Entry *e = MultiChannel::takeChanged(dataModel.phantomPowers, idx)) {
        // Without the block, showing the unit's own value could start the input timer as if the
        // user had changed it.
        const QSignalBlocker block(inputStrips[idx - 1]);
        inputStrips[idx - 1]->setButton1(e->value != 0);
    }
}

void Borsk_MainWindow::update_gui_chan_mic_in(int idx)
{
    if (Entry *e = MultiChannel::takeChanged(dataModel.inputPads, idx)) {
        VmDspGain *strip = inputStrips[idx - 1];
        const QSignalBlocker block(strip);
        strip->setButton2(e->value != 0);
        // The label is set here by hand: with signals blocked, inputStripChanged does not run, and
        // it is what refreshes the label after a user's change.
        strip->setButton2_text(DspForms::padText(e->value != 0));
    }
}

void Borsk_MainWindow::update_gui_chan_gain_in(int idx)
{
    if (Entry *e = MultiChannel::takeChanged(dataModel.inputGains, idx)) {
        const QSignalBlocker block(inputStrips[idx - 1]);
        // The reported gain is shown as it came, without rounding to a multiple of 3.
        inputStrips[idx - 1]->setGain(e->value);
    }
}

void Borsk_MainWindow::update_gui_chan_mute_out(int idx)
{
    if (Entry *e = MultiChannel::takeChanged(dataModel.outputMutes, idx)) {
        // Keeps the shown mute from starting the output timer; the polarity and gain methods below
        // block for the same reason.
        const QSignalBlocker block(outputStrips[idx - 1]);
        outputStrips[idx - 1]->setButton1(e->value != 0);
    }
}

void Borsk_MainWindow::update_gui_chan_invert_out(int idx)
{
    if (Entry *e = MultiChannel::takeChanged(dataModel.outputPolarities, idx)) {
        const QSignalBlocker block(outputStrips[idx - 1]);
        // The label stays the one set in the constructor; only the pressed state follows the unit.
        outputStrips[idx - 1]->setButton2(e->value != 0);
    }
}

void Borsk_MainWindow::update_gui_chan_gain_out(int idx)
{
    if (Entry *e = MultiChannel::takeChanged(dataModel.outputVolumes, idx)) {
        const QSignalBlocker block(outputStrips[idx - 1]);
        outputStrips[idx - 1]->setGain(e->value);
    }
}

// ---- metering ----

void Borsk_MainWindow::handleMetering(QString, QVector<quint8> inputs, QVector<quint8> outputs)
{
    // The lengths come from the message, not from channelCount. Extra levels are dropped by the
    // emit methods, and channels without a level keep their last reading.
    for (int i = 0; i < inputs.size(); ++i)
        emitInputMeter(i, MultiChannel::meterLevel(inputs.at(i)));
    for (int i = 0; i < outputs.size(); ++i)
        emitOutputMeter(i, MultiChannel::meterLevel(outputs.at(i)));
}

void Borsk_MainWindow::emitInputMeter(int index, double level)
{
    // Guards the signal table, which is a plain array without a bounds check.
    if (index < 0 || index >= channelCount)
        return;
    const auto signal = inputMeterSignals[index]; // a local, as in the Tolm's metering
    emit(this->*signal)(level);
}

void Borsk_MainWindow::emitOutputMeter(int index, double level)
{
    if (index < 0 || index >= channelCount)
        return;
    VmDspGain *strip = outputStrips.at(index);
    const auto signal = outputMeterSignals[index]; // a local, as in the Tolm's metering
    // The displayed level depends on the strip as it stands now: with post metering chosen, its
    // gain and mute are passed in along with the raw level, so a moved fader can show before the
    // unit has been told.
    emit(this->*signal)(MultiChannel::shownOutputLevel(
        level, ui->post_meter_button_radioButton->isChecked(), strip->Gain(), strip->Button1()));
}

// ---- presets ----

bool Borsk_MainWindow::checkSnapshotInfo(QByteArray file)
{
    // The frame's verdict is returned unchanged and reaches the host through the plug-in's method
    // of the same name.
    return frame->checkSnapshotInfo(file);
}

void Borsk_MainWindow::recvSnapshotData(QByteArray &out)
{
    frame->writeHeaderOnlySnapshot(out);
}

void Borsk_MainWindow::sendSnapshotData(QByteArray file)
{
    frame->loadHeaderOnlySnapshot(file);
}
