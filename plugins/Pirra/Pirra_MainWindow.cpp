/*
 * Runs the device panel: it builds the form, keeps it in step with a key/value model, and relays
 * traffic for a second panel embedded in a tab. User edits leave as UiDataChanged to the
 * controller; device replies enter through receiveDeviceReply, and the controller's updateGui and
 * updateMeters signals trigger the redraws. The first device change, a refresh or a loaded preset
 * starts a query, with the plugin frame disabled beforehand. When the query ends, the lock state
 * is applied and level polling begins. The embedded panel depends on the AMM item and is closed
 * before each refresh.
 */
#include "Pirra_MainWindow.h"
#include "WindowCentring.h"

#include "ui_Pirra_MainWindow.h"

#include "DataItem.h"
#include "DerivedStateMachine.h"
#include "QueryRestart.h"
#include "KeyValueDataModel.h"
#include "PanelKit.h"
#include "PirraController.h"
#include "VelmarSamplePlugin.h"
#include "VelmarSamplePluginFactory.h"

#include <QMessageBox>
#include <QSignalBlocker>

namespace {

// Wait between loading a preset and querying the device again.
constexpr int reloadMs = 1000;
// Wait between sending DEFAULTS and asking the host to close the panel.
constexpr int resetCloseMs = 1000;
constexpr int closeWaitMs = 500;

// Serial panels that may be embedded for a unit on the gateway.
const QStringList &gatewayModels()
{
    // Compared with the first model id of a factory only; other ids it may list are not looked at.
    static const QStringList models { "Lark", "Saffin", "Vesk" };
    return models;
}

} // namespace

// The order matters: the form comes first because everything below touches its widgets, the dials
// get their ranges while UiDataChanged has no receiver yet, and the items are created before the
// closing update_gui draws them.
Pirra_MainWindow::Pirra_MainWindow(VelmarSamplePlugin *plugin)
    : QMainWindow(plugin)
    , ui(new Ui::Pirra_MainWindow)
    , plugin(plugin)
{
    ui->setupUi(this);
    ui->meters_enable_pushButton->hide();
    ui->dev_img_widget_pelko->hide();
    firstDeviceChange = true;
    queryDone = false;

    for (VmDial *dial : { ui->preamp_gain_1_vmdial, ui->preamp_gain_2_vmdial, ui->mic_line_1_tx_1_vmdial,
             ui->mic_line_1_tx_2_vmdial, ui->mic_line_2_tx_1_vmdial, ui->mic_line_2_tx_2_vmdial,
             ui->pelko_in_tx_1_vmdial, ui->pelko_in_tx_2_vmdial }) {
        dial->setTextColor(QColor(255, 255, 255));
        dial->setBaseColor(QColor(200, 200, 200, 255));
        dial->setGaugeSize(8);
    }
    for (VmDial *dial : { ui->preamp_gain_1_vmdial, ui->preamp_gain_2_vmdial }) {
        // Setting the range and value would otherwise run the parametersChanged slot as if the
        // user had turned the dial.
        const QSignalBlocker block(dial);
        dial->setMin(-8);
        dial->setMax(34);
        dial->setVal(0);
    }
    const VmDial *mixer[] = { ui->mic_line_1_tx_1_vmdial, ui->mic_line_1_tx_2_vmdial, ui->mic_line_2_tx_1_vmdial,
        ui->mic_line_2_tx_2_vmdial, ui->pelko_in_tx_1_vmdial, ui->pelko_in_tx_2_vmdial };
    for (int i = 0; i < 6; ++i) {
        auto *dial = const_cast<VmDial *>(mixer[i]);
        const QSignalBlocker block(dial);
        dial->setMin(-100);
        dial->setMax(0);
        dial->setVal(i == 0 || i == 3 ? 0 : -100);
    }
    ui->mic_line_1_tx_2_vmdial->setProperty("stepsize", 1);
    for (VmLED *led : { ui->audio_in_1_vmled, ui->audio_in_2_vmled, ui->pelko_in_vmled, ui->pelko_out_vmled }) {
        led->setDiameter(3);
        led->setColor(QColor(0, 255, 0));
    }

    model = new KeyValue::DataModel(plugin, this);
    controller = new PirraController(plugin, model, this);
    controller->createDataItems();
    connect(controller, &PirraController::updateGui, this, &Pirra_MainWindow::update_gui);
    connect(controller, &PirraController::updateMeters, this, &Pirra_MainWindow::update_meters);
    connect(this, &Pirra_MainWindow::UiDataChanged, controller, &PirraController::onUiDataChanged);
    // Queued, so the handler runs from the event loop after the code that emitted deviceChanged
    // has returned, not in the middle of it.
    connect(plugin, &TavroPlugin::deviceChanged, this, &Pirra_MainWindow::handle_device_changed, Qt::QueuedConnection);
    connect(plugin, &TavroPlugin::updatePluginStatus, this, &Pirra_MainWindow::updatePluginStatus);
    connect(plugin, &TavroPlugin::openChildPlugin, this, &Pirra_MainWindow::handleOpenChildPlugin, Qt::QueuedConnection);

    // Single shot: queryAudioLevels sends the request and arms the timer again, which keeps the
    // polling going.
    levelPoll.setSingleShot(true);
    levelPoll.setInterval(levelPollMs);
    connect(&levelPoll, &QTimer::timeout, this, &Pirra_MainWindow::queryAudioLevels);

    // The host's style sheet replaces the form's; toggled buttons keep their orange.
    ui->plugin_frame->setStyleSheet(
        QStringLiteral("QPushButton:checked { color: black; background-color: %1; }")
            .arg(QLatin1String(PanelKit::highlightGradient)));
    // Stays disabled until a query has finished and updateParamLockState hands the frame to the
    // lock logic.
    ui->plugin_frame->setEnabled(false);
    updatePluginStatus(QStringLiteral("Device connected..."), false);
    update_gui();
}

