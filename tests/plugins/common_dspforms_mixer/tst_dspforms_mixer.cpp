/*
 * Checks the matrix mixer window from outside: a test builds a form or a single cell, feeds it
 * device messages or edits its child widgets, then reads the widgets and the recorded signals
 * back. Gains reach the form in two ways, as a byte block read at construction and again on
 * redisplay, and as messages addressed by device input and output. User edits travel the other
 * way, from spin box through cell to a form signal. Grid positions differ from device indexes, so
 * many expected values below depend on which of the two a call takes. Several tests wait in real
 * time, because tone generator edits and the redisplay after Clear are delayed.
 */
#include "CornerHeaderCell.h"
#include "HorizontalHeaderCell.h"
#include "MatrixMixerCell.h"
#include "MatrixMixerForm.h"
#include "Overlay.h"
#include "ToneGenHeaderCell.h"
#include "VerticalHeaderCell.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <cstring>

using namespace DspForms;

// The disableFlags() table has QVector<int> columns, and a test data column must be of a type the
// metatype system knows.
Q_DECLARE_METATYPE(QVector<int>)

namespace {

// The position in this list is the grid row, 0 to 14. It equals the device input index up to "AES
// RX Ch 8" (11), then departs from it: "USB Audio 1" is row 12 but device input 20, and "Tone Gen"
// is row 14 but device input 28.
const QStringList Inputs = { "Analog In 1", "Analog In 2", "FlexIO In 3", "FlexIO In 4", "AES RX Ch 1", "AES RX Ch 2",
    "AES RX Ch 3", "AES RX Ch 4", "AES RX Ch 5", "AES RX Ch 6", "AES RX Ch 7", "AES RX Ch 8", "USB Audio 1",
    "USB Audio 2", "Tone Gen" };
// The position is the grid column, 0 to 13, and "|" separates the two lines of the column header.
// Device outputs are ordered differently: "Speaker|Out 1" is column 2 but output 0, while
// "FlexIO|Out 3" is column 0 but output 2.
const QStringList Outputs = { "FlexIO|Out 3", "FlexIO|Out 4", "Speaker|Out 1", "Speaker|Out 2", "AES TX|Ch 1",
    "AES TX|Ch 2", "AES TX|Ch 3", "AES TX|Ch 4", "AES TX|Ch 5", "AES TX|Ch 6", "AES TX|Ch 7", "AES TX|Ch 8", "USB|Out 1",
    "USB|Out 2" };

// 29 device inputs times 28 device outputs, more than the 15 by 14 crosspoints shown in the grid.
constexpr int Gains = 812;
using Tone = QPair<int, QVariant>;
using Routes = QSet<QPair<int, int>>;

// The window's block: gains, then mutes.
struct Block
{
    // Four bytes of gain and one of mute per crosspoint, 4060 bytes in all. Zero-filling makes a
    // fresh block mean 0 dB and unmuted everywhere, not off.
    char bytes[Gains * 5] = {};
    void set(int in, int out, float gain, bool muted = false)
    {
        // Inputs run fastest, and both arguments are device indexes, not grid positions. Input 20
        // to output 10 is element 10 * 29 + 20 = 310: its gain starts at byte 1240 and its mute is
        // byte 3248 + 310 = 3558. Nothing checks the range, so input must stay below 29 and output
        // below 28.
        const int element = out * 29 + in;
        // The block holds little-endian floats whatever the host's byte order, so the value is
        // converted and not simply copied.
        qToLittleEndian<float>(gain, bytes + element * 4);
        bytes[Gains * 4 + element] = muted ? 1 : 0;
    }
};

// Looks the spin box up by object name and returns null if there is none. Callers use the result
// unchecked, so renaming the widget crashes these tests instead of failing them.
QSpinBox *box(QWidget *cell)
{
    return cell->findChild<QSpinBox *>("mix_spinBox");
}

// Builds the nested pair ((input, output), (parameter, value)). Parameter 0 carries the gain;
// cellIgnoresOtherMessages() passes 1 to get a message the cell must drop.
MixerMessage message(int in, int out, const QVariant &value, int parameter = 0)
{
    return { { in, out }, { parameter, value } };
}

} // namespace

