// The Bluetooth, USB, network and device-control requests of the window and the checks of
// its address and port fields.
#include "OxlenFensil_MainWindow.h"
#include "WindowCentring.h"
#include "ui_OxlenFensil_MainWindow.h"

#include "JsonRequests.h"
#include "NetSettings.h"
#include "TavroPlugin.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

using namespace Fensil;

namespace {

// Milliseconds between queuing the factory-reset request and asking the window to close; the event
// loop keeps running meanwhile, so the queued request still has a chance to go out.
constexpr int resetCloseDelayMs = 1000;

} // namespace

// Registers the reply handler for the path first and queues the request second, so the handler is
// in place before a reply can arrive. Nothing is stored at the time of the request: store receives
// the device's reply and writes it into the matching section, and its return value decides whether
// the window is redrawn. A new setting therefore needs the same path in the request and a store
// that picks its own member out of the reply.
void OxlenFensil_MainWindow::sendSetting(const QString &path, const QJsonValue &value,
    std::function<bool(const QJsonObject &)> store, bool display)
{
    // The captures are copies because the handler runs long after this call has returned.
    m_dispatcher.setSetHandler(path, [this, store, display](const QJsonObject &reply) {
        // store() has to stay on the left of the &&, since display only suppresses the redraw;
        // swapped round, a reply with display false would never be stored.
        if (store(reply) && display)
            updateSettingsDisplay();
    });
    queueSet(path, value, true);
}

// For one-shot commands: the value is always true, and no reply handler is registered, so nothing
// in the stored sections changes through this call.
void OxlenFensil_MainWindow::sendControl(const QString &path)
{
    queueSet(path, true, false);
}

// Bluetooth

void OxlenFensil_MainWindow::on_bt_interface_en_checkBox_clicked(bool checked)
{
    // The last argument of setFieldMember is true for the check-box settings in this file and
    // false for the name and combo-box ones.
    sendSetting(QStringLiteral("/system/bluetooth/enable"), checked, [this](const QJsonObject &r) {
        return setFieldMember(section(SystemBluetooth), r, QStringLiteral("enable"), true);
    });
}

void OxlenFensil_MainWindow::on_bt_disable_pairing_button_checkBox_clicked(bool checked)
{
    sendSetting(QStringLiteral("/system/bluetooth/button"), checked, [this](const QJsonObject &r) {
        return setFieldMember(section(SystemBluetooth), r, QStringLiteral("button"), true);
    });
}

void OxlenFensil_MainWindow::on_bt_friendly_name_lineEdit_editingFinished() { }

// The name goes out only on this click and exactly as typed, an empty text included; leaving the
// field sends nothing because its editingFinished slot is empty.
void OxlenFensil_MainWindow::on_bt_apply_friendly_name_pushButton_clicked()
{
    sendSetting(QStringLiteral("/system/bluetooth/name"), ui->bt_friendly_name_lineEdit->text(),
        [this](const QJsonObject &r) { return setFieldMember(section(SystemBluetooth), r, QStringLiteral("name"), false); });
}

// Qt emits currentIndexChanged for changes made by code as well as by the user, so code that fills
// or sets this box without blocking its signals also sends a request.
void OxlenFensil_MainWindow::on_bt_connection_mode_comboBox_currentIndexChanged(int)
{
    // The index is read from the box instead of the argument, then turned into the word the device
    // expects by connectionModes.
    sendSetting(QStringLiteral("/system/bluetooth/connection_mode"),
        connectionModes.word(ui->bt_connection_mode_comboBox->currentIndex()), [this](const QJsonObject &r) {
            return setFieldMember(section(SystemBluetooth), r, QStringLiteral("connection_mode"), false);
        });
}

void OxlenFensil_MainWindow::on_bt_audio_bridging_comboBox_currentIndexChanged(int)
{
    // Same pattern as the connection mode, with the words taken from profiles; the reply, not the
    // selection, is what ends up in the section.
    sendSetting(QStringLiteral("/system/bluetooth/profile"), profiles.word(ui->bt_audio_bridging_comboBox->currentIndex()),
        [this](const QJsonObject &r) { return setFieldMember(section(SystemBluetooth), r, QStringLiteral("profile"), false); });
}

