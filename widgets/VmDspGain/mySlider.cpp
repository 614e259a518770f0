/*
 * Accepting the wheel event without calling QSlider's handler leaves the position unchanged.
 */
#include "mySlider.h"

#include <QWheelEvent>

mySlider::mySlider(QWidget *parent)
    : QSlider(parent)
{
}

void mySlider::wheelEvent(QWheelEvent *event)
{
    event->accept();
}
