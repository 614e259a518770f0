/*
 * Drives the program's real main window and checks it against the log of commands the simulated
 * units received. The test slots run in the order they are declared and share one window, one log
 * and the state of Borsk-1, so what one test leaves muted or moved is what the next one finds. A
 * test that checks the commands sent notes commandCount() first and then reads the log from that
 * index with received(). borsk() is the usual way in: it opens the panel if another or none is
 * open and returns once the query has enabled the frame.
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
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "E2eHost.h"
#include "BoxAnswerer.h"
#include "ShellHome.h"
#include "SimProcess.h"
#include "TextsRead.h"
#include "VmDspGain.h"

#include <memory>

// The Borsk window opened from the device tree of the real program, against simulated units
// on the test network.
class TestBorskEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void aboutPluginsListsTheBorsk();
    void queryInOrderAndShown();
    void inputControls();
    void muteAllSendsTheMasks();
    void postMetersFollowFaderAndMute();
    void droppedReplyRetried();
    void presetRoundTrip();
    void postErrorStopsTheQuery();
    void identifyOffBeforeClose();
    void windowAtDefaultSize();

private:
    DanteDevice *device(const QString &name) const
    {
        return m_window->threads()->getDanteModule()->getDanteDevices()->findByName(name);
    }
    // False while the device is not in the list yet, so it can be polled from the moment the
    // window is shown.
    bool discoveryDone(const QString &name) const
    {
        DanteDevice *dev = device(name);
        return dev && dev->discoveryMachine()
            && dev->discoveryMachine()->state() == DevDisco::StateDone;
    }
    TavroPlugin *open(const QString &name);
    // The window of Borsk-1, opened when it is not, with its query through.
    QWidget *borsk();
    // Finds the widget afresh through the open plug-in at each call, so no test keeps a pointer
    // into a window that has since closed. With no plug-in open, or no widget of that name and
    // type, it logs the name and returns null; callers that use the result at once need an open
    // panel.
    template <typename T> T *w(const QString &name) const
    {
        TavroPlugin *p = m_window->openPlugin();
        QWidget *window = p ? p->mainWindow() : nullptr;
        T *found = window ? window->findChild<T *>(name) : nullptr;
        if (!found)
            qWarning("no widget %s", qPrintable(name));
        return found;
    }
    // n counts from 1, as in the widget names: in(3) is "in_vmdspgain_3".
    VmDspGain *in(int n) const { return w<VmDspGain>(QString("in_vmdspgain_%1").arg(n)); }
    VmDspGain *out(int n) const { return w<VmDspGain>(QString("out_vmdspgain_%1").arg(n)); }
    // Also false while no plug-in is open, so waiting for it covers both the opening and the
    // query.
    bool frameEnabled() const
    {
        auto *frame = w<QWidget>("plugin_frame");
        return frame && frame->isEnabled();
    }
    // The commands the unit received since index from, as text.
    QStringList received(const QString &name, int from = 0) const
    {
        // The index counts the commands of all units together, and the name is filtered
        // afterwards. With from = 40 the first 40 logged commands are passed over whichever unit
        // got them, so from must come from commandCount() and not from the size of an earlier
        // received() list.
        QStringList out;
        const QList<QJsonObject> all = simEvents(m_deviceLog, "udp_command");
        for (int i = from; i < all.size(); ++i)
            if (all.at(i).value("device").toString() == name)
                out << all.at(i).value("data").toString();
        return out;
    }
    int commandCount() const { return simEvents(m_deviceLog, "udp_command").size(); }

    // Declared before m_window and so destroyed after it: the temporary home outlasts the window
    // that uses it.
    QTemporaryDir m_home;
    QString m_deviceLog;
    std::unique_ptr<MainWindow> m_window;
};

void TestBorskEndToEnd::initTestCase()
{
    m_deviceLog = qEnvironmentVariable("E2E_DEVICE_LOG");
    const E2eHost host;
    // A skip here skips the whole test class, not just this slot.
    if (!host.inTestNetwork())
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    QVERIFY(m_home.isValid());
    // The home is prepared before MainWindow is constructed, so the window finds it in place from
    // its first step.
    host.prepare(m_home.path());
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    // Both units are awaited here, up to 60 seconds each, so that later tests can open either from
    // the tree at once. The name doubles as the failure message.
    for (const char *name : { "Borsk-1", "Borsk-2" })
        QTRY_VERIFY2_WITH_TIMEOUT(discoveryDone(name), name, 60000);
}

void TestBorskEndToEnd::cleanupTestCase()
{
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

TavroPlugin *TestBorskEndToEnd::open(const QString &name)
{
    return openFromDanteTree(m_window.get(), name);
}

QWidget *TestBorskEndToEnd::borsk()
{
    // A panel already open on Borsk-1 is kept as it is, with no new query; a closed panel or one
    // for another unit leads to a fresh open. Callers verify the result, as it is null when the
    // opening or the 30 second wait fails.
    TavroPlugin *p = m_window->openPlugin();
    if (!p || p->device() != device("Borsk-1"))
        p = open("Borsk-1");
    if (!p || !QTest::qWaitFor([&] { return frameEnabled(); }, 30000))
        return nullptr;
    // Runs the event loop a little longer, so that events still queued when the frame came on are
    // handled before a test reads the widgets.
    QTest::qWait(50);
    return p->mainWindow();
}

void TestBorskEndToEnd::aboutPluginsListsTheBorsk()
{
    QStringList rows;
    const auto previous = ShellPrompts::runDialog;
    // The replacement reads the table and returns Accepted instead of showing the dialog, so
    // trigger() does not block on a modal loop. A dialog without that table leaves rows empty, and
    // the check below then fails.
    ShellPrompts::runDialog = [&rows](QDialog &shown) {
        auto *table = shown.findChild<QTableWidget *>("tableWidget");
        for (int r = 0; table && r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text() + "|" + table->item(r, 1)->text();
        return int(QDialog::Accepted);
    };
    m_window->findChild<QAction *>("actionAbout_Plugins")->trigger();
    // Put back before the check, because a failing QVERIFY2 returns from the function at once and
    // would leave a handler that refers to the local rows.
    ShellPrompts::runDialog = previous;
    // The leading spaces belong to the cell texts, since the two columns are joined as they stand.
    QVERIFY2(rows.contains("   1.2| Veyra Borsk"), qPrintable(rows.join(", ")));
}

void TestBorskEndToEnd::queryInOrderAndShown()
{
    const int before = commandCount();
    QVERIFY(open("Borsk-1"));
    // Checked before the event loop runs again: the controls must stay off until the query is
    // through.
    QVERIFY(!frameEnabled());
    QVERIFY(borsk());
    // The whole list is compared, so an extra, missing or swapped command fails. borsk() has
    // already waited for the frame, so the query has ended by now.
    QCOMPARE(
        received("Borsk-1", before), (QStringList { "GSTAT\r", "GDT\r", "GOP 0\r", "QUERY\r" }));
    // These are the values the unit starts with, so this test has to run before those that move
    // gains or mutes.
    QCOMPARE(in(1)->Gain(), 30.0);
    QCOMPARE(in(1)->Button2_text(), QString("Line"));
    QVERIFY(in(1)->Button1());
    QCOMPARE(out(1)->Gain(), -12.0);
    QVERIFY(out(1)->Button1());
    QVERIFY(out(1)->Button2() && out(16)->Button2() && !out(8)->Button2());
    QVERIFY(out(1)->ShowButton2());
    QVERIFY(w<QCheckBox>("panel_lock_checkBox")->isChecked());
    QCOMPARE(w<QSpinBox>("display_timeout_spinBox")->value(), 45);
    QCOMPARE(w<QLabel>("dev_model")->text(), QString("Veyra Borsk"));
    QCOMPARE(w<QLabel>("dev_ip")->text(), QString("192.0.2.40"));
}

void TestBorskEndToEnd::inputControls()
{
    QVERIFY(borsk());
    int before = commandCount();
    QElapsedTimer moved;
    // The control does not keep 17.4: it reads back 15.0 at once, and the command carries that 15.
    in(3)->setGain(17.4);
    moved.start();
    QCOMPARE(in(3)->Gain(), 15.0);
    QTRY_COMPARE_WITH_TIMEOUT(received("Borsk-1", before), QStringList { "SIG 3 15\r" }, 5000);
    // A lower bound: the command must be held back after the move, not sent at once. The clock
    // starts after setGain() returns, so it reads slightly less than the true delay.
    QVERIFY2(moved.elapsed() >= 240, qPrintable(QString::number(moved.elapsed())));

    before = commandCount();
    const auto buttons = in(2)->findChildren<QPushButton *>();
    QVERIFY(buttons.size() >= 2);
    // The buttons have no names to look up here, so the position among the children picks the one
    // whose text Button2_text() reports.
    buttons.at(1)->click();
    QCOMPARE(in(2)->Button2_text(), QString("Line"));
    QTRY_COMPARE_WITH_TIMEOUT(received("Borsk-1", before), QStringList { "SPAD 2 1\r" }, 5000);

    before = commandCount();
    w<QPushButton>("in_mute_pushButton_5")->click();
    QTRY_COMPARE_WITH_TIMEOUT(received("Borsk-1", before), QStringList { "SIM 5 1\r" }, 5000);
    // The wait above ends at the first match, so a second command sent late would go unseen; the
    // list is compared again after a pause.
    QTest::qWait(400);
    QCOMPARE(received("Borsk-1", before), QStringList { "SIM 5 1\r" });
}

void TestBorskEndToEnd::muteAllSendsTheMasks()
{
    QVERIFY(borsk());
    const int before = commandCount();
    w<QPushButton>("mute_all_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(received("Borsk-1", before).size(), 2, 5000);
    QTest::qWait(400);
    // One command covers a whole side: where "SIM 5 1" names channel 5, these have 0 in its place
    // and a mask. 0xFFFF has 16 bits set, as many as the channels the loop below checks.
    QCOMPARE(received("Borsk-1", before), (QStringList { "SIM 0 0xFFFF\r", "SOM 0 0xFFFF\r" }));
    for (int n = 1; n <= 16; ++n)
        QVERIFY(w<QPushButton>(QString("in_mute_pushButton_%1").arg(n))->isChecked()
            && out(n)->Button1());
    // The unit now reports every channel muted.
    const int refresh = commandCount();
    w<QPushButton>("refresh_pushButton")->click();
    // The frame is still enabled from before the click, so borsk() alone could return before the
    // reading starts. Waiting for QUERY in the log first makes sure a new query is under way.
    QTRY_VERIFY_WITH_TIMEOUT(received("Borsk-1", refresh).contains("QUERY\r"), 10000);
    QVERIFY(borsk());
    QVERIFY(w<QPushButton>("in_mute_pushButton_9")->isChecked());
    QVERIFY(out(9)->Button1());
}

// With post metering an output shows its level plus its fader's gain, or 100 dB less while
// muted; with pre metering the level as metered.
void TestBorskEndToEnd::postMetersFollowFaderAndMute()
{
    QWidget *window = borsk();
    QVERIFY(window);
    // The test before this one left every channel muted, so all are released and then only output
    // 1 is muted again.
    w<QPushButton>("unmute_all_pushButton")->click();
    out(1)->findChildren<QPushButton *>().at(0)->click(); // output 1 muted again
    QVERIFY(out(1)->Button1() && !out(2)->Button1());
    QCOMPARE(out(2)->Gain(), -10.0);
    // The string form of SIGNAL finds the signal by name at run time, which works on a plain
    // QWidget pointer without the panel's own class.
    QSignalSpy out1(window, SIGNAL(outmeter1Change(double)));
    QSignalSpy out2(window, SIGNAL(outmeter2Change(double)));
    QSignalSpy in1(window, SIGNAL(inmeter1Change(double)));
    QTRY_VERIFY_WITH_TIMEOUT(!out1.isEmpty() && !out2.isEmpty() && !in1.isEmpty(), 10000);
    // With a metered level of 0, muted output 1 shows 0 - 100 = -100, its own fader at -12 not
    // being added, and output 2 shows 0 + (-10) = -10.
    QCOMPARE(out1.last().first().toDouble(), -100.0);
    QCOMPARE(out2.last().first().toDouble(), -10.0);
    QCOMPARE(in1.last().first().toDouble(), 0.0);
    w<QRadioButton>("pre_meter_radioButton")->click();
    // Cleared after the switch, so the value read below can only have come with pre metering on.
    out2.clear();
    QTRY_VERIFY_WITH_TIMEOUT(!out2.isEmpty(), 10000);
    QCOMPARE(out2.last().first().toDouble(), 0.0);
    // Back to post metering, so the panel is left as it was found.
    w<QRadioButton>("post_meter_button_radioButton")->click();
}

// A command the unit leaves unanswered brings the timeout box; Retry sends it again.
void TestBorskEndToEnd::droppedReplyRetried()
{
    QVERIFY(borsk());
    const QString control = qEnvironmentVariable("E2E_DEVICE_CONTROL");
    // Only commands with the word SOV go unanswered, so the rest of the traffic with the unit
    // carries on.
    QVERIFY(simOk(control,
        { { "op", "fault" }, { "device", "Borsk-1" }, { "mode", "drop" },
            { "words", QJsonArray { "SOV" } } }));
    BoxAnswerer boxes;
    boxes.answers << QMessageBox::Retry;
    // The fault is lifted while the box is still open, before Retry takes effect. Otherwise the
    // repeated command would be dropped too and bring a second box.
    boxes.whileOpen = [&](const BoxAnswerer::Seen &) {
        simOk(control, { { "op", "fault" }, { "device", "Borsk-1" }, { "mode", "none" } });
    };
    const int before = commandCount();
    out(4)->setGain(-20.0);
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 30000);
    QCOMPARE(boxes.seen.first().text,
        QString("Warning:  Communications with the device have timed out."));
    // Two identical entries are the first sending and the one after Retry; the filter leaves out
    // whatever else the unit was sent meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(received("Borsk-1", before).filter("SOV"),
        (QStringList { "SOV 4 -20\r", "SOV 4 -20\r" }), 10000);
    QTest::qWait(300);
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY(m_window->openPlugin());
    QVERIFY(frameEnabled());
}

// A preset names the unit only: it loads back sending nothing; another model's is refused.
void TestBorskEndToEnd::presetRoundTrip()
{
    QVERIFY(borsk());
    TavroPlugin *plugin = m_window->openPlugin();
    QByteArray file;
    plugin->recvSnapshotData(file);
    QVERIFY2(file.contains("<PRODUCT_NAME>Veyra Borsk</PRODUCT_NAME>"), file.constData());
    QVERIFY(file.contains("<PRODUCT_ID>18</PRODUCT_ID>"));
    QVERIFY(file.contains("<PRODUCT_MCU_VER>V1.4</PRODUCT_MCU_VER>"));
    QVERIFY(file.contains("<SNAPSHOT_DATA/>"));

    QSignalSpy finished(plugin, SIGNAL(presetLoadFinished(bool)));
    BoxAnswerer boxes;
    const int before = commandCount();
    plugin->sendSnapshotData(file);
    QByteArray other = file;
    // Only the product name differs from the accepted file, so the refusal can have no other
    // cause.
    other.replace("Veyra Borsk", "Veyra Quivel");
    plugin->sendSnapshotData(other);
    // Read without waiting: both loads must have emitted their result by the time
    // sendSnapshotData() returns.
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.at(0).first().toBool(), true);
    QCOMPARE(finished.at(1).first().toBool(), false);
    QCOMPARE(boxes.titles(), QStringList { "Version Warning" });
    // Gain changes are sent with a delay, so time is given for a late command before the list is
    // taken as empty.
    QTest::qWait(500);
    QCOMPARE(received("Borsk-1", before), QStringList());
}

// A POST error: the warning once the reply is handled, the query stopped, the controls off.
void TestBorskEndToEnd::postErrorStopsTheQuery()
{
    // In place before the panel opens, so that it is there to answer whenever the warning comes
    // up.
    BoxAnswerer boxes;
    const int before = commandCount();
    QVERIFY(open("Borsk-2"));
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 20000);
    QCOMPARE(boxes.seen.first().text, QString("Warning:  Device has errors."));
    QCOMPARE(boxes.seen.first().detailed, QString("Device reports a POST error of : 0xc"));
    QCOMPARE(
        received("Borsk-2", before), (QStringList { "GSTAT\r", "GDT\r", "GOP 0\r", "QUERY\r" }));
    QTest::qWait(2500); // past the reply time-out: no timeout box follows
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY(m_window->openPlugin());
    QVERIFY(!frameEnabled());
    for (int n = 1; n <= 16; ++n)
        QVERIFY(!out(n)->ShowButton2());
    // Leaves no panel open, so the next borsk() has to open Borsk-1 and query it again.
    m_window->closeOpenPlugin();
}

void TestBorskEndToEnd::identifyOffBeforeClose()
{
    QVERIFY(borsk());
    w<QCheckBox>("identify_checkBox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(received("Borsk-1").contains("ID 1\r"), 10000);
    // Turns null when the plug-in is destroyed, which is what the wait after Close watches.
    QPointer<TavroPlugin> plugin = m_window->openPlugin();
    // The order of what leaves the plug-in and the moment it goes.
    QStringList order;
    // Recorded as the signal is emitted, in the same list as the destruction below. The unit's log
    // could show that the command arrived, but not whether it left before the plug-in went.
    connect(plugin.data(), &TavroPlugin::sendVelmarAsciiMsg, this,
        [&](QString, taDevice::e_dev_type, QByteArray bytes) {
            order << QString::fromLatin1(bytes);
        });
    connect(plugin.data(), &QObject::destroyed, this, [&] { order << "closed"; });
    w<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!plugin, 10000);
    QCOMPARE(order, (QStringList { "ID 0\r", "closed" }));
    QTRY_VERIFY_WITH_TIMEOUT(received("Borsk-1").contains("ID 0\r"), 10000);
}

// The window at its form's size under a real X server: every text reads in full.
// The window at its form's width under a real X server (the host gives it at least the form's
// height): every text reads in full.
void TestBorskEndToEnd::windowAtDefaultSize()
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("the picture is taken under the X server");
    QWidget *window = borsk();
    QVERIFY(window);
    // A maximized window would not take the size set below.
    m_window->showNormal();
    const QSize form(1363, 485);
    // No shorter than the panel's own minimum: the host would scroll it, and its scroll bar
    // would take from the width.
    const QSize room(form.width(), qMax(form.height(), window->minimumSizeHint().height()));
    // The window grows by what the panel lacks, which leaves room for everything around the panel.
    // With a panel of 1000x500 in a window of 1200x700 and a room of 1363x485, the window becomes
    // 1563x685.
    m_window->resize(m_window->size() + room - window->size());
    // Under X the new size arrives by an event, so it is awaited and not read at once.
    QTRY_COMPARE(window->width(), form.width());
    QVERIFY(window->height() >= form.height());
    QTest::qWait(300);
    // Saved before the texts are checked, so there is a picture to look at when they fail.
    QVERIFY(window->grab().save(path));
    const QStringList unreadable = unreadableTexts(textWidgets(window));
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join("\n")));
}

QTEST_MAIN(TestBorskEndToEnd)
#include "tst_e2e_borsk.moc"
