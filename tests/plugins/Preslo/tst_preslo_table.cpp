// The preset loader's device table and the preset file's header.
#include "FakeModel.h"
#include "PresloDevList.h"
#include "PresloHeader.h"

#include <QColor>
#include <QtTest>

namespace {

// Supplies the product name the table filters by. A test changes name directly; it starts empty,
// which rows() uses as the case of no product chosen yet.
struct Product : Preslo::ProductSource
{
    QString name;
    QString getProductName() const override { return name; }
    void handleRowClick(const QModelIndex &) override { }
};

// Reads column 2, the device name, from top to bottom, so a comparison checks the order of the
// rows as well as which devices are in them.
QStringList rowNames(const Preslo::DevList &table)
{
    QStringList names;
    for (int r = 0; r < table.rowCount(); ++r)
        names << table.data(table.index(r, 2), Qt::DisplayRole).toString();
    return names;
}

} // namespace

// Qt Test runs every private slot as a test, except that a slot ending in _data fills the table
// whose rows are fed one by one to the slot of the same name.
class TestPresloTable : public QObject
{
    Q_OBJECT
private slots:
    void takes_data();
    void takes();
    void rows();
    void cells();
    void header_data();
    void header();
};

void TestPresloTable::takes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("maker");
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("taken");
    const int dante = taDevice::DEV_TYPE_DANTE, aes = taDevice::DEV_TYPE_AES67, ctrl = taDevice::DEV_TYPE_CTRL;
    // The model name is "Other" here, so the device can be taken only because its factory lists
    // the product.
    QTest::newRow("Dante, factory serves the product") << dante << true << "VelmarT" << "Other" << true;
    QTest::newRow("absent") << dante << false << "VelmarT" << "Zefir" << false;
    QTest::newRow("no factory") << dante << true << "" << "Zefir" << false;
    // For the partner's Dante devices the factory's list is not enough: it holds the product in
    // this row and the next, and the device's own model name decides. The AES67 row after them
    // goes by the factory again.
    QTest::newRow("partner's Dante device by its model name") << dante << true << "Kalvoret" << "Zefir" << true;
    QTest::newRow("partner's Dante device of another model") << dante << true << "Kalvoret" << "Other" << false;
    QTest::newRow("partner's AES67 device by the factory") << aes << true << "Kalvoret" << "Other" << true;
    QTest::newRow("control device") << ctrl << true << "VelmarT" << "Zefir" << true;
    // The cast is needed because a test row must stream exactly the type declared for the column,
    // and an enum value is not an int to Qt Test.
    QTest::newRow("stream record") << int(taDevice::DEV_TYPE_AES67_STREAM) << true << "VelmarT" << "Zefir" << false;
}

void TestPresloTable::takes()
{
    QFETCH(int, type);
    QFETCH(bool, present);
    QFETCH(QString, maker);
    QFETCH(QString, model);
    QFETCH(bool, taken);
    FakeFactory factory;
    factory.maker = maker;
    factory.models = QStringList { QStringLiteral("Zefir"), QStringLiteral("Zefir-2") };
    taDevice d;
    d.setName(QStringLiteral("Dev"));
    d.setDevType(taDevice::e_dev_type(type));
    d.setPresent(present);
    d.setModel(model);
    // An empty maker stands for a device without a factory, which must be turned down even if its
    // model name matches.
    d.setPluginFactory(maker.isEmpty() ? nullptr : &factory);
    QCOMPARE(Preslo::DevList::takes(&d, QStringLiteral("Zefir")), taken);
}

// Of five records two rows remain: Brisk-1 belongs to another product, Zefir-C is not present, and
// the two Zefir-A records share a row. B is added before A, so the expected order also shows
// sorting by name.
void TestPresloTable::rows()
{
    FakeFactory zefir, other;
    other.models = QStringList { QStringLiteral("Brisk") };
    taDevices list;
    makeDevice(this, &list, "Zefir-B", taDevice::DEV_TYPE_DANTE, &zefir);
    makeDevice(this, &list, "Zefir-A", taDevice::DEV_TYPE_DANTE, &zefir);
    makeDevice(this, &list, "Brisk-1", taDevice::DEV_TYPE_DANTE, &other);
    taDevice *gone = makeDevice(this, &list, "Zefir-C", taDevice::DEV_TYPE_DANTE, &zefir);
    gone->setPresent(false);
    // The same name twice: the later record keeps the row.
    taDevice *twin = makeDevice(this, &list, "Zefir-A", taDevice::DEV_TYPE_AES67, &zefir);
    Product product;
    Preslo::DevList table(nullptr, &product);
    table.setDevices(&list);
    table.handleDevicesChanged();
    QCOMPARE(table.rowCount(), 0);
    // A new product name takes effect through handleDevicesChanged(), so the handler has to run
    // again after the change.
    product.name = QStringLiteral("Zefir");
    table.handleDevicesChanged();
    QCOMPARE(rowNames(table), (QStringList { "Zefir-A", "Zefir-B" }));
    QCOMPARE(table.rowDev(0)->device.data(), twin);
    // A record the host deletes leaves a row that reads as empty.
    delete twin;
    QVERIFY(!table.data(table.index(0, 2), Qt::DisplayRole).isValid());
    // The check mark belongs to the row and not to the device, so a click still sets it after the
    // device is gone.
    table.handleRowClick(table.index(0, 1));
    QVERIFY(table.rowDev(0)->checked);
}

