#include "MainWindow.h"

// Stand-ins until the plug-in host's own definitions join: nothing opens, nothing is sent.
void MainWindow::openDevPlugin() { }

void MainWindow::sendPluginCommand(QString, taDevice::e_dev_type, QByteArray) { }

void MainWindow::disconnectPlugin() { }
