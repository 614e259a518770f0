// The simulated domain manager on loopback and a library object signed in to it.
#pragma once

#include "RuntimePump.h"
#include "SimLog.h"
#include <QtTest>

#include <arpa/inet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "dante/dante_runtime.h"
#include "dante/dcl_domain_handler.h"

// Monotonic time that a test can move on, so that expiries need no waiting.
inline int64_t &clockOffsetUs()
{
    // One offset serves the whole program and is not put back between tests, so each step a test
    // adds stays in force for the tests after it.
    static int64_t offset = 0;
    return offset;
}

// Adds the offset to the monotonic clock in whole microseconds and splits the sum again, so the
// microseconds stay below one second. With a clock of 5 s and 250000000 ns and an offset of
// 3000000, the sum is 8250000, which gives 8 s and 250000 us.
inline void offsetClock(aud_time_t *now, void *)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    int64_t us = int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000 + clockOffsetUs();
    now->seconds = int32_t(us / 1000000);
    now->microseconds = int32_t(us % 1000000);
}

// Order of calls: start() once, then open(), signIn() and close() for each library object, and
// stop() at the end. The pump functions, state() and signIn() work on dcl, so they belong between
// open() and close().
class DomainSim {
public:
    QTemporaryDir dir;
    QProcess sim;
    QString ctl;
    QJsonObject ports;
    QByteArray ca;
    // Owned by this object from open() until close(), which sets it back to null.
    dcl_t *dcl = nullptr;

