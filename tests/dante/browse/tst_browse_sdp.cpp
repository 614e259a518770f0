// The SDP reader: line order, handlers and their tolerated errors, on texts built in memory.
#include <QtTest>

#include <arpa/inet.h>

#include "dante/sdp.h"

namespace {

// Checks the SDP reader with a table of texts, each paired with a result code and the fields
// expected in the parsed session. parse() runs sdp_parse() on a row and looks up each expected
// field through field(), which turns it into text for comparison. The table separates lines that
// fail the whole text with 4 from lines that are dropped while parsing goes on with 0; a wrong
// version gives 9. The remaining tests take the line reader, the record that keeps a copy of its
// text, and the multicast check on their own. This constant ends after the t= line, so rows can
// append session attributes or media sections to it.
const char *head = "v=0\r\no=- 7 3 IN IP4 192.0.2.10\r\ns=Stage\r\nt=0 0\r\n";

// The address is in network byte order. inet_ntoa() returns a static buffer that the next call
// overwrites, so the text is copied at once.
QString ip(uint32_t a)
{
    in_addr in;
    in.s_addr = a;
    return QString::fromLatin1(inet_ntoa(in));
}

// One field of the parsed record by a short name; media fields end in the section index.
QString field(const sdp_session_t &s, const QString &key)
{
    if (key == "name")
        return s.name;
    if (key == "info")
        return s.info;
    if (key == "user")
        return s.origin_user;
    if (key == "id")
        return QString::number(s.session_id);
    if (key == "version")
        return QString::number(s.session_version);
    if (key == "origin")
        return ip(s.origin_address);
    if (key == "flags")
        return QString::number(s.flags, 16);
    if (key == "media")
        return QString::number(s.num_media);
    if (key == "groups")
        return QString::number(s.num_group_ids);
    if (key == "dante")
        return QString::number(s.dante_keyword);
    // Session keys have returned by now, so the last character is the section: "port1" reads port
    // of media[1]. A key without a digit falls back to section 0.
    const int i = key.right(1).toInt();
    const sdp_media_t &m = s.media[i];
    const QString k = key.left(key.size() - 1);
    if (k == "conn")
        return ip(m.address);
    if (k == "ttl")
        return QString::number(m.ttl);
    if (k == "naddr")
        return QString::number(m.num_addresses);
    if (k == "port")
        return QString::number(m.port);
    if (k == "nports")
        return QString::number(m.num_ports);
    if (k == "pt")
        return QString::number(m.payload_type);
    if (k == "bits")
        return QString::number(m.bits);
    if (k == "rate")
        return QString::number(m.sample_rate);
    if (k == "ch")
        return QString::number(m.channels);
    if (k == "ptime")
        return QString::number(m.ptime_us);
    if (k == "gm")
        return QByteArray(reinterpret_cast<const char *>(m.ptp_gmid), 6).toHex(':');
    if (k == "dom")
        return m.ptp_domain;
    if (k == "clk")
        return QString::number(m.mediaclk_offset);
    if (k == "dir")
        return QString::number(m.direction);
    if (k == "title")
        return m.title;
    if (k == "mflags")
        return QString::number(m.flags, 16);
    // A misspelt key gives a value that matches no expectation, so the row fails instead of
    // passing unnoticed.
    return "?" + key;
}

} // namespace

class TestBrowseSdp : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void lineReader_data();
    void lineReader();
    void recordCopy();
    void multicast();
};

