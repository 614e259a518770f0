// The stand-in for the Dante local services, driven by the library's own conmon and
// configuration-management clients and by raw local-server datagrams.
#include <QSet>
#include <QtTest>

#include <QHostInfo>
#include <QNetworkInterface>

#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "StandIn.h"

extern "C" {
#include <dante/cmm_client.h>
#include <dante/conmon_client.h>
#include <dante/dante_runtime.h>
}

#include "ConmonRecorder.h"

namespace {

using Received = ConmonRecorder::Received;
using Context = ConmonRecorder;

constexpr auto onResponse = &ConmonRecorder::onResponse;
constexpr auto onMessage = &ConmonRecorder::onMessage;

// Does nothing on purpose: configurationService() polls the client's getters through pumpUntil()
// instead of reacting to events.
void onCmmEvent(cmm_client_t *, const cmm_client_event_t *) {}

// Eight bytes, seven letters and a closing zero; controlRequest() writes the same eight, and
// relayToDevice() expects them back as the reply's vendor.
const conmon_vendor_id_t velmar = {{'V', 'e', 'l', 'm', 'a', 'r', 'T', 0}};

// Does one round of the library's work: collects its sockets, waits for traffic or the timeout,
// then processes what came. Callbacks run from inside this call, on the test's own thread.
void pumpOnce(dcl_t *dcl)
{
    dante_runtime_t *runtime = dcl_get_runtime(dcl);
    dante_sockets_t sockets;
    dante_sockets_clear(&sockets);
    aud_time_t timeout = {0, 20000};
    dante_runtime_prepare_select(runtime, &sockets, &timeout);
    const aud_time_t cap = {0, 20000};
    // The library may ask for a longer wait, or a negative one; both are cut to the cap so that
    // pumpUntil() gets to check its condition and deadline regularly.
    if (aud_time_cmp(&timeout, &cap) > 0 || timeout.seconds < 0)
        timeout = cap;
    dante_sockets_select(&sockets, &timeout);
    dante_runtime_process(runtime, &sockets);
}

// Checks the condition before the first pump and again after each one, so a condition that already
// holds returns true without touching the network, and one met by the last pump still counts
// although the time is up.
bool pumpUntil(dcl_t *dcl, const std::function<bool()> &condition, int maxMs = 10000)
{
    QDeadlineTimer deadline(maxMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        pumpOnce(dcl);
    }
    return true;
}

// A raw UDP socket bound to address (port chosen by the system).
class RawSocket
{
public:
    // Leaves the port at 0 so that the system picks one. A failed bind, for instance to an address
    // this host lacks, shows only in bound, which tests check before relying on the address.
    explicit RawSocket(const char *address = "127.0.0.1")
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, address, &a.sin_addr);
        bound = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~RawSocket() { close(fd); }
    void send(const QByteArray &data, quint16 port)
    {
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        // The destination is loopback whatever address the socket is bound to. That lets
        // nonLoopbackSenderDropped() reach the same services with a different source address.
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        sendto(fd, data.constData(), size_t(data.size()), 0, reinterpret_cast<sockaddr *>(&to),
               sizeof to);
    }
    // The next datagram, empty when none comes within waitMs.
    QByteArray receive(int waitMs = 2000)
    {
        pollfd p = {fd, POLLIN, 0};
        // Timeout and poll error both end as an empty array, as does a failed recv below, so
        // callers can't tell them apart and treat empty as "no answer".
        if (poll(&p, 1, waitMs) != 1)
            return QByteArray();
        char buffer[8192];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        return n < 0 ? QByteArray() : QByteArray(buffer, int(n));
    }
    int fd = -1;
    bool bound = false;
};

// Writes the low byte first: 0x1503 at offset 0 becomes 03 15. The array must already hold both
// bytes.
void putLe16(QByteArray &b, int at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

quint16 le16(const QByteArray &b, int at)
{
    // The casts to uint8_t matter where char is signed: a byte such as 0xF0 would otherwise be
    // sign-extended and spoil the other half of the word.
    return quint16(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8));
}

