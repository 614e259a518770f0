/*
 * Lets the user edit the frequency, gain and Q of one peaking filter and computes its response
 * curve in dB. A dial or field change goes through a slot to the matching setter, which stores the
 * value through a DialParam, asks for a repaint and runs compute(). That fills m_yData with one
 * value per hertz and emits parametersChanged(). Repaint requests reach the parent through a flag
 * that paintEvent() clears. setupUI() must run before the setters are used, because they work on
 * its controls.
 */
#include "VmDspPeq.h"

#include "VmDspEditorParts.h"

#include <QDial>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>

using namespace VmDspEditorParts;

namespace {
// Stands for 2 pi in the response formula.
constexpr double kTwoPi = 6.2832;
} // namespace

VmDspPeqGroupBox::VmDspPeqGroupBox(QWidget *parent) : QGroupBox(parent) {}

void VmDspPeqGroupBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        // Reported first; ignoring the event afterwards makes Qt offer the release to the parent
        // widget as well.
        emit rightMouseBtnRelease();
        event->ignore();
    }
}

VmDspPeq::VmDspPeq(QWidget *parent)
    : QWidget(parent), m_parent(parent), m_name(QStringLiteral("PEQ 1")), m_graphColor(Qt::blue)
{
    // The connections come after this, so the values set while building the controls do not reach
    // the slots below.
    setupUI(this);

    resizeData(m_maxFreq);
    compute();

    connect(m_groupBox, &VmDspPeqGroupBox::rightMouseBtnRelease, this, &VmDspPeq::peqBoxClicked);
    connect(m_freqDial, &QDial::valueChanged, this, &VmDspPeq::dialFreqChanged);
    connect(m_gainDial, &QDial::valueChanged, this, &VmDspPeq::dialGainChanged);
    connect(m_qDial, &QDial::valueChanged, this, &VmDspPeq::dialQChanged);
    connect(m_freqSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &VmDspPeq::spinFreqChanged);
    connect(m_gainSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &VmDspPeq::spinGainChanged);
    connect(m_qSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &VmDspPeq::spinQChanged);

    setGraphColor(m_graphColor);
}

VmDspPeq::~VmDspPeq() = default;

void VmDspPeq::setupUI(QWidget *)
{
    setMinimumSize(100, 275);

    m_outerLayout = new QHBoxLayout(this);
    m_groupBox = new VmDspPeqGroupBox(this);
    m_groupBox->setTitle(m_name);
    m_groupBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_outerLayout->addWidget(m_groupBox);

    auto *boxLayout = new QVBoxLayout(m_groupBox);
    boxLayout->addItem(new QSpacerItem(20, 22, QSizePolicy::Minimum, QSizePolicy::Minimum));
    addDialBlock(boxLayout, m_groupBox, QStringLiteral("Freq:"), 32, m_freqDial, m_freqSpin);
    addDialBlock(boxLayout, m_groupBox, QStringLiteral("Gain:"), 32, m_gainDial, m_gainSpin);
    addDialBlock(boxLayout, m_groupBox, QStringLiteral("Q:"), 32, m_qDial, m_qSpin);

    configureField(m_freqSpin, 0, 1.0, QStringLiteral(" Hz"));
    setMinFreq(m_minFreq);
    setMaxFreq(m_maxFreq);
    setFreq(m_freq);

    configureField(m_gainSpin, 1, 0.1, QStringLiteral(" dB"));
    setMinGain(m_minGain);
    setMaxGain(m_maxGain);
    setGain(m_gain);

    configureField(m_qSpin, 1, 0.1, QString());
    setMinQ(m_minQ);
    setMaxQ(m_maxQ);
    setQ(m_q);
}

QSize VmDspPeq::sizeHint()
{
    return QSize(100, 275);
}

QSize VmDspPeq::minimumSizeHint()
{
    return QSize(100, 275);
}

void VmDspPeq::requestRepaint()
{
    m_parentRepaintPending = true;
    update();
}

void VmDspPeq::paintEvent(QPaintEvent *)
{
    // Only pass a change on: an unconditional request would make the parent repaint us again.
    if (m_parent && m_parentRepaintPending) {
        m_parentRepaintPending = false;
        m_parent->update();
    }
}

void VmDspPeq::resizeData(double maxFreq)
{
    // One sample per hertz: a maximum of 20000.7 gives 20000 samples, for 0 to 19999 Hz. A maximum
    // below 1, or NaN, gives empty arrays.
    const int n = maxFreq >= 1.0 ? static_cast<int>(std::trunc(maxFreq)) : 0;
    m_xData.resize(n);
    m_yData.resize(n);
}

DialParam<double, QDoubleSpinBox> VmDspPeq::freqParam()
{
    // The field rounds to whole hertz; the dial follows what the field shows.
    return {m_freq, m_defFreq, m_minFreq, m_maxFreq, m_freqDial, m_freqSpin, logDial, true};
}

DialParam<double, QDoubleSpinBox> VmDspPeq::gainParam()
{
    return {m_gain, m_defGain, m_minGain, m_maxGain, m_gainDial, m_gainSpin, tenths, false};
}

DialParam<double, QDoubleSpinBox> VmDspPeq::qParam()
{
    return {m_q, m_defQ, m_minQ, m_maxQ, m_qDial, m_qSpin, tenths, false};
}

