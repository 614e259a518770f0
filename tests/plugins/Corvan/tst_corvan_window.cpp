/*
 * Drives the real main window against a simulated device and checks what the user sees and what is
 * sent. A Bench holds the recording plug-in, the device and the window. Commands leaving the
 * plug-in are answered from a table of paths, and the replies come back through the event loop to
 * the window first and then to the plug-in. A test usually fills the table, binds the device,
 * waits for ready(), works the widgets by object name and then compares the recorded commands or
 * the widgets. The table has to be filled before bind(), because binding starts the query that
 * reads it.
 */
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
#include "BoxAnswerer.h"
#include "VmCmdStr.h"
#include "Corvan_MainWindow.h"
#include "OxlenAES67TxStreamTreeModel.h"
#include "OxlenAES67_Page.h"
#include "OxlenAes67DevData.h"
#include "RecordingPlugin.h"
#include "VmLED.h"

namespace {

// Global because a Qt message handler is a plain function and cannot carry a list of its own. It
// has to be cleared before each use.
QStringList g_warnings;

// Debug and info messages are dropped; warnings and anything graver are kept. While this handler
// is installed nothing is printed, so a caller has to restore the previous one soon.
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
    // The settings of a bench live here and are deleted with it, so one test's settings file does
    // not reach the next.
    QTemporaryDir home;
    RecordingPlugin *plugin = nullptr;
    CorvanFactory factory;
    AES67Device device;
    Corvan_MainWindow *window = nullptr;
    // What the device answers to a get. A path without an entry is still answered "OK", with a
    // null value, so tests list just the paths they depend on.
    QHash<QString, QJsonValue> paths;
    // Paths whose replies carry "ERROR" instead of "OK", for gets and sets alike. Tests change the
    // set while the bench is running to let the same command fail first and succeed later.
    QSet<QString> refused;
    bool answer = true;

    // The first argument picks the settings file the window finds: an invalid QVariant leaves
    // none, a byte array is written as raw content, and any other value becomes the PoE
    // passthrough entry of a proper ini file. The data model name is what /info reports and so
    // selects the version-dependent parts of the window.
    explicit Bench(const QVariant &poe = QVariant(), const QString &dataModel = "corvan_data_model_2.1.json")
    {
        // Set before the settings path is first asked for, so that data locations Qt derives from
        // this variable fall inside the temporary directory.
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        // This has to come before the isValid() branch: a byte array is a valid variant too and
        // would otherwise be stored as an ordinary setting.
        if (poe.type() == QVariant::ByteArray) {
            // A settings file that is no ini text.
            QDir().mkpath(QFileInfo(Corvan_MainWindow::settingsFilePath()).absolutePath());
            QFile f(Corvan_MainWindow::settingsFilePath());
            f.open(QIODevice::WriteOnly);
            f.write(poe.toByteArray());
        } else if (poe.isValid()) {
            // The object goes out of scope at the end of this branch, and its destructor writes
            // the file before the window is built and reads it.
            QSettings s(Corvan_MainWindow::settingsFilePath(), QSettings::IniFormat);
            s.setValue("Plugin/PoE_passthrough_enable", poe);
        }
        factory.models = QStringList { "CORVAN" };
        plugin = new RecordingPlugin;
        plugin->setFactory(&factory);
        device.setName("Corvan-u");
        device.setPresent(true);
        // The values differ on purpose from what an empty form shows, for example logic outputs 2
        // and 8 on and flex I/O 4 as output. Tests replace single entries before they bind.
        paths = { { "/info", QJsonObject { { "data_model", dataModel } } }, { "/system/device_name", "Corvan-u" },
            { "/system/network_mode", "switched" }, { "/system/flex_io_modes", QJsonArray { "input", "output" } },
            { "/preset/logic_out", QJsonArray { false, true, false, false, false, false, false, true } },
            { "/preset/logic_out_port", QJsonArray { QJsonObject(), QJsonObject(), QJsonObject(), QJsonObject() } },
            { "/system/daisy_power", false } };
        // Connected before the window exists, so a command sent while the window is being built
        // would be answered like any other.
        QObject::connect(plugin, &TavroPlugin::sendVelmarAsciiMsg, plugin,
            [this](QString name, taDevice::e_dev_type, QByteArray bytes) {
                if (!answer)
                    return;
                const QByteArray reply = replyTo(bytes);
                // Posted, so the reply arrives after the send has returned, as it would from a
                // network. With the plug-in as context, replies still pending are dropped when the
                // plug-in is deleted.
                QMetaObject::invokeMethod(plugin, [this, name, reply] { deliver(name, reply); }, Qt::QueuedConnection);
            });
        window = new Corvan_MainWindow(plugin);
    }
    // The destructor body runs before the members are destroyed, so the plug-in is gone before the
    // device, the factory and the settings directory it was given.
    ~Bench() { delete plugin; }