// Qt Test runs the private slots in declaration order, with initTestCase() before the others. A
// slot with a partner named with "_data" runs once per row of that table, so the two names must
// stay in step.
class TestDspFormsMixer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cellDisplay_data();
    void cellDisplay();
    void cellIgnoresOtherMessages();
    void cellUserEditIsReported();
    void formLayout();
    void editsMapToDeviceIndexes_data();
    void editsMapToDeviceIndexes();
    void showsTheBlock();
    void clearAndDefault_data();
    void clearAndDefault();
    void disableFlags_data();
    void disableFlags();
    void headerColours_data();
    void headerColours();
    void headerTitles();
    void cornerShowsOnlyClear();
    void toneGenTextsFit();
    void toneGenTiming();
    void toneGenSpinBoxesStayDarkUnderAColour();
    void toneGenFromTheDevice();
    void toneGenPendingValueSentAtClose_data();
    void toneGenPendingValueSentAtClose();
    void closeAndEscapeEmitClose();
};

void TestDspFormsMixer::initTestCase()
{
    // QSignalSpy can only record arguments whose types are registered, under the names used in the
    // signal signatures. Without this the spies could not return the message values.
    qRegisterMetaType<MixerMessage>("DspForms::MixerMessage");
    qRegisterMetaType<QPair<int, QVariant>>("QPair<int,QVariant>");
}

void TestDspFormsMixer::cellDisplay_data()
{
    // Each row gives the incoming value, the whole number the box must hold, its exact text and
    // the two hex digits of background alpha. Only a shown 0 is solid (ff); lower values are faint
    // (05).
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("alpha");
    QTest::newRow("-100 is empty") << QVariant(-100.0) << -100 << " " << "05";
    QTest::newRow("-1") << QVariant(-1.0) << -1 << "-1" << "05";
    QTest::newRow("0 solid") << QVariant(0.0) << 0 << "0" << "ff";
    // Truncation, not rounding: rounding would give -4. In the next row -0.4 becomes 0 and is
    // solid, so the colour follows the number shown and not the raw gain.
    QTest::newRow("-3.7 cut toward zero, faint") << QVariant(float(-3.7)) << -3 << "-3" << "05";
    QTest::newRow("-0.4 shows 0, solid") << QVariant(float(-0.4)) << 0 << "0" << "ff";
    QTest::newRow("int -20") << QVariant(-20) << -20 << "-20" << "05";
    QTest::newRow("above 0 clamped") << QVariant(6.0) << 0 << "0" << "ff";
    QTest::newRow("below -100 clamped") << QVariant(-250.0) << -100 << " " << "05";
    // NaN compares false with every bound, so an ordinary clamp does not settle it. The expected
    // result is the off value, -100, whereas infinity clamps to the upper end, 0.
    QTest::newRow("no number is off") << QVariant(double(NAN)) << -100 << " " << "05";
    QTest::newRow("infinite is clamped") << QVariant(double(INFINITY)) << 0 << "0" << "ff";
}

void TestDspFormsMixer::cellDisplay()
{
    QFETCH(QVariant, value);
    QFETCH(int, shown);
    QFETCH(QString, text);
    QFETCH(QString, alpha);
    MatrixMixerCell cell(3, 4);
    QSignalSpy ui(&cell, &MatrixMixerCell::uiChanged);
    cell.onChanged(message(3, 4, value));
    QCOMPARE(box(&cell)->value(), shown);
    QCOMPARE(box(&cell)->text(), text);
    QCOMPARE(box(&cell)->styleSheet(), QString("background-color: #%1f68413;").arg(alpha));
    // Showing a device value must not be reported as a user edit, or it would be sent straight
    // back to the device.
    QVERIFY(ui.isEmpty());
}

void TestDspFormsMixer::cellIgnoresOtherMessages()
{
    MatrixMixerCell cell(3, 4);
    cell.onChanged(message(3, 4, -12.0));
    // One message differs in input, one in output and one in parameter. Each carries 0.0, so
    // accepting any of them would move the box away from -12.
    for (const MixerMessage &m : { message(4, 4, 0.0), message(3, 5, 0.0), message(3, 4, 0.0, 1) })
        cell.onChanged(m);
    QCOMPARE(box(&cell)->value(), -12);
}

