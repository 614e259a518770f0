/*
 * Declares a lamp widget whose setters store its look for the next paintEvent(). The size hints
 * and the painting share pixels(), so the requested size and the drawn disc agree.
 */
#pragma once

#include <QColor>
#include <QWidget>

#if defined(VMLED_LIBRARY)
#define VMLED_EXPORT Q_DECL_EXPORT
#else
#define VMLED_EXPORT Q_DECL_IMPORT
#endif

// Round on/off indicator. The diameter is in millimetres; dark it shows a dim shade of
// its colour.
class VMLED_EXPORT VmLED : public QWidget
{
    Q_OBJECT

public:
    explicit VmLED(QWidget *parent = nullptr);

    void setDiameter(double diameter);
    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    void setState(bool on);
    bool state() const;
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    // The width is ignored; the height follows from the diameter alone.
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int pixels() const;

    double m_diameter = 3.0;
    QColor m_color = QColor(255, 0, 0);
    bool m_state = false;
    // Places the disc when the widget is larger than it.
    Qt::Alignment m_alignment = Qt::AlignCenter;
};
