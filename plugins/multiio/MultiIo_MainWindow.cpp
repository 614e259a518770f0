/*
 * Runs the panel of a multi-I/O device: it queries the settings, shows them, and sends the user's
 * changes as JSON commands. Replies land in one JSON store per device path, and dataChanged makes
 * the window and both strip forms redraw from these stores. The build's window must call
 * finishConstruction once its form exists; the first device change then starts the query, and the
 * timers for metering and status start when it ends. Changes to network, QoS or PTP domain are
 * confirmed first and end in a reboot and the closing of the panel.
 */
#include "MultiIo_MainWindow.h"

#include "AES67Device.h"
#include "AnalogInGainForm.h"
#include "AnalogOutGainForm.h"
#include "DerivedStateMachine.h"
#include "JsonRequests.h"
#include "LoadReport.h"
#include "NetSettings.h"
#include "OxlenAES67TxStreamTreeModel.h"
#include "OxlenAES67TxStreamTreeView.h"
#include "OxlenAES67_Page.h"
#include "OxlenAes67DevData.h"
#include "PanelKit.h"
#include "PluginSnapshot.h"
#include "SnapshotFile.h"
#include "taDevices.h"
#include "QueryRestart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>

// Stands outside the namespace because Q_INIT_RESOURCE doesn't work inside one.
static void initMultiIoResources()
{
    Q_INIT_RESOURCE(multiio);
}

