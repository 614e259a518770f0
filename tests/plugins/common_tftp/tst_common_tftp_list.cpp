/*
 * Exercises a device list model and the delegate that paints its progress column, without a host
 * application. Rows are added by name; the tests then change the record the list hands out for a
 * name and read the result back through model roles, painted pixels or the record itself. Where a
 * test has a _data slot, that slot fills a table and the test runs once per row of it. Each test
 * builds its own list, so no state passes from one to the next.
 */
#include <QtTest>

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionViewItem>
#include <QWidget>

#include "DevList.h"
#include "ProgressBarDelegate.h"
#include "UpdateDev.h"

class TestTftpList : public QObject
{
    Q_OBJECT

private slots:
    void rows();
    void headers_data();
    void headers();
    void paint_data();
    void paint();
    void blockCount_data();
    void blockCount();
};

void TestTftpList::rows()
{
    DevList list(nullptr);
    list.addDevice("Rondel-2");
    list.addDevice("Fensil-9");
    list.addDevice("Lark-1");
    // QPointer turns null when its object is destroyed, so it tells a deleted record from one that
    // was merely taken off the list.
    QPointer<UpdateDev> first = list.device("Lark-1");
    first->setProgress(40);
    list.addDevice("Lark-1"); // a listed name gets a fresh record, the old one is gone
    QVERIFY(first.isNull());
    QCOMPARE(list.device("Lark-1")->progress(), 0);
    QVERIFY(!list.device("Missing"));

    QCOMPARE(list.rowCount(), 3);
    QCOMPARE(list.columnCount(), 3);
    QStringList names;
    for (int r = 0; r < list.rowCount(); ++r)
        names << list.data(list.index(r, 0).siblingAtColumn(1), Qt::DisplayRole).toString();
    // Added as Rondel-2, Fensil-9, Lark-1, the rows come out sorted by name, and adding Lark-1
    // twice still leaves one row for it.
    QCOMPARE(names, QStringList({ "Fensil-9", "Lark-1", "Rondel-2" }));
    QCOMPARE(list.devices().at(1), list.device("Lark-1"));

    const QModelIndex icon = list.index(2, 0);
    const QIcon checked = qvariant_cast<QIcon>(list.data(icon, Qt::DecorationRole));
    QVERIFY(!checked.isNull());
    QVERIFY(!checked.pixmap(16, 16).isNull());
    QVERIFY(!list.data(icon, Qt::DisplayRole).isValid());
    // The progress column gives no text, as the delegate draws it, and the name column gives no
    // icon. Row 3 is one past the end and must answer with an invalid value.
    QVERIFY(!list.data(list.index(0, 0).siblingAtColumn(2), Qt::DisplayRole).isValid());
    QVERIFY(!list.data(list.index(0, 0).siblingAtColumn(1), Qt::DecorationRole).isValid());
    QVERIFY(!list.data(list.index(3, 0), Qt::DecorationRole).isValid());

    // A failed row's name is drawn in red.
    const QModelIndex name = list.index(0, 0).siblingAtColumn(1);
    QVERIFY(!list.data(name, Qt::ForegroundRole).isValid());
    list.device("Fensil-9")->setStatus(UpdateDev::Failed);
    QCOMPARE(qvariant_cast<QColor>(list.data(name, Qt::ForegroundRole)), QColor(Qt::red));
}

void TestTftpList::headers_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("icon") << 0 << int(Qt::Horizontal) << int(Qt::DisplayRole)
                          << QVariant(QString());
    QTest::newRow("name") << 1 << int(Qt::Horizontal) << int(Qt::DisplayRole)
                          << QVariant(QString("Device Name"));
    QTest::newRow("progress") << 2 << int(Qt::Horizontal) << int(Qt::DisplayRole)
                              << QVariant(QString("Progress"));
    QTest::newRow("past the end") << 3 << int(Qt::Horizontal) << int(Qt::DisplayRole)
                                  << QVariant();
    QTest::newRow("vertical") << 1 << int(Qt::Vertical) << int(Qt::DisplayRole) << QVariant();
    QTest::newRow("tool tip") << 1 << int(Qt::Horizontal) << int(Qt::ToolTipRole) << QVariant();
}

