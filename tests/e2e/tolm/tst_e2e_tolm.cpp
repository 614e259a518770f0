#include <MainWindow.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroThreads.h>

#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include "BoxAnswerer.h"
#include "ChannelConfigTableWidget.h"
#include "E2eHost.h"
#include "SimProcess.h"
#include "VmDspGain.h"
#include "VmMeter.h"

#include <memory>

namespace {

const QString tolm = QStringLiteral("Tolm-1");

const QStringList queryOrder { "GSTAT\r", "GDT\r", "GXMD\r", "GSTM\r", "GHPD\r", "GPAD 1\r", "QUERY\r" };

QStringList tableReads()
{
    QStringList out;
    for (int first = 0; first <= 120; first += 6)
        out << QStringLiteral("GPPKT %1 6\r").arg(first);
    out << QStringLiteral("GPPKT 126 2\r");
    return out;
}

} // namespace

class TestTolmEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void openedWithQueryThenTableRead();
    void readTableAndStatusShown();
    void frontPanelLockSendsAllSettings();
    void padAndLineOutput();
    void parameterLockGreysTabs();
    void droppedChannelFillsItsRow();
    void clearAndApplySendsClearedTable();
    void refusedPacketsStayUnapplied();
    void lateReadReplyLeavesTheWrite();
    void metersFollowTheDevice();
    void droppedStatusAsksToRetry();
    void lateReadReplyLeavesTheNextWait();
    void stereoPairsRows();
    void modesSwitchTheTable();
    void presetFileRoundTrip();
    void oldPresetRefused();
    void screenshotAtDefaultSize();
    void closeEndsMeteringAndIdentify();
    void wrongCountsStillEndTheRead();
    void postErrorShownAfterTheReply();
    void lateStatusAnswerSetAsideMovesNoStep();
    void lateStatusAndRetryLeaveErrorsLocked_data();
    void lateStatusAndRetryLeaveErrorsLocked();

private:
    QStringList sent(int from = 0, const QString &device = tolm) const
    {
        QStringList out;
        const QList<QJsonObject> all = simEvents(m_deviceLog, "udp_command");
        for (int i = from; i < all.size(); ++i) {
            if (all.at(i).value("device").toString() == device)
                out << all.at(i).value("data").toString();
        }
        return out;
    }
    int logSize() const { return simEvents(m_deviceLog, "udp_command").size(); }
    QWidget *window() const
    {
        return m_window->openPlugin() ? m_window->openPlugin()->mainWindow() : nullptr;
    }
    template <typename T> T *w(const QString &name) const
    {
        T *found = window() ? window()->findChild<T *>(name) : nullptr;
        if (!found)
            qWarning("no Tolm widget %s", qPrintable(name));
        return found;
    }
    bool frameReady() const
    {
        auto *frame = w<QWidget>("plugin_frame");
        auto *central = w<QWidget>("centralwidget");
        return frame && frame->isEnabled() && central && central->isEnabled();
    }
    QTableWidget *table() const { return w<QTableWidget>("channel_config_tableWidget"); }
    QString cell(int row, int col) const { return table()->item(row, col)->text(); }
    bool checked(int row) const { return table()->item(row, 0)->checkState() == Qt::Checked; }
    QStringList setCommands(int from) const
    {
        return sent(from).filter(QRegularExpression("^S(DT|XMD|STM|PL|HPD|PAD|OM|OV) "));
    }
    // protoc's text of one packet.
    QString decoded(const QByteArray &packet) const
    {
        QProcess protoc;
        protoc.start("protoc", { "--decode=DanteDeviceChannelPacket", "-I" TOLM_PROTO_DIR, "extended.proto" });
        protoc.waitForStarted();
        protoc.write(packet);
        protoc.closeWriteChannel();
        protoc.waitForFinished(10000);
        return protoc.exitCode() == 0 ? QString::fromUtf8(protoc.readAllStandardOutput()) : QString();
    }

    QTemporaryDir m_home;
    QString m_hostLog;
    QString m_deviceLog;
    QString m_deviceControl;
    std::unique_ptr<MainWindow> m_window;
};

void TestTolmEndToEnd::initTestCase()
{
    const E2eHost host;
    if (!host.inTestNetwork())
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    m_hostLog = host.hostLog;
    m_deviceLog = host.deviceLog;
    m_deviceControl = host.deviceControl;
    QVERIFY(m_home.isValid());
    host.prepare(m_home.path());
    m_window = std::make_unique<MainWindow>();
    m_window->show();
}

