#include "Corvan_MainWindow.h"
#include "ui_Corvan_MainWindow.h"

#include "AES67Device.h"
#include "DerivedStateMachine.h"
#include "JsonRequests.h"
#include "OxlenAES67TxStreamTreeModel.h"
#include "OxlenAES67TxStreamTreeView.h"
#include "OxlenAES67_Page.h"
#include "OxlenAes67DevData.h"
#include "TavroPluginFactory.h"
#include "VmCmdStr.h"
#include "VmIoPinComboBox.h"
#include "VmLED.h"
#include "taDevice.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>

static void initCorvanResources()
{
    Q_INIT_RESOURCE(corvan);
    Q_INIT_RESOURCE(corvan_qml);
}

namespace {

constexpr int CloseDelayMs = 500;

const QString HighlightStyle = QStringLiteral(
    "border: 2px solid QLinearGradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #ff9f07, stop: 1 #ff7707);");

// Signals of the controls blocked for a scope, each restored to its previous state.
class Blocked
{
public:
    Blocked(std::initializer_list<QObject *> objects)
    {
        for (QObject *o : objects)
            m_saved.append({ o, o->blockSignals(true) });
    }
    ~Blocked()
    {
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it)
            it->first->blockSignals(it->second);
    }

private:
    QVector<QPair<QObject *, bool>> m_saved;
};

QJsonObject valueObject(const QJsonObject &stored)
{
    return stored.value(QLatin1String("value")).toObject();
}

QJsonArray valueArray(const QJsonObject &stored)
{
    return stored.value(QLatin1String("value")).toArray();
}

} // namespace

const QUrl Corvan_MainWindow::dspQmlUrl(QStringLiteral("qrc:/QML/DSP.qml"));
const QList<QPair<quint8, QString>> Corvan_MainWindow::usbModeNames = { { 0, QStringLiteral("2x2") },
    { 1, QStringLiteral("speakerphone_no_ec") }, { 2, QStringLiteral("speakerphone_ec") },
    { 3, QStringLiteral("speakerphone_telephony_no_ec") }, { 4, QStringLiteral("speakerphone_telephony_ec") } };
const QStringList Corvan_MainWindow::ptpStateNames = { QStringLiteral("Master"), QStringLiteral("Uncertain"),
    QStringLiteral("Slave"), QStringLiteral("Disabled") };

QString Corvan_MainWindow::settingsFilePath()
{
    // The public documents folder of the maker on this platform.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Velmar Dude");
    return folder + QStringLiteral("/Corvan Plugin.ini");
}

