#pragma once

#include <QWidget>

class TavroPlugin;

// An application plug-in's window for the host tests.
class ShellToolWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ShellToolWindow(TavroPlugin *plugin);

    bool checkSnapshotInfo(QByteArray) { return false; }
    void recvSnapshotData(QByteArray &out) { out.clear(); }
    void sendSnapshotData(QByteArray) { }
};
