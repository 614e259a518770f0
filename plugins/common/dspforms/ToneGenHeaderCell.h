#pragma once

#include <QColor>
#include <QPair>
#include <QTimer>
#include <QVariant>
#include <QWidget>

class QCheckBox;
class QSpinBox;

namespace DspForms {

namespace Ui {
class ToneGenHeaderCell;
}

// The header of a mixer's tone-generator row with the generator's controls: (100, enable as
// bool) at once, (101, frequency in Hz) and (102, level in dB) once the box has been still for
// 500 ms.
class ToneGenHeaderCell : public QWidget
{
    Q_OBJECT
public:
    enum Parameter { Enable = 100, Frequency = 101, Level = 102 };
    static constexpr int SettleMs = 500;

    explicit ToneGenHeaderCell(QWidget *parent = nullptr);
    ~ToneGenHeaderCell() override;

    void setColor(const QColor &color);
    // Sends a frequency or level still waiting for its timer now.
    void flush();

    // The generator's controls, for a mixer that sets their ranges and look.
    QCheckBox *enableBox() const;
    QSpinBox *frequencyBox() const;
    QSpinBox *levelBox() const;

signals:
    void uiChanged(QPair<int, QVariant> value);

public slots:
    void onChanged(QPair<int, QVariant> value);
    void onUiChanged(QPair<int, QVariant> value);
    void on_tone_gen_en_checkBox_clicked(bool checked);
    void on_tone_gen_freq_spinBox_valueChanged(int value);
    void on_tone_gen_level_spinBox_valueChanged(int value);
    void onFreqTimeout();
    void onLevelTimeout();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::ToneGenHeaderCell *ui;
    QTimer freqTimer;
    QTimer levelTimer;
};

} // namespace DspForms
