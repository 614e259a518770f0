/*
 * Runs the AES67 page plug-in with a device record, a stream list and a recording host built fresh
 * in init() before each test function and each data row. Input arrives as status datagrams, XML
 * drags onto the receive table, and clicks in the page, its tree menu and its dialog; results are
 * read from widgets, models and host->sent. answerCommands() replies to commands through the event
 * loop, so tests poll with QTRY_COMPARE for a command and wait briefly before concluding that none
 * came. Message boxes, menus and modal dialogs hold up the caller, so whatever answers them has to
 * be in place before the step that opens them.
 */
#include <QtTest>

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>

#include "AES67Stream.h"
#include "BoxAnswerer.h"
#include "JsonRequests.h"
#include "OxlenAES67TxStreamTreeItem.h"
#include "OxlenAesRxConfigWidget.h"
#include "OxlenStreamDrop.h"
#include "OxlenTxStreamConfigForm.h"
#include "PageWindow.h"
#include "PluginTestSupport.h"
#include "VelmarSamplePluginFactory.h"
#include "VmLED.h"

namespace {

const QString DeviceName = QStringLiteral("Oxlen-1");

// Lays out a 17-byte header followed by one signed byte per stream: kind at 0, format at 1, PTP
// byte at 6, stream count at 7, the rest zero. For example, statusDatagram(0x10, { 0, 0 }) is 19
// bytes long, with 2 in byte 7 and the two states in bytes 17 and 18.
QByteArray statusDatagram(quint8 ptp, const QVector<qint8> &streams, quint8 kind = 0x80,
    quint8 format = 4)
{
    QByteArray d(17 + streams.size(), '\0');
    d[0] = char(kind);
    d[1] = char(format);
    d[6] = char(ptp);
    d[7] = char(streams.size());
    for (int i = 0; i < streams.size(); ++i)
        d[17 + i] = char(streams.at(i));
    return d;
}

// Feeds a stream through its own on... handlers. The count is taken from the list, so the two
// agree here; configDialogCountRule() sets them separately. Channels count from 0: { 0, 5 }
// appears in the dialog as channels 1 and 6.
void setStream(OxlenAes67TxStream *s, const QString &name, const QVector<quint8> &channels,
    const QString &address, bool enabled)
{
    s->onName(name);
    s->onNumChannels(uchar(channels.size()));
    s->onChannel(channels);
    s->onMulticastAddr(QHostAddress(address));
    s->onMulticastEnable(enabled);
}

QByteArray channelDrag(const QString &element, const QString &text)
{
    // Escaping keeps the payload well-formed for names with markup characters: Q"uote@3 goes in as
    // Q&quot;uote@3 and the XML reader turns it back. Passing both values to one arg() call also
    // keeps a % in the text from being taken as a place marker.
    return QStringLiteral("<?xml version=\"1.0\"?>\n<MIME_DATA>\n    <%1>%2</%1>\n</MIME_DATA>\n")
        .arg(element, text.toHtmlEscaped())
        .toUtf8();
}

// A drag reaches the table before its moves and drop do, as the toolkit delivers them.
void enterDrag(QAbstractItemView *view, const QPoint &at, QMimeData *mime)
{
    // Item views get their drag events through the viewport, so the event goes there and the point
    // is in viewport coordinates. A failed QVERIFY leaves just this helper; the calling test still
    // runs on, marked as failed.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QVERIFY(enter.isAccepted());
}

QStringList repeated(const QString &s)
{
    // Eight entries, one for each row of the page's receive table.
    QStringList out;
    for (int i = 0; i < 8; ++i)
        out << s;
    return out;
}

// The colour a lit LED shows at its centre: "green", "red" or "other".
QString litColour(VmLED *led)
{
    // The fixed size puts pixel (12, 12) at the centre, whatever size the layout gave the LED.
    led->resize(24, 24);
    const QColor c = led->grab().toImage().pixelColor(12, 12);
    const int hue = c.hsvHue();
    // Greyish pixels have no dependable hue, so they are sorted out before the hue is looked at.
    if (c.hsvSaturation() < 60)
        return QStringLiteral("other");
    if (hue > 90 && hue < 150)
        return QStringLiteral("green");
    // Red lies on both sides of 0 on the hue circle, so 10 and 350 both count. Qt gives hue -1 for
    // a colour without one, which the lower bound keeps out.
    if (hue >= 0 && (hue < 20 || hue > 340))
        return QStringLiteral("red");
    return QStringLiteral("other");
}

} // namespace

class TestAes67Stream : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void statusDatagrams_data();
    void statusDatagrams();
    void ptpPriorities();
    void refreshTakesWholeUriList();
    void clearRowAndClearAll();
    void rowClickReportsMute();
    void drops_data();
    void drops();
    void dropBesideRowsIsRefused();
    void treeShowsStreams();
    void treeModelEdges();
    void contextMenuAndToggle();
    void configDialog_data();
    void configDialog();
    void configDialogCountRule();