// Builds a zero-filled datagram with a head of five little-endian words: version at 0, length at
// 2, request id at 4, opcode at 6, status at 8. The length field matches the real size, so length
// must be at least 10; withLength() makes the two differ.
QByteArray request(quint16 version, int length, quint16 opcode, quint16 status = 0)
{
    QByteArray b(length, '\0');
    putLe16(b, 0, version);
    putLe16(b, 2, quint16(length));
    // A fixed id that malformedRequests() expects back in the reply; the burst test overwrites it
    // to tell its requests apart.
    putLe16(b, 4, 0x1234);
    putLe16(b, 6, opcode);
    putLe16(b, 8, status);
    return b;
}

// A well-formed connect: 44 bytes, with the zero-ended name at offset 10. The rows in
// malformedRequests_data() break one or the other of these two properties.
QByteArray connectRequest()
{
    QByteArray b = request(0x1503, 44, 0x0100);
    b.replace(10, 4, "raw\0", 4);
    return b;
}

// Changes only the length field of its own copy, not the real size. A 10-byte keepalive passed
// with 12 thus claims two bytes that were never sent.
QByteArray withLength(QByteArray b, quint16 length)
{
    putLe16(b, 2, length);
    return b;
}

// Wraps a body in a control request: device name at 20, an inner message from 52, its vendor id at
// 68 and the body at 76. The name must stay below 32 bytes, so that a zero from the initial fill
// still ends it before offset 52.
QByteArray controlRequest(const QByteArray &name, const QByteArray &body)
{
    QByteArray b = request(0x1503, 76 + body.size(), 0x0400);
    b.replace(20, name.size(), name);
    b[52] = char(0xFF);
    b[53] = char(0xFF);
    // Unlike the head, the inner length is big-endian. It counts from offset 52, so 24 bytes
    // precede the body: for the 8 bytes of "VERSION\r" it is 32, and 52 + 32 gives the datagram's
    // 84.
    b[54] = char((24 + body.size()) >> 8);
    b[55] = char((24 + body.size()) & 0xFF);
    b.replace(68, 8, QByteArray("VelmarT", 8));
    b.replace(76, body.size(), body);
    return b;
}

QString hostName()
{
    // Cut to 31 characters because the result is compared with the device name the services
    // report, which would not match a longer host name in full.
    return QHostInfo::localHostName().left(31);
}

} // namespace

// One server process serves the whole run, while each test gets its own library runtime from
// init(). Tests through the library call startConmon() and wrap each request in answer(), which
// pumps until the callback reports; raw tests open their own RawSocket and compare reply bytes.
// Since the server outlives a test, connections are closed or ended with a last request rather
// than left for the next test.
class TestDanteServices : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void connectRegisterSubscribe();
    void controlAnswers_data();
    void controlAnswers();
    void malformedRequests_data();
    void malformedRequests();
    void burstOfRequestsAllAnswered();
    void configurationService();
    void nonLoopbackSenderDropped();
    void relayToDevice();

private:
    void startConmon();
    aud_error_t answer(const std::function<aud_error_t()> &send);

    StandIn standIn;
    dcl_t *dcl = nullptr;
    conmon_client_t *client = nullptr;
    Context context;
};

void TestDanteServices::initTestCase()
{
    QVERIFY(standIn.start(qEnvironmentVariable("TESTNET_HOST_IF", "lo")));
}

void TestDanteServices::cleanupTestCase()
{
    standIn.stop();
}

void TestDanteServices::init()
{
    // Drops results and messages recorded by the previous test, which would otherwise satisfy a
    // wait in this one at once.
    context = Context();
    QCOMPARE(dcl_new(&dcl), aud_error_t(AUD_SUCCESS));
}

