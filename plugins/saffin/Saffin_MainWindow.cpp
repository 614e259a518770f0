/*
 * Runs the control window of the Bluetooth receiver. A connect attempt, by port or by relay,
 * resets the signal timer and the fields and then starts the link. Replies come in through
 * recvVelmarAsciiMsg(), are parsed by Saffin::parse() and are applied field by field; the first
 * state reply completes the connection and enables the controls. From then on a one-second timer
 * keeps asking for the signal strength. User actions only send commands, while values shown from
 * replies must not trigger those commands or the "changes have been made" notice, hence the signal
 * blockers.
 */
#include "Saffin_MainWindow.h"

#include "BtPriorityPairingDialog.h"
#include "PanelKit.h"
#include "SaffinProtocol.h"
#include "SerialLink.h"
#include "SerialWindow.h"
#include "SerialWire.h"
#include "VelmarSamplePlugin.h"
#include "VmLED.h"
#include "ui_Saffin_MainWindow.h"

#include <QSignalBlocker>
#include <QTimer>

using BtPairingAscii::BtPriorityPairingDialog;

Saffin_MainWindow::Saffin_MainWindow(VelmarSamplePlugin *plugin)
    : SerialPairingWindow(plugin), ui(new Ui::Saffin_MainWindow), m_plugin(plugin)
{
    ui->setupUi(this);
    ui->bt_sig_spinBox->setSpecialValueText(QStringLiteral(" "));
    // Qt shows the special text in place of the number while a spin box is at its minimum. The
    // value -128 stands for "no signal" here and in showState().
    ui->bt_sig_spinBox->setValue(-128);
    ui->bt_sig_good_vmled->setColor(QColor(0, 255, 0));
    ui->bt_sig_avg_vmled->setColor(QColor(255, 255, 0));
    for (VmLED *l : {ui->bt_sig_good_vmled, ui->bt_sig_avg_vmled, ui->bt_sig_bad_vmled}) {
        l->setDiameter(2.0);
        l->setState(false);
    }
    ui->firmware_ver->clear();

    m_link = new SerialLink(SerialPanelValues::saffin(), this);
    // The controls stay disabled until the first state reply arrives in recvVelmarAsciiMsg(), or
    // until the link asks for them through controlsEnabled.
    setControlsEnabled(false);

    SerialWindow::listPorts(ui->comboBox, m_portNames);

    m_pairingDialog = new BtPriorityPairingDialog(deviceName(), this);
    m_pairingDialog->setVisible(false);
    // The dialog's requests leave through this window's handlers, and the pairing replies are
    // passed back to it in recvVelmarAsciiMsg().
    connect(m_pairingDialog, &BtPriorityPairingDialog::sendVelmarAsciiGetRequest, this,
            &Saffin_MainWindow::handleAsciiGet);
    connect(m_pairingDialog, &BtPriorityPairingDialog::sendVelmarAsciiSetRequest, this,
            &Saffin_MainWindow::handleAsciiSet);

    SerialWindow::joinLink(this, m_link, m_plugin, ui->statusbar);
    connect(m_link, &SerialLink::controlsEnabled, this, &Saffin_MainWindow::setControlsEnabled);
    connect(m_link, &SerialLink::connectionTimeoutStarted, this, &Saffin_MainWindow::clearFields);
    makeSignalTimer();
    // Shown again only when a version reply reports firmware that offers the feature.
    ui->pairing_priority_pushButton->hide();
    ui->statusbar->showMessage(QStringLiteral("Saffin Plugin..."));
}

// The form object has no QObject parent, so it must be deleted here. Deleting the link by hand is
// compatible with its parent, since a destroyed QObject child removes itself from the parent's
// list.
Saffin_MainWindow::~Saffin_MainWindow()
{
    delete ui;
    delete m_link; // closes the port
    m_link = nullptr;
}

QString Saffin_MainWindow::deviceName() const
{
    return m_plugin ? m_plugin->deviceName() : QString();
}

// The port list and the connect button are left out, so a port can still be chosen and opened
// while everything here is disabled.
QList<QWidget *> Saffin_MainWindow::enablingList() const
{
    return {ui->apply_pushButton, ui->close_connection_pushButton, ui->firmware_update_pushButton,
            ui->lock_checkBox, ui->name_lineEdit, ui->status_lineEdit, ui->mono_radioButton,
            ui->stereo_radioButton, ui->no_attenuation_radioButton, ui->attenuation_radioButton,
            ui->activate_pairing_pushButton, ui->clear_pairing_pushButton, ui->mute_pushButton,
            ui->pairing_priority_pushButton};
}

void Saffin_MainWindow::setControlsEnabled(bool enabled)
{
    for (QWidget *w : enablingList())
        w->setEnabled(enabled);
}

