// Datagrams into an AES67 record (configuration blocks and 0x80 status, the first byte of
// each piece picking which), then every reader of the analog family over what they left.
#include "AES67Device.h"
#include "Aes67StatusReaders.h"

#include "../FuzzQt.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    AES67Device dev;
    // Pieces separated by "\n--\n": a piece starting with 0x80 is status, any other a block.
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    int from = 0;
    while (from <= bytes.size()) {
        int end = bytes.indexOf("\n--\n", from);
        if (end < 0)
            end = bytes.size();
        const QByteArray piece = bytes.mid(from, end - from);
        if (!piece.isEmpty() && quint8(piece.at(0)) == 0x80)
            dev.setStatusData(piece);
        else
            dev.handleConfigData(piece);
        from = end + 4;
    }
    const quint8 role = Aes67Config::ptpClockRole(dev);
    Aes67Config::ptpRoleName(role);
    if (role > 15 || (Aes67Config::ptpClockStatus(dev) & 0x0F))
        __builtin_trap();
    for (int n = -1; n < 10; ++n)
        Aes67Config::txStreamStatus(dev, n);
    for (int n = 0; n < 256; ++n)
        Aes67Config::rxChannelSource(dev, quint8(n));
    Aes67Config::configSection2(dev);
    const QByteArray st = dev.statusData();
    Aes67Config::ptpByteOf(st, dev.format(), true);
    return 0;
}
