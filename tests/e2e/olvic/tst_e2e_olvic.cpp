/*
 * Runs the real main window against a simulated Olvic device and checks both ends: what the
 * widgets show and which UDP commands the simulator logged. A test typically notes the log length,
 * works a widget or loads a preset, then polls the log from that mark until the expected commands
 * appear. The slots share one window, one device and one saved preset and build on each other, so
 * their order is part of the test. The device is opened by the first test after setup and closed
 * by the last one. Waits are polled with time-outs because replies, acknowledgements and
 * read-backs arrive through the event loop.
 */
#include <MainWindow.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroThreads.h>

#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeView>
#include <QtTest>

#include "BoxAnswerer.h"
#include "E2eHost.h"
#include "SimProcess.h"
#include "VmDspKnob.h"
#include "VmLED.h"

#include <memory>

namespace {

const QString olvic = QStringLiteral("Olvic-1");
// Compared with the box text character by character, so the two spaces after the colon must stay.
const QString timeoutText = QStringLiteral("Warning:  Communications with the device have timed out.");

} // namespace

// Qt Test runs the private slots in the order they are declared here. Later ones rely on what
// earlier ones left: presetFileRoundTrip() expects the mute on output 3, the fader at -6 and the
// knob at -12 that controlsSendTheirCommands() set, so moving a slot or running one alone changes
// its starting state.
class TestOlvicEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void listedAndOpenedWithItsQuery();
    void repliesFillTheWidgets();
    void controlsSendTheirCommands();
    void hdcpClickRequeries();
    void metersFollowLevelsAndLostCommandAsksToRetry();
    void screenshotAtDefaultSize();
    void presetFileRoundTrip();
    void wrongFileVersionWarns();
    void presetElementsThatApplyNothing();
    void presetWithoutAdvancedRouting();
    void sourceSelectorAndReset();
    void aboutListsThePlugin();
    void recordChangesReachTheWindow();
    void closeAfterChangeAsks();

private:
    // The start position counts the udp_command events of all devices, since the device filter
    // comes after the index; it is therefore a mark from logSize(), not an index into an earlier
    // result. A mark at the end of the log gives an empty list.
    QStringList sent(int from = 0) const
    {
        QStringList out;
        const QList<QJsonObject> all = simEvents(m_deviceLog, "udp_command");
        for (int i = from; i < all.size(); ++i) {
            if (all.at(i).value("device").toString() == olvic)
                out << all.at(i).value("data").toString();
        }
        return out;
    }
    // What was sent, without the level polls.
    QStringList commands(int from = 0) const { return sent(from).filter(QRegularExpression("^(?!GETAUDIOLEVEL)")); }
    // Take the mark before the action it is meant to cover. A command from an earlier action that
    // is logged late still falls behind the mark, which is why several tests first wait for their
    // preparatory commands to arrive.
    int logSize() const { return simEvents(m_deviceLog, "udp_command").size(); }
    // Looked up anew at each call, because it is null before the plug-in is opened and again after
    // it closes.
    QWidget *window() const
    {
        return m_window->openPlugin() ? m_window->openPlugin()->mainWindow() : nullptr;
    }
    // Finds a child by type and object name, so a wrong type fails just like a misspelt name. The
    // tests use the result directly, and the warning is what tells which widget was missing.
    template <typename T> T *w(const QString &name) const
    {
        T *found = window() ? window()->findChild<T *>(name) : nullptr;
        if (!found)
            qWarning("no Olvic widget %s", qPrintable(name));
        return found;
    }
    // The panel disables this frame while it reads the device, so an enabled frame marks the end
    // of a read. With no window open it gives false, which lets it be polled.
    bool frameReady() const
    {
        auto *frame = w<QWidget>("plugin_frame");
        return frame && frame->isEnabled();
    }
    // Tells the simulator to misbehave for this device until another mode is set. The word list
    // narrows the fault to certain commands and is left out of the request when empty; mode "none"
    // ends the fault.
    bool fault(const QString &mode, const QStringList &words = {})
    {
        QJsonObject op { { "op", "fault" }, { "device", olvic }, { "mode", mode } };
        if (!words.isEmpty())
            op.insert("words", QJsonArray::fromStringList(words));
        return simOk(m_deviceControl, op);
    }

    // Declared before m_window, so that the directory outlives the window even when the members
    // are destroyed without cleanupTestCase() having reset it.
    QTemporaryDir m_home;
    QString m_deviceLog;
    QString m_deviceControl;
    // Filled by presetFileRoundTrip() and then edited as a copy by the three preset tests after
    // it, which keeps the original intact for each of them.
    QByteArray m_preset;
    std::unique_ptr<MainWindow> m_window;
};

