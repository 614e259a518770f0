/*
 * Runs the control panel of one serial device. User actions become commands through
 * handleDevSendPluginCommand(), and replies arrive in recvVelmarAsciiMsg(), which has them parsed
 * and copies the fields that are set into the widgets. Those updates block widget signals wherever
 * a change would send a command, so that a reply is not echoed back to the device. Dial movements
 * wait in one timer per playback channel before they are sent, and the link's poll signal consults
 * the first timer so as not to disturb a turning dial.
 */
#include "vesk_MainWindow.h"

#include "Overlay.h"
#include "SerialLink.h"
#include "SerialWindow.h"
#include "VelmarSamplePlugin.h"
#include "VeskProtocol.h"
#include "VmDial.h"
#include "VmLED.h"
#include "ui_vesk_MainWindow.h"

#include <QSignalBlocker>

vesk_MainWindow::vesk_MainWindow(VelmarSamplePlugin *plugin)
    : SerialPanelWindow(plugin), ui(new Ui::vesk_MainWindow), m_plugin(plugin)
{
    // Creates the widgets, so it comes before any use of them. It also connects slots named
    // on_object_signal by their names, so renaming a widget in the form cuts off its handler.
    ui->setupUi(this);
    ui->firmware_ver->clear();
    // The controls stay disabled until a query reply or the link enables them.
    ui->plugin_frame->setEnabled(false);
    ui->record_vol_vmdial->setEnabled(false);

    SerialWindow::listPorts(ui->com_port_comboBox, m_portNames);

    for (VmDial *d : {ui->playback_vol_vmdial, ui->record_vol_vmdial, ui->playback_ch1_vol_vmdial,
                      ui->playback_ch2_vol_vmdial}) {
        d->setTextColor(Qt::white);
        d->setGaugeSize(7);
        d->setVal(0);
        d->setDef(0);
    }
    ui->connected_vmled->setColor(QColor(0, 255, 0));
    ui->call_state_vmled->setColor(QColor(0, 85, 255));
    for (VmLED *l : {ui->connected_vmled, ui->call_state_vmled}) {
        l->setDiameter(3.0);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setState(false);
    }

    m_link = new SerialLink(SerialPanelValues::vesk(), this);
    SerialWindow::joinLink(this, m_link, m_plugin, ui->statusbar);
    connect(m_link, &SerialLink::controlsEnabled, ui->plugin_frame, &QWidget::setEnabled);
    // The record group's own state (its audio mode), not the control area's.
    connect(m_link, &SerialLink::pollCommands, this, [this] {
        // isEnabledTo() ignores a disabled plugin_frame, and an active first timer means a
        // playback volume has been set but not sent yet.
        for (const QByteArray &c :
             Vesk::pollCommands(ui->record_widget->isEnabledTo(ui->plugin_frame), m_pvTimer[0]->isActive()))
            handleDevSendPluginCommand(c);
    });
    for (int ch = 0; ch < 3; ++ch) {
        m_pvTimer[ch] = new QTimer(this);
        // The timers repeat by nature; sendVolume() stops its own, which makes each start send
        // once.
        connect(m_pvTimer[ch], &QTimer::timeout, this, [this, ch] { sendVolume(ch); });
    }

    for (QWidget *group : {ui->record_widget, ui->pb_2_widget}) {
        auto *f = new OverlayFactoryFilter(QColor(255, 0, 0, 76), this);
        m_overlays << f;
        group->installEventFilter(f);
    }
    ui->statusbar->showMessage(QStringLiteral("pelkoVesk Plugin..."));
}

vesk_MainWindow::~vesk_MainWindow()
{
    // Frees only the struct of pointers; the widgets themselves are children of the window and go
    // with it.
    delete ui;
    delete m_link; // closes the port
    m_link = nullptr;
    // The filters are children of the window too. Deleting one takes it off the child list, so the
    // base destructor does not delete it again.
    qDeleteAll(m_overlays);
}

QString vesk_MainWindow::deviceName() const
{
    return m_plugin ? m_plugin->deviceName() : QString();
}

