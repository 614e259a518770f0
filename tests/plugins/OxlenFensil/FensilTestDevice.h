/*
 * Plays the device at the far end of a plug-in under test. A request the plug-in sends is parsed
 * as JSON, answered from a table keyed by path, and the answer returns to the plug-in through the
 * event loop. The plug-in class drops replies for other device names, notes the reply's "param",
 * then passes it to the window and after that to the base handling. The table and the refused,
 * held and garbled sets are read as each request arrives, so a test can change them between
 * requests. attach() has to run before the first request.
 */
#pragma once

// A Fensil for window tests: a test plug-in that hands replies to the window before its own
// engine, as the standard plug-in does, and a JSON device at the far end of its road.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QStringList>

#include "RecordingPlugin.h"
#include "OxlenFensil_MainWindow.h"

class FensilTestPlugin : public RecordingPlugin
{
public:
    OxlenFensil_MainWindow *window = nullptr;
    // The "param" of each reply handed in, in order.
    QStringList replies;

    void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes) override
    {
        if (dev_name != deviceName())
            return;
        // Noted before the window sees the reply: if the query machine finishes inside the
        // window's call below, Bench::start() reads the last entry here. Bytes that are no JSON
        // add an empty string.
        replies << QJsonDocument::fromJson(bytes).object().value("param").toString();
        if (window)
            window->recvVelmarAsciiMsg(dev_name, bytes);
        TavroPlugin::recvVelmarAsciiMsg(dev_name, bytes);
    }
};

// Answers each request from its path table; a set echoes the value it stored. Refused paths
// get "result" "ERROR"; held paths are answered only on release(); garbled ones with half a reply.
class FensilTestDevice : public QObject
{
public:
    // Looked up by the whole path, without descending into objects: after a set on
    // "/system/usb/mode" a get of "/system/usb" still gives the old object. An unknown path reads
    // as null, with "result" "OK".
    QMap<QString, QJsonValue> values;
    QSet<QString> refused;
    QSet<QString> held;
    QSet<QString> garbled; // answered with bytes that are no JSON
    QList<QByteArray> wire;
    // Each answer is made when its request arrives, so a later change to values does not show in
    // it.
    QList<QPair<QString, QByteArray>> heldReplies;

    FensilTestDevice()
    {
        values["/info"] = QJsonObject { { "model", "Fensil" } };
        values["/status/voice_cue"] = QJsonArray { QJsonObject { { "valid", true } }, QJsonObject { { "valid", false } },
            QJsonObject { { "valid", true } }, QJsonObject { { "valid", true } } };
        values["/status/usb"] = QJsonObject { { "state", "connected" } };
        values["/status/bluetooth/state"] = "streaming";
        values["/status/bluetooth/list_size"] = 2;
        values["/status/bluetooth/list/0"] = QJsonObject { { "mac", "aa:01" }, { "name", "Phone A" }, { "keep", true } };
        values["/status/bluetooth/list/1"] = QJsonObject { { "mac", "aa:02" }, { "name", "Tablet B" } };
        for (int i = 2; i < 8; ++i)
            values[QString("/status/bluetooth/list/%1").arg(i)] = QJsonObject();
        values["/status/bluetooth/device"] = QJsonObject { { "name", "Phone A" }, { "rssi", -70 }, { "album", "Blue" },
            { "artist", "Testers" }, { "song", "Dawn" } };
        values["/system/usb"] = QJsonObject { { "mode", "speakerphone_ec" }, { "priority", true } };
        values["/system/bluetooth"] = QJsonObject { { "enable", true }, { "name", "Hall-BT" },
            { "connection_mode", "reconnect" }, { "profile", "media" }, { "button", true } };
        values["/system/network"] = QJsonObject { { "ip_mode", "dhcp" }, { "static_ip", "192.0.2.9" },
            { "static_netmask", "255.255.255.0" }, { "static_gateway", "192.0.2.1" } };
        values["/system/notifications"] = QJsonObject { { "enable", true }, { "ip", "239.1.2.3" }, { "port", 5005 } };
        values["/system/function_gen"] = QJsonObject { { "enable", false }, { "frequency", 1000 }, { "amplitude", -20 } };
        values["/system/metering"] = QJsonObject { { "ip", "239.10.20.30" }, { "port", 0 } };
        values["/system/voice_cue"] = QJsonArray { QJsonObject { { "enable", true } }, QJsonObject { { "enable", true } },
            QJsonObject { { "enable", false } }, QJsonObject { { "enable", true } } };
        // One channel per block and, below, three cells per mixer row; the DSP tests put larger
        // tables in their place.
        for (const char *block : { "dante_rx", "dante_tx", "usb_playback", "usb_record", "bt_sink", "bt_source", "voice_cue" })
            values[QString("/preset/dsp/") + block] = QJsonArray { QJsonObject { { "gain", 0 }, { "mute", false } } };
        for (int r = 0; r < 7; ++r)
            values[QString("/preset/dsp/mixer/%1").arg(r)] = QJsonArray { r, r, r };
    }

    void attach(TavroPlugin *plugin)
    {
        m_plugin = plugin;
        connect(plugin, &TavroPlugin::sendVelmarAsciiMsg, this,
            [this](QString dev, taDevice::e_dev_type, QByteArray bytes) { onSend(dev, bytes); });
    }

    QStringList sent() const
    {
        QStringList out;
        for (const QByteArray &b : wire)
            out << QString::fromLatin1(b);
        return out;
    }

    void release()
    {
        const auto replies = heldReplies;
        // The path stays in held, so the next request for it waits for another release().
        heldReplies.clear();
        for (const auto &r : replies)
            deliver(r.first, r.second);
    }

    static QByteArray reply(const QString &cmd, const QString &path, const QJsonValue &value, const char *result = "OK")
    {
        QJsonObject o { { "result", result }, { "cmd", cmd }, { "param", path } };
        // A null value is kept as "value":null; only Undefined, used for refusals, leaves the
        // member out.
        if (!value.isUndefined())
            o.insert("value", value);
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    }

private:
    void onSend(const QString &dev, const QByteArray &bytes)
    {
        wire << bytes;
        const QJsonObject req = QJsonDocument::fromJson(bytes).object();
        const QString cmd = req.contains("get") ? "get" : "set";
        const QString path = req.value(cmd).toString();
        QByteArray answer;
        if (refused.contains(path)) {
            answer = reply(cmd, path, QJsonValue::Undefined, "ERROR");
        } else if (cmd == "get") {
            answer = reply(cmd, path, values.value(path));
        } else {
            values[path] = req.value("value");
            answer = reply(cmd, path, req.value("value"));
        }
        // Half of a compact object lacks its closing brace, so it does not parse.
        if (garbled.contains(path))
            answer = answer.left(answer.size() / 2);
        if (held.contains(path))
            heldReplies << qMakePair(dev, answer);
        else
            deliver(dev, answer);
    }

    void deliver(const QString &dev, const QByteArray &answer)
    {
        // Queued, so the answer arrives after the sending code has returned instead of re-entering
        // it. The call by name lands in FensilTestPlugin's override, as the method is virtual.
        QMetaObject::invokeMethod(m_plugin, "recvVelmarAsciiMsg", Qt::QueuedConnection, Q_ARG(QString, dev),
            Q_ARG(QByteArray, answer));
    }

    QObject *m_plugin = nullptr;
};
