#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#if defined(VMDIAL_LIBRARY)
#define VMDIAL_EXPORT Q_DECL_EXPORT
#else
#define VMDIAL_EXPORT Q_DECL_IMPORT
#endif

class QToolButton;

// Rotary value control drawn as a gauge arc with the value in its centre. Dragging up or
// down, the wheel, the arrow keys and the optional -/+ buttons step it; a double click
// restores the default. parametersChanged is emitted whenever the value changes, except
// through onVal, which only shows a value (for example one reported by a device).
class VMDIAL_EXPORT VmDial : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double stepsize MEMBER m_step READ StepSize)

public:
    explicit VmDial(QWidget *parent = nullptr);

    double Val() const;
    double Max() const;
    double StepSize() const;

    void setDef(double value);
    void setMin(double value);
    void setMax(double value);
    void setLog(bool logarithmic);
    void setName(const QString &name);
    void setTextColor(const QColor &color);
    void setFillColor(const QColor &color);
    void setBaseColor(const QColor &color);
    void setGaugeSize(int size);
    void setShowButtons(bool show);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void parametersChanged();

public slots:
    void setVal(double value);
    void onVal(int value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double clamp(double value) const;
    double fraction() const;
    void step(int steps);
    bool store(double value);

    double m_value = 0.0;
    double m_default = 0.0;
    double m_min = -100.0;
    double m_max = 100.0;
    double m_step = 1.0;
    bool m_log = false;
    QString m_name;
    QColor m_textColor = QColor(0, 0, 0);
    QColor m_fillColor = QColor(0, 170, 255);
    QColor m_baseColor = QColor(80, 80, 80);
    int m_gaugeSize = 6;
    int m_dragY = 0;
    QToolButton *m_down = nullptr;
    QToolButton *m_up = nullptr;
};
