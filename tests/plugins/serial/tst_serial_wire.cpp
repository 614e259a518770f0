/*
 * Checks the byte-level rules of the serial plug-ins without opening a port: the fixed values of
 * three panels, the cutting of received bytes into text lines and four-byte replies, the tests an
 * image file must pass, and the frames that carry it. Table-driven cases pair a _data slot with a
 * slot that runs once per row and builds its own cutter, so no state passes between rows. The
 * sizes hang together across the tests: a frame is a 4-byte head plus a 256-byte block, and the
 * largest image takes 65535 blocks.
 */
#include <QtTest>

#include "SerialPanel.h"
#include "SerialWire.h"

using Lines = QList<QByteArray>;
// Lines is only another name for QList<QByteArray>, so a column added under one name can be filled
// or fetched under the other.
Q_DECLARE_METATYPE(Lines)

class TstSerialWire : public QObject
{
    Q_OBJECT
private slots:
    void panelValues_data();
    void panelValues();
    void lineCutting_data();
    void lineCutting();
    void lineWithoutCrIsBounded();
    void probe_data();
    void probe();
    void imageCheck_data();
    void imageCheck();
    void frameCount_data();
    void frameCount();
    void writeRequest();
    void dataFrame();
    void baseName_data();
    void baseName();
    void replyCutting();
    void replyText_data();
    void replyText();
    void words();
};

void TstSerialWire::panelValues_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<QByteArray>("sequence");
    QTest::addColumn<int>("connectMs");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("reset");
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("settle");
    QTest::newRow("lark") << 0 << QByteArray("VERSION\rQUERY\r") << 4000 << QByteArray("ACK VERSION")
                          << QByteArray("ACK BTS") << "com_port_comboBox"
                          << "pelkoLark plugin connection failed..." << false;
    // This panel alone settles after a write, and it waits for the same text, ACK BTS, both as the
    // answer to connecting and as the reply to a reset.
    QTest::newRow("saffin") << 1 << QByteArray("VERSION\rBTN\rBTL\rSTEREO\rATTENUATED\rMUTE\rBTS\r") << 2000
                            << QByteArray("ACK BTS") << QByteArray("ACK BTS") << "comboBox"
                            << "Saffin plugin connection failed..." << true;
    QTest::newRow("vesk") << 2 << QByteArray("VERSION\rUSBN\rQUERY\r") << 2000 << QByteArray("ACK VERSION")
                          << QByteArray("ACK USBC") << "com_port_comboBox"
                          << "pelkoVesk plugin connection failed..." << false;
}

void TstSerialWire::panelValues()
{
    QFETCH(int, panel);
    // The panel column is a plain index: 0 is lark, 1 is saffin and any other number falls through
    // to vesk.
    const SerialPanelValues &v = panel == 0 ? SerialPanelValues::lark()
                                 : panel == 1 ? SerialPanelValues::saffin()
                                              : SerialPanelValues::vesk();
    QByteArray joined;
    // Joining loses the borders between the commands, so each one is first checked for its own
    // closing CR.
    for (const QByteArray &c : v.connectSequence) {
        QVERIFY(c.endsWith('\r'));
        joined += c;
    }
    QTEST(joined, "sequence");
    QTEST(v.connectPeriodMs, "connectMs");
    QTEST(v.answerReply, "answer");
    QTEST(v.resetReply, "reset");
    QTEST(v.portComboName, "combo");
    QTEST(v.failureText, "failure");
    QTEST(v.settleAfterWrite, "settle");
}

