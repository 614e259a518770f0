/*
 * Declares a filter editor widget and the group box that surrounds its controls. Each value exists
 * as a member, as a Qt property and in a dial and spin box pair, with the setters keeping them
 * together. Setters that change the response lead to compute(), which rebuilds the curve and emits
 * parametersChanged(); owners listen for that signal and then read xData() and yData(). Selection
 * travels separately: a right click on the group box flips it and emits selectionSignal().
 */
#ifndef VMDSPHPLP_H
#define VMDSPHPLP_H

#include <QColor>
#include <QGroupBox>
#include <QString>
#include <QVector>
#include <QWidget>

#if defined(VMDSPHPLP_LIBRARY)
// The library's own build must define VMDSPHPLP_LIBRARY to export these classes; code that merely
// includes the header imports them.
#define VMDSPHPLP_EXPORT Q_DECL_EXPORT
#else
#define VMDSPHPLP_EXPORT Q_DECL_IMPORT
#endif

class QCheckBox;
class QComboBox;
class QDial;
class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QMouseEvent;
class QPaintEvent;
namespace VmDspEditorParts {
// A declaration is enough here because the class only names DialParam as a return type. Code that
// defines or calls those functions needs the full template from VmDspEditorParts.h.
template <class T, class Field>
struct DialParam;
}

// Group box that reports a right-button release and lets the event travel on to its parent.
class VMDSPHPLP_EXPORT VmDspHpLpGroupBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit VmDspHpLpGroupBox(QWidget *parent = nullptr);

signals:
    void rightMouseBtnRelease();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// Editor of one high-pass or low-pass filter; keeps the filter's magnitude response
// on a 1 Hz grid in xData()/yData().
class VMDSPHPLP_EXPORT VmDspHpLp : public QWidget
{
    Q_OBJECT
public:
    // compute() tests for Low and treats anything else as high-pass.
    enum high_low { High = 0, Low = 1 };
    Q_ENUM(high_low)
    enum filter_type { Butterworth = 0, LinkwitzRiley = 1, Bessel = 2, VariableQ = 3 };
    Q_ENUM(filter_type)

private:
    // A write to freq or gain through the property system uses the default noCompute = false, so
    // it recomputes the curve at once.
    Q_PROPERTY(QString name READ Name WRITE setName)
    Q_PROPERTY(QColor graphcolor READ GraphColor WRITE setGraphColor)
    Q_PROPERTY(bool showBypassed READ showBypassed WRITE setshowBypassed)
    Q_PROPERTY(bool bypassed READ Bypassed WRITE setBypassed)
    Q_PROPERTY(double freq READ Freq WRITE setFreq)
    Q_PROPERTY(double deffreq READ DefFreq WRITE setDefFreq)
    Q_PROPERTY(double minfreq READ MinFreq WRITE setMinFreq)
    Q_PROPERTY(double maxfreq READ MaxFreq WRITE setMaxFreq)
    Q_PROPERTY(double gain READ Gain WRITE setGain)
    Q_PROPERTY(double defgain READ DefGain WRITE setDefGain)
    Q_PROPERTY(double mingain READ MinGain WRITE setMinGain)
    Q_PROPERTY(double maxgain READ MaxGain WRITE setMaxGain)
    Q_PROPERTY(double q READ Q WRITE setQ)
    Q_PROPERTY(double defq READ DefQ WRITE setDefQ)
    Q_PROPERTY(double minq READ MinQ WRITE setMinQ)
    Q_PROPERTY(double maxq READ MaxQ WRITE setMaxQ)
    Q_PROPERTY(bool showFilterType READ showFilterType WRITE setshowFilterType)
    Q_PROPERTY(filter_type type READ Type WRITE setType)
    Q_PROPERTY(high_low highlow READ HighLow WRITE setHighLow)

public:
    explicit VmDspHpLp(QWidget *parent = nullptr);
    ~VmDspHpLp() override;

    double Freq() const { return m_freq; }
    double DefFreq() const { return m_defFreq; }
    double MinFreq() const { return m_minFreq; }
    double MaxFreq() const { return m_maxFreq; }
    double Gain() const { return m_gain; }
    double DefGain() const { return m_defGain; }
    double MinGain() const { return m_minGain; }
    double MaxGain() const { return m_maxGain; }
    double Q() const { return m_q; }
    double DefQ() const { return m_defQ; }
    double MinQ() const { return m_minQ; }
    double MaxQ() const { return m_maxQ; }
    bool Bypassed() const { return m_bypassed; }
    bool showBypassed() const { return m_showBypassed; }
    bool showFilterType() const { return m_showFilterType; }
    bool Selected() const { return m_selected; }
    QString Name() const { return m_name; }
    QColor GraphColor() const { return m_graphColor; }
    high_low HighLow() const { return m_highLow; }
    filter_type Type() const { return m_type; }
    // Returns an implicitly shared copy: a caller's vector keeps the old curve when compute()
    // later rewrites the member, so fetch it again after parametersChanged().
    QVector<double> xData() const { return m_xData; }
    QVector<double> yData() const { return m_yData; }

