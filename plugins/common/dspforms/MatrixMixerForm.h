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

namespace DspForms {

namespace Ui {
class MatrixMixerForm;
}

class ToneGenHeaderCell;

// The flex DSP mixer: 15 inputs (rows) by 14 outputs (columns) of crosspoint cells under a
// header row and beside a header column, the last row the tone generator's. The mixer block
// (812 float gains, then 812 mute bytes, element output x 29 + input) is the window's; the
// form only reads it and reports every edit with the device's input and output.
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
    void onUsbMode(int ch, int type);
    void onFlexIO(int ch, int type);
    void onPoePlus(bool on);
    void onDataChanged();
    void onChanged(DspForms::MixerMessage message);
    void onUiChanged(DspForms::MixerMessage message);
    void onToneGenChanged(QPair<int, QVariant> value);
    void onUiToneGenChanged(QPair<int, QVariant> value);
    void onCellEntered(QModelIndex index);
    void onUiReset();
    void onUiDefault();
    void onLevels(QByteArray levels);
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setRowFlag(int input, quint8 flag, bool on);
    void setColumnFlag(int output, quint8 flag, bool on);
    void applyToAll(const std::function<int(int input, int output)> &value);
    void watch(QWidget *widget);

    Ui::MatrixMixerForm *ui;
    QStringList m_inputs;
    QStringList m_outputs;
    QVector<QVector<int>> m_defaultMatrix;
    const char *m_mixerBlock;
    QList<OverlayFactoryFilter *> m_overlayFilters;
    QVector<QVector<MatrixMixerCell *>> m_cells;
    ToneGenHeaderCell *m_toneGen = nullptr;
};

} // namespace DspForms