// One cutter gets the reads of a row in order. The lines column holds what all feeds returned
// together, and left holds the bytes still waiting for a CR.
void TstSerialWire::lineCutting_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<QByteArray>("left");
    QTest::newRow("whole line") << Lines{"ACK QUERY ID=1\r"} << Lines{"ACK QUERY ID=1"} << QByteArray();
    // A line may be spread over reads: "ACK US" gives nothing, and "BC 1" with its CR completes
    // "ACK USBC 1".
    QTest::newRow("split, CR in second read")
        << Lines{"ACK US", "BC 1\r"} << Lines{"ACK USBC 1"} << QByteArray();
    QTest::newRow("two joined lines, in order")
        << Lines{"ACK PM 1\rACK RM 0\r"} << Lines{"ACK PM 1", "ACK RM 0"} << QByteArray();
    QTest::newRow("tail kept for later") << Lines{"ACK PM 1\rACK R"} << Lines{"ACK PM 1"} << QByteArray("ACK R");
    QTest::newRow("no CR waits") << Lines{"ACK VERSION 1 2"} << Lines{} << QByteArray("ACK VERSION 1 2");
    // A buffer that holds just a CR gives no line and keeps the CR. The next row differs: there
    // the second CR follows a cut line and yields an empty piece.
    QTest::newRow("lone leading CR waits") << Lines{"\r"} << Lines{} << QByteArray("\r");
    QTest::newRow("empty pieces kept") << Lines{"A\r\rB\r"} << Lines{"A", "", "B"} << QByteArray();
    // Only CR ends a line. The line feed of a CR LF pair therefore opens the following piece, and
    // serialReplyText() drops it later.
    QTest::newRow("line feed stays in piece") << Lines{"ACK ID 1\r\nACK CM 0\r"}
                                               << Lines{"ACK ID 1", "\nACK CM 0"} << QByteArray();
    // 0xff and 0xfe cannot occur in UTF-8, and each one turns into its own question mark, so the
    // length of the line stays the same.
    QTest::newRow("not UTF-8 becomes ?") << Lines{QByteArray("ACK USBN \"\xff\xfe\"\r")}
                                         << Lines{QByteArray("ACK USBN \"??\"")} << QByteArray();
    // The three bytes e2 82 ac are one character, U+20AC. It has no Latin-1 code, so a single
    // question mark replaces all three.
    QTest::newRow("UTF-8 outside Latin-1") << Lines{QByteArray("N \xe2\x82\xac\r")} << Lines{QByteArray("N ?")}
                                           << QByteArray();
    // c3 a9 is U+00E9, which Latin-1 can hold, so two received bytes shrink to the one byte e9.
    QTest::newRow("UTF-8 inside Latin-1") << Lines{QByteArray("N \xc3\xa9\r")} << Lines{QByteArray("N \xe9")}
                                          << QByteArray();
}

void TstSerialWire::lineCutting()
{
    QFETCH(QList<QByteArray>, reads);
    SerialLineCutter cut;
    Lines got;
    for (const QByteArray &r : reads)
        got += cut.feed(r);
    QTEST(got, "lines");
    QTEST(cut.pending(), "left");
}

void TstSerialWire::lineWithoutCrIsBounded()
{
    SerialLineCutter cut;
    // Feeds 10000 bytes without a CR. No feed may return a line, and the buffer must not grow with
    // the input.
    for (int i = 0; i < 100; ++i)
        QVERIFY(cut.feed(QByteArray(100, 'x')).isEmpty());
    // The CR that opens the next read ends whatever noise was kept, which is why the reply is
    // looked up as the last line and not as the only one.
    QVERIFY(cut.pending().size() <= SerialLineCutter::MaxPending);
    // The next whole line still comes through.
    QCOMPARE(cut.feed("\rACK USBC 1\r").last(), QByteArray("ACK USBC 1"));
}

// probe() searches for a reply while the line may still be incomplete, so it answers without a CR.
// "ACK VERSION" must not match, as it lacks the B of "ACK BVERSION".
void TstSerialWire::probe_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<bool>("found");
    QTest::newRow("whole") << Lines{"ACK BVERSION 1.0\r"} << true;
    QTest::newRow("split") << Lines{"ACK BVE", "RSION\r"} << true;
    QTest::newRow("no CR needed") << Lines{"ACK BVERSION"} << true;
    QTest::newRow("other reply") << Lines{"ACK VERSION 1.0\r"} << false;
    // Old bytes have to be dropped to keep the buffer small, but a reply that follows 10000 bytes
    // of noise must still be found.
    QTest::newRow("after long noise") << Lines{QByteArray(10000, 'z'), "ACK BVERSION"} << true;
}

