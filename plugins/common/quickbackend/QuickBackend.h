#pragma once

namespace QuickBackend {

// Call before the first QQuickView is made. Where no OpenGL context can be made and made
// current (no GPU, no GLX, Qt's offscreen platform), Qt Quick is switched to its software
// renderer; otherwise it keeps its default. The check runs once per process, whichever
// plug-in asks first.
void prepareForFirstView();

// True when an OpenGL context can be created and made current on an offscreen surface.
bool openGlUsable();

} // namespace QuickBackend