void VmDspPeq::setFreq(double f, bool noCompute)
{
    freqParam().set(f);
    requestRepaint();
    if (!noCompute)
        compute();
}

void VmDspPeq::setGain(double g, bool noCompute)
{
    gainParam().set(g);
    requestRepaint();
    if (!noCompute)
        compute();
}

void VmDspPeq::setQ(double q)
{
    qParam().set(q);
    requestRepaint();
    compute();
}

void VmDspPeq::setParameters(double f, double g)
{
    // This call skips compute() because setGain() runs it after both values are stored.
    setFreq(f, true);
    setGain(g);
}

void VmDspPeq::setDefFreq(double f)
{
    freqParam().setDefault(f);
}

void VmDspPeq::setDefGain(double g)
{
    gainParam().setDefault(g);
}

void VmDspPeq::setDefQ(double q)
{
    qParam().setDefault(q);
}

void VmDspPeq::setMinFreq(double m)
{
    freqParam().setMinimum(m < 1.0 ? 1.0 : m, [this](double f) { setFreq(f); });
}

void VmDspPeq::setMaxFreq(double m)
{
    // The arrays take their new length first, so that a setFreq() made through the callback
    // computes over the new range.
    resizeData(m);
    freqParam().setMaximum(m, [this](double f) { setFreq(f); });
}

void VmDspPeq::setMinGain(double m)
{
    gainParam().setMinimum(m, [this](double g) { setGain(g); });
}

void VmDspPeq::setMaxGain(double m)
{
    gainParam().setMaximum(m, [this](double g) { setGain(g); });
}

void VmDspPeq::setMinQ(double m)
{
    qParam().setMinimum(m, [this](double q) { setQ(q); });
}

void VmDspPeq::setMaxQ(double m)
{
    qParam().setMaximum(m, [this](double q) { setQ(q); });
}

void VmDspPeq::setName(const QString &name)
{
    m_name = name;
    m_groupBox->setTitle(m_name);
    requestRepaint();
}

void VmDspPeq::setGraphColor(const QColor &color)
{
    m_graphColor = color;
    m_groupBox->setStyleSheet(colourStyle(m_graphColor));
}

void VmDspPeq::setGroupBoxStyle(const QString &style)
{
    // An empty style brings back the one built from the graph colour. A custom style replaces that
    // one, and a later setGraphColor() call replaces the custom style in turn.
    if (style.isEmpty()) {
        m_groupBox->setStyleSheet(colourStyle(m_graphColor));
        return;
    }
    m_groupBox->setStyleSheet(style);
    m_groupBox->repaint();
}

void VmDspPeq::setSelected(bool selected)
{
    m_selected = selected;
}

void VmDspPeq::modifyQ(int step)
{
    // Only the sign of step matters: 3 raises Q by 0.1 just as 1 does, and 0 changes nothing.
    if (step < 0)
        setQ(m_q - 0.1);
    else if (step > 0)
        setQ(m_q + 0.1);
}

void VmDspPeq::peqBoxClicked()
{
    m_selected = !m_selected;
    emit selectionSignal();
}

void VmDspPeq::spinFreqChanged(double freq)
{
    setFreq(freq);
}

void VmDspPeq::dialFreqChanged(int freq)
{
    setFreq(logDialHz(freq));
}

void VmDspPeq::spinGainChanged(double gain)
{
    setGain(gain);
}

void VmDspPeq::dialGainChanged(int gain)
{
    // The dial counts tenths of a dB: -35 becomes -3.5. Dividing by 10.0 rather than 10 keeps the
    // fraction.
    setGain(gain / 10.0);
}

void VmDspPeq::spinQChanged(double q)
{
    setQ(q);
}

void VmDspPeq::dialQChanged(int q)
{
    setQ(q / 10.0);
}

void VmDspPeq::parameterReset()
{
    // Each setter recomputes, so parametersChanged() also goes out while only some values are back
    // at their defaults.
    setFreq(m_defFreq);
    setGain(m_defGain);
    setQ(m_defQ);
}

// |H(jw)| of the peaking section (s^2 + s (A/Q) w0 + w0^2) / (s^2 + s w0/(A Q) + w0^2),
// written as |N conj(D)| / |D|^2.
void VmDspPeq::compute()
{
    // The square of a is the linear gain at the centre: for 6 dB, a is about 1.413, its square
    // about 1.995, and 20 log10 of that gives 6 again.
    const double a = std::pow(10.0, m_gain / 40.0);
    // Only the ratio of w to w0 affects the result, since numerator and denominator are both of
    // fourth degree in them; the 2 pi factor cancels.
    const double w0 = kTwoPi * m_freq;
    const double q = m_q;
    const int n = m_xData.size();
    for (int i = 0; i < n; ++i) {
        const double w = kTwoPi * i;
        const double im = (a * a - 1.0) / (q * a) * (w0 * w0 * w0 * w - w * w * w * w0);
        const double k = w * w * w0 * w0 / (q * q);
        // At w equal to w0, g and im are zero, so the ratio is k over k / (a * a), which is a * a.
        // At w = 0 only g remains and the result is 0 dB.
        const double g = w0 * w0 - w * w;
        const double re = k + g * g;
        const double d = k / (a * a) + g * g;
        m_xData[i] = i;
        m_yData[i] = 20.0 * std::log10(std::sqrt(im * im + re * re) / d);
    }
    emit parametersChanged();
}