void TstSerialWire::probe()
{
    QFETCH(QList<QByteArray>, reads);
    SerialLineCutter cut;
    bool found = false;
    // Each read overwrites the result, so the row's expectation is about the last read. In the
    // split row only "RSION" completes the match.
    for (const QByteArray &r : reads)
        found = cut.probe(r);
    QTEST(found, "found");
    QVERIFY(cut.pending().size() <= SerialLineCutter::MaxProbe);
}

// Builds an image of the wanted size with the fields placed at the model's own offsets. The 0x55
// filler makes a field that is read at a wrong offset see neither zeros nor a plausible name.
static QByteArray image(const SerialModelValues &m, int size, quint8 product, const QByteArray &maker,
                        quint8 major = 2, quint8 minor = 15)
{
    QByteArray img(size, '\x55');
    auto put = [&](int at, const QByteArray &b) {
        // Bytes past the end are dropped, so the rows can ask for images too short to hold the
        // whole header.
        for (int i = 0; i < b.size() && at + i < img.size(); ++i)
            img[at + i] = b[i];
    };
    put(m.majorOffset(), QByteArray(1, char(major)));
    put(m.minorOffset(), QByteArray(1, char(minor)));
    // The product field is eight bytes: seven zeros, then the product code.
    QByteArray p(7, '\0');
    p.append(char(product));
    put(m.productOffset(), p);
    put(m.makerOffset(), maker);
    return img;
}

void TstSerialWire::imageCheck_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    // The explicit length 8 keeps the closing zero as part of the maker field; without it the
    // array would end after seven letters.
    const QByteArray maker("VelmarT\0", 8);
    const auto &l = SerialModelValues::lark();
    const auto &s = SerialModelValues::saffin();
    const auto &v = SerialModelValues::vesk();
    QTest::newRow("lark image") << 0 << image(l, 1000, 0x23, maker) << true << 2 << 15;
    QTest::newRow("saffin image in lark") << 0 << image(l, 1000, 0x0D, maker) << false << 0 << 0;
    // 0xC8 must come back as 200. Read as a signed char it would be -56.
    QTest::newRow("saffin image") << 1 << image(s, 1000, 0x0D, maker, 0xC8, 0) << true << 200 << 0;
    QTest::newRow("vesk image, fields 4 later") << 2 << image(v, 1000, 0x1E, maker, 3, 7) << true << 3 << 7;
    // The product code is the right one for vesk, but the fields sit at lark's offsets, so the
    // check must refuse the image.
    QTest::newRow("lark layout in vesk") << 2 << image(l, 1000, 0x1E, maker) << false << 0 << 0;
    // Eight bytes again, with an X where the zero belongs: the zero is part of what is compared.
    QTest::newRow("maker without zero") << 0 << image(l, 1000, 0x23, QByteArray("VelmarTX")) << false << 0 << 0;
    QTest::newRow("400 bytes") << 0 << image(l, 400, 0x23, maker) << false << 0 << 0;
    // 412 bytes is the smallest lark image. The vesk header is four bytes longer, so 415 bytes in
    // the next row is one too few.
    QTest::newRow("exactly the header, lark") << 0 << image(l, 412, 0x23, maker) << true << 2 << 15;
    QTest::newRow("one short of the vesk header") << 2 << image(v, 415, 0x1E, maker) << false << 0 << 0;
    QTest::newRow("empty (unreadable)") << 0 << QByteArray() << false << 0 << 0;
    // 65535 * 256 is 16776960 bytes. Such an image would need one more, shorter frame, number
    // 65536, which a 16-bit block number cannot hold. One byte less fits in 65535 frames.
    QTest::newRow("65535 blocks refused") << 0 << image(l, 65535 * 256, 0x23, maker) << false << 0 << 0;
    QTest::newRow("just under 65535 blocks") << 0 << image(l, 65535 * 256 - 1, 0x23, maker) << true << 2 << 15;
}

