/*
 * Drives the real main window against simulated Mirel units and checks both what the plugin
 * windows show and the exact bytes the devices were sent. A test notes the length of a device's
 * sent log, acts on widgets, then compares the entries added since. Qt Test runs the private slots
 * in declaration order, and they share one main window and its open plugin, so values left by one
 * test are the starting values of the next. Mirel-1 stays open from the start-up test until the
 * close test, then the BT unit and Mirel-2 are opened in turn. Running one slot alone lacks that
 * state.
 */
#include <MainWindow.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroPluginFactory.h>
#include <TavroThreads.h>

#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>
#include <DevDisco.h>
#include <DevTreeView.h>

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "BoxAnswerer.h"
#include "E2eHost.h"
#include "SimProcess.h"

#include <memory>

namespace {

const QString mirel = QStringLiteral("Mirel-1");
// sent() compares against this name to pick the conmon log, so a unit on that road under another
// name would be looked up in the UDP log and seem silent.
const QString mirelBt = QStringLiteral("Mirel-BT-C");
const QString mirelOld = QStringLiteral("Mirel-2");

// Request for one table record: row 0 is 82 00 00 01, row 63 is 82 00 3f 01. The index is appended
// as a char, so a zero stays in the array as a byte. Writing a record uses 82 01 in place of 82
// 00.
QByteArray readAt(int i)
{
    return QByteArray::fromHex("8200") + char(i) + char(1);
}

// The 32-byte text field of the wire.
QByteArray field(const QByteArray &text)
{
    // The true argument cuts longer text, so the result is 32 bytes for any input: "Drum" becomes
    // 4 letters and 28 NULs.
    return text.leftJustified(32, '\0', true);
}

// The expected requests in order: one settings read, 64 record reads and QUERY make 66 entries,
// and the two lockout questions behind the gate make 68. Callers that cut their log to 68 entries
// rely on that count.
QList<QByteArray> startUpOrder(bool gate)
{
    QList<QByteArray> out { QByteArray::fromHex("8100") };
    for (int i = 0; i < 64; ++i)
        out << readAt(i);
    out << "QUERY\r";
    if (gate)
        out << "GSLM\r"
            << "GSLT\r";
    return out;
}

} // namespace

class TestMirelEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // The order of these declarations is the order of execution. Moving a slot changes the
    // brightness, mode and table contents that later slots expect in their byte comparisons.
    void initTestCase();
    void cleanupTestCase();
    void aboutPluginsListsBoth();
    void opensFromTheTreeInStartUpOrder();
    void repliesFillTheControls();
    void brightnessStepSendsOneBlock();
    void modeBoxesSetTheirBits();
    void lockoutBoxSendsItsCommands();
    void draggedChannelsFillRows();
    void applyWritesTheTableThenTheIndex();
    void presetRoundTrip();
    void otherModelsPresetRefused();
    void screenshotAtDefaultSize();
    void closeUnsetsIdentifyFirst();
    void bluetoothUnitOnTheConmonRoad();
    void bluetoothModeButtonsSetTheirBits();
    void belowTheGateShortRepliesChangeNothing();