Pirra_MainWindow::~Pirra_MainWindow()
{
    // Must come before the form is deleted, because closing the embedded panel still uses the
    // tab's layout and placeholder.
    closeChildPlugin();
    delete ui;
}

// ---- replies and the gateway relay ----

void Pirra_MainWindow::receiveDeviceReply(QString dev_name, QByteArray bytes)
{
    Q_UNUSED(dev_name)
    if (bytes.contains("ACK APD")) {
        const QList<QByteArray> f = bytes.split(' ');
        // "ACK APD 1\r" splits into three fields and the trimmed third reads 1, so a gateway unit
        // is present. With no panel embedded yet, the device gets APM PELKO and the unit is asked
        // for its model. Any other number, or a panel already open, sends nothing.
        if (f.size() > 2 && f[2].trimmed().toInt() == 1 && !child) {
            controller->sendUdpMessageNoDev(QByteArrayLiteral("APM PELKO\r"));
            handleSendPelkoMessage(QByteArrayLiteral("MODEL\r"));
        }
        return;
    }
    // Only acknowledges the relay command itself, so it goes no further and is not parsed as an
    // item.
    if (bytes.contains("ACK PELKO"))
        return;
    controller->ReceiveData(plugin->deviceName(), bytes);
}

// Wraps a serial message for the gateway as PELKO, its length in bytes, the text and a carriage
// return. "MODEL\r" has 6 bytes, so "PELKO 6 MODEL\r\r" goes out: the first return belongs to the
// message, the second ends the command.
void Pirra_MainWindow::handleSendPelkoMessage(QByteArray message)
{
    const QString text = QString::fromUtf8(message);
    controller->sendUdpMessageNoDev(QStringLiteral("PELKO %1 %2\r").arg(message.size()).arg(text).toUtf8());
}

// Embeds one panel at a time; while a child exists, further requests are ignored until
// closeChildPlugin has run. The placeholder is hidden first and shown again if the factory yields
// no panel.
void Pirra_MainWindow::handleOpenChildPlugin(TavroPluginFactory *factory)
{
    // The gateway names the model; only a serial panel is embedded.
    if (!factory || child || factory->modelIds().isEmpty() || !gatewayModels().contains(factory->modelIds().first()))
        return;
    ui->pelko_disabled_widget->hide();
    child = factory->createPlugin(this);
    if (!child) {
        ui->pelko_disabled_widget->show();
        return;
    }
    child->setDevices(plugin->devices());
    // Both relay directions are connected before setPelkoConnection is emitted below, so whatever
    // the panel sends in response already has a route to the device.
    connect(child, &TavroPlugin::sendPelkoMessage, this, &Pirra_MainWindow::handleSendPelkoMessage, Qt::QueuedConnection);
    connect(controller, &PirraController::recvPelkoMessage, child, &TavroPlugin::recvPelkoMessage, Qt::QueuedConnection);
    if (QWidget *w = child->mainWindow()) {
        ui->pelko_tab->layout()->addWidget(w);
        w->setVisible(true);
        emit child->setPelkoConnection();
    }
    ui->dev_img_widget_pelko->show();
    ui->dev_image_pelko->setStyleSheet(QStringLiteral("image: url(%1);").arg(factory->productPicture()));
}