void TstSerialWire::imageCheck()
{
    QFETCH(int, model);
    QFETCH(QByteArray, image);
    const SerialModelValues &m = model == 0 ? SerialModelValues::lark()
                                 : model == 1 ? SerialModelValues::saffin()
                                              : SerialModelValues::vesk();
    const SerialImage::Check c = SerialImage::check(m, image);
    QTEST(c.accepted, "accepted");
    // The version columns of refused rows are only fillers and are not compared.
    if (c.accepted) {
        QTEST(int(c.major), "major");
        QTEST(int(c.minor), "minor");
    }
}

void TstSerialWire::frameCount_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("frames");
    QTest::newRow("empty") << qint64(0) << 1;
    QTest::newRow("1000") << qint64(1000) << 4;
    // The count is size / 256 + 1: 512 bytes give two full blocks and a closing empty one, while
    // 1000 bytes give three full blocks and one of 232.
    QTest::newRow("512") << qint64(512) << 3;
    QTest::newRow("255") << qint64(255) << 1;
    QTest::newRow("largest") << SerialImage::MaxImageSize << 65535;
}

void TstSerialWire::frameCount()
{
    QFETCH(qint64, size);
    QTEST(SerialFrame::dataFrameCount(size), "frames");
}

void TstSerialWire::writeRequest()
{
    const QByteArray f = SerialFrame::writeRequest(1000, "image1.bin");
    QCOMPARE(f.size(), 260);
    // The first six bytes are the type 2, the block number 0 and the count 4, each high byte
    // first. The count equals the data frames of a 1000-byte image. The name and zeros up to 260
    // bytes follow.
    QByteArray want = QByteArray::fromHex("00020000" "0004") + "image1.bin" + QByteArray(2, '\0');
    want.append(QByteArray(260 - want.size(), '\0'));
    QCOMPARE(f, want);
    QCOMPARE(SerialFrame::writeRequest(1000, "image1.bin"), f); // a resend is the same bytes
}

void TstSerialWire::dataFrame()
{
    // 232 bytes is what the fourth block of a 1000-byte image holds, 1000 - 3 * 256. The remaining
    // 24 bytes of the block are zeros.
    QByteArray data(232, '\xab');
    const QByteArray f = SerialFrame::build(SerialFrame::Data, 4, data);
    QCOMPARE(f.size(), 260);
    QCOMPARE(f.left(4), QByteArray::fromHex("00030004"));
    QCOMPARE(f.mid(4, 232), data);
    QCOMPARE(f.mid(236), QByteArray(24, '\0'));
    // The closing empty block still makes a full frame. The number 0x1234 shows that the high byte
    // goes first.
    const QByteArray empty = SerialFrame::build(SerialFrame::Data, 0x1234, QByteArray());
    QCOMPARE(empty, QByteArray::fromHex("00031234") + QByteArray(256, '\0'));
    // More than a block never overruns the frame.
    QCOMPARE(SerialFrame::build(SerialFrame::Data, 1, QByteArray(300, 'x')).size(), 260);
}

void TstSerialWire::baseName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("fits");
    QTest::newRow("drive path") << "C:/fw/image1.bin" << QByteArray("image1.bin") << true;
    QTest::newRow("no folder") << "a.bin" << QByteArray("a.bin") << true;
    QTest::newRow("latin-1") << QString::fromUtf8("/t/\xc3\xa9.bin") << QByteArray("\xe9.bin") << true;
    // 252 bytes is the longest name: a 256-byte block less two bytes for the count and two zeros
    // after the name. Here 248 letters and ".bin" reach it exactly.
    QTest::newRow("252 bytes") << "/t/" + QString(248, 'n') + ".bin" << QByteArray(248, 'n') + ".bin" << true;
    QTest::newRow("253 bytes") << "/t/" + QString(249, 'n') + ".bin" << QByteArray() << false;
    // A name that Latin-1 cannot hold is refused with an empty result, unlike a received line,
    // where such a character becomes a question mark.
    QTest::newRow("outside latin-1") << QString::fromUtf8("/t/\xe2\x82\xac.bin") << QByteArray() << false;
}

