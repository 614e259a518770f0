/*
 * Runs the amplifier's panel between the widgets, the key-value model and the controller. A device
 * reply goes to the controller, whose signals come back as redraws that copy model items into the
 * widgets with the widgets' signals blocked; a user's change goes the other way as a UiDataChanged
 * key and value. Reading the device is a state machine run with the frame disabled, and queryDone
 * keeps the lock state and the temperature poll out of it until it ends. Closing ends the
 * metering, switches Identify off and waits for the answer in a local event loop.
 */
#include "Zephan_MainWindow.h"

#include "ui_Zephan_MainWindow.h"

#include "ChannelStrip.h"
#include "ChannelsForm.h"
#include "DataItem.h"
#include "DerivedStateMachine.h"
#include "QueryRestart.h"
#include "KeyValueDataModel.h"
#include "PanelKit.h"
#include "VelmarSamplePlugin.h"
#include "ZephanController.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalBlocker>
#include <QTimer>

namespace {

constexpr int outputs = ZephanController::outputs;
constexpr int requeryMs = 1000;
constexpr int reloadMs = 1000;

void setupDial(VmDial *dial)
{
    dial->setTextColor(Qt::white);
    dial->setBaseColor(QColor(203, 203, 203));
    dial->setGaugeSize(7);
    dial->setMin(-103.0);
    dial->setMax(24.0);
    // The starting value is set under a blocker, so it raises no parametersChanged and is not
    // taken for a user's change.
    const QSignalBlocker block(dial);
    dial->setVal(0);
}

// Meters off: every output reads as no signal.
QByteArray silentMeters()
{
    return QByteArray(outputs, char(0xFE));
}

} // namespace

Zephan_MainWindow::Zephan_MainWindow(VelmarSamplePlugin *plugin)
    : QMainWindow(plugin)
    , ui(new Ui::Zephan_MainWindow)
    , plugin(plugin)
{
    ui->setupUi(this);
    setupDial(ui->hplimit_vmdial);
    setupDial(ui->master_volume_vmdial);
    // Needs the layout made by setupUi, and must come before the first update_gui, which writes
    // into the strip lists filled there.
    createChannelsForm();
    firstDeviceChange = true;

    model = new KeyValue::DataModel(plugin, this);
    controller = new ZephanController(plugin, model, this);
    // The items must exist before the first redraw or meter packet: update_query and
    // handleMetering look up TEMP1, TEMP2 and METERS and use the result directly.
    controller->createDataItems();
    // A loaded preset raises both model signals for each setting; both reach the device.
    connect(model, &BaseDataModel::DevDataChanged, controller, &ZephanController::onUiDataChanged);
    connect(controller, &ZephanController::updateGui, this, &Zephan_MainWindow::update_gui);
    connect(controller, &ZephanController::updateQueryOnly, this, &Zephan_MainWindow::update_query);
    connect(controller, &ZephanController::updateMeters, this, &Zephan_MainWindow::update_meters);
    connect(this, &Zephan_MainWindow::UiDataChanged, controller, &ZephanController::onUiDataChanged);
    // Queued, so the handler runs from the event loop, after the code that raised the signal has
    // returned.
    connect(plugin, &TavroPlugin::deviceChanged, this, &Zephan_MainWindow::handle_device_changed,
        Qt::QueuedConnection);
    connect(plugin, &TavroPlugin::updatePluginStatus, this, &Zephan_MainWindow::updatePluginStatus);
    // Counts only while closing: a request that timed out will bring no acknowledgement, so the
    // wait in closeEvent can end at once.
    connect(plugin, &TavroPlugin::sendVelmarAsciiMsgTimeout, this, [this] {
        if (closing)
            identifyOffFailed = true;
    });

    // Single shot: each poll has to be asked for again through schedulePoll, which stops the
    // polling by itself when no answer comes back.
    temperaturePoll.setSingleShot(true);
    temperaturePoll.setInterval(requeryMs);
    connect(&temperaturePoll, &QTimer::timeout, controller, &ZephanController::sendQueryCommand);

    ui->plugin_frame->setEnabled(false);
    updatePluginStatus(QStringLiteral("Device connected..."), false);
    update_gui();
    emit preMetering(false);
}

Zephan_MainWindow::~Zephan_MainWindow()
{
    delete ui;
}

