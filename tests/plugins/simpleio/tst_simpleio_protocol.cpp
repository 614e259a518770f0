/*
 * Checks the SimpleIo protocol functions on plain strings and numbers, with no device or
 * connection involved. Rows name a model; spec() turns that name into its ModelSpec, whose tables
 * decide which keys, gains and channels the parsers and command builders accept. Parsed lists are
 * flattened into one space-joined string, so a single comparison covers both content and order.
 * Tests come in pairs: a _data function fills a table and its partner runs once per row, so a new
 * case usually needs just a new row.
 */
#include <QtTest>

#include "SimpleIoProtocol.h"

using namespace SimpleIo;

namespace {

// Flattens a parameter list to its keys, so a missing, extra or misplaced key shows up in one
// string comparison. An empty list gives an empty string.
QString keys(const QVector<Param> &params)
{
    QStringList out;
    for (const Param &p : params)
        out << p.key;
    return out.join(' ');
}

// Looks up a model that a row takes for granted. An unknown name ends the whole run through
// qFatal, since a reference can't be null and returning *s would dereference a null pointer.
const ModelSpec &spec(const QString &model)
{
    const ModelSpec *s = modelSpec(model);
    if (!s)
        qFatal("no model %s", qPrintable(model));
    return *s;
}

// "IG1=3 OV1=-20": what a reply stores, by key.
QString stored(const ModelSpec &s, const QString &reply)
{
    // parseQuery reports slots, which index queryKeys and not the words of the reply, so the key
    // is looked up again here. Entries keep the order parseQuery gives: the Ruvek row "IS3=B IS4=X
    // IG1=40.0 ..." expects IS3 first, although IG1 precedes it in queryKeys.
    QStringList out;
    for (const Stored &st : parseQuery(s, reply))
        out << QStringLiteral("%1=%2").arg(s.queryKeys.at(st.slot).key).arg(st.value);
    return out.join(' ');
}

} // namespace

// Qt Test finds the tests through the meta-object: private slots are run as tests, and a slot
// named x_data supplies the rows for x, so renaming one means renaming both. Helpers stay free
// functions above, because as private slots they would be run as tests too.
class TestSimpleIoProtocol : public QObject
{
    Q_OBJECT

private slots:
    void modelTables_data();
    void modelTables();
    void queryReplies_data();
    void queryReplies();
    void gainTables_data();
    void gainTables();
    void commands_data();
    void commands();
    void presetTexts_data();
    void presetTexts();
    void levels_data();
    void levels();
    void replyKinds_data();
    void replyKinds();
    void lockReplies_data();
    void lockReplies();
};

