// The Vesk panel in the whole program, opened from the tools menu without a network, talking
// to the simulated device on a pseudo-terminal.
#include <MainWindow.h>
#include <ShellPlatform.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroPluginFactory.h>

#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include "BoxAnswerer.h"
#include "FileChooser.h"
#include "SimProcess.h"
#include "VmDial.h"
#include "VmLED.h"

#include <memory>

namespace {

// Builds a synthetic firmware image: a filler pattern over the whole buffer, then a header written
// over it at offset. The header fields end at offset + 23, so size must be at least offset + 24,
// which is 416 with the default offset. Both replace calls swap 8 bytes for 8, so the length stays
// at size.
QByteArray vesk_image(int size, quint8 product, int offset = 392)
{
    QByteArray img(size, '\0');
    // The filler runs from 1 to 251 and is never zero, for example 2 at i = 0 and 9 at i = 1. Zero
    // bytes added after the image by the transfer therefore can't be mistaken for image content.
    for (int i = 0; i < size; ++i)
        img[i] = char((i * 7 + 1) % 251 + 1);
    // These two bytes come back in firmwareUpdate() as the dialog's major label "3" and minor
    // label "7".
    img[offset] = 3;
    img[offset + 2] = 7;
    // The product field is eight bytes wide: seven zeros, then the product value in the last byte.
    QByteArray pid(7, '\0');
    pid.append(char(product));
    img.replace(offset + 4, 8, pid);
    // The explicit length 8 keeps the trailing zero byte. Built from the plain literal, the array
    // would hold 7 bytes, and the replace would shorten the image by one and shift everything
    // after it.
    img.replace(offset + 16, 8, QByteArray("VelmarT\0", 8));
    return img;
}

} // namespace

// Qt Test runs the private slots in declaration order, and these slots build on each other: they
// share one window, one simulator process and one growing log. opensFromToolsMenu() sets m_panel,
// connectQueriesAndPolls() opens the link, and later slots use or drop that link. A slot run alone
// stops at its m_panel check, and moving a slot changes the state the next one starts from.
class TestVeskEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void opensFromToolsMenu();
    void connectQueriesAndPolls();
    void modePickAndGroups();
    void dialSendsOnceAfterTurning();
    void nameApply();
    void screenshotAtDefaultSize();
    void rebootClosesTheLink();
    void silenceLosesTheLink();
    void loaderGivesOneWarning();
    void firmwareUpdate();
    void relay();

private:
    // Looks a control up by type and object name among all descendants of the panel. The result is
    // null when the panel is gone, the name is unknown or the type doesn't match, and most callers
    // dereference it directly, so a renamed control crashes the test instead of failing it.
    template <typename T> T *widget(const char *name) const
    {
        return m_panel ? m_panel->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    // Returns the lines the simulator has logged as received, each with its trailing "\r". The log
    // is queried on each call, so a QTRY macro around rx() sees lines arrive. The list reaches
    // back over earlier slots too; a test that wants new traffic notes the size first and then
    // uses mid().
    QStringList rx() const
    {
        QStringList out;
        for (const QJsonObject &o : simEvents(m_log, "rx"))
            out << o.value("line").toString();
        return out;
    }
    // Truncate makes the file hold just the latest fault word. A failing check in here returns
    // from this helper alone: the failure is recorded, but the calling test carries on.
    void setFault(const QByteArray &fault)
    {
        QFile f(m_faultFile);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(fault), qint64(fault.size()));
        QVERIFY(f.flush());
    }
    QString status() const { return widget<QStatusBar>("statusbar")->currentMessage(); }
    void connectNow();

    // Declared first and so destroyed last: the directory with the port link, log and fault file
    // outlives the process and the window that use them.
    QTemporaryDir m_home;
    QProcess m_sim;
    QString m_link, m_log, m_faultFile;
    std::unique_ptr<MainWindow> m_window;
    // QPointer becomes null when the plug-in's window is deleted, so widget() then returns null
    // rather than searching a dead object.
    QPointer<QWidget> m_panel;
    BoxAnswerer *m_boxes = nullptr;
};

