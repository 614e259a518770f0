#include "ShellPlatform.h"

#include "SettingsFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_LINUX
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace ShellPlatform {

QString settingsFolder()
{
    return tavroSettingsFolder();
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

// On Linux two ioctls answer it; the full interface listing costs a netlink dump. They go
// through one socket kept open: a socket opened and closed for each question (and one more in
// if_indextoname) changes the process's descriptor table each time, and a thread that does
// so waits for any other thread that is growing that table.
bool interfaceUpAndRunning(int index)
{
#ifdef Q_OS_LINUX
    if (index <= 0)
        return false;
    static const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        struct ifreq request = {};
        request.ifr_ifindex = index;
        if (::ioctl(fd, SIOCGIFNAME, &request) != 0)
            return false;
        if (::ioctl(fd, SIOCGIFFLAGS, &request) == 0)
            return (request.ifr_flags & IFF_UP) && (request.ifr_flags & IFF_RUNNING);
    }
#endif
    const auto flags = QNetworkInterface::interfaceFromIndex(index).flags();
    return flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning);
}

} // namespace ShellPlatform
