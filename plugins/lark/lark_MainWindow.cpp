/*
 * Runs the control window of one Bluetooth panel: button, dial and combo box slots turn user
 * actions into ASCII commands ending in "\r", and replies come back through recvVelmarAsciiMsg. A
 * reply is parsed, stored in m_model and then drawn by update_gui, so the model sits between the
 * wire and the widgets. Widgets that would answer a programmatic change with a command are filled
 * with their signals blocked, or a device report would be echoed back as a new setting. The
 * pairing dialog exists from the first query reply on and is replaced at each later one.
 */
#include "lark_MainWindow.h"

#include "BtPriorityPairingDialog.h"
#include "PanelKit.h"
#include "SerialLink.h"
#include "SerialWindow.h"
#include "VelmarSamplePlugin.h"
#include "VmDial.h"
#include "VmLED.h"
#include "ui_lark_MainWindow.h"

#include <QEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTimer>

using BtPairingAscii::BtPriorityPairingDialog;

namespace {

// Blocks the button's signals just for this call, so no slot takes the change for a user action.
// The blocker restores the earlier state when it goes out of scope.
void setCheckedQuietly(QAbstractButton *b, bool on)
{
    const QSignalBlocker block(b);
    b->setChecked(on);
}

} // namespace

lark_MainWindow::lark_MainWindow(VelmarSamplePlugin *plugin)
    : SerialPairingWindow(plugin), ui(new Ui::lark_MainWindow), m_plugin(plugin)
{
    ui->setupUi(this);
    ui->firmware_ver->clear();
    // The controls stay disabled until the link reports controlsEnabled or a query reply arrives.
    ui->plugin_frame->setEnabled(false);

    SerialWindow::listPorts(ui->com_port_comboBox, m_portNames);

    for (VmDial *d : {ui->pelko_bt_vol_vmdial, ui->pelko_aux_vol_vmdial, ui->aux_vol_vmdial}) {
        d->setMin(0);
        d->setMax(100);
        d->setVal(0);
        d->setDef(0);
        d->setGaugeSize(8);
        d->setTextColor(Qt::white);
    }
    ui->aux_detect_vmled->setColor(QColor(0, 255, 0));
    ui->bt_sig_avg_vmled->setColor(QColor(255, 255, 0));
    ui->bt_sig_good_vmled->setColor(QColor(0, 255, 0));
    for (VmLED *l : {ui->aux_detect_vmled, ui->bt_sig_bad_vmled, ui->bt_sig_avg_vmled, ui->bt_sig_good_vmled}) {
        l->setDiameter(2.0);
        l->setState(false);
    }
    // The labels take their width from the layout, and cut their text again when it changes
    // (a page that was never shown has no width of its own yet).
    for (QLabel *l : {ui->avrcp_track_label, ui->avrcp_artist_label, ui->avrcp_album_label}) {
        // With the Ignored policy the text has no say in the width. Otherwise a shortened text
        // could shrink the label, which would cut the text again.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        l->installEventFilter(this);
    }
    const struct {
        QAbstractButton *button;
        QStyle::StandardPixmap icon;
    } icons[] = {{ui->avrcp_prev_track_pushButton, QStyle::SP_MediaSkipBackward},
                 {ui->avrcp_play_pushButton, QStyle::SP_MediaPlay},
                 {ui->avrcp_pause_pushButton, QStyle::SP_MediaPause},
                 {ui->avrcp_next_track_pushButton, QStyle::SP_MediaSkipForward},
                 {ui->avrcp_vol_dn_pushButton, QStyle::SP_MediaVolumeMuted},
                 {ui->avrcp_vol_up_pushButton, QStyle::SP_MediaVolume}};
    for (const auto &i : icons)
        i.button->setIcon(style()->standardIcon(i.icon));

    m_link = new SerialLink(SerialPanelValues::lark(), this);
    SerialWindow::joinLink(this, m_link, m_plugin, ui->statusbar);
    connect(m_link, &SerialLink::controlsEnabled, ui->plugin_frame, &QWidget::setEnabled);
    // The command list is built afresh at each poll from the Bluetooth state stored at that
    // moment. Having this window as context object ends the connection with the window.
    connect(m_link, &SerialLink::pollCommands, this, [this] {
        for (const QByteArray &c : lark::pollCommands(m_model.btState.value))
            handleDevSendPluginCommand(c);
    });

    // Both are repeating timers; their handlers stop them, which makes each run fire once.
    m_pelkoTimer = new QTimer(this);
    m_auxTimer = new QTimer(this);
    connect(m_pelkoTimer, &QTimer::timeout, this, &lark_MainWindow::handle_pelko_vol_timer);
    connect(m_auxTimer, &QTimer::timeout, this, &lark_MainWindow::handle_aux_vol_timer);

    ui->statusbar->showMessage(QStringLiteral("pelkoLark Plugin..."));
}

