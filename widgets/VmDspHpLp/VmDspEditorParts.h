#ifndef VMDSPEDITORPARTS_H
#define VMDSPEDITORPARTS_H

// Internal helpers shared by the DSP editor widgets (compiled into each library, not exported).

#include <QAbstractSpinBox>
#include <QColor>
#include <QDial>
#include <QDoubleSpinBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QString>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace VmDspEditorParts {

// Below lo gives lo; otherwise above hi gives hi (so lo wins when the limits cross).
template <class T>
inline T clamp(T v, T lo, T hi)
{
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

// Dial positions are whole numbers; anything out of int range (or not a number) is pinned.
inline int dialInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(std::trunc(v));
}

// Frequency dial position: trunc(log10(Hz) * 10000).
inline int logDial(double hz)
{
    return dialInt(std::log10(hz) * 10000.0);
}

inline double logDialHz(int v)
{
    return std::pow(10.0, v / 10000.0);
}

// Gain, Q and threshold dials work in tenths.
inline int tenths(double v)
{
    return dialInt(v * 10.0);
}

// Ratio, attack and release dials work in whole units.
inline int units(double v)
{
    return dialInt(v);
}

inline QString colourStyle(const QColor &c)
{
    const QString rgb = QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
    return QStringLiteral("QGroupBox{ color: ") + rgb + QStringLiteral("; } QLabel{ color: ") + rgb
        + QStringLiteral("; }");
}

// Blocks the signals of two objects for its lifetime and restores their previous state.
class SignalBlock
{
public:
    SignalBlock(QObject *a, QObject *b) : m_a(a), m_b(b), m_wasA(a->blockSignals(true)), m_wasB(b->blockSignals(true)) {}
    ~SignalBlock()
    {
        m_b->blockSignals(m_wasB);
        m_a->blockSignals(m_wasA);
    }
    SignalBlock(const SignalBlock &) = delete;
    SignalBlock &operator=(const SignalBlock &) = delete;

private:
    QObject *m_a;
    QObject *m_b;
    bool m_wasA;
    bool m_wasB;
};

// Small 7-point field or combo box, Minimum/Minimum, 0 x 15 at least.
inline void styleSmallControl(QWidget *w)
{
    QFont font = w->font();
    font.setPointSize(7);
    w->setFont(font);
    QSizePolicy policy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    policy.setHeightForWidth(w->sizePolicy().hasHeightForWidth());
    w->setSizePolicy(policy);
    w->setMinimumSize(0, 15);
}

template <class Field>
inline void configureField(Field *field, double step, const QString &suffix)
{
    field->setSingleStep(step);
    field->setSuffix(suffix);
}

inline void configureField(QDoubleSpinBox *field, int decimals, double step, const QString &suffix)
{
    field->setDecimals(decimals);
    configureField<QDoubleSpinBox>(field, step, suffix);
}

// One parameter block: [label over a spacer | dial] above the field, added to `into`.
template <class Field>
inline void addDialBlock(QBoxLayout *into, QWidget *owner, const QString &text, int labelWidth,
                         QDial *&dial, Field *&field)
{
    auto *block = new QVBoxLayout;
    auto *row = new QHBoxLayout;
    auto *labelColumn = new QVBoxLayout;
    auto *label = new QLabel(text, owner);
    label->setMinimumWidth(labelWidth);
    labelColumn->addWidget(label);
    labelColumn->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    row->addLayout(labelColumn);
    dial = new QDial(owner);
    row->addWidget(dial);
    block->addLayout(row);
    field = new Field(owner);
    field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    styleSmallControl(field);
    block->addWidget(field);
    into->addLayout(block);
}

// The "Type:" label row: [label in its column | 20 x 15 spacer], returned for the caller to place.
inline QHBoxLayout *typeLabelRow(QWidget *owner, QLabel **labelOut = nullptr)
{
    auto *row = new QHBoxLayout;
    auto *column = new QVBoxLayout;
    auto *label = new QLabel(QStringLiteral("Type:"), owner);
    label->setMinimumWidth(32);
    column->addWidget(label);
    row->addLayout(column);
    row->addItem(new QSpacerItem(20, 15, QSizePolicy::Expanding, QSizePolicy::Minimum));
    if (labelOut)
        *labelOut = label;
    return row;
}

// Changes a control's limits without the change feeding back into the editor's slots.
template <class Control, class T>
inline void setControlMinimum(Control *c, T m)
{
    const bool was = c->blockSignals(true);
    c->setMinimum(m);
    c->blockSignals(was);
}

template <class Control, class T>
inline void setControlMaximum(Control *c, T m)
{
    const bool was = c->blockSignals(true);
    c->setMaximum(m);
    c->blockSignals(was);
}

// One numeric parameter of an editor (value, default and limits, which stay the editor's
// fields) shown on a dial and a field. The editor's own setter wraps set() and adds its
// repaint and recomputation.
template <class T, class Field>
struct DialParam
{
    using FieldValue = std::decay_t<decltype(std::declval<Field &>().value())>;

    T &value;
    T &def;
    T &min;
    T &max;
    QDial *dial;
    Field *field;
    int (*dialOf)(double);
    bool dialFollowsField; // the dial shows the field's rounded value, not the stored one

    static FieldValue fieldValue(T v)
    {
        if constexpr (std::is_integral_v<FieldValue>)
            return static_cast<FieldValue>(dialInt(double(v)));
        else
            return static_cast<FieldValue>(v);
    }

    // Clamps and shows the value with the controls' signals blocked.
    void set(T v)
    {
        SignalBlock block(dial, field);
        value = clamp(v, min, max);
        field->setValue(fieldValue(value));
        dial->setValue(dialOf(dialFollowsField ? double(field->value()) : double(value)));
    }

    void setDefault(T v) { def = clamp(v, min, max); }

    // setValue is the editor's setter, called when the value lies beyond the new limit.
    template <class Setter>
    void setMinimum(T m, Setter &&setValue)
    {
        min = m;
        if (value < m)
            setValue(m);
        if (def < m)
            def = m;
        setControlMinimum(dial, dialOf(double(m)));
        setControlMinimum(field, fieldValue(m));
    }

    template <class Setter>
    void setMaximum(T m, Setter &&setValue)
    {
        max = m;
        if (value > m)
            setValue(m);
        if (def > m)
            def = m;
        setControlMaximum(dial, dialOf(double(m)));
        setControlMaximum(field, fieldValue(m));
    }
};

} // namespace VmDspEditorParts

#endif
