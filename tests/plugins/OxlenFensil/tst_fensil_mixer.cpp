// The Fensil's matrix mixer form and its cells on their own, over a mixer section made here.
#include <QtTest>

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <functional>

#include "FensilMixer.h"
#include "Overlay.h"
#include "VmDial.h"

using namespace Fensil;

namespace {

// List position is the input index that the cells and messages use, and table row is that index
// plus one, since table row 0 holds the column headers. "USB IN 2" is input 5 and sits in table
// row 6; "Tone Gen" is input 9 in table row 10. Reordering the list moves the indices that the
// tests write out as numbers.
const QStringList Rows = { "Net RX 1", "Net RX 2", "Net RX 3", "Net RX 4", "USB IN 1", "USB IN 2", "BT IN 1",
    "BT IN 2", "Voice Cue", "Tone Gen" };
// The bar splits a label into the two lines of its column header. Position is the output index, so
// "USB|OUT 2" is output 5 in table column 6.
const QStringList Columns = { "Net|TX 1", "Net|TX 2", "Net|TX 3", "Net|TX 4", "USB|OUT 1", "USB|OUT 2", "BT|OUT 1" };

using ToneGenEdit = QPair<int, QVariant>;

// value[o][i] = -(o * 10 + i) dB: every crosspoint its own gain.
QJsonObject fullMatrix()
{
    // The outer array runs over outputs and the inner one over inputs, the reverse of the (input,
    // output) order used by cells and messages. Output 3, input 4 holds -34 while output 4, input
    // 3 holds -43, so a swapped index shows up at once. Output 0, input 0 holds 0, which is also
    // what a missing entry shows.
    QJsonArray outputs;
    for (int o = 0; o < 7; ++o) {
        QJsonArray inputs;
        for (int i = 0; i < 10; ++i)
            inputs.append(-(o * 10 + i));
        outputs.append(inputs);
    }
    return QJsonObject { { "result", "OK" }, { "value", outputs } };
}

// The bytes are pasted in as raw JSON, so a test can pass numbers, text or nested values. If they
// do not parse, the result is an empty object without "value".
QJsonObject section(const QByteArray &valueJson)
{
    return QJsonDocument::fromJson("{\"value\":" + valueJson + "}").object();
}

// Takes input first, then output. The indices must stay within 10 inputs and 7 outputs, because
// mixerCell() returns null outside them and the result is dereferenced here.
double dial(const MatrixMixerForm &form, int input, int output)
{
    return form.mixerCell(input, output)->dial()->Val();
}

// Every dial, output-major, as "gain gain ...".
QString dials(const MatrixMixerForm &form)
{
    // One string for the whole matrix lets a single QCOMPARE cover all 70 dials and print both
    // sides when they differ.
    QStringList out;
    for (int o = 0; o < 7; ++o) {
        for (int i = 0; i < 10; ++i)
            out << QString::number(dial(form, i, o));
    }
    return out.join(' ');
}

// Calls gain(input, output) but walks the outputs in the outer loop, in the same order and number
// format as dials(), so the two strings can be compared directly.
QString expectedDials(const std::function<double(int, int)> &gain)
{
    QStringList out;
    for (int o = 0; o < 7; ++o) {
        for (int i = 0; i < 10; ++i)
            out << QString::number(gain(i, o));
    }
    return out.join(' ');
}

// The generator's controls take the place of a row header: column 0 of table row 10, the row of
// input 9. The cast gives null if some other widget sits there, which layout() checks for.
ToneGenHeaderCell *toneGen(const MatrixMixerForm &form)
{
    return qobject_cast<ToneGenHeaderCell *>(form.findChild<QTableWidget *>("tableWidget")->cellWidget(10, 0));
}

} // namespace

// Qt Test runs the private slots in the order declared, with initTestCase() first, and calls a
// slot once for each row its _data partner adds. Each test builds its own section and form, so no
// state passes from one to the next.
class TestFensilMixer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void layout();
    void headers_data();
    void headers();
    void labelWithoutBar();
    void refresh_data();
    void refresh();
    void completeMatrix_data();
    void completeMatrix();
    void cellOnItsOwn();
    void dialEdit_data();
    void dialEdit();
    void clearAndDefault_data();
    void clearAndDefault();
    void usbMode_data();
    void usbMode();
    void toneGenAsBuilt();
    void toneGenFromTheDevice();
    void toneGenFromTheUser();
    void closing();
};