// The lists get one entry per output, and the form is handed pointers to them, not copies.
// update_gui overwrites the entries in place and then emits dataChanged to tell the form to look
// again.
void Zephan_MainWindow::createChannelsForm()
{
    stripMutes.clear();
    stripVolumes.clear();
    for (int i = 0; i < outputs; ++i) {
        stripMutes.append(0);
        stripVolumes.append(0.0);
    }
    channelsForm = new ChannelsForm(outputs, &stripMutes, &stripVolumes, this);
    channelsForm->setStyleSheet(styleSheet());
    connect(this, &Zephan_MainWindow::meteringLevels, channelsForm, &ChannelsForm::onLevels);
    connect(channelsForm, &ChannelsForm::uiChanged, this, &Zephan_MainWindow::onUiChannelStripChange);
    connect(this, &Zephan_MainWindow::dataChanged, channelsForm, &ChannelsForm::onDataChanged);
    connect(this, &Zephan_MainWindow::preMetering, channelsForm, &ChannelsForm::preMetering);
    ui->channels_horizontalLayout->addWidget(channelsForm);
}

// The name passed in is ignored and the plug-in's own device name is used. During the close a
// refusal of the ID command ends the wait, as a timeout does.
void Zephan_MainWindow::receiveDeviceReply(QString dev_name, QByteArray bytes)
{
    Q_UNUSED(dev_name)
    if (closing && bytes.contains("NACK ID"))
        identifyOffFailed = true;
    controller->ReceiveData(plugin->deviceName(), bytes);
}

// ---- device, lock and query ----

void Zephan_MainWindow::handle_device_changed()
{
    // Also called on every resize, so it must bear repetition: the labels are simply written
    // again, and firstDeviceChange lets only the first call that finds a device start a read.
    taDevice *device = plugin->device();
    if (!device)
        return;
    ui->dev_model->setText(device->model());
    ui->dev_name->setText(plugin->deviceName());
    ui->dev_ip->setText(device->address().toString());
    ui->dev_mac->setText(device->macAddress());
    updateLockIndicators();
    if (firstDeviceChange) {
        firstDeviceChange = false;
        ui->plugin_frame->setEnabled(false);
        startQueryStateMachine();
    }
    // During a read the lock state is left alone, as applying it acts on the frame that must stay
    // disabled; handle_query_finished applies it afterwards.
    if (queryDone)
        updateParamLockState();
    metering.subscribe(plugin);
}

void Zephan_MainWindow::updateLockIndicators()
{
    PanelKit::updateLockIndicators({ ui->danteLock_image, ui->danteLock_image_label, ui->lockp_checkBox },
        plugin->device());
}

void Zephan_MainWindow::updateParamLockState()
{
    PanelKit::syncParamLock(plugin->device(), ui->lockp_checkBox, ui->plugin_frame);
}

void Zephan_MainWindow::startQueryStateMachine()
{
    // Cleared first, so that a temperature redraw during the read does not start the poll again.
    queryDone = false;
    // The read's own QUERY takes the poll's place; a poll due meanwhile would be answered in
    // the middle of the read.
    temperaturePoll.stop();
    auto *fresh = new Zephan::DerivedStateMachine(this);
    // Connected before the restart, so the new machine misses no step signal from the controller.
    connect(controller, &ZephanController::nextState, fresh, &PluginQueryStateMachine::nextState);
    restartQueryMachine(queryMachine, fresh, this, &Zephan_MainWindow::handleSmGetRequest, this,
        &Zephan_MainWindow::handle_query_finished, plugin->asciiTimer(), plugin->device());
}

void Zephan_MainWindow::handle_query_finished()
{
    queryDone = true;
    updateParamLockState();
    schedulePoll();
}

void Zephan_MainWindow::schedulePoll()
{
    // One timer, left running when already due: the end of a read and the redraw after its
    // QUERY both ask for the next poll, and only one goes, a second after the read.
    if (!temperaturePoll.isActive())
        temperaturePoll.start();
}

void Zephan_MainWindow::handleSmGetRequest(QString dev, QByteArray bytes)
{
    plugin->queueAsciiGet(dev, bytes);
}

// Serves the button, the end of a factory reset and the read after a preset. The frame stays
// disabled until handle_query_finished brings the lock state up to date.
void Zephan_MainWindow::on_refresh_pushButton_clicked()
{
    ui->plugin_frame->setEnabled(false);
    startQueryStateMachine();
}

