/*
 * Checks how device replies are cut, decoded and read, and how a POST error is shown to the user.
 * The first four tests are table driven: a _data slot fills rows, and the slot of the same name
 * runs once for each row. They call ReplyText and QueryReply directly, without a device or a
 * window. The last test needs a running event loop, because the message box opens only after the
 * call that asked for it has returned.
 */
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "PostErrorBox.h"
#include "QueryReply.h"
#include "ReplyText.h"

using ReplyText::Decoding;
// QTest stores column values in QVariant, so Decoding must be a known metatype before addColumn
// and QFETCH can use it.
Q_DECLARE_METATYPE(ReplyText::Decoding)

class TstCommonTextReply : public QObject
{
    Q_OBJECT

private slots:
    void line_data();
    void line();
    void keys_data();
    void keys();
    void queryValues_data();
    void queryValues();
    void postDetail_data();
    void postDetail();
    void boxAfterTheReply();
};

void TstCommonTextReply::line_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Decoding>("decoding");
    QTest::addColumn<QString>("text");
    // The same word in both encodings: the accented e is the two bytes c3 a9 in UTF-8 and the
    // single byte e9 in Latin-1.
    const QByteArray cafeUtf8("ACK BTN Caf\xc3\xa9");
    const QByteArray cafeLatin1("ACK BTN Caf\xe9");
    const QString cafe = QString::fromUtf8("ACK BTN Caf\xc3\xa9");
    QTest::newRow("crlf") << QByteArray("ACK GDT 30\r\n") << Decoding::Utf8 << "ACK GDT 30";
    QTest::newRow("lf before cr") << QByteArray("ACK A\nB\rC") << Decoding::Utf8 << "ACK A";
    QTest::newRow("cr before lf") << QByteArray("ACK A\rB\nC") << Decoding::Latin1 << "ACK A";
    // The length is given because a QByteArray built from a plain literal stops at the first zero
    // byte: 11 characters and 3 zeros make 14.
    QTest::newRow("zero padding") << QByteArray("ACK GSTM ON\0\0\0", 14) << Decoding::Utf8
                                  << "ACK GSTM ON";
    QTest::newRow("nul before the line end")
        << QByteArray("ACK BTN Kit\0junk\r", 17) << Decoding::Utf8OrLatin1 << "ACK BTN Kit";
    QTest::newRow("empty") << QByteArray() << Decoding::Utf8 << "";
    QTest::newRow("utf-8") << cafeUtf8 << Decoding::Utf8 << cafe;
    QTest::newRow("latin-1") << cafeLatin1 << Decoding::Latin1 << cafe;
    // Latin-1 maps each byte to one character, so the two bytes of the accented e come out as two
    // characters and never as an error.
    QTest::newRow("latin-1 of utf-8 bytes")
        << cafeUtf8 << Decoding::Latin1 << QString::fromLatin1("ACK BTN Caf\xc3\xa9");
    QTest::newRow("either, utf-8") << cafeUtf8 << Decoding::Utf8OrLatin1 << cafe;
    QTest::newRow("either, latin-1") << cafeLatin1 << Decoding::Utf8OrLatin1 << cafe;
    // b7 cannot begin a UTF-8 character, so the line is read as Latin-1, where it is the middle
    // dot.
    QTest::newRow("either, middle dot")
        << QByteArray("ACK BTN Car\xb7Kit\r") << Decoding::Utf8OrLatin1
        << QString::fromUtf8("ACK BTN Car\u00b7Kit");
    // A stray byte costs one character: the words after it still read.
    QTest::newRow("utf-8, stray byte") << QByteArray("ACK GDT \xe9 30") << Decoding::Utf8
                                       << QString::fromUtf8("ACK GDT \ufffd 30");
}

void TstCommonTextReply::line()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Decoding, decoding);
    QFETCH(QString, text);
    QCOMPARE(ReplyText::line(bytes, decoding), text);
    // Decoding alone keeps the line ends; cutting a cut text changes nothing.
    QCOMPARE(ReplyText::cut(ReplyText::decode(bytes, decoding)), text);
    QCOMPARE(ReplyText::cut(text), text);
    // The bytes of these lines decode to the same text.
    QCOMPARE(ReplyText::decode(ReplyText::lineBytes(bytes), decoding), text);
}

void TstCommonTextReply::keys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("ack");
    QTest::newRow("query") << "ACK QUERY ID=ON" << 1 << true;
    // Both keys are in the text and LOCKP comes first there, yet the QUERY row stands higher in
    // the table and wins.
    QTest::newRow("table order, not text order") << "ACK LOCKP 1 ACK QUERY" << 1 << true;
    QTest::newRow("two keys, one case") << "ACK DEFAULTS" << 3 << true;
    // "NACK LOCKP" contains "ACK LOCKP" from its second letter on, so a key match alone does not
    // prove success; acknowledges() looks at the first word.
    QTest::newRow("refusal holds the key") << "NACK LOCKP 1" << 2 << false;
    QTest::newRow("key anywhere") << "X ACK LOAD 2" << 3 << false;
    // The row for this key has false as its third value and is passed over, which leaves the
    // fallback 0 instead of 4.
    QTest::newRow("row off") << "ACK GTS CH1G=1" << 0 << true;
    QTest::newRow("case-sensitive") << "ack query" << 0 << false;
    QTest::newRow("ACK alone") << "ACK" << 0 << true;
    QTest::newRow("blank in front") << " ACK LOCKP 1" << 2 << false;
    QTest::newRow("first word longer") << "ACKX LOCKP" << 0 << false;
    QTest::newRow("empty") << "" << 0 << false;
}

