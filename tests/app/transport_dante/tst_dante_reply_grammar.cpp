/*
 * Checks the functions that read a device's text replies and settle vendor and transport from
 * product data, using tables of literal inputs. A data slot fills rows, and its partner fetches
 * one row, calls the function and compares the result with the expected columns. The calls work on
 * plain values and the rows share no state, so no event loop or device is needed and rows can be
 * added or reordered freely.
 */
#include "DanteReplyGrammar.h"

#include <QtTest>

using namespace DanteReplyGrammar;

// Qt Test finds the private slots through the meta-object and runs X_data before X, pairing them
// by name alone. Renaming one slot of a pair leaves the other without its table.
class TestDanteReplyGrammar : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void version_data();
    void version();
    void paramLock_data();
    void paramLock();
    void transport_data();
    void transport();
};

// In rows expecting no match, the key, index and value columns are only fillers, because parse()
// skips them.
void TestDanteReplyGrammar::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("udp");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("value");
    QTest::newRow("version blank") << "ACK VERSION 2.13" << true << true << "VERSION"
                                   << ""
                                   << "2.13";
    QTest::newRow("version equals") << "ACK VERSION=1.4.7 build" << true << true << "VERSION"
                                    << ""
                                    << "1.4.7 build";
    // "." stops at a line feed; the carriage return stays in the value.
    QTest::newRow("lock keeps CR") << "ACK GETLOCKP=1\r\n"
                                   << true << true << "GETLOCKP"
                                   << ""
                                   << "1\r";
    QTest::newRow("udp index 0") << "ACK GAIN 0 -10" << true << true << "GAIN"
                                 << "0"
                                 << "-10";
    // The same text as the row above, on the other path: here a leading 0 is not taken as an
    // index, so the value is the whole "0 -10". The next row shows that 2 followed by a bar is.
    QTest::newRow("conmon 0 is value") << "ACK GAIN 0 -10" << false << true << "GAIN"
                                       << ""
                                       << "0 -10";
    QTest::newRow("conmon index 2") << "ACK GAIN 2|-3" << false << true << "GAIN"
                                    << "2"
                                    << "-3";
    QTest::newRow("word with leading 0") << "ACK 0EQ=5" << true << true << "0EQ"
                                         << ""
                                         << "5";
    QTest::newRow("no value") << "ACK VERSION" << true << false << ""
                              << ""
                              << "";
    QTest::newRow("refusal") << "NACK VERSION" << true << false << ""
                             << ""
                             << "";
    QTest::newRow("lower-case ack") << "ack VERSION 1.2" << true << false << ""
                                    << ""
                                    << "";
    QTest::newRow("empty") << "" << true << false << ""
                           << ""
                           << "";
}

void TestDanteReplyGrammar::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, udp);
    // The namespace must be spelled out: inside this class a bare parse would find the slot
    // itself, despite the using directive.
    const Answer a = DanteReplyGrammar::parse(text, udp ? Path::Udp : Path::Conmon);
    // QTEST leaves the slot on a mismatch, so the block below runs only when a match was both
    // expected and found.
    QTEST(a.matched, "matched");
    if (a.matched) {
        QTEST(a.key, "key");
        QTEST(a.index, "index");
        QTEST(a.value, "value");
    }
}

void TestDanteReplyGrammar::version_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("reported");
    QTest::addColumn<quint32>("packed");
    // The number before the first dot goes in the high 16 bits and the one after it in the low
    // bits: 2.13 gives 2 * 65536 + 13 = 131085. The unsigned literals keep the type equal to the
    // quint32 column, which QFETCH and QTEST require.
    QTest::newRow("two parts") << "2.13" << true << ((2u << 16) | 13);
    QTest::newRow("three parts and text") << "1.4.7 build" << true << ((1u << 16) | 4);
    QTest::newRow("build suffix") << "2.13 build5" << true << ((2u << 16) | 13);
    QTest::newRow("no dot") << "7" << false << 0u;
    // A dot in the first word is enough to count as reported, even though both parts read as 0. In
    // the next row the only dot comes after the blank, so nothing is reported.
    QTest::newRow("not numeric") << "x.y" << true << 0u;
    QTest::newRow("dot after blank") << "7 1.2" << false << 0u;
}

void TestDanteReplyGrammar::version()
{
    QFETCH(QString, value);
    // Rows that report nothing expect 0, which holds whether the call leaves this untouched or
    // writes 0.
    quint32 packed = 0;
    QTEST(mcuVersion(value, &packed), "reported");
    QTEST(packed, "packed");
}

