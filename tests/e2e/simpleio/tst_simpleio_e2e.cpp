/*
 * Drives the real main window against simulated Dante devices and checks both ends: what the
 * widgets show and which UDP commands the simulator logged. The usual step notes the current
 * length of a device's command log, acts on a widget or the plug-in, then polls the log for what
 * came after that mark. Faults are switched on and off through the simulator's control channel,
 * and message boxes and dialogs are answered through the replaceable ShellPrompts hooks. One
 * window serves the whole run, and device state carries over between steps and tests, so their
 * order matters.
 */
#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>
#include <MainWindow.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroPluginFactory.h>
#include <TavroThreads.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "BoxAnswerer.h"
#include "E2eHost.h"
#include "SimProcess.h"
#include "VmLED.h"

#include <memory>

namespace {

// Compared in full with the box text, so the two spaces after "Warning:" count.
const QString timeoutText
    = QStringLiteral("Warning:  Communications with the device have timed out.");

} // namespace

// QtTest runs the private slots in the order they are declared, and a _data slot supplies the rows
// for the slot of the same name. Helpers stay outside the slots section so that they are not run
// as tests.
class TestSimpleIoEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Has to stay ahead of volumeNotANumberKeepsTheSlider: this test expects OUT 1 at -30 in the
    // first query reply, while that one leaves the same devices at -33.
    void eachAdapter_data();
    void eachAdapter();
    void volumeNotANumberKeepsTheSlider_data();
    void volumeNotANumberKeepsTheSlider();
    void oldFirmwareHidesMetering();
    void aboutListsAll();

private:
    // Rereads the log on each call and returns the device's commands in log order, with the
    // trailing "\r" kept. The periodic polls are left out because they arrive at unpredictable
    // moments and would upset exact comparisons. Positions taken with and without withPolls do not
    // match, so use the same setting for a mark and the list it is applied to.
    QStringList received(const QString &device, bool withPolls = false) const
    {
        static const QStringList polls { "GETAUDIOLEVEL\r", "VERSION\r", "GETLOCKP\r" };
        QStringList out;
        for (const QJsonObject &e : simEvents(m_deviceLog, "udp_command")) {
            const QString data = e.value("data").toString();
            if (e.value("device").toString() == device && (withPolls || !polls.contains(data)))
                out << data;
        }
        return out;
    }
    // Asks the window each time instead of keeping the pointer, since the open plug-in changes
    // from test to test and is null once closed.
    TavroPlugin *plugin() const { return m_window->openPlugin(); }
    // Finds a child of the open plug-in's window by object name and type. A wrong type counts as
    // not found, just like a wrong name, and gives the warning and null.
    template <typename T> T *widget(const QString &name) const
    {
        QWidget *w = plugin() ? plugin()->mainWindow() : nullptr;
        T *found = w ? w->findChild<T *>(name) : nullptr;
        if (!found)
            qWarning("no widget %s", qPrintable(name));
        return found;
    }
    // Matching the device name as well keeps a plug-in still open for another device from passing
    // as the new one. Returns false when the window has not come up within 10 seconds.
    bool open(const QString &name)
    {
        m_window->handleDevTreeItemDblClick(name);
        return QTest::qWaitFor(
            [&] { return plugin() && plugin()->deviceName() == name && plugin()->mainWindow(); },
            10000);
    }
    // Sets how the simulator misbehaves for one device; the mode "none" ends it. The words narrow
    // the fault to certain commands or reply fields, and with an empty list the key is left out of
    // the request altogether.
    bool fault(const QString &device, const QString &mode, const QStringList &words = {})
    {
        QJsonObject op { { "op", "fault" }, { "device", device }, { "mode", mode } };
        if (!words.isEmpty())
            op.insert("words", QJsonArray::fromStringList(words));
        return simOk(m_deviceControl, op);
    }
    void closeWindow(const QString &device);

    // Declared before m_window, so the directory is destroyed after the window even if
    // cleanupTestCase has not released it.
    QTemporaryDir m_home;
    QString m_deviceLog;
    QString m_deviceControl;
    std::unique_ptr<MainWindow> m_window;
};

