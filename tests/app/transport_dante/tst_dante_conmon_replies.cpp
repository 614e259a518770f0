/*
 * Passes vendor messages straight to VelmarDanteConmon and counts the signals that come out, with
 * null constructor arguments and no connection. The vendor id, and for library messages the
 * opcode, decides which signals a message may raise; a maker reply is then read as text for its
 * version, lock state or refusal. Request expiry is driven by a replaceable clock, so no test
 * waits. That clock is shared by all instances and has to be reset after each test.
 */
#include "VelmarDanteConmon.h"

#include <QtTest>

#include <cstring>

// The conmon wrapper's reply handling and request expiry, without a server.
class TestDanteConmonReplies : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void makerReplies_data();
    void makerReplies();
    void vendorChoosesTheHandler_data();
    void vendorChoosesTheHandler();
    void expiryAcrossMidnight();
    void unknownCommandsAreNotSentWhileClosed();
};

namespace {
// The id is a fixed 8-byte field, zero-filled when the name is shorter. DanteLib fills it
// completely and leaves no terminator, so it can't be read as a C string.
conmon_vendor_id_t vendorId(const char *text)
{
    conmon_vendor_id_t v;
    std::memset(&v, 0, sizeof v);
    std::memcpy(v.data, text, qMin<size_t>(8, std::strlen(text)));
    return v;
}

// The length is not checked here: bytes must fit into body.data. The zero fill means that whatever
// follows the reply is NUL.
conmon_message_body_t bodyOf(const QByteArray &bytes)
{
    conmon_message_body_t body;
    std::memset(&body, 0, sizeof body);
    std::memcpy(body.data, bytes.constData(), size_t(bytes.size()));
    return body;
}
} // namespace

void TestDanteConmonReplies::cleanup()
{
    // QtTest calls this after every test and data row, even a failed one. The clock set in
    // expiryAcrossMidnight refers to a local variable, so it must not outlive that test.
    VelmarDanteConmon::setClock({});
}

void TestDanteConmonReplies::makerReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("versions");
    QTest::addColumn<quint32>("version");
    QTest::addColumn<int>("locks");
    // Compared only when a lock signal is expected; in the other rows false is a filler, as 0u is
    // for the version.
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("logs");
    QTest::addColumn<int>("responses");
    // The version packs major and minor into one number: 2.13 becomes 2 * 65536 + 13 = 131085, and
    // the build text is ignored. The u suffixes keep the value a quint32, since QtTest rejects a
    // row value whose type differs from its column.
    QTest::newRow("version with build")
        << QByteArray("ACK VERSION=2.13 build5") << 1 << ((2u << 16) | 13) << 0 << false << 0 << 1;
    QTest::newRow("version without dot")
        << QByteArray("ACK VERSION=7") << 0 << 0u << 0 << false << 0 << 1;
    QTest::newRow("locked") << QByteArray("ACK GETLOCKP=1\r\n") << 0 << 0u << 1 << true << 0 << 1;
    QTest::newRow("unlocked") << QByteArray("ACK GETLOCKP=0") << 0 << 0u << 1 << false << 0 << 1;
    QTest::newRow("refusal") << QByteArray("NACK SAVE") << 0 << 0u << 0 << false << 1 << 1;
    // The explicit size of 24 keeps the bytes after the NUL. The version must be 1.2 from before
    // it, not 3.4 from behind it.
    QTest::newRow("text stops at NUL") << QByteArray("ACK VERSION 1.2\0junk 3.4", 24) << 1
                                       << ((1u << 16) | 2) << 0 << false << 0 << 1;
    QTest::newRow("neither") << QByteArray("HELLO") << 0 << 0u << 0 << false << 0 << 1;
    QTest::newRow("json") << QByteArray("{\"result\":\"OK\",\"level\":[1,2]}") << 0 << 0u << 0
                          << false << 0 << 1;
    QTest::newRow("binary with zeros") << QByteArray("\xC5\x00\xFF\x00\x01", 5) << 0 << 0u << 0
                                       << false << 0 << 1;
    QTest::newRow("empty body") << QByteArray() << 0 << 0u << 0 << false << 0 << 1;
    QTest::newRow("leading NUL") << QByteArray("\0ACK ID 1", 9) << 0 << 0u << 0 << false << 0 << 1;
    QTest::newRow("full-size body") << QByteArray(CONMON_MESSAGE_MAX_BODY_SIZE, 'A') << 0 << 0u
                                    << 0 << false << 0 << 1;
}

