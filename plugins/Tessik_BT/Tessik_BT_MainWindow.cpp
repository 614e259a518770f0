/*
 * Runs the control window by sharing the work between the analog panel base class and a Bluetooth
 * controller that is given a pointer to this window's data model. Device replies enter through
 * recvVelmarAsciiMsg(), which stores reported values in the model and moves the start-up query on;
 * update_gui() later takes those values and shows them. Most user actions pass straight to the
 * controller, while input selection goes to the base class. Snapshots are written and read back
 * with the same keys, and loading sets the controls silently before the settings are sent.
 */
#include "Tessik_BT_MainWindow.h"

#include "AES67Device.h"
#include "AES67_Page.h"
#include "Aes67StatusReaders.h"
#include "BtPriorityPairingDialog.h"
#include "BtProtocol.h"
#include "BtWindow.h"
#include "DerivedStateMachine.h"
#include "PanelKit.h"
#include "SnapshotFile.h"
#include "TavroPlugin.h"
#include "VmLED.h"
#include "taDevices.h"
#include "ui_Tessik_BT_MainWindow.h"

#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>

using Aes67Analog::Param;
using BtProtocol::ReplyKind;

// A parent that is not a TavroPlugin makes the cast yield null, which is why later code tests
// plugin before using it.
Tessik_BT_MainWindow::Tessik_BT_MainWindow(QWidget *parent)
    : AnalogPanel(qobject_cast<TavroPlugin *>(parent), Aes67Analog::tessikBt())
    , ui(new Ui_Tessik_BT_MainWindow)
{
    ui->setupUi(this);
    // The controller must exist before initWidgets(), because setupUi() has already connected the
    // slots by name and a change of tab page there calls into bt.
    bt = new BtWindow::Controller(this, plugin, &dataModel);
    bt->setFirstTabStates({ 0, 2 });
    Aes67Analog::Form f = Aes67Analog::commonForm(ui);
    f.outLeds = { ui->out_1_signal_vmled, ui->out_2_signal_vmled };
    f.outNameEdits = { ui->out_1_lineEdit, ui->out_2_lineEdit };
    f.outGains = { ui->out_1_vmdspgain, ui->out_2_vmdspgain };
    f.inSelectButtons
        = { ui->in_3_sel_a_radioButton, ui->in_3_sel_b_radioButton, ui->in_3_sel_ab_radioButton,
              ui->in_4_sel_a_radioButton, ui->in_4_sel_b_radioButton, ui->in_4_sel_ab_radioButton };
    // Inputs 1 and 2 share one two-bar meter.
    f.inMeters = { ui->vmmeter_1_2, ui->vmmeter_1_2, ui->vmmeter_3, ui->vmmeter_4 };
    // The form is handed over here, so each widget list has to be filled before this call.
    finishConstruction(f);
    initWidgets();
    ui->bt_name_lineEdit->installEventFilter(this);
}

Tessik_BT_MainWindow::~Tessik_BT_MainWindow()
{
    // The form object is no QObject and has no parent to free it. The widgets it points to belong
    // to the window and go with it.
    delete ui;
}

void Tessik_BT_MainWindow::initWidgets()
{
    // Stays hidden until handle_device_changed() finds firmware that is new enough.
    ui->pairing_priority_pushButton->hide();
    ui->bt_sig_good_vmled->setColor(QColor(0, 255, 0));
    ui->bt_sig_avg_vmled->setColor(QColor(255, 255, 0));
    for (VmLED *led : { ui->bt_sig_good_vmled, ui->bt_sig_avg_vmled, ui->bt_sig_bad_vmled })
        led->setDiameter(2.0);
    ui->avrcp_tabWidget->setCurrentIndex(0);
    // Without the tab bar the user cannot pick a page, so the page follows the program.
    ui->avrcp_tabWidget->tabBar()->hide();
    for (QLabel *l : { ui->avrcp_album_label, ui->avrcp_artist_label, ui->avrcp_track_label })
        l->setText(QStringLiteral("NA"));
    // The list type is spelled out because labels and combo boxes have different pointer types,
    // from which no common type would be deduced. The combo boxes still count while hidden:
    // snapshots read and set their indexes.
    for (QWidget *w : std::initializer_list<QWidget *> { ui->btc_mode_label,
             ui->bt_connect_mode_comboBox, ui->bt_mode_label, ui->bt_audio_bridge_comboBox })
        w->hide();
    ui->bt_connected_dev_name_lineEdit->clear();
    {
        const QSignalBlocker block(ui->bt_sig_spinBox);
        // Qt shows this text in place of the number when the box stands at its minimum. As
        // setValue() clamps to the range, a minimum of -128 or higher leaves the box looking
        // blank.
        ui->bt_sig_spinBox->setSpecialValueText(QStringLiteral(" "));
        ui->bt_sig_spinBox->setValue(-128);
    }
    // The lamps get the same -128 directly, since the blocked signal reaches no slot.
    PanelKit::setSignalLamps(
        -128, ui->bt_sig_good_vmled, ui->bt_sig_avg_vmled, ui->bt_sig_bad_vmled);
}

