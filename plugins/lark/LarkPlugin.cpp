/*
 * Sends set and get commands down one path, dropping the device name and the flag. When
 * mainWindow() is not a lark_MainWindow the cast gives null and the call does nothing.
 */
#include "LarkPlugin.h"

#include "lark_MainWindow.h"

LarkPlugin::LarkPlugin(QWidget *parent) : VelmarSamplePlugin(parent) { }

void LarkPlugin::queueAsciiSet(QString, QByteArray command, bool)
{
    if (auto *w = qobject_cast<lark_MainWindow *>(mainWindow()))
        w->handleDevSendPluginCommand(command);
}

void LarkPlugin::queueAsciiGet(QString, QByteArray command)
{
    if (auto *w = qobject_cast<lark_MainWindow *>(mainWindow()))
        w->handleDevSendPluginCommand(command);
}

void LarkPlugin::recvVelmarAsciiMsg(QString dev_name, QByteArray bytes)
{
    if (auto *w = qobject_cast<lark_MainWindow *>(mainWindow()))
        w->recvVelmarAsciiMsg(dev_name, bytes);
}
