#include "Tessik_BT_MainWindow.h"

#include "AES67Device.h"
#include "AES67_Page.h"
#include "Aes67AnalogWindow.h"
#include "Aes67StatusReaders.h"
#include "BtPriorityPairingDialog.h"
#include "BtProtocol.h"
#include "BtWindow.h"
#include "DerivedStateMachine.h"
#include "PanelKit.h"
#include "SnapshotFile.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VmDspGain.h"
#include "VmLED.h"
#include "VmMeter.h"
#include "taDevices.h"
#include "ui_Tessik_BT_MainWindow.h"
#include "QueryRestart.h"

#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QTimer>

using BtProtocol::ReplyKind;

namespace {

constexpr int VolumeHoldOffMs = 250;

} // namespace

Tessik_BT_MainWindow::Tessik_BT_MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_Tessik_BT_MainWindow)
    , plugin(qobject_cast<TavroPlugin *>(parent))
{
    ui->setupUi(this);
    bt = new BtWindow::Controller(this, plugin, &dataModel);
    bt->setFirstTabStates({ 0, 2 });
    aes67Page = new AES67_Page(ui->plugin_frame, plugin, this);
    connect(aes67Page, &AES67_Page::requestClose, this,
        &Tessik_BT_MainWindow::on_close_pushButton_clicked);
    connect(aes67Page, &AES67_Page::requestRefresh, this,
        &Tessik_BT_MainWindow::on_refresh_pushButton_clicked);
    connect(aes67Page, &AES67_Page::muteRxChan, this, &Tessik_BT_MainWindow::handle_out_mute);
    connect(
        aes67Page, &AES67_Page::metersEnabled, this, &Tessik_BT_MainWindow::handleMetersEnabled);
    connect(ui->refresh_pushButton, &QPushButton::clicked, aes67Page,
        &AES67_Page::handlePluginRefreshButtonClicked);
    initWidgets();
    volTimer1 = new QTimer(this);
    volTimer2 = new QTimer(this);
    volTimer1->stop();
    volTimer2->stop();
    if (plugin) {
        connect(plugin, &TavroPlugin::deviceChanged, this,
            &Tessik_BT_MainWindow::handle_device_changed, Qt::QueuedConnection);
        connect(plugin, &TavroPlugin::updateGuiData, this, &Tessik_BT_MainWindow::update_gui,
            Qt::QueuedConnection);
        connect(plugin, &TavroPlugin::updatePluginStatus, this,
            &Tessik_BT_MainWindow::updatePluginStatus);
    }
    connect(volTimer1, &QTimer::timeout, this, &Tessik_BT_MainWindow::handle_vol_timer_1_signal);
    connect(volTimer2, &QTimer::timeout, this, &Tessik_BT_MainWindow::handle_vol_timer_2_signal);
    ui->danteLock_image->hide();
    ui->danteLock_image_label->hide();
    ui->lockp_checkBox->hide();
    ui->tabWidget->setCurrentIndex(0);
    ui->bt_name_lineEdit->installEventFilter(this);
    ui->plugin_frame->setEnabled(false);
    updatePluginStatus(QStringLiteral("Device connected..."), false);
}

Tessik_BT_MainWindow::~Tessik_BT_MainWindow()
{
    delete aes67Page;
    delete ui;
}