void TestDanteServices::cleanup()
{
    // The client was created on dcl, so it goes first. It is null in tests that never call
    // startConmon(), and is reset below so that the next cleanup doesn't delete it twice.
    if (client) {
        conmon_client_disconnect(client);
        conmon_client_delete(client);
    }
    client = nullptr;
    dcl_delete(dcl);
    dcl = nullptr;
}

// Turns an asynchronous request into a blocking one. The call passed in must hand onResponse to
// the library, since the wait ends only when a result lands in context.done.
aud_error_t TestDanteServices::answer(const std::function<aud_error_t()> &send)
{
    // Cleared before sending, so that an earlier request's result can't be taken for this one's.
    context.done.clear();
    const aud_error_t sent = send();
    // A request refused on the spot gets no callback, so waiting for one would only run into the
    // timeout.
    if (sent != AUD_SUCCESS)
        return sent;
    if (!pumpUntil(dcl, [&] { return !context.done.empty(); }))
        return AUD_ERR_TIMEDOUT;
    return context.done.front();
}

void TestDanteServices::startConmon()
{
    conmon_client_config_t *config = conmon_client_config_new("Tavro-CP CONMON");
    conmon_client_config_enable_metering(config, AUD_TRUE);
    conmon_client_config_set_ignore_channel_errors(config, 1);
    // The port is the one the server printed at start, so the client reaches this instance and not
    // a service on a standard port.
    aud_socket_address_init(&config->server_address, htonl(INADDR_LOOPBACK), standIn.conmonPort);
    QCOMPARE(conmon_client_new(dcl, config, &client), aud_error_t(AUD_SUCCESS));
    aud_free(config);
    // Has to precede the connect, whose own response is already recorded through this context.
    conmon_client_set_context(client, &context);
    QCOMPARE(answer([&] { return conmon_client_connect(client, onResponse, nullptr); }),
             aud_error_t(AUD_SUCCESS));
    QVERIFY(conmon_client_is_local_ready(client));
}

void TestDanteServices::connectRegisterSubscribe()
{
    startConmon();
    QCOMPARE(QString(conmon_client_get_own_device_name(client)), hostName());
    const conmon_server_version_t *version = conmon_client_get_server_version(client);
    QVERIFY(version);
    QCOMPARE(QString("%1.%2.%3").arg(version->major).arg(version->minor).arg(version->build),
             QString("4.0.3"));
    QVERIFY(conmon_client_get_source(client));

    // Each channel type is registered on its own and answered before the next is sent, because
    // answer() follows one request at a time.
    for (conmon_channel_type_t type : {CONMON_CHANNEL_TYPE_STATUS, CONMON_CHANNEL_TYPE_BROADCAST,
                                       CONMON_CHANNEL_TYPE_METERING}) {
        QCOMPARE(answer([&] {
                     return conmon_client_register_monitoring_messages(
                         client, onResponse, nullptr, type, CONMON_CHANNEL_DIRECTION_RX, onMessage);
                 }),
                 aud_error_t(AUD_SUCCESS));
    }
    QCOMPARE(answer([&] {
                 return conmon_client_subscribe_global(client, onResponse, nullptr,
                                                       CONMON_CHANNEL_TYPE_STATUS);
             }),
             aud_error_t(AUD_SUCCESS));
    // A device nobody announces: subscribed, but without a source.
    QCOMPARE(answer([&] {
                 return conmon_client_subscribe(client, onResponse, nullptr,
                                                CONMON_CHANNEL_TYPE_METERING, "Nobody");
             }),
             aud_error_t(AUD_SUCCESS));
    // Looks up "nobody" although "Nobody" was subscribed: the lookup must ignore case, while the
    // entry keeps the spelling used when subscribing.
    const conmon_device_status_t *entry =
        conmon_client_find_subscription(client, CONMON_CHANNEL_TYPE_METERING, "nobody");
    QVERIFY(entry);
    QCOMPARE(QString(entry->device_name), QString("Nobody"));
    QVERIFY(!(entry->flags & CONMON_STATUS_FLAG_SOURCE));
    QCOMPARE(answer([&] {
                 return conmon_client_unsubscribe(client, onResponse, nullptr,
                                                  CONMON_CHANNEL_TYPE_METERING, "Nobody");
             }),
             aud_error_t(AUD_SUCCESS));
    QVERIFY(!conmon_client_find_subscription(client, CONMON_CHANNEL_TYPE_METERING, "Nobody"));

    // Disconnected and connected again: a fresh connection is served.
    conmon_client_disconnect(client);
    // Uses the same client object again, without a new configuration, so the server has to accept
    // a second connect after the disconnect.
    QCOMPARE(answer([&] { return conmon_client_connect(client, onResponse, nullptr); }),
             aud_error_t(AUD_SUCCESS));
}

