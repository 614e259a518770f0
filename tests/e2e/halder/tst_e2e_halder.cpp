// The wall-controller panel in the real program against simulated controllers: the firmware
// gate, the start-up query on the wire, replies in the widgets, the settings commands, a menu
// built on the page sent and read back, the retry box and preset files.
#include <MainWindow.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroThreads.h>
#include <VCTRLDevice.h>
#include <VCTRLDevices.h>
#include <VCTRLModule.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>
#include <QSet>
#include <QtTest>

#include "BoxAnswerer.h"
#include "E2eHost.h"
#include "HalderMenuSteps.h"
#include "SimProcess.h"
#include "VmDial.h"

#include <memory>

namespace {

const QString halder = QStringLiteral("Halder-1");
const QString older = QStringLiteral("Halder-2");

} // namespace

class TestHalderEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void olderFirmwareRefused();
    void openedWithItsQuery();
    void repliesInTheWidgets();
    void lightbarRowHoldsItsCheckBoxOnly();
    void controlsSendTheirCommands();
    void addressChecked();
    void menuSentAndReadBack();
    void screenshotAtDefaultSize();
    void presetFileRoundTrip();
    void refusedPresetVersion();
    void damagedPresetRefusedWhole();
    void droppedRotationAsksToRetry();
    void lateMenuIdsAnsweredTwiceReadOnce_data();
    void lateMenuIdsAnsweredTwiceReadOnce();
    void menuQuestionOnTheHostWindow();
    void aboutListsThePlugin();

private:
    QStringList sent(int from = 0) const
    {
        QStringList out;
        const QList<QJsonObject> all = simEvents(m_deviceLog, "udp_command");
        for (int i = from; i < all.size(); ++i) {
            if (all.at(i).value("device").toString() == halder)
                out << all.at(i).value("data").toString();
        }
        return out;
    }
    int logSize() const { return simEvents(m_deviceLog, "udp_command").size(); }
    QWidget *window() const { return m_window->openPlugin() ? m_window->openPlugin()->mainWindow() : nullptr; }
    template <typename T> T *w(const QString &name) const
    {
        T *found = window() ? window()->findChild<T *>(name) : nullptr;
        if (!found)
            qWarning("no Halder widget %s", qPrintable(name));
        return found;
    }
    bool frameReady() const
    {
        auto *frame = w<QWidget>("plugin_frame");
        return frame && frame->isEnabled() && w<QPushButton>("refresh_pushButton")->isEnabled();
    }
    VCTRLDevice *ctrlDevice(const QString &name) const
    {
        return m_window->threads()->getVCTRLModule()->getVCTRLDevices()->findByName(name);
    }
    QObject *builder() const { return window() ? window()->findChild<QObject *>("MenuBuilderForm") : nullptr; }

    QTemporaryDir m_home;
    QString m_deviceLog;
    QString m_deviceControl;
    QStringList m_hostBoxes;
    QByteArray m_preset;
    std::unique_ptr<MainWindow> m_window;
};