void TestTftpList::headers()
{
    QFETCH(int, section);
    QFETCH(int, orientation);
    QFETCH(int, role);
    QFETCH(QVariant, expected);
    DevList list(nullptr);
    const QVariant got = list.headerData(section, Qt::Orientation(orientation), role);
    // Validity is compared first because toString() gives an empty string both for the icon
    // column's valid empty title and for an invalid variant.
    QCOMPARE(got.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(got.toString(), expected.toString());
}

void TestTftpList::paint_data()
{
    QTest::addColumn<int>("progress");
    QTest::addColumn<int>("filledPercent"); // -1: the bar is empty
    QTest::newRow("37 %") << 37 << 37;
    QTest::newRow("full") << 100 << 100;
    QTest::newRow("0 %") << 0 << -1;
    QTest::newRow("no progress") << -1 << -1;
    // A value above the range must leave the bar empty, not full.
    QTest::newRow("past the range") << 140 << -1;
}

// The bar takes the dialog's style sheet: its chunk is pure green, so the filled width shows.
void TestTftpList::paint()
{
    QFETCH(int, progress);
    QFETCH(int, filledPercent);
    QWidget dialog;
    dialog.setStyleSheet("QProgressBar { background: white; border: none; color: black; text-align: center; }"
                         "QProgressBar::chunk { background: rgb(0, 255, 0); }");
    DevList list(&dialog);
    ProgressBarDelegate delegate(&dialog);
    list.addDevice("Fensil-9");
    list.device("Fensil-9")->setProgress(progress);

    // Starting from transparent pixels, the alpha value tells painted spots from untouched ones.
    QImage out(220, 40, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    QStyleOptionViewItem option;
    option.rect = QRect(10, 5, 200, 30);
    {
        // The inner block ends this painter before the pixels are read and before a second painter
        // opens on the same image.
        QPainter painter(&out);
        delegate.paint(&painter, option, list.index(0, 0).siblingAtColumn(2)); // no model yet
    }
    QCOMPARE(out.pixel(100, 20), qRgba(0, 0, 0, 0));
    delegate.setModel(&list);
    {
        QPainter painter(&out);
        delegate.paint(&painter, option, list.index(0, 0).siblingAtColumn(2));
    }
    // Green is counted along y = 8, near the top of the cell and clear of the centred text. The
    // cell is 200 pixels wide, so one percent is two pixels: 37 % should give 74, and 72 to 76
    // pass.
    int green = 0;
    for (int x = 0; x < out.width(); ++x)
        green += out.pixel(x, 8) == qRgb(0, 255, 0);
    QCOMPARE(QColor(out.pixel(100, 20)).alpha(), 255); // painted inside the cell only
    QCOMPARE(out.pixel(5, 20), qRgba(0, 0, 0, 0));
    if (filledPercent < 0)
        QCOMPARE(green, 0);
    else
        QVERIFY2(qAbs(green - 2 * filledPercent) <= 2, qPrintable(QString::number(green)));
}

void TestTftpList::blockCount_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("afterReset");
    QTest::newRow("200 blocks, block 50") << 200 << 50 << 25 << 0;
    QTest::newRow("200 blocks, all") << 200 << 200 << 100 << 0;
    // Percentages are cut to whole numbers: 2 * 100 / 3 is 66. The values after the reset match a
    // block of -1 in the same division: -100 / 200 gives 0 and -100 / 3 gives -33.
    QTest::newRow("3 blocks, block 2") << 3 << 2 << 66 << -33;
    // Without a total there is nothing to divide by, and progress is -1 before and after the
    // reset.
    QTest::newRow("no block count") << 0 << 5 << -1 << -1;
}

void TestTftpList::blockCount()
{
    QFETCH(int, total);
    QFETCH(int, block);
    QFETCH(int, percent);
    QFETCH(int, afterReset);
    DevList list(nullptr);
    list.addDevice("Lark-1");
    UpdateDev *dev = list.device("Lark-1");
    dev->setTotal(total);
    QCOMPARE(dev->total(), total);
    dev->setBlockProgress(block);
    QCOMPARE(dev->progress(), percent);
    // The reset goes through the list but is read from the pointer fetched earlier, so it must
    // change the existing record and not replace it.
    list.resetProgressValues();
    QCOMPARE(dev->progress(), afterReset);
}

QTEST_MAIN(TestTftpList)
#include "tst_common_tftp_list.moc"