void Tessik_BT_MainWindow::initWidgets()
{
    ui->pairing_priority_pushButton->hide();
    for (VmDspGain *g : { ui->out_1_vmdspgain, ui->out_2_vmdspgain }) {
        g->spinBox->setDecimals(0);
        g->spinBox->setReadOnly(true);
        g->slider->setSingleStep(1);
    }
    outSignalLeds = { ui->out_1_signal_vmled, ui->out_2_signal_vmled };
    inputSelectButtons
        = { ui->in_3_sel_a_radioButton, ui->in_3_sel_b_radioButton, ui->in_3_sel_ab_radioButton,
              ui->in_4_sel_a_radioButton, ui->in_4_sel_b_radioButton, ui->in_4_sel_ab_radioButton };
    rxSourceEdits = { ui->out_1_lineEdit, ui->out_2_lineEdit };
    inputMeters = { ui->vmmeter_1_2, ui->vmmeter_1_2, ui->vmmeter_3, ui->vmmeter_4 };
    outGains = { ui->out_1_vmdspgain, ui->out_2_vmdspgain };
    for (VmLED *led : outSignalLeds) {
        led->setDiameter(3.0);
        led->setColor(QColor(0, 255, 0));
        led->setState(false);
    }
    ui->in_signal_vmled->setDiameter(3.0);
    ui->bt_sig_good_vmled->setColor(QColor(0, 255, 0));
    ui->bt_sig_avg_vmled->setColor(QColor(255, 255, 0));
    for (VmLED *led : { ui->bt_sig_good_vmled, ui->bt_sig_avg_vmled, ui->bt_sig_bad_vmled })
        led->setDiameter(2.0);
    ui->tab_2->layout()->addWidget(aes67Page);
    ui->avrcp_tabWidget->setCurrentIndex(0);
    ui->avrcp_tabWidget->tabBar()->hide();
    for (QLabel *l : { ui->avrcp_album_label, ui->avrcp_artist_label, ui->avrcp_track_label })
        l->setText(QStringLiteral("NA"));
    for (QWidget *w : std::initializer_list<QWidget *> { ui->btc_mode_label,
             ui->bt_connect_mode_comboBox, ui->bt_mode_label, ui->bt_audio_bridge_comboBox })
        w->hide();
    ui->bt_connected_dev_name_lineEdit->clear();
    {
        const QSignalBlocker block(ui->bt_sig_spinBox);
        ui->bt_sig_spinBox->setSpecialValueText(QStringLiteral(" "));
        ui->bt_sig_spinBox->setValue(-128);
    }
    PanelKit::setSignalLamps(
        -128, ui->bt_sig_good_vmled, ui->bt_sig_avg_vmled, ui->bt_sig_bad_vmled);
}

void Tessik_BT_MainWindow::handle_device_changed()
{
    taDevice *dev = plugin ? plugin->device() : nullptr;
    ui->dev_model->setText(dev ? dev->model() : QString());
    ui->dev_name->setText(plugin ? plugin->deviceName() : QString());
    ui->dev_ip->setText(dev ? dev->address().toString() : QString());
    ui->dev_mac->setText(dev ? dev->macAddress() : QString());
    bt->deviceNameChanged(plugin ? plugin->deviceName() : QString());
    if (firstDeviceChange && dev) {
        firstDeviceChange = false;
        ui->plugin_frame->setEnabled(false);
        startQueryStateMachine();
    }
    AES67Device *aes = Aes67Config::asAes67Device(dev);
    if (!aes)
        return;
    const QVector<AESDevStreamConfig> rx = aes->configSection3().streams();
    const int count = plugin->factory() ? plugin->factory()->aes67RxChannelCount() : 0;
    for (int i = 0; i < count && i < rxSourceEdits.size(); ++i) {
        const quint8 s = Aes67Config::rxChannelSource(*aes, quint8(i)).first;
        PanelKit::setElidedLineEditText(
            rxSourceEdits.at(i), s < rx.size() ? rx.at(s).name : QString());
    }
    if (taDevices *list = aes->deviceList()) {
        if (aes->mcuVersion() >= list->shortVersionFromString(QStringLiteral("1.1.0")))
            ui->pairing_priority_pushButton->show();
    }
}

void Tessik_BT_MainWindow::startQueryStateMachine()
{
    restartQueryMachine(stateMachine, new TessikBt::DerivedStateMachine(this), this,
        &Tessik_BT_MainWindow::handleSmGetRequest, this, &Tessik_BT_MainWindow::handle_query_finished,
        plugin ? plugin->asciiTimer() : nullptr, plugin ? plugin->device() : nullptr);
}

void Tessik_BT_MainWindow::nextState()
{
    if (stateMachine)
        emit stateMachine->nextState();
}

void Tessik_BT_MainWindow::handleSmGetRequest(QString dev_name, QByteArray bytes)
{
    if (plugin)
        plugin->queueAsciiGet(dev_name, bytes);
}

void Tessik_BT_MainWindow::handle_query_finished()
{
    aes67Page->markConfigOutOfDate();
    bt->startSignalPoll();
}

