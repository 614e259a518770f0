// The configuration-management client on the library's runtime against the simulated
// configuration service, run as a process on a free loopback port. The library's clock is a
// fake one, so the keepalive rules run without waiting.
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "FakeClock.h"
#include "Loopback.h"
#include "dante/cmm_client.h"
#include "dante/dante_runtime.h"
#include "TestChild.h"

// Drives one client through registration, configuration, loss and recovery while a separate
// service process answers it. Two clocks are in play: sockets and the process run in real time,
// but the library's timers follow the fake clock, which moves only when a test advances it. Tests
// turn the library's select loop by hand, and the event callback appends what it reports to a list
// they inspect and clear between steps. A second channel, a Unix socket carrying JSON lines, lets
// them make the service fall silent, return errors or tell its own view. The service outlives the
// single tests, so what it remembers carries over from one to the next.
#define CHECK_ERR(expr, want) QCOMPARE(int(expr), int(want))

namespace {

// The service is configured with this address, and the registration test compares the client's
// copy with the same six bytes in hex; change both together.
const char *const MAC = "02:00:00:00:00:01";

// Binds a throwaway socket to learn a port number and releases it again, so that the service
// process can bind it. The result is in host order, as the JSON configuration needs it.
uint16_t freeUdpPort()
{
    sockaddr_in a;
    close(loopbackUdpSocket(&a));
    return ntohs(a.sin_port);
}

// The callback copies these two values, so a test can look at them after the event itself is gone.
struct Change {
    uint32_t changes;
    aud_error_t result;
};

} // namespace

class TestCmmClient : public QObject {
    Q_OBJECT
private:
    // Holds the configuration, the control socket and the ready marker. It is declared before the
    // process and so is destroyed after it.
    QTemporaryDir dir;
    TestChild sim;
    uint16_t port = 0;
    dcl_t *dcl = nullptr;
    cmm_client_t *client = nullptr;
    QVector<Change> changes;

    // A C callback has no object of its own, so the fixture comes back out of the client's
    // context, which is set before the callback is installed.
    static void onEvent(cmm_client_t *c, const cmm_client_event_t *e)
    {
        static_cast<TestCmmClient *>(cmm_client_get_context(c))->changes.append({e->changes, e->result});
    }

    bool startSim()
    {
        // On a restart the marker of the previous run would still be there and end the wait below
        // before the new process listens.
        QFile::remove(dir.filePath("ready"));
        // Python's -m looks in the working directory, which is how the module is found without
        // being installed.
        sim.setWorkingDirectory(TAVRO_SIM_DIR);
        sim.setProcessChannelMode(QProcess::ForwardedChannels);
        sim.start(TAVRO_PYTHON, {"-m", "tavro_sim", "--config", dir.filePath("sim.json"), "--only",
                                 "config_service", "--control", dir.filePath("ctl.sock"),
                                 "--ready", dir.filePath("ready")});
        // A real-time limit: this timer doesn't follow the fake clock. A process that dies early
        // costs the full 10 s and then yields false.
        QDeadlineTimer deadline(10000);
        while (!QFile::exists(dir.filePath("ready")) && !deadline.hasExpired())
            QThread::msleep(20);
        return QFile::exists(dir.filePath("ready"));
    }

    // Waits for the exit as well, because the restart test starts the same QProcess object again
    // and needs the old port and socket path released.
    void stopSim()
    {
        sim.terminate();
        sim.waitForFinished(5000);
    }

