// Browses N services of one type published by python3-zeroconf and resolves each host the
// way the device discovery does (one resolver per added service, first address counts).
// Prints the time until all N are resolved and what our side sent.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "../../tests/mdns/peer.h"
#include "qmdnsengine/browser.h"
#include "qmdnsengine/cache.h"
#include "qmdnsengine/resolver.h"
#include "qmdnsengine/server.h"

#include <cstdio>

using namespace QMdnsEngine;

// Takes the number of services, the seconds to watch after the last one is resolved, and the
// seconds to wait before browsing. Exits with 0 when the n names were resolved, otherwise with 1.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? atoi(argv[1]) : 1000;
    const int settle = argc > 2 ? atoi(argv[2]) : 10;
    Peer peer;
    if (!peer.connect()) {
        fprintf(stderr, "no peer\n");
        return 1;
    }
    QElapsedTimer pub;
    pub.start();
    const QByteArray answer = peer.send({{"op", "bulk"}, {"count", n}, {"type", "_velmar-ad._udp.local."}});
    if (answer != "ok") {
        fprintf(stderr, "peer: %s\n", answer.constData());
        return 1;
    }
    printf("zeroconf published %d services in %.2f s\n", n, pub.elapsed() / 1000.0);
    // past the responder's announcements of what it just published
    QTest::qWait(argc > 3 ? atoi(argv[3]) * 1000 : 10000);

    Server server;
    server.setInterface(hostInterface());
    Cache cache;
    Browser browser(&server, "_velmar-ad._udp.local.", &cache);
    // Sets of names, so a service reported twice is counted once and cannot end the run early.
    QSet<QByteArray> added, resolved;
    QElapsedTimer t;
    qint64 allAdded = -1, allResolved = -1;
    quint64 packetsAtResolved = 0;
    QObject::connect(&browser, &Browser::serviceAdded, [&](const Service &s) {
        added.insert(s.name());
        if (added.size() == n && allAdded < 0)
            allAdded = t.elapsed();
        // Belongs to the application and stays alive after its answer; the handler below cuts its
        // connections, so a second address for the host is not counted.
        auto *r = new Resolver(&server, s.hostname(), nullptr, &app);
        const QByteArray name = s.name();
        QObject::connect(r, &Resolver::resolved, [&, name, r](const QHostAddress &) {
            QObject::disconnect(r, nullptr, nullptr, nullptr);
            resolved.insert(name);
            if (resolved.size() == n && allResolved < 0) {
                allResolved = t.elapsed();
                // Splits the traffic: datagrams sent up to here belong to resolving, those sent
                // during the settle time to the second figure.
                packetsAtResolved = server.packetsSent();
                QTimer::singleShot(settle * 1000, &app, &QCoreApplication::quit);
            }
        });
    });
    // Upper limit for a run in which some service is not resolved. The times not reached then stay
    // at -1 ms and print as -0.00 s.
    QTimer::singleShot(120000, &app, &QCoreApplication::quit);
    // Started before the event loop runs, because the handlers above read it.
    t.start();
    app.exec();
    printf("ours: added %d/%d in %.2f s, resolved %d/%d in %.2f s\n", int(added.size()), n, allAdded / 1000.0,
           int(resolved.size()), n, allResolved / 1000.0);
    printf("ours: %llu datagrams sent until all resolved, %llu more in the next %d s\n",
           static_cast<unsigned long long>(packetsAtResolved),
           static_cast<unsigned long long>(server.packetsSent() - packetsAtResolved), settle);
    return resolved.size() == n ? 0 : 1;
}
