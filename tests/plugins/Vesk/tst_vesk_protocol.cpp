/*
 * Checks the Vesk text protocol in both directions: parse() turns a received line into a Reply of
 * optional fields, and the command builders turn values into lines ended by CR. For parsing,
 * effects() flattens the Reply into one string, so a row fails when an expected field is missing
 * and also when an unexpected one is set. Commands are compared as whole byte arrays. The last
 * table covers the rules that derive two enabled states from the audio mode.
 */
#include <QtTest>

#include "VeskProtocol.h"

// A reply's effects written as "key=value" words, in a fixed order, so rows stay short.
static QString effects(const Vesk::Reply &r)
{
    // Optional fields are tested for being set, not for their value, so a reported 0 still shows
    // as id=0. The brackets do the same for an empty name: name=[] differs from no name at all.
    QStringList out;
    if (r.refused)
        out << "refused";
    if (r.firmware)
        out << "fw=" + *r.firmware;
    if (r.query)
        out << "query";
    if (r.id)
        out << QString("id=%1").arg(*r.id);
    if (r.controlMode)
        out << QString("cm=%1").arg(*r.controlMode);
    if (r.audioMode)
        out << QString("am=%1").arg(*r.audioMode);
    if (r.callState)
        out << QString("call=%1").arg(*r.callState);
    if (r.usbConnected)
        out << QString("usb=%1").arg(*r.usbConnected);
    if (r.name)
        out << "name=[" + *r.name + "]";
    for (int ch = 0; ch < 3; ++ch)
        if (r.playback[ch])
            out << QString("pv%1=%2").arg(ch).arg(*r.playback[ch]);
    if (r.playbackMute)
        out << QString("pm=%1").arg(*r.playbackMute);
    if (r.recordVolume)
        out << QString("rv=%1").arg(*r.recordVolume);
    if (r.recordMute)
        out << QString("rm=%1").arg(*r.recordMute);
    if (r.defaults)
        out << "defaults";
    return out.join(' ');
}

class TstVeskProtocol : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void volumeCommand_data();
    void volumeCommand();
    void nameCommand_data();
    void nameCommand();
    void poll_data();
    void poll();
    void audioModeRule_data();
    void audioModeRule();
};

void TstVeskProtocol::parse_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("effects");
    QTest::newRow("version") << QByteArray("ACK VERSION 1.4") << "fw=1.4";
    QTest::newRow("version, two fields") << QByteArray("ACK VERSION") << "";
    QTest::newRow("version, extra fields") << QByteArray("ACK VERSION 2.0 build7") << "fw=2.0";
    QTest::newRow("query")
        << QByteArray("ACK QUERY ID=1 AM=2 PV0=-12.5 X=3 RM") << "query id=1 am=2 pv0=-12.5";
    // RV stands before PM in the line, but effects() writes pm before rv, so the expected text
    // follows its order and not the line's.
    QTest::newRow("query, every key")
        << QByteArray("ACK QUERY CM=1 PV1=3 PV2=4.5 RV=-6 PM=1 RM=0") << "query cm=1 pv1=3 pv2=4.5 pm=1 rv=-6 rm=0";
    // A key with an empty or unreadable value still counts as reported and reads 0, unlike the RM
    // without = two rows up, which is skipped.
    QTest::newRow("query, empty and bad values") << QByteArray("ACK QUERY ID= AM=x PV0=abc")
                                                 << "query id=0 am=0 pv0=0";
    QTest::newRow("query, lower-case key skipped") << QByteArray("ACK QUERY id=1") << "query";
    // The value is what follows the first =, here 1=2, which is no number and so reads 0.
    QTest::newRow("query, value holding =") << QByteArray("ACK QUERY CM=1=2") << "query cm=0";
    QTest::newRow("id") << QByteArray("ACK ID 1") << "id=1";
    QTest::newRow("id, missing field") << QByteArray("ACK ID") << "";
    QTest::newRow("cm") << QByteArray("ACK CM 1") << "cm=1";
    // The mode is passed on without a range check, so recordEnabled() and channel2Enabled() have
    // to cope with numbers outside the known modes.
    QTest::newRow("am out of range") << QByteArray("ACK AM 7") << "am=7";
    QTest::newRow("usbcs only the call state") << QByteArray("ACK USBCS 1") << "call=1";
    QTest::newRow("usbc") << QByteArray("ACK USBC 1") << "usb=1";
    QTest::newRow("usbc not a number") << QByteArray("ACK USBC on") << "usb=0";
    QTest::newRow("usbn quoted with blank") << QByteArray("ACK USBN \"My Desk\"") << "name=[My Desk]";
    QTest::newRow("usbn plain") << QByteArray("ACK USBN Desk") << "name=[Desk]";
    QTest::newRow("usbn none") << QByteArray("ACK USBN") << "name=[]";
    QTest::newRow("usbn lone quote") << QByteArray("ACK USBN \"") << "name=[]";
    QTest::newRow("pv channel 0") << QByteArray("ACK PV 0 -12.5") << "pv0=-12.5";
    QTest::newRow("pv channel 2") << QByteArray("ACK PV 2 7") << "pv2=7";
    QTest::newRow("pv channel 3 ignored") << QByteArray("ACK PV 3 5") << "";
    QTest::newRow("pv negative channel ignored") << QByteArray("ACK PV -1 5") << "";
    QTest::newRow("pv missing volume") << QByteArray("ACK PV 1") << "";
    QTest::newRow("pm") << QByteArray("ACK PM 1") << "pm=1";
    QTest::newRow("rv") << QByteArray("ACK RV -3.25") << "rv=-3.25";
    QTest::newRow("rm") << QByteArray("ACK RM 0") << "rm=0";
    QTest::newRow("defaults") << QByteArray("ACK DEFAULTS") << "defaults";
    // A NACK field after the command still refuses the whole line, and nothing else in it is
    // reported.
    QTest::newRow("nack anywhere") << QByteArray("ACK PM NACK 1") << "refused";
    QTest::newRow("nack alone") << QByteArray("NACK") << "refused";
    QTest::newRow("cut at line feed") << QByteArray("ACK ID 1\nACK CM 1") << "id=1";
    // The link cuts at CR: the LF of a CR LF line starts the next one.
    QTest::newRow("line feed of the line before") << QByteArray("\nACK CM 1") << "cm=1";
    QTest::newRow("after a CR LF line") << QByteArray("\nACK USBN \"Desk\"\r") << "name=[Desk]";
    QTest::newRow("cut at carriage return") << QByteArray("ACK RM 1\rNACK") << "rm=1";
    // Two blanks leave an empty field between them, so the value at position 2 is empty and reads
    // 0, while the 1 moves to position 3.
    QTest::newRow("empty fields count") << QByteArray("ACK ID  1") << "id=0";
    // The link hands lines over in Latin-1; a UTF-8 line (a relayed one) reads the same.
    QTest::newRow("name from the link") << QByteArray("ACK USBN \"Caf\xe9\"") << QString::fromUtf8("name=[Caf\u00e9]");
    QTest::newRow("UTF-8 name") << QByteArray("ACK USBN \"Caf\xc3\xa9\"") << QString::fromUtf8("name=[Caf\u00e9]");
    // The bytes ff fe can't occur in UTF-8, so the name is read as Latin-1, one character per
    // byte.
    QTest::newRow("not UTF-8") << QByteArray("ACK USBN \"\xff\xfe\"") << QString::fromUtf8("name=[\u00ff\u00fe]");
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("unknown") << QByteArray("ACK FOO 1") << "";
}

