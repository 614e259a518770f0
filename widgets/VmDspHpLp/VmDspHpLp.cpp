/*
 * Builds the editor's controls and turns their values into a magnitude curve in dB. A dial or spin
 * box change reaches a slot, which calls a setter; the setter updates its parameter, asks for a
 * repaint and runs compute(), which refills the curve, adds the gain, limits it and emits
 * parametersChanged(). The formulas share fillResponse() and leave raw levels behind. Visibility
 * flags are only stored by their setters; paintEvent() applies them later.
 */
#include "VmDspHpLp.h"

#include "VmDspEditorParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>

using namespace VmDspEditorParts;

namespace {
// Stands for 2 pi in every response formula.
constexpr double kTwoPi = 6.2832;
// Places the fourth-order Bessel response's -3 dB point at the set frequency.
constexpr double kBesselNorm = 2.113917675;
// In dB, on both sides; it also turns the minus infinity of a high-pass at 0 Hz into a finite
// value.
constexpr double kLevelLimit = 24.0;

// Level in dB of a fourth-order Bessel low-pass at normalised frequency r. At r = 0 the sum is
// 11025, whose root is 105, giving 0 dB; at r = kBesselNorm the powers of r add about another
// 11025, giving -3.01 dB.
double bessel4(double r)
{
    double s = (10.0 * std::pow(r, 6.0) + std::pow(r, 8.0)) + 135.0 * std::pow(r, 4.0);
    s = r * r * 1575.0 + s;
    s = s + 11025.0;
    return 20.0 * std::log10(105.0 / std::sqrt(s));
}

// Writes the 1 Hz grid: x[i] = i and y[i] = level(omega) with omega = 2 pi i.
template <class Level>
void fillResponse(QVector<double> &x, QVector<double> &y, Level level)
{
    // The length comes from x alone, so y must be at least as long; resizeData() keeps both equal.
    const int n = x.size();
    for (int i = 0; i < n; ++i) {
        x[i] = i;
        y[i] = level(kTwoPi * i);
    }
}
} // namespace

VmDspHpLpGroupBox::VmDspHpLpGroupBox(QWidget *parent) : QGroupBox(parent) {}

void VmDspHpLpGroupBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        emit rightMouseBtnRelease();
        // Mouse events arrive accepted, so without this the release would stop here.
        event->ignore();
    }
}

VmDspHpLp::VmDspHpLp(QWidget *parent)
    : QWidget(parent), m_parent(parent), m_name(QStringLiteral("High Pass")), m_graphColor(Qt::blue)
{
    setupUI(this);

    resizeData(m_maxFreq);
    compute();

    // Connected only after setupUI(): adding the first combo entry moves the index from -1 to 0,
    // and a live typeChanged() would then replace the initial Bessel with Butterworth.
    connect(m_groupBox, &VmDspHpLpGroupBox::rightMouseBtnRelease, this, &VmDspHpLp::hplpBoxClicked);
    connect(m_freqDial, &QDial::valueChanged, this, &VmDspHpLp::dialFreqChanged);
    connect(m_gainDial, &QDial::valueChanged, this, &VmDspHpLp::dialGainChanged);
    connect(m_qDial, &QDial::valueChanged, this, &VmDspHpLp::dialQChanged);
    connect(m_freqSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &VmDspHpLp::spinFreqChanged);
    connect(m_gainSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &VmDspHpLp::spinGainChanged);
    connect(m_qSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &VmDspHpLp::spinQChanged);
    connect(m_bypassBox, &QCheckBox::toggled, this, &VmDspHpLp::bypassChanged);
    connect(m_typeBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &VmDspHpLp::typeChanged);

    setGraphColor(m_graphColor);
}

VmDspHpLp::~VmDspHpLp() = default;