    // The qualified call runs the base class's reply handling directly, past any override in
    // RecordingPlugin. The order matters: the window sees a reply before the plug-in's handling
    // moves on.
    void deliver(const QString &name, const QByteArray &reply)
    {
        window->recvVelmarAsciiMsg(name, reply);
        plugin->TavroPlugin::recvVelmarAsciiMsg(name, reply);
    }
    // Builds the device's answer from the command text alone. It does not change the table: a
    // confirmed set is echoed, but a later get still returns the old value unless the test updates
    // the path itself.
    QByteArray replyTo(const QByteArray &bytes) const
    {
        // A command may carry a zero byte behind its JSON. The text is cut there, because the
        // parser would reject whatever follows the object.
        const int zero = bytes.indexOf('\0');
        const QJsonObject req = QJsonDocument::fromJson(zero >= 0 ? bytes.left(zero) : bytes).object();
        // The lookup is by whole key, so "get" does not match a "get_bin" request. A command with
        // none of the three keys gets an empty object.
        for (const char *cmd : { "get_bin", "get", "set" }) {
            if (!req.contains(cmd))
                continue;
            const QString path = req.value(cmd).toString();
            QJsonObject r { { "result", refused.contains(path) ? "ERROR" : "OK" }, { "cmd", cmd }, { "param", path } };
            if (QLatin1String(cmd) == QLatin1String("get_bin")) {
                r["size"] = 4;
                return QJsonDocument(r).toJson(QJsonDocument::Compact) + QByteArray("\0\1\1\1\1", 5);
            }
            // A get is answered from the table, while a set returns the value it was sent, also
            // when it is refused.
            r["value"] = QLatin1String(cmd) == QLatin1String("get") ? paths.value(path) : req.value("value");
            return QJsonDocument(r).toJson(QJsonDocument::Compact);
        }
        return "{}";
    }
    // Kept apart from the constructor so that a test can adjust the paths and attach its spies
    // first; the query starts once the device is set.
    void bind()
    {
        plugin->setDevice(&device);
    }
    // The end of the query alone is not enough: widgets inside a disabled frame ignore click(), so
    // the frame has to be enabled as well.
    bool ready() const { return window->queryFinished() && window->findChild<QWidget *>("plugin_frame")->isEnabled(); }
    // Returns null for an unknown name and also for a widget of another type. Callers that use the
    // result at once rely on the form's object names.
    template <typename T> T *w(const char *name) const { return window->findChild<T *>(QLatin1String(name)); }
    // Commands as they were handed over, in contrast to the "wire:" entries for those actually
    // sent. A command therefore shows here right after a click, without waiting. Polling requests
    // can be among them, so callers filter.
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
    void eventsApplyAllocatesOnACopy_data();
    void eventsApplyAllocatesOnACopy();
    void eventDestinationChecked();
    void telephonyEventsShown_data();
    void telephonyEventsShown();
    void telephonyInputPresets_data();
    void telephonyInputPresets();
    void changedNoteOnlyWithAnEdit();
    void qosRebootsOnlyOnOk_data();
    void qosRebootsOnlyOnOk();
    void portApplyRechecks_data();
    void portApplyRechecks();
    void deviceNameIsEscaped();
    void statusToScreen_data();
    void statusToScreen();
};

void TestCorvanWindow::initTestCase()
{
    // The plug-in's signals carry this enum, and queued connections and signal spies can handle it
    // only once it is registered under this name.
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
}

// The daisy-chain widgets appear only when the settings say passthrough is on. A missing file, an
// explicit false and a file of broken bytes all have to come out as off.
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
    // Installed around the construction alone, so the collected warnings are those of building the
    // window, and QtTest has its own output back before the checks run.
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    Bench b(poe);
    qInstallMessageHandler(previous);
    // A misnamed widget leaves its slot unbound with a warning; a slot run while the form is
    // built would have queued a command.
    QVERIFY2(g_warnings.filter("No matching signal").isEmpty(), qPrintable(g_warnings.join("\n")));
    // The narrower check before this one names the usual cause, a slot whose widget name does not
    // exist; this one admits no other warning either.
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join("\n")));
    QVERIFY(b.plugin->log.isEmpty());
    // Building the window writes the model into the settings file. This holds for the row with the
    // broken file too, which has to be usable again afterwards.
    QCOMPARE(QSettings(Corvan_MainWindow::settingsFilePath(), QSettings::IniFormat).value("Plugin/model").toString(),
        QStringLiteral("CORVAN"));
    // The window is never shown here, so isVisible() would be false for every child. isHidden()
    // tells whether a widget was hidden explicitly.
    for (const char *name : { "daisy_chain_power_label", "daisy_chain_power_ext_label", "daisy_chain_power_checkBox" })
        QCOMPARE(!b.w<QWidget>(name)->isHidden(), daisyShown);
    QCOMPARE(b.w<QTabWidget>("tabWidget")->currentIndex(), 0);
    QCOMPARE(b.w<QTabWidget>("event_config_tabWidget")->currentIndex(), 0);
    QCOMPARE(b.w<QLabel>("dev_model")->text(), QStringLiteral("CORVAN"));
    QVERIFY(b.w<QWidget>("DSP_eqs")->findChild<QWidget *>("dsp_diagram_container"));
}

// Each row names a widget, one of its properties and the expected value. "items" is no Qt property
// but a marker for the entries of a combo box. The port fields differ on purpose: six characters
// for input 1 and the USB telephony port, five for inputs 2 and 4.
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
    // For combo boxes the order of the items matters as much as their text, since the window's
    // code and these tests address them by index. The first one has to be preselected.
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
    // Forty digits exceed all the limits listed, so the text has to be cut to the row's value.
    // This works because the line edit rows all test maxLength.
    if (auto *edit = qobject_cast<QLineEdit *>(o)) {
        edit->setText(QString(40, QLatin1Char('7')));
        QCOMPARE(edit->text().size(), value.toInt());
    }
}

// The last click decides: if all four buttons shared one exclusive group, choosing input for flex
// I/O 3 would also clear the choice just made for flex I/O 4.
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

// The connection event uses one pin and so offers eight single pins; telephony needs two and
// offers four pairs. The order is fixed because the position in the list stands for the pin.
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

