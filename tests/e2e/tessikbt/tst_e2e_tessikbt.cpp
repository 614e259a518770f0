/*
 * Runs the main window against a simulated Bluetooth device and checks both ends: what the open
 * panel shows, and what the simulator logged as received. Two filtered views of that log, one of
 * text commands and one of hex configuration messages, serve the tests; each takes a view's length
 * before acting and compares the entries after it. One window, one open panel and one device state
 * last for the whole run, and the tests run in declaration order. Later tests therefore build on
 * what earlier ones left, such as the panel being open and the -30 gain on output 2 that the
 * preset test expects.
 */
#include <AES67Device.h>
#include <AES67Module.h>
#include <AES67Stream.h>
#include <AES67Streams.h>
#include <MainWindow.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroPluginFactory.h>
#include <TavroThreads.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "Capture.h"
#include "BoxAnswerer.h"
#include "E2eHost.h"
#include "SimProcess.h"

#include <memory>

// The Bluetooth AES67 analog panel in the real program, against the simulated TessikBT device:
// the start-up query, commands on the wire, the AES67 page's messages, pairing and presets.
class TestTessikBt : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void opensTheBluetoothPanel();
    void queryInOrderAndShown();
    void controlsSendTheirCommands();
    void aes67PageMessages();
    void pairingPriority();
    void presetsRoundTrip();
    void droppedReplyBringsTheRetryBox();

private:
    AES67Module *aes() const { return m_window->threads()->getAES67Module(); }
    TavroPlugin *plugin() const { return m_window->openPlugin(); }
    // Finds a child of the open panel by object name and type. The result is null when no panel is
    // open or nothing matches, and most callers use it unchecked, so the panel must have been
    // opened first.
    template <typename T> T *widget(const char *name) const
    {
        QWidget *w = plugin() ? plugin()->mainWindow() : nullptr;
        return w ? w->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    // The commands the device received, in order, without the no-wait polls.
    QStringList commands() const
    {
        // The polls run on their own timing, so leaving them in would make the exact list
        // comparisons below depend on the moment of reading.
        static const QStringList polls { "BTS\r", "BTSIGNAL\r", "BTCDN\r", "BTALBUM\r",
            "BTARTIST\r", "BTSONG\r" };
        QStringList out;
        // The list is rebuilt from the log on each call. Positions taken earlier stay valid
        // because the same filter is applied each time and entries are only added at the end.
        for (const QJsonObject &e : simEvents(m_deviceLog, "udp_command")) {
            const QString data = e.value("data").toString();
            if (e.value("device").toString() == QLatin1String("Bt-1") && !polls.contains(data))
                out << data;
        }
        return out;
    }
    // The configuration payloads the device received, as hex, in order. Messages that are just 02
    // are left out, so they do not disturb the exact counts the tests wait for.
    QStringList messages() const
    {
        QStringList out;
        for (const QJsonObject &e : simEvents(m_deviceLog, "aes67_config")) {
            const QString hex = e.value("data").toString();
            if (e.value("device").toString() == QLatin1String("Bt-1") && hex != QLatin1String("02"))
                out << hex;
        }
        return out;
    }
    // The device's configuration serial: that of its entry in tessikbt.json, raised by each
    // configuration message it takes (all but the naming one, 0x12; none is refused here). It
    // is counted from what the device received, so it is never behind the device.
    quint32 deviceSerial() const
    {
        // Switching on the TX stream, for example, sends six messages of which the first starts
        // with 12, so the serial goes from 4 to 9.
        quint32 serial = 4;
        for (const QString &hex : messages())
            serial += hex.left(2) != QLatin1String("12");
        return serial;
    }
    // Looks only at commands from position "from" on, so the same command sent by an earlier test
    // does not count.
    bool sent(const QString &command, int from) const
    {
        return commands().mid(from).contains(command);
    }

    QTemporaryDir m_home;
    QString m_deviceLog;
    QString m_deviceControl;
    // Declared after m_home, so even without the reset in cleanupTestCase the window would be
    // destroyed before the temporary directory is removed.
    std::unique_ptr<MainWindow> m_window;
};