// Each model's keys in QUERY order, its preset elements and its bulk send order.
void TestSimpleIoProtocol::modelTables_data()
{
    // Column names are matched as text at run time with the names in QFETCH and QTEST, and the
    // types must agree as well. A typo or a changed type therefore compiles and fails only when
    // the test runs.
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("inputs");
    QTest::addColumn<int>("outputs");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("sendAll");
    // The bulk order goes channel by channel: input 1, then output 1 with its mute ahead of its
    // volume, then channel 2, then the inputs that have no output beside them. The query has each
    // volume ahead of its mute, so the two orders can't share one list.
    QTest::newRow("Caldor") << "Caldor" << 4 << 2
                            << "ID IG1 PP1 IG2 PP2 IG3 PP3 IG4 PP4 OV1 OM1 OV2 OM2"
                            << "IG1 PP1 IG2 PP2 IG3 PP3 IG4 PP4 OV1 OM1 OV2 OM2"
                            << "IG1 PP1 OM1 OV1 IG2 PP2 OM2 OV2 IG3 PP3 IG4 PP4";
    // Inputs 3 and 4 have a single IS key each where Caldor has a gain and a phantom key. IG3 or
    // PP4 in a Ruvek reply must therefore be dropped, which a query row below checks.
    QTest::newRow("Ruvek") << "Ruvek" << 4 << 2 << "ID IG1 PP1 IG2 PP2 IS3 IS4 OV1 OM1 OV2 OM2"
                           << "IG1 PP1 IG2 PP2 IS3 IS4 OV1 OM1 OV2 OM2"
                           << "IG1 PP1 OM1 OV1 IG2 PP2 OM2 OV2 IS3 IS4";
    QTest::newRow("Yarvel+") << "Yarvel+" << 4 << 2 << "ID IG1 PP1 IG2 PP2 IP3 IP4 OV1 OM1 OV2 OM2"
                             << "IG1 PP1 IG2 PP2 IP3 IP4 OV1 OM1 OV2 OM2"
                             << "IG1 PP1 OM1 OV1 IG2 PP2 OM2 OV2 IP3 IP4";
    QTest::newRow("Tamsel+") << "Tamsel+" << 2 << 2 << "ID IG1 IP1 PP1 IG2 IP2 PP2 OV1 OM1 OV2 OM2"
                             << "IG1 IP1 PP1 IG2 IP2 PP2 OV1 OM1 OV2 OM2"
                             << "IG1 IP1 PP1 OM1 OV1 IG2 IP2 PP2 OM2 OV2";
    QTest::newRow("Lunet") << "Lunet" << 4 << 0 << "ID IG1 PP1 IG2 PP2 IG3 PP3 IG4 PP4"
                           << "IG1 PP1 IG2 PP2 IG3 PP3 IG4 PP4"
                           << "IG1 PP1 IG2 PP2 IG3 PP3 IG4 PP4";
    QTest::newRow("Tamsel") << "Tamsel" << 2 << 2 << "ID IG1 PP1 IG2 PP2 OG1 OG2"
                            << "IG1 PP1 IG2 PP2 OG1 OG2"
                            << "IG1 PP1 OG1 IG2 PP2 OG2";
    // Two outputs although none of the keys belongs to one: the count still matters, because level
    // replies for RX1 and RX2 are accepted up to it.
    QTest::newRow("Yarvel") << "Yarvel" << 2 << 2 << "ID IG1 PP1 IG2 PP2"
                            << "IG1 PP1 IG2 PP2"
                            << "IG1 PP1 IG2 PP2";
    // The query puts IS2 before PP1, while the bulk order finishes input 1 first and sends PP1
    // before IS2.
    QTest::newRow("Brisol") << "Brisol" << 2 << 2 << "ID IG1 IS2 PP1"
                            << "IG1 IS2 PP1"
                            << "IG1 PP1 IS2";
}

void TestSimpleIoProtocol::modelTables()
{
    QFETCH(QString, model);
    const ModelSpec &s = spec(model);
    QCOMPARE(s.model, model);
    QTEST(s.inputs, "inputs");
    QTEST(keys(s.queryKeys), "query");
    QTEST(keys(s.presetKeys), "preset");
    QTEST(keys(s.sendAllOrder), "sendAll");
    QTEST(s.outputs, "outputs");
    // Model names are matched with case, so "caldor" finds nothing and gives null.
    QVERIFY(!modelSpec("caldor"));
}