void TestDanteServices::controlAnswers_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("danteVendor");
    QTest::addColumn<int>("result");
    QTest::newRow("unknown device") << "Nobody" << false << int(AUD_ERR_NOTFOUND);
    // The upper-case name must still be recognised as this host: a case-sensitive match would give
    // AUD_ERR_NOTFOUND, as for the unknown device.
    QTest::newRow("this host by name") << hostName().toUpper() << false << int(AUD_ERR_NOTSUPPORTED);
    // QString() is null, not merely empty; controlAnswers() tests isNull() and then passes a null
    // device name to the library.
    QTest::newRow("this host, no name") << QString() << false << int(AUD_ERR_NOTSUPPORTED);
    // The device is as unknown as in the first row, yet the result is AUD_ERR_NOTSUPPORTED: the
    // vendor decides before the device is looked up.
    QTest::newRow("library vendor body") << "Nobody" << true << int(AUD_ERR_NOTSUPPORTED);
}

void TestDanteServices::controlAnswers()
{
    QFETCH(QString, device);
    QFETCH(bool, danteVendor);
    QFETCH(int, result);
    startConmon();
    conmon_message_body_t query;
    conmon_body_init_request(&query, CONMON_DANTE_OPCODE_PRODUCT_INFO_QUERY, 1);
    // Kept in a variable because the lambda below hands the library a pointer into it.
    const QByteArray name = device.toLatin1();
    // Both sides are compared as int, since the data table stores the result codes in an int
    // column.
    QCOMPARE(int(answer([&] {
                 return danteVendor
                            ? conmon_client_send_control_message(
                                client, onResponse, nullptr, name.constData(), 0xFFFF,
                                &CONMON_VENDOR_ID_DANTE, query.data, conmon_body_request_size(),
                                nullptr)
                            : conmon_client_send_control_message(
                                client, onResponse, nullptr,
                                device.isNull() ? nullptr : name.constData(), 0xFFFF, &velmar,
                                "VERSION\r", 8, nullptr);
             })),
             result);
}

