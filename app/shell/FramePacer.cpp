#include "FramePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

FramePacer::FramePacer(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    m_due.setSingleShot(true);
    m_due.setTimerType(Qt::PreciseTimer);
    connect(&m_due, &QTimer::timeout, this, &FramePacer::paintNow);
    window->installEventFilter(this);
}

bool FramePacer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::UpdateRequest || m_sending)
        return false;
    // The request stays pending with Qt until a sync: none is posted meanwhile, so the one
    // held back here is the only one to send when the frame is due.
    if (m_lastPaint.isValid() && m_lastPaint.elapsed() < FrameMs) {
        if (!m_due.isActive())
            m_due.start(int(FrameMs - m_lastPaint.elapsed()));
        return true;
    }
    m_due.stop();
    m_lastPaint.start();
    return false;
}

void FramePacer::paintNow()
{
    m_lastPaint.start();
    m_sending = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(m_window, &request);
    m_sending = false;
}
