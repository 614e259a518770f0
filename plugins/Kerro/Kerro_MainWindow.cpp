/*
 * Runs the settings window of a paging station. When a device is bound, a query machine asks for
 * the settings, recvVelmarAsciiMsg stores the binary answers in the model, and update_gui shows
 * them once the query has finished. Edits go the other way: a slot has the model build and record
 * a message, then sends it. The model's records are the shared state, above all the status word,
 * which the button slots change a few bits at a time. Control events arrive by UDP or as device
 * replies and light the painted buttons. Presets are read from and written to the widgets.
 */
#include "Kerro_MainWindow.h"

#include "ui_Kerro_MainWindow.h"

#include "DanteDevice.h"
#include "DerivedStateMachine.h"
#include "QueryRestart.h"
#include "QueryStep.h"
#include "KerroLink.h"
#include "LoadReport.h"
#include "PanelKit.h"
#include "PluginSnapshot.h"
#include "SnapshotFile.h"
#include "VelmarSamplePlugin.h"
#include "taDevices.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QSignalBlocker>
#include <QTimer>
#include <QUdpSocket>

using namespace Kerro;

namespace {

// Goes into the device information at the head of a saved preset.
const char *const fileVersion = "1.0";
// Only this model has its push-to-talk colour set from the status word in update_gui.
const char *const serrelModel = "Serrel Paging Station";

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// setupUi also connects the on_<widget>_<signal> slots by object name, so renaming a widget in the
// form cuts its slot off without a compile error. The device change is queued and is handled from
// the event loop, after the code that emitted it has returned.
Kerro_MainWindow::Kerro_MainWindow(VelmarSamplePlugin *plugin)
    : QMainWindow(plugin)
    , ui(new Ui::Kerro_MainWindow)
    , plugin(plugin)
{
    ui->setupUi(this);
    initControls();
    firstDeviceChange = true;
    queryDone = false;
    connect(plugin, &TavroPlugin::deviceChanged, this, &Kerro_MainWindow::handle_device_changed,
        Qt::QueuedConnection);
    connect(plugin, &TavroPlugin::updatePluginStatus, this, &Kerro_MainWindow::updatePluginStatus);
    ui->plugin_frame->setEnabled(false);
    updatePluginStatus(QStringLiteral("Device connected..."), false);
}

// The multicast socket has no parent, so it is freed only by its close function.
Kerro_MainWindow::~Kerro_MainWindow()
{
    closeUnicastListener();
    closeMulticastListener();
    delete ui;
}

void Kerro_MainWindow::initControls()
{
    QPushButton *const painted[] = { ui->zone_1_pushButton, ui->zone_2_pushButton,
        ui->zone_3_pushButton, ui->zone_4_pushButton, ui->ptt_pushButton, ui->zone_ready_led,
        ui->zone_busy_led };
    for (QPushButton *b : painted)
        b->setAttribute(Qt::WA_MouseTracking);
    ui->zone_1_pushButton->loadPixmaps(QStringLiteral(":/images/Zone_Buttons/1/"));
    ui->zone_2_pushButton->loadPixmaps(QStringLiteral(":/images/Zone_Buttons/2/"));
    ui->zone_3_pushButton->loadPixmaps(QStringLiteral(":/images/Zone_Buttons/3/"));
    ui->zone_4_pushButton->loadPixmaps(QStringLiteral(":/images/Zone_Buttons/4/"));
    ui->ptt_pushButton->loadPixmaps(QStringLiteral(":/images/Zone_Buttons/ptt/"));
    ui->zone_ready_led->loadPixmaps(QStringLiteral(":/images/"));
    ui->zone_busy_led->loadPixmaps(QStringLiteral(":/images/"));
    ui->meters_enable_pushButton->setChecked(false);
    ui->meters_enable_pushButton->hide();
    // Paging mode starts hidden; handle_device_changed shows it when the device's version is at
    // least 1.4.
    ui->paging_mode_label->hide();
    ui->paging_mode_comboBox->hide();
}

// Looks the device name up at each send and does not wait for an answer, so the model already
// holds a new value before the station has confirmed it.
void Kerro_MainWindow::send(const QByteArray &message)
{
    plugin->sendAsciiNoWait(plugin->deviceName(), message);
}

// The same test decides what is shown, what is saved in a preset and what is taken from one.
// Security settings need 1.1, paging mode 1.4.
bool Kerro_MainWindow::mcuAtLeast(const char *version) const
{
    return DerivedStateMachine::mcuAtLeast(plugin->device(), QString::fromLatin1(version));
}

// ---- device binding ----

void Kerro_MainWindow::handle_device_changed()
{
    // Runs on every device change and also on every resize, so it has to bear being repeated. The
    // first run with a device starts the query; later runs only bring the parameter lock up to
    // date, and not while a query is still going on.
    taDevice *device = plugin->device();
    if (!device)
        return;
    if (!mcuAtLeast("1.1"))
        ui->security_groupBox->hide();
    if (mcuAtLeast("1.4")) {
        ui->paging_mode_label->show();
        ui->paging_mode_comboBox->show();
    }
    ui->dev_model->setText(device->model());
    ui->dev_name->setText(plugin->deviceName());
    ui->dev_ip->setText(device->address().toString());
    ui->dev_mac->setText(device->macAddress());
    updateLockIndicators();
    if (firstDeviceChange) {
        // Cleared before the query starts, so a resize in the meantime does not start a second
        // one.
        firstDeviceChange = false;
        ui->plugin_frame->setEnabled(false);
        startQueryStateMachine();
    } else if (queryDone) {
        syncParamLock();
    }
    ui->ptt_pushButton->setDevice(device);
    DanteDevice *dante = PanelKit::danteRecord(device);
    // With command transport 1, control events come in as replies on the device connection (the
    // Other case in recvVelmarAsciiMsg), and the fields for a server address are hidden.
    if (dante && dante->commandTransport() == 1) {
        for (QWidget *w : QList<QWidget *> { ui->control_server_label, ui->control_server_ip_label,
                 ui->control_server_ip_lineEdit, ui->control_server_port_label,
                 ui->control_server_port_lineEdit, ui->control_server_apply_pushButton })
            w->hide();
    }
}

void Kerro_MainWindow::updateLockIndicators()
{
    PanelKit::updateLockIndicators(
        { ui->danteLock_image, ui->danteLock_image_label, ui->lockp_checkBox }, plugin->device());
}

void Kerro_MainWindow::syncParamLock()
{
    if (plugin->device())
        PanelKit::syncParamLock(plugin->device(), ui->lockp_checkBox, ui->plugin_frame);
}

// A resize can come before a device is bound; handle_device_changed then returns at once.
void Kerro_MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    handle_device_changed();
}

