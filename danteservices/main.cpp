// tavro_dante_services: stands in for the Dante local services on Linux (the conmon server
// on 127.0.0.1:8900 and the configuration service on 127.0.0.1:8850).
#include "ConfigService.h"
#include "ConmonServer.h"
#include "DeviceDirectory.h"
#include "HostInterfaces.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QTimer>

#include <cstdio>

// Checks the options, wires the device directory and both servers together, then runs the event
// loop. Returns 2 for bad arguments and 1 when a port can't be bound.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName("tavro_dante_services");

    QCommandLineParser parser;
    parser.setApplicationDescription("Stands in for the Dante local services on this machine.");
    parser.addHelpOption();
    QCommandLineOption conmonPort("conmon-port", "UDP port of the conmon server (0: any).",
                                  "port", "8900");
    QCommandLineOption configPort("config-port", "UDP port of the configuration service (0: any).",
                                  "port", "8850");
    QCommandLineOption iface("interface",
                             "Network interface for Dante devices (default: the program's setting).",
                             "name");
    parser.addOptions({conmonPort, configPort, iface});
    parser.process(app);

    bool ok1 = false, ok2 = false;
    const uint cp = parser.value(conmonPort).toUInt(&ok1);
    const uint gp = parser.value(configPort).toUInt(&ok2);
    // The range is checked before the casts to quint16 below, which would turn 70000 into 4464.
    if (!ok1 || !ok2 || cp > 0xFFFF || gp > 0xFFFF) {
        fprintf(stderr, "tavro_dante_services: a port is a number from 0 to 65535\n");
        return 2;
    }

    QElapsedTimer clock;
    clock.start();
    auto now = [&clock] { return clock.elapsed(); };

    const HostInterface chosen = parser.isSet(iface) ? hostinterfaces::byName(parser.value(iface))
                                                     : hostinterfaces::fromSettings();
    // Only an interface named on the command line must exist; without a usable setting the program
    // still starts.
    if (parser.isSet(iface) && chosen.index == 0) {
        fprintf(stderr, "tavro_dante_services: no interface %s\n", qPrintable(parser.value(iface)));
        return 2;
    }
    const QByteArray hostName = QHostInfo::localHostName().toUtf8();

    // Declared before the conmon server, which holds a pointer to it, and so destroyed after it.
    DeviceDirectory devices;
    ConmonServer conmon(&devices, now);
    ConfigService config(now);
    conmon.setOwnName(hostName);
    config.setDeviceName(hostName);
    config.setOptions(hostinterfaces::all());

    // The Dante side follows the interface the configuration names, else the program's setting;
    // addresses are read afresh each time.
    int browsing = -1;
    // Runs at start, on a configuration change and on each rescan. Interfaces are matched by MAC,
    // so one that has disappeared drops out of the list.
    auto follow = [&] {
        QList<HostInterface> used;
        for (const HostInterface &i : config.current()) {
            const HostInterface now = hostinterfaces::byMac(i.mac);
            if (now.index > 0)
                used.append(now);
        }
        if (used.isEmpty() && chosen.index > 0)
            used.append(hostinterfaces::fromQt(QNetworkInterface::interfaceFromIndex(chosen.index)));
        conmon.setInterfaces(used);
        const int index = used.isEmpty() ? 0 : used.first().index;
        // setInterface clears the known devices, so it is called only when the index changes;
        // otherwise each rescan would lose them. Starting from -1 makes the first call go through
        // even for index 0.
        if (index != browsing) {
            browsing = index;
            devices.setInterface(index ? QNetworkInterface::interfaceFromIndex(index)
                                       : QNetworkInterface());
        }
    };
    // Gives the conmon server its interfaces before it starts listening.
    follow();
    QObject::connect(&config, &ConfigService::currentChanged, &app, follow);

    if (!conmon.listen(quint16(cp)) || !config.listen(quint16(gp))) {
        fprintf(stderr, "tavro_dante_services: cannot bind 127.0.0.1 (already running?)\n");
        return 1;
    }
    // Interfaces come and go; the options follow them.
    QTimer rescan;
    // Capturing locals by reference works because main stays in app.exec() while the timer runs.
    QObject::connect(&rescan, &QTimer::timeout, &app,
                     [&] {
                         config.setOptions(hostinterfaces::all());
                         follow();
                     });
    rescan.start(5000);

    // Prints the ports actually bound, which matters when 0 was asked for. The flush gets the line
    // out at once when stdout is a pipe.
    printf("conmon %u config %u\n", conmon.port(), config.port());
    fflush(stdout);
    return app.exec();
}