void Zephan_MainWindow::on_factory_reset_pushButton_clicked()
{
    ui->plugin_frame->setEnabled(false);
    controller->sendFactoryReset();
}

// ---- user changes ----

void Zephan_MainWindow::onUiChannelStripChange(QPair<int, QPair<int, QVariant>> change)
{
    // Strips count from 0 and the device keys from 1: a change of strip 4 with Mute and value 1
    // goes out as OM5 = 1, and with Level as OV5. Other kinds of change are dropped.
    const int n = change.first + 1;
    if (change.second.first == ChannelStrip::Mute)
        emit UiDataChanged(QStringLiteral("OM%1").arg(n), change.second.second);
    else if (change.second.first == ChannelStrip::Level)
        emit UiDataChanged(QStringLiteral("OV%1").arg(n), change.second.second);
}

void Zephan_MainWindow::on_identify_checkBox_clicked(bool checked)
{
    PanelKit::sendIdentify(plugin, checked);
}

void Zephan_MainWindow::on_fan_enable_checkBox_clicked(bool checked)
{
    emit UiDataChanged(QStringLiteral("FAN"), checked ? 1 : 0);
}

void Zephan_MainWindow::on_hplimit_vmdial_parametersChanged()
{
    // The cast cuts the fraction toward zero, so a dial at -12.7 sends -12.
    emit UiDataChanged(QStringLiteral("HPLIMIT"), int(ui->hplimit_vmdial->Val()));
}

void Zephan_MainWindow::on_master_mute_pushButton_clicked(bool checked)
{
    emit UiDataChanged(QStringLiteral("OMM"), checked ? 1 : 0);
}

void Zephan_MainWindow::on_master_volume_vmdial_parametersChanged()
{
    emit UiDataChanged(QStringLiteral("OMV"), int(ui->master_volume_vmdial->Val()));
}

void Zephan_MainWindow::on_close_pushButton_clicked()
{
    emit plugin->pluginRequestClose();
}

// ---- redraws ----

void Zephan_MainWindow::update_gui()
{
    // The controller raises no signals while its items are drawn, so a redraw cannot set off
    // another one. Its slots still run.
    const QSignalBlocker blockController(controller);
    for (const QString &key : model->keys()) {
        const QVariant v = model->item(key)->value();
        if (key == QLatin1String("ID")) {
            const QSignalBlocker b(ui->identify_checkBox);
            ui->identify_checkBox->setChecked(v.toBool());
        } else if (key == QLatin1String("OMM")) {
            const QSignalBlocker b(ui->master_mute_pushButton);
            ui->master_mute_pushButton->setChecked(v.toBool());
        } else if (key == QLatin1String("OMV")) {
            const QSignalBlocker b(ui->master_volume_vmdial);
            ui->master_volume_vmdial->setVal(v.toDouble());
        } else if (key == QLatin1String("FAN")) {
            const QSignalBlocker b(ui->fan_enable_checkBox);
            ui->fan_enable_checkBox->setChecked(v.toBool());
        } else if (key == QLatin1String("HPLIMIT")) {
            const QSignalBlocker b(ui->hplimit_vmdial);
            ui->hplimit_vmdial->setVal(v.toDouble());
        } else if (key.startsWith(QLatin1String("OM")) || key.startsWith(QLatin1String("OV"))) {
            // The rest of the key must be a number from 1 to 16: OV5 goes to stripVolumes[4]. OMM
            // and OMV share these prefixes, which is why they are matched by name further up.
            bool ok = false;
            const int n = key.mid(2).toInt(&ok);
            if (!ok || n < 1 || n > outputs)
                continue;
            if (key.at(1) == QLatin1Char('M'))
                stripMutes[n - 1] = v.toBool() ? 1 : 0;
            else
                stripVolumes[n - 1] = v.toDouble();
        }
    }
    emit dataChanged();
}

void Zephan_MainWindow::update_query()
{
    {
        const QSignalBlocker blockController(controller);
        ui->temp_lineEdit->setText(QStringLiteral("%1°c / %2°c")
                                       .arg(model->item(QStringLiteral("TEMP1"))->value().toDouble(), 0, 'f', 1)
                                       .arg(model->item(QStringLiteral("TEMP2"))->value().toDouble(), 0, 'f', 1));
    }
    // The blocker's scope has closed by now. Outside a read, each redraw asks for the next QUERY,
    // whose answer brings the next redraw; that loop is the poll.
    if (queryDone)
        schedulePoll();
}