void TstVeskProtocol::parse()
{
    QFETCH(QByteArray, line);
    QTEST(effects(Vesk::parse(line)), "effects");
}

void TstVeskProtocol::volumeCommand_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("command");
    // Commands carry whole numbers, cut and not rounded: -12.7 gives -12, and -0.4 gives 0 without
    // a minus sign. Replies can hold fractions, as pv0=-12.5 above shows.
    QTest::newRow("cut toward zero, negative") << 0 << -12.7 << QByteArray("PV 0 -12\r");
    QTest::newRow("cut toward zero, positive") << 1 << 3.9 << QByteArray("PV 1 3\r");
    QTest::newRow("zero") << 2 << -0.4 << QByteArray("PV 2 0\r");
}

void TstVeskProtocol::volumeCommand()
{
    QFETCH(int, channel);
    QFETCH(double, value);
    QTEST(Vesk::volumeCommand(channel, value), "command");
}

void TstVeskProtocol::nameCommand_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("plain") << "Desk" << QByteArray("USBN \"Desk\"\r");
    QTest::newRow("blank kept") << "My Desk" << QByteArray("USBN \"My Desk\"\r");
    // CR ends a command, so one left inside the name would split it and let REBOOT start a line of
    // its own.
    QTest::newRow("CR and LF taken out") << "a\rREBOOT\nb" << QByteArray("USBN \"aREBOOTb\"\r");
    QTest::newRow("empty") << "" << QByteArray("USBN \"\"\r");
}

void TstVeskProtocol::nameCommand()
{
    QFETCH(QString, name);
    const QByteArray c = Vesk::nameCommand(name);
    QTEST(c, "command");
    QCOMPARE(c.count('\r'), 1);
    QVERIFY(!c.contains('\n'));
}

void TstVeskProtocol::poll_data()
{
    QTest::addColumn<bool>("record");
    QTest::addColumn<bool>("turning");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("record group on") << true << false << QByteArray("USBC\rUSBCS\rRM\rRV\rPM\rPV 0\r");
    // A turning dial drops just the PV 0 request; the other five stay in the same order.
    QTest::newRow("dial turning") << true << true << QByteArray("USBC\rUSBCS\rRM\rRV\rPM\r");
    QTest::newRow("record group off") << false << false << QByteArray("USBC\rUSBCS\r");
}

void TstVeskProtocol::poll()
{
    QFETCH(bool, record);
    QFETCH(bool, turning);
    // join() adds no separator, so the CRs in the expected bytes must come from the commands
    // themselves.
    QTEST(Vesk::pollCommands(record, turning).join(), "wire");
}

void TstVeskProtocol::audioModeRule_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("record");
    QTest::addColumn<bool>("ch2");
    // In these rows record holds below 2, the negative mode included, and ch2 for 2 alone. An
    // unreadable mode such as AM=x is parsed as 0 and so enables record.
    QTest::newRow("0") << 0 << true << false;
    QTest::newRow("1") << 1 << true << false;
    QTest::newRow("2") << 2 << false << true;
    QTest::newRow("3") << 3 << false << false;
    QTest::newRow("9") << 9 << false << false;
    QTest::newRow("-1") << -1 << true << false;
}

void TstVeskProtocol::audioModeRule()
{
    QFETCH(int, mode);
    QTEST(Vesk::recordEnabled(mode), "record");
    QTEST(Vesk::channel2Enabled(mode), "ch2");
}

// No application object is created, which is enough for plain function calls. A test that needs an
// event loop would need another main macro.
QTEST_APPLESS_MAIN(TstVeskProtocol)
#include "tst_vesk_protocol.moc"