void TestFensilMixer::initTestCase()
{
    // QSignalSpy can record an argument only if the meta-type system knows its type, so both
    // message types are registered by name before the first spy is made.
    qRegisterMetaType<MixerMessage>("DspForms::MixerMessage");
    qRegisterMetaType<ToneGenEdit>("QPair<int,QVariant>");
}

// 11 x 8 cells at 601 x 690: the 50 x 153 header row and column, 64-pixel rows and columns,
// every widget under a red cover of its own.
void TestFensilMixer::layout()
{
    // Declared before the form, here and in the other tests, because the form works on this object
    // through the pointer; locals are destroyed in reverse order, so the section outlives the
    // form.
    QJsonObject mixer = fullMatrix();
    MatrixMixerForm form(Rows, Columns, &mixer);
    QCOMPARE(form.objectName(), QString("MatrixMixerForm"));
    // The size is exactly the sum of the cells: 153 + 7 * 64 = 601 wide and 50 + 10 * 64 = 690
    // high. A change to a row height or column width has to change this size with it, as both
    // scroll bars are off.
    QCOMPARE(form.size(), QSize(601, 690));
    auto *table = form.findChild<QTableWidget *>("tableWidget");
    QCOMPARE(table->rowCount(), 11);
    QCOMPARE(table->columnCount(), 8);
    QCOMPARE(table->selectionMode(), QAbstractItemView::NoSelection);
    QCOMPARE(table->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(table->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(table->hasMouseTracking());
    QCOMPARE(table->rowHeight(0), 50);
    QCOMPARE(table->columnWidth(0), 153);
    for (int r = 1; r <= 10; ++r)
        QCOMPARE(table->rowHeight(r), 64);
    for (int c = 1; c <= 7; ++c)
        QCOMPARE(table->columnWidth(c), 64);
    // The form has not been shown yet, so isVisible() would be false for every child. isHidden()
    // tells whether this label was hidden on its own account.
    QVERIFY(form.findChild<QLabel *>("block_label")->isHidden());
    QVERIFY(qobject_cast<CornerHeaderCell *>(table->cellWidget(0, 0)));
    QVERIFY(toneGen(form));
    // Stops at table row 9, because row 10 carries the generator cell instead of a plain header.
    for (int r = 1; r < 10; ++r)
        QVERIFY(qobject_cast<VerticalHeaderCell *>(table->cellWidget(r, 0)));
    for (int c = 1; c <= 7; ++c)
        QVERIFY(qobject_cast<HorizontalHeaderCell *>(table->cellWidget(0, c)));
    for (int r = 1; r <= 10; ++r) {
        for (int c = 1; c <= 7; ++c) {
            auto *cell = qobject_cast<MatrixMixerCell *>(table->cellWidget(r, c));
            QVERIFY(cell);
            // Table coordinates count the header row and column, crosspoint coordinates do not:
            // the widget at table (1, 1) is crosspoint (0, 0).
            QCOMPARE(cell, form.mixerCell(r - 1, c - 1));
            QCOMPARE(cell->row(), r - 1);
            QCOMPARE(cell->column(), c - 1);
            QCOMPARE(int(cell->flags()), 0);
        }
    }
    // Input 10 and output 7 are the first indices past the matrix; they give null and do not wrap
    // round or fall back to a header cell.
    QVERIFY(!form.mixerCell(10, 0));
    QVERIFY(!form.mixerCell(0, 7));
    // One filter for each of the 88 table cells, headers and corner included. The search stops at
    // direct children, so filters deeper down would not be counted.
    QCOMPARE(form.findChildren<OverlayFactoryFilter *>(QString(), Qt::FindDirectChildrenOnly).size(), 11 * 8);
    auto *clear = form.findChild<QPushButton *>("reset_pushButton");
    QCOMPARE(clear->text(), QString("Clear"));
    // In a QDialog, Enter presses a default or auto-default button. With both off, Enter cannot
    // clear the whole matrix by accident.
    QVERIFY(!clear->isDefault() && !clear->autoDefault());
    form.show();
    // From here isVisible() means something: the Clear button is on screen, while the Default
    // button exists but stays out of sight.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(clear->isVisible());
    QVERIFY(!form.findChild<QPushButton *>("default_pushButton")->isVisible());
    // A cell as its generated form makes it.
    MatrixMixerCell *cell = form.mixerCell(0, 0);
    QCOMPARE(cell->objectName(), QString("MatrixMixerCell"));
    // The minimum matches the 64-pixel grid, so a cell is not squeezed below the size of its
    // square.
    QVERIFY(cell->minimumWidth() >= 64 && cell->minimumHeight() >= 64);
    QCOMPARE(cell->dial()->objectName(), QString("vmdial"));
    QCOMPARE(cell->dial()->font().pointSize(), 13);
}

// row and column are table coordinates, header included. Only the column headers have a second
// text line, so "bottom" stays empty for the row headers. An empty style means the header gets no
// colour of its own, as with the Net channels.
void TestFensilMixer::headers_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("bottom");
    QTest::addColumn<QString>("style");
    QTest::newRow("Net TX 1") << 0 << 1 << "Net" << "TX 1" << "";
    QTest::newRow("USB OUT 1") << 0 << 5 << "USB" << "OUT 1" << "background-color: #ff73caeb;";
    QTest::newRow("USB OUT 2") << 0 << 6 << "USB" << "OUT 2" << "background-color: #ff73caeb;";
    QTest::newRow("BT OUT 1") << 0 << 7 << "BT" << "OUT 1" << "background-color: #ff63e984;";
    QTest::newRow("Net RX 4") << 4 << 0 << "Net RX 4" << "" << "";
    QTest::newRow("USB IN 1") << 5 << 0 << "USB IN 1" << "" << "background-color: #ff73caeb;";
    QTest::newRow("USB IN 2") << 6 << 0 << "USB IN 2" << "" << "background-color: #ff73caeb;";
    QTest::newRow("BT IN 1") << 7 << 0 << "BT IN 1" << "" << "background-color: #ff63e984;";
    QTest::newRow("BT IN 2") << 8 << 0 << "BT IN 2" << "" << "background-color: #ff63e984;";
    QTest::newRow("Voice Cue") << 9 << 0 << "Voice Cue" << "" << "background-color: #ffe96363;";
    // For this row only the style is compared with the data; headers() takes a branch of its own
    // for the texts.
    QTest::newRow("tone gen") << 10 << 0 << "" << "" << "background-color: #fff19185;";
}

void TestFensilMixer::headers()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, top);
    QFETCH(QString, bottom);
    QFETCH(QString, style);
    // Without a section the form still builds all its headers, since they depend on nothing but
    // the two label lists.
    MatrixMixerForm form(Rows, Columns, nullptr);
    QWidget *header = form.findChild<QTableWidget *>("tableWidget")->cellWidget(row, column);
    QCOMPARE(header->styleSheet(), style);
    if (row == 0) {
        QCOMPARE(header->objectName(), QString("HorizontalHeaderCell"));
        QCOMPARE(header->width(), 64);
        QCOMPARE(header->findChild<QLabel *>("label")->text(), top);
        QCOMPARE(header->findChild<QLabel *>("label_2")->text(), bottom);
    } else if (row < 10) {
        QCOMPARE(header->objectName(), QString("VerticalHeaderCell"));
        QCOMPARE(header->findChild<QLabel *>("label")->text(), top);
    } else {
        // The tone generator's row label is not shown anywhere.
        for (auto *label : header->findChildren<QLabel *>())
            QVERIFY(label->text() != "Tone Gen");
    }
}

