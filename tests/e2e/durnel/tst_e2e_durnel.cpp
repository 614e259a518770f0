/*
 * Drives the real main window against simulated units and checks both sides of each action: what
 * the widgets show, and which command strings the simulator's log says the unit received. One main
 * window is built at the start and shared by the tests, which open a unit's window in it as they
 * need one. A test takes the length of the command log before it acts and then compares only what
 * was logged after that mark. The state left in Durnel-1 carries over from one test to the next,
 * so the order in which the slots are declared matters.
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
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "BoxAnswerer.h"
#include "E2eHost.h"
#include "ShellHome.h"
#include "SimProcess.h"
#include "TextsRead.h"
#include "VmDspGain.h"

#include <memory>

// The Durnel window opened from the device tree of the real program, against simulated units
// on the test network.
class TestDurnelEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void aboutPluginsListsTheDurnel();
    void queryInOrderAndShown();
    // Qt Test runs the slots in the order declared here. This one has to follow
    // queryInOrderAndShown(), which expects the unit's first masks, and come before
    // channelMuteAndBankPad(), which expects channel 20 unmuted and no mutes left at its end.
    void muteAllSendsTheMasks();
    void channelMuteAndBankPad();
    void metersFollowTheFirstVector();
    void droppedReplyRetried();
    void presetRoundTrip();
    void perChannelRepliesFinishTheQuery();
    void oldFirmwareOpensNoWindow();
    void windowAtDefaultSize();

private:
    DanteDevice *device(const QString &name) const
    {
        return m_window->threads()->getDanteModule()->getDanteDevices()->findByName(name);
    }
    // False as well for a unit that has not been found yet or has no discovery machine, so it can
    // be polled from the moment the window is shown.
    bool discoveryDone(const QString &name) const
    {
        DanteDevice *dev = device(name);
        return dev && dev->discoveryMachine()
            && dev->discoveryMachine()->state() == DevDisco::StateDone;
    }
    // Returns without waiting for the query; durnel() does the waiting.
    TavroPlugin *open(const QString &name);
    // The window of the named unit, opened when it is not, with its query through.
    QWidget *durnel(const QString &name = QStringLiteral("Durnel-1"));
    // Searches the window that is open at the time of the call, by object name. The tests look a
    // widget up afresh rather than keep it, as the window may have been opened again since. Null,
    // with a warning in the log, when no window is open or the name or type does not match.
    template <typename T> T *w(const QString &name) const
    {
        TavroPlugin *p = m_window->openPlugin();
        QWidget *window = p ? p->mainWindow() : nullptr;
        T *found = window ? window->findChild<T *>(name) : nullptr;
        if (!found)
            qWarning("no widget %s", qPrintable(name));
        return found;
    }
    VmDspGain *strip(int n) const { return w<VmDspGain>(QString("vmdspgain_%1").arg(n)); }
    // The strips whose Button1 is down, numbered from 1 and joined in order, such as "1,16"; an
    // empty string when none is muted.
    QString mutedChannels() const
    {
        QStringList out;
        for (int n = 1; n <= 32; ++n)
            if (strip(n)->Button1())
                out << QString::number(n);
        return out.join(',');
    }
    // The frame is disabled while the query runs, so an enabled frame is the sign that the window
    // can be used.
    bool frameEnabled() const
    {
        auto *frame = w<QWidget>("plugin_frame");
        return frame && frame->isEnabled();
    }
    // The commands the unit received since index from, as text.
    QStringList received(const QString &name, int from = 0) const
    {
        QStringList out;
        const QList<QJsonObject> all = simEvents(m_deviceLog, "udp_command");
        // The index counts the commands of all units, just as commandCount() does, so the name is
        // tested only after the earlier entries have been skipped.
        for (int i = from; i < all.size(); ++i)
            if (all.at(i).value("device").toString() == name)
                out << all.at(i).value("data").toString();
        return out;
    }
    // A mark for received(): taken before an action, it hides whatever was logged earlier.
    int commandCount() const { return simEvents(m_deviceLog, "udp_command").size(); }

    QTemporaryDir m_home;
    QString m_deviceLog;
    std::unique_ptr<MainWindow> m_window;
    // The texts of the message boxes that the runBox hook answered, in order.
    QStringList m_hostBoxes;
};

// Compared as a whole list, so a command that is missing, repeated, extra or out of order fails
// the test. QUERY comes last, which lets the tests take its arrival as the end of a round of
// requests.
const QStringList startupQuery { "GIMS 1\r", "GIMS 2\r", "GPAD 1\r", "GPAD 2\r", "GPL\r", "GDT\r",
    "QUERY\r" };

void TestDurnelEndToEnd::initTestCase()
{
    m_deviceLog = qEnvironmentVariable("E2E_DEVICE_LOG");
    const int index = QNetworkInterface::interfaceFromName("tvh0").index();
    // The index is 0 when there is no such interface.
    if (m_deviceLog.isEmpty() || index <= 0)
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    QVERIFY(m_home.isValid());
    // Has to come before the settings file is located, so that the run works in the temporary
    // home.
    useTemporaryHome(m_home.path());
    {
        // The inner scope destroys the QSettings object, which writes the file out before the main
        // window is built.
        QSettings settings(ShellPlatform::settingsFile(), QSettings::IniFormat);
        settings.setValue("network/interface", index);
    }
    // Set before the window exists, so a box shown during start-up gets its default button, or Ok,
    // instead of waiting for a user.
    ShellPrompts::runBox = [this](QMessageBox &box) {
        m_hostBoxes << box.text();
        return int(box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::Ok);
    };
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    for (const char *name : { "Durnel-1", "Durnel-2", "Durnel-3" })
        QTRY_VERIFY2_WITH_TIMEOUT(discoveryDone(name), name, 60000);
}

void TestDurnelEndToEnd::cleanupTestCase()
{
    // The window goes first, while the hook is still there to answer a box shown as it closes.
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

TavroPlugin *TestDurnelEndToEnd::open(const QString &name)
{
    return openFromDanteTree(m_window.get(), name);
}

QWidget *TestDurnelEndToEnd::durnel(const QString &name)
{
    TavroPlugin *p = m_window->openPlugin();
    // A window already open on the wanted unit is used as it is, without a new query.
    if (!p || p->device() != device(name))
        p = open(name);
    // Null when the window did not open or its frame stayed disabled for 30 s, which is why
    // callers wrap the call in QVERIFY.
    if (!p || !QTest::qWaitFor([&] { return frameEnabled(); }, 30000))
        return nullptr;
    QTest::qWait(50);
    return p->mainWindow();
}

void TestDurnelEndToEnd::aboutPluginsListsTheDurnel()
{
    QStringList rows;
    const auto previous = ShellPrompts::runDialog;
    // Stands in for running the dialog: the table is read while the dialog exists, and it then
    // counts as accepted. The lambda holds a reference to the local list, so the former hook is
    // put back as soon as the action returns.
    ShellPrompts::runDialog = [&rows](QDialog &shown) {
        auto *table = shown.findChild<QTableWidget *>("tableWidget");
        for (int r = 0; table && r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text() + "|" + table->item(r, 1)->text();
        return int(QDialog::Accepted);
    };
    m_window->findChild<QAction *>("actionAbout_Plugins")->trigger();
    ShellPrompts::runDialog = previous;
    QVERIFY2(rows.contains("   1.1| Veyra Durnel"), qPrintable(rows.join(", ")));
}

// Masks 0x8001 and 0xFFFF, bank A padded, a display time-out of 500 shown as 360 with nothing
// sent back, and the unit's 32 channel names in the fields.
void TestDurnelEndToEnd::queryInOrderAndShown()
{
    const int before = commandCount();
    QVERIFY(open("Durnel-1"));
    // No events have been processed since the window opened, so the query cannot have finished
    // yet.
    QVERIFY(!frameEnabled());
    QVERIFY(durnel());
    QCOMPARE(received("Durnel-1", before), startupQuery);
    // Mask 0x8001 has bits 0 and 15 set, which are channels 1 and 16 of the first bank; 0xFFFF
    // sets all sixteen of the second, channels 17 to 32.
    QCOMPARE(mutedChannels(), QString("1,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32"));
    QVERIFY(w<QPushButton>("bank_a_pad_pushButton")->isChecked());
    QVERIFY(!w<QPushButton>("bank_b_pad_pushButton")->isChecked());
    QVERIFY(!w<QCheckBox>("panel_lock_checkBox")->isChecked());
    QCOMPARE(w<QSpinBox>("display_timeout_spinBox")->value(), 360);
    QCOMPARE(w<QLabel>("dev_model")->text(), QString("Veyra Durnel"));
    // A name shows in full, or cut with the full name as tool tip.
    const auto shows = [this](const QString &field, const QString &name) {
        auto *edit = w<QLineEdit>(field);
        return edit
            && (edit->toolTip().isEmpty()
                    ? edit->text() == name
                    : edit->toolTip() == name && edit->text().endsWith(QChar(0x2026)));
    };
    // The names come in pages, read beside the query: any page may come after it, the first
    // always before the last.
    QTRY_VERIFY2_WITH_TIMEOUT(shows("lineEdit_32", "Line 32"),
        qPrintable(w<QLineEdit>("lineEdit_32")->text()), 10000);
    // No waiting here: once the last page has been shown, the first is in too.
    QVERIFY(shows("lineEdit", "Line 1"));
    QVERIFY(shows("lineEdit_2", "Lectern mic left, far stage side"));
    // Time for a stray command to reach the log, such as one set off by the time-out being cut to
    // 360 or by filling in the names.
    QTest::qWait(300);
    QCOMPARE(received("Durnel-1", before), startupQuery);
}

void TestDurnelEndToEnd::channelMuteAndBankPad()
{
    QVERIFY(durnel());
    int before = commandCount();
    // value(0) gives null for a strip without buttons, which the next check reports.
    QPushButton *mute = strip(20)->findChildren<QPushButton *>().value(0);
    QVERIFY(mute);
    mute->click();
    QTRY_COMPARE_WITH_TIMEOUT(received("Durnel-1", before), QStringList { "SIM 20 1\r" }, 5000);
    mute->click();
    QTRY_COMPARE_WITH_TIMEOUT(
        received("Durnel-1", before), (QStringList { "SIM 20 1\r", "SIM 20 0\r" }), 5000);
    // A fresh mark, so the mute commands above stay out of the pad's list.
    before = commandCount();
    w<QPushButton>("bank_b_pad_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(received("Durnel-1", before), QStringList { "SPAD 2 1\r" }, 5000);
    // Read back from the unit.
    w<QPushButton>("refresh_pushButton")->click();
    // Without this wait durnel() could find the frame still enabled from before the refresh and
    // return at once, and the checks would read the old state.
    QTRY_VERIFY_WITH_TIMEOUT(received("Durnel-1", before).contains("QUERY\r"), 10000);
    QVERIFY(durnel());
    QVERIFY(w<QPushButton>("bank_b_pad_pushButton")->isChecked());
    QCOMPARE(mutedChannels(), QString());
}

void TestDurnelEndToEnd::muteAllSendsTheMasks()
{
    QVERIFY(durnel());
    const int before = commandCount();
    w<QPushButton>("mute_all_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(received("Durnel-1", before).size(), 2, 5000);
    // The wait above ends at two commands; this pause lets a third show up, such as a SIM for a
    // single channel whose strip has just changed.
    QTest::qWait(400);
    QCOMPARE(received("Durnel-1", before), (QStringList { "SIMS 1 0xFFFF\r", "SIMS 2 0xFFFF\r" }));
    // 32 numbers are joined by 31 commas.
    QCOMPARE(mutedChannels().count(',') + 1, 32);
    // Unmuted again, as the unit then reports.
    const int refresh = commandCount();
    w<QPushButton>("unmute_all_pushButton")->click();
    w<QPushButton>("refresh_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(received("Durnel-1", refresh).contains("QUERY\r"), 10000);
    QVERIFY(durnel());
    // The mark was taken before both clicks, so the two masks come first and the refresh's own
    // requests follow them.
    QCOMPARE(received("Durnel-1", refresh).mid(0, 2),
        (QStringList { "SIMS 1 0x0\r", "SIMS 2 0x0\r" }));
    QCOMPARE(mutedChannels(), QString());
}

// Input levels from the first vector only: code 0 is +1 dB, 3 is -1 dB, 254 is -70 dB.
void TestDurnelEndToEnd::metersFollowTheFirstVector()
{
    QWidget *window = durnel();
    QVERIFY(window);
    // The window is held as a plain QWidget, which has no such signals, so they are connected by
    // name at run time.
    QSignalSpy m1(window, SIGNAL(meter1Change(double)));
    QSignalSpy m2(window, SIGNAL(meter2Change(double)));
    QSignalSpy m3(window, SIGNAL(meter3Change(double)));
    QSignalSpy m32(window, SIGNAL(meter32Change(double)));
    QTRY_VERIFY_WITH_TIMEOUT(!m1.isEmpty() && !m32.isEmpty(), 10000);
    QCOMPARE(m1.last().first().toDouble(), 1.0);
    QCOMPARE(m2.last().first().toDouble(), -1.0);
    QCOMPARE(m3.last().first().toDouble(), -70.0);
    QCOMPARE(m32.last().first().toDouble(), 0.0);
}

// A command the unit leaves unanswered brings the timeout box; Retry sends it again.
void TestDurnelEndToEnd::droppedReplyRetried()
{
    QVERIFY(durnel());
    const QString control = qEnvironmentVariable("E2E_DEVICE_CONTROL");
    QVERIFY(simOk(control,
        { { "op", "fault" }, { "device", "Durnel-1" }, { "mode", "drop" },
            { "words", QJsonArray { "SPAD" } } }));
    BoxAnswerer boxes;
    boxes.answers << QMessageBox::Retry;
    // The fault is lifted while the box is up, so the command sent by Retry gets its reply and no
    // second box follows.
    boxes.whileOpen = [&](const BoxAnswerer::Seen &) {
        simOk(control, { { "op", "fault" }, { "device", "Durnel-1" }, { "mode", "none" } });
    };
    const int before = commandCount();
    // Bank A has been padded since the first query, so this click takes the pad off and sends SPAD
    // 1 0.
    w<QPushButton>("bank_a_pad_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 30000);
    QCOMPARE(boxes.seen.first().text,
        QString("Warning:  Communications with the device have timed out."));
    QTRY_COMPARE_WITH_TIMEOUT(received("Durnel-1", before).filter("SPAD"),
        (QStringList { "SPAD 1 0\r", "SPAD 1 0\r" }), 10000);
    QTest::qWait(300);
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY(m_window->openPlugin());
    QVERIFY(frameEnabled());
}

// A preset names the unit only: it loads back sending nothing; a file for MCU 1.1 is refused.
void TestDurnelEndToEnd::presetRoundTrip()
{
    QVERIFY(durnel());
    TavroPlugin *plugin = m_window->openPlugin();
    QByteArray file;
    // Here the plugin fills the array with its preset; sendSnapshotData() below takes the other
    // direction and loads one.
    plugin->recvSnapshotData(file);
    QVERIFY2(file.contains("<PRODUCT_NAME>Veyra Durnel</PRODUCT_NAME>"), file.constData());
    QVERIFY(file.contains("<PRODUCT_MCU_VER>V1.2</PRODUCT_MCU_VER>"));
    QVERIFY(file.contains("<SNAPSHOT_DATA/>"));

    QSignalSpy finished(plugin, SIGNAL(presetLoadFinished(bool)));
    BoxAnswerer boxes;
    const int before = commandCount();
    plugin->sendSnapshotData(file);
    // A copy that differs from the accepted preset only in its version text, so the refusal can
    // have no other cause.
    QByteArray old = file;
    old.replace("V1.2", "V1.1");
    plugin->sendSnapshotData(old);
    // Checked without waiting: both loads have to report their result before sendSnapshotData()
    // returns.
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.at(0).first().toBool(), true);
    QCOMPARE(finished.at(1).first().toBool(), false);
    QCOMPARE(boxes.titles(), QStringList { "Version Warning" });
    QTest::qWait(500);
    QCOMPARE(received("Durnel-1", before), QStringList());
}

// Firmware that answers a bank request with sixteen channel replies still gets through.
void TestDurnelEndToEnd::perChannelRepliesFinishTheQuery()
{
    const int before = commandCount();
    QVERIFY(durnel("Durnel-2"));
    // The sixteen separate replies must not make the window repeat a request or send further ones.
    QCOMPARE(received("Durnel-2", before), startupQuery);
    QCOMPARE(mutedChannels(), QString("3"));
    QVERIFY(w<QCheckBox>("panel_lock_checkBox")->isChecked());
    QCOMPARE(w<QSpinBox>("display_timeout_spinBox")->value(), 40);
    // Not 32 names: the fields keep the form's.
    QCOMPARE(w<QLineEdit>("lineEdit")->text(), QString("test..."));
    m_window->closeOpenPlugin();
}

void TestDurnelEndToEnd::oldFirmwareOpensNoWindow()
{
    // With nothing open beforehand, a plugin found at the end could only be the refused unit's.
    if (m_window->openPlugin())
        m_window->closeOpenPlugin();
    m_hostBoxes.clear();
    const int before = commandCount();
    // Called directly rather than through open(), since no window is expected to come of it.
    m_window->handleDevTreeItemDblClick("Durnel-3");
    QTRY_COMPARE_WITH_TIMEOUT(
        m_hostBoxes, QStringList { "Warning:  Device MCU firmware version not supported." }, 5000);
    // Leaves time for a window that opens late, or a command sent in spite of the refusal.
    QTest::qWait(300);
    QVERIFY(!m_window->openPlugin());
    QCOMPARE(received("Durnel-3", before), QStringList());
}

// The window at its form's width under a real X server (the host gives it at least the form's
// height): every text reads in full.
void TestDurnelEndToEnd::windowAtDefaultSize()
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("the picture is taken under the X server");
    QWidget *window = durnel();
    QVERIFY(window);
    m_window->showNormal();
    const QSize form(1200, 667);
    // The main window grows by what the inner one lacks. With the main window at 1400x900 and the
    // inner at 1100x700, the new size is 1500x867, which leaves the inner one 1200x667.
    m_window->resize(m_window->size() + form - window->size());
    QTRY_COMPARE(window->width(), form.width());
    QVERIFY(window->height() >= form.height());
    QTest::qWait(300);
    // Saved before the texts are checked, so the picture is there to look at when that check
    // fails.
    QVERIFY(window->grab().save(path));
    const QStringList unreadable = unreadableTexts(textWidgets(window));
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join("\n")));
}

QTEST_MAIN(TestDurnelEndToEnd)
#include "tst_e2e_durnel.moc"
