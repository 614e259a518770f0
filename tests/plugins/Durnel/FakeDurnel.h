/*
 * Plays the unit's side of the conversation for a plugin under test. attach() connects the
 * plugin's signals to the slots here; onSend() logs the command in wire, builds a reply from the
 * public fields and posts it to the plugin's recvVelmarAsciiMsg. A test sets the fields before the
 * plugin starts its query, lets the event loop run, and then reads wire, sets() and the close and
 * load records.
 */
#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include "taDevice.h"

// A Durnel unit: CR-ended text commands answered "ACK ..." or "NACK ...".
class FakeDurnel : public QObject
{
    Q_OBJECT
public:
    QList<QByteArray> wire;
    QStringList refuse; // command words answered "NACK <command>"
    QStringList drop; // command words left unanswered
    QString maskA = "0x8001";
    QString maskB = "FFFF";
    QString padA = "ON";
    QString padB = "OFF";
    QString panelLock = "OFF";
    int displayTimeout = 30;
    int post = 0;
    int closeRequests = 0;
    bool identifyOffAtClose = false;
    QList<bool> loadResults;

    void attach(QObject *plugin)
    {
        m_plugin = plugin;
        connect(plugin, SIGNAL(sendVelmarAsciiMsg(QString, taDevice::e_dev_type, QByteArray)), this,
            SLOT(onSend(QString, taDevice::e_dev_type, QByteArray)));
        connect(plugin, SIGNAL(pluginRequestClose()), this, SLOT(onClose()));
        connect(plugin, SIGNAL(presetLoadFinished(bool)), this, SLOT(onLoadFinished(bool)));
    }

    // The set commands on the wire, start-up requests left out.
    QList<QByteArray> sets() const
    {
        // Matching is on the whole message with its CR, so "GPL\r" is left out here while "SPAD 1
        // 0\r" stays in the result.
        static const QList<QByteArray> gets { "GIMS 1\r", "GIMS 2\r", "GPAD 1\r", "GPAD 2\r",
            "GPL\r", "GDT\r", "QUERY\r" };
        QList<QByteArray> out;
        for (const QByteArray &b : wire)
            if (!gets.contains(b))
                out << b;
        return out;
    }

public slots:
    void onSend(QString dev, taDevice::e_dev_type, QByteArray bytes)
    {
        wire << bytes;
        const QString text = QString::fromLatin1(bytes).trimmed();
        const QString word = text.section(' ', 0, 0);
        const QString arg = text.section(' ', 1, 1);
        // Tested after the logging and before refuse: a dropped command still shows in wire, and a
        // word on both lists gets no answer.
        if (drop.contains(word))
            return;
        QString r;
        if (refuse.contains(word))
            r = "NACK " + text;
        else if (word == "GIMS")
            r = QString("ACK GIMS %1 %2").arg(arg, arg == "1" ? maskA : maskB);
        else if (word == "GPAD")
            r = QString("ACK GPAD %1 %2").arg(arg, arg == "1" ? padA : padB);
        else if (word == "GPL")
            r = "ACK GPL " + panelLock;
        else if (word == "GDT")
            r = QString("ACK GDT %1").arg(displayTimeout);
        else if (word == "QUERY")
            r = QString("ACK QUERY ID=OFF POST=%1").arg(post);
        else
            r = "ACK " + text;
        const QByteArray reply = (r + "\r").toLatin1();
        QObject *plugin = m_plugin;
        // The zero timer delivers the reply from the event loop, after the plugin's sending code
        // has returned. With the plugin as context object, a reply still pending when the plugin
        // is deleted is discarded.
        QTimer::singleShot(0, plugin, [plugin, dev, reply] {
            QMetaObject::invokeMethod(
                plugin, "recvVelmarAsciiMsg", Q_ARG(QString, dev), Q_ARG(QByteArray, reply));
        });
    }
    void onClose()
    {
        ++closeRequests;
        // Sampled at the moment of the request, so an "ID 0" sent afterwards does not count.
        identifyOffAtClose = wire.contains("ID 0\r");
    }
    void onLoadFinished(bool ok) { loadResults << ok; }

private:
    QObject *m_plugin = nullptr;
};