// Rows are sorted by name, so row 0 is the locked Dante device and row 1 the locked AES67 one.
// Both are locked, yet only row 0 has a decoration in column 0.
void TestPresloTable::cells()
{
    FakeFactory zefir;
    taDevices list;
    taDevice *locked = makeDevice(this, &list, "Zefir-L", taDevice::DEV_TYPE_DANTE, &zefir);
    locked->setParamLock(true);
    taDevice *lockedAes = makeDevice(this, &list, "Zefir-M", taDevice::DEV_TYPE_AES67, &zefir);
    lockedAes->setParamLock(true);
    Product product;
    product.name = QStringLiteral("Zefir");
    Preslo::DevList table(nullptr, &product);
    table.setDevices(&list);
    table.handleDevicesChanged();
    QCOMPARE(table.columnCount(), 4);
    QVERIFY(table.data(table.index(0, 0), Qt::DecorationRole).isValid());
    QVERIFY(!table.data(table.index(1, 0), Qt::DecorationRole).isValid());
    // A locked row cannot be checked.
    table.handleRowClick(table.index(0, 2));
    QVERIFY(!table.rowDev(0)->checked);
    // rowDev() hands out the table's own record, so a status written here shows in the next data()
    // call. Row 0 keeps its initial status and therefore has no colour of its own.
    table.rowDev(1)->status = 3;
    QCOMPARE(table.data(table.index(1, 2), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    QVERIFY(!table.data(table.index(0, 2), Qt::ForegroundRole).isValid());
    QCOMPARE(table.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Device Name"));
    QCOMPARE(table.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Progress"));
    // An invalid value also converts to an empty string, so this holds for a blank title and for
    // none at all.
    QCOMPARE(table.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString());
    table.resetProgressValues();
    QCOMPARE(table.rowDev(1)->progress, -1);
}

void TestPresloTable::header_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("product");
    QTest::newRow("product in the info section")
        << QByteArray("<?xml version=\"1.0\"?><SNAPSHOT_FILE><SNAPSHOT_INFO><VERSION>2.0</VERSION>"
                      "<PRODUCT_NAME>Zefir</PRODUCT_NAME></SNAPSHOT_INFO><SNAPSHOT_DATA/></SNAPSHOT_FILE>")
        << "Zefir";
    QTest::newRow("not XML") << QByteArray("PRODUCT_NAME=Zefir") << "";
    QTest::newRow("no info section") << QByteArray("<A><PRODUCT_NAME>Zefir</PRODUCT_NAME></A>") << "";
    // The name counts only inside the info section; one read before that section opens is ignored.
    QTest::newRow("name before the info section")
        << QByteArray("<A><PRODUCT_NAME>Zefir</PRODUCT_NAME><SNAPSHOT_INFO/></A>") << "";
    QTest::newRow("empty name") << QByteArray("<A><SNAPSHOT_INFO><VERSION>2.0</VERSION><PRODUCT_NAME></PRODUCT_NAME></SNAPSHOT_INFO></A>")
                                << "";
    QTest::newRow("repeated: the last one")
        << QByteArray("<A><SNAPSHOT_INFO><PRODUCT_NAME>One</PRODUCT_NAME><PRODUCT_NAME>Two</PRODUCT_NAME>"
                      "</SNAPSHOT_INFO></A>")
        << "Two";
    // The XML breaks off inside the next tag, but a name already read is kept despite the parse
    // error.
    QTest::newRow("cut off after the name") << QByteArray("<A><SNAPSHOT_INFO><PRODUCT_NAME>Zefir</PRODUCT_NAME><VER")
                                            << "Zefir";
    QTest::newRow("empty file") << QByteArray() << "";
}

void TestPresloTable::header()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, product);
    // QString treats null and empty as equal here, so the rows expecting "" accept either.
    QCOMPARE(Preslo::readProductName(file), product);
}

QTEST_MAIN(TestPresloTable)
#include "tst_preslo_table.moc"
