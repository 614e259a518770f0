/*
 * Feeds hand-built bytes and text to static readers and compares the decoded result, so no socket
 * or network is involved. Small helpers assemble a SAP header, an SDP body and a TXT map, and the
 * data functions join or damage these to make the rows that the matching tests fetch. The
 * announcement, clock and family tests expect an empty or null result for input the readers must
 * reject. Only the deletion test keeps state between calls: a session has to be announced before
 * it can be withdrawn. The other readers are checked one call at a time.
 */
#include "AES67Device.h"
#include "AES67Stream.h"
#include "TavroMdnsClient.h"
#include "VCTRLDevice.h"
#include "VelmarAes67CtrlStatus.h"
#include "VelmarAes67Sap.h"

#include <QtTest>

namespace {

// Builds a SAP header: flags, authentication length, the hash 0x1234, the origin address, then
// authentication data. Flag 0x10 marks an IPv6 origin, so 12 bytes extend the 4-byte address to
// 16; flag 0x04 marks a deletion. The length counts 32-bit words: sapHead(0x20, 2) gives 8 + 2 * 4
// = 16 bytes, sapHead(0x30) gives 20.
QByteArray sapHead(quint8 first = 0x20, quint8 authLen = 0)
{
    QByteArray h;
    h.append(char(first)).append(char(authLen)).append("\x12\x34", 2).append("\xc0\x00\x02\x0a", 4);
    if (first & 0x10)
        h.append(QByteArray(12, '\x01'));
    h.append(QByteArray(authLen * 4, '\x07'));
    return h;
}

// The defaults describe an eight-channel audio session named Stage. The last line holds a second
// equals sign on purpose, which sdpKeepsTextUpToSecondEquals relies on.
QByteArray sdp(const QString &media = QStringLiteral("audio"),
    const QString &rtpmap = QStringLiteral("96 L24/48000/8"))
{
    return QStringLiteral("v=0\r\no=- 1 1 IN IP4 192.0.2.10\r\ns=Stage\r\n"
                          "c=IN IP4 239.69.1.2/32\r\nt=0 0\r\nm=%1 5004 RTP/AVP 96\r\n"
                          "a=rtpmap:%2\r\na=ts-refclk:ptp=IEEE1588-2008:00-11:0\r\n")
        .arg(media, rtpmap)
        .toUtf8();
}

QStringList txNames(int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << QStringLiteral("TX Channel %1").arg(i);
    return out;
}

// Only the family differs between rows; recordFor must carry mac_addr over into the record.
QMap<QByteArray, QByteArray> txt(const QByteArray &family)
{
    QMap<QByteArray, QByteArray> t;
    t.insert("ProductFamily", family);
    t.insert("mac_addr", "00:11:22:33:44:55");
    t.insert("Model", "Tessik");
    return t;
}

} // namespace

// QtTest pairs each test with the slot of the same name plus _data and runs it once per row, so
// the two must be renamed together. QFETCH likewise needs the column's exact name and type.
class TestAes67Readers : public QObject
{
    Q_OBJECT
private slots:
    void sapAnnouncement_data();
    void sapAnnouncement();
    void sdpKeepsTextUpToSecondEquals();
    void sapDeletionNamesStream_data();
    void sapDeletionNamesStream();
    void clockMaster_data();
    void clockMaster();
    void streamChannelNames_data();
    void streamChannelNames();
    void familySort_data();
    void familySort();
    void subnets_data();
    void subnets();
};