void TestDspFormsMixer::cellUserEditIsReported()
{
    MatrixMixerCell cell(2, 7);
    QSignalSpy ui(&cell, &MatrixMixerCell::uiChanged);
    // Setting the box directly, without onChanged(), takes the same path as a user edit and must
    // be reported.
    box(&cell)->setValue(-10);
    QCOMPARE(ui.size(), 1);
    const auto m = ui.at(0).at(0).value<MixerMessage>();
    QCOMPARE(m.first, (qMakePair(2, 7)));
    QCOMPARE(m.second.first, 0);
    // The spin box holds an int, but an edit is reported as a double. Clear and Default send ints
    // instead, as clearAndDefault() checks.
    QCOMPARE(m.second.second.type(), QVariant::Double);
    QCOMPARE(m.second.second.toDouble(), -10.0);
    QVERIFY(box(&cell)->styleSheet().contains("#05f68413"));
    box(&cell)->setValue(0);
    QVERIFY(box(&cell)->styleSheet().contains("#fff68413"));
    QCOMPARE(ui.size(), 2);
}

void TestDspFormsMixer::formLayout()
{
    Block block;
    MatrixMixerForm form(Inputs, Outputs, block.bytes);
    // The window fits its table exactly: 153 + 14 * 60 = 993 wide and 50 + 14 * 25 + 71 = 471
    // high. Changing a row or column size means changing this as well.
    QCOMPARE(form.size(), QSize(993, 471));
    auto *table = form.findChild<QTableWidget *>("tableWidget");
    // One more row and column than the lists have entries, for the headers. Table position (r + 1,
    // c + 1) is therefore form.cell(r, c).
    QCOMPARE(table->rowCount(), 16);
    QCOMPARE(table->columnCount(), 15);
    QCOMPARE(table->rowHeight(0), 50);
    QCOMPARE(table->rowHeight(1), 25);
    QCOMPARE(table->rowHeight(15), 71);
    QCOMPARE(table->columnWidth(0), 153);
    QCOMPARE(table->columnWidth(14), 60);
    QVERIFY(form.findChild<QLabel *>("block_label")->isHidden());
    QVERIFY(qobject_cast<CornerHeaderCell *>(table->cellWidget(0, 0)));
    QVERIFY(qobject_cast<ToneGenHeaderCell *>(table->cellWidget(15, 0)));
    QVERIFY(qobject_cast<VerticalHeaderCell *>(table->cellWidget(14, 0)));
    // Every cell and header has a red cover of its own, kept by the form.
    int watched = 0;
    // Only direct children count, which checks that the form itself owns the filters. 16 * 15 =
    // 240 covers the header cells and the corner too.
    for (auto *f : form.findChildren<OverlayFactoryFilter *>(QString(), Qt::FindDirectChildrenOnly))
        watched += f != nullptr;
    QCOMPARE(watched, 16 * 15);
    // A disabled cell is covered once it paints.
    form.onPoePlus(false);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Table column 3 is grid column 2, "Speaker|Out 1", one of the two columns that
    // onPoePlus(false) disables.
    QWidget *speaker = table->cellWidget(1, 3);
    QVERIFY(!speaker->isEnabled());
    // Painting happens in the event loop after the window is exposed, so the cover is polled for.
    // The enabled cell at (1, 1) must have none.
    QTRY_VERIFY(speaker->findChild<Overlay *>() && speaker->findChild<Overlay *>()->isVisible());
    QVERIFY(!table->cellWidget(1, 1)->findChild<Overlay *>());
}