void TestTolmEndToEnd::cleanupTestCase()
{
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

// A double click on the tree row opens the window, which asks the seven settings in order and
// then, the unit being in extended mode, reads the channel table in 22 packets.
void TestTolmEndToEnd::openedWithQueryThenTableRead()
{
    DanteModule *dante = m_window->threads()->getDanteModule();
    QTRY_VERIFY_WITH_TIMEOUT(dante->getDanteDevices()->findByName(tolm)
            && dante->getDanteDevices()->findByName(tolm)->mcuVersion() == 0x00010000u
            && dante->getDanteDevices()->findByName("Stage-Box"),
        30000);
    QTreeView *tree = m_window->findChild<QTreeView *>("treeView");
    const auto listed = [tree] {
        QStringList rows;
        for (int r = 0; r < tree->model()->rowCount(); ++r)
            rows << tree->model()->index(r, 0).data().toString();
        return rows;
    };
    QTRY_VERIFY_WITH_TIMEOUT(listed().contains(tolm), 10000);
    const int before = logSize();
    m_window->handleDevTreeItemDblClick(tolm);
    QTRY_VERIFY_WITH_TIMEOUT(window() != nullptr, 10000);
    QCOMPARE(m_window->openPlugin()->factory()->pluginName(), QString("veyra_Tolm_Plugin"));
    QCOMPARE(m_window->openPlugin()->factory()->pluginVersion(), QString("1.3"));
    QCOMPARE(m_window->openPlugin()->factory()->modelIds(), QStringList { "Veyra Tolm" });
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).size() >= 7 + 22 && frameReady(), 30000);
    QCOMPARE(sent(before).mid(0, 7), queryOrder);
    QCOMPARE(sent(before).mid(7, 22), tableReads());
    QVERIFY(!window()->findChild<QMessageBox *>() || !window()->findChild<QMessageBox *>()->isVisible());
    QCOMPARE(w<QStatusBar>("statusbar")->currentMessage(), QString("Received channel 128"));
    QCOMPARE(w<QLabel>("dev_name")->text(), tolm);
    QCOMPARE(w<QLabel>("dev_ip")->text(), QString("192.0.2.50"));
}

void TestTolmEndToEnd::readTableAndStatusShown()
{
    QVERIFY(w<QRadioButton>("extended_mode_radioButton")->isChecked());
    QCOMPARE(cell(0, 0), QString("Stage-Box"));
    QCOMPARE(cell(0, 1), QString("Vox")); // index 1 of the device's channel list
    QCOMPARE(cell(0, 2), QString("Vox"));
    QVERIFY(checked(0));
    QCOMPARE(cell(1, 1), QString("Keys"));
    QCOMPARE(cell(2, 0), QString("Far-Unit"));
    QCOMPARE(cell(2, 1), QString("  TX Index: 5"));
    QVERIFY(!checked(2));
    QCOMPARE(cell(3, 0), QString());
    QCOMPARE(w<QSpinBox>("display_timeout_spinBox")->value(), 10);
    QCOMPARE(w<VmDspGain>("lineout_1_vmdspgain")->Gain(), -12.0);
    QVERIFY(!w<VmDspGain>("lineout_1_vmdspgain")->Button1());
    QCOMPARE(w<VmDspGain>("lineout_2_vmdspgain")->Gain(), -30.0);
    QVERIFY(w<VmDspGain>("lineout_2_vmdspgain")->Button1());
    QVERIFY(!w<QWidget>("vmmetertiny_3")->isEnabled());
    QVERIFY(w<QWidget>("vmmetertiny_2")->isEnabled());
}

void TestTolmEndToEnd::frontPanelLockSendsAllSettings()
{
    const int before = logSize();
    w<QCheckBox>("front_panel_lock_checkBox")->click();
    const QStringList wanted { "SDT 10\r", "SXMD 1\r", "SSTM 0\r", "SPL 1\r", "SHPD 0\r", "SPAD 1 0\r",
        "SOM 3 0\r", "SOM 4 1\r", "SOV 3 -12\r", "SOV 4 -30\r" };
    QTRY_COMPARE_WITH_TIMEOUT(setCommands(before), wanted, 10000);
}

