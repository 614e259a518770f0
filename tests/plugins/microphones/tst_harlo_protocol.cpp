/*
 * Tests the message protocol of three microphone variants as plain functions that take the variant
 * as an argument. A reply goes through handleReply(), which writes values into a data model and
 * returns what the caller should do next; the tests compare the model as text and the effects as
 * letters. The rest covers the commands sent, the checks on the async address and port, the preset
 * key lists and the header check of snapshot files, for which a helper here writes the XML. No
 * widget is used, so the program runs without a GUI application object.
 */
#include <QtTest>

#include "MicProtocol.h"

using Mic::Variant;
// Lets the enum travel through a QVariant, which addColumn and QFETCH need. It has to stand at
// global scope, before the first use.
Q_DECLARE_METATYPE(Mic::Variant)

// The whole model as one comparable text: pending entries only, "name=value".
static QString pendingText(Mic::DataModel m)
{
    // The model came in by value, so the take() calls below work on a copy and leave the caller's
    // entries as they were.
    QStringList out;
    int v;
    QString s;
    auto i = [&](const QString &name, Mic::IntEntry &e) {
        if (e.take(&v))
            out << QStringLiteral("%1=%2").arg(name).arg(v);
    };
    i(QStringLiteral("id"), m.identify);
    // Index 0 holds channel 1, so names print n + 1 and match the PP1 and CH1 keys of the replies.
    for (int n = 0; n < 4; ++n)
        i(QStringLiteral("pp%1").arg(n + 1), m.phantom[n]);
    for (int n = 0; n < 4; ++n) {
        i(QStringLiteral("ledg%1").arg(n + 1), m.ledGreen[n]);
        i(QStringLiteral("ledr%1").arg(n + 1), m.ledRed[n]);
        i(QStringLiteral("ledb%1").arg(n + 1), m.ledBlue[n]);
        // CH4SC3 ends up as "sw4.3". Variants that report one switch per channel, as CH4SC, use
        // the first slot: "sw4.1".
        for (int k = 0; k < 3; ++k)
            i(QStringLiteral("sw%1.%2").arg(n + 1).arg(k + 1), m.switchState[n][k]);
    }
    for (int n = 0; n < 4; ++n) {
        i(QStringLiteral("r%1").arg(n + 1), m.levelRed[n]);
        i(QStringLiteral("g%1").arg(n + 1), m.levelGreen[n]);
        i(QStringLiteral("b%1").arg(n + 1), m.levelBlue[n]);
    }
    i(QStringLiteral("armc"), m.armC);
    if (m.switchId.take(&s))
        out << QStringLiteral("sid=") + s;
    if (m.asyncIp.take(&s))
        out << QStringLiteral("asip=") + s;
    return out.join(QLatin1Char(' '));
}

class tst_harlo_protocol : public QObject
{
    Q_OBJECT

private slots:
    void replies_data();
    void replies();
    void commands_data();
    void commands();
    void queries();
    void asyncIp_data();
    void asyncIp();
    void presetKeys();
    void header_data();
    void header();
};

