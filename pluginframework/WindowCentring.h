#pragma once

class QObject;
class QWidget;

// Message boxes and small dialogs open over the window they belong to, not in the middle of
// the screen. One routine for the host and every plug-in.
namespace TavroWindows {

// The window a box belongs to: its parent's window, else the active window, else the
// visible main window of the program; null when there is none.
QWidget *ownerWindow(const QWidget *widget);

// Moves a top-level widget so that its centre sits on the centre of anchor (the owner
// window when anchor is null). Nothing happens without a visible anchor.
void centreOnWindow(QWidget *widget, const QWidget *anchor = nullptr);

// Installs, once per process, the filter that centres every message box on its owner window
// as it is shown, also the ones built without a parent.
void centreBoxesOnTheirWindows();

} // namespace TavroWindows