void TestTolmEndToEnd::padAndLineOutput()
{
    int before = logSize();
    w<QPushButton>("line_in_pad_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).contains("SPAD 1 1\r"), 5000);
    QTest::qWait(300);
    QCOMPARE(setCommands(before), QStringList { "SPAD 1 1\r" });

    // The moves come within the hold-off of each other. One the busy machine holds back past
    // it lets a command out on its own: once that round's commands have gone, it is made again.
    auto *gain = w<VmDspGain>("lineout_1_vmdspgain");
    QElapsedTimer moved;
    qint64 longestStep = 0;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        before = logSize();
        longestStep = 0;
        moved.start();
        for (double g : { -3.0, -7.0, -10.0, -12.5 }) {
            gain->setGain(g);
            longestStep = qMax(longestStep, moved.restart());
            QTest::qWait(50);
        }
        if (longestStep < 200)
            break;
        QTRY_VERIFY_WITH_TIMEOUT(sent(before).contains("SOV 3 -13\r"), 5000);
    }
    QVERIFY2(longestStep < 200, qPrintable(QString::number(longestStep)));
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).contains("SOV 3 -13\r"), 5000);
    QVERIFY(moved.elapsed() >= 200);
    QCOMPARE(setCommands(before), QStringList({ "SOM 3 0\r", "SOV 3 -13\r" }));
}

void TestTolmEndToEnd::parameterLockGreysTabs()
{
    int before = logSize();
    auto *lock = w<QCheckBox>("lockp_checkBox");
    if (!lock->isVisible())
        QSKIP("the device offers no parameter lock");
    lock->click();
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).contains("LOCKP 1\r"), 5000);
    QVERIFY(!w<QWidget>("plugin_frame")->isEnabled());
    before = logSize();
    lock->click();
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).contains("LOCKP 0\r"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame")->isEnabled(), 5000);
}

