// The Lark panel in the whole program, opened from the tools menu without a network, talking
// to the simulated bridge on a pseudo-terminal.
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
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "SerialPanelE2e.h"
#include "VmDial.h"
#include "VmLED.h"

#include <memory>

class TestLarkEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void opensFromToolsMenu();
    void connectQueriesAndPollsState3();
    void screenshotAtDefaultSize();
    void audioBridgingGreysOutUntilAcknowledged();
    void refusalRestoresTheControls();
    void levelsSendAfterAPause();
    void nameApplySendsMiddleDots();
    void pairingPriorityTalksToThePort();
    void rebootClosesTheLink();
    void silenceLosesTheLink();
    void loaderGivesOneWarning();
    void firmwareUpdate_data();
    void firmwareUpdate();
    void relay();

private:
    template <typename T> T *widget(const char *name) const
    {
        return m_panel ? m_panel->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    QString status() const { return widget<QStatusBar>("statusbar")->currentMessage(); }
    QStringList rx() const { return m_sim.rx(); }
    void connectNow();

    QTemporaryDir m_home;
    SerialSim m_sim;
    std::unique_ptr<MainWindow> m_window;
    QPointer<QWidget> m_panel;
    BoxAnswerer *m_boxes = nullptr;
};

void TestLarkEndToEnd::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toLocal8Bit());
    QCoreApplication::setOrganizationName("VelmarDude");
    QCoreApplication::setApplicationName("Tavro Control Panel");
    {
        QSettings settings(ShellPlatform::settingsFile(), QSettings::IniFormat);
        settings.setValue("network/interface", 99999);
    }
    QVERIFY(m_sim.start(QStringLiteral(SIM_DIR), m_home.path(), "lark", {"bts=3"}));

    ShellPrompts::runBox = [](QMessageBox &box) {
        if (box.text().startsWith("Warning: Some devices will not be available"))
            return int(QMessageBox::Yes);
        return int(box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::Ok);
    };
    m_boxes = new BoxAnswerer(this);
    m_window = std::make_unique<MainWindow>();
    m_window->show();
}

void TestLarkEndToEnd::cleanupTestCase()
{
    m_window.reset();
    ShellPrompts::restoreDefaults();
    m_sim.stop();
}

void TestLarkEndToEnd::opensFromToolsMenu()
{
    QAction *action = nullptr;
    for (QMenu *menu : m_window->findChildren<QMenu *>())
        for (QAction *a : menu->actions())
            if (a->text() == "Pelko Lark Config")
                action = a;
    QVERIFY(action);
    QVERIFY(action->isEnabled());
    action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->openPlugin(), 5000);
    TavroPlugin *plugin = m_window->openPlugin();
    TavroPluginFactory *f = plugin->factory();
    QCOMPARE(f->pluginName(), QString("Pelko Lark Config"));
    QCOMPARE(f->modelIds(), QStringList{"Lark"});
    QCOMPARE(f->pluginKind(), 1);
    QCOMPARE(f->productId(), QString("NA"));
    QCOMPARE(f->modelNames(), QStringList{QString()});
    QCOMPARE(f->minMcuVersion(), QString("1.0"));
    QVERIFY(!f->hasPresets());
    QVERIFY(!f->pluginImage().isNull());
    QCOMPARE(QPixmap(f->productPicture()).size(), f->pluginImage().size());
    m_panel = plugin->mainWindow();
    QVERIFY(m_panel);
    QCOMPARE(m_panel->objectName(), QString("lark_MainWindow"));
    QCOMPARE(status(), QString("pelkoLark Plugin..."));
    QVERIFY(!widget<QWidget>("plugin_frame")->isEnabled());
    QVERIFY(widget<QLabel>("firmware_ver")->text().isEmpty());
    // A host reply for a named device never reaches the window's parser.
    plugin->recvVelmarAsciiMsg("Other", "ACK VERSION 9.9\r");
    QVERIFY(widget<QLabel>("firmware_ver")->text().isEmpty());
}

void TestLarkEndToEnd::connectNow()
{
    auto *combo = widget<QComboBox>("com_port_comboBox");
    if (combo->findText(m_sim.link) < 0)
        combo->addItem(m_sim.link);
    combo->setCurrentIndex(combo->findText(m_sim.link));
    widget<QPushButton>("connect_pushButton")->click();
}