lark_MainWindow::~lark_MainWindow()
{
    // The dialog goes first, while the window and its plugin pointer are still intact. Left to the
    // base class destructor as a child widget, it would outlive this class's members.
    dropPairingDialog();
    delete ui;
    // The null is what eventFilter tests, so a resize event during the rest of the teardown does
    // not reach the deleted ui object.
    ui = nullptr;
    delete m_link; // closes the port
    m_link = nullptr;
}

QString lark_MainWindow::deviceName() const
{
    return m_plugin ? m_plugin->deviceName() : QString();
}

// ---- link ----

void lark_MainWindow::on_connect_pushButton_clicked()
{
    m_link->connectPort(ui->com_port_comboBox->currentText());
}

void lark_MainWindow::handlePelkoConnection()
{
    SerialWindow::startRelay(ui, m_link);
}

void lark_MainWindow::handleSignalStrengthTimeout()
{
    // The answer comes back through recvVelmarAsciiMsg as a reply carrying rssi, which sets the
    // spin box and the lamps.
    handleDevSendPluginCommand(QByteArrayLiteral("RSSI\r"));
}

void lark_MainWindow::queryConnectedDevName()
{
    handleDevSendPluginCommand(QByteArrayLiteral("BTCDN\r"));
}

// ---- replies ----

// The first answer to the query ends "connecting...": the panel is live and says so, as the
// Saffin's does, rather than leaving "connecting..." over a working panel. A relayed window
// shows no message of its own.
void lark_MainWindow::showConnected()
{
    SerialWindow::showConnected(ui->statusbar, m_link, QStringLiteral("pelkoLark plugin connected..."));
}

void lark_MainWindow::recvVelmarAsciiMsg(QString dev_name, QByteArray bytes)
{
    // Replies for other devices are dropped here by name, before they can touch the model or the
    // dialog.
    if (dev_name != deviceName())
        return;
    // The dialog's own name follows the friendly name (setDevName below), so it sees every
    // pairing reply.
    if (m_pairingDialog)
        m_pairingDialog->handleAsciiResponse(m_model.friendlyName.value, bytes);

    const lark::Reply r = lark::parse(bytes);
    // A refusal stores nothing. The forced refresh puts the model's values back over what the user
    // has just set on the controls.
    if (r.refused) {
        update_gui(true);
        return;
    }
    // Storing comes before all the steps below, since they read the new values from m_model, not
    // from the reply.
    lark::store(r, m_model);
    if (r.friendlyName && m_pairingDialog)
        m_pairingDialog->setDevName(m_model.friendlyName.value);
    if (r.firmware) {
        ui->firmware_ver->setText(*r.firmware);
        m_link->answered();
    }
    // The dialog is built after the store, so it starts with the friendly name this same reply may
    // have brought. The frame is enabled here too, which also ends a wait begun by a bridge mode
    // change.
    if (r.query) {
        makePairingDialog();
        request_status();
        ui->plugin_frame->setEnabled(true);
        showConnected();
        update_gui(false);
    }
    if (r.idButton)
        helper_id(*r.idButton);
    if (r.defaults)
        SerialWindow::reconnectAfterDefaults(this, m_link);
    // Ends the lock that on_bt_audio_bridge_comboBox_currentIndexChanged put on the frame.
    if (r.audioBridgingAck)
        ui->plugin_frame->setEnabled(true);
    if (r.resetMissedPolls)
        m_link->resetMissedPolls();
    if (r.rssi) {
        {
            // The blocker keeps the spin box from calling its valueChanged slot. The lamps are set
            // directly below from the raw reading, which also works when the number is unchanged
            // or outside the spin box's range.
            const QSignalBlocker block(ui->bt_sig_spinBox);
            ui->bt_sig_spinBox->setValue(*r.rssi);
        }
        setSignalLamps(*r.rssi);
    }
    if (r.connectedDevice)
        ui->bt_connected_dev_name_lineEdit->setText(*r.connectedDevice);
    if (r.refresh)
        update_gui(false);
}

