#pragma once

#include <QPair>
#include <QVariant>
#include <QWidget>

namespace DspForms {

// ((input, output), (parameter, value)); parameter 0 is the crosspoint gain in dB.
using MixerMessage = QPair<QPair<int, int>, QPair<int, QVariant>>;

// One crosspoint of a matrix mixer, whatever control shows it: its input (row) and output
// (column), the reasons it is unavailable (one bit each, the form's), and the edit signal.
// A device value comes in through onChanged and never goes back out.
class MixerCrosspoint : public QWidget
{
    Q_OBJECT
public:
    MixerCrosspoint(int row, int column, QWidget *parent = nullptr);

    int row() const { return m_row; }
    int column() const { return m_column; }
    void setDisableFlags(quint8 flags) { m_disableFlags = flags; }
    quint8 disableFlags() const { return m_disableFlags; }

signals:
    void uiChanged(DspForms::MixerMessage message);

public slots:
    // Shows a gain meant for this crosspoint (its own input and output, parameter 0).
    virtual void onChanged(DspForms::MixerMessage message) = 0;
    void onUiChanged(DspForms::MixerMessage message);

protected:
    bool isOwn(const MixerMessage &message) const;

private:
    const int m_row;
    const int m_column;
    quint8 m_disableFlags = 0;
};

} // namespace DspForms