private:
    // Answers every command the plug-in sends, as a device would.
    void answerCommands();
    QStringList sentCommands() const;
    // Looks the stream up anew in the device's record at each call. Counting starts at 0, so after
    // init() 0 is TxA and 1 is TxB.
    OxlenAes67TxStream *stream(int n) const { return device->oxlenDevData()->txStreams()->at(n); }

    VelmarSamplePluginFactory *factory = nullptr;
    TavroPlugin *plugin = nullptr;
    PageWindow *window = nullptr;
    AES67Device *device = nullptr;
    // The list in which a dropped stream name is looked up; init() fills it with Studio, Gone and
    // Q"uote.
    taDevices *devices = nullptr;
    AES67Stream *studio = nullptr;
    // Its sent list holds each command with the device name in front; sentCommands() strips that
    // prefix.
    FakeHost *host = nullptr;
};

void TestAes67Stream::init()
{
    device = new AES67Device;
    device->setName(DeviceName);
    device->setPresent(true);
    // The product family in the record is what gives the device its Oxlen data. If the check after
    // it fails, QtTest skips the test function rather than run it on a null pointer.
    device->parseTxtRecord({ { "ProductFamily", "Oxlen-AES67" } });
    QVERIFY(device->oxlenDevData());
    OxlenAes67TxStreams *streams = device->oxlenDevData()->txStreams();
    // The order of these two calls fixes the indices the tests use: TxA is stream 0 and enabled,
    // TxB is stream 1 and disabled.
    setStream(streams->streamByName("TxA"), "TxA", { 0, 1, 2 }, "239.69.0.1", true);
    setStream(streams->streamByName("TxB"), "TxB", { 0, 5 }, "239.69.0.2", false);

    devices = new taDevices;
    studio = new AES67Stream;
    studio->setName("Studio");
    studio->setMulticastAddress(QHostAddress("239.1.2.3").toIPv4Address());
    studio->setPresent(true);
    devices->addDeviceByName(studio, taDevice::DEV_TYPE_AES67_STREAM);
    // Stays in the list but is no longer present, so a drop of Gone@1 is refused although the name
    // can be found.
    auto *gone = new AES67Stream(studio);
    gone->setName("Gone");
    devices->addDeviceByName(gone, taDevice::DEV_TYPE_AES67_STREAM);
    gone->setPresent(false);
    // The double quote in the name has to survive both the XML of the drag and the JSON of the
    // command.
    auto *quoted = new AES67Stream(studio);
    quoted->setName("Q\"uote");
    quoted->setMulticastAddress(QHostAddress("239.1.2.4").toIPv4Address());
    quoted->setPresent(true);
    devices->addDeviceByName(quoted, taDevice::DEV_TYPE_AES67_STREAM);

    factory = new VelmarSamplePluginFactory;
    plugin = factory->createPlugin(nullptr);
    host = new FakeHost;
    // The host is attached before the plug-in is set up. Several tests expect host->sent to be
    // empty without clearing it first, so set-up must not send a command.
    host->attach(plugin);
    factory->initPlugin(plugin, devices, device);
    // This cast is unchecked: the factory has to keep returning a PageWindow as main window, or
    // each use of window is undefined.
    window = static_cast<PageWindow *>(plugin->mainWindow());
    answerCommands();
}

void TestAes67Stream::cleanup()
{
    // The plug-in goes first because initPlugin() gave it raw pointers to the list and the device.
    // The list is deleted before studio, which it refers to. The window is not deleted here, since
    // it was obtained from the plug-in.
    delete plugin;
    delete host;
    delete factory;
    delete devices;
    delete studio;
    delete device;
}

void TestAes67Stream::answerCommands()
{
    // The plug-in is the context object too, so this connection ends with it and the captured
    // pointer cannot outlive it.
    connect(plugin, &TavroPlugin::sendVelmarAsciiMsg, plugin,
        [p = plugin](QString dev, taDevice::e_dev_type, QByteArray bytes) {
            const QJsonObject request = bytesToJson(bytes);
            // The reply repeats the path of the request under "param" and its value unchanged,
            // with result OK.
            const QJsonObject reply { { "result", "OK" }, { "cmd", "set" },
                { "param", request.value("set") }, { "value", request.value("value") } };
            // Queuing lets the plug-in finish sending before the reply arrives, as it would over a
            // network; a direct call would re-enter it in the middle of its own signal. A reply
            // still pending when the plug-in is deleted is dropped by Qt.
            QMetaObject::invokeMethod(
                p, [p, dev, reply] { p->recvVelmarAsciiMsg(dev, jsonToBytes(reply)); },
                Qt::QueuedConnection);
        });
}

