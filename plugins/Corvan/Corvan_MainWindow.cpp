/*
 * Drives the control window of a networked audio device: JSON get and set commands leave through
 * the plugin's queue, and replies come back through m_dispatcher into m_data, from which the
 * refresh methods draw the controls. A state machine query fills m_data first; until it ends,
 * m_queryFinished is false and the main frame is disabled. From then on get replies redraw the
 * screen, helped by a one-second poll. User edits travel the other way: a slot checks the fields,
 * registers what the reply must trigger, then queues the set. Filling controls blocks their
 * signals or ends by switching Apply off, so stored values do not count as edits.
 */
#include "Corvan_MainWindow.h"
#include "ui_Corvan_MainWindow.h"

#include "AES67Device.h"
#include "DerivedStateMachine.h"
#include "CorvanLogic.h"
#include "JsonRequests.h"
#include "NetSettings.h"
#include "OxlenAES67TxStreamTreeModel.h"
#include "OxlenAES67TxStreamTreeView.h"
#include "OxlenAES67_Page.h"
#include "OxlenAes67DevData.h"
#include "PanelKit.h"
#include "QuickBackend.h"
#include "SettingsFolder.h"
#include "TavroPluginFactory.h"
#include "VmCmdStr.h"
#include "VmIoPinComboBox.h"
#include "VmLED.h"
#include "taDevice.h"
#include "QueryRestart.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>

// Q_INIT_RESOURCE declares an external function, so it has to be expanded outside any namespace.
// Keep this helper at global scope, apart from the anonymous namespace that follows.
static void initCorvanResources()
{
    Q_INIT_RESOURCE(corvan);
    Q_INIT_RESOURCE(corvan_qml);
}

namespace {

// Used twice in the close path: between the reboot command and the start of the close sequence,
// and between the identify reply and the close request. A reboot therefore takes about a second
// plus the reply time before the window asks to close.
constexpr int CloseDelayMs = 500;


// Signals of the controls blocked for a scope, each restored to its previous state.
class Blocked
{
public:
    Blocked(std::initializer_list<QObject *> objects)
    {
        // blockSignals returns the state from before the call, and that is what gets saved. An
        // object that was blocked already thus stays blocked when an inner scope ends.
        for (QObject *o : objects)
            m_saved.append({ o, o->blockSignals(true) });
    }
    // Restores in reverse order, which matters when one object is listed twice, as
    // invalidDestinationBox can do. Its saved states are then false and true; going backwards sets
    // true, then false, and the object ends unblocked. Going forwards would leave it blocked for
    // good.
    ~Blocked()
    {
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it)
            it->first->blockSignals(it->second);
    }

private:
    QVector<QPair<QObject *, bool>> m_saved;
};

// Shows a "changed" note exactly while its Apply button is switched on, i.e. while the page
// holds an edit not yet sent; a frame disabled around the button does not count.
class ChangedNote : public QObject
{
public:
    // The note is the parent, so the filter object is deleted together with it and needs no owner
    // in the window.
    ChangedNote(QWidget *apply, QWidget *note)
        : QObject(note)
        , m_note(note)
    {
        apply->installEventFilter(this);
        // Sets the note once by hand, because the filter only hears of changes made after this
        // point.
        follow(apply);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter is installed on the Apply button alone, so the watched object is known to be
        // a widget and the cast holds.
        if (event->type() == QEvent::EnabledChange)
            follow(static_cast<QWidget *>(watched));
        // False lets the button handle the event itself as well; returning true would swallow it.
        return false;
    }

private:
    // WA_ForceDisabled is set by a setEnabled(false) on the button itself, not by a disabled
    // parent. isEnabled() would also be false while plugin_frame is disabled during a query, and
    // the note would vanish although the edit is still pending.
    void follow(QWidget *apply) { m_note->setVisible(!apply->testAttribute(Qt::WA_ForceDisabled)); }
    QWidget *m_note;
};

// Stored replies keep the device's envelope, with the payload under "value". A reply that has not
// arrived, or whose value is of another type, gives an empty object, so readers fall back to empty
// strings, zeros and false.
QJsonObject valueObject(const QJsonObject &stored)
{
    return stored.value(QLatin1String("value")).toObject();
}

// Array counterpart of valueObject. Reading past the end of the result with at() gives an
// undefined value rather than a failure, so callers can loop over a fixed number of channels.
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
    return tavroSettingsFolder() + QStringLiteral("/Corvan Plugin.ini");
}