void tst_harlo_protocol::replies_data()
{
    QTest::addColumn<Variant>("variant");
    // The transport matters in the GASIP rows: over 1 the address is ignored, over 2 it is stored
    // and shown.
    QTest::addColumn<int>("transport");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("effects"); // p poll, r refresh, f frame, l/u lock, a async ip

    const Variant mk2 = Variant::HarloMkII, harlo = Variant::Harlo, jesko = Variant::Jesko;
    QTest::newRow("query")
        << mk2 << 1 << QByteArray("ACK QUERY ID=OFF PP1=ON PP2=OFF PP3=OFF PP4=ON\r\n")
        << "id=0 pp1=1 pp2=0 pp3=0 pp4=1" << "f";
    // Only "ON" in capitals counts as on, so "on" is stored as 0.
    QTest::newRow("query lower on") << harlo << 1 << QByteArray("ACK QUERY PP1=on\r") << "pp1=0" << "f";
    // A refused query stores nothing but still syncs the frame.
    QTest::newRow("nack query syncs frame only") << mk2 << 1 << QByteArray("NACK QUERY\r") << "" << "f";
    // Jesko takes the ID from a query and skips the phantom key.
    QTest::newRow("jesko query id only") << jesko << 1 << QByteArray("ACK QUERY ID=ON PP1=ON\r") << "id=1" << "f";
    QTest::newRow("gasip conmon") << mk2 << 1 << QByteArray("ACK GASIP 10.0.0.9:5000\r") << "" << "";
    QTest::newRow("gasip udp") << mk2 << 2 << QByteArray("ACK GASIP 10.0.0.9:5000\r\n") << "asip=10.0.0.9:5000" << "a";
    QTest::newRow("gasip short") << harlo << 2 << QByteArray("ACK GASIP") << "" << "";
    QTest::newRow("gasip nack") << jesko << 2 << QByteArray("NACK GASIP 1.2.3.4:5\r") << "" << "";
    // CH4SC3 is the last key of a full Mk II report, and its arrival schedules the next poll.
    QTest::newRow("gts full")
        << mk2 << 1
        << QByteArray("ACK GTS 0 CH1G=1 CH1R=0 CH1B=1 CH2G=0 CH2R=0 CH2B=0 CH3G=0 CH3R=0 CH3B=0 CH4G=0 CH4R=1 "
                      "CH4B=0 CH1SC1=1 CH1SC2=0 CH1SC3=0 CH2SC1=0 CH2SC2=0 CH2SC3=0 CH3SC1=0 CH3SC2=0 CH3SC3=0 "
                      "CH4SC1=0 CH4SC2=0 CH4SC3=1\r\n")
        << "ledg1=1 ledr1=0 ledb1=1 sw1.1=1 sw1.2=0 sw1.3=0 ledg2=0 ledr2=0 ledb2=0 sw2.1=0 sw2.2=0 sw2.3=0 "
           "ledg3=0 ledr3=0 ledb3=0 sw3.1=0 sw3.2=0 sw3.3=0 ledg4=0 ledr4=1 ledb4=0 sw4.1=0 sw4.2=0 sw4.3=1"
        << "p";
    // Without the last key the values are stored, but no poll is scheduled.
    QTest::newRow("gts without last key") << mk2 << 1 << QByteArray("ACK GTS 0 CH2G=1\r") << "ledg2=1" << "";
    // The later value wins, and the poll is still asked for once.
    QTest::newRow("gts last key twice, one poll")
        << mk2 << 1 << QByteArray("ACK GTS 0 CH4SC3=1 CH4SC3=0\r") << "sw4.3=0" << "p";
    QTest::newRow("gtsb stores nothing") << mk2 << 1 << QByteArray("ACK GTSB 0 CH1G=1 CH4SC3=1\r") << "" << "";
    QTest::newRow("gts nack") << mk2 << 1 << QByteArray("NACK GTS 0 CH4SC3=1\r") << "" << "";
    // Channel 5 and a key without a channel are passed over. "CH1G=3=4" is split at each "=", and
    // the second piece, 3, is the value.
    QTest::newRow("gts other keys skipped") << mk2 << 1 << QByteArray("ACK GTS 0 CH5G=1 XG=2 CH1G=3=4\r") << "ledg1=3" << "";
    // Jesko has one channel, so CH1SC is its last key and schedules the poll.
    QTest::newRow("jesko gts") << jesko << 1 << QByteArray("ACK GTS 1 CH1R=1 CH1G=0 CH1B=1 CH1SC=0\r")
                               << "ledg1=0 ledr1=1 ledb1=1 sw1.1=0" << "p";
    QTest::newRow("jesko gtsb") << jesko << 1 << QByteArray("ACK GTSB 1 CH1R=1\r") << "" << "";
    QTest::newRow("harlo gch32")
        << harlo << 1 << QByteArray("ACK GCH32 0 CH1G=1 CH1R=0 CH4SC=1\r\n") << "ledg1=1 ledr1=0 sw4.1=1" << "p";
    // The B form carries brightness and fills the levels instead of the on/off states. Its CH4SC
    // neither stores a switch nor schedules a poll.
    QTest::newRow("harlo gch32b brightness")
        << harlo << 1 << QByteArray("ACK GCH32B 0 CH1G=20 CH1R=30 CH4G=100 CH4SC=1\r\n") << "r1=30 g1=20 g4=100" << "";
    QTest::newRow("harlo ignores gts") << harlo << 1 << QByteArray("ACK GTS 0 CH4SC3=1\r") << "" << "";
    QTest::newRow("garmc") << mk2 << 1 << QByteArray("ACK GARMC 1\r\n") << "armc=1" << "";
    QTest::newRow("garmc short") << harlo << 1 << QByteArray("ACK GARMC") << "" << "";
    // The rest of the line is stored untrimmed, CR included, while GASIP cuts the line end off.
    QTest::newRow("gas keeps line end") << mk2 << 1 << QByteArray("ACK GAS 7\r") << "sid=7\r" << "";
    QTest::newRow("gas short") << mk2 << 1 << QByteArray("ACK GAS") << "" << "";
    // Each channel is a label and three numbers at a fixed place, so the bad label costs channel 2
    // its values and channels 3 and 4 are still read.
    QTest::newRow("grgb all, bad second label")
        << mk2 << 1 << QByteArray("ACK GRGB 0 CH1 1 2 3 CHX 4 5 6 CH3 7 8 9 CH4 10 11 12\r\n")
        << "r1=1 g1=2 b1=3 r3=7 g3=8 b3=9 r4=10 g4=11 b4=12" << "";
    QTest::newRow("grgb one") << mk2 << 1 << QByteArray("ACK GRGB 2 CH2 10 20 30\r") << "r2=10 g2=20 b2=30" << "";
    // When one channel is reported, its label must fit the number in front: CH3 does not fit 2,
    // and nothing is stored.
    QTest::newRow("grgb wrong label") << mk2 << 1 << QByteArray("ACK GRGB 2 CH3 10 20 30\r") << "" << "";
    QTest::newRow("grgb truncated") << mk2 << 1 << QByteArray("ACK GRGB 0 CH1 1 2") << "" << "";
    QTest::newRow("jesko grgb") << jesko << 1 << QByteArray("ACK GRGB 1 CH1 10 20 30\r") << "r1=10 g1=20 b1=30" << "";
    QTest::newRow("jesko grgb ch2") << jesko << 1 << QByteArray("ACK GRGB 1 CH2 10 20 30\r") << "" << "";
    QTest::newRow("lockp on") << mk2 << 1 << QByteArray("ACK LOCKP 1\r") << "" << "l";
    QTest::newRow("lockp off") << jesko << 1 << QByteArray("ACK LOCKP 0\r") << "" << "u";
    QTest::newRow("lockp short") << harlo << 1 << QByteArray("ACK LOCKP") << "" << "";
    QTest::newRow("load") << mk2 << 1 << QByteArray("ACK LOAD 3\r") << "" << "r";
    // A refused load asks for a refresh just like an accepted one.
    QTest::newRow("nack load") << harlo << 1 << QByteArray("NACK LOAD 3\r") << "" << "r";
    QTest::newRow("defaults") << jesko << 1 << QByteArray("ACK DEFAULTS\r") << "" << "r";
    // The acknowledgement of a set command neither stores its values nor has an effect.
    QTest::newRow("set ack") << mk2 << 1 << QByteArray("ACK SRGB 1 255 255 0\r") << "" << "";
    QTest::newRow("empty") << harlo << 1 << QByteArray() << "" << "";
}

