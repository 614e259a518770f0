#pragma once

#include <QColor>
#include <qcustomplot.h>

#if defined(VMDSPEQPLOT_LIBRARY)
#define VMDSPEQPLOT_EXPORT Q_DECL_EXPORT
#else
#define VMDSPEQPLOT_EXPORT Q_DECL_IMPORT
#endif

// Response plot of an equaliser: frequency (Hz, logarithmic, 20 Hz to 20 kHz) against level
// (MinDb to MaxDb). Reports dragging with the left button in plot coordinates and wheel
// turns; the plot itself neither pans nor zooms.
class VMDSPEQPLOT_EXPORT VmDspEqPlot : public QCustomPlot
{
    Q_OBJECT
    Q_PROPERTY(QColor backgroundcolor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QColor labelcolor READ labelColor WRITE setLabelColor)

public:
    static constexpr double MinDb = -36.0;
    static constexpr double MaxDb = 24.0;

    explicit VmDspEqPlot(QWidget *parent = nullptr);

signals:
    void mouseTranslate(double x, double y);
    void mouseWheelChange(int delta);

private:
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor &color);
    QColor labelColor() const;
    void setLabelColor(const QColor &color);
    void reportDrag(QMouseEvent *event);

    QColor m_background = QColor(255, 255, 255);
    QColor m_label = QColor(0, 0, 0);
};
