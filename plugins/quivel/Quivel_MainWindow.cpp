/*
 * Drives the 32-output panel: faders, mutes, polarity, the routing grid, meters and presets. User
 * changes become text commands queued through the shared frame; replies go through parseReply into
 * the data model or straight to the grid, and update_gui copies changed entries to the controls
 * with their signals blocked, so that showing a value does not send it back. Fader changes pass
 * through one timer per output before they are compared and sent. A preset load writes the
 * controls first, sends from them, and ends when the VERSION command queued last is acknowledged.
 * Outputs are numbered from 1 in commands and slots, but from 0 in the lists and the grid.
 */
#include "Quivel_MainWindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTimer>

#include "DanteDevice.h"
#include "DerivedStateMachine.h"
#include "FPGARouting.h"
#include "MultiChannelFrame.h"
#include "LoadReport.h"
#include "PanelKit.h"
#include "PluginSnapshot.h"
#include "QuivelProtocol.h"
#include "SnapshotFile.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VmDspGain.h"
#include "ui_Quivel_MainWindow.h"

using namespace Quivel;

namespace {

// How long an output's controls must rest before their values are sent.
constexpr int outputTimerMs = 100;
// Index of the routing page in the tab widget; it must follow any reordering of the tabs.
constexpr int routingTab = 1;
const char *const outputProperty = "idx";

using MeterSignal = void (Quivel_MainWindow::*)(double);
// Entry i belongs to output i + 1. initOutputLists and emitOutputMeter both index this table with
// values below outputCount, so its length and order must match the fader list.
const MeterSignal outputMeterSignals[] = {
    &Quivel_MainWindow::outmeter1Change,
    &Quivel_MainWindow::outmeter2Change,
    &Quivel_MainWindow::outmeter3Change,
    &Quivel_MainWindow::outmeter4Change,
    &Quivel_MainWindow::outmeter5Change,
    &Quivel_MainWindow::outmeter6Change,
    &Quivel_MainWindow::outmeter7Change,
    &Quivel_MainWindow::outmeter8Change,
    &Quivel_MainWindow::outmeter9Change,
    &Quivel_MainWindow::outmeter10Change,
    &Quivel_MainWindow::outmeter11Change,
    &Quivel_MainWindow::outmeter12Change,
    &Quivel_MainWindow::outmeter13Change,
    &Quivel_MainWindow::outmeter14Change,
    &Quivel_MainWindow::outmeter15Change,
    &Quivel_MainWindow::outmeter16Change,
    &Quivel_MainWindow::outmeter17Change,
    &Quivel_MainWindow::outmeter18Change,
    &Quivel_MainWindow::outmeter19Change,
    &Quivel_MainWindow::outmeter20Change,
    &Quivel_MainWindow::outmeter21Change,
    &Quivel_MainWindow::outmeter22Change,
    &Quivel_MainWindow::outmeter23Change,
    &Quivel_MainWindow::outmeter24Change,
    &Quivel_MainWindow::outmeter25Change,
    &Quivel_MainWindow::outmeter26Change,
    &Quivel_MainWindow::outmeter27Change,
    &Quivel_MainWindow::outmeter28Change,
    &Quivel_MainWindow::outmeter29Change,
    &Quivel_MainWindow::outmeter30Change,
    &Quivel_MainWindow::outmeter31Change,
    &Quivel_MainWindow::outmeter32Change };

} // namespace

