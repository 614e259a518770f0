/*
 * Keeps one gain in dB and shows it on a 0 to 100 fader and a numeric field, beside a level meter
 * and two toggle buttons. The fader, the field, its arrow and page keys and the wheel all lead to
 * setGain, which clamps the value, updates both controls with their signals blocked and emits
 * parametersChanged. buildLayout has to run before the setters, which use the widgets it creates.
 * The show setters only store flags, and paintEvent turns these into visibility.
 */
#include "VmDspGain.h"

#include "VmMeter.h"

#include <QByteArray>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {

// Rounds half up to the field's decimals, the way the fader reports its positions: one step
// more than r = floor(x * 10^d) when the next digit of x is above 4, which is floor(x * 10^d + 1/2).
// The digits are those of x's decimal form to 9 places, far below any step and far above the
// error of the arithmetic that made x: -12.599999999999994 rounds as the -12.6 it stands for.
// The next digit is a whole digit, so a 4 with more digits behind it stays a 4 and rounds down
// (-7.58 at whole dB gives -8, as half up asks); read as x * 10^(d+1) - 10r it would be 4.2.
double roundToDecimals(double x, int decimals)
{
    // One digit beyond the wanted decimals is the least that works: unit is then 10 or more and
    // unit / 2 is an exact half step.
    const int kept = qMax(9, decimals + 1);
    bool ok = false;
    // x in units of 10^-kept.
    const qint64 units = QByteArray::number(x, 'f', kept).replace('.', QByteArray()).toLongLong(&ok);
    if (!ok) // not finite, or far beyond any gain
        return x;
    qint64 unit = 1;
    for (int i = decimals; i < kept; ++i)
        unit *= 10;
    // floor((units + unit / 2) / unit): half a step up, then down to a whole step.
    const qint64 lifted = units + unit / 2;
    // Integer division truncates toward zero, so a negative remainder takes one more step down.
    // For -12.6 at one decimal, lifted is -12550000000: the quotient is -125 with a negative
    // remainder, giving -126 steps and so -12.6.
    const qint64 steps = lifted / unit - (lifted % unit < 0 ? 1 : 0);
    return double(steps) / std::pow(10.0, decimals);
}

// Returns true only if the visibility was switched, which is how paintEvent knows that something
// changed.
bool setShown(QWidget *widget, bool shown)
{
    // isHidden is the widget's own flag and, unlike isVisible, doesn't depend on its parents being
    // on screen. It equals shown just when the widget is in the opposite state.
    if (widget->isHidden() != shown)
        return false;
    widget->setVisible(shown);
    return true;
}

} // namespace

VmDspGain::VmDspGain(QWidget *parent)
    : QWidget(parent)
    , m_parent(parent)
    , m_name(QStringLiteral("Input Gain"))
    , m_captionText1(QStringLiteral("pre"))
    , m_captionText2(QStringLiteral("post"))
    , m_buttonText1(QStringLiteral("one"))
    , m_buttonText2(QStringLiteral("two"))
{
    // Must come first: the connections and event filters below need the widgets made here.
    buildLayout();
    setMinimumSize(50, 100);
    setMaximumWidth(50);
    // clicked comes from a user's action and not from setChecked, so setButton1 and setButton2
    // don't emit parametersChanged by way of these slots.
    connect(m_button1, &QPushButton::clicked, this, &VmDspGain::Button1Changed);
    connect(m_button2, &QPushButton::clicked, this, &VmDspGain::Button2Changed);
    connect(slider, &QSlider::valueChanged, this, &VmDspGain::sliderGainChanged);
    connect(spinBox, &QDoubleSpinBox::editingFinished, this, &VmDspGain::spinGainEditFinished);
    installEventFilter(this);
    spinBox->installEventFilter(this);
}

VmDspGain::~VmDspGain() = default;

