#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include "taDevice.h"

// A Gorvik unit: CR-ended text commands answered "ACK ..." or "NACK ...", the status block
// after the GSTAT reply's CR.
class FakeGorvik : public QObject
{
    Q_OBJECT
public:
    QList<QByteArray> wire;
    QStringList refuse; // command words answered "NACK <command>"
    QStringList refuseOnce; // whole commands answered "NACK <command>" the first time only
    QStringList drop; // command words left unanswered
    QByteArray block = QByteArray(131, '\0');
    int displayTimeout = 45;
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
        static const QList<QByteArray> gets { "GSTAT\r", "GDT\r", "QUERY\r" };
        QList<QByteArray> out;
        for (const QByteArray &b : wire)
            if (!gets.contains(b))
                out << b;
        return out;
    }

    // A reply as if the unit had sent it on its own.
    void inject(const QByteArray &reply)
    {
        QMetaObject::invokeMethod(m_plugin, "recvVelmarAsciiMsg", Q_ARG(QString, m_dev),
            Q_ARG(QByteArray, reply));
    }

public slots:
    void onSend(QString dev, taDevice::e_dev_type, QByteArray bytes)
    {
        m_dev = dev;
        wire << bytes;
        const QString text = QString::fromLatin1(bytes).trimmed();
        const QString word = text.section(' ', 0, 0);
        if (drop.contains(word))
            return;
        QByteArray r;
        if (refuse.contains(word) || refuseOnce.removeOne(text))
            r = ("NACK " + text + "\r").toLatin1();
        else if (word == "GSTAT")
            r = "ACK GSTAT\r" + block;
        else if (word == "GDT")
            r = QString("ACK GDT %1\r").arg(displayTimeout).toLatin1();
        else if (word == "QUERY")
            r = "ACK QUERY ID=OFF POST=0\r";
        else
            r = ("ACK " + text + "\r").toLatin1();
        QObject *plugin = m_plugin;
        QTimer::singleShot(0, plugin, [plugin, dev, r] {
            QMetaObject::invokeMethod(
                plugin, "recvVelmarAsciiMsg", Q_ARG(QString, dev), Q_ARG(QByteArray, r));
        });
    }
    void onClose()
    {
        ++closeRequests;
        identifyOffAtClose = wire.contains("ID 0\r");
    }
    void onLoadFinished(bool ok) { loadResults << ok; }

private:
    QObject *m_plugin = nullptr;
    QString m_dev;
};