// Follows the replies through three phases: the query, with a single redraw at its end; normal
// operation, where status and logic outputs have signals of their own; and a second query, which
// must not add items again.
void TestCorvanWindow::dispatcherFollowUps()
{
    Bench b;
    // The spies are attached before binding, so the counts further down also prove that the query
    // itself raised none of the narrower signals.
    QSignalSpy changed(b.window, &Corvan_MainWindow::dataChanged);
    QSignalSpy logicIn(b.window, &Corvan_MainWindow::status_logic_in_changed);
    QSignalSpy amp(b.window, &Corvan_MainWindow::status_amp_fault_changed);
    QSignalSpy logicOut(b.window, &Corvan_MainWindow::status_logic_out_changed);
    b.bind();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 15000);
    // During the query no get reply redraws; the end of the query does, once.
    QCOMPARE(changed.count(), 1);
    // The third entry is not part of the form, which starts with "None" and "Digital"; it appears
    // once the device has reported data model 2.1.
    QCOMPARE(b.w<QComboBox>("in_1_mode_comboBox")->itemText(2), QStringLiteral("Telephony (mic mute)"));
    QVERIFY(!b.w<QWidget>("usb_connection_groupBox")->isHidden());
    // The table holds true at index 1 of the logic outputs, which is the LED numbered 2.
    QVERIFY(b.w<VmLED>("logic_out_2_vmled")->state());

    // After the query: the poll's paths have their own refreshes, any other path redraws.
    b.paths["/preset/logic_out"] = QJsonArray { true, false, false, false, false, false, false, false };
    // The reply is delivered by hand, as if a poll had just been answered. It refreshes the logic
    // inputs and the amplifier fault but does not redraw the whole form, which would disturb edits
    // in progress.
    b.deliver("Corvan-u", b.replyTo(R"({"get":"/status"})"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(logicIn.count(), 1);
    QCOMPARE(amp.count(), 1);
    b.deliver("Corvan-u", b.replyTo(R"({"get":"/preset/logic_out"})"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(logicOut.count(), 1);
    // No entry exists for this path, so the value is null. The redraw depends on the path, not on
    // the content.
    b.deliver("Corvan-u", b.replyTo(R"({"get":"/preset/outputs"})"));
    QCOMPARE(changed.count(), 2);
    // Replies of another device are not read.
    b.deliver("Corvan-other", b.replyTo(R"({"get":"/preset/outputs"})"));
    QCOMPARE(changed.count(), 2);

    // A second query adds the telephony item no second time.
    b.w<QPushButton>("refresh_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 15000);
    // Three items per input: the two of the form and one telephony entry, even after two queries.
    for (const char *name : { "in_1_mode_comboBox", "in_2_mode_comboBox", "in_3_mode_comboBox", "in_4_mode_comboBox" })
        QCOMPARE(b.w<QComboBox>(name)->count(), 3);
    // The second query has read the changed table, in which output 1 is on and output 2 is off.
    QVERIFY(!b.w<VmLED>("logic_out_2_vmled")->state());
    QVERIFY(b.w<VmLED>("logic_out_1_vmled")->state());
}

// The number of switch-off commands adds up from two rules. Without passthrough, one is sent if
// the device reports power on. In independent mode one is sent in any case, even when power is
// already off. Independent without passthrough and with power on therefore gives two.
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
    // The QoS value, the domain and the network mode are there to be shown. Putting them into the
    // widgets must not send them back to the device as if the user had chosen them.
    b.paths["/system/aes67/qos/audio"] = 46;
    b.paths["/system/aes67/ptp"] = QJsonObject { { "domain", 9 } };
    b.bind();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 15000);
    QStringList sent = b.sets();
    // The metering request and the polls are no settings and depend on timing, so they are taken
    // out. The match is literal, including the blank before "value".
    sent.removeAll(R"({"set":"/control/req_metering", "value":100})");
    sent.removeAll(R"({"get":"/status"})");
    sent.removeAll(R"({"get":"/preset/logic_out"})");
    QStringList offs;
    for (int i = 0; i < daisyOffs; ++i)
        offs << R"({"set":"/system/daisy_power","value":false})";
    // Whatever is left must be exactly the switch-off commands of the rules; one extra set caused
    // by filling the form makes this fail.
    QCOMPARE(sent, offs);
    QCOMPARE(b.w<QCheckBox>("daisy_chain_power_checkBox")->isChecked(), boxChecked);
    // An audio QoS of 46 belongs to the second item, "Dante".
    QCOMPARE(b.w<QComboBox>("qos_mode_comboBox")->currentIndex(), 1);
    QCOMPARE(b.w<QSpinBox>("ptp_clock_domain_spinBox")->value(), 9);
    QCOMPARE(b.w<QRadioButton>(mode == "switched" ? "control_port_switch_radioButton" : "control_port_vlan_radioButton")
                 ->isChecked(), true);
}

// Closing first switches identify off and waits for that to be confirmed. The test refuses the
// confirmation, then has an unrelated identify confirmed, and only the second press of the close
// button may end in a close request.
void TestCorvanWindow::onlyTheCloseSequenceCloses()
{
    Bench b;
    b.bind();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 15000);
    b.refused.insert("/control/identify");
    b.w<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(b.plugin->only("wire:").contains(R"({"set":"/control/identify","value":false})"), 5000);
    // Time for a wrong close to arrive, since its absence cannot be awaited.
    QTest::qWait(800);
    QCOMPARE(b.plugin->closeRequests, 0);
    // The device answers a later identify; that is no close.
    b.refused.clear();
    // If the refused close had left a pending mark behind, this confirmed identify would be
    // mistaken for its answer.
    b.w<QCheckBox>("identify_checkBox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(b.plugin->only("wire:").contains(R"({"set":"/control/identify","value":true})"), 5000);
    QTest::qWait(800);
    QCOMPARE(b.plugin->closeRequests, 0);
    b.w<QPushButton>("close_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(b.plugin->closeRequests, 1, 5000);
    // The previous step had switched identify on, so the close sequence also has to take the check
    // mark away.
    QVERIFY(!b.w<QCheckBox>("identify_checkBox")->isChecked());
}

void TestCorvanWindow::confirmedNumbersReadAsBools()
{
    Bench b;
    b.bind();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 15000);
    b.window->data().dspUsbInReply = QJsonDocument::fromJson(R"({"value":[{"mute":false},{"mute":false}]})").object();
    // No set was sent here, so the path is registered by hand as one awaiting confirmation before
    // the matching reply is delivered.
    b.window->registerSetConfirmation("/preset/dsp/usb_in/1/mute");
    // The confirmation carries the number 1, while the stored reply must hold true for channel 1
    // and leave channel 0 alone.
    b.deliver("Corvan-u", R"({"result":"OK","cmd":"set","param":"/preset/dsp/usb_in/1/mute","value":1})");
    QCOMPARE(b.window->data().dspUsbInReply, QJsonDocument::fromJson(R"({"value":[{"mute":false},{"mute":true}]})").object());
}

// "rows" counts the top level of the tree, one per transmit stream. A device without Oxlen data
// and one without streams both show an empty tree.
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
    // The device gets its Oxlen data from the product family in the TXT record; without that
    // record the pointer stays null, which is what the first row needs.
    if (oxlen)
        b.device.parseTxtRecord({ { "ProductFamily", "Oxlen-AES67" } });
    QCOMPARE(b.device.oxlenDevData() != nullptr, oxlen);
    OxlenAes67TxStream *stream = nullptr;
    if (streams > 0) {
        // The stream is set up before binding, so the device change already finds it with its two
        // channels.
        stream = b.device.oxlenDevData()->txStreams()->streamByName("Stream 1");
        stream->onNumChannels(2);
    }
    b.bind();
    OxlenAES67TxStreamTreeModel *model = b.window->findChild<OxlenAES67_Page *>()->txStreamModel();
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), rows, 5000);
    if (!stream)
        return;
    // Below a stream there is one row per channel.
    QCOMPARE(model->rowCount(model->index(0, 0)), 2);
    // The channel count changes in the record first. Showing the window matters because a hidden
    // widget gets its resize event only when it is shown, and the added size makes sure that there
    // is a real change.
    stream->onNumChannels(3);
    b.window->show();
    b.window->resize(b.window->size() + QSize(10, 10));
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(model->index(0, 0)), 3, 5000);
}