void VmDspGain::buildLayout()
{
    QFont small = font();
    small.setPointSize(7);

    // The controls start as children of the strip and pass to m_container when their layouts join
    // rows; Qt's parent ownership deletes them.
    m_button1 = new QPushButton(m_buttonText1, this);
    m_button2 = new QPushButton(m_buttonText2, this);
    m_caption1 = new QLabel(m_captionText1, this);
    m_caption2 = new QLabel(m_captionText2, this);
    slider = new mySlider(this);
    spinBox = new mySpinBox(this);
    for (QWidget *w : {static_cast<QWidget *>(m_button1), static_cast<QWidget *>(m_button2),
                       static_cast<QWidget *>(m_caption1), static_cast<QWidget *>(m_caption2),
                       static_cast<QWidget *>(spinBox)})
        w->setFont(small);

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);
    m_container = new QWidget(this);
    m_container->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::MinimumExpanding);
    m_mainLayout->addWidget(m_container, 0);

    auto *rows = new QVBoxLayout(m_container);
    // The buttons and the gain field take nearly the whole width, so that "Mute" and "-20.0 dB"
    // fit a narrow strip; the captions and the fader keep their inset.
    const int inset = 7;
    rows->setContentsMargins(2, 0, 2, 0);
    rows->setSpacing(2);

    auto *buttons = new QVBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(3);
    for (QPushButton *b : {m_button1, m_button2}) {
        b->setFlat(true);
        // Only a checkable button makes clicked carry a changing state; otherwise its argument
        // would be false each time.
        b->setCheckable(true);
        buttons->addWidget(b);
    }
    m_button1->setChecked(m_buttonState1);
    m_button2->setChecked(m_buttonState2);
    rows->addLayout(buttons, 0);

    auto *captions = new QHBoxLayout;
    captions->setContentsMargins(10 + inset, 0, inset, 0);
    captions->setSpacing(3);
    captions->addWidget(m_caption1);
    captions->addItem(new QSpacerItem(1, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    captions->addWidget(m_caption2);
    rows->addLayout(captions, 0);

    auto *faderRow = new QHBoxLayout;
    faderRow->setContentsMargins(inset, 0, inset, 0);
    faderRow->setSpacing(3);
    slider->setOrientation(Qt::Vertical);
    // Positions are hundredths of the gain range, so one step is 1.12 dB for -100 to 12.
    slider->setRange(0, 100);
    slider->setMinimumWidth(7);
    slider->setMaximumWidth(7);
    faderRow->addWidget(slider);
    m_meter = new VMMeter(m_container);
    m_meter->setPorts(m_ports);
    faderRow->addWidget(m_meter);
    rows->addLayout(faderRow, 1);

    auto *fieldRow = new QVBoxLayout;
    fieldRow->setContentsMargins(0, 0, 0, 0);
    fieldRow->setSpacing(0);
    spinBox->setMinimumSize(0, 15);
    spinBox->setDecimals(1);
    spinBox->setSingleStep(0.1);
    spinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spinBox->setSuffix(QStringLiteral(" dB"));
    fieldRow->addWidget(spinBox);
    rows->addLayout(fieldRow, 0);

    // The gain and its default are brought inside the limits, and the field gets its range before
    // setGain runs: a new QDoubleSpinBox spans 0 to 99.99 and would cut -20 to 0.
    if (m_gain < m_minGain)
        m_gain = m_minGain;
    if (m_defGain < m_minGain)
        m_defGain = m_minGain;
    spinBox->setMinimum(m_minGain);
    if (m_gain > m_maxGain)
        m_gain = m_maxGain;
    if (m_defGain > m_maxGain)
        m_defGain = m_maxGain;
    spinBox->setMaximum(m_maxGain);
    setGain(m_gain);
}

// Values beyond the limits are clamped, so 20 becomes 12 with the initial range. m_gain keeps the
// result unrounded, while the field shows it to its own decimals.
void VmDspGain::setGain(double dB)
{
    // Without the blocks the fader would feed its coarse position back: 0 dB lies at 100 / 112 *
    // 100 = 89.3, is set as 89, and sliderGainChanged would turn that into -0.3 dB.
    const QSignalBlocker sliderBlock(slider);
    const QSignalBlocker fieldBlock(spinBox);
    if (dB < m_minGain)
        dB = m_minGain;
    else if (dB > m_maxGain)
        dB = m_maxGain;
    m_gain = dB;
    const double span = m_maxGain - m_minGain;
    // An empty or reversed range puts the fader at 0, which also avoids a division by zero.
    slider->setValue(span > 0.0 ? int((m_gain - m_minGain) / span * 100.0) : 0);
    spinBox->setValue(m_gain);
    update();
    // Emitted on each call, even when the gain stays the same, so a handler that calls setGain
    // unconditionally would recurse.
    emit parametersChanged();
}

double VmDspGain::Gain() const
{
    return m_gain;
}

void VmDspGain::setDefGain(double dB)
{
    // qBound needs ordered bounds, which qMax ensures; with crossed limits the default becomes
    // m_minGain. The current gain is left alone until parameterReset.
    m_defGain = qBound(m_minGain, dB, qMax(m_minGain, m_maxGain));
}

double VmDspGain::DefGain() const
{
    return m_defGain;
}

void VmDspGain::setMinGain(double dB)
{
    // Stored first because setGain scales the fader by it. Raising the limit to -10 with the gain
    // at -20 gives a gain of -10 and the fader at 0; with -100 still stored, the fader would land
    // at 80.
    m_minGain = dB;
    if (dB > m_gain)
        setGain(dB);
    if (m_minGain > m_defGain)
        m_defGain = m_minGain;
    spinBox->setMinimum(dB);
    fitFieldWidth();
}

double VmDspGain::MinGain() const
{
    return m_minGain;
}

void VmDspGain::setMaxGain(double dB)
{
    // Works like setMinGain from the other end: with the gain at 5, a new limit of 0 pulls the
    // gain down to 0 and the fader to 100.
    m_maxGain = dB;
    if (dB < m_gain)
        setGain(dB);
    if (m_maxGain < m_defGain)
        m_defGain = m_maxGain;
    spinBox->setMaximum(dB);
    fitFieldWidth();
}

double VmDspGain::MaxGain() const
{
    return m_maxGain;
}

void VmDspGain::setButton1(bool on)
{
    m_buttonState1 = on;
    m_button1->setChecked(on);
    update();
}

bool VmDspGain::Button1() const
{
    return m_buttonState1;
}

void VmDspGain::setButton2(bool on)
{
    m_buttonState2 = on;
    m_button2->setChecked(on);
    update();
}

bool VmDspGain::Button2() const
{
    return m_buttonState2;
}

void VmDspGain::setDefButton1(bool on)
{
    m_defButton1 = on;
    update();
}

bool VmDspGain::DefButton1() const
{
    return m_defButton1;
}

void VmDspGain::setDefButton2(bool on)
{
    m_defButton2 = on;
    update();
}

bool VmDspGain::DefButton2() const
{
    return m_defButton2;
}

void VmDspGain::Button1Changed(bool val)
{
    m_buttonState1 = val;
    emit parametersChanged();
}

void VmDspGain::Button2Changed(bool val)
{
    m_buttonState2 = val;
    emit parametersChanged();
}

void VmDspGain::parameterReset()
{
    // The buttons come first because setGain emits parametersChanged, and listeners that read the
    // strip then find all three defaults in place.
    setButton1(m_defButton1);
    setButton2(m_defButton2);
    setGain(m_defGain);
}

void VmDspGain::setButton1_text(const QString &text)
{
    // paintEvent puts m_buttonText1 back whenever the button shows another text, so both must
    // change together.
    m_buttonText1 = text;
    m_button1->setText(text);
    update();
}

QString VmDspGain::Button1_text() const
{
    return m_button1->text();
}

void VmDspGain::setButton2_text(const QString &text)
{
    m_buttonText2 = text;
    m_button2->setText(text);
    update();
}

QString VmDspGain::Button2_text() const
{
    return m_button2->text();
}

void VmDspGain::setLabel_1(const QString &text)
{
    m_captionText1 = text;
    m_caption1->setText(text);
    update();
}

QString VmDspGain::Label_1() const
{
    return m_caption1->text();
}

void VmDspGain::setLabel_2(const QString &text)
{
    m_captionText2 = text;
    m_caption2->setText(text);
    update();
}

QString VmDspGain::Label_2() const
{
    return m_caption2->text();
}

void VmDspGain::setName(const QString &name)
{
    m_name = name;
    update();
}

QString VmDspGain::Name() const
{
    return m_name;
}

void VmDspGain::setLabelColor(const QColor &color)
{
    m_labelColor = color;
    m_meter->setLabelColor(color);
    update();
}

QColor VmDspGain::labelColor() const
{
    return m_labelColor;
}

void VmDspGain::setPorts(int n)
{
    m_ports = n;
    m_meter->setPorts(n);
    const int w = n > 1 ? 59 : 50;
    setMinimumSize(w, 100);
    setMaximumWidth(w);
    update();
}

// The strip is at least as wide as its field needs to show either end of its range whole, so a
// larger font or dpi widens it where the usual width would cut "-60.0 dB"; at the usual font it
// keeps its width.
void VmDspGain::fitFieldWidth()
{
    // Style metrics are taken only once a Show event has set m_shown, and a hidden field needs no
    // room.
    if (!m_showSpinBox || !m_shown)
        return;
    const QFontMetrics fm(spinBox->font());
    int text = 0;
    for (double v : { spinBox->minimum(), spinBox->maximum() })
        text = qMax(text,
            fm.horizontalAdvance(spinBox->prefix()
                + spinBox->locale().toString(v, 'f', spinBox->decimals()) + spinBox->suffix()));
    QStyleOptionSpinBox opt;
    opt.initFrom(spinBox);
    // The 100 is a trial width: what counts is how much of it the style keeps from the edit field.
    // If 94 remain, the frame costs 6, and need is text + 4 + 6 + 2 + 2.
    opt.rect = QRect(0, 0, 100, qMax(spinBox->height(), spinBox->minimumHeight()));
    opt.buttonSymbols = QAbstractSpinBox::NoButtons;
    opt.frame = spinBox->hasFrame();
    opt.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
    const QRect edit
        = spinBox->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, spinBox);
    // The field's line edit keeps two pixels beside its text.
    const QMargins rows = m_container->layout()->contentsMargins();
    const int need = text + 2 * 2 + (opt.rect.width() - edit.width()) + rows.left() + rows.right();
    // This only widens. The maximum has to follow the minimum, since the constructor and setPorts
    // hold both at the same width.
    if (minimumWidth() < need)
        setMinimumWidth(need);
    if (maximumWidth() < need)
        setMaximumWidth(need);
}

