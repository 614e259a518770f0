/*
 * Answers where the settings live and which network interfaces and addresses may be offered. The
 * selection tests are plain functions of their arguments or of sysfs, while InterfaceCheck keeps
 * one socket for its lifetime to ask the kernel about an interface by index.
 */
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
    // The flags say nothing about radio, so the caller supplies wireless; an Ethernet type alone
    // is not enough.
    return type == QNetworkInterface::Ethernet && !wireless;
}

bool isWireless(const QString &systemName)
{
    const QString base = "/sys/class/net/" + systemName;
    // Either sysfs entry is enough. Where the path does not exist, the answer is false.
    return QFileInfo::exists(base + "/wireless") || QFileInfo::exists(base + "/phy80211");
}

bool isSelectableAddress(const QString &addressText)
{
    // A colon marks IPv6 text; nothing else about the form is checked.
    return !addressText.contains(':') && !addressText.startsWith("127");
}

InterfaceCheck::InterfaceCheck()
{
#ifdef Q_OS_LINUX
    // On failure this stays negative, and upAndRunning uses Qt's listing instead.
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
#endif
}

InterfaceCheck::~InterfaceCheck()
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

// The full interface listing, the fallback, costs a netlink dump.
bool InterfaceCheck::upAndRunning(int index) const
{
    if (index <= 0)
        return false;
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        struct ifreq request = {};
        request.ifr_ifindex = index;
        // The first call turns the index into a name inside the same request, which the second
        // call reads. Failure here means no such interface; failure of the second falls through to
        // Qt.
        if (::ioctl(m_fd, SIOCGIFNAME, &request) != 0)
            return false;
        if (::ioctl(m_fd, SIOCGIFFLAGS, &request) == 0)
            return (request.ifr_flags & IFF_UP) && (request.ifr_flags & IFF_RUNNING);
    }
#endif
    const auto flags = QNetworkInterface::interfaceFromIndex(index).flags();
    return flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning);
}

} // namespace ShellPlatform