// What an "ACK QUERY" stores: keys found by substring, "ON" the only on, gains by the table
// with its last entry for anything else, values cut at LF then CR; a volume that is no
// number stores nothing (as 0 it would show full volume), so the slider keeps its value.
void TestSimpleIoProtocol::queryReplies_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("stored");
    // 12.0 is no Caldor gain, so IG2 falls to the last index, 3. OM1=1 stores 0, even though 1 is
    // what a mute command sends for on.
    QTest::newRow("caldor switches and gains")
        << "Caldor"
        << "ACK QUERY ID=ON IG1=-18.0 PP1=OFF IG2=12.0 PP2=ON OM1=1 OV2=-20 OM2=ON\r\n"
        << "ID=1 IG1=0 PP1=0 IG2=3 PP2=1 OM1=0 OV2=-20 OM2=1";
    QTest::newRow("value ends CR LF") << "Caldor"
                                      << "ACK QUERY ID=ON\r\n"
                                      << "ID=1";
    QTest::newRow("longer key holds ID") << "Caldor"
                                         << "ACK QUERY XID=ON"
                                         << "ID=1";
    // Four things to skip without upsetting the rest: a doubled space, a key without a value, a
    // key no table has, and IS3, which Caldor lacks.
    QTest::newRow("tokens without = and unknown keys") << "Caldor"
                                                       << "ACK QUERY  IG1 FOO=1 IS3=B"
                                                       << "";
    QTest::newRow("volume not a number") << "Ruvek"
                                         << "ACK QUERY OV1=loud OV2=-75"
                                         << "OV2=-75";
    QTest::newRow("ruvek sources") << "Ruvek"
                                   << "ACK QUERY IS3=B IS4=X IG1=40.0 IG2=-3.0"
                                   << "IS3=1 IS4=2 IG1=3 IG2=1";
    QTest::newRow("ruvek lacks IG3") << "Ruvek"
                                     << "ACK QUERY IG3=25.0 PP4=ON"
                                     << "";
    QTest::newRow("yarvel+ levels") << "Yarvel+"
                                    << "ACK QUERY IP3=ON IP4=on PP1=1"
                                    << "IP3=1 IP4=0 PP1=0";
    QTest::newRow("tamsel+ table") << "Tamsel+"
                                   << "ACK QUERY IG1=15.0 IP1=ON PP1=OFF IG2=25.0 OM2=ON"
                                   << "IG1=1 IP1=1 PP1=0 IG2=3 OM2=1";
    // A refused query is still classed as Query, which queryReplies() checks first. It holds no
    // key=value word, so nothing is stored.
    QTest::newRow("nack query stores nothing") << "Tamsel+"
                                               << "NACK QUERY"
                                               << "";
    QTest::newRow("lunet line end cut")
        << "Lunet"
        << "ACK QUERY ID=ON IG1=0.0 PP1=ON IG2=45.0 PP2=OFF IG3=30.0\r\n"
        << "ID=1 IG1=1 PP1=1 IG2=7 PP2=0 IG3=5";
    // Gains are compared as text: "3" is not "3.0", so IG2 gets the last index, 7, and not 2. OV1
    // is dropped because Lunet has no output keys.
    QTest::newRow("lunet outside table") << "Lunet"
                                         << "ACK QUERY IG4=7.5 IG1=-12.0 IG2=3 OV1=-20"
                                         << "IG4=7 IG1=0 IG2=7";
    QTest::newRow("tamsel gains")
        << "Tamsel"
        << "ACK QUERY ID=OFF IG1=25.0 PP1=ON IG2=0.0 PP2=OFF OG1=10.0 OG2=0.0\r\n"
        << "ID=0 IG1=1 PP1=1 IG2=0 PP2=0 OG1=1 OG2=0";
    // 40.0 and 10.0 are the last entries of their tables, at index 2 and 1, so the fallback gives
    // the same result here. The row doesn't show that ".0" may be left out in general; the Lunet
    // row with IG2=3 shows the opposite.
    QTest::newRow("tamsel without .0") << "Tamsel"
                                       << "ACK QUERY IG1=40 OG2=10 OV1=-3"
                                       << "IG1=2 OG2=1";
    // The line end sits in the middle of the reply and must be cut from PP2's value, or "ON" would
    // not be recognised. The words after it name keys that Yarvel lacks.
    QTest::newRow("yarvel") << "Yarvel"
                            << "ACK QUERY IG1=12.0 PP2=ON\r\n IG3=25.0 OG1=0.0"
                            << "IG1=2 PP2=1";
    // Brisol replies may leave out the channel number. IG, IS and PP then stand for IG1, IS2 and
    // PP1, the one key the model has with each of those letters; the next row covers the numbered
    // form.
    QTest::newRow("brisol unnumbered") << "Brisol"
                                       << "ACK QUERY ID=OFF IG=25.0 IS=B PP=ON\r\n"
                                       << "ID=0 IG1=1 IS2=1 PP1=1";
    QTest::newRow("brisol numbered") << "Brisol"
                                     << "ACK QUERY IG1=0.0 IS2=A PP1=OFF"
                                     << "IG1=0 IS2=0 PP1=0";
    QTest::newRow("brisol other values") << "Brisol"
                                         << "ACK QUERY IS=C IG=12.0"
                                         << "IS2=2 IG1=2";
}

