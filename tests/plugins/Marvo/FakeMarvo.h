/*
 * Plays the device behind the plug-in's send signals and its receive slot. Each message the
 * plug-in emits is logged in wire or noWait, then answer() decides whether to stay silent, and
 * reply() builds the answer from the stored state, which the commands also change. The answer goes
 * back through the event loop, so a test must let that loop run before it looks at results. Tests
 * steer the fake with the drop and refuse lists, and attach() has to come before the plug-in
 * starts sending.
 */
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QList>
#include <QMessageBox>
#include <QSet>
#include <QStringList>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "BoxAnswerer.h"
#include "taDevice.h"

// A Marvo device as the simulator models it: text commands ending in CR, answered with
// "ACK ..." or "NACK ...", and the binary event and link frames.
class FakeMarvo : public QObject
{
    Q_OBJECT
public:
    QList<QByteArray> wire; // queued-engine sends, in order
    QList<QByteArray> noWait; // sends outside the queues
    // Matched against the start of the whole command, so "IG 1" silences every gain sent for input
    // 1, and "IG" the gains of all inputs.
    QStringList dropPrefixes; // commands that get no answer
    QStringList dropOncePrefixes; // commands answered only when sent again
    QStringList refuse; // command words answered with NACK
    int closeRequests = 0;
    bool identifyOffAtClose = false; // "ID 0" already on the wire when the close was asked
    QList<bool> loadResults;
    int inFlight = 0; // answers scheduled but not yet handed to the plug-in

    QString gains[4] { "45.0", "0.0", "0.0", "0.0" };
    int phantom[4] { 0, 1, 0, 0 };
    int identify = 0;
    int ctrlPort = 1;
    QString mcu[5] { "1", "192.168.100.200", "255.255.255.0", "192.168.100.1", "1" };
    QByteArray links = QByteArray("\xFF\xFF\xFF\xFF", 4);
    QByteArray frames[4];
    QSet<int> presets;

    FakeMarvo()
    {
        for (int i = 0; i < 4; ++i) {
            // Laid out as the answer to a frame read: C2, the input's index counted from 0, then
            // data, 227 bytes in all.
            frames[i] = QByteArray(227, '\0');
            frames[i][0] = char(0xC2);
            frames[i][1] = char(i);
            frames[i][224] = 1;
        }
    }

    void attach(QObject *plugin)
    {
        m_plugin = plugin;
        // The plug-in is known here only as a QObject, so the connections go by signature text,
        // and the parameter types must be spelled as the plug-in declares them.
        connect(plugin, SIGNAL(sendVelmarAsciiMsg(QString, taDevice::e_dev_type, QByteArray)), this,
            SLOT(onSend(QString, taDevice::e_dev_type, QByteArray)));
        connect(plugin, SIGNAL(sendVelmarAsciiMsgNoWait(QString, taDevice::e_dev_type, QByteArray)),
            this, SLOT(onNoWait(QString, taDevice::e_dev_type, QByteArray)));
        connect(plugin, SIGNAL(pluginRequestClose()), this, SLOT(onClose()));
        connect(plugin, SIGNAL(presetLoadFinished(bool)), this, SLOT(onLoadFinished(bool)));
    }

    int count(const QByteArray &command) const { return wire.count(command); }

    QStringList textWire() const
    {
        QStringList out;
        for (const QByteArray &b : wire) {
            // Binary frames start at 0xC0 or above. The cast matters where char is signed, since
            // 0xC6 would then be negative and pass as text.
            if (!b.isEmpty() && quint8(b.at(0)) < 0xC0)
                out << QString::fromLatin1(b);
        }
        return out;
    }

public slots:
    void onSend(QString dev, taDevice::e_dev_type, QByteArray bytes)
    {
        // Logged before answer() may drop it, so re-sends of an unanswered command are counted
        // too.
        wire << bytes;
        answer(dev, bytes);
    }
    void onNoWait(QString dev, taDevice::e_dev_type, QByteArray bytes)
    {
        noWait << bytes;
        answer(dev, bytes);
    }
    void onClose()
    {
        ++closeRequests;
        identifyOffAtClose = wire.contains("ID 0\r");
    }
    void onLoadFinished(bool ok) { loadResults << ok; }

private:
    void answer(const QString &dev, const QByteArray &bytes)
    {
        for (const QString &p : dropPrefixes) {
            if (bytes.startsWith(p.toLatin1()))
                return;
        }
        for (const QString &p : dropOncePrefixes) {
            if (bytes.startsWith(p.toLatin1())) {
                // The entry is spent by this message, so the re-send finds it gone and is
                // answered. Returning at once ends the walk over the list just changed.
                dropOncePrefixes.removeOne(p);
                return;
            }
        }
        const QByteArray r = reply(bytes);
        if (r.isEmpty())
            return;
        QObject *plugin = m_plugin;
        QPointer<FakeMarvo> self(this);
        ++inFlight;
        // A zero timer hands the answer over after the plug-in's send has returned, not from
        // inside it. With the plug-in as context, the callback is dropped if the plug-in is
        // deleted first.
        QTimer::singleShot(0, plugin, [self, plugin, dev, r] {
            QMetaObject::invokeMethod(plugin, "recvVelmarAsciiMsg", Q_ARG(QString, dev),
                Q_ARG(QByteArray, r));
            if (self)
                --self->inFlight;
        });
    }

