#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

// One queued outgoing datagram; the device name is looked up again when it is sent.
struct PendingDatagram
{
    QString deviceName;
    QByteArray bytes;
    QHostAddress address;
    int port = 0;
};