namespace {

// The four logic output ports as the event tests need them: all general purpose, and the first
// with a polarity pair, which comes back in the last command of an apply.
const char *const GeneralPorts = R"([{"mode":"general_purpose","polarity":["active_high","active_high"]},
    {"mode":"general_purpose"},{"mode":"general_purpose"},{"mode":"general_purpose"}])";

// Three entries with the trigger "none", which marks an entry as free for the next event that
// needs one.
const char *const FreeList = R"([{"data":"","trigger":"none","uri":""},{"data":"","trigger":"none","uri":""},
    {"data":"","trigger":"none","uri":""}])";

// Commands from a given position on, reduced to preset sets, so that metering and polls sent in
// between do not disturb a literal comparison. Take "from" just before the click.
QStringList presetSets(const Bench &b, int from)
{
    QStringList out;
    const QStringList all = b.sets();
    for (int i = from; i < all.size(); ++i) {
        if (all.at(i).startsWith(R"({"set":"/preset/)"))
            out << all.at(i);
    }
    return out;
}

} // namespace

// With nothing enabled, the six events are written as free entries. An entry written as "none" is
// free again for the next event, so all six land on index 0. In the third row the two connection
// events find neither their trigger nor a free entry; on-hook then frees index 0 and the remaining
// three use it, which makes four commands. This works because the search sees a copy already
// updated by the earlier steps.
void TestCorvanWindow::eventsApplyAllocatesOnACopy_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QStringList>("events");
    const QString free = R"({"set":"/preset/events/%1","value":{"data":"","trigger":"none","uri":""}})";
    QTest::newRow("nothing enabled: six free entries") << FreeList << false
                                                       << QStringList { free.arg(0), free.arg(0), free.arg(0),
                                                              free.arg(0), free.arg(0), free.arg(0) };
    QTest::newRow("refused: store unchanged") << FreeList << true
                                              << QStringList { free.arg(0), free.arg(0), free.arg(0), free.arg(0),
                                                     free.arg(0), free.arg(0) };
    // Connect and disconnect find neither their trigger nor a free entry; on-hook frees its own.
    QTest::newRow("no free entry: skipped, nothing at -1") << R"([{"trigger":"phone_on_hook","uri":"udp://192.0.2.3:9","data":"x"}])"
        << false << QStringList { free.arg(0), free.arg(0), free.arg(0), free.arg(0) };
    QTest::newRow("empty list: nothing sent") << "[]" << false << QStringList();
}