int VmDspGain::ports() const
{
    return m_ports;
}

void VmDspGain::setShowMeter(bool show)
{
    // Only recorded, as in the other show setters; the repaint requested by update() lets
    // paintEvent switch the visibility.
    m_showMeter = show;
    update();
}

bool VmDspGain::ShowMeter() const
{
    return m_showMeter;
}

void VmDspGain::setShowSlider(bool show)
{
    m_showSlider = show;
    update();
}

bool VmDspGain::ShowSlider() const
{
    return m_showSlider;
}

void VmDspGain::setShowSpinBox(bool show)
{
    m_showSpinBox = show;
    update();
}

bool VmDspGain::ShowSpinBox() const
{
    return m_showSpinBox;
}

void VmDspGain::setShowLabel(bool show)
{
    m_showLabel = show;
    update();
}

bool VmDspGain::ShowLabel() const
{
    return m_showLabel;
}

void VmDspGain::setShowButton1(bool show)
{
    m_showButton1 = show;
    update();
}

bool VmDspGain::ShowButton1() const
{
    return m_showButton1;
}

void VmDspGain::setShowButton2(bool show)
{
    m_showButton2 = show;
    update();
}

bool VmDspGain::ShowButton2() const
{
    return m_showButton2;
}

void VmDspGain::postDbValue1(double dB)
{
    m_meter->setDbValuePort1(dB);
}

