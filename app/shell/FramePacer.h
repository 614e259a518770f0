#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

// Paints a top-level window at most once a frame. Thousands of rows a second arrive in short
// slices, each leaving the trees dirty for the next turn of the event loop: without this the
// window repaints (and the trees lay out their rows again) after every slice.
class FramePacer : public QObject
{
public:
    static constexpr int FrameMs = 16;

    explicit FramePacer(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintNow();

    QWidget *m_window;
    QElapsedTimer m_lastPaint;
    QTimer m_due;
    bool m_sending = false;
};