void TestHalderEndToEnd::initTestCase()
{
    const E2eHost host;
    if (!host.inTestNetwork())
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    m_deviceLog = host.deviceLog;
    m_deviceControl = host.deviceControl;
    QVERIFY(m_home.isValid());
    host.prepare(m_home.path());
    ShellPrompts::runBox = [this](QMessageBox &box) {
        m_hostBoxes << box.text();
        return int(box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::Ok);
    };
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QTRY_VERIFY_WITH_TIMEOUT(ctrlDevice(halder) && ctrlDevice(older), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(treeRows(m_window.get(), "vctrl_treeView").contains(halder)
            && treeRows(m_window.get(), "vctrl_treeView").contains(older),
        10000);
}

void TestHalderEndToEnd::cleanupTestCase()
{
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

// Below the plug-in's minimum firmware the host finds no plug-in for the unit: nothing opens.
void TestHalderEndToEnd::olderFirmwareRefused()
{
    QCOMPARE(ctrlDevice(older)->mcuVersion(), 0x01030000u);
    QVERIFY(!ctrlDevice(older)->pluginFactory());
    m_window->handleVCTRLDevTreeItemDblClick(older);
    QTest::qWait(500);
    QVERIFY(!m_window->openPlugin());
    QVERIFY(ctrlDevice(halder)->pluginFactory());
}

// Opened from the tree: the query in its order, the menu read-back steps among it, and the
// device's missing menu reported at its end.
void TestHalderEndToEnd::openedWithItsQuery()
{
    const int before = logSize();
    BoxAnswerer boxes;
    m_window->handleVCTRLDevTreeItemDblClick(halder);
    QTRY_VERIFY_WITH_TIMEOUT(window() != nullptr, 10000);
    QCOMPARE(m_window->openPlugin()->factory()->pluginName(), QString("HALDER"));
    QCOMPARE(m_window->openPlugin()->factory()->minMcuVersion(), QString("1.4.0"));
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).contains("GMID\r"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 20000);
    QStringList query = sent(before).filter(QRegularExpression("^(QUERY|GDR|GND|GMIID|GF|GMID)\r$"));
    QCOMPARE(query, QStringList({ "QUERY\r", "GDR\r", "GND\r", "GMIID\r", "GF\r", "GMID\r" }));
    QTRY_VERIFY_WITH_TIMEOUT(boxes.titles().contains("Warning: Missing Menu"), 5000);
    QCOMPARE(boxes.titles(), QStringList { "Warning: Missing Menu" });
    QCOMPARE(w<QLabel>("dev_name")->text(), halder);
    QCOMPARE(w<QLabel>("dev_ip")->text(), QString("192.0.2.60"));
}

void TestHalderEndToEnd::repliesInTheWidgets()
{
    QCOMPARE(w<VmDial>("display_brightness_vmdial")->Val(), 4.0);
    QCOMPARE(w<VmDial>("lightbar_brightness_vmdial")->Val(), 6.0);
    QCOMPARE(w<QSpinBox>("display_timeout_spinBox")->value(), 45);
    QCOMPARE(w<QLineEdit>("security_pin_lineEdit")->text(), QString("2468"));
    QVERIFY(w<QRadioButton>("display_rotation_none_radioButton")->isChecked());
    QCOMPARE(w<QComboBox>("halder_menu_mode_comboBox")->currentText(), QString("Please select mode"));
    QCOMPARE(w<QLineEdit>("ip_address_lineEdit")->text(), QString("192.0.2.60"));
    QVERIFY(w<QCheckBox>("ip_apply_static_checkBox")->isChecked());
    auto *tabs = w<QTabWidget>("tabWidget");
    QVERIFY(!tabs->isTabEnabled(1) && !tabs->isTabEnabled(2));
}

// The lightbar row's time-out field and its label are hidden, and the spacers beside them take
// no room either: the row is as wide as its check box.
void TestHalderEndToEnd::lightbarRowHoldsItsCheckBoxOnly()
{
    QLayout *row = w<QWidget>("lightbar_widget")->layout();
    QVERIFY(row);
    QCOMPARE(row->minimumSize().width(), w<QCheckBox>("lightbar_timeout_checkBox")->minimumSizeHint().width());
    for (int i = 0; i < row->count(); ++i) {
        if (QSpacerItem *spacer = row->itemAt(i)->spacerItem())
            QCOMPARE(spacer->sizeHint(), QSize(0, 0));
    }
}

void TestHalderEndToEnd::controlsSendTheirCommands()
{
    const int before = logSize();
    w<VmDial>("display_brightness_vmdial")->setVal(7);
    w<QRadioButton>("display_rotation_90_radioButton")->click();
    w<QCheckBox>("identify_checkBox")->click();
    w<QLineEdit>("device_name_lineEdit")->setText("Lobby");
    w<QPushButton>("device_name_apply_pushButton")->click();
    w<QLineEdit>("ip_address_lineEdit")->setText("192.0.2.50");
    w<QLineEdit>("ip_netmask_lineEdit")->setText("255.255.255.0");
    w<QPushButton>("apply_ip_pushButton")->click();
    const QStringList wanted { "SDB 7\r", "SDR 1\r", "ID 1\r", "SDN Lobby\r", "SSIPC 192.0.2.50 255.255.255.0 0.0.0.0\r" };
    const QRegularExpression settings("^(SDB|SDR|ID|SDN|SSIPC) ");
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).filter(settings).size() >= wanted.size(), 10000);
    QCOMPARE(sent(before).filter(settings), wanted);
    QVERIFY(w<QLineEdit>("device_name_lineEdit")->text().isEmpty());
}