// What the device tree drags: one transmit channel of another device.
void TestTolmEndToEnd::droppedChannelFillsItsRow()
{
    QMimeData data;
    data.setData("application/xml",
        "<?xml version=\"1.0\"?><MIME_DATA><DANTE_TX_CHANNEL>Stage-Box@Drum</DANTE_TX_CHANNEL></MIME_DATA>");
    QVERIFY(ChannelConfigTableWidget::hasDanteMimeData(&data));
    w<QTabWidget>("tabWidget")->setCurrentIndex(1);
    QTest::qWait(100);
    // Dropped on the middle of row 10 as the device tree's drag would.
    table()->scrollToItem(table()->item(10, 0));
    const QRect cellRect = table()->visualItemRect(table()->item(10, 0));
    QDropEvent drop(QPointF(cellRect.center()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDragEnterEvent enter(cellRect.center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table()->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QApplication::sendEvent(table()->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(cell(10, 0), QString("Stage-Box"));
    QCOMPARE(cell(10, 1), QString("Drum"));
    QCOMPARE(cell(10, 2), QString("Drum"));
    QVERIFY(checked(10));
    QVERIFY(m_window->openPlugin()->unappliedChanges());
    QCOMPARE(w<QStatusBar>("statusbar")->currentMessage(),
        QString("Channel config has changed, but not applied..."));
}

// 22 packets without CR, each its announced size; protoc reads them as the cleared table.
void TestTolmEndToEnd::clearAndApplySendsClearedTable()
{
    const int before = logSize();
    w<QPushButton>("clear_channel_config_pushButton")->click();
    w<QPushButton>("apply_ch_config_pushButton")->click();
    QVERIFY(!m_window->openPlugin()->unappliedChanges());
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).filter(QRegularExpression("^SPPKT ")).size() == 22 && frameReady(), 20000);
    const QStringList packets = sent(before).filter(QRegularExpression("^SPPKT "));
    for (int i = 0; i < packets.size(); ++i) {
        const QByteArray raw = packets.at(i).toLatin1();
        const int blank = raw.indexOf(' ', 6);
        const QByteArray body = raw.mid(blank + 1);
        QCOMPARE(body.size(), raw.mid(6, blank - 6).toInt());
        const QString text = decoded(body);
        const int index = i * 6;
        QVERIFY2(text.startsWith(QStringLiteral("m_index: %1\nm_count: %2\n").arg(index).arg(i < 21 ? 6 : 2)),
            qPrintable(text));
        QCOMPARE(text.count("m_channel"), 12); // name and id of six groups
        QCOMPARE(text.count("\"No Channel Assigned\""), i < 21 ? 6 : 2);
        QCOMPARE(text.count(QRegularExpression("m_device\\d: \"\"")), 6);
        QCOMPARE(text.count(QRegularExpression("m_enabled\\d: 0")), 6);
        QCOMPARE(text.count(QRegularExpression("m_channelid\\d: 0")), 6);
    }
    QCOMPARE(w<QStatusBar>("statusbar")->currentMessage(), QString("Sent channel 128"));
}

// Refused packets end the exchange but leave the table marked as not applied.
void TestTolmEndToEnd::refusedPacketsStayUnapplied()
{
    QVERIFY(simOk(m_deviceControl, { { "op", "fault" }, { "device", tolm }, { "mode", "nack" },
                                       { "words", QJsonArray { "SPPKT" } } }));
    const int before = logSize();
    w<QPushButton>("apply_ch_config_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).filter(QRegularExpression("^SPPKT ")).size() == 22 && frameReady(), 20000);
    QVERIFY(m_window->openPlugin()->unappliedChanges());
    QVERIFY(w<QStatusBar>("statusbar")->currentMessage().contains("refused"));
    QVERIFY(simOk(m_deviceControl, { { "op", "fault" }, { "device", tolm }, { "mode", "none" } }));
    // Applied again, accepted this time.
    const int again = logSize();
    w<QPushButton>("apply_ch_config_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(sent(again).filter(QRegularExpression("^SPPKT ")).size() == 22 && frameReady(), 20000);
    QVERIFY(!m_window->openPlugin()->unappliedChanges());
}

// A read given up on a time-out still answers, twice after Retry, while the Apply made at once
// runs: those replies neither count as write replies nor put the unit's older rows over the
// table that was just sent.
void TestTolmEndToEnd::lateReadReplyLeavesTheWrite()
{
    QVERIFY(simOk(m_deviceControl, { { "op", "fault" }, { "device", tolm }, { "mode", "delay" },
                                       { "delay_ms", 3000 }, { "words", QJsonArray { "GPPKT" } } }));
    // The time-out box is answered Retry; the wait box of the exchange is left alone.
    int timeoutBoxes = 0;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->text() != QLatin1String("Warning:  Communications with the device have timed out.")
            || box->property("retried").toBool())
            return;
        box->setProperty("retried", true);
        ++timeoutBoxes;
        simOk(m_deviceControl, { { "op", "fault" }, { "device", tolm }, { "mode", "none" } });
        box->button(QMessageBox::Retry)->click();
    });
    poll.start(5);
    const int before = logSize();
    w<QPushButton>("refresh_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(timeoutBoxes, 1, 15000);
    // The first read request is still being answered when the edited table is applied.
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 1000);
    QVERIFY(w<QWidget>("centralwidget")->isEnabled());
    table()->item(0, 2)->setText("Late Vox");
    const int apply = logSize();
    w<QPushButton>("apply_ch_config_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(sent(apply).contains("GPPKT 126 2\r") && frameReady(), 30000);
    poll.stop();
    QCOMPARE(sent(before).count("GPPKT 0 6\r"), 2);
    QCOMPARE(sent(apply).filter(QRegularExpression("^SPPKT ")).size(), 22);
    QCOMPARE(cell(0, 2), QString("Late Vox"));
    QVERIFY(!m_window->openPlugin()->unappliedChanges());
    QCOMPARE(timeoutBoxes, 1);
}

// Receive byte 3 is -1 dB on meter 3; byte 0 (+1 dB) and 1 (0 dB) land on meters 1 and 2;
// meter 8 gets byte 200, -99.5 dB. Transmit bytes 3 and 4 drive the two bars.
void TestTolmEndToEnd::metersFollowTheDevice()
{
    QTRY_VERIFY_WITH_TIMEOUT(!simEvents(m_hostLog, "conmon_subscribe").isEmpty(), 10000);
    auto *m8 = w<VMMeter>("vmmeter_8");
    auto *tx = w<VMMeter>("dante_tx_vmmeter");
    QTRY_COMPARE_WITH_TIMEOUT(m8->property("dbValuePort1").toDouble(), -70.0, 5000); // byte 255
    QTRY_COMPARE_WITH_TIMEOUT(tx->property("dbValuePort1").toDouble(), -10.0, 5000);
    QCOMPARE(tx->property("dbValuePort2").toDouble(), 1.0);
}

void TestTolmEndToEnd::droppedStatusAsksToRetry()
{
    QVERIFY(simOk(m_deviceControl, { { "op", "fault" }, { "device", tolm }, { "mode", "drop" },
                                       { "words", QJsonArray { "GSTAT" } } }));
    const int before = logSize();
    BoxAnswerer boxes;
    boxes.answers << QMessageBox::Retry;
    boxes.whileOpen = [this](const BoxAnswerer::Seen &) {
        simOk(m_deviceControl, { { "op", "fault" }, { "device", tolm }, { "mode", "none" } });
    };
    w<QPushButton>("refresh_pushButton")->click();
    QVERIFY(!w<QWidget>("plugin_frame")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 10000);
    QCOMPARE(boxes.seen.first().text, QString("Warning:  Communications with the device have timed out."));
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).contains("GPPKT 126 2\r") && frameReady(), 20000);
    QCOMPARE(sent(before).count("GSTAT\r"), 2);
    QVERIFY(m_window->openPlugin());
}