// Skipping or failing here keeps QtTest from running the test slots, so they can rely on the
// window and on the discovered devices.
void TestSimpleIoEndToEnd::initTestCase()
{
    const E2eHost host;
    if (!host.inTestNetwork())
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    m_deviceLog = host.deviceLog;
    m_deviceControl = host.deviceControl;
    QVERIFY(m_home.isValid());
    host.prepare(m_home.path());
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    DanteDevices *devices = m_window->threads()->getDanteModule()->getDanteDevices();
    // Discovery fills in a device piece by piece, so being found by name is not enough: the
    // versions must be non-zero and the model non-empty too. The device is looked up anew on each
    // poll because it is null until discovered. The 30 seconds apply per device.
    for (const char *name : { "Cal-1", "Cal-2", "Ruv-1", "Yp-1", "Tp-1" })
        QTRY_VERIFY_WITH_TIMEOUT(devices->findByName(name)
                && devices->findByName(name)->mcuVersion() != 0
                && !devices->findByName(name)->model().isEmpty()
                && devices->findByName(name)->firmwareVersion() != 0,
            30000);
}

void TestSimpleIoEndToEnd::cleanupTestCase()
{
    // The window goes while the last runBox replacement from closeWindow is still installed; the
    // defaults come back after that. After a skipped initTestCase the pointer is null, which
    // reset() accepts.
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

// The close button takes identify off ("ID 0" leaves) and the host closes the plug-in.
void TestSimpleIoEndToEnd::closeWindow(const QString &device)
{
    const int from = received(device).size();
    // Answers a message box with Close without showing it, as nobody is there to click. It stays
    // installed after this function returns.
    ShellPrompts::runBox = [](QMessageBox &) { return int(QMessageBox::Close); };
    widget<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!plugin() || plugin()->deviceName() != device, 10000);
    // The window goes a while after the command left, not after the device logged it.
    QTRY_VERIFY_WITH_TIMEOUT(received(device).mid(from).contains("ID 0\r"), 5000);
}

