// The machine's network interfaces as the local services report them.
#ifndef TAVRO_DANTESERVICES_HOSTINTERFACES_H
#define TAVRO_DANTESERVICES_HOSTINTERFACES_H

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QString>

struct HostInterface {
    int index = 0;
    QString name; // as Qt reports it (humanReadableName)
    QByteArray mac; // 6 bytes
    bool up = false;
    QHostAddress address; // first IPv4 address, null without one
    QHostAddress netmask;
};

namespace hostinterfaces {

HostInterface fromQt(const QNetworkInterface &iface);
QList<HostInterface> all();
// The interface the program's settings file names ("network/interface", a Qt index), or an
// invalid one (index 0).
HostInterface fromSettings();
HostInterface byName(const QString &name);
HostInterface byMac(const QByteArray &mac);
// The 36-byte interface entry of the local-server protocol.
QByteArray serverEntry(const HostInterface &iface);

} // namespace hostinterfaces

#endif