void TestSimpleIoProtocol::queryReplies()
{
    QFETCH(QString, model);
    QFETCH(QString, reply);
    QCOMPARE(classify(reply), ReplyKind::Query);
    // QTEST reads the expected column by name. Fetching it into a local variable called stored
    // would hide the helper of the same name.
    QTEST(stored(spec(model), reply), "stored");
}

void TestSimpleIoProtocol::gainTables_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("index");
    // The first three rows pin indexes 0 to 2 to their texts; the next two show that an unlisted
    // and an empty text both give 3.
    QTest::newRow("caldor pad") << "Caldor"
                                << "-18.0" << 0;
    QTest::newRow("caldor 0 dB") << "Caldor"
                                 << "-3.0" << 1;
    QTest::newRow("caldor +25") << "Caldor"
                                << "25.0" << 2;
    QTest::newRow("caldor other") << "Caldor"
                                  << "10.0" << 3;
    QTest::newRow("caldor empty") << "Caldor"
                                  << "" << 3;
    QTest::newRow("yarvel+ 40") << "Yarvel+"
                                << "40.0" << 3;
    QTest::newRow("tamsel+ 0") << "Tamsel+"
                               << "0.0" << 0;
    QTest::newRow("tamsel+ 30") << "Tamsel+"
                                << "30.0" << 2;
    // Tables differ by model: 25.0 is index 2 on Caldor but unlisted on Tamsel+, so it falls to
    // the last index there.
    QTest::newRow("tamsel+ caldor value") << "Tamsel+"
                                          << "25.0" << 3;
    QTest::newRow("lunet -12") << "Lunet"
                               << "-12.0" << 0;
    QTest::newRow("lunet +3") << "Lunet"
                              << "3.0" << 2;
    QTest::newRow("lunet +33") << "Lunet"
                               << "33.0" << 6;
    QTest::newRow("lunet 45") << "Lunet"
                              << "45.0" << 7;
    QTest::newRow("lunet blank") << "Lunet"
                                 << "\n    " << 7;
    QTest::newRow("yarvel 25") << "Yarvel"
                               << "25.0" << 1;
    QTest::newRow("brisol other") << "Brisol"
                                  << "-3.0" << 2;
}

void TestSimpleIoProtocol::gainTables()
{
    QFETCH(QString, model);
    QFETCH(QString, value);
    QTEST(gainIndex(spec(model), value), "index");
}