void tst_harlo_protocol::replies()
{
    QFETCH(Variant, variant);
    QFETCH(int, transport);
    QFETCH(QByteArray, reply);
    QFETCH(QString, stored);
    QFETCH(QString, effects);
    Mic::DataModel m;
    const Mic::ReplyEffects fx = Mic::handleReply(variant, reply, transport, m);
    QString got;
    if (fx.schedulePoll)
        got += 'p';
    if (fx.refresh)
        got += 'r';
    if (fx.syncFrame)
        got += 'f';
    // "lock" has a meaning only when "setLock" is set, so a reply without its word shows neither
    // letter.
    if (fx.setLock)
        got += fx.lock ? 'l' : 'u';
    if (fx.showAsyncIp)
        got += 'a';
    QCOMPARE(got, effects);
    // Compare as sets: the text lists entries by model layout.
    QStringList want = stored.split(' ', Qt::SkipEmptyParts), have = pendingText(m).split(' ', Qt::SkipEmptyParts);
    want.sort();
    have.sort();
    QCOMPARE(have, want);
}

void tst_harlo_protocol::commands_data()
{
    QTest::addColumn<QByteArray>("got");
    QTest::addColumn<QByteArray>("want");
    // Commands are built while the table is filled, so each row already holds the finished bytes
    // and the test just compares them.
    QTest::newRow("phantom on") << Mic::phantomCommand(3, true) << QByteArray("PP 3 1\r");
    QTest::newRow("phantom off") << Mic::phantomCommand(1, false) << QByteArray("PP 1 0\r");
    QTest::newRow("armc") << Mic::armCCommand(true) << QByteArray("SARMC 1\r");
    QTest::newRow("mk2 state") << Mic::stateCommand(Variant::HarloMkII, 4, 'B', true) << QByteArray("STS 4 B=1\r");
    QTest::newRow("jesko state") << Mic::stateCommand(Variant::Jesko, 1, 'R', true) << QByteArray("STS 1 R=1\r");
    // Harlo switches a colour with SCH32 where the other two use STS.
    QTest::newRow("harlo state") << Mic::stateCommand(Variant::Harlo, 2, 'G', false) << QByteArray("SCH32 2 G=0\r");
    QTest::newRow("rgb") << Mic::rgbCommand(1, 255, 255, 0) << QByteArray("SRGB 1 255 255 0\r");
    QTest::newRow("brightness") << Mic::brightnessCommand(1, 'G', 20) << QByteArray("SCH32B 1 G=20\r");
    QTest::newRow("sasip") << Mic::asyncIpCommand("10.0.0.9", "5000") << QByteArray("SASIP 10.0.0.9:5000\r");
    QTest::newRow("mk2 poll") << Mic::pollCommand(Variant::HarloMkII) << QByteArray("GTS 0\r");
    QTest::newRow("harlo poll") << Mic::pollCommand(Variant::Harlo) << QByteArray("GCH32 0\r");
    // Jesko asks for channel 1, while the other two send 0, which a full report answers with all
    // four channels.
    QTest::newRow("jesko poll") << Mic::pollCommand(Variant::Jesko) << QByteArray("GTS 1\r");
}