Corvan_MainWindow::Corvan_MainWindow(TavroPlugin *plugin_)
    : QMainWindow(plugin_)
    , ui(nullptr)
    , plugin(plugin_)
{
    initCorvanResources();
    static const int backEndType = qmlRegisterUncreatableType<Corvan_MainWindow>("BackEnd", 1, 0, "BackEnd",
        QStringLiteral("The window is given to the diagram as \"backend\"."));
    Q_UNUSED(backEndType);

    {
        QDir().mkpath(QFileInfo(settingsFilePath()).absolutePath());
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Plugin"));
        const QStringList models = plugin && plugin->factory() ? plugin->factory()->modelIds() : QStringList();
        settings.setValue(QStringLiteral("model"), models.value(0));
        poePassthroughEnabled = settings.value(QStringLiteral("PoE_passthrough_enable"), false).toBool();
        settings.endGroup();
        settings.sync();
    }

    ui = new Ui::Corvan_MainWindow;
    ui->setupUi(this);

    aes67Page = new OxlenAES67_Page(ui->plugin_frame, plugin, this);
    connect(aes67Page, &OxlenAES67_Page::requestClose, this, &Corvan_MainWindow::on_close_pushButton_clicked);
    connect(aes67Page, &OxlenAES67_Page::requestRefresh, this, &Corvan_MainWindow::on_refresh_pushButton_clicked);
    connect(ui->refresh_pushButton, &QPushButton::clicked, aes67Page, &OxlenAES67_Page::handlePluginRefreshButtonClicked);

    init();
    firstDeviceChange = true;
    m_queryFinished = false;

    levelTimer.stop();
    connect(&levelTimer, &QTimer::timeout, this, &Corvan_MainWindow::request_level_msgs);
    levelTimer.setInterval(5000);
    if (plugin) {
        connect(plugin, &TavroPlugin::deviceChanged, this, &Corvan_MainWindow::handle_device_changed, Qt::QueuedConnection);
        connect(plugin, &TavroPlugin::updatePluginStatus, this, &Corvan_MainWindow::updatePluginStatus);
    }
    connect(this, &Corvan_MainWindow::dataChanged, this, &Corvan_MainWindow::onDataChanged);
    statusTimer.stop();
    statusTimer.setInterval(1000);
    connect(&statusTimer, &QTimer::timeout, this, &Corvan_MainWindow::onStatusPoll);
    ui->dev_model->setText(QStringLiteral("CORVAN"));
    updatePluginStatus(QStringLiteral("Device connected..."), false);

    // Dispatcher follow-ups of accepted get and get_bin replies.
    m_dispatcher.afterGet = [this](const JsonReply &reply) {
        if (m_queryFinished) {
            if (reply.param == QLatin1String("/status")) {
                emit status_logic_in_changed();
                emit status_amp_fault_changed();
            } else if (reply.param == QLatin1String("/preset/logic_out")) {
                refreshLogicOutputs();
                emit status_logic_out_changed();
            } else {
                emit dataChanged();
            }
        } else if (reply.param == QLatin1String("/preset/logic_out_port")) {
            const QString telephony = QStringLiteral("Telephony (mic mute)");
            if (ui->in_1_mode_comboBox->findText(telephony, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
                for (QComboBox *box : qAsConst(inModeComboBoxes))
                    box->addItem(telephony);
            }
            ui->usb_connection_groupBox->show();
            ui->usb_telephony_groupBox->show();
        }
        if (m_queryMachine)
            m_queryMachine->replyAccepted(reply.param);
    };
    m_dispatcher.afterGetBin = [this](const JsonReply &reply) {
        if (m_queryFinished)
            emit dataChanged();
        if (m_queryMachine)
            m_queryMachine->replyAccepted(reply.param);
    };
}

Corvan_MainWindow::~Corvan_MainWindow()
{
    onAnalogInGainClosed();
    onAnalogInEqClosed();
    onNetRxGainClosed();
    onUsbInGainClosed();
    onMatrixMixerClosed();
    onAnalogOutEqClosed();
    onAnalogOutGainClosed();
    onNetTxGainClosed();
    onUsbOutGainClosed();
    delete ui;
    ui = nullptr;
}

void Corvan_MainWindow::init()
{
    ui->ptp_domain_label->hide();
    ui->ptp_clock_domain_spinBox->hide();
    ui->meters_enable_pushButton->setChecked(false);
    ui->meters_enable_pushButton->hide();
    ui->danteLock_image->hide();
    ui->danteLock_image_label->hide();
    ui->lockp_checkBox->hide();
    if (!poePassthroughEnabled) {
        ui->daisy_chain_power_label->hide();
        ui->daisy_chain_power_ext_label->hide();
        ui->daisy_chain_power_checkBox->hide();
    }

    auto *view = new QQuickView;
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->rootContext()->setContextProperty(QStringLiteral("backend"), this);
    connect(view, &QQuickView::statusChanged, this, [this, view](QQuickView::Status status) {
        if (status != QQuickView::Error)
            return;
        for (const QQmlError &e : view->errors())
            qmlErrors << e.toString();
    });
    view->setSource(dspQmlUrl);
    QWidget *container = QWidget::createWindowContainer(view, this);
    container->setObjectName(QStringLiteral("dsp_diagram_container"));
    ui->verticalLayout_15->addWidget(container);
    ui->verticalLayout_22->addWidget(aes67Page);
    ui->tabWidget->setCurrentIndex(0);

    for (QWidget *w : std::initializer_list<QWidget *> { ui->device_name_apply_pushButton,
             ui->control_ip_address_lineEdit, ui->control_ip_netmask_lineEdit, ui->control_ip_gateway_lineEdit,
             ui->control_apply_ip_pushButton, ui->audio_ip_address_lineEdit, ui->audio_ip_netmask_lineEdit,
             ui->audio_ip_gateway_lineEdit, ui->audio_apply_ip_pushButton })
        w->setEnabled(false);

    inEventMsgGroupBoxes = { ui->in_1_event_msg_groupBox, ui->in_2_event_msg_groupBox, ui->in_3_event_msg_groupBox,
        ui->in_4_event_msg_groupBox };
    inModeComboBoxes = { ui->in_1_mode_comboBox, ui->in_2_mode_comboBox, ui->in_3_mode_comboBox, ui->in_4_mode_comboBox };
    inDigitalLabels = { ui->in_1_digital_label, ui->in_2_digital_label, ui->in_3_digital_label, ui->in_4_digital_label };
    inDigitalComboBoxes = { ui->in_1_digital_comboBox, ui->in_2_digital_comboBox, ui->in_3_digital_comboBox,
        ui->in_4_digital_comboBox };
    inPolarityLabels = { ui->in_1_polarity_label, ui->in_2_polarity_label, ui->in_3_polarity_label,
        ui->in_4_polarity_label };
    inPolarityComboBoxes = { ui->in_1_polarity_comboBox, ui->in_2_polarity_comboBox, ui->in_3_polarity_comboBox,
        ui->in_4_polarity_comboBox };
    inBinaryMsgModeCheckBoxes = { ui->input_1_binary_msg_mode_checkBox, ui->input_2_binary_msg_mode_checkBox,
        ui->input_3_binary_msg_mode_checkBox, ui->input_4_binary_msg_mode_checkBox };
    inUdpRadioButtons = { ui->in_1_udp_radioButton, ui->in_2_udp_radioButton, ui->in_3_udp_radioButton,
        ui->in_4_udp_radioButton };
    inTcpRadioButtons = { ui->in_1_tcp_radioButton, ui->in_2_tcp_radioButton, ui->in_3_tcp_radioButton,
        ui->in_4_tcp_radioButton };
    inDigitalHighLabels = { ui->in_1_digital_high_label, ui->in_2_digital_high_label, ui->in_3_digital_high_label,
        ui->in_4_digital_high_label };
    inDigitalLowLabels = { ui->in_1_digital_low_label, ui->in_2_digital_low_label, ui->in_3_digital_low_label,
        ui->in_4_digital_low_label };
    inDigitalHighCmdStrs = { ui->in_1_digital_high_vmcmdstr, ui->in_2_digital_high_vmcmdstr,
        ui->in_3_digital_high_vmcmdstr, ui->in_4_digital_high_vmcmdstr };
    inDigitalLowCmdStrs = { ui->in_1_digital_low_vmcmdstr, ui->in_2_digital_low_vmcmdstr,
        ui->in_3_digital_low_vmcmdstr, ui->in_4_digital_low_vmcmdstr };
    inIpLineEdits = { ui->in_1_IP_lineEdit, ui->in_2_IP_lineEdit, ui->in_3_IP_lineEdit, ui->in_4_IP_lineEdit };
    inPortLineEdits = { ui->in_1_port_lineEdit, ui->in_2_port_lineEdit, ui->in_3_port_lineEdit, ui->in_4_port_lineEdit };
    inApplySettingsButtons = { ui->in_1_apply_settings_pushButton, ui->in_2_apply_settings_pushButton,
        ui->in_3_apply_settings_pushButton, ui->in_4_apply_settings_pushButton };
    inLocalWidgets = { ui->in_1_local_widget, ui->in_2_local_widget, ui->in_3_local_widget, ui->in_4_local_widget };
    inRemoteWidgets = { ui->in_1_remote_widget, ui->in_2_remote_widget, ui->in_3_remote_widget, ui->in_4_remote_widget };
    logicOutLeds = { ui->logic_out_1_vmled, ui->logic_out_2_vmled, ui->logic_out_3_vmled, ui->logic_out_4_vmled,
        ui->logic_out_5_vmled, ui->logic_out_6_vmled, ui->logic_out_7_vmled, ui->logic_out_8_vmled };

    for (int n = 0; n < inModeComboBoxes.size(); ++n) {
        inModeComboBoxes.at(n)->setCurrentIndex(0);
        inDigitalComboBoxes.at(n)->setCurrentIndex(0);
        // Lays the input out for mode "None" through its mode slot.
        emit inModeComboBoxes.at(n)->currentIndexChanged(0);
    }

    ui->usb_connection_groupBox->hide();
    ui->usb_telephony_groupBox->hide();
    ui->usb_connection_local_widget->setVisible(ui->usb_connection_local_radioButton->isChecked());
    ui->usb_connection_remote_widget->setVisible(!ui->usb_connection_local_radioButton->isChecked());
    ui->usb_telephony_local_widget->setVisible(ui->usb_telephony_local_radioButton->isChecked());
    ui->usb_telephony_remote_widget->setVisible(!ui->usb_telephony_local_radioButton->isChecked());
    for (QWidget *w : std::initializer_list<QWidget *> { ui->usb_connection_local_widget,
             ui->usb_connection_remote_widget, ui->usb_telephony_local_widget, ui->usb_telephony_remote_widget })
        w->setEnabled(false);
    ui->usb_connection_local_comboBox->clearAllPins();
    ui->usb_telephony_local_comboBox->clearAllPins();
    ui->usb_events_apply_pushButton->setEnabled(false);

    for (int k = 1; k <= 4; ++k) {
        ui->usb_connection_local_comboBox->addPinOption({ { 2 * k - 1 }, QStringLiteral("Logic %1-A").arg(k) });
        ui->usb_connection_local_comboBox->addPinOption({ { 2 * k }, QStringLiteral("Logic %1-B").arg(k) });
    }
    for (int k = 1; k <= 4; ++k)
        ui->usb_telephony_local_comboBox->addPinOption({ { 2 * k - 1, 2 * k }, QStringLiteral("Logic %1 pins").arg(k) });
    VmIoPinComboBox *connection = ui->usb_connection_local_comboBox;
    VmIoPinComboBox *telephony = ui->usb_telephony_local_comboBox;
    connect(connection, &VmIoPinComboBox::clearPin, telephony, &VmIoPinComboBox::handleClearPin);
    connect(connection, &VmIoPinComboBox::usedPin, telephony, &VmIoPinComboBox::handleUsedPin);
    connect(telephony, &VmIoPinComboBox::clearPin, connection, &VmIoPinComboBox::handleClearPin);
    connect(telephony, &VmIoPinComboBox::usedPin, connection, &VmIoPinComboBox::handleUsedPin);

}

QByteArray Corvan_MainWindow::jsonToBytes(const QJsonObject &object)
{
    return ::jsonToBytes(object);
}

void Corvan_MainWindow::queueSet(const QByteArray &bytes, bool changed)
{
    if (plugin)
        plugin->queueAsciiSet(plugin->deviceName(), bytes, changed);
}

// Device and query

void Corvan_MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    handle_device_changed();
}