// The order matters: setupUi creates the widgets that the lists, the grid and the frame point to,
// and the loop at the end needs outputGains already filled. A parent that is not a TavroPlugin
// leaves plugin null.
Quivel_MainWindow::Quivel_MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_Quivel_MainWindow)
    , plugin(qobject_cast<TavroPlugin *>(parent))
{
    ui->setupUi(this);
    initOutputLists();
    setUpGrid();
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
    // The factory fixes the machine's type; queryMachine's cast depends on it returning a
    // DerivedStateMachine.
    frame = new MultiChannel::Frame(
        this, plugin, w, [](QObject *parent) { return new DerivedStateMachine(parent); });
    frame->setDeviceHook([this](taDevice *device) { showChannelNames(device); });
    for (int n = 1; n <= outputCount; ++n) {
        auto *timer = new QTimer(this);
        // Every timer shares one slot, which reads this property to learn its output.
        timer->setProperty(outputProperty, n);
        connect(timer, &QTimer::timeout, this, &Quivel_MainWindow::output_params_changed);
        outputTimers << timer;
        VmDspGain *fader = outputGains.at(n - 1);
        // Faders work in whole dB, the unit in which gains are sent and stored.
        fader->spinBox->setDecimals(0);
        fader->spinBox->setSingleStep(1.0);
        fader->slider->setSingleStep(10);
        fader->slider->setPageStep(10);
        fader->setButton2_text(MultiChannel::polarityText());
    }
    ui->post_meter_button_radioButton->setChecked(true);
    frame->disableUntilQueried();
}

// Metering and timers are shut off before ui is deleted, because their handlers read the faders
// and the meter button through it or through lists of its widgets.
Quivel_MainWindow::~Quivel_MainWindow()
{
    frame->unsubscribeMetering();
    for (const QMetaObject::Connection &c : meterConnections)
        disconnect(c);
    for (QTimer *t : outputTimers) {
        disconnect(t, &QTimer::timeout, this, nullptr);
        delete t;
    }
    // Drops the pointers to the timers just deleted.
    outputTimers.clear();
    delete ui;
}

// Collects the numbered widgets so that position i is output i + 1 in both lists. A widget out of
// order here would show and send another output's values.
void Quivel_MainWindow::initOutputLists()
{
    outputNameEdits = { ui->lineEdit, ui->lineEdit_2, ui->lineEdit_3, ui->lineEdit_4, ui->lineEdit_5, ui->lineEdit_6, ui->lineEdit_7, ui->lineEdit_8, ui->lineEdit_9, ui->lineEdit_10, ui->lineEdit_11, ui->lineEdit_12, ui->lineEdit_13, ui->lineEdit_14, ui->lineEdit_15, ui->lineEdit_16, ui->lineEdit_17, ui->lineEdit_18, ui->lineEdit_19, ui->lineEdit_20, ui->lineEdit_21, ui->lineEdit_22, ui->lineEdit_23, ui->lineEdit_24, ui->lineEdit_25, ui->lineEdit_26, ui->lineEdit_27, ui->lineEdit_28, ui->lineEdit_29, ui->lineEdit_30, ui->lineEdit_31, ui->lineEdit_32 };
    outputGains = { ui->vmdspgain_1, ui->vmdspgain_2, ui->vmdspgain_3, ui->vmdspgain_4, ui->vmdspgain_5, ui->vmdspgain_6, ui->vmdspgain_7, ui->vmdspgain_8, ui->vmdspgain_9, ui->vmdspgain_10, ui->vmdspgain_11, ui->vmdspgain_12, ui->vmdspgain_13, ui->vmdspgain_14, ui->vmdspgain_15, ui->vmdspgain_16, ui->vmdspgain_17, ui->vmdspgain_18, ui->vmdspgain_19, ui->vmdspgain_20, ui->vmdspgain_21, ui->vmdspgain_22, ui->vmdspgain_23, ui->vmdspgain_24, ui->vmdspgain_25, ui->vmdspgain_26, ui->vmdspgain_27, ui->vmdspgain_28, ui->vmdspgain_29, ui->vmdspgain_30, ui->vmdspgain_31, ui->vmdspgain_32 };
    // Queued, so a fader takes its level from the event loop rather than inside emitOutputMeter.
    // The connections are kept for the destructor to undo.
    for (int i = 0; i < outputCount; ++i)
        meterConnections << connect(this, outputMeterSignals[i], outputGains.at(i),
            &VmDspGain::postDbValue1, Qt::QueuedConnection);
}

