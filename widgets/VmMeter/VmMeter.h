/*
 * Declares the meter widget and the state it shares with its bars and scale. Values arrive through
 * the dB slots, doCalc sets the calculators going, and calcFinished() picks up the result on the
 * GUI thread. Bars and scale fetch colours, levels and the pixmap through the public accessors.
 */
#pragma once

#include "VmMeterGlobal.h"

#include <QColor>
#include <QWidget>

#include <atomic>

class QHBoxLayout;
class QPixmap;
class QTimer;
class VMMeterScale;
class VMMeterValue;

// Level meter: one or two bars on the IEC deflection law with a dB scale between them.
// Each bar's ballistics run on its own calculator thread; the fields the calculator reads
// from here are atomics.
class VMMETER_EXPORT VMMeter : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor labelColor READ labelColor WRITE setLabelColor)
    Q_PROPERTY(bool showScale READ showScale WRITE setShowScale)
    Q_PROPERTY(int ports READ ports WRITE setPorts)
    Q_PROPERTY(int decayTime READ decayTime WRITE setDecayTime)
    Q_PROPERTY(int disconnectDecayTime READ disconnectDecayTime WRITE setDisconnectDecayTime)
    Q_PROPERTY(double dbValuePort1 READ dbValuePort1 WRITE setDbValuePort1)
    Q_PROPERTY(double dbValuePort2 READ dbValuePort2 WRITE setDbValuePort2)
    Q_PROPERTY(bool inverted READ Inverted WRITE setInverted)

public:
    explicit VMMeter(QWidget *parent = nullptr);
    ~VMMeter() override;

    double dbValuePort1() const;
    double dbValuePort2() const;

    void setPorts(int n);
    int ports() const;

    void setLabelColor(const QColor &color);
    QColor labelColor() const;

    void setShowScale(bool show);
    bool showScale() const;

    void setDecayTime(int ms);
    int decayTime() const;

    void setDisconnectDecayTime(int ms);
    int disconnectDecayTime() const;

    void setInverted(bool inverted);
    bool Inverted() const;

    void setPeakFalloff(int steps);
    int peakFalloff() const;

    void peakReset();
    void clean();
    bool isRunning() const;

    QColor &color(int i);
    QPixmap &pixmap();
    int iec_level(int i) const;
    int iec_scale(float dB, bool inverted) const;
    void updatePixmap();

signals:
    void doCalc();

public slots:
    void setDbValuePort1(double value);
    void setDbValuePort2(double value);
    void refresh();
    void calcFinished();
    // Hides QObject::disconnect in this class, so calls to Qt's function need the QObject::
    // prefix, as in clean().
    void disconnect();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int scaleTextWidth() const;

    std::atomic<bool> m_running{false};
    QColor m_labelColor;
    bool m_showScale = true;
    double m_dbValuePort1 = -70.0;
    double m_dbValuePort2 = -70.0;
    // In milliseconds: the refresh interval set after a calculation that changed something. Values
    // below 1 stop the timer.
    int m_decayTime = 1000;
    int m_disconnectDecayTime = 100;
    QTimer *m_refreshTimer = nullptr;
    QHBoxLayout *m_layout = nullptr;
    int m_ports = 1;
    VMMeterValue *m_bars[2] = {nullptr, nullptr};
    VMMeterScale *m_scale = nullptr;
    // Widget height times 0.98, the pixel level of 0 dB; 0 until the first resize event.
    std::atomic<float> m_scaleHeight{0.0f};
    // Pixel levels for 0, -3, -6 and -10 dB at indexes 1 to 4; index 0 stays 0.
    std::atomic<int> m_iecLevel[5];
    // Entries 0 to 4 serve the gradient from top to bottom and the peak mark, 5 is the bar
    // background and 6 the 0 dB line.
    QColor m_colors[7];
    QPixmap *m_pixmap = nullptr;
    // Counted in calculation steps, not in time: the peak mark is held this long before it starts
    // to fall.
    std::atomic<int> m_peakFalloff{16};
    std::atomic<bool> m_inverted{false};
};