void Kerro_MainWindow::updatePluginStatus(QString msg, bool hightlight)
{
    PanelKit::updatePluginStatus(ui->statusbar, msg, hightlight);
}

// ---- query ----

void Kerro_MainWindow::startQueryStateMachine()
{
    // Holds back the lock update in handle_device_changed until handle_query_finished sets the
    // flag again.
    queryDone = false;
    // The machine works on this window's model, the same one that recvVelmarAsciiMsg fills with
    // the answers.
    restartQueryMachine(queryMachine, new DerivedStateMachine(&model, this), this, &Kerro_MainWindow::handleSmGetRequest,
        this, &Kerro_MainWindow::handle_query_finished, plugin->asciiTimer(), plugin->device());
}

void Kerro_MainWindow::handleSmGetRequest(QString dev_name, QByteArray bytes)
{
    plugin->queueAsciiGet(dev_name, bytes);
}

// From here on a device change updates the lock by itself. The widgets are filled only now, when
// the query is over, not after each answer.
void Kerro_MainWindow::handle_query_finished()
{
    queryDone = true;
    syncParamLock();
    update_gui();
}

// Also called for a Reload reply, because the shown values may be out of date once the device has
// loaded other settings. The frame is disabled so that no edit is sent while the records are being
// refilled.
void Kerro_MainWindow::on_refresh_pushButton_clicked()
{
    ui->plugin_frame->setEnabled(false);
    startQueryStateMachine();
}

// Sorts replies by kind. Binary and QUERY answers move the query on, a lock answer updates the
// device, and a reload starts a new query.
void Kerro_MainWindow::recvVelmarAsciiMsg(QString dev_name, QByteArray bytes)
{
    Q_UNUSED(dev_name)
    switch (replyKind(bytes)) {
    case ReplyKind::Binary:
        // Carries no command word: the request engine never sets it aside.
        model.recieveMsg(bytes);
        // The reply is stored before the machine moves on, so its record is filled by the time the
        // query ends and update_gui reads it.
        if (queryMachine)
            emit queryMachine->nextState();
        break;
    case ReplyKind::QueryAck:
        // Set aside by the request engine, it is no step's answer (QueryStep).
        QueryStep::advance(queryMachine, plugin, bytes);
        break;
    // The third part decides: "ACK LOCKP 1" switches the lock on, "ACK LOCKP 0" off. A shorter
    // reply leaves the device's lock state as it was.
    case ReplyKind::ParamLock: {
        bool on = false;
        if (readParamLock(bytes, &on) && plugin->device())
            plugin->device()->setParamLock(on);
        break;
    }
    // Dropped on purpose as a kind of its own; otherwise it would fall to the Other case and be
    // tried as a control datagram.
    case ReplyKind::AudioLevel:
        break;
    case ReplyKind::Reload:
        on_refresh_pushButton_clicked();
        break;
    case ReplyKind::Other: {
        DanteDevice *dante = PanelKit::danteRecord(plugin->device());
        if (dante && dante->commandTransport() == 1 && ui->map_to_tavro_checkBox->isChecked())
            handleControlDatagram(bytes);
        break;
    }
    }
}

