// TXT records of the Dante services: the entry reader, the routing, conmon and via readers
// and the hex and text helpers.
#include <QtTest>

#include "dante/db_txt.h"

namespace {

// Wire form of a TXT record from its entries.
QByteArray txt(const QList<QByteArray> &entries)
{
    // Each entry becomes one length byte followed by its bytes, so "a=1" is written as 03 61 3d
    // 31. The caller keeps entries to 255 bytes or less, the most that byte can hold.
    QByteArray out;
    for (const QByteArray &e : entries) {
        out.append(char(e.size()));
        out.append(e);
    }
    return out;
}

QString version(const db_version_t &v)
{
    return QString("%1.%2.%3").arg(v.major).arg(v.minor).arg(v.patch);
}

// Eight raw bytes as 16 lower-case hex digits, the form in which the rows write ids.
QString id(const dante_id64_t &i)
{
    return QByteArray(reinterpret_cast<const char *>(i.data), 8).toHex();
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot named with _data first, to fill the
// rows of its partner. The class is declared in a .cpp file, so the moc output has to be included
// at the end.
class TestBrowseTxt : public QObject
{
    Q_OBJECT
private slots:
    void reader();
    void routing_data();
    void routing();
    void conmon_data();
    void conmon();
    void via_data();
    void via();
    void hex();
    void join();
};

// db_txt_next returns the length of the entry it read, 0 at the end and a negative number for a
// broken record.
void TestBrowseTxt::reader()
{
    db_txt_iterator_t it;
    db_txt_entry_t e;
    // The entry "c=3" lies behind the zero byte, where the reader must not get to.
    QByteArray rec = txt({"a=1", "flag", "b="}) + QByteArray(1, '\0') + txt({"c=3"});
    db_txt_iterator_init(&it, rec.constData(), size_t(rec.size()));
    QCOMPARE(db_txt_next(&it, &e), 3);
    QCOMPARE(QByteArray(e.key), QByteArray("a"));
    QCOMPARE(QByteArray(e.value), QByteArray("1"));
    QCOMPARE(db_txt_next(&it, &e), 4);
    // A key without "=" gives a null value, while "b=" below gives an empty one. The parsers treat
    // the two differently, so the difference has to survive here.
    QVERIFY(!e.value);
    QCOMPARE(db_txt_next(&it, &e), 2);
    QCOMPARE(QByteArray(e.value), QByteArray(""));
    QCOMPARE(db_txt_next(&it, &e), 0); // a zero length byte ends the record

    // an entry longer than what is left is refused without reading on
    QByteArray cut = txt({"abc=12345"}).left(5);
    db_txt_iterator_init(&it, cut.constData(), size_t(cut.size()));
    // The length byte announces 9 bytes but "abc=" leaves 4.
    QCOMPARE(db_txt_next(&it, &e), -3);
    // A null record counts as empty even with a length of 10.
    db_txt_iterator_init(&it, nullptr, 10);
    QCOMPARE(db_txt_next(&it, &e), 0);
}

// The expect column holds the fields in the order in which routing() collects them, separated by
// "|". A blank or left-out field is not compared.
void TestBrowseTxt::routing_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<uint>("present");
    QTest::addColumn<QString>("expect");
    // Seven keys set bits 0 to 6, hence 0x7F. The text "VelmarT" is padded with a zero byte to
    // eight, and a model starting with "_" is read as hex digits and padded the same way.
    QTest::newRow("all keys")
        << txt({"arcp_vers=2.6.9", "arcp_min=1.1.0", "router_vers=3.5.7", "router_info=Ulvo",
                "mf=VelmarT", "model=_0a0b", "router_debug=dbg"})
        << 0x7Fu << "2.6.9|1.1.0|3.5.7|Ulvo|56656c6d61725400|0a0b000000000000|dbg";
    // An empty version still counts as present and reads as 0.0.0, so three bits are set.
    QTest::newRow("missing parts are zero") << txt({"arcp_vers=3", "arcp_min=", "router_vers=1.2"})
                                            << 0x07u << "3.0.0|0.0.0|1.2.0|||0000000000000000|";
    // One bad part refuses the whole version: 256 does not fit, and neither a letter nor a sign is
    // a number. The fields stay zero with their bits clear.
    QTest::newRow("not versions") << txt({"arcp_vers=x1", "arcp_min=256.0.0", "router_vers=-1"}) << 0u
                                  << "0.0.0|0.0.0|0.0.0||";
    QTest::newRow("key without value is absent") << txt({"arcp_vers", "mf"}) << 0u << "0.0.0";
    // "router_info=" takes 12 of the 255 bytes an entry can have, so 243 characters are the
    // longest text that fits. It is expected back whole.
    QTest::newRow("long texts cut") << txt({"router_info=" + QByteArray(243, 'r')}) << 0x08u
                                    << "0.0.0|0.0.0|0.0.0|" + QString(243, 'r');
    // Nine characters do not fit an eight-byte id. The three hex digits after "_" are refused as
    // well.
    QTest::newRow("id text too long") << txt({"mf=ninechars", "model=_123"}) << 0u << "";
    // Keys are matched with their case, so ARCP_VERS is as unknown as x.
    QTest::newRow("unknown keys") << txt({"ARCP_VERS=1.0.0", "x=1"}) << 0u << "";
}

void TestBrowseTxt::routing()
{
    QFETCH(QByteArray, record);
    QFETCH(uint, present);
    QFETCH(QString, expect);
    db_routing_txt_t r;
    // The struct is filled with a pattern first, so a field the parser fails to clear shows up as
    // aaaa instead of passing as zero.
    memset(&r, 0xAA, sizeof r);
    QCOMPARE(int(db_txt_parse_routing(&r, record.constData(), size_t(record.size()))), 0);
    QCOMPARE(r.present, uint32_t(present));
    QStringList got{version(r.arcp_version), version(r.arcp_min_version), version(r.router_version),
                    r.router_info, id(r.manufacturer), id(r.model), r.router_debug};
    const QStringList want = expect.split('|');
    for (int i = 0; i < want.size(); ++i)
        if (!want[i].isEmpty())
            QCOMPARE(got[i], want[i]);
    // A null result struct and a null record are both answered with 3.
    QCOMPARE(int(db_txt_parse_routing(nullptr, record.constData(), 1)), 3);
    QCOMPARE(int(db_txt_parse_routing(&r, nullptr, 1)), 3);
}

void TestBrowseTxt::conmon_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<uint>("present");
    QTest::addColumn<QString>("expect"); // id|process|vba|channels|vid
    // Ten keys set bits 0 to 9, hence 0x3FF. The process is decimal but the channels are hex: "40"
    // is expected as 64.
    QTest::newRow("all keys")
        << txt({"cmcp_vers=1.2.0", "cmcp_min=1.0.0", "id=001dc1fffe000001", "process=3", "vid=VelmarT",
                "vba=192.0.2.255", "mf=VelmarT", "model=Marvo", "server_vers=3.5.7", "channels=40"})
        << 0x3FFu << "001dc1fffe000001|3|c00002ff|64|56656c6d61725400";
    // 65536 would wrap to 0 in 16 bits. It has to be refused, and the clear bit tells it from a
    // real "process=0", which sets 0x008.
    QTest::newRow("process above range") << txt({"process=65536"}) << 0u << "|0";
    QTest::newRow("process at range") << txt({"process=65535"}) << 0x008u << "|65535";
    QTest::newRow("process zero") << txt({"process=0"}) << 0x008u << "|0";
    QTest::newRow("process not a number") << txt({"process=12a"}) << 0u << "";
    QTest::newRow("process negative") << txt({"process=-1"}) << 0u << "";
    QTest::newRow("vba part above 255") << txt({"vba=192.0.2.256"}) << 0u << "||00000000";
    QTest::newRow("vba three parts") << txt({"vba=192.0.2"}) << 0u << "";
    // Nine hex digits make 2 to the power of 32, one more than the field holds; the next row is
    // the largest value that fits.
    QTest::newRow("channels overflow") << txt({"channels=100000000"}) << 0u << "|||0";
    QTest::newRow("channels hex") << txt({"channels=ffffffff"}) << 0x200u << "|||4294967295";
    QTest::newRow("id of 15 digits") << txt({"id=001dc1fffe00000"}) << 0u << "0000000000000000";
    // The bad digit is the last one, so this also shows that the bytes before it are not left in
    // the id.
    QTest::newRow("id not hex") << txt({"id=001dc1fffe00000g"}) << 0u << "0000000000000000";
    // The three empty ids set bits 4, 6 and 7, which add up to 0x0D0.
    QTest::newRow("empty ids read as zero") << txt({"vid=", "mf=", "model="}) << 0x0D0u << "||||0000000000000000";
}