// A null style keeps the style sheet that is already set.
void Saffin_MainWindow::showStatus(const QString &text, const char *style)
{
    if (style)
        ui->statusbar->setStyleSheet(QString::fromLatin1(style));
    ui->statusbar->showMessage(text);
}

void Saffin_MainWindow::clearFields()
{
    {
        // Without the blocker, clearing the name would run on_name_lineEdit_textChanged(), which
        // would announce unapplied changes that the user never made.
        const QSignalBlocker block(ui->name_lineEdit);
        ui->name_lineEdit->clear();
    }
    ui->status_lineEdit->clear();
}

// Deleting the old timer also drops its connection and any pending timeout, so a new connect
// attempt does not inherit the previous polling. The new timer is created stopped.
void Saffin_MainWindow::makeSignalTimer()
{
    delete m_signalTimer.data();
    m_signalTimer = new QTimer(this);
    connect(m_signalTimer, &QTimer::timeout, this, &Saffin_MainWindow::handleSignalStrengthTimeout);
}

// ---- link ----

void Saffin_MainWindow::on_connect_pushButton_clicked()
{
    makeSignalTimer();
    clearFields();
    m_link->connectPort(ui->comboBox->currentText());
}

void Saffin_MainWindow::handlePelkoConnection()
{
    makeSignalTimer();
    setControlsEnabled(false);
    showStatus(QStringLiteral("Saffin plugin connecting..."), "border: none;");
    clearFields();
    SerialWindow::startRelay(ui, m_link);
}

// Each call arms the next one a second later, as long as there is a port or a relay. While the
// status reads "Idle" the command is skipped but the timer keeps running, so polling resumes by
// itself once the state changes.
void Saffin_MainWindow::request_bt_signal()
{
    if (m_link->hasPort() || m_link->isRelayed())
        m_signalTimer->start(1000);
    if (ui->status_lineEdit->text() != QLatin1String("Idle"))
        handleDevSendPluginCommand(QByteArrayLiteral("BTSIGNAL\r"));
}

void Saffin_MainWindow::handleSignalStrengthTimeout()
{
    // Stopping first makes the timer act as a single shot. If the port and the relay are both
    // gone, request_bt_signal() does not restart it and the polling ends.
    m_signalTimer->stop();
    request_bt_signal();
}

// ---- replies ----

void Saffin_MainWindow::setSignalLamps(int dBm)
{
    PanelKit::setSignalLamps(dBm, ui->bt_sig_good_vmled, ui->bt_sig_avg_vmled, ui->bt_sig_bad_vmled);
}

// Pairing can be activated only from state 0 and a connection closed only in state 2; in state 1
// both buttons are off. An unknown state leaves the window as it was.
void Saffin_MainWindow::showState(int state)
{
    const QString text = Saffin::stateText(state);
    if (text.isEmpty())
        return;
    ui->status_lineEdit->setText(text);
    ui->activate_pairing_pushButton->setEnabled(state == 0);
    ui->close_connection_pushButton->setEnabled(state == 2);
    if (state == 0) {
        {
            const QSignalBlocker block(ui->bt_sig_spinBox);
            ui->bt_sig_spinBox->setValue(-128);
        }
        // The lamps are set directly because the blocked spin box does not call
        // on_bt_sig_spinBox_valueChanged().
        setSignalLamps(-128);
    }
}

void Saffin_MainWindow::recvVelmarAsciiMsg(QString dev_name, QByteArray bytes)
{
    if (dev_name != deviceName())
        return;
    const Saffin::Reply r = Saffin::parse(bytes);
    if (r.toPairingDialog)
        m_pairingDialog->handleAsciiResponse(deviceName(), serialReplyText(bytes).toLatin1());
    if (r.name) {
        const QSignalBlocker block(ui->name_lineEdit);
        ui->name_lineEdit->setText(*r.name);
    }
    if (r.firmware) {
        ui->firmware_ver->setText(*r.firmware);
        if (Saffin::offersPairingPriority(*r.firmware, m_plugin ? m_plugin->devices() : nullptr))
            ui->pairing_priority_pushButton->show();
    }
    // No blocker is needed here: setChecked() does not emit clicked(), so showing the device's
    // value sends no command back.
    if (r.lock)
        ui->lock_checkBox->setChecked(*r.lock);
    if (r.stereo)
        (*r.stereo ? ui->stereo_radioButton : ui->mono_radioButton)->setChecked(true);
    if (r.attenuated)
        (*r.attenuated ? ui->attenuation_radioButton : ui->no_attenuation_radioButton)->setChecked(true);
    if (r.mute) {
        const QSignalBlocker block(ui->mute_pushButton);
        ui->mute_pushButton->setChecked(*r.mute);
    }
    // Each reply of the connect sequence gives the device another full period to send the next
    // one. The state reply below stops the timer.
    if (r.restartConnectionTimer)
        m_link->connectionTimer()->start(SerialPanelValues::saffin().connectPeriodMs);
    if (r.signal) {
        {
            const QSignalBlocker block(ui->bt_sig_spinBox);
            ui->bt_sig_spinBox->setValue(*r.signal);
        }
        setSignalLamps(*r.signal);
    }
    if (r.btState) {
        showState(*r.btState);
        // Only the first state reply of a connection takes this branch. It marks the link as
        // answered, then asks for the remaining status and starts the signal polling; later state
        // replies just update the display.
        if (!m_link->isConnected()) {
            ui->statusbar->showMessage(QStringLiteral("Saffin plugin connected..."));
            setControlsEnabled(true);
            m_link->answered();
            request_status();
            request_bt_signal();
        }
        m_link->connectionTimer()->stop();
        m_link->resetMissedPolls();
    }
}