void Corvan_MainWindow::handle_device_changed()
{
    if (firstDeviceChange) {
        firstDeviceChange = false;
        for (const QString &e : qAsConst(qmlErrors)) {
            qWarning("%s", qPrintable(e));
            if (plugin)
                plugin->emitLogData(QStringLiteral("Corvan block diagram: %1").arg(e));
        }
        statusTimer.stop();
        aes67Page->handlePluginRefreshButtonClicked(true);
        ui->plugin_frame->setEnabled(false);
        ui->DSP_eqs->hide();
        startQueryStateMachine();
    }
    taDevice *dev = plugin ? plugin->device() : nullptr;
    if (!dev)
        return;
    ui->dev_name->setText(dev->name());
    ui->dev_ip->setText(dev->address().toString());
    ui->dev_mac->setText(dev->macAddress());
    syncTxStreamTree();
    aes67Page->txTreeView()->viewport()->update();
    aes67Page->handlePluginRefreshButtonClicked(true);
}

void Corvan_MainWindow::syncTxStreamTree()
{
    OxlenAES67TxStreamTreeModel *model = aes67Page->txStreamModel();
    taDevice *dev = plugin->device();
    const int streamCount = plugin->factory() ? plugin->factory()->aes67TxStreamCount() : 0;
    const int rows = model->rowCount();
    auto *aes = dev->devType() == taDevice::DEV_TYPE_AES67 ? static_cast<AES67Device *>(dev) : nullptr;
    OxlenAes67TxStreams *streams = aes && aes->oxlenDevData() ? aes->oxlenDevData()->txStreams() : nullptr;
    if (!streams || streams->count() == 0) {
        if (rows > 0)
            model->removeRows(0, rows);
        return;
    }
    if (rows == 0) {
        model->insertRows(0, streamCount);
    } else if (rows != streamCount) {
        model->removeRows(0, rows);
        model->insertRows(0, streamCount);
    }
    if (streams->count() < streamCount)
        return;
    for (int h = 0; h < streamCount; ++h) {
        const QModelIndex row = model->index(h, 0);
        model->setData(row, QVariant::fromValue<taDevice *>(aes), Qt::EditRole);
        const int channels = streams->at(quint8(h)) ? streams->at(quint8(h))->numChannels() : 0;
        const int children = model->rowCount(row);
        if (channels == 0) {
            if (children > 0)
                model->removeRows(0, children, row);
            continue;
        }
        if (children == 0) {
            model->insertRows(0, channels, row);
        } else if (children != channels) {
            model->removeRows(0, children, row);
            model->insertRows(0, channels, row);
        }
        for (int c = 0; c < channels; ++c)
            model->setData(model->index(c, 0, row), QVariant::fromValue<taDevice *>(aes), Qt::EditRole);
    }
}

