/*
 * Checks the text and value helpers: error names and messages, ids, bounded names and strings,
 * addresses, the printf engine, encoding sets, times and lists. Many tests are table driven: a
 * function ending in _data fills rows, and Qt Test runs the function of the same name once per
 * row, fetching columns by name and type. A column's name and type must therefore match its
 * QFETCH. The fake clock is installed before a test and removed after it, together with any
 * interface source the test set.
 */
#include <QtTest>
#include <cerrno>
#include <cstring>

#include "support.h"
#include "tst_dante_platform.h"

extern "C" {
#include "aud_interface_priv.h"
}

Q_DECLARE_METATYPE(aud_error_t)

void TestDantePlatform::init()
{
    // Qt Test calls this before every test function of the class, including those defined in other
    // source files.
    FakeClock::install();
}

// Runs after a test even when it failed, so a fake clock or interface source cannot leak into the
// next one. A null source removes the override.
void TestDantePlatform::cleanup()
{
    FakeClock::uninstall();
    aud_interface_set_source(nullptr);
}

// A null QString marks a code that must have no table entry. It is distinct from an empty string,
// which would mean an entry with empty text.
void TestDantePlatform::errorTable_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::newRow("0") << 0u << "SUCCESS" << "success";
    QTest::newRow("1") << 1u << "DONE" << "operation done";
    QTest::newRow("3") << 3u << "INVALIDPARAMETER" << "invalid parameter";
    QTest::newRow("12") << 12u << "DNSSDFAIL" << "DNS-SD system failed";
    QTest::newRow("16") << 16u << "ACCES" << "access";
    QTest::newRow("29") << 29u << "ISCONN" << "socket already connected";
    QTest::newRow("41") << 41u << "NOTINITIALISED" << "not initialised";
    QTest::newRow("44") << 44u << "PROTOTYPE" << "wrong protocol type for socket";
    QTest::newRow("48") << 48u << "NOTRUNNING" << "not running";
    // 48 is the last code in the table, so 49 tests the first index past its end and 0x100 one far
    // beyond it.
    QTest::newRow("49 outside") << 49u << QString() << QString();
    QTest::newRow("routing code") << 0x100u << QString() << QString();
}

void TestDantePlatform::errorTable()
{
    QFETCH(uint, code);
    QFETCH(QString, name);
    QFETCH(QString, description);
    const char *n = aud_error_get_name(code);
    const char *d = aud_error_get_description(code);
    // Name and description are checked for null before they are turned into QString, since a null
    // pointer would become a null string there.
    QCOMPARE(n == nullptr, name.isNull());
    QCOMPARE(d == nullptr, description.isNull());
    if (n) {
        QCOMPARE(QString(n), name);
        QCOMPARE(QString(d), description);
    }
    // Every code up to 48 has a row.
    for (aud_error_t c = 0; c <= AUD_ERR_NOTRUNNING; ++c)
        QVERIFY2(aud_error_get_name(c) && aud_error_get_description(c), qPrintable(QString::number(c)));
}

// The layout is description, then the code as at least four hex digits with its name, so 48 prints
// as 0x0030. Success is the bare description. A code outside the table still yields a message,
// with "(null)" in both text places.
void TestDantePlatform::errorMessage_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("success") << 0u << "success";
    QTest::newRow("invalid data") << 4u << "invalid data: (0x0004=INVALIDDATA)";
    QTest::newRow("not running") << 48u << "not running: (0x0030=NOTRUNNING)";
    QTest::newRow("unknown") << 0x101u << "(null): (0x0101=(null))";
}

void TestDantePlatform::errorMessage()
{
    QFETCH(uint, code);
    QFETCH(QString, text);
    char buffer[AUD_ERROR_MESSAGE_SIZE];
    QCOMPARE(QString(aud_error_message(code, buffer)), text);
}