QStringList TestAes67Stream::sentCommands() const
{
    QStringList out;
    // Cuts the device name and one separator: for "Oxlen-1" that is 7 + 1 = 8 characters.
    for (const QString &s : host->sent)
        out << s.mid(DeviceName.size() + 1);
    return out;
}

void TestAes67Stream::statusDatagrams_data()
{
    // In the PTP byte the low four bits give the role and the 0x10 bit the lock: 0x12 is role 2
    // and locked, 0x03 is role 3 and unlocked. A stream state of 0 lights green and 1 red, while 2
    // and 3 leave the LED dark.
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QStringList>("leds");
    const QStringList dark = repeated("dark");
    QTest::newRow("slave, locked") << statusDatagram(0x12, { 0, 1, 2, 3, 0, 1, 0, 0 }) << "Slave" << true
                                   << QStringList { "green", "red", "dark", "dark", "green", "red", "green", "green" };
    QTest::newRow("disabled") << statusDatagram(0x03, { 1, 1, 1, 1, 1, 1, 1, 1 }) << "Disabled" << false
                              << repeated("red");
    // With a count of 2, LEDs 2 to 7 have no stream byte and have to be dark.
    QTest::newRow("master, fewer streams") << statusDatagram(0x10, { 0, 0 }) << "Master" << true
                                           << QStringList { "green", "green", "dark", "dark", "dark", "dark", "dark", "dark" };
    // A role number without a text leaves the previous text standing, but the lock bit is still
    // taken: 0x14 shows locked and 0x0f unlocked.
    QTest::newRow("role 4 keeps the text") << statusDatagram(0x14, {}) << "Uncertain" << true << dark;
    QTest::newRow("role 15 keeps the text") << statusDatagram(0x0f, {}) << "Uncertain" << false << dark;
    // Cutting to 6 bytes removes the PTP byte at index 6. In this row and the two below, 0x12
    // would show "Slave" and locked if it were read, so the unchanged values prove that the
    // datagram was dropped.
    QTest::newRow("under 7 bytes ignored") << statusDatagram(0x12, {}).left(6) << "Uncertain" << false << dark;
    QTest::newRow("format 3 ignored") << statusDatagram(0x12, {}, 0x80, 3) << "Uncertain" << false << dark;
    QTest::newRow("meters ignored") << statusDatagram(0x12, {}, 0x81, 4) << "Uncertain" << false << dark;
}

void TestAes67Stream::statusDatagrams()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, role);
    QFETCH(bool, locked);
    QFETCH(QStringList, leds);
    OxlenAES67_Page *page = window->page;
    auto *roleEdit = page->findChild<QLineEdit *>("ptp_clock_role_lineEdit");
    auto *lock = page->findChild<VmLED *>("ptp_clock_status_vmled");
    QVERIFY(roleEdit && lock);
    // A first datagram: uncertain, unlocked, no stream known.
    const QByteArray first = statusDatagram(0x01, {});
    // This gives the role field a known text, without which the rows that expect the text to be
    // kept would have nothing to compare with.
    device->setStatusData(first);
    plugin->recvAES67Status(DeviceName, first);
    QCOMPARE(roleEdit->text(), QStringLiteral("Uncertain"));

    // The record takes the bytes before the plug-in is told, so a page that reads the record on
    // the notice finds the new state.
    device->setStatusData(datagram);
    plugin->recvAES67Status(DeviceName, datagram);
    QCOMPARE(roleEdit->text(), role);
    QCOMPARE(lock->state(), locked);
    QStringList seen;
    for (int i = 0; i < 8; ++i) {
        VmLED *led = page->rxTable()->statusLed(i);
        // An LED that is off counts as dark whatever its colour, so only lit ones are rendered and
        // sampled.
        seen << (led->state() ? litColour(led) : QStringLiteral("dark"));
    }
    QCOMPARE(seen, leds);
}

void TestAes67Stream::ptpPriorities()
{
    auto *p1 = window->page->findChild<QLineEdit *>("ptp_priority_1_lineEdit");
    auto *p2 = window->page->findChild<QLineEdit *>("ptp_priority_2_lineEdit");
    // Counts textChanged from both fields. It has to stay at 0: values that come from the device
    // must not look like an edit by the user.
    int changes = 0;
    connect(p1, &QLineEdit::textChanged, [&] { ++changes; });
    connect(p2, &QLineEdit::textChanged, [&] { ++changes; });
    window->page->setPtpPriorities(3, 128, 254);
    QCOMPARE(p1->text(), QStringLiteral("128"));
    QCOMPARE(p2->text(), QStringLiteral("254"));
    QCOMPARE(changes, 0);
    // Blocking signals during the update is fine as long as it is lifted afterwards; otherwise
    // later edits would go unnoticed.
    QVERIFY(!p1->signalsBlocked());
}

