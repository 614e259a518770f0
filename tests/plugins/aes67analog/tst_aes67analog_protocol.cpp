/*
 * Checks the text and byte handling behind the analog AES67 models without a window, a plug-in or
 * a device. Query replies are parsed into a DataModel whose keys depend on the Model, level
 * datagrams are split into outputs and inputs, and set commands and preset texts are built from
 * the same Model descriptions. Most tests take rows that name a model, which byName() looks up.
 * They concentrate on input that is incomplete, unknown to the model or out of range.
 */
#include <QtTest>

#include "AnalogModel.h"

using namespace Aes67Analog;

Q_DECLARE_METATYPE(const Model *)

namespace {

// Names must match exactly. An unknown one gives null, and several tests dereference the result at
// once, so a new row has to use a name from allModels().
const Model *byName(const QString &name)
{
    for (const Model *m : allModels()) {
        if (m->name == name)
            return m;
    }
    return nullptr;
}

// "key=value valid" for every member, in DataModel order; "-" for a member never set.
QStringList members(const DataModel &d)
{
    QStringList out;
    for (const Key &k : d.keys()) {
        const ParamValue *v = d.member(k);
        // The valid flag marks a value that has been reported and not yet shown. The list
        // therefore checks which keys the model has, which of them the reply set and what they
        // became.
        out << (v->valid ? QStringLiteral("%1=%2").arg(k.name()).arg(v->value) : k.name() + "=-");
    }
    return out;
}

} // namespace

class TestAes67AnalogProtocol : public QObject
{
    Q_OBJECT

private slots:
    void query_data();
    void query();
    void volumeThatIsNoIntegerKeepsTheValue();
    void classify_data();
    void classify();
    void deviceName();
    void levels_data();
    void levels();
    void commands_data();
    void commands();
    void presetTexts_data();
    void presetTexts();
};

// Gains and sources are stored as positions in the model's table, switches as 1 or 0 and volumes
// in dB. The expected list names every key of the model, so a value landing under the wrong key
// shows up as well.
void TestAes67AnalogProtocol::query_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("members");
    QTest::newRow("Dessar, OM1 ending CR LF")
        << "Dessar"
        << "ACK QUERY ID=ON IG1=25.0 PP1=OFF OV1=-12 OM1=ON\r\n"
        << QStringList { "ID=1", "IG1=2", "IG2=-", "IG3=-", "IG4=-", "PP1=0", "PP2=-", "PP3=-",
               "PP4=-", "OV1=-12", "OV2=-", "OM1=1", "OM2=-" };
    // 12.5 is not a Dessar gain, so IG2 becomes 3, the same index as 40.0 gives.
    QTest::newRow("Dessar gains outside the table are the fourth")
        << "Dessar"
        << "ACK QUERY IG1=40.0 IG2=12.5 IG3=-18.0 IG4=-3.0 PP4=ON"
        << QStringList { "ID=-", "IG1=3", "IG2=3", "IG3=0", "IG4=1", "PP1=-", "PP2=-", "PP3=-",
               "PP4=1", "OV1=-", "OV2=-", "OM1=-", "OM2=-" };
    // The same indexes stand for other gains here: 0 is 0.0 and 3 is 45.0.
    QTest::newRow("Nimbro+ gains and pads")
        << "Nimbro+"
        << "ACK QUERY IG1=0.0 IP1=ON IG2=45.0 IP2=OFF PP2=ON"
        << QStringList { "ID=-", "IG1=0", "IG2=3", "IP1=1", "IP2=0", "PP1=-", "PP2=1", "OV1=-",
               "OV2=-", "OM1=-", "OM2=-" };
    // The lower-case a is not taken as source A. It falls back to index 2, which is A+B.
    QTest::newRow("Tessik selections, case-sensitive")
        << "Tessik"
        << "ACK QUERY IS3=A+B IS4=a OM2=ON\r\n"
        << QStringList { "ID=-", "IG1=-", "IG2=-", "IS3=2", "IS4=2", "PP1=-", "PP2=-", "OV1=-",
               "OV2=-", "OM1=-", "OM2=1" };
    // IS3 is a key of Tessik but not of Gavrel+, and PP1 has no value, so neither sets anything.
    // The double space does no harm either.
    QTest::newRow("Gavrel+ levels; unknown keys and bare words skipped")
        << "Gavrel+"
        << "ACK QUERY  IP3=ON IP4=OFF XX=1 IS3=A PP1"
        << QStringList { "ID=-", "IG1=-", "IG2=-", "PP1=-", "PP2=-", "IP3=1", "IP4=0", "OV1=-",
               "OV2=-", "OM1=-", "OM2=-" };
    QTest::newRow("Fasker four outputs, the last of a key wins")
        << "Fasker"
        << "ACK QUERY OV1=-3 OV4=-100 OM4=ON OM3=OFF OV1=-5"
        << QStringList { "ID=-", "OV1=-5", "OV2=-", "OV3=-", "OV4=-100", "OM1=-", "OM2=-", "OM3=0",
               "OM4=1" };
}