void TestSimpleIoProtocol::commands_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("state");
    QTest::addColumn<QByteArray>("bytes");
    // A command is the key's letters, its channel number and the value, separated by spaces and
    // ended by CR alone. State 2 picks the third Caldor gain, which gives "IG 2 25.0".
    QTest::newRow("caldor IN 2 +25") << "Caldor"
                                     << "IG2" << 2 << QByteArray("IG 2 25.0\r");
    QTest::newRow("caldor IN 3 0 dB") << "Caldor"
                                      << "IG3" << 1 << QByteArray("IG 3 -3.0\r");
    // State -1 means no choice, and the result is empty instead of a command with some default
    // gain. Reading is more lenient: an unlisted gain in a reply takes the last entry.
    QTest::newRow("gain outside table") << "Caldor"
                                        << "IG1" << -1 << QByteArray();
    // Switches are sent as 1 or 0, while query replies report them as "ON" or "OFF".
    QTest::newRow("phantom") << "Caldor"
                             << "PP4" << 1 << QByteArray("PP 4 1\r");
    QTest::newRow("ruvek IN 3 B") << "Ruvek"
                                  << "IS3" << 1 << QByteArray("IS 3 B\r");
    QTest::newRow("ruvek IN 4 A+B") << "Ruvek"
                                    << "IS4" << 2 << QByteArray("IS 4 A+B\r");
    QTest::newRow("ruvek no selector") << "Ruvek"
                                       << "IS3" << -1 << QByteArray();
    QTest::newRow("yarvel+ IN 4 pro") << "Yarvel+"
                                      << "IP4" << 1 << QByteArray("IP 4 1\r");
    QTest::newRow("tamsel+ IN 2 pad") << "Tamsel+"
                                      << "IP2" << 1 << QByteArray("IP 2 1\r");
    QTest::newRow("tamsel+ IN 2 15") << "Tamsel+"
                                     << "IG2" << 1 << QByteArray("IG 2 15.0\r");
    // For a volume the state is the value itself and not an index, so a negative state is sent and
    // doesn't count as no choice.
    QTest::newRow("volume") << "Tamsel+"
                            << "OV1" << -20 << QByteArray("OV 1 -20\r");
    QTest::newRow("mute") << "Ruvek"
                          << "OM2" << 1 << QByteArray("OM 2 1\r");
    QTest::newRow("lunet IN 1 +3") << "Lunet"
                                   << "IG1" << 2 << QByteArray("IG 1 3.0\r");
    QTest::newRow("lunet IN 3 +30") << "Lunet"
                                    << "IG3" << 5 << QByteArray("IG 3 30.0\r");
    QTest::newRow("lunet IN 4 phantom off") << "Lunet"
                                            << "PP4" << 0 << QByteArray("PP 4 0\r");
    QTest::newRow("tamsel OUT 2 +10") << "Tamsel"
                                      << "OG2" << 1 << QByteArray("OG 2 10.0\r");
    QTest::newRow("tamsel OUT 1 0 dB") << "Tamsel"
                                       << "OG1" << 0 << QByteArray("OG 1 0.0\r");
    QTest::newRow("tamsel no output gain") << "Tamsel"
                                           << "OG1" << -1 << QByteArray();
    QTest::newRow("tamsel IN 2 +25") << "Tamsel"
                                     << "IG2" << 1 << QByteArray("IG 2 25.0\r");
    QTest::newRow("yarvel IN 1 +40") << "Yarvel"
                                     << "IG1" << 2 << QByteArray("IG 1 40.0\r");
    QTest::newRow("yarvel no gain") << "Yarvel"
                                    << "IG2" << -1 << QByteArray();
    QTest::newRow("brisol B") << "Brisol"
                              << "IS2" << 1 << QByteArray("IS 2 B\r");
    QTest::newRow("brisol no source") << "Brisol"
                                      << "IS2" << -1 << QByteArray();
    QTest::newRow("brisol gain") << "Brisol"
                                 << "IG1" << 1 << QByteArray("IG 1 25.0\r");
    QTest::newRow("brisol phantom") << "Brisol"
                                    << "PP1" << 1 << QByteArray("PP 1 1\r");
}

void TestSimpleIoProtocol::commands()
{
    QFETCH(QString, model);
    QFETCH(QString, key);
    QFETCH(int, state);
    const ModelSpec &s = spec(model);
    const Param *p = nullptr;
    // The loop variable must stay a reference: p keeps the address of an element of s.queryKeys,
    // and the address of a copy would dangle after each pass.
    for (const Param &q : s.queryKeys) {
        if (q.key == key)
            p = &q;
    }
    // QVERIFY returns from the test when it fails, so a misspelt key in a row never reaches the
    // dereference below.
    QVERIFY(p);
    QTEST(command(s, *p, state), "bytes");
}