void TestBrowseSdp::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("result");
    // Left empty in rows that expect an error, because the record is not compared after a failed
    // parse.
    QTest::addColumn<QString>("expect"); // "key=value;key=value"

    const QByteArray h = head;
    // Like head, but with a session-level connection, which has to stand before the t= line.
    const QByteArray hc = "v=0\r\no=- 7 3 IN IP4 192.0.2.10\r\ns=Stage\r\nc=IN IP4 239.1.1.1/32\r\nt=0 0\r\n";
    const QByteArray m = "m=audio 5004 RTP/AVP 96\r\n";
    // One stream with all its parts in the media section. A ptime of 1 ms is stored as 1000
    // microseconds, sendonly as direction 3, and flag 2 in mflags0 marks the section's own c=
    // line.
    QTest::newRow("aes67 stream")
        << h + "a=keywds:Dante AES67\r\n" + m + "i=Primary\r\nc=IN IP4 239.69.1.2/32\r\n"
               + "a=rtpmap:96 L24/48000/8\r\na=ptime:1\r\n"
                 "a=ts-refclk:ptp=IEEE1588-2008:00-1D-C1-FF-FE-12-34-56:domain-nmbr=0\r\n"
                 "a=mediaclk:direct=1234\r\na=sendonly\r\n"
        << 0 << "name=Stage;user=-;id=7;version=3;origin=192.0.2.10;media=1;port0=5004;pt0=96;"
                "bits0=24;rate0=48000;ch0=8;ptime0=1000;gm0=00:1d:c1:12:34:56;dom0=0;clk0=1234;"
                "dir0=3;title0=Primary;dante=1;conn0=239.69.1.2;mflags0=f0002";
    // The section has no c= line and takes address, TTL 16 and count 4 from the session. Its own
    // flags stay 0, so an inherited connection can be told from one of its own.
    QTest::newRow("session connection and keyword")
        << "v=0\r\no=u 1 2 IN IP4 192.0.2.1\r\ns=S\r\nc=IN IP4 239.1.2.3/16/4\r\nt=0 0\r\n"
           "a=keywds:Dante\r\n" + m
        << 0 << "conn0=239.1.2.3;ttl0=16;naddr0=4;flags=f;dante=1;mflags0=0";
    QTest::newRow("connection between origin and name")
        << QByteArray("v=0\r\no=- 1 1 IN IP4 192.0.2.1\r\nc=IN IP4 239.1.1.1\r\ns=S\r\nt=0 0\r\n") << 0
        << "conn0=239.1.1.1;ttl0=0;naddr0=1";
    QTest::newRow("version 1") << QByteArray("v=1\r\no=- 1 1 IN IP4 1.2.3.4\r\n") << 9 << "";
    QTest::newRow("no version line") << QByteArray("o=- 1 1 IN IP4 1.2.3.4\r\ns=S\r\n") << 4 << "";
    // Order is enforced: an s= line where o= is due fails the text, as does an m= line before t=.
    QTest::newRow("name before origin")
        << QByteArray("v=0\r\ns=S\r\no=- 1 1 IN IP4 1.2.3.4\r\nt=0 0\r\n") << 4 << "";
    QTest::newRow("missing time") << QByteArray("v=0\r\no=- 1 1 IN IP4 1.2.3.4\r\ns=S\r\nm=audio 1 RTP/AVP 96\r\n")
                                  << 4 << "";
    // The final line needs its line break too; without one the text counts as cut off.
    QTest::newRow("last line without break") << h + "a=sendonly" << 4 << "";
    // An unsupported address type costs just the origin line. Its flag 1 stays clear, so the flags
    // read 4 where a kept origin gives 5.
    QTest::newRow("origin ip6 dropped")
        << QByteArray("v=0\r\no=- 1 1 IN IP6 ::1\r\ns=S\r\nt=0 0\r\n") << 0 << "flags=4;origin=0.0.0.0";
    QTest::newRow("origin bad id") << QByteArray("v=0\r\no=- 1x 1 IN IP4 1.2.3.4\r\ns=S\r\nt=0 0\r\n") << 4
                                   << "";
    QTest::newRow("origin negative version")
        << QByteArray("v=0\r\no=- 1 -1 IN IP4 1.2.3.4\r\ns=S\r\nt=0 0\r\n") << 4 << "";
    QTest::newRow("origin five tokens") << QByteArray("v=0\r\no=- 1 IN IP4 1.2.3.4\r\ns=S\r\nt=0 0\r\n") << 4
                                        << "";
    // 2^64 - 1 still fits, while the next row's 2^64 fails. The user name is cut from 17 to 15
    // characters rather than refused.
    QTest::newRow("origin 64-bit")
        << QByteArray("v=0\r\no=longusername12345 18446744073709551615 9 IN IP4 1.2.3.4\r\ns=S\r\nt=0 0\r\n")
        << 0 << "id=18446744073709551615;user=longusername123";
    QTest::newRow("origin over 64 bits")
        << QByteArray("v=0\r\no=- 18446744073709551616 9 IN IP4 1.2.3.4\r\ns=S\r\nt=0 0\r\n") << 4 << "";
    QTest::newRow("empty name") << QByteArray("v=0\r\no=- 1 1 IN IP4 1.2.3.4\r\ns=\r\nt=0 0\r\n") << 4 << "";
    // A name that is too long is dropped whole, unlike the user name, which is cut; 63 characters
    // is the longest kept.
    QTest::newRow("name of 64 dropped")
        << "v=0\r\no=- 1 1 IN IP4 1.2.3.4\r\ns=" + QByteArray(64, 'x') + "\r\nt=0 0\r\n" << 0 << "name=";
    QTest::newRow("name of 63 kept")
        << "v=0\r\no=- 1 1 IN IP4 1.2.3.4\r\ns=" + QByteArray(63, 'x') + "\r\nt=0 0\r\n" << 0
        << "name=" + QString(63, 'x');
    // The o= value has 6 + 5 = 11 tokens. Too many tokens drop the line, whereas too few, as in
    // the five-token row, fail the text.
    QTest::newRow("over ten tokens")
        << QByteArray("v=0\r\no=- 1 1 IN IP4 1.2.3.4 a b c d e\r\ns=S\r\nt=0 0\r\n") << 0 << "flags=4";
    QTest::newRow("connection ttl over 255") << h + m + "c=IN IP4 239.1.1.1/256\r\n" << 4 << "";
    QTest::newRow("connection four parts") << h + m + "c=IN IP4 239.1.1.1/1/1/1\r\n" << 4 << "";
    QTest::newRow("connection bad address") << h + m + "c=IN IP4 239.1.1\r\n" << 4 << "";
    QTest::newRow("second time dropped") << h + "t=1 2\r\n" << 0 << "flags=5";
    QTest::newRow("time without number") << QByteArray("v=0\r\no=- 1 1 IN IP4 1.2.3.4\r\ns=S\r\nt=x\r\n") << 4
                                         << "";
    // ptime and rtpmap belong to a media section; at session level they are errors, not lines to
    // skip.
    QTest::newRow("session ptime") << h + "a=ptime:1\r\n" << 4 << "";
    QTest::newRow("session rtpmap") << h + "a=rtpmap:96 L24/48000/2\r\n" << 4 << "";
    // The section announces payload type 96, so a mapping for 97 must not fill in its format.
    QTest::newRow("rtpmap other payload dropped") << h + m + "a=rtpmap:97 L24/48000/8\r\n" << 0
                                                  << "bits0=0;ch0=0;mflags0=0";
    QTest::newRow("rtpmap without count is mono") << h + m + "a=rtpmap:96 L24/48000\r\n" << 0
                                                  << "bits0=24;rate0=48000;ch0=1";
    QTest::newRow("rtpmap L8 dropped") << h + m + "a=rtpmap:96 L8/48000/2\r\n" << 0 << "bits0=0";
    QTest::newRow("rtpmap other encoding ignored") << h + m + "a=rtpmap:96 AM824/48000/2\r\n" << 0
                                                   << "bits0=0;mflags0=0";
    // The first mapping wins, so the section stays at 16 bits and 2 channels.
    QTest::newRow("second rtpmap dropped")
        << h + m + "a=rtpmap:96 L16/44100/2\r\na=rtpmap:96 L24/48000/8\r\n" << 0 << "bits0=16;ch0=2";
    QTest::newRow("ptime fractions") << h + m + "a=ptime:0.125\r\n" << 0 << "ptime0=125";
    // Digits after the point count by place: .25 is 250 microseconds, not 25. A fourth digit
    // rounds, so 0.3335 ms becomes 334.
    QTest::newRow("ptime two digits") << h + m + "a=ptime:0.25\r\n" << 0 << "ptime0=250";
    QTest::newRow("ptime one digit") << h + m + "a=ptime:4.5\r\n" << 0 << "ptime0=4500";
    QTest::newRow("ptime four digits round") << h + m + "a=ptime:0.3335\r\n" << 0 << "ptime0=334";
    QTest::newRow("ptime not a number") << h + m + "a=ptime:x\r\n" << 4 << "";
    QTest::newRow("refclk not ieee dropped") << h + m + "a=ts-refclk:ptp=IEEE1588-2002:00-1D-C1-FF-FE-12-34-56\r\n"
                                             << 0 << "mflags0=0";
    // The fourth and fifth bytes must be FF-FE. A full-length id without them is dropped, while
    // one that is too short, as in the next row, is an error.
    QTest::newRow("refclk not eui64 dropped")
        << h + m + "a=ts-refclk:ptp=IEEE1588-2008:00-1D-C1-00-00-12-34-56\r\n" << 0 << "mflags0=0";
    QTest::newRow("refclk short grandmaster") << h + m + "a=ts-refclk:ptp=IEEE1588-2008:00-1D-C1-FF-FE\r\n" << 4
                                              << "";
    QTest::newRow("refclk no grandmaster") << h + m + "a=ts-refclk:ptp=IEEE1588-2008\r\n" << 4 << "";
    // A reference clock given before the first m= line is handed down to the section that follows.
    QTest::newRow("refclk session default")
        << h + "a=ts-refclk:ptp=IEEE1588-2008:00-11-22-FF-FE-33-44-55:domain-name=studio\r\n" + m << 0
        << "gm0=00:11:22:33:44:55;dom0=studio";
    QTest::newRow("mediaclk bad") << h + m + "a=mediaclk:sender\r\n" << 4 << "";
    QTest::newRow("unknown attribute dropped") << h + m + "a=framecount:48\r\na=recvonly\r\n" << 0 << "dir0=1";
    QTest::newRow("keywds without value") << h + "a=keywds\r\n" << 4 << "";
    QTest::newRow("keyword prefix is not Dante") << h + "a=keywds:Dan\r\n" << 0 << "dante=0";
    // Neither section is recorded: the video is skipped with its rtpmap, and the audio, coming
    // second, would need a group with two ids.
    QTest::newRow("video skipped, audio second without group")
        << h + "m=video 5000 RTP/AVP 97\r\na=rtpmap:97 L24/48000/2\r\n" + m + "a=rtpmap:96 L24/48000/2\r\n"
        << 0 << "media=0;bits0=0;bits1=0";
    QTest::newRow("redundant pair")
        << hc + "a=group:DUP pri sec\r\n" + m + "a=mid:pri\r\na=rtpmap:96 L24/48000/2\r\n"
               "m=audio 5006 RTP/AVP 96\r\nc=IN IP4 239.2.2.2/32\r\na=mid:sec\r\na=rtpmap:96 L24/48000/2\r\n"
        << 0 << "media=2;groups=2;conn0=239.1.1.1;conn1=239.2.2.2;port1=5006;ch1=2;mflags0=210000;mflags1=210002";
    // One id allows one section. The second still shows the session's address but port 0, because
    // the defaults are copied while its m= line is not taken.
    QTest::newRow("group of one copies defaults only")
        << hc + "a=group:DUP pri\r\n" + m + "m=audio 5006 RTP/AVP 96\r\n" << 0
        << "media=1;conn1=239.1.1.1;port1=0";
    QTest::newRow("third section skipped")
        << h + "a=group:DUP a b\r\n" + m + m + "m=audio 7 RTP/AVP 96\r\na=rtpmap:96 L24/48000/2\r\n" << 0 << "media=2";
    QTest::newRow("group not dup dropped") << h + "a=group:LS a b\r\n" + m << 0 << "groups=0";
    QTest::newRow("group without ids") << h + "a=group:DUP\r\n" << 4 << "";
    QTest::newRow("group in media") << h + m + "a=group:DUP a\r\n" << 4 << "";
    // The first section must carry the first id, so "b" is refused although the group lists it.
    QTest::newRow("mid mismatch") << h + "a=group:DUP a b\r\n" + m + "a=mid:b\r\n" << 4 << "";
    QTest::newRow("mid without group dropped") << h + m + "a=mid:a\r\n" << 0 << "mflags0=0";
    QTest::newRow("media port count") << h + "m=audio 5004/2 RTP/AVP 96\r\n" << 0 << "port0=5004;nports0=2";
    QTest::newRow("media bad port") << h + "m=audio 70000 RTP/AVP 96\r\n" << 4 << "";
    QTest::newRow("media three tokens") << h + "m=audio 5004 RTP/AVP\r\n" << 4 << "";
    // A line that fits nowhere in the order ends the walk with success, so the malformed "zzz"
    // behind it is not reached.
    QTest::newRow("lines after the table ignored") << h + m + "a=recvonly\r\nv=0\r\nzzz\r\n" << 0 << "dir0=1";
    // After t= the session's c= comes too late. The walk ends there, so the valid m= line behind
    // it is not read and no media is recorded.
    QTest::newRow("session connection after time ends the walk")
        << h + "c=IN IP4 239.1.1.1\r\n" + m << 0 << "conn0=0.0.0.0;media=0";
}