// The order matters: environment and settings first, then the simulator, then the message box
// hooks, and the main window last, because its construction may already depend on all of them.
void TestVeskEndToEnd::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Redirecting these directories keeps the run away from the real user's settings and data.
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toLocal8Bit());
    QCoreApplication::setOrganizationName("VelmarDude");
    QCoreApplication::setApplicationName("Tavro Control Panel");
    {
        // The inner scope destroys the QSettings object, which writes the value to disk before
        // MainWindow is constructed.
        QSettings settings(ShellPlatform::settingsFile(), QSettings::IniFormat);
        settings.setValue("network/interface", 99999);
    }
    m_link = m_home.filePath("vesk-port");
    m_log = m_home.filePath("serial.log");
    m_faultFile = m_home.filePath("fault");
    setFault("");
    const QString ready = m_home.filePath("ready");
    // Python's -m option searches the working directory for the module, so the start below depends
    // on this setting.
    m_sim.setWorkingDirectory(QStringLiteral(SIM_DIR));
    m_sim.setProcessChannelMode(QProcess::ForwardedChannels);
    m_sim.start("/usr/bin/python3", {"-m", "tavro_sim.serial_device", "--link", m_link, "--model", "vesk",
                                     "--log", m_log, "--fault-file", m_faultFile, "--ready", ready});
    QVERIFY(m_sim.waitForStarted());
    // waitForStarted() just proves that the process was launched. The file passed as --ready is
    // the simulator's own signal, and no test touches the port before it exists.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 20000);

    // Answers shell prompts without running a modal box, which would block the test. The device
    // warning gets Yes; other boxes get their default button, or Ok when they have none.
    ShellPrompts::runBox = [](QMessageBox &box) {
        if (box.text().startsWith("Warning: Some devices will not be available"))
            return int(QMessageBox::Yes);
        return int(box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::Ok);
    };
    m_boxes = new BoxAnswerer(this);
    m_window = std::make_unique<MainWindow>();
    m_window->show();
}

void TestVeskEndToEnd::cleanupTestCase()
{
    // The window goes first, while the prompt hook is still installed and the simulator is still
    // running, so a prompt or a port access during teardown still finds both.
    m_window.reset();
    ShellPrompts::restoreDefaults();
    m_sim.terminate();
    m_sim.waitForFinished(5000);
}

void TestVeskEndToEnd::opensFromToolsMenu()
{
    QAction *action = nullptr;
    // Searches every menu below the window, because the plug-in's action is known here by its text
    // alone. If two actions shared that text, the last one found would be used.
    for (QMenu *menu : m_window->findChildren<QMenu *>())
        for (QAction *a : menu->actions())
            if (a->text() == "Pelko Vesk Config")
                action = a;
    QVERIFY(action);
    QVERIFY(action->isEnabled());
    action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->openPlugin(), 5000);
    TavroPlugin *plugin = m_window->openPlugin();
    QCOMPARE(plugin->factory()->pluginName(), QString("Pelko Vesk Config"));
    QCOMPARE(plugin->factory()->modelIds(), QStringList{"Vesk"});
    QCOMPARE(plugin->factory()->pluginKind(), 1);
    m_panel = plugin->mainWindow();
    QVERIFY(m_panel);
    QCOMPARE(m_panel->objectName(), QString("vesk_MainWindow"));
    QCOMPARE(status(), QString("pelkoVesk Plugin..."));
    // Before a connection the controls are disabled and the version label is empty, which gives
    // the later connect checks a known starting point.
    QVERIFY(!widget<QWidget>("plugin_frame")->isEnabled());
    QVERIFY(!widget<QWidget>("record_vol_vmdial")->isEnabled());
    QVERIFY(widget<QLabel>("firmware_ver")->text().isEmpty());
    // A host reply for a named device never reaches the window's parser.
    plugin->recvVelmarAsciiMsg("Other", "ACK VERSION 9.9\r");
    QVERIFY(widget<QLabel>("firmware_ver")->text().isEmpty());
}

// Picks the simulated port and clicks connect, without waiting for the result: callers wait for
// the state they need. The port is added to the list only when absent, so repeated connects create
// no duplicate entries.
void TestVeskEndToEnd::connectNow()
{
    auto *combo = widget<QComboBox>("com_port_comboBox");
    if (combo->findText(m_link) < 0)
        combo->addItem(m_link);
    combo->setCurrentIndex(combo->findText(m_link));
    widget<QPushButton>("connect_pushButton")->click();
}

