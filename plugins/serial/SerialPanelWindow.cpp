/*
 * Forwards the window's common slots to the link and plug-in that the concrete panel supplies, and
 * to its reply parser.
 */
#include "SerialPanelWindow.h"

#include "SerialLink.h"
#include "TavroPlugin.h"

void SerialPanelWindow::handleDevSendPluginCommand(QByteArray command)
{
    if (SerialLink *l = link())
        l->send(command);
}

void SerialPanelWindow::handleDevSendPluginCommandWithName(QString, QByteArray command)
{
    handleDevSendPluginCommand(command);
}

void SerialPanelWindow::request_status()
{
    link()->requestStatus();
}

void SerialPanelWindow::connectionTimeout()
{
    link()->connectionTimeout();
}

void SerialPanelWindow::recvVelmarAsciiMsg_NoName(QByteArray bytes)
{
    // Without a plug-in the line still reaches the parser, with an empty device name.
    TavroPlugin *plugin = panelPlugin();
    recvVelmarAsciiMsg(plugin ? plugin->deviceName() : QString(), bytes);
}

void SerialPanelWindow::on_close_pushButton_clicked()
{
    if (TavroPlugin *plugin = panelPlugin())
        emit plugin->pluginRequestClose();
}