    QByteArray reply(const QByteArray &bytes)
    {
        const quint8 kind = quint8(bytes.at(0));
        if (kind == 0xC4)
            return QByteArray(1, char(0xC5)) + links;
        if (kind == 0xC1 && bytes.size() >= 2 && quint8(bytes.at(1)) < 4)
            return frames[quint8(bytes.at(1))];
        if (kind == 0xC6 && bytes.size() >= 5) {
            links = bytes.mid(1, 4);
            return QByteArray(1, char(0xCC));
        }
        if (kind == 0xC3 && bytes.size() >= 227 && quint8(bytes.at(1)) < 4) {
            // Stored under C2 so that a later C1 read returns the same 226 bytes that were
            // written.
            frames[quint8(bytes.at(1))] = char(0xC2) + bytes.mid(1, 226);
            return QByteArray(1, char(0xCC));
        }
        if (kind >= 0xC0)
            return QByteArray();
        const QString text = QString::fromLatin1(bytes).trimmed();
        const QStringList parts = text.split(' ');
        const QString word = parts.value(0);
        if (refuse.contains(word))
            return ("NACK " + text + "\r\n").toLatin1();
        QString out;
        if (word == "QUERY") {
            out = QString("ACK QUERY ID=%1").arg(identify ? "ON" : "OFF");
            // The first arg() fills %1 in both places, then the two-argument one fills %2 and %3
            // together; n = 1 gives " IG2=0.0 PP2=ON" at the start.
            for (int n = 0; n < 4; ++n)
                out += QString(" IG%1=%2 PP%1=%3").arg(n + 1).arg(gains[n], phantom[n] ? "ON" : "OFF");
            out += QString(" MCU_STATIC_IP=%1 MCU_IP=%2 MCU_NM=%3 MCU_GW=%4 EVENT_MSG_METHOD=%5")
                       .arg(mcu[0], mcu[1], mcu[2], mcu[3], mcu[4]);
        } else if (word == "GET_CTRLPORT") {
            out = QString("ACK GET_CTRLPORT %1").arg(ctrlPort);
        } else if (word == "GETMCUMAC") {
            out = "ACK GETMCUMAC 001DC1AABB0F";
        } else if (word == "RLI" || word == "RLO") {
            out = QString("ACK %1 0 5").arg(word);
        } else if (word == "RAC") {
            out = "ACK RAC 0 0 1241 2048 4096";
        } else if (word == "LOAD") {
            if (!presets.contains(parts.value(1).toInt()))
                out = "NACK " + text;
        } else if (word == "SAVE") {
            presets.insert(parts.value(1).toInt());
        } else if (word == "IG" && parts.size() == 3) {
            // Clamping keeps the index within 0 to 3: input 4 goes to gains[3], and a number such
            // as 9 lands there too.
            gains[qBound(1, parts[1].toInt(), 4) - 1] = parts[2];
        } else if (word == "PP" && parts.size() == 3) {
            phantom[qBound(1, parts[1].toInt(), 4) - 1] = parts[2].toInt();
        } else if (word == "ID") {
            identify = parts.value(1).toInt();
        }
        // Commands without an answer of their own are acknowledged with their text, "PP 3 1" with
        // "ACK PP 3 1".
        if (out.isEmpty())
            out = "ACK " + text;
        return (out + "\r\n").toLatin1();
    }

    QObject *m_plugin = nullptr;
};