void TestDanteReplyGrammar::paramLock_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("locked");
    QTest::newRow("1 crlf") << "1\r\n" << true;
    QTest::newRow("0") << "0" << false;
    // Any value other than 1 or 0 matters here: 2 also counts as locked, and the trailing carriage
    // return that parse() leaves in a value does not spoil the number.
    QTest::newRow("2 cr") << "2\r" << true;
    QTest::newRow("not a number") << "yes" << false;
}

void TestDanteReplyGrammar::paramLock()
{
    QFETCH(QString, value);
    QTEST(paramLocked(value), "locked");
}

void TestDanteReplyGrammar::transport_data()
{
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QString>("danteModel");
    QTest::addColumn<quint32>("caps");
    QTest::addColumn<quint32>("modelVersion");
    QTest::addColumn<quint32>("danteFirmware");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("expected");
    // Unsigned, because bit 31 is the sign bit of a 32-bit int.
    const quint32 b31 = 1u << 31;
    QTest::newRow("maker, not Ulvo") << ""
                                     << "VelmarT"
                                     << "Marvo" << 0u << 0u << 0u << 0 << 2;
    // The vendor "Other" has to be replaced because of the manufacturer text for this to reach 2;
    // an unrelated vendor keeps its current value, as in the last row.
    QTest::newRow("maker name sets vendor") << "Velmar Dude"
                                            << "Other"
                                            << "Marvo" << 0u << 0u << 0u << 0 << 2;
    QTest::newRow("Ulvo bits 31 and 0") << ""
                                        << "VelmarT"
                                        << "Ulvo2" << (b31 | 1u) << 0u << 0u << 0 << 2;
    // Starts from 2 so that the expected 1 proves a real change; the partner row with no bits set
    // does the same.
    QTest::newRow("Ulvo bit 31 alone") << ""
                                       << "VelmarT"
                                       << "Ulvo2" << b31 << 0u << 0u << 2 << 1;
    QTest::newRow("Ulvo bit 1 keeps") << ""
                                      << "VelmarT"
                                      << "Ulvo2" << 2u << 0u << 0u << 1 << 1;
    QTest::newRow("Ulvo model major 1") << ""
                                        << "VelmarT"
                                        << "Ulvo" << 0u << (1u << 24) << 0u << 0 << 1;
    QTest::newRow("Ulvo model major 3") << ""
                                        << "VelmarT"
                                        << "Ulvo" << 0u << (3u << 24) << 0u << 0 << 2;
    // Major numbers sit in the top byte. With model major 4 the Dante firmware major decides: 1
    // gives 1 here, 2 gives 2 in the next row.
    QTest::newRow("Ulvo model 4, old Dante fw")
        << ""
        << "VelmarT"
        << "Ulvo" << 0u << (4u << 24) << (1u << 24) << 0 << 1;
    QTest::newRow("Ulvo model 4, new Dante fw")
        << ""
        << "VelmarT"
        << "Ulvo" << 0u << (4u << 24) << (2u << 24) << 0 << 2;
    QTest::newRow("partner bit 31 and 0") << ""
                                          << "Merrowin"
                                          << "" << (b31 | 1u) << 0u << 0u << 0 << 2;
    QTest::newRow("partner bit 31 alone") << ""
                                          << "Kalvoret"
                                          << "" << b31 << 0u << 0u << 0 << 1;
    QTest::newRow("partner bit 1") << ""
                                   << "Kalvoret"
                                   << "" << 2u << 0u << 0u << 0 << 2;
    QTest::newRow("partner nothing") << ""
                                     << "Merrowin"
                                     << "" << 0u << 0u << 0u << 2 << 1;
    QTest::newRow("other vendor unchanged") << "Acme"
                                            << "Acme"
                                            << "Marvo" << (b31 | 1u) << 0u << 0u << 0 << 0;
}

void TestDanteReplyGrammar::transport()
{
    QFETCH(QString, manufacturer);
    QFETCH(QString, vendor);
    QFETCH(QString, danteModel);
    QFETCH(quint32, caps);
    QFETCH(quint32, modelVersion);
    QFETCH(quint32, danteFirmware);
    QFETCH(int, current);
    // Order matters: the vendor worked out from the manufacturer, not the fetched one, selects the
    // transport rules.
    const QString v = vendorAfterProduct(vendor, manufacturer);
    QTEST(transportAfterProduct(v, danteModel, caps, modelVersion, danteFirmware, current),
        "expected");
}

QTEST_APPLESS_MAIN(TestDanteReplyGrammar)
#include "tst_dante_reply_grammar.moc"