void TestAes67Stream::refreshTakesWholeUriList()
{
    OxlenAesRxConfigWidget *table = window->page->rxTable();
    QCOMPARE(table->rowCount(), 8);
    // Seven URIs for eight rows: an incomplete list is not applied at all, so even rows 0 to 6
    // stay empty.
    QJsonArray seven;
    for (int i = 0; i < 7; ++i)
        seven << QStringLiteral("mcast://239.1.2.3/Studio#%1").arg(i);
    device->setRxUris(seven);
    window->page->handlePluginRefreshButtonClicked(true);
    for (int i = 0; i < 8; ++i)
        QVERIFY(table->streamLineEdit(i)->text().isEmpty());
    QJsonArray eight = seven;
    // The empty string counts as an entry. It brings the list to eight, which makes it valid, and
    // leaves row 7 blank.
    eight << QString();
    device->setRxUris(eight);
    window->page->handlePluginRefreshButtonClicked(true);
    QCOMPARE(table->streamLineEdit(0)->text(), QStringLiteral("mcast://239.1.2.3/Studio#0"));
    QCOMPARE(table->streamLineEdit(6)->text(), QStringLiteral("mcast://239.1.2.3/Studio#6"));
    QVERIFY(table->streamLineEdit(7)->text().isEmpty());
    // A refresh only displays what the record holds; writing it back to the device would be wrong.
    QVERIFY(host->sent.isEmpty());
}

void TestAes67Stream::clearRowAndClearAll()
{
    OxlenAesRxConfigWidget *table = window->page->rxTable();
    // Set before the spy exists, so the count below covers the button alone. The exact command
    // list further down also shows that filling the field from code sends nothing.
    table->streamLineEdit(2)->setText("mcast://239.1.2.3/Studio#1");
    QSignalSpy changed(table, &OxlenAesRxConfigWidget::rxUrisChanged);
    auto *clear = table->cellWidget(2, 3)->findChild<QPushButton *>();
    QVERIFY(clear);
    QCOMPARE(clear->text(), QStringLiteral("Clear"));
    clear->click();
    QVERIFY(table->streamLineEdit(2)->text().isEmpty());
    QCOMPARE(changed.count(), 1);
    QTRY_COMPARE(sentCommands(), QStringList { R"({"set":"/system/aes67/rx_uris/2", "value":""})" });

    // Only the commands are cleared here, not the spy, which is why the signal count below goes on
    // from 1.
    host->sent.clear();
    window->page->findChild<QPushButton *>("rx_stream_clear_all_pushButton")->click();
    QStringList all;
    for (int i = 0; i < 8; ++i)
        all << QStringLiteral(R"({"set":"/system/aes67/rx_uris/%1", "value":""})").arg(i);
    // One command per row, in row order, including rows that were already empty.
    QTRY_COMPARE(sentCommands(), all);
    // One signal from the single clear plus eight from clearing all.
    QCOMPARE(changed.count(), 9);
    // Row labels count from 1 while the paths in the commands count from 0, so row 4 is labelled
    // "5".
    QCOMPARE(table->item(4, 0)->text(), QStringLiteral("5"));
    QCOMPARE(table->cellWidget(4, 1), table->streamLineEdit(4));
}

void TestAes67Stream::rowClickReportsMute()
{
    OxlenAesRxConfigWidget *table = window->page->rxTable();
    QSignalSpy mute(window->page, &OxlenAES67_Page::muteRxChan);
    // Ticking the box reports nothing by itself. The page reads the check state when the click
    // arrives, so the tick has to come first.
    table->item(3, 0)->setCheckState(Qt::Checked);
    emit table->clicked(table->model()->index(3, 0));
    emit table->clicked(table->model()->index(3, 1)); // other columns do not count
    emit table->clicked(table->model()->index(0, 0));
    // Three clicks give two reports, because the one in column 1 is ignored. The channel is the
    // row plus 1: row 3 gives 4 with true, row 0 gives 1 with false.
    QCOMPARE(mute.count(), 2);
    QCOMPARE(mute.at(0), QVariantList({ 4, true }));
    QCOMPARE(mute.at(1), QVariantList({ 1, false }));
}

