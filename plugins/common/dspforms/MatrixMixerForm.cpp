/*
 * Builds the matrix mixer dialog as a table with headers in row 0 and column 0 and crosspoint
 * cells in the rest, and carries values between the cells and the device. Device state is read
 * from a raw memory block and sent to the cells through DevChanged; user edits go the other way
 * through onUiChanged, which turns table positions into mapped indexes. Disable flags on the cells
 * collect the reasons a crosspoint is unavailable, and updateCellStates turns them into the
 * enabled state.
 */
#include "MatrixMixerForm.h"
#include "ui_MatrixMixerForm.h"

#include "CornerHeaderCell.h"
#include "HorizontalHeaderCell.h"
#include "Overlay.h"
#include "ToneGenHeaderCell.h"
#include "VerticalHeaderCell.h"

#include <QCloseEvent>
#include <QTimer>
#include <QtEndian>

namespace DspForms {

namespace {

constexpr int HeaderRowHeight = 50;
constexpr int HeaderColumnWidth = 153;
constexpr int CellWidth = 60;
constexpr int CellHeight = 25;
constexpr int ToneGenRowHeight = 71;
constexpr int RedisplayAfterResetMs = 1000;
constexpr int Off = -100;

// Alpha 76 of 255 is about 30 percent, so the widget underneath stays visible.
const QColor OverlayColor(255, 0, 0, 76);
const QColor SpeakerColor(241, 211, 133);
const QColor NetworkColor(115, 202, 235);
const QColor UsbOutColor(241, 193, 133);
const QColor UsbInColor(168, 241, 133);
const QColor ToneGenColor(241, 145, 133);

// Table positions (input row, output column) routed at 0 dB by "Default".
const QVector<QPair<int, int>> DefaultRoutes = { { 0, 4 }, { 1, 5 }, { 2, 6 }, { 3, 7 }, { 4, 2 }, { 5, 3 },
    { 6, 0 }, { 7, 1 }, { 12, 10 } };

} // namespace

// Device index for each table position: input row 12 is device input 20, and output column 0 is
// device output 2. The order must match the name lists given to the constructor.
const QVector<int> MatrixMixerForm::inputIndexes = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 20, 21, 28 };
const QVector<int> MatrixMixerForm::outputIndexes = { 2, 3, 0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 20, 21 };

MatrixMixerForm::MatrixMixerForm(const QStringList &inputs, const QStringList &outputs, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::MatrixMixerForm)
    , m_inputs(inputs)
    , m_outputs(outputs)
{
    ui->setupUi(this);
    ui->block_label->hide();
    // One more row and column than there are names, for the headers: 15 inputs and 14 outputs give
    // a 16 by 15 table, with crosspoint (r, c) at table cell (r + 1, c + 1).
    ui->tableWidget->setRowCount(inputs.size() + 1);
    ui->tableWidget->setColumnCount(outputs.size() + 1);
    m_cells.fill(QVector<MixerCrosspoint *>(outputs.size(), nullptr), inputs.size());
    m_defaultMatrix.fill(QVector<int>(outputs.size(), Off), inputs.size());
}

