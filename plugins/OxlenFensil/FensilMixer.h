#pragma once

#include "CornerHeaderCell.h"
#include "DialMixerCell.h"
#include "HorizontalHeaderCell.h"
#include "MatrixMixerForm.h"
#include "ToneGenHeaderCell.h"
#include "VerticalHeaderCell.h"

#include <QJsonObject>
#include <QStringList>

#include <cstdint>

namespace Fensil {

using DspForms::MixerMessage;

// One crosspoint: a gain dial from -100 dB. Flag bit 0: unavailable in the current USB mode.
class MatrixMixerCell : public DspForms::DialMixerCell
{
    Q_OBJECT
public:
    enum Flag : uint8_t { UsbModeFlag = 0x01 };

    MatrixMixerCell(int row, int col, QWidget *parent = nullptr);

    uint8_t flags() const { return disableFlags(); }
    void setFlags(uint8_t flags) { setDisableFlags(flags); }
};

// "Clear" (uiReset), and "Default" (uiDefault) kept hidden.
using CornerHeaderCell = DspForms::CornerHeaderCell;

// A column header: the label's part before "|" over the part after it.
class HorizontalHeaderCell : public DspForms::HorizontalHeaderCell
{
    Q_OBJECT
public:
    explicit HorizontalHeaderCell(QWidget *parent = nullptr);
    void setTopText(const QString &text) { setTitle(text); }
    void setBottomText(const QString &text) { setSubTitle(text); }
};

class VerticalHeaderCell : public DspForms::VerticalHeaderCell
{
    Q_OBJECT
public:
    explicit VerticalHeaderCell(QWidget *parent = nullptr);
    void setText(const QString &text) { setTitle(text); }
};

// The tone generator: enable (100) at once, frequency (101, 10 to 20000 Hz) and level (102,
// -100 to 0 dB) 500 ms after the box's last change.
class ToneGenHeaderCell : public DspForms::ToneGenHeaderCell
{
    Q_OBJECT
public:
    explicit ToneGenHeaderCell(QWidget *parent = nullptr);
};

// The matrix mixer: ten inputs (rows, the last the tone generator's) by seven outputs
// (columns) of gain dials over the window's mixer section, whose "value" holds one array of
// ten gains per output (value[output][input]). The form only reads it: a refresh shows it and
// sends nothing; a dial edit leaves as uiMixChanged ((input, output), (0, gain)).
//
// Edits are reported only while the section holds a complete 7 x 10 matrix of numbers
// (hasCompleteMatrix); before that an edit is dropped and the dial shows the stored value
// again, so a partial matrix is never written or sent.
class MatrixMixerForm : public DspForms::MatrixMixerForm
{
    Q_OBJECT
public:
    static constexpr int Inputs = 10;
    static constexpr int Outputs = 7;
    static constexpr int HeaderHeight = 50;
    static constexpr int HeaderWidth = 153;
    static constexpr int CellSize = 64;

    MatrixMixerForm(QStringList rows, QStringList columns, QJsonObject *mixer, QWidget *parent = nullptr);

    // "value" is exactly 7 arrays of exactly 10 numbers each.
    static bool isCompleteMatrix(const QJsonObject &mixer);
    bool hasCompleteMatrix() const;
    // The stored gain of one crosspoint as the dials show it: a whole number, 0 when absent.
    static int storedGain(const QJsonObject &mixer, int input, int output);

    MatrixMixerCell *mixerCell(int input, int output) const;

public slots:
    // type 0: the row "USB IN 2" and the column "USB|OUT 2" unavailable; type 1: available
    // again; any type then re-applies every cell's flags.
    void onUsbMode(int ch, int type) override;
    void onDataChanged() override;
    void onUiChanged(DspForms::MixerMessage message) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QJsonObject *m_mixer;
};

} // namespace Fensil