// A read given up on a time-out answers late, while the status request of the next refresh
// waits for an answer the unit dropped: the late answer does not end that wait, so its
// time-out box still comes and the refresh goes on after Retry.
void TestTolmEndToEnd::lateReadReplyLeavesTheNextWait()
{
    QVERIFY(simOk(m_deviceControl, { { "op", "fault" }, { "device", tolm }, { "mode", "delay" },
                                       { "delay_ms", 3000 }, { "words", QJsonArray { "GPPKT" } } }));
    BoxAnswerer boxes;
    boxes.answers << QMessageBox::Retry << QMessageBox::Retry;
    boxes.whileOpen = [this, &boxes](const BoxAnswerer::Seen &) {
        if (boxes.seen.size() == 1)
            simOk(m_deviceControl, { { "op", "fault" }, { "device", tolm }, { "mode", "drop" },
                                       { "words", QJsonArray { "GSTAT" } } });
        else
            simOk(m_deviceControl, { { "op", "fault" }, { "device", tolm }, { "mode", "none" } });
    };
    w<QPushButton>("refresh_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 15000);
    // The late answer to the first read comes about a second after this box.
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 1000);
    const int before = logSize();
    w<QPushButton>("refresh_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 2, 15000);
    QCOMPARE(boxes.seen.at(1).text, QString("Warning:  Communications with the device have timed out."));
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).contains("GPPKT 126 2\r") && frameReady(), 20000);
    QCOMPARE(sent(before).count("GSTAT\r"), 2);
    QVERIFY(m_window->openPlugin());
}

void TestTolmEndToEnd::stereoPairsRows()
{
    w<QTabWidget>("tabWidget")->setCurrentIndex(1);
    const int before = logSize();
    auto *stereo = w<QCheckBox>("stereo_checkBox");
    stereo->click();
    QTRY_COMPARE_WITH_TIMEOUT(setCommands(before).size(), 10, 10000);
    QVERIFY(setCommands(before).contains("SSTM 1\r"));
    QTableWidget *t = table();
    QCOMPARE(t->verticalHeaderItem(0)->text(), QString("1-L"));
    QCOMPARE(t->verticalHeaderItem(1)->text(), QString("1-R"));
    QCOMPARE(t->verticalHeaderItem(127)->text(), QString("64-R"));
    t->item(4, 0)->setText("Stage-Box");
    t->item(4, 0)->setCheckState(Qt::Checked);
    QVERIFY(checked(5));
    t->item(5, 0)->setCheckState(Qt::Unchecked);
    QVERIFY(!checked(4));
    // A row without a device cannot be switched on.
    t->item(7, 0)->setCheckState(Qt::Checked);
    QVERIFY(!checked(7));
    const int off = logSize();
    stereo->click();
    QTRY_COMPARE_WITH_TIMEOUT(setCommands(off).size(), 10, 10000);
    QVERIFY(setCommands(off).contains("SSTM 0\r"));
    QCOMPARE(t->verticalHeaderItem(127)->text(), QString("128"));
}

