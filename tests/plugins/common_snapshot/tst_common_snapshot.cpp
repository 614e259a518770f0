/*
 * Builds snapshot documents in memory and checks how they are written, read back, accepted or
 * refused, and how a load's outcome is reported. The helper that writes a document and the helper
 * that states a panel's requirements feed the header check, the data reader and the refusal box,
 * so the cases differ only in the bytes or header values they pass. The device header cases go the
 * longer way: a device in a list, or in none, is bound to a recording plug-in, whose header is
 * written and then checked through the same plug-in.
 */
#include <QtTest>

#include "AES67Device.h"
#include "AES67Devices.h"
#include "BoxAnswerer.h"
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "PluginSnapshot.h"
#include "LoadReport.h"
#include "RecordingPlugin.h"
#include "SnapshotFile.h"
#include "taDevices.h"

using namespace TavroSnapshot;

namespace {

// The three arguments are the header values the cases vary; the product id stays "7". The data
// part covers a plain value, an empty one and one with characters XML must escape, so that reading
// back can prove nothing is lost.
QByteArray file(const QString &version, const QString &name, const QString &mcu)
{
    QByteArray out;
    Writer w(&out, { version, QStringLiteral("7"), name, mcu });
    w.element(QStringLiteral("A"), QStringLiteral("1"));
    w.element(QStringLiteral("EMPTY"), QString());
    w.element(QStringLiteral("B"), QStringLiteral("x & <y>"));
    return out;
}

// The last member turns version text into a comparable value. It is the two-part reading, so the
// minimum "3.5" and a header's "V3.8" are compared by major and minor number.
Requirements marvo()
{
    return { QStringLiteral("2.0"), QStringLiteral("Marvo"), QStringLiteral("3.5"),
        [](const QString &t) { return taDevices::twoPartVersion(t); } };
}

} // namespace

class TestSnapshot : public QObject
{
    Q_OBJECT

private slots:
    void layout();
    // Qt Test calls the slot with the _data suffix first, then runs check() once for each row,
    // where QFETCH picks up the columns by name.
    void check_data();
    void check();
    void readBack();
    void refusalBox_data();
    void refusalBox();
    void versionLayouts_data();
    void versionLayouts();
    void deviceHeader_data();
    void deviceHeader();
    void loadReport();
};

void TestSnapshot::layout()
{
    const QByteArray out = file("2.0", "Marvo", "V3.8");
    QVERIFY(out.startsWith("<?xml"));
    QXmlStreamReader xml(out);
    QStringList order;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            // Values are carried as element text, so an attribute on a start tag would be a change
            // of format.
            QVERIFY(xml.attributes().isEmpty());
            order << xml.name().toString();
        }
    }
    // atEnd() also turns true on a parse error, so without this check a document that breaks off
    // late could pass for a whole one.
    QVERIFY(!xml.hasError());
    QCOMPARE(order,
        QStringList({ "SNAPSHOT_FILE", "SNAPSHOT_INFO", "FILE_VER", "PRODUCT_ID", "PRODUCT_NAME",
            "PRODUCT_MCU_VER", "SNAPSHOT_DATA", "A", "EMPTY", "B" }));
}

void TestSnapshot::check_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("same version") << file("2.0", "Marvo", "V3.8") << true;
    // The file version is a minimum, not an exact match: 2.5 passes against the required 2.0,
    // while 1.0 in the next row does not.
    QTest::newRow("newer version") << file("2.5", "Marvo", "V3.8") << true;
    QTest::newRow("other panels' version") << file("1.0", "Marvo", "V3.8") << false;
    QTest::newRow("version no number") << file("two", "Marvo", "V3.8") << false;
    QTest::newRow("empty version") << file("", "Marvo", "V3.8") << false;
    QTest::newRow("name case") << file("2.0", "marvo", "V3.8") << false;
    QTest::newRow("mcu at minimum") << file("2.0", "Marvo", "V3.5") << true;
    QTest::newRow("mcu below") << file("2.0", "Marvo", "V3.4") << false;
    // Guards against comparing versions as text, where "10.0" would sort below "3.5" and new
    // firmware would be refused.
    QTest::newRow("mcu two digits") << file("2.0", "Marvo", "V10.0") << true;
    QTest::newRow("mcu empty") << file("2.0", "Marvo", "") << false;
    QTest::newRow("no info") << QByteArray("<?xml version=\"1.0\"?><SNAPSHOT_FILE><SNAPSHOT_DATA/>"
                                           "</SNAPSHOT_FILE>")
                             << false;
    // Both versions given here meet the requirements, so the absent name has to cause the refusal
    // rather than be skipped.
    QTest::newRow("missing name") << QByteArray("<SNAPSHOT_FILE><SNAPSHOT_INFO><FILE_VER>2.0</FILE_VER>"
                                                "<PRODUCT_MCU_VER>V3.8</PRODUCT_MCU_VER>"
                                                "</SNAPSHOT_INFO></SNAPSHOT_FILE>")
                                  << false;
    QTest::newRow("broken document") << file("2.0", "Marvo", "V3.8").left(300) + "<<" << false;
    // The length is given because the data starts with a zero byte; without it the array would end
    // there and the case would test an empty file.
    QTest::newRow("not xml") << QByteArray("\x00\x01garbage", 9) << false;
}