void Corvan_MainWindow::startQueryStateMachine()
{
    m_queryFinished = false;
    if (m_queryMachine) {
        DerivedStateMachine *old = m_queryMachine;
        disconnect(old, nullptr, this, nullptr);
        if (plugin && plugin->asciiTimer())
            disconnect(plugin->asciiTimer(), nullptr, old, nullptr);
        delete old;
    }
    m_queryMachine = new DerivedStateMachine(this);
    connect(m_queryMachine, &DerivedStateMachine::sendVelmarAsciiGetRequest, this, &Corvan_MainWindow::handleSmGetRequest);
    connect(m_queryMachine, &DerivedStateMachine::sm_finished, this, &Corvan_MainWindow::handle_query_finished);
    if (plugin && plugin->asciiTimer())
        connect(plugin->asciiTimer(), &QTimer::timeout, m_queryMachine, &DerivedStateMachine::timedOut);
    m_queryMachine->setDevice(plugin ? plugin->device() : nullptr);
    m_queryMachine->setTarget(&m_data, &m_dispatcher);
    m_queryMachine->setup();
    m_queryMachine->start();
}

void Corvan_MainWindow::handleSmGetRequest(QString dev_name, QByteArray bytes)
{
    if (plugin)
        plugin->queueAsciiGet(dev_name, bytes);
}

