/*
 * Refuses key presses; an ignored event passes on to the parent widget.
 */
#include "noKeySpinBox.h"

#include <QKeyEvent>

void noKeySpinBox::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
}