void tst_harlo_protocol::commands()
{
    QFETCH(QByteArray, got);
    QFETCH(QByteArray, want);
    QCOMPARE(got, want);
}

void tst_harlo_protocol::queries()
{
    // The queries are one byte array with a CR after each. Mk II and Harlo differ in the last one,
    // which fetches the colour levels: GRGB against GCH32B.
    QCOMPARE(Mic::startupQueries(Variant::HarloMkII), QByteArray("GASIP\rGARMC\rGAS\rQUERY\rGRGB 0\r"));
    QCOMPARE(Mic::startupQueries(Variant::Harlo), QByteArray("GASIP\rGARMC\rGAS\rQUERY\rGCH32B 0\r"));
    QCOMPARE(Mic::startupQueries(Variant::Jesko), QByteArray("GASIP\rGRGB 1\r"));
}

void tst_harlo_protocol::asyncIp_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("ipOk");
    QTest::addColumn<bool>("portOk");
    // Left empty when there is nothing to correct: the port is in range or is not a number.
    QTest::addColumn<QString>("clamped");
    QTest::newRow("good") << "10.0.0.5" << "80" << true << true << QString();
    QTest::newRow("three parts") << "10.0.0" << "80" << false << true << QString();
    QTest::newRow("five parts") << "10.0.0.5.6" << "80" << false << true << QString();
    QTest::newRow("out of range") << "300.1.1.1" << "80" << false << true << QString();
    QTest::newRow("empty part") << "10..0.1" << "80" << false << true << QString();
    QTest::newRow("port text") << "10.0.0.5" << "abc" << true << false << QString();
    QTest::newRow("port empty") << "10.0.0.5" << "" << true << false << QString();
    // The text as typed is not valid, but a number outside 0 to 65535 has a nearest allowed value:
    // -1 becomes 0 and 70000 becomes 65535.
    QTest::newRow("port sign") << "10.0.0.5" << "-1" << true << false << "0";
    QTest::newRow("port high") << "10.0.0.5" << "70000" << true << false << "65535";
    QTest::newRow("port top") << "10.0.0.5" << "65535" << true << true << QString();
}

void tst_harlo_protocol::asyncIp()
{
    QFETCH(QString, ip);
    QFETCH(QString, port);
    QFETCH(bool, ipOk);
    QFETCH(bool, portOk);
    QFETCH(QString, clamped);
    QCOMPARE(Mic::validAsyncIp(ip), ipOk);
    QCOMPARE(Mic::validAsyncPort(port), portOk);
    QCOMPARE(Mic::clampedPortText(port), clamped);
}

void tst_harlo_protocol::presetKeys()
{
    const QStringList mk2 = Mic::presetKeys(Variant::HarloMkII);
    // Four phantom keys, ARM_C and three colours for four channels make 4 + 1 + 12 = 17. The
    // colours come in blocks, green, red, then blue, so index 8 is the last green and index 9 the
    // first red.
    QCOMPARE(mk2.size(), 17);
    QCOMPARE(mk2.mid(0, 6), QStringList({ "PP1", "PP2", "PP3", "PP4", "ARM_C", "CH32B_1G" }));
    QCOMPARE(mk2.mid(8, 2), QStringList({ "CH32B_4G", "CH32B_1R" }));
    QCOMPARE(mk2.last(), QStringLiteral("CH32B_4B"));
    QCOMPARE(Mic::presetKeys(Variant::Harlo).size(), 13);
    QCOMPARE(Mic::presetKeys(Variant::Jesko), QStringList({ "CH1_R", "CH1_G", "CH1_B" }));
}