void TestDspFormsMixer::editsMapToDeviceIndexes_data()
{
    // Row and column are grid positions as form.cell() takes them; input and output are the device
    // indexes expected in the message.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("output");
    QTest::newRow("Analog In 2 x Speaker Out 1") << 1 << 2 << 1 << 0;
    QTest::newRow("FlexIO In 3 x FlexIO Out 3") << 2 << 0 << 2 << 2;
    QTest::newRow("AES RX Ch 8 x AES TX Ch 8") << 11 << 11 << 11 << 11;
    QTest::newRow("USB Audio 1 x USB Out 1") << 12 << 12 << 20 << 20;
    QTest::newRow("Tone Gen x USB Out 2") << 14 << 13 << 28 << 21;
}

void TestDspFormsMixer::editsMapToDeviceIndexes()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, input);
    QFETCH(int, output);
    Block block;
    MatrixMixerForm form(Inputs, Outputs, block.bytes);
    QSignalSpy mix(&form, &MatrixMixerForm::uiMixChanged);
    // The fresh block makes the cell start at 0, so -7 is a real change and gives exactly one
    // signal.
    box(form.cell(row, column))->setValue(-7);
    QCOMPARE(mix.size(), 1);
    const auto m = mix.at(0).at(0).value<MixerMessage>();
    QCOMPARE(m.first, (qMakePair(input, output)));
    QCOMPARE(m.second.first, 0);
    QCOMPARE(m.second.second.toDouble(), -7.0);
    // The block is the window's: the form never writes it.
    Block untouched;
    QVERIFY(std::memcmp(block.bytes, untouched.bytes, sizeof block.bytes) == 0);
}

void TestDspFormsMixer::showsTheBlock()
{
    Block block;
    // Fills all 812 elements with off and muted, so that only the crosspoints set below can show
    // anything else. Element 310, for example, is input 310 % 29 = 20 and output 310 / 29 = 10.
    for (int e = 0; e < Gains; ++e)
        block.set(e % 29, e / 29, -100.0f, true);
    // Leaving out the last argument also clears the mute set by the loop. Reading the block with
    // grid positions instead of device indexes would miss this value, as the cell is at row 1,
    // column 2.
    block.set(1, 0, -6.0f); // Analog In 2 x Speaker Out 1
    block.set(0, 4, -3.7f); // Analog In 1 x AES TX Ch 1
    block.set(20, 10, 0.0f); // USB Audio 1 x AES TX Ch 7
    block.set(28, 21, -12.0f, true); // muted: shown off whatever its gain
    MatrixMixerForm form(Inputs, Outputs, block.bytes);
    QCOMPARE(box(form.cell(1, 2))->value(), -6);
    QCOMPARE(box(form.cell(0, 4))->value(), -3);
    QCOMPARE(box(form.cell(12, 10))->value(), 0);
    QCOMPARE(box(form.cell(14, 13))->value(), -100);
    QCOMPARE(box(form.cell(5, 5))->value(), -100);
    // A later change in the block shows on the next redisplay only.
    block.set(1, 0, -20.0f);
    QCOMPARE(box(form.cell(1, 2))->value(), -6);
    form.onDataChanged();
    QCOMPARE(box(form.cell(1, 2))->value(), -20);
}

void TestDspFormsMixer::clearAndDefault_data()
{
    QTest::addColumn<bool>("clear");
    QTest::newRow("Clear") << true;
    QTest::newRow("Default") << false;
}

