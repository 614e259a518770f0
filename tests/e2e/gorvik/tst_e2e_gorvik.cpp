/*
 * Drives the real main window against simulated Gorvik units and judges the result from two sides:
 * the commands the simulator logged and the state of the plug-in's widgets. A test notes
 * commandCount(), works a control, then compares received() from that index with the exact command
 * texts it expects. gorvik() is the usual way in, as it opens Gorvik-1 if needed and waits for its
 * query to finish. The main window lives from initTestCase() to cleanupTestCase(), so changes made
 * by one test are still there for the next.
 */
#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>
#include <DevDisco.h>
#include <MainWindow.h>
#include <ShellPlatform.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroThreads.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "BoxAnswerer.h"
#include "E2eHost.h"
#include "SimProcess.h"
#include "TextsRead.h"
#include "VmDspGain.h"
#include "VmMeter.h"

#include <memory>

// The Gorvik window opened from the device tree of the real program, against simulated units
// on the test network.
class TestGorvikEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order declared. queryInOrderAndShown() has to come before
    // the tests that change the unit: it expects to open Gorvik-1 afresh and to find strip 1
    // unmuted, which muteAllWaitsForTheAnswers() would undo.
    void initTestCase();
    void cleanupTestCase();
    void aboutPluginsListsTheGorvik();
    void queryInOrderAndShown();
    void stripControls();
    void muteAllWaitsForTheAnswers();
    void levelsReachTheStrips();
    void presetRoundTrip();
    void droppedReplyRetried();
    void windowAtDefaultSize();

private:
    DanteDevice *device(const QString &name) const
    {
        return m_window->threads()->getDanteModule()->getDanteDevices()->findByName(name);
    }
    bool discoveryDone(const QString &name) const
    {
        DanteDevice *dev = device(name);
        return dev && dev->discoveryMachine()
            && dev->discoveryMachine()->state() == DevDisco::StateDone;
    }
    TavroPlugin *open(const QString &name);
    // The window of Gorvik-1, opened when it is not, with its query through.
    QWidget *gorvik();
    template <typename T> T *w(const QString &name) const
    {
        // Looks in whichever plug-in window is open now, so the same name can give another unit's
        // widget after a different unit is opened. A miss gives null with a warning, and most
        // callers use the result without a check.
        TavroPlugin *p = m_window->openPlugin();
        QWidget *window = p ? p->mainWindow() : nullptr;
        T *found = window ? window->findChild<T *>(name) : nullptr;
        if (!found)
            qWarning("no widget %s", qPrintable(name));
        return found;
    }
    // The widget of the given name inside strip n (1..32).
    template <typename T> T *strip(int n, const QString &name) const
    {
        TavroPlugin *p = m_window->openPlugin();
        QWidget *window = p ? p->mainWindow() : nullptr;
        // The strips share one object name, so only their position in this list tells them apart.
        const QList<QWidget *> strips
            = window ? window->findChildren<QWidget *>("AnalogInChStrip") : QList<QWidget *>();
        // value() gives null for an index outside the list, so with 32 strips n = 33 returns null
        // and at() is not reached.
        return strips.value(n - 1) ? strips.at(n - 1)->findChild<T *>(name) : nullptr;
    }
    VmDspGain *fader(int n) const { return strip<VmDspGain>(n, "vmdspgain"); }
    bool frameEnabled() const
    {
        auto *frame = w<QWidget>("plugin_frame");
        return frame && frame->isEnabled();
    }
    // The commands the unit received since index from, as text.
    QStringList received(const QString &name, int from = 0) const
    {
        QStringList out;
        // The index counts the commands of all units, as commandCount() does, and the name is
        // filtered afterwards. With from = 10, a Gorvik-2 command at 10 and a Gorvik-1 command at
        // 11, asking for Gorvik-1 gives just the one at 11.
        const QList<QJsonObject> all = simEvents(m_deviceLog, "udp_command");
        for (int i = from; i < all.size(); ++i)
            if (all.at(i).value("device").toString() == name)
                out << all.at(i).value("data").toString();
        return out;
    }
    int commandCount() const { return simEvents(m_deviceLog, "udp_command").size(); }

    QTemporaryDir m_home;
    QString m_deviceLog;
    std::unique_ptr<MainWindow> m_window;
};

void TestGorvikEndToEnd::initTestCase()
{
    m_deviceLog = qEnvironmentVariable("E2E_DEVICE_LOG");
    const E2eHost host;
    if (!host.inTestNetwork())
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    QVERIFY(m_home.isValid());
    host.prepare(m_home.path());
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    // Both units must be discovered before the first test, since droppedReplyRetried() opens the
    // second one. The name is the failure message, which shows which unit was missing.
    for (const char *name : { "Gorvik-1", "Gorvik-2" })
        QTRY_VERIFY2_WITH_TIMEOUT(discoveryDone(name), name, 60000);
}