// Only a dotted IPv4 address reaches the static-address command. The field left and Apply
// refuse it with one and the same box.
void TestHalderEndToEnd::addressChecked()
{
    const int before = logSize();
    BoxAnswerer boxes;
    for (const char *bad : { "10.a.b.c", "10.0.0", "0.1.2.3", "192.0.2.5 LOCK" }) {
        auto *field = w<QLineEdit>("ip_address_lineEdit");
        field->setText(bad);
        QMetaObject::invokeMethod(window(), "on_ip_address_lineEdit_editingFinished");
        w<QPushButton>("apply_ip_pushButton")->click();
    }
    QCOMPARE(boxes.texts().count("Invalid IP address"), 8);
    for (const BoxAnswerer::Seen &box : qAsConst(boxes.seen)) {
        QCOMPARE(box.title, QString("Invalid entry"));
        QCOMPARE(int(box.icon), int(boxes.seen.first().icon));
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    QTest::qWait(500);
    QVERIFY(sent(before).filter(QRegularExpression("^SSIPC")).isEmpty());
}

// Q-SYS chosen, a menu of two triggers built on the page and applied: the device decodes every
// packet, the menu id is the MD5 of the packets as they came, and the read-back matches it.
void TestHalderEndToEnd::menuSentAndReadBack()
{
    BoxAnswerer boxes;
    boxes.answers << QMessageBox::Yes;
    int before = logSize();
    auto *combo = w<QComboBox>("halder_menu_mode_comboBox");
    combo->setCurrentIndex(combo->findText("Q-SYS"));
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).contains("SCM Q-SYS\r"), 10000);
    QCOMPARE(boxes.titles(), QStringList { "Warning: Changing menu" });
    QVERIFY(w<QTabWidget>("tabWidget")->isTabEnabled(2));
    w<QTabWidget>("tabWidget")->setCurrentIndex(2);

    // The main-menu screen switched on, two entries added through the "+" row and made triggers.
    addTwoTriggers(window());
    if (QTest::currentTestFailed())
        return;
    before = logSize();
    w<QPushButton>("sync_to_dev_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).filter(QRegularExpression("^SMID ")).size() == 1, 20000);
    const QStringList wire = sent(before);
    const int smid = wire.indexOf(QRegularExpression("SMID [0-9a-f]{32}\\r"));
    QVERIFY2(smid > 0, qPrintable(wire.join("|") + " boxes: " + boxes.titles().join("|")));
    QCOMPARE(wire.at(smid - 1), QString("SCM Q-SYS\r"));
    QByteArray joined;
    int packets = 0;
    for (int i = 0; i < smid - 1; ++i) {
        QVERIFY2(QRegularExpression("^[A-Z]{2}\\{").match(wire.at(i)).hasMatch(), qPrintable(wire.at(i)));
        joined += wire.at(i).toLatin1();
        ++packets;
    }
    QVERIFY(packets >= 3);
    QProcess md5;
    md5.start("md5sum", { "-" });
    QVERIFY(md5.waitForStarted());
    md5.write(joined);
    md5.closeWriteChannel();
    QVERIFY(md5.waitForFinished());
    const QString digest = QString::fromLatin1(md5.readAllStandardOutput()).section(' ', 0, 0);
    QCOMPARE(wire.at(smid).trimmed(), "SMID " + digest);

    // The accepted menu id brings a new query, which reads the menu back: no hash box.
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).count("GMID\r") == 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 20000);
    QVERIFY(!boxes.titles().contains("Menu Hash Error"));
    QVERIFY(!boxes.titles().contains("Warning: Missing Menu"));
    QVERIFY(sent(before).filter(QRegularExpression("^GMI ")).size() >= 1);
    QVERIFY(!w<QPushButton>("sync_to_dev_pushButton")->isEnabled());
}

void TestHalderEndToEnd::screenshotAtDefaultSize()
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("takes a screenshot only under an X server with E2E_SCREENSHOT set");
    QWidget *panel = window();
    const QSize need = panel->minimumSizeHint();
    for (int i = 0; i < 10 && (panel->width() < need.width() || panel->height() < need.height()); ++i) {
        m_window->resize(m_window->size() + QSize(40, 20));
        QTest::qWait(100);
    }
    QVERIFY(panel->width() >= need.width() && panel->height() >= need.height());
    QVERIFY(m_window->grab().save(path));
    w<QTabWidget>("tabWidget")->setCurrentIndex(0);
    QTest::qWait(200);
    QVERIFY(m_window->grab().save(QString(path).replace(".png", "_control.png")));
}

