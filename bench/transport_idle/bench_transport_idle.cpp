// CPU use of the AES67, control, compromised and mDNS hubs with every worker running and no
// traffic. Usage: bench_transport_idle [interface name, default lo] [seconds, default 10]
#include "AES67Module.h"
#include "TavroMdnsModule.h"
#include "VCTRLModule.h"
#include "VCompromisedModule.h"
#include "VelmarAes67CtrlStatus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace {

double processCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs the event loop for the given time and returns the CPU share of one core in percent.
double measure(QApplication &app, int ms)
{
    const double cpu0 = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(ms, &app, &QApplication::quit);
    app.exec();
    return 100.0 * (processCpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString ifName = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("lo");
    const int seconds = argc > 2 ? qMax(1, atoi(argv[2])) : 10;
    const int idx = QNetworkInterface::interfaceFromName(ifName).index();
    if (idx < 1) {
        std::fprintf(stderr, "no interface %s\n", qPrintable(ifName));
        return 1;
    }

    AES67Module aes(idx);
    VCTRLModule ctrl(idx);
    VCompromisedModule comp(idx);
    TavroMdnsModule mdns(idx);
    mdns.setHubs(&aes, &ctrl, &comp);
    aes.init();
    ctrl.init();
    comp.init();
    mdns.init();
    std::printf("interface %s (index %d): SAP listener, AES67, Oxlen and control workers, "
                "mDNS client running: %s\n",
        qPrintable(ifName), idx,
        aes.sapListener() && aes.aes67Worker() && aes.oxlenWorker() && ctrl.worker()
                && mdns.client()
            ? "yes"
            : "no");

    const double idle = measure(app, seconds * 1000);
    std::printf("idle, %d s: %.2f %% of one core\n", seconds, idle);

    // A burst of queued datagrams for an unlisted device: the cycle wakes, drains, sleeps.
    for (int i = 0; i < 1000; ++i)
        aes.aes67Worker()->queueControlDatagram(
            QStringLiteral("nobody"), "x", QHostAddress::LocalHost, 9);
    const double afterBurst = measure(app, seconds * 1000);
    std::printf(
        "after a burst of 1000 queued datagrams, %d s: %.2f %% of one core\n", seconds, afterBurst);
    return 0;
}