bool Zephan_MainWindow::metersOn() const
{
    return ui->meters_enable_pushButton->isChecked();
}

void Zephan_MainWindow::handleMetering(QString dev_name, QVector<quint8> first, QVector<quint8> second)
{
    Q_UNUSED(dev_name)
    Q_UNUSED(first)
    QByteArray levels;
    // The second list carries the levels shown. With the meters off the packet is replaced by the
    // no-signal bytes and the strips are told "pre" whatever the radio buttons say.
    if (metersOn()) {
        emit preMetering(ui->pre_meter_radioButton->isChecked());
        for (quint8 b : second)
            levels.append(char(b));
    } else {
        emit preMetering(true);
        levels = silentMeters();
    }
    model->item(QStringLiteral("METERS"))->setValue(levels);
    emit meteringLevels(levels);
}

// Makes the same choice as handleMetering, but with the levels already held in METERS, since no
// new packet came with the signal.
void Zephan_MainWindow::update_meters()
{
    DataItem *meters = model->item(QStringLiteral("METERS"));
    if (metersOn()) {
        emit preMetering(ui->pre_meter_radioButton->isChecked());
    } else {
        emit preMetering(true);
        meters->setValue(silentMeters());
    }
    emit meteringLevels(meters->value().toByteArray());
}

void Zephan_MainWindow::on_pre_meter_radioButton_clicked(bool checked)
{
    emit preMetering(checked);
}

void Zephan_MainWindow::on_post_meter_button_radioButton_clicked(bool checked)
{
    // The signal says whether the meters are pre, so the post button sends its state inverted:
    // checked gives false.
    emit preMetering(!checked);
}

void Zephan_MainWindow::updatePluginStatus(QString msg, bool highlight)
{
    PanelKit::updatePluginStatus(ui->statusbar, msg, highlight);
}

// ---- presets ----

bool Zephan_MainWindow::checkSnapshotData(QByteArray bytes)
{
    return model->checkSnapshotInfo(bytes);
}

void Zephan_MainWindow::snapshotData(QByteArray &out)
{
    model->saveSnapshot(out);
}

void Zephan_MainWindow::applySnapshotData(QByteArray bytes, bool suppressSync)
{
    ui->plugin_frame->setEnabled(false);
    model->loadSnapshot(bytes, suppressSync);
    // Loading sends the settings to the device; a second later everything is read back, so the
    // panel shows what the device took. With the window as context, the call is dropped if the
    // window is destroyed first.
    QTimer::singleShot(reloadMs, this, &Zephan_MainWindow::on_refresh_pushButton_clicked);
}

// ---- window events ----

void Zephan_MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    handle_device_changed();
}

// True while there is still an answer to wait for: the box is checked, the device is there, and
// neither a refusal nor a timeout was seen.
bool Zephan_MainWindow::identifyOffPending() const
{
    taDevice *device = plugin->device();
    return ui->identify_checkBox->isChecked() && device && device->isPresent() && !identifyOffFailed;
}

void Zephan_MainWindow::closeEvent(QCloseEvent *event)
{
    // A second close during the wait is accepted at once instead of starting another wait.
    if (closing) {
        event->accept();
        return;
    }
    // Set before the command goes out, because a refusal or timeout is noted only while this is
    // true.
    closing = true;
    // Ended, not only unsubscribed: a device change during the wait below must not subscribe
    // again once the host is about to unwire the plug-in.
    metering.end(plugin);
    if (ui->identify_checkBox->isChecked()) {
        emit plugin->logData(QStringLiteral("trying to unset the Identify..."));
        on_identify_checkBox_clicked(false);
        // Bounded: the acknowledgement clears the box, an absent device or a failed request
        // ends the wait early. User input waits; boxes opened meanwhile run their own loops.
        QPointer<Zephan_MainWindow> self(this);
        QElapsedTimer waited;
        waited.start();
        QEventLoop loop;
        QTimer tick;
        connect(&tick, &QTimer::timeout, &loop, [&] {
            if (!self || !identifyOffPending() || waited.elapsed() >= closeWaitMs)
                loop.quit();
        });
        // The conditions are looked at every 10 ms, for at most closeWaitMs, 5000 ms.
        tick.start(10);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // The window may have been destroyed inside the loop; then neither its members nor the
        // event may be touched.
        if (!self)
            return;
    }
    event->accept();
}
