#pragma once

#include <QByteArray>
#include <QObject>
#include <QVector>

namespace Quivel {

// The unit's 67-byte status block: 32 output mutes, 32 output gains (signed whole dB), then
// identify, front-panel lock and one byte kept unused.
class StatusData : public QObject
{
    Q_OBJECT

public:
    static constexpr int blockSize = 67;

    StatusData();

    QVector<quint8> muteBytes;
    QVector<qint8> gainBytes;
    quint8 identifyByte = 0;
    quint8 panelLockByte = 0;
    quint8 spareByte = 0;

    void clear();
    // False, and nothing changed, for a block shorter than blockSize.
    bool parse(const QByteArray &block);
};

} // namespace Quivel
