/*
 * Implements the painted LED, which has a colour but no active flag, so the colour alone is the
 * picture index.
 */
#include "Kerro_Zone_Leds.h"

#include "KerroPainted.h"

#include <QEvent>

namespace {
const char *const names[] = { "white-led.png", "green-led.png", "red-led.png" };
}

Kerro_Zone_Leds::Kerro_Zone_Leds(QWidget *parent)
    : QPushButton(parent)
{ }

Kerro_Zone_Leds::~Kerro_Zone_Leds()
{
    KerroPainted::release(pictures, 3);
}

void Kerro_Zone_Leds::loadPixmaps(QString folder)
{
    KerroPainted::load(pictures, names, 3, folder);
}

bool Kerro_Zone_Leds::event(QEvent *e)
{
    // Any left press counts, with Control or without. The colour runs 0, 1, 2 and back to 0.
    if (KerroPainted::leftPress(e) != KerroPainted::Press::None) {
        colour = (colour + 1) % 3;
        update();
        emit clicked(false);
    } else if (e->type() == QEvent::Paint) {
        KerroPainted::paint(this, pictures, 3, colour, 27, 11);
    }
    e->accept();
    return true;
}