    // Opens a new connection per request, sends one line and reads one line back. If the service
    // isn't reachable the result is an empty object, which lookups turn into empty values. The
    // call blocks, and the client isn't pumped meanwhile.
    QJsonObject control(const QJsonObject &request)
    {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        QByteArray path = dir.filePath("ctl.sock").toLocal8Bit();
        qstrncpy(a.sun_path, path.constData(), sizeof a.sun_path);
        QByteArray reply;
        // The leading :: is needed, since inside a QObject class the plain name would find
        // QObject::connect.
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
            // A newline ends the request, so the JSON must be compact; the indented form contains
            // newlines of its own.
            QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact) + "\n";
            if (write(fd, line.constData(), size_t(line.size())) == line.size()) {
                char c;
                while (read(fd, &c, 1) == 1 && c != '\n')
                    reply.append(c);
            }
        }
        close(fd);
        return QJsonDocument::fromJson(reply).object();
    }

    // One turn of the application's pump, with a short real wait for sockets.
    void pump(int capMicroseconds = 20000)
    {
        dante_runtime_t *runtime = dcl_get_runtime(dcl);
        dante_sockets_t sockets;
        dante_sockets_clear(&sockets);
        aud_time_t timeout = {0, capMicroseconds};
        dante_runtime_prepare_select(runtime, &sockets, &timeout);
        aud_time_t cap = {0, capMicroseconds};
        // The library computes its timeout from the fake clock, which stands still during the
        // wait. A keepalive due in 10 fake seconds would block for 10 real ones, so the wait is
        // cut to the cap, 20 ms by default. A negative value is replaced as well.
        if (aud_time_cmp(&timeout, &cap) > 0 || timeout.seconds < 0)
            timeout = cap;
        dante_sockets_select(&sockets, &timeout);
        dante_runtime_process(runtime, &sockets);
    }

    // Waits up to 5 s of real time while the fake clock stays put, so waiting for an answer
    // doesn't bring a keepalive or a loss any nearer. The condition is tested before the first
    // turn and again after the last.
    template <typename Pred> bool pumpUntil(Pred pred)
    {
        QDeadlineTimer deadline(5000);
        while (!pred()) {
            if (deadline.hasExpired())
                return false;
            pump();
        }
        return true;
    }

    // Moves the fake clock in 1 s steps (keepalive timers fire on time) until pred holds.
    template <typename Pred> bool advanceUntil(Pred pred, int maxSeconds)
    {
        for (int s = 0; s < maxSeconds && !pred(); s++) {
            FakeClock::advance(1);
            // The second turn gives an answer to something sent in the first a chance to be read
            // before the clock moves on. At 5 ms a turn, 45 fake seconds take at most about half a
            // second of select time.
            for (int i = 0; i < 2; i++)
                pump(5000);
        }
        return pred();
    }

    // Registration may report its results over several callbacks, so the bits are collected from
    // all of them.
    uint32_t allChanges() const
    {
        uint32_t bits = 0;
        for (const Change &c : changes)
            bits |= c.changes;
        return bits;
    }

    // Being connected isn't enough for the tests: the interface options and the system state are
    // separate pieces of data and must both be there before they are used.
    bool connectedWithData() const
    {
        return cmm_client_get_connection_state(client) == CMM_CONNECTION_CONNECTED
            && cmm_client_get_options(client) && cmm_client_get_state(client);
    }

    // Checks the request slot on both sides of the exchange: taken as soon as register returns,
    // free again once the data is in.
    void registerAndWait()
    {
        CHECK_ERR(cmm_client_register(client), AUD_SUCCESS);
        QVERIFY(cmm_client_request_pending(client));
        QVERIFY(pumpUntil([this] { return connectedWithData(); }));
        QVERIFY(!cmm_client_request_pending(client));
    }

    // Needs a registered client, because the interface is looked up by name in the options the
    // service sent and then added by its MAC address. Returns with the request still pending, so
    // the caller pumps until it is answered.
    void setConfig(const char16_t *name)
    {
        cmm_interface_list_t *buffer = cmm_client_get_config_buffer(client);
        // The buffer belongs to the client and is used again by later calls, so leftovers of an
        // earlier selection have to go first.
        cmm_config_clear(buffer);
        const cmm_interface_t *intf = cmm_interfaces_find_by_name(cmm_client_get_options(client), name);
        QVERIFY(intf);
        CHECK_ERR(cmm_config_add_interface(buffer, cmm_client_get_options(client),
                                           cmm_interface_get_mac_address(intf)),
                  AUD_SUCCESS);
        cmm_system_config_t config = {CMM_SET_CONFIG_INTERFACES, buffer, 0};
        CHECK_ERR(cmm_client_set_system_config(client, &config), AUD_SUCCESS);
        QVERIFY(cmm_client_request_pending(client));
        // There is one request slot: a second request is refused while the first is unanswered,
        // not queued.
        CHECK_ERR(cmm_client_set_system_config(client, &config), AUD_ERR_INVALIDSTATE);
    }