void TestAes67Stream::drops_data()
{
    // An empty box means no message is expected, and an empty uri that the row keeps its empty
    // field and nothing is sent. The dropped text is a name, an @ and a channel number.
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("uri");
    const QString onlyOne = "Only one channel selection from a stream can be processed.";
    const QString error = "Error processing stream...\nNote: the stream must be active\n"
                          "and cannot be the devices own TX stream.";
    QTest::newRow("channel") << channelDrag("AES67Stream_Channel", "Studio@2") << 0 << true << QString()
                             << "mcast://239.1.2.3/Studio#2";
    // Just the first of several channels is used, without a message. Row 7 checks the end of the
    // table.
    QTest::newRow("first of two, last row")
        << QByteArray("<MIME_DATA><AES67Stream_Channel>Studio@0</AES67Stream_Channel>"
                      "<AES67Stream_Channel>Studio@1</AES67Stream_Channel></MIME_DATA>")
        << 7 << true << QString() << "mcast://239.1.2.3/Studio#0";
    QTest::newRow("quoted name") << channelDrag("AES67Stream_Channel", "Q\"uote@3") << 1 << true << QString()
                                 << "mcast://239.1.2.4/Q\"uote#3";
    // In this row and the two below, no channel element is found inside MIME_DATA. The drop still
    // counts as accepted and rxUrisChanged fires once, but a message appears and no command
    // follows.
    QTest::newRow("whole stream") << channelDrag("AES67Stream_dev", "Studio") << 0 << true << onlyOne << QString();
    QTest::newRow("not XML") << QByteArray("Studio@2") << 0 << true << onlyOne << QString();
    QTest::newRow("outside MIME_DATA") << QByteArray("<X><AES67Stream_Channel>Studio@2</AES67Stream_Channel></X>")
                                       << 0 << true << onlyOne << QString();
    QTest::newRow("absent stream") << channelDrag("AES67Stream_Channel", "Gone@1") << 0 << false << error << QString();
    // Names are matched by case: "studio" does not find Studio.
    QTest::newRow("unknown stream") << channelDrag("AES67Stream_Channel", "studio@1") << 0 << false << error
                                    << QString();
    QTest::newRow("no @") << channelDrag("AES67Stream_Channel", "Studio") << 0 << false << error << QString();
}

void TestAes67Stream::drops()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, row);
    QFETCH(bool, accepted);
    QFETCH(QString, box);
    QFETCH(QString, uri);
    // The window has to be shown so that the rows have a real geometry for visualItemRect() below.
    window->show();
    OxlenAesRxConfigWidget *table = window->page->rxTable();
    // The tick shows whether the drop took effect: storing a URI removes it, any other outcome
    // leaves it.
    table->item(row, 0)->setCheckState(Qt::Checked);
    QMimeData mime;
    mime.setData("application/xml", xml);
    const QPoint at = table->visualItemRect(table->item(row, 0)).center();
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QSignalSpy changed(table, &OxlenAesRxConfigWidget::rxUrisChanged);
    // Has to exist before the drop is sent, since a message box opens while the event is being
    // handled.
    BoxAnswerer boxes;
    enterDrag(table, at, &mime);
    QApplication::sendEvent(table->viewport(), &drop);
    QCOMPARE(drop.isAccepted(), accepted);
    QCOMPARE(changed.count(), accepted ? 1 : 0);
    QCOMPARE(boxes.texts(), box.isEmpty() ? QStringList() : QStringList { box });
    if (!box.isEmpty())
        QCOMPARE(boxes.titles(), QStringList { QString() });
    QCOMPARE(table->streamLineEdit(row)->text(), uri);
    if (uri.isEmpty()) {
        // Gives a queued command time to appear before its absence is checked.
        QTest::qWait(50);
        QVERIFY(host->sent.isEmpty());
        QCOMPARE(table->item(row, 0)->checkState(), Qt::Checked);
        return;
    }
    QCOMPARE(table->item(row, 0)->checkState(), Qt::Unchecked);
    QTRY_COMPARE(host->sent.size(), 1);
    const QByteArray sent = sentCommands().first().toLatin1();
    // The start is compared as raw text because key order and spacing matter there. The value is
    // compared after parsing, so the escaped quote in Q"uote is checked by meaning.
    const QString head = QStringLiteral("{\"set\":\"/system/aes67/rx_uris/%1\", \"value\":\"").arg(row);
    QVERIFY(sent.startsWith(head.toLatin1()));
    const QJsonObject o = bytesToJson(sent);
    QCOMPARE(o.keys(), QStringList({ "set", "value" }));
    QCOMPARE(o.value("value").toString(), uri);
}

