/*
 * Carries data between the device and the strip form. Replies pass through parseReply into
 * dataModel, channelState, statusData and the mute mask, and dataChanged later tells the form that
 * channelState has new values. Strip edits come back through onUiAnalogInStripChange, which turns
 * each into a command line for the plug-in. Lock, identify, timeout, refresh and snapshot calls go
 * straight to frame, which must exist before those slots run because they use it unchecked.
 */
#include "Gorvik_MainWindow.h"

#include <QFrame>
#include <QLayout>
#include <QRadioButton>
#include <QResizeEvent>

#include "AnalogInGainForm.h"
#include "DerivedStateMachine.h"
#include "GorvikProtocol.h"
#include "MultiChannelFrame.h"
#include "PanelKit.h"
#include "TavroPlugin.h"
#include "ui_Gorvik_MainWindow.h"

using namespace Gorvik;

Gorvik_MainWindow::Gorvik_MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_Gorvik_MainWindow)
    , plugin(qobject_cast<TavroPlugin *>(parent))
{
    // The form gets the address of channelState while it is still empty; initChannelData later
    // assigns to the same object, so the pointer stays good.
    gainForm = new AnalogInGainForm(channelCount, &channelState, this);
    ui->setupUi(this);
    // Needs both steps above: it places gainForm in a layout that setupUi creates.
    initChannelData();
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
    // The factory decides the real type of the state machine, and queryMachine() relies on it
    // being DerivedStateMachine.
    frame = new MultiChannel::Frame(
        this, plugin, w, [](QObject *parent) { return new DerivedStateMachine(parent); });
    connect(gainForm, &AnalogInGainForm::uiChanged, this,
        &Gorvik_MainWindow::onUiAnalogInStripChange);
    connect(this, &Gorvik_MainWindow::dataChanged, gainForm, &AnalogInGainForm::onDataChanged);
    connect(this, &Gorvik_MainWindow::meteringLevels, gainForm, &AnalogInGainForm::onLevels);
    connect(this, &Gorvik_MainWindow::muteAll, gainForm, &AnalogInGainForm::muteAll);
    ui->post_meter_button_radioButton->setChecked(true);
    frame->disableUntilQueried();
}

Gorvik_MainWindow::~Gorvik_MainWindow()
{
    // Deleting the form by hand also takes it out of its parent's child list, so Qt does not
    // delete it twice. It goes while channelState, which it points to, is still alive.
    delete gainForm;
    delete ui;
}

void Gorvik_MainWindow::initChannelData()
{
    channelState = initialChannelState();
    ui->audio_config->layout()->addWidget(gainForm);
    ui->pre_post_meter_frame->hide();
}

DerivedStateMachine *Gorvik_MainWindow::queryMachine() const
{
    // The cast has no run-time check; it holds because the constructor's factory creates this
    // type. Change both together.
    return static_cast<DerivedStateMachine *>(frame->machine());
}

// ---- frame ----

void Gorvik_MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    handle_device_changed();
}

void Gorvik_MainWindow::handle_device_changed()
{
    frame->deviceChanged();
}

void Gorvik_MainWindow::startQueryStateMachine()
{
    frame->startQuery();
}

void Gorvik_MainWindow::handleSmGetRequest(QString dev_name, QByteArray bytes)
{
    frame->queueGet(dev_name, bytes);
}

void Gorvik_MainWindow::handle_query_finished()
{
    frame->queryFinished();
    // Reply handling emits no dataChanged itself, so the strips are told here, once the query is
    // over, that channelState was filled.
    emit dataChanged();
}

void Gorvik_MainWindow::syncParamLock()
{
    frame->syncParamLock();
}

void Gorvik_MainWindow::updatePluginStatus(QString msg, bool highlight)
{
    frame->showStatus(msg, highlight);
}

void Gorvik_MainWindow::on_refresh_pushButton_clicked()
{
    frame->refresh();
}

// The button leaves the metering alone; the window's close ends it (the frame).
void Gorvik_MainWindow::on_close_pushButton_clicked()
{
    PanelKit::closePanel(this, plugin, ui->identify_checkBox);
}

