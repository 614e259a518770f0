#pragma once

#include "AESDevConfigSection_2_3.h"

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

class AES67Device;
class taDevice;

// Readers of the host's AES67 device record for the analog family. Every read is checked
// against the bytes the record holds; what did not arrive reads as "unknown".
namespace Aes67Config {

// The record as an AES67 device, or null (checked by type: records cross deliverables).
AES67Device *asAes67Device(taDevice *device);

// {stream index, channel in stream} that feeds RX channel n.
QPair<quint8, quint8> rxChannelSource(const AES67Device &dev, quint8 n);
// Low nibble of the PTP byte; 1 ("Uncertain") without a known state.
quint8 ptpClockRole(const AES67Device &dev);
// High nibble of the PTP byte kept in place (0x10 = locked); 0 without a known state.
quint8 ptpClockStatus(const AES67Device &dev);
// Status of TX stream n; 3 when unknown.
int txStreamStatus(const AES67Device &dev, int n);
// The TX stream records of block 2; record 0 is the device's TX stream.
QVector<AESDevStreamConfig> configSection2(const AES67Device &dev);

// The same over raw record contents, for callers and tests without a record.
QPair<quint8, quint8> rxChannelSourceOf(
    quint8 format, const QVector<quint8> &slotTable, const QVector<quint16> &sourceTable, quint8 n);
quint8 ptpByteOf(const QByteArray &status, quint8 format, bool known);
int txStreamStatusOf(const QByteArray &status, quint8 format, bool known, int n);

constexpr quint8 PtpLocked = 0x10;
constexpr int UnknownStatus = 3;

// The role names by nibble; a nibble without a name reads "Unknown".
QString ptpRoleName(quint8 role);

} // namespace Aes67Config