private slots:
    void initTestCase()
    {
        // Installed before the library's context is created, so that no timer is ever based on
        // real time.
        FakeClock::install();
        QVERIFY(dir.isValid());
        port = freeUdpPort();
        QJsonObject cfg{{"config_service_port", port},
                        {"config_service_device_name", "sim-pc"},
                        {"config_service_change_ms", 100},
                        {"config_service_keepalive_s", 0},
                        {"config_service_interfaces",
                         QJsonArray{QJsonObject{{"name", "veth-dut"}, {"mac", MAC}},
                                    QJsonObject{{"name", "eth1"}, {"mac", "02:00:00:00:00:02"}}}},
                        {"devices", QJsonArray()}};
        QFile f(dir.filePath("sim.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(cfg).toJson());
        f.close();
        QVERIFY(startSim());
        CHECK_ERR(dcl_new(&dcl), AUD_SUCCESS);
    }

    void cleanupTestCase()
    {
        stopSim();
        dcl_delete(dcl);
    }

    // Each test gets a new client on the shared service. The port is set before the client is
    // initialised.
    void init()
    {
        changes.clear();
        client = cmm_client_new(dcl);
        QVERIFY(client);
        CHECK_ERR(cmm_client_set_port(client, port), AUD_SUCCESS);
        CHECK_ERR(cmm_client_init(client, "VelmarCmm"), AUD_SUCCESS);
        cmm_client_set_context(client, this);
        cmm_client_set_event_callback(client, onEvent);
    }

    void cleanup()
    {
        // A test may already have unregistered or lost the connection; the call is harmless then,
        // as the last test shows for a client that never registered.
        cmm_client_unregister(client);
        cmm_client_close(client);
        cmm_client_delete(client);
        client = nullptr;
        // Silence and error mode live in the service process, so they are reset here, where a test
        // that failed halfway passes too.
        control({{"op", "config_silence"}, {"on", false}});
        control({{"op", "config_error"}, {"type", 0}});
    }

    void registerAndSetConfig()
    {
        QVERIFY(!cmm_client_get_options(client));
        registerAndWait();
        // All the bits of the mask must have been seen, in whichever events they came.
        QCOMPARE(allChanges() & 0x1B, uint32_t(0x1B));
        uint8_t major = 0, minor = 0;
        uint16_t build = 0;
        cmm_server_info_get_version(cmm_client_get_server_info(client), &major, &minor, &build);
        QCOMPARE(QString("%1.%2.%3").arg(major).arg(minor).arg(build), QString("1.4.2"));
        const cmm_interface_list_t *options = cmm_client_get_options(client);
        QCOMPARE(cmm_interfaces_get_count(options), uint16_t(2));
        const cmm_interface_t *veth = cmm_interfaces_find_by_name(options, u"veth-dut");
        QVERIFY(veth);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(cmm_interface_get_mac_address(veth)), 6),
                 QByteArray::fromHex("020000000001"));
        const cmm_system_state_t *state = cmm_client_get_state(client);
        QCOMPARE(QString(state->device_name), QString("sim-pc"));
        QCOMPARE(state->status, uint16_t(CMM_SYSTEM_STATUS_READY));
        // An empty configuration and a single process hold just because this test runs first: Qt
        // Test calls the slots in declaration order, and the service keeps earlier clients and
        // settings.
        QCOMPARE(cmm_interfaces_get_count(cmm_state_get_current_config(state)), uint16_t(0));
        QCOMPARE(cmm_state_get_num_processes(state), uint16_t(1));
        QCOMPARE(QString(cmm_state_get_process(state, 0)->name), QString("VelmarCmm"));
        QCOMPARE(cmm_state_get_process(state, 0)->process_id,
                 cmm_client_get_process_info(client)->process_id);

        changes.clear();
        setConfig(u"veth-dut");
        QVERIFY(pumpUntil([this] { return !cmm_client_request_pending(client); }));
        // The first event is the answer to the request. The later Ready event may already be in
        // the list too, so the last one would not do.
        QCOMPARE(changes.first().changes & 0x11, uint32_t(0x11));
        CHECK_ERR(changes.first().result, AUD_SUCCESS);
        // The answer says Changing with the new interface pending; Ready follows as an event.
        const cmm_interface_list_t *pending = cmm_state_get_pending_config(cmm_client_get_state(client));
        QVERIFY(pending);
        QVERIFY(cmm_interfaces_find_by_name(pending, u"veth-dut"));
        QVERIFY(pumpUntil([this] { return !cmm_state_get_pending_config(cmm_client_get_state(client)); }));
        // Fetched again, since the pointer taken earlier may refer to the state from before the
        // change.
        state = cmm_client_get_state(client);
        QCOMPARE(state->status, uint16_t(CMM_SYSTEM_STATUS_READY));
        QVERIFY(cmm_interfaces_find_by_name(cmm_state_get_current_config(state), u"veth-dut"));
        // Asks the service itself, so the check doesn't rest on the client's copy alone.
        QCOMPARE(control({{"op", "config_state"}})["current"].toArray(), QJsonArray{"veth-dut"});
    }

    void serverErrorStillStoresState()
    {
        registerAndWait();
        control({{"op", "config_error"}, {"type", 0x80}});
        changes.clear();
        setConfig(u"eth1");
        QVERIFY(pumpUntil([this] { return !cmm_client_request_pending(client); }));
        QCOMPARE(changes.last().changes & 0x01, uint32_t(0x01));
        // The error reaches the callback as the result, while the same event still marks the state
        // as changed: a refused request must not cost the client its picture of the system.
        CHECK_ERR(changes.last().result, AUD_ERR_SYSTEM);
        const cmm_system_state_t *state = cmm_client_get_state(client);
        QVERIFY(state);
        QCOMPARE(QString(state->device_name), QString("sim-pc"));
        QVERIFY(!cmm_interfaces_find_by_name(cmm_state_get_current_config(state), u"eth1"));
    }

    void keepaliveLossThenRegisterAgain()
    {
        registerAndWait();
        // Keepalives answered: no loss however long the clock runs.
        changes.clear();
        // 45 s is well beyond the 31 s after which silence counts as loss, so this passes only if
        // answered keepalives keep resetting the measurement.
        QVERIFY(!advanceUntil([this] { return !changes.isEmpty(); }, 45));
        control({{"op", "config_silence"}, {"on", true}});
        // A request left unanswered by the lost service must not keep the only slot.
        setConfig(u"eth1");
        QVERIFY(advanceUntil([this] {
            return cmm_client_get_connection_state(client) == CMM_CONNECTION_NONE;
        }, 40));
        // The loss has to arrive as one event that covers everything cleared, with the pending
        // request dropped and options and state gone.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0].changes & 0x1B, uint32_t(0x1B));
        CHECK_ERR(changes[0].result, AUD_ERR_TIMEDOUT);
        QVERIFY(!cmm_client_request_pending(client));
        QVERIFY(!cmm_client_get_options(client));
        QVERIFY(!cmm_client_get_state(client));
        control({{"op", "config_silence"}, {"on", false}});
        changes.clear();
        registerAndWait();
    }

    void lateTimerDoesNotDisconnect()
    {
        registerAndWait();
        control({{"op", "config_silence"}, {"on", true}});
        changes.clear();
        // The host stalled for 40 s: a timer that late says nothing about the service.
        FakeClock::advance(40);
        // The clock stands still during these turns, so the overdue timer is handled with the
        // whole 40 s jump in view.
        for (int i = 0; i < 3; i++)
            pump(5000);
        QVERIFY(changes.isEmpty());
        QCOMPARE(cmm_client_get_connection_state(client), uint32_t(CMM_CONNECTION_CONNECTED));
        // Measured afresh from there, 31 s of silence is a loss.
        QVERIFY(!advanceUntil([this] { return !changes.isEmpty(); }, 29));
        // The two calls bracket the limit: nothing after 29 s, a loss by 33 s at the latest.
        QVERIFY(advanceUntil([this] { return !changes.isEmpty(); }, 4));
        CHECK_ERR(changes.last().result, AUD_ERR_TIMEDOUT);
    }

    void unregisterLeavesTheService()
    {
        registerAndWait();
        // Clients of earlier tests that lost the service are still listed there.
        auto registered = [this] { return control({{"op", "config_state"}})["processes"].toArray().size(); };
        // Taken as a baseline instead of a fixed number, because earlier tests may have left
        // entries behind.
        const int before = registered();
        QVERIFY(before >= 1);
        CHECK_ERR(cmm_client_unregister(client), AUD_SUCCESS);
        // The client forgets the connection at once, without an answer; the service's list shrinks
        // later, when the datagram gets there, which is why that is polled.
        QCOMPARE(cmm_client_get_connection_state(client), uint32_t(CMM_CONNECTION_NONE));
        QVERIFY(!cmm_client_get_state(client));
        QVERIFY(pumpUntil([&] { return registered() == before - 1; }));
    }

    void serviceRestart()
    {
        registerAndWait();
        stopSim();
        changes.clear();
        // The next keepalive meets a closed port.
        QVERIFY(advanceUntil([this] {
            return cmm_client_get_connection_state(client) == CMM_CONNECTION_NONE;
        }, 40));
        QCOMPARE(changes.last().changes & 0x02, uint32_t(0x02));
        // Which error comes depends on whether the closed port's refusal is reported to the socket
        // or the silence runs out first. Both are a proper loss.
        QVERIFY(changes.last().result == AUD_ERR_CONNRESET
                || changes.last().result == AUD_ERR_TIMEDOUT);
        QVERIFY(!cmm_client_get_state(client));
        // The configuration file is unchanged, so the new process listens on the same port and the
        // same client object can register again.
        QVERIFY(startSim());
        changes.clear();
        registerAndWait();
        QCOMPARE(cmm_interfaces_get_count(cmm_client_get_options(client)), uint16_t(2));
    }

    void badCalls()
    {
        QVERIFY(!cmm_client_new(nullptr));
        CHECK_ERR(cmm_client_set_port(nullptr, 1), AUD_ERR_INVALIDPARAMETER);
        CHECK_ERR(cmm_client_register(nullptr), AUD_ERR_INVALIDPARAMETER);
        CHECK_ERR(cmm_client_set_system_config(client, nullptr), AUD_ERR_INVALIDPARAMETER);
        // Nothing is sent before registering.
        CHECK_ERR(cmm_client_unregister(client), AUD_SUCCESS);
        QVERIFY(!cmm_client_get_server_info(client));
    }
};

// Provides a QCoreApplication but no GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(TestCmmClient)
#include "tst_cmm_client.moc"