void vesk_MainWindow::handlePelkoConnection()
{
    SerialWindow::startRelay(ui, m_link);
}

void vesk_MainWindow::on_connect_pushButton_clicked()
{
    m_link->connectPort(ui->com_port_comboBox->currentText());
}

// The first answer to the query ends "connecting...": the panel is live and says so, as the
// Saffin's does, rather than leaving "connecting..." over a working panel. A relayed window
// shows no message of its own.
void vesk_MainWindow::showConnected()
{
    SerialWindow::showConnected(ui->statusbar, m_link, QStringLiteral("pelkoVesk plugin connected..."));
}

void vesk_MainWindow::setDial(VmDial *dial, double value)
{
    // Without the block, a value from the device would look like a turn of the dial.
    const QSignalBlocker b(dial);
    dial->setVal(value);
}

void vesk_MainWindow::setAudioMode(int mode)
{
    {
        const QSignalBlocker b(ui->audio_mode_comboBox);
        // A mode the combo box has no item for shows as no selection (-1) instead of leaving the
        // previous mode on display.
        ui->audio_mode_comboBox->setCurrentIndex(mode >= 0 && mode < ui->audio_mode_comboBox->count() ? mode : -1);
    }
    // Modes 0 and 1 enable the record group, mode 2 enables channel 2 instead, and from 3 up both
    // are disabled.
    ui->record_widget->setEnabled(Vesk::recordEnabled(mode));
    ui->pb_2_widget->setEnabled(Vesk::channel2Enabled(mode));
    ui->record_widget->update();
    ui->pb_2_widget->update();
}

void vesk_MainWindow::recvVelmarAsciiMsg(QString dev_name, QByteArray bytes)
{
    // Messages that carry another device's name are not for this window.
    if (dev_name != deviceName())
        return;
    const Vesk::Reply r = Vesk::parse(bytes);
    if (r.refused)
        return;
    if (r.firmware) {
        ui->firmware_ver->setText(*r.firmware);
        m_link->answered();
    }
    if (r.id)
        helper_id(*r.id);
    if (r.controlMode) {
        // Unblocked, the new index would go straight back to the device as a CM command.
        const QSignalBlocker b(ui->control_mode_comboBox);
        const int m = *r.controlMode;
        ui->control_mode_comboBox->setCurrentIndex(m >= 0 && m < ui->control_mode_comboBox->count() ? m : -1);
    }
    if (r.audioMode)
        setAudioMode(*r.audioMode);
    if (r.callState)
        helper_call_state(*r.callState);
    if (r.usbConnected) {
        ui->connected_vmled->setState(*r.usbConnected);
        // Any answer about the USB connection proves that the device is responding, even one that
        // says USB is not connected.
        m_link->resetMissedPolls();
    }
    if (r.name)
        ui->friendly_name_lineEdit->setText(*r.name);
    {
        // Each of these dials starts its send timer when it changes, so an unblocked update would
        // return the value to the device 250 ms later.
        const QSignalBlocker b0(ui->playback_vol_vmdial), b1(ui->playback_ch1_vol_vmdial),
            b2(ui->playback_ch2_vol_vmdial);
        VmDial *dials[3] = {ui->playback_vol_vmdial, ui->playback_ch1_vol_vmdial, ui->playback_ch2_vol_vmdial};
        for (int ch = 0; ch < 3; ++ch)
            if (r.playback[ch])
                dials[ch]->setVal(*r.playback[ch]);
    }
    if (r.playbackMute)
        helper_playback_mute(*r.playbackMute);
    if (r.recordVolume)
        setDial(ui->record_vol_vmdial, *r.recordVolume);
    if (r.recordMute)
        helper_record_mute(*r.recordMute);
    // Comes after the fields above, so the controls already show the values of this reply when
    // they become usable.
    if (r.query) {
        request_status();
        ui->plugin_frame->setEnabled(true);
        showConnected();
    }
    if (r.defaults)
        SerialWindow::reconnectAfterDefaults(this, m_link);
}