// Rows hold Windows error numbers. An HRESULT may carry such a number in its low 16 bits:
// 0x80070057 ends in 0x0057, which is 87, so both rows give the same code. The column is unsigned
// because values such as 3758096907 exceed a signed 32-bit int.
void TestDantePlatform::errorFromSystem_data()
{
    QTest::addColumn<uint>("number");
    QTest::addColumn<uint>("code");
    QTest::newRow("0") << 0u << uint(AUD_SUCCESS);
    QTest::newRow("87") << 87u << uint(AUD_ERR_INVALIDPARAMETER);
    QTest::newRow("HRESULT wrapping 87") << 0x80070057u << uint(AUD_ERR_INVALIDPARAMETER);
    // Would-block is reported as a timeout, and the errno table below does the same for
    // EWOULDBLOCK.
    QTest::newRow("10035 would block") << 10035u << uint(AUD_ERR_TIMEDOUT);
    QTest::newRow("10054") << 10054u << uint(AUD_ERR_CONNRESET);
    QTest::newRow("large exact") << 3758096907u << uint(AUD_ERR_NOTFOUND);
    QTest::newRow("not running") << 2147944153u << uint(AUD_ERR_NOTRUNNING);
    QTest::newRow("31") << 31u << uint(AUD_ERR_NETUNREACH);
    QTest::newRow("5010") << 5010u << uint(AUD_ERR_ALREADY);
    // Numbers without a mapping fall back to the general system error rather than failing.
    QTest::newRow("unknown") << 12345u << uint(AUD_ERR_SYSTEM);
}

void TestDantePlatform::errorFromSystem()
{
    QFETCH(uint, number);
    QFETCH(uint, code);
    QCOMPARE(uint(aud_error_from_system(number)), code);
}

void TestDantePlatform::errorFromErrno_data()
{
    QTest::addColumn<int>("err");
    QTest::addColumn<uint>("code");
    QTest::newRow("0") << 0 << uint(AUD_SUCCESS);
    QTest::newRow("EINVAL") << EINVAL << uint(AUD_ERR_INVALIDPARAMETER);
    QTest::newRow("ENOMEM") << ENOMEM << uint(AUD_ERR_NOMEMORY);
    QTest::newRow("EWOULDBLOCK") << EWOULDBLOCK << uint(AUD_ERR_TIMEDOUT);
    QTest::newRow("ECONNREFUSED") << ECONNREFUSED << uint(AUD_ERR_CONNREFUSED);
    QTest::newRow("EADDRINUSE") << EADDRINUSE << uint(AUD_ERR_ADDRINUSE);
    QTest::newRow("ENOTSOCK") << ENOTSOCK << uint(AUD_ERR_NOTSOCK);
    QTest::newRow("EMFILE") << EMFILE << uint(AUD_ERR_MFILE);
    // EDOM serves as an errno value that has no mapping.
    QTest::newRow("unmapped") << EDOM << uint(AUD_ERR_SYSTEM);
}

void TestDantePlatform::errorFromErrno()
{
    QFETCH(int, err);
    QFETCH(uint, code);
    QCOMPARE(uint(aud_error_from_errno(err)), code);
}

// Builds an id from hex text, left aligned and zero filled: "4142" becomes 41 42 followed by six
// zero bytes. Input beyond eight bytes is cut off so the copy cannot overrun the id.
static dante_id64_t idFrom(const QByteArray &hex)
{
    dante_id64_t id;
    memset(&id, 0, sizeof id);
    QByteArray b = QByteArray::fromHex(hex);
    memcpy(id.data, b.constData(), size_t(qMin(b.size(), 8)));
    return id;
}

// An id prints as a plain name only if its bytes up to the zero padding are name characters and
// the first is not an underscore. Otherwise it prints as an underscore plus hex without the
// trailing zero bytes, so 41 00 42 00 gives _410042. An all-zero id keeps one byte and gives _00.
void TestDantePlatform::id64ToText_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<bool>("forceHex");
    QTest::addColumn<QString>("text");
    QTest::newRow("all zero") << QByteArray("0000000000000000") << false << "_00";
    QTest::newRow("AB") << QByteArray("4142") << false << "AB";
    // A leading underscore announces hex, so a name that starts with one has to be written in hex
    // to be read back correctly. Later underscores are fine, as in "ABC-_012".
    QTest::newRow("leading underscore") << QByteArray("5f41") << false << "_5f41";
    QTest::newRow("dot is hex") << QByteArray("412e42") << false << "_412e42";
    QTest::newRow("eight name chars") << QByteArray("4142432d5f303132") << false << "ABC-_012";
    QTest::newRow("forced hex") << QByteArray("4142") << true << "_4142";
    QTest::newRow("inner zero") << QByteArray("41004200") << false << "_410042";
    QTest::newRow("full binary") << QByteArray("00112233445566ff") << false << "_00112233445566ff";
}