// One row per model: what its query reply shows, its own control's command, and the elements
// and bulk send of its preset files.
void TestSimpleIoEndToEnd::eachAdapter_data()
{
    // eachAdapter fetches these columns by name, through QFETCH and QTEST, so a renamed column
    // must be renamed there too. The values of a row are matched to the columns by position.
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("pluginName");
    QTest::addColumn<QString>("productId");
    QTest::addColumn<QString>("windowClass");
    QTest::addColumn<QStringList>("checked"); // checked after the query
    QTest::addColumn<QStringList>("unchecked");
    QTest::addColumn<QString>("comboIndexes"); // "in_1_comboBox=1 ..."
    QTest::addColumn<QString>("control"); // "name" clicks, "name=n" picks combo index n
    // The control must start in another state than the one it is put into, because a combo box set
    // to its current index signals no change and sends nothing. Caldor's in_2_comboBox, for
    // example, shows index 3 after the query and is then set to 2, giving "IG 2 25.0".
    QTest::addColumn<QString>("command");
    // Elements are file tags in file order, with inputs first and then outputs. The bulk send
    // follows another order, in which the outputs come between the inputs: for Caldor the file
    // starts IG1 PP1 IG2 PP2, the send IG 1, PP 1, OM 1, OV 1.
    QTest::addColumn<QString>("elements");
    QTest::addColumn<QStringList>("sendAll");

    QTest::newRow("Caldor") << "Cal-1"
                            << "Caldor"
                            << "Caldor_Plugin"
                            << "11"
                            << "Caldor_MainWindow"
                            << QStringList { "in_1_phantom_checkBox", "in_3_phantom_checkBox",
                                   "out_1_mute_checkBox" }
                            << QStringList { "identify_checkBox", "in_2_phantom_checkBox",
                                   "out_2_mute_checkBox" }
                            << "in_1_comboBox=1 in_2_comboBox=3 in_3_comboBox=0 in_4_comboBox=2"
                            << "in_2_comboBox=2"
                            << "IG 2 25.0\r"
                            << "IG1 PP1 IG2 PP2 IG3 PP3 IG4 PP4 OV1 OM1 OV2 OM2"
                            << QStringList { "IG 1", "PP 1", "OM 1", "OV 1", "IG 2", "PP 2", "OM 2",
                                   "OV 2", "IG 3", "PP 3", "IG 4", "PP 4" };
    QTest::newRow("Ruvek") << "Ruv-1"
                           << "Ruvek"
                           << "Ruvek_Plugin"
                           << "13"
                           << "Ruvek_MainWindow"
                           << QStringList { "in_2_phantom_checkBox", "in_3_sel_a_radioButton",
                                  "in_4_sel_ab_radioButton" }
                           << QStringList { "in_1_phantom_checkBox", "in_3_sel_b_radioButton" }
                           << "in_1_comboBox=2 in_2_comboBox=0"
                           << "in_3_sel_b_radioButton"
                           << "IS 3 B\r"
                           << "IG1 PP1 IG2 PP2 IS3 IS4 OV1 OM1 OV2 OM2"
                           << QStringList { "IG 1", "PP 1", "OM 1", "OV 1", "IG 2", "PP 2", "OM 2",
                                  "OV 2", "IS 3", "IS 4" };
    // The plug-in name keeps the "+", but a C++ class name cannot contain one, hence Yarvel_Plus
    // in the window class.
    QTest::newRow("Yarvel+") << "Yp-1"
                             << "Yarvel+"
                             << "Yarvel+_Plugin"
                             << "21"
                             << "Yarvel_Plus_MainWindow"
                             << QStringList { "in_1_phantom_checkBox", "ch3_pro_radioButton",
                                    "ch4_consumer_radioButton" }
                             << QStringList { "ch3_consumer_radioButton", "ch4_pro_radioButton" }
                             << "in_1_comboBox=0 in_2_comboBox=0"
                             << "ch4_pro_radioButton"
                             << "IP 4 1\r"
                             << "IG1 PP1 IG2 PP2 IP3 IP4 OV1 OM1 OV2 OM2"
                             << QStringList { "IG 1", "PP 1", "OM 1", "OV 1", "IG 2", "PP 2",
                                    "OM 2", "OV 2", "IP 3", "IP 4" };
    QTest::newRow("Tamsel+") << "Tp-1"
                             << "Tamsel+"
                             << "Tamsel+_Plugin"
                             << "15"
                             << "Tamsel_Plus_MainWindow"
                             << QStringList { "in_1_pad_checkBox", "in_2_phantom_checkBox" }
                             << QStringList { "in_1_phantom_checkBox", "in_2_pad_checkBox" }
                             << "in_1_comboBox=1 in_2_comboBox=3"
                             << "in_2_pad_checkBox"
                             << "IP 2 1\r"
                             << "IG1 IP1 PP1 IG2 IP2 PP2 OV1 OM1 OV2 OM2"
                             << QStringList { "IG 1", "IP 1", "PP 1", "OM 1", "OV 1", "IG 2",
                                    "IP 2", "PP 2", "OM 2", "OV 2" };
}