void TestFensilMixer::labelWithoutBar()
{
    // Index 2 of the list is table column 3. "Speaker" has no bar, so it fills the upper line and
    // leaves the lower one empty; "A|B|C" shows "A" and "B" and drops the third part.
    QStringList columns = Columns;
    columns[2] = "Speaker";
    columns[3] = "A|B|C";
    MatrixMixerForm form(Rows, columns, nullptr);
    auto *table = form.findChild<QTableWidget *>("tableWidget");
    QCOMPARE(table->cellWidget(0, 3)->findChild<QLabel *>("label")->text(), QString("Speaker"));
    QCOMPARE(table->cellWidget(0, 3)->findChild<QLabel *>("label_2")->text(), QString());
    QCOMPARE(table->cellWidget(0, 4)->findChild<QLabel *>("label")->text(), QString("A"));
    QCOMPARE(table->cellWidget(0, 4)->findChild<QLabel *>("label_2")->text(), QString("B"));
}

void TestFensilMixer::refresh_data()
{
    QTest::addColumn<QByteArray>("value");  // empty: a section without "value"
    QTest::addColumn<QString>("shown");
    QTest::newRow("not yet received") << QByteArray() << expectedDials([](int, int) { return 0; });
    QTest::newRow("empty array") << QByteArray("[]") << expectedDials([](int, int) { return 0; });
    // Goes through JSON text like the other rows, so the gains take the same way in as those
    // written out by hand.
    QTest::newRow("full") << QJsonDocument(fullMatrix().value("value").toArray()).toJson()
                          << expectedDials([](int i, int o) { return -(o * 10 + i); });
    // The empty first row still counts as output 0, so -5 and -6 belong to inputs 0 and 1 of
    // output 1. Skipping empty rows would move them up to output 0.
    QTest::newRow("short rows, shifted") << QByteArray("[[],[-5,-6],[]]")
                                         << expectedDials([](int i, int o) { return o == 1 && i < 2 ? -5 - i : 0; });
    // Only whole numbers count as gains. Of the eight entries just -100 and -40.0 are shown, at
    // inputs 4 and 5; the fraction, text, null, boolean, object and array all read as 0.
    QTest::newRow("odd entries") << QByteArray("[[2.5,\"-6\",null,true,-100,-40.0,{\"a\":1},[1]]]")
                                 << expectedDials([](int i, int o) {
                                        return o != 0 ? 0 : i == 4 ? -100 : i == 5 ? -40 : 0;
                                    });
    // -1000 and 1000 are whole numbers, so they are shown at the ends of the dial's range, -100
    // and 100. 1e300 does not fit an int, so it counts as an odd entry and reads 0 instead of 100.
    QTest::newRow("out of range clamped") << QByteArray("[[-1000,1000,1e300]]")
                                          << expectedDials([](int i, int o) {
                                                 return o == 0 && i == 0 ? -100 : o == 0 && i == 1 ? 100 : 0;
                                             });
    // Nine rows of twelve entries, too many both ways. Every row is alike, so the expected gain
    // depends on the input alone: input 0 shows -1, input 9 shows -10, and the entries -11 and -12
    // have no dial.
    QByteArray big = "[";
    for (int o = 0; o < 9; ++o)
        big += QByteArray(o ? "," : "") + "[-1,-2,-3,-4,-5,-6,-7,-8,-9,-10,-11,-12]";
    QTest::newRow("beyond 7 x 10 ignored") << big + "]"
                                           << expectedDials([](int i, int) { return -(i + 1); });
    // An object with the key "0" resembles a row list but is not an array, so none of it is read.
    QTest::newRow("value not an array") << QByteArray("{\"0\":[1,2]}") << expectedDials([](int, int) { return 0; });
}