void Corvan_MainWindow::handle_query_finished()
{
    m_queryFinished = true;
    ui->plugin_frame->setEnabled(true);
    if (plugin) {
        plugin->setSettingsChanged(false);
        plugin->setUnappliedChanges(false);
    }
    updatePluginStatus(QStringLiteral("Device connected..."), false);
    ui->tabWidget->setCurrentIndex(0);
    ui->DSP_eqs->show();
    emit dataChanged();
    request_level_msgs();
    levelTimer.start();
    statusTimer.start();
}

void Corvan_MainWindow::restartQuery()
{
    statusTimer.stop();
    aes67Page->handlePluginRefreshButtonClicked(true);
    ui->plugin_frame->setEnabled(false);
    ui->DSP_eqs->hide();
    startQueryStateMachine();
}

void Corvan_MainWindow::on_refresh_pushButton_clicked()
{
    restartQuery();
}

// Replies and status

void Corvan_MainWindow::recvVelmarAsciiMsg(QString dev_name, QByteArray bytes)
{
    if (!plugin || dev_name != plugin->deviceName())
        return;
    m_dispatcher.dispatch(bytes);
}

void Corvan_MainWindow::recvAES67Status(QString dev_name, QByteArray datagram)
{
    if (!plugin || dev_name != plugin->deviceName())
        return;
    if (!datagram.isEmpty() && quint8(datagram.at(0)) == 0x81)
        emit meteringLevels(datagram);
    aes67Page->updateStatus(dev_name, datagram);
}