// A .cfg in the 1.2 layout: items, then MENU_CONFIG; loaded with send-to-device the menu goes
// out again, without it only the items do.
void TestHalderEndToEnd::presetFileRoundTrip()
{
    TavroPlugin *plugin = m_window->openPlugin();
    QByteArray bytes;
    plugin->recvSnapshotData(bytes);
    QVERIFY(bytes.contains("<FILE_VER>1.2</FILE_VER>"));
    QVERIFY(bytes.contains("<PRODUCT_NAME>Halder</PRODUCT_NAME>"));
    QVERIFY(bytes.contains("<DB>7</DB>"));
    QVERIFY(bytes.indexOf("<MENU_CONFIG>") > bytes.indexOf("<LP>"));
    QVERIFY(!bytes.contains("<IP>"));
    m_preset = bytes;

    int before = logSize();
    BoxAnswerer boxes;
    plugin->sendSnapshotDataSync(bytes, true);
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).contains("SDB 7\r"), 10000);
    QTest::qWait(500);
    QVERIFY(sent(before).filter(QRegularExpression("^(MT|SMID)")).isEmpty());
    QVERIFY(w<QPushButton>("sync_to_dev_pushButton")->isEnabled());

    before = logSize();
    plugin->sendSnapshotDataSync(bytes, false);
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).filter(QRegularExpression("^SMID ")).size() == 1, 20000);
    QVERIFY(sent(before).filter(QRegularExpression("^MT\\{")).size() == 1);
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 20000);
    QVERIFY(!boxes.titles().contains("Menu Hash Error"));
}

void TestHalderEndToEnd::refusedPresetVersion()
{
    QByteArray old = m_preset;
    old.replace("<FILE_VER>1.2</FILE_VER>", "<FILE_VER>1.0</FILE_VER>");
    const int before = logSize();
    BoxAnswerer boxes;
    m_window->openPlugin()->sendSnapshotDataSync(old, false);
    QCOMPARE(boxes.titles(), QStringList { "Incompatible preset file" });
    QTest::qWait(300);
    QVERIFY(sent(before).isEmpty());
}

// Refused whole, not applied up to the break: a file damaged after a good header would
// otherwise load as a success and leave the device half set.
void TestHalderEndToEnd::damagedPresetRefusedWhole()
{
    // Cut inside MENU_CONFIG: every item is complete before it.
    const QByteArray cut = m_preset.left(m_preset.indexOf("<MENU_CONFIG>") + 40);
    QVERIFY(cut.contains("<DB>7</DB>"));
    const int before = logSize();
    BoxAnswerer boxes;
    m_window->openPlugin()->sendSnapshotDataSync(cut, false);
    QCOMPARE(boxes.titles(), QStringList { "Corrupt preset file" });
    QTest::qWait(300);
    QVERIFY2(sent(before).isEmpty(), qPrintable(sent(before).join(' ')));
}

void TestHalderEndToEnd::droppedRotationAsksToRetry()
{
    QVERIFY(simOk(m_deviceControl, { { "op", "fault" }, { "device", halder }, { "mode", "drop" },
                                       { "words", QJsonArray { "GDR" } } }));
    const int before = logSize();
    BoxAnswerer boxes;
    boxes.answers << QMessageBox::Retry;
    boxes.whileOpen = [this](const BoxAnswerer::Seen &) {
        simOk(m_deviceControl, { { "op", "fault" }, { "device", halder }, { "mode", "none" } });
    };
    w<QPushButton>("refresh_pushButton")->click();
    QVERIFY(!frameReady());
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 10000);
    QCOMPARE(boxes.seen.first().text, QString("Warning:  Communications with the device have timed out."));
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 20000);
    QCOMPARE(sent(before).count("GDR\r"), 2);
    QVERIFY(m_window->openPlugin());
}

// The menu item ids answered late, after the retry went out: the device then answers both
// requests, the late answer first and the retry's behind it (held), or the retry's at once and
// the late one while the menu is read or after the read has ended. The answer the retry's
// answer leaves over, which the plug-in's engine sets aside, does not start the menu's read
// over: each item is asked for once, the read ends with the device's menu, and the page never
// says the menu has changed.
void TestHalderEndToEnd::lateMenuIdsAnsweredTwiceReadOnce_data()
{
    QTest::addColumn<bool>("hold");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("held: late answer, then the retry's") << true << 3500;
    QTest::newRow("retry's answer first, late answer soon after") << false << 2600;
    QTest::newRow("retry's answer first, late answer long after") << false << 5000;
}

