#ifndef VMDSPEDITORPARTS_H
#define VMDSPEDITORPARTS_H

// Internal helpers shared by the DSP editor widgets (compiled into each library, not exported).

#include <QAbstractSpinBox>
#include <QColor>
#include <QDial>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QString>
#include <QVBoxLayout>

#include <cmath>

namespace VmDspEditorParts {

// Below lo gives lo; otherwise above hi gives hi (so lo wins when the limits cross).
inline double clamp(double v, double lo, double hi)
{
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

inline int clampInt(int v, int lo, int hi)
{
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

// Frequency dial position: trunc(log10(Hz) * 10000).
inline int logDial(double hz)
{
    return static_cast<int>(std::trunc(std::log10(hz) * 10000.0));
}

inline double logDialHz(int v)
{
    return std::pow(10.0, v / 10000.0);
}

// Gain, Q and threshold dials work in tenths.
inline int tenths(double v)
{
    return static_cast<int>(std::trunc(v * 10.0));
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

} // namespace VmDspEditorParts

#endif
