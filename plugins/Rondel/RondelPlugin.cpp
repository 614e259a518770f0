/*
 * Hands each ASCII reply to the updater window, if there is one, and then to the base class.
 */
#include "RondelPlugin.h"

#include "Rondel_MainWindow.h"

RondelPlugin::RondelPlugin(QWidget *parent)
    : VelmarSamplePlugin(parent)
{
}

void RondelPlugin::recvVelmarAsciiMsg(QString dev_name, QByteArray data)
{
    if (auto *window = qobject_cast<Rondel_MainWindow *>(mainWindow()))
        window->handleDevResponse(dev_name, data);
    VelmarSamplePlugin::recvVelmarAsciiMsg(dev_name, data);
}