MatrixMixerForm::MatrixMixerForm(const QStringList &inputs, const QStringList &outputs, const char *mixerBlock,
    QWidget *parent)
    : MatrixMixerForm(inputs, outputs, parent)
{
    // Just the pointer is kept, and onDataChanged reads through it again later, so the block must
    // outlive the form or at least its last refresh.
    m_mixerBlock = mixerBlock;
    QTableWidget *table = ui->tableWidget;
    const int rows = inputs.size();
    const int columns = outputs.size();

    for (int i = 0; i <= rows; ++i) {
        for (int c = 0; c <= columns; ++c) {
            if (i == 0 && c == 0) {
                placeCorner(new CornerHeaderCell, HeaderRowHeight, HeaderColumnWidth);
            } else if (i == 0) {
                auto *header = new HorizontalHeaderCell;
                // These are table columns, one above the output position: 3 and 4 are outputs 2
                // and 3, the pair that onPoePlus switches.
                if (c >= 3 && c <= 4)
                    header->setColor(SpeakerColor);
                else if (c >= 5 && c <= 12)
                    header->setColor(NetworkColor);
                else if (c >= 13)
                    header->setColor(UsbOutColor);
                // An output name may hold two lines, split at the bar; without a bar, value(1)
                // gives an empty second line.
                const QStringList lines = outputs.at(c - 1).split(QLatin1Char('|'));
                header->setTitle(lines.value(0));
                header->setSubTitle(lines.value(1));
                place(header, i, c);
            } else if (c == 0 && i < rows) {
                auto *header = new VerticalHeaderCell;
                header->setTitle(inputs.at(i - 1));
                if (i >= 5 && i <= 12)
                    header->setColor(NetworkColor);
                else if (i >= 13 && i <= 14)
                    header->setColor(UsbInColor);
                place(header, i, c);
            } else if (c == 0) {
                // The last input has the tone generator's controls as its header instead of a
                // name, so its row is taller.
                table->setRowHeight(i, ToneGenRowHeight);
                placeToneGen(new ToneGenHeaderCell, ToneGenColor, i);
            } else {
                table->setRowHeight(i, i == rows ? ToneGenRowHeight : CellHeight);
                table->setColumnWidth(c, CellWidth);
                placeCrosspoint(new MatrixMixerCell(i - 1, c - 1));
            }
        }
    }
    // The 96 makes up for the two taller rows: 50 + 71 - 25. With 15 inputs the height is 15 * 25
    // + 96 = 471, the same as 50 + 14 * 25 + 71.
    resize(columns * CellWidth + HeaderColumnWidth, rows * CellHeight + 96);

    // Replaces the matrix sized from the name lists with a fixed 15 by 14 one, so the positions in
    // DefaultRoutes exist whatever the lists' lengths; the loop below indexes without a range
    // check.
    m_defaultMatrix.fill(QVector<int>(14, Off), 15);
    for (const auto &route : DefaultRoutes)
        m_defaultMatrix[route.first][route.second] = 0;
    // Comes last because the values travel by signal and reach just the cells already connected.
    onDataChanged();
}

MatrixMixerForm::~MatrixMixerForm()
{
    // The filters go while the widgets they watch still exist; those are destroyed later, with the
    // dialog's children.
    qDeleteAll(m_overlayFilters);
    m_overlayFilters.clear();
    delete ui;
}

void MatrixMixerForm::watch(QWidget *widget)
{
    auto *filter = new OverlayFactoryFilter(OverlayColor, this);
    m_overlayFilters.append(filter);
    widget->installEventFilter(filter);
}

QTableWidget *MatrixMixerForm::table() const
{
    return ui->tableWidget;
}

void MatrixMixerForm::setIndexMaps(const QVector<int> &inputs, const QVector<int> &outputs)
{
    m_inputMap = inputs;
    m_outputMap = outputs;
}

void MatrixMixerForm::place(QWidget *widget, int tableRow, int tableColumn)
{
    watch(widget);
    // The table takes ownership of the widget.
    ui->tableWidget->setCellWidget(tableRow, tableColumn, widget);
}

void MatrixMixerForm::placeCorner(CornerHeaderCell *corner, int headerHeight, int headerWidth)
{
    connect(corner, &CornerHeaderCell::uiReset, this, &MatrixMixerForm::onUiReset);
    connect(corner, &CornerHeaderCell::uiDefault, this, &MatrixMixerForm::onUiDefault);
    ui->tableWidget->setRowHeight(0, headerHeight);
    ui->tableWidget->setColumnWidth(0, headerWidth);
    place(corner, 0, 0);
}

