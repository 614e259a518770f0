#pragma once

// The simulator as a child process of a test: its control socket and its end.

#include "SimLog.h"
#include "TestChild.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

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

// Starts the simulator from its folder on one device list, with only the given services, its
// log ("sim.log"), control socket ("sim.sock") and ready file in dir, bound to 127.0.0.1; true
// once it reports ready. What it prints ("sim.out" in dir) reaches the test's log as it stops.
inline bool startSim(TestChild &sim, const QString &simDir, const QString &config, const QString &dir,
    const QString &only)
{
    sim.setWorkingDirectory(simDir);
    sim.setOutputFile(dir + "/sim.out");
    sim.start(QStringLiteral("/usr/bin/python3"),
        { "-m", "tavro_sim", "--config", config, "--log", dir + "/sim.log", "--control",
            dir + "/sim.sock", "--ready", dir + "/ready", "--only", only, "--bind", "127.0.0.1" });
    if (!sim.waitForStarted())
        return false;
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(dir + "/ready") && !deadline.hasExpired())
        QTest::qWait(20);
    return QFile::exists(dir + "/ready");
}

inline void stopSim(QProcess &sim)
{
    if (sim.state() == QProcess::NotRunning)
        return;
    sim.terminate();
    if (!sim.waitForFinished(5000))
        sim.kill();
}

// Also copies what it printed to the test's log, while its folder is still there.
inline void stopSim(TestChild &sim)
{
    sim.stop();
}