void TestCorvanWindow::eventsApplyAllocatesOnACopy()
{
    QFETCH(QString, list);
    QFETCH(bool, refused);
    QFETCH(QStringList, events);
    Bench b;
    b.paths["/preset/events"] = QJsonDocument::fromJson(list.toUtf8()).array();
    b.paths["/preset/logic_out_port"] = QJsonDocument::fromJson(GeneralPorts).array();
    b.bind();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 15000);
    // The refusals start after the query, so the list was read normally and only the writes fail.
    if (refused) {
        for (int i = 0; i < 3; ++i)
            b.refused.insert(QString("/preset/events/%1").arg(i));
    }
    // A copy of the stored reply for comparison: the apply works on a list of its own, and the
    // store may change only through a confirmation.
    const QJsonObject stored = b.window->data().eventsReply;
    const int from = b.sets().size();
    // Without an edit the button is disabled, and click() on a disabled button does nothing.
    b.w<QPushButton>("usb_events_apply_pushButton")->setEnabled(true);
    b.w<QPushButton>("usb_events_apply_pushButton")->click();
    // The port modes go first, then the events, and last the whole first port with its polarity.
    // The blank before "value" in the mode commands is part of the expected text.
    QStringList expected { R"({"set":"/preset/logic_out_port/0/mode", "value":"general_purpose"})",
        R"({"set":"/preset/logic_out_port/1/mode", "value":"general_purpose"})",
        R"({"set":"/preset/logic_out_port/2/mode", "value":"general_purpose"})",
        R"({"set":"/preset/logic_out_port/3/mode", "value":"general_purpose"})" };
    expected << events
             << R"({"set":"/preset/logic_out_port/0","value":{"mode":"general_purpose","polarity":["active_high","active_high"]}})";
    // Compared directly after the click, because the commands are recorded when they are handed
    // over. The complete order has to match.
    QCOMPARE(presetSets(b, from), expected);
    QVERIFY(!b.w<QPushButton>("usb_events_apply_pushButton")->isEnabled());
    // The store is checked once the last command has gone out, by which time the event writes
    // ahead of it were sent too.
    QTRY_VERIFY_WITH_TIMEOUT(b.plugin->only("wire:").contains(expected.last()), 10000);
    if (refused)
        QCOMPARE(b.window->data().eventsReply, stored);
    for (const QString &line : b.plugin->log)
        QVERIFY2(!line.contains("/preset/events/-1"), qPrintable(line));
}

// The remote telephony form from the stored entries: UDP only where the scheme holds "udp"
// (a missing off-hook entry reads as empty, so TCP), binary wherever it holds a "b".
void TestCorvanWindow::telephonyEventsShown_data()
{
    // In the first row off-hook is missing, yet the remote form is still shown because the mute
    // entry has an address. The protocol, the format and the shown address come from off-hook
    // alone and so fall back to TCP, text and empty.
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QByteArray>("offHook");
    QTest::addColumn<QString>("address");
    QTest::newRow("off-hook entry missing: TCP")
        << R"([{"trigger":"privacy_mute","uri":"udp://192.0.2.3:9","data":"m"}])" << true << false << QByteArray()
        << QString();
    // "udpb" holds both "udp" and a "b", so it reads as UDP with binary data, and the stored
    // Base64 text has to appear as the two bytes 1 and 2.
    QTest::newRow("b inside the scheme: binary")
        << R"([{"trigger":"phone_off_hook","uri":"udpb://192.0.2.3:9","data":"AQI="},)"
           R"({"trigger":"privacy_mute","uri":"udp://192.0.2.3:9","data":"m"}])"
        << false << true << QByteArray("\x01\x02") << QString("192.0.2.3");
    // "sctp" holds no "udp", and everything without it is shown as TCP. It has no "b" either, so
    // the data stays plain text.
    QTest::newRow("neither udp nor tcp: TCP")
        << R"([{"trigger":"phone_off_hook","uri":"sctp://192.0.2.3:9","data":"up"},)"
           R"({"trigger":"privacy_mute","uri":"udp://192.0.2.3:9","data":"m"}])"
        << true << false << QByteArray("up") << QString("192.0.2.3");
}

void TestCorvanWindow::telephonyEventsShown()
{
    QFETCH(QString, list);
    QFETCH(bool, tcp);
    QFETCH(bool, binary);
    QFETCH(QByteArray, offHook);
    QFETCH(QString, address);
    Bench b;
    b.paths["/preset/events"] = QJsonDocument::fromJson(list.toUtf8()).array();
    b.paths["/preset/logic_out_port"] = QJsonDocument::fromJson(GeneralPorts).array();
    b.bind();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 15000);
    // No click is needed for this: a stored telephony trigger alone enables the group, and its
    // network address selects the remote form.
    QVERIFY(b.w<QCheckBox>("usb_telephony_event_en_checkBox")->isChecked());
    QVERIFY(b.w<QRadioButton>("usb_telephony_remote_radioButton")->isChecked());
    QCOMPARE(b.w<QRadioButton>("usb_telephony_event_tcp_radioButton")->isChecked(), tcp);
    QCOMPARE(b.w<QRadioButton>("usb_telephony_event_udp_radioButton")->isChecked(), !tcp);
    auto *editor = b.w<VmCmdStr>("usb_phone_hook_off_event_msg_vmcmdstr");
    QCOMPARE(editor->getBinary(), binary);
    QCOMPARE(editor->getBytes(), offHook);
    QCOMPARE(b.w<QLineEdit>("usb_telephony_event_ip_lineEdit")->text(), address);
}

