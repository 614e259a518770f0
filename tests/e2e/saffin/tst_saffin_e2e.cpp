// The Saffin panel in the whole program, opened from the tools menu without a network, talking
// to the simulated receiver on a pseudo-terminal.
#include <MainWindow.h>
#include <ShellPlatform.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroPluginFactory.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "SerialPanelE2e.h"
#include "VmLED.h"

#include <memory>

// Runs the panel through a single program session, in which the slots depend on each other: Qt
// Test calls them in the order they are declared, and each starts from the connection and settings
// the earlier ones left. The opening test sets the panel pointer, the next ones connect, change
// settings, lose the link, meet the loader and update the firmware. Most checks compare the
// panel's widgets with the lines the simulator received, cut at an index taken before the action,
// since that record grows over the whole run. The last test leaves the port aside and drives a
// second plug-in instance through the host's signals.
class TestSaffinEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void opensFromToolsMenu();
    void connectSequenceAndPolls();
    void screenshotAtDefaultSize();
    void controlsSendTheirCommands();
    void friendlyNameCheckAndApply();
    void pairingPriorityTalksToThePort();
    void silenceLosesTheLink();
    void loaderGivesOneWarning();
    void firmwareUpdate();
    void relay();

private:
    // Looks a control up by its object name, and gives null when the panel is gone or the name or
    // type does not match. Callers use the result unchecked, so a control renamed in the form
    // crashes the test instead of failing it.
    template <typename T> T *widget(const char *name) const
    {
        return m_panel ? m_panel->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    // Needs a living panel: the status bar is dereferenced at once, which is why tests begin with
    // QVERIFY(m_panel).
    QString status() const { return widget<QStatusBar>("statusbar")->currentMessage(); }
    QStringList rx() const { return m_sim.rx(); }
    void connectNow();

    // Declared first and so destroyed last: the simulator and the window work with paths inside
    // this folder.
    QTemporaryDir m_home;
    SerialSim m_sim;
    std::unique_ptr<MainWindow> m_window;
    // Set in opensFromToolsMenu and not owned here. The QPointer turns null if the panel is
    // destroyed, so later tests stop at their first check instead of using a dead window.
    QPointer<QWidget> m_panel;
    // Its seen list keeps growing, so tests compare it with a count taken before the action;
    // answers must be filled before the click that raises the box.
    BoxAnswerer *m_boxes = nullptr;
};

void TestSaffinEndToEnd::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Set before any path is asked for: Qt takes its standard folders from these variables, and
    // the run must not touch the real user's files.
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toLocal8Bit());
    QCoreApplication::setOrganizationName("VelmarDude");
    QCoreApplication::setApplicationName("Tavro Control Panel");
    {
        // The braces matter: QSettings writes its pending values at the latest when it is
        // destroyed, so the file is complete before the main window is made.
        QSettings settings(ShellPlatform::settingsFile(), QSettings::IniFormat);
        settings.setValue("network/interface", 99999);
    }
    // The amplifier's own mute is on, the user's mute off: the panel shows the user's.
    QVERIFY(m_sim.start(QStringLiteral(SIM_DIR), m_home.path(), "saffin",
                        {"version=1.10", "bts=2", "amp_mute=1", "user_mute=0"}));

    // In place before the main window exists, as a box with nobody to answer it would block the
    // run. The devices warning gets Yes whatever its default is; other boxes get their default
    // button, or Ok when they have none.
    ShellPrompts::runBox = [](QMessageBox &box) {
        if (box.text().startsWith("Warning: Some devices will not be available"))
            return int(QMessageBox::Yes);
        return int(box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::Ok);
    };
    m_boxes = new BoxAnswerer(this);
    m_window = std::make_unique<MainWindow>();
    m_window->show();
}

void TestSaffinEndToEnd::cleanupTestCase()
{
    // The window goes while the prompt hook and the simulator are still there, so a box raised on
    // closing is still answered and the port keeps its other end until the panel is gone.
    m_window.reset();
    ShellPrompts::restoreDefaults();
    m_sim.stop();
}

