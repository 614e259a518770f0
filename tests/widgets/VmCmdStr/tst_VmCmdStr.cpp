/*
 * Tests the command editor in both of its modes, text and hex, by comparing the characters in its
 * entry line with the bytes it returns and emits. Tests build a fresh Fixture, put data in through
 * the entry line, the buttons or onSetData, and then check getBytes, the two signal spies and the
 * number of error boxes. Set-up steps may emit too, so the spies are cleared between preparing the
 * editor and the action whose emissions are counted. The data rows fix the byte format: one byte
 * for a marker, an escape pair for a literal byte that would collide with it.
 */
#include "VmCmdStr.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// In the stored bytes these three characters stand as the single bytes E2, E3 and E4, not as their
// three-byte UTF-8 forms.
const QChar Wild(0x272A);
const QChar Param1(0x2776);
const QChar Param2(0x2777);

// Takes ints so that rows can list values such as 0xE2, which a braced list of signed chars would
// reject as narrowing.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// One editor, shown, with spies on both signals and a closer for the "Invalid Data" box
// (it only runs while the box's own event loop does).
struct Fixture
{
    Fixture()
        : dataSpy(&editor, &VmCmdStr::dataChanged)
        , paramSpy(&editor, &VmCmdStr::parametersChanged)
    {
        editor.show();
        if (!QTest::qWaitForWindowExposed(&editor))
            qWarning("editor window not exposed");
        // Interval 0 fires on each pass of an event loop, including the nested one a modal box
        // runs, so the box is met without a fixed delay.
        closer.setInterval(0);
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                boxTitle = box->windowTitle();
                boxText = box->text();
                ++boxes;
                // Ends the box's modal loop; without it the call that raised the box would not
                // return and the test would hang.
                box->accept();
            }
        });
        closer.start();
    }

    QLineEdit *edit() { return editor.findChild<QLineEdit *>(); }
    QCheckBox *check(const QString &text)
    {
        for (QCheckBox *box : editor.findChildren<QCheckBox *>())
            if (box->text() == text)
                return box;
        return nullptr;
    }
    QPushButton *button(QChar marker)
    {
        for (QPushButton *b : editor.findChildren<QPushButton *>())
            if (b->text() == QString(marker))
                return b;
        return nullptr;
    }
    // Puts text in the entry line and lets a key release run the edit.
    void enter(const QString &text)
    {
        edit()->setText(text);
        // End alters no characters, so the text stays as set while its release triggers the
        // editor's handling. setText alone sends no key event.
        QTest::keyClick(edit(), Qt::Key_End);
    }
    void load(bool hex, const QByteArray &data) { editor.onSetData(VmCmdStr::s_Data{hex, data}); }
    void clearSpies()
    {
        dataSpy.clear();
        paramSpy.clear();
    }
    // The payload of the latest dataChanged. No emission also gives an empty array, so tests that
    // care about the difference check the count as well.
    QByteArray emitted() const
    {
        return dataSpy.isEmpty() ? QByteArray()
                                 : dataSpy.last().at(0).value<VmCmdStr::s_Data>().bytes;
    }

    // Must stay declared ahead of the spies: members are built in declaration order, and the spies
    // connect to the editor as they are built.
    VmCmdStr editor;
    QSignalSpy dataSpy;
    QSignalSpy paramSpy;
    QTimer closer;
    QString boxTitle;
    QString boxText;
    int boxes = 0;
};

// Rendering runs the paint event synchronously, so settings the editor applies while painting can
// be checked right afterwards.
void paint(QWidget &w)
{
    QPixmap target(w.size());
    w.render(&target);
}

} // namespace

class tst_VmCmdStr : public QObject
{
    Q_OBJECT

private slots:
    void encoding_data();
    void encoding();
    void decoding_data();
    void decoding();
    void textRoundTripsEveryByte();
    void typedTextSurvivesReload();
    void hexRoundTripsEveryByteValue();
    void invalidHexRefused_data();
    void invalidHexRefused();
    void switchToHexRevalidates();
    void typingSplitsThirdDigit();
    void markerButtons_data();
    void markerButtons();
    void equalDataChangesNothing();
    void paintAppliesFlags();
};

