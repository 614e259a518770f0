/*
 * Checks the Saffin protocol functions on plain values: reading a reply line into its effects,
 * deciding from a firmware version whether pairing priority is offered, and building the command
 * that sets the name. Qt Test runs a test slot once per row of the table filled by the slot of the
 * same name ending in "_data". For parsing, the whole reply is flattened into one string, so a row
 * fails on an effect too many as well as on one missing.
 */
#include <QtTest>

#include "SaffinProtocol.h"
#include "taDevices.h"

// A reply's effects written as "key=value" words, in a fixed order, so rows stay short.
static QString effects(const Saffin::Reply &r)
{
    QStringList out;
    // An unset value adds no word, which keeps "not mentioned" apart from "off": an unset lock
    // gives nothing, a lock set to false gives "lock=0".
    auto yes = [&](const std::optional<bool> &v, const char *name) {
        if (v)
            out << QString("%1=%2").arg(name).arg(int(*v));
    };
    if (r.toPairingDialog)
        out << "dialog";
    // The brackets make an empty name visible: "name=[]" means the name is set to nothing, no word
    // means it is left alone.
    if (r.name)
        out << "name=[" + *r.name + "]";
    if (r.firmware)
        out << "fw=[" + *r.firmware + "]";
    yes(r.lock, "lock");
    yes(r.stereo, "stereo");
    yes(r.attenuated, "att");
    yes(r.mute, "mute");
    if (r.signal)
        out << QString("signal=%1").arg(*r.signal);
    // Tests for presence, not value, so state 0 still gives "bts=0".
    if (r.btState)
        out << QString("bts=%1").arg(*r.btState);
    if (r.restartConnectionTimer)
        out << "restart";
    return out.join(' ');
}

class TstSaffinProtocol : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void versionCheck_data();
    void versionCheck();
    void nameCommand_data();
    void nameCommand();
};

void TstSaffinProtocol::parse_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("effects");
    QTest::newRow("pair list") << QByteArray("ACK BTPAIRLIST a b") << "dialog";
    QTest::newRow("pair info") << QByteArray("ACK BTPAIRINFO a Phone KEEP=1") << "dialog";
    QTest::newRow("name") << QByteArray("ACK BTN Booth") << "name=[Booth] restart";
    QTest::newRow("name, two tokens") << QByteArray("ACK BTN") << "";
    // The trailing blank yields an empty third token, so this acts where the two-token row above
    // does not.
    QTest::newRow("name, trailing blank empties") << QByteArray("ACK BTN ") << "name=[] restart";
    QTest::newRow("name, two words after") << QByteArray("ACK BTN Left Right") << "name=[Left] restart";
    QTest::newRow("name, UTF-8") << QByteArray("ACK BTN Caf\xc3\xa9") << QString::fromUtf8("name=[Caf\u00e9] restart");
    // A lone 0xE9 is not valid UTF-8, yet must give the same name as the row above.
    QTest::newRow("name, Latin-1 from the link") << QByteArray("ACK BTN Caf\xe9") << QString::fromUtf8("name=[Caf\u00e9] restart");
    QTest::newRow("version") << QByteArray("ACK VERSION 1.2") << "fw=[1.2] restart";
    QTest::newRow("version, two tokens") << QByteArray("ACK VERSION") << "";
    QTest::newRow("lock") << QByteArray("ACK BTL 1") << "lock=1 restart";
    QTest::newRow("stereo, not a number") << QByteArray("ACK STEREO x") << "stereo=0 restart";
    QTest::newRow("attenuated 2") << QByteArray("ACK ATTENUATED 2") << "att=1 restart";
    QTest::newRow("mute short") << QByteArray("ACK MUTE 1") << "mute=1 restart";
    // Counted from one, "ACK" is token 1 and User_Mute=0 is token 9; its 0 wins over the 1 in
    // token 3.
    QTest::newRow("mute long: token 9, not 3")
        << QByteArray("ACK MUTE 1 Line_Mute=0 BT_Mute=0 Amp_Mute=1 Sys_Mute=0 Pair_Mute=0 User_Mute=0")
        << "mute=0 restart";
    QTest::newRow("mute long, user on") << QByteArray("ACK MUTE 0 a b c d e User_Mute=1") << "mute=1 restart";
    // Naming User_Mute selects the long form, so with only four tokens nothing is set, rather than
    // falling back to token 3.
    QTest::newRow("mute names User_Mute, no ninth token") << QByteArray("ACK MUTE 0 User_Mute=1") << "";
    QTest::newRow("mute, ninth token without =") << QByteArray("ACK MUTE 1 a b c d e User_Mute") << "";
    QTest::newRow("mute, empty value") << QByteArray("ACK MUTE 1 a b c d e User_Mute=") << "mute=0 restart";
    QTest::newRow("mute, two tokens") << QByteArray("ACK MUTE") << "";
    QTest::newRow("signal") << QByteArray("ACK BTSIGNAL 1 -60") << "signal=-60";
    QTest::newRow("signal unclamped") << QByteArray("ACK BTSIGNAL 1 -200") << "signal=-200";
    QTest::newRow("signal, three tokens") << QByteArray("ACK BTSIGNAL 1") << "";
    QTest::newRow("signal, not first token") << QByteArray("NACK BTSIGNAL 1 -60") << "";
    QTest::newRow("signal is not a state") << QByteArray("ACK BTSIGNAL") << "";
    QTest::newRow("state") << QByteArray("ACK BTS 2") << "bts=2";
    QTest::newRow("state outside 0-2") << QByteArray("ACK BTS 7") << "bts=7";
    QTest::newRow("state, two tokens") << QByteArray("ACK BTS") << "";
    // The doubled blank makes the third token empty, which reads as 0; the 2 is never reached.
    QTest::newRow("state, blank before the number") << QByteArray("ACK BTS  2") << "bts=0";
    QTest::newRow("state after a line feed") << QByteArray("\nACK BTS 1") << "bts=1";
    QTest::newRow("small letters") << QByteArray("ack bts 2") << "";
    QTest::newRow("NACK with tokens acts") << QByteArray("NACK STEREO 1") << "stereo=1 restart";
    QTest::newRow("other name") << QByteArray("ACK FOO 1") << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TstSaffinProtocol::parse()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, effects);
    // The "::" is needed because the fetched column's local variable hides the function of that
    // name.
    QCOMPARE(::effects(Saffin::parse(line)), effects);
}