void VmDspHpLp::setupUI(QWidget *)
{
    setMinimumSize(100, 275);

    m_outerLayout = new QHBoxLayout(this);
    m_groupBox = new VmDspHpLpGroupBox(this);
    m_groupBox->setTitle(m_name);
    m_groupBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_outerLayout->addWidget(m_groupBox);

    auto *boxLayout = new QVBoxLayout(m_groupBox);
    boxLayout->addItem(new QSpacerItem(20, 22, QSizePolicy::Minimum, QSizePolicy::Minimum));

    m_bypassRow = new QWidget(this);
    auto *bypassLayout = new QVBoxLayout(m_bypassRow);
    m_bypassBox = new QCheckBox(QStringLiteral("Bypass"), m_bypassRow);
    bypassLayout->addWidget(m_bypassBox);
    boxLayout->addWidget(m_bypassRow);

    addDialBlock(boxLayout, m_groupBox, QStringLiteral("Freq:"), 32, m_freqDial, m_freqSpin);
    addDialBlock(boxLayout, m_groupBox, QStringLiteral("Gain:"), 32, m_gainDial, m_gainSpin);
    addDialBlock(boxLayout, m_groupBox, QStringLiteral("Q:"), 32, m_qDial, m_qSpin);

    m_typeRow = new QWidget(this);
    auto *typeLayout = new QVBoxLayout(m_typeRow);
    typeLayout->addLayout(typeLabelRow(m_typeRow, &m_typeLabel));
    m_typeBox = new QComboBox(m_typeRow);
    styleSmallControl(m_typeBox);
    typeLayout->addWidget(m_typeBox);
    boxLayout->addWidget(m_typeRow);

    m_bypassBox->setChecked(m_bypassed);

    configureField(m_freqSpin, 0, 1.0, QStringLiteral(" Hz"));
    // Limits come before the value. setMaxFreq() also sizes the curve vectors, so the compute() in
    // setFreq() has a grid to fill; until then its loops run over empty vectors.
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

    m_typeBox->addItem(QStringLiteral("Butterworth"), int(Butterworth));
    m_typeBox->addItem(QStringLiteral("LinkWitz-Riley"), int(LinkwitzRiley));
    m_typeBox->addItem(QStringLiteral("Bessel"), int(Bessel));
    m_typeBox->addItem(QStringLiteral("Variable Q"), int(VariableQ));
    m_typeBox->setCurrentIndex(m_typeBox->findData(int(m_type)));
}

void VmDspHpLp::requestRepaint()
{
    m_parentRepaintPending = true;
    update();
}

void VmDspHpLp::paintEvent(QPaintEvent *)
{
    if (m_bypassRow->isVisibleTo(this) != m_showBypassed) {
        m_bypassRow->setVisible(m_showBypassed);
        m_parentRepaintPending = true;
    }
    if (m_typeRow->isVisibleTo(this) != m_showFilterType) {
        m_typeRow->setVisible(m_showFilterType);
        m_parentRepaintPending = true;
    }
    // Only pass a change on: an unconditional request would make the parent repaint us again.
    if (m_parent && m_parentRepaintPending) {
        m_parentRepaintPending = false;
        m_parent->update();
    }
}

void VmDspHpLp::resizeData(double maxFreq)
{
    // One point per hertz from 0: 20000 gives indices 0 to 19999, and 500.7 gives 500 points.
    // Values below 1 give empty vectors.
    const int n = maxFreq >= 1.0 ? static_cast<int>(std::trunc(maxFreq)) : 0;
    m_xData.resize(n);
    m_yData.resize(n);
}

DialParam<double, QDoubleSpinBox> VmDspHpLp::freqParam()
{
    // The field rounds to whole hertz; the dial follows what the field shows.
    return {m_freq, m_defFreq, m_minFreq, m_maxFreq, m_freqDial, m_freqSpin, logDial, true};
}

DialParam<double, QDoubleSpinBox> VmDspHpLp::gainParam()
{
    return {m_gain, m_defGain, m_minGain, m_maxGain, m_gainDial, m_gainSpin, tenths, false};
}

DialParam<double, QDoubleSpinBox> VmDspHpLp::qParam()
{
    return {m_q, m_defQ, m_minQ, m_maxQ, m_qDial, m_qSpin, tenths, false};
}

void VmDspHpLp::setFreq(double f, bool noCompute)
{
    freqParam().set(f);
    requestRepaint();
    if (!noCompute)
        compute();
}

void VmDspHpLp::setGain(double g, bool noCompute)
{
    gainParam().set(g);
    requestRepaint();
    if (!noCompute)
        compute();
}

void VmDspHpLp::setQ(double q)
{
    qParam().set(q);
    requestRepaint();
    compute();
}

void VmDspHpLp::setParameters(double f, double g)
{
    setFreq(f, true);
    setGain(g, true);
    compute();
}

void VmDspHpLp::setDefFreq(double f)
{
    freqParam().setDefault(f);
}

void VmDspHpLp::setDefGain(double g)
{
    gainParam().setDefault(g);
}

void VmDspHpLp::setDefQ(double q)
{
    qParam().setDefault(q);
}

void VmDspHpLp::setMinFreq(double m)
{
    // The floor turns 0 into 1, because the response formulas divide by a cutoff derived from the
    // frequency.
    freqParam().setMinimum(m < 1.0 ? 1.0 : m, [this](double f) { setFreq(f); });
}