void Tessik_BT_MainWindow::handle_device_changed()
{
    // The controller learns the new name before the base class reacts to the change; without a
    // plug-in the name is empty.
    bt->deviceNameChanged(plugin ? plugin->deviceName() : QString());
    AnalogPanel::handle_device_changed();
    AES67Device *aes = Aes67Config::asAes67Device(plugin ? plugin->device() : nullptr);
    if (taDevices *list = aes ? aes->deviceList() : nullptr) {
        // Version 1.1.0 itself passes. A device that is not an AES67 one, or has no device list,
        // never gets this far.
        if (aes->mcuVersion() >= list->shortVersionFromString(QStringLiteral("1.1.0")))
            ui->pairing_priority_pushButton->show();
    }
}

AES67PluginQueryStateMachine *Tessik_BT_MainWindow::newQueryMachine()
{
    return new TessikBt::DerivedStateMachine(this);
}

void Tessik_BT_MainWindow::handle_query_finished()
{
    AnalogPanel::handle_query_finished();
    // Polling starts only after the base class has dealt with the end of the query.
    bt->startSignalPoll();
}

// Each message goes to the pairing dialog as raw bytes and to the controller as a classified reply
// before the switch below. The switch adds what this window needs: storing values, filling the
// page and stepping the query. The five commands of the start-up query each have a reply kind here
// that calls nextState().
void Tessik_BT_MainWindow::recvVelmarAsciiMsg(QString dev_name, QByteArray bytes)
{
    bt->pairingDialog()->handleAsciiResponse(dev_name, bytes);
    const QString text = BtProtocol::decodeReply(bytes);
    const BtProtocol::Reply reply = BtProtocol::classify(text);
    bt->handleReply(reply, text);
    switch (reply.kind) {
    case ReplyKind::Refused:
        // A refusal of either mode command also counts as the answer to its step, so a device that
        // does not accept the command still gets through the query. Other refusals leave the query
        // where it is.
        if (reply.command == QLatin1String("BTCMODE") || reply.command == QLatin1String("BTMODE"))
            nextState(bytes);
        break;
    case ReplyKind::Query: {
        const BtProtocol::QueryValues q = BtProtocol::parseQuery(text);
        BtWindow::DataModel &m = dataModel;
        // Each value is optional: one that the reply lacks leaves the model's entry untouched.
        if (q.identify)
            m.identify.set(*q.identify);
        if (q.inputSelect3)
            m.inputSelect3.set(*q.inputSelect3);
        if (q.inputSelect4)
            m.inputSelect4.set(*q.inputSelect4);
        if (q.outVolume1)
            m.outVolume1.set(*q.outVolume1);
        if (q.outMute1)
            m.outMute1.set(*q.outMute1);
        if (q.outVolume2)
            m.outVolume2.set(*q.outVolume2);
        if (q.outMute2)
            m.outMute2.set(*q.outMute2);
        if (q.btName)
            m.btName.set(*q.btName);
        if (q.btStatus)
            m.btStatus.set(*q.btStatus);
        if (q.btLockdown)
            m.btLockdown.set(*q.btLockdown);
        // Called after the values are stored, so the next step starts with the model up to date.
        nextState(bytes);
        break;
    }
    case ReplyKind::DeviceName:
        page->setDeviceName(BtProtocol::cut(BtProtocol::word(text, 3)));
        nextState(bytes);
        break;
    case ReplyKind::ConnectMode:
    case ReplyKind::BridgeMode:
        nextState(bytes);
        break;
    case ReplyKind::NetworkConfig: {
        const BtProtocol::NetworkConfig n = BtProtocol::parseNetworkConfig(text);
        page->setNetworkConfig(n.mode, n.address, n.netmask, n.gateway);
        nextState(bytes);
        break;
    }
    case ReplyKind::Reload:
        // A reload notice takes the same path as the refresh button.
        on_refresh_pushButton_clicked();
        break;
    default:
        break;
    }
}