void TestAes67Readers::sapAnnouncement_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("stream");
    QTest::addColumn<QStringList>("names");

    // The NUL ends the payload type. It is added as a char because a QByteArray built from a plain
    // literal stops at the first NUL.
    const QByteArray typed = QByteArray("application/sdp") + '\0' + sdp();
    QTest::newRow("with payload type") << sapHead() + typed << true << txNames(8);
    QTest::newRow("without payload type") << sapHead() + sdp() << true << txNames(8);
    QTest::newRow("IPv6 origin") << sapHead(0x30) + typed << true << txNames(8);
    QTest::newRow("authentication data") << sapHead(0x20, 2) + typed << true << txNames(8);
    // An rtpmap without a channel count means one channel, hence a single name.
    QTest::newRow("mono without a count")
        << sapHead() + sdp("audio", "96 L24/48000") << true << txNames(1);
    QTest::newRow("video") << sapHead() + sdp("video") << false << QStringList();
    QTest::newRow("other payload type")
        << sapHead() + QByteArray("text/plain") + '\0' + sdp() << false << QStringList();
    QTest::newRow("deletion") << sapHead(0x24) + typed << false << QStringList();
    QTest::newRow("header only") << sapHead() << false << QStringList();
    QTest::newRow("short header") << QByteArray("\x20\x00\x12", 3) << false << QStringList();
    // The length byte becomes 255, which claims 255 * 4 = 1020 bytes of authentication data in a
    // datagram of 8, so the reader must check the length before skipping that far.
    QTest::newRow("authentication past the end")
        << sapHead(0x20, 0).left(8).replace(1, 1, "\xff") << false << QStringList();
    QTest::newRow("no connection line")
        << sapHead() + QByteArray("v=0\r\ns=X\r\nm=audio 5004 RTP/AVP 96\r\n") << false
        << QStringList();
}

void TestAes67Readers::sapAnnouncement()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, stream);
    QFETCH(QStringList, names);
    const QHostAddress sender(QStringLiteral("192.0.2.10"));
    // The scoped pointer owns the returned stream and frees it on every exit, including a failed
    // QCOMPARE, which returns from the test.
    QScopedPointer<AES67Stream> s(VelmarAes67Sap::streamFromDatagram(datagram, sender));
    QCOMPARE(bool(s), stream);
    if (!s)
        return;
    QCOMPARE(s->name(), QStringLiteral("Stage"));
    QCOMPARE(s->devType(), taDevice::DEV_TYPE_AES67_STREAM);
    QCOMPARE(s->address(), sender);
    QCOMPARE(QHostAddress(s->multicastAddress()), QHostAddress(QStringLiteral("239.69.1.2")));
    QCOMPARE(s->port(), quint16(5004));
    QCOMPARE(s->channelNames(), names);
}

void TestAes67Readers::sapDeletionNamesStream_data()
{
    QTest::addColumn<QByteArray>("deletion");
    QTest::addColumn<QString>("name");
    const QByteArray typed = QByteArray("application/sdp") + '\0';
    QByteArray otherHash = sapHead(0x24);
    // Turns the hash 0x1234 into 0x5634, so these rows can be matched only by the origin line of
    // their SDP.
    otherHash[2] = '\x56';
    // Session id 1 stays and only the version goes from 1 to 2: a match by origin must ignore the
    // version.
    QByteArray newVersion = sdp();
    newVersion.replace("o=- 1 1", "o=- 1 2");
    QTest::newRow("same hash, header only") << sapHead(0x24) << "Stage";
    QTest::newRow("same hash, with its SDP") << sapHead(0x24) + typed + sdp() << "Stage";
    QTest::newRow("other hash, same origin") << otherHash + typed + newVersion << "Stage";
    QTest::newRow("other hash, origin line only")
        << otherHash + typed + "v=0\r\no=- 1 1 IN IP4 192.0.2.10\r\n" << "Stage";
    // Session id 9 was never announced, so the name can come only from the s= line of the deletion
    // itself. Without an SDP there is no name to return.
    QByteArray unknown = sdp();
    unknown.replace("o=- 1 1", "o=- 9 1").replace("s=Stage", "s=Booth");
    QTest::newRow("session never heard, named by its SDP") << otherHash + typed + unknown << "Booth";
    QTest::newRow("session never heard, no SDP") << otherHash << "";
}

