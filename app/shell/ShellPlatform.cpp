#include "ShellPlatform.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ShellPlatform {

QString settingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Velmar Dude";
}

QString settingsFile()
{
    return settingsFolder() + "/" + "Tavro Control Panel (2.0).ini";
}

bool isSelectableInterface(
    QNetworkInterface::InterfaceFlags flags, QNetworkInterface::InterfaceType type, bool wireless)
{
    if (!flags.testFlag(QNetworkInterface::IsUp))
        return false;
    if (flags.testFlag(QNetworkInterface::IsLoopBack)
        || flags.testFlag(QNetworkInterface::IsPointToPoint))
        return false;
    return type == QNetworkInterface::Ethernet && !wireless;
}

bool isWireless(const QString &systemName)
{
    const QString base = "/sys/class/net/" + systemName;
    return QFileInfo::exists(base + "/wireless") || QFileInfo::exists(base + "/phy80211");
}

bool isSelectableAddress(const QString &addressText)
{
    return !addressText.contains(':') && !addressText.startsWith("127");
}

} // namespace ShellPlatform