void TestHalderEndToEnd::lateMenuIdsAnsweredTwiceReadOnce()
{
    QFETCH(bool, hold);
    QFETCH(int, delayMs);
    QVERIFY(frameReady());
    QVERIFY(simOk(m_deviceControl, { { "op", "fault" }, { "device", halder }, { "mode", "late_once" },
                                       { "hold", hold }, { "delay_ms", delayMs }, { "words", QJsonArray { "GMIID" } } }));
    auto *bar = window()->findChild<QStatusBar *>();
    QVERIFY(bar);
    const int before = logSize();
    BoxAnswerer boxes;
    boxes.answers << QMessageBox::Retry;
    QElapsedTimer since;
    since.start();
    w<QPushButton>("refresh_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 10000);
    QCOMPARE(boxes.seen.first().text, QString("Warning:  Communications with the device have timed out."));
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 30000);
    // What the page says once its read has ended (the refresh's own clearing of the page says
    // the menu has changed before the read begins).
    QStringList statuses;
    const QMetaObject::Connection shown = connect(bar, &QStatusBar::messageChanged, this,
        [&statuses](const QString &text) { statuses << text; });
    // Both answers are in, the late one a while ago.
    QTest::qWait(int(qMax<qint64>(1000, delayMs + 1500 - since.elapsed())));
    disconnect(shown);
    const QStringList wire = sent(before);
    QCOMPARE(wire.count("GMIID\r"), 2);
    const QStringList items = wire.filter(QRegularExpression("^GMI "));
    QVERIFY2(!items.isEmpty(), qPrintable(wire.join('|')));
    QVERIFY2(QSet<QString>(items.begin(), items.end()).size() == items.size(), qPrintable(wire.join('|')));
    QCOMPARE(wire.count("GMID\r"), 1);
    QVERIFY2(!statuses.contains("Menu has changed..."), qPrintable(statuses.join('|')));
    QVERIFY(frameReady());
    QCOMPARE(boxes.titles().filter(QRegularExpression("Menu Hash Error|Missing Menu")), QStringList {});
}

// The host's save-before-close reaches the plug-in's menu-structure question, centred on the
// host's window even while another window is the active one.
void TestHalderEndToEnd::menuQuestionOnTheHostWindow()
{
    QWidget other;
    other.setWindowTitle("Elsewhere");
    other.setGeometry(QRect(m_window->geometry().topLeft() + QPoint(20, 20), QSize(160, 90)));
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QApplication::setActiveWindow(&other);
    QCOMPARE(QApplication::activeWindow(), &other);
    BoxAnswerer boxes;
    boxes.answers << QMessageBox::Cancel;
    QRect shownAt;
    boxes.whileOpen = [&shownAt](const BoxAnswerer::Seen &) {
        shownAt = QApplication::activeModalWidget()->frameGeometry();
    };
    QSignalSpy toDevice(m_window->openPlugin(), SIGNAL(sendtodevice()));
    const int before = logSize();
    m_window->openPlugin()->storePreset(0);
    QCOMPARE(boxes.titles(), QStringList { "Warning: Menu structure changed." });
    const QPoint off = shownAt.center() - m_window->geometry().center();
    QVERIFY2(off.manhattanLength() <= 4,
        qPrintable(QStringLiteral("box centre %1,%2 off the host window's").arg(off.x()).arg(off.y())));
    QCOMPARE(toDevice.count(), 0);
    QTest::qWait(200);
    QCOMPARE(sent(before), QStringList());
}

void TestHalderEndToEnd::aboutListsThePlugin()
{
    QStringList rows;
    const auto standard = ShellPrompts::runDialog;
    ShellPrompts::runDialog = [&rows](QDialog &shown) {
        auto *table = shown.findChild<QTableWidget *>();
        for (int r = 0; table && r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text().trimmed() + "|" + table->item(r, 1)->text().trimmed();
        return int(QDialog::Rejected);
    };
    QMetaObject::invokeMethod(m_window.get(), "handleShowAboutPlugins");
    ShellPrompts::runDialog = standard;
    QVERIFY2(rows.contains("1.4|Halder"), qPrintable(rows.join(", ")));
}

QTEST_MAIN(TestHalderEndToEnd)
#include "tst_e2e_halder.moc"
