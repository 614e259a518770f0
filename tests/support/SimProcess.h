#pragma once

// The simulator as a child process of a test: its control socket and its end.

#include <QFile>
#include <QJsonDocument>
#include <QList>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>

// One request on the simulator's control socket and its one-line answer ({} when unreachable).
inline QJsonObject simControl(const QString &socketPath, const QJsonObject &request)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + "\n");
    socket.flush();
    while (!socket.canReadLine() && socket.waitForReadyRead(5000)) { }
    return QJsonDocument::fromJson(socket.readLine()).object();
}

// True when the simulator answered the request with "ok".
inline bool simOk(const QString &socketPath, const QJsonObject &request)
{
    return simControl(socketPath, request).value("ok").toBool();
}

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

inline void stopSim(QProcess &sim)
{
    if (sim.state() == QProcess::NotRunning)
        return;
    sim.terminate();
    if (!sim.waitForFinished(5000))
        sim.kill();
}
