/*
 * Checks the DNS-SD calls that can be tried without a peer: building an escaped full name, reading
 * keys out of a raw TXT record, and refusing bad arguments at the call. The first two are table
 * driven: QtTest runs the _data slot, then the slot of the same name once per row, which fetches
 * the columns by name and type. The refusals run in one slot and share a single reference, which
 * must still be null after the failed calls.
 */
#include <QtTest>

#include "dante_dnssd.h"

#include <cstring>

class TestDnssdCalls : public QObject
{
    Q_OBJECT

private slots:
    void constructFullName_data();
    void constructFullName();
    void txtRecord_data();
    void txtRecord();
    void badArguments();
};

void TestDnssdCalls::constructFullName_data()
{
    QTest::addColumn<QByteArray>("service");
    // A null QByteArray still gives a non-null constData(), pointing at an empty string, so the
    // null service of the "type only" row needs a column of its own.
    QTest::addColumn<bool>("noService");
    QTest::addColumn<QByteArray>("regtype");
    QTest::addColumn<QByteArray>("domain");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("instance") << QByteArray("Amp-1") << false << QByteArray("_netaudio-arc._udp.")
                              << QByteArray("local") << QByteArray("Amp-1._netaudio-arc._udp.local.");
    QTest::newRow("type only") << QByteArray() << true << QByteArray("_netaudio-arc._udp") << QByteArray("local.")
                               << QByteArray("_netaudio-arc._udp.local.");
    // A dot inside the service must not be read as a label break, so a.b\c becomes a\.b\\c, while
    // the dots of the type and domain stay separators.
    QTest::newRow("dot and backslash escaped")
        << QByteArray("a.b\\c") << false << QByteArray("_netaudio-chan._udp.") << QByteArray("local")
        << QByteArray("a\\.b\\\\c._netaudio-chan._udp.local.");
    QTest::newRow("blank and UTF-8 kept") << QByteArray("Rack \xc3\x84") << false << QByteArray("_x._tcp")
                                          << QByteArray("local") << QByteArray("Rack \xc3\x84._x._tcp.local.");
}

void TestDnssdCalls::constructFullName()
{
    QFETCH(QByteArray, service);
    QFETCH(bool, noService);
    QFETCH(QByteArray, regtype);
    QFETCH(QByteArray, domain);
    QFETCH(QByteArray, expected);
    char out[kDNSServiceMaxDomainName];
    QCOMPARE(DNSServiceConstructFullName(out, noService ? nullptr : service.constData(), regtype.constData(),
                                         domain.constData()),
             0);
    QCOMPARE(QByteArray(out), expected);
}

void TestDnssdCalls::txtRecord_data()
{
    QTest::addColumn<QByteArray>("txt");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("contains");
    QTest::addColumn<bool>("hasValue");
    QTest::addColumn<QByteArray>("value");
    // Four entries, each a length byte and its text: 16 + 9 + 9 + 5 = 39 bytes. The literals are
    // split after the length because a hex escape would otherwise take in a following a or d.
    const QByteArray rec("\x0f" "arcp_vers=2.8.1" "\x08" "vers_min" "\x08" "default=" "\x04" "safe", 39);
    QTest::newRow("value") << rec << QByteArray("arcp_vers") << true << true << QByteArray("2.8.1");
    QTest::newRow("key any case") << rec << QByteArray("ARCP_VERS") << true << true << QByteArray("2.8.1");
    QTest::newRow("key without =") << rec << QByteArray("vers_min") << true << false << QByteArray();
    // With = and nothing after it the pointer is non-null and the length 0; without = the pointer
    // is null. The hasValue column carries this, since QByteArray compares null and empty as
    // equal.
    QTest::newRow("empty value") << rec << QByteArray("default") << true << true << QByteArray("");
    QTest::newRow("last entry") << rec << QByteArray("safe") << true << false << QByteArray();
    QTest::newRow("absent") << rec << QByteArray("id") << false << false << QByteArray();
    QTest::newRow("prefix of a key") << rec << QByteArray("arcp") << false << false << QByteArray();
    // an entry whose length runs past the record ends the search
    QTest::newRow("overrun") << QByteArray("\x04" "id=1" "\x09" "safe", 10) << QByteArray("safe") << false << false
                             << QByteArray();
    QTest::newRow("empty record") << QByteArray() << QByteArray("id") << false << false << QByteArray();
}

void TestDnssdCalls::txtRecord()
{
    QFETCH(QByteArray, txt);
    QFETCH(QByteArray, key);
    QFETCH(bool, contains);
    QFETCH(bool, hasValue);
    QFETCH(QByteArray, value);
    QCOMPARE(TXTRecordContainsKey(uint16_t(txt.size()), txt.constData(), key.constData()), contains ? 1 : 0);
    // Starts at a length that no row expects, so the "empty value" row passes only if the call
    // writes 0 here.
    uint8_t len = 0xff;
    const void *v = TXTRecordGetValuePtr(uint16_t(txt.size()), txt.constData(), key.constData(), &len);
    QCOMPARE(v != nullptr, hasValue);
    if (hasValue)
        QCOMPARE(QByteArray(static_cast<const char *>(v), len), value);
}

// Gives the refused browses a usable callback, so that the error comes from the argument under
// test.
static void browseReply(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType, const char *, const char *,
                        const char *, void *)
{
}

void TestDnssdCalls::badArguments()
{
    DNSServiceRef ref = nullptr;
    // Refused in turn: no type, a type without its protocol label, a domain other than local, no
    // callback, and an unknown interface index, which has an error code of its own.
    QCOMPARE(DNSServiceBrowse(&ref, 0, 0, nullptr, "local", browseReply, nullptr), kDNSServiceErr_BadParam);
    QCOMPARE(DNSServiceBrowse(&ref, 0, 0, "_netaudio-arc", "local", browseReply, nullptr), kDNSServiceErr_BadParam);
    QCOMPARE(DNSServiceBrowse(&ref, 0, 0, "_netaudio-arc._udp.", "example.com", browseReply, nullptr),
             kDNSServiceErr_BadParam);
    QCOMPARE(DNSServiceBrowse(&ref, 0, 0, "_netaudio-arc._udp.", "local", nullptr, nullptr), kDNSServiceErr_BadParam);
    QCOMPARE(DNSServiceBrowse(&ref, 0, 0x7ffffff0, "_netaudio-arc._udp.", "local", browseReply, nullptr),
             kDNSServiceErr_BadInterfaceIndex);
    QCOMPARE(DNSServiceQueryRecord(&ref, 0, 0, "a..local.", kDNSServiceType_A, kDNSServiceClass_IN, nullptr, nullptr),
             kDNSServiceErr_BadParam);
    QCOMPARE(DNSServiceReconfirmRecord(0, 0, "x.local.", kDNSServiceType_PTR, kDNSServiceClass_IN, 3, nullptr),
             kDNSServiceErr_BadParam);
    QVERIFY(ref == nullptr);
    QCOMPARE(DNSServiceRefSockFD(nullptr), -1);
    QCOMPARE(DNSServiceProcessResult(nullptr), kDNSServiceErr_BadReference);
    DNSServiceRefDeallocate(nullptr);
    char out[kDNSServiceMaxDomainName];
    // A single label of 1100 bytes is far past the 63 that DNS allows.
    const QByteArray huge(1100, 'a');
    QCOMPARE(DNSServiceConstructFullName(out, huge.constData(), "_x._udp", "local"), -1);
}

QTEST_GUILESS_MAIN(TestDnssdCalls)
#include "tst_dnssd_calls.moc"