void Quivel_MainWindow::setUpGrid()
{
    FPGARoutingView *view = ui->quivel_tableView;
    routeModel = new FPGARouteModel(this);
    view->setModel(routeModel);
    view->setHorizontalHeader(new FPGARouteHorizontalHeaderView(view));
    view->setVerticalHeader(new FPGARouteVerticalHeaderView(view));
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt reports mouse moves only while a button is held, and the view would get
    // no move events for plain hovering.
    view->setMouseTracking(true);
    routeModel->fill(outputCount);
    // Both handlers only queue a command. For a single route, the row is set in the model when the
    // device's SCPR acknowledgement arrives.
    connect(view, &FPGARoutingView::routeReset, this, &Quivel_MainWindow::handle_route_reset);
    connect(view, &FPGARoutingView::route, this, &Quivel_MainWindow::handle_route);
}

DerivedStateMachine *Quivel_MainWindow::queryMachine() const
{
    // A static cast is enough, since the factory passed to the frame in the constructor builds
    // exactly this type.
    return static_cast<DerivedStateMachine *>(frame->machine());
}

// ---- frame ----

void Quivel_MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // A resize runs the same path as a change of device, which brings the channel names to their
    // new width.
    handle_device_changed();
}

void Quivel_MainWindow::handle_device_changed()
{
    frame->deviceChanged();
}

// Output n shows Dante receive channel n; elided again on every resize.
void Quivel_MainWindow::showChannelNames(taDevice *device)
{
    // A device without a Dante record leaves the shown names as they are.
    DanteDevice *dante = PanelKit::danteRecord(device);
    if (!dante)
        return;
    const QVector<QString> names = dante->rxChannelNames();
    // Stops at the shorter list: surplus names are ignored, and outputs without a name keep their
    // text.
    for (int i = 0; i < names.size() && i < outputNameEdits.size(); ++i)
        PanelKit::setElidedLineEditText(outputNameEdits.at(i), names.at(i));
}

void Quivel_MainWindow::startQueryStateMachine()
{
    frame->startQuery();
}

void Quivel_MainWindow::handleSmGetRequest(QString dev_name, QByteArray bytes)
{
    frame->queueGet(dev_name, bytes);
}

void Quivel_MainWindow::handle_query_finished()
{
    frame->queryFinished();
}

void Quivel_MainWindow::syncParamLock()
{
    frame->syncParamLock();
}

void Quivel_MainWindow::updatePluginStatus(QString msg, bool highlight)
{
    frame->showStatus(msg, highlight);
}

void Quivel_MainWindow::on_refresh_pushButton_clicked()
{
    frame->refresh();
}

void Quivel_MainWindow::on_close_pushButton_clicked()
{
    frame->close();
}

void Quivel_MainWindow::on_identify_checkBox_clicked(bool checked)
{
    // Tied to clicked, which Qt emits for the user's clicks but not for setChecked, so update_gui
    // can set this box without sending a command.
    frame->sendIdentify(checked);
}

void Quivel_MainWindow::on_lockp_checkBox_clicked(bool)
{
    frame->sendParamLock();
}

void Quivel_MainWindow::on_panel_lock_checkBox_clicked(bool)
{
    frame->sendPanelLock();
}

void Quivel_MainWindow::on_display_timeout_spinBox_valueChanged(int value)
{
    // Unlike clicked, valueChanged also fires when code sets the value, so applyPresetValue has to
    // block the spin box's signals.
    frame->sendDisplayTimeout(value);
}

// Nothing to do on a click here or on the post button: emitOutputMeter reads the post button for
// each level, so the next metering data follows the new choice.
void Quivel_MainWindow::on_pre_meter_radioButton_clicked(bool) { }

void Quivel_MainWindow::on_post_meter_button_radioButton_clicked(bool) { }

void Quivel_MainWindow::on_quivel_tabWidget_currentChanged(int index)
{
    if (index == routingTab)
        routeModel->createLedPixmaps();
}

// ---- replies ----