    // Starts the simulator with these services and this extra configuration.
    bool start(const QStringList &only, QJsonObject cfg)
    {
        if (!dir.isValid())
            return false;
        QProcess certs;
        certs.setWorkingDirectory(TAVRO_SIM_DIR);
        certs.start(TAVRO_PYTHON, {"-m", "tavro_sim.domain_certs", dir.filePath("certs")});
        if (!certs.waitForFinished(60000) || certs.exitCode() != 0)
            return false;
        QFile caFile(dir.filePath("certs/root.pem"));
        if (!caFile.open(QIODevice::ReadOnly))
            return false;
        ca = caFile.readAll();
        // The value read from cfg is a copy, so the changed object has to be stored back for the
        // certificate directory to reach the file.
        QJsonObject ddm = cfg["domain_manager"].toObject();
        ddm["cert_dir"] = dir.filePath("certs");
        cfg["domain_manager"] = ddm;
        if (!cfg.contains("devices"))
            cfg["devices"] = QJsonArray();
        QFile f(dir.filePath("sim.json"));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QJsonDocument(cfg).toJson());
        f.close();
        ctl = dir.filePath("ctl.sock");
        QString ready = dir.filePath("ready"), log = dir.filePath("sim.log");
        sim.setWorkingDirectory(TAVRO_SIM_DIR);
        sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim.start(TAVRO_PYTHON, {"-m", "tavro_sim", "--config", f.fileName(), "--only", only.join(','),
                                 "--log", log, "--control", ctl, "--ready", ready});
        if (!sim.waitForStarted())
            return false;
        QElapsedTimer t;
        t.start();
        // The log is read just once below, so the wait for the ready file comes first. It gives up
        // after 20 seconds.
        while (!QFile::exists(ready)) {
            if (t.elapsed() > 20000)
                return false;
            QThread::msleep(20);
        }
        QFile l(log);
        if (!l.open(QIODevice::ReadOnly))
            return false;
        // If the event occurs more than once, the last one wins. The empty piece after the final
        // line break parses to an empty object and matches nothing.
        for (const QByteArray &line : l.readAll().split('\n')) {
            QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o["event"] == "ddm_ports")
                ports = o;
        }
        aud_time_set_source(offsetClock, nullptr);
        // A port that was not logged reads as 0, so a missing event makes the start fail here.
        return ports["https"].toInt() > 0;
    }

    void stop()
    {
        aud_time_set_source(nullptr, nullptr);
        sim.terminate();
        sim.waitForFinished(10000);
    }

    // Sends one JSON line over a new connection and blocks until a line break or the end of the
    // stream; the library's runtime is not pumped meanwhile. A failed connection or an unreadable
    // reply gives an empty object, whose fields read as 0 or false in the callers' checks.
    QJsonObject control(const QJsonObject &req)
    {
        int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        qstrncpy(a.sun_path, ctl.toLocal8Bit().constData(), sizeof a.sun_path);
        if (::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(s);
            return {};
        }
        QByteArray line = QJsonDocument(req).toJson(QJsonDocument::Compact) + "\n";
        (void)!::write(s, line.constData(), size_t(line.size()));
        QByteArray reply;
        char c;
        while (::read(s, &c, 1) == 1 && c != '\n')
            reply.append(c);
        ::close(s);
        return QJsonDocument::fromJson(reply).object();
    }

    QJsonObject stats() { return control({{"op", "ddm_stats"}}); }

    // The simulator's log entries with this event name.
    int logged(const char *event) const { return simEvents(dir.filePath("sim.log"), event).size(); }

    dcl_domain_handler *handler() const { return dcl_get_domain_handler(dcl); }
    int state() const { return dcl_domain_handler_get_state(handler()); }

    void pumpOnce(int maxMs = 20) { pumpRuntimeOnce(dcl_get_runtime(dcl), maxMs); }

    template <typename F> bool pumpUntil(F cond, int guardMs = 15000)
    {
        return pumpRuntimeUntil(dcl_get_runtime(dcl), cond, 20, guardMs);
    }

    void pumpFor(int ms) { pumpRuntimeFor(dcl_get_runtime(dcl), ms); }

    bool open()
    {
        // The manager counts the TLS connections it still holds: the one an object closed
        // before is gone on its side too before the next one signs in.
        QElapsedTimer t;
        t.start();
        // Equal counts mean that no connection is left open: before the first sign-in both are 0,
        // after two finished ones both are 2.
        while (logged("ddm_tls_closed") != logged("ddm_tls_connected")) {
            if (t.elapsed() > 10000)
                return false;
            QThread::msleep(20);
        }
        dcl_config_t config{};
        if (dcl_new_with_domain_side(&config, dcl_domain_side(), &dcl) != AUD_SUCCESS)
            return false;
        return dcl_domain_handler_set_trust(handler(), ca.constData(), nullptr) == AUD_SUCCESS;
    }

    void close()
    {
        dcl_delete(dcl);
        dcl = nullptr;
    }

    // Finds the manager through its DNS server and signs in.
    bool signIn(const char *user, const char *password)
    {
        aud_socket_address_t dns;
        aud_socket_address_init(&dns, htonl(INADDR_LOOPBACK), uint16_t(ports["dns"].toInt()));
        if (dcl_domain_handler_set_resolver(handler(), &dns, "tavro.test") != AUD_SUCCESS)
            return false;
        uint32_t lo = if_nametoindex("lo");
        if (dcl_domain_handler_start_discovery(handler(), &lo) != AUD_SUCCESS)
            return false;
        // Connecting needs a manager that was found, so discovery has to reach that state first.
        if (!pumpUntil([&] { return state() == DCL_DOMAIN_STATE_DDM_FOUND; }))
            return false;
        if (dcl_domain_handler_connect(handler(), user, password) != AUD_SUCCESS)
            return false;
        // The wait also ends on a return to DDM_FOUND, so a sign-in that falls back is reported at
        // once and not after the 15 second guard. The last comparison then tells the two outcomes
        // apart.
        return pumpUntil([&] {
                   return state() == DCL_DOMAIN_STATE_CONNECTED || state() == DCL_DOMAIN_STATE_DDM_FOUND;
               })
            && state() == DCL_DOMAIN_STATE_CONNECTED;
    }
};
