// The domain client against the simulated domain manager on loopback: discovery, identify,
// login, TLS, domain list, current domain, keepalive, drops and pinning.
#include "DescriptorsWithheld.h"
#include "RuntimePump.h"
#include "SimLog.h"
#include <QtTest>

#include <atomic>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "dante/aud_platform.h"
#include "dante/dcl_domain_handler.h"
#include "dante/ddm_discovery.h"
#include "dante/ddp_router.h"
#include "TestChild.h"

namespace {

// Added to the monotonic clock in clockSource, so a case can pass a timeout by raising it instead
// of waiting. It is only ever raised and never reset between cases, so the library's time never
// runs backwards.
int64_t g_offset_us = 0;

// While set, each name look-up of the held service (the TLS port) waits that long first: a
// sign-in can then be cancelled while the look-up is under way. Counts the look-ups held.
std::atomic<int> g_lookupDelayMs{0};
// Compared as text with the service argument of each look-up. It is a plain byte array, so the
// case that uses it writes it before the sign-in that starts the look-up.
QByteArray g_heldService;
std::atomic<int> g_heldLookups{0};

} // namespace

// A getaddrinfo defined in the test program is found before the C library's, so the domain
// client's own look-ups pass through here without any change to the client.
extern "C" int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                           struct addrinfo **res)
{
    using Fn = int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    // RTLD_NEXT finds the next definition after this one in the search order, the real function.
    // Calling getaddrinfo by name would come straight back here.
    static const Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "getaddrinfo"));
    const int ms = g_lookupDelayMs.load();
    // With no delay set the test stops at the first operand, and g_heldService is not read. The
    // service argument may legally be null, so it is checked before the comparison.
    if (ms && service && g_heldService == service) {
        // Counted before the sleep, so a case that sees the count rise knows the look-up is still
        // held and can cancel the sign-in in that window.
        ++g_heldLookups;
        usleep(useconds_t(ms) * 1000);
    }
    return next(node, service, hints, res);
}

namespace {

// The time source handed to the library. At 100.25 s on the monotonic clock with an offset of
// 31000000, the sum is 131250000 µs, which is split into 131 seconds and 250000 microseconds.
void clockSource(aud_time_t *now, void *)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The seconds are widened before the multiplication, so the product is worked out in 64 bits
    // whatever the width of time_t.
    int64_t us = int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000 + g_offset_us;
    now->seconds = int32_t(us / 1000000);
    now->microseconds = int32_t(us % 1000000);
}

// What the handler has reported since the case began. init() replaces the contents for each case,
// so the counters can be compared with absolute numbers.
struct Events {
    QList<dcl_domain_handler_change> changes;
    int domainChanged = 0;
    int connectionChanged = 0;
};
// Points at the test object's m_events, because the callbacks below are plain functions. init()
// assigns a new value to that same object, so the pointer set once in initTestCase() stays good.
Events *g_events = nullptr;

// Stores a copy of the change, so a case can inspect the flags and the error after the callback
// has returned.
void onChanged(const dcl_domain_handler_change *c)
{
    g_events->changes.append(*c);
}
void onDomainChanged(void *) { ++g_events->domainChanged; }
void onConnectionChanged(void *) { ++g_events->connectionChanged; }
// The library object's part, wired by hand: router <-> handler, listener lookup in the core.
ddp_router *g_router = nullptr;
// Filled in by ddpBothWays() from its own stack objects; the other cases do not use the router,
// core or subscriptions.
dcl_domain_core *g_core = nullptr;
dcl_domain_handler *g_handler = nullptr;
ddp_subscriptions *g_subs = nullptr;
// Result of the latest dispatch only: a later packet overwrites an earlier result.
aud_error_t g_dispatch = AUD_SUCCESS;

// Inbound path: the handler passes received DDP bytes here and the router dispatches them to an
// endpoint. Without a router, as in the cases other than ddpBothWays(), the packet is dropped. A
// packet the reader refuses leaves g_dispatch as it was.
void onDdp(void *, const uint8_t *bytes, size_t length)
{
    ddp_packet_reader reader;
    if (g_router && ddp_packet_reader_init(&reader, bytes, length) == AUD_SUCCESS)
        g_dispatch = ddp_router_dispatch(g_router, &reader);
}
// Outbound path: what the router builds leaves through the handler's connection, and the handler's
// result goes back to the router.
aud_error_t routerSend(void *, const uint8_t *bytes, uint16_t length)
{
    return dcl_domain_handler_send(g_handler, bytes, length);
}
// The core asks for its transport through this hook, so the listeners send through the same router
// that receives.
void *routerOf(void *) { return g_router; }
// Lets the router turn an endpoint id into the listener that owns it. An id with no listener gives
// null.
ddp_endpoint *lookupEndpoint(void *, uint16_t id)
{
    dcl_domain_listener *l = dcl_domain_core_find_listener(g_core, id);
    return l ? dcl_domain_listener_get_ddp_endpoint(l) : nullptr;
}
// Last step inwards: the listener hands its messages to the subscriptions. g_subs is created from
// the listener, so it can only be set after this callback has been registered.
aud_error_t onListenerMessage(void *, const ddp_message_context *message)
{
    return ddp_subscriptions_handle_message(g_subs, message);
}
QList<int> g_subStates;
// Keeps every state code in order of arrival, so a case can check that nothing came before or
// after the expected one.
void onSubState(void *, uint32_t, int code) { g_subStates << code; }

QByteArray *g_logText = nullptr;
// Appends by the given length, so it does not depend on a terminating zero. login() searches the
// collected text for secrets.
void onLog(aud_log_t *, const char *, aud_log_level_t, const char *message, size_t length)
{
    g_logText->append(message, int(length));
}

} // namespace