void TestGorvikEndToEnd::cleanupTestCase()
{
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

TavroPlugin *TestGorvikEndToEnd::open(const QString &name)
{
    return openFromDanteTree(m_window.get(), name);
}

QWidget *TestGorvikEndToEnd::gorvik()
{
    TavroPlugin *p = m_window->openPlugin();
    // A window open for another unit does not count: the device records are compared, and Gorvik-1
    // is opened if they differ.
    if (!p || p->device() != device("Gorvik-1"))
        p = open("Gorvik-1");
    // The frame is enabled once the query is through, so an already settled window passes at once.
    if (!p || !QTest::qWaitFor([&] { return frameEnabled(); }, 30000))
        return nullptr;
    QTest::qWait(50);
    return p->mainWindow();
}

void TestGorvikEndToEnd::aboutPluginsListsTheGorvik()
{
    QStringList rows;
    const auto previous = ShellPrompts::runDialog;
    // The hook stands in for showing the dialog: it copies the table's rows and returns as if
    // accepted. It writes to a local list by reference, so the previous hook is put back right
    // after the trigger.
    ShellPrompts::runDialog = [&rows](QDialog &shown) {
        auto *table = shown.findChild<QTableWidget *>("tableWidget");
        for (int r = 0; table && r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text() + "|" + table->item(r, 1)->text();
        return int(QDialog::Accepted);
    };
    m_window->findChild<QAction *>("actionAbout_Plugins")->trigger();
    ShellPrompts::runDialog = previous;
    QVERIFY2(rows.contains("   1.1| Veyra Gorvik"), qPrintable(rows.join(", ")));
}

// The strips show the status block only once the query is through.
void TestGorvikEndToEnd::queryInOrderAndShown()
{
    const int before = commandCount();
    QVERIFY(open("Gorvik-1"));
    // Checked before the event loop is given time to run the query, so the strips still hold their
    // starting values.
    QVERIFY(!frameEnabled());
    QCOMPARE(fader(1)->Gain(), 0.0);
    QVERIFY(gorvik());
    // The whole list is compared, so an extra, repeated or reordered command fails as well as a
    // lost one.
    QCOMPARE(received("Gorvik-1", before), (QStringList { "GSTAT\r", "GDT\r", "QUERY\r" }));
    QCOMPARE(fader(1)->Gain(), 30.0);
    QCOMPARE(fader(32)->Gain(), 51.0);
    QVERIFY(strip<QPushButton>(1, "phantom_power_pushButton")->isChecked());
    QCOMPARE(strip<QPushButton>(1, "pad_pushButton")->text(), QString("Line"));
    QCOMPARE(strip<QPushButton>(3, "pad_pushButton")->text(), QString("Mic"));
    QVERIFY(strip<QPushButton>(2, "digital_mute_pushButton")->isChecked());
    QVERIFY(!strip<QPushButton>(1, "digital_mute_pushButton")->isChecked());
    QVERIFY(w<QCheckBox>("panel_lock_checkBox")->isChecked());
    QCOMPARE(w<QSpinBox>("display_timeout_spinBox")->value(), 60);
    QCOMPARE(w<QLabel>("dev_model")->text(), QString("Veyra Gorvik"));
    // isHidden() tells that the frame itself was hidden, whereas a visibility check would also
    // depend on its parents.
    QVERIFY(w<QWidget>("pre_post_meter_frame")->isHidden());
}

void TestGorvikEndToEnd::stripControls()
{
    QVERIFY(gorvik());
    int before = commandCount();
    // 14 does not go out as it is: the command carries 12, and the fader itself moves to 12.
    fader(5)->setGain(14.0);
    QTRY_COMPARE_WITH_TIMEOUT(received("Gorvik-1", before), QStringList { "SIG 5 12\r" }, 5000);
    QCOMPARE(fader(5)->Gain(), 12.0);
    before = commandCount();
    strip<QPushButton>(5, "phantom_power_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(received("Gorvik-1", before), QStringList { "SPP 5 1\r" }, 5000);
    // The unit keeps what it was sent.
    before = commandCount();
    w<QPushButton>("refresh_pushButton")->click();
    // Waiting for the new query first keeps gorvik() from returning on a frame still enabled from
    // before the refresh.
    QTRY_VERIFY_WITH_TIMEOUT(received("Gorvik-1", before).contains("QUERY\r"), 10000);
    QVERIFY(gorvik());
    QCOMPARE(fader(5)->Gain(), 12.0);
    QVERIFY(strip<QPushButton>(5, "phantom_power_pushButton")->isChecked());
}

// The group command, then one mute per strip; the controls come back once channels 1 to 16
// have answered, the unit's refusal of the first among them counting as an answer.
void TestGorvikEndToEnd::muteAllWaitsForTheAnswers()
{
    QVERIFY(gorvik());
    TavroPlugin *plugin = m_window->openPlugin();
    QMap<QString, bool> enabledAtSend;
    const auto c = connect(plugin, &TavroPlugin::sendVelmarAsciiMsg, this,
        [&](QString, taDevice::e_dev_type, QByteArray bytes) {
            // Records whether the controls were enabled at the moment the plug-in emitted each
            // command, which the simulator's log cannot tell.
            enabledAtSend.insert(QString::fromLatin1(bytes), frameEnabled());
        });
    const int before = commandCount();
    w<QPushButton>("mute_all_pushButton")->click();
    QVERIFY(!frameEnabled());
    QStringList expected { "SIM 0 0xFFFF\r" };
    for (int n = 1; n <= 32; ++n)
        expected << QString("SIM %1 1\r").arg(n);
    QTRY_COMPARE_WITH_TIMEOUT(received("Gorvik-1", before), expected, 20000);
    disconnect(c);
    // The defaults make a missing entry fail: if "SIM 16 1" was never emitted, value() gives true
    // and the check breaks; for "SIM 17 1" the default is false.
    QVERIFY(!enabledAtSend.value("SIM 16 1\r", true));
    QVERIFY(enabledAtSend.value("SIM 17 1\r", false));
    QTRY_VERIFY_WITH_TIMEOUT(frameEnabled(), 5000);
    for (int n = 1; n <= 32; ++n)
        QVERIFY(strip<QPushButton>(n, "digital_mute_pushButton")->isChecked());
}

void TestGorvikEndToEnd::levelsReachTheStrips()
{
    QVERIFY(gorvik());
    // -50 is none of the levels awaited below, so a match proves that a level arrived after this
    // point.
    fader(1)->getMeter()->setDbValuePort1(-50);
    fader(3)->getMeter()->setDbValuePort1(-50);
    fader(2)->getMeter()->setDbValuePort1(-50);
    QTRY_COMPARE_WITH_TIMEOUT(fader(1)->getMeter()->dbValuePort1(), -6.0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(fader(3)->getMeter()->dbValuePort1(), -70.0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(fader(2)->getMeter()->dbValuePort1(), 0.0, 10000);
}

// A preset names the unit only: it loads back sending nothing; another model's is refused.
void TestGorvikEndToEnd::presetRoundTrip()
{
    QVERIFY(gorvik());
    TavroPlugin *plugin = m_window->openPlugin();
    QByteArray file;
    plugin->recvSnapshotData(file);
    QVERIFY2(file.contains("<PRODUCT_NAME>Veyra Gorvik</PRODUCT_NAME>"), file.constData());
    QVERIFY(file.contains("<PRODUCT_ID>18</PRODUCT_ID>"));
    QVERIFY(file.contains("<PRODUCT_MCU_VER>V1.1</PRODUCT_MCU_VER>"));
    QVERIFY(file.contains("<SNAPSHOT_DATA/>"));
    QSignalSpy finished(plugin, SIGNAL(presetLoadFinished(bool)));
    BoxAnswerer boxes;
    const int before = commandCount();
    plugin->sendSnapshotData(file);
    QByteArray other = file;
    other.replace("Veyra Gorvik", "Veyra Borsk");
    plugin->sendSnapshotData(other);
    // No event loop runs between the loads and this check, so both results must have been
    // signalled before the calls returned.
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.at(0).first().toBool(), true);
    QCOMPARE(finished.at(1).first().toBool(), false);
    QCOMPARE(boxes.titles(), QStringList { "Version Warning" });
    // Leaves time for a stray command to reach the log; an immediate check could pass too early.
    QTest::qWait(500);
    QCOMPARE(received("Gorvik-1", before), QStringList());
}

// The second unit leaves its first display request unanswered: the timeout box, Retry, and
// the query goes on.
void TestGorvikEndToEnd::droppedReplyRetried()
{
    BoxAnswerer boxes;
    boxes.answers << QMessageBox::Retry;
    const int before = commandCount();
    QVERIFY(open("Gorvik-2"));
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 30000);
    QCOMPARE(boxes.seen.first().text,
        QString("Warning:  Communications with the device have timed out."));
    QTRY_VERIFY_WITH_TIMEOUT(frameEnabled(), 20000);
    // The second GDT is the retry: the query resumes at the unanswered step and does not start
    // over with GSTAT.
    QCOMPARE(received("Gorvik-2", before),
        (QStringList { "GSTAT\r", "GDT\r", "GDT\r", "QUERY\r" }));
    QCOMPARE(boxes.seen.size(), 1);
    m_window->closeOpenPlugin();
}

// The window at its form's width under a real X server (the host gives it at least the form's
// height): every text reads in full.
void TestGorvikEndToEnd::windowAtDefaultSize()
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("the picture is taken under the X server");
    QWidget *window = gorvik();
    QVERIFY(window);
    m_window->showNormal();
    const QSize form(915, 690);
    // Resizes the main window by what the plug-in window is off. With a main window of 1200x900
    // around a panel of 1000x700, the new size is 1115x890.
    m_window->resize(m_window->size() + form - window->size());
    // The X server applies a resize later, so the width is polled.
    QTRY_COMPARE(window->width(), form.width());
    QVERIFY(window->height() >= form.height());
    QTest::qWait(300);
    QVERIFY(window->grab().save(path));
    const QStringList unreadable = unreadableTexts(textWidgets(window));
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join("\n")));
}

QTEST_MAIN(TestGorvikEndToEnd)
#include "tst_e2e_gorvik.moc"