void Tessik_BT_MainWindow::recvVelmarAsciiMsg(QString dev_name, QByteArray bytes)
{
    bt->pairingDialog()->handleAsciiResponse(dev_name, bytes);
    const QString text = BtProtocol::decodeReply(bytes);
    const BtProtocol::Reply reply = BtProtocol::classify(text);
    bt->handleReply(reply, text);
    switch (reply.kind) {
    case ReplyKind::Refused:
        if (reply.command == QLatin1String("BTCMODE") || reply.command == QLatin1String("BTMODE"))
            nextState();
        break;
    case ReplyKind::Query: {
        const BtProtocol::QueryValues q = BtProtocol::parseQuery(text);
        BtWindow::DataModel &m = dataModel;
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
        nextState();
        break;
    }
    case ReplyKind::DeviceName:
        aes67Page->setDeviceName(BtProtocol::cut(BtProtocol::word(text, 3)));
        nextState();
        break;
    case ReplyKind::ConnectMode:
    case ReplyKind::BridgeMode:
        nextState();
        break;
    case ReplyKind::NetworkConfig: {
        const BtProtocol::NetworkConfig n = BtProtocol::parseNetworkConfig(text);
        aes67Page->setNetworkConfig(n.mode, n.address, n.netmask, n.gateway);
        nextState();
        break;
    }
    case ReplyKind::Reload:
        on_refresh_pushButton_clicked();
        break;
    default:
        break;
    }
}

void Tessik_BT_MainWindow::update_gui()
{
    int v = 0;
    if (dataModel.identify.take(&v))
        ui->identify_checkBox->setChecked(v != 0);
    bt->updateGuiLink();
    for (int input = 0; input < 2; ++input) {
        BtWindow::Reported<int> &r = input == 0 ? dataModel.inputSelect3 : dataModel.inputSelect4;
        if (!r.take(&v))
            continue;
        for (int k = 0; k < 3; ++k) {
            QRadioButton *b = inputSelectButtons.at(3 * input + k);
            b->setAutoExclusive(false);
            b->setChecked(k == v);
            b->setAutoExclusive(true);
        }
    }
    for (int out = 0; out < 2; ++out) {
        VmDspGain *g = outGains.at(out);
        BtWindow::Reported<int> &volume = out == 0 ? dataModel.outVolume1 : dataModel.outVolume2;
        BtWindow::Reported<int> &mute = out == 0 ? dataModel.outMute1 : dataModel.outMute2;
        if (volume.take(&v)) {
            const QSignalBlocker block(g);
            g->setEnabled(false);
            g->setGain(v);
            g->setEnabled(true);
        }
        if (mute.take(&v)) {
            const QSignalBlocker block(g);
            g->setButton1(v != 0);
            aes67Page->setRxChannelMute(out + 1, v != 0);
        }
    }
    bt->updateGuiTracks();
}

void Tessik_BT_MainWindow::applyAES67Config(QString devName)
{
    aes67Page->updateFromDevice(devName);
}

void Tessik_BT_MainWindow::handleAes67Status(QString devName, QByteArray d)
{
    AES67Device *dev = Aes67Config::asAes67Device(plugin ? plugin->device() : nullptr);
    if (dev && !d.isEmpty() && quint8(d.at(0)) == 0x80) {
        Aes67Analog::showStreamStatus(ui->in_signal_vmled, Aes67Config::txStreamStatus(*dev, 0));
        for (int i = 0; i < outSignalLeds.size(); ++i)
            Aes67Analog::showStreamStatus(outSignalLeds.at(i), dev->streamStatus(i));
    } else if (dev && d.size() >= 4 && quint8(d.at(0)) == 0x81) {
        // Counts beyond the widgets or the bytes that arrived are cut to what is there.
        const int a = quint8(d.at(2));
        const int b = quint8(d.at(3));
        for (int i = 0; i < a && i < outGains.size() && 4 + i < d.size(); ++i) {
            VmDspGain *g = outGains.at(i);
            const double level = qint8(d.at(4 + i));
            g->postDbValue1(level);
            g->postDbValue2(g->Button1() ? g->MinGain() : g->Gain() + level);
        }
        for (int j = 0; j < b && j < inputMeters.size() && 4 + a + j < d.size(); ++j) {
            const double level = qint8(d.at(4 + a + j));
            if (j == 1)
                inputMeters.at(j)->setDbValuePort2(level);
            else
                inputMeters.at(j)->setDbValuePort1(level);
        }
    }
    aes67Page->handleAes67Status(devName, d);
}