    // With noCompute set, the call skips its own compute() and so also the signal that compute()
    // emits. The caller must compute afterwards, as setParameters() does once for both values.
    void setFreq(double f, bool noCompute = false);
    void setGain(double g, bool noCompute = false);
    void setQ(double q);
    void setParameters(double f, double g);
    void setDefFreq(double f);
    void setDefGain(double g);
    void setDefQ(double q);
    void setMinFreq(double m);
    void setMaxFreq(double m);
    void setMinGain(double m);
    void setMaxGain(double m);
    void setMinQ(double m);
    void setMaxQ(double m);
    void setName(const QString &name);
    void setGraphColor(const QColor &color);
    void setGroupBoxStyle(const QString &style);
    void setBypassed(bool bypassed);
    void setshowBypassed(bool show);
    void setshowFilterType(bool show);
    void setHighLow(high_low hl);
    void setType(filter_type t);
    // Stores the flag silently, without the signal and repaint that a right click causes.
    void setSelected(bool selected);
    void modifyQ(int step);

signals:
    // Emitted at the end of every compute() and on a bypass change, so it can fire several times
    // during parameterReset().
    void parametersChanged();
    void selectionSignal();

public slots:
    void hplpBoxClicked();
    void bypassChanged(bool bypass);
    void spinFreqChanged(double freq);
    void dialFreqChanged(int freq);
    void spinGainChanged(double gain);
    void dialGainChanged(int gain);
    void spinQChanged(double q);
    void dialQChanged(int q);
    void typeChanged(int type);
    void parameterReset();

protected:
    void compute();
    // These write raw levels into the curve, without gain, limit or signal; compute() adds those
    // for the fourth-order pair.
    void hpf_order1();
    void hpf_order2();
    void hpf_order3();
    void hpf_order4();
    void lpf_order1();
    void lpf_order2();
    void lpf_order3();
    void lpf_order4();
    void setupUI(QWidget *form);
    void paintEvent(QPaintEvent *event) override;

private:
    void requestRepaint();
    void resizeData(double maxFreq);
    void firstOrder(bool high);
    void secondOrder(bool high);
    void thirdOrder(bool high);
    void fourthOrder(bool high);
    VmDspEditorParts::DialParam<double, QDoubleSpinBox> freqParam();
    VmDspEditorParts::DialParam<double, QDoubleSpinBox> gainParam();
    VmDspEditorParts::DialParam<double, QDoubleSpinBox> qParam();

    // Controls are created by setupUI() and deleted by Qt's parent-child ownership, which is why
    // the destructor has nothing to do. They are null before that call.
    QCheckBox *m_bypassBox = nullptr;
    QDial *m_freqDial = nullptr;
    QDoubleSpinBox *m_freqSpin = nullptr;
    QDial *m_gainDial = nullptr;
    QDoubleSpinBox *m_gainSpin = nullptr;
    QDial *m_qDial = nullptr;
    QDoubleSpinBox *m_qSpin = nullptr;
    QLabel *m_typeLabel = nullptr;
    QComboBox *m_typeBox = nullptr;
    QWidget *m_typeRow = nullptr;
    QWidget *m_bypassRow = nullptr;
    // The parent given to the constructor, not owned and possibly null; paintEvent() forwards
    // repaints to it.
    QWidget *m_parent = nullptr;
    high_low m_highLow = High;
    bool m_showBypassed = true;
    bool m_bypassed = true;
    QString m_name;
    QColor m_graphColor;
    bool m_selected = false;
    // Starting values that setupUI() pushes into the controls. Keep each value and default within
    // its limits, as 20 <= 1000 <= 20000 does here.
    double m_freq = 1000.0;
    double m_defFreq = 1000.0;
    double m_minFreq = 20.0;
    double m_maxFreq = 20000.0;
    double m_gain = 0.0;
    double m_defGain = 0.0;
    double m_minGain = -18.0;
    double m_maxGain = 12.0;
    double m_q = 1.0;
    double m_defQ = 1.0;
    double m_minQ = 0.3;
    double m_maxQ = 10.0;
    bool m_showFilterType = true;
    filter_type m_type = Bessel;
    // Both vectors must have the same length; resizeData() sizes them together.
    QVector<double> m_xData;
    QVector<double> m_yData;
    QHBoxLayout *m_outerLayout = nullptr;
    VmDspHpLpGroupBox *m_groupBox = nullptr;
    // Set by every repaint request; the paint handler passes it on to the parent once.
    bool m_parentRepaintPending = true;
};

#endif