// Built over the section and refreshed from it later: the dials show value[o][i], missing or
// odd entries as 0 dB, and a refresh never reports an edit.
void TestFensilMixer::refresh()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, shown);
    // An empty byte array stands for a section that has no "value" key at all, which is a
    // different case from "value": [].
    QJsonObject stored = value.isEmpty() ? QJsonObject() : section(value);
    MatrixMixerForm built(Rows, Columns, &stored);
    QCOMPARE(dials(built), shown);

    QJsonObject mixer;
    MatrixMixerForm form(Rows, Columns, &mixer);
    // Both spies exist before the first refresh, so the zero counts at the end cover the refresh
    // as well as the single gains from the device.
    QSignalSpy edits(&form, &MatrixMixerForm::uiMixChanged);
    QSignalSpy anyEdit(&form, &MatrixMixerForm::uiChanged);
    QCOMPARE(dials(form), expectedDials([](int, int) { return 0; }));
    // Assigning to the section does not move the dials by itself. The form holds its address, and
    // onDataChanged(), which takes no argument, makes it read the same object again.
    mixer = stored;
    form.onDataChanged();
    QCOMPARE(dials(form), shown);
    // A gain from the device for one crosspoint is shown there only, and not sent back.
    form.onChanged({ { 1, 1 }, { 0, 5 } });
    // A message is ((input, output), (kind, value)). Kind 0 is the gain, so -33 is taken; the next
    // message has kind 1, and its -44 must not reach the dial.
    emit form.DevChanged({ { 3, 2 }, { 0, -33 } });
    QCOMPARE(dial(form, 3, 2), -33.0);
    emit form.DevChanged({ { 3, 2 }, { 1, -44 } });
    QCOMPARE(dial(form, 3, 2), -33.0);
    // If showing a device value counted as an edit, each reply would go straight back to the
    // device as a new command.
    QCOMPARE(edits.count(), 0);
    QCOMPARE(anyEdit.count(), 0);
}

