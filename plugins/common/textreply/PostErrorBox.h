#pragma once

class QObject;

// The device's POST error warning.
namespace PostErrorBox {

// Shown once the reply in hand has been handled: a modal box inside a reply parser would run
// before the request engine had stopped its reply timer, whose time-out may delete the
// plug-in under it. Nothing is shown when the context is gone by then.
void showLater(QObject *context, int post);

// The modal box itself, without parent: warning icon, the single button OK.
void show(int post);

} // namespace PostErrorBox
