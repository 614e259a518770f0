/*
 * Builds a message box on the stack and blocks the caller until it closes.
 */
#include "PlainBox.h"

#include "WindowCentring.h"

namespace PlainBox {

int show(const QString &title, const QString &text, QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton defaultButton, Placement placement)
{
    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(text);
    box.setStandardButtons(buttons);
    box.setDefaultButton(defaultButton);
    if (placement == CentredOnWindow)
        TavroWindows::centreOnWindow(&box);
    // exec() runs a nested event loop, so timers and queued calls still fire meanwhile.
    return box.exec();
}

} // namespace PlainBox
