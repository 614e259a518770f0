#pragma once

#include <QByteArray>
#include <QVector>

// Older devices (formats 1 and 2) send their whole configuration in one datagram; this turns it
// into the five block datagrams of format 3, all with serial 0.
namespace AESDevLegacyConfig {

// Bytes the legacy datagram must hold for its receive-stream count.
int requiredSize(int rxStreamCount);

// Five block datagrams, or none when the datagram is shorter than its layout.
QVector<QByteArray> toBlocks(const QByteArray &legacy);

} // namespace AESDevLegacyConfig