void Gorvik_MainWindow::on_identify_checkBox_clicked(bool checked)
{
    frame->sendIdentify(checked);
}

void Gorvik_MainWindow::on_lockp_checkBox_clicked(bool)
{
    // The argument is not needed: frame was given the check box in w.locks.
    frame->sendParamLock();
}

void Gorvik_MainWindow::on_panel_lock_checkBox_clicked(bool)
{
    frame->sendPanelLock();
}

void Gorvik_MainWindow::on_display_timeout_spinBox_valueChanged(int value)
{
    // Unlike clicked, valueChanged also fires when code sets the spin box, so a call here does not
    // prove a user's edit.
    frame->sendDisplayTimeout(value);
}

void Gorvik_MainWindow::on_pre_meter_radioButton_clicked(bool) { }

void Gorvik_MainWindow::on_post_meter_button_radioButton_clicked(bool) { }

// ---- replies ----

void Gorvik_MainWindow::recvVelmarAsciiMsg(QString, QByteArray reply)
{
    // parseReply updates the four state objects in place; the returned Reply holds only what is
    // left to do in the window.
    const Reply r = parseReply(reply, dataModel, channelState, statusData, pendingMuteAcks);
    if (r.muteAcksDone)
        ui->plugin_frame->setEnabled(true);
    frame->applyEffects(reply, r.effects);
}

// ---- channel controls ----

void Gorvik_MainWindow::onUiAnalogInStripChange(QPair<int, QPair<int, QVariant>> message)
{
    bool gainShown = false;
    // The message nests as strip index, then control key, then value: (4, (0, v)) is key 0 of the
    // fifth strip.
    const QByteArray line = stripCommand(
        message.first, message.second.first, message.second.second, channelState, &gainShown);
    // The sent gain may differ from the one the user chose, for example 30 for 31, so the strips
    // must redraw from channelState.
    if (gainShown)
        emit dataChanged();
    // The line is empty for an index or key out of range, and plugin is null when the parent was
    // not a TavroPlugin. In the latter case channelState has still been updated.
    if (!line.isEmpty() && plugin)
        plugin->queueAsciiSet(plugin->deviceName(), line, false);
}

// Locks the controls, queues one command for the whole unit and switches the strips at once. The
// controls come back in recvVelmarAsciiMsg, when parseReply reports that no mute answer is still
// due.
void Gorvik_MainWindow::setAllMutes(bool on)
{
    pendingMuteAcks = 0xFFFF;
    ui->plugin_frame->setEnabled(false);
    frame->queueSet(on ? QStringLiteral("SIM 0 0xFFFF\r") : QStringLiteral("SIM 0 0\r"));
    emit muteAll(on);
}

void Gorvik_MainWindow::on_mute_all_pushButton_clicked(bool)
{
    setAllMutes(true);
}

void Gorvik_MainWindow::on_unmute_all_pushButton_clicked(bool)
{
    setAllMutes(false);
}

// ---- showing the device state ----

void Gorvik_MainWindow::update_gui()
{
    if (dataModel.identify.changed) {
        // setChecked emits toggled but not clicked, so showing the device's value does not send an
        // identify command back.
        dataModel.identify.changed = false;
        ui->identify_checkBox->setChecked(dataModel.identify.value != 0);
    }
}

// ---- metering ----

void Gorvik_MainWindow::handleMetering(QString, QVector<quint8> inputs, QVector<quint8>)
{
    // Builds one byte per input code in the order received, so a byte's position is the strip's;
    // output codes are not used.
    QByteArray levels;
    for (quint8 code : inputs)
        levels.append(meterByte(code));
    emit meteringLevels(levels);
}

// ---- presets ----

bool Gorvik_MainWindow::checkSnapshotInfo(QByteArray file)
{
    return frame->checkSnapshotInfo(file);
}

void Gorvik_MainWindow::recvSnapshotData(QByteArray &out)
{
    // Only the buffer is handed over, here and when loading, so channelState takes no part in a
    // snapshot.
    frame->writeHeaderOnlySnapshot(out);
}

void Gorvik_MainWindow::sendSnapshotData(QByteArray file)
{
    frame->loadHeaderOnlySnapshot(file);
}