void TestLarkEndToEnd::connectQueriesAndPollsState3()
{
    QVERIFY(m_panel);
    connectNow();
    QCOMPARE(status(), QString("pelkoLark plugin connecting..."));
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>("firmware_ver")->text(), QString("2.1"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(widget<QWidget>("plugin_frame")->isEnabled(), 10000);
    // Connected and showing data: the status bar says so.
    QCOMPARE(status(), QString("pelkoLark plugin connected..."));
    QTRY_VERIFY_WITH_TIMEOUT(rx().size() >= 9, 10000);
    // The connect sequence, then the poll cycle of state 3: seven commands.
    const QStringList wire = rx();
    QVERIFY2(wire.mid(0, 9) == (QStringList{"VERSION\r", "QUERY\r", "BTS\r", "BTCDN\r", "AUX_DETECT\r", "RSSI\r",
                                            "BTALBUM\r", "BTARTIST\r", "BTSONG\r"}),
             qPrintable(wire.join('|').replace('\r', "\\r")));
    QVERIFY(!wire.contains("BVERSION\r"));
    // The name runs up to "BTS=", the blank before it included.
    QCOMPARE(widget<QLineEdit>("bt_name_lineEdit")->text(), QString("Lark-Bridge "));
    QVERIFY(widget<QLineEdit>("bt_name_lineEdit")->isReadOnly());
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLineEdit>("bt_status_lineEdit")->text(), QString("Connected - AVRCP"), 10000);
    QVERIFY(widget<QTabWidget>("avrcp_tabWidget")->tabBar()->isVisible());
    QCOMPARE(widget<VmDial>("pelko_bt_vol_vmdial")->Val(), 50.0);
    QCOMPARE(widget<VmDial>("aux_vol_vmdial")->Val(), 60.0);
    QVERIFY(widget<QRadioButton>("stereo_radioButton")->isChecked());
    QCOMPARE(widget<QComboBox>("bt_connect_mode_comboBox")->currentIndex(), 1);
    // On its shown page the whole title fits.
    widget<QTabWidget>("avrcp_tabWidget")->setCurrentIndex(1);
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>("avrcp_album_label")->text(), QString("\"Quiet Hours\""), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>("avrcp_track_label")->text(), QString("\"Harbour Lights at Dawn\""), 10000);
    widget<QTabWidget>("avrcp_tabWidget")->setCurrentIndex(0);
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLineEdit>("bt_connected_dev_name_lineEdit")->text(),
                              QString("\"Pocket Phone\""), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(widget<VmLED>("aux_detect_vmled")->state(), 10000);
    // "ACK RSSI -62" lights the good lamp only.
    QTRY_COMPARE_WITH_TIMEOUT(widget<QSpinBox>("bt_sig_spinBox")->value(), -62, 10000);
    QVERIFY(widget<VmLED>("bt_sig_good_vmled")->state());
    QVERIFY(!widget<VmLED>("bt_sig_avg_vmled")->state());
    QVERIFY(!widget<VmLED>("bt_sig_bad_vmled")->state());
    // The cycle repeats every 4 s.
    QTRY_VERIFY_WITH_TIMEOUT(rx().count("BTSONG\r") >= 2, 15000);
}

void TestLarkEndToEnd::screenshotAtDefaultSize()
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("takes a screenshot only under an X server with E2E_SCREENSHOT set");
    QVERIFY(m_panel);
    const QSize need = m_panel->minimumSizeHint();
    for (int i = 0; i < 12 && (m_panel->width() < need.width() || m_panel->height() < need.height()); ++i) {
        m_window->resize(m_window->size() + QSize(40, 40));
        QTest::qWait(100);
    }
    QTest::qWait(300);
    QVERIFY(m_window->grab().save(path));
    widget<QTabWidget>("avrcp_tabWidget")->setCurrentIndex(1);
    QTest::qWait(300);
    QString avrcp = path;
    QVERIFY(m_window->grab().save(avrcp.replace(".png", "_avrcp.png")));
    widget<QTabWidget>("avrcp_tabWidget")->setCurrentIndex(0);
}