// Undoes handleOpenChildPlugin and restores the placeholder. It may be called at any time:
// update_gui does so on each redraw with AMM off, and without a child it returns at once.
void Pirra_MainWindow::closeChildPlugin()
{
    if (!child)
        return;
    disconnect(child, &TavroPlugin::sendPelkoMessage, this, &Pirra_MainWindow::handleSendPelkoMessage);
    disconnect(controller, &PirraController::recvPelkoMessage, child, &TavroPlugin::recvPelkoMessage);
    // Taken out of the layout while the child still exists, since the child is what hands over the
    // widget pointer.
    if (QWidget *w = child->mainWindow())
        ui->pelko_tab->layout()->removeWidget(w);
    ui->dev_img_widget_pelko->hide();
    ui->dev_image_pelko->setStyleSheet(QString());
    delete child.data();
    child = nullptr;
    ui->pelko_disabled_widget->show();
}

// ---- device, lock and query ----

void Pirra_MainWindow::handle_device_changed()
{
    taDevice *device = plugin->device();
    // Without a device firstDeviceChange stays true, so the first query waits until there is one.
    if (!device)
        return;
    ui->dev_model->setText(device->model());
    ui->dev_name->setText(plugin->deviceName());
    ui->dev_ip->setText(device->address().toString());
    ui->dev_mac->setText(device->macAddress());
    updateLockIndicators();
    // Only the first call with a device starts a query. Later calls, including those from
    // resizeEvent, refresh the labels and leave the frame alone until queryDone is set, so a
    // resize cannot apply the lock state halfway through a query.
    if (firstDeviceChange) {
        firstDeviceChange = false;
        ui->plugin_frame->setEnabled(false);
        closeChildPlugin();
        startQueryStateMachine();
    } else if (queryDone) {
        updateParamLockState();
    }
}

void Pirra_MainWindow::updateLockIndicators()
{
    PanelKit::updateLockIndicators({ ui->danteLock_image, ui->danteLock_image_label, ui->lockp_checkBox },
        plugin->device());
}

void Pirra_MainWindow::updateParamLockState()
{
    PanelKit::syncParamLock(plugin->device(), ui->lockp_checkBox, ui->plugin_frame);
}

// Each run gets a new machine, whose steps are driven by the controller's nextState signal.
// queryDone is cleared first, so a device change during the run does not touch the parameter lock.
void Pirra_MainWindow::startQueryStateMachine()
{
    queryDone = false;
    auto *fresh = new Pirra::DerivedStateMachine(this);
    connect(controller, &PirraController::nextState, fresh, &PluginQueryStateMachine::nextState);
    restartQueryMachine(queryMachine, fresh, this, &Pirra_MainWindow::handleSmGetRequest, this,
        &Pirra_MainWindow::handle_query_finished, plugin->asciiTimer(), plugin->device());
}

void Pirra_MainWindow::handle_query_finished()
{
    queryDone = true;
    updateParamLockState();
    queryAudioLevels();
}

// Requests levels and arms the next request, so one call from handle_query_finished is enough to
// keep polling every levelPollMs.
void Pirra_MainWindow::queryAudioLevels()
{
    controller->sendUdpMessageNoDev(QByteArrayLiteral("MC 100\r"));
    // One poll per window: a repeated query restarts it.
    levelPoll.start();
}

// Query requests go through the plugin's queue, unlike the direct sends elsewhere in this class.
void Pirra_MainWindow::handleSmGetRequest(QString dev, QByteArray bytes)
{
    plugin->queueAsciiGet(dev, bytes);
}

// Repeats what the first device change does. The embedded panel is closed here and can return once
// a redraw finds AMM on and the gateway answers APD again.
void Pirra_MainWindow::on_refresh_pushButton_clicked()
{
    ui->plugin_frame->setEnabled(false);
    closeChildPlugin();
    startQueryStateMachine();
}

void Pirra_MainWindow::request_close()
{
    emit plugin->pluginRequestClose();
}

void Pirra_MainWindow::on_close_pushButton_clicked()
{
    PanelKit::closePanel(this, plugin, ui->identify_checkBox, nullptr, closeWaitMs);
}

void Pirra_MainWindow::on_identify_checkBox_clicked(bool checked)
{
    PanelKit::sendIdentify(plugin, checked);
}

