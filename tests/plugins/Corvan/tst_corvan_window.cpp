#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include "AES67Device.h"
#include "Corvan_MainWindow.h"
#include "OxlenAES67TxStreamTreeModel.h"
#include "OxlenAES67_Page.h"
#include "OxlenAes67DevData.h"
#include "RecordingPlugin.h"
#include "VmLED.h"

namespace {

QStringList g_warnings;

void collect(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings << text;
}

// The factory values the window reads.
struct CorvanFactory : RecordingFactory
{
    int aes67TxStreamCount() const override { return 1; }
};

// A device in the test: every request on the wire answered from its paths, the plug-in's
// own reply handling after the window's, as the standard plug-in does it.
struct Bench
{
    QTemporaryDir home;
    RecordingPlugin *plugin = nullptr;
    CorvanFactory factory;
    AES67Device device;
    Corvan_MainWindow *window = nullptr;
    QHash<QString, QJsonValue> paths;
    QSet<QString> refused;
    bool answer = true;

    explicit Bench(const QVariant &poe = QVariant(), const QString &dataModel = "corvan_data_model_2.1.json")
    {
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        if (poe.type() == QVariant::ByteArray) {
            // A settings file that is no ini text.
            QDir().mkpath(QFileInfo(Corvan_MainWindow::settingsFilePath()).absolutePath());
            QFile f(Corvan_MainWindow::settingsFilePath());
            f.open(QIODevice::WriteOnly);
            f.write(poe.toByteArray());
        } else if (poe.isValid()) {
            QSettings s(Corvan_MainWindow::settingsFilePath(), QSettings::IniFormat);
            s.setValue("Plugin/PoE_passthrough_enable", poe);
        }
        factory.models = QStringList { "CORVAN" };
        plugin = new RecordingPlugin;
        plugin->setFactory(&factory);
        device.setName("Corvan-u");
        device.setPresent(true);
        paths = { { "/info", QJsonObject { { "data_model", dataModel } } }, { "/system/device_name", "Corvan-u" },
            { "/system/network_mode", "switched" }, { "/system/flex_io_modes", QJsonArray { "input", "output" } },
            { "/preset/logic_out", QJsonArray { false, true, false, false, false, false, false, true } },
            { "/preset/logic_out_port", QJsonArray { QJsonObject(), QJsonObject(), QJsonObject(), QJsonObject() } },
            { "/system/daisy_power", false } };
        QObject::connect(plugin, &TavroPlugin::sendVelmarAsciiMsg, plugin,
            [this](QString name, taDevice::e_dev_type, QByteArray bytes) {
                if (!answer)
                    return;
                const QByteArray reply = replyTo(bytes);
                QMetaObject::invokeMethod(plugin, [this, name, reply] { deliver(name, reply); }, Qt::QueuedConnection);
            });
        window = new Corvan_MainWindow(plugin);
    }
    ~Bench() { delete plugin; }

    void deliver(const QString &name, const QByteArray &reply)
    {
        window->recvVelmarAsciiMsg(name, reply);
        plugin->TavroPlugin::recvVelmarAsciiMsg(name, reply);
    }
    QByteArray replyTo(const QByteArray &bytes) const
    {
        const int zero = bytes.indexOf('\0');
        const QJsonObject req = QJsonDocument::fromJson(zero >= 0 ? bytes.left(zero) : bytes).object();
        for (const char *cmd : { "get_bin", "get", "set" }) {
            if (!req.contains(cmd))
                continue;
            const QString path = req.value(cmd).toString();
            QJsonObject r { { "result", refused.contains(path) ? "ERROR" : "OK" }, { "cmd", cmd }, { "param", path } };
            if (QLatin1String(cmd) == QLatin1String("get_bin")) {
                r["size"] = 4;
                return QJsonDocument(r).toJson(QJsonDocument::Compact) + QByteArray("\0\1\1\1\1", 5);
            }
            r["value"] = QLatin1String(cmd) == QLatin1String("get") ? paths.value(path) : req.value("value");
            return QJsonDocument(r).toJson(QJsonDocument::Compact);
        }
        return "{}";
    }
    void bind()
    {
        plugin->setDevice(&device);
    }
    bool ready() const { return window->queryFinished() && window->findChild<QWidget *>("plugin_frame")->isEnabled(); }
    template <typename T> T *w(const char *name) const { return window->findChild<T *>(QLatin1String(name)); }
    QStringList sets() const { return plugin->only("set:"); }
};

} // namespace

class TestCorvanWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void buildsWithoutDeadSlots_data();
    void buildsWithoutDeadSlots();
    void limitsAndIndexes_data();
    void limitsAndIndexes();
    void flexPairsAreIndependent();
    void pinOptions();
    void dispatcherFollowUps();
    void refreshSendsOnlyTheDaisyRules_data();
    void refreshSendsOnlyTheDaisyRules();
    void onlyTheCloseSequenceCloses();
    void confirmedNumbersReadAsBools();
    void txStreamTree_data();
    void txStreamTree();
};

void TestCorvanWindow::initTestCase()
{
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
}

void TestCorvanWindow::buildsWithoutDeadSlots_data()
{
    QTest::addColumn<QVariant>("poe");
    QTest::addColumn<bool>("daisyShown");
    QTest::newRow("no settings file") << QVariant() << false;
    QTest::newRow("PoE passthrough on") << QVariant(true) << true;
    QTest::newRow("PoE passthrough off") << QVariant(false) << false;
    QTest::newRow("unreadable settings file") << QVariant(QByteArray(1, '\xff') + QByteArray(1, '\0') + "[Plugin\nPoE_passthrough_enable=\x01") << false;
}

void TestCorvanWindow::buildsWithoutDeadSlots()
{
    QFETCH(QVariant, poe);
    QFETCH(bool, daisyShown);
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    Bench b(poe);
    qInstallMessageHandler(previous);
    // A misnamed widget leaves its slot unbound with a warning; a slot run while the form is
    // built would have queued a command.
    QVERIFY2(g_warnings.filter("No matching signal").isEmpty(), qPrintable(g_warnings.join("\n")));
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join("\n")));
    QVERIFY(b.plugin->log.isEmpty());
    QCOMPARE(QSettings(Corvan_MainWindow::settingsFilePath(), QSettings::IniFormat).value("Plugin/model").toString(),
        QStringLiteral("CORVAN"));
    for (const char *name : { "daisy_chain_power_label", "daisy_chain_power_ext_label", "daisy_chain_power_checkBox" })
        QCOMPARE(!b.w<QWidget>(name)->isHidden(), daisyShown);
    QCOMPARE(b.w<QTabWidget>("tabWidget")->currentIndex(), 0);
    QCOMPARE(b.w<QTabWidget>("event_config_tabWidget")->currentIndex(), 0);
    QCOMPARE(b.w<QLabel>("dev_model")->text(), QStringLiteral("CORVAN"));
    QVERIFY(b.w<QWidget>("DSP_eqs")->findChild<QWidget *>("dsp_diagram_container"));
}