void TestAes67AnalogProtocol::query()
{
    QFETCH(QString, model);
    QFETCH(QString, reply);
    QFETCH(QStringList, members);
    const Model *m = byName(model);
    QVERIFY(m);
    DataModel d(*m);
    // Qualified because the test slot of the same name would otherwise hide the library function.
    QCOMPARE(Aes67Analog::classify(reply), Reply::Query);
    parseQuery(*m, reply, d);
    // The leading :: picks the helper function, which the local list of the same name hides.
    QCOMPARE(::members(d), members);
}

void TestAes67AnalogProtocol::volumeThatIsNoIntegerKeepsTheValue()
{
    DataModel d(dessar());
    parseQuery(dessar(), "ACK QUERY OV2=-20", d);
    // Clearing the flag makes it possible to see whether the second reply sets the value again.
    d.member({ Param::Volume, 2 })->valid = false; // shown
    // A volume that is no integer is not taken: read as 0 dB it would turn the output fully up.
    parseQuery(dessar(), "ACK QUERY OV2=-7.5 OV1=loud OM1=OFF", d);
    QCOMPARE(d.member({ Param::Volume, 2 })->valid, false);
    QCOMPARE(d.member({ Param::Volume, 2 })->value, -20);
    QCOMPARE(d.member({ Param::Volume, 1 })->valid, false);
    // The two bad volumes do not stop the parsing, and the mute that follows them is still taken.
    QCOMPARE(d.member({ Param::Mute, 1 })->valid, true);
}

// The kind is passed as an int, which Qt Test can store in a column without registering the enum.
// LOAD and DEFAULTS both count as Reload when acknowledged, while a NACK is ignored whatever
// command it answers.
void TestAes67AnalogProtocol::classify_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("kind");
    QTest::newRow("query") << "ACK QUERY ID=OFF\r\n" << int(Reply::Query);
    QTest::newRow("refused query") << "NACK QUERY\r\n" << int(Reply::Ignored);
    QTest::newRow("name") << "ACK GETDEVICENAME Unit-1\r\n" << int(Reply::DeviceName);
    QTest::newRow("network") << "ACK NETCFG MODE=DHCP\r\n" << int(Reply::NetworkConfig);
    QTest::newRow("load") << "ACK LOAD 3\r\n" << int(Reply::Reload);
    QTest::newRow("defaults") << "ACK DEFAULTS\r\n" << int(Reply::Reload);
    QTest::newRow("refused load") << "NACK LOAD 3\r\n" << int(Reply::Ignored);
    QTest::newRow("set confirmation") << "ACK IG 1 25.0\r\n" << int(Reply::Ignored);
}

void TestAes67AnalogProtocol::classify()
{
    QFETCH(QString, reply);
    QFETCH(int, kind);
    QCOMPARE(int(Aes67Analog::classify(reply)), kind);
}