void TestDantePlatform::id64ToText()
{
    QFETCH(QByteArray, hex);
    QFETCH(bool, forceHex);
    QFETCH(QString, text);
    dante_id64_t id = idFrom(hex);
    char buffer[DANTE_ID64_TEXT_SIZE];
    // The filler makes a missing terminator show up as extra characters in the comparison.
    memset(buffer, 'x', sizeof buffer);
    QCOMPARE(QString(dante_id64_to_text(&id, buffer, forceHex)), text);
    // The name function must agree with the text function when hex is not forced.
    if (!forceHex)
        QCOMPARE(QString(dante_id64_to_name(&id, buffer)), text);
}

// This is the reverse direction: after an underscore come 1 to 8 bytes as pairs of hex digits in
// either case, and without one up to eight characters are taken as they are. Refused input leaves
// a zeroed id, except that a name of nine characters leaves its first eight behind.
void TestDantePlatform::id64FromName_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("_0a") << QByteArray("_0a") << true << QByteArray("0a00000000000000");
    QTest::newRow("upper hex") << QByteArray("_0A1B") << true << QByteArray("0a1b000000000000");
    QTest::newRow("16 digits") << QByteArray("_0011223344556677") << true << QByteArray("0011223344556677");
    QTest::newRow("17 digits") << QByteArray("_00112233445566778") << false << QByteArray("0000000000000000");
    QTest::newRow("odd digits") << QByteArray("_abc") << false << QByteArray("0000000000000000");
    QTest::newRow("only underscore") << QByteArray("_") << false << QByteArray("0000000000000000");
    QTest::newRow("bad digit") << QByteArray("_0g") << false << QByteArray("0000000000000000");
    QTest::newRow("name") << QByteArray("AB") << true << QByteArray("4142000000000000");
    QTest::newRow("eight chars") << QByteArray("abcdefgh") << true << QByteArray("6162636465666768");
    QTest::newRow("nine chars") << QByteArray("abcdefghi") << false << QByteArray("6162636465666768");
    QTest::newRow("empty") << QByteArray("") << false << QByteArray("0000000000000000");
}

void TestDantePlatform::id64FromName()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(QByteArray, hex);
    dante_id64_t id;
    // Starting from 0x55 bytes proves that the function itself writes the zeros expected on
    // failure and after short input.
    memset(&id, 0x55, sizeof id);
    QCOMPARE(bool(dante_id64_from_name(&id, text.constData())), ok);
    QCOMPARE(idBytes(id).toHex(), hex);
}

void TestDantePlatform::id64FromHexAndProcess()
{
    dante_id64_t id;
    // Leading blanks and a 0x prefix are skipped. Unlike the name form, this parser refuses eight
    // digits instead of padding them, and it takes no underscore.
    QCOMPARE(dante_id64_from_hex_string(&id, "  0x0102030405060708"), aud_error_t(AUD_SUCCESS));
    QCOMPARE(idBytes(id).toHex(), QByteArray("0102030405060708"));
    QCOMPARE(dante_id64_from_hex_string(&id, "A1B2C3D4E5F60718"), aud_error_t(AUD_SUCCESS));
    QCOMPARE(idBytes(id).toHex(), QByteArray("a1b2c3d4e5f60718"));
    QCOMPARE(dante_id64_from_hex_string(&id, "01020304"), aud_error_t(AUD_ERR_INVALIDDATA));
    QCOMPARE(dante_id64_from_hex_string(nullptr, "01"), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    QCOMPARE(dante_id64_from_hex_string(&id, nullptr), aud_error_t(AUD_ERR_INVALIDPARAMETER));

    dante_id64_process_t source;
    source.id = idFrom("0102030405060708");
    // The process number is printed in decimal after the colon; 65535 makes it five digits long.
    source.process = 65535;
    char text[DANTE_ID64_PROCESS_TEXT_SIZE];
    QCOMPARE(QString(dante_id64_process_to_string(&source, text)), QString("0102030405060708:65535"));
}

void TestDantePlatform::domainUuidCompare()
{
    dante_domain_uuid_t a, b;
    memset(&a, 0, sizeof a);
    memset(&b, 0, sizeof b);
    QCOMPARE(dante_domain_uuid_compare(&a, &b), 0);
    // The ids now differ in the last byte only, so the comparison has to run over all sixteen
    // bytes to notice it.
    b.data[15] = 1;
    QCOMPARE(dante_domain_uuid_compare(&a, &b), -1);
    a.data[0] = 0x80; // compared unsigned, first byte first
    QCOMPARE(dante_domain_uuid_compare(&a, &b), 1);
    memset(&a, 0xFF, sizeof a);
    QVERIFY(dante_domain_uuid_is_adhoc(&a));
    QVERIFY(!dante_domain_uuid_is_adhoc(&b));
}

// The field holds 31 characters plus a terminator. A longer name is cut to 31 and reported as
// truncated, while '.', '=' or '@' empties the field. A null name counts as an empty one and
// succeeds.
void TestDantePlatform::nameCopy_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<uint>("result");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain") << QByteArray("Amp-1") << false << uint(AUD_SUCCESS) << QByteArray("Amp-1");
    QTest::newRow("null") << QByteArray() << true << uint(AUD_SUCCESS) << QByteArray("");
    QTest::newRow("dot") << QByteArray("a.b") << false << uint(AUD_ERR_INVALIDDATA) << QByteArray("");
    QTest::newRow("equals") << QByteArray("a=b") << false << uint(AUD_ERR_INVALIDDATA) << QByteArray("");
    QTest::newRow("at") << QByteArray("a@b") << false << uint(AUD_ERR_INVALIDDATA) << QByteArray("");
    QTest::newRow("31 chars") << QByteArray(31, 'n') << false << uint(AUD_SUCCESS) << QByteArray(31, 'n');
    QTest::newRow("32 chars") << QByteArray(32, 'n') << false << uint(AUD_ERR_TRUNCATED) << QByteArray(31, 'n');
    QTest::newRow("40 chars") << QByteArray(40, 'n') << false << uint(AUD_ERR_TRUNCATED) << QByteArray(31, 'n');
}