void TestFensilMixer::completeMatrix_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("complete");
    const QByteArray row = "[0,0,0,0,0,0,0,0,0,0]";
    // Builds n - 1 good rows followed by the given one, so rows(7, "[]") is six full rows and an
    // empty one. The flaw sits in the last row, where a check that looks only at the first rows
    // would miss it.
    auto rows = [&](int n, const QByteArray &last) {
        QByteArray out = "[";
        for (int o = 0; o < n; ++o)
            out += QByteArray(o ? "," : "") + (o == n - 1 ? last : row);
        return out + "]";
    };
    QTest::newRow("7 x 10") << rows(7, row) << true;
    QTest::newRow("6 rows") << rows(6, row) << false;
    QTest::newRow("8 rows") << rows(8, row) << false;
    QTest::newRow("short row") << rows(7, "[0,0,0,0,0,0,0,0,0]") << false;
    QTest::newRow("long row") << rows(7, "[0,0,0,0,0,0,0,0,0,0,0]") << false;
    QTest::newRow("padded empty row") << rows(7, "[]") << false;
    // The text "0" is no number, so the matrix is not complete although every place in it is
    // filled.
    QTest::newRow("text entry") << rows(7, "[0,0,0,0,0,0,0,0,0,\"0\"]") << false;
    QTest::newRow("row not an array") << rows(7, "{}") << false;
    QTest::newRow("no value") << QByteArray() << false;
    QTest::newRow("value an object") << QByteArray("{}") << false;
}

void TestFensilMixer::completeMatrix()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, complete);
    QJsonObject mixer = value.isEmpty() ? QJsonObject() : section(value);
    // The static check looks at any section it is given, while hasCompleteMatrix() answers for the
    // section the form was built over. The two must agree, and a form built with a null section
    // reports false.
    QCOMPARE(MatrixMixerForm::isCompleteMatrix(mixer), complete);
    MatrixMixerForm form(Rows, Columns, &mixer);
    QCOMPARE(form.hasCompleteMatrix(), complete);
    MatrixMixerForm unbound(Rows, Columns, nullptr);
    QVERIFY(!unbound.hasCompleteMatrix());
}

void TestFensilMixer::cellOnItsOwn()
{
    // Input 3, output 4: two different numbers, so that a swapped address would be noticed. A lone
    // cell starts at -100, whereas a form with no data sets its cells to 0.
    MatrixMixerCell cell(3, 4);
    QCOMPARE(cell.dial()->Val(), -100.0);
    QSignalSpy edits(&cell, &MatrixMixerCell::uiChanged);
    cell.onChanged({ { 3, 4 }, { 0, -12 } });
    QCOMPARE(cell.dial()->Val(), -12.0);
    // Each of these two messages is wrong in one part only: the first has the address swapped, the
    // second has kind 1. Both leave the dial at -12.
    cell.onChanged({ { 4, 3 }, { 0, -20 } });
    cell.onChanged({ { 3, 4 }, { 1, -20 } });
    QCOMPARE(cell.dial()->Val(), -12.0);
    QCOMPARE(edits.count(), 0);
    // Setting the dial's value acts like a turn by the user and is reported, while onChanged()
    // above moved the same dial silently.
    cell.dial()->setVal(-6.5);
    QCOMPARE(edits.count(), 1);
    QCOMPARE(edits.first().first().value<MixerMessage>(), MixerMessage({ 3, 4 }, { 0, -6.5 }));
    // The cell's own entry for a user edit both moves the dial and reports it, which makes the
    // second signal.
    cell.onUiChanged({ { 3, 4 }, { 0, 3 } });
    QCOMPARE(cell.dial()->Val(), 3.0);
    QCOMPARE(edits.count(), 2);
    cell.setFlags(MatrixMixerCell::UsbModeFlag);
    QCOMPARE(int(cell.flags()), 1);
}

// Covers the two opposite corners of the matrix and one crosspoint between them. Inputs 7 and 9 do
// not exist as outputs, so swapped coordinates could not pass.
void TestFensilMixer::dialEdit_data()
{
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("output");
    QTest::newRow("first") << 0 << 0;
    QTest::newRow("BT IN 2 to USB OUT 2") << 7 << 5;
    QTest::newRow("tone gen to BT OUT 1") << 9 << 6;
}

