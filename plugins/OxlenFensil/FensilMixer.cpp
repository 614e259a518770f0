/*
 * Lays out the matrix mixer as a table of gain dials with coloured headers and keeps the dials in
 * step with the window's stored mixer section. The constructor places a cell in each table
 * position and then loads the gains through onDataChanged(). Edits come back through
 * onUiChanged(), which passes them to the base class only while the stored matrix is complete.
 * Table positions count the header row and column, while cells, gains and flags use zero-based
 * inputs and outputs.
 */
#include "FensilMixer.h"

#include <QJsonArray>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>

#include <numeric>

namespace Fensil {

namespace {

// The second USB channel: input "USB IN 2" and output "USB|OUT 2".
constexpr int UsbSecondInput = 5;
// Zero-based, so this output stands in table column 6, and the input above in table row 6.
constexpr int UsbSecondOutput = 5;

const QColor UsbColor(115, 202, 235);
const QColor BtColor(99, 233, 132);
const QColor VoiceCueColor(233, 99, 99);
const QColor ToneGenColor(241, 145, 133);

const char ToneGenBoxStyle[] = "QSpinBox { color: white; background-color: rgb(72, 72, 72); }\n"
                               "QSpinBox:disabled { color: rgb(188, 188, 188); background-color: transparent; }\n"
                               "QSpinBox::item:hover { color: white; background-color: qlineargradient(spread:pad, "
                               "x1:0.500318, y1:0.278, x2:0.506, y2:0, stop:0 rgba(97, 97, 97, 255), "
                               "stop:1 rgba(209, 209, 209, 255)); }\n"
                               "QSpinBox::item:selected { background-color: qlineargradient(spread:pad, "
                               "x1:0, y1:0, x2:0, y2:1, stop:0 #ff7707, stop:1 #d7801a); }";

// identity(3) gives 0, 1, 2; zero gives an empty vector.
QVector<int> identity(int n)
{
    QVector<int> v(n);
    std::iota(v.begin(), v.end(), 0);
    return v;
}

// Header colours by table row (inputs) and table column (outputs); invalid = none.
QColor rowColor(int tableRow)
{
    // Table row 0 holds the column headers, so row 5 is input 4. The tone generator's row gets its
    // colour where it is placed and is not listed here.
    switch (tableRow) {
    case 5:
    case 6:
        return UsbColor;
    case 7:
    case 8:
        return BtColor;
    case 9:
        return VoiceCueColor;
    default:
        return QColor();
    }
}

QColor columnColor(int tableColumn)
{
    // Shifted by one like the rows: columns 5 and 6 are outputs 4 and 5, column 7 is output 6.
    if (tableColumn == 5 || tableColumn == 6)
        return UsbColor;
    if (tableColumn == 7)
        return BtColor;
    return QColor();
}

} // namespace

MatrixMixerCell::MatrixMixerCell(int row, int col, QWidget *parent)
    : DspForms::DialMixerCell(row, col, parent)
{ }

HorizontalHeaderCell::HorizontalHeaderCell(QWidget *parent)
    : DspForms::HorizontalHeaderCell(parent)
{
    setMinimumWidth(MatrixMixerForm::CellSize);
    setMaximumWidth(MatrixMixerForm::CellSize);
    resize(MatrixMixerForm::CellSize, MatrixMixerForm::HeaderHeight);
}

VerticalHeaderCell::VerticalHeaderCell(QWidget *parent)
    : DspForms::VerticalHeaderCell(parent)
{ }

ToneGenHeaderCell::ToneGenHeaderCell(QWidget *parent)
    : DspForms::ToneGenHeaderCell(parent)
{
    QSpinBox *freq = frequencyBox();
    QSpinBox *level = levelBox();
    for (QSpinBox *box : { freq, level }) {
        // Keeps the set-up from being reported as a user's edit; it ends with each pass of the
        // loop, hence the two further blockers below.
        const QSignalBlocker block(box);
        box->setSingleStep(1);
        box->setStyleSheet(QLatin1String(ToneGenBoxStyle));
    }
    const QSignalBlocker blockFreq(freq);
    const QSignalBlocker blockLevel(level);
    freq->setPrefix(QString());
    // The range comes before the value, since a spin box clamps a value to the range it has at
    // that moment.
    freq->setRange(10, 20000);
    freq->setValue(10);
    level->setRange(-100, 0);
    level->setValue(0);
}

// MatrixMixerForm

MatrixMixerForm::MatrixMixerForm(QStringList rows, QStringList columns, QJsonObject *mixer, QWidget *parent)
    : DspForms::MatrixMixerForm(rows, columns, parent)
    , m_mixer(mixer)
{
    // Inputs and outputs appear in their stored order, so both maps lead each index to itself.
    setIndexMaps(identity(rows.size()), identity(columns.size()));
    QTableWidget *t = table();
    t->setSelectionMode(QAbstractItemView::NoSelection);
    const int rowCount = rows.size();
    // Both loops run to the size inclusive, because the headers take position 0: ten inputs need
    // table rows 0 to 10.
    for (int r = 0; r <= rowCount; ++r) {
        for (int c = 0; c <= columns.size(); ++c) {
            if (r == 0 && c == 0) {
                placeCorner(new CornerHeaderCell(this), HeaderHeight, HeaderWidth);
            } else if (r == 0) {
                auto *header = new HorizontalHeaderCell(this);
                if (columnColor(c).isValid())
                    header->setColor(columnColor(c));
                // "USB|OUT 2" gives "USB" above "OUT 2"; a label without the bar goes wholly on
                // top and leaves the lower line empty.
                const QStringList parts = columns.at(c - 1).split(QLatin1Char('|'));
                header->setTopText(parts.value(0));
                header->setBottomText(parts.size() > 1 ? parts.at(1) : QString());
                place(header, r, c);
            } else if (c == 0 && r == rowCount) {
                // The last input shows the generator's controls in place of a text header, so its
                // label in rows is not displayed. This test must precede the plain row header's.
                placeToneGen(new ToneGenHeaderCell(this), ToneGenColor, r);
            } else if (c == 0) {
                auto *header = new VerticalHeaderCell(this);
                header->setText(rows.at(r - 1));
                if (rowColor(r).isValid())
                    header->setColor(rowColor(r));
                place(header, r, c);
            } else {
                t->setRowHeight(r, CellSize);
                t->setColumnWidth(c, CellSize);
                // The cell gets the zero-based pair: table position (6, 6) becomes input 5, output
                // 5.
                placeCrosspoint(new MatrixMixerCell(r - 1, c - 1, this));
            }
        }
    }
    resize(HeaderWidth + CellSize * columns.size(), HeaderHeight + CellSize * rowCount);
    t->setMouseTracking(true);
    // A table's mouse events arrive at its viewport, so the filter goes there and not on the
    // table.
    t->viewport()->installEventFilter(this);
    // Comes last because the gains need the crosspoints to be in place.
    onDataChanged();
}

bool MatrixMixerForm::isCompleteMatrix(const QJsonObject &mixer)
{
    // Every level is checked for its type as well as its size, as toArray() turns a non-array into
    // an empty array without complaint. Seven arrays of nine numbers fail, and so does a single
    // null among the gains.
    const QJsonValue value = mixer.value(QLatin1String("value"));
    if (!value.isArray() || value.toArray().size() != Outputs)
        return false;
    for (const QJsonValue &row : value.toArray()) {
        if (!row.isArray() || row.toArray().size() != Inputs)
            return false;
        for (const QJsonValue &gain : row.toArray()) {
            if (!gain.isDouble())
                return false;
        }
    }
    return true;
}

bool MatrixMixerForm::hasCompleteMatrix() const
{
    return m_mixer && isCompleteMatrix(*m_mixer);
}

int MatrixMixerForm::storedGain(const QJsonObject &mixer, int input, int output)
{
    // No index check is needed: a missing key or an index past the end yields an undefined value,
    // which reads as an empty array and finally as 0. A gain with a fraction, such as -6.5, also
    // reads as 0.
    return mixer.value(QLatin1String("value")).toArray().at(output).toArray().at(input).toInt();
}

MatrixMixerCell *MatrixMixerForm::mixerCell(int input, int output) const
{
    return qobject_cast<MatrixMixerCell *>(crosspoint(input, output));
}

void MatrixMixerForm::onUsbMode(int, int type)
{
    // Type 0 sets the flag and type 1 clears it; other types leave the flags as they are. The
    // channel argument is ignored, as just the second channel depends on the mode.
    if (type == 0 || type == 1) {
        setRowFlag(UsbSecondInput, MatrixMixerCell::UsbModeFlag, type == 0);
        setColumnFlag(UsbSecondOutput, MatrixMixerCell::UsbModeFlag, type == 0);
    }
    updateCellStates();
}

void MatrixMixerForm::onDataChanged()
{
    // Stands in for an absent section, so that all dials show 0.
    const QJsonObject none;
    const QJsonObject &mixer = m_mixer ? *m_mixer : none;
    for (int o = 0; o < outputCount(); ++o) {
        for (int i = 0; i < inputCount(); ++i)
            emit DevChanged({ { i, o }, { 0, QVariant(storedGain(mixer, i, o)) } });
    }
}

void MatrixMixerForm::onUiChanged(MixerMessage message)
{
    if (hasCompleteMatrix()) {
        DspForms::MatrixMixerForm::onUiChanged(message);
        return;
    }
    const int i = message.first.first;
    const int o = message.first.second;
    // The dial has already moved, so it is set back directly on the cell, and the base class never
    // sees the edit.
    if (MatrixMixerCell *cell = mixerCell(i, o))
        cell->onChanged({ { i, o }, { 0, QVariant(m_mixer ? storedGain(*m_mixer, i, o) : 0) } });
}

bool MatrixMixerForm::eventFilter(QObject *watched, QEvent *event)
{
    return DspForms::MatrixMixerForm::eventFilter(watched, event);
}

} // namespace Fensil
