/*
 * Keeps the settings, geometry and colours of a level meter and drives its bars. A dB value
 * becomes a linear amplitude, is offered to its bar and is followed by doCalc, which wakes the
 * calculators; when one reports a change, calcFinished() repaints and restarts the refresh timer.
 * The timer emits doCalc as well, so bars fall back when no values come in. resizeEvent() derives
 * the level heights and the gradient that the bars and the scale use. clean() ends the threads and
 * releases the parts.
 */
#include "VmMeter.h"

#include "VMMeterScale.h"
#include "VMMeterValue.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <cmath>

VMMeter::VMMeter(QWidget *parent)
    : QWidget(parent)
{
    // Set before scaleTextWidth() is called, since that measures with this font.
    QFont f = font();
    f.setPointSize(6);
    setFont(f);
    m_labelColor = QColor(Qt::black);
    // Stored before the bars exist, because each bar starts a thread that may read these levels.
    for (auto &level : m_iecLevel)
        level.store(0);
    m_pixmap = new QPixmap();

    m_colors[0] = QColor(240, 0, 20, 255);
    m_colors[1] = QColor(240, 160, 20, 255);
    m_colors[2] = QColor(220, 220, 20, 255);
    m_colors[3] = QColor(160, 220, 20, 255);
    m_colors[4] = QColor(40, 160, 40, 255);
    m_colors[5] = QColor(20, 40, 20, 255);
    m_colors[6] = QColor(80, 80, 80, 255);

    m_layout = new QHBoxLayout;
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setLayout(m_layout);
    setBackgroundRole(QPalette::NoRole);

    const int w = scaleTextWidth();
    for (int i = 0; i < 2; ++i) {
        m_bars[i] = new VMMeterValue(this);
        m_bars[i]->setMinimumWidth(8);
        m_layout->addWidget(m_bars[i]);
        if (i == 0) {
            m_scale = new VMMeterScale(this);
            m_scale->setMinimumWidth(w);
            m_scale->setMaximumWidth(w);
            m_layout->addWidget(m_scale);
        }
    }
    setMinimumSize(w + 8, 100);
    m_bars[1]->hide();
    m_scale->show();
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);

    m_refreshTimer = new QTimer(this);
    connect(m_refreshTimer, &QTimer::timeout, this, &VMMeter::refresh);
    m_refreshTimer->start(1000);
    m_running = true;
}

VMMeter::~VMMeter()
{
    clean();
}

int VMMeter::scaleTextWidth() const
{
    return fontMetrics().horizontalAdvance(QStringLiteral("  -70  "));
}

void VMMeter::setDbValuePort1(double value)
{
    m_dbValuePort1 = value;
    const float x = float(value) / 20.0f;
    // 20 dB is a factor of ten: -20 gives 0.1 and 0 gives 1.
    const float linear = float(std::pow(10.0, double(x)));
    if (m_bars[0])
        m_bars[0]->offerPeak(linear);
    emit doCalc();
}

void VMMeter::setDbValuePort2(double value)
{
    if (m_ports <= 1)
        return;
    m_dbValuePort2 = value;
    const float x = float(value) / 20.0f;
    const float linear = float(std::pow(10.0, double(x)));
    if (m_bars[1])
        m_bars[1]->offerPeak(linear);
    emit doCalc();
}

double VMMeter::dbValuePort1() const
{
    return m_dbValuePort1;
}

double VMMeter::dbValuePort2() const
{
    return m_ports < 2 ? -70.0 : m_dbValuePort2;
}

void VMMeter::setPorts(int n)
{
    if (n < 1 || n > 2)
        return;
    m_ports = n;
    const int w = scaleTextWidth();
    setMinimumSize(w + (n == 1 ? 8 : 16), 100);
    // Both bars exist until clean(), so changing the count only shows or hides the second one.
    if (m_bars[1])
        m_bars[1]->setVisible(n == 2);
}

int VMMeter::ports() const
{
    return m_ports;
}

void VMMeter::setLabelColor(const QColor &color)
{
    m_labelColor = color;
}

QColor VMMeter::labelColor() const
{
    return m_labelColor;
}

void VMMeter::setShowScale(bool show)
{
    m_showScale = show;
}

bool VMMeter::showScale() const
{
    return m_showScale;
}

void VMMeter::setDecayTime(int ms)
{
    // The timer keeps its old interval until the next calcFinished() reads this.
    m_decayTime = ms;
    if (m_bars[0])
        emit doCalc();
}

int VMMeter::decayTime() const
{
    return m_decayTime;
}

void VMMeter::setDisconnectDecayTime(int ms)
{
    m_disconnectDecayTime = ms;
}

int VMMeter::disconnectDecayTime() const
{
    return m_disconnectDecayTime;
}