// The name ends at the first space, so "Studio A" gives "Studio". A reply without a name returns
// false and leaves the caller's string untouched.
void TestAes67AnalogProtocol::deviceName()
{
    QString name = "kept";
    QVERIFY(parseDeviceName("ACK GETDEVICENAME Studio A\r\n", &name));
    QCOMPARE(name, QStringLiteral("Studio"));
    QVERIFY(parseDeviceName("ACK GETDEVICENAME Unit-7\r\n", &name));
    QCOMPARE(name, QStringLiteral("Unit-7"));
    name = "kept";
    QVERIFY(!parseDeviceName("ACK GETDEVICENAME\r\n", &name));
    QCOMPARE(name, QStringLiteral("kept"));
}

// fromHex() skips the spaces, which only set the parts apart: a four-byte header with the output
// count in byte 2 and the input count in byte 3, then the output levels, then the input levels.
// Levels are signed bytes, so f6 is -10.
void TestAes67AnalogProtocol::levels_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QVector<int>>("outputs");
    QTest::addColumn<QVector<int>>("inputs");
    QTest::newRow("Dessar 2 and 4")
        << "Dessar" << QByteArray::fromHex("810002 04 f6ec e2d8cec4") << QVector<int> { -10, -20 }
        << QVector<int> { -30, -40, -50, -60 };
    // Counts from the device beyond the strips or the bytes that came: what is there.
    QTest::newRow("counts too large, datagram short")
        << "Dessar" << QByteArray::fromHex("8100ffff f6ec e2") << QVector<int> { -10, -20 }
        << QVector<int> {};
    // Four inputs arrive, but the model has meters for two, so -50 and -60 are dropped.
    QTest::newRow("Nimbro+ takes two input levels")
        << "Nimbro+" << QByteArray::fromHex("810002 04 f6ec e2d8cec4") << QVector<int> { -10, -20 }
        << QVector<int> { -30, -40 };
    QTest::newRow("Fasker reads no input block")
        << "Fasker" << QByteArray::fromHex("810004 02 01020304 0506") << QVector<int> { 1, 2, 3, 4 }
        << QVector<int> {};
    // The header announces levels that do not follow, and both lists stay empty.
    QTest::newRow("header only") << "Tessik" << QByteArray::fromHex("81000202") << QVector<int> {}
                                 << QVector<int> {};
    QTest::newRow("too short") << "Tessik" << QByteArray::fromHex("8100") << QVector<int> {}
                               << QVector<int> {};
}

void TestAes67AnalogProtocol::levels()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, datagram);
    QFETCH(QVector<int>, outputs);
    QFETCH(QVector<int>, inputs);
    const Levels l = readLevels(*byName(model), datagram);
    QCOMPARE(l.outputs, outputs);
    QCOMPARE(l.inputs, inputs);
}

// An empty array means that the model has no such control on that input and no command may be
// built. Tessik's input 3, for example, has a source selection but no gain, phantom or pad.
void TestAes67AnalogProtocol::commands_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("gain");
    QTest::addColumn<QByteArray>("phantom");
    QTest::addColumn<QByteArray>("pad");
    // input n: gain index 3, phantom on, pad on
    QTest::newRow("Dessar input 3")
        << "Dessar" << QByteArray("IG 3 40.0\r") << QByteArray("PP 3 1\r") << QByteArray();
    QTest::newRow("Nimbro+ input 2") << "Nimbro+" << QByteArray("IG 2 45.0\r")
                                     << QByteArray("PP 2 1\r") << QByteArray("IP 2 1\r");
    // The pad command on this model sets the input level, which inputs 3 and 4 have in place of
    // gain and phantom.
    QTest::newRow("Gavrel+ input 3")
        << "Gavrel+" << QByteArray() << QByteArray() << QByteArray("IP 3 1\r");
    QTest::newRow("Tessik input 3") << "Tessik" << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("Nimbro+ input 3") << "Nimbro+" << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("Fasker input 1") << "Fasker" << QByteArray() << QByteArray() << QByteArray();
}