void TestBrowseSdp::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(int, result);
    QFETCH(QString, expect);
    sdp_session_t s;
    // sdp_parse() takes a writable buffer, so it gets one separate from the fetched text.
    QByteArray buffer = text;
    QCOMPARE(int(sdp_parse(&s, buffer.data(), size_t(buffer.size()))), result);
    for (const QString &item : expect.split(';', Qt::SkipEmptyParts)) {
        // Split at the first equals sign, so "name=" asks for an empty value.
        const int eq = item.indexOf('=');
        QCOMPARE(field(s, item.left(eq)), item.mid(eq + 1));
    }
}

void TestBrowseSdp::lineReader_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<int>>("results");
    // Result 0 is a line, 1 the end of the text and 4 a malformed line. The blank line is passed
    // over without a result of its own.
    QTest::newRow("crlf and blank lines") << QByteArray("a=1\r\n\r\nb=2\n") << QList<int>{0, 0, 1};
    QTest::newRow("no letter") << QByteArray("1=x\n") << QList<int>{4};
    QTest::newRow("no equals") << QByteArray("ab\n") << QList<int>{4};
    QTest::newRow("value outside") << QByteArray("a=") << QList<int>{4};
    QTest::newRow("unterminated") << QByteArray("a=1\nb=2") << QList<int>{0, 4};
}

