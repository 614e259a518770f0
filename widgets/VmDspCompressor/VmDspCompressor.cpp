/*
 * Builds the compressor editor and keeps its members, dials, number fields and owner in step.
 * Turning a dial or editing a field reaches a slot, which calls the matching setter; the setter
 * works through a DialParam made from the members, asks for a repaint and emits
 * parametersChanged(). Bypass and detector type go from their control straight to the member and
 * the signal. No audio is processed here: the level on the meter comes in through dBInput().
 */
#include "VmDspCompressor.h"

#include "VmDspEditorParts.h"
#include "VmMeter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace VmDspEditorParts;

VmDspCompressor::VmDspCompressor(QWidget *parent)
    : QWidget(parent), m_parent(parent), m_name(QStringLiteral("Compressor / Limiter"))
{
    setupUI(this);

    // setupUI() has to run first because it creates the controls. Connecting only now also keeps
    // the start values from coming back through these slots.
    connect(m_thresholdDial, &QDial::valueChanged, this, &VmDspCompressor::dialThresholdChanged);
    connect(m_ratioDial, &QDial::valueChanged, this, &VmDspCompressor::dialRatioChanged);
    connect(m_attackDial, &QDial::valueChanged, this, &VmDspCompressor::dialAttackChanged);
    connect(m_releaseDial, &QDial::valueChanged, this, &VmDspCompressor::dialReleaseChanged);
    connect(m_thresholdSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &VmDspCompressor::spinThresholdChanged);
    connect(m_ratioSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &VmDspCompressor::spinRatioChanged);
    connect(m_attackSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &VmDspCompressor::spinAttackChanged);
    connect(m_releaseSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &VmDspCompressor::spinReleaseChanged);
    connect(m_bypassBox, &QCheckBox::toggled, this, &VmDspCompressor::bypassChanged);
    connect(m_typeBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &VmDspCompressor::typeChanged);
}

VmDspCompressor::~VmDspCompressor() = default;

// Lays the controls out on this widget itself, whatever is passed, and then loads the members'
// start values into them.
void VmDspCompressor::setupUI(QWidget *)
{
    setMinimumSize(160, 340);

    m_outerLayout = new QHBoxLayout(this);
    m_groupBox = new QGroupBox(this);
    m_groupBox->setTitle(m_name);
    m_groupBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_outerLayout->addWidget(m_groupBox);

    auto *boxLayout = new QHBoxLayout(m_groupBox);
    auto *controls = new QVBoxLayout;
    boxLayout->addLayout(controls);

    auto *bypassLayout = new QVBoxLayout;
    m_bypassBox = new QCheckBox(QStringLiteral("Bypass"), m_groupBox);
    bypassLayout->addWidget(m_bypassBox);
    controls->addLayout(bypassLayout);

    auto *typeBlock = new QVBoxLayout;
    typeBlock->addLayout(typeLabelRow(m_groupBox));
    m_typeBox = new QComboBox(m_groupBox);
    styleSmallControl(m_typeBox);
    typeBlock->addWidget(m_typeBox);
    controls->addLayout(typeBlock);

    // The range and value calls further down use these dials and fields, so the blocks must be
    // added before them.
    addDialBlock(controls, m_groupBox, QStringLiteral("Threshold:"), 50, m_thresholdDial, m_thresholdSpin);
    addDialBlock(controls, m_groupBox, QStringLiteral("Ratio:"), 50, m_ratioDial, m_ratioSpin);
    addDialBlock(controls, m_groupBox, QStringLiteral("Attack:"), 50, m_attackDial, m_attackSpin);
    addDialBlock(controls, m_groupBox, QStringLiteral("Release:"), 50, m_releaseDial, m_releaseSpin);

    m_meter = new VMMeter(m_groupBox);
    m_meter->setPorts(1);
    m_meter->setInverted(true);
    boxLayout->addWidget(m_meter);

    m_bypassBox->setChecked(m_bypassed);
    // The enum value is stored as item data, so lookups do not depend on the position in the list:
    // RMS is 1 but sits at index 0.
    m_typeBox->addItem(QStringLiteral("RMS"), int(RMS));
    m_typeBox->addItem(QStringLiteral("PEAK"), int(PEAK));
    m_typeBox->setCurrentIndex(m_typeBox->findData(int(m_type)));

    // Limits are set before the value, here and in the three blocks below. The setters already
    // emit parametersChanged(), but no owner can be connected yet.
    configureField(m_thresholdSpin, 1, 0.1, QStringLiteral(" dB"));
    setMinThreshold(m_minThreshold);
    setMaxThreshold(m_maxThreshold);
    setThreshold(m_threshold);

    configureField(m_ratioSpin, 1, QStringLiteral(":1"));
    setMinRatio(MinRatio());
    setMaxRatio(MaxRatio());
    setRatio(m_ratio);

    configureField(m_attackSpin, 1, QStringLiteral(" ms"));
    setMinAttack(m_minAttack);
    setMaxAttack(m_maxAttack);
    setAttack(m_attack);

    configureField(m_releaseSpin, 1, QStringLiteral(" ms"));
    setMinRelease(m_minRelease);
    setMaxRelease(m_maxRelease);
    setRelease(m_release);
}