// ---- showing the device ----

void Kerro_MainWindow::update_gui()
{
    // Each control has a green and a red bit in the status word. Zone 3 uses bits 2 and 10, so a
    // word of 0x00000400 shows zone 3 red and the other zones white.
    const quint32 word = model.status();
    Kerro_Zone_Buttons *const zones[] = { ui->zone_1_pushButton, ui->zone_2_pushButton,
        ui->zone_3_pushButton, ui->zone_4_pushButton };
    for (int n = 1; n <= 4; ++n)
        zones[n - 1]->setColourState(colourFromWord(word, zoneGreenBit(n), zoneRedBit(n)));
    ui->zone_ready_led->setColourState(colourFromWord(word, readyGreenBit, readyRedBit));
    ui->zone_busy_led->setColourState(colourFromWord(word, busyGreenBit, busyRedBit));
    // Push-to-talk has a single bit and no red one, so it is either green or white.
    if (plugin->device() && plugin->device()->model() == QLatin1String(serrelModel))
        ui->ptt_pushButton->setColourState((word >> pttBit) & 1u ? 1 : 0);

    quint8 red = 0, green = 0, enable = 0, backlight = 0;
    model.redGreen(red, green);
    model.backlight(enable, backlight);
    quint32 address = 0;
    quint16 port = 0;
    model.asyncResponse(address, port);
    quint8 code[3] = {};
    model.securityCode(code[0], code[1], code[2]);
    {
        // Without the blockers, setValue would run the valueChanged slots, which send the values
        // straight back to the station, and setText would enable Apply. Blocking also stops each
        // slider and spin box from following the other, so both are set here.
        const QSignalBlocker b1(ui->intensity_red_horizontalSlider), b2(ui->intensity_red_spinBox),
            b3(ui->intensity_green_horizontalSlider), b4(ui->intensity_green_spinBox),
            b5(ui->intensity_backlight_horizontalSlider), b6(ui->intensity_backlight_spinBox),
            b7(ui->intensity_enable_checkBox), b8(ui->control_server_ip_lineEdit),
            b9(ui->control_server_port_lineEdit), b10(ui->use_security_code_checkBox),
            b11(ui->security_code_1_spinBox), b12(ui->security_code_2_spinBox),
            b13(ui->security_code_3_spinBox), b14(ui->lock_behavior_timeout_spinBox),
            b15(ui->paging_mode_comboBox);
        ui->intensity_red_horizontalSlider->setValue(red);
        ui->intensity_red_spinBox->setValue(red);
        ui->intensity_green_horizontalSlider->setValue(green);
        ui->intensity_green_spinBox->setValue(green);
        ui->intensity_backlight_horizontalSlider->setValue(backlight);
        ui->intensity_backlight_spinBox->setValue(backlight);
        ui->intensity_enable_checkBox->setChecked(enable != 0);
        for (QWidget *w : QList<QWidget *> { ui->intensity_backlight_label,
                 ui->intensity_backlight_horizontalSlider, ui->intensity_backlight_spinBox })
            w->setEnabled(enable != 0);
        ui->control_server_ip_lineEdit->setText(dottedText(address));
        ui->control_server_port_lineEdit->setText(QString::number(port));
        // The fields now show the recorded server, so there is nothing to apply until one is
        // edited.
        ui->control_server_apply_pushButton->setEnabled(false);
        // Only shown: lock mode 0 is "no security code", every other mode uses the code.
        const bool secured = model.lockoutMode() != 0;
        ui->use_security_code_checkBox->setChecked(secured);
        setSecurityControlsEnabled(secured);
        ui->security_code_1_spinBox->setValue(code[0]);
        ui->security_code_2_spinBox->setValue(code[1]);
        ui->security_code_3_spinBox->setValue(code[2]);
        ui->lock_behavior_timeout_spinBox->setValue(model.securityTimeout());
        // A mode beyond the entries of the box leaves the selection unchanged.
        if (model.pagingMode() < ui->paging_mode_comboBox->count())
            ui->paging_mode_comboBox->setCurrentIndex(model.pagingMode());
    }
    // With a multicast server the station reports to a group, which this window joins to hear the
    // events itself. Mapping to this computer is then unticked and disabled.
    if (isMulticast(address)) {
        {
            const QSignalBlocker block(ui->map_to_tavro_checkBox);
            ui->map_to_tavro_checkBox->setChecked(false);
        }
        ui->map_to_tavro_checkBox->setEnabled(false);
        // A listener that is already open stays, so a refresh does not leave and rejoin the group.
        // Applying a new address is what replaces it.
        if (!multicastListener)
            openMulticastListener(address, port);
    } else {
        ui->map_to_tavro_checkBox->setEnabled(true);
    }
    update();
}