// A turned dial leaves as ((input, output), (0, the dial's double)), unmapped; with no complete
// matrix in the section it is dropped and the dial shows the stored gain again.
void TestFensilMixer::dialEdit()
{
    QFETCH(int, input);
    QFETCH(int, output);
    QJsonObject mixer = fullMatrix();
    MatrixMixerForm form(Rows, Columns, &mixer);
    QSignalSpy edits(&form, &MatrixMixerForm::uiMixChanged);
    form.mixerCell(input, output)->dial()->setVal(-7.5);
    QCOMPARE(edits.count(), 1);
    const MixerMessage m = edits.first().first().value<MixerMessage>();
    QCOMPARE(m, MixerMessage({ input, output }, { 0, -7.5 }));
    // The gain leaves as a double with its fraction intact; rounding to whole dB is left to the
    // receiver.
    QCOMPARE(int(m.second.second.userType()), int(QMetaType::Double));
    QCOMPARE(dial(form, input, output), -7.5);
    // The form leaves the section to its owner.
    QCOMPARE(mixer, fullMatrix());

    // Two rows, the second one empty, so the matrix is incomplete even though output 0 has all ten
    // gains.
    QJsonObject partial = section("[[1,2,3,4,5,6,7,8,9,10],[]]");
    MatrixMixerForm early(Rows, Columns, &partial);
    QSignalSpy dropped(&early, &MatrixMixerForm::uiMixChanged);
    early.mixerCell(input, output)->dial()->setVal(-7.5);
    QCOMPARE(dropped.count(), 0);
    // The dial is back at the stored gain as soon as setVal() returns. For output 0 that is input
    // + 1, so crosspoint (0, 0) shows 1; the other two cases have no stored entry and show 0.
    QCOMPARE(dial(early, input, output), output == 0 ? double(input + 1) : 0.0);
    QCOMPARE(partial, section("[[1,2,3,4,5,6,7,8,9,10],[]]"));
}

// Both buttons must do the same thing. The Default button is not visible in a shown form, but
// click() works on it all the same.
void TestFensilMixer::clearAndDefault_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Clear") << "reset_pushButton";
    QTest::newRow("Default") << "default_pushButton";
}

// Every crosspoint once, inputs outer, as the int -100; the dials follow the section one
// second later, so they show whatever the owner made of it.
void TestFensilMixer::clearAndDefault()
{
    QFETCH(QString, button);
    QJsonObject mixer = fullMatrix();
    MatrixMixerForm form(Rows, Columns, &mixer);
    // Indexed by input and then output, ten lists of seven, the other way round from the section's
    // "value".
    QCOMPARE(form.defaultMatrix(), QVector<QVector<int>>(10, QVector<int>(7, -100)));
    QSignalSpy edits(&form, &MatrixMixerForm::uiMixChanged);
    // Plays the part of the section's owner by writing each edit back. QJsonArray holds plain
    // values, so row and matrix are taken out as copies, changed and put back; without the last
    // two assignments the section would keep its old gains.
    connect(&form, &MatrixMixerForm::uiMixChanged, this, [&](MixerMessage m) {
        QJsonArray rows = mixer.value("value").toArray();
        QJsonArray row = rows.at(m.first.second).toArray();
        row[m.first.first] = qRound(m.second.second.toDouble());
        rows[m.first.second] = row;
        mixer["value"] = rows;
    });
    QElapsedTimer clock;
    clock.start();
    form.findChild<QPushButton *>(button)->click();
    // All 70 edits have gone out by the time click() returns; only the redrawing of the dials
    // comes later.
    QCOMPARE(edits.count(), 70);
    for (int n = 0; n < 70; ++n) {
        const MixerMessage m = edits.at(n).first().value<MixerMessage>();
        // Seven outputs for each input: edit 37 is input 37 / 7 = 5 and output 37 % 7 = 2.
        QCOMPARE(m, MixerMessage({ n / 7, n % 7 }, { 0, -100 }));
        // QVariant compares numbers by value across types, so -100 and -100.0 would be equal
        // above. The type needs a check of its own.
        QCOMPARE(int(m.second.second.userType()), int(QMetaType::Int));
    }
    const QString cleared = expectedDials([](int, int) { return -100; });
    QTRY_COMPARE_WITH_TIMEOUT(dials(form), cleared, 5000);
    // The clock starts before the click, so it cannot read less than the real delay. The limit
    // lies a little under one second because Qt's coarse timers may fire slightly early.
    QVERIFY(clock.elapsed() >= 900);

    // Before a complete matrix is in, nothing leaves and the dials keep the stored gains.
    QJsonObject none;
    MatrixMixerForm early(Rows, Columns, &none);
    QSignalSpy dropped(&early, &MatrixMixerForm::uiMixChanged);
    early.findChild<QPushButton *>(button)->click();
    QCOMPARE(dropped.count(), 0);
    QCOMPARE(dials(early), expectedDials([](int, int) { return 0; }));
}