namespace multiio {

namespace {

enum FieldKind
{
    IntField,
    BoolField,
    TextField
};

// Pause before the panel closes or the device is rebooted, counted from the step before it.
constexpr int CloseDelayMs = 500;

// A device may echo 1/0 where it was sent 1/0, or give true/false: both are booleans here.
bool jsonBool(const QJsonValue &v)
{
    // A number counts as true unless it is 0; a value that is neither number nor boolean gives
    // false.
    return v.isDouble() ? v.toDouble() != 0 : v.toBool(false);
}


// A snapshot section: its element, the device path it is sent to and the value type it needs.
struct Section
{
    const char *name;
    const char *path;
    QJsonValue::Type type;
};
// The order must match the stores array in recvSnapshotData, which pairs the two by index. Each
// path must be known to storedReply, because applySnapshotSection uses the returned pointer
// without a test.
const Section Sections[] = {
    { "NETWORK_MODE", "/system/network_mode", QJsonValue::String },
    { "QOS", "/system/aes67/qos", QJsonValue::Object },
    { "PTP", "/system/aes67/ptp", QJsonValue::Object },
    { "ANALOG_IN", "/preset/inputs", QJsonValue::Array },
    { "ANALOG_OUT", "/preset/outputs", QJsonValue::Array },
};

} // namespace

// Creates only what doesn't need the build's form. The designer widgets are looked up later, in
// finishConstruction.
MultiIo_MainWindow::MultiIo_MainWindow(TavroPlugin *plugin, const Build &build)
    : QMainWindow(plugin)
    , m_plugin(plugin)
    , m_build(build)
    , levelTimer(new QTimer)
    , statusTimer(new QTimer)
    , ptpDomainTimer(new QTimer)
{
    initMultiIoResources();
    // Registered under their full names, as the signals spell them, so that Qt can carry these
    // types in queued connections.
    qRegisterMetaType<multiio::StripEdit>("multiio::StripEdit");
    qRegisterMetaType<multiio::ChannelEdit>("multiio::ChannelEdit");
    qRegisterMetaType<multiio::e_meter_type>("multiio::e_meter_type");
    // The forms get pointers to the stores, not copies, so they read the new reply at the next
    // dataChanged.
    m_inputForm = new AnalogInGainForm(build.channels, &statusData, &inputsData, this);
    m_outputForm = new AnalogOutGainForm(build.channels, &statusData, &outputsData, this);
    for (MultiIoGainForm *form : { static_cast<MultiIoGainForm *>(m_inputForm), static_cast<MultiIoGainForm *>(m_outputForm) }) {
        connect(this, &MultiIo_MainWindow::dataChanged, form, &MultiIoGainForm::onDataChanged);
        connect(this, &MultiIo_MainWindow::meteringLevels, form, &MultiIoGainForm::onLevels);
        connect(this, &MultiIo_MainWindow::meterType, form, &MultiIoGainForm::onMeterType);
        connect(this, &MultiIo_MainWindow::muteAll, form, &MultiIoGainForm::muteAll);
    }
    connect(m_inputForm, &MultiIoGainForm::uiChanged, this, &MultiIo_MainWindow::onUiAnalogInStripChange);
    connect(m_outputForm, &MultiIoGainForm::uiChanged, this, &MultiIo_MainWindow::onUiAnalogOutStripChange);

    // Runs for get replies. While a query is running the screen isn't redrawn for each reply;
    // handle_query_finished does that once. The status reply is left out because it is polled
    // every second and would redraw all controls each time.
    m_dispatcher.afterGet = [this](const JsonReply &reply) {
        if (m_queryDone && reply.param != QLatin1String("/status"))
            emit dataChanged();
        // Tells the query machine that its answer is in, so the next path can be asked.
        if (m_queryMachine)
            emit m_queryMachine->nextState();
    };
    m_dispatcher.afterGetBin = [this](const JsonReply &) {
        if (m_queryDone)
            emit dataChanged();
        if (m_queryMachine)
            emit m_queryMachine->nextState();
    };
}

MultiIo_MainWindow::~MultiIo_MainWindow()
{
    // The timers were created without a parent, so the window must delete them itself.
    delete levelTimer;
    delete statusTimer;
    delete ptpDomainTimer;
}

template <typename T> T *MultiIo_MainWindow::control(const char *name) const
{
    T *w = findChild<T *>(QLatin1String(name));
    // The assert names the missing widget in a debug build. In a release build it is compiled out
    // and the caller gets null.
    Q_ASSERT_X(w, "MultiIo_MainWindow", name);
    return w;
}

// The build's window calls this right after building its form.
void MultiIo_MainWindow::finishConstruction()
{
    // The names are object names in the build's form. Renaming a widget there without changing it
    // here breaks the lookup at run time, not at compile time.
    c.dev_name = control<QLabel>("dev_name");
    c.dev_ip = control<QLabel>("dev_ip");
    c.dev_mac = control<QLabel>("dev_mac");
    c.dev_model = control<QLabel>("dev_model");
    c.plugin_frame = control<QWidget>("plugin_frame");
    c.aes_config = control<QWidget>("aes_config");
    c.control_port_widget = control<QWidget>("control_port_widget");
    c.tabWidget = control<QTabWidget>("tabWidget");
    c.statusbar = control<QStatusBar>("statusbar");
    c.identify_checkBox = control<QCheckBox>("identify_checkBox");
    c.device_name_lineEdit = control<QLineEdit>("device_name_lineEdit");
    c.power_source_lineEdit = control<QLineEdit>("power_source_lineEdit");
    c.device_name_apply_pushButton = control<QPushButton>("device_name_apply_pushButton");
    c.refresh_pushButton = control<QPushButton>("refresh_pushButton");
    c.control_port_switch_radioButton = control<QRadioButton>("control_port_switch_radioButton");
    c.control_port_vlan_radioButton = control<QRadioButton>("control_port_vlan_radioButton");
    c.pre_meter_radioButton = control<QRadioButton>("pre_meter_radioButton");
    c.post_meter_button_radioButton = control<QRadioButton>("post_meter_button_radioButton");
    c.qos_mode_comboBox = control<QComboBox>("qos_mode_comboBox");
    c.ptp_clock_domain_spinBox = control<QSpinBox>("ptp_clock_domain_spinBox");
    // A Port is filled by position: static box, address, netmask, gateway, apply button, store,
    // path. The control and audio ports differ only in these, so the same functions serve both.
    m_control = { control<QCheckBox>("control_ip_apply_static_checkBox"),
        control<QLineEdit>("control_ip_address_lineEdit"), control<QLineEdit>("control_ip_netmask_lineEdit"),
        control<QLineEdit>("control_ip_gateway_lineEdit"), control<QPushButton>("control_apply_ip_pushButton"),
        &ctrlNetworkData, QStringLiteral("/system/ctrl_network") };
    m_audio = { control<QCheckBox>("audio_ip_apply_static_checkBox"),
        control<QLineEdit>("audio_ip_address_lineEdit"), control<QLineEdit>("audio_ip_netmask_lineEdit"),
        control<QLineEdit>("audio_ip_gateway_lineEdit"), control<QPushButton>("audio_apply_ip_pushButton"),
        &aesNetworkData, QStringLiteral("/system/aes67_network") };

    // Must exist before initUi, which puts the page into its layout.
    m_aesPage = new OxlenAES67_Page(qobject_cast<QFrame *>(c.plugin_frame), m_plugin, this);
    connect(m_aesPage, &OxlenAES67_Page::requestClose, this, &MultiIo_MainWindow::on_close_pushButton_clicked);
    connect(m_aesPage, &OxlenAES67_Page::requestRefresh, this, &MultiIo_MainWindow::on_refresh_pushButton_clicked);
    connect(c.refresh_pushButton, &QPushButton::clicked, m_aesPage, &OxlenAES67_Page::handlePluginRefreshButtonClicked);
    initUi();
    // Leaves the first query to handle_device_changed, which clears the flag once there is a
    // device.
    m_firstDeviceChange = true;
    m_queryDone = false;
    levelTimer->stop();
    connect(levelTimer, &QTimer::timeout, this, &MultiIo_MainWindow::request_level_msgs);
    // The metering request is repeated every 5 seconds for as long as the timer runs.
    levelTimer->setInterval(5000);
    // Queued, so the slot runs from the event loop after the code that emitted the signal has
    // returned.
    connect(m_plugin, &TavroPlugin::deviceChanged, this, &MultiIo_MainWindow::handle_device_changed, Qt::QueuedConnection);
    connect(m_plugin, &TavroPlugin::updatePluginStatus, this, &MultiIo_MainWindow::updatePluginStatus);
    connect(this, &MultiIo_MainWindow::dataChanged, this, &MultiIo_MainWindow::onDataChanged);
    statusTimer->stop();
    statusTimer->setInterval(1000);
    connect(statusTimer, &QTimer::timeout, this, &MultiIo_MainWindow::onStatusPoll);
    ptpDomainTimer->stop();
    // Single shot, and restarted by each change of the spin box, so the question comes once the
    // value has rested for a second.
    ptpDomainTimer->setSingleShot(true);
    connect(ptpDomainTimer, &QTimer::timeout, this, &MultiIo_MainWindow::handleOxlenAesPage_ptp_clock_domain_changed);
    c.dev_model->setText(QString::fromLatin1(m_build.model));
    updatePluginStatus(QStringLiteral("Device connected..."), false);
}

void MultiIo_MainWindow::initUi()
{
    // Controls of the form that this panel doesn't use are hidden.
    auto *meters = control<QPushButton>("meters_enable_pushButton");
    meters->setChecked(false);
    meters->hide();
    control<QWidget>("danteLock_image")->hide();
    control<QWidget>("danteLock_image_label")->hide();
    control<QWidget>("lockp_checkBox")->hide();
    c.aes_config->layout()->addWidget(m_aesPage);
    // The four-channel form has a group box per side; the eight-channel one stacks the forms.
    auto *inputBox = findChild<QWidget *>(QStringLiteral("analog_input_groupBox"));
    auto *outputBox = findChild<QWidget *>(QStringLiteral("analog_output_groupBox"));
    // Both boxes have to be there; with only one of them the forms go into audio_config.
    if (inputBox && outputBox) {
        inputBox->layout()->addWidget(m_inputForm);
        outputBox->layout()->addWidget(m_outputForm);
    } else {
        QLayout *audio = control<QWidget>("audio_config")->layout();
        audio->addWidget(m_inputForm);
        audio->addWidget(m_outputForm);
    }
    c.tabWidget->setCurrentIndex(0);
    // Nothing has been typed or read yet. showNetwork enables the address fields when the stored
    // mode is static, and a valid entry enables the apply button.
    for (QWidget *w : { static_cast<QWidget *>(c.device_name_apply_pushButton),
             static_cast<QWidget *>(m_control.address), static_cast<QWidget *>(m_control.netmask),
             static_cast<QWidget *>(m_control.gateway), static_cast<QWidget *>(m_control.apply),
             static_cast<QWidget *>(m_audio.address), static_cast<QWidget *>(m_audio.netmask),
             static_cast<QWidget *>(m_audio.gateway), static_cast<QWidget *>(m_audio.apply) })
        w->setEnabled(false);
    // Starts with post metering, as the forms and strips do. The forms are already connected, so
    // the signal reaches them.
    on_post_meter_button_radioButton_clicked(true);
}

QJsonObject MultiIo_MainWindow::jsonFromBytes(const QByteArray &bytes)
{
    return bytesToJson(bytes);
}

QByteArray MultiIo_MainWindow::compactJson(const QJsonObject &object)
{
    return jsonToBytes(object);
}

void MultiIo_MainWindow::queueSet(const QByteArray &bytes)
{
    m_plugin->queueAsciiSet(m_plugin->deviceName(), bytes, false);
}

// Finds the store for a device path, or null for an unknown one. The two arrays are paired by
// index and the loop runs to 9, so a new path needs an entry in both, a new count and a step in
// DerivedStateMachine::Paths.
QJsonObject *MultiIo_MainWindow::storedReply(const QString &path)
{
    static const char *const paths[] = { "/system/device_name", "/system/network_mode",
        "/system/ctrl_network", "/system/aes67_network", "/status", "/system/aes67/qos",
        "/system/aes67/ptp", "/preset/inputs", "/preset/outputs" };
    QJsonObject *stores[] = { &deviceNameData, &networkModeData, &ctrlNetworkData, &aesNetworkData,
        &statusData, &qosData, &ptpData, &inputsData, &outputsData };
    for (int i = 0; i < 9; ++i) {
        if (path == QLatin1String(paths[i]))
            return stores[i];
    }
    return nullptr;
}

void MultiIo_MainWindow::storeQueryReplies(const QString &path)
{
    QJsonObject *store = storedReply(path);
    if (!store)
        return;
    // The whole reply is kept, not just its value. The lambda holds a pointer to a member, so the
    // reply ends up in the store that the forms read.
    m_dispatcher.setGetHandler(path, [store](const QJsonObject &reply) { *store = reply; });
}

// Device handling

void MultiIo_MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // A resize also tries the device: if one is already there when the window gets its first size,
    // the query starts without waiting for deviceChanged.
    handle_device_changed();
}