// The checkbox that turns the security code on is not in this list, so the user can always get
// back to these controls.
void Kerro_MainWindow::setSecurityControlsEnabled(bool enabled)
{
    for (QWidget *w : QList<QWidget *> { ui->lock_behavior_label, ui->lock_behavior_state_label,
             ui->lock_behavior_locked_pushButton, ui->lock_behavior_unlocked_pushButton,
             ui->lock_behavior_timeout_label, ui->lock_behavior_timeout_spinBox,
             ui->lock_behavior_minutes_label, ui->security_code_label, ui->security_code_1_spinBox,
             ui->security_code_2_spinBox, ui->security_code_3_spinBox,
             ui->security_code_apply_pushButton })
        w->setEnabled(enabled);
}

// ---- settings ----

void Kerro_MainWindow::on_identify_checkBox_clicked(bool checked)
{
    send(model.identify(checked));
}

void Kerro_MainWindow::on_lockp_checkBox_clicked(bool)
{
    // The lock is not one of the model's binary messages, so it takes its own way; the answer
    // comes back as a ParamLock reply.
    PanelKit::sendParamLock(plugin, ui->lockp_checkBox, ui->plugin_frame);
}

// The partner widget is set with its signals blocked, or its own slot would send the same message
// a second time. The other slider and spin box pairs work the same way. A value must fit in a
// byte: 256 would go out as 0.
void Kerro_MainWindow::on_intensity_backlight_horizontalSlider_valueChanged(int value)
{
    {
        const QSignalBlocker block(ui->intensity_backlight_spinBox);
        ui->intensity_backlight_spinBox->setValue(value);
    }
    // The message carries the enable flag and the intensity together, so the checkbox is read to
    // leave the flag as it is shown.
    send(model.setBacklight(ui->intensity_enable_checkBox->isChecked() ? 1 : 0, quint8(value)));
}

void Kerro_MainWindow::on_intensity_backlight_spinBox_valueChanged(int value)
{
    {
        const QSignalBlocker block(ui->intensity_backlight_horizontalSlider);
        ui->intensity_backlight_horizontalSlider->setValue(value);
    }
    send(model.setBacklight(ui->intensity_enable_checkBox->isChecked() ? 1 : 0, quint8(value)));
}

void Kerro_MainWindow::on_intensity_enable_checkBox_clicked(bool checked)
{
    // The intensity goes along unchanged, so switching the backlight off and on again keeps its
    // level.
    send(model.setBacklight(checked ? 1 : 0, quint8(ui->intensity_backlight_spinBox->value())));
    for (QWidget *w : QList<QWidget *> { ui->intensity_backlight_label,
             ui->intensity_backlight_horizontalSlider, ui->intensity_backlight_spinBox })
        w->setEnabled(checked);
}

void Kerro_MainWindow::on_intensity_green_horizontalSlider_valueChanged(int value)
{
    {
        const QSignalBlocker block(ui->intensity_green_spinBox);
        ui->intensity_green_spinBox->setValue(value);
    }
    // One message sets both colours, so red is filled in from its spin box. With red at 40 and
    // green moved to 90, the bytes are 10 04 28 5A.
    send(model.setRedGreen(quint8(ui->intensity_red_spinBox->value()), quint8(value)));
}

void Kerro_MainWindow::on_intensity_green_spinBox_valueChanged(int value)
{
    {
        const QSignalBlocker block(ui->intensity_green_horizontalSlider);
        ui->intensity_green_horizontalSlider->setValue(value);
    }
    send(model.setRedGreen(quint8(ui->intensity_red_spinBox->value()), quint8(value)));
}

void Kerro_MainWindow::on_intensity_red_horizontalSlider_valueChanged(int value)
{
    {
        const QSignalBlocker block(ui->intensity_red_spinBox);
        ui->intensity_red_spinBox->setValue(value);
    }
    // Here green is the value filled in from its spin box.
    send(model.setRedGreen(quint8(value), quint8(ui->intensity_green_spinBox->value())));
}

// sendAllSettings calls this slot as well, because its one message carries both red and green.
void Kerro_MainWindow::on_intensity_red_spinBox_valueChanged(int value)
{
    {
        const QSignalBlocker block(ui->intensity_red_horizontalSlider);
        ui->intensity_red_horizontalSlider->setValue(value);
    }
    send(model.setRedGreen(quint8(value), quint8(ui->intensity_green_spinBox->value())));
}