private:
    DanteModule *dante() const { return m_window->threads()->getDanteModule(); }
    DanteDevice *device(const QString &name) const
    {
        return dante()->getDanteDevices()->findByName(name);
    }
    // A device not yet listed, or one without a discovery machine, counts as not done, so this can
    // be polled from the moment the window is shown.
    bool discoveryDone(const QString &name) const
    {
        DanteDevice *dev = device(name);
        return dev && dev->discoveryMachine()
            && dev->discoveryMachine()->state() == DevDisco::StateDone;
    }
    // What the device was sent, from the simulator's logs: the UDP road's or the conmon
    // server's.
    QList<QByteArray> sent(const QString &name, int from = 0) const
    {
        // The log is read anew on each call, and the offset is a length taken earlier, so the
        // result holds just what was added since. Conmon bodies are logged as hex and need
        // decoding, while UDP data is a string whose characters become one byte each. Conmon
        // entries of the vendor "DanteLib" are left out.
        QList<QByteArray> out;
        if (name == mirelBt) {
            for (const QJsonObject &e : simEvents(m_hostLog, "conmon_control"))
                if (e.value("device").toString() == name
                    && e.value("vendor").toString() != "DanteLib")
                    out << QByteArray::fromHex(e.value("body").toString().toLatin1());
        } else {
            for (const QJsonObject &e : simEvents(m_deviceLog, "udp_command"))
                if (e.value("device").toString() == name)
                    out << e.value("data").toString().toLatin1();
        }
        return out.mid(from);
    }
    // The part of what was sent from the first start-up request on.
    QList<QByteArray> fromStartUp(const QString &name, int from) const
    {
        // Entries ahead of the settings read 81 00 are dropped, so start-up comparisons don't
        // depend on them. If that read was not sent, the list is empty and a comparison with
        // startUpOrder() fails.
        const QList<QByteArray> all = sent(name, from);
        const int first = all.indexOf(QByteArray::fromHex("8100"));
        return first < 0 ? QList<QByteArray>() : all.mid(first);
    }
    // Picks messages by their first byte: 0x81 for settings blocks, 0x82 for table records. Text
    // commands start with a letter and fall out. Callers write char(0x81) because the byte is
    // compared as a char, which may be signed; a plain int 0x81 would not equal it there.
    QList<QByteArray> binary(const QString &name, int from, char group) const
    {
        QList<QByteArray> out;
        for (const QByteArray &b : sent(name, from))
            if (!b.isEmpty() && b.at(0) == group)
                out << b;
        return out;
    }
    QWidget *window() const
    {
        return m_window->openPlugin() ? m_window->openPlugin()->mainWindow() : nullptr;
    }
    // The warning puts the widget name in the test log before the caller uses the null result.
    // ready() checks for null itself, so it can be polled while a window is still coming up.
    template <typename T> T *w(const QString &name) const
    {
        T *found = window() ? window()->findChild<T *>(name) : nullptr;
        if (!found)
            qWarning("no Mirel widget %s", qPrintable(name));
        return found;
    }
    // Looked up among the application's top-level widgets rather than below the plugin window. It
    // is returned whether shown or hidden, so callers test isVisible() as well.
    QWidget *notice() const
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == "waitNotice")
                return top;
        return nullptr;
    }
    // The start-up read and the table write keep part of the window disabled, so both widgets
    // being enabled marks the end of such a run.
    bool ready() const
    {
        auto *frame = w<QWidget>("plugin_frame");
        auto *central = w<QWidget>("centralwidget");
        return frame && frame->isEnabled() && central && central->isEnabled();
    }
    QTableWidget *table() const { return w<QTableWidget>("channel_config_tableWidget"); }
    QString cell(int row, int col) const { return table()->item(row, col)->text(); }
    bool checked(int row) const { return table()->item(row, 0)->checkState() == Qt::Checked; }
    // Closing may finish later, as it can wait for the device to answer, so the old plugin must be
    // gone before the next one is asked for. The last wait compares the device too. A returned
    // plugin has a window but may still be reading its records; callers wait for ready() after it.
    TavroPlugin *open(const QString &name)
    {
        if (m_window->openPlugin())
            m_window->closeOpenPlugin();
        if (!QTest::qWaitFor([&] { return !m_window->openPlugin(); }, 10000))
            return nullptr;
        m_window->handleDevTreeItemDblClick(name);
        const bool opened = QTest::qWaitFor(
            [&] { return window() && m_window->openPlugin()->device() == device(name); }, 10000);
        return opened ? m_window->openPlugin() : nullptr;
    }
    // Delivers a drag enter and a drop straight to the viewport, where a scroll area receives
    // them. The row is scrolled into view first because visualItemRect() gives viewport
    // coordinates, and row 62 could otherwise lie outside. sendEvent() returns after handling, so
    // the mime data on the stack lives long enough.
    void drop(int row, const QByteArray &xml)
    {
        QMimeData data;
        data.setData("application/xml", xml);
        table()->scrollToItem(table()->item(row, 0));
        const QPoint at = table()->visualItemRect(table()->item(row, 0)).center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table()->viewport(), &enter);
        QDropEvent event(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table()->viewport(), &event);
    }

    // Declared ahead of m_window, so that on destruction the window goes before its temporary
    // directory is removed.
    QTemporaryDir m_home;
    QString m_hostLog;
    QString m_deviceLog;
    QString m_deviceControl;
    QString m_hostControl;
    std::unique_ptr<MainWindow> m_window;
};