// Preset texts both ways: phantom and pad "ON"/"OFF", mute "1"/"0", a volume that is no number
// leaves the slider alone (as 0 it would turn the output fully up).
void TestSimpleIoProtocol::presetTexts_data()
{
    // Each row goes from state to text and from text to readBack. The two ends differ where the
    // state is -1, since reading yields a real index.
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readBack"); // text read in, "-" when it changes nothing
    QTest::newRow("gain") << "Caldor"
                          << "IG1" << 2 << "25.0"
                          << "2";
    // A Caldor gain with no index is saved as an empty text, which reads back as the last index,
    // 3.
    QTest::newRow("gain no index") << "Caldor"
                                   << "IG1" << -1 << ""
                                   << "3";
    QTest::newRow("phantom") << "Caldor"
                             << "PP1" << 1 << "ON"
                             << "1";
    QTest::newRow("mute") << "Ruvek"
                          << "OM2" << 1 << "1"
                          << "1";
    QTest::newRow("source") << "Ruvek"
                            << "IS4" << 1 << "B"
                            << "1";
    // An unset source is saved as the last choice, "A+B", and so reads back as 2 and not as unset.
    QTest::newRow("source unset") << "Ruvek"
                                  << "IS3" << -1 << "A+B"
                                  << "2";
    QTest::newRow("pad consumer") << "Yarvel+"
                                  << "IP3" << 0 << "OFF"
                                  << "0";
    QTest::newRow("volume") << "Tamsel+"
                            << "OV2" << -12 << "-12"
                            << "-12";
    QTest::newRow("lunet gain") << "Lunet"
                                << "IG2" << 2 << "3.0"
                                << "2";
    QTest::newRow("lunet phantom") << "Lunet"
                                   << "PP3" << 0 << "OFF"
                                   << "0";
    QTest::newRow("tamsel output gain") << "Tamsel"
                                        << "OG1" << 0 << "0.0"
                                        << "0";
    // Unlike the Caldor gain above, a missing choice here is saved as the last table entry: 10.0
    // for the output gain, and 40.0 for the input gain in the next row.
    QTest::newRow("tamsel no output gain button") << "Tamsel"
                                                  << "OG2" << -1 << "10.0"
                                                  << "1";
    QTest::newRow("tamsel no gain button") << "Tamsel"
                                           << "IG1" << -1 << "40.0"
                                           << "2";
    QTest::newRow("yarvel gain") << "Yarvel"
                                 << "IG2" << 1 << "25.0"
                                 << "1";
    QTest::newRow("brisol source") << "Brisol"
                                   << "IS2" << 0 << "A"
                                   << "0";
    QTest::newRow("brisol no source button") << "Brisol"
                                             << "IS2" << -1 << "A+B"
                                             << "2";
    QTest::newRow("brisol phantom") << "Brisol"
                                    << "PP1" << 1 << "ON"
                                    << "1";
}

void TestSimpleIoProtocol::presetTexts()
{
    QFETCH(QString, model);
    QFETCH(QString, key);
    QFETCH(int, state);
    QFETCH(QString, text);
    QFETCH(QString, readBack);
    const ModelSpec &s = spec(model);
    const Param *p = findPreset(s, key);
    QVERIFY(p);
    QCOMPARE(presetText(s, *p, state), text);
    // No row expects 99, so a presetState() that returned true without writing a value would fail
    // the comparison.
    int back = 99;
    QVERIFY(presetState(s, *p, text, &back));
    QCOMPARE(QString::number(back), readBack);

    // Texts of the other form leave switches off; volumes that are no number change nothing.
    if (const Param *mute = findPreset(s, "OM1")) {
        // Preset mutes use "1", so "ON" must read as off, the reverse of a query reply. Models
        // without OM1, such as Lunet, skip this block.
        QVERIFY(presetState(s, *mute, "ON", &back));
        QCOMPARE(back, 0);
    }
    if (const Param *vol = findPreset(s, "OV1")) {
        // The 7 is a marker: it must survive the call, which proves that a rejected text leaves
        // the caller's value untouched.
        back = 7;
        QVERIFY(!presetState(s, *vol, "loud", &back));
        QCOMPARE(back, 7);
    }
    // ID is part of the query but no preset element, so the lookup must give null.
    QVERIFY(!findPreset(s, "ID"));
    QVERIFY(!findPreset(s, "SNAPSHOT_DATA"));
}