// One simulator process serves all the cases, while init() and cleanup() give each case its own
// environment, runtime and handler. Cases steer the simulator over its control socket and judge
// the result from the handler's state, the recorded events, the simulator's counters and its log.
// Those counters run on from case to case, so cases compare them with a value read beforehand.
class TestDomainDdm : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    TestChild m_sim;
    QString m_ctl;
    // The simulator's ddm_ports log entry, from which the cases take the dns, https and tls ports.
    QJsonObject m_ports;
    // Key fingerprints printed by the certificate generator. The "leaf" entry serves as the
    // built-in fingerprint in the first-generation rows.
    QJsonObject m_pins;
    // The starting domain list, kept so that init() can put it back after a case has changed it.
    QJsonArray m_domains;
    QByteArray m_ca;
    aud_env_t *m_env = nullptr;
    dante_runtime_t *m_runtime = nullptr;
    dcl_domain_handler *m_h = nullptr;
    Events m_events;
    QByteArray m_log;

    // Sends one JSON request per connection and blocks until the reply line is complete, without
    // pumping the runtime. A failed connect gives an empty object, so a number looked up in it
    // reads as 0.
    QJsonObject control(const QJsonObject &req)
    {
        int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // qstrncpy cuts to the field size and still writes the terminating zero, so the socket
        // path has to fit into sun_path.
        qstrncpy(a.sun_path, m_ctl.toLocal8Bit().constData(), sizeof a.sun_path);
        if (::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(s);
            return {};
        }
        // Requests and replies are framed by a newline, which compact JSON never contains itself.
        QByteArray line = QJsonDocument(req).toJson(QJsonDocument::Compact) + "\n";
        (void)::write(s, line.constData(), size_t(line.size()));
        QByteArray reply;
        char c;
        // Reads a byte at a time up to the newline; end of file or a read error ends the reply as
        // well.
        while (::read(s, &c, 1) == 1 && c != '\n')
            reply.append(c);
        ::close(s);
        return QJsonDocument::fromJson(reply).object();
    }

    // Every call is a fresh round trip, so a pumpUntil() condition that uses it sees the current
    // counters on each check.
    QJsonObject stats() { return control({{"op", "ddm_stats"}}); }

    // The simulator's log entries with this event name.
    int logged(const char *event) const { return simEvents(m_dir.filePath("sim.log"), event).size(); }

    // The TCP sockets of the TLS service on this test's own loopback: local and remote
    // address, state (01 established, 08 close-wait) and queues, as the kernel lists them.
    QString tlsSockets() const
    {
        QFile tcp("/proc/net/tcp");
        if (!tcp.open(QIODevice::ReadOnly))
            return {};
        // The kernel writes ports as four upper-case hex digits after a colon: port 8443 is
        // searched for as ":20FB ". The colon and the trailing space keep the match to a whole
        // port field.
        const QByteArray port =
            ":" + QByteArray::number(m_ports["tls"].toInt(), 16).toUpper().rightJustified(4, '0') + " ";
        QStringList rows{QString("connected %1, closed %2")
                             .arg(logged("ddm_tls_connected"))
                             .arg(logged("ddm_tls_closed"))};
        // Reads it all in one go, since files under /proc report a size of zero and cannot be
        // measured first.
        for (const QByteArray &line : tcp.readAll().split('\n')) {
            // The port may stand on the local or the remote side, so both ends of a loopback
            // connection are listed. Once the spaces are collapsed, field 0 is the row number and
            // fields 1 to 4 are the ones wanted.
            if (line.contains(port))
                rows << QString(line).simplified().section(' ', 1, 4);
        }
        return rows.join("; ");
    }

    void pumpOnce(int maxMs = 50) { pumpRuntimeOnce(m_runtime, maxMs); }

    // Callers wrap this in QVERIFY, so a condition that does not come true within the guard time
    // ends the case instead of hanging it.
    template <typename F> bool pumpUntil(F cond, int guardMs = 15000)
    {
        return pumpRuntimeUntil(m_runtime, cond, 50, guardMs);
    }

    void pumpFor(int ms) { pumpRuntimeFor(m_runtime, ms); }

    // Returned as int, and the expected constants are cast to match, because QCOMPARE wants both
    // sides to have the same type.
    int state() const { return dcl_domain_handler_get_state(m_h); }

    // Brings a fresh handler to the point where a manager is known, which connect and identify
    // build on. A failed check returns from this helper only, not from the calling case.
    void discover()
    {
        aud_socket_address_t dns;
        // The address goes in as network byte order, the port as the plain number.
        aud_socket_address_init(&dns, htonl(INADDR_LOOPBACK), uint16_t(m_ports["dns"].toInt()));
        QCOMPARE(dcl_domain_handler_set_resolver(m_h, &dns, "tavro.test"), AUD_SUCCESS);
        // the loopback interface, so that a multicast fallback never leaves the host
        uint32_t lo = if_nametoindex("lo");
        QCOMPARE(dcl_domain_handler_start_discovery(m_h, &lo), AUD_SUCCESS);
        QVERIFY(pumpUntil([&] { return state() == DCL_DOMAIN_STATE_DDM_FOUND; }));
    }

    // Searches from the newest change back and skips changes without the error flag, whose error
    // field says nothing. With no error reported it gives AUD_SUCCESS, so clearing
    // m_events.changes first limits the answer to what follows.
    aud_error_t lastError() const
    {
        for (int i = m_events.changes.size() - 1; i >= 0; --i)
            if (m_events.changes[i].flags & DCL_DOMAIN_CHANGE_ERROR)
                return m_events.changes[i].error;
        return AUD_SUCCESS;
    }

    // Success from connect only means that the attempt has begun. The wait ends on either outcome,
    // connected or back at the found manager, so a refused login does not run into the guard; the
    // caller checks which one it was.
    void connectAs(const char *user, const char *password)
    {
        discover();
        QCOMPARE(dcl_domain_handler_connect(m_h, user, password), AUD_SUCCESS);
        QCOMPARE(state(), int(DCL_DOMAIN_STATE_CONNECTING));
        QVERIFY(pumpUntil([&] {
            return state() == DCL_DOMAIN_STATE_CONNECTED || state() == DCL_DOMAIN_STATE_DDM_FOUND;
        }));
    }