void TestSnapshot::check()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    QCOMPARE(checkInfo(bytes, marvo()), accepted);
}

void TestSnapshot::readBack()
{
    bool found = false;
    bool complete = false;
    const QByteArray whole = file("2.0", "Marvo", "V3.8");
    const QVector<Element> data = readData(whole, &found, &complete);
    QVERIFY(found);
    QVERIFY(complete);
    QCOMPARE(data.size(), 5); // A, EMPTY, B, then the end tags of SNAPSHOT_DATA and SNAPSHOT_FILE
    QCOMPARE(data[0], Element("A", "1"));
    QCOMPARE(data[1], Element("EMPTY", ""));
    QCOMPARE(data[2], Element("B", "x & <y>"));
    QCOMPARE(data[3].first, QStringLiteral("SNAPSHOT_DATA"));

    // Well formed but without a data part. Both flags are still true from the call above, so this
    // also shows that readData() resets them.
    readData("<SNAPSHOT_FILE><SNAPSHOT_INFO/></SNAPSHOT_FILE>", &found, &complete);
    QVERIFY(!found);
    QVERIFY(!complete);

    // A document that breaks off after the data starts still gives what came before the break.
    const QVector<Element> cut = readData(whole.left(whole.indexOf("</B>")), &found, &complete);
    QVERIFY(found);
    QVERIFY(!complete);
    // The cut falls before B's end tag, so B is not reported although its text was there; only A
    // and EMPTY, which were closed, come back.
    QCOMPARE(cut.size(), 2);
    // The data is whole here and only the tail is bad: the complete flag speaks for the document
    // to its last byte, not just for the data part.
    readData(whole + "<<", &found, &complete);
    QVERIFY(found);
    QVERIFY(!complete);
}

// A refused file is named for what is wrong with it: a damaged document as damaged, wherever it
// breaks off, a sound one of another model or version as the version warning.
void TestSnapshot::refusalBox_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title");
    const QByteArray good = file("2.0", "Marvo", "V3.8");
    const int dataAt = good.indexOf("<SNAPSHOT_DATA>");
    const QString corrupt = QString::fromLatin1(corruptFileTitle);
    const QString version = QString::fromLatin1(versionWarningTitle);
    // "<SNAPSHOT_DATA>" is 15 characters long, so this cut lies 5 characters past it. The header
    // before it is whole and would suit marvo(), yet the file must be called damaged.
    QTest::newRow("cut after the header") << good.left(dataAt + 20) << corrupt;
    QTest::newRow("cut right after SNAPSHOT_INFO") << good.left(dataAt) << corrupt;
    QTest::newRow("cut inside the header") << good.left(good.indexOf("<PRODUCT_NAME>") + 5) << corrupt;
    QTest::newRow("junk at the end") << good + "<<" << corrupt;
    QTest::newRow("empty file") << QByteArray() << corrupt;
    QTest::newRow("not xml") << QByteArray("\x00\x01garbage", 9) << corrupt;
    QTest::newRow("other model") << file("2.0", "Kerro", "V3.8") << version;
    QTest::newRow("older file") << file("1.0", "Marvo", "V3.8") << version;
    QTest::newRow("older firmware") << file("2.0", "Marvo", "V3.4") << version;
}

void TestSnapshot::refusalBox()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, title);
    // Every case is refused by the header check itself.
    QVERIFY(!checkInfo(bytes, marvo()));
    // Must exist before showRefusal() opens its box, so that the box is answered and its title and
    // text are recorded.
    BoxAnswerer boxes;
    showRefusal(bytes);
    QCOMPARE(boxes.titles(), QStringList { title });
    QCOMPARE(boxes.texts(),
        QStringList { QString::fromLatin1(
            title == QLatin1String(corruptFileTitle) ? corruptFileText : versionWarningText) });
}

// The two packings a header's MCU text comes from: major and minor in bits 31-24 and 23-16 of
// a three-part version, or in the two halves of a two-part one.
void TestSnapshot::versionLayouts_data()
{
    QTest::addColumn<quint32>("packed");
    QTest::addColumn<QString>("threePart");
    QTest::addColumn<QString>("twoPart");
    // Read as two halves, the upper one is 1 * 256 + 2 = 258 and the lower one 3, hence "V258.3".
    // The three-part reading leaves out the last part and gives "V1.2".
    QTest::newRow("1.2.3") << ((1u << 24) | (2u << 16) | 3) << "V1.2" << "V258.3";
    QTest::newRow("widest parts") << ((255u << 24) | (255u << 16) | 0xFFFF) << "V255.255" << "V65535.65535";
    // The same bits read as three parts have 0 in the top byte and 3 in the next, hence "V0.3":
    // the wrong reading gives a plausible but different version.
    QTest::newRow("two-part 3.7") << ((3u << 16) | 7) << "V0.3" << "V3.7";
    QTest::newRow("zero") << 0u << "V0.0" << "V0.0";
}