// Standard mode shows the unit's own subscriptions read-only; Extended reads the table again
// after a fresh query.
void TestTolmEndToEnd::modesSwitchTheTable()
{
    int before = logSize();
    w<QRadioButton>("standard_mode_radioButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(setCommands(before).size(), 10, 10000);
    QVERIFY(setCommands(before).contains("SXMD 0\r"));
    QVERIFY(w<QWidget>("vmmetertiny_3")->isEnabled());
    QVERIFY(!w<QWidget>("channel_config_ctrl_widget")->isEnabled());
    QVERIFY(!(table()->item(0, 2)->flags() & Qt::ItemIsEditable));
    QCOMPARE(cell(40, 2), QString());
    QVERIFY(!table()->acceptDrops());
    before = logSize();
    w<QRadioButton>("extended_mode_radioButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).contains("GPPKT 126 2\r") && frameReady(), 20000);
    QVERIFY(sent(before).indexOf("GSTAT\r") > sent(before).indexOf("SXMD 1\r"));
    QVERIFY(!w<QWidget>("vmmetertiny_3")->isEnabled());
    QVERIFY(table()->item(0, 2)->flags() & Qt::ItemIsEditable);
    QVERIFY(w<QWidget>("channel_config_ctrl_widget")->isEnabled());
}

// Saved to a file with the table, changed, loaded back: the widgets and the table return and
// both go to the device again.
void TestTolmEndToEnd::presetFileRoundTrip()
{
    TavroPlugin *plugin = m_window->openPlugin();
    w<VmDspGain>("lineout_1_vmdspgain")->setGain(-12.5);
    QTest::qWait(400);
    QTableWidget *t = table();
    t->item(4, 0)->setText("Stage-Box");
    t->item(4, 1)->setText("Bass");
    t->item(4, 2)->setText("Low end");
    t->item(4, 0)->setCheckState(Qt::Checked);
    QByteArray bytes;
    plugin->recvSnapshotData(bytes);
    const QString path = m_home.filePath("tolm.cfg");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QVERIFY(bytes.contains("<PRODUCT_ID>12</PRODUCT_ID>"));
    QVERIFY(bytes.contains("<PRODUCT_NAME>Veyra Tolm</PRODUCT_NAME>"));
    QVERIFY(bytes.contains("<PRODUCT_MCU_VER>V1.0</PRODUCT_MCU_VER>"));
    QVERIFY(bytes.contains("<OUTPUT_1_ATTEN>-12.5</OUTPUT_1_ATTEN>"));
    QCOMPARE(bytes.count("<CHANNEL_CONFIG>"), 128);
    QVERIFY(bytes.contains("<ID>4</ID>\n            <ENABLED>1</ENABLED>\n            <DEVICE>Stage-Box</DEVICE>\n"
                           "            <CHANNEL>3</CHANNEL>\n            <DISPLAY>Low end</DISPLAY>"));
    QVERIFY(bytes.contains("<ID>5</ID>\n            <ENABLED>0</ENABLED>\n            <DEVICE></DEVICE>\n"
                           "            <CHANNEL>0</CHANNEL>"));

    // The strip's commands leave after its hold-off: on the wire before the load is counted.
    const int changing = logSize();
    w<VmDspGain>("lineout_1_vmdspgain")->setGain(-20.0);
    QTRY_VERIFY_WITH_TIMEOUT(sent(changing).contains("SOV 3 -20\r"), 5000);
    w<QPushButton>("clear_channel_config_pushButton")->click();
    QCOMPARE(cell(4, 0), QString());

    const int before = logSize();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QSignalSpy finished(plugin, SIGNAL(presetLoadFinished(bool)));
    plugin->sendSnapshotData(file.readAll());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(w<VmDspGain>("lineout_1_vmdspgain")->Gain(), -12.5);
    QCOMPARE(cell(4, 0), QString("Stage-Box"));
    QCOMPARE(cell(4, 1), QString("Bass"));
    QCOMPARE(cell(4, 2), QString("Low end"));
    QVERIFY(checked(4));
    QCOMPARE(cell(5, 1), QString());
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).filter(QRegularExpression("^SPPKT ")).size() == 22 && frameReady(), 20000);
    QCOMPARE(setCommands(before).size(), 10);
    QVERIFY(setCommands(before).contains("SOV 3 -13\r"));
    const QString first = sent(before).filter(QRegularExpression("^SPPKT ")).first();
    const QByteArray raw = first.toLatin1();
    QVERIFY(decoded(raw.mid(raw.indexOf(' ', 6) + 1)).contains("m_device5: \"Stage-Box\"\nm_channel5: \"Low end\"\nm_channelid5: 3\nm_enabled5: 1"));
    // The hand edits above are still marked until applied.
    QVERIFY(plugin->unappliedChanges());
    w<QPushButton>("apply_ch_config_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 20000);
    QVERIFY(!plugin->unappliedChanges());
}

void TestTolmEndToEnd::oldPresetRefused()
{
    QByteArray bytes;
    m_window->openPlugin()->recvSnapshotData(bytes);
    bytes.replace("<FILE_VER>1.0</FILE_VER>", "<FILE_VER>0.9</FILE_VER>");
    const int before = logSize();
    BoxAnswerer boxes;
    QSignalSpy finished(m_window->openPlugin(), SIGNAL(presetLoadFinished(bool)));
    m_window->openPlugin()->sendSnapshotData(bytes);
    QCOMPARE(boxes.titles(), QStringList { "Version Warning" });
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
    QTest::qWait(300);
    QVERIFY(setCommands(before).isEmpty());
}

void TestTolmEndToEnd::screenshotAtDefaultSize()
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("takes a screenshot only under an X server with E2E_SCREENSHOT set");
    w<QTabWidget>("tabWidget")->setCurrentIndex(0);
    QWidget *panel = window();
    const QSize need = panel->minimumSizeHint();
    for (int i = 0; i < 8 && (panel->width() < need.width() || panel->height() < need.height()); ++i) {
        m_window->resize(m_window->size() + QSize(40, 20));
        QTest::qWait(100);
    }
    qInfo("host %dx%d, panel %dx%d, needs %dx%d", m_window->width(), m_window->height(), panel->width(),
        panel->height(), need.width(), need.height());
    QVERIFY(m_window->grab().save(path));
    QString second = path;
    second.replace(".png", "_config.png");
    w<QTabWidget>("tabWidget")->setCurrentIndex(1);
    QTest::qWait(200);
    QVERIFY(m_window->grab().save(second));
    w<QTabWidget>("tabWidget")->setCurrentIndex(0);
}

