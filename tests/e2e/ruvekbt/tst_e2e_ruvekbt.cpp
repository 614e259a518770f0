/*
 * Works a live MainWindow by looking up the panel's widgets by object name and clicking or setting
 * them, then compares the widgets with what the simulator logged as received. Reading goes through
 * the device log, while faults such as dropped replies are switched on and off through the control
 * channel. One window and one open Rv-1 panel serve the test functions up to the last, which
 * closes that panel and opens Rv-2. State carries over between them: levels, mutes and source
 * choices set by one function are expected in the preset file of a later one, so their order
 * matters.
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
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "BoxAnswerer.h"
#include "E2eHost.h"
#include "SimProcess.h"
#include "VmLED.h"

#include <memory>

// The Dante Bluetooth analog panel in the real program against two simulated units: the
// start-up query, the polls, commands on the wire, replies in the widgets, presets, the retry
// box, and a unit that refuses the Bluetooth modes.
class TestRuvekBt : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order declared here, with initTestCase first and
    // cleanupTestCase last. opensFromTheTree opens the panel the following functions use, so a
    // function picked out to run alone finds no panel. Moving or inserting one can also change the
    // values that presetsRoundTrip expects.
    void initTestCase();
    void cleanupTestCase();
    void opensFromTheTree();
    void queryInOrderAndShown();
    void pollsGoOutsideTheQueues();
    void controlsSendTheirCommands();
    void repliesFillTheWidgets();
    void presetsRoundTrip();
    void droppedReplyBringsTheRetryBox();
    void screenshotAtDefaultSize();
    void refusingUnitStillFinishes();

private:
    // Asked of the window at each call instead of being kept, so the same helpers reach the Rv-2
    // panel once Rv-1's has been closed. Null while no panel is open.
    TavroPlugin *plugin() const { return m_window->openPlugin(); }
    // Gives null if no panel is open or if no child has both this object name and type T. Callers
    // use the result unchecked, so the name must match the panel's object name exactly.
    template <typename T> T *widget(const char *name) const
    {
        QWidget *w = plugin() ? plugin()->mainWindow() : nullptr;
        return w ? w->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    // What one device received, in order; polls and discovery's questions only when asked for.
    QStringList received(const QString &device, bool withPolls = false) const
    {
        // Entries are compared as whole commands, including the carriage return. A new periodic
        // question in the panel has to be added here, or it turns up in commands() and upsets the
        // exact lists and sizes compared below.
        static const QStringList polls { "BTS\r", "BTSIGNAL\r", "BTCDN\r", "BTALBUM\r",
            "BTARTIST\r", "BTSONG\r", "GETAUDIOLEVEL\r", "VERSION\r", "GETLOCKP\r" };
        QStringList out;
        for (const QJsonObject &e : simEvents(m_deviceLog, "udp_command")) {
            // Leaves characters in the range 0 to 255, so a byte 0xB7 is the single character
            // U+00B7. Expected strings holding such bytes are therefore built with
            // QString::fromLatin1, not from UTF-8 literals.
            const QString data = QString::fromLatin1(e.value("data").toString().toLatin1());
            if (e.value("device").toString() == device && (withPolls || !polls.contains(data)))
                out << data;
        }
        return out;
    }
    QStringList commands() const { return received(QStringLiteral("Rv-1")); }
    // The start position counts entries of commands(), which leaves the polls out. A position
    // taken from the list with polls points elsewhere and must not be passed here.
    bool sent(const QString &command, int from) const
    {
        return commands().mid(from).contains(command);
    }
    bool open(const QString &name);

    // Members are destroyed in reverse order, so the window goes before the temporary directory
    // whose path the host was started with.
    QTemporaryDir m_home;
    QString m_deviceLog;
    QString m_deviceControl;
    std::unique_ptr<MainWindow> m_window;
};

void TestRuvekBt::initTestCase()
{
    m_deviceLog = qEnvironmentVariable("E2E_DEVICE_LOG");
    m_deviceControl = qEnvironmentVariable("E2E_DEVICE_CONTROL");
    QVERIFY(m_home.isValid());
    // A skip in initTestCase keeps the test functions from running at all, so they need no check
    // of their own for a missing simulator.
    if (!startE2EHost(m_home.path(), m_window))
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    DanteDevices *devices = m_window->threads()->getDanteModule()->getDanteDevices();
    // Finding the name is not enough: the MCU version and model must have arrived too. The null
    // check comes first because the device may not be known yet. Each unit gets its own 30
    // seconds.
    for (const char *name : { "Rv-1", "Rv-2" })
        QTRY_VERIFY_WITH_TIMEOUT(devices->findByName(name)
                && devices->findByName(name)->mcuVersion() != 0
                && !devices->findByName(name)->model().isEmpty(),
            30000);
}

void TestRuvekBt::cleanupTestCase()
{
    // The window is destroyed while the test's prompt handler is still installed, so a question
    // raised during shutdown does not fall to the default one.
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

// Opening finishes later than the double-click, so this runs the event loop for up to 10 seconds.
// The device name is compared because the panel of another unit may still be the open one. Returns
// false on time-out.
bool TestRuvekBt::open(const QString &name)
{
    m_window->handleDevTreeItemDblClick(name);
    return QTest::qWaitFor(
        [&] { return plugin() && plugin()->deviceName() == name && plugin()->mainWindow(); },
        10000);
}

void TestRuvekBt::opensFromTheTree()
{
    QVERIFY(open("Rv-1"));
    QCOMPARE(plugin()->factory()->pluginName(), QStringLiteral("Ruvek_BT_Plugin"));
    QCOMPARE(plugin()->factory()->pluginVersion(), QStringLiteral("1.3"));
    QCOMPARE(plugin()->mainWindow()->metaObject()->className(), "Ruvek_BT_MainWindow");
    QTRY_VERIFY_WITH_TIMEOUT(widget<QWidget>("plugin_frame")->isEnabled(), 20000);
    QCOMPARE(widget<QLabel>("dev_model")->text(), QStringLiteral("Ruvek-BT"));
    QCOMPARE(widget<QLabel>("dev_ip")->text(), QStringLiteral("192.0.2.40"));
}

void TestRuvekBt::queryInOrderAndShown()
{
    QCOMPARE(commands().mid(0, 3), QStringList({ "QUERY\r", "BTCMODE\r", "BTMODE\r" }));
    // Waiting for the name shows that the query's reply has reached the panel; the plain checks
    // after it rely on that and do not wait themselves.
    QTRY_COMPARE(widget<QLineEdit>("bt_name_lineEdit")->text(), QStringLiteral("Desk Speaker"));
    QVERIFY(widget<QRadioButton>("in_3_sel_b_radioButton")->isChecked());
    QVERIFY(widget<QRadioButton>("in_4_sel_ab_radioButton")->isChecked());
    QCOMPARE(widget<QSlider>("out_1_db_horizontalSlider")->value(), -12);
    QCOMPARE(widget<QLineEdit>("out_1_db_lineEdit")->text(), QStringLiteral("-12 dB"));
    QCOMPARE(widget<QComboBox>("bt_connect_mode_comboBox")->currentIndex(), 1);
    QCOMPARE(widget<QComboBox>("bt_audio_bridge_comboBox")->currentIndex(), 2);
    QVERIFY(widget<QWidget>("bt_connect_mode_comboBox")->isVisible());
    QVERIFY(widget<QWidget>("bt_audio_bridge_comboBox")->isVisible());
    QVERIFY(widget<QWidget>("pairing_priority_pushButton")->isVisible());
    QTRY_COMPARE(widget<QLineEdit>("bt_status_lineEdit")->text(),
        QStringLiteral("Connected - AVRCP + Metadata"));
    // Dante channel status from the device record.
    QTRY_COMPARE_WITH_TIMEOUT(
        widget<QLineEdit>("in_1_name_lineEdit")->text(), QStringLiteral("Phone L"), 10000);
    QCOMPARE(widget<QLineEdit>("in_4_name_lineEdit")->text(), QStringLiteral("Line R"));
    QTRY_COMPARE_WITH_TIMEOUT(
        widget<QLineEdit>("out_1_name_lineEdit")->text(), QStringLiteral("Spk L"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(
        widget<QLineEdit>("out_1_lineEdit")->text(), QStringLiteral("Desk-2@Out A"), 10000);
    QCOMPARE(widget<QLineEdit>("out_2_lineEdit")->text(), QStringLiteral("None"));
    // Showing the device's values sends nothing back.
    QTest::qWait(500);
    QCOMPARE(commands().size(), 3);
    // The unit is connected at this point, which locks the name field. The last test finds the
    // same field editable on an idle unit.
    QVERIFY(widget<QLineEdit>("bt_name_lineEdit")->isReadOnly());
}

void TestRuvekBt::pollsGoOutsideTheQueues()
{
    const auto all = [this] { return received(QStringLiteral("Rv-1"), true); };
    const auto count = [&](const char *word, int from = 0) {
        return all().mid(from).count(QString::fromLatin1(word));
    };
    // The status poll every 500 ms, the signal poll every second (475 and 950 ms at least for
    // coarse timers): counted against the time taken, which a busy machine stretches.
    const int bts = count("BTS\r");
    const int signal = count("BTSIGNAL\r");
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(3000);
    // In 3000 ms about 6 status and 3 signal polls are due, so 5 and 2 allow for a late start. On
    // a slow machine the wait goes on, and the clock is read only afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(count("BTS\r") - bts >= 5 && count("BTSIGNAL\r") - signal >= 2, 10000);
    const qint64 ms = clock.elapsed();
    const int statusPolls = count("BTS\r") - bts;
    const int signalPolls = count("BTSIGNAL\r") - signal;
    // The upper limit catches polling that is too fast. For 3000 ms the integer division gives
    // 3000 / 475 = 6, plus 2, so at most 8 status polls; for the signal 3000 / 950 = 3, plus 2, so
    // at most 5.
    QVERIFY2(statusPolls <= ms / 475 + 2, qPrintable(QString("%1 in %2 ms").arg(statusPolls).arg(ms)));
    QVERIFY2(signalPolls <= ms / 950 + 2, qPrintable(QString("%1 in %2 ms").arg(signalPolls).arg(ms)));
    // The connected name is refused once and asked again five seconds later.
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLineEdit>("bt_connected_dev_name_lineEdit")->text(),
        QStringLiteral("Phone of Kim"), 8000);
    QVERIFY(count("BTCDN\r") >= 2);
    // A signal of -70 dBm lights only the average lamp.
    QTRY_VERIFY(widget<VmLED>("bt_sig_avg_vmled")->state());
    QVERIFY(!widget<VmLED>("bt_sig_good_vmled")->state());

    // A command whose reply never comes holds the set queue (and the get queue behind it) until
    // the time-out box; the polls wait in neither and go on in the meantime. Positions are taken
    // in the one list they index: everything the unit received, polls included.
    QVERIFY(simOk(m_deviceControl,
        { { "op", "fault" }, { "device", "Rv-1" }, { "mode", "drop" },
            { "words", QJsonArray { "BTVOLUP" } } }));
    BoxAnswerer boxes;
    int atBox = -1;
    // Runs when the box opens: it notes how much the unit had received by then, and lifts the
    // fault so that the repeated command gets its reply instead of a second time-out.
    boxes.onceOpen = [&] {
        atBox = all().size();
        simOk(m_deviceControl, { { "op", "fault" }, { "device", "Rv-1" }, { "mode", "none" } });
    };
    const int from = all().size();
    widget<QPushButton>("avrcp_vol_up_pushButton")->click();
    QTRY_VERIFY(all().mid(from).contains("BTVOLUP\r"));
    // The search result is relative to the cut list, so the start is added back. With from 40 and
    // a hit at 3, sentAt is 43; if atBox is 50, the slice below takes the 6 entries 44 to 49,
    // those strictly between the command and the box.
    const int sentAt = from + all().mid(from).indexOf("BTVOLUP\r");
    QTRY_VERIFY_WITH_TIMEOUT(atBox >= 0, 10000);
    const QStringList waiting = all().mid(sentAt + 1, atBox - sentAt - 1);
    QVERIFY2(waiting.count("BTS\r") >= 2 && waiting.count("BTSIGNAL\r") >= 1,
        qPrintable(waiting.join('|')));
    QVERIFY(!waiting.contains("BTVOLUP\r"));
    // Retry: the command goes out again and is answered.
    QTRY_COMPARE(all().mid(sentAt).count("BTVOLUP\r"), 2);
}

void TestRuvekBt::controlsSendTheirCommands()
{
    const int from = commands().size();
    auto *slider = widget<QSlider>("out_1_db_horizontalSlider");
    // Six quick steps stand for a drag. The panel has to hold them back and send only the last
    // value: nothing after 150 ms, then exactly one command, with no -30 or -28 before it.
    for (int dB = -30; dB <= -20; dB += 2)
        slider->setValue(dB);
    slider->setValue(-20);
    QTest::qWait(150);
    QVERIFY(!sent("OV 1 -20\r", from));
    QTRY_VERIFY(sent("OV 1 -20\r", from));
    QCOMPARE(commands().mid(from), QStringList { "OV 1 -20\r" });
    widget<QCheckBox>("out_2_mute_checkBox")->click();
    QTRY_VERIFY(sent("OM 2 1\r", from));
    widget<QRadioButton>("in_4_sel_b_radioButton")->click();
    QTRY_VERIFY(sent("IS 4 B\r", from));
    // The two inputs have separate radio groups, so choosing B for input 4 must leave input 3 as
    // it was.
    QVERIFY(widget<QRadioButton>("in_3_sel_b_radioButton")->isChecked());

    BoxAnswerer boxes;
    // Clearing the pairings asks first, and the command goes out once Ok is given. The count below
    // makes sure that it asks only once.
    boxes.answers = { QMessageBox::Ok };
    widget<QPushButton>("clear_pairings_pushButton")->click();
    QTRY_VERIFY(sent("CBC\r", from));
    QCOMPARE(boxes.titles().size(), 1);

    widget<QPushButton>("avrcp_play_pushButton")->click();
    QTRY_VERIFY(sent("BTPLAY\r", from));
    // Identify is left on deliberately: the last test expects closing the panel to send ID 0.
    widget<QCheckBox>("identify_checkBox")->click();
    QTRY_VERIFY(sent("ID 1\r", from));
}

void TestRuvekBt::repliesFillTheWidgets()
{
    // AVRCP tab: the metadata round starts a second later and fills the labels.
    auto *tabs = widget<QTabWidget>("avrcp_tabWidget");
    QTRY_VERIFY(!tabs->tabBar()->isHidden());
    tabs->setCurrentIndex(1);
    QTRY_COMPARE_WITH_TIMEOUT(
        widget<QLabel>("avrcp_track_label")->text(), QStringLiteral("Song One"), 5000);
    QCOMPARE(widget<QLabel>("avrcp_album_label")->text(), QStringLiteral("Blue Album"));
    QCOMPARE(widget<QLabel>("avrcp_artist_label")->text(), QStringLiteral("The Band"));
    tabs->setCurrentIndex(0);

    // Level LEDs: TX1=1 green, TX2=0 red, TX3=2 dark, RX1=1 green.
    auto *meters = widget<QPushButton>("meters_enable_pushButton");
    QVERIFY(meters->isVisible());
    meters->click();
    // The level question is on the poll list, so it shows up only when polls are asked for.
    QTRY_VERIFY(received("Rv-1", true).contains("GETAUDIOLEVEL\r"));
    QTRY_VERIFY(widget<VmLED>("in_1_signal_vmled")->state());
    QCOMPARE(widget<VmLED>("in_1_signal_vmled")->color(), QColor("green"));
    QVERIFY(widget<VmLED>("in_2_signal_vmled")->state());
    QCOMPARE(widget<VmLED>("in_2_signal_vmled")->color(), QColor("red"));
    QVERIFY(!widget<VmLED>("in_3_signal_vmled")->state());
    QVERIFY(widget<VmLED>("out_1_signal_vmled")->state());
    meters->click();
    // Checked without waiting: the lamps must go dark within the click, not with some later reply.
    QVERIFY(!widget<VmLED>("in_1_signal_vmled")->state());
}

void TestRuvekBt::presetsRoundTrip()
{
    QByteArray file;
    plugin()->recvSnapshotData(file);
    QVERIFY(file.contains("<FILE_VER>1.0</FILE_VER>"));
    QVERIFY(file.contains("<PRODUCT_ID>16</PRODUCT_ID>"));
    QVERIFY(file.contains("<PRODUCT_NAME>Ruvek-BT</PRODUCT_NAME>"));
    QVERIFY(file.contains("<PRODUCT_MCU_VER>V1.5</PRODUCT_MCU_VER>"));
    // Fixes the order of the elements as well as their values. OV1 -20, OM2 1 and IS4 B were set
    // by controlsSendTheirCommands; a change there has to be carried over here.
    const QRegularExpression layout("<SNAPSHOT_DATA>\\s*<BTL>0</BTL>\\s*<BTCMODE>1</BTCMODE>\\s*"
                                    "<BTMODE>2</BTMODE>\\s*<IS3>B</IS3>\\s*<IS4>B</IS4>\\s*"
                                    "<OV1>-20</OV1>\\s*<OM1>0</OM1>\\s*<OV2>-60</OV2>\\s*"
                                    "<OM2>1</OM2>\\s*</SNAPSHOT_DATA>");
    QVERIFY2(layout.match(QString::fromUtf8(file)).hasMatch(), file.constData());
    QVERIFY(plugin()->checkSnapshotInfo(file));

    // Set up before the load so that its signal cannot be missed. The refused files further down
    // use the same spy.
    QSignalSpy finished(plugin(), &TavroPlugin::presetLoadFinished);
    QByteArray changed = file;
    // Only these two values differ from the device's present state, yet the load is expected to
    // send the unchanged ones as well.
    changed.replace("<OV2>-60</OV2>", "<OV2>-33</OV2>").replace("<IS4>B</IS4>", "<IS4>A</IS4>");
    const int from = commands().size();
    plugin()->sendSnapshotData(changed);
    // The device settles first: nothing for well over a second.
    QTest::qWait(1000);
    QCOMPARE(commands().size(), from);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
    QVERIFY(finished.at(0).at(0).toBool());
    // The finished signal may come before the unit has logged the last command, so the comparison
    // waits for BTL 0, which closes the sequence.
    QTRY_VERIFY(sent("BTL 0\r", from));
    // The sending order differs from the file's: BTL comes first in the file but goes out last,
    // and each mute precedes its level. BTN is sent although the data section has no name element.
    // Joining the lists makes a mismatch print the whole sequence. In the literal, \xb7 ends
    // properly only because S is no hex digit; a letter from a to f there would be taken into the
    // escape.
    QCOMPARE(commands().mid(from).join('|'),
        QStringList({ "BTCMODE 1\r", "BTMODE 2\r", "OM 1 0\r", "OV 1 -20\r", "OM 2 1\r",
            "OV 2 -33\r", "IS 3 B\r", "IS 4 A\r", QString::fromLatin1("BTN Desk\xb7Speaker\r"),
            "BTL 0\r" })
            .join('|'));
    QCOMPARE(widget<QSlider>("out_2_db_horizontalSlider")->value(), -33);
    QVERIFY(widget<QRadioButton>("in_4_sel_a_radioButton")->isChecked());

    // Files of another model, a lower-case model name, or an older MCU: refused, nothing sent.
    const QList<QPair<QByteArray, QByteArray>> refused {
        { "<PRODUCT_NAME>Ruvek-BT</PRODUCT_NAME>", "<PRODUCT_NAME>TessikBT</PRODUCT_NAME>" },
        { "<PRODUCT_NAME>Ruvek-BT</PRODUCT_NAME>", "<PRODUCT_NAME>ruvek-bt</PRODUCT_NAME>" },
        { "<PRODUCT_MCU_VER>V1.5</PRODUCT_MCU_VER>", "<PRODUCT_MCU_VER>V0.9</PRODUCT_MCU_VER>" },
    };
    for (const auto &r : refused) {
        // A fresh answerer for each file, so the titles compared below belong to this refusal
        // alone.
        BoxAnswerer boxes;
        const int before = commands().size();
        // Replacing changes the array in place, so each round works on its own copy and spoils
        // just one field.
        QByteArray other = file;
        plugin()->sendSnapshotData(other.replace(r.first, r.second));
        QTRY_COMPARE(boxes.titles(), QStringList { "Version Warning" });
        QTest::qWait(300);
        // The good load above left true as the last entry, so on the first round false shows that
        // a refusal reports its end too.
        QCOMPARE(finished.last().at(0).toBool(), false);
        QCOMPARE(commands().size(), before);
    }
}

void TestRuvekBt::droppedReplyBringsTheRetryBox()
{
    QVERIFY(simOk(m_deviceControl,
        { { "op", "fault" }, { "device", "Rv-1" }, { "mode", "drop" },
            { "words", QJsonArray { "BTPAUSE" } } }));
    BoxAnswerer boxes;
    // The fault has to be gone before the repeat goes out, or that one would be dropped as well
    // and bring up another box.
    boxes.onceOpen = [this] {
        simOk(m_deviceControl, { { "op", "fault" }, { "device", "Rv-1" }, { "mode", "none" } });
    };
    const int from = commands().size();
    widget<QPushButton>("avrcp_pause_pushButton")->click();
    // The polls answered meanwhile do not end the wait for the lost command: the box comes.
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 10000);
    QCOMPARE(boxes.seen.first().text,
        QStringLiteral("Warning:  Communications with the device have timed out."));
    QTRY_COMPARE(commands().mid(from).count("BTPAUSE\r"), 2);
}

void TestRuvekBt::screenshotAtDefaultSize()
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("takes a screenshot only under an X server with E2E_SCREENSHOT set");
    QWidget *panel = plugin()->mainWindow();
    // Logs the sizes beside the picture, to tell whether the host's default size gives the panel
    // at least its minimum.
    qInfo("host %dx%d, panel %dx%d, panel needs %dx%d", m_window->width(), m_window->height(),
        panel->width(), panel->height(), panel->minimumSizeHint().width(),
        panel->minimumSizeHint().height());
    QVERIFY(m_window->grab().save(path));
}

void TestRuvekBt::refusingUnitStillFinishes()
{
    // The close button takes identify off first.
    const int from = commands().size();
    // The host asks about the unsaved settings: closed without saving.
    ShellPrompts::runBox = [](QMessageBox &) { return int(QMessageBox::Close); };
    widget<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY(sent("ID 0\r", from));
    // Either outcome counts as closed: no panel at all, or one that no longer belongs to Rv-1.
    QTRY_VERIFY_WITH_TIMEOUT(!plugin() || plugin()->deviceName() != "Rv-1", 5000);

    QVERIFY(open("Rv-2"));
    QTRY_VERIFY_WITH_TIMEOUT(widget<QWidget>("plugin_frame")->isEnabled(), 20000);
    // The mode questions still go out to this unit; their refusal must not stop the start-up,
    // which the enabled frame above shows to be complete.
    QCOMPARE(received("Rv-2").mid(0, 3), QStringList({ "QUERY\r", "BTCMODE\r", "BTMODE\r" }));
    // isHidden is true for a widget hidden in its own right, whereas isVisible would also be false
    // merely because a parent is not showing.
    for (const char *name :
        { "btc_mode_label", "bt_connect_mode_comboBox", "bt_mode_label", "bt_audio_bridge_comboBox",
            "pairing_priority_pushButton", "meters_enable_pushButton", "in_1_signal_vmled" })
        QVERIFY2(widget<QWidget>(name)->isHidden(), name);
    QCOMPARE(widget<QComboBox>("bt_audio_bridge_comboBox")->currentIndex(), 1);
    QTRY_COMPARE(widget<QLineEdit>("bt_status_lineEdit")->text(), QStringLiteral("Idle"));
    QCOMPARE(widget<QLabel>("avrcp_track_label")->text(), QStringLiteral("NA"));

    // Idle, the friendly name can be applied: Latin-1 on the wire, 0xB7 for the blank.
    const int before = received("Rv-2").size();
    auto *name = widget<QLineEdit>("bt_name_lineEdit");
    QVERIFY(!name->isReadOnly());
    name->setText(QStringLiteral("My Speaker"));
    widget<QPushButton>("bt_apply_pushButton")->click();
    QTRY_VERIFY(received("Rv-2").mid(before).contains(QString::fromLatin1("BTN My\xb7Speaker\r")));
    // The field shows what the device reports back, not what was typed: a fresh query brings
    // the unit's stored name, its 0xB7 turned back into a blank.
    name->setText(QStringLiteral("typed only"));
    // Taken after the name command, so the QUERY looked for is the refresh and not the one from
    // start-up.
    const int query = received("Rv-2").size();
    widget<QPushButton>("refresh_pushButton")->click();
    QTRY_VERIFY(received("Rv-2").mid(query).contains("QUERY\r"));
    QTRY_COMPARE_WITH_TIMEOUT(name->text(), QStringLiteral("My Speaker"), 10000);
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the definition.
QTEST_MAIN(TestRuvekBt)
#include "tst_e2e_ruvekbt.moc"
