/*
 * Declares the editor widget for one compressor/limiter: four values with a dial and a number
 * field, a bypass box, a detector list and a level meter. Getters return the members directly,
 * while changes go through setters that also serve the controls and lead to parametersChanged().
 * That signal carries no data, so a receiver reads what it needs from the getters. Values,
 * defaults and limits are properties, so a form can set them; until then the initialisers below
 * hold.
 */
#ifndef VMDSPCOMPRESSOR_H
#define VMDSPCOMPRESSOR_H

#include <QString>
#include <QWidget>

#if defined(VMDSPCOMPRESSOR_LIBRARY)
// Export while the library itself is built, import for code that uses it.
#define VMDSPCOMPRESSOR_EXPORT Q_DECL_EXPORT
#else
#define VMDSPCOMPRESSOR_EXPORT Q_DECL_IMPORT
#endif

class QCheckBox;
class QComboBox;
class QDial;
class QDoubleSpinBox;
class QGroupBox;
class QHBoxLayout;
class QPaintEvent;
class QSpinBox;
class VMMeter;
namespace VmDspEditorParts {
// This declaration is enough for the private functions that return the template; only the source
// file needs its definition.
template <class T, class Field>
struct DialParam;
}

// Editor of one compressor/limiter with a one-bar level meter that the owner feeds
// through dBInput().
class VMDSPCOMPRESSOR_EXPORT VmDspCompressor : public QWidget
{
    Q_OBJECT
public:
    // The numbers double as item data in the type list. MUTE is not offered there, but code can
    // choose it through setType().
    enum detector_type { MUTE = 0, RMS = 1, PEAK = 2 };
    Q_ENUM(detector_type)

private:
    Q_PROPERTY(QString name READ Name WRITE setName)
    Q_PROPERTY(bool showMeter READ ShowMeter WRITE setShowMeter)
    Q_PROPERTY(bool bypassed READ Bypassed WRITE setBypassed)
    Q_PROPERTY(detector_type type READ Type WRITE setType)
    Q_PROPERTY(double threshold READ Threshold WRITE setThreshold)
    Q_PROPERTY(double defthreshold READ DefThreshold WRITE setDefThreshold)
    Q_PROPERTY(double minthreshold READ MinThreshold WRITE setMinThreshold)
    Q_PROPERTY(double maxthreshold READ MaxThreshold WRITE setMaxThreshold)
    Q_PROPERTY(double ratio READ Ratio WRITE setRatio)
    Q_PROPERTY(int defratio READ DefRatio WRITE setDefRatio)
    Q_PROPERTY(int minratio READ MinRatio WRITE setMinRatio)
    Q_PROPERTY(int maxratio READ MaxRatio WRITE setMaxRatio)
    Q_PROPERTY(int attack READ Attack WRITE setAttack)
    Q_PROPERTY(int defattack READ DefAttack WRITE setDefAttack)
    Q_PROPERTY(int minattack READ MinAttack WRITE setMinAttack)
    Q_PROPERTY(int maxattack READ MaxAttack WRITE setMaxAttack)
    Q_PROPERTY(int release READ Release WRITE setRelease)
    Q_PROPERTY(int defrelease READ DefRelease WRITE setDefRelease)
    Q_PROPERTY(int minrelease READ MinRelease WRITE setMinRelease)
    Q_PROPERTY(int maxrelease READ MaxRelease WRITE setMaxRelease)

public:
    explicit VmDspCompressor(QWidget *parent = nullptr);
    ~VmDspCompressor() override;

    double Threshold() const { return m_threshold; }
    double DefThreshold() const { return m_defThreshold; }
    double MinThreshold() const { return m_minThreshold; }
    double MaxThreshold() const { return m_maxThreshold; }
    double Ratio() const { return m_ratio; }
    // Default and limits of the ratio are set as int, so these casts drop nothing; the ratio
    // itself is returned as double.
    int DefRatio() const { return static_cast<int>(m_defRatio); }
    int MinRatio() const { return static_cast<int>(m_minRatio); }
    int MaxRatio() const { return static_cast<int>(m_maxRatio); }
    int Attack() const { return m_attack; }
    int DefAttack() const { return m_defAttack; }
    int MinAttack() const { return m_minAttack; }
    int MaxAttack() const { return m_maxAttack; }
    int Release() const { return m_release; }
    int DefRelease() const { return m_defRelease; }
    int MinRelease() const { return m_minRelease; }
    int MaxRelease() const { return m_maxRelease; }
    bool Bypassed() const { return m_bypassed; }
    bool ShowMeter() const { return m_showMeter; }
    QString Name() const { return m_name; }
    detector_type Type() const { return m_type; }