void Tessik_BT_MainWindow::sendOutputMute(int output)
{
    if (output < 1 || output > 2 || !plugin)
        return;
    const bool muted = outGains.at(output - 1)->Button1();
    plugin->queueAsciiSet(
        plugin->deviceName(), Aes67Analog::outputMuteCommand(output, muted), true);
    aes67Page->setRxChannelMute(output, muted);
}

void Tessik_BT_MainWindow::sendOutputVolume(int output)
{
    if (output < 1 || output > 2 || !plugin)
        return;
    plugin->queueAsciiSet(plugin->deviceName(),
        Aes67Analog::outputVolumeCommand(output, outGains.at(output - 1)->Gain()), true);
}

void Tessik_BT_MainWindow::sendInputSelect(int input)
{
    if (input < 3 || input > 4 || !plugin)
        return;
    const int first = (input - 3) * 3;
    for (int k = 0; k < 3; ++k) {
        if (inputSelectButtons.at(first + k)->isChecked()) {
            plugin->queueAsciiSet(plugin->deviceName(),
                Aes67Analog::inputSelectCommand(input, Aes67Analog::InputSource(k)), true);
            return;
        }
    }
}

void Tessik_BT_MainWindow::handle_out_mute(int idx, bool mute)
{
    if (idx < 1 || idx > 2)
        return;
    {
        const QSignalBlocker block(outGains.at(idx - 1));
        outGains.at(idx - 1)->setButton1(mute);
    }
    sendOutputMute(idx);
}

void Tessik_BT_MainWindow::handleMetersEnabled(bool on)
{
    {
        const QSignalBlocker block(ui->meters_enable_pushButton);
        ui->meters_enable_pushButton->setChecked(on);
    }
    setMetersEnabled(on);
}

void Tessik_BT_MainWindow::setMetersEnabled(bool on)
{
    for (VMMeter *m : inputMeters)
        m->setEnabled(on);
    for (VmDspGain *g : outGains) {
        if (VMMeter *m = g->getMeter())
            m->setEnabled(on);
    }
}

void Tessik_BT_MainWindow::on_meters_enable_pushButton_clicked(bool checked)
{
    aes67Page->on_meter_enable_checkBox_clicked(checked);
    setMetersEnabled(checked);
}

void Tessik_BT_MainWindow::on_close_pushButton_clicked()
{
    PanelKit::closePanel(this, plugin, ui->identify_checkBox);
}

void Tessik_BT_MainWindow::on_refresh_pushButton_clicked()
{
    ui->plugin_frame->setEnabled(false);
    startQueryStateMachine();
}

void Tessik_BT_MainWindow::on_tabWidget_currentChanged(int) { }

void Tessik_BT_MainWindow::on_identify_checkBox_clicked(bool checked)
{
    PanelKit::sendIdentify(plugin, checked);
}

void Tessik_BT_MainWindow::updatePluginStatus(QString msg, bool highlight)
{
    PanelKit::updatePluginStatus(ui->statusbar, msg, highlight);
}

void Tessik_BT_MainWindow::on_out_1_vmdspgain_parametersChanged()
{
    volTimer1->start(VolumeHoldOffMs);
}

void Tessik_BT_MainWindow::on_out_2_vmdspgain_parametersChanged()
{
    volTimer2->start(VolumeHoldOffMs);
}

void Tessik_BT_MainWindow::handle_vol_timer_1_signal()
{
    volTimer1->stop();
    sendOutputVolume(1);
    sendOutputMute(1);
}

void Tessik_BT_MainWindow::handle_vol_timer_2_signal()
{
    volTimer2->stop();
    sendOutputVolume(2);
    sendOutputMute(2);
}

void Tessik_BT_MainWindow::on_in_3_sel_a_radioButton_clicked(bool)
{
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
            const QSignalBlocker block(ui->bt_name_lineEdit);
            PanelKit::showNoBlanksInNameBox();
            bt->putBackAcceptedName();
        }
        ui->bt_name_lineEdit->setFocus();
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
    bt->nameFieldEvent(watched, event);
    return QMainWindow::eventFilter(watched, event);
}