void TstCommonTextReply::keys()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(bool, ack);
    const ReplyText::KeyRow<int> rows[] = {
        { "ACK QUERY", 1 },
        { "ACK LOCKP", 2 },
        { "ACK GTS", 4, false },
        { "ACK LOAD", 3 },
        { "ACK DEFAULTS", 3 },
    };
    // The last argument is what comes back when no row matches.
    QCOMPARE(ReplyText::firstKey(text, rows, 0), kind);
    QCOMPARE(ReplyText::acknowledges(text), ack);
}

void TstCommonTextReply::queryValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("identify"); // -1: not reported
    QTest::addColumn<int>("post");
    QTest::newRow("on") << "ACK QUERY ID=ON POST=0" << 1 << 0;
    QTest::newRow("off") << "ACK QUERY ID=OFF POST=0" << 0 << 0;
    QTest::newRow("case-sensitive") << "ACK QUERY ID=on" << 0 << 0;
    // The key only has to end in ID, so VID sets the same value.
    QTest::newRow("key holds ID") << "ACK QUERY VID=ON" << 1 << 0;
    QTest::newRow("last ID counts") << "ACK QUERY ID=ON ID=OFF" << 0 << 0;
    QTest::newRow("value to the next =") << "ACK QUERY ID=ON=1 POST=12=0" << 1 << 12;
    QTest::newRow("POST error") << "ACK QUERY ID=OFF POST=12" << 0 << 12;
    // Order matters: a nonzero POST ends the reading, so the ID=ON behind it stays unreported.
    // With POST=zz, which counts as 0, the reading goes on.
    QTest::newRow("POST error stops the reading") << "ACK QUERY POST=3 ID=ON" << -1 << 3;
    QTest::newRow("negative POST") << "ACK QUERY POST=-5" << -1 << -5;
    QTest::newRow("POST no number") << "ACK QUERY POST=zz ID=ON" << 1 << 0;
    QTest::newRow("hex is no number") << "ACK QUERY POST=0x1" << -1 << 0;
    QTest::newRow("no keys") << "NACK QUERY" << -1 << 0;
    // An ID with nothing after it is still reported, as off; only a text without the key gives -1.
    QTest::newRow("empty value") << "ACK QUERY ID= POST=" << 0 << 0;
}

void TstCommonTextReply::queryValues()
{
    QFETCH(QString, text);
    QFETCH(int, identify);
    QFETCH(int, post);
    const QueryReply::Values v = QueryReply::read(text);
    // Presence is checked before the value, since dereferencing an empty optional is undefined.
    QCOMPARE(v.identify.has_value(), identify >= 0);
    if (identify >= 0)
        QCOMPARE(*v.identify, identify);
    QCOMPARE(v.postError, post);
}

void TstCommonTextReply::postDetail_data()
{
    QTest::addColumn<int>("post");
    QTest::addColumn<QString>("hex");
    QTest::newRow("12") << 12 << "c";
    QTest::newRow("lower case") << 0xABCD << "abcd";
    QTest::newRow("negative") << -12 << "-c";
    // This value has no positive counterpart in an int, so negating it as an int to print the
    // digits would overflow.
    QTest::newRow("lowest") << int(0x80000000) << "-80000000";
}

void TstCommonTextReply::postDetail()
{
    QFETCH(int, post);
    QFETCH(QString, hex);
    QCOMPARE(QueryReply::postErrorDetail(post), "Device reports a POST error of : 0x" + hex);
}

void TstCommonTextReply::boxAfterTheReply()
{
    QStringList seen;
    QTimer closer;
    // The timer still fires while a modal box is open, so it can note the box's content and close
    // it without a user.
    connect(&closer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            seen << box->text() + '|' + box->detailedText() + '|'
                    + QString::number(box->icon() == QMessageBox::Warning) + '|'
                    + QString::number(box->standardButtons() == QMessageBox::Ok) + '|'
                    + QString::number(box->defaultButton() == box->button(QMessageBox::Ok));
            box->done(QMessageBox::Ok);
        }
    });
    closer.start(10);

    QObject window;
    PostErrorBox::showLater(&window, 12);
    // Not inside the caller: its reply timer still runs until the reply is handled.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // 12 is c in hex. The three ones stand for the warning icon, OK as the only button, and OK as
    // the default button.
    QTRY_COMPARE(seen,
        QStringList { "Warning:  Device has errors.|Device reports a POST error of : 0xc|1|1|1" });

    // A window gone before its box was due shows none; the next box comes after its turn.
    seen.clear();
    // If the box for 7 did appear, seen would hold an extra entry and could never equal the single
    // one expected for 5.
    auto *gone = new QObject;
    PostErrorBox::showLater(gone, 7);
    delete gone;
    PostErrorBox::showLater(&window, 5);
    QTRY_COMPARE(seen,
        QStringList { "Warning:  Device has errors.|Device reports a POST error of : 0x5|1|1|1" });
}

// The boxes are widgets, so this main has to create a QApplication.
QTEST_MAIN(TstCommonTextReply)
#include "tst_common_textreply.moc"
