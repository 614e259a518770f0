#include "QuickBackend.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {

// On the application object, so that every plug-in's own copy of this code sees one choice.
const char *chosenProperty = "_tavro_quick_backend_chosen";

} // namespace

bool QuickBackend::openGlUsable()
{
    // A platform may claim OpenGL and still fail to make a context (offscreen without a display,
    // a remote session): only a context that becomes current counts.
    QOpenGLContext context;
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid())
        return false;
    if (!context.makeCurrent(&surface))
        return false;
    context.doneCurrent();
    return true;
}

void QuickBackend::prepareForFirstView()
{
    if (!qApp || qApp->property(chosenProperty).toBool())
        return;
    qApp->setProperty(chosenProperty, true);
    if (!openGlUsable())
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
}
