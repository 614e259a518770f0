/*
 * Tails line-by-line JSON logs and sorts their events into one list of received and sent bytes per
 * device. Logs are registered with follow(); of() then reads whatever they have gained before it
 * answers, so nothing is read between calls. Entries are appended and not removed, so a caller can
 * note a list's size, act, and look at what comes after it.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

// What a device took and gave on the wire, in log order, gathered from the simulators' logs as
// they grow: commands over UDP and through the conmon server, the attenuator's TCP messages and
// the serial lines.
class Wire
{
public:
    struct Entry
    {
        bool received;
        QByteArray data;
    };

    // A serial device's log has no device names: its lines go under key.
    void follow(const QString &path, const QString &key = QString())
    {
        m_logs.push_back(std::make_unique<Log>());
        m_logs.back()->path = path;
        m_logs.back()->key = key;
    }

    const QVector<Entry> &of(const QString &device)
    {
        poll();
        // An unknown device gets an empty list. The reference points into the hash, which a later
        // call may grow, so copy what must outlast it.
        return m_entries[device];
    }

private:
    struct Log
    {
        QString path;
        QString key;
        QFile file;
        QByteArray partial;
    };

    void poll()
    {
        for (auto &log : m_logs) {
            // A log that cannot be opened yet is tried again at the next poll, so follow() may
            // come before the file exists.
            if (!log->file.isOpen()) {
                log->file.setFileName(log->path);
                if (!log->file.open(QIODevice::ReadOnly))
                    continue;
            }
            // The tail may be a half-written line; it waits in partial until its newline arrives.
            log->partial += log->file.readAll();
            int end;
            while ((end = log->partial.indexOf('\n')) >= 0) {
                take(*log, QJsonDocument::fromJson(log->partial.left(end)).object());
                log->partial.remove(0, end + 1);
            }
        }
    }

    void take(const Log &log, const QJsonObject &o)
    {
        // A line that is not a JSON object gives an empty event name and adds nothing.
        const QString event = o.value("event").toString();
        const QString device = log.key.isEmpty() ? o.value("device").toString() : log.key;
        auto text = [&](const char *key) { return o.value(key).toString().toLatin1(); };
        auto hex = [&](const char *key) { return QByteArray::fromHex(text(key)); };
        if (event == "udp_command")
            m_entries[device] << Entry { true, text("data") };
        else if (event == "udp_reply")
            m_entries[device] << Entry { false, text("data") };
        else if (event == "conmon_control")
            m_entries[device] << Entry { true, hex("body") };
        else if (event == "conmon_reply")
            m_entries[device] << Entry { false, hex("body") };
        else if (event == "acm_rx")
            m_entries[device] << Entry { true, hex("hex") };
        else if (event == "acm_tx")
            m_entries[device] << Entry { false, hex("hex") };
        else if (!log.key.isEmpty() && (event == "rx" || event == "tx"))
            m_entries[device] << Entry { event == "rx", text("line") };
    }

    // QFile can be neither copied nor moved, so each Log is held by pointer.
    std::vector<std::unique_ptr<Log>> m_logs;
    QHash<QString, QVector<Entry>> m_entries;
};