void TestAes67Stream::dropBesideRowsIsRefused()
{
    // Two rows in a tall table leave room below them.
    OxlenAesRxConfigWidget table;
    // This table is not the page's, so its columns, rows, page and drop setting are given here by
    // hand.
    table.setColumnCount(4);
    table.setChannelCount(2);
    table.setPage(window->page);
    table.setAcceptDrops(true);
    table.resize(400, 300);
    table.show();
    // Two pixels above the bottom edge; the check below makes sure that no row reaches that far.
    const QPoint below(10, table.viewport()->height() - 2);
    QVERIFY(!table.itemAt(below));
    QMimeData mime;
    mime.setData("application/xml", channelDrag("AES67Stream_Channel", "Studio@2"));
    enterDrag(&table, below, &mime);
    // Entering the table is accepted wherever the pointer is, as enterDrag() checks. The position
    // counts from the move on, and with no row under the pointer both move and drop are refused.
    QDragMoveEvent move(below, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table.viewport(), &move);
    QVERIFY(!move.isAccepted());
    QDropEvent drop(below, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table.viewport(), &drop);
    QVERIFY(!drop.isAccepted());
    QTest::qWait(50);
    QVERIFY(host->sent.isEmpty());
    QCOMPARE(table.model()->mimeTypes(), QStringList { "application/xml" });
}

void TestAes67Stream::treeShowsStreams()
{
    // One top row per TX stream, with one child per channel.
    window->fillTree(2);
    OxlenAES67TxStreamTreeModel *model = window->page->txStreamModel();
    QCOMPARE(model->rowCount(), 2);
    const QModelIndex a = model->index(0, 0);
    const QModelIndex b = model->index(1, 0);
    QCOMPARE(model->data(a, Qt::DisplayRole).toString(), QStringLiteral("TxA : [239.69.0.1] - Enabled"));
    QCOMPARE(model->data(b, Qt::DisplayRole).toString(), QStringLiteral("TxB : [239.69.0.2] - Disabled"));
    QCOMPARE(model->rowCount(a), 3);
    QStringList channels;
    for (int j = 0; j < 3; ++j)
        channels << model->data(model->index(j, 0, a), Qt::DisplayRole).toString();
    // Children show the channel numbers as stored, counted from 0. TxB holds { 0, 5 }, so its
    // second child reads "5".
    QCOMPARE(channels, QStringList({ "0", "1", "2" }));
    QCOMPARE(model->data(model->index(1, 0, b), Qt::DisplayRole).toString(), QStringLiteral("5"));
    QCOMPARE(model->data(a, Qt::ForegroundRole).value<QColor>(), QColor(Qt::green));
    // A channel row takes the colour of its stream: green when enabled, white when not.
    QCOMPARE(model->data(model->index(2, 0, a), Qt::ForegroundRole).value<QColor>(), QColor(Qt::green));
    QCOMPARE(model->data(b, Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
    QVERIFY(!model->data(a, Qt::ToolTipRole).isValid());
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), DeviceName);
    QVERIFY(!model->headerData(0, Qt::Vertical).isValid());

    // The record changes under the tree: a slot beyond the count and a stream gone read as nothing.
    stream(0)->onNumChannels(1);
    QVERIFY(!model->data(model->index(2, 0, a), Qt::DisplayRole).isValid());
    // The index still names a row of the tree, but the stream behind it is gone, so text and
    // colour have to be looked up with a bounds check.
    device->oxlenDevData()->txStreams()->clear();
    QVERIFY(!model->data(a, Qt::DisplayRole).isValid());
    QVERIFY(!model->data(a, Qt::ForegroundRole).isValid());
}

void TestAes67Stream::treeModelEdges()
{
    OxlenAES67TxStreamTreeModel model;
    // Position 1 lies beyond the end of an empty model, so the insertion is refused; at 0 it
    // works.
    QVERIFY(!model.insertRows(1, 1));
    QVERIFY(model.insertRows(0, 2));
    QVERIFY(!model.index(0, 1).isValid());
    QVERIFY(!model.index(2, 0).isValid());
    QVERIFY(!model.parent(model.index(0, 0)).isValid());
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    QVERIFY(model.insertRows(0, 2, model.index(1, 0)));
    const QModelIndex child = model.index(1, 0, model.index(1, 0));
    QCOMPARE(model.parent(child), model.index(1, 0));
    QCOMPARE(model.getItem(child)->childNumber(), 1);
    // Row 1 has two children, so removing two from position 1 would run past the end. The whole
    // request is refused rather than cut short.
    QVERIFY(!model.removeRows(1, 2, model.index(1, 0)));
    // Only the default edit role is writable.
    QVERIFY(!model.setData(model.index(0, 0), 1, Qt::DisplayRole));

    // The row's record is held as a full pointer and forgets a record that is deleted.
    auto *record = new AES67Device;
    record->setName("R");
    QVERIFY(model.setData(model.index(0, 0), QVariant::fromValue<taDevice *>(record)));
    QCOMPARE(model.getItem(model.index(0, 0))->data(0).value<taDevice *>(), record);
    // The header shows the name of the record set on row 0, and becomes invalid once that record
    // is gone.
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("R"));
    // The test deletes the record itself because the model does not own it.
    delete record;
    QVERIFY(!model.getItem(model.index(0, 0))->record());
    QVERIFY(!model.headerData(0, Qt::Horizontal).isValid());
    QVERIFY(model.removeRows(0, 2));
    QCOMPARE(model.rowCount(), 0);
}