// A remote group goes out only with an address and a port the device can use.
void TestCorvanWindow::eventDestinationChecked()
{
    // The same apply runs twice, first with an empty port and then with a valid one, to show that
    // a refused destination holds back the complete set of commands and not just the event
    // concerned.
    Bench b;
    b.paths["/preset/events"] = QJsonDocument::fromJson(FreeList).array();
    b.paths["/preset/logic_out_port"] = QJsonDocument::fromJson(GeneralPorts).array();
    b.bind();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 15000);
    b.w<QCheckBox>("usb_connection_event_en_checkBox")->click();
    b.w<QRadioButton>("usb_connection_remote_radioButton")->setChecked(true);
    b.w<QRadioButton>("usb_connection_event_tcp_radioButton")->setChecked(true);
    b.w<QLineEdit>("usb_connection_event_ip_lineEdit")->setText("192.0.2.7");
    b.w<QLineEdit>("usb_connection_event_port_lineEdit")->setText("");
    // The false marks the data as text, so "up" is later sent as it stands.
    b.w<VmCmdStr>("usb_connect_event_msg_vmcmdstr")->onSetData({ false, "up" });
    // Created before the click, since a message box is modal and would hold up the test unless
    // something answers it.
    BoxAnswerer boxes;
    int from = b.sets().size();
    b.w<QPushButton>("usb_events_apply_pushButton")->click();
    QCOMPARE(boxes.texts(), QStringList { "Invalid IP and/or port address" });
    // Not even the port modes, which normally go first, may be sent, so the check has to happen
    // before the first command.
    QVERIFY(presetSets(b, from).isEmpty());
    b.w<QLineEdit>("usb_connection_event_port_lineEdit")->setText("7000");
    // Taken again, so that the second comparison starts at the second click.
    from = b.sets().size();
    b.w<QPushButton>("usb_events_apply_pushButton")->click();
    const QStringList sent = presetSets(b, from);
    // The first event takes entry 0, and the second then finds entry 1 free. An empty message does
    // not suppress the disconnect event; it is sent with empty data.
    QVERIFY(sent.contains(R"({"set":"/preset/events/0","value":{"data":"up","trigger":"usb_connect","uri":"tcp://192.0.2.7:7000"}})"));
    QVERIFY(sent.contains(R"({"set":"/preset/events/1","value":{"data":"","trigger":"usb_disconnect","uri":"tcp://192.0.2.7:7000"}})"));
    // Confirmed: shown again, TCP and the address come back.
    QTRY_VERIFY_WITH_TIMEOUT(b.window->data().eventsReply.value("value").toArray().at(0).toObject().value("trigger")
            == QJsonValue("usb_connect"), 10000);
    // Makes the window fill the form from the stored replies again, so the checks below test
    // reading back the address, the port and the protocol from the URI.
    emit b.window->dataChanged();
    QVERIFY(b.w<QRadioButton>("usb_connection_remote_radioButton")->isChecked());
    QVERIFY(b.w<QRadioButton>("usb_connection_event_tcp_radioButton")->isChecked());
    QCOMPARE(b.w<QLineEdit>("usb_connection_event_ip_lineEdit")->text(), QString("192.0.2.7"));
    QCOMPARE(b.w<QLineEdit>("usb_connection_event_port_lineEdit")->text(), QString("7000"));
    QCOMPARE(b.w<VmCmdStr>("usb_connect_event_msg_vmcmdstr")->getBytes(), QByteArray("up"));
}

// "rise" is the mute value expected on the rising edge: 1 for Active High, 0 for Active Low. The
// falling edge sends the opposite, 1 - rise.
void TestCorvanWindow::telephonyInputPresets_data()
{
    QTest::addColumn<int>("polarity");
    QTest::addColumn<int>("rise");
    QTest::newRow("Active High") << 0 << 1;
    QTest::newRow("Active Low") << 1 << 0;
}

void TestCorvanWindow::telephonyInputPresets()
{
    QFETCH(int, polarity);
    QFETCH(int, rise);
    Bench b;
    const QJsonObject none { { "mode", "none" } };
    b.paths["/preset/logic_in"] = QJsonArray { none, none, none, none };
    b.bind();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 15000);
    b.w<QComboBox>("in_3_polarity_comboBox")->setCurrentIndex(polarity);
    // Index 2 is the telephony item that the query added, so this has to wait for ready().
    // Choosing it fills in the local address, the port and the trigger "Both".
    b.w<QComboBox>("in_3_mode_comboBox")->setCurrentIndex(2);
    QCOMPARE(b.w<QLineEdit>("in_3_IP_lineEdit")->text(), QString("127.0.0.1"));
    QCOMPARE(b.w<QLineEdit>("in_3_port_lineEdit")->text(), QString("49494"));
    QCOMPARE(b.w<QComboBox>("in_3_digital_comboBox")->currentIndex(), 2);
    const int from = b.sets().size();
    b.w<QPushButton>("in_3_apply_settings_pushButton")->click();
    // The command is a JSON text inside a JSON string, so its quotation marks appear escaped in
    // what is sent. The raw string holds those backslashes literally.
    const QString cmd = R"({\"set\":\"/control/hid/phone_mute\", \"value\":%1})";
    // The first placeholder is the falling edge, because the keys are sorted and "on_fall" comes
    // before "on_rise". For Active High it gets 0 and the rising edge gets 1.
    const QString expected = QString(R"({"set":"/preset/logic_in/2","value":{"ip":"127.0.0.1","mode":"telephony_phone_mute",)"
                                     R"("on_fall":{"action":"local_cmd","data":"%1"},"on_rise":{"action":"local_cmd","data":"%2"},"port":49494}})")
                                 .arg(cmd.arg(1 - rise), cmd.arg(rise));
    QCOMPARE(presetSets(b, from), QStringList { expected });
    // Confirmed and shown again: telephony with its polarity.
    QTRY_VERIFY_WITH_TIMEOUT(b.window->data().logicInReply.value("value").toArray().at(2).toObject().value("mode")
            == QJsonValue("telephony_phone_mute"), 10000);
    // The mode is changed away first; otherwise the check after the redraw would pass even if
    // nothing were read from the store.
    b.w<QComboBox>("in_3_mode_comboBox")->setCurrentIndex(0);
    emit b.window->dataChanged();
    QCOMPARE(b.w<QComboBox>("in_3_mode_comboBox")->currentIndex(), 2);
    QCOMPARE(b.w<QComboBox>("in_3_polarity_comboBox")->currentIndex(), polarity);
    // The change of mode counted as an edit, and showing the stored values again has to take it
    // back.
    QVERIFY(!b.w<QPushButton>("in_3_apply_settings_pushButton")->isEnabled());
}

// The note belongs to an input whose edit has not been applied yet. It has to stay away while the
// query fills the form, appear for the edited input alone and vanish on apply.
void TestCorvanWindow::changedNoteOnlyWithAnEdit()
{
    Bench b;
    const QJsonObject none { { "mode", "none" } };
    b.paths["/preset/logic_in"] = QJsonArray { none, none, none, none };
    b.bind();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 15000);
    auto note = [&](int n) { return b.w<QLabel>(qPrintable(QString("input_%1_changed_label").arg(n))); };
    for (int n = 1; n <= 4; ++n) {
        QVERIFY(note(n));
        QVERIFY2(note(n)->isHidden(), qPrintable(QString("input %1 reads changed unedited").arg(n)));
    }
    // A different polarity is an edit even while the mode is "None"; it enables the apply button
    // and shows the note.
    b.w<QComboBox>("in_1_polarity_comboBox")->setCurrentIndex(1);
    QVERIFY(b.w<QPushButton>("in_1_apply_settings_pushButton")->isEnabled());
    QVERIFY(!note(1)->isHidden());
    QVERIFY(note(2)->isHidden());
    // The frame greyed around the page does not hide the note of an edit still to send.
    b.w<QWidget>("plugin_frame")->setEnabled(false);
    QVERIFY(!note(1)->isHidden());
    b.w<QWidget>("plugin_frame")->setEnabled(true);
    b.w<QPushButton>("in_1_apply_settings_pushButton")->click();
    // No event loop has run since the click, so the button and the note react to the sending
    // itself and not to the device's confirmation.
    QVERIFY(!b.w<QPushButton>("in_1_apply_settings_pushButton")->isEnabled());
    QVERIFY(note(1)->isHidden());
}

void TestCorvanWindow::qosRebootsOnlyOnOk_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("confirmed: reboot and close") << false;
    QTest::newRow("refused: nothing") << true;
}

