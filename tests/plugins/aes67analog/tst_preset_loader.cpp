/*
 * Checks loadPreset without a window: preset XML goes in, and the callbacks that report or act
 * come back as one list of strings. Rows of sequence_data pair a file and a header verdict with
 * the expected result code and log. Since the callbacks share a single list, the comparison covers
 * their order as well as their arguments.
 */
#include <QtTest>

#include "PresetLoader.h"
#include "SnapshotFile.h"

using namespace TavroSnapshot;

namespace {

QByteArray preset(const QVector<Element> &elements)
{
    QByteArray out;
    Writer w(&out, { "1.0", "11", "Dessar", "V1.4" });
    for (const Element &e : elements)
        w.element(e.first, e.second);
    w.finish();
    return out;
}

// What the window saw, as one log: "refused", "apply K=V", "send", "finished 0/1".
struct Recorder
{
    QStringList log;
    // The callbacks keep a pointer to this recorder, so it must outlive them and stay where it is.
    // The header verdict is copied in, and the check itself leaves no log entry.
    PresetCalls calls(bool headerOk)
    {
        PresetCalls c;
        c.checkHeader = [headerOk](const QByteArray &) { return headerOk; };
        c.refused = [this] { log << "refused"; };
        c.apply = [this](const QString &k, const QString &v) { log << "apply " + k + "=" + v; };
        c.sendAll = [this] { log << "send"; };
        c.finished = [this](bool ok) { log << QStringLiteral("finished %1").arg(ok); };
        return c;
    }
};

const QByteArray good = preset({ { "IG1", "25.0" }, { "XX", "skipped by the window" },
    { "EMPTY", "" }, { "OM2", "1" } });

} // namespace

class TestPresetLoader : public QObject
{
    Q_OBJECT

private slots:
    void sequence_data();
    void sequence();
};

void TestPresetLoader::sequence_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("headerOk");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("log");

    // The log ends with the two enclosing elements, applied with the whitespace that surrounds
    // their children as value, and a value that is empty is applied too.
    QTest::newRow("loaded in file order, then sent")
        << good << true << int(PresetLoad::Loaded)
        << QStringList { "apply IG1=25.0", "apply XX=skipped by the window", "apply EMPTY=",
               "apply OM2=1", "apply SNAPSHOT_DATA=\n    ", "apply SNAPSHOT_FILE=\n", "send",
               "finished 1" };
    QTest::newRow("header refused: box, nothing applied")
        << good << false << int(PresetLoad::Refused) << QStringList { "refused", "finished 0" };
    QTest::newRow("no data section: silent")
        << QByteArray("<?xml version=\"1.0\"?><SNAPSHOT_FILE><SNAPSHOT_INFO/></SNAPSHOT_FILE>")
        << true << int(PresetLoad::NoData) << QStringList { "finished 0" };
    // A file that breaks off inside its data would otherwise be half-applied and sent: it is
    // refused whole, with the refusal box.
    QTest::newRow("broken after data: refused whole")
        << good.left(good.indexOf("</OM2>")) + "<OM2>1</O" << true << int(PresetLoad::Malformed)
        << QStringList { "refused", "finished 0" };
    QTest::newRow("trailing garbage: refused whole")
        << good + "<SNAPSHOT_FILE/>" << true << int(PresetLoad::Malformed)
        << QStringList { "refused", "finished 0" };
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    QTest::newRow("not xml") << QByteArray("\x00\xff<<", 4) << true << int(PresetLoad::NoData)
                             << QStringList { "finished 0" };
}

void TestPresetLoader::sequence()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, headerOk);
    QFETCH(int, result);
    QFETCH(QStringList, log);
    Recorder r;
    // The result is compared first; on a mismatch the test returns and the log is not compared.
    QCOMPARE(int(loadPreset(file, r.calls(headerOk))), result);
    QCOMPARE(r.log, log);
}

QTEST_APPLESS_MAIN(TestPresetLoader)
#include "tst_preset_loader.moc"
