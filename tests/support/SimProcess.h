#pragma once

// The simulator as a child process of a test: its control socket and its end.

#include <QJsonDocument>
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

inline void stopSim(QProcess &sim)
{
    if (sim.state() == QProcess::NotRunning)
        return;
    sim.terminate();
    if (!sim.waitForFinished(5000))
        sim.kill();
}
