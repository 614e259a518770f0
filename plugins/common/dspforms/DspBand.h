#pragma once

#include <QColor>
#include <QDialog>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

namespace DspForms {

namespace Ui {
class DspBand;
}

// Editor of one EQ band: frequency, gain and Q dials, a Bypass box and a name, and the band's
// magnitude response in dB at 1 Hz steps from 0 Hz. Parameters travel as (id, value): 0 Bypass
// (bool), 1 frequency (Hz), 2 gain (dB), 3 Q.
class DspBand : public QDialog
{
    Q_OBJECT
public:
    enum Type
    {
        HighPass = 0,
        LowPass = 1,
        Peaking = 2
    };

    explicit DspBand(QWidget *parent = nullptr);
    ~DspBand() override;

    // Set a dial with the band's own signals blocked; the curve follows at the next compute.
    void setFreq(double value);
    void setGain(double value);
    void setQ(double value);
    void setBypass(bool on);

    double freq() const;
    double gain() const;
    double q() const;
    double freqMax() const;
    double qStepSize() const;
    bool isBypassed() const;

    void setType(int type);
    int type() const { return m_type; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setName(const QString &name);
    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    void hideGain();
    void hideQ();

signals:
    void activate(bool on);
    void uiChanged(QPair<int, QVariant> change);

public slots:
    QVector<double> xData() const { return m_x; }
    QVector<double> yData() const { return m_y; }
    void onChanged(QPair<int, QVariant> change);
    void onUiChanged(QPair<int, QVariant> change);
    void onFreqChanged();
    void onGainChanged();
    void onQChanged();
    void on_checkBox_clicked(bool checked);
    void lpf_order1();
    void lpf_order2();
    void lpf_order3();
    void lpf_order4();
    void hpf_order1();
    void hpf_order2();
    void hpf_order3();
    void hpf_order4();
    void compute();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    // Escape belongs to the window around the band: a band never rejects itself away.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyStyle();
    void addGainAndLimit();

    Ui::DspBand *ui;
    QString m_savedStyleSheet;
    QColor m_color;
    bool m_active = false;
    int m_type = Peaking;
    QVector<double> m_x;
    QVector<double> m_y;
};

} // namespace DspForms
