#pragma once

// Reading the simulator's JSON-lines log.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>

// The entries of the simulator's JSON-lines log with this event name, in order.
inline QList<QJsonObject> simEvents(const QString &path, const QString &event)
{
    QList<QJsonObject> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    while (!file.atEnd()) {
        const QJsonObject o = QJsonDocument::fromJson(file.readLine()).object();
        if (o.value("event").toString() == event)
            out << o;
    }
    return out;
}

// The "line"s of the serial simulator's "rx" entries after its last "tx": the polls a silent
// device left unanswered, whenever the silence began.
inline QStringList simRxSinceLastAnswer(const QString &path)
{
    QStringList out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    while (!file.atEnd()) {
        const QJsonObject o = QJsonDocument::fromJson(file.readLine()).object();
        const QString event = o.value("event").toString();
        if (event == "tx")
            out.clear();
        else if (event == "rx")
            out << o.value("line").toString();
    }
    return out;
}

// The "data" of one device's entries with this event name, from entry from on (counted over
// all devices' entries of the event).
inline QStringList simDeviceData(const QString &path, const QString &event, const QString &device, int from = 0)
{
    QStringList out;
    const QList<QJsonObject> events = simEvents(path, event);
    for (int i = from; i < events.size(); ++i) {
        if (events.at(i).value("device").toString() == device)
            out << events.at(i).value("data").toString();
    }
    return out;
}