void TestBrowseSdp::lineReader()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, results);
    // the reader may look only at the bytes it was given
    QByteArray buffer = text + "\nz=guard\n";
    sdp_line_reader_t r = {buffer.data(), size_t(text.size()), 0, 0};
    sdp_line_t line;
    for (int want : results)
        QCOMPARE(sdp_next_line(&r, &line), want);
}

void TestBrowseSdp::recordCopy()
{
    QByteArray text = QByteArray(head) + "m=audio 5004 RTP/AVP 96\r\n";
    dante_sdp_t *record = nullptr;
    QCOMPARE(int(dante_sdp_new(text.constData(), size_t(text.size()), &record)), 0);
    // The kept text must equal the input byte for byte, even after the parser has worked on it.
    QCOMPARE(QByteArray(record->text, int(record->length)), text);
    QCOMPARE(dante_sdp_get_description(record)->media[0].port, uint16_t(5004));
    dante_sdp_delete(record);
    // An empty or null text is refused with 3 before its content matters, while a readable text
    // with the wrong version gives the parser's 9.
    QCOMPARE(int(dante_sdp_new(text.constData(), 0, &record)), 3);
    QCOMPARE(int(dante_sdp_new(nullptr, 4, &record)), 3);
    QCOMPARE(int(dante_sdp_new("v=1\n", 4, &record)), 9);
    QVERIFY(!dante_sdp_get_description(nullptr));
}

void TestBrowseSdp::multicast()
{
    QVERIFY(aud_ipv4_is_multicast(inet_addr("224.0.0.1")));
    QVERIFY(aud_ipv4_is_multicast(inet_addr("239.255.255.255")));
    QVERIFY(!aud_ipv4_is_multicast(inet_addr("240.0.0.1")));
    QVERIFY(!aud_ipv4_is_multicast(inet_addr("192.0.2.1")));
}

// Runs with a core application object and no window system. The generated moc file is included
// after it because the Q_OBJECT class is declared in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestBrowseSdp)
#include "tst_browse_sdp.moc"
