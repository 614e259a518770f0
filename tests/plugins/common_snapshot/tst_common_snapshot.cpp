#include <QtTest>

#include "BoxAnswerer.h"
#include "SnapshotFile.h"
#include "taDevices.h"

using namespace TavroSnapshot;

namespace {

QByteArray file(const QString &version, const QString &name, const QString &mcu)
{
    QByteArray out;
    Writer w(&out, { version, QStringLiteral("7"), name, mcu });
    w.element(QStringLiteral("A"), QStringLiteral("1"));
    w.element(QStringLiteral("EMPTY"), QString());
    w.element(QStringLiteral("B"), QStringLiteral("x & <y>"));
    return out;
}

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
    void check_data();
    void check();
    void readBack();
    void refusalBox_data();
    void refusalBox();
};

void TestSnapshot::layout()
{
    const QByteArray out = file("2.0", "Marvo", "V3.8");
    QVERIFY(out.startsWith("<?xml"));
    QXmlStreamReader xml(out);
    QStringList order;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            QVERIFY(xml.attributes().isEmpty());
            order << xml.name().toString();
        }
    }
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
    QTest::newRow("newer version") << file("2.5", "Marvo", "V3.8") << true;
    QTest::newRow("other panels' version") << file("1.0", "Marvo", "V3.8") << false;
    QTest::newRow("version no number") << file("two", "Marvo", "V3.8") << false;
    QTest::newRow("empty version") << file("", "Marvo", "V3.8") << false;
    QTest::newRow("name case") << file("2.0", "marvo", "V3.8") << false;
    QTest::newRow("mcu at minimum") << file("2.0", "Marvo", "V3.5") << true;
    QTest::newRow("mcu below") << file("2.0", "Marvo", "V3.4") << false;
    QTest::newRow("mcu two digits") << file("2.0", "Marvo", "V10.0") << true;
    QTest::newRow("mcu empty") << file("2.0", "Marvo", "") << false;
    QTest::newRow("no info") << QByteArray("<?xml version=\"1.0\"?><SNAPSHOT_FILE><SNAPSHOT_DATA/>"
                                           "</SNAPSHOT_FILE>")
                             << false;
    QTest::newRow("missing name") << QByteArray("<SNAPSHOT_FILE><SNAPSHOT_INFO><FILE_VER>2.0</FILE_VER>"
                                                "<PRODUCT_MCU_VER>V3.8</PRODUCT_MCU_VER>"
                                                "</SNAPSHOT_INFO></SNAPSHOT_FILE>")
                                  << false;
    QTest::newRow("broken document") << file("2.0", "Marvo", "V3.8").left(300) + "<<" << false;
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
    const QVector<Element> data = readData(file("2.0", "Marvo", "V3.8"), &found);
    QVERIFY(found);
    QCOMPARE(data.size(), 5); // A, EMPTY, B, then the end tags of SNAPSHOT_DATA and SNAPSHOT_FILE
    QCOMPARE(data[0], Element("A", "1"));
    QCOMPARE(data[1], Element("EMPTY", ""));
    QCOMPARE(data[2], Element("B", "x & <y>"));
    QCOMPARE(data[3].first, QStringLiteral("SNAPSHOT_DATA"));

    readData("<SNAPSHOT_FILE><SNAPSHOT_INFO/></SNAPSHOT_FILE>", &found);
    QVERIFY(!found);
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
    BoxAnswerer boxes;
    showRefusal(bytes);
    QCOMPARE(boxes.titles(), QStringList { title });
    QCOMPARE(boxes.texts(),
        QStringList { QString::fromLatin1(
            title == QLatin1String(corruptFileTitle) ? corruptFileText : versionWarningText) });
}

QTEST_MAIN(TestSnapshot)
#include "tst_common_snapshot.moc"