void TestCorvanWindow::limitsAndIndexes_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("name 32") << "device_name_lineEdit" << "maxLength" << QVariant(32);
    QTest::newRow("input 1 port 6") << "in_1_port_lineEdit" << "maxLength" << QVariant(6);
    QTest::newRow("input 2 port 5") << "in_2_port_lineEdit" << "maxLength" << QVariant(5);
    QTest::newRow("input 4 port 5") << "in_4_port_lineEdit" << "maxLength" << QVariant(5);
    QTest::newRow("usb port 6") << "usb_telephony_event_port_lineEdit" << "maxLength" << QVariant(6);
    QTest::newRow("input IP 15") << "in_3_IP_lineEdit" << "maxLength" << QVariant(15);
    QTest::newRow("usb IP 15") << "usb_connection_event_ip_lineEdit" << "maxLength" << QVariant(15);
    QTest::newRow("domain min") << "ptp_clock_domain_spinBox" << "minimum" << QVariant(0);
    QTest::newRow("domain max") << "ptp_clock_domain_spinBox" << "maximum" << QVariant(255);
    QTest::newRow("qos items") << "qos_mode_comboBox" << "items" << QVariant(QStringList { "AES67", "Dante" });
    QTest::newRow("usb mode items") << "usb_mode_comboBox" << "items" << QVariant(QStringList { "2x2 Sound Card", "Speakerphone" });
    QTest::newRow("trigger items") << "in_2_digital_comboBox" << "items" << QVariant(QStringList { "Rising", "Falling", "Both" });
    QTest::newRow("mode items") << "in_4_mode_comboBox" << "items" << QVariant(QStringList { "None", "Digital" });
    QTest::newRow("polarity items") << "usb_telephony_polarity_comboBox" << "items" << QVariant(QStringList { "Active High", "Active Low" });
    QTest::newRow("state items") << "usb_telephony_state_comboBox" << "items" << QVariant(QStringList { "3-State", "4-State" });
    QTest::newRow("udp on") << "in_2_udp_radioButton" << "checked" << QVariant(true);
    QTest::newRow("local on") << "usb_telephony_local_radioButton" << "checked" << QVariant(true);
    QTest::newRow("message editor: text only") << "in_2_digital_low_vmcmdstr" << "showLCRLF" << QVariant(false);
    QTest::newRow("message editor: no hex box") << "usb_privacy_event_muted_msg_vmcmdstr" << "showBinary" << QVariant(false);
    QTest::newRow("logic tab height") << "event_config_tabWidget" << "maximumHeight" << QVariant(300);
}

void TestCorvanWindow::limitsAndIndexes()
{
    QFETCH(QString, object);
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    Bench b;
    QObject *o = b.window->findChild<QObject *>(object);
    QVERIFY2(o, qPrintable(object));
    if (property == "items") {
        auto *box = qobject_cast<QComboBox *>(o);
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        QCOMPARE(items, value.toStringList());
        QCOMPARE(box->currentIndex(), 0);
    } else {
        QCOMPARE(o->property(qPrintable(property)), value);
    }
    if (auto *edit = qobject_cast<QLineEdit *>(o)) {
        edit->setText(QString(40, QLatin1Char('7')));
        QCOMPARE(edit->text().size(), value.toInt());
    }
}

void TestCorvanWindow::flexPairsAreIndependent()
{
    Bench b;
    b.w<QRadioButton>("flexio_3_output_radioButton")->click();
    b.w<QRadioButton>("flexio_4_input_radioButton")->click();
    b.w<QRadioButton>("flexio_3_input_radioButton")->click();
    QVERIFY(b.w<QRadioButton>("flexio_3_input_radioButton")->isChecked());
    QVERIFY(!b.w<QRadioButton>("flexio_3_output_radioButton")->isChecked());
    QVERIFY(b.w<QRadioButton>("flexio_4_input_radioButton")->isChecked());
    QVERIFY(!b.w<QRadioButton>("flexio_4_output_radioButton")->isChecked());
}

void TestCorvanWindow::pinOptions()
{
    Bench b;
    auto *connection = b.w<QComboBox>("usb_connection_local_comboBox");
    auto *telephony = b.w<QComboBox>("usb_telephony_local_comboBox");
    QStringList single, pairs;
    for (int i = 0; i < connection->count(); ++i)
        single << connection->itemText(i);
    for (int i = 0; i < telephony->count(); ++i)
        pairs << telephony->itemText(i);
    QCOMPARE(single, (QStringList { "Logic 1-A", "Logic 1-B", "Logic 2-A", "Logic 2-B", "Logic 3-A", "Logic 3-B",
                         "Logic 4-A", "Logic 4-B" }));
    QCOMPARE(pairs, (QStringList { "Logic 1 pins", "Logic 2 pins", "Logic 3 pins", "Logic 4 pins" }));
}