void MatrixMixerForm::placeToneGen(ToneGenHeaderCell *toneGen, const QColor &color, int tableRow)
{
    m_toneGen = toneGen;
    toneGen->setColor(color);
    connect(toneGen, &ToneGenHeaderCell::uiChanged, this, &MatrixMixerForm::onUiToneGenChanged);
    connect(this, &MatrixMixerForm::DevToneGenChanged, toneGen, &ToneGenHeaderCell::onChanged);
    place(toneGen, tableRow, 0);
}

void MatrixMixerForm::placeCrosspoint(MixerCrosspoint *cell)
{
    const int input = cell->row();
    const int output = cell->column();
    // The flags and the off value are set before the cell is shown. For a MatrixMixerCell,
    // onChanged blocks signals, so this first value is not sent out as an edit even though
    // uiChanged is already connected.
    cell->setDisableFlags(0);
    connect(cell, &MixerCrosspoint::uiChanged, this, &MatrixMixerForm::onUiChanged);
    connect(this, &MatrixMixerForm::DevChanged, cell, &MixerCrosspoint::onChanged);
    cell->onChanged({ { input, output }, { 0, QVariant(Off) } });
    if (input >= 0 && input < m_cells.size() && output >= 0 && output < m_cells.at(input).size())
        m_cells[input][output] = cell;
    place(cell, input + 1, output + 1);
}

void MatrixMixerForm::setTitle(const QString &title)
{
    ui->block_label->setText(title);
}

MatrixMixerCell *MatrixMixerForm::cell(int input, int output) const
{
    // Null when the position is outside the matrix or holds another kind of crosspoint.
    return qobject_cast<MatrixMixerCell *>(crosspoint(input, output));
}

MixerCrosspoint *MatrixMixerForm::crosspoint(int input, int output) const
{
    if (input < 0 || input >= m_cells.size() || output < 0 || output >= m_cells.at(input).size())
        return nullptr;
    return m_cells.at(input).at(output);
}

void MatrixMixerForm::setRowFlag(int input, quint8 flag, bool on)
{
    if (input < 0 || input >= m_cells.size())
        return;
    // Changes just the given bit, so a cell disabled for two reasons stays disabled until both are
    // cleared. The enabled state follows when updateCellStates runs.
    for (MixerCrosspoint *c : qAsConst(m_cells[input]))
        c->setDisableFlags(on ? (c->disableFlags() | flag) : (c->disableFlags() & ~flag));
}

void MatrixMixerForm::setColumnFlag(int output, quint8 flag, bool on)
{
    for (int input = 0; input < m_cells.size(); ++input) {
        if (MixerCrosspoint *c = crosspoint(input, output))
            c->setDisableFlags(on ? (c->disableFlags() | flag) : (c->disableFlags() & ~flag));
    }
}

void MatrixMixerForm::updateCellStates()
{
    for (const auto &row : qAsConst(m_cells)) {
        for (MixerCrosspoint *c : row)
            c->setEnabled(c->disableFlags() == 0);
    }
}

// Flex channel 2 or 3: its input row (table row ch + 1) and its output column (table column
// ch - 1, the flex outputs come first).
void MatrixMixerForm::onFlexIO(int ch, int type)
{
    if ((ch != 2 && ch != 3) || (type != 0 && type != 1))
        return;
    // The two directions need separate bits because the row and the column cross: for channel 2 as
    // an output, row 2 is set and then column 0 is cleared, and a shared bit would free cell (2,
    // 0) again.
    setRowFlag(ch, MatrixMixerCell::FlexOutputRow, type == 1);
    setColumnFlag(ch - 2, MatrixMixerCell::FlexInputColumn, type == 0);
    updateCellStates();
}

// The second USB channel: row USB Audio 2 and column USB Out 2.
void MatrixMixerForm::onUsbMode(int, int type)
{
    if (type != 0 && type != 1)
        return;
    // One bit is enough here, since row and column are set or cleared together.
    setRowFlag(13, MatrixMixerCell::UsbSecondChannel, type == 0);
    setColumnFlag(13, MatrixMixerCell::UsbSecondChannel, type == 0);
    updateCellStates();
}

