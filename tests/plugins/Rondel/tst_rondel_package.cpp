/*
 * Checks how a firmware package is read: finding a member in a tar archive, judging the manifest,
 * and turning a version text into a comparable number. The archives come from the installed tar
 * program, run on a folder that initTestCase fills, and some are then cut short or given a changed
 * size field. The map files holds the content written to that folder and serves as the expected
 * result, so initTestCase has to run before the tables are built. For the manifest, a fake host
 * hands the parser a package and collects its log lines, which are compared together with the
 * parser's verdict and the message boxes shown.
 */
#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "BoxAnswerer.h"
#include "RdkFile.h"
#include "RondelHost.h"
#include "rdk_JsonParser.h"

namespace {

// The pattern repeats after 251 bytes, which does not divide 512, so data read from the wrong
// block differs: with seed 'd' (100), byte 0 is 100 and byte 512 is 110.
QByteArray bytes(int size, char seed)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = char(seed + i % 251);
    return out;
}

// The window as the manifest reader sees it: a package and a log.
class FakeHost : public QObject, public RondelHost
{
public:
    // Hands out a borrowed pointer: the test owns the package and must set file before it builds
    // the parser.
    RdkFile *package() const override { return file; }
    bool isForceChecked() const override { return false; }
    bool isOverrideChecked() const override { return false; }
    // Lines are kept in the order they arrive, since the manifest cases compare that order too.
    void logLine(const QString &line) override { log << line; }
    RdkFile *file = nullptr;
    QStringList log;
};

} // namespace

class TestRondelPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void walk_data();
    void walk();
    void unreadable();
    void manifest_data();
    void manifest();
    void versionNumbers_data();
    void versionNumbers();

private:
    // A package GNU tar writes from the files of a folder, in the order given.
    QByteArray tar(const QString &format, const QStringList &args);
    // The header argument counts 512-byte blocks from the start of the archive, not members.
    QByteArray withSize(QByteArray package, int header, const QByteArray &field);

    // Deletes the folder and its contents when the test object goes away.
    QTemporaryDir dir;
    QMap<QString, QByteArray> files;
};

