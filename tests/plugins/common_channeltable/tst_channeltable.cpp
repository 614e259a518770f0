/*
 * Drops XML drag data on a channel table and compares the rows it fills, the refusal it reports
 * and the value it returns. A small host object answers the table's questions about devices and
 * records refusal texts in place of a real main window. Each table row of test data gets a new
 * 128-row table from init, while the host lives on and is only reset. The last test uses the same
 * table and host to check the delegate that edits and paints the third column.
 */
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QtTest>

#include "ChannelConfigTableWidget.h"
#include "DisplayTextDelegate.h"

namespace {

// Stands in for the main window: the table and the delegate ask it for devices, the own device
// name and stereo pairing, and it collects refusal texts so a test can compare them.
struct Host : ChannelTableHost
{
    // Stage has four channels to spread over rows, Self is the own device and so a loopback, and
    // Mute is known but has no channels, which is a different case from an unknown name.
    QMap<QString, QStringList> devices { { QStringLiteral("Stage"),
                                             { QStringLiteral("A"), QStringLiteral("B"),
                                                 QStringLiteral("C"), QStringLiteral("D") } },
        { QStringLiteral("Self"), { QStringLiteral("Out") } },
        { QStringLiteral("Mute"), {} } };
    bool stereo = false;
    QStringList refusals;

    // An unknown name returns false and leaves the list untouched; Mute returns true with an empty
    // list. The drop rows for "unknown device" and "no tx channels" depend on this difference.
    bool findDanteDevice(const QString &name, QStringList *tx) const override
    {
        if (!devices.contains(name))
            return false;
        *tx = devices.value(name);
        return true;
    }
    QString ownDeviceName() const override { return QStringLiteral("Self"); }
    bool stereoPairing() const override { return stereo; }
    void showDropRefusal(const QString &text) override { refusals << text; }
};

// The caller owns the result. The elements go into the body unescaped, so a test can also pass
// broken XML, and wrapped = false leaves out the MIME_DATA root.
QMimeData *drag(const QString &elements, bool wrapped = true)
{
    auto *m = new QMimeData;
    const QString body = wrapped ? QStringLiteral("<MIME_DATA>%1</MIME_DATA>").arg(elements) : elements;
    m->setData(QStringLiteral("application/xml"), body.toUtf8());
    return m;
}

QString dev(const QString &n) { return QStringLiteral("<DANTE_DEVICE>%1</DANTE_DEVICE>").arg(n); }
QString tx(const QString &n) { return QStringLiteral("<DANTE_TX_CHANNEL>%1</DANTE_TX_CHANNEL>").arg(n); }
QString rx(const QString &n) { return QStringLiteral("<DANTE_RX_CHANNEL>%1</DANTE_RX_CHANNEL>").arg(n); }

} // namespace

class ChannelTableTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recognises_data();
    void recognises();
    void drop_data();
    void drop();
    void delegate();

private:
    Host host;
    ChannelConfigTableWidget *table = nullptr;
    // "row:device|tx|display|checked" for each filled row.
    QStringList filledRows() const;
};

void ChannelTableTest::init()
{
    // The host outlives the single test rows, so refusals and the stereo flag left by one run must
    // be cleared before the next.
    host.refusals.clear();
    host.stereo = false;
    table = new ChannelConfigTableWidget;
    table->setMainWindow(&host);
    table->setRowCount(128);
    table->setColumnCount(3);
    // item() returns null for a cell that was never set, and filledRows reads all three columns of
    // a row, so every cell gets an item.
    for (int r = 0; r < 128; ++r) {
        auto *i0 = new QTableWidgetItem;
        i0->setCheckState(Qt::Unchecked);
        table->setItem(r, 0, i0);
        table->setItem(r, 1, new QTableWidgetItem);
        table->setItem(r, 2, new QTableWidgetItem);
    }
}

void ChannelTableTest::cleanup()
{
    delete table;
}

QStringList ChannelTableTest::filledRows() const
{
    QStringList out;
    for (int r = 0; r < 128; ++r) {
        // A row counts as empty only when it has no device text and no check mark, so a stray
        // check mark on an untouched row would show up in the result.
        if (table->item(r, 0)->text().isEmpty() && table->item(r, 0)->checkState() == Qt::Unchecked)
            continue;
        // The last arg call fills its four places in one pass, so a percent sign in a channel name
        // is not taken for a place marker.
        out << QStringLiteral("%1:%2|%3|%4|%5").arg(r).arg(table->item(r, 0)->text(),
            table->item(r, 1)->text(), table->item(r, 2)->text(),
            table->item(r, 0)->checkState() == Qt::Checked ? QStringLiteral("on") : QStringLiteral("off"));
    }
    return out;
}

void ChannelTableTest::recognises_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("wrapped");
    QTest::addColumn<bool>("dante");
    QTest::newRow("tx channel") << tx(QStringLiteral("Stage@A")) << true << true;
    QTest::newRow("unknown dante name") << QStringLiteral("<DANTE_X>y</DANTE_X>") << true << true;
    QTest::newRow("no MIME_DATA") << tx(QStringLiteral("Stage@A")) << false << false;
    QTest::newRow("other element") << QStringLiteral("<FILE>a</FILE>") << true << false;
    QTest::newRow("not xml") << QStringLiteral("<<<") << false << false;
}

void ChannelTableTest::recognises()
{
    QFETCH(QString, xml);
    QFETCH(bool, wrapped);
    QFETCH(bool, dante);
    QScopedPointer<QMimeData> m(drag(xml, wrapped));
    QCOMPARE(ChannelConfigTableWidget::hasDanteMimeData(m.data()), dante);
    // The same markup sent as plain text must not count: the data has to come as application/xml.
    QMimeData plain;
    plain.setText(QStringLiteral("<MIME_DATA><DANTE_DEVICE>x</DANTE_DEVICE></MIME_DATA>"));
    QVERIFY(!ChannelConfigTableWidget::hasDanteMimeData(&plain));
}