// Replaces the pairing dialog with a hidden one; the pairing priority button shows it. Its
// requests go to the plugin's queues, not through handleDevSendPluginCommand.
void lark_MainWindow::makePairingDialog()
{
    dropPairingDialog();
    auto *dialog = new BtPriorityPairingDialog(m_model.friendlyName.value, this);
    dialog->setVisible(false);
    if (m_plugin) {
        TavroPlugin *plugin = m_plugin;
        // The plugin is the context object, so the captured pointer is not used after the plugin
        // is destroyed. The queued connection runs the lambda from the event loop, after the
        // dialog's own code has returned.
        connect(dialog, &BtPriorityPairingDialog::sendVelmarAsciiGetRequest, plugin,
                [plugin](QString name, QByteArray bytes) { plugin->queueAsciiGet(name, bytes); },
                Qt::QueuedConnection);
        connect(dialog, &BtPriorityPairingDialog::sendVelmarAsciiSetRequest, plugin,
                [plugin](QString name, QByteArray bytes, bool persistent) {
                    plugin->queueAsciiSet(name, bytes, persistent);
                },
                Qt::QueuedConnection);
    }
    m_pairingDialog = dialog;
}

void lark_MainWindow::dropPairingDialog()
{
    if (!m_pairingDialog)
        return;
    // Cuts the dialog off from the plugin before the delete, so nothing it emits while being
    // destroyed becomes a new request.
    if (m_plugin)
        disconnect(m_pairingDialog, nullptr, m_plugin, nullptr);
    delete m_pairingDialog.data();
    m_pairingDialog = nullptr;
}

void lark_MainWindow::helper_id(bool checked)
{
    if (ui->id_pushButton->isChecked() != checked)
        setCheckedQuietly(ui->id_pushButton, checked);
}

// ---- refresh ----

bool lark_MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The full texts come from the model because a label may hold a shortened one: after widening,
    // the cut text could not grow back. Empty texts are skipped, and the event is passed on in any
    // case.
    if (event->type() == QEvent::Resize && ui) {
        const struct {
            QLabel *label;
            const QString &text;
        } labels[] = {{ui->avrcp_album_label, m_model.album.value},
                      {ui->avrcp_artist_label, m_model.artist.value},
                      {ui->avrcp_track_label, m_model.track.value}};
        for (const auto &l : labels)
            if (watched == l.label && !l.text.isEmpty())
                PanelKit::showElided(l.label, l.text);
    }
    return QMainWindow::eventFilter(watched, event);
}

void lark_MainWindow::setSignalLamps(int dBm)
{
    PanelKit::setSignalLamps(dBm, ui->bt_sig_good_vmled, ui->bt_sig_avg_vmled, ui->bt_sig_bad_vmled);
}

// Maps the Bluetooth state to the controls. State 0 alone allows pairing and renaming, state 1
// locks the whole configuration group, states from 2 up allow closing the connection, and state 3
// alone shows the tab bar. A state without a text leaves everything as it was.
void lark_MainWindow::showState(int state)
{
    const QString text = lark::stateText(state);
    if (text.isEmpty())
        return;
    PanelKit::setElidedLineEditText(ui->bt_status_lineEdit, text);
    QTabBar *tabs = ui->avrcp_tabWidget->tabBar();
    tabs->setVisible(state == 3);
    if (state == 0 || state == 2)
        ui->avrcp_tabWidget->setCurrentIndex(0);
    ui->activate_pairing_pushButton->setEnabled(state == 0);
    ui->bt_name_lineEdit->setReadOnly(state != 0);
    ui->bt_close_pushButton->setEnabled(state >= 2);
    ui->bluetooth_config_groupBox->setEnabled(state != 1);
    ui->bluetooth_config_frame->setEnabled(state == 0);
    // Clearing the name here is what makes the next change to state 2 or 3 find the field empty
    // and ask for the device again. Going 3, 0, 3 therefore sends a second BTCDN.
    if (state <= 1)
        ui->bt_connected_dev_name_lineEdit->clear();
    if (state == 0) {
        const QString none = QStringLiteral("NA");
        m_model.album.set(none);
        m_model.artist.set(none);
        m_model.track.set(none);
    } else if (state >= 2 && ui->bt_connected_dev_name_lineEdit->text().isEmpty()) {
        queryConnectedDevName();
    }
}