void TestSimpleIoEndToEnd::eachAdapter()
{
    QFETCH(QString, device);
    QFETCH(QString, model);

    // Opened from the tree: the query, and nothing sent back while its reply is shown.
    QTRY_VERIFY_WITH_TIMEOUT(treeRows(m_window.get()).contains(device), 10000);
    // Marked before opening, so that the QUERY sent by the opening itself is part of the
    // comparison further down.
    const int opened = received(device).size();
    QVERIFY(open(device));
    QTEST(plugin()->factory()->pluginName(), "pluginName");
    QTEST(plugin()->factory()->productId(), "productId");
    QTEST(QString::fromLatin1(plugin()->mainWindow()->metaObject()->className()), "windowClass");
    QCOMPARE(plugin()->factory()->presetCount(), 10);
    QTRY_VERIFY_WITH_TIMEOUT(widget<QWidget>("plugin_frame")->isEnabled(), 20000);
    QCOMPARE(widget<QLabel>("dev_model")->text(), model);
    QCOMPARE(widget<QLabel>("dev_name")->text(), device);
    QTRY_COMPARE_WITH_TIMEOUT(widget<QSlider>("out_1_db_horizontalSlider")->value(), -30, 5000);
    QCOMPARE(widget<QLineEdit>("out_1_db_lineEdit")->text(), QStringLiteral("-30 dB"));
    QFETCH(QStringList, checked);
    for (const QString &name : checked)
        QVERIFY2(widget<QAbstractButton>(name)->isChecked(), qPrintable(name));
    QFETCH(QStringList, unchecked);
    for (const QString &name : unchecked)
        QVERIFY2(!widget<QAbstractButton>(name)->isChecked(), qPrintable(name));
    QFETCH(QString, comboIndexes);
    // "in_1_comboBox=1" splits into the widget name and the expected index 1.
    for (const QString &pair : comboIndexes.split(' ')) {
        const QStringList kv = pair.split('=');
        QCOMPARE(widget<QComboBox>(kv.at(0))->currentIndex(), kv.at(1).toInt());
    }
    // Dante channel names and the subscription of OUT 1 from the device record.
    QTRY_VERIFY_WITH_TIMEOUT(!widget<QLineEdit>("in_1_name_lineEdit")->text().isEmpty(), 10000);
    if (device == "Cal-1") {
        QTRY_COMPARE_WITH_TIMEOUT(
            widget<QLineEdit>("out_1_lineEdit")->text(), QStringLiteral("Desk-2@Out 1"), 10000);
        QCOMPARE(widget<QLineEdit>("in_4_name_lineEdit")->text(), QStringLiteral("Mic D"));
        QCOMPARE(widget<QLineEdit>("out_2_name_lineEdit")->text(), QStringLiteral("Line R"));
        QVERIFY(widget<QWidget>("lockp_checkBox")->isVisible());
        QVERIFY(widget<QWidget>("danteLock_image")->isVisible());
    }
    QCOMPARE(widget<QLineEdit>("out_2_lineEdit")->text(), QStringLiteral("None"));
    // Nothing signals that no more commands will come, so a late one gets half a second to reach
    // the log. Without the wait, a slider that echoed the shown volume from its timer would go
    // unnoticed.
    QTest::qWait(500);
    QCOMPARE(received(device).mid(opened), QStringList { "QUERY\r" });
    QVERIFY(!plugin()->settingsChanged());

    // The model's own control.
    int from = received(device).size();
    QFETCH(QString, control);
    if (control.contains('=')) {
        const QStringList kv = control.split('=');
        widget<QComboBox>(kv.at(0))->setCurrentIndex(kv.at(1).toInt());
    } else {
        widget<QAbstractButton>(control)->click();
    }
    QFETCH(QString, command);
    QTRY_VERIFY_WITH_TIMEOUT(received(device).mid(from).contains(command), 5000);
    QCOMPARE(received(device).mid(from), QStringList { command });
    QVERIFY(plugin()->settingsChanged());

    // A drag of OUT 1 to -20: one volume command with the last value.
    from = received(device).size();
    QSlider *slider = widget<QSlider>("out_1_db_horizontalSlider");
    // Ten value changes, -29 up to -20, arrive without the event loop running in between, as in a
    // quick drag. The 600 ms wait below gives any extra volume command time to show up.
    for (int v = -29; v <= -20; ++v)
        slider->setValue(v);
    QCOMPARE(widget<QLineEdit>("out_1_db_lineEdit")->text(), QStringLiteral("-20 dB"));
    QTRY_VERIFY_WITH_TIMEOUT(received(device).mid(from).contains("OV 1 -20\r"), 5000);
    QTest::qWait(600);
    QCOMPARE(received(device).mid(from), QStringList { "OV 1 -20\r" });

    // This mute and the -20 on OUT 1 are what the preset file is expected to contain later, as OM2
    // and OV1.
    from = received(device).size();
    widget<QCheckBox>("out_2_mute_checkBox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(received(device).mid(from).contains("OM 2 1\r"), 5000);

    // Metering: the simulator reports TX1 green, TX2 red, RX1 green, RX2 red.
    auto *meters = widget<QPushButton>("meters_enable_pushButton");
    QVERIFY(meters->isVisible());
    meters->click();
    // The IN indicators follow the TX levels and the OUT indicators the RX levels. They light only
    // after a poll has been answered, so the test waits for them; switching metering off must
    // clear them at once.
    QTRY_VERIFY_WITH_TIMEOUT(widget<VmLED>("in_1_signal_vmled")->state(), 5000);
    QCOMPARE(widget<VmLED>("in_1_signal_vmled")->color(), QColor("green"));
    QTRY_VERIFY_WITH_TIMEOUT(widget<VmLED>("in_2_signal_vmled")->state(), 5000);
    QCOMPARE(widget<VmLED>("in_2_signal_vmled")->color(), QColor("red"));
    QTRY_VERIFY_WITH_TIMEOUT(widget<VmLED>("out_2_signal_vmled")->state(), 5000);
    QCOMPARE(widget<VmLED>("out_2_signal_vmled")->color(), QColor("red"));
    // The level request is one of the filtered polls, so the full log is needed here.
    QVERIFY(received(device, true).contains("GETAUDIOLEVEL\r"));
    meters->click();
    QVERIFY(!widget<VmLED>("in_1_signal_vmled")->state());
    QVERIFY(!widget<VmLED>("out_2_signal_vmled")->state());

    // A command the device does not answer: the retry box, then the command again.
    QVERIFY(fault(device, "drop", { "OM" }));
    {
        BoxAnswerer boxes;
        boxes.answers << QMessageBox::Retry;
        // Ends the fault while the box is open, before Retry takes effect, so the repeated command
        // gets its answer and no second box follows.
        boxes.onceOpen = [this, device] { fault(device, "none"); };
        from = received(device).size();
        auto *mute = widget<QCheckBox>("out_1_mute_checkBox");
        mute->click();
        // Read after the click, since the models start with different mute states. Caldor starts
        // with OUT 1 muted, so the click unmutes it and sends "OM 1 0".
        const QString sentMute = mute->isChecked() ? "OM 1 1\r" : "OM 1 0\r";
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 15000);
        QCOMPARE(boxes.seen.first().text, timeoutText);
        // The log records a dropped command as well, so the first send and the retry add up to 2.
        QTRY_COMPARE_WITH_TIMEOUT(received(device).mid(from).count(sentMute), 2, 10000);
    }

    // Preset file: the frame and the model's elements in order; loaded back, its send order.
    QByteArray file;
    plugin()->recvSnapshotData(file);
    QVERIFY(file.contains("<FILE_VER>1.0</FILE_VER>"));
    QFETCH(QString, productId);
    QVERIFY(file.contains(QStringLiteral("<PRODUCT_ID>%1</PRODUCT_ID>").arg(productId).toUtf8()));
    QVERIFY(file.contains(QStringLiteral("<PRODUCT_NAME>%1</PRODUCT_NAME>").arg(model).toUtf8()));
    QVERIFY(file.contains("<OV1>-20</OV1>"));
    QVERIFY(file.contains("<OM2>1</OM2>"));
    QFETCH(QString, elements);
    QStringList found;
    // Two capitals and one digit match opening tags such as <OV1>, but neither </OV1> nor longer
    // names.
    const QRegularExpression element("<([A-Z]{2}[0-9])>");
    const int data = file.indexOf("<SNAPSHOT_DATA>");
    QVERIFY(data > 0);
    for (auto it = element.globalMatch(QString::fromUtf8(file.mid(data))); it.hasNext();)
        found << it.next().captured(1);
    QCOMPARE(found.join(' '), elements);
    QVERIFY(plugin()->checkSnapshotInfo(file));

    QSignalSpy finished(plugin(), &TavroPlugin::presetLoadFinished);
    QByteArray changed = file;
    // OUT 2 starts at a different level depending on the model, so the replacements cover the
    // possible ones, and the check below proves that -40 is in the file. A device with another
    // starting level needs its own replacement here.
    changed.replace("<OV2>-12</OV2>", "<OV2>-40</OV2>")
        .replace("<OV2>-6</OV2>", "<OV2>-40</OV2>")
        .replace("<OV2>-60</OV2>", "<OV2>-40</OV2>")
        .replace("<OV2>-20</OV2>", "<OV2>-40</OV2>");
    QVERIFY(changed.contains("<OV2>-40</OV2>"));
    from = received(device).size();
    plugin()->sendSnapshotData(changed);
    // Checked without waiting: presetLoadFinished has to be emitted before sendSnapshotData
    // returns.
    QCOMPARE(finished.count(), 1);
    QVERIFY(finished.at(0).at(0).toBool());
    QFETCH(QStringList, sendAll);
    QTRY_VERIFY_WITH_TIMEOUT(received(device).mid(from).size() >= sendAll.size(), 10000);
    QStringList words;
    // Only the command and channel are compared, so "OV 2 -40" becomes "OV 2". The list is cut to
    // the expected length because the slider's own volume command may follow the bulk send.
    for (const QString &c : received(device).mid(from, sendAll.size()))
        words << c.section(' ', 0, 1);
    QCOMPARE(words, sendAll);
    QVERIFY(received(device).mid(from).contains("OV 2 -40\r"));
    QCOMPARE(widget<QSlider>("out_2_db_horizontalSlider")->value(), -40);
    QCOMPARE(widget<QLineEdit>("out_2_db_lineEdit")->text(), QStringLiteral("-40 dB"));

    // The moved slider sends its volume once more when its timer fires.
    QTRY_COMPARE_WITH_TIMEOUT(received(device).mid(from).count("OV 2 -40\r"), 2, 5000);

    // Another model's file: "Version Warning", nothing applied or sent.
    {
        BoxAnswerer boxes;
        from = received(device).size();
        // Built from the file saved before the change to -40, so applying it by mistake would move
        // the OUT 2 slider away from -40. The substituted product name always differs from the
        // model under test.
        QByteArray other = file;
        other.replace(QStringLiteral("<PRODUCT_NAME>%1</PRODUCT_NAME>").arg(model).toUtf8(),
            model == "Ruvek" ? "<PRODUCT_NAME>Caldor</PRODUCT_NAME>"
                             : "<PRODUCT_NAME>Ruvek</PRODUCT_NAME>");
        plugin()->sendSnapshotData(other);
        QTRY_COMPARE(boxes.titles(), QStringList { "Version Warning" });
        QVERIFY(!finished.last().at(0).toBool());
        QTest::qWait(300);
        QCOMPARE(received(device).mid(from), QStringList());
        QCOMPARE(widget<QSlider>("out_2_db_horizontalSlider")->value(), -40);
    }

    const QString dir = qEnvironmentVariable("E2E_SCREENSHOT_DIR");
    // Screenshots are optional and are taken only on a real X11 display. "Yarvel+" is saved as
    // e2e_simpleio_Yarvel_plus.png; the name is copied first because replace() edits in place.
    if (!dir.isEmpty() && QGuiApplication::platformName() == "xcb") {
        QWidget *panel = plugin()->mainWindow();
        qInfo("%s panel %dx%d, needs %dx%d", qPrintable(model), panel->width(), panel->height(),
            panel->minimumSizeHint().width(), panel->minimumSizeHint().height());
        QVERIFY(m_window->grab().save(QStringLiteral("%1/e2e_simpleio_%2.png")
                                          .arg(dir, QString(model).replace('+', "_plus"))));
    }
    closeWindow(device);
}

