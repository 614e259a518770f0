#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>

// A frameless, translucent layer filled with one colour.
class Overlay : public QWidget
{
    Q_OBJECT
public:
    explicit Overlay(const QColor &color, QWidget *parent = nullptr);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

// Installed on a widget: covers it with an Overlay while it is disabled. Never consumes an event.
class OverlayFactoryFilter : public QObject
{
    Q_OBJECT
public:
    explicit OverlayFactoryFilter(const QColor &color, QObject *parent = nullptr);
    ~OverlayFactoryFilter() override;
    Overlay *overlay() const { return m_overlay.data(); }

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<Overlay> m_overlay;
    QColor m_color;
};