// Ticking sends mode 1 and unticking mode 0. The two lock buttons send modes 3 and 2, which
// update_gui also shows as ticked because they are not 0.
void Kerro_MainWindow::on_use_security_code_checkBox_clicked(bool checked)
{
    setSecurityControlsEnabled(checked);
    send(model.setLockoutMode(checked ? 1 : 0));
}

void Kerro_MainWindow::on_lock_behavior_locked_pushButton_clicked(bool)
{
    send(model.setLockoutMode(3));
}

void Kerro_MainWindow::on_lock_behavior_unlocked_pushButton_clicked(bool)
{
    send(model.setLockoutMode(2));
}

// Sent at each change, unlike the security code, which waits for its Apply button. Ten minutes
// goes out as 15 03 0A.
void Kerro_MainWindow::on_lock_behavior_timeout_spinBox_valueChanged(int value)
{
    send(model.setSecurityTimeout(quint8(value)));
}

// Changing the three spin boxes sends nothing by itself, so the code reaches the station as one
// whole message. Text that is not a plain number converts to 0.
void Kerro_MainWindow::on_security_code_apply_pushButton_clicked(bool)
{
    send(model.setSecurityCode(quint8(ui->security_code_1_spinBox->text().toInt()),
        quint8(ui->security_code_2_spinBox->text().toInt()),
        quint8(ui->security_code_3_spinBox->text().toInt())));
}

void Kerro_MainWindow::on_paging_mode_comboBox_currentIndexChanged(int index)
{
    // The index is -1 when nothing is selected; as a byte that would be sent as mode 255.
    if (index >= 0)
        send(model.setPagingMode(quint8(index)));
}

// ---- front panel ----

void Kerro_MainWindow::sendColour(int colour, int greenBit, int redBit)
{
    // Starts from the last recorded word and changes only this control's two bits, so the other
    // lamps keep their state. setStatus records the result, and the next click builds on it.
    send(model.setStatus(wordWithColour(model.status(), greenBit, redBit, colour)));
}

// Zones count from 1 to 4, the array from 0; any other number would read outside it. Zone 4 uses
// green bit 3 and red bit 11.
void Kerro_MainWindow::sendZone(int zone)
{
    Kerro_Zone_Buttons *const zones[] = { ui->zone_1_pushButton, ui->zone_2_pushButton,
        ui->zone_3_pushButton, ui->zone_4_pushButton };
    sendColour(zones[zone - 1]->colourState(), zoneGreenBit(zone), zoneRedBit(zone));
}

void Kerro_MainWindow::on_zone_1_pushButton_clicked(bool) { sendZone(1); }
void Kerro_MainWindow::on_zone_2_pushButton_clicked(bool) { sendZone(2); }
void Kerro_MainWindow::on_zone_3_pushButton_clicked(bool) { sendZone(3); }
void Kerro_MainWindow::on_zone_4_pushButton_clicked(bool) { sendZone(4); }

void Kerro_MainWindow::on_zone_ready_led_clicked(bool)
{
    sendColour(ui->zone_ready_led->colourState(), readyGreenBit, readyRedBit);
}

void Kerro_MainWindow::on_zone_busy_led_clicked(bool)
{
    sendColour(ui->zone_busy_led->colourState(), busyGreenBit, busyRedBit);
}

void Kerro_MainWindow::on_ptt_pushButton_clicked(bool)
{
    // Bit 22 (0x00400000) is cleared first and set again only for state 1, so every other state
    // switches it off.
    quint32 word = model.status() & ~(1u << pttBit);
    if (ui->ptt_pushButton->colourState() == 1)
        word |= 1u << pttBit;
    send(model.setStatus(word));
}

// ---- control server ----

void Kerro_MainWindow::on_control_server_ip_lineEdit_textChanged(QString str)
{
    // Only the edited field is checked here; the Apply slot checks both before it uses them.
    if (parseIpText(str))
        ui->control_server_apply_pushButton->setEnabled(true);
}

void Kerro_MainWindow::on_control_server_port_lineEdit_textChanged(QString str)
{
    if (parsePortText(str))
        ui->control_server_apply_pushButton->setEnabled(true);
}

void Kerro_MainWindow::on_control_server_apply_pushButton_clicked(bool)
{
    quint32 address = 0;
    quint16 port = 0;
    // Both texts are checked before anything changes, so a refused entry leaves the current
    // listener, the record and the station as they were.
    if (!parseIpText(ui->control_server_ip_lineEdit->text(), &address)
        || !parsePortText(ui->control_server_port_lineEdit->text(), &port)) {
        updatePluginStatus(QStringLiteral("Control server not applied: enter an IPv4 address and a port from 1 to 65535."),
            true);
        return;
    }
    // The old group is left in either case; a listener is opened again only if the new address is
    // multicast too.
    closeMulticastListener();
    if (isMulticast(address)) {
        {
            const QSignalBlocker block(ui->map_to_tavro_checkBox);
            ui->map_to_tavro_checkBox->setChecked(false);
        }
        ui->map_to_tavro_checkBox->setEnabled(false);
        openMulticastListener(address, port);
    } else {
        ui->map_to_tavro_checkBox->setEnabled(true);
    }
    // Sent as not mapped, so the address is recorded and later serves as the one to go back to
    // when mapping ends.
    send(model.setAsyncResponse(address, port, false));
    ui->control_server_apply_pushButton->setEnabled(false);
}