void TestBrowseTxt::conmon()
{
    QFETCH(QByteArray, record);
    QFETCH(uint, present);
    QFETCH(QString, expect);
    db_conmon_txt_t c;
    QCOMPARE(int(db_txt_parse_conmon(&c, record.constData(), size_t(record.size()))), 0);
    QCOMPARE(c.present, uint32_t(present));
    // The order must match the one named beside the expect column.
    QStringList got{id(c.device_id), QString::number(c.process),
                    QByteArray(reinterpret_cast<const char *>(c.vendor_broadcast), 4).toHex(),
                    QString::number(c.channels), id(c.vendor_id)};
    const QStringList want = expect.split('|');
    for (int i = 0; i < want.size(); ++i)
        if (!want[i].isEmpty())
            QCOMPARE(got[i], want[i]);
}

void TestBrowseTxt::via_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("log");
    const QByteArray good = "id=001dc1fffe000001";
    QTest::newRow("good") << txt({good, "process=9", "vers_min=1.0.0", "vers_curr=1.4.2"}) << 0 << "";
    // An id that does not have 16 digits is reported as missing. With 16 characters, as in the
    // next row, decoding is tried and stops after 7 bytes, which gives the other message.
    QTest::newRow("id 15") << txt({"id=001dc1fffe00000", "process=9", "vers_min=1", "vers_curr=1"}) << 4
                           << "'id' field missing or empty";
    QTest::newRow("id not hex") << txt({"id=001dc1fffe0000zz", "process=9", "vers_min=1", "vers_curr=1"}) << 4
                                << "'id' field has insufficient data";
    QTest::newRow("no process") << txt({good, "vers_min=1", "vers_curr=1"}) << 4 << "'process' field missing";
    QTest::newRow("vers_min without =") << txt({good, "process=1", "vers_min", "vers_curr=1"}) << 4
                                        << "'vers_min' field missing";
    QTest::newRow("vers_min bad") << txt({good, "process=1", "vers_min=a", "vers_curr=1"}) << 4
                                  << "'vers_min' has invalid data";
    // The log calls this field 'vcp_curr' although the key is vers_curr. An empty value counts as
    // missing.
    QTest::newRow("vers_curr empty") << txt({good, "process=1", "vers_min=1", "vers_curr="}) << 4
                                     << "'vcp_curr' field missing";
    QTest::newRow("vers_curr bad") << txt({good, "process=1", "vers_min=1", "vers_curr=.1"}) << 4
                                   << "'vcp_curr' has invalid data";
}

