#pragma once

#include <QHash>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <initializer_list>

class QLabel;
class QPushButton;
class QSpinBox;
class VmDspGain;

namespace DspForms {

// One edit of a strip: (parameter id, value).
using StripEdit = QPair<int, QVariant>;
// One edit of a dialog: (strip index from 0, (parameter id, value)).
using ChannelEdit = QPair<int, StripEdit>;

// The text of a Mic/Line button: "Line" when on, "Mic" when off.
QString padText(bool line);

// The column of controls of one channel. A user edit leaves as uiChanged (id, value); a device
// value comes in through onChanged and is shown with every signal blocked, so it never goes
// back. The subclass binds each id to the control that shows it.
class ChStrip : public QWidget
{
    Q_OBJECT
public:
    explicit ChStrip(QWidget *parent = nullptr);

    void setLabel(const QString &text);
    QString label() const;
    VmDspGain *fader() const { return m_fader; }

signals:
    void uiChanged(QPair<int, QVariant> edit);

public slots:
    void onEnable(bool on);
    void onChanged(QPair<int, QVariant> edit);
    void onUiChanged(QPair<int, QVariant> edit);
    // A level in dB for the meter; dropped while the strip is disabled.
    void onLevelChange(int val);

protected:
    enum class Kind
    {
        Toggle,  // checkable button, the value as bool
        Pad,     // checkable button reading "Line" when on and "Mic" when off
        Spin,    // spin box, the value as int (clamped by the box)
        Gain,    // the fader, the value as double (clamped by the fader)
        Led      // indicator, the value as bool
    };
    void bind(int id, Kind kind, QWidget *control);
    // The label, the fader (whole dB) and the buttons that Enter must never press.
    void setUp(QLabel *label, VmDspGain *fader, std::initializer_list<QPushButton *> buttons);
    // The fader's value-box step in dB and its slider's single and page step.
    void setFaderSteps(double boxStep, int sliderStep);
    // Key and wheel steps of the box are sent at once as edits of id.
    void sendSteps(QSpinBox *box, int id);
    void edit(int id, const QVariant &value);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Control
    {
        Kind kind;
        QWidget *widget;
    };
    QHash<int, Control> m_controls;
    QLabel *m_label = nullptr;
    VmDspGain *m_fader = nullptr;
    QSpinBox *m_stepped = nullptr;
    int m_steppedId = -1;
};

} // namespace DspForms