void VmDspHpLp::setMaxFreq(double m)
{
    resizeData(m);
    freqParam().setMaximum(m, [this](double f) { setFreq(f); });
}

void VmDspHpLp::setMinGain(double m)
{
    gainParam().setMinimum(m, [this](double g) { setGain(g); });
}

void VmDspHpLp::setMaxGain(double m)
{
    gainParam().setMaximum(m, [this](double g) { setGain(g); });
}

void VmDspHpLp::setMinQ(double m)
{
    qParam().setMinimum(m, [this](double q) { setQ(q); });
}

void VmDspHpLp::setMaxQ(double m)
{
    qParam().setMaximum(m, [this](double q) { setQ(q); });
}

void VmDspHpLp::setName(const QString &name)
{
    m_name = name;
    m_groupBox->setTitle(m_name);
    requestRepaint();
}

void VmDspHpLp::setGraphColor(const QColor &color)
{
    m_graphColor = color;
    m_groupBox->setStyleSheet(colourStyle(m_graphColor));
}

void VmDspHpLp::setGroupBoxStyle(const QString &style)
{
    // An empty style restores the colour-based sheet. A custom one lasts until the next
    // setGraphColor(), which replaces it.
    if (style.isEmpty()) {
        m_groupBox->setStyleSheet(colourStyle(m_graphColor));
        return;
    }
    m_groupBox->setStyleSheet(style);
    m_groupBox->repaint();
}

void VmDspHpLp::setBypassed(bool bypassed)
{
    m_bypassed = bypassed;
    // A real change makes the box emit toggled, so bypassChanged() emits parametersChanged();
    // repeating the same state emits nothing. The curve ignores bypass and is not recomputed.
    m_bypassBox->setChecked(bypassed);
    requestRepaint();
}

void VmDspHpLp::setshowBypassed(bool show)
{
    m_showBypassed = show;
    requestRepaint();
}

void VmDspHpLp::setshowFilterType(bool show)
{
    m_showFilterType = show;
    requestRepaint();
}

void VmDspHpLp::setHighLow(high_low hl)
{
    m_highLow = hl;
    compute();
    requestRepaint();
}

void VmDspHpLp::setType(filter_type t)
{
    m_type = t;
    // A changed index reaches typeChanged(), which recomputes the curve.
    m_typeBox->setCurrentIndex(m_typeBox->findData(int(t)));
    requestRepaint();
}

void VmDspHpLp::setSelected(bool selected)
{
    m_selected = selected;
}

void VmDspHpLp::modifyQ(int step)
{
    // Only the sign counts: 3 raises Q by 0.1 just as 1 does, and 0 changes nothing.
    if (step < 0)
        setQ(m_q - 0.1);
    else if (step > 0)
        setQ(m_q + 0.1);
}

// Flips the selection and ends bypass, even when it deselects. If the box was checked,
// parametersChanged() goes out through bypassChanged() before selectionSignal().
void VmDspHpLp::hplpBoxClicked()
{
    m_selected = !m_selected;
    m_bypassed = false;
    m_bypassBox->setChecked(false);
    requestRepaint();
    emit selectionSignal();
}

void VmDspHpLp::bypassChanged(bool bypass)
{
    m_bypassed = bypass;
    emit parametersChanged();
}

void VmDspHpLp::spinFreqChanged(double freq)
{
    setFreq(freq);
}

void VmDspHpLp::dialFreqChanged(int freq)
{
    setFreq(logDialHz(freq));
}

void VmDspHpLp::spinGainChanged(double gain)
{
    setGain(gain);
}

void VmDspHpLp::dialGainChanged(int gain)
{
    // Dial positions are tenths of a dB: 45 means 4.5 dB.
    setGain(gain / 10.0);
}

void VmDspHpLp::spinQChanged(double q)
{
    setQ(q);
}

void VmDspHpLp::dialQChanged(int q)
{
    setQ(q / 10.0);
}

// The argument is a list index, not an enum value; the filter type comes from the entry's data.
void VmDspHpLp::typeChanged(int type)
{
    m_type = static_cast<filter_type>(m_typeBox->itemData(type).toInt());
    compute();
}

// Keeps high/low and the selection. Each value setter computes on its own, so listeners see
// intermediate states; setType() computes again only if the type was not already Bessel.
void VmDspHpLp::parameterReset()
{
    m_bypassed = true;
    m_bypassBox->setChecked(true);
    requestRepaint();
    setFreq(m_defFreq);
    setGain(m_defGain);
    setQ(m_defQ);
    setType(Bessel);
}