void Kerro_MainWindow::setServerFieldsEnabled(bool enabled)
{
    for (QWidget *w : QList<QWidget *> { ui->control_server_ip_label, ui->control_server_ip_lineEdit,
             ui->control_server_port_label, ui->control_server_port_lineEdit })
        w->setEnabled(enabled);
}

void Kerro_MainWindow::on_map_to_tavro_checkBox_clicked(bool checked)
{
    quint32 address = 0;
    quint16 port = 0;
    // Mapped addresses are never recorded, so this is the station's own server, as last applied or
    // reported. Unticking sends it back to the station.
    model.asyncResponse(address, port);
    setServerFieldsEnabled(!checked);
    if (!checked) {
        ui->control_server_apply_pushButton->setEnabled(true);
        // Stop listening before the station is told to report to its own server again.
        closeUnicastListener();
        send(model.setAsyncResponse(address, port, false));
        ui->control_server_apply_pushButton->setEnabled(false);
        return;
    }
    const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(plugin->netInterface());
    for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
        const QString text = entry.ip().toString();
        // Skips IPv6 addresses, known by their colon, and the loopback range. The first address
        // left is the only one looked at, because the loop ends after it.
        if (text.contains(QLatin1Char(':')) || text.startsWith(QLatin1String("127")))
            continue;
        // The wired interface by its kind, whatever the platform names it.
        if (iface.type() == QNetworkInterface::Ethernet) {
            address = entry.ip().toIPv4Address();
            port = unicastPort;
            // The earlier socket has to go first, since the new one uses the same port.
            closeUnicastListener();
            unicastListener = new QUdpSocket(this);
            unicastListener->bind(entry.ip(), port);
            connect(unicastListener, &QUdpSocket::readyRead, this, &Kerro_MainWindow::udpReadyRead);
        }
        break;
    }
    // The flag true keeps the mapped address out of the record. If no wired address was found,
    // address and port are still the recorded ones.
    send(model.setAsyncResponse(address, port, true));
    ui->control_server_apply_pushButton->setEnabled(false);
}