// Shows what the replies left in the model. v is shared by all the values and is read only after a
// take() that returned true.
void Tessik_BT_MainWindow::update_gui()
{
    int v = 0;
    if (dataModel.identify.take(&v))
        show({ Param::Identify, 0 }, v);
    bt->updateGuiLink();
    if (dataModel.inputSelect3.take(&v))
        show({ Param::Select, 3 }, v);
    if (dataModel.inputSelect4.take(&v))
        show({ Param::Select, 4 }, v);
    for (int out = 1; out <= 2; ++out) {
        // References make take() act on the model's own entries rather than on copies. With out at
        // 2 these are outVolume2 and outMute2, shown as output 2.
        BtWindow::Reported<int> &volume = out == 1 ? dataModel.outVolume1 : dataModel.outVolume2;
        BtWindow::Reported<int> &mute = out == 1 ? dataModel.outMute1 : dataModel.outMute2;
        if (volume.take(&v))
            show({ Param::Volume, out }, v);
        if (mute.take(&v))
            show({ Param::Mute, out }, v);
    }
    bt->updateGuiTracks();
}

void Tessik_BT_MainWindow::applyAES67Config(QString devName)
{
    showAes67Config(devName);
}

// Levels too are shown only while the device is an AES67 one; the page takes every datagram.
void Tessik_BT_MainWindow::handleAes67Status(QString devName, QByteArray d)
{
    if (Aes67Config::asAes67Device(plugin ? plugin->device() : nullptr))
        recvAES67Status(devName, d);
    else
        page->handleAes67Status(devName, d);
}

void Tessik_BT_MainWindow::on_in_3_sel_a_radioButton_clicked(bool)
{
    // The call carries just the input number, not which of the three buttons was clicked; the
    // other select slots do the same.
    sendInputSelect(3);
}
void Tessik_BT_MainWindow::on_in_3_sel_b_radioButton_clicked(bool)
{
    sendInputSelect(3);
}
void Tessik_BT_MainWindow::on_in_3_sel_ab_radioButton_clicked(bool)
{
    sendInputSelect(3);
}
void Tessik_BT_MainWindow::on_in_4_sel_a_radioButton_clicked(bool)
{
    sendInputSelect(4);
}
void Tessik_BT_MainWindow::on_in_4_sel_b_radioButton_clicked(bool)
{
    sendInputSelect(4);
}
void Tessik_BT_MainWindow::on_in_4_sel_ab_radioButton_clicked(bool)
{
    sendInputSelect(4);
}
void Tessik_BT_MainWindow::on_activate_pairing_pushButton_clicked()
{
    bt->activatePairing();
}
void Tessik_BT_MainWindow::on_bt_close_pushButton_clicked()
{
    bt->closeConnection();
}
void Tessik_BT_MainWindow::on_clear_pairings_pushButton_clicked()
{
    bt->clearPairings();
}
void Tessik_BT_MainWindow::on_lockdown_checkBox_clicked()
{
    bt->lockdownClicked();
}

// This signal also fires when the program changes the index, not just the user, so code that must
// not trigger it blocks the combo box first.
void Tessik_BT_MainWindow::on_bt_connect_mode_comboBox_currentIndexChanged(int index)
{
    bt->connectModeChanged(index);
}

void Tessik_BT_MainWindow::on_bt_audio_bridge_comboBox_currentIndexChanged(int index)
{
    bt->bridgeModeChanged(index);
}