void TestDspFormsMixer::clearAndDefault()
{
    QFETCH(bool, clear);
    Block block;
    block.set(1, 0, -6.0f);
    MatrixMixerForm form(Inputs, Outputs, block.bytes);
    QSignalSpy mix(&form, &MatrixMixerForm::uiMixChanged);
    if (clear)
        form.findChild<QPushButton *>("reset_pushButton")->click();
    else
        form.onUiDefault();
    // 15 * 14 = 210, one message per crosspoint, including those already at their target. With
    // Default, input 0 to output 4 shows 0 before and is still sent as 0.
    QCOMPARE(mix.size(), 210);
    QSet<QPair<int, int>> routed;
    for (const QList<QVariant> &args : mix) {
        const auto m = args.at(0).value<MixerMessage>();
        QCOMPARE(m.second.second.type(), QVariant::Int);
        // In each message 0 means routed and -100 means off; any other value fails.
        if (m.second.second.toInt() == 0)
            routed.insert(m.first);
        else
            QCOMPARE(m.second.second.toInt(), -100);
    }
    // Pairs of device input and output. { 4, 0 } is AES RX Ch 1 to Speaker Out 1, and { 20, 10 }
    // is USB Audio 1 to AES TX Ch 7. Clear must leave no routes.
    const QSet<QPair<int, int>> defaults = { { 0, 4 }, { 1, 5 }, { 2, 6 }, { 3, 7 }, { 4, 0 }, { 5, 1 }, { 6, 2 },
        { 7, 3 }, { 20, 10 } };
    QCOMPARE(routed, clear ? Routes() : defaults);
    // The cells keep their values until the redisplay a second later, which shows the block.
    QCOMPARE(box(form.cell(1, 2))->value(), -6);
    block.set(1, 0, -30.0f);
    // 300 ms is well inside the one-second delay, so the new block value of -30 must not show yet.
    // The polling after it allows for a slow machine.
    QTest::qWait(300);
    QCOMPARE(box(form.cell(1, 2))->value(), -6);
    QTRY_COMPARE_WITH_TIMEOUT(box(form.cell(1, 2))->value(), -30, 3000);
}

void TestDspFormsMixer::disableFlags_data()
{
    // Steps: "f<ch><type>" flex channel, "u<type>" USB mode, "p<0|1>" PoE+.
    QTest::addColumn<QStringList>("steps");
    // Grid positions again. A disabled row accounts for 14 cells and a disabled column for 15,
    // with crossings counted once.
    QTest::addColumn<QVector<int>>("disabledRows");
    QTest::addColumn<QVector<int>>("disabledColumns");
    QTest::addColumn<int>("disabledCount");
    // Channel 2 here is FlexIO 3. Type 1 disables its input row and type 0 its output column, so
    // one of the two stays usable.
    QTest::newRow("flex 3 output") << QStringList { "f21" } << QVector<int> { 2 } << QVector<int> {} << 14;
    QTest::newRow("flex 3 input") << QStringList { "f21", "f20" } << QVector<int> {} << QVector<int> { 0 } << 15;
    QTest::newRow("flex 4 input") << QStringList { "f30" } << QVector<int> {} << QVector<int> { 1 } << 15;
    // Row 13 and column 13 cross in one cell: 14 + 15 - 1 = 28.
    QTest::newRow("USB mode 0") << QStringList { "u0" } << QVector<int> { 13 } << QVector<int> { 13 } << 28;
    QTest::newRow("USB mode 1 again") << QStringList { "u0", "u1" } << QVector<int> {} << QVector<int> {} << 0;
    QTest::newRow("no PoE+") << QStringList { "p0" } << QVector<int> {} << QVector<int> { 2, 3 } << 30;
    QTest::newRow("PoE+ back") << QStringList { "p0", "p1" } << QVector<int> {} << QVector<int> {} << 0;
    // Each reason keeps its own bit: flex 3 turning input does not free USB Out 2.
    QTest::newRow("flex 3 input with USB mode 0")
        << QStringList { "f21", "u0", "f20" } << QVector<int> { 13 } << QVector<int> { 0, 13 } << 42;
    QTest::newRow("other channels and types change nothing")
        << QStringList { "f11", "f40", "f22", "u2" } << QVector<int> {} << QVector<int> {} << 0;
}