// Does two jobs. The first call that finds a device starts the query; each call with a device also
// refreshes the identity labels and fits the transmit stream tree to the device's streams.
void MultiIo_MainWindow::handle_device_changed()
{
    // Without a device the flag stays set, so a later call can still start the query.
    if (m_firstDeviceChange && m_plugin->device()) {
        m_firstDeviceChange = false;
        statusTimer->stop();
        m_aesPage->handlePluginRefreshButtonClicked(true);
        // The controls stay locked until handle_query_finished, so nobody edits values that are
        // not read yet.
        c.plugin_frame->setEnabled(false);
        startQueryStateMachine();
    }
    taDevice *dev = m_plugin->device();
    if (!dev)
        return;
    c.dev_name->setText(dev->name());
    c.dev_ip->setText(dev->address().toString());
    c.dev_mac->setText(dev->macAddress());
    if (dev->devType() == taDevice::DEV_TYPE_AES67) {
        auto *aes = static_cast<AES67Device *>(dev);
        OxlenAES67TxStreamTreeModel *model = m_aesPage->txStreamModel();
        const int streamCount = m_plugin->factory() ? m_plugin->factory()->aes67TxStreamCount() : 0;
        const int rows = model->rowCount();
        OxlenAes67TxStreams *streams = aes->oxlenDevData() ? aes->oxlenDevData()->txStreams() : nullptr;
        // The device data is there and lists no streams: the tree is emptied. Without device data
        // the other branch still makes one row per stream the factory names.
        if (streams && streams->count() == 0) {
            if (rows > 0)
                model->removeRows(0, rows);
        } else {
            // Rows are rebuilt only when their number is wrong. With 8 rows and 8 streams they
            // stay; with 4 rows and 8 streams the 4 go and 8 new ones come.
            if (rows != streamCount) {
                if (rows > 0)
                    model->removeRows(0, rows);
                model->insertRows(0, streamCount);
            }
            // Each row index is also used on streams, so the filling is left out when the device
            // has fewer streams than the tree has rows.
            if (streams && streamCount <= streams->count()) {
                for (int i = 0; i < streamCount; ++i) {
                    const QModelIndex row = model->index(i, 0);
                    // Stored as taDevice pointer by intent: a QVariant is read back by its exact
                    // pointer type, and AES67Device would be another one.
                    model->setData(row, QVariant::fromValue<taDevice *>(aes));
                    // An empty stream slot counts as 0 channels, which removes the row's children.
                    const int channels = streams->at(i) ? streams->at(i)->numChannels() : 0;
                    const int existing = model->rowCount(row);
                    if (existing != channels) {
                        if (existing > 0)
                            model->removeRows(0, existing, row);
                        if (channels > 0)
                            model->insertRows(0, channels, row);
                    }
                    for (int j = 0; j < channels; ++j)
                        model->setData(model->index(j, 0, row), QVariant::fromValue<taDevice *>(aes));
                }
            }
        }
    }
    m_aesPage->txStreamView()->viewport()->update();
    m_aesPage->handlePluginRefreshButtonClicked(true);
}