namespace {
// The callback is registered without a pointer of the test's own, so the latest message is kept
// here.
QString lastLog;
void onLog(aud_log_t *, const char *, aud_log_level_t, const char *message, size_t length)
{
    lastLog = QString::fromLatin1(message, int(length));
}
} // namespace

void TestBrowseTxt::via()
{
    QFETCH(QByteArray, record);
    QFETCH(int, result);
    QFETCH(QString, log);
    aud_env_t *env = nullptr;
    QCOMPARE(int(aud_env_new(AUD_ENV_OWN_LOG, &env)), 0);
    aud_log_t *l = aud_env_get_log(env);
    aud_log_set_threshold(l, AUD_LOG_VERBOSE);
    aud_log_set_output_level(l, AUD_LOG_OUTPUT_CALLBACK, AUD_LOG_VERBOSE);
    aud_log_set_callback(l, onLog);
    // The text of the row before would otherwise fail the good row or let a bad one pass.
    lastLog.clear();
    dante_id64_process_t idp;
    db_version_t vmin, vcur;
    QCOMPARE(int(parse_via_txt_record(env, "Via-1", record.constData(), uint16_t(record.size()), &idp,
                                      &vmin, &vcur)),
             result);
    if (result == 0) {
        QCOMPARE(id(idp.id), QString("001dc1fffe000001"));
        QCOMPARE(idp.process, uint16_t(9));
        QCOMPARE(version(vcur), QString("1.4.2"));
        QVERIFY(lastLog.isEmpty());
    } else {
        // The message has to name the service as well as the reason.
        QVERIFY2(lastLog.contains(log) && lastLog.contains("\"Via-1\""), qPrintable(lastLog));
    }
    aud_env_delete(env);
}