void TestAes67Stream::contextMenuAndToggle()
{
    window->show();
    window->fillTree(2);
    OxlenAES67TxStreamTreeView *view = window->page->txTreeView();
    OxlenAES67TxStreamTreeModel *model = window->page->txStreamModel();
    // Notes the enable flag in the record at the moment a command leaves. The single "1" checked
    // below means that the record is changed before the command is sent, and that it is sent once.
    QStringList flagsAtSend;
    connect(plugin, &TavroPlugin::sendVelmarAsciiMsg, this,
        [&] { flagsAtSend << QString::number(stream(1)->multicastEnable()); });

    // Opens the menu at a row and picks the named action ("" closes it), returning its actions.
    auto menuAt = [&](const QModelIndex &index, const QString &pick) {
        QStringList texts;
        // The timer is started before the menu is requested, because the request does not return
        // until the menu is closed. The texts are therefore complete when the lambda returns them.
        QTimer::singleShot(50, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QAction *chosen = nullptr;
            for (QAction *a : menu->actions()) {
                texts << a->text();
                if (a->text() == pick)
                    chosen = a;
            }
            // trigger() runs the action but does not close the menu, so close() has to follow or
            // the request would never return.
            if (chosen)
                chosen->trigger();
            menu->close();
        });
        view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        emit view->customContextMenuRequested(view->visualRect(index).center());
        return texts;
    };

    // A channel row offers no actions.
    QCOMPARE(menuAt(model->index(0, 0, model->index(1, 0)), QString()), QStringList());
    // TxB starts disabled, so the toggle has to enable it and send true for stream 1. The
    // selection is cleared afterwards.
    QCOMPARE(menuAt(model->index(1, 0), "Enable/Disable"), QStringList({ "Enable/Disable", "Configure" }));
    QVERIFY(stream(1)->multicastEnable());
    QVERIFY(!view->selectionModel()->hasSelection());
    QTRY_COMPARE(sentCommands(), QStringList { R"({"set":"/system/aes67/streams/1/mcast_enable","value":true})" });
    QCOMPARE(flagsAtSend, QStringList { "1" });
    QCOMPARE(model->data(model->index(1, 0), Qt::DisplayRole).toString(),
        QStringLiteral("TxB : [239.69.0.2] - Enabled"));

    // A stream the record no longer has: nothing.
    host->sent.clear();
    const QModelIndex b = model->index(1, 0);
    device->oxlenDevData()->txStreams()->clear();
    // Puts one stream back, so the record has index 0 only while the tree still shows two rows; b
    // now points at a stream that is missing.
    device->oxlenDevData()->txStreams()->streamByName("TxA");
    menuAt(b, "Enable/Disable");
    QTest::qWait(50);
    QVERIFY(host->sent.isEmpty());
}

void TestAes67Stream::configDialog_data()
{
    QTest::addColumn<QString>("address");
    // Clicks are box numbers counted from 1, made in the given order.
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<bool>("apply");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("sent");
    // TxB starts with channels 0 and 5, boxes 1 and 6. Clicking 4 and 3 adds channels 3 and 2, and
    // clicking 6 removes 5, which leaves [0,2,3]: sorted by channel, not by click, with a count of
    // 3.
    QTest::newRow("apply")
        << "239.69.7.7" << QList<int> { 4, 3, 6 } << true << QStringList()
        << R"({"set":"/system/aes67/streams/1","value":{"channels":[0,2,3],"mcast_enable":false,"mcast_ip":"239.69.7.7","name":"TxB","num_channels":3}})";
    QTest::newRow("cancel") << "239.69.7.7" << QList<int> { 4 } << false << QStringList() << QString();
    // A refused address shows a message and leaves the dialog open, so the test then cancels it.
    // Nothing may be sent or stored.
    QTest::newRow("bad address refused, then cancel")
        << "239.69.7" << QList<int> {} << true << QStringList { "Invalid IP address" } << QString();
    QTest::newRow("empty address refused") << "" << QList<int> {} << true << QStringList { "Invalid IP address" }
                                           << QString();
}