private slots:
    // The steps depend on each other: the certificates must exist before the configuration names
    // them, and the ports are known only once the simulator has started and logged them.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QProcess certs;
        certs.setWorkingDirectory(TAVRO_SIM_DIR);
        certs.start(TAVRO_PYTHON, {"-m", "tavro_sim.domain_certs", m_dir.filePath("certs")});
        QVERIFY(certs.waitForFinished(60000));
        QCOMPARE(certs.exitCode(), 0);
        // The generator prints the fingerprints as JSON on its standard output.
        m_pins = QJsonDocument::fromJson(certs.readAllStandardOutput()).object();
        QFile ca(m_dir.filePath("certs/root.pem"));
        QVERIFY(ca.open(QIODevice::ReadOnly));
        m_ca = ca.readAll();

        // Role, known and value feed the permission bits worked out in login(). Hall leaves out
        // its flags on purpose, so that the default shows there.
        QJsonArray domains{
            QJsonObject{{"id", QString(32, '1')}, {"name", "Studio"}, {"short_id", 7}, {"role", 3},
                        {"description", "Main"}, {"flags", 1}, {"known", "01000000"},
                        {"value", "00000000"}},
            QJsonObject{{"id", QString(32, '2')}, {"name", "Hall"}, {"short_id", 9}, {"role", 1},
                        {"known", "03000000"}, {"value", "01000000"}}};
        m_domains = domains;
        // The password holds an ampersand, an equals sign, a space and a non-ASCII letter. All of
        // them need percent encoding, so the sign-in passes only if they survive the transfer
        // unchanged.
        QJsonObject cfg{{"devices", QJsonArray()},
                        {"domain_manager", QJsonObject{{"cert_dir", m_dir.filePath("certs")},
                                                       {"users", QJsonObject{{"op", "p&w=1 ü"}}},
                                                       {"domains", domains}}}};
        QFile f(m_dir.filePath("sim.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(cfg).toJson());
        f.close();
        m_ctl = m_dir.filePath("ctl.sock");
        QString ready = m_dir.filePath("ready"), log = m_dir.filePath("sim.log");
        m_sim.setWorkingDirectory(TAVRO_SIM_DIR);
        m_sim.start(TAVRO_PYTHON, {"-m", "tavro_sim", "--config", f.fileName(), "--only",
                                   "domain_manager", "--log", log, "--control", m_ctl, "--ready", ready});
        QVERIFY(m_sim.waitForStarted());
        // The log is read once, right after the ready file appears, so the ports entry has to be
        // in it by then.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 20000);
        QFile l(log);
        QVERIFY(l.open(QIODevice::ReadOnly));
        // The log holds one JSON object per line. The empty piece after the last newline parses to
        // an empty object and matches nothing.
        for (const QByteArray &line : l.readAll().split('\n')) {
            QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o["event"] == "ddm_ports")
                m_ports = o;
        }
        // A missing entry reads as port 0, so a simulator that logged no ports stops the run here.
        QVERIFY(m_ports["https"].toInt() > 0);
        // Installed before the first init(), so each environment and handler runs on the
        // adjustable clock from the start.
        aud_time_set_source(clockSource, nullptr);
        g_events = &m_events;
    }

    void cleanupTestCase()
    {
        aud_time_set_source(nullptr, nullptr);
        m_sim.terminate();
        m_sim.waitForFinished(10000);
    }

    void init()
    {
        // The manager counts the TLS connections it still holds: the one an earlier case
        // closed is gone on its side too before a case connects. Otherwise the message shows
        // which side still holds it.
        QTRY_VERIFY2_WITH_TIMEOUT(logged("ddm_tls_closed") == logged("ddm_tls_connected"),
                                  qPrintable(tlsSockets()), 10000);
        // The simulator outlives the cases, so the settings they change are put back here. The
        // end_subscriptions setting is not in this list, which is why ddpBothWays() turns it off
        // itself.
        control({{"op", "ddm_set"}, {"cert", "leaf"}, {"tls_cert", "leaf"}, {"api", QJsonArray{"v1", "v2"}},
                 {"identify_status", 200}, {"login_status", 0}, {"dns_mode", "normal"},
                 {"srv_target", "127.0.0.1"}, {"domains", m_domains}});
        // The environment comes first because the runtime and the handler are both built on it;
        // cleanup() takes them down in the reverse order.
        QCOMPARE(aud_env_new(AUD_ENV_OWN_LOG | AUD_ENV_OWN_EVENT_LOOP, &m_env), AUD_SUCCESS);
        QCOMPARE(dante_runtime_new(m_env, &m_runtime), AUD_SUCCESS);
        dcl_domain_handler_library_handlers lib{onDdp, onDomainChanged, onConnectionChanged};
        // The interval behind the 31 s clock steps in the keepalive checks: one step takes the
        // clock just past it.
        uint32_t keepalive = 30;
        aud_log_t *log = aud_env_get_log(m_env);
        // Both the threshold and the callback level are set to verbose, so the secrets check in
        // login() covers the detailed messages as well.
        aud_log_set_threshold(log, AUD_LOG_VERBOSE);
        aud_log_set_output_level(log, AUD_LOG_OUTPUT_CALLBACK, AUD_LOG_VERBOSE);
        aud_log_set_callback(log, onLog);
        m_log.clear();
        // onLog writes through this pointer without testing it, so it is set before the handler is
        // created and can log.
        g_logText = &m_log;
        QCOMPARE(dcl_domain_handler_new(m_env, nullptr, &lib, &keepalive, &m_h), AUD_SUCCESS);
        // Trust starts with the test authority and no built-in fingerprint; the first-generation
        // rows replace it before they start discovery.
        QCOMPARE(dcl_domain_handler_set_trust(m_h, m_ca.constData(), nullptr), AUD_SUCCESS);
        dcl_domain_handler_set_changed_callback(m_h, onChanged);
        // Reset last, so nothing reported during the set-up counts towards a case.
        m_events = Events();
    }

    // Also runs after a failed case. The handler goes first, since it works on the runtime and the
    // environment that are deleted after it.
    void cleanup()
    {
        dcl_domain_handler_delete(m_h);
        m_h = nullptr;
        dante_runtime_delete(m_runtime);
        aud_env_delete(m_env);
    }

    // Only the first mode yields an answer that may be accepted. In the others the handler must go
    // on discovering.
    void discovery_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("found");
        QTest::newRow("answer") << "normal" << true;
        QTest::newRow("name error") << "rcode3" << false;
        QTest::newRow("wrong id") << "wrong_id" << false;
        QTest::newRow("other source port") << "other_port" << false;
    }

    void discovery()
    {
        QFETCH(QString, mode);
        QFETCH(bool, found);
        control({{"op", "ddm_set"}, {"dns_mode", mode}});
        // The query counter covers the whole run, so the case measures from here.
        int before = stats()["dns_queries"].toInt();
        aud_socket_address_t dns;
        aud_socket_address_init(&dns, htonl(INADDR_LOOPBACK), uint16_t(m_ports["dns"].toInt()));
        dcl_domain_handler_set_resolver(m_h, &dns, "tavro.test");
        uint32_t lo = if_nametoindex("lo");
        QCOMPARE(dcl_domain_handler_start_discovery(m_h, &lo), AUD_SUCCESS);
        QCOMPARE(state(), int(DCL_DOMAIN_STATE_DISCOVERING));
        // Waits until the manager has really seen the query. Without this, the check that
        // discovery is still going on could pass before any answer existed.
        QVERIFY(pumpUntil([&] { return stats()["dns_queries"].toInt() > before; }));
        if (found) {
            QVERIFY(pumpUntil([&] { return state() == DCL_DOMAIN_STATE_DDM_FOUND; }));
            const char *host;
            uint16_t port;
            QCOMPARE(dcl_domain_handler_get_ddm_address(m_h, &host, &port), AUD_SUCCESS);
            QCOMPARE(QString(host), QString("127.0.0.1"));
            QCOMPARE(int(port), m_ports["https"].toInt());
        } else {
            // the answer has long arrived; it must not have been taken
            pumpFor(300);
            QCOMPARE(state(), int(DCL_DOMAIN_STATE_DISCOVERING));
        }
        // Accepted in both outcomes, also while discovery is still under way.
        QCOMPARE(dcl_domain_handler_disconnect(m_h), AUD_SUCCESS);
    }

    // The manager's SRV target is a host in "local" that nobody answers for: the address
    // look-up gives up after the 10 s the multicast wait has, as a failed discovery, and a new
    // discovery is then accepted.
    void unansweredHostLookupEnds()
    {
        control({{"op", "ddm_set"}, {"srv_target", "ddm-unanswered.local"}});
        aud_socket_address_t dns;
        aud_socket_address_init(&dns, htonl(INADDR_LOOPBACK), uint16_t(m_ports["dns"].toInt()));
        dcl_domain_handler_set_resolver(m_h, &dns, "tavro.test");
        uint32_t lo = if_nametoindex("lo");
        QCOMPARE(dcl_domain_handler_start_discovery(m_h, &lo), AUD_SUCCESS);
        // The log line shows that the multicast wait has begun. Moving the clock earlier would use
        // up the time in the DNS step instead.
        QVERIFY(pumpUntil([&] { return m_log.contains("Searching for mDNS record ddm-unanswered.local"); }));
        // 9 s is just inside the 10 s limit, and the further 2 s below make 11 s. The two steps
        // together pin the limit from both sides.
        g_offset_us += 9 * 1000000LL;
        pumpFor(200);
        QCOMPARE(state(), int(DCL_DOMAIN_STATE_DISCOVERING));
        QVERIFY(m_events.changes.isEmpty());
        g_offset_us += 2 * 1000000LL;
        QVERIFY(pumpUntil([&] { return state() == DCL_DOMAIN_STATE_NONE; }));
        // The failure arrives as a single change that carries both the error and the new state,
        // not as two reports.
        QCOMPARE(m_events.changes.size(), 1);
        QCOMPARE(m_events.changes[0].flags, uint32_t(DCL_DOMAIN_CHANGE_ERROR | DCL_DOMAIN_CHANGE_STATE));
        QCOMPARE(int(m_events.changes[0].error), int(AUD_ERR_INVALIDDATA));
        const char *host;
        uint16_t port;
        // The failed look-up must leave no half-known address behind.
        QCOMPARE(dcl_domain_handler_get_ddm_address(m_h, &host, &port), AUD_ERR_INVALIDSTATE);

        control({{"op", "ddm_set"}, {"srv_target", "127.0.0.1"}});
        QCOMPARE(dcl_domain_handler_start_discovery(m_h, &lo), AUD_SUCCESS);
        QVERIFY(pumpUntil([&] { return state() == DCL_DOMAIN_STATE_DDM_FOUND; }));
    }

    void failedStartChangesNothing_data()
    {
        QTest::addColumn<bool>("found");
        QTest::newRow("manager found") << true;
        QTest::newRow("idle") << false;
    }

    // With no socket to be had neither DNS road can start: the start fails, the handler stays
    // where it was, and a manager found before can still be signed in to.
    void failedStartChangesNothing()
    {
        QFETCH(bool, found);
        if (found)
            discover();
        // Discovery has reported changes of its own in the "manager found" row. They are cleared
        // so that the later check covers only the failed start.
        const int before = state();
        m_events.changes.clear();
        uint32_t lo = if_nametoindex("lo");
        aud_error_t result;
        {
            // The block ends before any other call, so the normal limit is back when the case
            // needs sockets of its own. The result is carried out of it and checked afterwards.
            DescriptorsWithheld withheld;
            // If the limit could not be lowered the start might well succeed, and the case would
            // prove nothing.
            QVERIFY(withheld.active());
            result = dcl_domain_handler_start_discovery(m_h, &lo);
        }
        QVERIFY(result != AUD_SUCCESS);
        QCOMPARE(state(), before);
        QVERIFY(m_events.changes.isEmpty());
        // Gives a late report from the failed start time to show up.
        pumpFor(200);
        QCOMPARE(state(), before);
        // With nothing found before there is no address to check; the row shows instead that the
        // same call succeeds once descriptors can be had again.
        if (!found) {
            QCOMPARE(dcl_domain_handler_start_discovery(m_h, &lo), AUD_SUCCESS);
            return;
        }
        const char *host;
        uint16_t port;
        // The address found before the failed start must have survived it, as the sign-in below
        // depends on it.
        QCOMPARE(dcl_domain_handler_get_ddm_address(m_h, &host, &port), AUD_SUCCESS);
        QCOMPARE(QString(host), QString("127.0.0.1"));
        QCOMPARE(int(port), m_ports["https"].toInt());
        QCOMPARE(dcl_domain_handler_connect(m_h, "op", "p&w=1 ü"), AUD_SUCCESS);
        QVERIFY(pumpUntil([&] {
            return state() == DCL_DOMAIN_STATE_CONNECTED || state() == DCL_DOMAIN_STATE_DDM_FOUND;
        }));
        QCOMPARE(state(), int(DCL_DOMAIN_STATE_CONNECTED));
        QCOMPARE(dcl_domain_handler_disconnect(m_h), AUD_SUCCESS);
    }

    // Drives the discovery object directly, without the handler, to show that a second start while
    // the first is unanswered sends a new query with a new id.
    void restartSendsFreshQuery()
    {
        // The manager counts queries but does not answer, so the first query is still open when
        // the second start comes.
        control({{"op", "ddm_set"}, {"dns_mode", "silent"}});
        ddm_client_url_discovery *d;
        QCOMPARE(ddm_client_url_discovery_new(m_env, &d, nullptr, nullptr), AUD_SUCCESS);
        aud_socket_address_t dns;
        aud_socket_address_init(&dns, htonl(INADDR_LOOPBACK), uint16_t(m_ports["dns"].toInt()));
        ddm_client_url_discovery_set_resolver(d, &dns, "tavro.test");
        ddm_client_url_discovery_set_interface(d, if_nametoindex("lo"));
        int before = stats()["dns_queries"].toInt();
        QCOMPARE(ddm_client_url_discovery_start(d), AUD_SUCCESS);
        // The exact count matters: a start that sent two queries at once would step over it and
        // run into the guard.
        QVERIFY(pumpUntil([&] { return stats()["dns_queries"].toInt() == before + 1; }));
        QCOMPARE(ddm_client_url_discovery_start(d), AUD_SUCCESS);
        QVERIFY(pumpUntil([&] { return stats()["dns_queries"].toInt() == before + 2; }));
        ddm_client_url_discovery_delete(d);
        QList<int> ids;
        QFile l(m_dir.filePath("sim.log"));
        QVERIFY(l.open(QIODevice::ReadOnly));
        // Collects the ids of every query logged so far, earlier cases included; the last two
        // belong to this one. The name is checked on all of them, so a case that queries the
        // simulator must keep the same search domain.
        for (const QByteArray &line : l.readAll().split('\n')) {
            QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o["event"] == "ddm_dns_query") {
                QCOMPARE(o["name"].toString(), QString("default._dante-ddm-c._tcp.tavro.test"));
                ids << o["id"].toInt();
            }
        }
        QVERIFY(ids.size() >= 2);
        int a = ids[ids.size() - 2], b = ids.last();
        // The low byte is fixed, for example 0x1280 & 0xFF = 0x80. As a DNS id has 16 bits, two
        // ids that differ must then differ in the high byte.
        QCOMPARE(a & 0xFF, 0x80);
        QCOMPARE(b & 0xFF, 0x80);
        QVERIFY(a != b);
    }

    // A loginStatus of 0 leaves the login to the manager's normal check, and a wantError of 0
    // means that no error was reported.
    void login_data()
    {
        QTest::addColumn<QJsonArray>("api");
        QTest::addColumn<QString>("cert");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("loginStatus");
        QTest::addColumn<int>("wantState");
        QTest::addColumn<int>("wantError");
        QTest::addColumn<bool>("firstGeneration");
        const int ok = DCL_DOMAIN_STATE_CONNECTED, found = DCL_DOMAIN_STATE_DDM_FOUND;
        QTest::newRow("v2") << QJsonArray{"v2"} << "leaf" << "p&w=1 ü" << 0 << ok << 0 << false;
        QTest::newRow("v1") << QJsonArray{"v1"} << "leaf" << "p&w=1 ü" << 0 << ok << 0 << false;
        QTest::newRow("v3 then v2") << QJsonArray{"v3", "v2"} << "leaf" << "p&w=1 ü" << 0 << ok << 0 << false;
        QTest::newRow("two-certificate chain") << QJsonArray{"v2"} << "chain" << "p&w=1 ü" << 0 << ok << 0 << false;
        QTest::newRow("v2 wrong password") << QJsonArray{"v2"} << "leaf" << "nope" << 0 << found
                                           << int(AUD_ERR_POLICY) << false;
        QTest::newRow("v1 wrong password") << QJsonArray{"v1"} << "leaf" << "nope" << 0 << found
                                           << int(AUD_ERR_POLICY) << false;
        // This row and the next use the same status 500 but expect different errors, depending on
        // whether the v2 or the v1 interface handled the login.
        QTest::newRow("v2 server error") << QJsonArray{"v2"} << "leaf" << "p&w=1 ü" << 500 << found
                                         << int(AUD_ERR_CONNREFUSED) << false;
        QTest::newRow("v1 error without token") << QJsonArray{"v1"} << "leaf" << "p&w=1 ü" << 500
                                                << found << int(AUD_ERR_INVALIDDATA) << false;
        // The same version list connects in the last row: only the first-generation fingerprint
        // makes the difference.
        QTest::newRow("only v3") << QJsonArray{"v3"} << "leaf" << "p&w=1 ü" << 0 << found
                                 << int(AUD_ERR_FAULT) << false;
        QTest::newRow("untrusted authority") << QJsonArray{"v2"} << "rogue" << "p&w=1 ü" << 0 << found
                                             << int(AUD_ERR_CONNREFUSED) << false;
        // a first-generation manager (its key is the built-in fingerprint): /dcl may fail
        QTest::newRow("first generation, /dcl 404") << QJsonArray{"v9"} << "leaf" << "p&w=1 ü" << 404
                                                    << ok << 0 << true;
        QTest::newRow("first generation, only v3") << QJsonArray{"v3"} << "leaf" << "p&w=1 ü" << 0
                                                   << ok << 0 << true;
    }

    // Runs one full sign-in per row, then checks the outcome, the domain list and finally that
    // neither password nor token reached the log.
    void login()
    {
        QFETCH(QJsonArray, api);
        QFETCH(QString, cert);
        QFETCH(QString, password);
        QFETCH(int, loginStatus);
        QFETCH(int, wantState);
        QFETCH(int, wantError);
        QFETCH(bool, firstGeneration);
        // Trust is replaced before connectAs() starts discovery, so the fingerprint applies to the
        // whole sign-in.
        if (firstGeneration) {
            QByteArray pin = m_pins["leaf"].toString().toLatin1();
            QCOMPARE(dcl_domain_handler_set_trust(m_h, m_ca.constData(), pin.constData()), AUD_SUCCESS);
        }
        // a 404 from /dcl is the identify status; other rows use it as the login status
        int identify = loginStatus == 404 ? 404 : 200;
        // The 404 row thus ends with identify status 404 and login status 0, while the 500 rows
        // keep identify at 200 and pass 500 to the login.
        if (loginStatus == 404)
            loginStatus = 0;
        control({{"op", "ddm_set"}, {"api", api}, {"cert", cert}, {"tls_cert", cert},
                 {"login_status", loginStatus}, {"identify_status", identify}});
        int authBefore = stats()["auth_ok"].toInt();
        connectAs("op", password.toUtf8().constData());
        QCOMPARE(state(), wantState);
        QCOMPARE(int(lastError()), wantError);
        if (wantState == DCL_DOMAIN_STATE_CONNECTED) {
            // Exactly one more authentication: the token was accepted once and not sent again.
            QCOMPARE(stats()["auth_ok"].toInt(), authBefore + 1);
            QCOMPARE(m_events.connectionChanged, 1);
            // The two configured domains plus the ad hoc entry, which stands at index 0.
            QCOMPARE(dcl_domain_handler_num_domains(m_h), size_t(3));
            dcl_domain_record adhoc = dcl_domain_handler_domain_at_index(m_h, 0);
            QCOMPARE(int(adhoc.short_id), 0xFFFF);
            dcl_domain_record studio = dcl_domain_handler_domain_at_index(m_h, 1);
            QCOMPARE(QString(studio.name), QString("Studio"));
            QCOMPARE(QString(studio.description), QString("Main"));
            // administrator: every bit, but known bit 0 is clear -> bit 1 cleared
            QCOMPARE(studio.permissions, 0xFFFFFFFDu);
            QCOMPARE(studio.flags, 1u);
            dcl_domain_record hall = dcl_domain_handler_domain_at_index(m_h, 2);
            // role 1: bit 0 always, known bit 0 set -> bit 1 set, known bit 1 clear -> bit 2 clear
            QCOMPARE(hall.permissions, 0x3u);
            QCOMPARE(hall.flags, 2u); // sent flags default to 4 -> managed devices
            aud_socket_address_t remote;
            // AUD_TRUE selects the remote end, whose port shows that the connection goes to the
            // TLS service and not to the HTTPS one.
            QCOMPARE(dcl_domain_handler_get_endpoint(m_h, AUD_TRUE, &remote), AUD_SUCCESS);
            QCOMPARE(int(aud_socket_address_get_port(&remote)), m_ports["tls"].toInt());
        }
        // Valid after a refused login too, and the manager stays known, so a new sign-in needs no
        // new discovery.
        QCOMPARE(dcl_domain_handler_disconnect(m_h), AUD_SUCCESS);
        QCOMPARE(state(), int(DCL_DOMAIN_STATE_DDM_FOUND));
        // the library logs the attempts, never the secrets
        QVERIFY(m_log.contains("Attempting to identify on"));
        // Looked for both as typed and percent-encoded, since a logged request would show only the
        // encoded form.
        QVERIFY(!m_log.contains(password.toUtf8()));
        QVERIFY(!m_log.contains(QUrl::toPercentEncoding(password)));
        QVERIFY(!m_log.contains(stats()["token"].toString().toLatin1()));
    }

    // Identifying first fixes which key the manager has. The manager then changes its key, and the
    // sign-in must stop before the password is sent.
    void wrongKeyGetsNoPassword()
    {
        discover();
        // Identifying on its own stops at the login step, which leaves room to swap the
        // certificate before any password is involved.
        QCOMPARE(dcl_domain_handler_identify(m_h), AUD_SUCCESS);
        QVERIFY(pumpUntil([&] { return state() == DCL_DOMAIN_STATE_AWAITING_LOGIN; }));
        int logins = stats()["logins"].toInt();
        control({{"op", "ddm_set"}, {"cert", "other"}});
        QCOMPARE(dcl_domain_handler_connect(m_h, "op", "p&w=1 ü"), AUD_SUCCESS);
        QVERIFY(pumpUntil([&] { return state() == DCL_DOMAIN_STATE_DDM_FOUND; }));
        QCOMPARE(int(lastError()), int(AUD_ERR_CONNREFUSED));
        // An unchanged login count is the actual proof: no login request reached the manager.
        QCOMPARE(stats()["logins"].toInt(), logins);
    }

    void wrongTlsKeyGetsNoToken_data()
    {
        QTest::addColumn<bool>("firstGeneration");
        QTest::newRow("pinned at identification") << false;
        // a first-generation manager's built-in key still pins the TLS service
        QTest::newRow("first generation") << true;
    }

    void wrongTlsKeyGetsNoToken()
    {
        QFETCH(bool, firstGeneration);
        if (firstGeneration) {
            QByteArray pin = m_pins["leaf"].toString().toLatin1();
            QCOMPARE(dcl_domain_handler_set_trust(m_h, m_ca.constData(), pin.constData()), AUD_SUCCESS);
        }
        // Only the TLS service gets the other key. The HTTPS side keeps its certificate, so the
        // login itself succeeds and the failure falls on the second connection.
        control({{"op", "ddm_set"}, {"tls_cert", "other"}, {"api", QJsonArray{"v1"}}});
        QJsonObject before = stats();
        connectAs("op", "p&w=1 ü");
        QCOMPARE(state(), int(DCL_DOMAIN_STATE_DDM_FOUND));
        QCOMPARE(int(lastError()), int(AUD_ERR_NOTCONN));
        QJsonObject after = stats();
        // The login went through once, yet no authentication was started or judged, so the token
        // never left the client.
        QCOMPARE(after["logins"].toInt(), before["logins"].toInt() + 1);
        QCOMPARE(after["auth_start"].toInt(), before["auth_start"].toInt());
        QCOMPARE(after["auth_ok"].toInt() + after["auth_bad"].toInt(),
                 before["auth_ok"].toInt() + before["auth_bad"].toInt());
    }

    void currentDomainAndListUpdates()
    {
        connectAs("op", "p&w=1 ü");
        QCOMPARE(state(), int(DCL_DOMAIN_STATE_CONNECTED));
        // An id that is not in the list is refused and leaves the current domain alone, as the
        // count of one change below confirms.
        QCOMPARE(dcl_domain_handler_set_current_domain(m_h, 42), AUD_ERR_NOTFOUND);
        QCOMPARE(dcl_domain_handler_set_current_domain(m_h, 7), AUD_SUCCESS);
        QCOMPARE(QString(dcl_domain_handler_get_current_domain(m_h).name), QString("Studio"));
        QCOMPARE(m_events.domainChanged, 1);
        QCOMPARE(dcl_domain_handler_get_permissions(m_h), 0xFFFFFFFDu);
        // the same domain again changes nothing
        QCOMPARE(dcl_domain_handler_set_current_domain(m_h, 7), AUD_SUCCESS);
        QCOMPARE(m_events.domainChanged, 1);

        // the manager drops the current domain: the ad hoc entry becomes current
        QJsonArray hallOnly{QJsonObject{{"id", QString(32, '2')}, {"name", "Hall"}, {"short_id", 9},
                                        {"role", 1}}};
        control({{"op", "ddm_set"}, {"domains", hallOnly}});
        QCOMPARE(control({{"op", "ddm_push_domains"}})["connections"].toInt(), 1);
        // Hall and the ad hoc entry remain.
        QVERIFY(pumpUntil([&] { return dcl_domain_handler_num_domains(m_h) == 2; }));
        QCOMPARE(int(dcl_domain_handler_get_current_domain(m_h).short_id), 0xFFFF);
        // Losing the current domain counts as a change of domain, in addition to the change of the
        // list.
        QCOMPARE(m_events.domainChanged, 2);
        QVERIFY(m_events.changes.last().flags & DCL_DOMAIN_CHANGE_LIST);

        // a partial update over [8, 10] that does not name 9 removes it
        control({{"op", "ddm_set"}, {"domains", QJsonArray()}});
        control({{"op", "ddm_push_domains"}, {"partial", QJsonArray{8, 10}}});
        // Only the ad hoc entry is left, which no update from the manager removes.
        QVERIFY(pumpUntil([&] { return dcl_domain_handler_num_domains(m_h) == 1; }));
        QCOMPARE(dcl_domain_handler_disconnect(m_h), AUD_SUCCESS);
    }

    // The sync words are above the range of a 32-bit signed int, hence the 64-bit column.
    void receivedFrames_data()
    {
        QTest::addColumn<qint64>("sync");
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<bool>("staysUp");
        QTest::newRow("empty domain list") << qint64(0xB91A3725) << 3 << qint64(0) << true;
        QTest::newRow("unknown type") << qint64(0xB91A3725) << 77 << qint64(0) << true;
        QTest::newRow("client's own sync word") << qint64(0xB91A3726) << 3 << qint64(0) << false;
        QTest::newRow("oversized payload length") << qint64(0xB91A3725) << 2 << qint64(0x7FFFFFFF) << false;
    }

    // Sends one hand-made frame over a live connection. Frames the client can skip must leave it
    // usable, while broken framing must end it.
    void receivedFrames()
    {
        QFETCH(qint64, sync);
        QFETCH(int, type);
        QFETCH(qint64, length);
        QFETCH(bool, staysUp);
        connectAs("op", "p&w=1 ü");
        QCOMPARE(state(), int(DCL_DOMAIN_STATE_CONNECTED));
        // Drops the changes from signing in, so lastError() speaks only of the frame.
        m_events.changes.clear();
        QCOMPARE(control({{"op", "ddm_send"}, {"sync", sync}, {"type", type}, {"length", length}})["connections"]
                     .toInt(),
                 1);
        if (staysUp) {
            // a keepalive behind the frame shows the connection still carries traffic
            int keepalives = stats()["keepalives"].toInt();
            g_offset_us += 31 * 1000000LL;
            QVERIFY(pumpUntil([&] { return stats()["keepalives"].toInt() > keepalives; }));
            QCOMPARE(state(), int(DCL_DOMAIN_STATE_CONNECTED));
            // The list is still complete, so neither the empty domain list nor the unknown type
            // emptied it.
            QCOMPARE(dcl_domain_handler_num_domains(m_h), size_t(3));
        } else {
            // The client closes the connection on its own here, and reports it with the same error
            // as a lost one.
            QVERIFY(pumpUntil([&] { return state() == DCL_DOMAIN_STATE_DDM_FOUND; }));
            QCOMPARE(int(lastError()), int(AUD_ERR_NOTCONN));
        }
        QCOMPARE(dcl_domain_handler_disconnect(m_h), AUD_SUCCESS);
    }

    void disconnectWhileConnecting()
    {
        discover();
        int logins = stats()["logins"].toInt();
        QCOMPARE(dcl_domain_handler_connect(m_h, "op", "p&w=1 ü"), AUD_SUCCESS);
        // the login has reached the manager: the TLS connection is on its way
        QVERIFY(pumpUntil([&] { return stats()["logins"].toInt() > logins; }));
        QCOMPARE(dcl_domain_handler_disconnect(m_h), AUD_SUCCESS);
        QCOMPARE(state(), int(DCL_DOMAIN_STATE_DDM_FOUND));
        // Anything recorded from here on would come from the cancelled attempt finishing late, and
        // there must be nothing.
        m_events.changes.clear();
        pumpFor(500);
        QCOMPARE(state(), int(DCL_DOMAIN_STATE_DDM_FOUND));
        QVERIFY(m_events.changes.isEmpty());
        // The connection never came up, so neither its rise nor its fall may be reported.
        QCOMPARE(m_events.connectionChanged, 0);
        QCOMPARE(dcl_domain_handler_num_domains(m_h), size_t(1));
    }

    // A sign-in cancelled while the TLS service's address is still being looked up, then
    // signed in again: the first attempt's look-up ends later and must open no connection of
    // its own. The manager sees one connection, and none is left after the disconnect.
    void signInAgainAfterCancelledLookup()
    {
        discover();
        const int connected = logged("ddm_tls_connected");
        const QByteArray tlsPort = QByteArray::number(m_ports["tls"].toInt());
        g_lookupDelayMs = 300;
        // The look-up for the HTTPS port has a different service text and is not delayed, so the
        // login is not slowed down.
        g_heldService = tlsPort;
        g_heldLookups = 0;
        // A failed check returns from the case early, so a scope guard clears the delay; otherwise
        // the look-ups of later cases would be held as well.
        const auto release = qScopeGuard([] { g_lookupDelayMs = 0; });
        QCOMPARE(dcl_domain_handler_connect(m_h, "op", "p&w=1 ü"), AUD_SUCCESS);
        // The first look-up is now asleep inside getaddrinfo, so the disconnect below falls in the
        // middle of it.
        QVERIFY(pumpUntil([&] { return g_heldLookups.load() == 1; }));
        QCOMPARE(dcl_domain_handler_disconnect(m_h), AUD_SUCCESS);
        QCOMPARE(dcl_domain_handler_connect(m_h, "op", "p&w=1 ü"), AUD_SUCCESS);
        QVERIFY(pumpUntil([&] {
            return state() == DCL_DOMAIN_STATE_CONNECTED || state() == DCL_DOMAIN_STATE_DDM_FOUND;
        }));
        QCOMPARE(state(), int(DCL_DOMAIN_STATE_CONNECTED));
        // the first look-up has long ended (both waited 300 ms)
        pumpFor(700);
        // One connection for two sign-ins: the late result of the first look-up was thrown away.
        QCOMPARE(logged("ddm_tls_connected"), connected + 1);
        QCOMPARE(dcl_domain_handler_disconnect(m_h), AUD_SUCCESS);
        // The simulator is a separate process and logs the close in its own time, so the case
        // retries instead of checking once.
        QTRY_COMPARE_WITH_TIMEOUT(logged("ddm_tls_closed"), logged("ddm_tls_connected"), 10000);
    }

    // Wires router, core, listener and subscriptions around the handler, then follows one
    // subscription out to the manager and its final notification back in.
    void ddpBothWays()
    {
        uint8_t buffer[1500];
        dcl_domain_core core;
        g_core = &core;
        g_handler = m_h;
        QCOMPARE(ddp_router_new(&g_router), AUD_SUCCESS);
        // The router keeps working in this stack buffer, so it has to be deleted before the case
        // returns.
        ddp_router_set_buffer(g_router, buffer, sizeof buffer);
        ddp_router_set_send(g_router, routerSend, nullptr);
        ddp_router_set_lookup(g_router, lookupEndpoint, nullptr);
        dcl_domain_core_ops_t ops{};
        // The other operations stay zero; only the transport is supplied.
        ops.get_transport = routerOf;
        QCOMPARE(dcl_domain_core_init(&core, m_env, &ops), AUD_SUCCESS);
        dcl_domain_core_set_id_range(&core, 1, 0);
        dcl_domain_listener *listener = dcl_domain_listener_new(&core, nullptr, nullptr, onListenerMessage);
        QVERIFY(listener);
        QCOMPARE(ddp_subscriptions_new(m_env, listener, &g_subs), AUD_SUCCESS);
        g_subStates.clear();

        // Set before signing in, so the manager ends the subscription as soon as it has accepted
        // it.
        control({{"op", "ddm_set"}, {"end_subscriptions", true}});
        connectAs("op", "p&w=1 ü");
        QCOMPARE(state(), int(DCL_DOMAIN_STATE_CONNECTED));
        int responses = stats()["ddp_responses"].toArray().size();
        ddp_subscription_request req{};
        // Sixteen bytes of 0x11 are the 32 digits "1" of Studio's id, so the request names a
        // domain the manager has.
        memset(req.domain_id.data, 0x11, 16);
        QCOMPARE(ddp_subscriptions_add(g_subs, nullptr, nullptr, onSubState, &req), AUD_SUCCESS);
        // subscribe -> accepted -> final notification from the manager -> our answer
        QVERIFY(pumpUntil([&] { return !g_subStates.isEmpty(); }));
        // The end is the only state reported; acceptance by itself raises no callback.
        QCOMPARE(g_subStates, QList<int>{DDP_SUBSCRIPTION_ENDED});
        QCOMPARE(int(g_dispatch), int(AUD_SUCCESS));
        // The answer leaves through routerSend, which proves the way out after the notification
        // has proved the way in.
        QVERIFY(pumpUntil([&] { return stats()["ddp_responses"].toArray().size() > responses; }));
        QJsonArray answer = stats()["ddp_responses"].toArray().last().toArray();
        QCOMPARE(answer, (QJsonArray{DDP_OP_DEVICE_NOTIFICATION, 0}));

        control({{"op", "ddm_set"}, {"end_subscriptions", false}});
        QCOMPARE(dcl_domain_handler_disconnect(m_h), AUD_SUCCESS);
        // Taken down from the user to the used: subscriptions, their listener, the core, then the
        // router that the core hands out as transport.
        ddp_subscriptions_delete(g_subs);
        g_subs = nullptr;
        dcl_domain_listener_delete(listener);
        dcl_domain_core_release(&core);
        ddp_router_delete(g_router);
        // With the pointer cleared, onDdp drops packets again in the cases that follow.
        g_router = nullptr;
    }

    void keepaliveAndDrop()
    {
        connectAs("op", "p&w=1 ü");
        QCOMPARE(state(), int(DCL_DOMAIN_STATE_CONNECTED));
        int keepalives = stats()["keepalives"].toInt();
        // Two rounds, because the second shows that the keepalive timer is set again after it has
        // fired.
        for (int round = 1; round <= 2; ++round) {
            g_offset_us += 31 * 1000000LL;
            QVERIFY(pumpUntil([&] { return stats()["keepalives"].toInt() >= keepalives + round; }));
        }
        m_events.changes.clear();
        QCOMPARE(control({{"op", "ddm_drop"}})["connections"].toInt(), 1);
        QVERIFY(pumpUntil([&] { return state() == DCL_DOMAIN_STATE_DDM_FOUND; }));
        QCOMPARE(int(lastError()), int(AUD_ERR_NOTCONN));
        // Once for coming up and once for the drop.
        QCOMPARE(m_events.connectionChanged, 2);
        QCOMPARE(dcl_domain_handler_num_domains(m_h), size_t(1));

        // a new login after the drop keeps the keepalive going
        QCOMPARE(dcl_domain_handler_connect(m_h, "op", "p&w=1 ü"), AUD_SUCCESS);
        QVERIFY(pumpUntil([&] { return state() == DCL_DOMAIN_STATE_CONNECTED; }));
        // Measured again after the new login, so keepalives from the dropped connection do not
        // count.
        keepalives = stats()["keepalives"].toInt();
        g_offset_us += 31 * 1000000LL;
        QVERIFY(pumpUntil([&] { return stats()["keepalives"].toInt() > keepalives; }));
        m_events.changes.clear();
        QCOMPARE(dcl_domain_handler_disconnect(m_h), AUD_SUCCESS);
        pumpFor(50);
        // Unlike the drop above, a disconnect that was asked for reports no error.
        QCOMPARE(int(lastError()), int(AUD_SUCCESS));
    }
};

// Provides a main with a core application and no GUI, which is enough for QProcess and the
// retrying checks.
QTEST_GUILESS_MAIN(TestDomainDdm)
#include "tst_domain_ddm.moc"