void TestAes67AnalogProtocol::commands()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, gain);
    QFETCH(QByteArray, phantom);
    QFETCH(QByteArray, pad);
    const Model &m = *byName(model);
    // The input number is the last character of the row's name, so "Dessar input 3" gives 3. New
    // rows must end in a single digit.
    const int input = QString(QTest::currentDataTag()).right(1).toInt();
    QCOMPARE(inputGainCommand(m, input, 3), gain);
    QCOMPARE(phantomCommand(m, input, true), phantom);
    QCOMPARE(padCommand(m, input, true), pad);
    // The gain tables have four entries, 0 to 3. Index 4 must give no command for any row.
    QCOMPARE(inputGainCommand(m, input, 4), QByteArray());
}

// The value column holds what a control works with: a position in the gain or source table, 1 or 0
// for a switch, or dB for a volume.
void TestAes67AnalogProtocol::presetTexts_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("read");
    QTest::addColumn<double>("value");
    QTest::newRow("gain") << "Dessar"
                          << "IG1"
                          << "25.0" << true << 2.0;
    // A text outside the gain table is still read and gives the last entry, index 3. A volume has
    // no such fallback.
    QTest::newRow("gain other") << "Dessar"
                                << "IG1"
                                << "9" << true << 3.0;
    QTest::newRow("Nimbro+ gain") << "Nimbro+"
                                  << "IG2"
                                  << "15.0" << true << 1.0;
    QTest::newRow("phantom") << "Dessar"
                             << "PP2"
                             << "ON" << true << 1.0;
    QTest::newRow("phantom lower case") << "Dessar"
                                        << "PP2"
                                        << "on" << true << 0.0;
    QTest::newRow("select a") << "Tessik"
                              << "IS3"
                              << "a" << true << 2.0;
    QTest::newRow("select B") << "Tessik"
                              << "IS4"
                              << "B" << true << 1.0;
    QTest::newRow("mute 1") << "Fasker"
                            << "OM4"
                            << "1" << true << 1.0;
    // Presets store mute as 1 or 0, unlike phantom, which uses ON and OFF. ON therefore reads as
    // not muted.
    QTest::newRow("mute ON is not mute") << "Fasker"
                                         << "OM1"
                                         << "ON" << true << 0.0;
    QTest::newRow("volume") << "Fasker"
                            << "OV3"
                            << "-37" << true << -37.0;
    // A volume that is no number is not read: as 0 dB it would be the loudest.
    QTest::newRow("volume no number") << "Fasker"
                                      << "OV3"
                                      << "\n    " << false << 0.0;
}

void TestAes67AnalogProtocol::presetTexts()
{
    QFETCH(QString, model);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(bool, read);
    QFETCH(double, value);
    const Model &m = *byName(model);
    // The key is looked up among the model's preset keys to find its parameter, so a row with a
    // key the model does not store fails at the check below.
    const auto k = std::find_if(
        m.presetKeys.begin(), m.presetKeys.end(), [&](const Key &x) { return x.name() == key; });
    QVERIFY(k != m.presetKeys.end());
    double v = 0;
    QCOMPARE(presetValue(m, k->param, text, &v), read);
    if (read) {
        QCOMPARE(v, value);
        // What is read back is written the same way (texts outside the tables as the fallback).
        const QString again = presetText(m, k->param, v);
        double back = 0;
        QVERIFY(presetValue(m, k->param, again, &back));
        // For the Dessar text "9" the value 3 is written back as 40.0, and reading that gives 3
        // again.
        QCOMPARE(back, v);
    }
    // Volumes are written in whole dB with a half rounded up: -2.5 gives -2 and 2.5 gives 3, while
    // -37.8 goes to the nearest, -38.
    QCOMPARE(presetText(m, Param::Volume, -2.5), QStringLiteral("-2"));
    QCOMPARE(presetText(m, Param::Volume, 2.5), QStringLiteral("3"));
    QCOMPARE(presetText(m, Param::Volume, -37.8), QStringLiteral("-38"));
}

// No application object is created, so tests added here cannot use widgets or rely on an event
// loop.
QTEST_APPLESS_MAIN(TestAes67AnalogProtocol)
#include "tst_aes67analog_protocol.moc"
