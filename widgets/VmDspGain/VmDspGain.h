/*
 * Holds the state of a gain strip and gives owners access to it through properties, getters and
 * one change signal. parametersChanged carries no value, so a listener reads the gain and button
 * states back through the getters. The member initialisers set the starting state, which
 * buildLayout applies to the widgets after fitting the gain and its default to the limits. Levels
 * travel the other way, from the owner through the post slots to the meter.
 */
#pragma once

#include "VmDspGainGlobal.h"
#include "mySlider.h"
#include "mySpinBox.h"
#include "VmMeter.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

// Channel gain strip: two toggle buttons, captions, a fader beside a level meter and a
// numeric dB field.
class VMDSPGAIN_EXPORT VmDspGain : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString name READ Name WRITE setName)
    Q_PROPERTY(QColor labelColor READ labelColor WRITE setLabelColor)
    Q_PROPERTY(int ports READ ports WRITE setPorts)
    Q_PROPERTY(bool showMeter READ ShowMeter WRITE setShowMeter)
    Q_PROPERTY(bool showSlider READ ShowSlider WRITE setShowSlider)
    Q_PROPERTY(bool showSpinBox READ ShowSpinBox WRITE setShowSpinBox)
    Q_PROPERTY(bool showLabel READ ShowLabel WRITE setShowLabel)
    Q_PROPERTY(bool showButton1 READ ShowButton1 WRITE setShowButton1)
    Q_PROPERTY(bool showButton2 READ ShowButton2 WRITE setShowButton2)
    Q_PROPERTY(QString label_1_text READ Label_1 WRITE setLabel_1)
    Q_PROPERTY(QString label_2_text READ Label_2 WRITE setLabel_2)
    Q_PROPERTY(QString button1_text READ Button1_text WRITE setButton1_text)
    Q_PROPERTY(QString button2_text READ Button2_text WRITE setButton2_text)
    Q_PROPERTY(bool button1 READ Button1 WRITE setButton1)
    Q_PROPERTY(bool defButton1 READ DefButton1 WRITE setDefButton1)
    Q_PROPERTY(bool button2 READ Button2 WRITE setButton2)
    Q_PROPERTY(bool defButton2 READ DefButton2 WRITE setDefButton2)
    Q_PROPERTY(double gain READ Gain WRITE setGain)
    Q_PROPERTY(double defgain READ DefGain WRITE setDefGain)
    Q_PROPERTY(double mingain READ MinGain WRITE setMinGain)
    Q_PROPERTY(double maxgain READ MaxGain WRITE setMaxGain)

public:
    explicit VmDspGain(QWidget *parent = nullptr);
    ~VmDspGain() override;

    void setGain(double dB);
    double Gain() const;
    void setDefGain(double dB);
    double DefGain() const;
    void setMinGain(double dB);
    double MinGain() const;
    void setMaxGain(double dB);
    double MaxGain() const;

    void setButton1(bool on);
    bool Button1() const;
    void setButton2(bool on);
    bool Button2() const;
    void setDefButton1(bool on);
    bool DefButton1() const;
    void setDefButton2(bool on);
    bool DefButton2() const;

    void setButton1_text(const QString &text);
    QString Button1_text() const;
    void setButton2_text(const QString &text);
    QString Button2_text() const;
    void setLabel_1(const QString &text);
    QString Label_1() const;
    void setLabel_2(const QString &text);
    QString Label_2() const;

    void setName(const QString &name);
    QString Name() const;
    void setLabelColor(const QColor &color);
    QColor labelColor() const;
    void setPorts(int n);
    int ports() const;

    void setShowMeter(bool show);
    bool ShowMeter() const;
    void setShowSlider(bool show);
    bool ShowSlider() const;
    void setShowSpinBox(bool show);
    bool ShowSpinBox() const;
    void setShowLabel(bool show);
    bool ShowLabel() const;
    void setShowButton1(bool show);
    bool ShowButton1() const;
    void setShowButton2(bool show);
    bool ShowButton2() const;

    VMMeter *getMeter() const;

    // The fader's own controls; owners may set their steps and decimals.
    mySlider *slider = nullptr;
    // Its limits belong to setMinGain and setMaxGain, which keep m_minGain and m_maxGain in step.
    // Its decimals also decide how sliderGainChanged rounds a fader position.
    mySpinBox *spinBox = nullptr;

signals:
    // Emitted by each setGain call and by button clicks, but not by setButton1 or setButton2.
    void parametersChanged();

public slots:
    // Levels go straight to the meter and aren't stored in the strip.
    void postDbValue1(double dB);
    void postDbValue2(double dB);
    void Button1Changed(bool val);
    void Button2Changed(bool val);
    void spinGainChanged(double gain);
    void spinGainEditFinished();
    // Here gain is a fader position from 0 to 100, not a value in dB.
    void sliderGainChanged(int gain);
    void parameterReset();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildLayout();
    void fitFieldWidth();

    QPushButton *m_button1 = nullptr;
    QPushButton *m_button2 = nullptr;
    QLabel *m_caption1 = nullptr;
    QLabel *m_caption2 = nullptr;
    // The parent given to the constructor, possibly null; paintEvent asks it to repaint after a
    // visible change.
    QWidget *m_parent;
    QString m_name;
    QColor m_labelColor;
    int m_ports = 1;
    bool m_showMeter = true;
    bool m_showSpinBox = true;
    // Set at the first Show event and never cleared; until then fitFieldWidth does nothing.
    bool m_shown = false;
    bool m_showSlider = true;
    bool m_showButton1 = true;
    bool m_showButton2 = true;
    bool m_showLabel = true;
    QString m_captionText1;
    QString m_captionText2;
    // Reference copies from which paintEvent restores the button texts.
    QString m_buttonText1;
    QString m_buttonText2;
    // Kept in step with the button by setButton1 and, after a click, by Button1Changed.
    bool m_buttonState1 = true;
    bool m_defButton1 = true;
    bool m_buttonState2 = true;
    bool m_defButton2 = true;
    // Current gain in dB, not rounded to the field's decimals; setGain clamps it to the limits
    // below.
    double m_gain = 0.0;
    double m_defGain = 0.0;
    // Both limits set the fader's scale: position = (gain - min) / (max - min) * 100, truncated.
    double m_minGain = -100.0;
    double m_maxGain = 12.0;
    QVBoxLayout *m_mainLayout = nullptr;
    // Parent of the visible controls; its layout's side margins enter the width worked out by
    // fitFieldWidth.
    QWidget *m_container = nullptr;
    VMMeter *m_meter = nullptr;
};
