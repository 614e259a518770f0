/*
 * Checks the message classes byte by byte, without any socket. One group of tests serialises
 * messages and compares them with hand-written hex, another decodes such hex back into fields, and
 * the framer test cuts a stream at awkward places and expects whole messages out. The last test
 * covers Req_Data, the record that carries serialised bytes, and acmRequest, which builds one in a
 * single call. Most cases are table rows filled in by the matching _data method.
 */
#include <QtTest>

#include <memory>

#include "AcmMessages.h"

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// serialise returns a new array that the caller must free. The unique_ptr does that at the end of
// the function, so the bytes are copied into the QByteArray first.
QByteArray serialised(const AcmMsgHeader &msg)
{
    std::unique_ptr<quint8[]> buf(msg.serialise());
    return QByteArray(reinterpret_cast<const char *>(buf.get()), msg.size());
}

} // namespace

class TestWelmoAcm : public QObject
{
    Q_OBJECT

private slots:
    void serialise_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("expected");
        {
            // -12.5 is -1.5625 times 2 to the power 3, which as a big-endian IEEE float is C1 48
            // 00 00.
            Acm_Master_Atten m;
            m.setFlag(4);
            m.setAtten(-12.5f);
            QTest::newRow("master atten set") << serialised(m) << hex("00 01 04 00 04 C1 48 00 00");
        }
        // A query still carries a full payload: a default message holds -60 dB (C2 70 00 00) and
        // flag 0.
        QTest::newRow("master atten query") << serialised(Acm_Master_Atten())
                                            << hex("00 01 00 00 04 C2 70 00 00");
        QTest::newRow("master mute query") << serialised(Acm_Master_Mute()) << hex("00 02 00 00 01 00");
        QTest::newRow("channel 7 atten query")
            << serialised(Acm_Channel_Atten(quint8(7))) << hex("00 03 00 00 05 07 C2 70 00 00");
        {
            Acm_Channel_Mute m;
            m.setFlag(4);
            m.setChannel(32);
            m.setMute(1);
            QTest::newRow("channel 32 mute set") << serialised(m) << hex("00 04 04 00 02 20 01");
        }
        QTest::newRow("channel mute default")
            << serialised(Acm_Channel_Mute()) << hex("00 04 00 00 02 00 00");
        // Each port travels as a 32-bit number, hence length 8. The defaults are 57007 (DE AF) and
        // 57008 (DE B0).
        QTest::newRow("ports query")
            << serialised(Acm_Cmd_Ports()) << hex("00 05 00 00 08 00 00 DE AF 00 00 DE B0");
        {
            Acm_Cmd_Ports m;
            m.setFlag(4);
            m.setReqPort(57010);
            m.setRespPort(57008);
            QTest::newRow("ports set")
                << serialised(m) << hex("00 05 04 00 08 00 00 DE B2 00 00 DE B0");
        }
    }
    void serialise()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, expected);
        QCOMPARE(bytes.toHex(' '), expected.toHex(' '));
    }

    void baseHasNoBuffer()
    {
        const AcmMsgHeader h;
        QCOMPARE(h.type(), quint16(0));
        QCOMPARE(h.length(), quint16(0));
        QVERIFY(!h.serialise());
    }

    // Invalid rows come in two kinds. A wrong length, a short message or an unknown type expects
    // type 0, and the other columns are then not compared. A bad channel number expects the
    // decoded fields to be kept with valid false.
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("flag");
        QTest::addColumn<int>("channel");
        QTest::addColumn<double>("atten");
        QTest::addColumn<int>("mute");
        QTest::addColumn<uint>("reqPort");
        QTest::addColumn<uint>("respPort");
        QTest::newRow("channel 5 at -20") << hex("00 03 00 00 05 05 C1 A0 00 00") << true << 3 << 0
                                          << 5 << -20.0 << 0 << 0u << 0u;
        QTest::newRow("master at -12.5, set answer") << hex("00 01 04 00 04 C1 48 00 00") << true
                                                     << 1 << 4 << 0 << -12.5 << 0 << 0u << 0u;
        QTest::newRow("master mute on") << hex("00 02 00 00 01 01") << true << 2 << 0 << 0 << 0.0
                                        << 1 << 0u << 0u;
        QTest::newRow("channel 32 muted") << hex("00 04 00 00 02 20 01") << true << 4 << 0 << 32
                                          << 0.0 << 1 << 0u << 0u;
        QTest::newRow("ports") << hex("00 05 00 00 08 00 00 DE AF 00 00 DE B0") << true << 5 << 0
                               << 0 << 0.0 << 0 << 57007u << 57008u;
        QTest::newRow("master mute length 4") << hex("00 02 00 00 04 01 00 00 00") << false << 0
                                              << 0 << 0 << 0.0 << 0 << 0u << 0u;
        // The header announces 5 payload bytes but only 2 follow.
        QTest::newRow("payload missing") << hex("00 03 00 00 05 05 C1") << false << 0 << 0 << 0
                                         << 0.0 << 0 << 0u << 0u;
        QTest::newRow("header only") << hex("00 01 00 00") << false << 0 << 0 << 0 << 0.0 << 0
                                     << 0u << 0u;
        QTest::newRow("type 6") << hex("00 06 00 00 01 00") << false << 0 << 0 << 0 << 0.0 << 0
                                << 0u << 0u;
        QTest::newRow("type 0") << hex("00 00 00 00 00") << false << 0 << 0 << 0 << 0.0 << 0 << 0u
                                << 0u;
        QTest::newRow("channel 0") << hex("00 04 00 00 02 00 01") << false << 4 << 0 << 0 << 0.0
                                   << 1 << 0u << 0u;
        QTest::newRow("channel 33") << hex("00 03 00 00 05 21 C1 A0 00 00") << false << 3 << 0
                                    << 33 << -20.0 << 0 << 0u << 0u;
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        const AcmDecoded d = acmDecode(bytes);
        QCOMPARE(d.valid, valid);
        // Type 0 means that nothing was decoded, so there is nothing more to compare. The rows for
        // channel 0 and 33 go on, because their fields must be filled although valid is false.
        if (!valid && d.type == 0)
            return;
        QFETCH(int, type);
        QFETCH(int, flag);
        QFETCH(int, channel);
        QFETCH(double, atten);
        QFETCH(int, mute);
        QFETCH(uint, reqPort);
        QFETCH(uint, respPort);
        QCOMPARE(int(d.type), type);
        QCOMPARE(int(d.flag), flag);
        QCOMPARE(d.answersSet(), bool(flag & 4));
        QCOMPARE(int(d.channel), channel);
        QCOMPARE(double(d.atten), atten);
        QCOMPARE(int(d.mute), mute);
        QCOMPARE(d.reqPort, reqPort);
        QCOMPARE(d.respPort, respPort);
    }

    // The framer hands out whole messages only, in order, whatever the cut.
    void framer_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<int>>("afterChunk"); // messages complete after each chunk
        const QByteArray a = hex("00 02 00 00 01 01");
        const QByteArray b = hex("00 03 00 00 05 05 C1 A0 00 00");
        QTest::newRow("two in one") << QList<QByteArray>{a + b} << QList<int>{2};
        // Three bytes end before the length field, so the framer cannot know the size yet and has
        // to hold them back.
        QTest::newRow("split in header")
            << QList<QByteArray>{b.left(3), b.mid(3)} << QList<int>{0, 1};
        // The first chunk holds all of a, then b's header, its channel and one byte of the float.
        // Only a is complete after it; b follows with the second chunk.
        QTest::newRow("split in payload")
            << QList<QByteArray>{a + b.left(7), b.mid(7)} << QList<int>{1, 1};
        // The message is 6 bytes long, so the first five chunks yield nothing and the sixth yields
        // it whole.
        QTest::newRow("byte by byte") << [&] {
            QList<QByteArray> l;
            for (char c : a)
                l << QByteArray(1, c);
            return l;
        }() << QList<int>{0, 0, 0, 0, 0, 1};
        // An unknown type is still framed by its length, so the stream stays in step.
        QTest::newRow("unknown type then known")
            << QList<QByteArray>{hex("00 09 00 00 02 AA BB") + a} << QList<int>{2};
    }
    void framer()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<int>, afterChunk);
        AcmFramer f;
        QByteArray all, got;
        for (int i = 0; i < chunks.size(); ++i) {
            f.append(chunks[i]);
            all += chunks[i];
            // Counts per chunk, not in total, so a message handed out too early or too late fails
            // at the chunk concerned.
            int n = 0;
            QByteArray m;
            while (f.next(&m)) {
                got += m;
                ++n;
            }
            QCOMPARE(n, afterChunk[i]);
        }
        // Joined together, the messages must equal the input, which shows that no byte was lost,
        // doubled or moved; pending() at 0 shows that none was held back.
        QCOMPARE(got, all);
        QCOMPARE(f.pending(), 0);
    }

    // sent is 1 in a fresh record and goes to 0 once assign gives it bytes to carry.
    void requestRecord()
    {
        Req_Data r;
        QCOMPARE(int(r.sent), 1);
        Acm_Master_Mute m;
        m.setMute(1);
        r.assign(m.serialise(), quint16(m.size()));
        QCOMPARE(int(r.sent), 0);
        QCOMPARE(r.bytes(), hex("00 02 00 00 01 01"));
        std::unique_ptr<Req_Data> copy(r.clone());
        QCOMPARE(copy->bytes(), r.bytes());
        // The clone needs a buffer of its own, since the original is reassigned next and the two
        // records are destroyed separately.
        QVERIFY(copy->data != r.data);
        // A null pointer with size 0 is a valid way to empty the record.
        r.assign(nullptr, 0);
        QVERIFY(r.bytes().isEmpty());
        // The first argument becomes the flag byte, and the lambda fills in the message before it
        // is serialised. The caller owns the returned record.
        std::unique_ptr<Req_Data> q(acmRequest<Acm_Channel_Atten>(4, [](Acm_Channel_Atten &c) {
            c.setChannel(3);
            c.setAtten(-20.0f);
        }));
        QCOMPARE(q->bytes(), hex("00 03 04 00 05 03 C1 A0 00 00"));
    }
};

// No application object is needed, as these tests are plain function calls without events or
// widgets.
QTEST_APPLESS_MAIN(TestWelmoAcm)
#include "tst_welmo_acm.moc"