void OxlenFensil_MainWindow::on_bt_activate_pairing_pushButton_clicked() { sendControl(QStringLiteral("/control/bluetooth/pair")); }
void OxlenFensil_MainWindow::on_bt_close_connection_pushButton_clicked() { sendControl(QStringLiteral("/control/bluetooth/disconnect")); }
void OxlenFensil_MainWindow::on_bt_clear_pairing_pushButton_clicked() { sendControl(QStringLiteral("/control/bluetooth/clear_list")); }
void OxlenFensil_MainWindow::on_avrcp_play_pushButton_clicked() { sendControl(QStringLiteral("/control/bluetooth/play")); }
void OxlenFensil_MainWindow::on_avrcp_pause_pushButton_clicked() { sendControl(QStringLiteral("/control/bluetooth/pause")); }
void OxlenFensil_MainWindow::on_avrcp_prev_pushButton_clicked() { sendControl(QStringLiteral("/control/bluetooth/prev")); }
void OxlenFensil_MainWindow::on_avrcp_next_pushButton_clicked() { sendControl(QStringLiteral("/control/bluetooth/next")); }
void OxlenFensil_MainWindow::on_avrcp_vol_dn_pushButton_clicked() { sendControl(QStringLiteral("/control/bluetooth/vol_down")); }
void OxlenFensil_MainWindow::on_avrcp_vol_up_pushButton_clicked() { sendControl(QStringLiteral("/control/bluetooth/vol_up")); }

// USB

void OxlenFensil_MainWindow::on_usb_priority_checkBox_clicked(bool checked)
{
    sendSetting(QStringLiteral("/system/usb/priority"), checked,
        [this](const QJsonObject &r) { return setFieldMember(section(SystemUsb), r, QStringLiteral("priority"), true); });
}

void OxlenFensil_MainWindow::on_usb_audio_mode_comboBox_currentIndexChanged(int)
{
    // Read from the widget because the two option check boxes also run this slot.
    const int index = ui->usb_audio_mode_comboBox->currentIndex();
    // The option area hides or shows at once, without waiting for the reply. The states of the two
    // check boxes go into usbModeFor at every index, 0 included.
    ui->usb_audio_mode_opt_widget->setVisible(index != 0);
    // The forms follow the mode only when the device has confirmed it.
    sendSetting(QStringLiteral("/system/usb/mode"),
        usbModeFor(index, ui->usb_mode_aec_checkBox->isChecked(), ui->usb_mode_telephony_checkBox->isChecked()),
        [this](const QJsonObject &r) { return setFieldMember(section(SystemUsb), r, QStringLiteral("mode"), false); });
}

void OxlenFensil_MainWindow::on_usb_mode_aec_checkBox_clicked(bool)
{
    // Mode and options travel as one value, so a click on an option sends the whole mode again
    // through the combo box's slot.
    on_usb_audio_mode_comboBox_currentIndexChanged(ui->usb_audio_mode_comboBox->currentIndex());
}

void OxlenFensil_MainWindow::on_usb_mode_telephony_checkBox_clicked(bool)
{
    on_usb_audio_mode_comboBox_currentIndexChanged(ui->usb_audio_mode_comboBox->currentIndex());
}

// Network, notifications, metering

void OxlenFensil_MainWindow::checkIpField(QLineEdit *field)
{
    // An empty field raises no warning, so the user can pass through fields that are not filled in
    // yet.
    if (!field->text().isEmpty())
        checkIpLineEdit(field, false);
}

void OxlenFensil_MainWindow::checkPortField(QLineEdit *field)
{
    // As with the addresses, only a port that has been typed is checked.
    if (!field->text().isEmpty())
        checkPortLineEdit(field);
}

void OxlenFensil_MainWindow::on_dev_static_ip_checkBox_clicked(bool checked)
{
    for (QWidget *w : std::initializer_list<QWidget *> { ui->dev_ip_lineEdit, ui->dev_netmask_lineEdit,
             ui->dev_gateway_lineEdit, ui->dev_network_apply_pushButton })
        w->setEnabled(checked);
}

void OxlenFensil_MainWindow::on_dev_ip_lineEdit_editingFinished() { checkIpField(ui->dev_ip_lineEdit); }
void OxlenFensil_MainWindow::on_dev_netmask_lineEdit_editingFinished() { checkIpField(ui->dev_netmask_lineEdit); }
void OxlenFensil_MainWindow::on_dev_gateway_lineEdit_editingFinished() { checkIpField(ui->dev_gateway_lineEdit); }
void OxlenFensil_MainWindow::on_multicast_async_notify_ip_lineEdit_editingFinished()
{
    checkIpField(ui->multicast_async_notify_ip_lineEdit);
}
void OxlenFensil_MainWindow::on_multicast_async_notify_port_lineEdit_editingFinished()
{
    checkPortField(ui->multicast_async_notify_port_lineEdit);
}
void OxlenFensil_MainWindow::on_multicast_metering_ip_lineEdit_editingFinished()
{
    checkIpField(ui->multicast_metering_ip_lineEdit);
}
void OxlenFensil_MainWindow::on_multicast_metering_port_lineEdit_editingFinished()
{
    checkPortField(ui->multicast_metering_port_lineEdit);
}

