#pragma once

#include <QString>

class QEvent;
class QPixmap;
class QWidget;

// The event handling the station's painted controls share: every event is taken, so the
// button's own pressed look, keys and release never run.
namespace KerroPainted {

enum class Press
{
    None,
    Plain,
    Control // Control and no other modifier
};
// What a left-button press in e is, None for any other event.
Press leftPress(const QEvent *e);

// Draws pictures[index] scaled to the size, nothing when it is missing or index is outside.
void paint(QWidget *widget, QPixmap *const *pictures, int count, int index, int width, int height);

void load(QPixmap **pictures, const char *const *names, int count, const QString &folder);
void release(QPixmap **pictures, int count);

} // namespace KerroPainted