void TestDspFormsMixer::disableFlags()
{
    QFETCH(QStringList, steps);
    QFETCH(QVector<int>, disabledRows);
    QFETCH(QVector<int>, disabledColumns);
    QFETCH(int, disabledCount);
    Block block;
    MatrixMixerForm form(Inputs, Outputs, block.bytes);
    for (const QString &s : steps) {
        // "f21" splits into channel 2 and type 1. The channel is a single digit; the type is
        // whatever follows.
        if (s.at(0) == 'f')
            form.onFlexIO(s.mid(1, 1).toInt(), s.mid(2).toInt());
        else if (s.at(0) == 'u')
            form.onUsbMode(1, s.mid(1).toInt());
        else
            form.onPoePlus(s.mid(1).toInt() == 1);
    }
    int disabled = 0;
    for (int r = 0; r < 15; ++r) {
        for (int c = 0; c < 14; ++c) {
            MatrixMixerCell *cell = form.cell(r, c);
            const bool expected = disabledRows.contains(r) || disabledColumns.contains(c);
            QVERIFY2(cell->isEnabled() == !expected, qPrintable(QString("row %1 column %2").arg(r).arg(c)));
            // A cell is enabled exactly when none of its reason bits is set. Enabling it directly,
            // without going through the flags, would break this.
            QCOMPARE(cell->isEnabled(), cell->disableFlags() == 0);
            disabled += !cell->isEnabled();
        }
    }
    QCOMPARE(disabled, disabledCount);
    auto *table = form.findChild<QTableWidget *>("tableWidget");
    // The left header column, with the corner and the tone generator, stays usable even when its
    // row of cells is disabled.
    for (int r = 0; r < 16; ++r)
        QVERIFY(table->cellWidget(r, 0)->isEnabled());
}

void TestDspFormsMixer::headerColours_data()
{
    // These are table positions with the headers included, so column 3 is grid column 2. An empty
    // style means that the header gets no colour.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("style");
    QTest::newRow("FlexIO Out 3") << 0 << 1 << "";
    QTest::newRow("Speaker Out 1") << 0 << 3 << "background-color: #fff1d385;";
    QTest::newRow("AES TX Ch 1") << 0 << 5 << "background-color: #ff73caeb;";
    QTest::newRow("AES TX Ch 8") << 0 << 12 << "background-color: #ff73caeb;";
    QTest::newRow("USB Out 2") << 0 << 14 << "background-color: #fff1c185;";
    QTest::newRow("Analog In 1") << 1 << 0 << "";
    QTest::newRow("FlexIO In 4") << 4 << 0 << "";
    QTest::newRow("AES RX Ch 1") << 5 << 0 << "background-color: #ff73caeb;";
    QTest::newRow("USB Audio 2") << 14 << 0 << "background-color: #ffa8f185;";
    QTest::newRow("Tone Gen") << 15 << 0 << "background-color: #fff19185;";
}

void TestDspFormsMixer::headerColours()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, style);
    Block block;
    MatrixMixerForm form(Inputs, Outputs, block.bytes);
    QCOMPARE(form.findChild<QTableWidget *>("tableWidget")->cellWidget(row, column)->styleSheet(), style);
}

void TestDspFormsMixer::headerTitles()
{
    Block block;
    MatrixMixerForm form(Inputs, Outputs, block.bytes);
    auto *table = form.findChild<QTableWidget *>("tableWidget");
    QWidget *usb2 = table->cellWidget(0, 14);
    QCOMPARE(usb2->findChild<QLabel *>("label")->text(), QString("USB"));
    QCOMPARE(usb2->findChild<QLabel *>("label_2")->text(), QString("Out 2"));
    QCOMPARE(table->cellWidget(5, 0)->findChild<QLabel *>("label")->text(), QString("AES RX Ch 1"));
    // A title without "|" has an empty second line.
    MatrixMixerForm single({ "In" }, { "Main" }, block.bytes);
    QWidget *main = single.findChild<QTableWidget *>("tableWidget")->cellWidget(0, 1);
    QCOMPARE(main->findChild<QLabel *>("label")->text(), QString("Main"));
    QCOMPARE(main->findChild<QLabel *>("label_2")->text(), QString());
    VerticalHeaderCell v;
    // With this policy Qt leaves context menu handling to the parent widget.
    QCOMPARE(v.contextMenuPolicy(), Qt::NoContextMenu);
}