void tst_VmCmdStr::encoding_data()
{
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("text") << false << "AB" << bytes({0x41, 0x42});
    QTest::newRow("text markers") << false << QString("A") + Wild + "B" + Param1 + Param2
                                  << bytes({0x41, 0xE2, 0x42, 0xE3, 0xE4});
    QTest::newRow("text non-ASCII as UTF-8")
            << false << QString::fromUtf8("\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E")
            << bytes({0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9D, 0x84, 0x9E});
    QTest::newRow("text Latin-1 character as UTF-8")
            << false << QString(QChar(0xE9)) << bytes({0xC3, 0xA9});
    // U+00E2 has the same number as Wild's byte E2, but typed as text it becomes C3 A2, so it
    // can't be taken for the marker.
    QTest::newRow("text a-circumflex is no marker")
            << false << QString(QChar(0xE2)) << bytes({0xC3, 0xA2});
    QTest::newRow("hex trailing space") << true << "01 02 " << bytes({0x01, 0x02});
    // E0 introduces an escape: typed e0 is stored as E0 E1 and typed e2 as E0 E2, while 7f needs
    // no escape and stays one byte.
    QTest::newRow("hex escapes") << true << "e0 e2 7f" << bytes({0xE0, 0xE1, 0xE0, 0xE2, 0x7F});
    QTest::newRow("hex upper case escape") << true << "E3 E4" << bytes({0xE0, 0xE3, 0xE0, 0xE4});
    // A single digit counts as a whole byte, so "0" gives 00 and "a" gives 0A; e1 collides with
    // nothing on its own and is stored plain.
    QTest::newRow("hex plain bytes") << true << "e1 ff 0 a" << bytes({0xE1, 0xFF, 0x00, 0x0A});
    // A marker character gives the bare byte E2, unlike the typed digits "e2", which give the pair
    // E0 E2.
    QTest::newRow("hex markers") << true << QString(Wild) + " 41 " + Param2
                                 << bytes({0xE2, 0x41, 0xE4});
}

void tst_VmCmdStr::encoding()
{
    QFETCH(bool, hex);
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    Fixture f;
    f.editor.setBinary(hex);
    f.clearSpies();
    f.enter(text);
    QCOMPARE(f.editor.getBytes(), expected);
    // Exactly one emission is expected: setting the text and releasing the key count as a single
    // edit.
    QCOMPARE(f.dataSpy.count(), 1);
    QCOMPARE(f.paramSpy.count(), 1);
    QCOMPARE(f.emitted(), expected);
    QCOMPARE(f.dataSpy.last().at(0).value<VmCmdStr::s_Data>().binary, hex);
    QCOMPARE(f.boxes, 0);
}

// "shown" is the entry line after loading and "result" what the editor returns then. The two byte
// columns differ where CR or LF was not already at the end in that order.
void tst_VmCmdStr::decoding_data()
{
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<bool>("cr");
    QTest::addColumn<bool>("lf");
    QTest::newRow("hex lower case") << true << bytes({0x81, 0xFF}) << "81 ff"
                                    << bytes({0x81, 0xFF}) << false << false;
    QTest::newRow("hex escapes") << true << bytes({0xE0, 0xE1, 0xE0, 0xE2, 0x7F}) << "e0 e2 7f"
                                 << bytes({0xE0, 0xE1, 0xE0, 0xE2, 0x7F}) << false << false;
    QTest::newRow("hex markers") << true << bytes({0xE2, 0xE3, 0xE4})
                                 << QString(Wild) + " " + Param1 + " " + Param2
                                 << bytes({0xE2, 0xE3, 0xE4}) << false << false;
    // In text mode CR and LF leave the line and become check boxes: 41 0D 42 shows "AB" with CR
    // ticked and reads back as 41 42 0D.
    QTest::newRow("text CR moves to the end")
            << false << bytes({0x41, 0x0D, 0x42}) << "AB" << bytes({0x41, 0x42, 0x0D}) << true
            << false;
    QTest::newRow("text LF then CR") << false << bytes({0x41, 0x0A, 0x0D}) << "A"
                                     << bytes({0x41, 0x0D, 0x0A}) << true << true;
    // These bytes are not valid UTF-8, so each shows as its Latin-1 character and must return as
    // the same single byte, although a typed Latin-1 character is sent as UTF-8.
    QTest::newRow("text high Latin-1") << false << bytes({0xA9, 0x80}) << QString("\u00A9\u0080")
                                       << bytes({0xA9, 0x80}) << false << false;
    // E2 is both Wild and a UTF-8 lead byte. Followed by 82 AC it completes the euro sign;
    // followed by 41 it is the marker.
    QTest::newRow("text UTF-8 read whole")
            << false << bytes({0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xE2, 0x41})
            << QString::fromUtf8("\xC3\xA9\xE2\x82\xAC") + Wild + "A"
            << bytes({0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xE2, 0x41}) << false << false;
    // C3 lacks a continuation byte and E2 82 lacks its third, so neither forms a character: C3
    // shows as Latin-1, E2 as Wild and 82 on its own.
    QTest::newRow("text broken UTF-8 byte by byte")
            << false << bytes({0xC3, 0x41, 0xE2, 0x82}) << QString("\u00C3A") + Wild + "\u0082"
            << bytes({0xC3, 0x41, 0xE2, 0x82}) << false << false;
}