void TestDantePlatform::nameCopy()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, isNull);
    QFETCH(uint, result);
    QFETCH(QByteArray, field);
    char f[DANTE_NAME_LENGTH];
    memset(f, 'x', sizeof f);
    // The separate flag is needed because constData() of a null QByteArray still returns a valid
    // pointer to an empty string.
    QCOMPARE(uint(dante_name_copy(f, isNull ? nullptr : name.constData())), result);
    // The terminator is confirmed before the next line reads the field as a C string.
    QVERIFY(memchr(f, 0, sizeof f));
    QCOMPARE(QByteArray(f), field);
    QCOMPARE(uint(dante_name_copy(nullptr, "a")), uint(AUD_ERR_INVALIDPARAMETER));
}

// Here a refused name normally leaves the old field alone, and too long a name is refused rather
// than cut. Option 2 empties the field on failure, 1 skips the character check, and 8 skips it too
// while raising the limit from 31 to 39 characters.
void TestDantePlatform::nameCopyChecked_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<uint>("options");
    QTest::addColumn<uint>("result");
    QTest::addColumn<QByteArray>("field");
    const QByteArray before("prev");
    QTest::newRow("refused keeps field") << QByteArray("a@b") << 0u << uint(AUD_ERR_INVALIDDATA) << before;
    QTest::newRow("refused clears with 2") << QByteArray("a@b") << 2u << uint(AUD_ERR_INVALIDDATA) << QByteArray("");
    QTest::newRow("no check with 1") << QByteArray("a@b") << 1u << uint(AUD_SUCCESS) << QByteArray("a@b");
    QTest::newRow("no check with 8") << QByteArray("a.b") << 8u << uint(AUD_SUCCESS) << QByteArray("a.b");
    QTest::newRow("32 chars not copied") << QByteArray(32, 'n') << 0u << uint(AUD_ERR_TRUNCATED) << before;
    QTest::newRow("32 chars cleared") << QByteArray(32, 'n') << 2u << uint(AUD_ERR_TRUNCATED) << QByteArray("");
    QTest::newRow("39 chars long field") << QByteArray(39, 'n') << 8u << uint(AUD_SUCCESS) << QByteArray(39, 'n');
    QTest::newRow("40 chars long field") << QByteArray(40, 'n') << 8u << uint(AUD_ERR_TRUNCATED) << before;
}

void TestDantePlatform::nameCopyChecked()
{
    QFETCH(QByteArray, name);
    QFETCH(uint, options);
    QFETCH(uint, result);
    QFETCH(QByteArray, field);
    // The long size is used in every row because option 8 may write 39 characters and a
    // terminator.
    char f[DANTE_LONG_NAME_LENGTH];
    strcpy(f, "prev");
    QCOMPARE(uint(dante_name_copy_checked(f, name.constData(), options)), result);
    QCOMPARE(QByteArray(f), field);

    char l[DANTE_LONG_NAME_LENGTH];
    // In contrast to the checked copy, the long name copy keeps what fits: 45 characters become
    // 39, still reported as truncated.
    QCOMPARE(uint(dante_long_name_copy(l, QByteArray(45, 'z').constData())), uint(AUD_ERR_TRUNCATED));
    QCOMPARE(QByteArray(l), QByteArray(39, 'z'));
    QCOMPARE(uint(dante_long_name_copy(l, "")), uint(AUD_SUCCESS));
    QCOMPARE(QByteArray(l), QByteArray(""));
}

