/*
 * Passes time-outs and replies to the loader's window, then clears the pending request or lets the
 * base class handle the reply.
 */
#include "PresloPlugin.h"

#include "Preslo_MainWindow.h"

#include <QPointer>
#include <QTimer>

PresloPlugin::PresloPlugin(QWidget *parent) : VelmarSamplePlugin(parent) { }

void PresloPlugin::handleVelmarAsciiRequestTimeout()
{
    if (auto *w = qobject_cast<Preslo_MainWindow *>(mainWindow()))
        w->handleTimeout();
    asciiTimer()->stop();
    clearVelmarAsciiPendingRequest();
}

void PresloPlugin::recvVelmarAsciiMsg(QString dev_name, QByteArray data)
{
    // If the window's handling destroys this plug-in, the pointer turns null and the base call is
    // skipped.
    QPointer<PresloPlugin> self(this);
    if (auto *w = qobject_cast<Preslo_MainWindow *>(mainWindow()))
        w->handleDevResponse(dev_name, data);
    if (self)
        VelmarSamplePlugin::recvVelmarAsciiMsg(dev_name, data);
}