// Skipping here makes Qt Test pass over all the test slots, so without the test network no window
// is created. The home directory is prepared before MainWindow is constructed, so the window
// starts with it in place.
void TestOlvicEndToEnd::initTestCase()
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
}

void TestOlvicEndToEnd::cleanupTestCase()
{
    // The window goes first, so that anything it asks while being destroyed still meets the prompt
    // hooks the run had set. After a skipped setup the pointer is null and the reset does nothing.
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

// A double click on the tree row opens the window from the plug-ins folder; its read is seven
// requests in order, and opening sends no setting.
void TestOlvicEndToEnd::listedAndOpenedWithItsQuery()
{
    DanteModule *dante = m_window->threads()->getDanteModule();
    // The record may be missing until the device is discovered, hence the null check on every try.
    // The version holds major and minor in its two halves: 0x00010003 is the V1.3 that the preset
    // header shows later.
    QTRY_VERIFY_WITH_TIMEOUT(dante->getDanteDevices()->findByName(olvic)
            && dante->getDanteDevices()->findByName(olvic)->mcuVersion() == 0x00010003u,
        30000);
    QTRY_VERIFY_WITH_TIMEOUT(treeRows(m_window.get()).contains(olvic), 10000);
    const int before = logSize();
    m_window->handleDevTreeItemDblClick(olvic);
    QTRY_VERIFY_WITH_TIMEOUT(window() != nullptr, 10000);
    QCOMPARE(m_window->openPlugin()->factory()->pluginName(), QString("Olvic_Plugin"));
    QCOMPARE(m_window->openPlugin()->factory()->productId(), QString("20"));
    QVERIFY(!m_window->openPlugin()->factory()->pluginImage().isNull());
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 20000);
    // Once the frame is enabled the read is over, so one snapshot of the log is enough. The start
    // is compared before the size, so that a wrong order shows up as such and an extra command
    // separately.
    const QStringList wire = commands(before);
    QCOMPARE(wire.mid(0, 7), QStringList({ "QUERY\r", "EDID\r", "HDMIAUDOUT\r", "MIX HDMI\r", "MIX ANALOG\r",
                                 "MIX DANTE1\r", "MIX DANTE2\r" }));
    QCOMPARE(wire.size(), 7);
    QCOMPARE(w<QLabel>("dev_name")->text(), olvic);
    QCOMPARE(w<QLabel>("dev_ip")->text(), QString("192.0.2.50"));
    QCOMPARE(w<QLabel>("dev_model")->text(), QString("Olvic"));
    QVERIFY(!m_window->openPlugin()->settingsChanged());
}

// Needs no waiting, as the test before it ended with the frame enabled. The values are the
// simulated device's starting state, so this has to run before any test that changes a setting.
void TestOlvicEndToEnd::repliesFillTheWidgets()
{
    QVERIFY(w<QCheckBox>("hdcp_checkBox")->isChecked());
    QVERIFY(!w<QCheckBox>("hpd_checkBox")->isChecked());
    QVERIFY(!w<QCheckBox>("hdmi_aud_out_checkBox")->isChecked());
    QVERIFY(w<QRadioButton>("analog_in_1_pro_radioButton")->isChecked());
    QVERIFY(w<QRadioButton>("analog_in_2_consumer_radioButton")->isChecked());
    QCOMPARE(w<QSlider>("dante_out_1_vol_verticalSlider")->value(), -20);
    QCOMPARE(w<QLineEdit>("dante_out_1_db_lineEdit")->text(), QString("-20 dB"));
    // -120 stands at the fader's floor.
    QCOMPARE(w<QSlider>("hdmi_out_l_vol_verticalSlider")->value(), -100);
    QCOMPARE(w<QLineEdit>("hdmi_out_l_db_lineEdit")->text(), QString("-100 dB"));
    QCOMPARE(w<QLineEdit>("hdmi_out_r_db_lineEdit")->text(), QString("5 dB"));
    QVERIFY(w<QCheckBox>("dante_out_2_mute_checkBox")->isChecked());
    QCOMPARE(w<QSpinBox>("dante_tx_12_delay_spinBox")->value(), 40);
    QCOMPARE(w<QComboBox>("edid_management_comboBox")->currentText(), QString("4K    2.0 CH"));
    // The knob names give the bus, then the place in its MIX command, with the buses in the order
    // HDMI, ANALOG, DANTE1, DANTE2. So vmdspknob_4_5 is the fifth value of MIX DANTE2, the -6 that
    // also ends that bus's command in the preset test.
    QCOMPARE(w<VmDspKnob>("vmdspknob_1_2")->Gain(), -100.0);
    QCOMPARE(w<VmDspKnob>("vmdspknob_3_4")->Gain(), 0.0);
    QCOMPARE(w<VmDspKnob>("vmdspknob_4_5")->Gain(), -6.0);
    // Page 1 is the advanced routing page and page 0 the standard one.
    QCOMPARE(w<QStackedWidget>("stackedWidget")->currentIndex(), 1);
    QCOMPARE(w<QLineEdit>("in_1_name_lineEdit")->text(), QString("Embed L"));
    QCOMPARE(w<QLineEdit>("in_4_name_lineEdit")->text(), QString("Spare 4"));
    QCOMPARE(w<QLineEdit>("out_2_name_lineEdit")->text(), QString("Feed R"));
    QCOMPARE(w<QLineEdit>("out_1_lineEdit")->text(), QString("None"));
    QVERIFY(!w<QLineEdit>("in_1_lineEdit")->text().isEmpty());
}