static void setChecked(QAbstractButton *b, bool on)
{
    if (b->isChecked() == on)
        return;
    // setChecked() emits toggled() but not clicked(), so the click handlers stay quiet either way;
    // the block silences toggled() as well.
    const QSignalBlocker block(b);
    b->setChecked(on);
}

void vesk_MainWindow::helper_id(bool on) { setChecked(ui->id_pushButton, on); }
void vesk_MainWindow::helper_playback_mute(bool on) { setChecked(ui->playback_mute_pushButton, on); }
void vesk_MainWindow::helper_record_mute(bool on) { setChecked(ui->record_mute_pushButton, on); }
void vesk_MainWindow::helper_call_state(bool on) { ui->call_state_vmled->setState(on); }

void vesk_MainWindow::on_control_mode_comboBox_currentIndexChanged(int index)
{
    // The index is sent as the mode number, so the items must stand in the device's order.
    handleDevSendPluginCommand(QStringLiteral("CM %1\r").arg(index).toLatin1());
}

void vesk_MainWindow::on_audio_mode_comboBox_currentIndexChanged(int index)
{
    // The groups are not switched here; setAudioMode() does that when a reply reports the mode.
    handleDevSendPluginCommand(QStringLiteral("AM %1\r").arg(index).toLatin1());
}

void vesk_MainWindow::on_apply_name_pushButton_clicked()
{
    handleDevSendPluginCommand(Vesk::nameCommand(ui->friendly_name_lineEdit->text()));
}

void vesk_MainWindow::on_playback_mute_pushButton_clicked()
{
    // By the time clicked() arrives a checkable button has already changed, so isChecked() is the
    // wanted state.
    handleDevSendPluginCommand(ui->playback_mute_pushButton->isChecked() ? "PM 1\r" : "PM 0\r");
}

void vesk_MainWindow::on_record_mute_pushButton_clicked()
{
    handleDevSendPluginCommand(ui->record_mute_pushButton->isChecked() ? "RM 1\r" : "RM 0\r");
}

void vesk_MainWindow::on_id_pushButton_clicked()
{
    handleDevSendPluginCommand(ui->id_pushButton->isChecked() ? "ID 1\r" : "ID 0\r");
}

// Every movement restarts the 250 ms: changes at 0, 100 and 200 ms lead to one command at about
// 450 ms, with the last value.
void vesk_MainWindow::on_playback_vol_vmdial_parametersChanged() { m_pvTimer[0]->start(250); }
void vesk_MainWindow::on_playback_ch1_vol_vmdial_parametersChanged() { m_pvTimer[1]->start(250); }
void vesk_MainWindow::on_playback_ch2_vol_vmdial_parametersChanged() { m_pvTimer[2]->start(250); }
void vesk_MainWindow::handle_pv0_timer() { sendVolume(0); }
void vesk_MainWindow::handle_pv1_timer() { sendVolume(1); }
void vesk_MainWindow::handle_pv2_timer() { sendVolume(2); }

void vesk_MainWindow::sendVolume(int channel)
{
    // Stops the repetition, which would otherwise send the volume every 250 ms, and for channel 0
    // also lets polling ask for the volume again.
    m_pvTimer[channel]->stop();
    // The position is the device's channel number, the same order in which replies fill the dials.
    VmDial *dials[3] = {ui->playback_vol_vmdial, ui->playback_ch1_vol_vmdial, ui->playback_ch2_vol_vmdial};
    handleDevSendPluginCommand(Vesk::volumeCommand(channel, dials[channel]->Val()));
}

void vesk_MainWindow::on_factory_reset_pushButton_clicked()
{
    // The window reconnects only when the device answers "ACK DEFAULTS", in recvVelmarAsciiMsg().
    handleDevSendPluginCommand("DEFAULTS\r");
}

void vesk_MainWindow::on_reboot_pushButton_clicked()
{
    SerialWindow::reboot(m_link);
}

void vesk_MainWindow::on_firmware_update_pushButton_clicked()
{
    SerialWindow::updateFirmware(
        this, m_link, ui->com_port_comboBox->currentText(), SerialModelValues::vesk(), ui->friendly_name_lineEdit->text());
}