// Each row holds a datagram, whether to connect first, and the expected low 12 bits of the reply's
// status. In this table 4 goes with wrong sizes, 7 with bad field contents and 9 with requests the
// server doesn't offer.
void TestDanteServices::malformedRequests_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("connectFirst");
    QTest::addColumn<int>("status"); // -1: no answer

    const QByteArray keepalive = request(0x1503, 10, 0x0000);
    // One byte short of the 10-byte head, so there is no complete head to answer.
    QTest::newRow("shorter than a head") << QByteArray(9, '\0') << false << -1;
    QTest::newRow("version 0x2000") << request(0x2000, 10, 0x0000) << false << 3;
    QTest::newRow("length field too long") << withLength(keepalive, 12) << false << 4;
    // A status other than 0 marks the datagram as a response. Answering it could set two peers
    // replying to each other without end.
    QTest::newRow("a response, not a request") << request(0x1503, 10, 0x0000, 1) << false << -1;
    QTest::newRow("before connecting") << keepalive << false << 11;
    QTest::newRow("connected keepalive") << keepalive << true << 1;

    QByteArray unterminated = request(0x1503, 44, 0x0100);
    // Fills bytes 10 to 43, the whole rest of the datagram, so that no zero ends the name.
    unterminated.replace(10, 34, QByteArray(34, 'x'));
    QTest::newRow("connect, name without end") << unterminated << false << 7;
    QByteArray shortConnect = request(0x1503, 20, 0x0100);
    shortConnect.replace(10, 4, "raw\0", 4);
    QTest::newRow("connect 0x1503 shorter than 44") << shortConnect << false << 4;

    QByteArray reg = request(0x1503, 16, 0x0300);
    // Cut to 14 bytes with the length field set to 14 as well, so that the two agree and only the
    // size is wrong for this version. It has to come before reg is changed for the next row.
    QTest::newRow("register, 14 bytes at 0x1503") << withLength(reg.left(14), 14) << true << 4;
    putLe16(reg, 10, 9);
    QTest::newRow("register channel type 9") << reg << true << 7;
    QByteArray regIndex = request(0x1503, 16, 0x0300);
    putLe16(regIndex, 12, 2);
    QTest::newRow("register this/other word 2") << regIndex << true << 7;

    // 14 bytes of head and fields before the name plus 26 more make 40; the channel type is at 10
    // and the name at 14, so only the type is wrong here.
    QByteArray sub = request(0x1503, 26 + 14, 0x0310);
    putLe16(sub, 10, 0);
    sub.replace(14, 4, "dev\0", 4);
    QTest::newRow("subscribe channel type 0") << sub << true << 7;
    QByteArray subName = request(0x1503, 60, 0x0310);
    putLe16(subName, 10, 2);
    // The name covers bytes 14 to 53, and bytes 54 to 59 remain zero. Status 7 is still expected,
    // so a zero that far along doesn't count as the name's end.
    subName.replace(14, 40, QByteArray(40, 'n'));
    QTest::newRow("subscribe, name without end") << subName << true << 7;

    QTest::newRow("control, 30 bytes") << request(0x1503, 30, 0x0400) << true << 4;
    QByteArray channelForm = request(0x1503, 36, 0x0400);
    putLe16(channelForm, 10, 2);
    QTest::newRow("control of the channel form") << channelForm << true << 9;
    QByteArray longer = controlRequest("Nobody", "VERSION\r");
    // Raises the inner length from 32 to 36 while the datagram stays at 84 bytes. The message
    // would then end at 52 + 36 = 88, four bytes past what was sent.
    longer[55] = char(longer[55] + 4);
    QTest::newRow("control, message longer than sent") << longer << true << 7;
    // 1449 is the smallest size over the limit; the inner length, 24 + 1449 = 1473, is correct, so
    // only the limit can reject it.
    QTest::newRow("control, body above 1448 bytes")
        << controlRequest("Nobody", QByteArray(1449, 'x')) << true << 7;
    // The same request as in the row with the longer message, but undamaged: it gets as far as the
    // device lookup, which shows that the damage alone caused the 7.
    QTest::newRow("control to an unknown device") << controlRequest("Nobody", "VERSION\r") << true
                                                  << 13;
    QTest::newRow("unknown opcode") << request(0x1503, 10, 0x0777) << true << 9;
}

void TestDanteServices::malformedRequests()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, connectFirst);
    QFETCH(int, status);
    // A new socket for each row means a new port, so neither a connection nor a late reply carries
    // over from the row before.
    RawSocket raw;
    QVERIFY(raw.bound);
    if (connectFirst) {
        raw.send(connectRequest(), standIn.conmonPort);
        const QByteArray connected = raw.receive();
        QVERIFY(connected.size() >= 324);
        QCOMPARE(le16(connected, 8), quint16(1));
    }
    raw.send(datagram, standIn.conmonPort);
    if (status < 0) {
        // Nothing comes back; the keepalive that follows is answered, not the dropped datagram.
        raw.send(request(0x1503, 10, 0x0000), standIn.conmonPort);
        const QByteArray next = raw.receive();
        QCOMPARE(next.size(), 10);
        // 11 is the answer to a keepalive without a connection. This holds because both rows with
        // status -1 leave connectFirst false; a connected socket would get 1 here.
        QCOMPARE(le16(next, 8), quint16(11));
        return;
    }
    const QByteArray reply = raw.receive();
    QVERIFY(reply.size() >= 10);
    // Checks that the reply is self-consistent and belongs to this request: its length field
    // equals its real size, and id and opcode come back unchanged.
    QCOMPARE(le16(reply, 2), quint16(reply.size()));
    QCOMPARE(le16(reply, 4), quint16(0x1234));
    QCOMPARE(le16(reply, 6), le16(datagram, 6));
    // Compares the low 12 bits only; the top four bits of the status word are left out of the
    // check.
    QCOMPARE(int(le16(reply, 8) & 0x0FFF), status);
    raw.send(request(0x1503, 10, 0x0101), standIn.conmonPort);
}