void TestOlvicEndToEnd::controlsSendTheirCommands()
{
    int before = logSize();
    // The panel and the preset file number the Dante outputs 1 to 4, while the command names a
    // pair and a channel in it: output 3 is DOM2 channel 1, and output 4 below is DOV2 channel 2.
    w<QCheckBox>("dante_out_3_mute_checkBox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commands(before).contains("DOM2 1 1\r"), 5000);
    QVERIFY(m_window->openPlugin()->settingsChanged());

    // A drag in single steps: one command, a quarter second after the last step. A step the
    // busy machine holds back past the hold-off lets a command out on its own: once that
    // drag's commands have gone, it is made again.
    QSlider *fader = w<QSlider>("dante_out_4_vol_verticalSlider");
    // Each reading covers the previous 60 ms wait plus the new step. Staying under 200 ms keeps 50
    // ms clear of the quarter-second hold-off, so a drag that passes cannot have let a command out
    // midway.
    qint64 longestStep = 0;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        before = logSize();
        QElapsedTimer step;
        step.start();
        longestStep = 0;
        for (int v = -1; v >= -6; --v) {
            fader->setValue(v);
            longestStep = qMax(longestStep, step.restart());
            QTest::qWait(60);
        }
        if (longestStep < 200)
            break;
        // The end value is the last command of a spoilt drag. Waiting for it keeps that drag's
        // commands from being logged after the mark the next attempt takes.
        QTRY_VERIFY_WITH_TIMEOUT(commands(before).contains("DOV2 2 -6\r"), 5000);
    }
    QVERIFY2(longestStep < 200, qPrintable(QString::number(longestStep)));
    QCOMPARE(w<QLineEdit>("dante_out_4_db_lineEdit")->text(), QString("-6 dB"));
    // With the 60 ms wait after the last step this makes about 180 ms, still short of the
    // hold-off, so no volume command may be out yet. The 400 ms wait further down gives a surplus
    // command time to appear before the exact comparison.
    QTest::qWait(120);
    QVERIFY(commands(before).filter("DOV").isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!commands(before).filter("DOV").isEmpty(), 2000);
    QTest::qWait(400);
    QCOMPARE(commands(before).filter("DOV"), QStringList { "DOV2 2 -6\r" });

    before = logSize();
    auto *edid = w<QComboBox>("edid_management_comboBox");
    edid->setCurrentIndex(edid->findText("Copy from sink (Output)"));
    QTRY_VERIFY_WITH_TIMEOUT(commands(before).contains("EDID 15\r"), 5000);

    before = logSize();
    // The fraction is cut off, not rounded: -12.7 goes out as -12, where rounding would give -13.
    // One knob sends its whole bus, so the four unchanged zeros go along.
    w<VmDspKnob>("vmdspknob_2_3")->setGain(-12.7);
    QTRY_VERIFY_WITH_TIMEOUT(commands(before).contains("MIX ANALOG 0 0 -12 0 0\r"), 5000);
    QCOMPARE(commands(before).filter("MIX"), QStringList { "MIX ANALOG 0 0 -12 0 0\r" });
    // The acknowledgement reads back as the device's whole dB.
    QTRY_COMPARE_WITH_TIMEOUT(w<VmDspKnob>("vmdspknob_2_3")->Gain(), -12.0, 3000);
}