// Draws the model values whose take succeeds; force is handed to each take. The Bluetooth state
// must come before album, artist and track, because showState may set those three to "NA" and the
// takes at the end show them in the same pass.
void lark_MainWindow::update_gui(bool force)
{
    lark::DataModel &m = m_model;
    // setChecked does not emit clicked, so the slots that send ID and BTL stay quiet.
    if (m.identify.take(force))
        ui->id_pushButton->setChecked(m.identify.value);
    if (m.friendlyName.take(force)) {
        PanelKit::setElidedLineEditText(ui->bt_name_lineEdit, m.friendlyName.value);
        // Remembers the text as displayed, perhaps shortened, so that
        // on_bt_name_lineEdit_editingFinished can tell an untouched field from an edited one.
        m_lastNameText = ui->bt_name_lineEdit->text();
    }
    if (m.pairingLock.take(force))
        ui->lockdown_checkBox->setChecked(m.pairingLock.value);
    if (m.btState.take(force))
        showState(m.btState.value);
    if (m.audioBridging.take(force)) {
        // Unblocked, the index change would send BTMODE back to the device and disable the frame.
        // A value without an entry selects nothing: with three entries, a 3 becomes -1.
        const QSignalBlocker block(ui->bt_audio_bridge_comboBox);
        const int i = m.audioBridging.value;
        ui->bt_audio_bridge_comboBox->setCurrentIndex(i >= 0 && i < ui->bt_audio_bridge_comboBox->count() ? i : -1);
    }
    if (m.connectMode.take(force)) {
        const QSignalBlocker block(ui->bt_connect_mode_comboBox);
        const int i = m.connectMode.value;
        ui->bt_connect_mode_comboBox->setCurrentIndex(i >= 0 && i < ui->bt_connect_mode_comboBox->count() ? i : -1);
    }
    const struct {
        lark::Param<int> &level;
        VmDial *dial;
    } levels[] = {{m.pelkoBtLevel, ui->pelko_bt_vol_vmdial},
                  {m.pelkoAuxLevel, ui->pelko_aux_vol_vmdial},
                  {m.auxLevel, ui->aux_vol_vmdial}};
    for (const auto &l : levels) {
        if (l.level.take(force)) {
            // Without the blocker the dial's parametersChanged would start a level timer, and the
            // device would get its own level back 250 ms later.
            const QSignalBlocker block(l.dial);
            l.dial->onVal(l.level.value);
        }
    }
    if (m.auxDetected.take(force))
        ui->aux_detect_vmled->setState(m.auxDetected.value);
    if (m.stereo.take(force)) {
        setCheckedQuietly(m.stereo.value ? ui->stereo_radioButton : ui->mono_radioButton, true);
    }
    if (m.album.take(force))
        PanelKit::showElided(ui->avrcp_album_label, m.album.value);
    if (m.artist.take(force))
        PanelKit::showElided(ui->avrcp_artist_label, m.artist.value);
    if (m.track.take(force))
        PanelKit::showElided(ui->avrcp_track_label, m.track.value);
}

// ---- user actions ----

void lark_MainWindow::on_bt_apply_pushButton_clicked(bool)
{
    // The tool tip is preferred, as the field itself may show a shortened name. An empty command
    // means there is nothing to send.
    const QString tip = ui->bt_name_lineEdit->toolTip();
    const QByteArray command = lark::nameCommand(tip.isEmpty() ? ui->bt_name_lineEdit->text() : tip);
    if (!command.isEmpty())
        handleDevSendPluginCommand(command);
}

void lark_MainWindow::on_bt_name_lineEdit_editingFinished()
{
    const QString text = ui->bt_name_lineEdit->text();
    // editingFinished also fires when the field merely loses focus. Without this test a shortened
    // text would be taken for a newly typed name.
    if (text == m_lastNameText)
        return;
    PanelKit::setElidedLineEditText(ui->bt_name_lineEdit, text);
    m_lastNameText = ui->bt_name_lineEdit->text();
}

void lark_MainWindow::on_lockdown_checkBox_clicked()
{
    handleDevSendPluginCommand(ui->lockdown_checkBox->isChecked() ? "BTL 1\r" : "BTL 0\r");
}

void lark_MainWindow::on_activate_pairing_pushButton_clicked(bool)
{
    handleDevSendPluginCommand("BTB\r");
}

void lark_MainWindow::on_bt_close_pushButton_clicked(bool)
{
    handleDevSendPluginCommand("BCC\r");
}

void lark_MainWindow::on_clear_pairings_pushButton_clicked(bool)
{
    // The window may be destroyed while the question is open. The guarded pointer is then null,
    // and no member is touched after the answer.
    QPointer<lark_MainWindow> self(this);
    if (PanelKit::askClearPairings() && self)
        handleDevSendPluginCommand("CBC\r");
}