void TestBrowseTxt::hex()
{
    uint8_t b[8];
    // A lone last digit is the high half of its byte: "0a1" gives 0a 10.
    QCOMPARE(db_hex_decode("0a1", b, 2), size_t(2));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(b), 2).toHex(), QByteArray("0a10"));
    memset(b, 0xFF, sizeof b);
    // The rest of the buffer is zeroed and included in the result, so one decoded byte still
    // returns 4. The 0xFF fill makes the zeroing visible.
    QCOMPARE(db_hex_decode("Ab", b, 4), size_t(4));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(b), 4).toHex(), QByteArray("ab000000"));
    // Decoding ends at the first character that is no hex digit, after one whole byte.
    QCOMPARE(db_hex_decode("12x4", b, 4), size_t(1));
    QCOMPARE(db_hex_decode_separated("00-1d-C1-ff", b, 4, '-'), size_t(4));
    QCOMPARE(db_hex_decode_separated("00-1d:C1-ff", b, 4, '-'), size_t(2));
    // With separators a half byte does not count, unlike "0a1" above.
    QCOMPARE(db_hex_decode_separated("00-1", b, 4, '-'), size_t(1));
    const uint8_t eui[8] = {0x00, 0x1D, 0xC1, 0xFF, 0xFE, 0x12, 0x34, 0x56};
    uint8_t mac[6];
    // A MAC is recovered by dropping the FF FE in the middle. Without that pair, as in the second
    // id, the result is 0.
    QCOMPARE(db_eui64_to_mac(mac, eui), 1);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(mac), 6).toHex(), QByteArray("001dc1123456"));
    const uint8_t other[8] = {0, 0, 0, 0xFF, 0xFF, 0, 0, 0};
    QCOMPARE(db_eui64_to_mac(mac, other), 0);
}

void TestBrowseTxt::join()
{
    char buf[8] = "ab";
    // "abcdefgh" and its terminator need nine bytes, so the h is dropped. The result of 8 is
    // therefore not the number of characters stored, which is 7.
    QCOMPARE(db_strjoin(buf, sizeof buf, "cd", "efgh", nullptr), size_t(8));
    QCOMPARE(QByteArray(buf), QByteArray("abcdefg"));
    // No terminator within the given size means there is no end to append to, and the result is 0.
    char full[4] = {'x', 'x', 'x', 'x'};
    QCOMPARE(db_strjoin(full, sizeof full, "a", nullptr), size_t(0));

    dante_sockets_t s;
    dante_sockets_clear(&s);
    dante_sockets_add_read(&s, 5);
    // Adding a socket again does not count it twice: 5, 5 and 6 make a count of 2.
    dante_sockets_add_read(&s, 5);
    dante_sockets_add_read(&s, 6);
    QCOMPARE(s.count, 2u);
    QVERIFY(aud_socket_set_contains(&s.read_fds, 6));
}

QTEST_GUILESS_MAIN(TestBrowseTxt)
#include "tst_browse_txt.moc"