void Quivel_MainWindow::recvVelmarAsciiMsg(QString, QByteArray reply)
{
    // Model entries are filled inside this call; the rest of the method deals with what the reply
    // asks beyond them.
    const Reply r = parseReply(reply, dataModel, statusData);
    if (r.effects.hidePolarity)
        for (VmDspGain *fader : outputGains)
            fader->setShowButton2(false);
    // The reply counts from 1 and the grid from 0. An input of 0, which also stands for text that
    // is no number, becomes column -1 and leaves the row without a route.
    if (r.routeSet)
        routeModel->setRowRoute(r.routeSet->first - 1, r.routeSet->second - 1);
    // The flag is set only by an accepted preset load, so a VERSION acknowledgement at another
    // time, or after a refused file, reports nothing. It is cleared at once so that one load is
    // reported once.
    if (r.versionAck && awaitingVersion) {
        awaitingVersion = false;
        // The load is through: the controls follow the parameter lock again.
        frame->syncParamLock();
        TavroSnapshot::LoadReport(plugin).finished(true);
    }
    // Runs last, when the model, the grid and the end of a load are already up to date.
    frame->applyEffects(reply, r.effects);
}

// ---- output controls ----

void Quivel_MainWindow::queueCommand(const QString &command)
{
    frame->queueSet(command);
}

void Quivel_MainWindow::outputChanged(int n)
{
    // Starting a running timer restarts it, so a drag sends its resting value rather than each
    // step: changes at 0, 60 and 120 ms lead to one pass at about 220 ms.
    outputTimers.at(n - 1)->start(outputTimerMs);
}

void Quivel_MainWindow::output_params_changed()
{
    // The sender tells which output is due; a direct call has no timer as sender and does nothing.
    auto *timer = qobject_cast<QTimer *>(sender());
    if (!timer)
        return;
    // The timers are not single-shot, so without this the pass would repeat every 100 ms.
    timer->stop();
    const int n = timer->property(outputProperty).toInt();
    // The timer does not know which control moved, so all three are offered, each with its model
    // entry for sendIfChanged to compare.
    sendOutputMute(n);
    sendOutputPolarity(n);
    sendOutputVolume(n);
}

void Quivel_MainWindow::sendOutputMute(int n)
{
    // Also catches a missing timer property, which reads as 0 and would index before the first
    // entry.
    if (n >= 1 && n <= outputCount)
        frame->sendIfChanged(dataModel.mutes[n - 1], "SOM", n, outputGains[n - 1]->Button1());
}

void Quivel_MainWindow::sendOutputPolarity(int n)
{
    if (n >= 1 && n <= outputCount)
        frame->sendIfChanged(dataModel.inverts[n - 1], "SOP", n, outputGains[n - 1]->Button2());
}

void Quivel_MainWindow::sendOutputVolume(int n)
{
    // volumeDb rounds halves away from zero, so -2.5 goes out as -3, whereas a preset file would
    // hold -2.
    if (n >= 1 && n <= outputCount)
        frame->sendIfChanged(
            dataModel.gains[n - 1], "SOV", n, volumeDb(outputGains[n - 1]->Gain()));
}

void Quivel_MainWindow::setAllMutes(bool on)
{
    for (int i = 0; i < outputCount; ++i) {
        // The entry is updated before the button: if setButton1 starts the output's timer, the
        // later sendOutputMute finds the entry and the control equal.
        dataModel.mutes[i]->value = on;
        outputGains[i]->setButton1(on);
    }
    // One command covers the whole panel through a 32-bit mask, all bits set to mute and all clear
    // to unmute, in place of 32 single SOM commands.
    queueCommand(on ? QStringLiteral("SOM 0 0xFFFFFFFF\r") : QStringLiteral("SOM 0 0x00000000\r"));
}

void Quivel_MainWindow::on_mute_all_pushButton_clicked(bool)
{
    setAllMutes(true);
}

void Quivel_MainWindow::on_unmute_all_pushButton_clicked(bool)
{
    setAllMutes(false);
}

void Quivel_MainWindow::handle_route(int row, int column)
{
    // The grid counts from 0 and the device from 1: row 2, column 6 is sent as "SCPR 3 7".
    queueCommand(QStringLiteral("SCPR %1 %2\r").arg(row + 1).arg(column + 1));
}

void Quivel_MainWindow::handle_route_reset()
{
    // Zero lies outside the 1..32 numbering, so this pair names no single crosspoint and asks for
    // the reset of the routing.
    queueCommand(QStringLiteral("SCPR 0 0\r"));
}