void Tessik_BT_MainWindow::on_bt_apply_pushButton_clicked(bool)
{
    bt->applyName();
}
// This unit's module takes no blank in its friendly name: the field refuses one.
void Tessik_BT_MainWindow::on_bt_name_lineEdit_editingFinished()
{
    if (ui->bt_name_lineEdit->text().contains(QLatin1Char(' '))) {
        {
            // The field's signals stay blocked while the notice is shown and the accepted name is
            // put back, so a loss of focus meanwhile cannot enter this slot again. The block ends
            // before focus returns to the field.
            const QSignalBlocker block(ui->bt_name_lineEdit);
            PanelKit::showNoBlanksInNameBox();
            bt->putBackAcceptedName();
        }
        ui->bt_name_lineEdit->setFocus();
        // A name such as "Hall 2" stops here, while "Hall2" goes on to nameEditingFinished().
        return;
    }
    bt->nameEditingFinished();
}
void Tessik_BT_MainWindow::on_pairing_priority_pushButton_clicked()
{
    bt->pairingPriority();
}
void Tessik_BT_MainWindow::on_avrcp_play_pushButton_clicked()
{
    bt->sendAvrcp("BTPLAY");
}
void Tessik_BT_MainWindow::on_avrcp_pause_pushButton_clicked()
{
    bt->sendAvrcp("BTPAUSE");
}
void Tessik_BT_MainWindow::on_avrcp_stop_pushButton_clicked()
{
    bt->sendAvrcp("BTSTOP");
}
void Tessik_BT_MainWindow::on_avrcp_prev_track_pushButton_clicked()
{
    bt->sendAvrcp("BTPREV");
}
void Tessik_BT_MainWindow::on_avrcp_next_track_pushButton_clicked()
{
    bt->sendAvrcp("BTNEXT");
}
void Tessik_BT_MainWindow::on_avrcp_vol_down_pushButton_clicked()
{
    bt->sendAvrcp("BTVOLDN");
}
void Tessik_BT_MainWindow::on_avrcp_vol_up_pushButton_clicked()
{
    bt->sendAvrcp("BTVOLUP");
}
void Tessik_BT_MainWindow::on_avrcp_toggle_mute_pushButton_clicked()
{
    bt->toggleMute();
}
void Tessik_BT_MainWindow::on_avrcp_tabWidget_currentChanged(int index)
{
    bt->avrcpTabChanged(index);
}
void Tessik_BT_MainWindow::on_bt_sig_spinBox_valueChanged(int dBm)
{
    bt->signalChanged(dBm);
}

bool Tessik_BT_MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The controller only observes the event; whether it is consumed is decided by the base class
    // call below.
    bt->nameFieldEvent(watched, event);
    return QMainWindow::eventFilter(watched, event);
}

void Tessik_BT_MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Each resize repeats the device update, so handle_device_changed() must give the same result
    // when run again for an unchanged device.
    handle_device_changed();
}

// Writes the three Bluetooth values first, then the base class's values, and closes with finish().
// Modes are stored as list positions, so the second entry becomes "1". A combo box with no
// selection gives "-1", which applyPresetValue() ignores on loading.
void Tessik_BT_MainWindow::recvSnapshotData(QByteArray &out)
{
    TavroSnapshot::Writer w(&out, snapshotInfo());
    w.element("BTL", ui->lockdown_checkBox->isChecked() ? "1" : "0");
    w.element("BTCMODE", QString::number(ui->bt_connect_mode_comboBox->currentIndex()));
    w.element("BTMODE", QString::number(ui->bt_audio_bridge_comboBox->currentIndex()));
    writeSnapshotValues(w);
    w.finish();
}

// Takes the keys that recvSnapshotData() writes and leaves any other key to the base class.
// Controls are set with signals blocked, so loading a mode does not run its change slot.
void Tessik_BT_MainWindow::applyPresetValue(QString key, QString value)
{
    auto setMode = [&](QComboBox *combo) {
        // A text that is no number reads as 0, the first mode.
        const int index = value.toInt();
        // A mode outside the three would be sent back as -1: the control keeps its value.
        if (index < 0 || index >= combo->count())
            return;
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(index);
    };
    if (key == QLatin1String("BTL")) {
        const QSignalBlocker block(ui->lockdown_checkBox);
        // Only the exact text "1" checks the box; any other value clears it.
        ui->lockdown_checkBox->setChecked(value == QLatin1String("1"));
    } else if (key == QLatin1String("BTCMODE")) {
        setMode(ui->bt_connect_mode_comboBox);
    } else if (key == QLatin1String("BTMODE")) {
        setMode(ui->bt_audio_bridge_comboBox);
    } else {
        applySnapshotValue(key, value);
    }
}

void Tessik_BT_MainWindow::sendSnapshotData(QByteArray file)
{
    // The file check runs first and its result is passed along. The first callback applies one key
    // and value, the second sends the settings. Both capture this, so the window must outlive any
    // use of them.
    bt->loadPreset(
        file, checkSnapshotInfo(file),
        [this](const QString &key, const QString &value) { applyPresetValue(key, value); },
        [this] { sendAllSettings(); });
}