// A new QoS mode takes effect through a reboot, after which the window closes. Both depend on the
// device's OK: a refused set must lead to neither, or the device would restart with its old
// settings.
void TestCorvanWindow::qosRebootsOnlyOnOk()
{
    QFETCH(bool, refused);
    Bench b;
    b.paths["/system/aes67/qos/audio"] = 34;
    b.bind();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 15000);
    if (refused)
        b.refused.insert("/system/aes67/qos");
    BoxAnswerer boxes;
    // The device reported 34, so selecting the second item is a real change and raises the signal;
    // choosing the same index again would not.
    b.w<QComboBox>("qos_mode_comboBox")->setCurrentIndex(1);
    QCOMPARE(boxes.titles(), QStringList { "Configuration Warning" });
    // The second item stands for the pair 46 for audio and 56 for PTP, sent in one command.
    QTRY_VERIFY_WITH_TIMEOUT(
        b.plugin->only("wire:").contains(R"({"set":"/system/aes67/qos","value":{"audio":46,"ptp":56}})"), 10000);
    // Leaves time for the confirmation and the reboot that follows it; in the refused row it is
    // the time in which none may appear.
    QTest::qWait(1200);
    QCOMPARE(b.plugin->only("wire:").contains(R"({"set":"/control/reboot", "value":true})"), !refused);
    if (!refused)
        QTRY_COMPARE_WITH_TIMEOUT(b.plugin->closeRequests, 1, 10000);
    else
        QCOMPARE(b.plugin->closeRequests, 0);
}

void TestCorvanWindow::portApplyRechecks_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("sent");
    QTest::newRow("five parts") << "300.1.1.1.7" << false;
    QTest::newRow("letters") << "1.a.b.c" << false;
    QTest::newRow("good") << "192.0.2.50" << true;
}

// The address is checked twice: once when editing ends, which decides whether the button is
// enabled, and again in the apply slot itself. The slot is also reached directly here, so the
// second check has to hold without the first.
void TestCorvanWindow::portApplyRechecks()
{
    QFETCH(QString, address);
    QFETCH(bool, sent);
    Bench b;
    b.bind();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 15000);
    b.w<QCheckBox>("audio_ip_apply_static_checkBox")->click();
    b.w<QLineEdit>("audio_ip_address_lineEdit")->setText(address);
    b.w<QLineEdit>("audio_ip_netmask_lineEdit")->setText("255.255.255.0");
    b.w<QLineEdit>("audio_ip_gateway_lineEdit")->setText("192.0.2.1");
    BoxAnswerer boxes;
    // setText() does not emit editingFinished(), which normally comes from the Enter key or a loss
    // of focus, so it is raised by hand.
    emit b.w<QLineEdit>("audio_ip_address_lineEdit")->editingFinished();
    QCOMPARE(b.w<QPushButton>("audio_apply_ip_pushButton")->isEnabled(), sent);
    QCOMPARE(boxes.texts().contains("Invalid IP address"), !sent);
    // A good address leads to a question before anything is sent, and the answer has to be set in
    // advance.
    if (sent)
        boxes.answers = { QMessageBox::Yes };
    const int from = b.sets().size();
    // Called by name, because click() on a button that the first check disabled would not reach
    // the slot.
    b.window->metaObject()->invokeMethod(b.window, "on_audio_apply_ip_pushButton_clicked");
    const QStringList after = b.sets().mid(from);
    QCOMPARE(after.filter("aes67_network").size(), sent ? 1 : 0);
    if (sent)
        QCOMPARE(after.filter("aes67_network").first(),
            QString(R"({"set":"/system/aes67_network","value":{"ip_mode":"static","static_gateway":"192.0.2.1","static_ip":"192.0.2.50","static_netmask":"255.255.255.0"}})"));
}