// HDCP and hot-plug take the device a while: the panel waits 5.5 s, then reads everything again.
void TestOlvicEndToEnd::hdcpClickRequeries()
{
    const int before = logSize();
    QElapsedTimer clock;
    w<QCheckBox>("hdcp_checkBox")->click();
    // Started after the click, so the measured time does not include the click itself. The check
    // further down allows 100 ms below the 5.5 s and guards against a read that starts too early.
    clock.start();
    QVERIFY(!frameReady());
    // A child of a disabled parent reports itself disabled, so this also shows that the refresh
    // button lies outside the plug-in frame and stays usable during the wait.
    QVERIFY(w<QPushButton>("refresh_pushButton")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(commands(before).contains("HDCP 0\r"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(commands(before).contains("QUERY\r"), 9000);
    QVERIFY2(clock.elapsed() >= 5400, qPrintable(QString::number(clock.elapsed())));
    // The read may already be finished when the log is looked at, so either state is accepted;
    // what must not happen is an enabled frame before the last request went out. contains()
    // compares whole entries, so a MIX DANTE2 command with values does not match.
    QVERIFY(!frameReady() || commands(before).contains("MIX DANTE2\r"));
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 10000);
    QVERIFY(!w<QCheckBox>("hdcp_checkBox")->isChecked());
}

// Meters on: the level polls go out without waiting and light the LEDs; a command lost
// meanwhile still ends in the timeout box, since poll replies do not count as its answer.
void TestOlvicEndToEnd::metersFollowLevelsAndLostCommandAsksToRetry()
{
    const auto led = [this](const char *name) { return w<VmLED>(name)->state(); };
    QVERIFY(!led("in_1_signal_vmled"));
    // One chain of polls: one each 100 ms at most (95 ms for a coarse timer), whatever the
    // replies take.
    const auto oneChain = [](int polls, qint64 ms) { return polls <= ms / 95 + 2; };
    const int before = logSize();
    QElapsedTimer clock;
    clock.start();
    w<QPushButton>("meters_enable_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(led("in_1_signal_vmled"), 3000);
    QTest::qWait(1000);
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).count("GETAUDIOLEVEL\r") >= 5, 5000);
    const qint64 polled = clock.elapsed();
    const int polls = sent(before).count("GETAUDIOLEVEL\r");
    // For 1000 ms the limit is 1000 / 95 + 2 = 12 polls, while two chains would make about 20. The
    // clock is read before the log, and the allowance of 2 takes in a poll logged between the two.
    QVERIFY2(oneChain(polls, polled), qPrintable(QString("%1 in %2 ms").arg(polls).arg(polled)));
    QVERIFY(led("in_2_signal_vmled") && !led("in_3_signal_vmled") && led("in_4_signal_vmled"));
    QVERIFY(led("out_1_signal_vmled") && led("out_2_signal_vmled"));

    QVERIFY(fault("drop", { "AOM" }));
    BoxAnswerer boxes;
    boxes.answers << QMessageBox::Retry;
    // The fault is lifted while the box is still open, so the command repeated by Retry gets its
    // answer instead of timing out again.
    boxes.whileOpen = [this](const BoxAnswerer::Seen &) { fault("none"); };
    const int sentBefore = logSize();
    w<QCheckBox>("analog_out_1_mute_checkBox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 60000);
    QCOMPARE(boxes.seen.first().text, timeoutText);
    // The lost command is logged too, since the device drops it only after receiving it; the
    // second entry is the retry.
    QTRY_VERIFY_WITH_TIMEOUT(commands(sentBefore).count("AOM 1 1\r") >= 2, 10000);
    QVERIFY(sent(sentBefore).count("GETAUDIOLEVEL\r") > 10);

    // Off and on quickly leaves one poll chain.
    w<QPushButton>("meters_enable_pushButton")->click();
    w<QPushButton>("meters_enable_pushButton")->click();
    // Lets polls from before the switching drain, so that the new mark counts the running chain
    // alone.
    QTest::qWait(300);
    const int from = logSize();
    clock.start();
    QTest::qWait(1000);
    QTRY_VERIFY_WITH_TIMEOUT(sent(from).count("GETAUDIOLEVEL\r") >= 5, 5000);
    const qint64 chained = clock.elapsed();
    const int chain = sent(from).count("GETAUDIOLEVEL\r");
    QVERIFY2(oneChain(chain, chained), qPrintable(QString("%1 in %2 ms").arg(chain).arg(chained)));
    // Leaves the meters off, so no polls run on into the following tests.
    w<QPushButton>("meters_enable_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!led("in_1_signal_vmled") && !led("out_2_signal_vmled"), 3000);
}

void TestOlvicEndToEnd::screenshotAtDefaultSize()
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("takes a screenshot only under an X server with E2E_SCREENSHOT set");
    QWidget *panel = window();
    const QSize need = panel->minimumSizeHint();
    // Grows the host in 40-pixel steps, by at most 480 each way, until the panel has its minimum
    // size. Falling short does not fail the test; the sizes are printed below.
    for (int i = 0; i < 12 && (panel->width() < need.width() || panel->height() < need.height()); ++i) {
        m_window->resize(m_window->size() + QSize(40, 40));
        QTest::qWait(100);
    }
    qInfo("host %dx%d, panel %dx%d, needs %dx%d", m_window->width(), m_window->height(), panel->width(),
        panel->height(), need.width(), need.height());
    QVERIFY(m_window->grab().save(path));
    auto *tabs = panel->findChild<QTabWidget *>("tabWidget");
    for (int t = 0; t < 4; ++t) {
        tabs->setCurrentIndex(t);
        QTest::qWait(100);
        // replace() edits in place, so it works on a copy of the path: shot.png gives
        // shot_tab0.png to shot_tab3.png. The path must contain .png for the tabs to get names of
        // their own.
        QVERIFY(m_window->grab().save(QString(path).replace(".png", QString("_tab%1.png").arg(t))));
    }
    tabs->setCurrentIndex(3);
}

// The file holds the 47 settings; loading it back sends them, the stored mix included.
void TestOlvicEndToEnd::presetFileRoundTrip()
{
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 10000);
    TavroPlugin *plugin = m_window->openPlugin();
    QByteArray bytes;
    plugin->recvSnapshotData(bytes);
    QVERIFY(bytes.contains("<FILE_VER>1.0</FILE_VER>"));
    QVERIFY(bytes.contains("<PRODUCT_ID>20</PRODUCT_ID>"));
    QVERIFY(bytes.contains("<PRODUCT_NAME>Olvic</PRODUCT_NAME>"));
    QVERIFY(bytes.contains("<PRODUCT_MCU_VER>V1.3</PRODUCT_MCU_VER>"));
    const QByteArray data = bytes.mid(bytes.indexOf("<SNAPSHOT_DATA>"));
    // Counts closing tags from SNAPSHOT_DATA to the end of the file. Two of them are not settings,
    // those of SNAPSHOT_DATA itself and of the element around it, so 49 tags mean 47 settings.
    QCOMPARE(data.count("</") - 2, 47);
    // The file stores the place in the EDID list, not the number on the wire: the entry chosen
    // earlier is 4 here and goes out as EDID 15 when the file is loaded.
    QVERIFY(data.contains("<EDID>4</EDID>"));
    QVERIFY(data.contains("<DOM3>1</DOM3>"));
    QVERIFY(data.contains("<DOV4>-6</DOV4>"));
    QVERIFY(data.contains("<PAD2>Consumer</PAD2>"));
    // The knobs are numbered through all buses, five to each: vmdspknob_2_3 is (2 - 1) * 5 + 3 =
    // 8.
    QVERIFY(data.contains("<Knob_8>-12</Knob_8>"));
    m_preset = bytes;

    // The knob's own command is on the wire before the load is counted.
    const int turned = logSize();
    // Moves the knob away from the saved -12, so that the load has something to restore.
    w<VmDspKnob>("vmdspknob_2_3")->setGain(-40);
    QTRY_VERIFY_WITH_TIMEOUT(w<VmDspKnob>("vmdspknob_2_3")->Gain() == -40.0, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(!commands(turned).filter("MIX ANALOG ").isEmpty(), 5000);
    const int before = logSize();
    QSignalSpy finished(plugin, SIGNAL(presetLoadFinished(bool)));
    BoxAnswerer boxes;
    plugin->sendSnapshotData(bytes);
    // Checked without waiting: the signal has to be emitted before sendSnapshotData() returns.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(w<VmDspKnob>("vmdspknob_2_3")->Gain(), -12.0);
    QTRY_VERIFY_WITH_TIMEOUT(commands(before).filter("MIX").size() >= 20, 10000);
    const QStringList mix = commands(before).filter("MIX");
    // Each of the 20 knobs sends its bus, so indices 5 to 9 are ANALOG and 9 is the first that
    // shows all its loaded values; 19 is the same for DANTE2. The filter would also match the
    // value-less MIX requests of the fresh read, so the count has to be taken before that read
    // starts.
    QCOMPARE(mix.size(), 20);
    QCOMPARE(mix.at(9), QString("MIX ANALOG 0 0 -12 0 0\r"));
    QCOMPARE(mix.at(19), QString("MIX DANTE2 0 -100 -100 -100 -6\r"));
    QTRY_VERIFY_WITH_TIMEOUT(commands(before).contains("DOM2 1 1\r") && commands(before).contains("EDID 15\r"), 5000);
    // HDCP in the file is followed by a fresh read.
    QTRY_VERIFY_WITH_TIMEOUT(commands(before).contains("QUERY\r"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 10000);
}

void TestOlvicEndToEnd::wrongFileVersionWarns()
{
    QByteArray old = m_preset;
    old.replace("<FILE_VER>1.0</FILE_VER>", "<FILE_VER>0.9</FILE_VER>");
    const int before = logSize();
    QSignalSpy finished(m_window->openPlugin(), SIGNAL(presetLoadFinished(bool)));
    BoxAnswerer boxes;
    m_window->openPlugin()->sendSnapshotData(old);
    QCOMPARE(boxes.titles(), QStringList { "Version Warning" });
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
    // Time for a stray command to be logged, as an empty log straight after the call would prove
    // nothing.
    QTest::qWait(400);
    QVERIFY(commands(before).isEmpty());
}

// An EDID index outside the list and a knob value with decimals change nothing and send
// nothing; an empty element reads as empty, so HDCP goes off.
void TestOlvicEndToEnd::presetElementsThatApplyNothing()
{
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 10000);
    QByteArray file = m_preset;
    const int start = file.indexOf("<EDID>");
    // Replaces up to the closing tag but not the tag itself, so the result is <EDID>7</EDID>
    // whatever value was saved.
    file.replace(start, file.indexOf("</EDID>") - start, "<EDID>7");
    const int knob = file.indexOf("<Knob_8>");
    file.replace(knob, file.indexOf("</Knob_8>") - knob, "<Knob_8>-30.5");
    // The saved value may be 1 or 0; one of the two replacements applies and the other finds
    // nothing.
    file.replace("<HDCP>1</HDCP>", "<HDCP></HDCP>");
    file.replace("<HDCP>0</HDCP>", "<HDCP></HDCP>");
    // An earlier test left HDCP off, so it is switched on here to let the empty element make a
    // visible difference.
    w<QCheckBox>("hdcp_checkBox")->setChecked(true);
    const int edidBefore = w<QComboBox>("edid_management_comboBox")->currentIndex();
    const int before = logSize();
    QSignalSpy finished(m_window->openPlugin(), SIGNAL(presetLoadFinished(bool)));
    m_window->openPlugin()->sendSnapshotData(file);
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(w<QComboBox>("edid_management_comboBox")->currentIndex(), edidBefore);
    QCOMPARE(w<VmDspKnob>("vmdspknob_2_3")->Gain(), -12.0);
    QVERIFY(!w<QCheckBox>("hdcp_checkBox")->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(commands(before).filter("MIX").size() >= 19, 10000);
    QTest::qWait(300);
    // Four instead of five, because the refused Knob_8 sends no command for its bus. This and the
    // EDID check must come before the fresh read, whose bare MIX ANALOG and EDID requests would
    // match the filters.
    QCOMPARE(commands(before).filter("MIX ANALOG").size(), 4);
    QVERIFY(commands(before).filter("EDID").isEmpty());
    QVERIFY(commands(before).contains("HDCP 0\r"));
    // Waits out the read that follows HDCP, so that its requests do not reach the next test's log.
    QTRY_VERIFY_WITH_TIMEOUT(frameReady() && commands(before).contains("MIX DANTE2\r"), 15000);
}

// A file with advanced routing off shows the standard page, its selectors following the
// loaded knobs; the device's read-back keeps it that way.
void TestOlvicEndToEnd::presetWithoutAdvancedRouting()
{
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 10000);
    QByteArray file = m_preset;
    QVERIFY(file.contains("<ADVR>1</ADVR>"));
    QVERIFY(file.contains("<Knob_1>0</Knob_1>") && file.contains("<Knob_2>-100</Knob_2>"));
    file.replace("<ADVR>1</ADVR>", "<ADVR>0</ADVR>");
    const int before = logSize();
    m_window->openPlugin()->sendSnapshotData(file);
    QCOMPARE(w<QStackedWidget>("stackedWidget")->currentIndex(), 0);
    QCOMPARE(w<QComboBox>("hdmi_out_source_comboBox")->currentText(), QString("Analog"));
    QCOMPARE(w<QComboBox>("dante_tx_12_source_comboBox")->currentText(), QString("HDMI Input"));
    QTRY_VERIFY_WITH_TIMEOUT(commands(before).contains("ADVR 0\r"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(frameReady() && commands(before).contains("MIX DANTE2\r"), 15000);
    QVERIFY(!w<QCheckBox>("adv_routing_checkBox")->isChecked());
    QCOMPARE(w<QStackedWidget>("stackedWidget")->currentIndex(), 0);
    // Switches advanced routing back on. The loaded file sent ADVR 0, so an ADVR 1 after the same
    // mark can come from this click alone.
    w<QCheckBox>("adv_routing_checkBox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commands(before).contains("ADVR 1\r"), 5000);
    QCOMPARE(w<QStackedWidget>("stackedWidget")->currentIndex(), 1);
}

// A selector sets its bus knob by knob (five commands on the way, then its own); Reset sends
// every bus twice per knob and leaves all twenty at -100 dB.
void TestOlvicEndToEnd::sourceSelectorAndReset()
{
    // Each knob sends its bus, changed or not: all five are on the wire before the count.
    const int turned = logSize();
    for (int k = 1; k <= 5; ++k)
        w<VmDspKnob>(QString("vmdspknob_1_%1").arg(k))->setGain(0);
    QTRY_VERIFY_WITH_TIMEOUT(commands(turned).filter("MIX HDMI ").size() >= 5, 5000);
    QCOMPARE(commands(turned).filter("MIX HDMI ").last(), QString("MIX HDMI 0 0 0 0 0\r"));
    int before = logSize();
    w<QComboBox>("hdmi_out_source_comboBox")->setCurrentIndex(1);
    // From five zeros the selector sets -100, -100, -100, 0, -100 in turn. The fourth knob keeps
    // its 0, so the fourth command equals the third, and the sixth is the selector's own with the
    // final state again.
    const QStringList six { "MIX HDMI -100 0 0 0 0\r", "MIX HDMI -100 -100 0 0 0\r", "MIX HDMI -100 -100 -100 0 0\r",
        "MIX HDMI -100 -100 -100 0 0\r", "MIX HDMI -100 -100 -100 0 -100\r", "MIX HDMI -100 -100 -100 0 -100\r" };
    QTRY_COMPARE_WITH_TIMEOUT(commands(before), six, 5000);
    // "N/A" sends nothing.
    before = logSize();
    w<QComboBox>("hdmi_out_source_comboBox")->setCurrentIndex(0);
    QTest::qWait(300);
    QVERIFY(commands(before).isEmpty());

    w<QPushButton>("mix_reset_pushButton")->click();
    // Four buses of five knobs, sent twice each, make 40. The mark from the step before still
    // serves, as that step was shown to send nothing.
    QTRY_COMPARE_WITH_TIMEOUT(commands(before).size(), 40, 10000);
    const QStringList mix = commands(before);
    QCOMPARE(mix.filter("MIX HDMI").size(), 10);
    QVERIFY(mix.mid(0, 10) == mix.filter("MIX HDMI"));
    for (const char *bus : { "HDMI", "ANALOG", "DANTE1", "DANTE2" }) {
        const QString silent = QString("MIX %1 -100 -100 -100 -100 -100\r").arg(bus);
        // Skips the first eight of the bus's ten commands, which may still carry old values of
        // knobs not yet reset. The last two belong to the fifth knob, when the whole bus is
        // silent.
        const QStringList last = mix.filter(QString("MIX %1 ").arg(bus)).mid(8);
        QCOMPARE(last, QStringList() << silent << silent);
    }
    // Acknowledgements are written back into the knobs, so the gains are checked after those have
    // had time to arrive.
    QTest::qWait(500);
    for (int b = 1; b <= 4; ++b)
        for (int k = 1; k <= 5; ++k)
            QCOMPARE(w<VmDspKnob>(QString("vmdspknob_%1_%2").arg(b).arg(k))->Gain(), -100.0);
}

void TestOlvicEndToEnd::aboutListsThePlugin()
{
    QStringList rows;
    const auto standard = ShellPrompts::runDialog;
    // Reads the table in place of showing the dialog, each row as version|name, and answers as if
    // it had been dismissed. The hook holds a reference to the local list, so it must be put back
    // before the function ends.
    ShellPrompts::runDialog = [&rows](QDialog &shown) {
        auto *table = shown.findChild<QTableWidget *>();
        for (int r = 0; table && r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text().trimmed() + "|" + table->item(r, 1)->text().trimmed();
        return int(QDialog::Rejected);
    };
    // Called by name on the window's own thread, so it runs directly and the rows are complete
    // when it returns.
    QMetaObject::invokeMethod(m_window.get(), "handleShowAboutPlugins");
    ShellPrompts::runDialog = standard;
    QVERIFY2(rows.contains("1.0|Olvic"), qPrintable(rows.join(", ")));
}

// The record's flows, capabilities and Dante lock reach the window with its next change.
void TestOlvicEndToEnd::recordChangesReachTheWindow()
{
    auto *record = qobject_cast<DanteDevice *>(
        m_window->threads()->getDanteModule()->getDanteDevices()->findByName(olvic));
    QVERIFY(record);
    // Kept to be restored at the end, because the record belongs to the running window and the
    // closing test uses it afterwards.
    const quint32 caps = record->capabilities();
    const quint32 danteCaps = record->danteCapabilities();
    const auto status = [this] {
        QStringList out;
        for (int i = 1; i <= 4; ++i)
            out << w<QLineEdit>(QString("in_%1_lineEdit").arg(i))->text();
        return out;
    };
    record->setTxFlows({ 2, 0 });
    // The two entries fill inputs 1 and 2; an entry of 0 still counts as a flow without receivers,
    // while inputs 3 and 4 have no entry and show None.
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringList({ "2 Rx Device(s)", "0 Rx Device(s)", "None", "None" }), 3000);

    auto *lock = w<QCheckBox>("lockp_checkBox");
    const QStringList pages { "HDMI_SETUP", "ANALOG_IN_12", "OUTPUT_SETUP", "SOURCE_SELECT" };
    const auto enabled = [this, &pages] {
        QStringList out;
        for (const QString &p : pages)
            if (w<QWidget>(p)->isEnabled())
                out << p;
        return out;
    };
    record->setCapabilities(0x80000008u);
    record->setDanteCapabilities(1u << 27);
    // isHidden() tells whether the widget itself was hidden, whatever tab is in front; isVisible()
    // would also be false on a tab not shown.
    QTRY_VERIFY_WITH_TIMEOUT(!lock->isHidden() && !w<QWidget>("danteLock_image")->isHidden(), 3000);
    lock->setChecked(true);
    record->setDanteLocked(true);
    QTRY_VERIFY_WITH_TIMEOUT(!lock->isEnabled() && enabled().isEmpty(), 3000);
    QVERIFY(!w<QCheckBox>("adv_routing_checkBox")->isEnabled());
    record->setDanteLocked(false);
    QTRY_COMPARE_WITH_TIMEOUT(enabled(), pages, 3000);
    QVERIFY(lock->isEnabled() && w<QCheckBox>("adv_routing_checkBox")->isEnabled());
    lock->setChecked(false);
    record->setCapabilities(caps);
    record->setDanteCapabilities(danteCaps);
    // Waits until the restored capabilities have reached the window, so the closing test does not
    // start in the middle of the change.
    QTRY_VERIFY_WITH_TIMEOUT(lock->isHidden(), 3000);
}

// Closing after a change: the host asks about the changed settings; the identify-off leaves
// before the window goes.
void TestOlvicEndToEnd::closeAfterChangeAsks()
{
    w<QCheckBox>("identify_checkBox")->click();
    // Searches the whole log, as no earlier test turns identify on. Whole entries are compared, so
    // an EDID command cannot pass for ID.
    QTRY_VERIFY_WITH_TIMEOUT(commands().contains("ID 1\r"), 5000);
    QVERIFY(m_window->openPlugin()->settingsChanged());
    const int before = logSize();
    QStringList hostBoxes;
    const auto previous = ShellPrompts::runBox;
    // Answers the host's question about changed settings with Close and any other box with Ok,
    // noting the titles. It holds references to locals, so the previous hook is put back once the
    // plug-in is gone.
    ShellPrompts::runBox = [&](QMessageBox &box) {
        hostBoxes << box.windowTitle();
        return int(box.windowTitle() == "Configuration Warning" ? QMessageBox::Close : QMessageBox::Ok);
    };
    w<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 10000);
    ShellPrompts::runBox = previous;
    QVERIFY(hostBoxes.contains("Configuration Warning"));
    // The window goes a while after the command left, not after the device logged it.
    QTRY_VERIFY_WITH_TIMEOUT(commands(before).contains("ID 0\r"), 5000);
}

// Creates the application object that widgets need and runs the slots. The moc output is included
// after it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestOlvicEndToEnd)
#include "tst_e2e_olvic.moc"
