#pragma once

#include <QNetworkInterface>
#include <QString>

// Where the shell keeps its files on this platform, and which interfaces a user may pick.
namespace ShellPlatform {

// The shared folder of the maker's programs.
QString settingsFolder();
// The program's ini file inside it.
QString settingsFile();

// An Ethernet-type interface that is up, neither loop-back, point-to-point nor wireless.
bool isSelectableInterface(
    QNetworkInterface::InterfaceFlags flags, QNetworkInterface::InterfaceType type, bool wireless);
// Whether the kernel reports the named interface as wireless.
bool isWireless(const QString &systemName);
// Whether an interface is up and running, read afresh (cheap enough for every record change).
// On Linux two ioctls answer it, through one socket the object keeps: a socket opened and
// closed for each question changes the process's descriptor table each time, and a thread
// that does so waits for any other thread that is growing that table.
class InterfaceCheck
{
public:
    InterfaceCheck();
    ~InterfaceCheck();
    InterfaceCheck(const InterfaceCheck &) = delete;
    InterfaceCheck &operator=(const InterfaceCheck &) = delete;

    bool upAndRunning(int index) const;

private:
    int m_fd = -1;
};
// An IPv4 address outside 127.x.
bool isSelectableAddress(const QString &addressText);

} // namespace ShellPlatform