// This slot and the ones below are matched to their faders by Qt's on_object_signal naming.
// Renaming a fader in the form without its slot cuts the connection with no compile error, and the
// number passed on must agree with the name.
void Quivel_MainWindow::on_vmdspgain_1_parametersChanged()
{
    outputChanged(1);
}
void Quivel_MainWindow::on_vmdspgain_2_parametersChanged()
{
    outputChanged(2);
}
void Quivel_MainWindow::on_vmdspgain_3_parametersChanged()
{
    outputChanged(3);
}
void Quivel_MainWindow::on_vmdspgain_4_parametersChanged()
{
    outputChanged(4);
}
void Quivel_MainWindow::on_vmdspgain_5_parametersChanged()
{
    outputChanged(5);
}
void Quivel_MainWindow::on_vmdspgain_6_parametersChanged()
{
    outputChanged(6);
}
void Quivel_MainWindow::on_vmdspgain_7_parametersChanged()
{
    outputChanged(7);
}
void Quivel_MainWindow::on_vmdspgain_8_parametersChanged()
{
    outputChanged(8);
}
void Quivel_MainWindow::on_vmdspgain_9_parametersChanged()
{
    outputChanged(9);
}
void Quivel_MainWindow::on_vmdspgain_10_parametersChanged()
{
    outputChanged(10);
}
void Quivel_MainWindow::on_vmdspgain_11_parametersChanged()
{
    outputChanged(11);
}
void Quivel_MainWindow::on_vmdspgain_12_parametersChanged()
{
    outputChanged(12);
}
void Quivel_MainWindow::on_vmdspgain_13_parametersChanged()
{
    outputChanged(13);
}
void Quivel_MainWindow::on_vmdspgain_14_parametersChanged()
{
    outputChanged(14);
}
void Quivel_MainWindow::on_vmdspgain_15_parametersChanged()
{
    outputChanged(15);
}
void Quivel_MainWindow::on_vmdspgain_16_parametersChanged()
{
    outputChanged(16);
}
void Quivel_MainWindow::on_vmdspgain_17_parametersChanged()
{
    outputChanged(17);
}
void Quivel_MainWindow::on_vmdspgain_18_parametersChanged()
{
    outputChanged(18);
}
void Quivel_MainWindow::on_vmdspgain_19_parametersChanged()
{
    outputChanged(19);
}
void Quivel_MainWindow::on_vmdspgain_20_parametersChanged()
{
    outputChanged(20);
}
void Quivel_MainWindow::on_vmdspgain_21_parametersChanged()
{
    outputChanged(21);
}
void Quivel_MainWindow::on_vmdspgain_22_parametersChanged()
{
    outputChanged(22);
}
void Quivel_MainWindow::on_vmdspgain_23_parametersChanged()
{
    outputChanged(23);
}
void Quivel_MainWindow::on_vmdspgain_24_parametersChanged()
{
    outputChanged(24);
}
void Quivel_MainWindow::on_vmdspgain_25_parametersChanged()
{
    outputChanged(25);
}
void Quivel_MainWindow::on_vmdspgain_26_parametersChanged()
{
    outputChanged(26);
}
void Quivel_MainWindow::on_vmdspgain_27_parametersChanged()
{
    outputChanged(27);
}
void Quivel_MainWindow::on_vmdspgain_28_parametersChanged()
{
    outputChanged(28);
}
void Quivel_MainWindow::on_vmdspgain_29_parametersChanged()
{
    outputChanged(29);
}
void Quivel_MainWindow::on_vmdspgain_30_parametersChanged()
{
    outputChanged(30);
}
void Quivel_MainWindow::on_vmdspgain_31_parametersChanged()
{
    outputChanged(31);
}
void Quivel_MainWindow::on_vmdspgain_32_parametersChanged()
{
    outputChanged(32);
}

// ---- showing the device state ----