void tst_VmCmdStr::decoding()
{
    QFETCH(bool, hex);
    QFETCH(QByteArray, data);
    QFETCH(QString, shown);
    QFETCH(QByteArray, result);
    QFETCH(bool, cr);
    QFETCH(bool, lf);
    Fixture f;
    f.load(hex, data);
    QCOMPARE(f.edit()->text(), shown);
    QCOMPARE(f.editor.Binary(), hex);
    QCOMPARE(f.check("CR")->isChecked(), cr);
    QCOMPARE(f.check("LF")->isChecked(), lf);
    QCOMPARE(f.editor.getBytes(), result);
    QCOMPARE(f.dataSpy.count(), 1);
    QCOMPARE(f.paramSpy.count(), 1);
    QCOMPARE(f.emitted(), result);
}

void tst_VmCmdStr::textRoundTripsEveryByte()
{
    Fixture f;
    // Successive loads differ, so each one emits and emitted() can't be left over from the byte
    // before. A lone CR or LF passes too, by way of its check box.
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, char(b));
        f.load(false, one);
        QVERIFY2(f.editor.getBytes() == one, qPrintable(QString::number(b, 16)));
        QVERIFY2(f.emitted() == one, qPrintable(QString::number(b, 16)));
    }
    // All of them in one command (CR and LF would move to the end, so they stay out).
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        if (b != 0x0D && b != 0x0A)
            all.append(char(b));
    // In ascending order no lead byte is followed by a continuation byte, so no valid UTF-8
    // sequence forms and the bytes are read one by one.
    f.load(false, all);
    QCOMPARE(f.editor.getBytes(), all);
    // A further edit (a key release) keeps them too.
    QTest::keyClick(f.edit(), Qt::Key_End);
    QCOMPARE(f.emitted(), all);
}

// What the editor sent for typed text reads back as that text, and stays so after an edit.
void tst_VmCmdStr::typedTextSurvivesReload()
{
    // Covers both meanings of the high bytes: the euro sign starts with E2, Wild's byte, and must
    // not turn into a marker, while the closing Param1 must stay one.
    const QString typed = QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC") + Param1;
    Fixture first;
    first.enter(typed);
    const QByteArray sent = first.editor.getBytes();
    Fixture second;
    second.load(false, sent);
    QCOMPARE(second.edit()->text(), typed);
    QCOMPARE(second.editor.getBytes(), sent);
    second.enter(typed + "!");
    QCOMPARE(second.emitted(), sent + "!");
}

void tst_VmCmdStr::hexRoundTripsEveryByteValue()
{
    Fixture f;
    for (int v = 0; v < 256; ++v) {
        // The literal byte as stored in hex mode: escape pairs for E0 and the marker bytes.
        QByteArray stored;
        // E0 is the escape byte itself and is stored as E0 E1. E2 to E4 keep their own value
        // behind E0, and E1 alone needs no escape.
        if (v == 0xE0)
            stored = bytes({0xE0, 0xE1});
        else if (v >= 0xE2 && v <= 0xE4)
            stored = bytes({0xE0, v});
        else
            stored = bytes({v});
        f.load(true, stored);
        QCOMPARE(f.edit()->text(), QString::asprintf("%02x", v));
        QVERIFY2(f.editor.getBytes() == stored, qPrintable(QString::number(v, 16)));
    }
}