void MultiIo_MainWindow::startQueryStateMachine()
{
    // Cleared before the machine starts, so replies are stored without a redraw until the query
    // ends.
    m_queryDone = false;
    restartQueryMachine(m_queryMachine, new DerivedStateMachine(this), this, &MultiIo_MainWindow::handleSmGetRequest,
        this, &MultiIo_MainWindow::handle_query_finished, m_plugin->asciiTimer(), m_plugin->device());
}

void MultiIo_MainWindow::handleSmGetRequest(QString dev_name, QByteArray bytes)
{
    m_plugin->queueAsciiGet(dev_name, bytes);
}

void MultiIo_MainWindow::handle_query_finished()
{
    // Set before dataChanged and the timers, so that from here on each get reply except the status
    // redraws the panel.
    m_queryDone = true;
    c.plugin_frame->setEnabled(true);
    emit dataChanged();
    // Sent at once because levelTimer fires for the first time only after 5 seconds.
    request_level_msgs();
    levelTimer->start();
    statusTimer->start();
}

void MultiIo_MainWindow::onStatusPoll()
{
    // Set anew at each poll, because the query puts its own handler on the same path. This one
    // replaces only the value and leaves the rest of the stored reply.
    m_dispatcher.setGetHandler(QStringLiteral("/status"), [this](const QJsonObject &reply) {
        statusData[QStringLiteral("value")] = reply.value(QLatin1String("value")).toObject();
    });
    queueSet(JsonRequests::get(QStringLiteral("/status")));
}

void MultiIo_MainWindow::request_level_msgs()
{
    queueSet(JsonRequests::setRaw(QStringLiteral("/control/req_metering"), 100));
}

void MultiIo_MainWindow::recvAES67Status(QString dev_name, QByteArray bytes)
{
    // Messages of other devices arrive here too and are dropped by name.
    if (dev_name != m_plugin->deviceName())
        return;
    // A first byte of 0x81 marks metering. The cast matters: where char is signed the byte reads
    // as -127 and would not equal 0x81. The empty test must come before at(0).
    if (!bytes.isEmpty() && quint8(bytes.at(0)) == 0x81)
        emit meteringLevels(bytes);
    m_aesPage->handleAes67Status(dev_name, bytes);
}

void MultiIo_MainWindow::recvVelmarAsciiMsg(QString dev_name, QByteArray bytes)
{
    if (dev_name != m_plugin->deviceName())
        return;
    m_dispatcher.dispatch(bytes);
}

// Display

void MultiIo_MainWindow::onDataChanged()
{
    showDeviceName();
    showNetworkMode();
    showNetwork(m_control);
    showNetwork(m_audio);
    showStatus();
    // A missing audio value becomes 0, which setQosModeIndex ignores.
    setQosModeIndex(qosData.value(QLatin1String("value")).toObject().value(QLatin1String("audio")).toInt());
    const QJsonObject ptp = ptpData.value(QLatin1String("value")).toObject();
    const int domain = ptp.value(QLatin1String("domain")).toInt();
    m_aesPage->setPtpPriorities(domain, ptp.value(QLatin1String("priority1")).toInt(),
        ptp.value(QLatin1String("priority2")).toInt());
    // Without the blocker setValue would emit valueChanged, start ptpDomainTimer and ask the user
    // about a reboot nobody wanted.
    const QSignalBlocker b(c.ptp_clock_domain_spinBox);
    c.ptp_clock_domain_spinBox->setValue(domain);
}

void MultiIo_MainWindow::showDeviceName()
{
    c.dev_name->setText(deviceNameData.value(QLatin1String("value")).toString());
}

void MultiIo_MainWindow::showNetworkMode()
{
    // A mode that is neither of the two leaves the buttons and the port box as they are. In
    // switched mode the control port's settings are locked.
    const QString mode = networkModeData.value(QLatin1String("value")).toString();
    const QSignalBlocker b1(c.control_port_switch_radioButton);
    const QSignalBlocker b2(c.control_port_vlan_radioButton);
    if (mode == QLatin1String("switched")) {
        c.control_port_switch_radioButton->setChecked(true);
        c.control_port_widget->setEnabled(false);
    } else if (mode == QLatin1String("independent")) {
        c.control_port_vlan_radioButton->setChecked(true);
        c.control_port_widget->setEnabled(true);
    }
}

