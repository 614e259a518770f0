/*
 * Records what reaches the window as dynamic properties and takes its answers from others, so a
 * test can steer and inspect the panel through a plain QWidget pointer.
 */
#include "ShellDeviceWindow.h"

#include "TavroPlugin.h"

#include <QCloseEvent>
#include <QStatusBar>
#include <QWidget>

ShellDeviceWindow::ShellDeviceWindow(TavroPlugin *plugin)
    : QMainWindow(plugin)
    , m_plugin(plugin)
{
    setObjectName("ShellDeviceWindow");
    statusBar();
    // "WxH": a form that asks for that much room, as a wide panel does.
    const QList<QByteArray> hint = qgetenv("SHELL_DEVICE_FORM_SIZE").split('x');
    // An unset variable splits into one empty part and leaves the window without a form; "950x500"
    // gives two parts and a minimum of 950 by 500.
    if (hint.size() == 2) {
        auto *form = new QWidget(this);
        form->setObjectName("form");
        form->setMinimumSize(hint.at(0).toInt(), hint.at(1).toInt());
        setCentralWidget(form);
    }
}

void ShellDeviceWindow::recvVelmarAsciiMsg(QString dev_name, QByteArray bytes)
{
    setProperty("lastReply", bytes);
    m_plugin->emitLogData(QStringLiteral("reply %1 %2").arg(dev_name, QString::fromLatin1(bytes)));
}

bool ShellDeviceWindow::checkSnapshotInfo(QByteArray file)
{
    return !file.isEmpty();
}

void ShellDeviceWindow::recvSnapshotData(QByteArray &out)
{
    out = "shell device snapshot";
}

void ShellDeviceWindow::sendSnapshotData(QByteArray file)
{
    setProperty("loadedSnapshot", file);
}

bool ShellDeviceWindow::hasSnapshotSyncOption()
{
    return property("syncOption").toBool();
}

void ShellDeviceWindow::sendSnapshotDataSync(QByteArray file, bool suppressSync)
{
    setProperty("loadedSnapshot", file);
    // Written on this path alone, so after a plain sendSnapshotData the property stays as it was.
    setProperty("suppressSync", suppressSync);
}

void ShellDeviceWindow::closeEvent(QCloseEvent *event)
{
    if (property("refuseClose").toBool())
        event->ignore();
    else
        event->accept();
}