// A program discovering many devices asks of each at once: every request of such a burst is
// answered, none lost before the server reads it.
void TestDanteServices::burstOfRequestsAllAnswered()
{
    QFile limit("/proc/sys/net/core/rmem_max");
    // An unreadable file gives 0, which leads to the skip below rather than to a failure.
    const int rmemMax = limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed().toInt() : 0;
    if (rmemMax < (2 << 20))
        QSKIP(qPrintable(QString("the system caps a socket's receive buffer at %1 bytes "
                                 "(net.core.rmem_max); a burst this size needs 2 MiB")
                             .arg(rmemMax)));
    RawSocket raw;
    QVERIFY(raw.bound);
    const int big = 4 << 20;
    // Answers pile up here while the loop is still sending, so this side needs a large buffer too,
    // or losses of its own would look like the server's. The system caps the 4 MiB at rmem_max
    // without an error.
    setsockopt(raw.fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    raw.send(connectRequest(), standIn.conmonPort);
    QCOMPARE(le16(raw.receive(), 8), quint16(1));
    constexpr int n = 1500;
    QByteArray ask = controlRequest("Nobody", "VERSION\r");
    for (int i = 0; i < n; ++i) {
        // Gives each request its own id, 1 to 1500, by which the answers are matched up.
        putLe16(ask, 4, quint16(i + 1));
        raw.send(ask, standIn.conmonPort);
    }
    QSet<quint16> answered;
    // Ends when every id has been answered, or when nothing arrives within receive()'s default 2
    // seconds. Ids are kept in a set, so a repeated answer can't stand in for a lost one.
    for (QByteArray reply = raw.receive(); !reply.isEmpty(); reply = raw.receive()) {
        if (le16(reply, 6) == 0x0400 && (le16(reply, 8) & 0x0FFF) == 13)
            answered.insert(le16(reply, 4));
        if (answered.size() == n)
            break;
    }
    QCOMPARE(answered.size(), n);
    raw.send(request(0x1503, 10, 0x0101), standIn.conmonPort);
}

void TestDanteServices::configurationService()
{
    cmm_client_t *cmm = cmm_client_new(dcl);
    QVERIFY(cmm);
    // Set before the client is initialised and registered, so that registration goes to the port
    // the server printed.
    QCOMPARE(cmm_client_set_port(cmm, standIn.configPort), aud_error_t(AUD_SUCCESS));
    QCOMPARE(cmm_client_init(cmm, "VelmarCmm"), aud_error_t(AUD_SUCCESS));
    cmm_client_set_event_callback(cmm, onCmmEvent);
    QCOMPARE(cmm_client_register(cmm), aud_error_t(AUD_SUCCESS));
    // Being connected is not enough: options and state arrive separately, and the code below uses
    // both pointers.
    QVERIFY(pumpUntil(dcl, [&] {
        return cmm_client_get_connection_state(cmm) == CMM_CONNECTION_CONNECTED
               && cmm_client_get_options(cmm) && cmm_client_get_state(cmm);
    }));

    // The options are this machine's interfaces, named as Qt names them.
    const cmm_interface_list_t *options = cmm_client_get_options(cmm);
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    // The list holds at most CMM_MAX_OPTIONS entries, so on a machine with more interfaces than
    // that the count stops there.
    QCOMPARE(int(cmm_interfaces_get_count(options)), qMin(all.size(), CMM_MAX_OPTIONS));
    const QString wanted = qEnvironmentVariable("TESTNET_HOST_IF", "lo");
    const QNetworkInterface iface = QNetworkInterface::interfaceFromName(wanted);
    // Interface names are looked up as UTF-16. The string stays alive to the end of the test
    // because its c_str() is used again after the configuration change.
    const std::u16string wide = iface.humanReadableName().toStdU16String();
    const cmm_interface_t *entry = cmm_interfaces_find_by_name(options, wide.c_str());
    QVERIFY(entry);
    // Formats the six raw bytes the way Qt writes an address, so bytes 0A 1B become "0A:1B"; upper
    // case on both sides rules out a difference in case.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(cmm_interface_get_mac_address(entry)), 6)
                 .toHex(':')
                 .toUpper(),
             iface.hardwareAddress().toLatin1().toUpper());

    const cmm_system_state_t *state = cmm_client_get_state(cmm);
    QCOMPARE(state->status, uint16_t(CMM_SYSTEM_STATUS_READY));
    QCOMPARE(QString(state->device_name), hostName());
    bool listed = false;
    // The name passed to cmm_client_init() must show up among the processes the server reports,
    // which shows that the registration reached it.
    for (uint16_t i = 0; i < cmm_state_get_num_processes(state); ++i)
        listed = listed || QString(cmm_state_get_process(state, i)->name) == "VelmarCmm";
    QVERIFY(listed);

    // SET CONFIG: answered Changing with the pending interface, then Ready with it in use.
    cmm_interface_list_t *buffer = cmm_client_get_config_buffer(cmm);
    // The buffer is obtained from the client, so it is emptied before use; entries left in it
    // would break the count of 1 expected below.
    cmm_config_clear(buffer);
    QCOMPARE(cmm_config_add_interface(buffer, options, cmm_interface_get_mac_address(entry)),
             aud_error_t(AUD_SUCCESS));
    cmm_system_config_t config = {CMM_SET_CONFIG_INTERFACES, buffer, 0};
    QCOMPARE(cmm_client_set_system_config(cmm, &config), aud_error_t(AUD_SUCCESS));
    // Waits for the request itself to be answered. The change has two steps, and the pending list
    // must be seen here, before the next wait watches it go away.
    QVERIFY(pumpUntil(dcl, [&] { return !cmm_client_request_pending(cmm); }));
    const cmm_interface_list_t *pending = cmm_state_get_pending_config(cmm_client_get_state(cmm));
    QVERIFY(pending);
    QCOMPARE(cmm_interfaces_get_count(pending), uint16_t(1));
    QVERIFY(pumpUntil(dcl, [&] { return !cmm_state_get_pending_config(cmm_client_get_state(cmm)); }));
    // Fetched again after pumping, because the pointer taken earlier describes the state before
    // the change.
    state = cmm_client_get_state(cmm);
    QCOMPARE(state->status, uint16_t(CMM_SYSTEM_STATUS_READY));
    QCOMPARE(cmm_interfaces_get_count(cmm_state_get_current_config(state)), uint16_t(1));
    QVERIFY(cmm_interfaces_find_by_name(cmm_state_get_current_config(state), wide.c_str()));

    // Undoes the set-up in reverse, and must be done before cleanup() deletes the dcl this client
    // was created on.
    cmm_client_unregister(cmm);
    cmm_client_close(cmm);
    cmm_client_delete(cmm);
}