void Quivel_MainWindow::update_gui()
{
    if (dataModel.identify.changed) {
        // Taken down as the value is shown, so each reply is applied once and a later click by the
        // user is not overwritten by old data.
        dataModel.identify.changed = false;
        ui->identify_checkBox->setChecked(dataModel.identify.value != 0);
    }
    for (int n = 1; n <= outputCount; ++n) {
        update_gui_chan_mute_out(n);
        update_gui_chan_invert_out(n);
        update_gui_chan_gain_out(n);
    }
    if (dataModel.routesChanged) {
        dataModel.routesChanged = false;
        // The list describes the whole grid, so old routes go first; an output absent from it ends
        // up without a route. A piece "1:4" then checks row 0, column 3.
        routeModel->clearRoutes();
        for (const Route &r : parseRouteList(dataModel.routeString))
            routeModel->setRowRoute(r.first - 1, r.second - 1);
    }
}

void Quivel_MainWindow::update_gui_chan_mute_out(int n)
{
    if (Entry *e = MultiChannel::takeChanged(dataModel.mutes, n)) {
        // With the fader's signals on, setting the button could raise parametersChanged and start
        // the output's timer, as if the user had pressed it.
        const QSignalBlocker block(outputGains[n - 1]);
        outputGains[n - 1]->setButton1(e->value != 0);
    }
}

void Quivel_MainWindow::update_gui_chan_invert_out(int n)
{
    // A null result means nothing new for this output, and the button keeps its state.
    if (Entry *e = MultiChannel::takeChanged(dataModel.inverts, n)) {
        const QSignalBlocker block(outputGains[n - 1]);
        outputGains[n - 1]->setButton2(e->value != 0);
    }
}

void Quivel_MainWindow::update_gui_chan_gain_out(int n)
{
    if (Entry *e = MultiChannel::takeChanged(dataModel.gains, n)) {
        // Blocked for the same reason as the mute button: a gain that came from the device must
        // not start a send.
        const QSignalBlocker block(outputGains[n - 1]);
        outputGains[n - 1]->setGain(e->value);
    }
}

// ---- metering ----

void Quivel_MainWindow::handleMetering(QString, QVector<quint8>, QVector<quint8> outputs)
{
    // A short block leaves the remaining meters untouched, and values past the last output are
    // ignored. The input levels are not used by this panel.
    for (int i = 0; i < outputs.size() && i < outputCount; ++i)
        emitOutputMeter(i, MultiChannel::meterLevel(outputs.at(i)));
}

void Quivel_MainWindow::emitOutputMeter(int index, double level)
{
    if (index < 0 || index >= outputCount)
        return;
    VmDspGain *fader = outputGains.at(index);
    const auto signal = outputMeterSignals[index]; // a local, as in the Tolm's metering
    // The gain and mute are read from the fader at this moment, so the shown level follows the
    // controls even before a change has been sent.
    emit(this->*signal)(MultiChannel::shownOutputLevel(
        level, ui->post_meter_button_radioButton->isChecked(), fader->Gain(), fader->Button1()));
}

// ---- presets ----

bool Quivel_MainWindow::checkSnapshotInfo(QByteArray file)
{
    return frame->checkSnapshotInfo(file);
}

// Saves what the controls and the grid show, not the data model, so a change still waiting on its
// timer is included.
void Quivel_MainWindow::recvSnapshotData(QByteArray &out)
{
    TavroSnapshot::Writer xml(&out, TavroSnapshot::deviceInfo(plugin));
    xml.element(QStringLiteral("GDT"), QString::number(ui->display_timeout_spinBox->value()));
    // A checked box is written as 2, the value of Qt::Checked; applyPresetValue takes any nonzero
    // number as checked.
    xml.element(QStringLiteral("PANEL_LOCK"),
        QString::number(int(ui->panel_lock_checkBox->checkState())));
    for (int n = 1; n <= outputCount; ++n) {
        const VmDspGain *fader = outputGains.at(n - 1);
        xml.element(QStringLiteral("MUTE_%1").arg(n), QString::number(int(fader->Button1())));
        xml.element(QStringLiteral("INVERT_%1").arg(n), QString::number(int(fader->Button2())));
        xml.element(QStringLiteral("GAIN_%1").arg(n), QString::number(presetGainDb(fader->Gain())));
    }
    for (int n = 1; n <= outputCount; ++n) {
        // Column 11 in row 4 is written as FPGA_ROUTE_5 with the value 12. A row without a route
        // writes no element.
        const int c = routeModel->routedColumn(n - 1);
        if (c >= 0)
            xml.element(QStringLiteral("FPGA_ROUTE_%1").arg(n), QString::number(c + 1));
    }
    xml.finish();
}