void tst_VmCmdStr::invalidHexRefused_data()
{
    // Qt's number parsing accepts a leading sign, so the signed rows pass only if the editor
    // checks the characters themselves.
    QTest::addColumn<QString>("text");
    QTest::newRow("signed") << "-1";
    QTest::newRow("signed after a byte") << "01 -f";
    QTest::newRow("plus sign") << "+f";
    QTest::newRow("signed three characters") << "-12";
    QTest::newRow("prefix") << "0x";
    QTest::newRow("not hex") << "01 zz";
}

void tst_VmCmdStr::invalidHexRefused()
{
    QFETCH(QString, text);
    Fixture f;
    f.editor.setBinary(true);
    // A valid entry first, so that the last check can show that a refused text leaves the earlier
    // bytes in place.
    f.enter("41");
    f.clearSpies();
    f.enter(text);
    // clearSpies does not reset this count, so 1 also proves that the valid entry raised no box.
    QCOMPARE(f.boxes, 1);
    QCOMPARE(f.boxTitle, QStringLiteral("Invalid Data"));
    QCOMPARE(f.boxText, QStringLiteral("The message is not valid HEX values space delimited."));
    QCOMPARE(f.dataSpy.count(), 0);
    QCOMPARE(f.paramSpy.count(), 0);
    QCOMPARE(f.editor.getBytes(), bytes({0x41}));
}

void tst_VmCmdStr::switchToHexRevalidates()
{
    Fixture f;
    f.enter("hello");
    f.clearSpies();
    f.editor.setBinary(true);
    QVERIFY(f.editor.getBinary());
    QCOMPARE(f.boxes, 1);
    QCOMPARE(f.dataSpy.count(), 0);
    // The text is regrouped in pairs even though it is refused, so the user finds it in the hex
    // layout.
    QCOMPARE(f.edit()->text(), QStringLiteral("he ll o"));
    // The text that failed is not read as zero bytes.
    QVERIFY(!f.editor.getBytes().contains('\0'));

    f.enter("68 69");
    QCOMPARE(f.editor.getBytes(), QByteArray("hi"));
    // Back in text mode the same characters are plain text: five bytes, space included, not the
    // two bytes they meant as hex.
    f.editor.setBinary(false);
    QCOMPARE(f.editor.getBytes(), QByteArray("68 69"));
}

void tst_VmCmdStr::typingSplitsThirdDigit()
{
    Fixture f;
    f.editor.setBinary(true);
    // The third digit can't join "01", so a space is put before it and the cursor ends behind it,
    // at 4. The lone 0 already counts as byte 00 until the 2 completes it.
    QTest::keyClicks(f.edit(), "010");
    QCOMPARE(f.edit()->text(), QStringLiteral("01 0"));
    QCOMPARE(f.edit()->cursorPosition(), 4);
    QCOMPARE(f.editor.getBytes(), bytes({0x01, 0x00}));
    QTest::keyClick(f.edit(), '2');
    QCOMPARE(f.edit()->text(), QStringLiteral("01 02"));
    QCOMPARE(f.editor.getBytes(), bytes({0x01, 0x02}));

    // A digit typed in front of a pair splits the other way.
    f.edit()->setCursorPosition(0);
    // The line is "a01 02" for a moment. Pairing from the left would give "a0 1"; the new digit
    // must stand alone instead and leave the pair 01 whole.
    QTest::keyClick(f.edit(), 'a');
    QCOMPARE(f.edit()->text(), QStringLiteral("a 01 02"));
    QCOMPARE(f.editor.getBytes(), bytes({0x0A, 0x01, 0x02}));
}