void TestTessikBt::initTestCase()
{
    m_deviceLog = qEnvironmentVariable("E2E_DEVICE_LOG");
    m_deviceControl = qEnvironmentVariable("E2E_DEVICE_CONTROL");
    QVERIFY(m_home.isValid());
    // A skip here, in initTestCase, skips the whole test class, not just this function.
    if (!startE2EHost(m_home.path(), m_window))
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    QTRY_VERIFY_WITH_TIMEOUT(aes()->getAES67Devices()->findByName("Bt-1"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(aes()->getAES67Streams()->findByName("Foyer"), 30000);
    // The device, the stream and the device's configuration arrive separately, so each is awaited.
    // The pointer can be used directly because the first wait has already found the device.
    QTRY_VERIFY_WITH_TIMEOUT(
        !aes()->getAES67Devices()->findByName("Bt-1")->configSection2().isUnset(), 30000);
}

void TestTessikBt::cleanupTestCase()
{
    // The window goes first, so any prompt raised while it closes still meets the handlers used
    // during the tests. After a skip the pointer may be empty, which reset accepts.
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

void TestTessikBt::opensTheBluetoothPanel()
{
    m_window->handleAESDevTreeItemDblClick("Bt-1");
    QTRY_VERIFY_WITH_TIMEOUT(plugin() && plugin()->mainWindow(), 10000);
    QCOMPARE(plugin()->factory()->pluginName(), QStringLiteral("Tessik_BT_Plugin"));
    QCOMPARE(plugin()->factory()->pluginVersion(), QStringLiteral("1.1"));
    QCOMPARE(plugin()->mainWindow()->metaObject()->className(), "Tessik_BT_MainWindow");
    // The page loads the AES67 configuration and enables both tabs.
    QTRY_VERIFY_WITH_TIMEOUT(widget<QWidget>("plugin_frame")->isEnabled(), 20000);
}

void TestTessikBt::queryInOrderAndShown()
{
    QTRY_VERIFY_WITH_TIMEOUT(commands().size() >= 5, 10000);
    // Compared from the start of the log, so no earlier test may make the program send this device
    // a command other than a poll.
    QCOMPARE(commands().mid(0, 5),
        QStringList({ "QUERY\r", "GETDEVICENAME\r", "NETCFG\r", "BTCMODE\r", "BTMODE\r" }));
    // A command is logged before its reply has been handled, so the field may still lag behind the
    // five commands.
    QTRY_COMPARE(widget<QLineEdit>("bt_name_lineEdit")->text(), QStringLiteral("Desk Bridge"));
    QVERIFY(widget<QRadioButton>("in_3_sel_b_radioButton")->isChecked());
    QVERIFY(widget<QRadioButton>("in_4_sel_ab_radioButton")->isChecked());
    QCOMPARE(widget<QLineEdit>("bt_status_lineEdit")->text(), QStringLiteral("Connected"));
    QVERIFY(widget<QWidget>("bt_connect_mode_comboBox")->isVisible());
    QVERIFY(widget<QWidget>("pairing_priority_pushButton")->isVisible());
    QCOMPARE(widget<QLineEdit>("tx_stream_name_lineEdit")->text(), QStringLiteral("Bt-1 TX"));
    QTRY_COMPARE(widget<QLineEdit>("ptp_clock_role_lineEdit")->text(), QStringLiteral("Slave"));
    // Showing the device's values sends nothing back.
    QTest::qWait(500);
    // A control that reported a value being shown as if the user had changed it would add a sixth
    // command here.
    QCOMPARE(commands().size(), 5);
}

void TestTessikBt::controlsSendTheirCommands()
{
    const int from = commands().size();
    auto *gain = widget<QWidget>("out_2_vmdspgain");
    QVERIFY(gain);
    // Five moves, -10 to -30, are made without returning to the event loop. The fader is driven
    // through its property and its signal's name, so the test needs no header of its class.
    for (int dB = -10; dB >= -30; dB -= 5) {
        gain->setProperty("gain", double(dB));
        QMetaObject::invokeMethod(gain, "parametersChanged");
    }
    QTest::qWait(100);
    // The fader holds its command back for a while after a move: 100 ms after the last one nothing
    // has gone out.
    QVERIFY(!sent("OV 2 -30\r", from));
    QTRY_VERIFY(sent("OM 2 1\r", from));
    // Of the five moves only the last reaches the device, followed by the output's OM command.
    // Waiting for OM, the second of the two, ensures both are in the log.
    QCOMPARE(commands().mid(from, 2), QStringList({ "OV 2 -30\r", "OM 2 1\r" }));
    widget<QRadioButton>("in_3_sel_a_radioButton")->click();
    QTRY_VERIFY(sent("IS 3 A\r", from));
    widget<QCheckBox>("lockdown_checkBox")->click();
    QTRY_VERIFY(sent("BTL 1\r", from));
    // The combo box index is the number sent, so index 2 gives BTCMODE 2. The preset test later
    // expects this value, along with the input and lock settings made here.
    widget<QComboBox>("bt_connect_mode_comboBox")->setCurrentIndex(2);
    QTRY_VERIFY(sent("BTCMODE 2\r", from));
    widget<QPushButton>("avrcp_play_pushButton")->click();
    QTRY_VERIFY(sent("BTPLAY\r", from));
}

void TestTessikBt::aes67PageMessages()
{
    // tshark's own reading of what reaches the device's configuration port.
    QProcess capture;
    const QString pcap = m_home.filePath("config.pcap");
    // The filter keeps only packets to this device's configuration port. The 60 second limit ends
    // the capture by itself if a check fails before the terminate below.
    QVERIFY(startCapture(capture,
        { "-q", "-i", "tvh0", "-f", "udp dst port 49495 and dst host 192.0.2.40", "-a", "duration:60" }, pcap));
    int from = messages().size();
    widget<QCheckBox>("tx_stream_enable_checkBox")->click();
    QTRY_COMPARE(messages().size(), from + 6);
    QStringList m = messages().mid(from);
    QCOMPARE(m.first(), QStringLiteral("12ef000028"));
    // Each of the four starts with byte 10 and then the stream name in hex: "Bt-1 TX" gives
    // 1042742d31205458.
    for (int i = 1; i <= 4; ++i)
        QVERIFY(m.at(i).startsWith("10" + QByteArray("Bt-1 TX").toHex()));
    QCOMPARE(m.at(4).right(6), QStringLiteral("04030b"));
    QCOMPARE(m.last(), QStringLiteral("20ef00002801"));

    // A channel of the other device's announced stream, dropped on RX 2, then applied.
    from = messages().size();
    auto *table = widget<QTableWidget>("aes_rx_tableWidget");
    QMimeData data;
    data.setData("application/xml",
        "<?xml "
        "version=\"1.0\"?><MIME_DATA><AES67Stream_Channel>Foyer@1</AES67Stream_Channel></"
        "MIME_DATA>");
    // Item views take drag and drop through their viewport, and visualItemRect gives the cell in
    // the viewport's coordinates. Row index 1 is RX 2.
    const QPoint at = table->visualItemRect(table->item(1, 0)).center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &drop);
    widget<QPushButton>("rx_stream_apply_pushButton")->click();
    QTRY_COMPARE(messages().size(), from + 4);
    m = messages().mid(from);
    QVERIFY(m.at(2).startsWith("1101" + QByteArray("Foyer").toHex()));
    QVERIFY(m.at(2).endsWith("ef450103138c60180000bb800201"));
    QCOMPARE(m.at(3), QStringLiteral("21ef45010301"));

    // The device's new configuration is read back (and shown) before the next edit. A status
    // sent between two of the messages brings a read of a serial on the way: the one after the
    // last message would reset the tone slider under the edit below.
    AES67Device *dev = aes()->getAES67Devices()->findByName("Bt-1");
    // The expected serial is recounted on every try, so a message logged late raises the target
    // instead of letting the wait end early.
    QTRY_VERIFY_WITH_TIMEOUT(dev->lastAppliedSerial() == deviceSerial() && !dev->configOutOfDate(), 10000);
    QTRY_COMPARE(widget<QLineEdit>("tx_stream_name_lineEdit")->isEnabled(), false);
    // Output 2 names the stream that now feeds it.
    QTRY_COMPARE(widget<QLineEdit>("out_2_lineEdit")->text(), QStringLiteral("Foyer"));
    from = messages().size();
    widget<QSlider>("tone_freq_horizontalSlider")->setValue(1500);
    QTRY_COMPARE(messages().size(), from + 2);
    // The slider's 1500 is 05dc in hex, the two bytes after 09. The second message follows from
    // the same single edit.
    QCOMPARE(messages().mid(from), QStringList({ "0905dcec", "2200" }));

    // Gives tshark time to record the last packets before it is stopped; the file is read only
    // after the process has ended.
    QTest::qWait(500);
    capture.terminate();
    QVERIFY(capture.waitForFinished(10000));
    QProcess decode;
    decode.start("tshark", { "-r", pcap, "-T", "fields", "-e", "data.data" });
    QVERIFY(decode.waitForFinished(20000));
    const QStringList seen
        = QString::fromLatin1(decode.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // tshark prints one payload per line, so these are matched as whole messages. This checks the
    // wire independently of the simulator's own log.
    for (const char *hex : { "12ef000028", "20ef00002801", "21ef45010301", "0905dcec", "2200" })
        QVERIFY2(seen.contains(hex), qPrintable(hex));
}

void TestTessikBt::pairingPriority()
{
    const int from = commands().size();
    widget<QPushButton>("pairing_priority_pushButton")->click();
    // By name: the dialog's class is the plug-in's own build.
    auto *dialog = plugin()->mainWindow()->findChild<QDialog *>("BtPriorityPairingDialog");
    QVERIFY(dialog && dialog->isVisible());
    auto *table = dialog->findChild<QTableWidget *>("tableWidget");
    // The click returns with the dialog open and still empty: the rows come with the pair list's
    // reply, and the names with the later replies for each device.
    QTRY_COMPARE(table->rowCount(), 2);
    QTRY_COMPARE(table->item(1, 1)->text(), QStringLiteral("Car Kit"));
    QCOMPARE(table->item(0, 0)->checkState(), Qt::Checked);
    table->item(1, 0)->setCheckState(Qt::Checked);
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QTRY_VERIFY(sent("BTKEEPPAIR 66:77:88:99:AA:BB 1\r", from));
    // OK sends BTKEEPPAIR for both rows, including the first, whose tick was not changed. The wait
    // above is for the last command, so the list is complete when compared.
    QCOMPARE(commands().mid(from),
        QStringList(
            { "BTPAIRLIST\r", "BTPAIRINFO 00:11:22:33:44:55\r", "BTPAIRINFO 66:77:88:99:AA:BB\r",
                "BTKEEPPAIR 00:11:22:33:44:55 1\r", "BTKEEPPAIR 66:77:88:99:AA:BB 1\r" }));
    QVERIFY(dialog->isHidden());
}

void TestTessikBt::presetsRoundTrip()
{
    QByteArray file;
    plugin()->recvSnapshotData(file);
    QVERIFY(file.contains("<PRODUCT_ID>16</PRODUCT_ID>"));
    QVERIFY(file.contains("<PRODUCT_NAME>TessikBT</PRODUCT_NAME>"));
    QVERIFY(file.contains("<PRODUCT_MCU_VER>V1.1</PRODUCT_MCU_VER>"));
    // The -30 was set on the fader by controlsSendTheirCommands; the snapshot carries the panel's
    // current values.
    QVERIFY(file.contains("<OV2>-30</OV2>"));
    QVERIFY(plugin()->checkSnapshotInfo(file));

    QSignalSpy finished(plugin(), &TavroPlugin::presetLoadFinished);
    const int from = commands().size();
    plugin()->sendSnapshotData(file);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    // The finished signal can come before the device has logged everything, so the wait is for
    // BTL, the last command of a load.
    QTRY_VERIFY(sent("BTL 1\r", from));
    // Loading sends the settings in this fixed order, whether or not they differ from the
    // device's. The space in the name "Desk Bridge" goes out as a middle dot.
    QCOMPARE(commands().mid(from),
        QStringList({ "BTCMODE 2\r", "BTMODE 0\r", "OM 1 0\r", "OV 1 -12\r", "OM 2 1\r",
            "OV 2 -30\r", "IS 3 A\r", "IS 4 A+B\r", QString::fromUtf8("BTN Desk\u00b7Bridge\r"),
            "BTL 1\r" }));

    // A half dB goes out rounded up, and the fader takes that whole dB: it shows what the
    // device has, where its value box alone would round -12.5 to -13.
    QByteArray half = file;
    half.replace("<OV1>-12</OV1>", "<OV1>-12.5</OV1>");
    // QByteArray::replace does nothing when the text is not found, so this confirms that the half
    // dB really is in the preset.
    QVERIFY(half.contains("<OV1>-12.5</OV1>"));
    const int at = commands().size();
    plugin()->sendSnapshotData(half);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 5000);
    QVERIFY(finished.at(1).at(0).toBool());
    QTRY_VERIFY(sent("BTL 1\r", at));
    QVERIFY(sent("OV 1 -12\r", at));
    QWidget *fader = widget<QWidget>("out_1_vmdspgain");
    QCOMPARE(fader->property("gain").toDouble(), -12.0);
    QCOMPARE(fader->findChild<QDoubleSpinBox *>()->text(), QStringLiteral("-12 dB"));

    // Must exist before the load, which opens a warning box that needs an answer.
    BoxAnswerer boxes;
    QByteArray old = file;
    old.replace("<FILE_VER>1.0</FILE_VER>", "<FILE_VER>0.9</FILE_VER>");
    const int before = commands().size();
    plugin()->sendSnapshotData(old);
    QTRY_COMPARE(finished.count(), 3);
    QCOMPARE(finished.at(2).at(0).toBool(), false);
    QCOMPARE(boxes.titles(), QStringList { "Version Warning" });
    QTest::qWait(300);
    // A preset of another file version is refused as a whole: finished reports false and not one
    // command goes out.
    QCOMPARE(commands().size(), before);
}

void TestTessikBt::droppedReplyBringsTheRetryBox()
{
    QVERIFY(simOk(m_deviceControl,
        { { "op", "fault" }, { "device", "Bt-1" }, { "mode", "drop" },
            { "words", QJsonArray { "BTPLAY" } } }));
    BoxAnswerer boxes;
    // The fault is lifted once the box is open. Left in place, it would drop the reply to the
    // retried command too and bring a second time-out.
    boxes.onceOpen = [this] {
        simOk(m_deviceControl, { { "op", "fault" }, { "device", "Bt-1" }, { "mode", "none" } });
    };
    const int from = commands().size();
    widget<QPushButton>("avrcp_play_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 10000);
    QCOMPARE(boxes.seen.first().text,
        QStringLiteral("Warning:  Communications with the device have timed out."));
    // Retry sends it again; the polls went on meanwhile and the retried command is answered.
    QTRY_COMPARE(commands().mid(from).count("BTPLAY\r"), 2);
    // Read from the unfiltered events, because commands() leaves the polls out.
    int polls = 0;
    for (const QJsonObject &e : simEvents(m_deviceLog, "udp_command"))
        polls += e.value("data").toString() == QLatin1String("BTS\r");
    QVERIFY(polls > 10);
}

QTEST_MAIN(TestTessikBt)
#include "tst_e2e_tessikbt.moc"
