#pragma once

#include "SerialLink.h"
#include "SerialUpdateDialog.h"
#include "TavroPlugin.h"

#include <QStatusBar>
#include <QStringList>
#include <QTimer>

class QComboBox;

// What the serial panels' windows do alike around their link. The templates take the window
// for its slots of the common names, or its form for the widgets of the common names.
namespace SerialWindow {

// The port combo box gets the names of the system's serial ports in their order; so does names.
void listPorts(QComboBox *combo, QStringList &names);

// A link text on the status bar, with the style "border: none;".
void showLinkText(QStatusBar *bar, const QString &text);

// The first answer ends the connecting text with text; a relayed window shows none of its own.
void showConnected(QStatusBar *bar, const SerialLink *link, const QString &text);

// "REBOOT\r"; 500 ms later the connect supervision runs, so a connected COM link is given up.
void reboot(SerialLink *link);

// Cut lines reach the window's parser under the plug-in's device name, link texts its status
// bar; commands go out through the plug-in's relay signal, and the plug-in's relay start and
// relayed lines reach the window (queued).
template<class Window>
void joinLink(Window *window, SerialLink *link, TavroPlugin *plugin, QStatusBar *bar)
{
    QObject::connect(link, &SerialLink::lineReceived, window, [window, plugin](const QByteArray &line) {
        window->recvVelmarAsciiMsg(plugin ? plugin->deviceName() : QString(), line);
    });
    QObject::connect(link, &SerialLink::statusMessage, bar,
        [bar](const QString &text) { showLinkText(bar, text); });
    if (!plugin)
        return;
    QObject::connect(link, &SerialLink::relaySend, plugin, &TavroPlugin::sendPelkoMessage);
    QObject::connect(plugin, &TavroPlugin::setPelkoConnection, window,
        &Window::handlePelkoConnection, Qt::QueuedConnection);
    QObject::connect(plugin, &TavroPlugin::recvPelkoMessage, window,
        &Window::recvVelmarAsciiMsg_NoName, Qt::QueuedConnection);
}

// The window's part of the relay start: banner and port choice go for good, the link relays,
// and no firmware update runs through the relay.
template<class Form>
void startRelay(Form *ui, SerialLink *link)
{
    ui->banner_frame->hide();
    ui->Connect_frame->hide();
    link->startRelay();
    ui->firmware_update_pushButton->hide();
}

// After "ACK DEFAULTS": 1000 ms later the relay start again when relayed, else the serial connect.
template<class Window>
void reconnectAfterDefaults(Window *window, SerialLink *link)
{
    QTimer::singleShot(1000, window, [window, link] {
        if (link->isRelayed())
            window->handlePelkoConnection();
        else
            window->on_connect_pushButton_clicked();
    });
}

// The firmware update button: the update dialog on the chosen port, then the serial connect,
// also when the update was cancelled.
template<class Window>
void updateFirmware(Window *window, SerialLink *link, const QString &port,
    const SerialModelValues &model, const QString &deviceName)
{
    SerialUpdateDialog::runOver(window, link, port, model, deviceName);
    window->on_connect_pushButton_clicked();
}

} // namespace SerialWindow