void TestDantePlatform::boundedStrings()
{
    char b[8];
    // The result is the length that was wanted, not what was stored, so a value of at least the
    // buffer size signals truncation: 10 here, and 2 + 6 = 8 for the append below.
    QCOMPARE(aud_strlcpy(b, "abcdefghij", sizeof b), size_t(10));
    QCOMPARE(QByteArray(b), QByteArray("abcdefg"));
    QCOMPARE(aud_strlcpy(b, "ab", sizeof b), size_t(2));
    QCOMPARE(aud_strlcat(b, "cdefgh", sizeof b), size_t(8));
    QCOMPARE(QByteArray(b), QByteArray("abcdefg"));
    char full[4] = {'w', 'x', 'y', 'z'}; // no terminator within size
    // Without a terminator there is no end to append to, so the size comes back and the bytes
    // remain untouched.
    QCOMPARE(aud_strlcat(full, "q", sizeof full), sizeof full);
    QCOMPARE(QByteArray(full, 4), QByteArray("wxyz"));

    char16_t w[4];
    // The size counts 16-bit units, not bytes: 4 leaves room for three characters and a
    // terminator.
    QCOMPARE(aud_wcslcpy(w, u"eth0:1", 4), size_t(6));
    QCOMPARE(QString::fromUtf16(w), QString("eth"));

    QVERIFY(aud_strcasecmp("Dante", "dANTE") == 0);
    QVERIFY(aud_strcasecmp("abc", "abd") < 0);
    QVERIFY(aud_strcasecmp("b", "A") > 0);
    const char *same = "x";
    // Two nulls are equal and a null differs from a string, so callers may pass missing names
    // without checking first.
    QVERIFY(aud_streq_nocase(same, same));
    QVERIFY(aud_streq_nocase(nullptr, nullptr));
    QVERIFY(!aud_streq_nocase("x", nullptr));
    QVERIFY(aud_streq_nocase("LoopBack", "loopback"));
}

