/*
 * Picks single values out of a device record whose layout depends on its format number. The raw
 * readers ending in "Of" do the offset and range work, and the record versions fetch the bytes and
 * pass them on, so a layout change belongs in the raw ones. Missing data gives a fallback value
 * instead of an error.
 */
#include "Aes67StatusReaders.h"

#include "AES67Device.h"

namespace Aes67Config {

namespace {

// A record with product family 0 counts as known only once its configuration block 0 is set.
bool knownState(const AES67Device &dev, const QByteArray &status)
{
    return !status.isEmpty() && (dev.productFamily() != 0 || !dev.configSection0().isUnset());
}

} // namespace

AES67Device *asAes67Device(taDevice *device)
{
    if (!device || device->devType() != taDevice::DEV_TYPE_AES67)
        return nullptr;
    return static_cast<AES67Device *>(device);
}

// Below format 3 channel n is its own source, with 0xFF as the channel. From 3 on, the slot table
// points into the source table, where 0x0102 means stream 1, channel 2.
QPair<quint8, quint8> rxChannelSourceOf(
    quint8 format, const QVector<quint8> &slotTable, const QVector<quint16> &sourceTable, quint8 n)
{
    if (format < 3)
        return { n, 0xFF };
    if (n >= slotTable.size())
        return { 0, 0 };
    // A negative slot read as unsigned 16 bits is out of range.
    const quint16 slot = quint16(qint16(qint8(slotTable.at(n))));
    if (slot >= sourceTable.size())
        return { 0, 0 };
    const quint16 word = sourceTable.at(slot);
    return { quint8(word >> 8), quint8(word) };
}

quint8 ptpByteOf(const QByteArray &status, quint8 format, bool known)
{
    const int at = format >= 3 ? 6 : 2;
    // Role 1, state 0 when the state is unknown or the byte did not arrive.
    if (!known || at >= status.size())
        return 0x01;
    return quint8(status.at(at));
}

// Tests for exactly format 3, so higher formats read as unknown. Stream 2 in format 3 is byte 19.
int txStreamStatusOf(const QByteArray &status, quint8 format, bool known, int n)
{
    if (!known || n < 0)
        return UnknownStatus;
    int at = -1;
    if (format == 3 && n < 8)
        at = 17 + n;
    else if (format < 3 && n == 0)
        at = 12;
    if (at < 0 || at >= status.size())
        return UnknownStatus;
    // Signed on purpose of the return type: 0xFF comes back as -1, not 255.
    return qint8(status.at(at));
}

QPair<quint8, quint8> rxChannelSource(const AES67Device &dev, quint8 n)
{
    const AESDevConfigSection_4 block4 = dev.configSection4();
    return rxChannelSourceOf(dev.format(), block4.extraBytes(), block4.channelTable(), n);
}

quint8 ptpClockRole(const AES67Device &dev)
{
    const QByteArray st = dev.statusData();
    return ptpByteOf(st, dev.format(), knownState(dev, st)) & 0x0F;
}

quint8 ptpClockStatus(const AES67Device &dev)
{
    const QByteArray st = dev.statusData();
    // Not shifted down, so it compares directly with PtpLocked: byte 0x12 gives 0x10 here and role
    // 2 from ptpClockRole.
    return ptpByteOf(st, dev.format(), knownState(dev, st)) & 0xF0;
}

int txStreamStatus(const AES67Device &dev, int n)
{
    const QByteArray st = dev.statusData();
    return txStreamStatusOf(st, dev.format(), knownState(dev, st), n);
}

QVector<AESDevStreamConfig> configSection2(const AES67Device &dev)
{
    return dev.configSection2().streams();
}

QString ptpRoleName(quint8 role)
{
    static const char *const names[] = { "Master", "Uncertain", "Slave", "Disabled" };
    return role < 4 ? QString::fromLatin1(names[role]) : QStringLiteral("Unknown");
}

} // namespace Aes67Config