void TestDanteConmonReplies::makerReplies()
{
    QFETCH(QByteArray, reply);
    VelmarDanteConmon conmon(nullptr, nullptr);
    QSignalSpy versions(&conmon, &VelmarDanteConmon::mcuVersion);
    QSignalSpy locks(&conmon, &VelmarDanteConmon::paramLock);
    QSignalSpy logs(&conmon, &VelmarDanteConmon::logData);
    // commandResponse has two overloads, so qOverload picks the one to spy on: this one carries
    // the raw bytes, the next one text.
    QSignalSpy responses(
        &conmon, qOverload<QString, QByteArray>(&VelmarDanteConmon::commandResponse));
    QSignalSpy texts(&conmon, qOverload<QString, QString>(&VelmarDanteConmon::commandResponse));
    const conmon_vendor_id_t vendor = vendorId("VelmarT");
    const conmon_message_body_t body = bodyOf(reply);
    conmon.handleVendorMessage("amp-1", &vendor, &body, uint16_t(reply.size()));
    QTEST(versions.count(), "versions");
    // The guard is needed because at(0) on an empty spy is out of range.
    if (versions.count())
        QTEST(versions.at(0).at(1).value<uint32_t>(), "version");
    QTEST(locks.count(), "locks");
    if (locks.count())
        QTEST(locks.at(0).at(1).toBool(), "locked");
    QTEST(logs.count(), "logs");
    QTEST(responses.count(), "responses");
    if (responses.count()) {
        // The raw form must return the whole reply, including zeros and anything behind them.
        QCOMPARE(responses.at(0).at(0).toString(), QStringLiteral("amp-1"));
        QCOMPARE(responses.at(0).at(1).toByteArray(), reply);
    }
    // The text form of the same reply ends at its first NUL.
    QCOMPARE(texts.count(), responses.count());
    if (texts.count()) {
        const int nul = reply.indexOf('\0');
        QCOMPARE(texts.at(0).at(1).toString(),
            QString::fromUtf8(nul >= 0 ? reply.left(nul) : reply));
    }
}

void TestDanteConmonReplies::vendorChoosesTheHandler_data()
{
    QTest::addColumn<QByteArray>("vendor");
    QTest::addColumn<quint16>("opcode");
    QTest::addColumn<int>("stale");
    QTest::addColumn<int>("responses");
    // Under the library's vendor id the opcode decides: 0x0103 marks the device stale, 0x0101
    // raises neither signal and 0x0070 is passed on as a response. The same 0x0103 from Acme is a
    // plain maker reply.
    QTest::newRow("library stale notice") << QByteArray("DanteLib") << quint16(0x0103) << 1 << 0;
    QTest::newRow("library other opcode") << QByteArray("DanteLib") << quint16(0x0101) << 0 << 0;
    QTest::newRow("library reply 0x70") << QByteArray("DanteLib") << quint16(0x0070) << 0 << 1;
    QTest::newRow("other vendor is a maker reply")
        << QByteArray("Acme") << quint16(0x0103) << 0 << 1;
}

void TestDanteConmonReplies::vendorChoosesTheHandler()
{
    QFETCH(QByteArray, vendor);
    QFETCH(quint16, opcode);
    VelmarDanteConmon conmon(nullptr, nullptr);
    QSignalSpy stale(&conmon, &VelmarDanteConmon::markStale);
    QSignalSpy responses(
        &conmon, qOverload<QString, QByteArray>(&VelmarDanteConmon::commandResponse));
    conmon_message_body_t body;
    conmon_body_init_request(&body, opcode, 0);
    const conmon_vendor_id_t v = vendorId(vendor.constData());
    conmon.handleVendorMessage("amp-1", &v, &body, conmon_body_request_size());
    QTEST(stale.count(), "stale");
    QTEST(responses.count(), "responses");
}

void TestDanteConmonReplies::expiryAcrossMidnight()
{
    // A request made three seconds before midnight (time of day) still expires on time.
    qint64 now = 86397000;
    // Set before addPending, so that the request's start and the later checks are read from the
    // same clock.
    VelmarDanteConmon::setClock([&now] { return now; });
    VelmarDanteConmon conmon(nullptr, nullptr);
    QSignalSpy timeouts(&conmon, &VelmarDanteConmon::conmonTimeout);
    // Starts at 86397000 ms. At 86400000 exactly 3000 ms have passed and the request is still
    // pending; one millisecond more expires it. The expiry also removes it, so the last check
    // finds nothing and no second signal follows.
    conmon.addPending(7, "amp-1");
    now += 3000;
    QVERIFY(!conmon.checkTimeouts());
    now += 1;
    QVERIFY(conmon.checkTimeouts());
    QCOMPARE(timeouts.count(), 1);
    QCOMPARE(timeouts.at(0).at(0).toString(), QStringLiteral("amp-1"));
    QCOMPARE(conmon.pendingCount(), 0);
    QVERIFY(!conmon.checkTimeouts());
}

void TestDanteConmonReplies::unknownCommandsAreNotSentWhileClosed()
{
    VelmarDanteConmon conmon(nullptr, nullptr);
    // Success here does not mean that a request is under way: nothing is left pending, and stop
    // reports that the wrapper was not running.
    QCOMPARE(conmon.sendAsciiCommand("amp-1", "VERSION\r", "VelmarT"), AUD_SUCCESS);
    QCOMPARE(conmon.stop(), AUD_ERR_NOTRUNNING);
    QCOMPARE(conmon.pendingCount(), 0);
}

QTEST_GUILESS_MAIN(TestDanteConmonReplies)
#include "tst_dante_conmon_replies.moc"
