/*
 * Turns Qt's view of the network interfaces into plain snapshots, finds one by settings, name or
 * MAC, and packs one for the wire. The lookups go through fromQt, and a failed one is recognised
 * by index 0. A snapshot doesn't follow later changes, so callers look it up again for current
 * addresses.
 */
#include "HostInterfaces.h"

#include "Wire.h"

#include <QSettings>
#include <QStandardPaths>

namespace hostinterfaces {

HostInterface fromQt(const QNetworkInterface &iface)
{
    HostInterface out;
    if (!iface.isValid())
        return out;
    out.index = iface.index();
    out.name = iface.humanReadableName();
    const QStringList parts = iface.hardwareAddress().split(':');
    // Stays six zero bytes when the hardware address doesn't have six parts.
    out.mac = QByteArray(6, '\0');
    if (parts.size() == 6) {
        for (int i = 0; i < 6; ++i)
            out.mac[i] = char(parts[i].toUInt(nullptr, 16));
    }
    const auto flags = iface.flags();
    out.up = flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning);
    for (const QNetworkAddressEntry &e : iface.addressEntries()) {
        if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) {
            out.address = e.ip();
            out.netmask = e.netmask();
            break;
        }
    }
    return out;
}

QList<HostInterface> all()
{
    QList<HostInterface> out;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces())
        out.append(fromQt(iface));
    return out;
}

HostInterface fromSettings()
{
    // The program's own settings file (see the shell's settings path).
    const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                         + "/Velmar Dude/Tavro Control Panel (2.0).ini";
    QSettings settings(file, QSettings::IniFormat);
    bool ok = false;
    const int index = settings.value("network/interface", -1).toInt(&ok);
    // A missing key gives -1 and text that isn't a number clears ok; both end as index 0.
    if (!ok || index <= 0)
        return HostInterface();
    return fromQt(QNetworkInterface::interfaceFromIndex(index));
}

HostInterface byName(const QString &name)
{
    for (const HostInterface &iface : all()) {
        if (iface.name == name)
            return iface;
    }
    // Falls back to the system name when no human-readable name matches.
    return fromQt(QNetworkInterface::interfaceFromName(name));
}

HostInterface byMac(const QByteArray &mac)
{
    for (const HostInterface &iface : all()) {
        if (iface.mac == mac)
            return iface;
    }
    // Index 0 tells the caller that no present interface has this MAC.
    return HostInterface();
}

QByteArray serverEntry(const HostInterface &iface)
{
    // index, flags (bit 0 link up), MAC, two spare bytes, speed, IPv4, netmask, gateway, spare
    QByteArray e(36, '\0');
    wire::putLe32(e, 0, uint32_t(iface.index));
    wire::putLe32(e, 4, iface.up ? 1 : 0);
    wire::putBytes(e, 8, iface.mac, 6);
    wire::putLe32(e, 16, 1000);
    const quint32 address = iface.address.isNull() ? 0 : iface.address.toIPv4Address();
    const quint32 mask = iface.netmask.isNull() ? 0 : iface.netmask.toIPv4Address();
    // Addresses in network order, as the client reads them.
    for (int i = 0; i < 4; ++i) {
        // The highest byte goes first, unlike the little-endian fields above: mask 0xFFFFFF00 is
        // stored as FF FF FF 00 at offsets 24 to 27.
        e[20 + i] = char(address >> (24 - 8 * i));
        e[24 + i] = char(mask >> (24 - 8 * i));
    }
    return e;
}

} // namespace hostinterfaces
