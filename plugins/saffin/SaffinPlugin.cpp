/*
 * Hands each reply to the window, and drops it when mainWindow() is not a Saffin_MainWindow.
 */
#include "SaffinPlugin.h"

#include "Saffin_MainWindow.h"

SaffinPlugin::SaffinPlugin(QWidget *parent) : VelmarSamplePlugin(parent) { }

void SaffinPlugin::recvVelmarAsciiMsg(QString dev_name, QByteArray bytes)
{
    if (auto *w = qobject_cast<Saffin_MainWindow *>(mainWindow()))
        w->recvVelmarAsciiMsg(dev_name, bytes);
}
