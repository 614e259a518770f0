#pragma once

#include <QByteArray>
#include <QObject>
#include <QVector>

namespace Gorvik {

// The unit's 131-byte status block: 32 pads, 32 phantom powers, 32 mutes (each 0 or 1), 32
// gains (signed whole dB, kept as they came), then identify, front-panel lock and one byte
// kept unused.
class StatusData : public QObject
{
    Q_OBJECT

public:
    static constexpr int blockSize = 131;

    StatusData();
    ~StatusData() override;

    QVector<quint8> pad;
    QVector<quint8> phantomPower;
    QVector<quint8> mute;
    QVector<quint8> gain;
    quint8 identify = 0;
    quint8 panelLock = 0;
    quint8 extra = 0;

    void clear();
    // False, and nothing changed, for a block shorter than blockSize.
    bool setFromBytes(const QByteArray &block);
};

} // namespace Gorvik