void Corvan_MainWindow::onStatusPoll()
{
    for (const QString &path : { QStringLiteral("/status"), QStringLiteral("/preset/logic_out") }) {
        m_dispatcher.setGetHandler(path, [this](const QJsonObject &reply) { corvan::applyPollReply(m_data, reply); });
        queueSet(JsonRequests::get(path));
    }
}

void Corvan_MainWindow::request_level_msgs()
{
    queueSet(JsonRequests::setRaw(QStringLiteral("/control/req_metering"), 100));
}

void Corvan_MainWindow::registerSetConfirmation(const QString &path)
{
    if (path == QLatin1String("/system/aes67_network") || path == QLatin1String("/system/ctrl_network")
        || path == QLatin1String("/system/network_mode")) {
        m_dispatcher.setSetAction(path, [this] { reboot_close(); });
        return;
    }
    if (path == QLatin1String("/control/load_preset") || path == QLatin1String("/control/save_preset")) {
        m_dispatcher.setSetHandler(path, [this](const QJsonObject &reply) {
            if (reply.value(QLatin1String("result")).toString() == QLatin1String("OK"))
                restartQuery();
        });
        return;
    }
    if (path == QLatin1String("/preset/dsp/mixer_gains") || path == QLatin1String("/preset/dsp/mixer_mutes")) {
        m_dispatcher.setSetBinHandler(path, [](const QByteArray &) { });
        return;
    }
    m_dispatcher.setSetHandler(path, [this](const QJsonObject &reply) {
        switch (corvan::applySetReply(m_data, reply)) {
        case corvan::Patched::FlexIo:
            refreshFlexIo();
            break;
        case corvan::Patched::UsbMode:
            refreshUsbMode();
            break;
        default:
            break;
        }
    });
}

// Identify, close, reboot, status line

void Corvan_MainWindow::on_identify_checkBox_clicked(bool checked)
{
    // A user's identify is no part of a close sequence.
    closeRequested = false;
    queueSet(jsonToBytes({ { QStringLiteral("set"), QStringLiteral("/control/identify") },
        { QStringLiteral("value"), checked } }));
}

void Corvan_MainWindow::on_close_pushButton_clicked()
{
    m_dispatcher.setSetHandler(QStringLiteral("/control/identify"), [this](const QJsonObject &reply) {
        if (!closeRequested || reply.value(QLatin1String("result")).toString() != QLatin1String("OK"))
            return;
        closeRequested = false;
        TavroPlugin *p = plugin;
        QTimer::singleShot(CloseDelayMs, p, [p] { emit p->pluginRequestClose(); });
    });
    ui->identify_checkBox->setChecked(false);
    on_identify_checkBox_clicked(false);
    closeRequested = true;
}

void Corvan_MainWindow::reboot_close()
{
    queueSet(JsonRequests::setRaw(QStringLiteral("/control/reboot"), QStringLiteral("true")));
    QTimer::singleShot(CloseDelayMs, this, &Corvan_MainWindow::on_close_pushButton_clicked);
}

void Corvan_MainWindow::updatePluginStatus(QString msg, bool highlight)
{
    ui->statusbar->showMessage(msg);
    ui->statusbar->setStyleSheet(highlight ? HighlightStyle : QStringLiteral("border: none;"));
}

void Corvan_MainWindow::on_daisy_chain_power_checkBox_clicked(bool checked)
{
    const QString path = QStringLiteral("/system/daisy_power");
    registerSetConfirmation(path);
    queueSet(JsonRequests::setBuilt(path, checked));
}

// Model to screen

void Corvan_MainWindow::onDataChanged()
{
    refreshDeviceName();
    refreshNetworkMode();
    refreshControlNetwork();
    refreshAudioNetwork();
    refreshFlexIo();
    refreshUsbMode();
    refreshDaisyPower();
    refreshLogicOutputs();
    refreshAudioQos();
    refreshPtpQos();
    refreshPtp();
    refreshFunctionGenerator();
    ui->usb_events_apply_pushButton->setEnabled(false);
}