void TestDspFormsMixer::cornerShowsOnlyClear()
{
    CornerHeaderCell corner;
    corner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&corner));
    auto *clear = corner.findChild<QPushButton *>("reset_pushButton");
    auto *def = corner.findChild<QPushButton *>("default_pushButton");
    QVERIFY(clear->isVisible());
    QCOMPARE(clear->text(), QString("Clear"));
    QVERIFY(!def->isVisible());
    // In a dialog, Enter presses an auto-default button. Confirming a typed gain could then clear
    // the whole matrix.
    QVERIFY(!clear->autoDefault() && !clear->isDefault() && !def->autoDefault());
    QSignalSpy reset(&corner, &CornerHeaderCell::uiReset);
    QSignalSpy defaults(&corner, &CornerHeaderCell::uiDefault);
    QTest::mouseClick(clear, Qt::LeftButton);
    // click() works on a hidden button, which a simulated mouse click would not reach. The Default
    // signal must stay connected although the button is not shown.
    def->click();
    QCOMPARE(reset.size(), 1);
    QCOMPARE(defaults.size(), 1);
}

// At the cell's fixed width every text is shown whole.
void TestDspFormsMixer::toneGenTextsFit()
{
    ToneGenHeaderCell tone;
    tone.resize(154, 76);
    tone.show();
    // The layout gives the children their final widths when the cell is shown, so measuring
    // earlier would compare provisional sizes.
    QVERIFY(QTest::qWaitForWindowExposed(&tone));
    for (QWidget *w : tone.findChildren<QWidget *>()) {
        if (qobject_cast<QLabel *>(w) || qobject_cast<QCheckBox *>(w))
            QVERIFY2(w->width() >= w->sizeHint().width(),
                qPrintable(QString("%1: %2 < %3").arg(w->objectName()).arg(w->width()).arg(w->sizeHint().width())));
    }
}

// The cell's colour, set once the cell is on screen, replaces its background only: both spin
// boxes keep white on dark grey.
void TestDspFormsMixer::toneGenSpinBoxesStayDarkUnderAColour()
{
    ToneGenHeaderCell tone;
    tone.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tone));
    // A style sheet set on the cell cascades to its children, so without a style of their own the
    // spin boxes would take on this background.
    tone.setColor(QColor(241, 145, 133));
    QCOMPARE(tone.styleSheet(), QStringLiteral("background-color: #fff19185;"));
    QCoreApplication::processEvents();
    for (const char *name : { "tone_gen_freq_spinBox", "tone_gen_level_spinBox" }) {
        auto *spin = tone.findChild<QSpinBox *>(name);
        QVERIFY2(spin, name);
        // Style sheet colours enter the palette when the widget is polished; forcing that here
        // keeps the reads from seeing old colours. It is repeated after disabling, since that
        // state has its own text colour.
        spin->ensurePolished();
        QCOMPARE(spin->palette().color(QPalette::Text), QColor(Qt::white));
        QCOMPARE(spin->palette().color(QPalette::Base), QColor(72, 72, 72));
        spin->setEnabled(false);
        spin->ensurePolished();
        QCOMPARE(spin->palette().color(QPalette::Disabled, QPalette::Text), QColor(188, 188, 188));
    }
}

void TestDspFormsMixer::toneGenTiming()
{
    ToneGenHeaderCell tone;
    auto *freq = tone.findChild<QSpinBox *>("tone_gen_freq_spinBox");
    auto *enable = tone.findChild<QCheckBox *>("tone_gen_en_checkBox");
    QSignalSpy ui(&tone, &ToneGenHeaderCell::uiChanged);
    tone.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tone));

    // Typing 1, 0, 0, 0: one value, 1000, half a second after the last key.
    freq->setFocus();
    freq->selectAll();
    QElapsedTimer clock;
    clock.start();
    // Each key changes the value (1, 10, 100, 1000), so each must restart the timer. Otherwise an
    // intermediate frequency would be sent.
    QTest::keyClicks(freq, "1000");
    const qint64 lastKey = clock.elapsed();
    QTRY_COMPARE_WITH_TIMEOUT(ui.size(), 1, 5000);
    // the settle timer is coarse: it may fire up to 5 % early
    QVERIFY(clock.elapsed() - lastKey >= 450);
    QCOMPARE(ui.at(0).at(0).value<Tone>(), (qMakePair(101, QVariant(1000))));
    // Longer than the settle time, so a second, late signal would be caught.
    QTest::qWait(700);
    QCOMPARE(ui.size(), 1);

    // The enable box is sent at once.
    enable->click();
    QCOMPARE(ui.size(), 2);
    QCOMPARE(ui.at(1).at(0).value<Tone>(), (qMakePair(100, QVariant(true))));

    // The level has its own timer.
    tone.findChild<QSpinBox *>("tone_gen_level_spinBox")->setValue(-12);
    // Still 2: the level waits for its own timer and is not sent along with the enable box.
    QCOMPARE(ui.size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(ui.size(), 3, 5000);
    QCOMPARE(ui.at(2).at(0).value<Tone>(), (qMakePair(102, QVariant(-12))));
}