void TestAes67Stream::configDialog()
{
    QFETCH(QString, address);
    QFETCH(QList<int>, clicks);
    QFETCH(bool, apply);
    QFETCH(QStringList, boxes);
    QFETCH(QString, sent);
    window->fillTree(2);
    // A copy of the stream, so the comparison after a cancel does not look at the live record
    // twice.
    const OxlenAes67TxStream before(*stream(1));
    QSignalSpy deviceChanged(plugin, &TavroPlugin::deviceChanged);
    BoxAnswerer answerer;
    QStringList initial;
    bool stillOpen = false;
    // The dialog is modal and action->trigger() returns only after it closes, so all the work on
    // it is done from this timer.
    QTimer::singleShot(50, [&] {
        auto *dialog = qobject_cast<OxlenTxStreamConfigForm *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Multicast TX Stream Configuration"));
        QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
        const QList<QCheckBox *> channelBoxes = dialog->channelBoxes();
        for (QCheckBox *box : channelBoxes) {
            if (box->isChecked())
                initial << box->text();
        }
        initial << dialog->findChild<QLabel *>("counts_label")->text();
        // Box 8 is offered and box 9 is hidden, which gives "1" and "0" in the expected list.
        initial << QString::number(channelBoxes.at(7)->isVisibleTo(dialog))
                << QString::number(channelBoxes.at(8)->isVisibleTo(dialog));
        for (int c : clicks)
            channelBoxes.at(c - 1)->click();
        dialog->findChild<QLineEdit *>("multicast_addr_lineEdit")->setText(address);
        const QString button = apply ? "oxlen_tx_apply_pushButton" : "oxlen_tx_cancel_pushButton";
        dialog->findChild<QPushButton *>(button)->click();
        stillOpen = dialog->isVisible();
        // After a refused Apply the dialog has to be cancelled, or the trigger() call would never
        // return.
        if (stillOpen)
            dialog->findChild<QPushButton *>("oxlen_tx_cancel_pushButton")->click();
    });
    auto *action = new QAction(window);
    // The action carries the stream number as its data: 1 opens TxB.
    action->setData(1);
    connect(action, &QAction::triggered, window->page, &OxlenAES67_Page::txStreamConfig);
    action->trigger();

    QCOMPARE(initial, QStringList({ "AES TX Channel 1", "AES TX Channel 6", "2 of 8", "1", "0" }));
    QCOMPARE(answerer.texts(), boxes);
    QCOMPARE(stillOpen, !boxes.isEmpty());
    // The plug-in reports the change once however the dialog ends, by Apply or by Cancel.
    QCOMPARE(deviceChanged.count(), 1);
    if (sent.isEmpty()) {
        QTest::qWait(50);
        QVERIFY(host->sent.isEmpty());
        QCOMPARE(stream(1)->channels(), before.channels());
        QCOMPARE(stream(1)->multicastAddr(), before.multicastAddr());
        return;
    }
    QTRY_COMPARE(sentCommands(), QStringList { sent });
    QCOMPARE(stream(1)->channels(), QVector<quint8>({ 0, 2, 3 }));
    QCOMPARE(stream(1)->numChannels(), quint8(3));
}

void TestAes67Stream::configDialogCountRule()
{
    // Eight chosen: the rest are disabled; a byte without a box (16 and up) is skipped.
    stream(0)->onNumChannels(9);
    stream(0)->onChannel(QVector<quint8> { 0, 1, 2, 3, 4, 5, 6, 16, 200 });
    OxlenTxStreamConfigForm dialog(device, 0, window->page);
    QList<QCheckBox *> boxes = dialog.channelBoxes();
    QCOMPARE(dialog.checkedCount(), quint8(7));
    // The eighth choice reaches the limit. Checked boxes stay enabled so that one can be given up;
    // unchecking box 3 brings the count to 7 and opens the others again.
    boxes.at(7)->click();
    QCOMPARE(dialog.findChild<QLabel *>("counts_label")->text(), QStringLiteral("8 of 8"));
    QVERIFY(boxes.at(0)->isEnabled());
    QVERIFY(!boxes.at(8)->isEnabled());
    boxes.at(2)->click();
    QCOMPARE(dialog.findChild<QLabel *>("counts_label")->text(), QStringLiteral("7 of 8"));
    QVERIFY(boxes.at(8)->isEnabled());

    BoxAnswerer answerer;
    auto *name = dialog.findChild<QLineEdit *>("multicast_stream_name_lineEdit");
    name->setText("Two words");
    // setText() does not emit editingFinished, which normally follows Enter or loss of focus, so
    // the signal is raised by hand to start the name check.
    QMetaObject::invokeMethod(name, "editingFinished");
    QCOMPARE(answerer.titles(), QStringList { "Invalid entry" });
    QCOMPARE(answerer.texts(), QStringList { "Device names cannot contain spaces" });
    // A refused name is removed from the field, not left there for correction.
    QVERIFY(name->text().isEmpty());
}

// Creates the application object that widgets need. The generated moc code is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestAes67Stream)
#include "tst_common_aes67stream.moc"