void Corvan_MainWindow::refreshDeviceName()
{
    const Blocked b { ui->dev_name };
    ui->dev_name->setText(m_data.deviceNameReply.value(QLatin1String("value")).toString());
}

void Corvan_MainWindow::refreshNetworkMode()
{
    const QString mode = m_data.networkModeReply.value(QLatin1String("value")).toString();
    const Blocked b { ui->control_port_switch_radioButton, ui->control_port_vlan_radioButton };
    const QList<QWidget *> daisy { ui->daisy_chain_power_label, ui->daisy_chain_power_ext_label,
        ui->daisy_chain_power_checkBox };
    if (mode == QLatin1String("switched")) {
        ui->control_port_switch_radioButton->setChecked(true);
        ui->control_port_widget->setEnabled(false);
        for (QWidget *w : daisy)
            w->setVisible(poePassthroughEnabled);
    } else if (mode == QLatin1String("independent")) {
        ui->control_port_vlan_radioButton->setChecked(true);
        ui->control_port_widget->setEnabled(true);
        for (QWidget *w : daisy)
            w->hide();
        {
            const Blocked c { ui->daisy_chain_power_checkBox };
            ui->daisy_chain_power_checkBox->setChecked(false);
        }
        on_daisy_chain_power_checkBox_clicked(false);
    }
}

void Corvan_MainWindow::showNetwork(const QJsonObject &stored, QCheckBox *isStatic, QLineEdit *address,
    QLineEdit *gateway, QLineEdit *netmask)
{
    const QJsonObject v = valueObject(stored);
    const Blocked b { isStatic, address, gateway, netmask };
    isStatic->setChecked(v.value(QLatin1String("ip_mode")).toString() == QLatin1String("static"));
    address->setText(v.value(QLatin1String("static_ip")).toString());
    gateway->setText(v.value(QLatin1String("static_gateway")).toString());
    netmask->setText(v.value(QLatin1String("static_netmask")).toString());
    for (QLineEdit *f : { address, gateway, netmask })
        f->setEnabled(isStatic->isChecked());
}

void Corvan_MainWindow::refreshControlNetwork()
{
    showNetwork(m_data.ctrlNetworkReply, ui->control_ip_apply_static_checkBox, ui->control_ip_address_lineEdit,
        ui->control_ip_gateway_lineEdit, ui->control_ip_netmask_lineEdit);
}

void Corvan_MainWindow::refreshAudioNetwork()
{
    showNetwork(m_data.aes67NetworkReply, ui->audio_ip_apply_static_checkBox, ui->audio_ip_address_lineEdit,
        ui->audio_ip_gateway_lineEdit, ui->audio_ip_netmask_lineEdit);
}

void Corvan_MainWindow::refreshFlexIo()
{
    const QJsonArray modes = valueArray(m_data.flexIoModesReply);
    const Blocked b { ui->flexio_3_input_radioButton, ui->flexio_3_output_radioButton, ui->flexio_4_input_radioButton,
        ui->flexio_4_output_radioButton };
    const struct
    {
        QRadioButton *input, *output;
        int ch;
    } flex[] = { { ui->flexio_3_input_radioButton, ui->flexio_3_output_radioButton, 2 },
        { ui->flexio_4_input_radioButton, ui->flexio_4_output_radioButton, 3 } };
    for (int i = 0; i < 2; ++i) {
        const bool input = modes.at(i).toString() == QLatin1String("input");
        flex[i].input->setChecked(input);
        flex[i].output->setChecked(!input);
        emit flexIO(flex[i].ch, input ? 0 : 1);
    }
}