// An accepted file is applied in two passes, first to the controls and then from them to the
// device. A refused one changes no control and is reported as failed at once.
void Quivel_MainWindow::sendSnapshotData(QByteArray file)
{
    if (!checkSnapshotInfo(file)) {
        TavroSnapshot::showRefusal(file);
        TavroSnapshot::LoadReport(plugin).finished(false);
    } else {
        awaitingVersion = true;
        // Keeps the user off the controls while the load runs; the VERSION acknowledgement hands
        // them back through syncParamLock.
        ui->plugin_frame->setEnabled(false);
        bool found = false;
        const QVector<TavroSnapshot::Element> elements = TavroSnapshot::readData(file, &found);
        for (const TavroSnapshot::Element &e : elements)
            applyPresetValue(e.first, e.second);
        // Without a data section there is nothing to send, but the VERSION below still brings the
        // load to its end.
        if (found)
            sendAllSettings();
    }
    // Queued after the settings, so its acknowledgement marks the end of the load. After a refusal
    // awaitingVersion is not set here, and the answer does not report success.
    queueCommand(QStringLiteral("VERSION\r"));
}

void Quivel_MainWindow::applyPresetValue(const QString &key, const QString &value)
{
    const std::optional<PresetSetting> s = presetSetting(key, value);
    // Unknown names and unreadable numbers are skipped, and the rest of the preset still loads.
    if (!s)
        return;
    // Null for the display timeout and the panel lock, whose output stays 0. The per-output cases
    // can use it unchecked, because presetSetting returns them only with an output in 1..32.
    VmDspGain *fader = s->output >= 1 ? outputGains.at(s->output - 1) : nullptr;
    switch (s->kind) {
    case PresetSetting::DisplayTimeout: {
        // Blocked so that the value is not sent now through the valueChanged slot; sendAllSettings
        // sends it after the whole file is read.
        const QSignalBlocker block(ui->display_timeout_spinBox);
        ui->display_timeout_spinBox->setValue(s->value);
        break;
    }
    case PresetSetting::PanelLock: {
        const QSignalBlocker block(ui->panel_lock_checkBox);
        ui->panel_lock_checkBox->setChecked(s->value != 0);
        break;
    }
    case PresetSetting::Mute: {
        // Keeps the output's timer from starting, since sendAllSettings will send this output
        // anyway.
        const QSignalBlocker block(fader);
        fader->setButton1(s->value != 0);
        break;
    }
    case PresetSetting::Invert: {
        const QSignalBlocker block(fader);
        fader->setButton2(s->value != 0);
        break;
    }
    case PresetSetting::Gain: {
        const QSignalBlocker block(fader);
        fader->setGain(s->value);
        break;
    }
    case PresetSetting::Route:
        // Changes the grid only; the command follows in sendAllSettings. A value of 0 becomes
        // column -1 and clears the row's route.
        routeModel->setRowRoute(s->output - 1, s->value - 1);
        break;
    }
}

// Reads the controls and the grid instead of the file, so a setting the preset lacks goes out with
// its present value.
void Quivel_MainWindow::sendAllSettings()
{
    frame->sendDisplayTimeout(ui->display_timeout_spinBox->value());
    frame->sendPanelLock();
    for (int n = 1; n <= outputCount; ++n) {
        sendOutputMute(n);
        sendOutputVolume(n);
        sendOutputPolarity(n);
        // Routes are queued without a comparison: the grid already shows the preset and the model
        // holds no per-output route entry to compare with. Rows without a route send nothing.
        const int c = routeModel->routedColumn(n - 1);
        if (c >= 0)
            queueCommand(QStringLiteral("SCPR %1 %2\r").arg(n).arg(c + 1));
    }
}
