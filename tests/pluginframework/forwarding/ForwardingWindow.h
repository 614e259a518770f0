/*
 * Turns each operation handed to the window into one line of text in a shared list, in call order,
 * so that a test can compare the whole sequence.
 */
#pragma once

#include "TavroPlugin.h"

#include <QStringList>
#include <QVector>
#include <QWidget>

// A window that takes over every operation the standard plug-in can hand it.
class ForwardingWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ForwardingWindow(TavroPlugin *plugin)
        : QWidget(plugin)
    { }

    QStringList calls;

    void recallPreset(int n) { calls << QStringLiteral("recall %1").arg(n); }
    void storePreset(int n) { calls << QStringLiteral("store %1").arg(n); }
    void recvAES67Config(const QString &dev, const QByteArray &data)
    {
        // Hex keeps binary bytes readable: 0x0a 0xff from Dev-1 gives "config Dev-1 0aff".
        calls << "config " + dev + " " + QString::fromLatin1(data.toHex());
    }
    void showAes67Config(const QString &dev) { calls << "show " + dev; }
    void handleMetering(const QString &dev, QVector<quint8> a, QVector<quint8>)
    {
        // Only the first vector's length is kept: three values from Dev-1 give "meter Dev-1 3".
        calls << QStringLiteral("meter %1 %2").arg(dev).arg(a.size());
    }
    bool hasSnapshotSyncOption() { return true; }
    void sendSnapshotDataSync(QByteArray file, bool suppress)
    {
        calls << QStringLiteral("sync %1 %2").arg(QString::fromLatin1(file)).arg(suppress);
    }
};