void TestDanteServices::nonLoopbackSenderDropped()
{
    const QByteArray address = qgetenv("TESTNET_HOST_ADDR");
    if (address.isEmpty())
        QSKIP("needs the private test network");
    const QByteArray keepalive = request(0x1503, 10, 0x0000);
    // The same request from 127.0.0.1 is answered ("Invalid State": not connected) ...
    RawSocket local;
    // The control case: without an answer here, silence towards the other socket would prove
    // nothing.
    local.send(keepalive, standIn.conmonPort);
    QCOMPARE(local.receive().size(), 10);
    // ... and from this host's network address it is dropped, by both services.
    RawSocket stranger(address.constData());
    QVERIFY(stranger.bound);
    stranger.send(connectRequest(), standIn.conmonPort);
    stranger.send(keepalive, standIn.conmonPort);
    // A 20-byte request for the configuration service; its length stands in bytes 2 and 3, high
    // byte first, unlike in the conmon head.
    QByteArray dgcp2(20, '\0');
    dgcp2[0] = 0x10;
    dgcp2[1] = 0x01;
    dgcp2[3] = 20;
    stranger.send(dgcp2, standIn.configPort);
    // All three datagrams left from this one socket, so a single wait of a second catches a reply
    // to any of them.
    QCOMPARE(stranger.receive(1000), QByteArray());
}