void Tessik_BT_MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    handle_device_changed();
}

bool Tessik_BT_MainWindow::checkSnapshotInfo(QByteArray file)
{
    return Aes67Analog::checkSnapshotInfo(file, plugin);
}

void Tessik_BT_MainWindow::recvSnapshotData(QByteArray &out)
{
    taDevice *dev = plugin ? plugin->device() : nullptr;
    const quint32 mcu = dev ? dev->mcuVersion() : 0;
    TavroSnapshot::Info info { QStringLiteral("1.0"),
        plugin && plugin->factory() ? plugin->factory()->productId() : QString(),
        dev ? dev->model() : QString(),
        QStringLiteral("V%1.%2").arg(mcu >> 24).arg((mcu >> 16) & 0xFF) };
    TavroSnapshot::Writer w(&out, info);
    w.element("BTL", ui->lockdown_checkBox->isChecked() ? "1" : "0");
    w.element("BTCMODE", QString::number(ui->bt_connect_mode_comboBox->currentIndex()));
    w.element("BTMODE", QString::number(ui->bt_audio_bridge_comboBox->currentIndex()));
    for (int input = 3; input <= 4; ++input) {
        const int first = (input - 3) * 3;
        const QString v = inputSelectButtons.at(first)->isChecked() ? "A"
            : inputSelectButtons.at(first + 1)->isChecked()         ? "B"
                                                                    : "A+B";
        w.element(QStringLiteral("IS%1").arg(input), v);
    }
    for (int out = 1; out <= 2; ++out) {
        VmDspGain *g = outGains.at(out - 1);
        w.element(
            QStringLiteral("OV%1").arg(out), QString::number(Aes67Analog::roundHalfUp(g->Gain())));
        w.element(QStringLiteral("OM%1").arg(out), g->Button1() ? "1" : "0");
    }
    w.finish();
}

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
    auto setSource = [&](int first) {
        const int k = value == QLatin1String("A") ? 0 : value == QLatin1String("B") ? 1 : 2;
        for (int i = 0; i < 3; ++i) {
            QRadioButton *b = inputSelectButtons.at(first + i);
            const QSignalBlocker block(b);
            b->setAutoExclusive(false);
            b->setChecked(i == k);
            b->setAutoExclusive(true);
        }
    };
    if (key == QLatin1String("BTL")) {
        const QSignalBlocker block(ui->lockdown_checkBox);
        ui->lockdown_checkBox->setChecked(value == QLatin1String("1"));
    } else if (key == QLatin1String("BTCMODE")) {
        setMode(ui->bt_connect_mode_comboBox);
    } else if (key == QLatin1String("BTMODE")) {
        setMode(ui->bt_audio_bridge_comboBox);
    } else if (key == QLatin1String("IS3")) {
        setSource(0);
    } else if (key == QLatin1String("IS4")) {
        setSource(3);
    } else if (key == QLatin1String("OV1") || key == QLatin1String("OV2")) {
        VmDspGain *g = outGains.at(key.endsWith('1') ? 0 : 1);
        bool ok = false;
        const double gain = value.toDouble(&ok);
        // A value that is no number would read as 0 dB, the loudest: the fader keeps its own.
        if (!ok)
            return;
        const QSignalBlocker block(g);
        g->setEnabled(true);
        g->setGain(gain);
    } else if (key == QLatin1String("OM1") || key == QLatin1String("OM2")) {
        VmDspGain *g = outGains.at(key.endsWith('1') ? 0 : 1);
        const QSignalBlocker block(g);
        g->setButton1(value == QLatin1String("1"));
    }
}

void Tessik_BT_MainWindow::sendSnapshotData(QByteArray file)
{
    bt->loadPreset(
        file, checkSnapshotInfo(file),
        [this](const QString &key, const QString &value) { applyPresetValue(key, value); },
        [this] { sendChannelSettings(); });
}

void Tessik_BT_MainWindow::sendChannelSettings()
{
    for (int out = 1; out <= 2; ++out) {
        sendOutputMute(out);
        sendOutputVolume(out);
    }
    sendInputSelect(3);
    sendInputSelect(4);
}
