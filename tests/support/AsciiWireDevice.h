#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "TavroPlugin.h"

// The far end of a plug-in's ASCII road in a test: records what goes out (queued and no-wait)
// and answers each queued command, by default "ACK <command>", through the plug-in's reply
// slot (queued, as the host delivers it).
class AsciiWireDevice : public QObject
{
public:
    QList<QByteArray> wire;
    QList<QByteArray> noWait;
    // The answer to one queued command; empty stays silent.
    std::function<QByteArray(const QByteArray &command)> answer
        = [](const QByteArray &command) { return "ACK " + command.trimmed() + "\r\n"; };

    void attach(TavroPlugin *plugin)
    {
        m_plugin = plugin;
        connect(plugin, &TavroPlugin::sendVelmarAsciiMsg, this, &AsciiWireDevice::onSend);
        connect(plugin, &TavroPlugin::sendVelmarAsciiMsgNoWait, this, &AsciiWireDevice::onNoWait);
    }

    // Answers sent but not yet handed to the plug-in.
    int repliesQueued = 0;

    void onSend(QString dev, taDevice::e_dev_type, QByteArray bytes)
    {
        wire << bytes;
        const QByteArray reply = answer(bytes);
        if (reply.isEmpty())
            return;
        ++repliesQueued;
        QMetaObject::invokeMethod(
            this,
            [this, dev, reply] {
                --repliesQueued;
                if (m_plugin)
                    m_plugin->recvVelmarAsciiMsg(dev, reply);
            },
            Qt::QueuedConnection);
    }
    void onNoWait(QString, taDevice::e_dev_type, QByteArray bytes) { noWait << bytes; }

private:
    QPointer<TavroPlugin> m_plugin;
};
