/*
 * Splits a raw status block into per-channel vectors and three single bytes; the vectors stay
 * empty until a full block has been accepted.
 */
#include "StatusData.h"

namespace Borsk {

StatusData::StatusData()
{
    clear();
}

void StatusData::clear()
{
    for (QVector<quint8> *v :
        { &inputPad, &phantomPower, &inputMute, &inputGain, &outputMute, &outputVolume })
        v->clear();
    identify = panelLock = extra = 0;
}

bool StatusData::setFromBytes(const QByteArray &block)
{
    if (block.size() < blockSize)
        return false;
    clear();
    QVector<quint8> *groups[]
        = { &inputPad, &phantomPower, &inputMute, &inputGain, &outputMute, &outputVolume };
    // The group order is the block's layout: channel 1 has its phantom byte at 16, its gain at 48
    // and its output volume at 80.
    int at = 0;
    for (QVector<quint8> *v : groups)
        for (int i = 0; i < 16; ++i)
            v->append(static_cast<quint8>(block.at(at++)));
    identify = static_cast<quint8>(block.at(96));
    panelLock = static_cast<quint8>(block.at(97));
    extra = static_cast<quint8>(block.at(98));
    return true;
}

} // namespace Borsk