// The name holds a quotation mark and a backslash, which would break a command put together by
// plain text insertion. Parsing the sent command has to give back exactly the name typed.
void TestCorvanWindow::deviceNameIsEscaped()
{
    Bench b;
    b.bind();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 15000);
    b.w<QLineEdit>("device_name_lineEdit")->setText(R"(a"b\c)");
    QVERIFY(b.w<QPushButton>("device_name_apply_pushButton")->isEnabled());
    const int from = b.sets().size();
    b.w<QPushButton>("device_name_apply_pushButton")->click();
    const QStringList sent = b.sets().mid(from).filter("device_name");
    QCOMPARE(sent.size(), 1);
    QJsonParseError e;
    const QJsonObject o = QJsonDocument::fromJson(sent.first().toLatin1(), &e).object();
    QCOMPARE(e.error, QJsonParseError::NoError);
    QCOMPARE(o.value("value").toString(), QString(R"(a"b\c)"));
    // The field is emptied on apply, and with it the button is disabled, so the same name cannot
    // be sent twice by accident.
    QVERIFY(b.w<QLineEdit>("device_name_lineEdit")->text().isEmpty());
    QVERIFY(!b.w<QPushButton>("device_name_apply_pushButton")->isEnabled());
    // A blank is refused with its box and the field emptied.
    BoxAnswerer boxes;
    b.w<QLineEdit>("device_name_lineEdit")->setText("a b");
    // The test for blanks runs when editing ends, which setText() does not trigger.
    emit b.w<QLineEdit>("device_name_lineEdit")->editingFinished();
    QCOMPARE(boxes.texts(), QStringList { "Device names cannot contain spaces" });
    QVERIFY(b.w<QLineEdit>("device_name_lineEdit")->text().isEmpty());
    QVERIFY(!b.w<QPushButton>("device_name_apply_pushButton")->isEnabled());
}

// "host" holds the expected gain and mute as text; an empty list means that the signal must not
// come at all, as at data model 2.0. Any power text other than the two PoE kinds is shown as
// "Aux", and the poePlus signal is false for plain "PoE" only. The USB LED needs the exact text
// "connected": the capital letter in the last row leaves it off.
void TestCorvanWindow::statusToScreen_data()
{
    QTest::addColumn<QString>("dataModel");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("power");
    QTest::addColumn<bool>("poePlus");
    QTest::addColumn<bool>("usb");
    QTest::addColumn<QStringList>("host");
    QTest::newRow("PoE, gain and mute") << "corvan_data_model_2.1.json"
        << R"({"power":"PoE","usb_state":"connected","usb":{"outputs":[{"gain":-12.5,"mute":true}]}})" << "PoE"
        << false << true << QStringList { "-12.5", "true" };
    QTest::newRow("no usb object") << "corvan_data_model_2.1.json" << R"({"power":"PoE+"})" << "PoE+" << true << false
                                   << QStringList { "0", "false" };
    QTest::newRow("other power at 2.0: no host signal") << "corvan_data_model_2.0.json"
        << R"({"power":"mains","usb_state":"Connected","usb":{"outputs":[{"gain":3}]}})" << "Aux" << true << false
        << QStringList();
}

void TestCorvanWindow::statusToScreen()
{
    QFETCH(QString, dataModel);
    QFETCH(QString, status);
    QFETCH(QString, power);
    QFETCH(bool, poePlus);
    QFETCH(bool, usb);
    QFETCH(QStringList, host);
    Bench b(QVariant(), dataModel);
    b.paths["/status"] = QJsonDocument::fromJson(status.toUtf8()).object();
    // The status is read during the query, so the spies have to be in place before bind().
    QSignalSpy poe(b.window, &Corvan_MainWindow::poePlus);
    QSignalSpy hostSpy(b.window, &Corvan_MainWindow::usb_host_status_changed);
    b.bind();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 15000);
    QCOMPARE(b.w<QLineEdit>("power_source_lineEdit")->text(), power);
    QVERIFY(!poe.isEmpty());
    // The signal may come more than once; the last one is what the window's state rests on.
    QCOMPARE(poe.last().at(0).toBool(), poePlus);
    QCOMPARE(b.w<VmLED>("usb_connected_vmled")->state(), usb);
    if (host.isEmpty()) {
        QVERIFY(hostSpy.isEmpty());
    } else {
        QVERIFY(!hostSpy.isEmpty());
        // Both arguments are compared as text, so a gain of -12.5 and a set mute read "-12.5" and
        // "true". Without a usb object the defaults 0 and false are sent.
        QCOMPARE((QStringList { hostSpy.last().at(0).toString(), hostSpy.last().at(1).toString() }), host);
    }
}

QTEST_MAIN(TestCorvanWindow)
#include "tst_corvan_window.moc"
