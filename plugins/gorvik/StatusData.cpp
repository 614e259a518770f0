/*
 * Unpacks the status block into one vector per setting; the length check comes before clear(), so
 * a short block leaves the old values whole.
 */
#include "StatusData.h"

namespace Gorvik {

StatusData::StatusData()
{
    clear();
}

StatusData::~StatusData()
{
    clear();
}

void StatusData::clear()
{
    pad.clear();
    phantomPower.clear();
    mute.clear();
    gain.clear();
    identify = panelLock = extra = 0;
}

bool StatusData::setFromBytes(const QByteArray &block)
{
    if (block.size() < blockSize)
        return false;
    clear();
    QVector<quint8> *switches[] = { &pad, &phantomPower, &mute };
    int at = 0;
    for (QVector<quint8> *v : switches)
        for (int i = 0; i < 32; ++i)
            v->append(block.at(at++) != 0 ? 1 : 0);
    // Gains keep their raw byte: -3 dB arrives as 0xFD and is stored as 253.
    for (int i = 0; i < 32; ++i)
        gain.append(static_cast<quint8>(block.at(at++)));
    // Four groups of 32 bytes fill offsets 0 to 127.
    identify = static_cast<quint8>(block.at(128));
    panelLock = static_cast<quint8>(block.at(129));
    extra = static_cast<quint8>(block.at(130));
    return true;
}

} // namespace Gorvik