void VMMeter::setInverted(bool inverted)
{
    m_inverted = inverted;
}

bool VMMeter::Inverted() const
{
    return m_inverted;
}

void VMMeter::setPeakFalloff(int steps)
{
    m_peakFalloff = steps;
}

int VMMeter::peakFalloff() const
{
    return m_peakFalloff;
}

void VMMeter::refresh()
{
    if (m_bars[0])
        emit doCalc();
}

void VMMeter::calcFinished()
{
    // Also repaints the bars and the scale, which are children and schedule no repaint of their
    // own.
    update();
    if (!m_refreshTimer)
        return;
    if (m_decayTime < 1)
        m_refreshTimer->stop();
    else
        m_refreshTimer->start(m_decayTime);
}

void VMMeter::disconnect() { }

void VMMeter::peakReset()
{
    for (int i = 0; i < m_ports && i < 2; ++i)
        if (m_bars[i])
            m_bars[i]->clearPeak();
}

void VMMeter::clean()
{
    m_running = false;
    if (m_refreshTimer) {
        QObject::disconnect(m_refreshTimer, &QTimer::timeout, this, &VMMeter::refresh);
        delete m_refreshTimer;
        m_refreshTimer = nullptr;
    }
    delete m_pixmap;
    m_pixmap = nullptr;
    // Deleting a bar waits for its thread, which reads the atomics of this object. Left to the
    // QWidget destructor, the bars would go only after those members were destroyed. The pointers
    // are nulled so that the destructor can run clean() again after an explicit call.
    for (auto &bar : m_bars) {
        delete bar;
        bar = nullptr;
    }
    delete m_scale;
    m_scale = nullptr;
    delete m_layout;
    m_layout = nullptr;
}

bool VMMeter::isRunning() const
{
    return m_running;
}

QColor &VMMeter::color(int i)
{
    // Out-of-range indexes fall on the nearest entry, so 9 returns colour 6. A changed gradient
    // colour shows only after updatePixmap() runs.
    return m_colors[qBound(0, i, 6)];
}

QPixmap &VMMeter::pixmap()
{
    // Callers reach the pixmap only while the meter runs; keep a valid object after clean().
    static QPixmap none;
    return m_pixmap ? *m_pixmap : none;
}

int VMMeter::iec_level(int i) const
{
    return (i >= 0 && i < 5) ? m_iecLevel[i].load() : 0;
}

int VMMeter::iec_scale(float dB, bool inverted) const
{
    // Each branch starts where the one below ends, so the curve has no jumps. -35 dB gives 5 *
    // 0.015 + 0.15 = 0.225, or 22 pixels at a scale height of 98; inverted, (1.02 - 0.225) * 98
    // gives 77.
    const double d = dB;
    double f;
    if (d < -70.0)
        f = 0.0;
    else if (d < -60.0)
        f = (d + 70.0) * 0.0025;
    else if (d < -50.0)
        f = (d + 60.0) * 0.005 + 0.025;
    else if (d < -40.0)
        f = (d + 50.0) * 0.0075 + 0.075;
    else if (d < -30.0)
        f = (d + 40.0) * 0.015 + 0.15;
    else if (d < -20.0)
        f = (d + 30.0) * 0.02 + 0.3;
    else
        f = (d + 20.0) * 0.025 + 0.5;
    const float ff = float(f);
    const float height = m_scaleHeight.load();
    if (inverted)
        return int((1.02f - ff) * height);
    return int(height * ff);
}

void VMMeter::updatePixmap()
{
    if (!m_pixmap)
        return;
    // Spans the full height; 0 dB lies 2% below the top, where the first stop sits.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0.02, m_colors[0]);
    gradient.setColorAt(0.03, m_colors[1]);
    gradient.setColorAt(0.4, m_colors[2]);
    gradient.setColorAt(0.6, m_colors[3]);
    gradient.setColorAt(0.8, m_colors[4]);
    *m_pixmap = QPixmap(width(), height());
    // A zero width or height gives a null pixmap, which cannot be painted on.
    if (m_pixmap->isNull())
        return;
    QPainter painter(m_pixmap);
    painter.fillRect(m_pixmap->rect(), gradient);
}

void VMMeter::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
}

void VMMeter::resizeEvent(QResizeEvent *event)
{
    // iec_scale() reads this, so it must be stored before the levels. The 2% left over is room
    // above 0 dB: at height 100, +1 dB is 1.025 * 98, or 100.
    m_scaleHeight = float(height()) * 0.98f;
    m_iecLevel[1] = iec_scale(0.0f, false);
    m_iecLevel[2] = iec_scale(-3.0f, false);
    m_iecLevel[3] = iec_scale(-6.0f, false);
    m_iecLevel[4] = iec_scale(-10.0f, false);
    updatePixmap();
    QWidget::resizeEvent(event);
}