void Pirra_MainWindow::on_factory_reset_pushButton_clicked()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Device Factory Reset Warning"),
        QStringLiteral("Continuing with this operation will initiate a factory\nreset of the device.\n\nDo you wish to proceed?\n"),
        QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    TavroWindows::centreOnWindow(&box, window());
    // Cancel, or closing the box, leaves before any flag is cleared or command sent.
    if (box.exec() != QMessageBox::Ok)
        return;
    plugin->setSettingsChanged(false);
    plugin->setUnappliedChanges(false);
    controller->sendUdpMessageNoDev(QByteArrayLiteral("DEFAULTS\r"));
    // The timer is tied to this window, so nothing fires if the window is destroyed within the
    // delay.
    QTimer::singleShot(resetCloseMs, this, &Pirra_MainWindow::request_close);
}

// ---- user changes ----

void Pirra_MainWindow::on_preamp_gain_1_vmdial_parametersChanged()
{
    // The conversion to int drops any fraction toward zero: 12.7 is sent as 12.
    emit UiDataChanged(QStringLiteral("IG1"), int(ui->preamp_gain_1_vmdial->Val()));
}

void Pirra_MainWindow::on_preamp_gain_2_vmdial_parametersChanged()
{
    emit UiDataChanged(QStringLiteral("IG2"), int(ui->preamp_gain_2_vmdial->Val()));
}

// Address and port travel together under the address key, separated by a space, although
// update_gui shows them from two items, CA and CP. The two apply handlers below do the same with
// AA and MA.
void Pirra_MainWindow::on_multicast_control_apply_pushButton_clicked()
{
    emit UiDataChanged(QStringLiteral("CA"),
        QStringLiteral("%1 %2").arg(ui->multicast_control_ip_lineEdit->text(), ui->multicast_control_port_lineEdit->text()));
}

void Pirra_MainWindow::on_multicast_pelko_response_apply_pushButton_clicked()
{
    emit UiDataChanged(QStringLiteral("AA"), QStringLiteral("%1 %2").arg(ui->multicast_pelko_response_ip_lineEdit->text(),
                                                 ui->multicast_pelko_response_port_lineEdit->text()));
}

void Pirra_MainWindow::on_multicast_metering_apply_pushButton_clicked()
{
    emit UiDataChanged(QStringLiteral("MA"),
        QStringLiteral("%1 %2").arg(ui->multicast_metering_ip_lineEdit->text(), ui->multicast_metering_port_lineEdit->text()));
}

// Gives the six crosspoints as two-digit hex bytes in two's complement, separated by spaces. A
// dial at -100 becomes 0x9C and is written "9c"; 0 becomes "00". The dial order must match the one
// update_gui uses to read MIX back.
QString Pirra_MainWindow::mixerString() const
{
    QStringList fields;
    for (const VmDial *dial : { ui->mic_line_1_tx_1_vmdial, ui->mic_line_1_tx_2_vmdial, ui->mic_line_2_tx_1_vmdial,
             ui->mic_line_2_tx_2_vmdial, ui->pelko_in_tx_1_vmdial, ui->pelko_in_tx_2_vmdial })
        fields << QStringLiteral("%1").arg(int(dial->Val()) & 0xFF, 2, 16, QLatin1Char('0'));
    return fields.join(QLatin1Char(' '));
}

// ---- redraws ----

