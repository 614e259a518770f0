#include "SerialPanelWindow.h"

#include "SerialLink.h"

void SerialPanelWindow::handleDevSendPluginCommand(QByteArray command)
{
    if (SerialLink *l = link())
        l->send(command);
}

void SerialPanelWindow::handleDevSendPluginCommandWithName(QString, QByteArray command)
{
    handleDevSendPluginCommand(command);
}