void VmDspCompressor::requestRepaint()
{
    m_parentRepaintPending = true;
    update();
}

void VmDspCompressor::paintEvent(QPaintEvent *)
{
    // setShowMeter() only stores the wish; it is carried out here. isVisibleTo() looks at the
    // meter's own state even while the editor is not on screen.
    if (m_meter->isVisibleTo(this) != m_showMeter) {
        m_meter->setVisible(m_showMeter);
        m_parentRepaintPending = true;
    }
    // Only pass a change on: an unconditional request would make the parent repaint us again.
    if (m_parent && m_parentRepaintPending) {
        m_parentRepaintPending = false;
        m_parent->update();
    }
}

// Made anew for each call from the current members. The tenths scale matches the division by 10 in
// dialThresholdChanged().
DialParam<double, QDoubleSpinBox> VmDspCompressor::thresholdParam()
{
    return {m_threshold, m_defThreshold, m_minThreshold, m_maxThreshold, m_thresholdDial, m_thresholdSpin, tenths, false};
}

DialParam<double, QSpinBox> VmDspCompressor::ratioParam()
{
    // The ratio keeps its fraction; both controls show the whole part.
    return {m_ratio, m_defRatio, m_minRatio, m_maxRatio, m_ratioDial, m_ratioSpin, units, false};
}

DialParam<int, QSpinBox> VmDspCompressor::attackParam()
{
    return {m_attack, m_defAttack, m_minAttack, m_maxAttack, m_attackDial, m_attackSpin, units, false};
}

DialParam<int, QSpinBox> VmDspCompressor::releaseParam()
{
    return {m_release, m_defRelease, m_minRelease, m_maxRelease, m_releaseDial, m_releaseSpin, units, false};
}

// Common route for code, dial and field. The signal goes out on each call, even when the value is
// the same as before.
void VmDspCompressor::setThreshold(double t)
{
    thresholdParam().set(t);
    requestRepaint();
    compute();
}

void VmDspCompressor::setRatio(double r)
{
    ratioParam().set(r);
    requestRepaint();
    compute();
}

void VmDspCompressor::setAttack(int a)
{
    attackParam().set(a);
    requestRepaint();
    compute();
}

void VmDspCompressor::setRelease(int a)
{
    releaseParam().set(a);
    requestRepaint();
    compute();
}

// parameterReset() is what applies the default; no repaint or signal is requested here.
void VmDspCompressor::setDefThreshold(double t)
{
    thresholdParam().setDefault(t);
}

void VmDspCompressor::setDefRatio(int r)
{
    ratioParam().setDefault(r);
}

void VmDspCompressor::setDefAttack(int a)
{
    attackParam().setDefault(a);
}

void VmDspCompressor::setDefRelease(int a)
{
    releaseParam().setDefault(a);
}

// The lambda gives the helper a way back to the full setter, so a value changed through it also
// brings the repaint and the signal.
void VmDspCompressor::setMinThreshold(double m)
{
    thresholdParam().setMinimum(m, [this](double t) { setThreshold(t); });
}