void Corvan_MainWindow::refreshUsbMode()
{
    ui->usb_mode_comboBox->setEnabled(m_data.version() > 1.9);
    const QString mode = valueObject(m_data.usbReply).value(QLatin1String("mode")).toString();
    const Blocked b { ui->usb_mode_comboBox, ui->usb_mode_aec_checkBox, ui->usb_mode_telephony_checkBox };
    if (mode == QLatin1String("2x2")) {
        ui->usb_mode_comboBox->setCurrentIndex(0);
        ui->usb_mode_opt_widget->hide();
        emit usbMode(1, 1);
        return;
    }
    ui->usb_mode_comboBox->setCurrentIndex(1);
    ui->usb_mode_opt_widget->show();
    emit usbMode(1, 0);
    ui->usb_mode_aec_checkBox->setChecked(
        mode == QLatin1String("speakerphone_ec") || mode == QLatin1String("speakerphone_telephony_ec"));
    ui->usb_mode_telephony_checkBox->setChecked(
        mode == QLatin1String("speakerphone_telephony_ec") || mode == QLatin1String("speakerphone_telephony_no_ec"));
}

void Corvan_MainWindow::refreshDaisyPower()
{
    const bool on = corvan::readBool(m_data.daisyPowerReply.value(QLatin1String("value")));
    const Blocked b { ui->daisy_chain_power_checkBox };
    if (poePassthroughEnabled)
        ui->daisy_chain_power_checkBox->setChecked(on);
    else if (on)
        on_daisy_chain_power_checkBox_clicked(false);
}

void Corvan_MainWindow::refreshLogicOutputs()
{
    const QJsonArray states = valueArray(m_data.logicOutReply);
    for (int i = 0; i < logicOutLeds.size(); ++i)
        logicOutLeds.at(i)->setState(corvan::readBool(states.at(i)));
}

void Corvan_MainWindow::refreshAudioQos()
{
    const int audio = m_data.audioQosReply.value(QLatin1String("value")).toInt();
    const Blocked b { ui->qos_mode_comboBox };
    if (audio == 34)
        ui->qos_mode_comboBox->setCurrentIndex(0);
    else if (audio == 46)
        ui->qos_mode_comboBox->setCurrentIndex(1);
}

void Corvan_MainWindow::refreshPtpQos()
{
    // The PTP DSCP value has no control in this window.
}

void Corvan_MainWindow::refreshPtp()
{
    const QJsonObject ptp = valueObject(m_data.ptpReply);
    const int domain = ptp.value(QLatin1String("domain")).toInt();
    aes67Page->setPtpPriorities(domain, ptp.value(QLatin1String("priority1")).toInt(),
        ptp.value(QLatin1String("priority2")).toInt());
    const Blocked b { ui->ptp_clock_domain_spinBox };
    ui->ptp_clock_domain_spinBox->setValue(domain);
}

void Corvan_MainWindow::refreshFunctionGenerator()
{
    const QJsonObject gen = valueObject(m_data.functionGenReply);
    emit funcGenChanged({ 100, corvan::readBool(gen.value(QLatin1String("enable"))) });
    emit funcGenChanged({ 101, gen.value(QLatin1String("frequency")).toInt() });
    emit funcGenChanged({ 102, gen.value(QLatin1String("amplitude")).toInt() });
}

// Block diagram: the DSP dialogs are opened and closed here.

void Corvan_MainWindow::onAnalogInGainClicked() { }
void Corvan_MainWindow::onAnalogInEqClicked() { }
void Corvan_MainWindow::onNetRxGainClicked() { }
void Corvan_MainWindow::onUsbInGainClicked() { }
void Corvan_MainWindow::onMatrixMixerClicked() { }
void Corvan_MainWindow::onAnalogOutEqClicked() { }
void Corvan_MainWindow::onAnalogOutGainClicked() { }
void Corvan_MainWindow::onNetTxGainClicked() { }
void Corvan_MainWindow::onUsbOutGainClicked() { }

void Corvan_MainWindow::onAnalogInGainClosed() { }
void Corvan_MainWindow::onAnalogInEqClosed() { }
void Corvan_MainWindow::onNetRxGainClosed() { }
void Corvan_MainWindow::onUsbInGainClosed() { }
void Corvan_MainWindow::onMatrixMixerClosed() { }
void Corvan_MainWindow::onAnalogOutEqClosed() { }
void Corvan_MainWindow::onAnalogOutGainClosed() { }
void Corvan_MainWindow::onNetTxGainClosed() { }
void Corvan_MainWindow::onUsbOutGainClosed() { }
