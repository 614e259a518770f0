/*
 * Passes device messages to the main window, dropping them when it is absent or of another type.
 */
#include "VeskPlugin.h"

#include "vesk_MainWindow.h"

VeskPlugin::VeskPlugin(QWidget *parent) : VelmarSamplePlugin(parent) { }

void VeskPlugin::recvVelmarAsciiMsg(QString dev_name, QByteArray bytes)
{
    if (auto *w = qobject_cast<vesk_MainWindow *>(mainWindow()))
        w->recvVelmarAsciiMsg(dev_name, bytes);
}
