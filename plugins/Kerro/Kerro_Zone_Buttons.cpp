/*
 * Implements the painted zone button, whose presses step through three colours and which draws one
 * of six pictures, with no check of the device.
 */
#include "Kerro_Zone_Buttons.h"

#include "KerroPainted.h"

#include <QEvent>

namespace {
// Pairs of inactive and active per colour: red (2) and active (1) give 2 * 2 + 1 = 5, the last
// name.
const char *const names[] = { "white-inactive.png", "white-active.png", "green-inactive.png",
    "green-active.png", "red-inactive.png", "red-active.png" };
}

Kerro_Zone_Buttons::Kerro_Zone_Buttons(QWidget *parent)
    : QPushButton(parent)
{ }

Kerro_Zone_Buttons::~Kerro_Zone_Buttons()
{
    KerroPainted::release(pictures, 6);
}

void Kerro_Zone_Buttons::loadPixmaps(QString folder)
{
    KerroPainted::load(pictures, names, 6, folder);
}

bool Kerro_Zone_Buttons::event(QEvent *e)
{
    const KerroPainted::Press press = KerroPainted::leftPress(e);
    if (press != KerroPainted::Press::None) {
        colour = (colour + 1) % 3;
        if (press == KerroPainted::Press::Control)
            active = active ? 0 : 1;
        update();
        emit clicked(false);
    } else if (e->type() == QEvent::Paint) {
        KerroPainted::paint(this, pictures, 6, colour * 2 + active, 72, 72);
    }
    // Nothing goes on to QPushButton::event, so the base class neither draws nor emits a second
    // clicked.
    e->accept();
    return true;
}