void lark_MainWindow::on_pairing_priority_pushButton_clicked()
{
    // The list is requested whether or not a dialog exists; recvVelmarAsciiMsg hands the reply to
    // the dialog.
    handleDevSendPluginCommand("BTPAIRLIST\r");
    if (m_pairingDialog)
        m_pairingDialog->setVisible(true);
}

void lark_MainWindow::on_bt_audio_bridge_comboBox_currentIndexChanged(int index)
{
    // Locks the controls while the device changes mode. An acknowledgement or a query reply in
    // recvVelmarAsciiMsg unlocks them.
    ui->plugin_frame->setEnabled(false);
    handleDevSendPluginCommand(QStringLiteral("BTMODE %1\r").arg(index).toLatin1());
}

void lark_MainWindow::on_bt_connect_mode_comboBox_currentIndexChanged(int index)
{
    handleDevSendPluginCommand(QStringLiteral("BTCMODE %1\r").arg(index).toLatin1());
}

void lark_MainWindow::on_stereo_radioButton_clicked(bool)
{
    handleDevSendPluginCommand(ui->stereo_radioButton->isChecked() ? "SET_BTSTEREO 1\r" : "SET_BTSTEREO 0\r");
}

void lark_MainWindow::on_mono_radioButton_clicked(bool)
{
    handleDevSendPluginCommand(ui->mono_radioButton->isChecked() ? "SET_BTSTEREO 0\r" : "SET_BTSTEREO 1\r");
}

// Each change restarts the 250 ms wait, so turning a dial sends one command after it rests:
// changes at 0, 100 and 200 ms give one at about 450 ms. Both pelko dials share a timer because
// their levels travel in one command.
void lark_MainWindow::on_pelko_bt_vol_vmdial_parametersChanged() { m_pelkoTimer->start(250); }
void lark_MainWindow::on_pelko_aux_vol_vmdial_parametersChanged() { m_pelkoTimer->start(250); }
void lark_MainWindow::on_aux_vol_vmdial_parametersChanged() { m_auxTimer->start(250); }

void lark_MainWindow::handle_pelko_vol_timer()
{
    m_pelkoTimer->stop();
    handleDevSendPluginCommand(lark::pelkoLevelCommand(ui->pelko_bt_vol_vmdial->Val(), ui->pelko_aux_vol_vmdial->Val()));
}

void lark_MainWindow::handle_aux_vol_timer()
{
    m_auxTimer->stop();
    m_pelkoTimer->stop();
    handleDevSendPluginCommand(lark::auxLevelCommand(ui->aux_vol_vmdial->Val()));
}

void lark_MainWindow::on_avrcp_play_pushButton_clicked() { handleDevSendPluginCommand("BTPLAY\r"); }
void lark_MainWindow::on_avrcp_pause_pushButton_clicked() { handleDevSendPluginCommand("BTPAUSE\r"); }
void lark_MainWindow::on_avrcp_prev_track_pushButton_clicked() { handleDevSendPluginCommand("BTPREV\r"); }
void lark_MainWindow::on_avrcp_next_track_pushButton_clicked() { handleDevSendPluginCommand("BTNEXT\r"); }
void lark_MainWindow::on_avrcp_vol_dn_pushButton_clicked() { handleDevSendPluginCommand("BTVOLDN\r"); }
void lark_MainWindow::on_avrcp_vol_up_pushButton_clicked() { handleDevSendPluginCommand("BTVOLUP\r"); }

// Runs for changes made in the spin box itself; rssi replies block this signal and set the lamps
// on their own.
void lark_MainWindow::on_bt_sig_spinBox_valueChanged(int value)
{
    setSignalLamps(value);
}

void lark_MainWindow::on_id_pushButton_clicked(bool checked)
{
    handleDevSendPluginCommand(checked ? "ID 1\r" : "ID 0\r");
}

void lark_MainWindow::on_factory_reset_pushButton_clicked()
{
    // The reconnect is not started here but in recvVelmarAsciiMsg, once a reply is flagged as
    // defaults.
    handleDevSendPluginCommand("DEFAULTS\r");
}

void lark_MainWindow::on_reboot_pushButton_clicked()
{
    SerialWindow::reboot(m_link);
}

void lark_MainWindow::on_firmware_update_pushButton_clicked()
{
    SerialWindow::updateFirmware(
        this, m_link, ui->com_port_comboBox->currentText(), SerialModelValues::lark(), m_model.friendlyName.value);
}