    // These four emit parametersChanged() on each call, changed or not, so a receiver must not
    // call them unconditionally from that signal or it will recurse without end.
    void setThreshold(double t);
    void setRatio(double r);
    void setAttack(int a);
    void setRelease(int a);
    void setDefThreshold(double t);
    void setDefRatio(int r);
    void setDefAttack(int a);
    void setDefRelease(int a);
    void setMinThreshold(double m);
    void setMaxThreshold(double m);
    void setMinRatio(int m);
    void setMaxRatio(int m);
    void setMinAttack(int m);
    void setMaxAttack(int m);
    void setMinRelease(int m);
    void setMaxRelease(int m);
    void setName(const QString &name);
    void setShowMeter(bool show);
    void setBypassed(bool bypassed);
    void setType(detector_type t);

signals:
    void parametersChanged();

public slots:
    // Only feeds the meter; no parameter changes and no signal follows.
    void dBInput(double db);
    void bypassChanged(bool bypass);
    // The argument is an index in the type list; the enum value is looked up from it.
    void typeChanged(int type);
    void spinThresholdChanged(double thresh);
    // Takes a dial position in tenths, unlike the slot of the field, which takes dB.
    void dialThresholdChanged(int thresh);
    void spinRatioChanged(int ratio);
    void dialRatioChanged(int ratio);
    void spinAttackChanged(int attack);
    void dialAttackChanged(int attack);
    void spinReleaseChanged(int release);
    void dialReleaseChanged(int release);
    void parameterReset();

protected:
    void compute();
    void setupUI(QWidget *form);
    void paintEvent(QPaintEvent *event) override;

private:
    void requestRepaint();
    // These four return a short-lived helper over one parameter's members and controls. Call them
    // only after setupUI(), since the control pointers are null before it.
    VmDspEditorParts::DialParam<double, QDoubleSpinBox> thresholdParam();
    VmDspEditorParts::DialParam<double, QSpinBox> ratioParam();
    VmDspEditorParts::DialParam<int, QSpinBox> attackParam();
    VmDspEditorParts::DialParam<int, QSpinBox> releaseParam();

    QCheckBox *m_bypassBox = nullptr;
    QComboBox *m_typeBox = nullptr;
    QDial *m_thresholdDial = nullptr;
    QDoubleSpinBox *m_thresholdSpin = nullptr;
    QDial *m_ratioDial = nullptr;
    QSpinBox *m_ratioSpin = nullptr;
    QDial *m_attackDial = nullptr;
    QSpinBox *m_attackSpin = nullptr;
    QDial *m_releaseDial = nullptr;
    QSpinBox *m_releaseSpin = nullptr;
    // The widget given to the constructor, or null; paintEvent() asks it to repaint.
    QWidget *m_parent = nullptr;
    // The editor starts bypassed, and parameterReset() returns to that state.
    bool m_bypassed = true;
    detector_type m_type = RMS;
    QString m_name;
    // The wanted state, which paintEvent() compares with the meter and applies.
    bool m_showMeter = true;
    // Threshold values are in dB, with 0 as the upper limit until setMaxThreshold() changes it.
    double m_threshold = 0.0;
    double m_defThreshold = 0.0;
    double m_minThreshold = -100.0;
    double m_maxThreshold = 0.0;
    // May hold a fraction: 2.5 stays 2.5 here while dial and field show 2.
    double m_ratio = 1.0;
    // Whole numbers; kept as double so that they compare with the ratio as the ratio does.
    double m_defRatio = 1.0;
    double m_minRatio = 1.0;
    double m_maxRatio = 100.0;
    // Attack and release times are whole milliseconds.
    int m_attack = 100;
    int m_defAttack = 100;
    int m_minAttack = 1;
    int m_maxAttack = 1000;
    int m_release = 200;
    int m_defRelease = 200;
    int m_minRelease = 10;
    int m_maxRelease = 30000;
    QHBoxLayout *m_outerLayout = nullptr;
    QGroupBox *m_groupBox = nullptr;
    VMMeter *m_meter = nullptr;
    // Set by every repaint request; the paint handler passes it on to the parent once.
    bool m_parentRepaintPending = true;
};

#endif
