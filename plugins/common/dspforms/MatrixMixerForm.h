#pragma once

#include "MatrixMixerCell.h"

#include <QDialog>
#include <QModelIndex>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

class OverlayFactoryFilter;
class QTableWidget;

namespace DspForms {

namespace Ui {
class MatrixMixerForm;
}

class CornerHeaderCell;
class ToneGenHeaderCell;

// The flex DSP mixer: 15 inputs (rows) by 14 outputs (columns) of crosspoint cells under a
// header row and beside a header column, the last row the tone generator's. The mixer block
// (812 float gains, then 812 mute bytes, element output x 29 + input) is the window's; the
// form only reads it and reports every edit with the device's input and output.
// Another mixer builds its own grid on the protected constructor and the place* helpers and
// reads its own data in onDataChanged; the walks (Clear, Default, flags) are shared.
class MatrixMixerForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int DeviceInputs = 29;
    static constexpr int DeviceOutputs = 28;
    static constexpr int Crosspoints = DeviceInputs * DeviceOutputs;
    // Device input of each row and device output of each column.
    static const QVector<int> inputIndexes;
    static const QVector<int> outputIndexes;

    MatrixMixerForm(const QStringList &inputs, const QStringList &outputs, const char *mixerBlock,
        QWidget *parent = nullptr);
    ~MatrixMixerForm() override;

    void setTitle(const QString &title);
    // The block the cells show; null shows nothing more (the window's block is going away).
    void setMixerBlock(const char *mixerBlock) { m_mixerBlock = mixerBlock; }
    void updateCellStates();

    // The cell at an input and output position (table row and column less one), or null.
    MatrixMixerCell *cell(int input, int output) const;
    MixerCrosspoint *crosspoint(int input, int output) const;
    ToneGenHeaderCell *toneGenCell() const { return m_toneGen; }
    const QVector<QVector<int>> &defaultMatrix() const { return m_defaultMatrix; }

signals:
    void close();
    void uiChanged(QPair<int, QPair<int, QVariant>> value);
    void DevChanged(DspForms::MixerMessage message);
    void MixChanged(DspForms::MixerMessage message);
    void uiMixChanged(DspForms::MixerMessage message);
    void uiTonGenChanged(QPair<int, QVariant> value);
    void DevToneGenChanged(QPair<int, QVariant> value);

public slots:
    virtual void onUsbMode(int ch, int type);
    void onFlexIO(int ch, int type);
    void onPoePlus(bool on);
    virtual void onDataChanged();
    void onChanged(DspForms::MixerMessage message);
    virtual void onUiChanged(DspForms::MixerMessage message);
    void onToneGenChanged(QPair<int, QVariant> value);
    void onUiToneGenChanged(QPair<int, QVariant> value);
    void onCellEntered(QModelIndex index);
    void onUiReset();
    void onUiDefault();
    void onLevels(QByteArray levels);
    void reject() override;

protected:
    // The generated form with its table of (inputs + 1) x (outputs + 1) cells, still empty, and
    // a default table of -100 everywhere; no data is read.
    MatrixMixerForm(const QStringList &inputs, const QStringList &outputs, QWidget *parent);

    void closeEvent(QCloseEvent *event) override;

    QTableWidget *table() const;
    int inputCount() const { return m_inputs.size(); }
    int outputCount() const { return m_outputs.size(); }
    // The device input of each row and output of each column that edits are reported with.
    void setIndexMaps(const QVector<int> &inputs, const QVector<int> &outputs);
    // Widgets into table cells, each under its own red cover shown while it is disabled. The
    // corner sits at (0, 0) and sets the header row's height and column's width.
    void place(QWidget *widget, int tableRow, int tableColumn);
    void placeCorner(CornerHeaderCell *corner, int headerHeight, int headerWidth);
    void placeToneGen(ToneGenHeaderCell *toneGen, const QColor &color, int tableRow);
    // A crosspoint at (input + 1, output + 1), joined to the form and showing -100 dB.
    void placeCrosspoint(MixerCrosspoint *cell);

    void setRowFlag(int input, quint8 flag, bool on);
    void setColumnFlag(int output, quint8 flag, bool on);

private:
    void applyToAll(const std::function<int(int input, int output)> &value);
    void watch(QWidget *widget);

    Ui::MatrixMixerForm *ui;
    QStringList m_inputs;
    QStringList m_outputs;
    QVector<QVector<int>> m_defaultMatrix;
    QVector<int> m_inputMap = inputIndexes;
    QVector<int> m_outputMap = outputIndexes;
    const char *m_mixerBlock = nullptr;
    QList<OverlayFactoryFilter *> m_overlayFilters;
    QVector<QVector<MixerCrosspoint *>> m_cells;
    ToneGenHeaderCell *m_toneGen = nullptr;
};

} // namespace DspForms