void TestSaffinEndToEnd::opensFromToolsMenu()
{
    // Stays null when no menu holds the entry, which the check after the loops reports. The search
    // does not stop at a match, so the last entry with this text would be taken.
    QAction *action = nullptr;
    for (QMenu *menu : m_window->findChildren<QMenu *>())
        for (QAction *a : menu->actions())
            if (a->text() == "Saffin Configuration")
                action = a;
    QVERIFY(action);
    QVERIFY(action->isEnabled());
    action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->openPlugin(), 5000);
    TavroPlugin *plugin = m_window->openPlugin();
    TavroPluginFactory *f = plugin->factory();
    QCOMPARE(f->pluginName(), QString("Saffin Configuration"));
    QCOMPARE(f->pluginVersion(), QString("1.2"));
    QCOMPARE(f->modelIds(), QStringList{"Saffin"});
    QCOMPARE(f->pluginKind(), 1);
    QCOMPARE(f->productId(), QString("NA"));
    QCOMPARE(f->modelNames(), QStringList{QString()});
    QCOMPARE(f->minMcuVersion(), QString("1.0"));
    QVERIFY(!f->hasPresets());
    QCOMPARE(f->presetCount(), 0);
    QVERIFY(!f->pluginImage().isNull());
    // Loading the picture by the name the factory gives proves that the name resolves: a wrong one
    // yields an empty pixmap, whose size differs from the image's.
    QCOMPARE(QPixmap(f->productPicture()).size(), f->pluginImage().size());
    m_panel = plugin->mainWindow();
    QVERIFY(m_panel);
    QCOMPARE(m_panel->objectName(), QString("Saffin_MainWindow"));
    QCOMPARE(status(), QString("Saffin Plugin..."));
    // isHidden() asks whether the button itself was hidden; isVisible() would also be false if
    // just a parent were not shown.
    QVERIFY(widget<QPushButton>("pairing_priority_pushButton")->isHidden());
    QVERIFY(!widget<QPushButton>("apply_pushButton")->isEnabled());
    QVERIFY(!widget<QPushButton>("mute_pushButton")->isEnabled());
    QVERIFY(widget<QPushButton>("connect_pushButton")->isEnabled());
    QVERIFY(widget<QSpinBox>("bt_sig_spinBox")->isEnabled());
    // Compares the text, not the value: before a signal is known the field must look blank and
    // show no number.
    QCOMPARE(widget<QSpinBox>("bt_sig_spinBox")->text(), QString(" "));
    // A host reply for a named device never reaches the window's parser.
    plugin->recvVelmarAsciiMsg("Other", "ACK VERSION 9.9");
    QVERIFY(widget<QLabel>("firmware_ver")->text().isEmpty());
}

// Picks the simulator's link and clicks Connect. The link is added only if the list lacks it, so
// repeated calls leave no duplicates. The click returns before the device has answered, so callers
// must wait for the outcome.
void TestSaffinEndToEnd::connectNow()
{
    auto *combo = widget<QComboBox>("comboBox");
    if (combo->findText(m_sim.link) < 0)
        combo->addItem(m_sim.link);
    combo->setCurrentIndex(combo->findText(m_sim.link));
    widget<QPushButton>("connect_pushButton")->click();
}

void TestSaffinEndToEnd::connectSequenceAndPolls()
{
    QVERIFY(m_panel);
    const int before = rx().size();
    connectNow();
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString("Saffin plugin connected..."), 10000);
    // At least seven, not exactly: a poll may already have followed the connect sequence by the
    // time the record is read. The order is then checked on the first seven alone.
    QTRY_VERIFY_WITH_TIMEOUT(rx().size() >= before + 7, 10000);
    const QStringList wire = rx().mid(before);
    QVERIFY2(wire.mid(0, 7) == (QStringList{"VERSION\r", "BTN\r", "BTL\r", "STEREO\r", "ATTENUATED\r", "MUTE\r", "BTS\r"}),
             qPrintable(wire.join('|').replace('\r', "\\r")));
    QCOMPARE(widget<QLabel>("firmware_ver")->text(), QString("1.10"));
    // Read as a decimal number 1.10 would lie below 1.3; part by part, 10 is above 3. relay()
    // checks both sides of the limit with 1.2 and 1.3.
    QVERIFY(!widget<QPushButton>("pairing_priority_pushButton")->isHidden()); // 1.10 is above 1.3
    QCOMPARE(widget<QLineEdit>("name_lineEdit")->text(), QString("Saffin-Rx"));
    QVERIFY(widget<QRadioButton>("stereo_radioButton")->isChecked());
    QVERIFY(widget<QRadioButton>("no_attenuation_radioButton")->isChecked());
    QVERIFY(!widget<QPushButton>("mute_pushButton")->isChecked()); // User_Mute=0, not the third word
    QVERIFY(widget<QPushButton>("apply_pushButton")->isEnabled());
    QCOMPARE(widget<QLineEdit>("status_lineEdit")->text(), QString("Connected"));
    // The poll's own "ACK BTS 2" sets the pairing buttons by state.
    QTRY_VERIFY_WITH_TIMEOUT(!widget<QPushButton>("activate_pairing_pushButton")->isEnabled(), 10000);
    QVERIFY(widget<QPushButton>("close_connection_pushButton")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(widget<QSpinBox>("bt_sig_spinBox")->value(), -60, 10000);
    // The value -60 must light the good lamp alone, so the other two are checked as well.
    QVERIFY(widget<VmLED>("bt_sig_good_vmled")->state());
    QVERIFY(!widget<VmLED>("bt_sig_avg_vmled")->state());
    QVERIFY(!widget<VmLED>("bt_sig_bad_vmled")->state());
    // BVERSION is the probe for a device stuck in its loader; one that answers normally must not
    // get it.
    QVERIFY(!rx().mid(before).contains("BVERSION\r"));
    // The status poll every 2 s, the signal poll every 1 s.
    QTRY_VERIFY_WITH_TIMEOUT(rx().mid(before).count("BTS\r") >= 3, 15000);
    // The three BTS lines include the one of the connect sequence, so they need two polls, about 4
    // s; three signal polls take about 3 s. The limit leaves room for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(rx().mid(before).count("BTSIGNAL\r") >= 3, 15000);
    QCOMPARE(status(), QString("Saffin plugin connected..."));
}