// A deletion finds the stream of the session it ends, once.
void TestAes67Readers::sapDeletionNamesStream()
{
    QFETCH(QByteArray, deletion);
    QFETCH(QString, name);
    QVERIFY(VelmarAes67Sap::isDeletion(deletion));
    VelmarAes67Sap::Sessions sessions;
    const QByteArray announcement = sapHead() + QByteArray("application/sdp") + '\0' + sdp();
    QVERIFY(!VelmarAes67Sap::isDeletion(announcement));
    sessions.announce(announcement, QStringLiteral("Stage"));
    // For the Stage rows this call removes the session, so the header-only deletion that follows
    // finds nothing. For the Booth row and the nameless row the announced session must survive,
    // and the same second call still returns Stage.
    QCOMPARE(sessions.withdraw(deletion), name);
    // Withdrawn once: the session is forgotten; a deletion of another leaves it.
    QCOMPARE(sessions.withdraw(sapHead(0x24)).isEmpty(), name == QLatin1String("Stage"));
}

void TestAes67Readers::sdpKeepsTextUpToSecondEquals()
{
    // Repeated keys collect in one list in the order of their lines. The text after a second
    // equals sign is cut, so ts-refclk:ptp=IEEE1588-2008:00-11:0 becomes ts-refclk:ptp.
    const QMap<char, QStringList> map = VelmarAes67Sap::sdpMap(sdp());
    QCOMPARE(map.value('a'),
        QStringList({ QStringLiteral("rtpmap:96 L24/48000/8"), QStringLiteral("ts-refclk:ptp") }));
    QCOMPARE(map.value('s'), QStringList { QStringLiteral("Stage") });
}

void TestAes67Readers::clockMaster_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("master");
    // The first byte is the kind and the second the format, which decides where the 8-byte
    // identity starts: offset 4 for format 2, offset 8 for format 3. Twelve bytes are therefore
    // enough for format 2, while the cut format 3 row, also twelve bytes long, must give an empty
    // text.
    const QByteArray id = QByteArray::fromHex("0102030405060708");
    QTest::newRow("format 2") << QByteArray::fromHex("80020000") + id + QByteArray(3, 0)
                              << QStringLiteral("01:02:03:04:05:06:07:08");
    QTest::newRow("format 2 exactly to the identity")
        << QByteArray::fromHex("80020000") + id << QStringLiteral("01:02:03:04:05:06:07:08");
    QTest::newRow("format 3") << QByteArray::fromHex("8003000000030001") + id + QByteArray(10, 0)
                              << QStringLiteral("01:02:03:04:05:06:07:08");
    QTest::newRow("format 3 cut inside the identity")
        << QByteArray::fromHex("8003000000030001") + id.left(4) << QString();
    QTest::newRow("kind and format only") << QByteArray::fromHex("8003") << QString();
    QTest::newRow("kind only") << QByteArray::fromHex("80") << QString();
    // At 20 bytes this is long enough for format 3, so it is the kind 0x81 that rules it out.
    QTest::newRow("extended status") << QByteArray::fromHex("81030000") + id + id << QString();
}

void TestAes67Readers::clockMaster()
{
    QFETCH(QByteArray, status);
    QFETCH(QString, master);
    QCOMPARE(VelmarAes67CtrlStatus::clockMasterText(status), master);
}

void TestAes67Readers::streamChannelNames_data()
{
    QTest::addColumn<QVector<qint8>>("map");
    QTest::addColumn<QStringList>("names");
    // Only values 8 to 15 name a channel, and map order is kept. Values 8 to 11 are used directly
    // as the index into the names, 12 to 15 are raised by 4: 12 gives n16 and 15 gives n19, while
    // 3, -1 and 0 are skipped.
    QTest::newRow("mixed") << QVector<qint8> { 8, 12, 3, 15, -1, 9, 0, 0 }
                           << QStringList { "n8", "n16", "n19", "n9" };
    QTest::newRow("none from 8 to 15")
        << QVector<qint8> { 0, 1, 7, 16, -8, 0, 0, 0 } << QStringList();
    QTest::newRow("short map") << QVector<qint8> { 11 } << QStringList { "n11" };
}