void MatrixMixerForm::onPoePlus(bool on)
{
    setColumnFlag(2, MatrixMixerCell::NoPoePlus, !on);
    setColumnFlag(3, MatrixMixerCell::NoPoePlus, !on);
    updateCellStates();
}

void MatrixMixerForm::onDataChanged()
{
    if (!m_mixerBlock)
        return;
    const int rows = qMin(m_cells.size(), inputIndexes.size());
    const int columns = qMin(m_outputs.size(), outputIndexes.size());
    for (int col = 0; col < columns; ++col) {
        const int o = outputIndexes.at(col);
        for (int row = 0; row < rows; ++row) {
            // The block holds one little-endian float per crosspoint, grouped by output, followed
            // by one byte per crosspoint in the same order. A nonzero byte makes the crosspoint
            // show as off whatever its float says.
            const int element = o * DeviceInputs + inputIndexes.at(row);
            QVariant value;
            if (m_mixerBlock[Crosspoints * 4 + element] != 0)
                value = QVariant(double(Off));
            else
                value = QVariant(qFromLittleEndian<float>(m_mixerBlock + element * 4));
            // Each signal reaches every connected cell, which drops positions that are not its
            // own. It bypasses onUiChanged, so a refresh sends nothing to the device.
            emit DevChanged({ { row, col }, { 0, value } });
        }
    }
}

void MatrixMixerForm::onChanged(MixerMessage) { }

void MatrixMixerForm::onUiChanged(MixerMessage message)
{
    const int row = message.first.first;
    const int col = message.first.second;
    // Positions beyond either map are dropped, so setIndexMaps decides which edits can leave. With
    // inputIndexes and outputIndexes as the maps, position (12, 0) leaves as (20, 2).
    if (row < 0 || row >= m_inputMap.size() || col < 0 || col >= m_outputMap.size())
        return;
    emit uiMixChanged({ { m_inputMap.at(row), m_outputMap.at(col) }, message.second });
}

void MatrixMixerForm::onToneGenChanged(QPair<int, QVariant> value)
{
    emit DevToneGenChanged(value);
}

void MatrixMixerForm::onUiToneGenChanged(QPair<int, QVariant> value)
{
    emit uiTonGenChanged(value);
}

void MatrixMixerForm::onCellEntered(QModelIndex) { }

void MatrixMixerForm::applyToAll(const std::function<int(int, int)> &value)
{
    for (int i = 0; i < m_cells.size(); ++i) {
        // Sends the values as if the user had entered them but leaves the cells alone; they change
        // when the block is read again after the delay. Values go out as int here, while a spin
        // box edit carries a double.
        for (int j = 0; j < m_cells.at(i).size(); ++j)
            onUiChanged({ { i, j }, { 0, QVariant(value(i, j)) } });
    }
    // With the form as context, Qt drops the call if the form is destroyed first.
    QTimer::singleShot(RedisplayAfterResetMs, this, &MatrixMixerForm::onDataChanged);
}

void MatrixMixerForm::onUiReset()
{
    applyToAll([](int, int) { return Off; });
}

void MatrixMixerForm::onUiDefault()
{
    applyToAll([this](int i, int j) {
        // Positions outside the default matrix count as off.
        return i < m_defaultMatrix.size() && j < m_defaultMatrix.at(i).size() ? m_defaultMatrix.at(i).at(j) : Off;
    });
}

void MatrixMixerForm::onLevels(QByteArray) { }

// A frequency or level still settling is sent before the form goes.
void MatrixMixerForm::reject()
{
    if (m_toneGen)
        m_toneGen->flush();
    emit close();
}

void MatrixMixerForm::closeEvent(QCloseEvent *event)
{
    // The flush is repeated here because QDialog::closeEvent, which would call reject, is not run.
    if (m_toneGen)
        m_toneGen->flush();
    emit close();
    event->accept();
}

} // namespace DspForms