void VmDspCompressor::setMaxThreshold(double m)
{
    thresholdParam().setMaximum(m, [this](double t) { setThreshold(t); });
}

void VmDspCompressor::setMinRatio(int m)
{
    ratioParam().setMinimum(m, [this](double r) { setRatio(r); });
}

void VmDspCompressor::setMaxRatio(int m)
{
    ratioParam().setMaximum(m, [this](double r) { setRatio(r); });
}

void VmDspCompressor::setMinAttack(int m)
{
    attackParam().setMinimum(m, [this](int a) { setAttack(a); });
}

void VmDspCompressor::setMaxAttack(int m)
{
    attackParam().setMaximum(m, [this](int a) { setAttack(a); });
}

void VmDspCompressor::setMinRelease(int m)
{
    releaseParam().setMinimum(m, [this](int a) { setRelease(a); });
}

void VmDspCompressor::setMaxRelease(int m)
{
    releaseParam().setMaximum(m, [this](int a) { setRelease(a); });
}

void VmDspCompressor::setName(const QString &name)
{
    m_name = name;
    m_groupBox->setTitle(m_name);
    requestRepaint();
}

void VmDspCompressor::setShowMeter(bool show)
{
    m_showMeter = show;
    requestRepaint();
}

// The box emits toggled() only on a real change, so setting the same state again sends no
// parametersChanged().
void VmDspCompressor::setBypassed(bool bypassed)
{
    m_bypassed = bypassed;
    m_bypassBox->setChecked(bypassed);
    requestRepaint();
}

// PEAK is found at index 1. MUTE has no item, so findData() gives -1, and typeChanged() then reads
// the empty item data as 0, which is MUTE again.
void VmDspCompressor::setType(detector_type t)
{
    m_type = t;
    // A changed index reaches typeChanged(), which announces the change.
    m_typeBox->setCurrentIndex(m_typeBox->findData(int(t)));
    requestRepaint();
}

void VmDspCompressor::dBInput(double db)
{
    m_meter->setDbValuePort1(db);
}

void VmDspCompressor::bypassChanged(bool bypass)
{
    m_bypassed = bypass;
    emit parametersChanged();
}

// Takes a list index, not an enum value: index 1 holds the item data 2, which is PEAK.
void VmDspCompressor::typeChanged(int type)
{
    m_type = static_cast<detector_type>(m_typeBox->itemData(type).toInt());
    emit parametersChanged();
}

void VmDspCompressor::spinThresholdChanged(double thresh)
{
    setThreshold(thresh);
}

// The dial counts in tenths of a dB, so position -125 becomes -12.5.
void VmDspCompressor::dialThresholdChanged(int thresh)
{
    setThreshold(thresh / 10.0);
}

// Field and dial deliver whole numbers, so an edit replaces any fraction given to setRatio() by
// code.
void VmDspCompressor::spinRatioChanged(int ratio)
{
    setRatio(ratio);
}

void VmDspCompressor::dialRatioChanged(int ratio)
{
    setRatio(ratio);
}

void VmDspCompressor::spinAttackChanged(int attack)
{
    setAttack(attack);
}

void VmDspCompressor::dialAttackChanged(int attack)
{
    setAttack(attack);
}

void VmDspCompressor::spinReleaseChanged(int release)
{
    setRelease(release);
}

void VmDspCompressor::dialReleaseChanged(int release)
{
    setRelease(release);
}

// Bypass goes on first, so listeners to the signals that follow already see it. The four value
// setters each emit, so a listener is called several times and sees old and new values mixed until
// the last call.
void VmDspCompressor::parameterReset()
{
    m_bypassed = true;
    m_bypassBox->setChecked(true);
    requestRepaint();
    setType(RMS);
    setThreshold(m_defThreshold);
    setRatio(m_defRatio);
    setAttack(m_defAttack);
    setRelease(m_defRelease);
}

// Calculates nothing; it is the one point through which the four value setters announce a change.
void VmDspCompressor::compute()
{
    emit parametersChanged();
}