void TestFensilMixer::usbMode_data()
{
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<int>("disabled");
    // Sixteen is 7 cells in the row of input 5 plus 10 in the column of output 5, less the one
    // crosspoint they share.
    QTest::newRow("0: row and column off") << QList<int> { 0 } << 16;
    QTest::newRow("0 then 1") << QList<int> { 0, 1 } << 0;
    // Type 2 changes nothing: cells that are off stay off, and in the next row cells that are on
    // stay on.
    QTest::newRow("0 then 2 keeps") << QList<int> { 0, 2 } << 16;
    QTest::newRow("2 alone") << QList<int> { 2 } << 0;
    QTest::newRow("0 twice") << QList<int> { 0, 0 } << 16;
}

// USB mode 0 takes the second USB channel out: the row "USB IN 2" and the column
// "USB|OUT 2", tone-generator row included, each cell under its red cover.
void TestFensilMixer::usbMode()
{
    QFETCH(QList<int>, types);
    QFETCH(int, disabled);
    QJsonObject mixer = fullMatrix();
    MatrixMixerForm form(Rows, Columns, &mixer);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (int t : types)
        form.onUsbMode(1, t);
    int off = 0;
    for (int i = 0; i < 10; ++i) {
        for (int o = 0; o < 7; ++o) {
            MatrixMixerCell *cell = form.mixerCell(i, o);
            // Index 5 means "USB IN 2" as an input and "USB|OUT 2" as an output.
            const bool expectOff = disabled > 0 && (i == 5 || o == 5);
            QCOMPARE(!cell->isEnabled(), expectOff);
            QCOMPARE(int(cell->flags()), expectOff ? 1 : 0);
            off += !cell->isEnabled();
        }
    }
    QCOMPARE(off, disabled);
    if (disabled) {
        QWidget *cell = form.mixerCell(9, 5);
        // The cover may appear only after some events have run, hence the polling, and it can be
        // visible only because the form was shown. Crosspoint (9, 5) lies in the generator's row;
        // (7, 6) is in neither the row nor the column that is off, so it has no cover.
        QTRY_VERIFY(cell->findChild<Overlay *>() && cell->findChild<Overlay *>()->isVisible());
        QVERIFY(!form.mixerCell(7, 6)->findChild<Overlay *>());
    }
}

void TestFensilMixer::toneGenAsBuilt()
{
    MatrixMixerForm form(Rows, Columns, nullptr);
    ToneGenHeaderCell *cell = toneGen(form);
    QCOMPARE(cell->objectName(), QString("ToneGenHeaderCell"));
    QCOMPARE(cell->maximumSize(), QSize(154, 76));
    auto *enable = cell->findChild<QCheckBox *>("tone_gen_en_checkBox");
    auto *freq = cell->findChild<QSpinBox *>("tone_gen_freq_spinBox");
    auto *level = cell->findChild<QSpinBox *>("tone_gen_level_spinBox");
    QCOMPARE(enable->text(), QString("Enable"));
    // These are the values before any state has arrived: off, frequency at its minimum of 10 and
    // level at its maximum of 0.
    QVERIFY(!enable->isChecked());
    QCOMPARE(freq->minimum(), 10);
    QCOMPARE(freq->maximum(), 20000);
    QCOMPARE(freq->value(), 10);
    QCOMPARE(freq->suffix(), QString(" Hz"));
    QCOMPARE(freq->prefix(), QString());
    QCOMPARE(level->minimum(), -100);
    QCOMPARE(level->maximum(), 0);
    QCOMPARE(level->value(), 0);
    QCOMPARE(level->suffix(), QString(" dB"));
    QCOMPARE(freq->singleStep(), 1);
    QCOMPARE(level->singleStep(), 1);
    QVERIFY(freq->styleSheet().contains("rgb(72, 72, 72)"));
    QCOMPARE(freq->styleSheet(), level->styleSheet());
    QStringList texts;
    for (const char *name : { "label", "label_2", "label_3" })
        texts << cell->findChild<QLabel *>(name)->text();
    QCOMPARE(texts, QStringList({ "Tone Generator:", "Frequency", "Level" }));
}

