/*
 * Turns text values of a TXT record into numbers and writes them to a device record, one key per
 * call.
 */
#include "TxtValues.h"

#include "taDevice.h"
#include "taDevices.h"

#include <QStringList>

quint32 TxtValues::productId(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 8)
        return 0;
    // Parts 0 to 3 are ignored: "0:0:0:0:01:02:03:04" joins to "01020304" and gives 0x01020304.
    const QString joined
        = QStringLiteral("%1%2%3%4").arg(parts.at(4), parts.at(5), parts.at(6), parts.at(7));
    bool ok = false;
    const uint id = joined.toUInt(&ok, 16);
    return ok ? id : 0;
}

quint32 TxtValues::capabilities(const QString &text)
{
    bool ok = false;
    // Read as 64 bits first, so a larger number is cut, not refused: "1FFFFFFFF" gives 0xFFFFFFFF.
    const qulonglong v = text.toULongLong(&ok, 16);
    return ok ? quint32(v & 0xFFFFFFFFu) : 0;
}

bool TxtValues::applyIdentity(taDevice &device, const QByteArray &key, const QString &t)
{
    if (key == "Manufacturer")
        device.setManufacturer(t);
    else if (key == "ProductID")
        device.setProductId(productId(t));
    else if (key == "Model")
        device.setModel(t);
    else if (key == "ProductVersion")
        device.setFirmwareVersion(taDevices::threePartVersion(t));
    else if (key == "MCUVersion")
        device.setMcuVersion(taDevices::threePartVersion(t));
    else if (key == "mac_addr")
        device.setMacAddress(t);
    else
        return false;
    return true;
}