// The order of the steps counts: the settings are read before init(), which hides controls by
// poePassthroughEnabled, and setupUi runs before the AES67 page, which needs ui->plugin_frame. No
// query is started here; that waits for the first handle_device_changed.
Corvan_MainWindow::Corvan_MainWindow(TavroPlugin *plugin_)
    : QMainWindow(plugin_)
    , ui(nullptr)
    , plugin(plugin_)
{
    initCorvanResources();
    // A function-local static is initialised once per process, so opening several windows
    // registers the QML type a single time. The type cannot be created from QML; the diagram gets
    // the existing window through the context property set in init().
    static const int backEndType = qmlRegisterUncreatableType<Corvan_MainWindow>("BackEnd", 1, 0, "BackEnd",
        QStringLiteral("The window is given to the diagram as \"backend\"."));
    Q_UNUSED(backEndType);

    {
        // The folder is created first, as the settings could not be written into a missing one.
        QDir().mkpath(QFileInfo(settingsFilePath()).absolutePath());
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Plugin"));
        // With no plugin, no factory or an empty model list, value(0) yields an empty string, and
        // that is what gets stored as the model.
        const QStringList models = plugin && plugin->factory() ? plugin->factory()->modelIds() : QStringList();
        settings.setValue(QStringLiteral("model"), models.value(0));
        // Off unless the ini file says otherwise. The flag decides whether the daisy chain power
        // controls can be shown at all, and whether refreshDaisyPower switches that power off on
        // the device.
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
    // Makes the next handle_device_changed start the first query, whether it comes from the
    // plugin's signal or from a resize.
    firstDeviceChange = true;
    m_queryFinished = false;

    levelTimer.stop();
    // The timer is set up here but started in handle_query_finished. From then on the metering
    // request is repeated every 5 seconds for as long as the window lives.
    connect(&levelTimer, &QTimer::timeout, this, &Corvan_MainWindow::request_level_msgs);
    levelTimer.setInterval(5000);
    if (plugin) {
        // Queued, so the handler runs from the event loop after the plugin's emitting code has
        // returned, not in the middle of it.
        connect(plugin, &TavroPlugin::deviceChanged, this, &Corvan_MainWindow::handle_device_changed, Qt::QueuedConnection);
        connect(plugin, &TavroPlugin::updatePluginStatus, this, &Corvan_MainWindow::updatePluginStatus);
    }
    connect(this, &Corvan_MainWindow::dataChanged, this, &Corvan_MainWindow::onDataChanged);
    statusTimer.stop();
    // One poll per second, started when a query has finished and stopped again while a new one
    // runs, so poll traffic does not mix with the query's own requests.
    statusTimer.setInterval(1000);
    connect(&statusTimer, &QTimer::timeout, this, &Corvan_MainWindow::onStatusPoll);
    ui->dev_model->setText(QStringLiteral("CORVAN"));
    updatePluginStatus(QStringLiteral("Device connected..."), false);

    // Dispatcher follow-ups of accepted get and get_bin replies.
    m_dispatcher.afterGet = [this](const JsonReply &reply) {
        if (m_queryFinished) {
            if (reply.param == QLatin1String("/status")) {
                statusToScreen();
                emit status_logic_in_changed();
                emit status_amp_fault_changed();
            } else if (reply.param == QLatin1String("/preset/logic_out")) {
                refreshLogicOutputs();
                emit status_logic_out_changed();
            } else {
                emit dataChanged();
            }
        } else if (reply.param == QLatin1String("/preset/logic_out_port")) {
            // A reply for this path shows that the device has logic output port modes, so the
            // telephony features appear. The first mode box stands for all four in the test: the
            // item is added to the four together, and a repeated query must not add it twice.
            const QString telephony = QStringLiteral("Telephony (mic mute)");
            if (ui->in_1_mode_comboBox->findText(telephony, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
                for (QComboBox *box : qAsConst(inModeComboBoxes))
                    box->addItem(telephony);
            }
            ui->usb_connection_groupBox->show();
            ui->usb_telephony_groupBox->show();
        }
        // Reported after the handling above in both phases, so whatever the machine does next
        // finds this reply already dealt with.
        if (m_queryMachine)
            m_queryMachine->replyAccepted(reply.param);
    };
    // Binary replies have no path of their own to refresh: after the query each one leads to a
    // full redraw.
    m_dispatcher.afterGetBin = [this](const JsonReply &reply) {
        if (m_queryFinished)
            emit dataChanged();
        if (m_queryMachine)
            m_queryMachine->replyAccepted(reply.param);
    };
}

Corvan_MainWindow::~Corvan_MainWindow()
{
    // The DSP dialogs are closed while ui still exists, so a close handler that touches a control
    // finds it there. Keep these calls ahead of the delete, and add the matching one when a new
    // dialog is introduced.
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

// Called once from the constructor, after ui and aes67Page exist. It embeds the QML diagram,
// gathers the numbered controls into lists where input N has index N-1, and makes the connections
// that depend on those lists.
void Corvan_MainWindow::init()
{
    ui->ptp_domain_label->hide();
    ui->ptp_clock_domain_spinBox->hide();
    ui->meters_enable_pushButton->setChecked(false);
    ui->meters_enable_pushButton->hide();
    ui->danteLock_image->hide();
    ui->danteLock_image_label->hide();
    ui->lockp_checkBox->hide();
    // Hidden for the start; refreshNetworkMode later shows or hides the same three controls
    // according to this flag and the network mode.
    if (!poePassthroughEnabled) {
        ui->daisy_chain_power_label->hide();
        ui->daisy_chain_power_ext_label->hide();
        ui->daisy_chain_power_checkBox->hide();
    }

    QuickBackend::prepareForFirstView();
    auto *view = new QQuickView;
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    // Set before setSource, so the diagram's bindings already find "backend" when they are first
    // evaluated.
    view->rootContext()->setContextProperty(QStringLiteral("backend"), this);
    // Connected before setSource because a qrc file loads at once and an error would otherwise be
    // missed. The texts are only collected here; handle_device_changed writes them out on its
    // first run.
    connect(view, &QQuickView::statusChanged, this, [this, view](QQuickView::Status status) {
        if (status != QQuickView::Error)
            return;
        for (const QQmlError &e : view->errors())
            qmlErrors << e.toString();
    });
    view->setSource(dspQmlUrl);
    // The container takes ownership of the view, which is why the view is created without a parent
    // and deleted nowhere in this class.
    QWidget *container = QWidget::createWindowContainer(view, this);
    container->setObjectName(QStringLiteral("dsp_diagram_container"));
    ui->verticalLayout_15->addWidget(container);
    ui->verticalLayout_22->addWidget(aes67Page);
    ui->tabWidget->setCurrentIndex(0);

    // These stay off until there is something valid to edit: showNetwork enables the address
    // fields from the stored reply, and the field checks decide about the Apply buttons.
    for (QWidget *w : std::initializer_list<QWidget *> { ui->device_name_apply_pushButton,
             ui->control_ip_address_lineEdit, ui->control_ip_netmask_lineEdit, ui->control_ip_gateway_lineEdit,
             ui->control_apply_ip_pushButton, ui->audio_ip_address_lineEdit, ui->audio_ip_netmask_lineEdit,
             ui->audio_ip_gateway_lineEdit, ui->audio_apply_ip_pushButton })
        w->setEnabled(false);

    // The lists below must agree in length and order, because one index n is used across all of
    // them. They also have to be filled before an input slot runs, as the slots read them with
    // at(), which asserts on a missing entry.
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
    const QList<QLabel *> inChangedLabels = { ui->input_1_changed_label, ui->input_2_changed_label,
        ui->input_3_changed_label, ui->input_4_changed_label };
    // Pairs each input's note with the Apply button of the same index. The object belongs to the
    // label, so the pointer need not be kept.
    for (int n = 0; n < inChangedLabels.size(); ++n)
        new ChangedNote(inApplySettingsButtons.at(n), inChangedLabels.at(n));
    inLocalWidgets = { ui->in_1_local_widget, ui->in_2_local_widget, ui->in_3_local_widget, ui->in_4_local_widget };
    inRemoteWidgets = { ui->in_1_remote_widget, ui->in_2_remote_widget, ui->in_3_remote_widget, ui->in_4_remote_widget };
    logicOutLeds = { ui->logic_out_1_vmled, ui->logic_out_2_vmled, ui->logic_out_3_vmled, ui->logic_out_4_vmled,
        ui->logic_out_5_vmled, ui->logic_out_6_vmled, ui->logic_out_7_vmled, ui->logic_out_8_vmled };

    for (int n = 0; n < inModeComboBoxes.size(); ++n) {
        // setCurrentIndex stays silent if the index is 0 already, so the signal is emitted by hand
        // afterwards to run the mode slot in either case.
        inModeComboBoxes.at(n)->setCurrentIndex(0);
        inDigitalComboBoxes.at(n)->setCurrentIndex(0);
        // Lays the input out for mode "None" through its mode slot.
        emit inModeComboBoxes.at(n)->currentIndexChanged(0);
    }

    mixerTimer.stop();
    connect(&mixerTimer, &QTimer::timeout, this, &Corvan_MainWindow::handle_mixer_changed);

    // Both groups stay hidden until a /preset/logic_out_port reply arrives during the query and
    // afterGet shows them.
    ui->usb_connection_groupBox->hide();
    ui->usb_telephony_groupBox->hide();
    // Local and remote share one place in each group, and the local radio button alone decides
    // which of the two is visible.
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

    // The position of an entry is also the index of the logic output, which buildUsbConnectEvent
    // sends and usbConnectionEventsToScreen selects, so the order must not change. For k = 3 the
    // pins are 5 and 6, at positions 4 and 5, named Logic 3-A and Logic 3-B.
    for (int k = 1; k <= 4; ++k) {
        ui->usb_connection_local_comboBox->addPinOption({ { 2 * k - 1 }, QStringLiteral("Logic %1-A").arg(k) });
        ui->usb_connection_local_comboBox->addPinOption({ { 2 * k }, QStringLiteral("Logic %1-B").arg(k) });
    }
    // A telephony entry takes both pins of a port: k = 3 covers pins 5 and 6. Its position, here
    // 2, is used as the port number in /preset/logic_out_port/2.
    for (int k = 1; k <= 4; ++k)
        ui->usb_telephony_local_comboBox->addPinOption({ { 2 * k - 1, 2 * k }, QStringLiteral("Logic %1 pins").arg(k) });
    // Each box's pin signals go to the other box's handlers, because both choose from the same
    // eight pins. The connections run both ways; without one direction, a choice made in that box
    // would go unnoticed in the other.
    VmIoPinComboBox *connection = ui->usb_connection_local_comboBox;
    VmIoPinComboBox *telephony = ui->usb_telephony_local_comboBox;
    connect(connection, &VmIoPinComboBox::clearPin, telephony, &VmIoPinComboBox::handleClearPin);
    connect(connection, &VmIoPinComboBox::usedPin, telephony, &VmIoPinComboBox::handleUsedPin);
    connect(telephony, &VmIoPinComboBox::clearPin, connection, &VmIoPinComboBox::handleClearPin);
    connect(telephony, &VmIoPinComboBox::usedPin, connection, &VmIoPinComboBox::handleUsedPin);

    // Shared by the controls of both event groups, as they have one Apply button. The same signals
    // fire when the stored events are drawn, which is why onDataChanged switches the button off at
    // its very end.
    auto enableEventsApply = [this] { ui->usb_events_apply_pushButton->setEnabled(true); };
    for (QRadioButton *r : { ui->usb_connection_local_radioButton, ui->usb_connection_event_udp_radioButton,
             ui->usb_telephony_local_radioButton, ui->usb_telephony_event_udp_radioButton })
        connect(r, &QRadioButton::toggled, this, enableEventsApply);
    for (VmCmdStr *e : { ui->usb_connect_event_msg_vmcmdstr, ui->usb_disconnect_event_msg_vmcmdstr,
             ui->usb_phone_hook_off_event_msg_vmcmdstr, ui->usb_phone_hook_on_event_msg_vmcmdstr,
             ui->usb_privacy_event_muted_msg_vmcmdstr, ui->usb_privacy_event_unmuted_msg_vmcmdstr })
        connect(e, &VmCmdStr::dataChanged, this, enableEventsApply);
    for (QComboBox *b : std::initializer_list<QComboBox *> { ui->usb_connection_local_comboBox,
             ui->usb_connection_local_polarity_comboBox, ui->usb_telephony_local_comboBox,
             ui->usb_telephony_state_comboBox, ui->usb_telephony_polarity_comboBox })
        connect(b, QOverload<int>::of(&QComboBox::currentIndexChanged), this, enableEventsApply);
    for (int n = 0; n < inPolarityComboBoxes.size(); ++n) {
        // The polarity decides which telephony command belongs to the rising edge, so
        // applyInputMode has to write both commands anew. Apply is then switched on, as the change
        // still has to be sent.
        connect(inPolarityComboBoxes.at(n), QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, n] {
            applyInputMode(n);
            inApplySettingsButtons.at(n)->setEnabled(true);
        });
    }

}

QByteArray Corvan_MainWindow::jsonToBytes(const QJsonObject &object)
{
    // The leading :: picks the free function; without it the member would call itself without end.
    return ::jsonToBytes(object);
}

// Common way out for commands, polls included, addressed to the plugin's current device. Without a
// plugin the command is dropped silently. The changed flag is handed to the queue and is true for
// edits such as logic inputs, USB mode and events.
void Corvan_MainWindow::queueSet(const QByteArray &bytes, bool changed)
{
    if (plugin)
        plugin->queueAsciiSet(plugin->deviceName(), bytes, changed);
}

// Device and query

void Corvan_MainWindow::resizeEvent(QResizeEvent *event)
{
    // The first resize can come before the plugin's deviceChanged signal, and then it is the one
    // that starts the query. Later resizes only refresh the header texts and the stream tree.
    QMainWindow::resizeEvent(event);
    handle_device_changed();
}

// Has a part that runs once and a part that runs on each call. The once-only part reports the
// collected QML errors and starts the query with the controls disabled; the rest copies name,
// addresses and streams from the current device, and is skipped when there is none.
void Corvan_MainWindow::handle_device_changed()
{
    if (firstDeviceChange) {
        // Cleared before anything else, so a nested call, for instance through a resize, does not
        // start a second query.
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

// Makes the tree's rows match the device's transmit streams, with one child row per channel. The
// caller must have checked that plugin and device exist. Rows are rebuilt only when a count
// differs, so an unchanged tree keeps its rows and only has its data set again.
void Corvan_MainWindow::syncTxStreamTree()
{
    OxlenAES67TxStreamTreeModel *model = aes67Page->txStreamModel();
    taDevice *dev = plugin->device();
    const int streamCount = plugin->factory() ? plugin->factory()->aes67TxStreamCount() : 0;
    const int rows = model->rowCount();
    // The device type is compared before the static_cast, which makes no check of its own. A
    // device of another type leaves streams null, and the tree is emptied below.
    auto *aes = dev->devType() == taDevice::DEV_TYPE_AES67 ? static_cast<AES67Device *>(dev) : nullptr;
    OxlenAes67TxStreams *streams = aes && aes->oxlenDevData() ? aes->oxlenDevData()->txStreams() : nullptr;
    if (!streams || streams->count() == 0) {
        if (rows > 0)
            model->removeRows(0, rows);
        return;
    }
    // The number of top rows comes from the factory, not from the device. If the tree has 4 rows
    // and the factory says 8, the 4 are removed and 8 inserted, as rows kept from before could
    // belong to another layout.
    if (rows == 0) {
        model->insertRows(0, streamCount);
    } else if (rows != streamCount) {
        model->removeRows(0, rows);
        model->insertRows(0, streamCount);
    }
    // The device has not delivered all its streams yet. The rows stay as they are, and the loop
    // below does not read past the end of the list.
    if (streams->count() < streamCount)
        return;
    for (int h = 0; h < streamCount; ++h) {
        const QModelIndex row = model->index(h, 0);
        model->setData(row, QVariant::fromValue<taDevice *>(aes), Qt::EditRole);
        const int channels = streams->at(quint8(h)) ? streams->at(quint8(h))->numChannels() : 0;
        const int children = model->rowCount(row);
        // A stream without channels, or one whose entry is null, loses its children but keeps its
        // own row, so later streams stay at their index.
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

// Begins the phase in which replies are stored but not drawn. The new machine gets its data and
// dispatcher before restartQueryMachine takes over, which receives m_queryMachine along with its
// replacement and connects the requests and the finish to this window.
void Corvan_MainWindow::startQueryStateMachine()
{
    m_queryFinished = false;
    auto *fresh = new DerivedStateMachine(this);
    fresh->setTarget(&m_data, &m_dispatcher);
    restartQueryMachine(m_queryMachine, fresh, this, &Corvan_MainWindow::handleSmGetRequest, this,
        &Corvan_MainWindow::handle_query_finished, plugin ? plugin->asciiTimer() : nullptr,
        plugin ? plugin->device() : nullptr);
}

void Corvan_MainWindow::handleSmGetRequest(QString dev_name, QByteArray bytes)
{
    if (plugin)
        plugin->queueAsciiGet(dev_name, bytes);
}

// Ends the loading phase. m_queryFinished is set first, so replies from now on redraw the screen.
// The pending-change flags are cleared because what is shown comes straight from the device, and a
// single dataChanged then draws everything the query gathered.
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
    // Requested at once as well, since the timer's first tick is 5 seconds away.
    request_level_msgs();
    levelTimer.start();
    statusTimer.start();
}

// Used by the refresh button, after a preset was loaded or saved, and after a factory reset.
// Polling stops and the controls are disabled until handle_query_finished turns both on again, so
// nobody edits values that are being replaced.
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
    // Replies may belong to other devices; storing one of those would mix foreign values into
    // m_data.
    if (!plugin || dev_name != plugin->deviceName())
        return;
    m_dispatcher.dispatch(bytes);
}

void Corvan_MainWindow::recvAES67Status(QString dev_name, QByteArray datagram)
{
    if (!plugin || dev_name != plugin->deviceName())
        return;
    // The cast to quint8 is needed where char is signed: the byte 0x81 would read as -127 there
    // and never equal 129. The length is tested first because at(0) on an empty datagram is out of
    // range. Level datagrams go on to the AES67 page as well.
    if (!datagram.isEmpty() && quint8(datagram.at(0)) == 0x81)
        emit meteringLevels(datagram);
    aes67Page->updateStatus(dev_name, datagram);
}

// The handlers are registered before the requests go out, so a reply finds them in place. They
// merge the answer into m_data through applyPollReply; drawing is left to afterGet, which treats
// these two paths separately.
void Corvan_MainWindow::onStatusPoll()
{
    for (const QString &path : { QStringLiteral("/status"), QStringLiteral("/preset/logic_out") }) {
        m_dispatcher.setGetHandler(path, [this](const QJsonObject &reply) { corvan::applyPollReply(m_data, reply); });
        // A get goes through queueSet too, as that method only forwards bytes. The changed flag
        // stays at its default, so a poll is not marked as a user edit in the way the Apply slots
        // do.
        queueSet(JsonRequests::get(path));
    }
}

// Sent when a query finishes and again on each levelTimer tick.
void Corvan_MainWindow::request_level_msgs()
{
    queueSet(JsonRequests::setRaw(QStringLiteral("/control/req_metering"), 100));
}

// Decides by path what the reply to a set will do, and must be called before the set is queued.
// Network paths lead to a reboot, preset paths to a new query, mixer paths to nothing, and the
// rest are patched into m_data. A new kind of setting needs its case here if patching is not
// enough.
void Corvan_MainWindow::registerSetConfirmation(const QString &path)
{
    if (path == QLatin1String("/system/aes67_network") || path == QLatin1String("/system/ctrl_network")
        || path == QLatin1String("/system/network_mode")) {
        // These settings take effect with a restart, so the confirmed change sends the reboot
        // command and closes the window.
        m_dispatcher.setSetAction(path, [this] { reboot_close(); });
        return;
    }
    if (path == QLatin1String("/control/load_preset") || path == QLatin1String("/control/save_preset")) {
        // Loading a preset can alter any value on the device, so the whole state is read again
        // instead of patched. If the result is not "OK", the screen is left alone.
        m_dispatcher.setSetHandler(path, [this](const QJsonObject &reply) {
            if (reply.value(QLatin1String("result")).toString() == QLatin1String("OK"))
                restartQuery();
        });
        return;
    }
    if (path == QLatin1String("/preset/dsp/mixer_gains") || path == QLatin1String("/preset/dsp/mixer_mutes")) {
        // Mixer confirmations come as binary data. The empty handler accepts them, and m_data is
        // not touched here.
        m_dispatcher.setSetBinHandler(path, [](const QByteArray &) { });
        return;
    }
    m_dispatcher.setSetHandler(path, [this](const QJsonObject &reply) {
        // The stored reply is updated with the confirmed value, and only FlexIo and UsbMode are
        // redrawn at once, because the diagram depends on them. Other controls already show what
        // the user chose.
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

// Closing is a short handshake: identify is switched off, the device's "OK" is awaited, and the
// plugin is asked to close a moment later. The reply handler looks at closeRequested, so the
// confirmation of an ordinary identify click does not close the window.
void Corvan_MainWindow::on_close_pushButton_clicked()
{
    m_dispatcher.setSetHandler(QStringLiteral("/control/identify"), [this](const QJsonObject &reply) {
        if (!closeRequested || reply.value(QLatin1String("result")).toString() != QLatin1String("OK"))
            return;
        closeRequested = false;
        // The timer gets the plugin as its context and the lambda captures only that pointer, so
        // the close request does not depend on this window still being there after the delay.
        TavroPlugin *p = plugin;
        QTimer::singleShot(CloseDelayMs, p, [p] { emit p->pluginRequestClose(); });
    });
    ui->identify_checkBox->setChecked(false);
    // setChecked does not emit clicked, so the slot has to be called directly to send the command.
    on_identify_checkBox_clicked(false);
    // Must come after the call above, which clears the flag. In the opposite order the reply would
    // find it false and the window would stay open.
    closeRequested = true;
}

// Runs as the confirmation action of network and QoS changes. The delay leaves time for the reboot
// command to go out before the close sequence queues its own.
void Corvan_MainWindow::reboot_close()
{
    queueSet(JsonRequests::setRaw(QStringLiteral("/control/reboot"), QStringLiteral("true")));
    QTimer::singleShot(CloseDelayMs, this, &Corvan_MainWindow::on_close_pushButton_clicked);
}

void Corvan_MainWindow::updatePluginStatus(QString msg, bool highlight)
{
    PanelKit::updatePluginStatus(ui->statusbar, msg, highlight);
}

// Also called from refreshNetworkMode and refreshDaisyPower with false, to switch the power off on
// the device without a click. It sends the value in both uses, so it should not be treated as a
// pure screen update.
void Corvan_MainWindow::on_daisy_chain_power_checkBox_clicked(bool checked)
{
    const QString path = QStringLiteral("/system/daisy_power");
    registerSetConfirmation(path);
    queueSet(JsonRequests::setBuilt(path, checked));
}

// Model to screen

void Corvan_MainWindow::onDataChanged()
{
    // Everything is redrawn from m_data, including fields with edits that were not applied yet.
    // refreshNetworkMode runs before refreshDaisyPower, so the visibility of the power controls is
    // settled before their value is set.
    refreshDeviceName();
    refreshNetworkMode();
    refreshControlNetwork();
    refreshAudioNetwork();
    refreshFlexIo();
    refreshUsbMode();
    statusToScreen();
    refreshDaisyPower();
    refreshLogicInputs();
    refreshLogicOutputs();
    refreshAudioQos();
    refreshPtpQos();
    refreshPtp();
    refreshFunctionGenerator();
    usbConnectionEventsToScreen();
    telephonyEventsToScreen();
    // Has to stay last: filling the event groups toggles radio buttons and boxes whose signals
    // switch this button on, and both event methods switch it on themselves.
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
    // Here and in the other refresh methods the signals are blocked because a programmatic change
    // would otherwise act like a user's choice and send the value straight back to the device.
    const Blocked b { ui->control_port_switch_radioButton, ui->control_port_vlan_radioButton };
    const QList<QWidget *> daisy { ui->daisy_chain_power_label, ui->daisy_chain_power_ext_label,
        ui->daisy_chain_power_checkBox };
    // An unknown or missing mode matches neither branch and leaves the controls as they were.
    if (mode == QLatin1String("switched")) {
        ui->control_port_switch_radioButton->setChecked(true);
        // With the ports switched together the separate control port settings do not apply, so the
        // whole widget is disabled; "independent" enables it.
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
        // In independent mode the power is switched off on the device too, not just hidden. The
        // box is unticked under blocked signals first, so that this call is the one place that
        // sends the command.
        on_daisy_chain_power_checkBox_clicked(false);
    }
}

// Shared by both ports. Note the parameter order address, gateway, netmask, while PortWidgets has
// the netmask before the gateway; all three are line edits, so the compiler would not notice a
// swap.
void Corvan_MainWindow::showNetwork(const QJsonObject &stored, QCheckBox *isStatic, QLineEdit *address,
    QLineEdit *gateway, QLineEdit *netmask)
{
    const QJsonObject v = valueObject(stored);
    const Blocked b { isStatic, address, gateway, netmask };
    isStatic->setChecked(v.value(QLatin1String("ip_mode")).toString() == QLatin1String("static"));
    address->setText(v.value(QLatin1String("static_ip")).toString());
    gateway->setText(v.value(QLatin1String("static_gateway")).toString());
    netmask->setText(v.value(QLatin1String("static_netmask")).toString());
    // The fields can be edited only with a static address; otherwise they show the stored static
    // values but stay disabled.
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

// The device reports two modes, at positions 0 and 1, for flex I/O 3 and 4. The diagram counts
// channels from zero, hence 2 and 3. If position 1 holds "output", its output button is checked
// and flexIO(3, 1) is emitted.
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
        // Anything but "input", a missing entry included, counts as output.
        const bool input = modes.at(i).toString() == QLatin1String("input");
        flex[i].input->setChecked(input);
        flex[i].output->setChecked(!input);
        emit flexIO(flex[i].ch, input ? 0 : 1);
    }
}

void Corvan_MainWindow::refreshUsbMode()
{
    // The comparison excludes 1.9 itself: a device at 1.9 has the box disabled, one at 2.0 has it
    // enabled. on_usb_mode_comboBox_currentIndexChanged uses the same limit to choose the path.
    ui->usb_mode_comboBox->setEnabled(m_data.version() > 1.9);
    const QString mode = valueObject(m_data.usbReply).value(QLatin1String("mode")).toString();
    const Blocked b { ui->usb_mode_comboBox, ui->usb_mode_aec_checkBox, ui->usb_mode_telephony_checkBox };
    // "2x2" is the first entry and has no options. Every other text, an empty one too, is shown as
    // the second entry, with its two check boxes derived from the name:
    // "speakerphone_telephony_no_ec" ticks telephony and leaves AEC off.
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
    // With the feature enabled the value is just shown. With it disabled the user has no control
    // to switch the power off, so a device that reports it on is told to turn it off.
    if (poePassthroughEnabled)
        ui->daisy_chain_power_checkBox->setChecked(on);
    else if (on)
        on_daisy_chain_power_checkBox_clicked(false);
}

void Corvan_MainWindow::refreshLogicOutputs()
{
    // The states follow the order of the LEDs. readBool is used because devices may report 1 and 0
    // instead of true and false, and toggleLogicOut reads the same array in the same way.
    const QJsonArray states = valueArray(m_data.logicOutReply);
    for (int i = 0; i < logicOutLeds.size(); ++i)
        logicOutLeds.at(i)->setState(corvan::readBool(states.at(i)));
}

void Corvan_MainWindow::refreshAudioQos()
{
    const int audio = m_data.audioQosReply.value(QLatin1String("value")).toInt();
    const Blocked b { ui->qos_mode_comboBox };
    // The two entries correspond to 34 and 46, the values the QoS slot sends for index 0 and 1.
    // Another value leaves the selection unchanged.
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
    // Without the block, setValue would reach the valueChanged slot and send the domain back to
    // the device on each redraw where it differs.
    const Blocked b { ui->ptp_clock_domain_spinBox };
    ui->ptp_clock_domain_spinBox->setValue(domain);
}

void Corvan_MainWindow::refreshFunctionGenerator()
{
    const QJsonObject gen = valueObject(m_data.functionGenReply);
    // The first number tells the receiver which of the three values follows: 100 for enable, 101
    // for frequency and 102 for amplitude. The three are sent separately, and the flag travels as
    // 0 or 1.
    emit funcGenChanged({ 100, corvan::readBool(gen.value(QLatin1String("enable"))) });
    emit funcGenChanged({ 101, gen.value(QLatin1String("frequency")).toInt() });
    emit funcGenChanged({ 102, gen.value(QLatin1String("amplitude")).toInt() });
}

// Device and network settings

bool Corvan_MainWindow::confirmNetworkReboot()
{
    return ::confirmNetworkReboot();
}

// Follows each keystroke, so Apply is available as soon as there is text. The content is checked
// later, when editing finishes.
void Corvan_MainWindow::on_device_name_lineEdit_textChanged(const QString &text)
{
    ui->device_name_apply_pushButton->setEnabled(!text.isEmpty());
}

void Corvan_MainWindow::on_device_name_lineEdit_editingFinished()
{
    QLineEdit *field = ui->device_name_lineEdit;
    checkNameLineEdit(field);
    // The text is read again after the check rather than reused, so Apply reflects whatever the
    // field holds by then.
    ui->device_name_apply_pushButton->setEnabled(!field->text().isEmpty());
}

void Corvan_MainWindow::on_device_name_apply_pushButton_clicked()
{
    queueSet(JsonRequests::setText(QStringLiteral("/system/device_name"), ui->device_name_lineEdit->text()));
    {
        // Clearing would run the textChanged slot; with the signals blocked, Apply has to be
        // switched off by hand below.
        const Blocked b { ui->device_name_lineEdit };
        ui->device_name_lineEdit->clear();
    }
    ui->device_name_apply_pushButton->setEnabled(false);
}

namespace {

// Groups the controls of one network port with its command path, so that checking and applying are
// written once for both ports. The pointers belong to ui; the struct is made on the spot and not
// kept.
struct PortWidgets
{
    QString path;
    QCheckBox *isStatic;
    QLineEdit *address, *netmask, *gateway;
    QPushButton *apply;
};

} // namespace

// Builds the set for the audio port (true) or the control port (false). It uses ui directly, so it
// works only inside the window's member functions. The values must follow the field order of
// PortWidgets: path, check box, address, netmask, gateway, button.
#define CORVAN_PORT(audio)                                                                                             \
    ((audio) ? PortWidgets { QStringLiteral("/system/aes67_network"), ui->audio_ip_apply_static_checkBox,             \
                   ui->audio_ip_address_lineEdit, ui->audio_ip_netmask_lineEdit, ui->audio_ip_gateway_lineEdit,       \
                   ui->audio_apply_ip_pushButton }                                                                     \
             : PortWidgets { QStringLiteral("/system/ctrl_network"), ui->control_ip_apply_static_checkBox,            \
                   ui->control_ip_address_lineEdit, ui->control_ip_netmask_lineEdit, ui->control_ip_gateway_lineEdit, \
                   ui->control_apply_ip_pushButton })

// The address and netmask pass true as the second argument only while the static box is off, so
// they are held to the stricter check when they matter. The gateway passes true in both cases, in
// line with portFieldFinished, which fills an empty gateway with 0.0.0.0.
static bool portFieldsValid(const PortWidgets &p)
{
    return isValidIpText(p.address->text(), !p.isStatic->isChecked())
        && isValidIpText(p.netmask->text(), !p.isStatic->isChecked()) && isValidIpText(p.gateway->text(), true);
}

// Judges all three fields together, so correcting one field does not enable Apply while another is
// still wrong.
void Corvan_MainWindow::updatePortApply(bool audio)
{
    const PortWidgets p = CORVAN_PORT(audio);
    p.apply->setEnabled(portFieldsValid(p));
}

void Corvan_MainWindow::on_audio_ip_apply_static_checkBox_clicked(bool checked)
{
    const PortWidgets p = CORVAN_PORT(true);
    // The stored reply goes along as the last state known from the device, and the callback gives
    // the shared helper the same apply path that the Apply button uses, with its checks and its
    // question about the reboot.
    staticPortClicked(p.address, p.netmask, p.gateway, p.apply, m_data.aes67NetworkReply, checked, [this] { applyPort(true); });
}

void Corvan_MainWindow::on_control_ip_apply_static_checkBox_clicked(bool checked)
{
    const PortWidgets p = CORVAN_PORT(false);
    staticPortClicked(p.address, p.netmask, p.gateway, p.apply, m_data.ctrlNetworkReply, checked, [this] { applyPort(false); });
}

void Corvan_MainWindow::portFieldFinished(bool audio, QLineEdit *field, bool allowZero)
{
    const PortWidgets p = CORVAN_PORT(audio);
    if (allowZero && field->text().isEmpty()) {
        // Blocked so that filling in the default is not taken for another edit.
        const Blocked b { field };
        field->setText(QStringLiteral("0.0.0.0"));
        updatePortApply(audio);
        return;
    }
    if (field->text().isEmpty())
        return;
    if (!checkIpLineEdit(field, allowZero)) {
        // Apply stays off while a field fails.
        p.apply->setEnabled(false);
        return;
    }
    updatePortApply(audio);
}

void Corvan_MainWindow::on_audio_ip_address_lineEdit_editingFinished()
{
    portFieldFinished(true, ui->audio_ip_address_lineEdit, false);
}
void Corvan_MainWindow::on_audio_ip_netmask_lineEdit_editingFinished()
{
    portFieldFinished(true, ui->audio_ip_netmask_lineEdit, false);
}
void Corvan_MainWindow::on_audio_ip_gateway_lineEdit_editingFinished()
{
    portFieldFinished(true, ui->audio_ip_gateway_lineEdit, true);
}
void Corvan_MainWindow::on_control_ip_address_lineEdit_editingFinished()
{
    portFieldFinished(false, ui->control_ip_address_lineEdit, false);
}
void Corvan_MainWindow::on_control_ip_netmask_lineEdit_editingFinished()
{
    portFieldFinished(false, ui->control_ip_netmask_lineEdit, false);
}
void Corvan_MainWindow::on_control_ip_gateway_lineEdit_editingFinished()
{
    portFieldFinished(false, ui->control_ip_gateway_lineEdit, true);
}
void Corvan_MainWindow::on_audio_apply_ip_pushButton_clicked()
{
    applyPort(true);
}
void Corvan_MainWindow::on_control_apply_ip_pushButton_clicked()
{
    applyPort(false);
}

// Goes through three gates before sending: valid fields, the user's consent to a reboot, and the
// registered confirmation. For both paths that confirmation is reboot_close, so the device
// restarts only after it has accepted the new settings.
void Corvan_MainWindow::applyPort(bool audio)
{
    const PortWidgets p = CORVAN_PORT(audio);
    if (!portFieldsValid(p)) {
        // Checked again here: a device rebooted onto a broken address is lost.
        p.apply->setEnabled(false);
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Invalid entry"), QStringLiteral("Invalid IP address"),
            QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
        return;
    }
    if (!confirmNetworkReboot()) {
        // After a refusal the stored values are shown again, which discards the typed ones; the
        // fields would otherwise suggest settings the device does not have.
        if (audio)
            refreshAudioNetwork();
        else
            refreshControlNetwork();
        return;
    }
    registerSetConfirmation(p.path);
    const QJsonObject network = portNetworkValue(p.isStatic->isChecked(), p.address->text(), p.netmask->text(), p.gateway->text());
    queueSet(jsonToBytes({ { QStringLiteral("set"), p.path }, { QStringLiteral("value"), network } }));
}

void Corvan_MainWindow::on_control_port_switch_radioButton_clicked(bool checked)
{
    // By the time of the question the radio button has already changed. On a refusal
    // refreshNetworkMode puts the stored mode back with signals blocked; otherwise the confirmed
    // set ends in reboot_close.
    if (!confirmNetworkReboot()) {
        refreshNetworkMode();
        return;
    }
    ui->control_port_widget->setEnabled(!checked);
    const QString path = QStringLiteral("/system/network_mode");
    registerSetConfirmation(path);
    queueSet(JsonRequests::setText(path, QStringLiteral("switched")));
}

void Corvan_MainWindow::on_control_port_vlan_radioButton_clicked(bool checked)
{
    if (!confirmNetworkReboot()) {
        refreshNetworkMode();
        return;
    }
    // The counterpart of the switched case: here the control port's own settings become editable,
    // there they are disabled.
    ui->control_port_widget->setEnabled(checked);
    const QString path = QStringLiteral("/system/network_mode");
    registerSetConfirmation(path);
    queueSet(JsonRequests::setText(path, QStringLiteral("independent")));
}

// Asks before sending, as the box has already moved to the new entry when this slot runs.
// Programmatic changes do not get here, because refreshAudioQos blocks the signals.
void Corvan_MainWindow::on_qos_mode_comboBox_currentIndexChanged(int index)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Configuration Warning"),
        QStringLiteral("Changing the QoS mode will result in the plugin closing\nand the device rebooting.\n"
                       "Do you wish to continue?"),
        QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    if (box.exec() == QMessageBox::No) {
        const Blocked b { ui->qos_mode_comboBox };
        // Works because the code treats the box as having exactly two entries: a refused 1 goes
        // back to 0 and a refused 0 to 1. A third entry would need the previous index remembered.
        // The block keeps the question from appearing a second time.
        ui->qos_mode_comboBox->setCurrentIndex(index == 0 ? 1 : 0);
        return;
    }
    const QString path = QStringLiteral("/system/aes67/qos");
    registerSetConfirmation(path);
    // The reboot follows the device's OK; a refused change reboots nothing.
    m_dispatcher.setSetAction(path, [this] { reboot_close(); });
    // Both values are sent together. Index 0 gives audio 34 and ptp 46, index 1 gives audio 46 and
    // ptp 56; refreshAudioQos reads only the audio value to find the entry again.
    const QJsonObject qos { { QStringLiteral("audio"), index == 0 ? 34 : 46 }, { QStringLiteral("ptp"), index == 0 ? 46 : 56 } };
    queueSet(jsonToBytes({ { QStringLiteral("set"), path }, { QStringLiteral("value"), qos } }));
}

void Corvan_MainWindow::on_ptp_clock_domain_spinBox_valueChanged(int value)
{
    handleOxlenAesPage_ptp_clock_domain_changed(value);
}

void Corvan_MainWindow::handleOxlenAesPage_ptp_clock_domain_changed(int domain)
{
    const QString path = QStringLiteral("/system/aes67/ptp/domain");
    registerSetConfirmation(path);
    queueSet(jsonToBytes({ { QStringLiteral("set"), path }, { QStringLiteral("value"), domain } }));
}

void Corvan_MainWindow::on_factory_reset_pushButton_clicked()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Device Factory Reset Warning"),
        QStringLiteral("Continuing with this operation will initiate a factory\nreset of the device.\n\n"
                       "Do you wish to proceed?\n"),
        QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    // Shown before exec() so that the box has its final size when it is centred on the window
    // below; exec() then makes it modal and waits for the answer.
    box.show();
    if (QWidget *top = window()) {
        const QPoint centre = top->frameGeometry().topLeft() + top->rect().center();
        box.move(centre - box.rect().center());
    }
    if (box.exec() != QMessageBox::Ok)
        return;
    queueSet(jsonToBytes({ { QStringLiteral("set"), QStringLiteral("/control/defaults") }, { QStringLiteral("value"), 1 } }));
    // The controls are locked at once, as their values are about to become stale. After 1.5
    // seconds the refresh slot reads the device again, and handle_query_finished unlocks them.
    ui->plugin_frame->setEnabled(false);
    ui->DSP_eqs->hide();
    QTimer::singleShot(1500, this, &Corvan_MainWindow::on_refresh_pushButton_clicked);
}

// The channel is the position in the device's list, not the printed number: 0 stands for flex I/O
// 3 and 1 for flex I/O 4. The confirmation updates m_data and calls refreshFlexIo, which brings
// the diagram in line.
void Corvan_MainWindow::setFlexMode(int channel, bool input)
{
    const QString path = QStringLiteral("/system/flex_io_modes/%1").arg(channel);
    registerSetConfirmation(path);
    queueSet(jsonToBytes({ { QStringLiteral("set"), path },
        { QStringLiteral("value"), input ? QStringLiteral("input") : QStringLiteral("output") } }));
}

void Corvan_MainWindow::on_flexio_3_input_radioButton_clicked(bool checked)
{
    setFlexMode(0, checked);
}
void Corvan_MainWindow::on_flexio_3_output_radioButton_clicked(bool checked)
{
    // The output button passes the inverted state, because setFlexMode asks whether the channel is
    // an input.
    setFlexMode(0, !checked);
}
void Corvan_MainWindow::on_flexio_4_input_radioButton_clicked(bool checked)
{
    setFlexMode(1, checked);
}
void Corvan_MainWindow::on_flexio_4_output_radioButton_clicked(bool checked)
{
    setFlexMode(1, !checked);
}

// Builds the mode name from the entry and the two check boxes, and is also called by those boxes
// with the current index. Entry 1 with AEC ticked and telephony not ticked gives
// "speakerphone_ec". The names must match those refreshUsbMode looks for.
void Corvan_MainWindow::on_usb_mode_comboBox_currentIndexChanged(int index)
{
    // The setting moved from the preset to the system branch after 1.9: a device at 1.9 gets
    // /preset/usb/mode, one at 2.0 gets /system/usb/mode.
    const QString path = m_data.version() > 1.9 ? QStringLiteral("/system/usb/mode") : QStringLiteral("/preset/usb/mode");
    registerSetConfirmation(path);
    QString mode;
    if (index == 0) {
        ui->usb_mode_opt_widget->hide();
        mode = QStringLiteral("2x2");
    } else {
        ui->usb_mode_opt_widget->show();
        const bool aec = ui->usb_mode_aec_checkBox->isChecked();
        const bool telephony = ui->usb_mode_telephony_checkBox->isChecked();
        mode = telephony ? (aec ? QStringLiteral("speakerphone_telephony_ec") : QStringLiteral("speakerphone_telephony_no_ec"))
                         : (aec ? QStringLiteral("speakerphone_ec") : QStringLiteral("speakerphone_no_ec"));
    }
    queueSet(jsonToBytes({ { QStringLiteral("set"), path }, { QStringLiteral("value"), mode } }), true);
}

void Corvan_MainWindow::on_usb_mode_aec_checkBox_clicked()
{
    on_usb_mode_comboBox_currentIndexChanged(ui->usb_mode_comboBox->currentIndex());
}

void Corvan_MainWindow::on_usb_mode_telephony_checkBox_clicked()
{
    on_usb_mode_comboBox_currentIndexChanged(ui->usb_mode_comboBox->currentIndex());
}

// Logic inputs

QJsonObject Corvan_MainWindow::bytesToJson(const QByteArray &bytes)
{
    return ::bytesToJson(bytes);
}

// Collects the choice for one input from the arguments and the input's own check boxes, and lets
// corvan::logicInSet shape it for the device's version. It also registers the confirmation for the
// path found in the finished command, so the caller must only queue the bytes.
QByteArray Corvan_MainWindow::buildLogicInSet(int input, int mode, int trigger, const QString &riseData,
    const QString &fallData, const QString &ip, int port)
{
    corvan::LogicInChoice c;
    c.mode = mode;
    c.trigger = trigger;
    c.binary = inBinaryMsgModeCheckBoxes.at(input)->isChecked();
    c.udp = inUdpRadioButtons.at(input)->isChecked();
    c.riseData = riseData;
    c.fallData = fallData;
    c.ip = ip;
    c.port = port;
    const QJsonObject command = corvan::logicInSet(input, c, m_data.version());
    registerSetConfirmation(command.value(QLatin1String("set")).toString());
    return jsonToBytes(command);
}

// Opening the box takes the focus away, which would make a line edit emit editingFinished and
// start another check with a second message. The field and the focused widget are therefore
// silenced until the end of the method, so the final setFocus is covered too.
void Corvan_MainWindow::invalidDestinationBox(QLineEdit *field)
{
    QWidget *focus = QApplication::focusWidget();
    const Blocked b { field, focus ? focus : field };
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Invalid entry"),
        QStringLiteral("Invalid IP and/or port address"), QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    field->setFocus();
}

// Sends the settings of one input. Mode 0 clears the input and needs no destination; the other
// modes must have a usable port and address before anything is queued. Each refusal returns with
// Apply still on, so the user can correct the field and try again.
void Corvan_MainWindow::applyLogicInput(int n)
{
    const int mode = inModeComboBoxes.at(n)->currentIndex();
    const int trigger = inDigitalComboBoxes.at(n)->currentIndex();
    QLineEdit *ipField = inIpLineEdits.at(n);
    // An empty selection has index -1 and is treated as "None" as well, so the mode sent is 0 in
    // both cases.
    if (mode <= 0) {
        queueSet(buildLogicInSet(n, 0, trigger, QString(), QString(), ipField->text(), 0), true);
        inApplySettingsButtons.at(n)->setEnabled(false);
        return;
    }
    int port = 0;
    // A port outside 1..65535 or an address that is no IPv4 address is refused, not sent as 0.
    if (ipField->text().isEmpty() || !corvan::parsePort(inPortLineEdits.at(n)->text(), &port)) {
        invalidDestinationBox(ipField);
        return;
    }
    if (!checkIpLineEdit(ipField, false))
        return;
    // Binary content is sent as Base64, because raw bytes cannot stand in a JSON string. Text is
    // cut at the first zero byte: the bytes 41 42 00 43 are sent as "AB".
    auto data = [&](VmCmdStr *editor) {
        const QByteArray bytes = editor->getBytes();
        if (inBinaryMsgModeCheckBoxes.at(n)->isChecked())
            return QString::fromLatin1(bytes.toBase64());
        const int zero = bytes.indexOf('\0');
        return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
    };
    queueSet(buildLogicInSet(n, mode, trigger, data(inDigitalHighCmdStrs.at(n)), data(inDigitalLowCmdStrs.at(n)),
                 ipField->text(), port),
        true);
    // Switched off as soon as the command is queued, without waiting for the reply; the "changed"
    // note disappears with it.
    inApplySettingsButtons.at(n)->setEnabled(false);
}

// Resets one input for the mode just chosen: 0 for none, 1 for a message to a remote address, 2
// for telephony mute. Commands and destination are emptied first, so nothing typed for one mode is
// sent under another. It also runs on a polarity change.
void Corvan_MainWindow::applyInputMode(int n)
{
    const int mode = inModeComboBoxes.at(n)->currentIndex();
    for (VmCmdStr *e : { inDigitalHighCmdStrs.at(n), inDigitalLowCmdStrs.at(n) })
        e->onSetData({});
    inIpLineEdits.at(n)->clear();
    inPortLineEdits.at(n)->clear();
    inLocalWidgets.at(n)->hide();
    inRemoteWidgets.at(n)->show();
    inPolarityLabels.at(n)->hide();
    inPolarityComboBoxes.at(n)->hide();
    inDigitalLabels.at(n)->show();
    inDigitalComboBoxes.at(n)->show();
    if (mode <= 0) {
        inDigitalComboBoxes.at(n)->setEnabled(false);
        inEventMsgGroupBoxes.at(n)->setEnabled(false);
        inApplySettingsButtons.at(n)->setEnabled(false);
    } else if (mode == 1) {
        inDigitalComboBoxes.at(n)->setEnabled(true);
    } else {
        inLocalWidgets.at(n)->show();
        inRemoteWidgets.at(n)->hide();
        inEventMsgGroupBoxes.at(n)->setEnabled(false);
        inBinaryMsgModeCheckBoxes.at(n)->setChecked(false);
        inUdpRadioButtons.at(n)->setChecked(true);
        // Telephony mute is a command the device sends to itself, so the destination is the
        // loopback address. The user sees the local widget instead of these fields, yet
        // applyLogicInput still reads and checks them.
        inIpLineEdits.at(n)->setText(QStringLiteral("127.0.0.1"));
        inPortLineEdits.at(n)->setText(QStringLiteral("49494"));
        inDigitalComboBoxes.at(n)->setEnabled(false);
        // Index 2 means both edges, since muting and unmuting each need their own command.
        inDigitalComboBoxes.at(n)->setCurrentIndex(2);
        inPolarityLabels.at(n)->show();
        inPolarityComboBoxes.at(n)->show();
        inDigitalLabels.at(n)->hide();
        inDigitalComboBoxes.at(n)->hide();
        // Polarity entry 0 makes the rising edge send value 1 and the falling edge 0. Entry 1
        // swaps them: high is 0 and 1 - high is 1.
        const int high = inPolarityComboBoxes.at(n)->currentIndex() == 0 ? 1 : 0;
        const QString command = QStringLiteral("{\"set\":\"/control/hid/phone_mute\", \"value\":%1}");
        inDigitalHighCmdStrs.at(n)->onSetData({ false, command.arg(high).toUtf8() });
        inDigitalLowCmdStrs.at(n)->onSetData({ false, command.arg(1 - high).toUtf8() });
    }
    // Comes last, because it sets the enabled state of the group, the editors and Apply from the
    // mode and trigger chosen above. After it Apply is on, so a mode change can be sent.
    updateInputEnables(n);
}

// Starts from everything off and enables the edges in use. Trigger 0 is the rising edge, 1 the
// falling edge and 2 both; with 1, only the low editor and its label are enabled. Apply is
// switched on before the early return, so that "None" can be applied too.
void Corvan_MainWindow::updateInputEnables(int n)
{
    inEventMsgGroupBoxes.at(n)->setEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *> { inDigitalHighCmdStrs.at(n), inDigitalLowCmdStrs.at(n),
             inDigitalHighLabels.at(n), inDigitalLowLabels.at(n) })
        w->setEnabled(false);
    inApplySettingsButtons.at(n)->setEnabled(true);
    if (inModeComboBoxes.at(n)->currentIndex() <= 0)
        return;
    inEventMsgGroupBoxes.at(n)->setEnabled(true);
    const int trigger = inDigitalComboBoxes.at(n)->currentIndex();
    const bool rise = trigger == 0 || trigger == 2;
    const bool fall = trigger == 1 || trigger == 2;
    inDigitalHighLabels.at(n)->setEnabled(rise);
    inDigitalHighCmdStrs.at(n)->setEnabled(rise);
    inDigitalLowLabels.at(n)->setEnabled(fall);
    inDigitalLowCmdStrs.at(n)->setEnabled(fall);
}

// Shows one stored input. The mode must be set before the editors and addresses are filled: a mode
// change runs applyInputMode, which would wipe them. Apply goes off at the end, since what is
// shown equals what the device has.
void Corvan_MainWindow::logicInToScreen(const QJsonObject &entry, int n)
{
    const corvan::LogicInView v = corvan::logicInView(entry, m_data.version());
    const Blocked b { inDigitalHighCmdStrs.at(n), inDigitalLowCmdStrs.at(n), inIpLineEdits.at(n), inPortLineEdits.at(n) };
    // Cleared here as well, because an unchanged mode emits no signal and applyInputMode then does
    // not run.
    inDigitalHighCmdStrs.at(n)->onSetData({});
    inDigitalLowCmdStrs.at(n)->onSetData({});
    inIpLineEdits.at(n)->clear();
    inPortLineEdits.at(n)->clear();
    inDigitalLabels.at(n)->show();
    inDigitalComboBoxes.at(n)->show();
    inPolarityLabels.at(n)->hide();
    inPolarityComboBoxes.at(n)->hide();
    inLocalWidgets.at(n)->hide();
    inRemoteWidgets.at(n)->show();
    QComboBox *modeBox = inModeComboBoxes.at(n);
    // A telephony entry on a list without that item reads as none.
    modeBox->setCurrentIndex(v.mode < modeBox->count() ? v.mode : 0);
    if (modeBox->currentIndex() == 2) {
        inDigitalLabels.at(n)->hide();
        inDigitalComboBoxes.at(n)->hide();
        inPolarityLabels.at(n)->show();
        inPolarityComboBoxes.at(n)->show();
        inLocalWidgets.at(n)->show();
        inRemoteWidgets.at(n)->hide();
    }
    if (v.readActions) {
        // A negative trigger means the entry names no edge, and the box keeps its current one.
        if (v.trigger >= 0)
            inDigitalComboBoxes.at(n)->setCurrentIndex(v.trigger);
        inIpLineEdits.at(n)->setText(v.ip);
        inPortLineEdits.at(n)->setText(QString::number(v.port));
    }
    // Written after the mode is set, these replace the default telephony commands with the ones
    // the device holds.
    inDigitalHighCmdStrs.at(n)->onSetData({ v.rise.binary, v.rise.bytes });
    inDigitalLowCmdStrs.at(n)->onSetData({ v.fall.binary, v.fall.bytes });
    // The protocol and binary choice come from the edges in use, so the next Apply keeps them.
    if (v.rise.active || v.fall.active) {
        inUdpRadioButtons.at(n)->setChecked(!v.tcp);
        inTcpRadioButtons.at(n)->setChecked(v.tcp);
        // A local command's name carries no binary choice.
        if (v.ip != QLatin1String("127.0.0.1"))
            inBinaryMsgModeCheckBoxes.at(n)->setChecked(v.rise.active ? v.rise.binary : v.fall.binary);
    }
    if (modeBox->currentIndex() == 2) {
        // Blocked because a polarity change would run the handler from init(), which rewrites both
        // commands and switches Apply on.
        const Blocked p { inPolarityComboBoxes.at(n) };
        inPolarityComboBoxes.at(n)->setCurrentIndex(v.polarity);
    }
    // Emitted by hand so that updateInputEnables runs even if the trigger did not change. It turns
    // Apply on, which is why the line after it is needed.
    emit inDigitalComboBoxes.at(n)->currentIndexChanged(inDigitalComboBoxes.at(n)->currentIndex());
    inApplySettingsButtons.at(n)->setEnabled(false);
}

void Corvan_MainWindow::refreshLogicInputs()
{
    const QJsonArray inputs = valueArray(m_data.logicInReply);
    // A shorter or missing list gives an empty object for the remaining inputs, so they are still
    // drawn instead of keeping old content.
    for (int n = 0; n < 4; ++n)
        logicInToScreen(inputs.at(n).toObject(), n);
}

// Logic outputs and ports

void Corvan_MainWindow::toggleLogicOut(int j)
{
    // Devices confirm the state as 1/0 too; read as the LEDs read it.
    const bool on = !corvan::readBool(valueArray(m_data.logicOutReply).at(j));
    const QString path = QStringLiteral("/preset/logic_out/%1").arg(j);
    registerSetConfirmation(path);
    queueSet(JsonRequests::setRaw(path, on ? 1 : 0));
}

// Returns all four ports to general purpose. The events Apply slot calls it first, so a port that
// had the telephony role before does not keep it when the user picks another.
void Corvan_MainWindow::resetLogicOutPortModes()
{
    for (int p = 0; p < 4; ++p) {
        const QString path = QStringLiteral("/preset/logic_out_port/%1/mode").arg(p);
        registerSetConfirmation(path);
        queueSet(JsonRequests::setText(path, QStringLiteral("general_purpose")));
    }
}

// Configures the chosen port from the telephony group. If the group is off or set to remote, the
// port gets general_purpose and active_high, which takes the telephony role away; otherwise the
// state box chooses between three and four states.
void Corvan_MainWindow::sendTelephonyPortConfig()
{
    const int p = ui->usb_telephony_local_comboBox->currentIndex();
    QString mode = QStringLiteral("general_purpose");
    QString polarity = QStringLiteral("active_high");
    if (ui->usb_telephony_event_en_checkBox->isChecked() && ui->usb_telephony_local_radioButton->isChecked()) {
        mode = ui->usb_telephony_state_comboBox->currentIndex() == 1 ? QStringLiteral("telephony_4_state")
                                                                     : QStringLiteral("telephony_3_state");
        if (ui->usb_telephony_polarity_comboBox->currentIndex() == 1)
            polarity = QStringLiteral("active_low");
    }
    const QString path = QStringLiteral("/preset/logic_out_port/%1").arg(p);
    registerSetConfirmation(path);
    // The polarity list has one entry for each of the port's two pins, and both get the same
    // value. telephonyEventsToScreen therefore needs to read only the first.
    const QJsonObject entry { { QStringLiteral("mode"), mode }, { QStringLiteral("polarity"), QJsonArray { polarity, polarity } } };
    queueSet(jsonToBytes({ { QStringLiteral("set"), path }, { QStringLiteral("value"), entry } }), true);
}

// USB and telephony events

int Corvan_MainWindow::eventIndex(const QString &trigger) const
{
    return corvan::eventIndex(corvan::eventList(m_data.eventsReply), trigger);
}

int Corvan_MainWindow::telephonyPortIndex() const
{
    return corvan::telephonyPortIndex(valueArray(m_data.logicOutPortReply));
}

// Gathers the choice for one trigger from the connection or the telephony group and finds it a
// place in the event list. localData is the command for a local event. An empty result means no
// entry was free; it is logged, and the caller has to skip it.
QJsonObject Corvan_MainWindow::buildEvent(const QString &trigger, bool telephonyGroup, VmCmdStr *editor,
    const QString &localData)
{
    corvan::EventChoice c;
    c.enabled = (telephonyGroup ? ui->usb_telephony_event_en_checkBox : ui->usb_connection_event_en_checkBox)->isChecked();
    c.local = (telephonyGroup ? ui->usb_telephony_local_radioButton : ui->usb_connection_local_radioButton)->isChecked();
    c.udp = (telephonyGroup ? ui->usb_telephony_event_udp_radioButton : ui->usb_connection_event_udp_radioButton)->isChecked();
    c.binary = editor->Binary();
    c.bytes = editor->getBytes();
    c.address = (telephonyGroup ? ui->usb_telephony_event_ip_lineEdit : ui->usb_connection_event_ip_lineEdit)->text();
    c.port = (telephonyGroup ? ui->usb_telephony_event_port_lineEdit : ui->usb_connection_event_port_lineEdit)->text();
    c.localData = localData;
    // During an Apply the flag is set and all six builders share one working list, so what
    // placeEvent leaves in it is seen by the next. For a single call the list is taken fresh from
    // the stored reply.
    if (!eventsWorkingValid)
        eventsWorking = corvan::eventList(m_data.eventsReply);
    const QJsonObject command = corvan::placeEvent(eventsWorking, trigger, corvan::eventEntry(trigger, c));
    if (command.isEmpty()) {
        const QString msg = QStringLiteral("Corvan: no free event entry for \"%1\"; the event is not sent.").arg(trigger);
        qWarning("%s", qPrintable(msg));
        if (plugin)
            plugin->emitLogData(msg);
    }
    return command;
}

QJsonObject Corvan_MainWindow::buildUsbConnectEvent()
{
    // Polarity entry 0 sets the output to 1 on connect, and buildUsbDisconnectEvent sends 1 -
    // high, here 0. With entry 1 it is 0 on connect and 1 on disconnect. Change the two methods
    // together.
    const int high = ui->usb_connection_local_polarity_comboBox->currentIndex() == 0 ? 1 : 0;
    return buildEvent(QStringLiteral("usb_connect"), false, ui->usb_connect_event_msg_vmcmdstr,
        corvan::localLogicOutCommand(ui->usb_connection_local_comboBox->currentIndex(), high));
}

QJsonObject Corvan_MainWindow::buildUsbDisconnectEvent()
{
    const int high = ui->usb_connection_local_polarity_comboBox->currentIndex() == 0 ? 1 : 0;
    return buildEvent(QStringLiteral("usb_disconnect"), false, ui->usb_disconnect_event_msg_vmcmdstr,
        corvan::localLogicOutCommand(ui->usb_connection_local_comboBox->currentIndex(), 1 - high));
}

QJsonObject Corvan_MainWindow::buildPhoneOffHookEvent()
{
    // The telephony builders pass no local command. Local signalling of the telephone state is set
    // up through the logic port in sendTelephonyPortConfig instead.
    return buildEvent(QStringLiteral("phone_off_hook"), true, ui->usb_phone_hook_off_event_msg_vmcmdstr, QString());
}

QJsonObject Corvan_MainWindow::buildPhoneOnHookEvent()
{
    return buildEvent(QStringLiteral("phone_on_hook"), true, ui->usb_phone_hook_on_event_msg_vmcmdstr, QString());
}

QJsonObject Corvan_MainWindow::buildPrivacyMuteEvent()
{
    return buildEvent(QStringLiteral("privacy_mute"), true, ui->usb_privacy_event_muted_msg_vmcmdstr, QString());
}

QJsonObject Corvan_MainWindow::buildPrivacyUnmuteEvent()
{
    return buildEvent(QStringLiteral("privacy_unmute"), true, ui->usb_privacy_event_unmuted_msg_vmcmdstr, QString());
}

// Checks first, then sends in a fixed order: port modes reset, six events, telephony port. Both
// groups are checked before the first command is queued, so a bad address in the second does not
// leave the first half applied.
void Corvan_MainWindow::on_usb_events_apply_pushButton_clicked()
{
    // A remote group goes out only with an address and a port the device can use.
    const struct
    {
        QCheckBox *en;
        QRadioButton *local;
        QLineEdit *ip, *port;
    } groups[] = { { ui->usb_connection_event_en_checkBox, ui->usb_connection_local_radioButton,
                       ui->usb_connection_event_ip_lineEdit, ui->usb_connection_event_port_lineEdit },
        { ui->usb_telephony_event_en_checkBox, ui->usb_telephony_local_radioButton, ui->usb_telephony_event_ip_lineEdit,
            ui->usb_telephony_event_port_lineEdit } };
    for (const auto &g : groups) {
        // Only a group that is enabled and remote needs a destination; a disabled or local one may
        // have empty fields.
        if (g.en->isChecked() && !g.local->isChecked()
            && !(isValidIpText(g.ip->text(), false) && corvan::parsePort(g.port->text()))) {
            invalidDestinationBox(g.ip);
            return;
        }
    }
    resetLogicOutPortModes();
    // The builders work on one copy of the stored list. Replies to these sets cannot arrive inside
    // this loop, so without the copy each builder would start again from the old list and two
    // events could claim the same free entry.
    eventsWorking = corvan::eventList(m_data.eventsReply);
    eventsWorkingValid = true;
    using Builder = QJsonObject (Corvan_MainWindow::*)();
    for (Builder build : { &Corvan_MainWindow::buildUsbConnectEvent, &Corvan_MainWindow::buildUsbDisconnectEvent,
             &Corvan_MainWindow::buildPhoneOnHookEvent, &Corvan_MainWindow::buildPhoneOffHookEvent,
             &Corvan_MainWindow::buildPrivacyMuteEvent, &Corvan_MainWindow::buildPrivacyUnmuteEvent }) {
        const QJsonObject command = (this->*build)();
        // buildEvent has already logged the reason; the remaining events are still sent.
        if (command.isEmpty())
            continue;
        registerSetConfirmation(command.value(QLatin1String("set")).toString());
        queueSet(jsonToBytes(command), true);
    }
    // The list is only good for this run. Left valid, a later single call would build on entries
    // the device may have changed since.
    eventsWorkingValid = false;
    // Has to follow resetLogicOutPortModes, which would otherwise set the chosen port back to
    // general purpose.
    sendTelephonyPortConfig();
    ui->usb_events_apply_pushButton->setEnabled(false);
}

void Corvan_MainWindow::on_usb_connection_event_en_checkBox_clicked(bool checked)
{
    ui->usb_events_apply_pushButton->setEnabled(true);
    ui->usb_connection_local_widget->setEnabled(checked);
    ui->usb_connection_remote_widget->setEnabled(checked);
    // The pins of this box count as taken only while the group is enabled. Ticking it goes through
    // the box's index handler again, unticking clears its pins, so the telephony box can offer
    // them.
    if (checked)
        ui->usb_connection_local_comboBox->handleCurrentIndexChanged();
    else
        ui->usb_connection_local_comboBox->clearAllPins();
}

void Corvan_MainWindow::on_usb_telephony_event_en_checkBox_clicked(bool checked)
{
    ui->usb_events_apply_pushButton->setEnabled(true);
    ui->usb_telephony_local_widget->setEnabled(checked);
    ui->usb_telephony_remote_widget->setEnabled(checked);
    // Same exchange as in the connection group, but an entry here covers both pins of a port.
    if (checked)
        ui->usb_telephony_local_comboBox->handleCurrentIndexChanged();
    else
        ui->usb_telephony_local_comboBox->clearAllPins();
}

void Corvan_MainWindow::on_usb_connection_local_radioButton_toggled(bool checked)
{
    // Called by the radio button and directly by usbConnectionEventsToScreen, because setChecked
    // emits nothing if the button already has that state.
    ui->usb_connection_local_widget->setVisible(checked);
    ui->usb_connection_remote_widget->setVisible(!checked);
}

void Corvan_MainWindow::on_usb_telephony_local_radioButton_toggled(bool checked)
{
    ui->usb_telephony_local_widget->setVisible(checked);
    ui->usb_telephony_remote_widget->setVisible(!checked);
}

void Corvan_MainWindow::on_usb_connection_event_ip_lineEdit_editingFinished()
{
    // The empty test comes first, so merely passing through an empty field does not start the
    // address check.
    if (!ui->usb_connection_event_ip_lineEdit->text().isEmpty() && checkIpLineEdit(ui->usb_connection_event_ip_lineEdit, false))
        ui->usb_events_apply_pushButton->setEnabled(true);
}

void Corvan_MainWindow::on_usb_telephony_event_ip_lineEdit_editingFinished()
{
    if (!ui->usb_telephony_event_ip_lineEdit->text().isEmpty() && checkIpLineEdit(ui->usb_telephony_event_ip_lineEdit, false))
        ui->usb_events_apply_pushButton->setEnabled(true);
}

void Corvan_MainWindow::on_usb_connection_event_port_lineEdit_editingFinished()
{
    // Only tests that something was typed. The range is checked on Apply, so "70000" switches the
    // button on here and is refused there.
    if (!ui->usb_connection_event_port_lineEdit->text().isEmpty())
        ui->usb_events_apply_pushButton->setEnabled(true);
}

void Corvan_MainWindow::on_usb_telephony_event_port_lineEdit_editingFinished()
{
    if (!ui->usb_telephony_event_port_lineEdit->text().isEmpty())
        ui->usb_events_apply_pushButton->setEnabled(true);
}

// Shows the payload of one event, with the uri telling whether it is binary. A missing event
// arrives as an empty object, and its empty data string gives an empty editor.
void Corvan_MainWindow::showEventEditor(VmCmdStr *editor, const QJsonObject &entry)
{
    const QString uri = entry.value(QLatin1String("uri")).toString();
    const corvan::UriView u = corvan::uriView(uri);
    const QString data = entry.value(QLatin1String("data")).toString();
    QByteArray bytes = data.toLatin1();
    if (u.binary) {
        // Decoding stops at the first invalid character, and the editor is then left empty. A
        // lenient decoder would skip such characters and show bytes the device never had.
        const auto r = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        bytes = r ? *r : QByteArray();
    }
    editor->onSetData({ u.binary, bytes });
}

// Fills a group's protocol, address and port from one event, then its editor. The group has one
// destination for all its events, so this is called for a single entry and the others go through
// showEventEditor alone.
void Corvan_MainWindow::showRemoteEvent(bool telephonyGroup, const QJsonObject &entry, VmCmdStr *editor)
{
    const corvan::UriView u = corvan::uriView(entry.value(QLatin1String("uri")).toString());
    (telephonyGroup ? ui->usb_telephony_event_udp_radioButton : ui->usb_connection_event_udp_radioButton)->setChecked(!u.tcp);
    (telephonyGroup ? ui->usb_telephony_event_tcp_radioButton : ui->usb_connection_event_tcp_radioButton)->setChecked(u.tcp);
    showEventEditor(editor, entry);
    (telephonyGroup ? ui->usb_telephony_event_ip_lineEdit : ui->usb_connection_event_ip_lineEdit)->setText(u.address);
    (telephonyGroup ? ui->usb_telephony_event_port_lineEdit : ui->usb_connection_event_port_lineEdit)->setText(u.port);
}

// Puts the connection group back to "off, local" and then fills it from the usb_connect event, if
// there is one. Each early return therefore leaves a defined state. The disconnect event supplies
// only its message; everything else is taken from connect.
void Corvan_MainWindow::usbConnectionEventsToScreen()
{
    const QJsonArray events = corvan::eventList(m_data.eventsReply);
    ui->usb_connection_event_en_checkBox->setChecked(false);
    ui->usb_events_apply_pushButton->setEnabled(true);
    ui->usb_connection_local_widget->setEnabled(false);
    ui->usb_connection_remote_widget->setEnabled(false);
    ui->usb_connection_local_comboBox->clearAllPins();
    ui->usb_connection_local_radioButton->setChecked(true);
    on_usb_connection_local_radioButton_toggled(true);
    const int c = corvan::eventIndex(events, QStringLiteral("usb_connect"));
    if (c < 0)
        return;
    ui->usb_connection_event_en_checkBox->setChecked(true);
    ui->usb_connection_local_widget->setEnabled(true);
    ui->usb_connection_remote_widget->setEnabled(true);
    // Called after clearAllPins above, so that the group takes its pins again now that it is known
    // to be enabled.
    ui->usb_connection_local_comboBox->handleCurrentIndexChanged();
    const QJsonObject entry = events.at(c).toObject();
    if (entry.value(QLatin1String("uri")).toString() == QLatin1String("local:")) {
        int output = 0;
        int value = 0;
        if (!corvan::parseLocalLogicOutCommand(entry.value(QLatin1String("data")).toString(), &output, &value))
            return; // not a command this window writes: left as the defaults
        if (output < ui->usb_connection_local_comboBox->count())
            ui->usb_connection_local_comboBox->setCurrentIndex(output);
        // The reverse of buildUsbConnectEvent: a stored value of 1 selects entry 0, a 0 selects
        // entry 1. Output 5, for instance, selects the box entry at position 5, Logic 3-B.
        ui->usb_connection_local_polarity_comboBox->setCurrentIndex(value == 1 ? 0 : 1);
        return;
    }
    ui->usb_connection_remote_radioButton->setChecked(true);
    on_usb_connection_local_radioButton_toggled(false);
    showRemoteEvent(false, entry, ui->usb_connect_event_msg_vmcmdstr);
    const int d = corvan::eventIndex(events, QStringLiteral("usb_disconnect"));
    if (d >= 0)
        showEventEditor(ui->usb_disconnect_event_msg_vmcmdstr, events.at(d).toObject());
}

// Telephony can be stored in two ways: as the mode of a logic port, shown as local, or as events,
// shown as remote. The port wins if both exist. The privacy_mute event stands for the remote set;
// without it and without a port, the group is shown as off.
void Corvan_MainWindow::telephonyEventsToScreen()
{
    const QJsonArray events = corvan::eventList(m_data.eventsReply);
    const QJsonArray ports = valueArray(m_data.logicOutPortReply);
    const int p = corvan::telephonyPortIndex(ports);
    const int m = corvan::eventIndex(events, QStringLiteral("privacy_mute"));
    ui->usb_telephony_event_en_checkBox->setChecked(false);
    ui->usb_events_apply_pushButton->setEnabled(true);
    ui->usb_telephony_local_widget->setEnabled(false);
    ui->usb_telephony_remote_widget->setEnabled(false);
    ui->usb_telephony_local_comboBox->clearAllPins();
    ui->usb_telephony_local_radioButton->setChecked(true);
    on_usb_telephony_local_radioButton_toggled(true);
    if (p < 0 && m < 0)
        return;
    ui->usb_telephony_event_en_checkBox->setChecked(true);
    ui->usb_telephony_local_widget->setEnabled(true);
    ui->usb_telephony_remote_widget->setEnabled(true);
    ui->usb_telephony_local_comboBox->handleCurrentIndexChanged();
    if (p >= 0) {
        const QJsonObject port = ports.at(p).toObject();
        if (p < ui->usb_telephony_local_comboBox->count())
            ui->usb_telephony_local_comboBox->setCurrentIndex(p);
        // The port was already recognised as a telephony port, so a mode other than three states
        // is shown as four states.
        ui->usb_telephony_state_comboBox->setCurrentIndex(
            port.value(QLatin1String("mode")).toString() == QLatin1String("telephony_3_state") ? 0 : 1);
        ui->usb_telephony_polarity_comboBox->setCurrentIndex(
            port.value(QLatin1String("polarity")).toArray().at(0).toString() == QLatin1String("active_high") ? 0 : 1);
        return;
    }
    ui->usb_telephony_remote_radioButton->setChecked(true);
    on_usb_telephony_local_radioButton_toggled(false);
    // Finds an event by its trigger. A missing one becomes an empty object, which clears its
    // editor instead of leaving old text there.
    auto entry = [&](const char *trigger) {
        const int i = corvan::eventIndex(events, QLatin1String(trigger));
        return i < 0 ? QJsonObject() : events.at(i).toObject();
    };
    showRemoteEvent(true, entry("phone_off_hook"), ui->usb_phone_hook_off_event_msg_vmcmdstr);
    showEventEditor(ui->usb_phone_hook_on_event_msg_vmcmdstr, entry("phone_on_hook"));
    showEventEditor(ui->usb_privacy_event_muted_msg_vmcmdstr, entry("privacy_mute"));
    showEventEditor(ui->usb_privacy_event_unmuted_msg_vmcmdstr, entry("privacy_unmute"));
}

// Runs on each status poll, so it touches only the fields that belong to the status. The power
// text and the PoE flag come from one call; the flag starts as true in case powerSourceText does
// not write it.
void Corvan_MainWindow::statusToScreen()
{
    const QJsonObject status = valueObject(m_data.statusReply);
    bool poe = true;
    {
        const Blocked b { ui->power_source_lineEdit };
        ui->power_source_lineEdit->setText(corvan::powerSourceText(status, &poe));
    }
    emit poePlus(poe);
    ui->usb_connected_vmled->setState(status.value(QLatin1String("usb_state")).toString() == QLatin1String("connected"));
    // The test excludes 2.0 itself. For such a device or an older one the signal is not emitted,
    // and the diagram receives no host gain or mute.
    if (m_data.version() > 2.0) {
        const QJsonObject out = status.value(QLatin1String("usb")).toObject().value(QLatin1String("outputs")).toArray().at(0).toObject();
        // A mute value that is missing or not a boolean is reported as "false".
        const QJsonValue mute = out.value(QLatin1String("mute"));
        emit usb_host_status_changed(corvan::gainText(out.value(QLatin1String("gain")).toDouble()),
            mute.isBool() && mute.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    }
}

// The slots from here on are found by name: setupUi connects on_<object>_<signal> to the control
// of that name, so renaming a control or slot breaks the link without a compiler error. The
// printed number is one higher than the index passed on.
void Corvan_MainWindow::on_in_1_mode_comboBox_currentIndexChanged(int)
{
    applyInputMode(0);
}
void Corvan_MainWindow::on_in_1_digital_comboBox_currentIndexChanged(int)
{
    updateInputEnables(0);
}
void Corvan_MainWindow::on_input_1_binary_msg_mode_checkBox_clicked(bool checked)
{
    // Both edges share one check box, so their editors are switched together. applyLogicInput
    // reads that box, not the editors, to decide on Base64.
    inDigitalHighCmdStrs.at(0)->setBinary(checked);
    inDigitalLowCmdStrs.at(0)->setBinary(checked);
}
void Corvan_MainWindow::on_in_1_digital_high_vmcmdstr_dataChanged(VmCmdStr::s_Data)
{
    // An edited message has to be sent, so Apply goes on. Drawing stored data does not get here,
    // since logicInToScreen blocks the editors' signals.
    inApplySettingsButtons.at(0)->setEnabled(true);
}
void Corvan_MainWindow::on_in_1_digital_low_vmcmdstr_dataChanged(VmCmdStr::s_Data)
{
    inApplySettingsButtons.at(0)->setEnabled(true);
}
void Corvan_MainWindow::on_in_1_IP_lineEdit_editingFinished()
{
    // Apply goes on only for an address that passes the check. A failed one does not switch it
    // off, but applyLogicInput checks the address again before sending.
    if (!inIpLineEdits.at(0)->text().isEmpty() && checkIpLineEdit(inIpLineEdits.at(0), false))
        inApplySettingsButtons.at(0)->setEnabled(true);
}
void Corvan_MainWindow::on_in_1_port_lineEdit_editingFinished()
{
    // Accepts any text for now; applyLogicInput refuses a port outside 1..65535.
    if (!inPortLineEdits.at(0)->text().isEmpty())
        inApplySettingsButtons.at(0)->setEnabled(true);
}
void Corvan_MainWindow::on_in_1_apply_settings_pushButton_clicked()
{
    applyLogicInput(0);
}

// Inputs 2 to 4 repeat the slots of input 1 with index 1 to 3. A change to one of them belongs in
// all four sets.
void Corvan_MainWindow::on_in_2_mode_comboBox_currentIndexChanged(int)
{
    applyInputMode(1);
}
void Corvan_MainWindow::on_in_2_digital_comboBox_currentIndexChanged(int)
{
    updateInputEnables(1);
}
void Corvan_MainWindow::on_input_2_binary_msg_mode_checkBox_clicked(bool checked)
{
    inDigitalHighCmdStrs.at(1)->setBinary(checked);
    inDigitalLowCmdStrs.at(1)->setBinary(checked);
}
void Corvan_MainWindow::on_in_2_digital_high_vmcmdstr_dataChanged(VmCmdStr::s_Data)
{
    inApplySettingsButtons.at(1)->setEnabled(true);
}
void Corvan_MainWindow::on_in_2_digital_low_vmcmdstr_dataChanged(VmCmdStr::s_Data)
{
    inApplySettingsButtons.at(1)->setEnabled(true);
}
void Corvan_MainWindow::on_in_2_IP_lineEdit_editingFinished()
{
    if (!inIpLineEdits.at(1)->text().isEmpty() && checkIpLineEdit(inIpLineEdits.at(1), false))
        inApplySettingsButtons.at(1)->setEnabled(true);
}
void Corvan_MainWindow::on_in_2_port_lineEdit_editingFinished()
{
    if (!inPortLineEdits.at(1)->text().isEmpty())
        inApplySettingsButtons.at(1)->setEnabled(true);
}
void Corvan_MainWindow::on_in_2_apply_settings_pushButton_clicked()
{
    applyLogicInput(1);
}

void Corvan_MainWindow::on_in_3_mode_comboBox_currentIndexChanged(int)
{
    applyInputMode(2);
}
void Corvan_MainWindow::on_in_3_digital_comboBox_currentIndexChanged(int)
{
    updateInputEnables(2);
}
void Corvan_MainWindow::on_input_3_binary_msg_mode_checkBox_clicked(bool checked)
{
    inDigitalHighCmdStrs.at(2)->setBinary(checked);
    inDigitalLowCmdStrs.at(2)->setBinary(checked);
}
void Corvan_MainWindow::on_in_3_digital_high_vmcmdstr_dataChanged(VmCmdStr::s_Data)
{
    inApplySettingsButtons.at(2)->setEnabled(true);
}
void Corvan_MainWindow::on_in_3_digital_low_vmcmdstr_dataChanged(VmCmdStr::s_Data)
{
    inApplySettingsButtons.at(2)->setEnabled(true);
}
void Corvan_MainWindow::on_in_3_IP_lineEdit_editingFinished()
{
    if (!inIpLineEdits.at(2)->text().isEmpty() && checkIpLineEdit(inIpLineEdits.at(2), false))
        inApplySettingsButtons.at(2)->setEnabled(true);
}
void Corvan_MainWindow::on_in_3_port_lineEdit_editingFinished()
{
    if (!inPortLineEdits.at(2)->text().isEmpty())
        inApplySettingsButtons.at(2)->setEnabled(true);
}
void Corvan_MainWindow::on_in_3_apply_settings_pushButton_clicked()
{
    applyLogicInput(2);
}

void Corvan_MainWindow::on_in_4_mode_comboBox_currentIndexChanged(int)
{
    // Index 3 is the last entry in the per-input lists; a fifth input would need a new entry in
    // each of them before its slots could run.
    applyInputMode(3);
}
void Corvan_MainWindow::on_in_4_digital_comboBox_currentIndexChanged(int)
{
    updateInputEnables(3);
}
void Corvan_MainWindow::on_input_4_binary_msg_mode_checkBox_clicked(bool checked)
{
    inDigitalHighCmdStrs.at(3)->setBinary(checked);
    inDigitalLowCmdStrs.at(3)->setBinary(checked);
}
void Corvan_MainWindow::on_in_4_digital_high_vmcmdstr_dataChanged(VmCmdStr::s_Data)
{
    inApplySettingsButtons.at(3)->setEnabled(true);
}
void Corvan_MainWindow::on_in_4_digital_low_vmcmdstr_dataChanged(VmCmdStr::s_Data)
{
    inApplySettingsButtons.at(3)->setEnabled(true);
}
void Corvan_MainWindow::on_in_4_IP_lineEdit_editingFinished()
{
    if (!inIpLineEdits.at(3)->text().isEmpty() && checkIpLineEdit(inIpLineEdits.at(3), false))
        inApplySettingsButtons.at(3)->setEnabled(true);
}
void Corvan_MainWindow::on_in_4_port_lineEdit_editingFinished()
{
    if (!inPortLineEdits.at(3)->text().isEmpty())
        inApplySettingsButtons.at(3)->setEnabled(true);
}
void Corvan_MainWindow::on_in_4_apply_settings_pushButton_clicked()
{
    applyLogicInput(3);
}

// Button N switches the output at index N - 1, the same numbering as the LEDs and the entries of
// the USB connection box. Button 1 is therefore Logic 1-A.
void Corvan_MainWindow::on_logic_out_1_pushButton_clicked()
{
    toggleLogicOut(0);
}

void Corvan_MainWindow::on_logic_out_2_pushButton_clicked()
{
    toggleLogicOut(1);
}

void Corvan_MainWindow::on_logic_out_3_pushButton_clicked()
{
    toggleLogicOut(2);
}

void Corvan_MainWindow::on_logic_out_4_pushButton_clicked()
{
    toggleLogicOut(3);
}

void Corvan_MainWindow::on_logic_out_5_pushButton_clicked()
{
    toggleLogicOut(4);
}

void Corvan_MainWindow::on_logic_out_6_pushButton_clicked()
{
    toggleLogicOut(5);
}

void Corvan_MainWindow::on_logic_out_7_pushButton_clicked()
{
    toggleLogicOut(6);
}

void Corvan_MainWindow::on_logic_out_8_pushButton_clicked()
{
    // The last output: index 7 goes to /preset/logic_out/7, which the USB connection box lists as
    // Logic 4-B.
    toggleLogicOut(7);
}

// The DSP dialogs are opened and closed in Corvan_DspStrips.cpp, Corvan_DspEq.cpp and Corvan_Mixer.cpp.
