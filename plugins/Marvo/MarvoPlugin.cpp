#include "MarvoPlugin.h"

#include <QMessageBox>
#include <QPointer>

#include "DanteDevice.h"

MarvoPlugin::MarvoPlugin(QWidget *parent)
    : VelmarSamplePlugin(parent)
{ }

QWidget *MarvoPlugin::mainWindow()
{
    if (refused)
        return nullptr;
    taDevice *dev = device();
    if (!dev)
        return VelmarSamplePlugin::mainWindow();
    // The record comes from the host's build of the record classes: its type is read, not
    // cast. Only a Dante record carries the capability word.
    bool unsupported = false;
    if (dev->devType() == taDevice::DEV_TYPE_DANTE) {
        const quint32 caps = static_cast<DanteDevice *>(dev)->capabilities();
        unsupported = (caps & 0x80000000u) && !(caps & 0x1u);
    }
    if (!unsupported)
        return VelmarSamplePlugin::mainWindow();

    // Decided once: later calls during or after the box return null without asking again.
    refused = true;
    QPointer<MarvoPlugin> self(this);
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Unsupported Marvo device {Error]"));
    box.setText(QStringLiteral(
        "This Marvo device is configured as a -B/C device, and must be\nconfigured with 3rd "
        "party software such as Symetrix SymNet\nComposer.  To configure this device using "
        "Tavro Control Panel,\nupdate the firmware to the -U version."));
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    if (self)
        deleteLater();
    return nullptr;
}

namespace {
const QByteArray commitCommand = QByteArrayLiteral("WGBL\r");
}

void MarvoPlugin::handleVelmarAsciiRequestTimeout()
{
    // The device reboots on the commit, possibly without answering it. Sent again it would
    // commit twice and hold back the identify-off behind it: its first time-out ends the wait.
    if (asciiRequestInFlight() == commitCommand) {
        clearVelmarAsciiPendingRequest();
        emit commitEnded();
        return;
    }
    const int c = asciiTimeoutCount++;
    if (c < silentRetries)
        retryVelmarAsciiPendingRequest();
    else
        VelmarSamplePlugin::handleVelmarAsciiRequestTimeout();
}

void MarvoPlugin::recvVelmarAsciiMsg(QString dev_name, QByteArray data)
{
    if (dev_name != deviceName())
        return;
    QPointer<MarvoPlugin> self(this);
    const bool commitWaiting = asciiRequestInFlight() == commitCommand;
    VelmarSamplePlugin::recvVelmarAsciiMsg(QString(dev_name), QByteArray(data));
    if (!self)
        return;
    // A level poll's answer says nothing of the command in flight.
    if (!lastReplyAnsweredNoWait())
        asciiTimeoutCount = 0;
    if (commitWaiting && asciiRequestInFlight() != commitCommand)
        emit commitEnded();
}