// Shows one port's stored settings and overwrites what was typed. portApply relies on this to take
// back a change the user didn't confirm.
void MultiIo_MainWindow::showNetwork(const Port &port)
{
    const QJsonObject o = port.stored->value(QLatin1String("value")).toObject();
    const bool isStatic = o.value(QLatin1String("ip_mode")).toString() == QLatin1String("static");
    const QSignalBlocker b0(port.staticBox);
    port.staticBox->setChecked(isStatic);
    const std::pair<QLineEdit *, const char *> fields[] = { { port.address, "static_ip" },
        { port.gateway, "static_gateway" }, { port.netmask, "static_netmask" } };
    for (const auto &f : fields) {
        const QSignalBlocker b(f.first);
        f.first->setText(o.value(QLatin1String(f.second)).toString());
        f.first->setEnabled(isStatic);
    }
}

void MultiIo_MainWindow::showStatus()
{
    const QJsonObject o = statusData.value(QLatin1String("value")).toObject();
    // -1 stands in when the status has no whole-number offset.
    m_aesPage->setPtpState(o.value(QLatin1String("ptp_offset")).toInt(-1));
    const QString power = o.value(QLatin1String("power")).toString();
    const QSignalBlocker b(c.power_source_lineEdit);
    if (power == QLatin1String("PoE+")) {
        c.power_source_lineEdit->setText(power);
        emit poePlus(true);
    } else if (power == QLatin1String("PoE")) {
        c.power_source_lineEdit->setText(power);
        emit poePlus(false);
    } else {
        // Any other power text, an empty one included, is shown as "Aux" and reported like PoE+;
        // only plain "PoE" emits poePlus(false).
        c.power_source_lineEdit->setText(QStringLiteral("Aux"));
        emit poePlus(true);
    }
}

// Reverse of the table in on_qos_mode_comboBox_currentIndexChanged. Another value leaves the
// selection alone, and the blocker keeps the display from raising the reboot question.
void MultiIo_MainWindow::setQosModeIndex(int audio)
{
    const QSignalBlocker b(c.qos_mode_comboBox);
    if (audio == 34)
        c.qos_mode_comboBox->setCurrentIndex(0);
    else if (audio == 46)
        c.qos_mode_comboBox->setCurrentIndex(1);
}

void MultiIo_MainWindow::updatePluginStatus(QString msg, bool highlight)
{
    PanelKit::updatePluginStatus(c.statusbar, msg, highlight);
}

// Strips

void MultiIo_MainWindow::setChannelField(QJsonObject *stored, const QJsonObject &reply, const QString &key, int kind)
{
    // "/preset/inputs/2/gain" splits into "", "preset", "inputs", "2" and "gain": part 3 is the
    // channel, counted from 0.
    const QStringList parts = reply.value(QLatin1String("param")).toString().split(QLatin1Char('/'));
    bool ok = false;
    const int index = parts.size() > 3 ? parts.at(3).toInt(&ok) : -1;
    QJsonArray array = stored->value(QLatin1String("value")).toArray();
    if (!ok || index < 0 || index >= array.size())
        return;
    // Qt's JSON containers hand out copies, so the element goes back into the array and the array
    // back into the store.
    QJsonObject element = array.at(index).toObject();
    const QJsonValue v = reply.value(QLatin1String("value"));
    if (kind == IntField)
        element[key] = v.toInt();
    else if (kind == BoolField)
        element[key] = jsonBool(v);
    else
        element[key] = v.toString();
    array[index] = element;
    (*stored)[QStringLiteral("value")] = array;
}

// Turns a strip edit into a set command. The store is not touched here: it changes when the device
// replies, with the value the device reports.
void MultiIo_MainWindow::onUiAnalogInStripChange(ChannelEdit e)
{
    // Indexed by the strip's parameter number, so the order must match the bind calls in
    // AnalogInChStrip.
    static const char *const keys[] = { "phantom_power", "pad", "mute", "gain" };
    const int parameter = e.second.first;
    if (parameter < 0 || parameter > 3)
        return;
    const QString key = QLatin1String(keys[parameter]);
    // Channel index 2 with parameter 3 gives "/preset/inputs/2/gain".
    const QString path = QStringLiteral("/preset/inputs/%1/%2").arg(e.first).arg(key);
    const QVariant value = e.second.second;
    QByteArray text;
    int kind = BoolField;
    if (parameter == 1) {
        // Must agree with AnalogInGainForm, which shows the pad as on for a text other than
        // "none".
        text = JsonRequests::setText(path, value.toBool() ? QStringLiteral("8dB") : QStringLiteral("none"));
        kind = TextField;
    } else if (parameter == 3) {
        text = JsonRequests::setRaw(path, qint64(value.toInt()));
        kind = IntField;
    } else {
        text = JsonRequests::setRawBool(path, value.toBool());
    }
    // Set before the command is queued. Key and kind are captured by value because this slot has
    // returned when the reply comes.
    m_dispatcher.setSetHandler(path, [this, key, kind](const QJsonObject &reply) {
        setChannelField(&inputsData, reply, key, kind);
    });
    queueSet(text);
}

void MultiIo_MainWindow::onUiAnalogOutStripChange(ChannelEdit e)
{
    // Another order than for the inputs; it follows the bind calls in AnalogOutChStrip.
    static const char *const keys[] = { "mute", "gain", "pad" };
    const int parameter = e.second.first;
    if (parameter < 0 || parameter > 2)
        return;
    const QString key = QLatin1String(keys[parameter]);
    const QString path = QStringLiteral("/preset/outputs/%1/%2").arg(e.first).arg(key);
    const QVariant value = e.second.second;
    QByteArray text;
    int kind = BoolField;
    if (parameter == 2) {
        // Checked means no pad, so true sends "none", the opposite of the input side.
        text = JsonRequests::setText(path, value.toBool() ? QStringLiteral("none") : QStringLiteral("40dB"));
        kind = TextField;
    } else if (parameter == 1) {
        // The conversion drops a fraction towards zero: -3.7 would go out as -3.
        text = JsonRequests::setRaw(path, qint64(value.toDouble()));
        kind = IntField;
    } else {
        text = JsonRequests::setRawBool(path, value.toBool());
    }
    m_dispatcher.setSetHandler(path, [this, key, kind](const QJsonObject &reply) {
        setChannelField(&outputsData, reply, key, kind);
    });
    queueSet(text);
}