void VmDspHpLp::compute()
{
    if (m_highLow == Low)
        lpf_order4();
    else
        hpf_order4();

    // The formula has just rewritten m_yData with raw levels, so repeated calls do not accumulate
    // gain. With a gain of -18 dB, a level of -10 becomes -28 and is stored as -24.
    for (double &y : m_yData) {
        y += m_gain;
        if (y > kLevelLimit)
            y = kLevelLimit;
        else if (y < -kLevelLimit)
            y = -kLevelLimit;
    }
    emit parametersChanged();
}

// Magnitude of a one-pole filter with the complex division multiplied out into real terms. At w =
// w0 both directions give sqrt(2)/2, or -3.01 dB.
void VmDspHpLp::firstOrder(bool high)
{
    const double w0 = kTwoPi * m_freq;
    fillResponse(m_xData, m_yData, [=](double w) {
        return 20.0 * std::log10(std::sqrt(std::pow(w * w0, 2.0) + std::pow(high ? w : w0, 4.0)) / (w * w + w0 * w0));
    });
}

void VmDspHpLp::secondOrder(bool high)
{
    const double w0 = kTwoPi * m_freq;
    const double q = m_q;
    fillResponse(m_xData, m_yData, [=](double w) {
        // d is the squared magnitude of the denominator; re and im are the numerator times its
        // conjugate. At w = w0 re is 0 and the ratio reduces to q, so Q 2 gives +6.02 dB and Q 0.5
        // gives -6.02 dB. q must not be 0.
        const double d = std::pow(w0 * w0 - w * w, 2.0) + w * w * w0 * w0 / (q * q);
        const double re = std::pow(high ? w : w0, 4.0) - w * w * w0 * w0;
        const double im = (high ? std::pow(w, 3.0) * w0 : w * std::pow(w0, 3.0)) / q;
        return 20.0 * std::log10(std::sqrt(re * re + im * im) / d);
    });
}

// First- and second-order sections in series: their levels in dB add up.
void VmDspHpLp::thirdOrder(bool high)
{
    firstOrder(high);
    // Saved first because secondOrder() overwrites m_yData; that write detaches the shared vector,
    // so this copy keeps its levels.
    const QVector<double> first = m_yData;
    secondOrder(high);
    for (int i = 0; i < m_yData.size(); ++i)
        m_yData[i] += first[i];
}

void VmDspHpLp::fourthOrder(bool high)
{
    const double w0 = kTwoPi * m_freq;
    // Of these types only Variable Q reads m_q, so a new Q leaves the other curves unchanged.
    switch (m_type) {
    case Butterworth:
    case LinkwitzRiley: {
        // Linkwitz-Riley is the Butterworth level doubled in dB.
        const bool squared = m_type == LinkwitzRiley;
        // The sign mirrors the curve about the cutoff. For a low-pass at twice the cutoff, 2 to
        // the 8th is 256 and v is 1/sqrt(257), about -24.1 dB; at the cutoff v is -3.01 dB and its
        // square -6.02 dB.
        const double exponent = high ? -8.0 : 8.0;
        fillResponse(m_xData, m_yData, [=](double w) {
            const double v = std::pow(1.0 / (1.0 + std::pow(w / w0, exponent)), 0.5);
            return 20.0 * std::log10(squared ? v * v : v);
        });
        break;
    }
    case Bessel:
        fillResponse(m_xData, m_yData, [=](double w) {
            // The high-pass feeds the low-pass polynomial the inverse ratio, w0/w. At 0 Hz that is
            // infinite and the level minus infinity, which compute() limits.
            return bessel4(high ? (1.0 / (w / w0)) * kBesselNorm : w * kBesselNorm / w0);
        });
        break;
    default:
        // Variable Q: two equal second-order sections.
        secondOrder(high);
        for (double &y : m_yData)
            y *= 2.0;
        break;
    }
}

void VmDspHpLp::hpf_order1()
{
    firstOrder(true);
}

void VmDspHpLp::hpf_order2()
{
    secondOrder(true);
}

void VmDspHpLp::hpf_order3()
{
    thirdOrder(true);
}

void VmDspHpLp::hpf_order4()
{
    fourthOrder(true);
}

void VmDspHpLp::lpf_order1()
{
    firstOrder(false);
}

void VmDspHpLp::lpf_order2()
{
    secondOrder(false);
}

void VmDspHpLp::lpf_order3()
{
    thirdOrder(false);
}

void VmDspHpLp::lpf_order4()
{
    fourthOrder(false);
}
