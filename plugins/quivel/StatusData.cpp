/*
 * Unpacks the unit's fixed-layout status block into per-output vectors and single bytes. An
 * accepted block replaces the old values completely, because parse() clears before it appends.
 */
#include "StatusData.h"

namespace Quivel {

StatusData::StatusData()
{
    clear();
}

void StatusData::clear()
{
    muteBytes.clear();
    gainBytes.clear();
    identifyByte = panelLockByte = spareByte = 0;
}

bool StatusData::parse(const QByteArray &block)
{
    // A longer block is accepted, and bytes from offset 67 on are ignored.
    if (block.size() < blockSize)
        return false;
    clear();
    for (int i = 0; i < 32; ++i)
        muteBytes.append(static_cast<quint8>(block.at(i)));
    // The signed cast keeps negative gains: a byte of 0xF6 at offset 32 becomes -10 for the first
    // output.
    for (int i = 32; i < 64; ++i)
        gainBytes.append(static_cast<qint8>(block.at(i)));
    identifyByte = static_cast<quint8>(block.at(64));
    panelLockByte = static_cast<quint8>(block.at(65));
    spareByte = static_cast<quint8>(block.at(66));
    return true;
}

} // namespace Quivel