void ChannelTableTest::drop_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QStringList>("rows");
    const QString rxMsg = ChannelConfigTableWidget::rxRefusal;
    const QString one = ChannelConfigTableWidget::oneSelectionRefusal;
    const QString loop = ChannelConfigTableWidget::loopbackRefusal;
    // Remote is not among the host's devices, so a single channel needs no lookup. The text is
    // split at the @ and the channel name also becomes the display text.
    QTest::newRow("tx on row 10") << tx(QStringLiteral("Remote@Vox")) << 10 << true << QString()
                                  << QStringList { "10:Remote|Vox|Vox|on" };
    QTest::newRow("device on row 0") << dev(QStringLiteral("Stage")) << 0 << true << QString()
        << QStringList { "0:Stage|A|A|on", "1:Stage|B|B|on", "2:Stage|C|C|on", "3:Stage|D|D|on" };
    // Only rows 126 and 127 are left for four channels: A and B are placed, C and D fall off the
    // end, and the drop still counts as accepted.
    QTest::newRow("device on row 126") << dev(QStringLiteral("Stage")) << 126 << true << QString()
                                       << QStringList { "126:Stage|A|A|on", "127:Stage|B|B|on" };
    QTest::newRow("unknown device") << dev(QStringLiteral("Gone")) << 0 << true << QString() << QStringList {};
    QTest::newRow("own device") << dev(QStringLiteral("Self")) << 0 << false << loop << QStringList {};
    QTest::newRow("own tx") << tx(QStringLiteral("Self@Out")) << 0 << false << loop << QStringList {};
    QTest::newRow("rx") << rx(QStringLiteral("Stage@In")) << 0 << false << rxMsg << QStringList {};
    // More than one element gives the one-selection text, even where a receive channel alone would
    // give the receive refusal.
    QTest::newRow("rx and tx") << rx(QStringLiteral("Stage@In")) + tx(QStringLiteral("Stage@A")) << 0
                               << false << one << QStringList {};
    QTest::newRow("two tx") << tx(QStringLiteral("Stage@A")) + tx(QStringLiteral("Stage@B")) << 0
                            << false << one << QStringList {};
    QTest::newRow("two devices") << dev(QStringLiteral("Stage")) + dev(QStringLiteral("Mute")) << 0
                                 << false << one << QStringList {};
    QTest::newRow("device and tx") << dev(QStringLiteral("Stage")) + tx(QStringLiteral("Stage@A")) << 0
                                   << false << one << QStringList {};
    QTest::newRow("no tx channels") << dev(QStringLiteral("Mute")) << 0 << false << rxMsg << QStringList {};
    // A row outside the table and a channel without @ are turned down without any message.
    QTest::newRow("row -1") << tx(QStringLiteral("Remote@Vox")) << -1 << false << QString() << QStringList {};
    QTest::newRow("tx without @") << tx(QStringLiteral("Remote")) << 3 << false << QString() << QStringList {};
    QTest::newRow("long name stays whole")
        << tx(QStringLiteral("R@A-channel-name-of-thirty-chars")) << 5 << true << QString()
        << QStringList { "5:R|A-channel-name-of-thirty-chars|A-channel-name-of-thirty-chars|on" };
}

void ChannelTableTest::drop()
{
    QFETCH(QString, xml);
    QFETCH(int, row);
    QFETCH(bool, accepted);
    QFETCH(QString, refusal);
    QFETCH(QStringList, rows);
    QScopedPointer<QMimeData> m(drag(xml));
    QCOMPARE(table->processDrop(row, 0, m.data(), Qt::CopyAction), accepted);
    // Comparing the whole list also proves that a refusal is reported exactly once.
    QCOMPARE(host.refusals, refusal.isEmpty() ? QStringList() : QStringList { refusal });
    QCOMPARE(filledRows(), rows);
}

void ChannelTableTest::delegate()
{
    DisplayTextDelegate d(nullptr, &host);
    table->setItemDelegateForColumn(2, &d);
    QWidget parent;
    // Rows 0 and 1 form a stereo pair; row 1 is the right side, which cannot be edited while
    // pairing is on.
    const QModelIndex even = table->model()->index(0, 2), odd = table->model()->index(1, 2);
    QScopedPointer<QWidget> e(d.createEditor(&parent, QStyleOptionViewItem(), odd));
    auto *edit = qobject_cast<QLineEdit *>(e.data());
    QVERIFY(edit);
    // The limit holds for typing only: a dropped name of 30 characters stays whole, as the last
    // drop row shows.
    QCOMPARE(edit->maxLength(), 26);
    host.stereo = true;
    QVERIFY(!d.createEditor(&parent, QStyleOptionViewItem(), odd));
    QScopedPointer<QWidget> e0(d.createEditor(&parent, QStyleOptionViewItem(), even));
    QVERIFY(e0);
    // The right row paints black with its notice, not its text.
    table->item(1, 2)->setText(QStringLiteral("hidden"));
    // The image starts white and the pixel read later lies in the far corner, so black there must
    // come from the painted background.
    QImage img(200, 30, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QStyleOptionViewItem opt;
    opt.rect = img.rect();
    d.paint(&p, opt, odd);
    p.end();
    QCOMPARE(img.pixelColor(199, 29), QColor(Qt::black));
    // The table does not own the delegate, which lives on the stack, so it is taken off the column
    // before it goes.
    table->setItemDelegateForColumn(2, nullptr);
}

QTEST_MAIN(ChannelTableTest)
#include "tst_channeltable.moc"