// The window's generator state reaches the controls without coming back; other ids do nothing.
void TestFensilMixer::toneGenFromTheDevice()
{
    MatrixMixerForm form(Rows, Columns, nullptr);
    ToneGenHeaderCell *cell = toneGen(form);
    QSignalSpy sent(&form, &MatrixMixerForm::uiTonGenChanged);
    QSignalSpy passed(&form, &MatrixMixerForm::DevToneGenChanged);
    // Id 100 is the enable box, 101 the frequency and 102 the level; 103 belongs to no control.
    // The later 50000 is above the frequency box's range and ends up as 20000.
    form.onToneGenChanged({ 100, true });
    form.onToneGenChanged({ 101, 1000 });
    form.onToneGenChanged({ 102, -20 });
    form.onToneGenChanged({ 103, 5 });
    form.onToneGenChanged({ 101, 50000 });
    // The form passes on every message, the unknown id included; it is the cell that decides which
    // ones it uses.
    QCOMPARE(passed.count(), 5);
    QVERIFY(cell->findChild<QCheckBox *>("tone_gen_en_checkBox")->isChecked());
    QCOMPARE(cell->findChild<QSpinBox *>("tone_gen_freq_spinBox")->value(), 20000);
    QCOMPARE(cell->findChild<QSpinBox *>("tone_gen_level_spinBox")->value(), -20);
    QTest::qWait(700);  // long enough for a wrongly started settle timer to fire
    QCOMPARE(sent.count(), 0);
}

// Enable goes at once; three quick frequency steps go as one change once the box is still.
void TestFensilMixer::toneGenFromTheUser()
{
    MatrixMixerForm form(Rows, Columns, nullptr);
    ToneGenHeaderCell *cell = toneGen(form);
    QSignalSpy sent(&form, &MatrixMixerForm::uiTonGenChanged);
    cell->findChild<QCheckBox *>("tone_gen_en_checkBox")->click();
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.first().first().value<ToneGenEdit>(), ToneGenEdit(100, true));

    auto *freq = cell->findChild<QSpinBox *>("tone_gen_freq_spinBox");
    // Three changes in a row, 1000, 1001 and 1002. Nothing is sent while they follow each other,
    // and then only the last value goes out.
    freq->setValue(1000);
    freq->stepUp();
    freq->stepUp();
    QCOMPARE(sent.count(), 1);
    QTRY_COMPARE(sent.count(), 2);
    QCOMPARE(sent.last().first().value<ToneGenEdit>(), ToneGenEdit(101, 1002));
    auto *level = cell->findChild<QSpinBox *>("tone_gen_level_spinBox");
    // The spin box limits -150 to -100 before anything is sent, so the message carries the limited
    // value.
    level->setValue(-150);
    QCOMPARE(level->value(), -100);
    QTRY_COMPARE(sent.count(), 3);
    QCOMPARE(sent.last().first().value<ToneGenEdit>(), ToneGenEdit(102, -100));
    // Waits on after the last message, so that a second, late copy of the frequency or level would
    // still be counted.
    QTest::qWait(700);
    QCOMPARE(sent.count(), 3);
    // The form's own entry does what a user change does.
    form.onUiToneGenChanged({ 101, 440 });
    // No waiting here: a change handed to the form itself goes out at once, without the settling
    // time of the spin boxes.
    QCOMPARE(sent.count(), 4);
}

// Escape emits close once and leaves the form up for its owner; the title-bar close hides it.
void TestFensilMixer::closing()
{
    QJsonObject mixer = fullMatrix();
    MatrixMixerForm form(Rows, Columns, &mixer);
    // In this class close is a signal that hides QDialog's slot of the same name. That is why the
    // window is closed below with a qualified QDialog::close(); form.close() would only emit the
    // signal.
    QSignalSpy closed(&form, &MatrixMixerForm::close);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::keyClick(&form, Qt::Key_Escape);
    QCOMPARE(closed.count(), 1);
    QVERIFY(form.isVisible());
    form.QDialog::close();
    // Closing the window announces itself through the same signal as Escape, so an owner needs
    // just one connection for both.
    QCOMPARE(closed.count(), 2);
    QVERIFY(!form.isVisible());
    // Levels reach the mixer and change nothing.
    form.onLevels(QByteArray(19, '\x10'));
    // The stored gain of this crosspoint is 0, from -(0 * 10 + 0), and the levels leave it there.
    QCOMPARE(dial(form, 0, 0), 0.0);
}

// The widgets need a QApplication, which this macro creates. The moc output is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestFensilMixer)
#include "tst_fensil_mixer.moc"
