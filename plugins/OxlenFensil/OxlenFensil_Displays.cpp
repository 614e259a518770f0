// The window's two displays: the status (USB lamp, Bluetooth state and signal, now playing,
// pairing list, voice-cue validity) and the settings of every "/system" section.
#include "OxlenFensil_MainWindow.h"
#include "ui_OxlenFensil_MainWindow.h"

#include "BtPriorityPairingDialog.h"
#include "PanelKit.h"

#include <QJsonArray>
#include <QSignalBlocker>

#include <deque>

using namespace Fensil;

namespace {

// A section without a reply, or one whose "value" is no object, gives an empty object, so the
// reads below fall back to empty text, false or 0.
QJsonObject valueObject(const QJsonObject &section)
{
    return section.value(QLatin1String("value")).toObject();
}

QString text(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

bool flag(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toBool();
}

// The array position is the cue number in the device's voice-cue arrays, so the order here must
// match theirs. Any cue outside 0-3 gives null.
QCheckBox *cueBox(Ui::OxlenFensil_MainWindow *ui, int cue)
{
    QCheckBox *boxes[] = { ui->vc_pair_init_en_checkBox, ui->vc_pair_end_en_checkBox, ui->vc_pair_success_en_checkBox,
        ui->vc_connect_failed_en_checkBox };
    return cue >= 0 && cue < 4 ? boxes[cue] : nullptr;
}

} // namespace

// Runs for a change of the box and is also called by updateStatusDisplay. The blocker keeps the
// setValue calls below from re-entering it. With the state "idle" and an rssi of -60, all three
// lamps end up off and the box shows -128.
void OxlenFensil_MainWindow::on_bt_sig_spinBox_valueChanged(int rssi)
{
    const QSignalBlocker blocker(ui->bt_sig_spinBox);
    // All lamps go off before the state is looked at, so the early return leaves none lit.
    for (VmLED *lamp : { ui->bt_sig_good_vmled, ui->bt_sig_avg_vmled, ui->bt_sig_bad_vmled })
        lamp->setState(false);
    if (!btConnected(text(valueObject(section(StatusBluetooth)), "state"))) {
        ui->bt_sig_spinBox->setValue(-128);
        return;
    }
    PanelKit::setSignalLamps(rssi, ui->bt_sig_good_vmled, ui->bt_sig_avg_vmled, ui->bt_sig_bad_vmled);
    ui->bt_sig_spinBox->setValue(rssi);
}

void OxlenFensil_MainWindow::updateStatusDisplay()
{
    ui->usb_connection_vmled->setState(text(valueObject(section(StatusUsb)), "state") != QLatin1String("disconnected"));

    const QJsonObject bt = valueObject(section(StatusBluetooth));
    const QString state = text(bt, "state");
    const QJsonObject device = bt.value(QLatin1String("device")).toObject();
    ui->bt_status_lineEdit->setText(state);
    ui->bt_connected_dev_lineEdit->setText(btConnected(state) ? text(device, "name") : QString());
    // Called directly because setValue signals only a changed number: a link that drops while the
    // rssi stays the same would otherwise keep its lamps. A missing rssi reads as 0.
    on_bt_sig_spinBox_valueChanged(device.value(QLatin1String("rssi")).toInt());
    ui->bt_album_label->setText(text(device, "album"));
    ui->bt_artist_label->setText(text(device, "artist"));
    ui->bt_track_label->setText(text(device, "song"));

    // While the dialog is open the user's marks stay.
    if (m_btPriorityDialog && !m_btPriorityDialog->isVisible())
        m_btPriorityDialog->setBtStatus(bt);

    const QJsonArray cues = section(StatusVoiceCue).value(QLatin1String("value")).toArray();
    // A cue beyond the end of a short array reads as an empty object, hence as not valid.
    for (int cue = 0; cue < 4; ++cue)
        setVoiceCueValid(cue, flag(cues.at(cue).toObject(), "valid"));
}

// A valid cue takes its mark from the stored "enable" of the settings section. An invalid one is
// shown unchecked and disabled, but its stored "enable" is left alone, so the mark returns when
// the cue becomes valid again.
void OxlenFensil_MainWindow::setVoiceCueValid(int cue, bool valid)
{
    QCheckBox *box = cueBox(ui, cue);
    if (!box)
        return;
    if (valid) {
        const QJsonArray cues = section(SystemVoiceCue).value(QLatin1String("value")).toArray();
        box->setChecked(flag(cues.at(cue).toObject(), "enable"));
    } else {
        // Clearing the mark is display only, so the box must not report it as a change.
        const QSignalBlocker blocker(box);
        box->setChecked(false);
    }
    box->setEnabled(valid);
}

void OxlenFensil_MainWindow::updateSettingsDisplay()
{
    // Each block's controls stay blocked to the end, so nothing written here sends a request.
    std::deque<QSignalBlocker> blocked;
    // The blockers are built in place in the deque outside the lambda, so they outlive each call
    // and are released when the function returns, the early return of the metering part included.
    const auto block = [&blocked](std::initializer_list<QObject *> objects) {
        for (QObject *o : objects)
            blocked.emplace_back(o);
    };

    // USB
    block({ ui->usb_priority_checkBox, ui->usb_audio_mode_comboBox, ui->usb_mode_aec_checkBox });
    const QJsonObject usb = valueObject(section(SystemUsb));
    ui->usb_priority_checkBox->setChecked(flag(usb, "priority"));
    const UsbModeView mode = usbModeView(text(usb, "mode"));
    ui->usb_audio_mode_comboBox->setCurrentIndex(mode.comboIndex);
    // Index 0 has no options to show. The second argument of usbMode, 1 here and 0 in the other
    // branch, follows the same rule as usbModeType(), which tells a newly opened form the mode.
    if (mode.comboIndex == 0) {
        ui->usb_audio_mode_opt_widget->hide();
        emit usbMode(1, 1);
    } else {
        ui->usb_audio_mode_opt_widget->show();
        emit usbMode(1, 0);
        ui->usb_mode_aec_checkBox->setChecked(mode.aec);
        ui->usb_mode_telephony_checkBox->setChecked(mode.telephony);
    }

    // Bluetooth
    block({ ui->bt_interface_en_checkBox, ui->bt_disable_pairing_button_checkBox, ui->bt_connection_mode_comboBox,
        ui->bt_audio_bridging_comboBox });
    const QJsonObject bt = valueObject(section(SystemBluetooth));
    ui->bt_interface_en_checkBox->setChecked(flag(bt, "enable"));
    // Set here because the box's own signal is blocked and can't trigger it.
    ui->bt_tabWidget->setEnabled(ui->bt_interface_en_checkBox->isChecked());
    ui->bt_disable_pairing_button_checkBox->setChecked(flag(bt, "button"));
    const QString name = text(bt, "name");
    // The field is rewritten only when the device's name differs from the last one shown, so a
    // name being typed survives a refresh that repeats the old one.
    if (name != m_lastBtFriendlyName) {
        m_lastBtFriendlyName = name;
        ui->bt_friendly_name_lineEdit->setText(name);
    }
    // A word the table doesn't know, or a missing one, selects the table's last entry; the same
    // holds for the profile below.
    ui->bt_connection_mode_comboBox->setCurrentIndex(connectionModes.index(text(bt, "connection_mode")));
    ui->bt_audio_bridging_comboBox->setCurrentIndex(profiles.index(text(bt, "profile")));

    // Voice-cue enables
    block({ ui->vc_pair_init_en_checkBox, ui->vc_pair_end_en_checkBox, ui->vc_pair_success_en_checkBox,
        ui->vc_connect_failed_en_checkBox });
    const QJsonArray cues = section(SystemVoiceCue).value(QLatin1String("value")).toArray();
    for (int cue = 0; cue < 4; ++cue)
        cueBox(ui, cue)->setChecked(flag(cues.at(cue).toObject(), "enable"));

    // Network
    block({ ui->dev_static_ip_checkBox });
    const QJsonObject net = valueObject(section(SystemNetwork));
    ui->dev_ip_lineEdit->setText(text(net, "static_ip"));
    ui->dev_netmask_lineEdit->setText(text(net, "static_netmask"));
    ui->dev_gateway_lineEdit->setText(text(net, "static_gateway"));
    const bool isStatic = text(net, "ip_mode") == QLatin1String("static");
    ui->dev_static_ip_checkBox->setChecked(isStatic);
    // The casts give the braced list one element type, as line edits and a push button are mixed.
    // The stored addresses stay visible when the fields are disabled.
    for (QWidget *field : { static_cast<QWidget *>(ui->dev_ip_lineEdit), static_cast<QWidget *>(ui->dev_netmask_lineEdit),
             static_cast<QWidget *>(ui->dev_gateway_lineEdit), static_cast<QWidget *>(ui->dev_network_apply_pushButton) })
        field->setEnabled(isStatic);

    // Notifications
    block({ ui->en_multicast_async_notify_checkBox });
    const QJsonObject notify = valueObject(section(SystemNotifications));
    ui->en_multicast_async_notify_checkBox->setChecked(flag(notify, "enable"));
    ui->multicast_async_notify_ip_lineEdit->setText(text(notify, "ip"));
    // The port is stored as a number, which text() would read as empty; a missing one shows as 0.
    ui->multicast_async_notify_port_lineEdit->setText(QString::number(notify.value(QLatin1String("port")).toInt()));

    // Metering: a port is a number, so once one is stored this runs on every display.
    const QJsonObject metering = valueObject(section(SystemMetering));
    if (text(metering, "ip") == ui->multicast_metering_ip_lineEdit->text()
        && text(metering, "port") == ui->multicast_metering_port_lineEdit->text())
        return;
    ui->multicast_metering_ip_lineEdit->setText(text(metering, "ip"));
    ui->multicast_metering_port_lineEdit->setText(QString::number(metering.value(QLatin1String("port")).toInt()));
    // Takes the texts just written, so it must come after both fields are set.
    applyMeteringListener(ui->multicast_metering_ip_lineEdit->text(), ui->multicast_metering_port_lineEdit->text());
}