void TstSerialWire::baseName()
{
    QFETCH(QString, path);
    QFETCH(bool, fits);
    // Starting from the opposite of the expected value makes the test fail if baseName() leaves
    // the flag alone.
    bool got = !fits; // the call has to set it
    QTEST(SerialFrame::baseName(path, &got), "name");
    QCOMPARE(got, fits);
}

void TstSerialWire::replyCutting()
{
    SerialReplyCutter cut;
    // A reply is two 16-bit numbers, high byte first. Half of one gives nothing and is kept.
    QVERIFY(cut.feed(QByteArray::fromHex("0004")).isEmpty());
    // These six bytes complete the kept half to (4, 5) and add a whole (4, 6), so nothing is left
    // over.
    const auto r = cut.feed(QByteArray::fromHex("000500040006"));
    QCOMPARE(r.size(), 2);
    QCOMPARE(r[0], qMakePair(quint16(4), quint16(5)));
    QCOMPARE(r[1], qMakePair(quint16(4), quint16(6)));
    QCOMPARE(cut.pending(), 0);
    // Five bytes give one reply, and the odd byte stays for the next read.
    QCOMPARE(cut.feed(QByteArray::fromHex("0005ffff00")).first(), qMakePair(quint16(5), quint16(0xffff)));
    QCOMPARE(cut.pending(), 1);
}

void TstSerialWire::replyText_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QByteArray("ACK BTS 2") << "ACK BTS 2";
    QTest::newRow("UTF-8") << QByteArray("N \xc2\xb7") << QString::fromUtf8("N \u00b7");
    // The cutter's Latin-1 re-encoding of the same text.
    QTest::newRow("Latin-1 from the link") << QByteArray("N \xb7") << QString::fromUtf8("N \u00b7");
    // A lone c3 is not valid UTF-8, so the text is read as Latin-1 instead and the byte becomes
    // U+00C3.
    QTest::newRow("cut UTF-8 sequence") << QByteArray("N \xc3") << QString::fromUtf8("N \u00c3");
    // Line breaks are dropped at the front only; the next row keeps one inside the text.
    QTest::newRow("line feed of the line before") << QByteArray("\n\rACK X") << "ACK X";
    QTest::newRow("inner line feed kept") << QByteArray("ACK X\nY") << "ACK X\nY";
    QTest::newRow("empty") << QByteArray() << "";
    // 15 characters, two zeros, "junk" and the literal's own closing zero make 22 bytes. Text
    // after the first zero must not appear.
    QTest::newRow("ends at a NUL") << QByteArray("ACK VERSION 1.2\0\0junk", 22) << "ACK VERSION 1.2";
}

void TstSerialWire::replyText()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, text);
    QCOMPARE(serialReplyText(line), text);
}

void TstSerialWire::words()
{
    // Words are counted from 1 and cut at every single blank, so this text has six: ACK, BTS, an
    // empty one, 7, x and an empty one after the last blank.
    const SerialWords w(QStringLiteral("ACK BTS  7 x "));
    QCOMPARE(w.count(), 6);
    QCOMPARE(w.word(1), QString("ACK"));
    QCOMPARE(w.word(3), QString()); // two blanks: an empty word
    QCOMPARE(w.number(4), 7);
    QCOMPARE(w.number(5), 0); // not a number
    // has() tells an empty word that exists from one past the end; word() returns an empty string
    // for both.
    QVERIFY(w.has(6) && w.word(6).isEmpty());
    QVERIFY(!w.has(0) && !w.has(7));
    QCOMPARE(w.word(7), QString());
    QCOMPARE(w.number(99), 0);
    QCOMPARE(SerialWords::toNumber("-128"), -128);
    // Only decimal text counts, so "0x10" gives 0 like any other text that is no number.
    QCOMPARE(SerialWords::toNumber("0x10"), 0);
}

// There is no application object and no event loop, so the code under test must not depend on
// either.
QTEST_APPLESS_MAIN(TstSerialWire)
#include "tst_serial_wire.moc"