void TestSimpleIoProtocol::levels_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("levels"); // "in0:1 out1:0"
    // TX words are inputs and RX words outputs, numbered from 1 in the reply and from 0 in Level:
    // TX4 becomes in3 and RX2 becomes out1.
    QTest::newRow("caldor") << "Caldor"
                            << "ACK GETAUDIOLEVEL TX1=01 TX4=00 RX2=00\r\n"
                            << "in0:1 in3:0 out1:0";
    // Values are hexadecimal and cut to their low byte: 100 is 256, whose low byte is 0, while FF
    // stays 255.
    QTest::newRow("low byte") << "Caldor"
                              << "ACK GETAUDIOLEVEL TX1=100 TX2=FF"
                              << "in0:0 in1:255";
    // A value that is not hex still yields a level, with state 0, unlike a volume in a query
    // reply, which is skipped. RX1 has no value and yields nothing.
    QTest::newRow("not hex") << "Ruvek"
                             << "ACK GETAUDIOLEVEL TX1=zz RX1"
                             << "in0:0";
    // Channel numbers are checked against the model's counts: with two inputs and two outputs, TX3
    // and RX3 are both dropped.
    QTest::newRow("tamsel+ has two inputs") << "Tamsel+"
                                            << "ACK GETAUDIOLEVEL TX3=01 TX2=01 RX3=01"
                                            << "in1:1";
    // Level keys must match whole and in case, unlike query keys, where XID counts as ID.
    QTest::newRow("keys exact") << "Yarvel+"
                                << "ACK GETAUDIOLEVEL tx1=01 TX11=01 XTX1=01"
                                << "";
    QTest::newRow("from the third word") << "Yarvel+"
                                         << "ACK GETAUDIOLEVEL"
                                         << "";
    QTest::newRow("lunet has no outputs") << "Lunet"
                                          << "ACK GETAUDIOLEVEL TX4=01 RX1=01"
                                          << "in3:1";
    // States are not reduced to on and off: RX1=2 stays 2.
    QTest::newRow("yarvel") << "Yarvel"
                            << "ACK GETAUDIOLEVEL TX1=1 TX2=0 RX1=2 RX2=1 TX3=1"
                            << "in0:1 in1:0 out0:2 out1:1";
}

void TestSimpleIoProtocol::levels()
{
    QFETCH(QString, model);
    QFETCH(QString, reply);
    QCOMPARE(classify(reply), ReplyKind::Levels);
    QStringList out;
    for (const Level &l : parseLevels(spec(model), reply))
        out << QStringLiteral("%1%2:%3").arg(l.output ? "out" : "in").arg(l.index).arg(l.state);
    QTEST(out.join(' '), "levels");
}

void TestSimpleIoProtocol::replyKinds_data()
{
    QTest::addColumn<QString>("reply");
    // The enum travels as int, a type the test table already knows, so ReplyKind needs no metatype
    // registration; replyKinds() casts the same way.
    QTest::addColumn<int>("kind");
    QTest::newRow("lock") << "ACK LOCKP 1" << int(ReplyKind::Lock);
    QTest::newRow("load") << "ACK LOAD 3" << int(ReplyKind::Reload);
    QTest::newRow("nack load re-queries") << "NACK LOAD" << int(ReplyKind::Reload);
    QTest::newRow("defaults") << "ACK DEFAULTS" << int(ReplyKind::Reload);
    QTest::newRow("set ack") << "ACK IG 2 25.0" << int(ReplyKind::Other);
    QTest::newRow("nack") << "NACK OM" << int(ReplyKind::Other);
}

void TestSimpleIoProtocol::replyKinds()
{
    QFETCH(QString, reply);
    QTEST(int(classify(reply)), "kind");
}

void TestSimpleIoProtocol::lockReplies_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("locked");
    QTest::newRow("on") << "ACK LOCKP 1\r\n" << true << true;
    QTest::newRow("off") << "ACK LOCKP 0" << true << false;
    // Too short to hold a state. The false in "read" is what tells it apart from "off", as locked
    // is false in both.
    QTest::newRow("short") << "ACK LOCKP" << false << false;
}

void TestSimpleIoProtocol::lockReplies()
{
    QFETCH(QString, reply);
    // Must start as false: the "short" row expects false here although parseLock() reports that it
    // read nothing.
    bool locked = false;
    QTEST(parseLock(reply, &locked), "read");
    QTEST(locked, "locked");
}

// Supplies a main() with a QCoreApplication, so the tests run without a display. The moc output is
// included after it because the Q_OBJECT class is defined in a .cpp file and has to be visible
// first.
QTEST_GUILESS_MAIN(TestSimpleIoProtocol)
#include "tst_simpleio_protocol.moc"