void tst_VmCmdStr::markerButtons_data()
{
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QChar>("marker");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("text wild") << false << "AB" << Wild << QString("A") + Wild + "B"
                               << bytes({0x41, 0xE2, 0x42});
    QTest::newRow("text param 2") << false << "AB" << Param2 << QString("A") + Param2 + "B"
                                  << bytes({0x41, 0xE4, 0x42});
    // Typing turns "4142" into "41 42". The marker goes in behind the first pair and is set off by
    // spaces, as it is a value of its own.
    QTest::newRow("hex param 1") << true << "4142" << Param1 << QString("41 ") + Param1 + " 42"
                                 << bytes({0x41, 0xE3, 0x42});
}

void tst_VmCmdStr::markerButtons()
{
    QFETCH(bool, hex);
    QFETCH(QString, typed);
    QFETCH(QChar, marker);
    QFETCH(QString, shown);
    QFETCH(QByteArray, expected);
    Fixture f;
    f.editor.setBinary(hex);
    QTest::keyClicks(f.edit(), typed);
    // Put the cursor behind the first character (text) or the first pair (hex).
    f.edit()->setCursorPosition(hex ? 2 : 1);
    // Shift types nothing, but its release runs the editor's key handling with the cursor at its
    // new place before the button is clicked.
    QTest::keyClick(f.edit(), Qt::Key_Shift);
    f.clearSpies();
    QTest::mouseClick(f.button(marker), Qt::LeftButton);
    // Trimmed because only the order and spacing inside the line matter here, not a space at
    // either end.
    QCOMPARE(f.edit()->text().trimmed(), shown);
    QCOMPARE(f.editor.getBytes(), expected);
    QCOMPARE(f.dataSpy.count(), 1);
    QCOMPARE(f.paramSpy.count(), 1);
}

void tst_VmCmdStr::equalDataChangesNothing()
{
    Fixture f;
    f.load(true, bytes({0x01, 0x02}));
    f.clearSpies();
    // Equality takes in the mode as well as the bytes, so this repeat is silent while the same
    // bytes in text mode emit again.
    f.load(true, bytes({0x01, 0x02}));
    QCOMPARE(f.dataSpy.count(), 0);
    QCOMPARE(f.paramSpy.count(), 0);
    // Same bytes in the other mode is a change.
    f.load(false, bytes({0x01, 0x02}));
    QCOMPARE(f.dataSpy.count(), 1);
    QVERIFY(!f.editor.Binary());
}

void tst_VmCmdStr::paintAppliesFlags()
{
    Fixture f;
    // The parent holding the CR box is what gets hidden, so the checks look at it and not at the
    // box.
    QWidget *crlf = f.check("CR")->parentWidget();
    paint(f.editor);
    QVERIFY(!crlf->isHidden());
    // Collected once and reused after later paints, which relies on the editor changing the
    // labels' text and not replacing them.
    const auto labels = f.editor.findChildren<QLabel *>();
    QCOMPARE(labels.at(0)->text(), QString(Wild) + " = Wild");
    QCOMPARE(labels.at(1)->text(), QString(Param1) + " = Param 1");

    f.editor.setBinary(true);
    // The setter alone leaves the old limit in the entry line; the new one, 32767, is there only
    // after the next paint.
    QCOMPARE(f.edit()->maxLength(), 255);
    paint(f.editor);
    QVERIFY(crlf->isHidden());
    QCOMPARE(f.edit()->maxLength(), 32767);

    f.editor.setMaxLength(32);
    f.editor.setParam1Label("Gain");
    f.editor.setShowWild(false);
    f.editor.setShowBinary(false);
    // setProperty returns true only for a property declared in the class, so this also checks that
    // the name exists.
    QVERIFY(f.editor.setProperty("showLCRLF", false));
    paint(f.editor);
    QCOMPARE(f.edit()->maxLength(), 32);
    QCOMPARE(labels.at(1)->text(), QString(Param1) + " = Gain");
    // isHidden reports an explicit hide, whether or not the window around the widget is visible.
    QVERIFY(f.button(Wild)->parentWidget()->isHidden());
    QVERIFY(f.check("Hex Values")->isHidden());
    QCOMPARE(f.editor.focusProxy(), f.edit());
}

// Creates the QApplication before any test runs, which the widgets in Fixture need.
QTEST_MAIN(tst_VmCmdStr)
#include "tst_VmCmdStr.moc"