void TestTolmEndToEnd::closeEndsMeteringAndIdentify()
{
    const int before = logSize();
    w<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 10000);
    // The window goes a while after the command left, not after the device logged it.
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).contains("ID 0\r"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QJsonObject &e : simEvents(m_hostLog, "conmon_unsubscribe")) {
                if (e.value("device").toString() == tolm)
                    return true;
            }
            return false;
        }(),
        5000);
}

// Every reply claims one row more than asked, seven, which no packet can carry: no row changes,
// and the read still ends after its 22 replies.
void TestTolmEndToEnd::wrongCountsStillEndTheRead()
{
    const QString name = QStringLiteral("Tolm-2");
    DanteModule *dante = m_window->threads()->getDanteModule();
    QTRY_VERIFY_WITH_TIMEOUT(dante->getDanteDevices()->findByName(name), 30000);
    m_window->handleDevTreeItemDblClick(name);
    QTRY_VERIFY_WITH_TIMEOUT(window() && frameReady(), 30000);
    QCOMPARE(w<QStatusBar>("statusbar")->currentMessage(), QString("Received channel 128"));
    QCOMPARE(cell(0, 0), QString());
    QVERIFY(!checked(0));
    w<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 10000);
}

// A POST error stops the query with its box, opened once the reply has been handled; the
// window stays, its tabs disabled.
void TestTolmEndToEnd::postErrorShownAfterTheReply()
{
    const QString name = QStringLiteral("Tolm-3");
    DanteModule *dante = m_window->threads()->getDanteModule();
    QTRY_VERIFY_WITH_TIMEOUT(dante->getDanteDevices()->findByName(name), 30000);
    BoxAnswerer boxes;
    m_window->handleDevTreeItemDblClick(name);
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 20000);
    QCOMPARE(boxes.seen.first().text, QString("Warning:  Device has errors."));
    QCOMPARE(boxes.seen.first().detailed, QString("Device reports a POST error of : 0xc"));
    QTest::qWait(500);
    QVERIFY(window());
    QVERIFY(!w<QWidget>("plugin_frame")->isEnabled());
    QCOMPARE(boxes.seen.size(), 1);
}