void MultiIo_MainWindow::on_mute_all_pushButton_clicked()
{
    // Each strip answers with an edit of its own mute, so the device gets one command per channel.
    emit muteAll(true);
}

void MultiIo_MainWindow::on_unmute_all_pushButton_clicked()
{
    emit muteAll(false);
}

void MultiIo_MainWindow::on_pre_meter_radioButton_clicked(bool on)
{
    {
        // Both buttons are set together under blockers, then one signal takes the choice to the
        // forms and on to their strips.
        const QSignalBlocker b1(c.pre_meter_radioButton);
        const QSignalBlocker b2(c.post_meter_button_radioButton);
        c.pre_meter_radioButton->setChecked(on);
        c.post_meter_button_radioButton->setChecked(!on);
    }
    emit meterType(PreMeters);
}

void MultiIo_MainWindow::on_post_meter_button_radioButton_clicked(bool on)
{
    {
        const QSignalBlocker b1(c.pre_meter_radioButton);
        const QSignalBlocker b2(c.post_meter_button_radioButton);
        c.post_meter_button_radioButton->setChecked(on);
        c.pre_meter_radioButton->setChecked(!on);
    }
    emit meterType(PostMeters);
}

// Close, refresh, reboot

void MultiIo_MainWindow::on_close_pushButton_clicked()
{
    // Closing waits for the device: identify is switched off, and the reply to that starts the
    // delayed close request.
    m_dispatcher.setSetHandler(QStringLiteral("/control/identify"), [this](const QJsonObject &) {
        // Only the close sequence's own identify-off ends the panel, not a later identify.
        if (!m_closeRequested)
            return;
        m_closeRequested = false;
        TavroPlugin *plugin = m_plugin;
        // Bound to the plugin and not to the window, so the timer doesn't depend on the window
        // still being there.
        QTimer::singleShot(CloseDelayMs, plugin, [plugin] { emit plugin->pluginRequestClose(); });
    });
    // setChecked doesn't emit clicked, so the command is sent separately below.
    c.identify_checkBox->setChecked(false);
    m_closeRequested = true;
    sendIdentify(false);
}

void MultiIo_MainWindow::sendIdentify(bool on)
{
    queueSet(JsonRequests::setBuilt(QStringLiteral("/control/identify"), on));
}

void MultiIo_MainWindow::on_identify_checkBox_clicked(bool on)
{
    // A click on identify cancels a pending close; otherwise the reply to this command would end
    // the panel.
    m_closeRequested = false;
    sendIdentify(on);
}

// Reads everything back from the device. The status poll stops first, since its handler would
// replace the query's on the same path. handle_query_finished unlocks the frame and restarts the
// poll.
void MultiIo_MainWindow::refreshSequence()
{
    statusTimer->stop();
    m_aesPage->handlePluginRefreshButtonClicked(true);
    c.plugin_frame->setEnabled(false);
    startQueryStateMachine();
}

void MultiIo_MainWindow::on_refresh_pushButton_clicked()
{
    refreshSequence();
}

void MultiIo_MainWindow::reboot_close()
{
    queueSet(JsonRequests::setRaw(QStringLiteral("/control/reboot"), QStringLiteral("true")));
    // The pause lets the reboot command go out before the close sequence queues its identify
    // command.
    QTimer::singleShot(CloseDelayMs, this, &MultiIo_MainWindow::on_close_pushButton_clicked);
}

// Device settings

void MultiIo_MainWindow::on_device_name_lineEdit_textChanged(QString text)
{
    c.device_name_apply_pushButton->setEnabled(!text.isEmpty());
}

void MultiIo_MainWindow::on_device_name_lineEdit_editingFinished()
{
    QLineEdit *edit = c.device_name_lineEdit;
    checkNameLineEdit(edit);
    // Judged again after the check has run on the field.
    c.device_name_apply_pushButton->setEnabled(!edit->text().isEmpty());
}

void MultiIo_MainWindow::on_device_name_apply_pushButton_clicked()
{
    queueSet(JsonRequests::setText(QStringLiteral("/system/device_name"), c.device_name_lineEdit->text()));
    {
        // Under the blocker clear() emits no textChanged, so the button is disabled by hand below.
        const QSignalBlocker b(c.device_name_lineEdit);
        c.device_name_lineEdit->clear();
    }
    c.device_name_apply_pushButton->setEnabled(false);
}

void MultiIo_MainWindow::portFieldEdited(const Port &port, QLineEdit *field, bool allowZero)
{
    // An empty field isn't checked and doesn't enable the button. Zero is allowed for the gateway
    // only, as the slots below show.
    if (!field->text().isEmpty() && checkIpLineEdit(field, allowZero))
        port.apply->setEnabled(true);
}

void MultiIo_MainWindow::portStaticClicked(const Port &port, bool checked)
{
    // The port is captured by value: it holds pointers to the widgets and the store, so the copy
    // works on the same ones.
    staticPortClicked(port.address, port.netmask, port.gateway, port.apply, *port.stored, checked,
        [this, port] { portApply(port); });
}

