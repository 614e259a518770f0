/*
 * Slots connected to a plug-in's signals turn each emission into an entry in a list or a step of a
 * counter, which a test reads afterwards. Nothing is ever answered, so a plug-in waiting for a
 * reply gets none from here. Queued sends and gui refreshes also go into one shared list, the only
 * place where their relative order can be seen.
 */
#pragma once

#include "BoxAnswerer.h"
#include "TavroPlugin.h"

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <functional>

// Stands in for the host: records what a plug-in sends and logs.
class FakeHost : public QObject
{
    Q_OBJECT
public:
    QStringList sent; // every queued-engine command, in order
    QStringList noWait; // commands sent outside the queues
    QStringList aes67; // AES67 messages
    QStringList log; // info-log lines
    QStringList events; // sends and gui refreshes interleaved, for ordering checks
    QStringList mainStatus;
    QList<QPair<QString, bool>> pluginStatus;
    int closeRequests = 0;
    int timeouts = 0;
    QList<bool> storeResults;

    // Connecting by name is checked at run time: a signature that does not match gives a warning
    // and no connection, and the list concerned just stays empty. Attaching the same plug-in twice
    // would record everything twice.
    void attach(QObject *plugin)
    {
        // By name, so the same code drives a plug-in from a loaded module.
        connect(plugin, SIGNAL(sendVelmarAsciiMsg(QString, taDevice::e_dev_type, QByteArray)), this,
            SLOT(onSend(QString, taDevice::e_dev_type, QByteArray)));
        connect(plugin, SIGNAL(sendVelmarAsciiMsgNoWait(QString, taDevice::e_dev_type, QByteArray)),
            this, SLOT(onNoWait(QString, taDevice::e_dev_type, QByteArray)));
        connect(plugin, SIGNAL(sendVelmarAES67Msg(QString, taDevice::e_dev_type, QByteArray)), this,
            SLOT(onAes67(QString, taDevice::e_dev_type, QByteArray)));
        connect(plugin, SIGNAL(logData(QString)), this, SLOT(onLog(QString)));
        connect(plugin, SIGNAL(updateGuiData()), this, SLOT(onGui()));
        connect(plugin, SIGNAL(pluginRequestClose()), this, SLOT(onClose()));
        connect(plugin, SIGNAL(sendVelmarAsciiMsgTimeout()), this, SLOT(onTimeout()));
        connect(plugin, SIGNAL(updateMainWindowStatus(QString)), this, SLOT(onMain(QString)));
        connect(plugin, SIGNAL(updatePluginStatus(QString, bool)), this,
            SLOT(onPluginStatus(QString, bool)));
        connect(plugin, SIGNAL(presetStoreFinished(bool)), this, SLOT(onStored(bool)));
    }

public slots:
    void onSend(QString dev, taDevice::e_dev_type, QByteArray bytes)
    {
        // Stored as device, colon, command, with any line ending kept, so an expected string must
        // include it. Latin-1 maps each byte to one character, so no byte is lost.
        sent << dev + ":" + QString::fromLatin1(bytes);
        // The device name is left out here: a command "X" from device "A" is "A:X" in the sent
        // list but "send X" in this one.
        events << "send " + QString::fromLatin1(bytes);
    }
    void onNoWait(QString dev, taDevice::e_dev_type, QByteArray bytes)
    {
        // Not added to the event list, so ordering checks do not see these commands.
        noWait << dev + ":" + QString::fromLatin1(bytes);
    }
    void onAes67(QString dev, taDevice::e_dev_type, QByteArray bytes)
    {
        // Kept as lower-case hex because the message may be binary: the bytes 0x01 0xAF from
        // device "A" become "A:01af".
        aes67 << dev + ":" + QString::fromLatin1(bytes.toHex());
    }
    void onLog(QString line) { log << line; }
    void onGui() { events << "gui"; }
    void onClose() { ++closeRequests; }
    void onTimeout() { ++timeouts; }
    void onMain(QString text) { mainStatus << text; }
    void onPluginStatus(QString text, bool highlight)
    {
        pluginStatus << qMakePair(text, highlight);
    }
    // Failed stores are kept too, so the list's length is the number of finished stores and not of
    // successful ones.
    void onStored(bool ok) { storeResults << ok; }
};