void TestCorvanWindow::dispatcherFollowUps()
{
    Bench b;
    QSignalSpy changed(b.window, &Corvan_MainWindow::dataChanged);
    QSignalSpy logicIn(b.window, &Corvan_MainWindow::status_logic_in_changed);
    QSignalSpy amp(b.window, &Corvan_MainWindow::status_amp_fault_changed);
    QSignalSpy logicOut(b.window, &Corvan_MainWindow::status_logic_out_changed);
    b.bind();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 15000);
    // During the query no get reply redraws; the end of the query does, once.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(b.w<QComboBox>("in_1_mode_comboBox")->itemText(2), QStringLiteral("Telephony (mic mute)"));
    QVERIFY(!b.w<QWidget>("usb_connection_groupBox")->isHidden());
    QVERIFY(b.w<VmLED>("logic_out_2_vmled")->state());

    // After the query: the poll's paths have their own refreshes, any other path redraws.
    b.paths["/preset/logic_out"] = QJsonArray { true, false, false, false, false, false, false, false };
    b.deliver("Corvan-u", b.replyTo(R"({"get":"/status"})"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(logicIn.count(), 1);
    QCOMPARE(amp.count(), 1);
    b.deliver("Corvan-u", b.replyTo(R"({"get":"/preset/logic_out"})"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(logicOut.count(), 1);
    b.deliver("Corvan-u", b.replyTo(R"({"get":"/preset/outputs"})"));
    QCOMPARE(changed.count(), 2);
    // Replies of another device are not read.
    b.deliver("Corvan-other", b.replyTo(R"({"get":"/preset/outputs"})"));
    QCOMPARE(changed.count(), 2);

    // A second query adds the telephony item no second time.
    b.w<QPushButton>("refresh_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 15000);
    for (const char *name : { "in_1_mode_comboBox", "in_2_mode_comboBox", "in_3_mode_comboBox", "in_4_mode_comboBox" })
        QCOMPARE(b.w<QComboBox>(name)->count(), 3);
    QVERIFY(!b.w<VmLED>("logic_out_2_vmled")->state());
    QVERIFY(b.w<VmLED>("logic_out_1_vmled")->state());
}

void TestCorvanWindow::refreshSendsOnlyTheDaisyRules_data()
{
    QTest::addColumn<bool>("poe");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("daisy");
    QTest::addColumn<int>("daisyOffs");
    QTest::addColumn<bool>("boxChecked");
    QTest::newRow("switched, passthrough, on") << true << "switched" << true << 0 << true;
    QTest::newRow("switched, passthrough, off") << true << "switched" << false << 0 << false;
    QTest::newRow("switched, no passthrough, on") << false << "switched" << true << 1 << false;
    QTest::newRow("switched, no passthrough, off") << false << "switched" << false << 0 << false;
    QTest::newRow("independent, passthrough, off") << true << "independent" << false << 1 << false;
    QTest::newRow("independent, no passthrough, on") << false << "independent" << true << 2 << false;
}

void TestCorvanWindow::refreshSendsOnlyTheDaisyRules()
{
    QFETCH(bool, poe);
    QFETCH(QString, mode);
    QFETCH(bool, daisy);
    QFETCH(int, daisyOffs);
    QFETCH(bool, boxChecked);
    Bench b(poe);
    b.paths["/system/network_mode"] = mode;
    b.paths["/system/daisy_power"] = daisy;
    b.paths["/system/aes67/qos/audio"] = 46;
    b.paths["/system/aes67/ptp"] = QJsonObject { { "domain", 9 } };
    b.bind();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 15000);
    QStringList sent = b.sets();
    sent.removeAll(R"({"set":"/control/req_metering", "value":100})");
    sent.removeAll(R"({"get":"/status"})");
    sent.removeAll(R"({"get":"/preset/logic_out"})");
    QStringList offs;
    for (int i = 0; i < daisyOffs; ++i)
        offs << R"({"set":"/system/daisy_power","value":false})";
    QCOMPARE(sent, offs);
    QCOMPARE(b.w<QCheckBox>("daisy_chain_power_checkBox")->isChecked(), boxChecked);
    QCOMPARE(b.w<QComboBox>("qos_mode_comboBox")->currentIndex(), 1);
    QCOMPARE(b.w<QSpinBox>("ptp_clock_domain_spinBox")->value(), 9);
    QCOMPARE(b.w<QRadioButton>(mode == "switched" ? "control_port_switch_radioButton" : "control_port_vlan_radioButton")
                 ->isChecked(), true);
}

void TestCorvanWindow::onlyTheCloseSequenceCloses()
{
    Bench b;
    b.bind();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 15000);
    b.refused.insert("/control/identify");
    b.w<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(b.plugin->only("wire:").contains(R"({"set":"/control/identify","value":false})"), 5000);
    QTest::qWait(800);
    QCOMPARE(b.plugin->closeRequests, 0);
    // The device answers a later identify; that is no close.
    b.refused.clear();
    b.w<QCheckBox>("identify_checkBox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(b.plugin->only("wire:").contains(R"({"set":"/control/identify","value":true})"), 5000);
    QTest::qWait(800);
    QCOMPARE(b.plugin->closeRequests, 0);
    b.w<QPushButton>("close_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(b.plugin->closeRequests, 1, 5000);
    QVERIFY(!b.w<QCheckBox>("identify_checkBox")->isChecked());
}

void TestCorvanWindow::confirmedNumbersReadAsBools()
{
    Bench b;
    b.bind();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 15000);
    b.window->data().dspUsbInReply = QJsonDocument::fromJson(R"({"value":[{"mute":false},{"mute":false}]})").object();
    b.window->registerSetConfirmation("/preset/dsp/usb_in/1/mute");
    b.deliver("Corvan-u", R"({"result":"OK","cmd":"set","param":"/preset/dsp/usb_in/1/mute","value":1})");
    QCOMPARE(b.window->data().dspUsbInReply, QJsonDocument::fromJson(R"({"value":[{"mute":false},{"mute":true}]})").object());
}

void TestCorvanWindow::txStreamTree_data()
{
    QTest::addColumn<bool>("oxlen");
    QTest::addColumn<int>("streams");
    QTest::addColumn<int>("rows");
    QTest::newRow("no Oxlen data") << false << 0 << 0;
    QTest::newRow("no transmit stream") << true << 0 << 0;
    QTest::newRow("one stream") << true << 1 << 1;
}

// The transmit stream tree follows the record at every device change and resize.
void TestCorvanWindow::txStreamTree()
{
    QFETCH(bool, oxlen);
    QFETCH(int, streams);
    QFETCH(int, rows);
    Bench b;
    if (oxlen)
        b.device.parseTxtRecord({ { "ProductFamily", "Oxlen-AES67" } });
    QCOMPARE(b.device.oxlenDevData() != nullptr, oxlen);
    OxlenAes67TxStream *stream = nullptr;
    if (streams > 0) {
        stream = b.device.oxlenDevData()->txStreams()->streamByName("Stream 1");
        stream->onNumChannels(2);
    }
    b.bind();
    OxlenAES67TxStreamTreeModel *model = b.window->findChild<OxlenAES67_Page *>()->txStreamModel();
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), rows, 5000);
    if (!stream)
        return;
    QCOMPARE(model->rowCount(model->index(0, 0)), 2);
    stream->onNumChannels(3);
    b.window->show();
    b.window->resize(b.window->size() + QSize(10, 10));
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(model->index(0, 0)), 3, 5000);
}

QTEST_MAIN(TestCorvanWindow)
#include "tst_corvan_window.moc"