void TestDspFormsMixer::toneGenFromTheDevice()
{
    Block block;
    MatrixMixerForm form(Inputs, Outputs, block.bytes);
    QSignalSpy ui(&form, &MatrixMixerForm::uiTonGenChanged);
    ToneGenHeaderCell *tone = form.toneGenCell();
    form.onToneGenChanged({ 101, QVariant(2500) });
    // Below the range of the box, so it shows the lower limit, -60. Parameter 103 belongs to none
    // of the three controls and must change nothing.
    form.onToneGenChanged({ 102, QVariant(-80) });
    form.onToneGenChanged({ 100, QVariant(true) });
    form.onToneGenChanged({ 103, QVariant(1) });
    QCOMPARE(tone->findChild<QSpinBox *>("tone_gen_freq_spinBox")->value(), 2500);
    QCOMPARE(tone->findChild<QSpinBox *>("tone_gen_level_spinBox")->value(), -60);
    QVERIFY(tone->findChild<QCheckBox *>("tone_gen_en_checkBox")->isChecked());
    // Outlasts the half-second settle time, so a timer wrongly started by a device value would
    // have fired by now.
    QTest::qWait(800);
    QVERIFY(ui.isEmpty());
    // A user change reaches the form's signal unchanged.
    tone->on_tone_gen_en_checkBox_clicked(false);
    QCOMPARE(ui.size(), 1);
    QCOMPARE(ui.at(0).at(0).value<Tone>(), (qMakePair(100, QVariant(false))));
}

void TestDspFormsMixer::toneGenPendingValueSentAtClose_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("close button") << false;
    QTest::newRow("Escape") << true;
}

void TestDspFormsMixer::toneGenPendingValueSentAtClose()
{
    QFETCH(bool, escape);
    Block block;
    MatrixMixerForm form(Inputs, Outputs, block.bytes);
    QSignalSpy ui(&form, &MatrixMixerForm::uiTonGenChanged);
    QSignalSpy closed(&form, &MatrixMixerForm::close);
    form.toneGenCell()->findChild<QSpinBox *>("tone_gen_freq_spinBox")->setValue(440);
    form.toneGenCell()->findChild<QSpinBox *>("tone_gen_level_spinBox")->setValue(-30);
    // Both values are still waiting for their timers; what arrives below can only come from
    // closing.
    QVERIFY(ui.isEmpty());
    if (escape)
        form.reject();
    else
        form.QWidget::close();
    QCOMPARE(ui.size(), 2);
    // Frequency goes out before level, whichever way the window is closed, and the close signal is
    // emitted only once.
    QCOMPARE(ui.at(0).at(0).value<Tone>(), (qMakePair(101, QVariant(440))));
    QCOMPARE(ui.at(1).at(0).value<Tone>(), (qMakePair(102, QVariant(-30))));
    QCOMPARE(closed.size(), 1);
    // Nothing is sent twice.
    QTest::qWait(700);
    // Sending at close must also stop the timers, or both values would go out again within this
    // wait.
    QCOMPARE(ui.size(), 2);
}

void TestDspFormsMixer::closeAndEscapeEmitClose()
{
    Block block;
    MatrixMixerForm form(Inputs, Outputs, block.bytes);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QSignalSpy closed(&form, &MatrixMixerForm::close);
    QTest::keyClick(&form, Qt::Key_Escape);
    QCOMPARE(closed.size(), 1);
    // Escape leaves the dialog to its owner.
    QVERIFY(form.isVisible());
}

// Provides main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestDspFormsMixer)
#include "tst_dspforms_mixer.moc"