void VmDspGain::postDbValue2(double dB)
{
    m_meter->setDbValuePort2(dB);
}

VMMeter *VmDspGain::getMeter() const
{
    return m_meter;
}

void VmDspGain::sliderGainChanged(int gain)
{
    // Maps 0 to 100 linearly onto the range: position 78 gives 112 * 0.78 - 100 = -12.64, which
    // rounds to -12.6 at one decimal.
    const double x = (m_maxGain - m_minGain) * (gain / 100.0) + m_minGain;
    setGain(roundToDecimals(x, spinBox->decimals()));
}

void VmDspGain::spinGainChanged(double gain)
{
    setGain(gain);
}

void VmDspGain::spinGainEditFinished()
{
    // The field's rounded value becomes the gain. editingFinished also comes on loss of focus, so
    // -12.34 set from code turns into -12.3 when the field is left.
    setGain(spinBox->value());
}

bool VmDspGain::eventFilter(QObject *watched, QEvent *event)
{
    // Measured once the strip and its field have their final style (a style sheet of the window
    // changes the field's frame), and again whenever the range changes after that.
    if (watched == this && event->type() == QEvent::Show) {
        m_shown = true;
        fitFieldWidth();
    }
    if (watched == spinBox && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const QSignalBlocker block(spinBox);
            const double step = spinBox->singleStep();
            // The step starts from the displayed value, and the field limits and rounds the
            // result: a stored -12.34, shown as -12.3, goes up to -12.2.
            spinBox->setValue(spinBox->value() + (key == Qt::Key_Up ? step : -step));
            setGain(spinBox->value());
            // Consumed here, or the field would step a second time by itself.
            return true;
        }
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            const QSignalBlocker block(spinBox);
            // A page is 10 dB whatever the single step is; the spin box's own handling would move
            // ten single steps, which is 1 dB at 0.1.
            spinBox->setValue(spinBox->value() + (key == Qt::Key_PageUp ? 10.0 : -10.0));
            spinGainEditFinished();
            return true;
        }
        return false;
    }
    // The fader and the field accept their wheel events, so those don't propagate to the strip;
    // what arrives comes from the rest of its area.
    if (watched == this && event->type() == QEvent::Wheel) {
        const bool up = static_cast<QWheelEvent *>(event)->angleDelta().y() > 0;
        const double step = spinBox->singleStep();
        spinBox->setValue(spinBox->value() + (up ? step : -step));
        setGain(spinBox->value());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void VmDspGain::paintEvent(QPaintEvent *)
{
    // Only a visible change asks the parent to repaint, so the two never loop.
    bool changed = false;
    if (!m_showLabel) {
        changed |= setShown(m_caption1, false);
        changed |= setShown(m_caption2, false);
    }
    // Captions go with the meter's ports: with labels on, one port shows the first and two or more
    // show both, while a hidden meter hides them too.
    if (m_showMeter) {
        changed |= setShown(m_meter, true);
        if (m_showLabel) {
            changed |= setShown(m_caption1, m_ports >= 1);
            changed |= setShown(m_caption2, m_ports >= 2);
        }
    } else {
        changed |= setShown(m_meter, false);
        changed |= setShown(m_caption1, false);
        changed |= setShown(m_caption2, false);
    }
    changed |= setShown(spinBox, m_showSpinBox);
    changed |= setShown(slider, m_showSlider);
    changed |= setShown(m_button1, m_showButton1);
    changed |= setShown(m_button2, m_showButton2);
    if (m_button1->text() != m_buttonText1)
        m_button1->setText(m_buttonText1);
    if (m_button2->text() != m_buttonText2)
        m_button2->setText(m_buttonText2);
    // A minimum raised by fitFieldWidth can exceed the current width; position and height are
    // kept.
    const QRect wanted(x(), y(), qMax(width(), minimumWidth()), height());
    if (wanted != geometry()) {
        setGeometry(wanted);
        changed = true;
    }
    if (changed && m_parent)
        m_parent->update();
}