static QByteArray headerFile(const QString &fileVer, const QString &name, const QString &mcu)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement("SNAPSHOT_FILE");
    w.writeStartElement("SNAPSHOT_INFO");
    // A null string leaves the element out of the file, which is not the same as writing it empty;
    // the "no name" row depends on this.
    if (!fileVer.isNull())
        w.writeTextElement("FILE_VER", fileVer);
    w.writeTextElement("PRODUCT_ID", "1");
    if (!name.isNull())
        w.writeTextElement("PRODUCT_NAME", name);
    if (!mcu.isNull())
        w.writeTextElement("PRODUCT_MCU_VER", mcu);
    w.writeEndElement();
    w.writeStartElement("SNAPSHOT_DATA");
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

void tst_harlo_protocol::header_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("minMcu");
    QTest::addColumn<bool>("accepted");
    const Variant mk2 = Variant::HarloMkII, harlo = Variant::Harlo, jesko = Variant::Jesko;
    // The file writes the version as "V1.0" while the minimum is given without the letter.
    QTest::newRow("mk2 good") << mk2 << headerFile("1.1", "Harlo", "V1.0") << "Harlo" << "1.0" << true;
    // Mk II does not accept file version 1.0, which Harlo does in the next row.
    QTest::newRow("mk2 old file") << mk2 << headerFile("1.0", "Harlo", "V1.0") << "Harlo" << "1.0" << false;
    QTest::newRow("harlo old file") << harlo << headerFile("1.0", "Harlo", "V1.0") << "Harlo" << "1.0" << true;
    QTest::newRow("file ver text") << harlo << headerFile("x", "Harlo", "V1.0") << "Harlo" << "1.0" << false;
    QTest::newRow("other model") << harlo << headerFile("1.0", "Jesko", "V1.0") << "Harlo" << "1.0" << false;
    QTest::newRow("model case") << harlo << headerFile("1.0", "harlo", "V1.0") << "Harlo" << "1.0" << false;
    QTest::newRow("no name") << mk2 << headerFile("1.1", QString(), "V1.0") << "Harlo" << "1.0" << false;
    QTest::newRow("mcu low") << mk2 << headerFile("1.1", "Harlo", "V0.9") << "Harlo" << "1.0" << false;
    QTest::newRow("mcu high") << mk2 << headerFile("1.1", "Harlo", "V2.3") << "Harlo" << "1.0" << true;
    // Versions compare as decimal numbers and not part by part: 1.10 equals 1.1 and passes, while
    // 1.05 is below 1.1 and fails.
    QTest::newRow("mcu 1.10 reads 1.1") << mk2 << headerFile("1.1", "Harlo", "V1.10") << "Harlo" << "1.1" << true;
    QTest::newRow("mcu 1.05 below 1.1") << mk2 << headerFile("1.1", "Harlo", "V1.05") << "Harlo" << "1.1" << false;
    QTest::newRow("jesko 0.1") << jesko << headerFile("1.0", "Jesko", "V0.1") << "Jesko" << "0.1" << true;
    QTest::newRow("jesko 0.0") << jesko << headerFile("1.0", "Jesko", "V0.0") << "Jesko" << "0.1" << false;
    // A file without the info block is refused, and so is one that cannot be read as XML.
    QTest::newRow("no info") << mk2 << QByteArray("<SNAPSHOT_FILE><SNAPSHOT_DATA/></SNAPSHOT_FILE>") << "Harlo" << "1.0" << false;
    QTest::newRow("not xml") << mk2 << QByteArray("\x01\x02 garbage <") << "Harlo" << "1.0" << false;
}

void tst_harlo_protocol::header()
{
    QFETCH(Variant, variant);
    QFETCH(QByteArray, file);
    QFETCH(QString, model);
    QFETCH(QString, minMcu);
    QFETCH(bool, accepted);
    QCOMPARE(Mic::checkHeader(variant, file, model, minMcu), accepted);
}

QTEST_GUILESS_MAIN(tst_harlo_protocol)
#include "tst_harlo_protocol.moc"
