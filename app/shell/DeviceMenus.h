#pragma once

#include <QPoint>

#include <functional>

class QAction;
class QMenu;

namespace DeviceMenus {

// Runs a device menu modally at a global position and returns the chosen action (QMenu::exec);
// a test puts its own choice here.
extern std::function<QAction *(QMenu &menu, const QPoint &globalPos)> runMenu;

void restoreDefaults();

} // namespace DeviceMenus