// Sends one port's address settings after the user has agreed to the reboot. With the static box
// off the three fields are not checked.
void MultiIo_MainWindow::portApply(const Port &port)
{
    const bool isStatic = port.staticBox->isChecked();
    // A static address must read as one before the device reboots onto it.
    if (isStatic
        && (!isValidIpText(port.address->text(), false) || !isValidIpText(port.netmask->text(), false)
            || !isValidIpText(port.gateway->text(), true))) {
        // Runs the field check in order and stops at the first field that fails.
        for (QLineEdit *f : { port.address, port.netmask, port.gateway }) {
            if (!checkIpLineEdit(f, f == port.gateway))
                break;
        }
        return;
    }
    if (!confirmNetworkReboot()) {
        showNetwork(port);
        return;
    }
    const QJsonObject value = portNetworkValue(isStatic, port.address->text(), port.netmask->text(), port.gateway->text());
    // The reboot hangs on the device's answer to the set, so it isn't sent ahead of the change.
    m_dispatcher.setSetAction(port.path, [this] { reboot_close(); });
    queueSet(JsonRequests::setBuilt(port.path, value));
}

// The slots differ only in the port and field they pass on. Their names have to match the form's
// object names for Qt's connection by name.
void MultiIo_MainWindow::on_control_ip_apply_static_checkBox_clicked(bool checked) { portStaticClicked(m_control, checked); }
void MultiIo_MainWindow::on_control_ip_address_lineEdit_editingFinished() { portFieldEdited(m_control, m_control.address, false); }
void MultiIo_MainWindow::on_control_ip_netmask_lineEdit_editingFinished() { portFieldEdited(m_control, m_control.netmask, false); }
void MultiIo_MainWindow::on_control_ip_gateway_lineEdit_editingFinished() { portFieldEdited(m_control, m_control.gateway, true); }
void MultiIo_MainWindow::on_control_apply_ip_pushButton_clicked() { portApply(m_control); }
void MultiIo_MainWindow::on_audio_ip_apply_static_checkBox_clicked(bool checked) { portStaticClicked(m_audio, checked); }
void MultiIo_MainWindow::on_audio_ip_address_lineEdit_editingFinished() { portFieldEdited(m_audio, m_audio.address, false); }
void MultiIo_MainWindow::on_audio_ip_netmask_lineEdit_editingFinished() { portFieldEdited(m_audio, m_audio.netmask, false); }
void MultiIo_MainWindow::on_audio_ip_gateway_lineEdit_editingFinished() { portFieldEdited(m_audio, m_audio.gateway, true); }
void MultiIo_MainWindow::on_audio_apply_ip_pushButton_clicked() { portApply(m_audio); }

void MultiIo_MainWindow::networkModeClicked(bool independent)
{
    if (!confirmNetworkReboot()) {
        // The click has already moved the radio button, so the stored mode is shown again.
        showNetworkMode();
        return;
    }
    c.control_port_widget->setEnabled(independent);
    const QString path = QStringLiteral("/system/network_mode");
    m_dispatcher.setSetAction(path, [this] { reboot_close(); });
    queueSet(JsonRequests::setText(path, independent ? QStringLiteral("independent") : QStringLiteral("switched")));
}

void MultiIo_MainWindow::on_control_port_switch_radioButton_clicked(bool) { networkModeClicked(false); }
void MultiIo_MainWindow::on_control_port_vlan_radioButton_clicked(bool) { networkModeClicked(true); }

// Reached by the user's choice; the display code changes the box under a blocker.
void MultiIo_MainWindow::on_qos_mode_comboBox_currentIndexChanged(int index)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Configuration Warning"),
        QStringLiteral("Changing the QoS mode will result in the plugin closing\nand the device rebooting.\nDo you wish to continue?"),
        QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    if (box.exec() == QMessageBox::No) {
        const QSignalBlocker b(c.qos_mode_comboBox);
        // The box has two modes, so the previous one is simply the other index.
        c.qos_mode_comboBox->setCurrentIndex(index == 0 ? 1 : 0);
        return;
    }
    const QString path = QStringLiteral("/system/aes67/qos");
    // The reboot waits for the device to accept the change.
    m_dispatcher.setSetHandler(path, [this](const QJsonObject &reply) {
        qosData[QStringLiteral("value")] = reply.value(QLatin1String("value")).toObject();
        QTimer::singleShot(CloseDelayMs, this, &MultiIo_MainWindow::reboot_close);
    });
    // The audio numbers must stay in step with setQosModeIndex, which finds the index from them.
    const QJsonObject value = index == 0 ? QJsonObject { { "audio", 34 }, { "ptp", 46 } }
                                         : QJsonObject { { "audio", 46 }, { "ptp", 56 } };
    queueSet(JsonRequests::setBuilt(path, value));
}

void MultiIo_MainWindow::on_ptp_clock_domain_spinBox_valueChanged(int)
{
    // Starting a running timer restarts it: five quick steps lead to one question, not five.
    ptpDomainTimer->start(1000);
}

void MultiIo_MainWindow::handleOxlenAesPage_ptp_clock_domain_changed()
{
    ptpDomainTimer->stop();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Configuration Warning"),
        QStringLiteral("Changing the PTP Domain will result in the plugin closing\nand the device rebooting.\nDo you wish to continue?"),
        QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    if (box.exec() == QMessageBox::No) {
        const QSignalBlocker b(c.ptp_clock_domain_spinBox);
        // Goes back to the domain last stored from the device.
        c.ptp_clock_domain_spinBox->setValue(ptpData.value(QLatin1String("value")).toObject().value(QLatin1String("domain")).toInt());
        return;
    }
    const QString path = QStringLiteral("/system/aes67/ptp/domain");
    m_dispatcher.setSetHandler(path, [this](const QJsonObject &reply) {
        // The reply carries the domain alone, so it is merged into the stored object and the
        // priorities survive.
        QJsonObject ptp = ptpData.value(QLatin1String("value")).toObject();
        ptp[QStringLiteral("domain")] = reply.value(QLatin1String("value")).toInt();
        ptpData[QStringLiteral("value")] = ptp;
        QTimer::singleShot(CloseDelayMs, this, &MultiIo_MainWindow::reboot_close);
    });
    // Read after the dialog, so the number sent is the one in the box at that moment.
    queueSet(JsonRequests::setBuilt(path, c.ptp_clock_domain_spinBox->value()));
}