void TestVeskEndToEnd::connectQueriesAndPolls()
{
    QVERIFY(m_panel);
    connectNow();
    QCOMPARE(status(), QString("pelkoVesk plugin connecting..."));
    QTRY_VERIFY_WITH_TIMEOUT(rx().size() >= 3, 10000);
    // Comparing from index 0 works because no earlier slot has sent anything to the device.
    QCOMPARE(rx().mid(0, 3), (QStringList{"VERSION\r", "USBN\r", "QUERY\r"}));
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>("firmware_ver")->text(), QString("1.2"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(widget<QWidget>("plugin_frame")->isEnabled(), 10000);
    // Connected and showing data: the status bar says so.
    QCOMPARE(status(), QString("pelkoVesk plugin connected..."));
    QCOMPARE(widget<QLineEdit>("friendly_name_lineEdit")->text(), QString("Vesk USB"));
    QCOMPARE(widget<VmDial>("record_vol_vmdial")->Val(), -6.0);
    // The first poll cycle right after the query, with the record group in use.
    QTRY_VERIFY_WITH_TIMEOUT(rx().contains("PV 0\r"), 10000);
    const QStringList wire = rx();
    const int at = wire.indexOf("USBC\r");
    QVERIFY2(wire.mid(at, 6) == (QStringList{"USBC\r", "USBCS\r", "RM\r", "RV\r", "PM\r", "PV 0\r"}),
             qPrintable(wire.join('|').replace('\r', "\\r")));
    QTRY_VERIFY_WITH_TIMEOUT(widget<VmLED>("connected_vmled")->state(), 10000);
    // A device that answers its queries must not be sent the loader probe.
    QVERIFY(!wire.contains("BVERSION\r"));
    // The poll repeats every 2 s.
    QTRY_VERIFY_WITH_TIMEOUT(rx().count("USBC\r") >= 2, 15000);
}

void TestVeskEndToEnd::modePickAndGroups()
{
    QVERIFY(m_panel);
    auto *mode = widget<QComboBox>("audio_mode_comboBox");
    mode->setCurrentIndex(2);
    QTRY_VERIFY_WITH_TIMEOUT(rx().contains("AM 2\r"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!widget<QWidget>("record_widget")->isEnabled(), 10000);
    QVERIFY(widget<QWidget>("pb_2_widget")->isEnabled());
    // The red cover over the disabled group (a widget of the plug-in's own overlay class).
    auto coverOf = [](QWidget *group) -> QWidget * {
        for (QWidget *c : group->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (QByteArray(c->metaObject()->className()) == "Overlay")
                return c;
        return nullptr;
    };
    QWidget *cover = nullptr;
    // The assignment sits inside the retried expression, so the lookup repeats until the cover
    // exists. The pointer is kept to check below that the same cover disappears again.
    QTRY_VERIFY_WITH_TIMEOUT((cover = coverOf(widget<QWidget>("record_widget"))) && cover->isVisible(), 10000);
    // Polls now skip the record group. A cycle written before the group went grey may still
    // be logged after this point: the cycles from the second poll on are the new ones.
    const int before = rx().size();
    // Three cycle starts guarantee that at least one whole cycle lies between the second and the
    // third.
    QTRY_VERIFY_WITH_TIMEOUT(rx().mid(before).count("USBC\r") >= 3, 15000);
    const QStringList polled = rx().mid(before);
    // The inner indexOf finds the first cycle start and the outer one searches from just after it.
    // With "USBC\r" at indexes 2 and 7, second is 7, and a leftover "RM\r" before that is ignored.
    const int second = polled.indexOf("USBC\r", polled.indexOf("USBC\r") + 1);
    QVERIFY(!polled.mid(second).contains("RM\r"));

    // Going back to mode 0 reverses both groups and leaves the record group enabled for the
    // following slots.
    mode->setCurrentIndex(0);
    QTRY_VERIFY_WITH_TIMEOUT(widget<QWidget>("record_widget")->isEnabled(), 10000);
    QVERIFY(!widget<QWidget>("pb_2_widget")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!cover->isVisible(), 10000);

    widget<QComboBox>("control_mode_comboBox")->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(rx().contains("CM 1\r"), 10000);
}

void TestVeskEndToEnd::dialSendsOnceAfterTurning()
{
    QVERIFY(m_panel);
    auto *dial = widget<VmDial>("playback_vol_vmdial");
    // Four changes in quick succession must lead to a single command with the final value. The
    // expected -12 for -12.7 shows that the fraction is cut off, since rounding would give -13.
    for (double v : {-3.0, -6.5, -9.1, -12.7})
        dial->setVal(v);
    QTRY_VERIFY_WITH_TIMEOUT(rx().contains("PV 0 -12\r"), 10000);
    // Waiting a further second gives a late extra command time to reach the log, where the exact
    // comparison below would catch it.
    QTest::qWait(1000);
    QStringList sets;
    for (const QString &l : rx())
        if (l.startsWith("PV 0 "))
            sets << l;
    QCOMPARE(sets, QStringList{"PV 0 -12\r"});
}

void TestVeskEndToEnd::nameApply()
{
    QVERIFY(m_panel);
    widget<QLineEdit>("friendly_name_lineEdit")->setText("Studio A");
    widget<QPushButton>("apply_name_pushButton")->click();
    // The name travels in double quotes, which keeps "Studio A" together despite its space.
    QTRY_VERIFY_WITH_TIMEOUT(rx().contains("USBN \"Studio A\"\r"), 10000);
    widget<QPushButton>("playback_mute_pushButton")->click();
    // The argument matters: the poll sends a bare "PM\r", so "PM 1\r" can only come from the mute
    // button.
    QTRY_VERIFY_WITH_TIMEOUT(rx().contains("PM 1\r"), 10000);
    widget<QPushButton>("id_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(rx().contains("ID 1\r"), 10000);
}

void TestVeskEndToEnd::screenshotAtDefaultSize()
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("takes a screenshot only under an X server with E2E_SCREENSHOT set");
    QVERIFY(m_panel);
    const QSize need = m_panel->minimumSizeHint();
    // Grows the window in 40 pixel steps until the panel reaches its minimum size hint. The limit
    // of 12 steps, 480 pixels each way, ends the loop if the panel never gets there.
    for (int i = 0; i < 12 && (m_panel->width() < need.width() || m_panel->height() < need.height()); ++i) {
        m_window->resize(m_window->size() + QSize(40, 40));
        QTest::qWait(100);
    }
    widget<QComboBox>("audio_mode_comboBox")->setCurrentIndex(2);
    QTRY_VERIFY_WITH_TIMEOUT(!widget<QWidget>("record_widget")->isEnabled(), 10000);
    QTest::qWait(300);
    QVERIFY(m_window->grab().save(path));
    // Restores mode 0 so that the following slots start the same whether or not this one was
    // skipped.
    widget<QComboBox>("audio_mode_comboBox")->setCurrentIndex(0);
    QTRY_VERIFY_WITH_TIMEOUT(widget<QWidget>("record_widget")->isEnabled(), 10000);
}

void TestVeskEndToEnd::rebootClosesTheLink()
{
    QVERIFY(m_panel);
    widget<QPushButton>("reboot_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(rx().contains("REBOOT\r"), 10000);
    // The link is left closed here, so the next slot has to connect again.
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString("pelkoVesk plugin connection failed..."), 10000);
    QVERIFY(!widget<QWidget>("plugin_frame")->isEnabled());
}

void TestVeskEndToEnd::silenceLosesTheLink()
{
    QVERIFY(m_panel);
    connectNow();
    QTRY_VERIFY_WITH_TIMEOUT(widget<QWidget>("plugin_frame")->isEnabled(), 10000);
    const int before = rx().size();
    // The fault is set only after the panel is enabled, so this covers losing a working link and
    // not a failed connect.
    setFault("silence");
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString("pelkoVesk plugin connection failed..."), 30000);
    QVERIFY(!widget<QWidget>("plugin_frame")->isEnabled());
    // The polls after the last answer went out unanswered; no loader probe on a lost link.
    QTRY_VERIFY_WITH_TIMEOUT(simRxSinceLastAnswer(m_log).count("USBC\r") >= 2, 5000);
    QVERIFY(!rx().mid(before).contains("BVERSION\r"));
    setFault("");
}

void TestVeskEndToEnd::loaderGivesOneWarning()
{
    QVERIFY(m_panel);
    setFault("loader");
    // The answered boxes accumulate over the whole run, so checks compare against a count taken
    // beforehand.
    const int boxes = m_boxes->seen.size();
    connectNow();
    QTRY_VERIFY_WITH_TIMEOUT(rx().contains("BVERSION\r"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->seen.size(), boxes + 1, 15000);
    QCOMPARE(m_boxes->seen.last().title, QString("Connection warning"));
    QCOMPARE(m_boxes->seen.last().text, QString("The device is in a state waiting for a firmware update."));
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString("pelkoVesk plugin waiting for update..."), 10000);
    QVERIFY(widget<QWidget>("plugin_frame")->isEnabled());
    QTest::qWait(2500); // a further connect period: still one box, no failure text
    QCOMPARE(m_boxes->seen.size(), boxes + 1);
    QCOMPARE(status(), QString("pelkoVesk plugin waiting for update..."));
    setFault("");
}

// Runs the complete update: a wrong image is refused, a good one is sent, and the simulator's
// digest is compared with the expected bytes. The click that opens the dialog blocks until the
// dialog closes, so all work inside it happens in the timer callback.
void TestVeskEndToEnd::firmwareUpdate()
{
    QVERIFY(m_panel);
    connectNow();
    QTRY_VERIFY_WITH_TIMEOUT(widget<QWidget>("plugin_frame")->isEnabled(), 10000);
    const QByteArray image = vesk_image(1000, 0x1E);
    const QString good = m_home.filePath("vesk_fw.bin");
    const QString other = m_home.filePath("lark_fw.bin");
    {
        // Leaving this scope closes both files, so their contents are written out before the
        // dialog opens them.
        QFile f(good);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(image);
        QFile g(other);
        QVERIFY(g.open(QIODevice::WriteOnly));
        // This image differs in both its product byte and its header position, and the dialog must
        // reject it.
        g.write(vesk_image(1000, 0x23, 388));
    }
    const int boxes = m_boxes->seen.size();
    const int rxBefore = rx().size();
    bool ran = false;
    QString chooserTitle;
    // The dialog runs its own modal loop: drive it from a timer inside that loop.
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        // Ticks before the dialog appears are ignored. The ran flag also blocks re-entry, because
        // the QTRY waits below process events while this callback is still active.
        if (ran || !dialog || dialog->objectName() != "UpdateDialog")
            return;
        ran = true;
        watch.stop();
        // A failed check returns from the lambda only and would leave the modal dialog open, with
        // the outer click() never returning. The destructor runs on every way out and queues
        // done(0), which is delivered after the callback has finished.
        struct Closer {
            QWidget *d;
            ~Closer() { QMetaObject::invokeMethod(d, "done", Qt::QueuedConnection, Q_ARG(int, 0)); }
        } closer{dialog};
        auto *select = dialog->findChild<QPushButton *>("select_file_pushButton");
        auto *start = dialog->findChild<QPushButton *>("StartUpdate_pushButton");
        auto *close = dialog->findChild<QPushButton *>("close_pushButton");
        QCOMPARE(dialog->windowTitle(), QString("pelkoVesk Firmware Update"));
        // The answer has to be prepared before the click, because choosing a file happens within
        // click() itself.
        answerFileChooser(other, &chooserTitle);
        select->click();
        QCOMPARE(chooserTitle, QString("Select BIN File"));
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->seen.size(), boxes + 1, 10000);
        QCOMPARE(m_boxes->seen.last().text,
                 QString("Warning: The file selected is not an update image for the pelkoVesk."));
        QVERIFY(!start->isEnabled());
        answerFileChooser(good, &chooserTitle);
        select->click();
        QCOMPARE(dialog->findChild<QLabel *>("img_filename_label")->text(), QString("vesk_fw.bin"));
        QCOMPARE(dialog->findChild<QLabel *>("major_ver_label")->text(), QString("3"));
        QCOMPARE(dialog->findChild<QLabel *>("minor_ver_label")->text(), QString("7"));
        QVERIFY(start->isEnabled());
        start->click();
        // The dialog can't be closed while the transfer runs. The button's return, awaited below,
        // marks the end on the dialog's side, after the simulator has logged its own.
        QVERIFY(!close->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!simEvents(m_log, "update_done").isEmpty(), 90000);
        QTRY_VERIFY_WITH_TIMEOUT(close->isEnabled(), 30000);
        QVERIFY(select->isEnabled());
        QVERIFY(!start->isEnabled());
    });
    watch.start(20);
    widget<QPushButton>("firmware_update_pushButton")->click();
    // Catches the case where click() returned without the expected dialog ever having been seen.
    QVERIFY(ran);
    QCOMPARE(m_boxes->seen.size(), boxes + 1); // only the wrong-model warning
    const QStringList after = rx().mid(rxBefore);
    QVERIFY(after.contains("FWUPDATE\r"));
    const QList<QJsonObject> wrq = simEvents(m_log, "write_request");
    // 1000 bytes in blocks of 256 need four blocks, the last one partly filled.
    QCOMPARE(wrq.last().value("blocks").toInt(), 4);
    QCOMPARE(wrq.last().value("name").toString(), QString("vesk_fw.bin"));
    const QJsonObject done = simEvents(m_log, "update_done").last();
    QByteArray padded = image;
    // Four blocks hold 1024 bytes, so 24 zero bytes follow the image, and the digest covers them
    // as well.
    padded.append(QByteArray(4 * 256 - image.size(), '\0'));
    QCOMPARE(done.value("digest").toString(),
             QString::fromLatin1(QCryptographicHash::hash(padded, QCryptographicHash::Sha256).toHex()));
    // The window connects again after the dialog.
    QTRY_VERIFY_WITH_TIMEOUT(widget<QWidget>("plugin_frame")->isEnabled(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(rx().mid(rxBefore).contains("QUERY\r"), 15000);
}

// Drives a second plug-in instance through its message signals instead of a serial port. The
// instance has no parent, so the unique_ptr owns it, and the simulator plays no part in its
// traffic.
void TestVeskEndToEnd::relay()
{
    TavroPlugin *host = m_window->openPlugin();
    QVERIFY(host);
    std::unique_ptr<TavroPlugin> plugin(host->factory()->createPlugin(nullptr));
    QWidget *w = plugin->mainWindow();
    QVERIFY(w);
    // The spy must exist before the connection signal is emitted, or the first queries could be
    // missed.
    QSignalSpy sent(plugin.get(), &TavroPlugin::sendPelkoMessage);
    emit plugin->setPelkoConnection();
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 3, 5000);
    QCOMPARE(sent.at(0).at(0).toByteArray(), QByteArray("VERSION\r"));
    QCOMPARE(sent.at(1).at(0).toByteArray(), QByteArray("USBN\r"));
    QCOMPARE(sent.at(2).at(0).toByteArray(), QByteArray("QUERY\r"));
    // isHidden() reads the widget's own state. isVisible() would be false for any child here,
    // because this test never shows the window.
    QVERIFY(w->findChild<QWidget *>("banner_frame")->isHidden());
    QVERIFY(w->findChild<QWidget *>("Connect_frame")->isHidden());
    QVERIFY(w->findChild<QWidget *>("firmware_update_pushButton")->isHidden());
    QVERIFY(w->findChild<QWidget *>("plugin_frame")->isEnabled());
    // One reply sets two controls: AM=2 selects index 2 in the mode list, and PV0=-3 turns the
    // playback dial to -3.0. The first poll line is then expected at index 3, right after the
    // three queries.
    emit plugin->recvPelkoMessage("ACK QUERY AM=2 PV0=-3\r");
    QTRY_COMPARE_WITH_TIMEOUT(w->findChild<QComboBox *>("audio_mode_comboBox")->currentIndex(), 2, 5000);
    QCOMPARE(w->findChild<VmDial *>("playback_vol_vmdial")->Val(), -3.0);
    QTRY_VERIFY_WITH_TIMEOUT(sent.size() >= 5, 5000); // the poll cycle goes out through the relay
    QCOMPARE(sent.at(3).at(0).toByteArray(), QByteArray("USBC\r"));
    w->findChild<QComboBox *>("control_mode_comboBox")->setCurrentIndex(1);
    QTRY_COMPARE_WITH_TIMEOUT(sent.last().at(0).toByteArray(), QByteArray("CM 1\r"), 5000);
    // Unanswered: no probe and no failure text after a connect period.
    QTest::qWait(2500);
    for (const QList<QVariant> &s : sent)
        QVERIFY(s.at(0).toByteArray() != "BVERSION\r");
    QVERIFY(w->findChild<QWidget *>("plugin_frame")->isEnabled());
}

QTEST_MAIN(TestVeskEndToEnd)
#include "tst_e2e_vesk.moc"
