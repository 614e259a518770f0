#pragma once

#include <QByteArray>
#include <QObject>
#include <QVector>

namespace Borsk {

// The unit's 99-byte status block: six groups of 16 channel bytes, then identify, front-panel
// lock and one byte kept unused.
class StatusData : public QObject
{
    Q_OBJECT

public:
    static constexpr int blockSize = 99;

    StatusData();

    QVector<quint8> inputPad;
    QVector<quint8> phantomPower;
    QVector<quint8> inputMute;
    QVector<quint8> inputGain;
    QVector<quint8> outputMute;
    QVector<quint8> outputVolume;
    quint8 identify = 0;
    quint8 panelLock = 0;
    quint8 extra = 0;

    void clear();
    // False, and nothing changed, for a block shorter than blockSize.
    bool setFromBytes(const QByteArray &block);
};

} // namespace Borsk
