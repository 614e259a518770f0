#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QString>

class SerialLink;
class TavroPlugin;

// A serial panel's window: the slots of its link that every panel has alike. Every form of a
// command goes out through the link's send routine.
class SerialPanelWindow : public QMainWindow
{
    Q_OBJECT

public:
    using QMainWindow::QMainWindow;

    virtual SerialLink *link() const = 0;
    // The plug-in that made the window: its device name goes with every reply line.
    virtual TavroPlugin *panelPlugin() const = 0;
    // The panel's reply parser.
    virtual void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes) = 0;

public slots:
    // The send routine; dropped once the link is gone.
    void handleDevSendPluginCommand(QByteArray command);
    // The name is not used.
    void handleDevSendPluginCommandWithName(QString name, QByteArray command);
    // One poll cycle of the panel.
    void request_status();
    // The connect supervision, also run 500 ms after a reboot command.
    void connectionTimeout();
    // A relayed reply line, to the parser unchanged.
    void recvVelmarAsciiMsg_NoName(QByteArray bytes);
    // The plug-in asks the host to close it; the port goes with the window.
    void on_close_pushButton_clicked();
};