void TestMirelEndToEnd::initTestCase()
{
    const E2eHost host;
    // A skip here keeps the test slots from running, so none of them meets a null m_window.
    if (!host.inTestNetwork())
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    m_hostLog = host.hostLog;
    m_deviceLog = host.deviceLog;
    m_deviceControl = host.deviceControl;
    m_hostControl = host.hostControl;
    QVERIFY(m_home.isValid());
    host.prepare(m_home.path());
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    // Stage-Box is waited for as well because the drag test takes its channels from the tree. The
    // 60 s apply to one name at a time.
    for (const QString &name : { mirel, mirelBt, mirelOld, QStringLiteral("Stage-Box") })
        QTRY_VERIFY2_WITH_TIMEOUT(discoveryDone(name), qPrintable(name), 60000);
}

void TestMirelEndToEnd::cleanupTestCase()
{
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

void TestMirelEndToEnd::aboutPluginsListsBoth()
{
    QStringList rows;
    const auto saved = ShellPrompts::runDialog;
    // The dialog is not run: its table is read on the spot as "version|name" rows, and Accepted is
    // returned as if it had been closed. Without the table the list stays empty and the checks
    // below fail with an empty message.
    ShellPrompts::runDialog = [&rows](QDialog &shown) {
        auto *table = shown.findChild<QTableWidget *>("tableWidget");
        for (int r = 0; table && r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text().trimmed() + "|" + table->item(r, 1)->text().trimmed();
        return int(QDialog::Accepted);
    };
    m_window->findChild<QAction *>("actionAbout_Plugins")->trigger();
    // Put back ahead of the checks, because a failing QVERIFY2 returns at once and would leave a
    // hook that refers to the local list.
    ShellPrompts::runDialog = saved;
    QVERIFY2(rows.contains("1.2|MIREL"), qPrintable(rows.join(", ")));
    QVERIFY2(rows.contains("1.3|MIREL-BT"), qPrintable(rows.join(", ")));
}

// The double click opens the window, which reads the settings and the 64 records and then asks
// QUERY, GSLM and GSLT. The unit leaves its first read of row 63 unanswered: the window stays
// disabled under the notice until the retried 64th reply.
void TestMirelEndToEnd::opensFromTheTreeInStartUpOrder()
{
    QTRY_VERIFY_WITH_TIMEOUT(treeRows(m_window.get()).contains(mirel), 10000);
    QCOMPARE(device(mirel)->commandTransport(), 2);
    const int before = sent(mirel).size();
    m_window->handleDevTreeItemDblClick(mirel);
    QTRY_VERIFY_WITH_TIMEOUT(window() && notice() && notice()->isVisible(), 10000);
    QCOMPARE(m_window->openPlugin()->factory()->pluginName(), QString("MIREL_Plugin"));
    QCOMPARE(m_window->openPlugin()->factory()->pluginVersion(), QString("1.2"));
    QCOMPARE(window()->objectName(), QString("Mirel_MainWindow"));
    notice()->setProperty("answered", true); // not a box to answer
    QTRY_VERIFY_WITH_TIMEOUT(sent(mirel, before).contains(readAt(63)), 20000);
    // The status text counts from 1 while requests count from 0: "Received channel 63" is the
    // reply for row 62, so the answer for row 63 is still outstanding.
    QTRY_COMPARE_WITH_TIMEOUT(
        w<QStatusBar>("statusbar")->currentMessage(), QString("Received channel 63"), 10000);
    QVERIFY(!w<QWidget>("centralwidget")->isEnabled());
    QVERIFY(notice()->isVisible());

    // Created after the notice was checked, with Retry queued for the timeout box; that answer
    // makes the window ask for row 63 again.
    BoxAnswerer boxes;
    boxes.answers << QMessageBox::Retry;
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 10000);
    QCOMPARE(boxes.seen.first().text,
        QString("Warning:  Communications with the device have timed out."));
    QTRY_VERIFY_WITH_TIMEOUT(ready(), 20000);
    QVERIFY(!notice()->isVisible());
    QList<QByteArray> order = fromStartUp(mirel, before);
    // The retry puts the read of row 63 in the log twice. With one of them taken out, the first 68
    // entries must equal an undisturbed start-up; later commands are cut off by mid().
    QCOMPARE(order.count(readAt(63)), 2);
    order.removeOne(readAt(63));
    QCOMPARE(order.mid(0, 68), startUpOrder(true));
    QCOMPARE(w<QLabel>("dev_name")->text(), mirel);
    QCOMPARE(w<QLabel>("dev_ip")->text(), QString("192.0.2.60"));
}

void TestMirelEndToEnd::repliesFillTheControls()
{
    QTRY_COMPARE_WITH_TIMEOUT(w<QSlider>("display_brightness")->value(), 4, 5000);
    QCOMPARE(w<QSlider>("button_brightness")->value(), 6);
    QCOMPARE(w<QLabel>("button_brightness_label")->text(), QString("6"));
    // Mode 68: USB and line mode.
    QVERIFY(w<QCheckBox>("usb_mode_checkBox")->isChecked());
    // 68 is 0x44. The USB box owns 0x04, as its click in the mode test shows, which leaves 0x40
    // for line mode; 0x08 (all input) and 0x02 (stereo) are clear.
    QVERIFY(w<QCheckBox>("line_mode_checkBox")->isChecked());
    QVERIFY(!w<QCheckBox>("stereo_checkBox")->isChecked());
    QVERIFY(!w<QCheckBox>("all_input_checkBox")->isChecked());
    QCOMPARE(w<QSpinBox>("sleep_spinBox")->value(), 12);
    QVERIFY(w<QWidget>("security_lockout_en_checkBox")->isVisible());
    QVERIFY(w<QCheckBox>("security_lockout_en_checkBox")->isChecked());
    QCOMPARE(w<QSpinBox>("security_lockout_timeout_spinBox")->value(), 7);
    QCOMPARE(cell(0, 0), QString("Stage-Box"));
    QCOMPARE(cell(0, 1), QString("Vox"));
    QCOMPARE(cell(0, 2), QString("Singer"));
    QVERIFY(checked(0));
    QVERIFY(!checked(1));
    // 22 characters, which fit the 32-byte field and must arrive uncut.
    QCOMPARE(cell(2, 2), QString("Zweiundzwanzig Zeichen"));
    QCOMPARE(cell(5, 0), QString());
    QCOMPARE(table()->verticalHeaderItem(63)->text(), QString("64"));
}

void TestMirelEndToEnd::brightnessStepSendsOneBlock()
{
    const int before = sent(mirel).size();
    w<QSlider>("button_brightness")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QTRY_COMPARE_WITH_TIMEOUT(binary(mirel, before, char(0x81)).size(), 1, 5000);
    // A settings block carries the whole state: 81 01, display brightness 04, button brightness 07
    // (6 plus one step), mode 44 and sleep 0c, which is 12. The other values are those checked in
    // the test before.
    QCOMPARE(binary(mirel, before, char(0x81)).first().toHex(),
        QByteArray("8101040744"
                   "0c"));
    QCOMPARE(w<QLabel>("button_brightness_label")->text(), QString("7"));
}

void TestMirelEndToEnd::modeBoxesSetTheirBits()
{
    const int before = sent(mirel).size();
    // From 0x44, setting 0x08 gives 4c, and clearing 0x04 then gives 48. Two clicks make two full
    // blocks, with button brightness still at 07 from the step before. The final 0x48 is the 72
    // expected in the preset.
    w<QCheckBox>("all_input_checkBox")->click(); // bit 3
    w<QCheckBox>("usb_mode_checkBox")->click(); // bit 2 off
    QTRY_COMPARE_WITH_TIMEOUT(binary(mirel, before, char(0x81)).size(), 2, 5000);
    QCOMPARE(binary(mirel, before, char(0x81)).at(0).toHex(), QByteArray("810104074c0c"));
    QCOMPARE(binary(mirel, before, char(0x81)).at(1).toHex(), QByteArray("81010407480c"));
}

void TestMirelEndToEnd::lockoutBoxSendsItsCommands()
{
    const int before = sent(mirel).size();
    auto *box = w<QCheckBox>("security_lockout_en_checkBox");
    // The box starts checked, so the first click turns the lockout off (SSLM 1) and the second on
    // again (SSLM 3). The preset test needs it left on.
    box->click();
    box->click();
    QTRY_VERIFY_WITH_TIMEOUT(sent(mirel, before).contains("SSLM 3\r"), 5000);
    const QList<QByteArray> s = sent(mirel, before);
    QCOMPARE(s.mid(s.indexOf("SSLM 1\r"), 2), (QList<QByteArray> { "SSLM 1\r", "SSLM 3\r" }));
}

// What the host's device tree drags for its selection: one transmit channel, then a whole
// device.
void TestMirelEndToEnd::draggedChannelsFillRows()
{
    auto *tree = m_window->findChild<DevTreeView *>("treeView");
    QVERIFY(tree);
    QAbstractItemModel *m = tree->model();
    QModelIndex box;
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data().toString() == "Stage-Box")
            box = m->index(r, 0);
    QVERIFY(box.isValid());
    // The channels are child rows that may arrive later than the device. Row 2, selected next,
    // must exist or the selection would be empty.
    QTRY_VERIFY_WITH_TIMEOUT(m->rowCount(box) >= 4, 10000);
    tree->selectionModel()->select(
        m->index(2, 0, box), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QByteArray channel = tree->dragDocument();
    QVERIFY2(channel.contains("<DANTE_TX_CHANNEL>Stage-Box@Drum</DANTE_TX_CHANNEL>"),
        channel.constData());
    drop(10, channel);
    QCOMPARE(cell(10, 0), QString("Stage-Box"));
    QCOMPARE(cell(10, 1), QString("Drum"));
    QCOMPARE(cell(10, 2), QString("Drum"));
    QVERIFY(checked(10));
    tree->selectionModel()->select(
        box, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // A whole device dropped on row 62 fills the rows downwards: Vox in 62, Keys in 63. The table
    // ends there, so its channel Drum finds no row.
    drop(62, tree->dragDocument());
    QCOMPARE(cell(62, 1), QString("Vox"));
    QCOMPARE(cell(63, 1), QString("Keys"));
    QVERIFY(checked(63));
    BoxAnswerer boxes;
    // Mirel-1 is the device whose window is open, so its own channel is a loopback. Both refused
    // drops aim at row 20, which must stay empty, and the texts are compared in drop order.
    drop(20,
        "<?xml version=\"1.0\"?><MIME_DATA><DANTE_TX_CHANNEL>Mirel-1@Disp "
        "L</DANTE_TX_CHANNEL></MIME_DATA>");
    drop(20,
        "<?xml version=\"1.0\"?><MIME_DATA><DANTE_RX_CHANNEL>Stage-Box@In "
        "1</DANTE_RX_CHANNEL></MIME_DATA>");
    QCOMPARE(boxes.texts(),
        (QStringList { "Loopback routing is not available",
            "Dante RX channels cannot be routed to the Mirel" }));
    QCOMPARE(cell(20, 0), QString());
}

// 64 records on the set queue, then the neighbouring index and the index of the first checked
// row (row 0: 2, then 1).
void TestMirelEndToEnd::applyWritesTheTableThenTheIndex()
{
    const int before = sent(mirel).size();
    w<QPushButton>("apply_ch_config_pushButton")->click();
    // Checked right after the click, with no waiting: the window must be disabled before the first
    // record can be answered.
    QVERIFY(!w<QWidget>("centralwidget")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(sent(mirel, before).contains("SET_ACT_CH_IDX 1\r") && ready(), 30000);
    const QList<QByteArray> s = sent(mirel, before);
    QCOMPARE(s.size(), 66);
    for (int i = 0; i < 64; ++i) {
        // 101 bytes are the 4-byte header, one enabled byte and three 32-byte fields for device,
        // channel and display name.
        QCOMPARE(s.at(i).size(), 101);
        QCOMPARE(
            s.at(i).left(4).toHex(), (QByteArray::fromHex("8201") + char(i) + char(1)).toHex());
    }
    QCOMPARE(
        s.at(10).mid(4), QByteArray(1, 1) + field("Stage-Box") + field("Drum") + field("Drum"));
    // Unchecked rows are written too, with the enabled byte 0 and their texts kept. The channel
    // field starts at 37: header 4, enabled 1, device 32.
    QCOMPARE(s.at(1).at(4), char(0));
    QCOMPARE(s.at(1).mid(5 + 32, 4), QByteArray("Keys"));
    QCOMPARE(s.mid(64), (QList<QByteArray> { "SET_ACT_CH_IDX 2\r", "SET_ACT_CH_IDX 1\r" }));
    QCOMPARE(w<QStatusBar>("statusbar")->currentMessage(), QString("Configured channel 64"));
}

// Saved, changed, loaded back: controls and rows return, and the file goes out in the loader's
// order: the lockout commands, one settings block, 64 records.
void TestMirelEndToEnd::presetRoundTrip()
{
    TavroPlugin *plugin = m_window->openPlugin();
    QByteArray bytes;
    plugin->recvSnapshotData(bytes);
    QVERIFY(bytes.contains("<PRODUCT_ID>12</PRODUCT_ID>"));
    QVERIFY(bytes.contains("<PRODUCT_NAME>MIREL</PRODUCT_NAME>"));
    QVERIFY(bytes.contains("<PRODUCT_MCU_VER>V2.3</PRODUCT_MCU_VER>"));
    QVERIFY(bytes.contains("<MODE>72</MODE>"));
    QVERIFY(bytes.contains("<SECURITY_EN>1</SECURITY_EN>"));
    QCOMPARE(bytes.count("<CHANNEL_CONFIG>"), 64);
    // The line breaks and indentation are part of the match, so the layout of the saved XML is
    // fixed here along with its values.
    QVERIFY(bytes.contains(
        "<ID>10</ID>\n            <ENABLED>1</ENABLED>\n            <DEVICE>Stage-Box</DEVICE>\n"
        "            <CHANNEL>Drum</CHANNEL>\n            <DISPLAY>Drum</DISPLAY>"));
    const QString path = m_home.filePath("mirel.cfg");
    {
        // The inner scope closes the file, which flushes it, before it is opened again for
        // loading.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    w<QPushButton>("clear_channel_config_pushButton")->click();
    QCOMPARE(cell(10, 2), QString("No Channel Assigned"));
    const int changed = sent(mirel).size();
    w<QSlider>("display_brightness")->setValue(9);
    w<QCheckBox>("stereo_checkBox")->click();
    QTRY_COMPARE_WITH_TIMEOUT(binary(mirel, changed, char(0x81)).size(), 2, 10000);
    // Display brightness 9 is the 09, and stereo adds 0x02 to mode 0x48, giving 4a. These are the
    // changes the loaded preset has to undo.
    QCOMPARE(binary(mirel, changed, char(0x81)).last().toHex(), QByteArray("810109074a0c"));
    // Gives late commands time to reach the log before the next offset is taken; a straggler would
    // shift the positions compared below.
    QTest::qWait(300);

    const int before = sent(mirel).size();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QSignalSpy finished(plugin, SIGNAL(presetLoadFinished(bool)));
    plugin->sendSnapshotData(file.readAll());
    // The signal has been emitted by the time sendSnapshotData() returns, with the controls
    // already set. The records may still be going out then, hence the longer wait for 64 of them.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(w<QSlider>("display_brightness")->value(), 4);
    QVERIFY(!w<QCheckBox>("stereo_checkBox")->isChecked());
    QCOMPARE(cell(10, 1), QString("Drum"));
    QCOMPARE(cell(5, 2), QString());
    QCOMPARE(cell(0, 2), QString("Singer"));
    QTRY_VERIFY_WITH_TIMEOUT(binary(mirel, before, char(0x82)).size() == 64 && ready(), 30000);
    const QList<QByteArray> s = sent(mirel, before);
    QCOMPARE(s.mid(0, 3),
        (QList<QByteArray> { "SSLM 3\r", "SSLT 7\r", QByteArray::fromHex("81010407480c") }));
    // The records follow two lockout commands and one settings block, so row 10 is entry 13. Ten
    // bytes cover the enabled byte and the nine letters of "Stage-Box".
    QCOMPARE(s.at(3 + 10).mid(4, 10), QByteArray(1, 1) + QByteArray("Stage-Box"));
}

void TestMirelEndToEnd::otherModelsPresetRefused()
{
    QByteArray bytes;
    m_window->openPlugin()->recvSnapshotData(bytes);
    // Nothing but the product name differs from the window's own snapshot, so the refusal must
    // rest on that name.
    bytes.replace("<PRODUCT_NAME>MIREL</PRODUCT_NAME>", "<PRODUCT_NAME>MIREL-BT</PRODUCT_NAME>");
    const int before = sent(mirel).size();
    BoxAnswerer boxes;
    QSignalSpy finished(m_window->openPlugin(), SIGNAL(presetLoadFinished(bool)));
    m_window->openPlugin()->sendSnapshotData(bytes);
    QCOMPARE(boxes.titles(), QStringList { "Version Warning" });
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
    // Without this pause the empty log would prove little, as a command just sent might not be
    // logged yet.
    QTest::qWait(300);
    QVERIFY(sent(mirel, before).isEmpty());
}

void TestMirelEndToEnd::screenshotAtDefaultSize()
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("takes a screenshot only under an X server with E2E_SCREENSHOT set");
    QWidget *panel = window();
    const QSize need = panel->minimumSizeHint();
    // The panel gets its size from the main window, so that is grown by 40x20 until the panel's
    // minimum fits, at most 8 times. The pause lets the layout follow.
    for (int i = 0; i < 8 && (panel->width() < need.width() || panel->height() < need.height());
         ++i) {
        m_window->resize(m_window->size() + QSize(40, 20));
        QTest::qWait(100);
    }
    qInfo("host %dx%d, panel %dx%d, needs %dx%d", m_window->width(), m_window->height(),
        panel->width(), panel->height(), need.width(), need.height());
    QTest::qWait(200);
    QVERIFY(m_window->grab().save(path));
    // replace() changes its string in place, so it works on a copy: shot.png gives shot_panel.png.
    panel->grab().save(QString(path).replace(".png", "_panel.png"));
}

// The close waits for the device's "ACK ID 0" before the window goes.
void TestMirelEndToEnd::closeUnsetsIdentifyFirst()
{
    auto *identify = w<QCheckBox>("identify_checkBox");
    identify->click();
    QTRY_VERIFY_WITH_TIMEOUT(sent(mirel).contains("ID 1\r"), 5000);
    const int before = sent(mirel).size();
    // The QPointer turns null when the plugin is destroyed, which is the end of the close. The spy
    // keeps its recorded calls after the sender is gone, so the log text can be searched
    // afterwards.
    QPointer<TavroPlugin> plugin = m_window->openPlugin();
    QSignalSpy logged(plugin.data(), SIGNAL(logData(QString)));
    w<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!plugin, 10000);
    QVERIFY(sent(mirel, before).contains("ID 0\r"));
    bool said = false;
    for (const QList<QVariant> &args : logged)
        said |= args.value(0).toString() == "trying to unset the Identify...";
    QVERIFY(said);
}

// The Mirel-BT speaks through the local conmon server only; its two mode bytes 01 FD check
// every box and select the bridge.
void TestMirelEndToEnd::bluetoothUnitOnTheConmonRoad()
{
    QCOMPARE(device(mirelBt)->commandTransport(), 1);
    const int before = sent(mirelBt).size();
    QVERIFY(open(mirelBt));
    QCOMPARE(window()->objectName(), QString("Mirel_BT_MainWindow"));
    QCOMPARE(m_window->openPlugin()->factory()->pluginName(), QString("MIREL_BT_Plugin"));
    QTRY_VERIFY_WITH_TIMEOUT(ready(), 60000);
    QCOMPARE(fromStartUp(mirelBt, before).mid(0, 68), startUpOrder(true));
    QTRY_COMPARE_WITH_TIMEOUT(w<QSlider>("display_brightness")->value(), 9, 5000);
    for (const char *box :
        { "all_input_checkBox", "usb_mode_checkBox", "line_mode_checkBox", "stereo_checkBox",
            "dante_tx_audio_checkBox", "user_access_checkBox", "front_panel_lock_checkBox" })
        QVERIFY2(w<QCheckBox>(box)->isChecked(), box);
    QVERIFY(w<QRadioButton>("radioButton_bluetooth_sink")->isChecked());
    QCOMPARE(w<QSpinBox>("sleep_spinBox")->value(), 25);
    QVERIFY(!w<QCheckBox>("security_lockout_en_checkBox")->isChecked());
    QCOMPARE(w<QSpinBox>("security_lockout_timeout_spinBox")->value(), 4);
    // Row 1 is labelled "1-R" on this model, where the plain Mirel numbers its rows up to "64".
    QCOMPARE(table()->verticalHeaderItem(1)->text(), QString("1-R"));
    QCOMPARE(cell(0, 2), QString("Drums"));
    // isHidden() tells that the button itself was hidden, while isVisible() would also be false
    // under a hidden parent.
    QVERIFY(w<QWidget>("pairing_priority_pushButton")->isHidden());
    // The signal poll starts once the query is done.
    QTRY_COMPARE_WITH_TIMEOUT(w<QSpinBox>("bt_sig_spinBox")->value(), -75, 10000);
    QVERIFY(sent(mirelBt, before).contains("BTSIGNAL\r"));
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (!path.isEmpty() && QGuiApplication::platformName() == "xcb")
        QVERIFY(window()->grab().save(QString(path).replace(".png", "_bt.png")));
}

void TestMirelEndToEnd::bluetoothModeButtonsSetTheirBits()
{
    int before = sent(mirelBt).size();
    w<QRadioButton>("radioButton_bluetooth_source")->click();
    QTRY_COMPARE_WITH_TIMEOUT(binary(mirelBt, before, char(0x81)).size(), 1, 5000);
    // The low mode byte goes from fd to fe: bit 0 off, bit 1 on, the other bits kept. The mode
    // takes two bytes here, so the block is 7 bytes long; 09 is the display brightness and 19 the
    // sleep value 25.
    QCOMPARE(binary(mirelBt, before, char(0x81)).first().toHex(),
        QByteArray("81010902"
                   "01fe"
                   "19"));
    before = sent(mirelBt).size();
    BoxAnswerer boxes;
    // The first click is cancelled and the second confirmed, so a single BTRST in the log shows
    // that Cancel sent nothing.
    boxes.answers << QMessageBox::Cancel << QMessageBox::Ok;
    w<QPushButton>("bluetooth_reset_pushButton")->click();
    w<QPushButton>("bluetooth_reset_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(sent(mirelBt, before).contains("BTRST\r"), 5000);
    QCOMPARE(sent(mirelBt, before).count("BTRST\r"), 1);
    QCOMPARE(boxes.texts().value(0), QString("Warning: About to reset the Bluetooth interface."));
    m_window->closeOpenPlugin();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 10000);
}

// MCU 2.2 is below the lockout gate: neither asked nor shown. Every record arrives a byte short,
// so no row changes, and each reply still counts: the read ends after 64.
void TestMirelEndToEnd::belowTheGateShortRepliesChangeNothing()
{
    const int before = sent(mirelOld).size();
    QVERIFY(open(mirelOld));
    QTRY_VERIFY_WITH_TIMEOUT(ready(), 60000);
    // Compared without a cut, unlike the gated units: nothing may follow QUERY, so the log must
    // hold exactly 66 entries.
    QCOMPARE(fromStartUp(mirelOld, before), startUpOrder(false));
    QVERIFY(w<QWidget>("security_lockout_en_checkBox")->isHidden());
    QVERIFY(w<QWidget>("security_lockout_timeout_spinBox")->isHidden());
    QCOMPARE(w<QStatusBar>("statusbar")->currentMessage(), QString("Received channel 64"));
    // Row 0 still shows its text from before the read, though the status line has counted 64
    // replies.
    QCOMPARE(cell(0, 0), QString("Device 0"));
    QCOMPARE(cell(0, 1), QString());
    m_window->closeOpenPlugin();
}

// The Q_OBJECT class is defined in this source file, so its moc output has to be included below it
// for the class to link.
QTEST_MAIN(TestMirelEndToEnd)
#include "tst_e2e_mirel.moc"