void TestLarkEndToEnd::audioBridgingGreysOutUntilAcknowledged()
{
    QVERIFY(m_panel);
    auto *frame = widget<QWidget>("plugin_frame");
    const int before = rx().size();
    widget<QComboBox>("bt_audio_bridge_comboBox")->setCurrentIndex(2);
    QVERIFY(!frame->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(rx().mid(before).contains("BTMODE 2\r"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(frame->isEnabled(), 10000);
    QCOMPARE(widget<QComboBox>("bt_audio_bridge_comboBox")->currentIndex(), 2);
}

void TestLarkEndToEnd::refusalRestoresTheControls()
{
    QVERIFY(m_panel);
    auto *frame = widget<QWidget>("plugin_frame");
    auto *mode = widget<QComboBox>("bt_connect_mode_comboBox");
    // Out of the device's range: refused, and the box goes back to the stored value.
    mode->addItem("Out of range");
    const int before = rx().size();
    mode->setCurrentIndex(3);
    QTRY_VERIFY_WITH_TIMEOUT(rx().mid(before).contains("BTCMODE 3\r"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(mode->currentIndex(), 1, 10000);
    mode->removeItem(3);
    // A refused audio bridging keeps the controls greyed out until the next acknowledgement.
    QVERIFY(m_sim.setFault("nack"));
    widget<QComboBox>("bt_audio_bridge_comboBox")->setCurrentIndex(0);
    QTRY_VERIFY_WITH_TIMEOUT(rx().contains("BTMODE 0\r"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(widget<QComboBox>("bt_audio_bridge_comboBox")->currentIndex(), 2, 10000);
    QTest::qWait(500);
    QVERIFY(!frame->isEnabled());
    QVERIFY(m_sim.setFault(""));
    widget<QComboBox>("bt_audio_bridge_comboBox")->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(frame->isEnabled(), 10000);
}

void TestLarkEndToEnd::levelsSendAfterAPause()
{
    QVERIFY(m_panel);
    const int before = rx().size();
    auto *bt = widget<VmDial>("pelko_bt_vol_vmdial");
    for (double v : {51.0, 55.5, 62.9})
        bt->setVal(v);
    QTRY_VERIFY_WITH_TIMEOUT(rx().mid(before).contains("SET_PELKO_OV 62 40\r"), 10000);
    QTest::qWait(600);
    QStringList sets;
    for (const QString &l : rx().mid(before))
        if (l.startsWith("SET_"))
            sets << l;
    QCOMPARE(sets, QStringList{"SET_PELKO_OV 62 40\r"});
    // The acknowledgement is shown: the dial stays where the device put it.
    QTRY_COMPARE_WITH_TIMEOUT(bt->Val(), 62.0, 10000);
}

void TestLarkEndToEnd::nameApplySendsMiddleDots()
{
    QVERIFY(m_panel);
    auto *name = widget<QLineEdit>("bt_name_lineEdit");
    // Only an idle bridge takes a new name: drop the active connection first.
    widget<QPushButton>("bt_close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(rx().contains("BCC\r"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLineEdit>("bt_status_lineEdit")->text(), QString("Idle"), 15000);
    QVERIFY(!name->isReadOnly());
    QVERIFY(widget<QTabWidget>("avrcp_tabWidget")->tabBar()->isHidden());
    // AVRCP replies of the cycle sent in state 3 may still come in; the next cycle resets them.
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>("avrcp_track_label")->text(), QString("NA"), 10000);
    // That cycle's BTCDN, answered '""' after its "ACK BTS 0", fills the field again until the
    // next status reply clears it.
    QTRY_VERIFY_WITH_TIMEOUT(widget<QLineEdit>("bt_connected_dev_name_lineEdit")->text().isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!widget<VmLED>("bt_sig_good_vmled")->state(), 10000); // "ACK RSSI NONE"
    QCOMPARE(widget<QSpinBox>("bt_sig_spinBox")->value(), -128);

    name->setText("Studio A");
    const int before = rx().size();
    widget<QPushButton>("bt_apply_pushButton")->click();
    // The command is made from the field at the click; emptied now, only the echo fills it.
    name->clear();
    QTRY_VERIFY_WITH_TIMEOUT(rx().mid(before).contains(QString::fromUtf8("BTN Studio\u00b7A\r")), 10000);
    // The device answers the name with its middle dot in UTF-8: shown with the blank again.
    auto echoed = [this] {
        for (const QJsonObject &o : simEvents(m_sim.log, "tx"))
            if (o.value("line").toString() == QString::fromUtf8("ACK BTN Studio\u00b7A\r"))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(echoed(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(name->text(), QString("Studio A"), 10000);
    // A line break in the name never makes a second command.
    name->setText("Booth\nTwo");
    const int before2 = rx().size();
    widget<QPushButton>("bt_apply_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(rx().mid(before2).contains("BTN BoothTwo\r"), 10000);
    QTest::qWait(300);
    QCOMPARE(rx().mid(before2).filter(QRegularExpression("^BTN")).size(), 1);
    QVERIFY(!rx().mid(before2).contains("Two\r"));
    name->setText("Studio A");
    widget<QPushButton>("bt_apply_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(name->text(), QString("Studio A"), 10000);
}

void TestLarkEndToEnd::pairingPriorityTalksToThePort()
{
    QVERIFY(m_panel);
    TavroPlugin *plugin = m_window->openPlugin();
    QSignalSpy toHost(plugin, &TavroPlugin::sendVelmarAsciiMsg);
    QSignalSpy toHostNoWait(plugin, &TavroPlugin::sendVelmarAsciiMsgNoWait);
    const int before = rx().size();
    widget<QPushButton>("pairing_priority_pushButton")->click();
    QDialog *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = m_panel->findChild<QDialog *>("BtPriorityPairingDialog")) && dialog->isVisible(),
                             5000);
    // The name changed after the dialog was made: it still sees the replies.
    auto *table = dialog->findChild<QTableWidget *>();
    QVERIFY(table);
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(table->item(0, 1) && table->item(0, 1)->text() == "Pocket Phone", 10000);
    QCOMPARE(table->item(0, 0)->checkState(), Qt::Checked);
    // The second info line leaves right after the first; the port may log it after the reply
    // to the first has been shown.
    QTRY_VERIFY_WITH_TIMEOUT(rx().mid(before).contains("BTPAIRINFO a4:c1:38:10:20:02\r"), 10000);
    const QStringList wire = rx().mid(before);
    QVERIFY(wire.contains("BTPAIRLIST\r"));
    QVERIFY(wire.contains("BTPAIRINFO a4:c1:38:10:20:01\r"));
    QVERIFY(wire.contains("BTPAIRINFO a4:c1:38:10:20:02\r"));
    QVERIFY(wire.indexOf("BTPAIRLIST\r") < wire.indexOf("BTPAIRINFO a4:c1:38:10:20:01\r"));
    // Untick the first source and apply: the keep flags go to the port too.
    table->item(0, 0)->setCheckState(Qt::Unchecked);
    QTRY_VERIFY_WITH_TIMEOUT(table->item(1, 1) && table->item(1, 1)->text() == "Tablet Nine", 10000);
    QMetaObject::invokeMethod(dialog, "on_buttonBox_accepted");
    // One line per row, in table order.
    QTRY_VERIFY_WITH_TIMEOUT(rx().contains("BTKEEPPAIR a4:c1:38:10:20:02 0\r"), 10000);
    const QStringList kept = rx();
    QVERIFY(kept.indexOf("BTKEEPPAIR a4:c1:38:10:20:01 0\r") >= 0);
    QVERIFY(kept.indexOf("BTKEEPPAIR a4:c1:38:10:20:01 0\r") < kept.indexOf("BTKEEPPAIR a4:c1:38:10:20:02 0\r"));
    QVERIFY(dialog->isHidden());
    QCOMPARE(toHost.size(), 0);
    QCOMPARE(toHostNoWait.size(), 0);
    // Clearing the pairings asks first; Cancel sends nothing, Ok sends "CBC".
    m_boxes->answers << QMessageBox::Cancel;
    const int boxes = m_boxes->seen.size();
    widget<QPushButton>("clear_pairings_pushButton")->click();
    QCOMPARE(m_boxes->seen.size(), boxes + 1);
    QCOMPARE(m_boxes->seen.last().text, QString("Warning: About to clear known pairings."));
    QCOMPARE(m_boxes->seen.last().informative,
             QString("The device will remove all previously known Bluetooth pairings.  Are you sure?"));
    QTest::qWait(300);
    QVERIFY(!rx().contains("CBC\r"));
    m_boxes->answers << QMessageBox::Ok;
    widget<QPushButton>("clear_pairings_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(rx().contains("CBC\r"), 10000);
}

void TestLarkEndToEnd::rebootClosesTheLink()
{
    QVERIFY(m_panel);
    widget<QPushButton>("reboot_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(rx().contains("REBOOT\r"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString("pelkoLark plugin connection failed..."), 10000);
    QVERIFY(!widget<QWidget>("plugin_frame")->isEnabled());
}

void TestLarkEndToEnd::silenceLosesTheLink()
{
    QVERIFY(m_panel);
    connectNow();
    QTRY_VERIFY_WITH_TIMEOUT(widget<QWidget>("plugin_frame")->isEnabled(), 10000);
    const int before = rx().size();
    QVERIFY(m_sim.setFault("silence"));
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString("pelkoLark plugin connection failed..."), 40000);
    QVERIFY(!widget<QWidget>("plugin_frame")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(simRxSinceLastAnswer(m_sim.log).count("BTS\r") >= 2, 5000);
    QVERIFY(!rx().mid(before).contains("BVERSION\r"));
    QVERIFY(m_sim.setFault(""));
}

void TestLarkEndToEnd::loaderGivesOneWarning()
{
    QVERIFY(m_panel);
    QVERIFY(m_sim.setFault("loader"));
    const int boxes = m_boxes->seen.size();
    connectNow();
    QTRY_VERIFY_WITH_TIMEOUT(rx().contains("BVERSION\r"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->seen.size(), boxes + 1, 15000);
    QCOMPARE(m_boxes->seen.last().title, QString("Connection warning"));
    QCOMPARE(m_boxes->seen.last().text, QString("The device is in a state waiting for a firmware update."));
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString("pelkoLark plugin waiting for update..."), 10000);
    QVERIFY(widget<QWidget>("plugin_frame")->isEnabled());
    QTest::qWait(4500); // a further connect period: still one box, no failure text
    QCOMPARE(m_boxes->seen.size(), boxes + 1);
    QCOMPARE(status(), QString("pelkoLark plugin waiting for update..."));
    QVERIFY(m_sim.setFault(""));
}

// The second row: a reply that reaches the port while the window lets it go (on a busy machine the
// answers to the window's last poll; here the firmware's answer to "FWUPDATE") is lost with the
// port's close, as on a COM port, so the transfer reads only the loader's acknowledgements.
void TestLarkEndToEnd::firmwareUpdate_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::newRow("plain") << QByteArray();
    QTest::newRow("reply left on the port") << QByteArray("fwupdate-reply");
}

void TestLarkEndToEnd::firmwareUpdate()
{
    QFETCH(QByteArray, fault);
    QVERIFY(m_panel);
    connectNow();
    QTRY_VERIFY_WITH_TIMEOUT(widget<QWidget>("plugin_frame")->isEnabled(), 10000);
    const QByteArray image = serialFirmwareImage(700, 0x23, 388);
    const QString good = m_home.filePath("lark_fw.bin");
    const QString other = m_home.filePath("saffin_fw.bin");
    QVERIFY(writeSerialFile(good, image));
    QVERIFY(writeSerialFile(other, serialFirmwareImage(700, 0x0D, 388)));
    QVERIFY(m_sim.setFault(fault));
    const int boxes = m_boxes->seen.size();
    const int rxBefore = rx().size();
    const int framesBefore = simEvents(m_sim.log, "frame").size();
    const int txBefore = simEvents(m_sim.log, "tx").size();
    SerialUpdateRun run;
    run.title = "pelkoLark Firmware Update";
    run.warning = "Warning: The file selected is not an update image for the pelkoLark.";
    run.goodImage = good;
    run.otherImage = other;
    run.sim = &m_sim;
    run.boxes = m_boxes;
    run.run([this] { widget<QPushButton>("firmware_update_pushButton")->click(); });
    QVERIFY(m_sim.setFault(""));
    QVERIFY(run.ran);
    QVERIFY(run.passed);
    QCOMPARE(m_boxes->seen.size(), boxes + 1); // only the wrong-model warning
    QVERIFY(rx().mid(rxBefore).contains("FWUPDATE\r"));
    QStringList sent;
    for (const QJsonObject &o : simEvents(m_sim.log, "tx").mid(txBefore))
        sent << o.value("line").toString();
    QCOMPARE(sent.contains("ACK FWUPDATE\r"), !fault.isEmpty());
    // The write request and the three data frames, each once: no reply was misread.
    QCOMPARE(simEvents(m_sim.log, "frame").size() - framesBefore, 4);
    const QList<QJsonObject> wrq = simEvents(m_sim.log, "write_request");
    QCOMPARE(wrq.last().value("blocks").toInt(), 3);
    QCOMPARE(wrq.last().value("name").toString(), QString("lark_fw.bin"));
    QByteArray padded = image;
    padded.append(QByteArray(3 * 256 - image.size(), '\0'));
    QCOMPARE(simEvents(m_sim.log, "update_done").last().value("digest").toString(),
             QString::fromLatin1(QCryptographicHash::hash(padded, QCryptographicHash::Sha256).toHex()));
    // The window connects again after the dialog.
    QTRY_VERIFY_WITH_TIMEOUT(rx().mid(rxBefore).contains("QUERY\r"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(widget<QWidget>("plugin_frame")->isEnabled(), 15000);
}

void TestLarkEndToEnd::relay()
{
    TavroPlugin *host = m_window->openPlugin();
    QVERIFY(host);
    std::unique_ptr<TavroPlugin> plugin(host->factory()->createPlugin(nullptr));
    QWidget *w = plugin->mainWindow();
    QVERIFY(w);
    QSignalSpy sent(plugin.get(), &TavroPlugin::sendPelkoMessage);
    QSignalSpy toHost(plugin.get(), &TavroPlugin::sendVelmarAsciiMsg);
    emit plugin->setPelkoConnection();
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 2, 5000);
    QCOMPARE(sent.at(0).at(0).toByteArray(), QByteArray("VERSION\r"));
    QCOMPARE(sent.at(1).at(0).toByteArray(), QByteArray("QUERY\r"));
    QVERIFY(w->findChild<QWidget *>("banner_frame")->isHidden());
    QVERIFY(w->findChild<QWidget *>("Connect_frame")->isHidden());
    QVERIFY(w->findChild<QWidget *>("firmware_update_pushButton")->isHidden());
    QVERIFY(w->findChild<QWidget *>("plugin_frame")->isEnabled());
    // Before the first "ACK QUERY" there is no pairing dialog: only the command goes.
    w->findChild<QPushButton *>("pairing_priority_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 3, 5000);
    QCOMPARE(sent.last().at(0).toByteArray(), QByteArray("BTPAIRLIST\r"));
    QVERIFY(!w->findChild<QDialog *>("BtPriorityPairingDialog"));
    sent.clear();
    // Relayed replies may keep the line feed of the line before.
    emit plugin->recvPelkoMessage("\nACK QUERY BTN=Gate BTS=2 BTMODE=0");
    QTRY_COMPARE_WITH_TIMEOUT(w->findChild<QLineEdit *>("bt_status_lineEdit")->text(), QString("Connected"), 5000);
    QCOMPARE(w->findChild<QLineEdit *>("bt_name_lineEdit")->text(), QString("Gate "));
    QVERIFY(w->findChild<QLineEdit *>("bt_name_lineEdit")->isReadOnly());
    QVERIFY(!w->findChild<QWidget *>("bluetooth_config_frame")->isEnabled());
    QCOMPARE(w->findChild<QComboBox *>("bt_audio_bridge_comboBox")->currentIndex(), 0);
    // The poll cycle of state 2 through the relay, then the refresh asks for the connected device.
    QTRY_VERIFY_WITH_TIMEOUT(sent.size() >= 5, 5000);
    QCOMPARE(sent.at(0).at(0).toByteArray(), QByteArray("BTS\r"));
    QCOMPARE(sent.at(1).at(0).toByteArray(), QByteArray("BTCDN\r"));
    QCOMPARE(sent.at(2).at(0).toByteArray(), QByteArray("AUX_DETECT\r"));
    QCOMPARE(sent.at(3).at(0).toByteArray(), QByteArray("RSSI\r"));
    QCOMPARE(sent.at(4).at(0).toByteArray(), QByteArray("BTCDN\r"));
    // The pairing dialog's commands also leave through the relay.
    w->findChild<QPushButton *>("pairing_priority_pushButton")->click();
    emit plugin->recvPelkoMessage("ACK BTPAIRLIST 00:11:22:33:44:55");
    QTRY_COMPARE_WITH_TIMEOUT(sent.last().at(0).toByteArray(), QByteArray("BTPAIRINFO 00:11:22:33:44:55\r"), 5000);
    QCOMPARE(toHost.size(), 0);
    // Unanswered: no probe and no failure text after a connect period.
    QTest::qWait(4500);
    for (const QList<QVariant> &s : sent)
        QVERIFY(s.at(0).toByteArray() != "BVERSION\r");
    QVERIFY(w->findChild<QWidget *>("plugin_frame")->isEnabled());
}

QTEST_MAIN(TestLarkEndToEnd)
#include "tst_lark_e2e.moc"