void TestAes67Readers::streamChannelNames()
{
    QFETCH(QVector<qint8>, map);
    QFETCH(QStringList, names);
    QStringList blockNames;
    // Each name carries its own index, so a wrong lookup shows which entry was read.
    for (int i = 0; i < 32; ++i)
        blockNames << QStringLiteral("n%1").arg(i);
    QCOMPARE(VelmarAes67CtrlStatus::streamChannelNames(blockNames, { map }), names);
    // Block 1 holding fewer names than a map points at adds nothing past its end.
    QVERIFY(
        VelmarAes67CtrlStatus::streamChannelNames(blockNames.mid(0, 8), { { 12, 13 } }).isEmpty());
    QVERIFY(VelmarAes67CtrlStatus::streamChannelNames(blockNames, {}).isEmpty());
}

void TestAes67Readers::familySort_data()
{
    QTest::addColumn<QByteArray>("family");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("productFamily");
    // Type 0 means that no record is expected, and product family -1 that there is none to
    // compare. taAES67 must match exactly, whereas the Oxlen names may sit inside a longer text.
    QTest::newRow("own AES67") << QByteArray("taAES67") << int(taDevice::DEV_TYPE_AES67) << 0;
    QTest::newRow("Oxlen AES67") << QByteArray("Oxlen-AES67") << int(taDevice::DEV_TYPE_AES67) << 1;
    QTest::newRow("Oxlen AES67 inside a longer text")
        << QByteArray("X-Oxlen-AES67") << int(taDevice::DEV_TYPE_AES67) << 1;
    QTest::newRow("control inside a longer text")
        << QByteArray("My-Oxlen-Control-2") << int(taDevice::DEV_TYPE_CTRL) << -1;
    QTest::newRow("not exactly taAES67") << QByteArray("taAES67X") << 0 << -1;
    QTest::newRow("other") << QByteArray("Dante") << 0 << -1;
}

void TestAes67Readers::familySort()
{
    QFETCH(QByteArray, family);
    QFETCH(int, type);
    QFETCH(int, productFamily);
    const QHostAddress addr(QStringLiteral("192.0.2.10"));
    QScopedPointer<taDevice> r(TavroMdnsClient::recordFor(txt(family), QStringLiteral("D"), addr));
    QCOMPARE(r ? int(r->devType()) : 0, type);
    if (!r)
        return;
    QCOMPARE(r->name(), QStringLiteral("D"));
    QCOMPARE(r->address(), addr);
    QCOMPARE(r->macAddress(), QStringLiteral("00:11:22:33:44:55"));
    // The cast holds because only DEV_TYPE_AES67 rows have a family of 0 or more, and a wrong type
    // has already ended the test above.
    if (productFamily >= 0)
        QCOMPARE(static_cast<AES67Device *>(r.data())->productFamily(), productFamily);
    QVERIFY(!TavroMdnsClient::recordFor({}, QStringLiteral("D"), addr));
}

void TestAes67Readers::subnets_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("inside");
    QTest::newRow("same /24") << "192.0.2.10" << true;
    QTest::newRow("outside") << "198.51.100.7" << false;
    QTest::newRow("second entry") << "10.1.2.3" << true;
}

void TestAes67Readers::subnets()
{
    QFETCH(QString, address);
    QFETCH(bool, inside);
    QNetworkAddressEntry v6;
    v6.setIp(QHostAddress(QStringLiteral("fe80::1")));
    v6.setPrefixLength(64);
    QNetworkAddressEntry a;
    a.setIp(QHostAddress(QStringLiteral("192.0.2.1")));
    a.setPrefixLength(24);
    QNetworkAddressEntry b;
    b.setIp(QHostAddress(QStringLiteral("10.1.0.1")));
    b.setPrefixLength(16);
    QCOMPARE(TavroMdnsClient::inSubnets(QHostAddress(address), { v6, a, b }), inside);
    QVERIFY(!TavroMdnsClient::inSubnets(QHostAddress(address), {}));
}

QTEST_GUILESS_MAIN(TestAes67Readers)
#include "tst_aes67_readers.moc"