void MultiIo_MainWindow::on_factory_reset_pushButton_clicked()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Device Factory Reset Warning"),
        QStringLiteral("Continuing with this operation will initiate a factory\nreset of the device.\n\nDo you wish to proceed?\n"),
        QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    // Shown before the move, so that the box has its final size when its place is worked out.
    box.show();
    const QWidget *top = window();
    // Centres the box on the window. A 1000 x 600 window at (100, 100) and a 400 x 200 box give
    // (400, 300).
    box.move(top->frameGeometry().topLeft() + QPoint(top->width() / 2, top->height() / 2)
        - QPoint(box.width() / 2, box.height() / 2));
    if (box.exec() != QMessageBox::Ok)
        return;
    c.plugin_frame->setEnabled(false);
    // Polling and metering rest during the reset; handle_query_finished starts both timers again.
    statusTimer->stop();
    levelTimer->stop();
    m_dispatcher.setSetAction(QStringLiteral("/control/defaults"), [this] { refreshSequence(); });
    queueSet(JsonRequests::setBuilt(QStringLiteral("/control/defaults"), 1));
}

// Presets

void MultiIo_MainWindow::recallPreset(int n)
{
    const QString path = QStringLiteral("/control/load_preset");
    // A preset can change any stored setting, so everything is read back once the device has
    // answered. The number goes out as text.
    m_dispatcher.setSetHandler(path, [this](const QJsonObject &) { refreshSequence(); });
    queueSet(JsonRequests::setText(path, QString::number(n)));
}

void MultiIo_MainWindow::storePreset(int preset)
{
    const QString path = QStringLiteral("/control/save_preset");
    m_dispatcher.setSetHandler(path, [this](const QJsonObject &) { refreshSequence(); });
    queueSet(JsonRequests::setText(path, QString::number(preset)));
}

// Writes five stores as compact JSON, each under its section name. The device name and the two
// ports' addresses are not among them, so loading a snapshot doesn't change these.
void MultiIo_MainWindow::recvSnapshotData(QByteArray &out)
{
    TavroSnapshot::Info info = TavroSnapshot::deviceInfo(m_plugin);
    taDevice *dev = m_plugin->device();
    // Major and minor only: the AES67 list's own short text has three parts.
    info.mcuVersion = TavroSnapshot::threePartMajorMinorText(dev ? dev->mcuVersion() : 0);
    TavroSnapshot::Writer writer(&out, info);
    // Same order as Sections, because the loop takes the name and the store by one index.
    const QJsonObject *stores[] = { &networkModeData, &qosData, &ptpData, &inputsData, &outputsData };
    for (int i = 0; i < 5; ++i)
        writer.element(QString::fromLatin1(Sections[i].name), QString::fromUtf8(compactJson(*stores[i])));
    writer.finish();
}

bool MultiIo_MainWindow::checkSnapshotInfo(const QByteArray &bytes)
{
    return TavroSnapshot::checkDeviceInfo(m_plugin, bytes);
}

void MultiIo_MainWindow::sendSnapshotData(QByteArray bytes)
{
    // Created before the check, so that a refusal is reported too: outcome is still false then.
    const TavroSnapshot::LoadReport report(m_plugin);
    bool outcome = false;
    if (!checkSnapshotInfo(bytes)) {
        TavroSnapshot::showRefusal(bytes);
    } else {
        const QVector<TavroSnapshot::Element> elements = TavroSnapshot::readData(bytes, &outcome);
        for (const TavroSnapshot::Element &e : elements)
            applySnapshotSection(e.first, e.second);
    }
    report.finished(outcome);
}

// Applies one section of a snapshot: it fills the store and sends the value to the device. An
// unknown name matches no section and sends nothing.
void MultiIo_MainWindow::applySnapshotSection(const QString &name, const QString &text)
{
    for (const Section &s : Sections) {
        if (name != QLatin1String(s.name))
            continue;
        // Only the section's own path and value type go out: a crafted file cannot reach
        // another path (a reset, a reboot) or send an empty command.
        QJsonObject stored = jsonFromBytes(text.toUtf8());
        // Text that doesn't parse has no value of the needed type and ends here, before the store
        // or the device is touched.
        if (stored.value(QLatin1String("value")).type() != s.type)
            break;
        stored[QStringLiteral("param")] = QLatin1String(s.path);
        *storedReply(QLatin1String(s.path)) = stored;
        // Unlike a strip edit, the store already holds the new value when the command goes out.
        sendStoredSet(stored);
        break;
    }
    emit dataChanged();
}

// Turns a stored reply into a command by renaming "param" to "set": {"param": "/preset/inputs",
// "value": [...]} goes out as {"set": "/preset/inputs", "value": [...]}. Other keys are left
// behind.
void MultiIo_MainWindow::sendStoredSet(const QJsonObject &stored)
{
    QJsonObject o;
    if (stored.contains(QLatin1String("param")))
        o[QStringLiteral("set")] = stored.value(QLatin1String("param"));
    if (stored.contains(QLatin1String("value")))
        o[QStringLiteral("value")] = stored.value(QLatin1String("value"));
    queueSet(compactJson(o));
}

} // namespace multiio
