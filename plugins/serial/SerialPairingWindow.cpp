/*
 * Passes the dialog's get and set commands to the inherited send slot unchanged.
 */
#include "SerialPairingWindow.h"

void SerialPairingWindow::handleAsciiGet(QString, QByteArray command)
{
    handleDevSendPluginCommand(command);
}

void SerialPairingWindow::handleAsciiSet(QString, QByteArray command, bool)
{
    handleDevSendPluginCommand(command);
}
