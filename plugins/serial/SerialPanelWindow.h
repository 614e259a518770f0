#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QString>

class SerialLink;

// A serial panel's window: every form of a command goes out through its link's send routine.
class SerialPanelWindow : public QMainWindow
{
    Q_OBJECT

public:
    using QMainWindow::QMainWindow;

    virtual SerialLink *link() const = 0;

public slots:
    // The send routine; dropped once the link is gone.
    void handleDevSendPluginCommand(QByteArray command);
    // The name is not used.
    void handleDevSendPluginCommandWithName(QString name, QByteArray command);
};