void TestSnapshot::versionLayouts()
{
    QFETCH(quint32, packed);
    QTEST(threePartMajorMinorText(packed), "threePart");
    QTEST(taDevices::twoPartText(packed), "twoPart");
}

// The header a panel writes from its bound device carries the device list's own version text,
// and the panel's check takes the file back with the same list's reading.
void TestSnapshot::deviceHeader_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<quint32>("mcu");
    QTest::addColumn<QString>("minMcu");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("Dante list") << "dante" << ((1u << 16) | 2) << "1.2" << "V1.2" << true;
    QTest::newRow("Dante list, older firmware") << "dante" << ((1u << 16) | 2) << "1.3" << "V1.2" << false;
    // The minimum here and in the next row differs only in the third part, so the check must keep
    // all three parts for this list; major and minor alone could not tell 1.2.3 from 1.2.4.
    QTest::newRow("AES67 list") << "aes67" << ((1u << 24) | (2u << 16) | 3) << "1.2.3" << "V1.2.3" << true;
    QTest::newRow("AES67 list, older firmware")
        << "aes67" << ((1u << 24) | (2u << 16) | 3) << "1.2.4" << "V1.2.3" << false;
    // A device in no list falls back to the two-part reading: 3 in the upper half and 7 in the
    // lower give "V3.7".
    QTest::newRow("no list") << "none" << ((3u << 16) | 7) << "3.7" << "V3.7" << true;
}

void TestSnapshot::deviceHeader()
{
    QFETCH(QString, list);
    QFETCH(quint32, mcu);
    QFETCH(QString, minMcu);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    DanteDevices dante;
    AES67Devices aes67;
    DanteDevice unlisted;
    taDevice *dev = &unlisted;
    if (list == "dante") {
        dev = new DanteDevice;
        dante.addDevice(static_cast<DanteDevice *>(dev));
    } else if (list == "aes67") {
        dev = new AES67Device;
        aes67.addDeviceByName(dev, taDevice::DEV_TYPE_AES67);
    }
    // Makes sure the set-up gave the device its list, since the version text expected below
    // depends on it.
    QCOMPARE(dev->deviceList() != nullptr, list != "none");
    dev->setModel(QStringLiteral("Marvo"));
    dev->setMcuVersion(mcu);
    RecordingFactory factory;
    factory.id = QStringLiteral("7");
    factory.minMcu = minMcu;
    // Declared after the factory, the lists and the unlisted device, so it is destroyed before
    // them while it still points to the factory and the device.
    RecordingPlugin plugin;
    plugin.setFactory(&factory);
    plugin.setDevice(dev);

    const Info info = deviceInfo(&plugin, QStringLiteral("2.0"));
    QCOMPARE(info.fileVersion, QStringLiteral("2.0"));
    QCOMPARE(info.productId, QStringLiteral("7"));
    QCOMPARE(info.productName, QStringLiteral("Marvo"));
    QCOMPARE(info.mcuVersion, text);
    QByteArray out;
    writeHeaderOnly(&plugin, out, QStringLiteral("2.0"));
    QVERIFY(out.contains("<PRODUCT_MCU_VER>" + text.toUtf8() + "</PRODUCT_MCU_VER>"));
    QCOMPARE(checkDeviceInfo(&plugin, out, QStringLiteral("2.0")), accepted);
    // A newer file format than the file's own is not taken.
    QVERIFY(!checkDeviceInfo(&plugin, out, QStringLiteral("2.1")));
}

// One report per load, with the refusal's reason for a caller that shows it; a plug-in closed
// while the load ran (its refusal box has an event loop) hears nothing and nothing breaks.
void TestSnapshot::loadReport()
{
    // On the heap because the test deletes it while the report still refers to it.
    auto *plugin = new RecordingPlugin;
    QList<bool> outcomes;
    connect(plugin, &TavroPlugin::presetLoadFinished, this, [&](bool ok) { outcomes << ok; });
    const TavroSnapshot::LoadReport report(plugin);
    report.refused(QStringLiteral("No menu in this file."));
    QCOMPARE(outcomes, QList<bool> { false });
    QCOMPARE(TavroSnapshot::refusalOf(plugin), QStringLiteral("No menu in this file."));
    // The next load's outcome stands alone.
    TavroSnapshot::LoadReport(plugin).finished(true);
    // The inner parentheses are needed: braces do not keep the preprocessor from splitting macro
    // arguments at the comma.
    QCOMPARE(outcomes, (QList<bool> { false, true }));
    QCOMPARE(TavroSnapshot::refusalOf(plugin), QString());
    // A failure reported without a reason counts as an outcome but leaves the reason empty.
    TavroSnapshot::LoadReport(plugin).finished(false);
    QCOMPARE(TavroSnapshot::refusalOf(plugin), QString());
    delete plugin;
    report.finished(true);
    report.refused(QStringLiteral("gone"));
    // The three outcomes are false, true and false from before the deletion; the two later reports
    // add none.
    QCOMPARE(outcomes.size(), 3);
    QCOMPARE(TavroSnapshot::refusalOf(nullptr), QString());
}

QTEST_MAIN(TestSnapshot)
#include "tst_common_snapshot.moc"
