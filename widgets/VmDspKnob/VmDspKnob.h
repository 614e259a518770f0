/*
 * Declares a gain widget that owners drive through setters or Qt properties and watch through
 * parametersChanged(). Gain, its limits and its default are stored in dB, and the dial works on
 * ten times that value. Level readings arrive through the preDbValue() and postDbValue() slots and
 * go straight to the meter without touching the gain. Visibility setters take effect at the next
 * paint.
 */
#pragma once

#include "VmMeter.h"

#include <QString>
#include <QWidget>

#if defined(VMDSPKNOB_LIBRARY)
// Define VMDSPKNOB_LIBRARY only when building the library itself; users of the header then import
// the class.
#define VMDSPKNOB_EXPORT Q_DECL_EXPORT
#else
#define VMDSPKNOB_EXPORT Q_DECL_IMPORT
#endif

class QCheckBox;
class QDial;
class QDoubleSpinBox;
class QHBoxLayout;

// Compact gain control: a dial in tenths of a dB, a dB field, mute and invert switches and a
// two-bar meter (before and after the gain).
class VMDSPKNOB_EXPORT VmDspKnob : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString name READ Name WRITE setName)
    Q_PROPERTY(bool showMeter READ ShowMeter WRITE setShowMeter)
    Q_PROPERTY(bool showMute READ ShowMute WRITE setShowMute)
    Q_PROPERTY(bool showInvert READ ShowInvert WRITE setShowInvert)
    Q_PROPERTY(bool showSpinBox READ ShowSpinBox WRITE setShowSpinBox)
    Q_PROPERTY(bool showNotches READ ShowNotches WRITE setShowNotches)
    Q_PROPERTY(double notchTarget READ NotchTarget WRITE setNotchTarget)
    Q_PROPERTY(bool muted READ Muted WRITE setMuted)
    Q_PROPERTY(bool defMute READ DefMute WRITE setDefMute)
    Q_PROPERTY(bool inverted READ Inverted WRITE setInverted)
    Q_PROPERTY(bool defInvert READ DefInvert WRITE setDefInvert)
    Q_PROPERTY(double gain READ Gain WRITE setGain)
    Q_PROPERTY(double defgain READ DefGain WRITE setDefGain)
    Q_PROPERTY(double mingain READ MinGain WRITE setMinGain)
    Q_PROPERTY(double maxgain READ MaxGain WRITE setMaxGain)

public:
    explicit VmDspKnob(QWidget *parent = nullptr);
    ~VmDspKnob() override;

    // Limits the value to the current range and emits parametersChanged() on every call, even if
    // the gain stays the same.
    void setGain(double dB);
    double Gain() const;
    void setDefGain(double dB);
    double DefGain() const;
    // Raising this above the current gain or default pulls them along.
    void setMinGain(double dB);
    double MinGain() const;
    void setMaxGain(double dB);
    double MaxGain() const;

    void setMuted(bool on);
    bool Muted() const;
    void setInverted(bool on);
    bool Inverted() const;
    void setDefMute(bool on);
    bool DefMute() const;
    void setDefInvert(bool on);
    bool DefInvert() const;

    void setName(const QString &name);
    QString Name() const;
    void setNotchTarget(double target);
    double NotchTarget() const;

    void setShowMeter(bool show);
    bool ShowMeter() const;
    void setShowMute(bool show);
    bool ShowMute() const;
    void setShowInvert(bool show);
    bool ShowInvert() const;
    void setShowSpinBox(bool show);
    bool ShowSpinBox() const;
    void setShowNotches(bool show);
    bool ShowNotches() const;

signals:
    void parametersChanged();

public slots:
    void preDbValue(double dB);
    void postDbValue(double dB);
    void mutedCheckBoxChanged(bool mute);
    void invertedCheckBoxChanged(bool invert);
    void spinGainChanged(double gain);
    void knobGainChanged(int gain);
    void parameterReset();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildLayout();

    QCheckBox *m_muteBox = nullptr;
    QCheckBox *m_invertBox = nullptr;
    QDial *m_dial = nullptr;
    QDoubleSpinBox *m_field = nullptr;
    // The constructor's parent, not owned and possibly null; paintEvent() updates it after a
    // visible change.
    QWidget *m_parent;
    QString m_name;
    bool m_showMeter = true;
    bool m_showMute = true;
    bool m_showInvert = true;
    bool m_showSpinBox = true;
    bool m_showNotches = true;
    // Starts muted and inverted, matching the reset defaults below; a paint with the switch hidden
    // clears the flag.
    bool m_muted = true;
    bool m_defMute = true;
    bool m_inverted = true;
    bool m_defInvert = true;
    double m_gain = 0.0;
    double m_defGain = 0.0;
    // The dial range follows from these limits: -1000 to 120.
    double m_minGain = -100.0;
    double m_maxGain = 12.0;
    QHBoxLayout *m_mainLayout = nullptr;
    QWidget *m_container = nullptr;
    VMMeter *m_meter = nullptr;
};