// The checks only warn: the device decides, so the request goes out as typed.
void OxlenFensil_MainWindow::on_dev_network_apply_pushButton_clicked()
{
    checkIpField(ui->dev_ip_lineEdit);
    checkIpField(ui->dev_netmask_lineEdit);
    checkIpField(ui->dev_gateway_lineEdit);
    // All four members go out together in either mode, so the static values accompany "dhcp" too.
    const QJsonObject value { { "ip_mode", ui->dev_static_ip_checkBox->isChecked() ? "static" : "dhcp" },
        { "static_ip", ui->dev_ip_lineEdit->text() }, { "static_netmask", ui->dev_netmask_lineEdit->text() },
        { "static_gateway", ui->dev_gateway_lineEdit->text() } };
    // The request covers the whole section, so the reply is stored with setWholeObject instead of
    // member by member.
    sendSetting(QStringLiteral("/system/network"), value,
        [this](const QJsonObject &r) { return setWholeObject(section(SystemNetwork), r); });
}

void OxlenFensil_MainWindow::on_en_multicast_async_notify_checkBox_clicked(bool checked)
{
    // The final false keeps this reply from redrawing the window; it is still stored.
    sendSetting(QStringLiteral("/system/notifications/enable"), checked,
        [this](const QJsonObject &r) { return setFieldMember(section(SystemNotifications), r, QStringLiteral("enable"), true); },
        false);
}

void OxlenFensil_MainWindow::on_multicast_async_notify_apply_pushButton_clicked()
{
    checkIpField(ui->multicast_async_notify_ip_lineEdit);
    checkPortField(ui->multicast_async_notify_port_lineEdit);
    // toInt() gives 0 for empty or non-numeric text and sets no port limit: "49x" goes out as 0
    // and "70000" as 70000.
    const QJsonObject value { { "enable", ui->en_multicast_async_notify_checkBox->isChecked() },
        { "ip", ui->multicast_async_notify_ip_lineEdit->text() },
        { "port", ui->multicast_async_notify_port_lineEdit->text().toInt() } };
    sendSetting(QStringLiteral("/system/notifications"), value,
        [this](const QJsonObject &r) { return setWholeObject(section(SystemNotifications), r); });
}

void OxlenFensil_MainWindow::on_multicast_metering_apply_pushButton_clicked()
{
    checkIpField(ui->multicast_metering_ip_lineEdit);
    checkPortField(ui->multicast_metering_port_lineEdit);
    // Built like the notification request but without an enable member, because this section is
    // sent with address and port only.
    const QJsonObject value { { "ip", ui->multicast_metering_ip_lineEdit->text() },
        { "port", ui->multicast_metering_port_lineEdit->text().toInt() } };
    sendSetting(QStringLiteral("/system/metering"), value,
        [this](const QJsonObject &r) { return setWholeObject(section(SystemMetering), r); });
}

// Device control

int OxlenFensil_MainWindow::runCentred(QMessageBox &box)
{
    // The box is placed before exec(), which blocks until it is answered and returns the button
    // pressed.
    TavroWindows::centreOnWindow(&box, window());
    return box.exec();
}

void OxlenFensil_MainWindow::on_reboot_pushButton_clicked()
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Device Reboot Warning"),
        QStringLiteral("Continuing with this operation will close this plugin and reboot\n the device.\n\n"
                       "Do you wish to proceed?\n"),
        QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    // Closing the box or pressing Escape counts as Cancel, so only an explicit Ok goes on to the
    // reboot.
    if (runCentred(box) == QMessageBox::Ok)
        reboot_close();
}

void OxlenFensil_MainWindow::on_factory_reset_pushButton_clicked()
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Device Factory Reset Warning"),
        QStringLiteral("Continuing with this operation will initiate a factory\nreset of the device.\n\n"
                       "Do you wish to proceed?\n"),
        QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    // exec() runs an event loop of its own, so m_plugin is tested after the box has closed, not
    // before it opens.
    if (runCentred(box) != QMessageBox::Ok || !m_plugin)
        return;
    // Both flags are cleared ahead of the delayed close, so that edits made before the reset are
    // no longer reported as pending.
    m_plugin->setSettingsChanged(false);
    m_plugin->setUnappliedChanges(false);
    // Sends the number 1, not the true that sendControl would send, which is why queueSet is
    // called directly.
    queueSet(QStringLiteral("/control/defaults"), 1, false);
    // Disabling the frame keeps the user from queuing further requests during the delay before the
    // close.
    ui->plugin_frame->setEnabled(false);
    ui->DSP->hide();
    // With this as the context object, the call is dropped if the window is destroyed before the
    // delay ends.
    QTimer::singleShot(resetCloseDelayMs, this, &OxlenFensil_MainWindow::request_close);
}