void TestDanteServices::relayToDevice()
{
    if (qEnvironmentVariableIsEmpty("TESTNET_HOST_ADDR"))
        QSKIP("needs the private test network");
    startConmon();
    // Registered before the first command, because the device's reply comes as a status message
    // through onMessage, separate from the response to the send request.
    QCOMPARE(answer([&] {
                 return conmon_client_register_monitoring_messages(
                     client, onResponse, nullptr, CONMON_CHANNEL_TYPE_STATUS,
                     CONMON_CHANNEL_DIRECTION_RX, onMessage);
             }),
             aud_error_t(AUD_SUCCESS));
    // The device is known once its conmon advert has been seen, and answers once its command
    // port is open (the simulator opens it after announcing): the command is sent again until
    // the reply is there, as a plug-in does.
    QDeadlineTimer deadline(20000);
    while (context.messages.empty() && !deadline.hasExpired()) {
        const aud_error_t sent = answer([&] {
            return conmon_client_send_control_message(client, onResponse, nullptr, "Marvo-1",
                                                      0xFFFF, &velmar, "VERSION\r", 8, nullptr);
        });
        // Not found is accepted, as the device may not have been announced yet; any other error
        // ends the test at once instead of after 20 seconds.
        QVERIFY(sent == AUD_SUCCESS || sent == AUD_ERR_NOTFOUND);
        // Gives the reply half a second before the command is repeated. The result is ignored
        // because the loop condition checks the messages itself.
        pumpUntil(dcl, [&] { return !context.messages.empty(); }, 500);
    }
    QVERIFY(!context.messages.empty());
    // Repeated commands can bring several replies; only the first is examined.
    const Received &reply = context.messages.front();
    QCOMPARE(reply.type, int(CONMON_CHANNEL_TYPE_STATUS));
    QCOMPARE(reply.sender, QString("Marvo-1"));
    QCOMPARE(reply.vendor, QByteArray("VelmarT", 8));
    QCOMPARE(reply.body, QByteArray("ACK VERSION=2.13 build5\r"));

    // A subscription now carries the device's source and address.
    QCOMPARE(answer([&] {
                 return conmon_client_subscribe(client, onResponse, nullptr,
                                                CONMON_CHANNEL_TYPE_METERING, "Marvo-1");
             }),
             aud_error_t(AUD_SUCCESS));
    // The counterpart of the "Nobody" subscription in connectRegisterSubscribe(), whose entry has
    // no source flag.
    const conmon_device_status_t *entry =
        conmon_client_find_subscription(client, CONMON_CHANNEL_TYPE_METERING, "Marvo-1");
    QVERIFY(entry);
    QVERIFY(entry->flags & CONMON_STATUS_FLAG_ADDRESSES);
    QCOMPARE(entry->addresses.count, uint16_t(1));
}

// Needs only a core application, so it runs without a display. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestDanteServices)
#include "tst_dante_services.moc"