void TestSaffinEndToEnd::screenshotAtDefaultSize()
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("takes a screenshot only under an X server with E2E_SCREENSHOT set");
    QVERIFY(m_panel);
    const QSize need = m_panel->minimumSizeHint();
    // Grows the window until the panel has its minimum size, by 40 pixels each way and at most 12
    // times, 480 pixels in all. The wait lets the layout follow each step. A panel still too small
    // is saved as it is.
    for (int i = 0; i < 12 && (m_panel->width() < need.width() || m_panel->height() < need.height()); ++i) {
        m_window->resize(m_window->size() + QSize(40, 40));
        QTest::qWait(100);
    }
    QTest::qWait(300);
    QVERIFY(m_window->grab().save(path));
}

void TestSaffinEndToEnd::controlsSendTheirCommands()
{
    QVERIFY(m_panel);
    const int before = rx().size();
    // The connect test found mute off, so this click switches it on and must send 1, not 0.
    widget<QPushButton>("mute_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(rx().mid(before).contains("MUTE 1\r"), 10000);
    QVERIFY(widget<QPushButton>("mute_pushButton")->isChecked());
    widget<QRadioButton>("mono_radioButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(rx().mid(before).contains("STEREO 0\r"), 10000);
    widget<QRadioButton>("attenuation_radioButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(rx().mid(before).contains("ATTENUATED 1\r"), 10000);
    widget<QCheckBox>("lock_checkBox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(rx().mid(before).contains("BTL 1\r"), 10000);
    // A click on the radio button already chosen sends again.
    const int again = rx().size();
    widget<QRadioButton>("mono_radioButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(rx().mid(again).contains("STEREO 0\r"), 10000);
    // Each reply of a setting restarts the connection timer and the next "ACK BTS" stops it; the
    // poll that brings it runs on a timer of the same period and may come after the timer ran
    // out, which must not give the connected link up.
    QTRY_VERIFY_WITH_TIMEOUT(
        rx().mid(again).lastIndexOf("BTS\r") > rx().mid(again).indexOf("STEREO 0\r"), 10000);
    // Longer than the 2 s period the poll and the connection timer share, so a timer that wrongly
    // gave up the link would have shown in the status by now.
    QTest::qWait(3000);
    QCOMPARE(status(), QString("Saffin plugin connected..."));
}

void TestSaffinEndToEnd::friendlyNameCheckAndApply()
{
    QVERIFY(m_panel);
    auto *name = widget<QLineEdit>("name_lineEdit");
    name->clear();
    // Typed key by key, since the panel has to notice an edit by the user; the pending-changes
    // text must be there without waiting.
    QTest::keyClicks(name, "Booth");
    QCOMPARE(status(), QString("Saffin plugin connected - (changes have been made and will not take effect "
                               "until applied)..."));
    const int boxes = m_boxes->seen.size();
    QTest::keyClicks(name, " 2");
    // Compared without waiting: the box opens and is answered while the blank is being typed,
    // before the "2" arrives.
    QCOMPARE(m_boxes->seen.size(), boxes + 1);
    QCOMPARE(m_boxes->seen.last().title, QString("Invalid entry"));
    QCOMPARE(m_boxes->seen.last().text, QString("Names cannot contain spaces"));
    QCOMPARE(m_boxes->seen.last().defaultButton, QMessageBox::Ok);
    // The whole text goes, not only the blank; the "2" typed after it stays.
    QCOMPARE(name->text(), QString("2"));
    name->clear();
    QTest::keyClicks(name, "Booth");
    const int before = rx().size();
    widget<QPushButton>("apply_pushButton")->click();
    QCOMPARE(status(), QString("Saffin plugin connected..."));
    QTRY_VERIFY_WITH_TIMEOUT(rx().mid(before).contains("BTN Booth\r"), 10000);
    // The field still holds what was typed; what the device took shows on a new connection,
    // whose prologue empties the field and whose "BTN" fills it from the device's answer.
    const int again = rx().size();
    connectNow();
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString("Saffin plugin connected..."), 10000);
    // The list is searched for whole lines, so the earlier "BTN Booth" does not count as the bare
    // query.
    QTRY_VERIFY_WITH_TIMEOUT(rx().mid(again).contains("BTN\r"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(name->text(), QString("Booth"), 10000);
}

void TestSaffinEndToEnd::pairingPriorityTalksToThePort()
{
    QVERIFY(m_panel);
    TavroPlugin *plugin = m_window->openPlugin();
    // Watches the way through the host: with the port open, the dialog's requests must go to the
    // wire and none to the host, as the count of 0 below checks.
    QSignalSpy toHost(plugin, &TavroPlugin::sendVelmarAsciiMsg);
    const int before = rx().size();
    widget<QPushButton>("pairing_priority_pushButton")->click();
    auto *dialog = m_panel->findChild<QDialog *>("BtPriorityPairingDialog");
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 5000);
    auto *table = dialog->findChild<QTableWidget *>();
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 2, 10000);
    // The rows appear before their details, so the cell may still be null and is tested before its
    // text is read.
    QTRY_VERIFY_WITH_TIMEOUT(table->item(1, 1) && table->item(1, 1)->text() == "Tablet Nine", 10000);
    const QStringList wire = rx().mid(before);
    QVERIFY(wire.indexOf("BTPAIRLIST\r") >= 0);
    // A missing detail request has index -1 and fails here too, because the list request's index
    // is at least 0.
    QVERIFY(wire.indexOf("BTPAIRLIST\r") < wire.indexOf("BTPAIRINFO a4:c1:38:10:20:02\r"));
    // Called by name. A slot that was renamed would simply not run, and the check for a hidden
    // dialog catches that.
    QMetaObject::invokeMethod(dialog, "on_buttonBox_rejected");
    QVERIFY(dialog->isHidden());
    QCOMPARE(toHost.size(), 0);
    // Clearing the pairings asks first; Cancel sends nothing.
    m_boxes->answers << QMessageBox::Cancel;
    widget<QPushButton>("clear_pairing_pushButton")->click();
    QCOMPARE(m_boxes->seen.last().text, QString("Warning: About to clear known pairings."));
    // Gives a command sent by mistake time to reach the simulator's record before that is
    // searched.
    QTest::qWait(300);
    QVERIFY(!rx().contains("CBC\r"));
    m_boxes->answers << QMessageBox::Ok;
    widget<QPushButton>("clear_pairing_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(rx().contains("CBC\r"), 10000);
}

void TestSaffinEndToEnd::silenceLosesTheLink()
{
    QVERIFY(m_panel);
    // Both counts are taken before the fault is set, so that neither earlier traffic nor an
    // earlier closing of the port can satisfy the checks below.
    const int before = rx().size();
    const int closes = simEvents(m_sim.log, "port_closed").size();
    QVERIFY(m_sim.setFault("silence"));
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString("Saffin plugin connection failed..."), 30000);
    QVERIFY(!widget<QPushButton>("apply_pushButton")->isEnabled());
    QVERIFY(widget<QLineEdit>("name_lineEdit")->text().isEmpty());
    QVERIFY(widget<QLineEdit>("status_lineEdit")->text().isEmpty());
    // The polls after the last answer went out unanswered; no loader probe on a lost link.
    QTRY_VERIFY_WITH_TIMEOUT(simRxSinceLastAnswer(m_sim.log).count("BTS\r") >= 2, 5000);
    QVERIFY(!rx().mid(before).contains("BVERSION\r"));
    // The port is closed: the polls end. The device may see the close late on a busy machine,
    // and what the window wrote before it reaches the device before the device sees it.
    QTRY_VERIFY_WITH_TIMEOUT(simEvents(m_sim.log, "port_closed").size() > closes, 10000);
    const int after = rx().size();
    // Longer than both poll periods, 2 s and 1 s, so a timer left running after the close would
    // add at least one line.
    QTest::qWait(2500);
    QCOMPARE(rx().mid(after), QStringList());
    QVERIFY(m_sim.setFault(""));
}

void TestSaffinEndToEnd::loaderGivesOneWarning()
{
    QVERIFY(m_panel);
    // Set before connecting, so the device behaves as a loader from the first request on.
    QVERIFY(m_sim.setFault("loader"));
    const int boxes = m_boxes->seen.size();
    connectNow();
    // No wait here: the click itself must set this text, before any reply can come in.
    QCOMPARE(status(), QString("Saffin plugin connecting..."));
    QTRY_VERIFY_WITH_TIMEOUT(rx().contains("BVERSION\r"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->seen.size(), boxes + 1, 15000);
    QCOMPARE(m_boxes->seen.last().title, QString("Connection warning"));
    QCOMPARE(m_boxes->seen.last().text, QString("The device is in a state waiting for a firmware update."));
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString("Saffin plugin waiting for update..."), 10000);
    QVERIFY(widget<QPushButton>("firmware_update_pushButton")->isEnabled());
    // Time for a repeated probe or a late timer to raise a second warning or change the status;
    // neither may happen.
    QTest::qWait(2500);
    QCOMPARE(m_boxes->seen.size(), boxes + 1);
    QCOMPARE(status(), QString("Saffin plugin waiting for update..."));
    QVERIFY(m_sim.setFault(""));
}

void TestSaffinEndToEnd::firmwareUpdate()
{
    QVERIFY(m_panel);
    // 512 bytes are exactly two blocks of 256, chosen so that the extra empty frame is needed. The
    // second image differs in one argument, 0x0D against 0x23, and serves as the file the panel
    // must refuse with the warning.
    const QByteArray image = serialFirmwareImage(512, 0x0D, 388);
    const QString good = m_home.filePath("saffin_fw.bin");
    const QString other = m_home.filePath("lark_fw.bin");
    QVERIFY(writeSerialFile(good, image));
    QVERIFY(writeSerialFile(other, serialFirmwareImage(512, 0x23, 388)));
    const int boxes = m_boxes->seen.size();
    const int rxBefore = rx().size();
    SerialUpdateRun run;
    run.title = "Saffin Firmware Update";
    run.warning = "Warning: The file selected is not an update image for the Saffin.";
    run.goodImage = good;
    run.otherImage = other;
    run.sim = &m_sim;
    run.boxes = m_boxes;
    run.run([this] { widget<QPushButton>("firmware_update_pushButton")->click(); });
    QVERIFY(run.ran);
    QVERIFY(run.passed);
    // One box for the whole run: a repeated warning, or a further message during the good update,
    // would fail here.
    QCOMPARE(m_boxes->seen.size(), boxes + 1);
    QVERIFY(rx().mid(rxBefore).contains("FWUPDATE\r"));
    const QList<QJsonObject> wrq = simEvents(m_sim.log, "write_request");
    // A size that is a multiple of 256 gets one empty frame more.
    QCOMPARE(wrq.last().value("blocks").toInt(), 3);
    QCOMPARE(wrq.last().value("name").toString(), QString("saffin_fw.bin"));
    // The device's digest also covers the closing frame, filled with zeros: 512 + 256 = 768 bytes,
    // the three blocks of the write request.
    QByteArray padded = image + QByteArray(256, '\0');
    QCOMPARE(simEvents(m_sim.log, "update_done").last().value("digest").toString(),
             QString::fromLatin1(QCryptographicHash::hash(padded, QCryptographicHash::Sha256).toHex()));
    // The window connects again by itself.
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString("Saffin plugin connected..."), 15000);
    // The bare query belongs to the connect sequence, so finding it after the update shows that
    // the sequence ran again.
    QVERIFY(rx().mid(rxBefore).contains("ATTENUATED\r"));
}

void TestSaffinEndToEnd::relay()
{
    TavroPlugin *host = m_window->openPlugin();
    QVERIFY(host);
    // A separate instance from the same factory, owned by the test and not held by the main
    // window. It has no port: the test plays the host by emitting the plug-in's signals itself.
    std::unique_ptr<TavroPlugin> plugin(host->factory()->createPlugin(nullptr));
    QWidget *w = plugin->mainWindow();
    QVERIFY(w);
    QSignalSpy sent(plugin.get(), &TavroPlugin::sendPelkoMessage);
    emit plugin->setPelkoConnection();
    // Exactly seven can be awaited, because the polls do not start until the first "ACK BTS" is
    // received.
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 7, 5000);
    QStringList wire;
    for (const QList<QVariant> &s : sent)
        wire << QString::fromLatin1(s.at(0).toByteArray());
    QCOMPARE(wire, (QStringList{"VERSION\r", "BTN\r", "BTL\r", "STEREO\r", "ATTENUATED\r", "MUTE\r", "BTS\r"}));
    // With the host carrying the messages, the panel has no use for its own port controls and
    // hides them, while Apply is enabled before any reply.
    QVERIFY(w->findChild<QWidget *>("banner_frame")->isHidden());
    QVERIFY(w->findChild<QWidget *>("Connect_frame")->isHidden());
    QVERIFY(w->findChild<QWidget *>("firmware_update_pushButton")->isHidden());
    QVERIFY(w->findChild<QWidget *>("apply_pushButton")->isEnabled());
    auto *priority = w->findChild<QPushButton *>("pairing_priority_pushButton");
    emit plugin->recvPelkoMessage("ACK VERSION 1.2");
    QTRY_COMPARE_WITH_TIMEOUT(w->findChild<QLabel *>("firmware_ver")->text(), QString("1.2"), 5000);
    QVERIFY(priority->isHidden());
    emit plugin->recvPelkoMessage("ACK MUTE 0 a b c d e User_Mute=1");
    // The leading line break must not keep the reply from being recognised. Once it has set
    // "Idle", the mute reply sent before it has been handled too, so the mute button is checked
    // without waiting.
    emit plugin->recvPelkoMessage("\nACK BTS 0");
    QTRY_COMPARE_WITH_TIMEOUT(w->findChild<QLineEdit *>("status_lineEdit")->text(), QString("Idle"), 5000);
    QVERIFY(w->findChild<QPushButton *>("mute_pushButton")->isChecked());
    QCOMPARE(w->findChild<QStatusBar *>("statusbar")->currentMessage(), QString("Saffin plugin connected..."));
    // The first "ACK BTS" ran the polls: the status poll, no signal poll while idle.
    QTRY_VERIFY_WITH_TIMEOUT(sent.size() >= 8, 5000);
    // Index 7 is the eighth message, the first one after the connect sequence.
    QCOMPARE(sent.at(7).at(0).toByteArray(), QByteArray("BTS\r"));
    // Longer than the 1 s signal period, so a signal poll that ran while idle would be among the
    // messages.
    QTest::qWait(1500);
    for (const QList<QVariant> &s : sent)
        QVERIFY(s.at(0).toByteArray() != "BTSIGNAL\r");
    // Unanswered polls: after three the fields are cleared, no failure text; the signal poll
    // goes on since the emptied status is not "Idle".
    QTRY_VERIFY_WITH_TIMEOUT(w->findChild<QLineEdit *>("status_lineEdit")->text().isEmpty(), 15000);
    // Both polls run now, so the last message alternates between them; the retry waits for a
    // moment when it is the signal poll.
    QTRY_COMPARE_WITH_TIMEOUT(sent.last().at(0).toByteArray(), QByteArray("BTSIGNAL\r"), 5000);
    // Unlike silenceLosesTheLink(), where the port is closed and Apply disabled, silence through
    // the host leaves the connection standing, and no loader probe is sent.
    QVERIFY(w->findChild<QWidget *>("apply_pushButton")->isEnabled());
    QCOMPARE(w->findChild<QStatusBar *>("statusbar")->currentMessage(), QString("Saffin plugin connected..."));
    for (const QList<QVariant> &s : sent)
        QVERIFY(s.at(0).toByteArray() != "BVERSION\r");
    // The limit itself counts: the button stayed hidden at 1.2 and must appear at 1.3.
    emit plugin->recvPelkoMessage("ACK VERSION 1.3");
    QTRY_VERIFY_WITH_TIMEOUT(!priority->isHidden(), 5000);
}

QTEST_MAIN(TestSaffinEndToEnd)
#include "tst_saffin_e2e.moc"