// Holds one group at a time, so any earlier listener is closed first.
void Kerro_MainWindow::openMulticastListener(quint32 group, quint16 port)
{
    closeMulticastListener();
    multicastListener = new QUdpSocket;
    // Remembered because closeMulticastListener must leave the same group that was joined here.
    multicastGroup = QHostAddress(group);
    // Shared binding lets other programs on this computer listen on the same port. The socket must
    // be bound before it can join a group.
    multicastListener->bind(QHostAddress::AnyIPv4, port,
        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    multicastListener->joinMulticastGroup(
        multicastGroup, QNetworkInterface::interfaceFromIndex(plugin->netInterface()));
    connect(multicastListener, &QUdpSocket::readyRead, this, &Kerro_MainWindow::multicastUdpReadyRead);
}

// May be called at any time, also with no listener open. The pointer is reset so that udpReadyRead
// and a second close find nothing to use.
void Kerro_MainWindow::closeUnicastListener()
{
    if (!unicastListener)
        return;
    disconnect(unicastListener, nullptr, this, nullptr);
    unicastListener->close();
    delete unicastListener;
    unicastListener = nullptr;
}

void Kerro_MainWindow::closeMulticastListener()
{
    if (!multicastListener)
        return;
    disconnect(multicastListener, nullptr, this, nullptr);
    // The group is left while the socket is still open; after close there would be nothing to
    // leave it with.
    multicastListener->leaveMulticastGroup(
        multicastGroup, QNetworkInterface::interfaceFromIndex(plugin->netInterface()));
    multicastListener->close();
    delete multicastListener;
    // update_gui takes a null pointer as the sign that it may open a listener.
    multicastListener = nullptr;
}

void Kerro_MainWindow::udpReadyRead()
{
    if (unicastListener)
        udpReadDatagram(unicastListener);
}

void Kerro_MainWindow::multicastUdpReadyRead()
{
    if (multicastListener)
        udpReadDatagram(multicastListener);
}

void Kerro_MainWindow::udpReadDatagram(QUdpSocket *socket)
{
    // Without this check the pending size could be -1, which is no length to read.
    if (!socket || !socket->hasPendingDatagrams())
        return;
    const QNetworkDatagram datagram = socket->receiveDatagram(socket->pendingDatagramSize());
    // The sender goes along with the data because isFromDevice compares it with the bound device.
    // Empty datagrams are dropped.
    if (!datagram.data().isEmpty())
        handleControlDatagramFrom(datagram.data(), datagram.senderAddress());
}

// For events that came over the device connection there is no UDP sender, so the device's own
// address is passed in its place. The address in the payload must still match.
void Kerro_MainWindow::handleControlDatagram(QByteArray datagram)
{
    taDevice *device = plugin->device();
    if (device)
        handleControlDatagramFrom(datagram, device->address());
}

void Kerro_MainWindow::handleControlDatagramFrom(const QByteArray &datagram, const QHostAddress &sender)
{
    taDevice *device = plugin->device();
    ControlEvent event;
    // The address in the payload is anyone's to write: the sender is checked as well, or any
    // host on the network could light the station's buttons.
    if (!device || !parseControlDatagram(datagram, &event)
        || !isFromDevice(event, sender, device->address()))
        return;
    Kerro_Zone_Buttons *const zones[] = { ui->zone_1_pushButton, ui->zone_2_pushButton,
        ui->zone_3_pushButton, ui->zone_4_pushButton };
    // A control number of 3 lights zones[2], and 5 is push-to-talk. Other numbers light nothing,
    // but the rest of the function still runs for them.
    if (event.control >= 1 && event.control <= 4)
        zones[event.control - 1]->setActive(event.active);
    else if (event.control == 5)
        ui->ptt_pushButton->setActive(event.active);
    update();
    const QList<QWidget *> painted { ui->zone_1_pushButton, ui->zone_2_pushButton, ui->zone_3_pushButton,
        ui->zone_4_pushButton, ui->ptt_pushButton };
    for (QWidget *w : painted)
        w->update();
    // Sends the recorded status word again as it stands; the event itself is not entered in it
    // here.
    send(model.setStatus(model.status()));
}

// ---- closing ----

void Kerro_MainWindow::on_close_pushButton_clicked()
{
    // setChecked does not emit clicked, so the slots are called directly. They end identify mode,
    // close the unicast listener and give the station its own server back, and this must be sent
    // before the window starts to close.
    ui->identify_checkBox->setChecked(false);
    on_identify_checkBox_clicked(false);
    ui->map_to_tavro_checkBox->setChecked(false);
    on_map_to_tavro_checkBox_clicked(false);
    PanelKit::closeAfter(this, plugin, closeWaitMs);
}

// ---- presets ----

bool Kerro_MainWindow::checkSnapshotInfo(QByteArray bytes)
{
    return TavroSnapshot::checkDeviceInfo(plugin, bytes);
}

// Fills the preset from the widgets, not from the model, so a server address or security code that
// was typed but not yet applied is saved too.
void Kerro_MainWindow::recvSnapshotData(QByteArray &out)
{
    TavroSnapshot::Writer w(&out, TavroSnapshot::deviceInfo(plugin, QString::fromLatin1(fileVersion)));
    w.element(QStringLiteral("RED_INTENSITY"), QString::number(ui->intensity_red_spinBox->value()));
    w.element(QStringLiteral("GREEN_INTENSITY"), QString::number(ui->intensity_green_spinBox->value()));
    w.element(QStringLiteral("BACKLIGHT_INTENSITY"), QString::number(ui->intensity_backlight_spinBox->value()));
    w.element(QStringLiteral("BACKLIGHT_ENABLE"), flag(ui->intensity_enable_checkBox->isChecked()));
    // Written as address and port joined by a colon; on loading, presetValue ignores a text
    // without one.
    w.element(QStringLiteral("CONTROL_SERVER"), QStringLiteral("%1:%2").arg(
        ui->control_server_ip_lineEdit->text(), ui->control_server_port_lineEdit->text()));
    // Older devices do not have these settings, so their presets leave the elements out.
    if (mcuAtLeast("1.1")) {
        w.element(QStringLiteral("SEC_CODE"), QStringLiteral("%1.%2.%3")
                .arg(ui->security_code_1_spinBox->value())
                .arg(ui->security_code_2_spinBox->value())
                .arg(ui->security_code_3_spinBox->value()));
        w.element(QStringLiteral("SEC_TIMEOUT"), QString::number(ui->lock_behavior_timeout_spinBox->value()));
        w.element(QStringLiteral("SECURITY_MODE"), flag(ui->use_security_code_checkBox->isChecked()));
    }
    if (mcuAtLeast("1.4"))
        w.element(QStringLiteral("PAGING_MODE"), QString::number(ui->paging_mode_comboBox->currentIndex()));
    w.finish();
}

// Loads a preset in two stages: the values go into the widgets first, then sendAllSettings sends
// from there. Each way out reports its result, false for a preset of another device or one without
// data.
void Kerro_MainWindow::sendSnapshotData(QByteArray bytes)
{
    const TavroSnapshot::LoadReport report(plugin);
    if (!checkSnapshotInfo(bytes)) {
        TavroSnapshot::showRefusal(bytes);
        report.finished(false);
        return;
    }
    // Comes after the check, so a preset that does not fit the device leaves the controls as they
    // were.
    setSecurityControlsEnabled(true);
    setServerFieldsEnabled(true);
    ui->control_server_apply_pushButton->setEnabled(true);
    bool found = false;
    const QVector<TavroSnapshot::Element> elements = TavroSnapshot::readData(bytes, &found);
    if (!found) {
        report.finished(false);
        return;
    }
    for (const TavroSnapshot::Element &e : elements)
        applySnapshotValue(e.first, e.second);
    sendAllSettings();
    report.finished(true);
}

// Only puts a value into its widget. Signals are blocked where a change would send a message, so
// the station hears nothing until sendAllSettings runs.
void Kerro_MainWindow::applySnapshotValue(QString key, QString value)
{
    using K = PresetValue::Kind;
    const PresetValue v = presetValue(key, value);
    const auto both = [](QSlider *slider, QSpinBox *spin, int n) {
        const QSignalBlocker b1(slider), b2(spin);
        spin->setValue(n);
        // The spin box limits the number to its range and the slider takes the result, so the two
        // agree. With a top value of 100, a preset value of 150 would set both to 100.
        slider->setValue(spin->value());
    };
    switch (v.kind) {
    case K::Red:
        both(ui->intensity_red_horizontalSlider, ui->intensity_red_spinBox, v.number);
        break;
    case K::Green:
        both(ui->intensity_green_horizontalSlider, ui->intensity_green_spinBox, v.number);
        break;
    case K::Backlight:
        both(ui->intensity_backlight_horizontalSlider, ui->intensity_backlight_spinBox, v.number);
        break;
    // Whether the backlight controls are enabled follows later, when sendAllSettings calls the
    // checkbox's slot.
    case K::BacklightEnable: {
        const QSignalBlocker block(ui->intensity_enable_checkBox);
        ui->intensity_enable_checkBox->setChecked(v.number != 0);
        break;
    }
    case K::ControlServer:
        // Not blocked, because a change of text here only enables Apply. The texts are taken as
        // they are and checked when applied.
        ui->control_server_ip_lineEdit->setText(v.text);
        ui->control_server_port_lineEdit->setText(v.text2);
        break;
    case K::SecurityCode:
        if (mcuAtLeast("1.1")) {
            QSpinBox *const spins[] = { ui->security_code_1_spinBox, ui->security_code_2_spinBox,
                ui->security_code_3_spinBox };
            for (int i = 0; i < 3; ++i)
                spins[i]->setValue(v.numbers[i]);
        }
        break;
    case K::SecurityTimeout:
        if (mcuAtLeast("1.1")) {
            const QSignalBlocker block(ui->lock_behavior_timeout_spinBox);
            ui->lock_behavior_timeout_spinBox->setValue(v.number);
        }
        break;
    case K::SecurityMode:
        if (mcuAtLeast("1.1")) {
            const QSignalBlocker block(ui->use_security_code_checkBox);
            ui->use_security_code_checkBox->setChecked(v.number != 0);
        }
        break;
    case K::PagingMode:
        // An index the box does not have is skipped, so the selection stays as it was.
        if (mcuAtLeast("1.4") && v.number >= 0 && v.number < ui->paging_mode_comboBox->count()) {
            const QSignalBlocker block(ui->paging_mode_comboBox);
            ui->paging_mode_comboBox->setCurrentIndex(v.number);
        }
        break;
    case K::Ignored:
        break;
    }
}

// Sends from the widgets through the same slots a user's edits run, so the model's records are
// updated along the way.
void Kerro_MainWindow::sendAllSettings()
{
    on_intensity_red_spinBox_valueChanged(ui->intensity_red_spinBox->value());
    on_intensity_enable_checkBox_clicked(ui->intensity_enable_checkBox->isChecked());
    setServerFieldsEnabled(true);
    ui->control_server_apply_pushButton->setEnabled(true);
    // If the preset's address or port is not valid, this shows a message and sends no server, and
    // the settings after it still go out.
    on_control_server_apply_pushButton_clicked(false);
    setSecurityControlsEnabled(true);
    send(model.setSecurityTimeout(quint8(ui->lock_behavior_timeout_spinBox->value())));
    // Comes last because it also sets the security controls to match the checkbox, after they were
    // all enabled above.
    on_use_security_code_checkBox_clicked(ui->use_security_code_checkBox->isChecked());
}