void TestDantePlatform::inetAndBytes()
{
    uint32_t a = 0;
    // The all-ones address is a valid result, so success has to be judged by the error code and
    // not by the parsed value.
    QCOMPARE(aud_inet_addr_parse("255.255.255.255", &a), aud_error_t(AUD_SUCCESS));
    QCOMPARE(a, 0xFFFFFFFFu);
    QCOMPARE(aud_inet_addr_parse("192.0.2.7", &a), aud_error_t(AUD_SUCCESS));
    // The parsed address is in network byte order, hence the htonl around the expected number.
    QCOMPARE(a, htonl(0xC0000207u));
    QCOMPARE(aud_inet_addr_parse("192.0.2", &a), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    QCOMPARE(aud_inet_addr_parse("host", &a), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    char text[16];
    QCOMPARE(QString(aud_inet_addr_to_string(htonl(0xC0000207u), text, sizeof text)), QString("192.0.2.7"));
    char small[6];
    // A buffer that is too small gives null, yet it still receives the cut and terminated text:
    // five characters and a zero in six bytes.
    QVERIFY(!aud_inet_addr_to_string(htonl(0xC0000207u), small, sizeof small));
    QCOMPARE(QByteArray(small), QByteArray("192.0"));

    const uint8_t x[] = {1, 2, 3}, y[] = {1, 2, 4};
    aud_bytes_t ax = {x, 3}, ay = {y, 3}, ashort = {x, 2};
    QCOMPARE(aud_bytes_compare(&ax, &ax), uint16_t(0));
    // The result is an unsigned 16-bit value, so "less" appears as 0xFFFF, not -1. Test it against
    // these values rather than with < 0.
    QCOMPARE(aud_bytes_compare(&ax, &ay), uint16_t(0xFFFF));
    QCOMPARE(aud_bytes_compare(&ay, &ax), uint16_t(1));
    // When one sequence is a prefix of the other, the shorter one counts as greater, the reverse
    // of the usual dictionary order.
    QCOMPARE(aud_bytes_compare(&ashort, &ax), uint16_t(1));
    QCOMPARE(aud_bytes_compare(&ax, &ashort), uint16_t(0xFFFF));
}

// Each row formats one argument pattern through aud_snprintf into a buffer of the given size.
enum PrintCase { OneString, IntFloatHex, Int64, StarWidth, NullString, WideString, Percent, Unknown, Written, CharAndPtr };
// Qt must know the enum as a metatype before it can store it in a test table column and fetch it
// back.
Q_DECLARE_METATYPE(PrintCase)

static int runCase(PrintCase c, char *buffer, size_t size)
{
    // Variable arguments cannot be kept in a table row, so a row names a case and the call with
    // its real argument types is made here.
    switch (c) {
    case OneString: return aud_snprintf(buffer, size, "%s", "hello");
    // 4000000000 does not fit a signed 32-bit int, so it would print as negative if %u were
    // handled like %d.
    case IntFloatHex: return aud_snprintf(buffer, size, "%d|%5.2f|%04X|%u", -7, 3.14159, 0xbeefu, 4000000000u);
    case Int64: {
        // %I64d is the Windows spelling of a 64-bit decimal. Reading it at the wrong width could
        // also misplace the arguments that follow.
        const char *fmt = "%I64d %llx %lu";
        int64_t big = -1234567890123LL;
        return aud_snprintf(buffer, size, fmt, big, 0x1122334455667788ULL, 42UL);
    }
    // Each star takes an int from the arguments ahead of the value: width 5 for 42, left-aligned
    // width 4 for "ab", and precision 3 cutting "abcdef" to "abc".
    case StarWidth: return aud_snprintf(buffer, size, "[%*d|%-*s|%.*s]", 5, 42, 4, "ab", 3, "abcdef");
    case NullString: {
        const char *fmt = "%s:%s";
        // volatile stops the compiler from seeing that the argument is null, so the call reaches
        // the engine as written.
        const char *volatile none = nullptr;
        return aud_snprintf(buffer, size, fmt, "x", none);
    }
    case WideString: {
        // Both conversions take UTF-16 strings, and the accented letter, which is outside ASCII,
        // comes out as '?'.
        const char *fmt = "%S/%ls";
        return aud_snprintf(buffer, size, fmt, u"eth0", u"w\u00e9");
    }
    case Percent: return aud_snprintf(buffer, size, "100%% %d%%", 5);
    case Unknown: {
        // An unknown conversion is copied through and consumes no argument, so the 9 is still
        // there for %d and the text is "%q 9".
        const char *fmt = "%q %d";
        return aud_snprintf(buffer, size, fmt, 9);
    }
    case Written: {
        int n = 0;
        // %n makes the whole call fail with -1, and the expected text is empty even though "abc"
        // precedes it.
        const char *fmt = "abc%n";
        return aud_snprintf(buffer, size, fmt, &n);
    }
    case CharAndPtr: return aud_snprintf(buffer, size, "%c%c %p", 'o', 'k', static_cast<void *>(nullptr));
    }
    // Differs from the engine's own -1, so a case missing from the switch cannot pass for a
    // refused format.
    return -2;
}

// The length column is that of the complete text, whatever fits: "hello" in 4 bytes returns 5 and
// stores "hel" plus a terminator. With size 1 only the terminator is stored.
void TestDantePlatform::printfEngine_data()
{
    QTest::addColumn<PrintCase>("c");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("cut to size") << OneString << 4 << 5 << QByteArray("hel");
    QTest::newRow("fits") << OneString << 6 << 5 << QByteArray("hello");
    QTest::newRow("size 1") << OneString << 1 << 5 << QByteArray("");
    QTest::newRow("numbers") << IntFloatHex << 64 << 24 << QByteArray("-7| 3.14|BEEF|4000000000");
    QTest::newRow("64-bit") << Int64 << 64 << 34 << QByteArray("-1234567890123 1122334455667788 42");
    QTest::newRow("star width and precision") << StarWidth << 64 << 16 << QByteArray("[   42|ab  |abc]");
    QTest::newRow("null string") << NullString << 32 << 8 << QByteArray("x:(null)");
    QTest::newRow("utf-16 strings") << WideString << 32 << 7 << QByteArray("eth0/w?");
    QTest::newRow("percent") << Percent << 32 << 7 << QByteArray("100% 5%");
    QTest::newRow("not a conversion") << Unknown << 32 << 4 << QByteArray("%q 9");
    QTest::newRow("%n refused") << Written << 32 << -1 << QByteArray("");
    QTest::newRow("char and null pointer") << CharAndPtr << 32 << 8 << QByteArray("ok (nil)");
}

void TestDantePlatform::printfEngine()
{
    QFETCH(PrintCase, c);
    QFETCH(int, size);
    QFETCH(int, length);
    QFETCH(QByteArray, text);
    // Eight guard bytes follow the part the engine is told about; the first of them is checked for
    // an overrun.
    QByteArray buffer(size + 8, '#');
    QCOMPARE(runCase(c, buffer.data(), size_t(size)), length);
    QCOMPARE(QByteArray(buffer.constData()), text);
    QCOMPARE(buffer.at(size), '#'); // nothing written past the size
    // Counting alone gives the same length.
    QCOMPARE(runCase(c, nullptr, 0), length);
}

// aud_vasprintf takes a va_list, so this wrapper turns ordinary arguments into one and closes it
// before returning.
static int vasp(char **out, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = aud_vasprintf(out, fmt, args);
    va_end(args);
    return n;
}

void TestDantePlatform::printfLongAndAllocated()
{
    // A string piece longer than the engine's scratch buffer is still formatted whole.
    QByteArray big(5000, 'x');
    QByteArray out(6000, '\0');
    // 5000 characters plus the two brackets give 5002, which fits the 6000 bytes, so nothing may
    // be cut.
    QCOMPARE(aud_snprintf(out.data(), size_t(out.size()), "<%s>", big.constData()), 5002);
    QCOMPARE(QByteArray(out.constData()), "<" + big + ">");

    char *text = nullptr;
    QCOMPARE(vasp(&text, "%s-%d", "id", 12), 5);
    QCOMPARE(QByteArray(text), QByteArray("id-12"));
    // The formatted text is allocated for the caller, who releases it with free.
    free(text);
    QCOMPARE(vasp(nullptr, "%d", 1), -1);
    // A non-null dummy shows that failure overwrites the output pointer with null. It is never
    // dereferenced.
    text = reinterpret_cast<char *>(1);
    QCOMPARE(vasp(&text, "%n", nullptr), -1);
    QVERIFY(text == nullptr);
}

void TestDantePlatform::encodingSet()
{
    dante_encoding_set_t s;
    memset(&s, 0, sizeof s);
    for (uint16_t depth : {16, 24, 32})
        QCOMPARE(dante_encoding_set_add(&s, depth), aud_error_t(AUD_SUCCESS));
    // A PCM depth sets bit (bytes - 1): 16, 24 and 32 bits set 0x02, 0x04 and 0x08, together 0x0E.
    QCOMPARE(s.pcm_widths, uint16_t(0x0E)); // 2, 3 and 4 bytes
    QCOMPARE(s.first_pcm, uint16_t(16));
    QCOMPARE(s.first, uint16_t(16));

    dante_encoding_set_t o;
    memset(&o, 0, sizeof o);
    // Values that are not PCM depths go to a separate array, kept in ascending order with
    // duplicates retained, such as 65 here. It holds eight, so a ninth is refused as truncated.
    const uint16_t others[] = {0x200, 65, 0x100, 65, 0, 0x300, 0x101, 0x102};
    for (uint16_t e : others)
        QCOMPARE(dante_encoding_set_add(&o, e), aud_error_t(AUD_SUCCESS));
    QCOMPARE(dante_encoding_set_add(&o, 0x400), aud_error_t(AUD_ERR_TRUNCATED));
    // first remembers the encoding added first, not the smallest: 0x200, although 0 heads the
    // sorted array.
    QCOMPARE(o.first, uint16_t(0x200));
    const uint16_t sorted[] = {0, 65, 65, 0x100, 0x101, 0x102, 0x200, 0x300};
    QCOMPARE(o.num_others, uint16_t(8));
    QVERIFY(memcmp(o.others, sorted, sizeof sorted) == 0);

    dante_encoding_set_t m;
    memset(&m, 0, sizeof m);
    dante_encoding_set_add(&m, 0x300);
    dante_encoding_set_add(&m, 24);
    dante_encoding_set_add(&m, 0x100);
    dante_encoding_list_t list;
    // The list puts the PCM depth ahead of the others and those in ascending order, whatever the
    // order of adding: 0x300, 24, 0x100 becomes 24, 0x100, 0x300.
    QCOMPARE(dante_encoding_set_to_list(&m, &list), aud_error_t(AUD_SUCCESS));
    QCOMPARE(list.count, uint16_t(3));
    QCOMPARE(list.values[0], uint16_t(24));
    QCOMPARE(list.values[1], uint16_t(0x100));
    QCOMPARE(list.values[2], uint16_t(0x300));

    dante_encoding_set_t copy = m;
    QVERIFY(dante_encoding_set_equal(&m, &copy));
    QVERIFY(dante_encoding_set_equal(&m, &m));
    // Equality covers the owner too, so two sets with the same encodings differ once their owners
    // do.
    copy.owner = 7;
    QVERIFY(!dante_encoding_set_equal(&m, &copy));
    QVERIFY(!dante_encoding_set_equal(&m, nullptr));
}

void TestDantePlatform::systemTextTimeAndLists()
{
    QCOMPARE(QByteArray(aud_system_error_text(0)), QByteArray(""));
    QCOMPARE(QByteArray(aud_system_error_text(ECONNREFUSED)), QByteArray(strerror(ECONNREFUSED)));
    // The message for a system error takes its text and number from errno at the time of the call,
    // so errno is set just before. On Linux ECONNREFUSED is 111, printed as 0x006f.
    errno = ECONNREFUSED;
    char message[AUD_ERROR_MESSAGE_SIZE];
    QCOMPARE(QByteArray(aud_error_message(AUD_ERR_SYSTEM, message)),
             "System error: " + QByteArray(strerror(ECONNREFUSED)) + ": (0x006f)");

    char text[AUD_TIME_TEXT_SIZE];
    // Four full days after 1 January is the 5th. Noon keeps that date in local time for offsets
    // from -12 hours up to just under +12, and the pattern leaves the hour open.
    aud_time_t fifth = {4 * 86400 + 12 * 3600, 0}; // 5 January 1970, noon UTC
    QVERIFY2(QRegularExpression("^[A-Z][a-z]{2} Jan  5 [0-9:]{8} 1970\n$").match(aud_time_to_text(&fifth, text)).hasMatch(), text);
    QVERIFY(QByteArray(aud_time_to_text(nullptr, text)).endsWith('\n'));

    aud_time_t t = {1, 1999999};
    // Whole seconds are carried out of the microseconds: 1 s and 1999999 us become 2 s and 999999
    // us. Adding 2 us then makes 1000001, which carries again to 3 s and 1 us.
    aud_time_normalise(&t);
    QCOMPARE(t.seconds, 2);
    QCOMPARE(t.microseconds, 999999);
    aud_time_t d = {0, 2};
    aud_time_add(&t, &d);
    QCOMPARE(t.seconds, 3);
    QCOMPARE(t.microseconds, 1);
    QCOMPARE(aud_time_now(nullptr), aud_error_t(AUD_ERR_INVALIDPARAMETER));

    aud_list_t a, b;
    aud_list_init(&a);
    aud_list_init(&b);
    // Nodes start zeroed, which means they belong to no list. They are linked in place and not
    // copied, so they must outlive their membership.
    aud_list_node_t n1 = {}, n2 = {}, n3 = {};
    aud_list_push_back(&a, &n1);
    aud_list_push_back(&a, &n3);
    // Inserting needs no list argument because a node records its owner; through it the count of a
    // reaches 3.
    aud_list_insert_after(&n1, &n2);
    QCOMPARE(a.count, size_t(3));
    QCOMPARE(a.head, &n1);
    QCOMPARE(n1.next, &n2);
    QCOMPARE(a.tail, &n3);
    aud_list_push_front(&b, &n2); // moves it out of a first
    QCOMPARE(a.count, size_t(2));
    QCOMPARE(n1.next, &n3);
    QCOMPARE(n2.owner, &b);
    // Removal returns the node before the removed one, so n3 yields n1. Null is returned both for
    // the first node and for a node in no list, so it does not tell the two apart.
    QCOMPARE(aud_list_remove(&n3), &n1);
    QCOMPARE(aud_list_remove(&n1), static_cast<aud_list_node_t *>(nullptr));
    QCOMPARE(aud_list_remove(&n1), static_cast<aud_list_node_t *>(nullptr)); // in no list
    // The repeated removal of n1 must not lower the count a second time, which would wrap the
    // unsigned value.
    QCOMPARE(a.count, size_t(0));
    QVERIFY(!a.head && !a.tail);
}