// The unit answers the status request late, after its time-out: the retried request takes the
// first answer, and the second arrives while the display time-out's request waits. The request
// engine sets that answer aside, so it moves no step either, whatever step "ACK GSTAT" would
// otherwise move: taken for the display time-out's answer, it put the machine a step ahead of
// its requests, the query ended on the answer before QUERY's and enabled the tabs of a unit
// whose QUERY answer then reported a POST error.
void TestTolmEndToEnd::lateStatusAnswerSetAsideMovesNoStep()
{
    const QString name = QStringLiteral("Tolm-3");
    QVERIFY(window()); // left by the case before at its POST error, the tabs disabled
    QVERIFY(!w<QWidget>("plugin_frame")->isEnabled());
    QVERIFY(simOk(m_deviceControl, { { "op", "fault" }, { "device", name }, { "mode", "delay" },
                                       { "delay_ms", 3000 }, { "words", QJsonArray { "GSTAT" } } }));
    BoxAnswerer boxes;
    boxes.answers << QMessageBox::Retry;
    boxes.whileOpen = [this, &boxes, name](const BoxAnswerer::Seen &) {
        // The unit then takes 0.6 s over each of the retried request and the display
        // time-out's: the second status answer comes while the display time-out's request
        // waits, and not just before its answer.
        if (boxes.seen.size() == 1)
            simOk(m_deviceControl, { { "op", "fault" }, { "device", name }, { "mode", "delay" },
                                       { "delay_ms", 600 }, { "words", QJsonArray { "GSTAT", "GDT" } } });
    };
    const int before = logSize();
    w<QPushButton>("refresh_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 2, 20000);
    QCOMPARE(boxes.texts(),
        QStringList({ "Warning:  Communications with the device have timed out.", "Warning:  Device has errors." }));
    QVERIFY(!w<QWidget>("plugin_frame")->isEnabled());
    QTest::qWait(300);
    QVERIFY(!w<QWidget>("plugin_frame")->isEnabled());
    QCOMPARE(sent(before, name),
        QStringList({ "GSTAT\r", "GSTAT\r", "GDT\r", "GXMD\r", "GSTM\r", "GHPD\r", "GPAD 1\r", "QUERY\r" }));
    QCOMPARE(boxes.seen.size(), 2);
    QVERIFY(simOk(m_deviceControl, { { "op", "fault" }, { "device", name }, { "mode", "none" } }));
}

// A busy unit with a POST error answers its status request late, once; the time-out box is
// answered Retry. Whichever way the late answer and the retried request's answer come, each
// status answer moves only the status step: a second one, taken while no request waits or
// after QUERY's answer reported the error, would end the query and enable the tabs of a unit
// that has just reported errors.
void TestTolmEndToEnd::lateStatusAndRetryLeaveErrorsLocked_data()
{
    QTest::addColumn<bool>("hold");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("boxOpenMs");
    QTest::addColumn<int>("statusRequests");
    // Nothing else answered meanwhile: both answers come together, after the retry.
    QTest::newRow("held, both answers after the retry") << true << 3500 << 0 << 2;
    // The retried request answered at once, the late answer after the query has stopped.
    QTest::newRow("retry answered first, late answer last") << false << 3500 << 0 << 2;
    // The late answer comes while the box is open: the request is not sent again.
    QTest::newRow("late answer while the box is open") << true << 2600 << 1500 << 1;
}

void TestTolmEndToEnd::lateStatusAndRetryLeaveErrorsLocked()
{
    QFETCH(bool, hold);
    QFETCH(int, delayMs);
    QFETCH(int, boxOpenMs);
    QFETCH(int, statusRequests);
    const QString name = QStringLiteral("Tolm-3");
    QVERIFY(window()); // the unit with errors, its tabs disabled
    QVERIFY(!w<QWidget>("plugin_frame")->isEnabled());
    QVERIFY(simOk(m_deviceControl,
        { { "op", "fault" }, { "device", name }, { "mode", "late_once" }, { "hold", hold },
            { "delay_ms", delayMs }, { "words", QJsonArray { "GSTAT" } } }));
    // The time-out box is answered Retry once boxOpenMs have passed, any other box at once;
    // a box opened above it is answered first.
    const QString timedOut
        = QStringLiteral("Warning:  Communications with the device have timed out.");
    QStringList texts;
    QElapsedTimer timeoutBoxOpen;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->property("answered").toBool())
            return;
        if (!box->property("seen").toBool()) {
            box->setProperty("seen", true);
            texts << box->text();
            if (box->text() == timedOut)
                timeoutBoxOpen.start();
        }
        if (box->text() == timedOut && timeoutBoxOpen.elapsed() < boxOpenMs)
            return;
        box->setProperty("answered", true);
        box->button(box->text() == timedOut ? QMessageBox::Retry : QMessageBox::Ok)->click();
    });
    poll.start(5);
    const int before = logSize();
    QElapsedTimer since;
    since.start();
    w<QPushButton>("refresh_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(texts.size(), 2, 20000);
    QCOMPARE(texts, QStringList({ timedOut, "Warning:  Device has errors." }));
    // Every answer is in, the last a while ago.
    QTest::qWait(int(qMax<qint64>(500, delayMs + 1000 - since.elapsed())));
    QVERIFY(!w<QWidget>("plugin_frame")->isEnabled());
    auto *tabs = w<QTabWidget>("tabWidget");
    QVERIFY(!tabs->widget(0)->isEnabled());
    QVERIFY(!tabs->widget(1)->isEnabled());
    QStringList wanted;
    for (int i = 0; i < statusRequests; ++i)
        wanted << "GSTAT\r";
    wanted << queryOrder.mid(1);
    QCOMPARE(sent(before, name), wanted);
    QCOMPARE(texts.size(), 2);
    QVERIFY(simOk(m_deviceControl, { { "op", "fault" }, { "device", name }, { "mode", "none" } }));
}

QTEST_MAIN(TestTolmEndToEnd)
#include "tst_e2e_tolm.moc"