// Parts compare as whole numbers from 1.3 upwards: in "1.10", 10 is above 3, where a decimal
// reading would put it below. A missing second part counts as 0.
void TstSaffinProtocol::versionCheck_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("shown");
    QTest::newRow("1.2") << "1.2" << false;
    QTest::newRow("1.3") << "1.3" << true;
    QTest::newRow("1.10 is above 1.3") << "1.10" << true;
    QTest::newRow("2.0") << "2.0" << true;
    QTest::newRow("0.99") << "0.99" << false;
    QTest::newRow("no dot: 1.0") << "1" << false;
    QTest::newRow("no dot: 2.0") << "2" << true;
    QTest::newRow("not a version") << "V1.5" << false;
    QTest::newRow("empty") << "" << false;
}

void TstSaffinProtocol::versionCheck()
{
    QFETCH(QString, version);
    QFETCH(bool, shown);
    taDevices list;
    QCOMPARE(Saffin::offersPairingPriority(version, &list), shown);
    // The answer must be the same without a device list.
    QCOMPARE(Saffin::offersPairingPriority(version, nullptr), shown);
}

void TstSaffinProtocol::nameCommand_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("plain") << "Booth" << QByteArray("BTN Booth\r");
    QTest::newRow("UTF-8") << QString::fromUtf8("Caf\u00e9") << QByteArray("BTN Caf\xc3\xa9\r");
    // A carriage return ends the command, so one kept inside the name would cut it short after
    // "Booth".
    QTest::newRow("CR and LF left out") << "Booth\rDEFAULTS\n" << QByteArray("BTN BoothDEFAULTS\r");
    QTest::newRow("empty") << "" << QByteArray("BTN \r");
}

void TstSaffinProtocol::nameCommand()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, command);
    QCOMPARE(Saffin::nameCommand(name), command);
}

// The moc file is included here because the Q_OBJECT class is defined in this source file, not in
// a header.
QTEST_MAIN(TstSaffinProtocol)
#include "tst_saffin_protocol.moc"
