/*
 * Edits one equalizer band and computes its response curve. A dial or box change enters
 * onUiChanged, which applies it through onChanged, recomputing the curve for dial changes, and
 * then emits uiChanged; values from outside enter onChanged directly and stay silent. The curve
 * arrays use the index as the frequency in Hz, and compute fills them by band type from the
 * current dial values. Filter magnitudes are worked out in dB, so cascaded sections are added
 * rather than multiplied. A right click just asks for activation; the owner answers with
 * setActive.
 */
#include "DspBand.h"
#include "ui_DspBand.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>

namespace DspForms {

namespace {

// The angular frequency factor of the curves.
constexpr double TwoPi = 6.2832;
constexpr double FilterLimitDb = 24.0;

// A magnitude of 1 gives 0 dB and 10 gives 20 dB; 0 gives minus infinity, which addGainAndLimit
// later bounds.
double db(double magnitude)
{
    return 20.0 * std::log10(magnitude);
}

// First- and second-order high-pass and low-pass magnitudes in dB at w, corner w0.
double hp1(double w, double w0)
{
    // At w = w0 this is sqrt(2) / 2, about -3 dB; at w = 0 it is minus infinity.
    const double w2 = w * w, w02 = w0 * w0;
    return db(std::sqrt(w2 * w02 + w2 * w2) / (w2 + w02));
}

double hp2(double w, double w0, double q)
{
    const double w2 = w * w, w02 = w0 * w0;
    // Real and imaginary part of the response after multiplying by the conjugate denominator; d is
    // the squared denominator. At w = w0 re is 0 and the magnitude equals q, so q = 1 gives 0 dB.
    const double re = w2 * w2 - w2 * w02;
    const double im = w2 * w * w0 / q;
    const double d = (w02 - w2) * (w02 - w2) + w2 * w02 / (q * q);
    return db(std::sqrt(im * im + re * re) / d);
}

double lp1(double w, double w0)
{
    const double w2 = w * w, w02 = w0 * w0;
    return db(std::sqrt(w2 * w02 + w02 * w02) / (w2 + w02));
}

double lp2(double w, double w0, double q)
{
    const double w2 = w * w, w02 = w0 * w0;
    // Same form as hp2 with w02 in place of w2 in the numerator: 0 dB at w = 0, and again
    // magnitude q at the corner.
    const double re = w02 * w02 - w2 * w02;
    const double im = w * w02 * w0 / q;
    const double d = (w02 - w2) * (w02 - w2) + w2 * w02 / (q * q);
    return db(std::sqrt(im * im + re * re) / d);
}

// The band's signals blocked for a scope, then restored to their previous state.
class BlockSignals
{
public:
    explicit BlockSignals(QObject *object)
        : m_object(object)
        , m_was(object->blockSignals(true))
    {
    }
    // Restoring instead of unblocking lets blocks nest: a setter called while the band is already
    // blocked leaves it blocked.
    ~BlockSignals() { m_object->blockSignals(m_was); }

private:
    QObject *m_object;
    bool m_was;
};

} // namespace

DspBand::DspBand(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::DspBand)
{
    ui->setupUi(this);
    ui->freq_vmdial->setMin(20.0);
    ui->freq_vmdial->setMax(20000.0);
    ui->freq_vmdial->setDef(20.0);
    ui->freq_vmdial->setLog(true);
    ui->freq_vmdial->setName(QStringLiteral("Frequency"));
    ui->gain_vmdial->setMin(-30.0);
    ui->gain_vmdial->setMax(12.0);
    ui->gain_vmdial->setName(QStringLiteral("Gain"));
    ui->q_vmdial->setMin(0.1);
    ui->q_vmdial->setMax(3.0);
    ui->q_vmdial->setDef(0.1);
    ui->q_vmdial->setName(QStringLiteral("Q"));
    for (VmDial *dial : { ui->freq_vmdial, ui->gain_vmdial, ui->q_vmdial }) {
        dial->setVal(0.0);
        dial->setTextColor(QColor(255, 255, 255, 255));
        dial->setGaugeSize(8);
    }

    setFocusPolicy(Qt::StrongFocus);
    m_savedStyleSheet = styleSheet();
    m_active = false;
    m_type = Peaking;
    // One point per Hz: a maximum of 20000 gives indexes 0 to 19999.
    const int n = int(freqMax());
    m_x.resize(n);
    m_y.resize(n);
    compute();
    // Connected last, so the dial set-up above doesn't reach onUiChanged.
    connect(ui->freq_vmdial, &VmDial::parametersChanged, this, &DspBand::onFreqChanged);
    connect(ui->gain_vmdial, &VmDial::parametersChanged, this, &DspBand::onGainChanged);
    connect(ui->q_vmdial, &VmDial::parametersChanged, this, &DspBand::onQChanged);
}

DspBand::~DspBand()
{
    delete ui;
}

void DspBand::setFreq(double value)
{
    // Silences the band, not the dial: if the dial signals, onFreqChanged still runs but its
    // uiChanged goes nowhere.
    const BlockSignals b(this);
    ui->freq_vmdial->setVal(value);
}

void DspBand::setGain(double value)
{
    const BlockSignals b(this);
    ui->gain_vmdial->setVal(value);
}

void DspBand::setQ(double value)
{
    const BlockSignals b(this);
    ui->q_vmdial->setVal(value);
}

void DspBand::setBypass(bool on)
{
    const BlockSignals b(this);
    ui->checkBox->setChecked(on);
}

double DspBand::freq() const
{
    return ui->freq_vmdial->Val();
}

double DspBand::gain() const
{
    return ui->gain_vmdial->Val();
}

double DspBand::q() const
{
    return ui->q_vmdial->Val();
}

double DspBand::freqMax() const
{
    return ui->freq_vmdial->Max();
}

double DspBand::qStepSize() const
{
    return ui->q_vmdial->StepSize();
}

bool DspBand::isBypassed() const
{
    return ui->checkBox->isChecked();
}

void DspBand::setType(int type)
{
    // The curve keeps its old shape until compute runs; update only repaints.
    m_type = type;
    update();
}

void DspBand::setActive(bool active)
{
    m_active = active;
    applyStyle();
    update();
}

void DspBand::setName(const QString &name)
{
    ui->control_name_label->setText(QStringLiteral("<b>") + name + QStringLiteral("</b>"));
}

void DspBand::setColor(const QColor &color)
{
    m_color = color;
    ui->control_name_label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    ui->freq_vmdial->setFillColor(color);
    ui->gain_vmdial->setFillColor(color);
    ui->q_vmdial->setFillColor(color);
    applyStyle();
}

void DspBand::applyStyle()
{
    setStyleSheet(m_active ? QStringLiteral("QFrame#dsp_band_frame {border: 2px solid %1;}").arg(m_color.name())
                           : m_savedStyleSheet);
}

void DspBand::hideGain()
{
    ui->gain_line->hide();
    ui->gain_label->hide();
    ui->gain_vmdial->hide();
}

void DspBand::hideQ()
{
    ui->q_label->hide();
    ui->q_vmdial->hide();
    ui->q_line->hide();
}

void DspBand::onChanged(QPair<int, QVariant> change)
{
    const BlockSignals band(this);
    switch (change.first) {
    // Bypass leaves the curve as it is; whoever draws it checks isBypassed.
    case 0: {
        const BlockSignals box(ui->checkBox);
        ui->checkBox->setChecked(change.second.toBool());
        break;
    }
    case 1:
    case 2:
    case 3: {
        VmDial *dial = change.first == 1 ? ui->freq_vmdial : change.first == 2 ? ui->gain_vmdial : ui->q_vmdial;
        {
            // Without this block a signal from setVal would run the dial's slot and enter
            // onChanged again.
            const BlockSignals d(dial);
            dial->setVal(change.second.toDouble());
        }
        compute();
        break;
    }
    default:
        break;
    }
}

void DspBand::onUiChanged(QPair<int, QVariant> change)
{
    // Applied before the signal, so that a receiver reading yData gets the new curve.
    onChanged(change);
    emit uiChanged(change);
}

void DspBand::onFreqChanged()
{
    onUiChanged({ 1, freq() });
}

void DspBand::onGainChanged()
{
    onUiChanged({ 2, gain() });
}

void DspBand::onQChanged()
{
    onUiChanged({ 3, q() });
}

void DspBand::on_checkBox_clicked(bool checked)
{
    onUiChanged({ 0, checked });
}

void DspBand::hpf_order1()
{
    const double w0 = TwoPi * freq();
    for (int i = 0; i < m_x.size(); ++i) {
        m_x[i] = i;
        m_y[i] = hp1(TwoPi * i, w0);
    }
}

void DspBand::hpf_order2()
{
    const double w0 = TwoPi * freq(), qv = q();
    for (int i = 0; i < m_x.size(); ++i) {
        m_x[i] = i;
        m_y[i] = hp2(TwoPi * i, w0, qv);
    }
}

// Adding dB values multiplies the magnitudes, which puts a first- and a second-order section in
// series.
void DspBand::hpf_order3()
{
    const double w0 = TwoPi * freq(), qv = q();
    for (int i = 0; i < m_x.size(); ++i) {
        m_x[i] = i;
        m_y[i] = hp1(TwoPi * i, w0) + hp2(TwoPi * i, w0, qv);
    }
}

void DspBand::hpf_order4()
{
    const double w0 = TwoPi * freq(), qv = q();
    for (int i = 0; i < m_x.size(); ++i) {
        m_x[i] = i;
        // Two equal second-order sections: with q = 0.7071 the corner lies at about -6 dB, with q
        // = 1 at 0 dB.
        m_y[i] = 2.0 * hp2(TwoPi * i, w0, qv);
    }
}

void DspBand::lpf_order1()
{
    const double w0 = TwoPi * freq();
    for (int i = 0; i < m_x.size(); ++i) {
        m_x[i] = i;
        m_y[i] = lp1(TwoPi * i, w0);
    }
}

void DspBand::lpf_order2()
{
    const double w0 = TwoPi * freq(), qv = q();
    for (int i = 0; i < m_x.size(); ++i) {
        m_x[i] = i;
        m_y[i] = lp2(TwoPi * i, w0, qv);
    }
}

void DspBand::lpf_order3()
{
    const double w0 = TwoPi * freq(), qv = q();
    for (int i = 0; i < m_x.size(); ++i) {
        m_x[i] = i;
        m_y[i] = lp1(TwoPi * i, w0) + lp2(TwoPi * i, w0, qv);
    }
}

void DspBand::lpf_order4()
{
    const double w0 = TwoPi * freq(), qv = q();
    for (int i = 0; i < m_x.size(); ++i) {
        m_x[i] = i;
        m_y[i] = 2.0 * lp2(TwoPi * i, w0, qv);
    }
}

void DspBand::addGainAndLimit()
{
    // The gain shifts the curve before the bound: a point at -20 dB with a gain of -10 dB ends at
    // -24 dB.
    const double g = gain();
    for (double &y : m_y)
        y = qBound(-FilterLimitDb, y + g, FilterLimitDb);
}

void DspBand::compute()
{
    switch (m_type) {
    case HighPass:
        hpf_order4();
        addGainAndLimit();
        break;
    case LowPass:
        lpf_order4();
        addGainAndLimit();
        break;
    case Peaking: {
        const double w0 = TwoPi * freq(), qv = q();
        // Square root of the linear gain: 12 dB gives a = 1.995. At the centre o and r are 0 and
        // the ratio is a * a = 3.98, which is 12 dB again; at 0 dB a is 1 and the curve is flat.
        const double a = std::pow(10.0, gain() / 40.0);
        const double w02 = w0 * w0;
        for (int i = 0; i < m_x.size(); ++i) {
            const double w = TwoPi * i;
            const double w2 = w * w;
            const double t = w2 * w02 / (qv * qv);
            const double o = (w02 - w2) * (w02 - w2);
            const double r = w0 * w * (w02 - w2) * (a * a - 1.0) / (qv * a);
            m_x[i] = i;
            m_y[i] = db(std::sqrt(r * r + (t + o) * (t + o)) / (t / (a * a) + o));
        }
        break;
    }
    default:
        break;
    }
}

void DspBand::mousePressEvent(QMouseEvent *event)
{
    // Asks for the opposite state and leaves m_active alone until setActive is called.
    if (event->buttons() & Qt::RightButton)
        emit activate(!m_active);
    QDialog::mousePressEvent(event);
}

void DspBand::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace DspForms