// ---- user actions ----

void Saffin_MainWindow::on_name_lineEdit_textChanged(const QString &text)
{
    if (!text.contains(QLatin1Char(' '))) {
        showStatus(QStringLiteral("Saffin plugin connected - (changes have been made and will not take effect until "
                                  "applied)..."),
                   PanelKit::highlightStyle);
        return;
    }
    // The guard turns null if the window is destroyed while the message box is open. Signals are
    // blocked by hand because a QSignalBlocker would touch the deleted field at the end of the
    // scope. The block lasts through clear(), which would otherwise re-enter this slot; a name
    // such as "My TV" is discarded whole.
    QPointer<QLineEdit> field(ui->name_lineEdit);
    field->blockSignals(true);
    PanelKit::showNoBlanksInNameBox();
    if (!field)
        return;
    field->clear();
    field->setFocus();
    field->blockSignals(false);
}

void Saffin_MainWindow::on_apply_pushButton_clicked()
{
    // Replaces the notice about unapplied changes and its highlight.
    showStatus(QStringLiteral("Saffin plugin connected..."), "border: none;");
    handleDevSendPluginCommand(Saffin::nameCommand(ui->name_lineEdit->text()));
}

void Saffin_MainWindow::on_lock_checkBox_clicked()
{
    handleDevSendPluginCommand(ui->lock_checkBox->isChecked() ? "BTL 1\r" : "BTL 0\r");
}

void Saffin_MainWindow::on_mono_radioButton_clicked()
{
    // The check makes sure that only the newly selected button of the pair sends its mode.
    if (ui->mono_radioButton->isChecked())
        handleDevSendPluginCommand("STEREO 0\r");
}

void Saffin_MainWindow::on_stereo_radioButton_clicked()
{
    if (ui->stereo_radioButton->isChecked())
        handleDevSendPluginCommand("STEREO 1\r");
}

void Saffin_MainWindow::on_no_attenuation_radioButton_clicked()
{
    if (ui->no_attenuation_radioButton->isChecked())
        handleDevSendPluginCommand("ATTENUATED 0\r");
}

void Saffin_MainWindow::on_attenuation_radioButton_clicked()
{
    if (ui->attenuation_radioButton->isChecked())
        handleDevSendPluginCommand("ATTENUATED 1\r");
}

void Saffin_MainWindow::on_mute_pushButton_clicked()
{
    // Qt toggles a checkable button before it emits clicked(), so isChecked() is already the state
    // the user wants.
    handleDevSendPluginCommand(ui->mute_pushButton->isChecked() ? "MUTE 1\r" : "MUTE 0\r");
}

void Saffin_MainWindow::on_activate_pairing_pushButton_clicked()
{
    handleDevSendPluginCommand("BTB\r");
}

void Saffin_MainWindow::on_close_connection_pushButton_clicked()
{
    handleDevSendPluginCommand("BCC\r");
}

void Saffin_MainWindow::on_clear_pairing_pushButton_clicked()
{
    QPointer<Saffin_MainWindow> self(this);
    // The guard is read after the question returns, so a window destroyed in the meantime sends
    // nothing.
    if (PanelKit::askClearPairings() && self)
        handleDevSendPluginCommand("CBC\r");
}

void Saffin_MainWindow::on_pairing_priority_pushButton_clicked()
{
    // The list is requested before the dialog appears; the answer reaches it later through
    // recvVelmarAsciiMsg().
    handleDevSendPluginCommand("BTPAIRLIST\r");
    m_pairingDialog->setDevName(deviceName());
    m_pairingDialog->setVisible(true);
}

void Saffin_MainWindow::on_bt_sig_spinBox_valueChanged(int value)
{
    setSignalLamps(value);
}

void Saffin_MainWindow::on_firmware_update_pushButton_clicked()
{
    SerialWindow::updateFirmware(
        this, m_link, ui->comboBox->currentText(), SerialModelValues::saffin(), ui->name_lineEdit->text());
}
