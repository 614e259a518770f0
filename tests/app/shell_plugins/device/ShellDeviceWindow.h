#pragma once

#include <QMainWindow>

class TavroPlugin;

// A device plug-in's window for the host tests. Its behaviour is steered by dynamic
// properties the test sets: "refuseClose", "syncOption" (and the form size by the environment,
// SHELL_DEVICE_FORM_SIZE "WxH", its central widget "form"); what reached it is kept in
// properties too: "lastReply", "loadedSnapshot", "suppressSync".
class ShellDeviceWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit ShellDeviceWindow(TavroPlugin *plugin);

    void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes);
    bool checkSnapshotInfo(QByteArray file);
    void recvSnapshotData(QByteArray &out);
    void sendSnapshotData(QByteArray file);
    bool hasSnapshotSyncOption();
    void sendSnapshotDataSync(QByteArray file, bool suppressSync);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TavroPlugin *m_plugin;
};