void Pirra_MainWindow::update_gui()
{
    // While the redraw runs, the controller emits nothing, so it cannot trigger another redraw or
    // advance the query from inside this loop.
    const QSignalBlocker blockController(controller);
    const auto on = [](QAbstractButton *b, const QVariant &v) {
        const QSignalBlocker block(b);
        b->setChecked(v.toBool());
    };
    const auto text = [](QLineEdit *e, const QVariant &v) {
        const QSignalBlocker block(e);
        e->setText(v.toString());
    };
    // Any widget listed under numbers that is not a QSpinBox is cast to VmDial unchecked, so only
    // these two types may be added there.
    const auto number = [](QWidget *w, const QVariant &v) {
        const QSignalBlocker block(w);
        if (auto *spin = qobject_cast<QSpinBox *>(w))
            spin->setValue(v.toInt());
        else
            static_cast<VmDial *>(w)->setVal(v.toDouble());
    };
    const QMap<QString, QAbstractButton *> switches { { "ID", ui->identify_checkBox },
        { "PP1", ui->phantom_power_1_pushButton }, { "PP2", ui->phantom_power_2_pushButton },
        { "IM1", ui->mute_1_pushButton }, { "IM2", ui->mute_2_pushButton }, { "IM3", ui->mute_pelko_in_pushButton },
        { "OM1", ui->mute_pelko_out_pushButton }, { "CMM", ui->en_multicast_control_checkBox },
        { "LED", ui->en_status_leds_checkBox } };
    const QMap<QString, QLineEdit *> edits { { "CA", ui->multicast_control_ip_lineEdit },
        { "CP", ui->multicast_control_port_lineEdit }, { "AA", ui->multicast_pelko_response_ip_lineEdit },
        { "AP", ui->multicast_pelko_response_port_lineEdit }, { "MA", ui->multicast_metering_ip_lineEdit },
        { "MP", ui->multicast_metering_port_lineEdit } };
    const QMap<QString, QWidget *> numbers { { "IG1", ui->preamp_gain_1_vmdial }, { "IG2", ui->preamp_gain_2_vmdial },
        { "AMT", ui->inactivity_timeout_spinBox }, { "LPT", ui->idle_timeout_spinBox } };

    // Keys that match no widget and no special case below, such as the meter items, are passed
    // over.
    for (const QString &key : model->keys()) {
        const QVariant v = model->item(key)->value();
        if (switches.contains(key)) {
            on(switches.value(key), v);
        } else if (edits.contains(key)) {
            text(edits.value(key), v);
        } else if (numbers.contains(key)) {
            number(numbers.value(key), v);
        } else if (key == QLatin1String("AMM")) {
            // With AMM on, each redraw asks for the gateway state; the answer comes back through
            // receiveDeviceReply, which opens the way to the embedded panel.
            on(ui->en_multicast_pelko_response_checkBox, v);
            if (v.toBool())
                controller->sendUdpMessageNoDev(QByteArrayLiteral("APD\r"));
            else
                closeChildPlugin();
        } else if (key == QLatin1String("MIX")) {
            const QStringList f = v.toString().split(QLatin1Char(' '));
            // A value with fewer than six fields leaves all the dials as they were; extra fields
            // are ignored.
            if (f.size() < 6)
                continue;
            VmDial *dials[] = { ui->mic_line_1_tx_1_vmdial, ui->mic_line_1_tx_2_vmdial, ui->mic_line_2_tx_1_vmdial,
                ui->mic_line_2_tx_2_vmdial, ui->pelko_in_tx_1_vmdial, ui->pelko_in_tx_2_vmdial };
            for (int i = 0; i < 6; ++i) {
                const QSignalBlocker block(dials[i]);
                // Reverses mixerString: "9c" parses to 156, which as a signed byte is -100.
                dials[i]->onVal(int(qint8(f[i].toUInt(nullptr, 16) & 0xFF)));
            }
        }
    }
}

void Pirra_MainWindow::update_meters()
{
    // Reduces the item to one byte, so a stored -1 arrives as 255 and turns the LED off.
    const auto level = [this](const char *key) { return uchar(model->item(QString::fromLatin1(key))->value().toInt() & 0xFF); };
    helper_meter_led(ui->pelko_out_vmled, level("METER_RX1"));
    helper_meter_led(ui->audio_in_1_vmled, level("METER_TX1"));
    helper_meter_led(ui->audio_in_2_vmled, level("METER_TX2"));
    helper_meter_led(ui->pelko_in_vmled, level("METER_TX3"));
}

// 0 lights the LED red, 1 lights it green, and 253 or 255 switches it off. Any other value keeps
// the previous state.
void Pirra_MainWindow::helper_meter_led(VmLED *led, uchar value)
{
    if (value == 0 || value == 1) {
        led->setColor(QColor(value == 0 ? "red" : "green"));
        led->setState(true);
    } else if (value == 253 || value == 255) {
        led->setState(false);
    }
}

void Pirra_MainWindow::updatePluginStatus(QString msg, bool highlight)
{
    PanelKit::updatePluginStatus(ui->statusbar, msg, highlight);
}

// ---- presets ----

bool Pirra_MainWindow::checkSnapshotData(QByteArray bytes)
{
    return model->checkSnapshotInfo(bytes);
}

void Pirra_MainWindow::snapshotData(QByteArray &out)
{
    model->saveSnapshot(out);
}

// Loads the preset into the model, then reads everything back with a full refresh after reloadMs.
// The frame is disabled at once so the user cannot edit in between.
void Pirra_MainWindow::applySnapshotData(QByteArray bytes, bool suppressSync)
{
    ui->plugin_frame->setEnabled(false);
    model->loadSnapshot(bytes, suppressSync);
    QTimer::singleShot(reloadMs, this, &Pirra_MainWindow::on_refresh_pushButton_clicked);
}

void Pirra_MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Can also start the first query, if a device is already set when the window is first sized.
    handle_device_changed();
}