void TestSimpleIoEndToEnd::volumeNotANumberKeepsTheSlider_data()
{
    QTest::addColumn<QString>("device");
    QTest::newRow("Caldor") << "Cal-1";
    QTest::newRow("Ruvek") << "Ruv-1";
    QTest::newRow("Yarvel+") << "Yp-1";
    QTest::newRow("Tamsel+") << "Tp-1";
}

// A volume that is no number is not the device's volume: read as 0 it would show the output at
// full volume (0 dB, the slider's top), and a preset would turn the output fully up. The slider
// stays where it was, from a reply and from a preset file alike.
void TestSimpleIoEndToEnd::volumeNotANumberKeepsTheSlider()
{
    QFETCH(QString, device);
    QVERIFY(open(device));
    QTRY_VERIFY_WITH_TIMEOUT(widget<QWidget>("plugin_frame")->isEnabled(), 20000);
    QSlider *out1 = widget<QSlider>("out_1_db_horizontalSlider");
    QSlider *out2 = widget<QSlider>("out_2_db_horizontalSlider");
    int from = received(device).size();
    out1->setValue(-33);
    out2->setValue(-25);
    // Both volumes must have reached the device before the slider is moved locally, otherwise the
    // refresh could not bring -33 back.
    QTRY_VERIFY_WITH_TIMEOUT(received(device).mid(from).contains("OV 2 -25\r")
            && received(device).mid(from).contains("OV 1 -33\r"),
        5000);
    // OUT 1 moved here only: the device's -33 coming back shows that the reply was shown.
    {
        // With signals on, the move to -60 would be sent to the device, and the reply would then
        // carry -60 instead of -33.
        const QSignalBlocker block(out1);
        out1->setValue(-60);
    }

    // Only OV2 is spoiled, so OV1 stays readable and marks the moment the reply has been shown.
    QVERIFY(fault(device, "malformed", { "OV2" }));
    from = received(device).size();
    widget<QPushButton>("refresh_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(received(device).mid(from).contains("QUERY\r"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(out1->value(), -33, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(widget<QWidget>("plugin_frame")->isEnabled(), 10000);
    QCOMPARE(out2->value(), -25);
    QCOMPARE(widget<QLineEdit>("out_2_db_lineEdit")->text(), QStringLiteral("-25 dB"));
    // The simulator keeps the fault until told otherwise, and later queries to this device would
    // get the malformed reply too.
    QVERIFY(fault(device, "none"));

    QByteArray file;
    plugin()->recvSnapshotData(file);
    QVERIFY(file.contains("<OV2>-25</OV2>"));
    file.replace("<OV2>-25</OV2>", "<OV2>loud</OV2>");
    QSignalSpy finished(plugin(), &TavroPlugin::presetLoadFinished);
    // Lets commands still under way land before the mark, so that an earlier volume command is not
    // taken for the preset's.
    QTest::qWait(300);
    from = received(device).size();
    plugin()->sendSnapshotData(file);
    QCOMPARE(finished.count(), 1);
    QVERIFY(finished.at(0).at(0).toBool());
    // The unreadable "loud" does not fail the load: the value the slider holds, -25, is sent in
    // its place. The wait after this also covers a delayed send from the slider's timer.
    QTRY_VERIFY_WITH_TIMEOUT(received(device).mid(from).contains("OV 2 -25\r"), 10000);
    QTest::qWait(600);
    QVERIFY(!received(device).mid(from).contains("OV 2 0\r"));
    QCOMPARE(out2->value(), -25);
    QCOMPARE(widget<QLineEdit>("out_2_db_lineEdit")->text(), QStringLiteral("-25 dB"));
    closeWindow(device);
}

// Below the feature version: no signal indicators and no Meters button.
void TestSimpleIoEndToEnd::oldFirmwareHidesMetering()
{
    QVERIFY(open("Cal-2"));
    QTRY_VERIFY_WITH_TIMEOUT(widget<QWidget>("plugin_frame")->isEnabled(), 20000);
    // isHidden() tells that the widget itself was hidden, whereas a widget can be not visible
    // merely because a parent is not shown.
    QVERIFY(widget<QWidget>("meters_enable_pushButton")->isHidden());
    for (const char *name : { "in_1_signal_vmled", "in_4_signal_vmled", "out_2_signal_vmled" })
        QVERIFY2(widget<QWidget>(name)->isHidden(), name);
    QVERIFY(widget<QWidget>("lockp_checkBox")->isHidden());
    closeWindow("Cal-2");
}

void TestSimpleIoEndToEnd::aboutListsAll()
{
    QStringList rows;
    const auto standard = ShellPrompts::runDialog;
    // Reads the table instead of running the dialog, which would block the test. A dialog without
    // a table leaves rows empty, and the checks below then fail. The hook refers to the local
    // rows, so the standard one must be back before this function ends.
    ShellPrompts::runDialog = [&rows](QDialog &shown) {
        auto *table = shown.findChild<QTableWidget *>();
        for (int r = 0; table && r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text().trimmed() + "|" + table->item(r, 1)->text().trimmed();
        return int(QDialog::Rejected);
    };
    // The window lives in the calling thread, so the slot runs directly and rows is filled by the
    // time the call returns.
    QMetaObject::invokeMethod(m_window.get(), "handleShowAboutPlugins");
    ShellPrompts::runDialog = standard;
    // A row is stored as "1.0|Caldor", the first two table cells joined. The last four models are
    // not opened by eachAdapter; here they only have to be listed.
    for (const char *model :
        { "Caldor", "Ruvek", "Yarvel+", "Tamsel+", "Lunet", "Tamsel", "Yarvel", "Brisol" })
        QVERIFY2(rows.contains(QStringLiteral("1.0|%1").arg(model)), qPrintable(rows.join(", ")));
}

// The Q_OBJECT class is defined in a .cpp, so the moc output has to be included after it for its
// meta-object code to be compiled.
QTEST_MAIN(TestSimpleIoEndToEnd)
#include "tst_simpleio_e2e.moc"