void TestRondelPackage::initTestCase()
{
    // A skip in initTestCase skips the whole run, so the cases below can rely on the program being
    // there.
    if (QStandardPaths::findExecutable("tar").isEmpty())
        QSKIP("GNU tar is not installed");
    files["update.json"] = R"({"Header":{}})";
    files["dnt.bin"] = bytes(1024, 'd'); // an exact multiple of the block
    files["mcu.bin"] = bytes(700, 'm');
    // A member with no data takes up a header block and nothing more.
    files["empty.bin"] = QByteArray();
    QDir(dir.path()).mkpath("a");
    QDir(dir.path()).mkpath("b");
    // Becomes a directory entry in the archive, which the walk has to step over.
    QDir(dir.path()).mkpath("a/sub");
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile f(dir.filePath("a/" + it.key()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(it.value());
    }
    // Same name as a/mcu.bin but other content, to tell which of two equally named members is
    // returned. It stays out of the files map.
    QFile other(dir.filePath("b/mcu.bin"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("a second mcu.bin");
    other.close();
    // 114 characters, more than the 100 bytes a tar header has for a name.
    const QString longName = QString(110, 'n') + ".bin";
    QFile longFile(dir.filePath("a/" + longName));
    QVERIFY(longFile.open(QIODevice::WriteOnly));
    longFile.write("long");
    files[longName] = "long";
}

QByteArray TestRondelPackage::tar(const QString &format, const QStringList &args)
{
    QProcess p;
    // Run from inside the folder so that the members are stored under their bare names, without a
    // path in front.
    p.setWorkingDirectory(dir.filePath("a"));
    // The archive goes to standard output and is never written to disk. If the program cannot be
    // started the result is empty, which walk_data checks for.
    p.start("tar", QStringList { "--format=" + format, "-cf", "-" } + args);
    p.waitForFinished(20000);
    return p.readAllStandardOutput();
}

QByteArray TestRondelPackage::withSize(QByteArray package, int header, const QByteArray &field)
{
    // Padded or cut to exactly 12 bytes, the width of the size field at offset 124, so the blocks
    // behind it do not move. The header checksum is left as it was; rows that expect a result with
    // a changed size therefore need a reader that does not insist on it.
    QByteArray f = field.leftJustified(12, '\0', true);
    package.replace(header * 512 + 124, 12, f);
    return package;
}

void TestRondelPackage::walk_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("expected");

    const QStringList members { "update.json", "dnt.bin", "sub", "empty.bin", "mcu.bin" };
    // The same members in three header styles, which must give the same results.
    for (const QString &format : QStringList { "ustar", "gnu", "v7" }) {
        const QByteArray pkg = tar(format, members);
        QVERIFY(!pkg.isEmpty());
        const QByteArray tag = format.toLatin1() + ": ";
        QTest::newRow(tag + "first member") << pkg << "update.json" << files["update.json"];
        QTest::newRow(tag + "after a 1024-byte member") << pkg << "mcu.bin" << files["mcu.bin"];
        QTest::newRow(tag + "exact multiple") << pkg << "dnt.bin" << files["dnt.bin"];
        // Names are compared exactly: another case, or a leading ./ as in a row below, finds
        // nothing.
        QTest::newRow(tag + "other case") << pkg << "MCU.bin" << QByteArray();
        QTest::newRow(tag + "absent") << pkg << "xmos.bin" << QByteArray();
        // Looks the same to the caller as an absent member: both give an empty array.
        QTest::newRow(tag + "empty member") << pkg << "empty.bin" << QByteArray();
        QTest::newRow(tag + "with ./") << pkg << "./mcu.bin" << QByteArray();
    }
    const QByteArray plain = tar("ustar", members);
    // Headers: 0 update.json, 2 dnt.bin (two data blocks), 5 sub/, 6 empty.bin, 7 mcu.bin.
    QTest::newRow("cut in the last member's data")
        << plain.left(8 * 512 + 300) << "mcu.bin" << files["mcu.bin"].left(300);
    // The 100 bytes left of the header hold the name but not the size at offset 124, so the member
    // cannot be used.
    QTest::newRow("cut in a header") << plain.left(7 * 512 + 100) << "mcu.bin" << QByteArray();
    // Block 10 is where the end blocks begin: mcu.bin has its header in block 7 and its 700 bytes,
    // padded to 1024, in blocks 8 and 9. The walk must end at the end of the data by itself.
    QTest::newRow("no end blocks, absent name") << plain.left(10 * 512) << "xmos.bin" << QByteArray();
    QTest::newRow("no end blocks, last member") << plain.left(10 * 512) << "mcu.bin"
                                                << files["mcu.bin"];
    // Damages dnt.bin, which lies before the wanted member. Without a usable size the next header
    // cannot be located, so the walk gives up instead of guessing.
    QTest::newRow("letters in a size") << withSize(plain, 2, "00000002abc") << "mcu.bin"
                                       << QByteArray();
    QTest::newRow("negative size") << withSize(plain, 2, "-0000002000") << "mcu.bin"
                                   << QByteArray();
    // Blanks are accepted around the digits: octal 2000 is 1024, the true size of dnt.bin, and the
    // walk arrives at mcu.bin as usual.
    QTest::newRow("blanks around a size") << withSize(plain, 2, "   2000 ") << "mcu.bin"
                                          << files["mcu.bin"];
    // Octal 20000000000 is 2 * 8^10 = 2^31, one more than a signed 32-bit number can hold.
    QTest::newRow("size past 2^31-1") << withSize(plain, 2, "20000000000") << "mcu.bin"
                                      << QByteArray();
    // 2^31-1 rounds up to 2^31: far past the end, and the walk stops instead of wrapping.
    QTest::newRow("size 2^31-1") << withSize(plain, 2, "17777777777") << "mcu.bin" << QByteArray();
    QTest::newRow("bad size of the wanted member") << withSize(plain, 7, "zz") << "mcu.bin"
                                                   << QByteArray();
    QTest::newRow("empty package") << QByteArray() << "update.json" << QByteArray();

    // The second -C switches folder between the two members, so both are stored as plain mcu.bin.
    // The first one stored is the one returned.
    QProcess twice;
    twice.start("tar", { "--format=ustar", "-cf", "-", "-C", dir.filePath("a"), "mcu.bin", "-C",
                           dir.filePath("b"), "mcu.bin" });
    twice.waitForFinished(20000);
    QTest::newRow("a name stored twice") << twice.readAllStandardOutput() << "mcu.bin"
                                         << files["mcu.bin"];
    const QString longName = QString(110, 'n') + ".bin";
    const QByteArray gnuLong = tar("gnu", { longName, "mcu.bin" });
    // GNU tar puts the full name in an extra entry and a shortened one in the member's own header,
    // so a lookup by the full name finds nothing. The extra entry has a regular size and is walked
    // over like a member, as the next row shows.
    QTest::newRow("a name past 100 bytes") << gnuLong << longName << QByteArray();
    QTest::newRow("after a long name") << gnuLong << "mcu.bin" << files["mcu.bin"];
    QTest::newRow("pax header before a member")
        << tar("pax", { longName, "mcu.bin" }) << "mcu.bin" << files["mcu.bin"];
}

void TestRondelPackage::walk()
{
    QFETCH(QByteArray, package);
    QFETCH(QString, name);
    QFETCH(QByteArray, expected);
    RdkFile file(package, nullptr);
    QCOMPARE(file.extract(name), expected);
}

void TestRondelPackage::unreadable()
{
    RdkFile missing(dir.filePath("no-such.rdk"));
    // A file that cannot be opened is no error of its own; it shows as a member not found.
    QVERIFY(missing.extract("update.json").isEmpty());
    const QByteArray pkg = tar("ustar", { "update.json" });
    QFile f(dir.filePath("p.rdk"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(pkg);
    // Closed before the package is opened by name, since bytes still in the write buffer would not
    // be seen there.
    f.close();
    RdkFile fromFile(f.fileName());
    QCOMPARE(fromFile.extract("update.json"), files["update.json"]);
}

namespace {

// A complete header that has the later keys as well, whatever version is asked for. That lets a
// row show that an older version ignores them, and each row needs to state only its difference.
QJsonObject header(const QString &version)
{
    QJsonObject h { { "HeaderVer", version }, { "ManufacturerID", "Velmar Dude" },
        { "ProductID", "0x0042" }, { "ProductVer", "2.1.0" }, { "ProductName", "Corvan" },
        { "Warning", "" }, { "RECOVER_DNT", QJsonArray { "NA", "NA" } },
        { "UDP_DNT", QJsonArray { "4.2.1", "dnt.bin" } }, { "CON_DNT", QJsonArray { "NA", "NA" } },
        { "XUDP_DNT", QJsonArray {} }, { "XCON_DNT", QJsonArray {} },
        { "MCU_BIN", QJsonArray { "2.1", "mcu.bin" } }, { "CMDS_BEFORE_DNT", QJsonArray {} },
        { "CMDS_AFTER_DNT", QJsonArray {} }, { "CMDS_BEFORE_MCU", QJsonArray {} },
        { "CMDS_AFTER_MCU", QJsonArray {} }, { "ProductType", "2" },
        { "XMOS_BIN", QJsonArray { "NA", "NA" } },
        { "MIN_DEV_VERSIONS", QJsonArray { "1.0", "NA" } } };
    return h;
}

QByteArray manifestOf(const QJsonObject &h)
{
    return QJsonDocument(QJsonObject { { "Header", h }, { "Update", QJsonObject { { "Steps", QJsonObject {} } } } })
        .toJson();
}

// Works on a copy, as does the function below, so calls can be nested without touching the header
// passed in.
QJsonObject without(QJsonObject h, const QStringList &keys)
{
    for (const QString &k : keys)
        h.remove(k);
    return h;
}

QJsonObject with(QJsonObject h, const QString &key, const QJsonValue &v)
{
    h.insert(key, v);
    return h;
}

} // namespace

void TestRondelPackage::manifest_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("outcome"); // usable, corrupt, newer
    QTest::addColumn<QString>("productType");
    QTest::addColumn<QVariantList>("minVersions");
    QTest::addColumn<QStringList>("missing"); // log lines after the first
    QTest::addColumn<QStringList>("boxes");

    const QVariantList na { "NA", "NA" };
    const QString m = QStringLiteral("  RDK - update.json: missing ");
    // The header says product type 2 and minimum version 1.0, yet at version 1.0 both are left
    // unread and the defaults 1 and NA, NA stand.
    QTest::newRow("1.0 ignores the later keys")
        << manifestOf(header("1.0")) << "usable" << "1" << na << QStringList() << QStringList();
    // At 1.1 the product type is read, but the minimum versions are not yet required.
    QTest::newRow("1.1 without minimum versions")
        << manifestOf(without(header("1.1"), { "MIN_DEV_VERSIONS" })) << "usable" << "2" << na
        << QStringList() << QStringList();
    QTest::newRow("1.2 reads minimum versions")
        << manifestOf(header("1.2")) << "usable" << "2" << QVariantList { "1.0", "NA" }
        << QStringList() << QStringList();
    // From 1.1 on the product type is mandatory. Its log line starts with three blanks, unlike the
    // two of the prefix above, and is compared character by character.
    QTest::newRow("1.1 without a product type")
        << manifestOf(without(header("1.1"), { "ProductType" })) << "corrupt" << "" << QVariantList()
        << QStringList { "   RDK - update.json: missing ProductType" } << QStringList();
    // ProductName is reported before MCU_BIN although the row removes them the other way round.
    // The expected text uses the log's own spelling, ProdductName.
    QTest::newRow("two keys missing, in table order")
        << manifestOf(without(header("1.4"), { "MCU_BIN", "ProductName" })) << "corrupt" << ""
        << QVariantList() << QStringList { m + "ProdductName", m + "MCU_BIN" } << QStringList();
    QTest::newRow("1.5 is newer") << manifestOf(header("1.5")) << "newer" << "" << QVariantList()
                                  << QStringList() << QStringList();
    // The part after the dot counts as a whole number, so 10 is above 4. Read as a decimal
    // fraction, 1.10 would fall below 1.4 and pass.
    QTest::newRow("1.10 is newer") << manifestOf(header("1.10")) << "newer" << "" << QVariantList()
                                   << QStringList() << QStringList();
    // The version has to be a JSON string. With a number the manifest is read like version 1.0,
    // hence product type 1 and no minimum versions.
    QTest::newRow("version as a number reads as the oldest")
        << manifestOf(with(header("1.2"), "HeaderVer", 1.2)) << "usable" << "1" << na
        << QStringList() << QStringList();
    // The header itself is complete, so the product type and minimum versions are already read
    // when the image proves absent from the package. This is reported in a box and not in the log.
    QTest::newRow("a missing image member")
        << manifestOf(with(header("1.2"), "UDP_DNT", QJsonArray { "4.2.1", "gone.bin" }))
        << "corrupt" << "2" << QVariantList { "1.0", "NA" } << QStringList()
        << QStringList { "The RDK file could not extract the file gone.bin" };
    QTest::newRow("a missing DSP image is not looked at")
        << manifestOf(with(header("1.2"), "DSP_BIN", QJsonArray { "1.0", "gone.bin" })) << "usable"
        << "2" << QVariantList { "1.0", "NA" } << QStringList() << QStringList();
    QTest::newRow("not JSON") << QByteArray("{\"Header\":") << "corrupt" << "" << QVariantList()
                              << QStringList() << QStringList();
    QTest::newRow("empty") << QByteArray() << "corrupt" << "" << QVariantList() << QStringList()
                           << QStringList();
    // Without a header the version is missing too, so keys that only later versions require, such
    // as ProductType, are not reported.
    QStringList all;
    for (const char *k : { "HeaderVer", "ManufacturerID", "ProductID", "ProductVer" })
        all << m + k;
    all << m + "ProdductName";
    for (const char *k : { "Warning", "RECOVER_DNT", "UDP_DNT", "CON_DNT", "XUDP_DNT", "XCON_DNT",
             "MCU_BIN", "CMDS_BEFORE_DNT", "CMDS_AFTER_DNT", "CMDS_BEFORE_MCU", "CMDS_AFTER_MCU" })
        all << m + k;
    QTest::newRow("no header") << QByteArray("{\"Update\":{}}") << "corrupt" << "" << QVariantList()
                               << all << QStringList();
}

void TestRondelPackage::manifest()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QString, outcome);
    QFETCH(QString, productType);
    QFETCH(QVariantList, minVersions);
    QFETCH(QStringList, missing);
    QFETCH(QStringList, boxes);

    FakeHost host;
    // Holds just the two images the header names. The manifest is passed to the parser separately.
    RdkFile package(tar("ustar", { "dnt.bin", "mcu.bin" }), nullptr);
    host.file = &package;
    // Must exist before the parser, whose constructor does the reading and may show a box while it
    // runs.
    BoxAnswerer answerer;
    rdk_JsonParser parser(manifest, &host);
    QCOMPARE(answerer.texts(), boxes);
    if (!boxes.isEmpty())
        QCOMPARE(answerer.titles().first(), QStringLiteral("Rondel Warning"));
    // Corrupt is asked first; a manifest that is neither corrupt nor valid counts as newer than
    // the parser supports.
    const QString got = parser.isCorrupt() ? "corrupt" : parser.isValid() ? "usable" : "newer";
    QCOMPARE(got, outcome);
    QCOMPARE(parser.productType(), productType);
    QCOMPARE(parser.minDevVersions(), minVersions);
    // The log can be empty, for instance when the text is not JSON and the header is never
    // reached.
    if (!host.log.isEmpty())
        QCOMPARE(host.log.first(), QStringLiteral("  RDK - update.json: Parsing Header section"));
    QCOMPARE(host.log.mid(1), missing);
}

void TestRondelPackage::versionNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("number");
    // The major number sits above the lower 16 bits and the minor below, so comparing the numbers
    // orders the versions.
    QTest::newRow("1.4") << "1.4" << quint32(0x10004);
    QTest::newRow("1.10") << "1.10" << quint32(0x1000a);
    QTest::newRow("major only") << "2" << quint32(0x20000);
    QTest::newRow("not a number") << "x.y" << quint32(0);
    // Each part is reduced to 8 bits: 257 becomes 1, and 300 becomes 44, which is 0x2c.
    QTest::newRow("wraps at 256") << "257.300" << quint32(0x1002c);
}

void TestRondelPackage::versionNumbers()
{
    QFETCH(QString, text);
    QFETCH(quint32, number);
    QCOMPARE(rdk_JsonParser::versionNumber(text), number);
}

QTEST_MAIN(TestRondelPackage)
#include "tst_rondel_package.moc"
