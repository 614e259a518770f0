/*
 * Accepting the wheel event without calling QDoubleSpinBox's handler leaves the value unchanged.
 */
#include "mySpinBox.h"

#include <QWheelEvent>

mySpinBox::mySpinBox(QWidget *parent)
    : QDoubleSpinBox(parent)
{
}

void mySpinBox::wheelEvent(QWheelEvent *event)
{
    event->accept();
}
