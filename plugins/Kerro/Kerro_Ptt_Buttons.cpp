/*
 * Implements the painted push-to-talk button, which keeps a colour and an active flag and turns
 * them into one of four pictures. A press changes the state, schedules a repaint and then emits
 * clicked.
 */
#include "Kerro_Ptt_Buttons.h"

#include "KerroPainted.h"
#include "taDevice.h"

#include <QEvent>

namespace {
// The order must match colour * 2 + active: green (1) and active (1) give 3, the last name.
const char *const names[] = { "ptt-white-inactive.png", "ptt-white-active.png",
    "ptt-green-inactive.png", "ptt-green-active.png" };
}

Kerro_Ptt_Buttons::Kerro_Ptt_Buttons(QWidget *parent)
    : QPushButton(parent)
{ }

Kerro_Ptt_Buttons::~Kerro_Ptt_Buttons()
{
    KerroPainted::release(pictures, 4);
}

void Kerro_Ptt_Buttons::loadPixmaps(QString folder)
{
    KerroPainted::load(pictures, names, 4, folder);
}

void Kerro_Ptt_Buttons::setDevice(taDevice *device)
{
    this->device = device;
}

bool Kerro_Ptt_Buttons::event(QEvent *e)
{
    const KerroPainted::Press press = KerroPainted::leftPress(e);
    if (press != KerroPainted::Press::None) {
        // A null device or another model leaves the state alone, but the press is still accepted
        // below.
        if (device && device->model() == QLatin1String("Serrel Paging Station")) {
            colour = colour ? 0 : 1;
            if (press == KerroPainted::Press::Control)
                active = active ? 0 : 1;
            // The state is already new when the signal goes out, so a slot reading colourState()
            // sees the colour after the press.
            update();
            emit clicked(false);
        }
    } else if (e->type() == QEvent::Paint) {
        KerroPainted::paint(this, pictures, 4, colour * 2 + active, 72, 72);
    }
    e->accept();
    return true;
}
