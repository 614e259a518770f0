// The conmon client against a local server played by the test: the exact datagrams it sends,
// what it accepts back, and its fault paths.
#include <QtTest>

#include <vector>

#include <unistd.h>

#include "conmon_test_support.h"

extern "C" {
#include <dante/aud_time.h>
#include <dante/conmon_client.h>
}

using namespace conmontest;

namespace {

// One call of onResponse, kept so that a test can check it after pumping.
struct Completion {
    conmon_client_request_id_t id;
    aud_error_t result;
};

// One monitoring message, copied out of the callback's arguments. Type and direction are plain
// ints so that they compare directly with the numbers written into the datagram.
struct Seen {
    int type;
    int direction;
    QByteArray body;
    QString sender;
};

// What the callbacks have recorded. Tests wait on these fields with pumpUntil and clear done
// between steps, so that the next wait is about the next request.
struct Context {
    std::vector<Completion> done;
    std::vector<Seen> seen;
    int nameChanged = 0;
    int networksChanged = 0;
};

// The cast holds because newClient sets a Context as the context of the clients it makes.
Context *ctx(conmon_client_t *client)
{
    return static_cast<Context *>(conmon_client_get_context(client));
}

// Completions are appended in the order they arrive, which badDatagrams relies on when it looks at
// the first and the second.
void onResponse(conmon_client_t *client, conmon_client_request_id_t id, aud_error_t result)
{
    ctx(client)->done.push_back({id, result});
}

// The body size is taken from the message head, and the sender's name is looked up through the
// message's source. A source without a name is stored as an empty string.
void onMonitoring(conmon_client_t *client, conmon_channel_type_t type,
                  conmon_channel_direction_t direction, const conmon_message_t *message,
                  const conmon_message_body_t *body)
{
    conmon_source_t source;
    conmon_message_get_source(message, &source);
    const char *name = conmon_client_get_device_name(client, &source);
    ctx(client)->seen.push_back({int(type), int(direction),
                                 QByteArray(reinterpret_cast<const char *>(body->data),
                                            conmon_message_get_body_size(message)),
                                 QString::fromLatin1(name ? name : "")});
}

void onNameChanged(conmon_client_t *client)
{
    ctx(client)->nameChanged++;
}

void onNetworksChanged(conmon_client_t *client)
{
    ctx(client)->networksChanged++;
}

// Time as the library sees it while fakeClock is installed. It stands still until a test moves it,
// so a timeout can be reached without waiting.
aud_time_t fakeNow = {1000, 0};

void fakeClock(aud_time_t *now, void *)
{
    *now = fakeNow;
}

} // namespace

// Qt Test calls init and cleanup around each test function and each data row, so each one has its
// own library instance, server socket and empty Context.
class TestConmonClient : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void connectRegisterSubscribeControl();
    void oldServer();
    void serverAbsent();
    void badDatagrams_data();
    void badDatagrams();
    void unknownSender();
    void unansweredRequestsExpire();
    void requestErrors();
    void events();
    void burstWhileBusy();

private:
    // Returns null if the client cannot be created. The caller owns the client.
    conmon_client_t *newClient(uint16_t port, bool metering = true);
    // Connects to the fake server and answers with a normal response.
    void connectClient();
    Completion lastDone();

    dcl_t *dcl = nullptr;
    // Null while there is no client, which cleanup checks because a test can fail before it
    // creates one.
    conmon_client_t *client = nullptr;
    // The client holds a pointer to this, so it has to live as long as the client does.
    Context context;
    FakeServer *server = nullptr;
};

void TestConmonClient::init()
{
    context = Context();
    QCOMPARE(dcl_new(&dcl), aud_error_t(AUD_SUCCESS));
    // The constructor already binds the socket, so the port is known before a client is configured
    // with it.
    server = new FakeServer;
}

// Also runs when a check has failed halfway, so whatever a test must undo belongs here. The client
// goes before the dcl it was created from.
void TestConmonClient::cleanup()
{
    if (client)
        conmon_client_delete(client);
    // Reset because the same object serves the next test, whose cleanup would otherwise delete the
    // old client again.
    client = nullptr;
    dcl_delete(dcl);
    dcl = nullptr;
    delete server;
    server = nullptr;
    // Takes fakeClock out again after unansweredRequestsExpire, so later tests do not run on a
    // clock that stands still.
    aud_time_set_source(nullptr, nullptr);
}

conmon_client_t *TestConmonClient::newClient(uint16_t port, bool metering)
{
    conmon_client_config_t *config = conmon_client_config_new("Tavro-CP CONMON");
    conmon_client_config_enable_metering(config, metering);
    // The address is passed in network byte order, the port as the plain number that FakeServer
    // stores.
    aud_socket_address_init(&config->server_address, htonl(INADDR_LOOPBACK), port);
    conmon_client_t *c = nullptr;
    const aud_error_t result = conmon_client_new(dcl, config, &c);
    // The config is still ours after conmon_client_new and is freed whether or not that succeeded.
    aud_free(config);
    if (result != AUD_SUCCESS)
        return nullptr;
    // Set before the client connects, since the callbacks go through ctx().
    conmon_client_set_context(c, &context);
    return c;
}

// Brings a test to the connected state with an empty list of completions. This uses up sequence
// number 1, so the next request carries 2.
void TestConmonClient::connectClient()
{
    client = newClient(server->port);
    QVERIFY(client);
    QCOMPARE(conmon_client_connect(client, onResponse, nullptr), aud_error_t(AUD_SUCCESS));
    const QByteArray request = server->receive();
    QCOMPARE(request.size(), 44);
    // The answer has to repeat the request's sequence number, found at offset 4, for the client to
    // match the two. Receiving first also gives the server the client's address, which send uses.
    server->send(connectResponse(0x1503, le16(request, 4)));
    QVERIFY(pumpUntil(dcl, [&] { return !context.done.empty(); }));
    QCOMPARE(context.done.back().result, aud_error_t(AUD_SUCCESS));
    context.done.clear();
}

// With nothing completed it gives id 0 and AUD_ERR_NOTFOUND. One case below expects that same
// error, so it waits for a completion before asking.
Completion TestConmonClient::lastDone()
{
    return context.done.empty() ? Completion{0, AUD_ERR_NOTFOUND} : context.done.back();
}

// A whole session in order: connect, five requests with their answers, a relayed message,
// disconnect. Later steps use what earlier ones set up, such as the metering port and the
// registered callback.
void TestConmonClient::connectRegisterSubscribeControl()
{
    client = newClient(server->port);
    QVERIFY(client);
    conmon_client_request_id_t connectId = 0;
    QCOMPARE(conmon_client_connect(client, onResponse, &connectId), aud_error_t(AUD_SUCCESS));
    QCOMPARE(conmon_client_state(client), CONMON_CLIENT_CONNECTING);
    // A second connect is refused while the first is still waiting for its answer.
    QCOMPARE(conmon_client_connect(client, onResponse, nullptr), aud_error_t(AUD_ERR_INVALIDSTATE));

    // The head in little-endian: version 0x1503, length 0x2c or 44, sequence number 1, opcode
    // 0x0100 and status 0. The name follows at offset 10. The size is given because the text
    // contains zero bytes; 10 and 15 characters make 25, and the rest up to 44 is zero.
    QByteArray expected("\x03\x15\x2c\x00\x01\x00\x00\x01\x00\x00Tavro-CP CONMON", 25);
    expected.append(QByteArray(44 - expected.size(), '\0'));
    QCOMPARE(server->receive().toHex(), expected.toHex());

    server->send(connectResponse(0x1503, 1));
    QVERIFY(pumpUntil(dcl, [&] { return !context.done.empty(); }));
    QCOMPARE(lastDone().id, connectId);
    QCOMPARE(lastDone().result, aud_error_t(AUD_SUCCESS));
    QVERIFY(conmon_client_is_local_ready(client));
    const conmon_server_version_t *version = conmon_client_get_server_version(client);
    QVERIFY(version);
    // connectResponse writes 4, 0 and 3, which gives 4 * 10000 + 0 * 100 + 3.
    QCOMPARE(int(version->major) * 10000 + version->minor * 100 + version->build, 40003);
    // The process number is the one the server assigned in its response at offset 308.
    QCOMPARE(conmon_client_get_source(client)->process, uint16_t(0x0101));
    QCOMPARE(conmon_client_get_own_device_name(client), "tavro-host");
    // The system chooses this port, so the expected bodies below have to be built from it at run
    // time.
    const uint16_t meterPort = conmon_client_get_metering_port(client);
    QVERIFY(meterPort != 0);
    context.done.clear();

    struct Case {
        const char *what;
        std::function<aud_error_t(conmon_client_request_id_t *)> send;
        QByteArray body; // the bytes after the 10-byte head
    };
    QByteArray meteringPort(2, '\0');
    putLe16(meteringPort, 0, meterPort);
    // The bodies start with the channel type, 2 for status and 1 for metering. Metering requests
    // carry the client's metering port where status requests carry 0.
    const Case cases[] = {
        {"register status of other devices",
         [&](conmon_client_request_id_t *id) {
             return conmon_client_register_monitoring_messages(client, onResponse, id,
                                                                CONMON_CHANNEL_TYPE_STATUS,
                                                                CONMON_CHANNEL_DIRECTION_RX,
                                                                onMonitoring);
         },
         QByteArray("\x02\x00\x01\x00\x00\x00", 6)},
        {"register metering with the channel's port",
         [&](conmon_client_request_id_t *id) {
             return conmon_client_register_monitoring_messages(client, onResponse, id,
                                                                CONMON_CHANNEL_TYPE_METERING,
                                                                CONMON_CHANNEL_DIRECTION_RX,
                                                                onMonitoring);
         },
         QByteArray("\x01\x00\x01\x00", 4) + meteringPort},
        {"subscribe metering of one device",
         [&](conmon_client_request_id_t *id) {
             // After the type and the port come the name with its terminator, 5 bytes for "Dev1",
             // and ten zero bytes.
             return conmon_client_subscribe(client, onResponse, id, CONMON_CHANNEL_TYPE_METERING,
                                            "Dev1");
         },
         QByteArray("\x01\x00", 2) + meteringPort + QByteArray("Dev1", 5) + QByteArray(10, '\0')},
        {"global status subscription",
         [&](conmon_client_request_id_t *id) {
             // The same layout with an empty name: the terminator and ten zero bytes make the 11.
             return conmon_client_subscribe_global(client, onResponse, id, CONMON_CHANNEL_TYPE_STATUS);
         },
         QByteArray("\x02\x00\x00\x00", 4) + QByteArray(11, '\0')},
        {"control message to a named device",
         [&](conmon_client_request_id_t *id) {
             // After ten zero bytes and the name in 32 comes the conmon message with a big-endian
             // head. Its length 0x0020 is 24 bytes of head and 8 of "VERSION\r". The 12 zero bytes
             // are sequence number, process and device id, which the client leaves empty.
             const conmon_vendor_id_t velmar = {{'V', 'e', 'l', 'm', 'a', 'r', 'T', 0}};
             return conmon_client_send_control_message(client, onResponse, id, "Marvo-1", 0xFFFF,
                                                       &velmar, "VERSION\r", 8, nullptr);
         },
         QByteArray(10, '\0') + QByteArray("Marvo-1").leftJustified(32, '\0') +
             QByteArray("\xff\xff\x00\x20", 4) + QByteArray(12, '\0') + QByteArray("VelmarT\0", 8) +
             QByteArray("VERSION\r")},
    };
    // Runs in step with cases. A new case needs an entry here, and the checks for index 4 below
    // mean the last one.
    const uint16_t opcodes[] = {0x0300, 0x0300, 0x0310, 0x0310, 0x0400};
    int i = 0;
    for (const Case &c : cases) {
        conmon_client_request_id_t id = 0;
        QCOMPARE(c.send(&id), aud_error_t(AUD_SUCCESS));
        // The id started as 0, so this shows that the client filled it in.
        QVERIFY2(id != 0, c.what);
        const QByteArray got = server->receive();
        QCOMPARE(le16(got, 0), uint16_t(0x1503));
        // The length field counts the whole datagram, head included.
        QCOMPARE(int(le16(got, 2)), got.size());
        QCOMPARE(le16(got, 6), opcodes[i]);
        QCOMPARE(le16(got, 8), uint16_t(0));
        QCOMPARE(got.mid(10).toHex(), c.body.toHex());
        // Answered in turn: the last one with an error status.
        const uint16_t status = i == 4 ? 13 : 1;
        // Status 1 completes the request as a success, while 13 reaches the caller as
        // AUD_ERR_NOTFOUND.
        server->send(localHead(0x1503, 10, le16(got, 4), opcodes[i], status));
        QVERIFY(pumpUntil(dcl, [&] { return !context.done.empty(); }));
        QCOMPARE(lastDone().id, id);
        QCOMPARE(lastDone().result, aud_error_t(i == 4 ? AUD_ERR_NOTFOUND : AUD_SUCCESS));
        context.done.clear();
        ++i;
    }

    // A reply relayed back as a named monitoring message.
    QByteArray event = localHead(0x1503, 48, 7, 0x0511, 2);
    // Type 2 and direction 1 are what the first case registered onMonitoring for, which is why the
    // event is delivered to it.
    putLe16(event, 10, 2);
    putLe16(event, 12, 1);
    putText(event, 16, "Marvo-1");
    event += conmonMessage(0xFFFF, 9, QByteArray("\x00\x1d\xc1\x01\x02\x03\x00\x00", 8), 1,
                           QByteArray("VelmarT\0", 8), "ACK VERSION=2.13\r");
    // The head was written for 48 bytes, before the message was appended. The length is now 48 +
    // 24 + 17 = 89, and the client drops datagrams that announce more than they hold.
    putLe16(event, 2, uint16_t(event.size()));
    server->send(event);
    QVERIFY(pumpUntil(dcl, [&] { return !context.seen.empty(); }));
    QCOMPARE(context.seen[0].type, 2);
    QCOMPARE(context.seen[0].direction, 1);
    QCOMPARE(context.seen[0].body, QByteArray("ACK VERSION=2.13\r"));
    QCOMPARE(context.seen[0].sender, QString("Marvo-1"));

    // The client tells the server and gives up the connection at once: no answer is sent here, yet
    // the version is already gone.
    conmon_client_disconnect(client);
    QCOMPARE(le16(server->receive(), 6), uint16_t(0x0101));
    QVERIFY(!conmon_client_is_local_ready(client));
    QVERIFY(!conmon_client_get_server_version(client));
}

// A server with an older protocol refuses the first request and names its own version. The client
// then repeats the request in that version, without another call from the application.
void TestConmonClient::oldServer()
{
    client = newClient(server->port);
    QVERIFY(client);
    QCOMPARE(conmon_client_connect(client, onResponse, nullptr), aud_error_t(AUD_SUCCESS));
    QByteArray first = server->receive();
    QCOMPARE(first.size(), 44);
    server->send(localHead(0x1300, 10, le16(first, 4), 0x0100, 4));
    // The second request is sent while the client handles the refusal, so it has to be pumped
    // until the server has something to read.
    QVERIFY(pumpUntil(dcl, [&] { return server->pending(); }));
    QByteArray second = server->receive();
    // Version 0x1300 and length 0x1a or 26: the name is sent with its terminator, 10 + 16 bytes,
    // instead of being padded to 44.
    QByteArray expected("\x00\x13\x1a\x00", 4);
    QCOMPARE(second.left(4).toHex(), expected.toHex());
    QCOMPARE(second.mid(10), QByteArray("Tavro-CP CONMON", 16));
    QCOMPARE(conmon_client_state(client), CONMON_CLIENT_CONNECTING);
    // The refused attempt must not reach the callback, as the connect the application asked for is
    // still running.
    QVERIFY(context.done.empty());

    server->send(connectResponse(0x1300, le16(second, 4)));
    QVERIFY(pumpUntil(dcl, [&] { return !context.done.empty(); }));
    QCOMPARE(lastDone().result, aud_error_t(AUD_SUCCESS));
    const conmon_server_version_t *version = conmon_client_get_server_version(client);
    // A response below 0x1400 has no version fields, so the version exists but reads as zero.
    QVERIFY(version && version->major == 0 && version->build == 0);
    // Later requests speak the old server's version.
    QCOMPARE(conmon_client_subscribe(client, onResponse, nullptr, CONMON_CHANNEL_TYPE_METERING, "Dev1"),
             aud_error_t(AUD_SUCCESS));
    QCOMPARE(le16(server->receive(), 0), uint16_t(0x1300));
}

void TestConmonClient::serverAbsent()
{
    // freeUdpPort closes its socket before returning, which leaves a port where no one listens.
    client = newClient(freeUdpPort());
    QVERIFY(client);
    QCOMPARE(conmon_client_subscribe(client, onResponse, nullptr, CONMON_CHANNEL_TYPE_METERING, "Dev1"),
             aud_error_t(AUD_ERR_NOTCONN));
    // Sending to a closed port succeeds at first. The failure comes back later and is reported
    // through the callback.
    QCOMPARE(conmon_client_connect(client, onResponse, nullptr), aud_error_t(AUD_SUCCESS));
    QVERIFY(pumpUntil(dcl, [&] { return !context.done.empty(); }));
    // A connected UDP socket reports the closed port as refused or reset.
    QVERIFY(lastDone().result == AUD_ERR_CONNREFUSED || lastDone().result == AUD_ERR_CONNRESET);
    // This state allows a new connect, unlike CONNECTING, which refuses one.
    QCOMPARE(conmon_client_state(client), CONMON_CLIENT_NO_CONNECTION);
    // And it may try again.
    QCOMPARE(conmon_client_connect(client, onResponse, nullptr), aud_error_t(AUD_SUCCESS));
}

// The rows are built for the state badDatagrams sets up, where a registration with number 2 and a
// subscription with number 3 are waiting. An answer with number 2 that was wrongly accepted would
// therefore complete a real request.
void TestConmonClient::badDatagrams_data()
{
    QTest::addColumn<QByteArray>("datagram");

    QTest::newRow("9 bytes") << localHead(0x1503, 9, 2, 0x0300, 1);
    QTest::newRow("version 0x2000") << localHead(0x2000, 10, 2, 0x0300, 1);
    QByteArray longer = localHead(0x1503, 10, 2, 0x0300, 1);
    // Announces 14 bytes where 10 are sent.
    putLe16(longer, 2, 14);
    QTest::newRow("length field larger than the datagram") << longer;
    QTest::newRow("unknown sequence number") << localHead(0x1503, 10, 0x4444, 0x0300, 1);
    QTest::newRow("event opcode unknown") << localHead(0x1503, 10, 3, 0x0777, 2);

    QByteArray named = localHead(0x1503, 48, 3, 0x0511, 2);
    putLe16(named, 10, 2);
    putLe16(named, 12, 1);
    // Fills the whole name field, bytes 16 to 47, and leaves no room for a terminator. Type and
    // direction fit the registered callback, so the name is what has to stop the message.
    putBytes(named, 16, QByteArray(32, 'N').constData(), 32);
    named += conmonMessage(0xFFFF, 1, QByteArray(8, '\1'), 1, "VelmarT", "ACK X\r");
    putLe16(named, 2, uint16_t(named.size()));
    QTest::newRow("unterminated sender name") << named;

    QByteArray inner = named;
    putText(inner, 16, "Marvo-1");
    // putText writes no terminator, and the N characters behind the new name are still there.
    inner[16 + 7] = 0;
    // Offset 50 is the length field of the embedded message, which starts at 48. It announces 200
    // bytes where 24 + 6 = 30 follow.
    putBe16(inner, 50, 200);
    QTest::newRow("embedded message longer than the datagram") << inner;
    // The embedded head runs up to byte 72, so 71 bytes end one short of it.
    QTest::newRow("monitoring message cut short") << named.left(71);

    QByteArray interfaces = localHead(0x1503, 16 + 36, 4, 0x0500, 2);
    putLe16(interfaces, 10, 1);
    // One entry of 200 bytes from offset 16 would end at 216, but the datagram has 52.
    putLe16(interfaces, 12, 200);
    putLe16(interfaces, 14, 16);
    QTest::newRow("interface entries larger than announced data") << interfaces;
    QByteArray shortResponse = localHead(0x1503, 12, 2, 0x0310, 1);
    // Three statuses are announced and the datagram ends right after the count.
    putLe16(shortResponse, 10, 3);
    QTest::newRow("status list shorter than its count") << shortResponse;
}

// Sends one bad datagram while two requests are waiting, then proves that it was read, that it
// changed nothing and that both requests can still be answered.
void TestConmonClient::badDatagrams()
{
    QFETCH(QByteArray, datagram);
    connectClient();
    conmon_client_set_networks_changed_callback(client, onNetworksChanged);
    conmon_client_set_device_name_changed_callback(client, onNameChanged);
    QCOMPARE(conmon_client_register_monitoring_messages(client, onResponse, nullptr,
                                                        CONMON_CHANNEL_TYPE_STATUS,
                                                        CONMON_CHANNEL_DIRECTION_RX, onMonitoring),
             aud_error_t(AUD_SUCCESS));
    QCOMPARE(conmon_client_subscribe(client, onResponse, nullptr, CONMON_CHANNEL_TYPE_METERING, "Dev1"),
             aud_error_t(AUD_SUCCESS));
    const QByteArray registerRequest = server->receive();
    const QByteArray subscribeRequest = server->receive();
    // The rows have this number written into them, so they would miss their target if it changed.
    QCOMPARE(le16(registerRequest, 4), uint16_t(2));
    server->send(datagram);

    // A valid event behind it shows that the bad one has been read and dropped.
    QByteArray marker = localHead(0x1503, 42, 5, 0x0501, 2);
    putText(marker, 10, "renamed");
    server->send(marker);
    // Datagrams from one socket arrive here in order, so once the marker has been counted the bad
    // one has been dealt with.
    QVERIFY(pumpUntil(dcl, [&] { return context.nameChanged == 1; }));
    // Empty means that the waiting requests have been neither completed nor failed by it.
    QVERIFY(context.done.empty());
    QVERIFY(context.seen.empty());
    QCOMPARE(context.networksChanged, 0);
    QCOMPARE(conmon_client_state(client), CONMON_CLIENT_CONNECTED);

    // The pending requests still complete with their own answers.
    server->send(localHead(0x1503, 10, le16(registerRequest, 4), 0x0300, 1));
    // The subscription was sent with opcode 0x0310 and is answered with 0x0300.
    server->send(localHead(0x1503, 10, le16(subscribeRequest, 4), 0x0300, 1));
    QVERIFY(pumpUntil(dcl, [&] { return context.done.size() == 2; }));
    QCOMPARE(context.done[0].result, aud_error_t(AUD_SUCCESS));
    // An answer with another opcode than its request fails the request.
    QCOMPARE(context.done[1].result, aud_error_t(AUD_ERR_INVALIDDATA));
}

// The stranger's answer is correct in version, sequence number and layout; only its port is not
// the server's.
void TestConmonClient::unknownSender()
{
    client = newClient(server->port);
    QVERIFY(client);
    QCOMPARE(conmon_client_connect(client, onResponse, nullptr), aud_error_t(AUD_SUCCESS));
    const QByteArray request = server->receive();
    FakeServer stranger;
    // Sent ahead of the real answer, so the client would take the name "spoofed" if it did not
    // check the sender. The client's address is known from the request the server received.
    stranger.sendTo(connectResponse(0x1503, le16(request, 4), "spoofed"), server->peer);
    server->send(connectResponse(0x1503, le16(request, 4)));
    QVERIFY(pumpUntil(dcl, [&] { return !context.done.empty(); }));
    QCOMPARE(context.done.size(), size_t(1));
    QCOMPARE(conmon_client_get_own_device_name(client), "tavro-host");
}

void TestConmonClient::unansweredRequestsExpire()
{
    // Installed before the client exists, so that the times of its requests come from the same
    // clock.
    aud_time_set_source(fakeClock, nullptr);
    client = newClient(server->port);
    QVERIFY(client);
    // The small limit lets two requests fill the table.
    QCOMPARE(conmon_client_set_max_requests(client, 2), 2u);
    QCOMPARE(conmon_client_connect(client, onResponse, nullptr), aud_error_t(AUD_SUCCESS));
    server->send(connectResponse(0x1503, le16(server->receive(), 4)));
    QVERIFY(pumpUntil(dcl, [&] { return !context.done.empty(); }));
    context.done.clear();
    // Once the client is connected, asking for 50 leaves the limit at 2, which is what the call
    // returns.
    QCOMPARE(conmon_client_set_max_requests(client, 50), 2u);

    auto subscribe = [&] {
        return conmon_client_subscribe(client, onResponse, nullptr, CONMON_CHANNEL_TYPE_METERING,
                                       "Dev1");
    };
    QCOMPARE(subscribe(), aud_error_t(AUD_SUCCESS));
    QCOMPARE(subscribe(), aud_error_t(AUD_SUCCESS));
    // The third request fails at once and is not queued.
    QCOMPARE(subscribe(), aud_error_t(AUD_ERR_NOBUFS));
    // Pumping without moving the clock must not expire anything.
    pumpOnce(dcl);
    QVERIFY(context.done.empty());

    // Moved by exactly the timeout, so reaching it is enough. pumpUntil measures its own ten
    // seconds with QElapsedTimer and does not depend on this clock.
    fakeNow.seconds += CONMON_CLIENT_REQUEST_TIMEOUT_SECONDS;
    QVERIFY(pumpUntil(dcl, [&] { return context.done.size() == 2; }));
    QCOMPARE(context.done[0].result, aud_error_t(AUD_ERR_TIMEDOUT));
    QCOMPARE(context.done[1].result, aud_error_t(AUD_ERR_TIMEDOUT));
    // The expired requests have given their places back.
    QCOMPARE(subscribe(), aud_error_t(AUD_SUCCESS));
}

// Covers the errors returned by the call itself, so nothing is read or answered on the server's
// side.
void TestConmonClient::requestErrors()
{
    connectClient();
    // One array serves the three cases, which pass different sizes of it.
    static uint8_t body[1449];
    struct Case {
        const char *what;
        const conmon_vendor_id_t *vendor;
        uint16_t size;
        aud_error_t result;
    } cases[] = {
        {"Dante vendor body shorter than its head", &CONMON_VENDOR_ID_DANTE, 6, AUD_ERR_MSGSIZE},
        {"1400 bytes ad hoc", nullptr, 1400, AUD_SUCCESS},
        {"above the body limit", nullptr, 1449, AUD_ERR_TRUNCATED},
    };
    for (const Case &c : cases)
        QVERIFY2(conmon_client_send_control_message(client, onResponse, nullptr, "Dev1", 0xFFFF,
                                                    c.vendor, body, c.size, nullptr) == c.result,
                 c.what);
    // The client is driven through the runtime, as pumpOnce does, and not by this call.
    QCOMPARE(conmon_client_process_sockets(client), aud_error_t(AUD_ERR_NOTSUPPORTED));

    // A second client on the same dcl, without metering. It is not connected either, yet the
    // subscription fails for the missing metering and not with AUD_ERR_NOTCONN, so that check
    // comes first.
    conmon_client_t *plain = newClient(server->port, false);
    QVERIFY(plain);
    QCOMPARE(conmon_client_subscribe(plain, onResponse, nullptr, CONMON_CHANNEL_TYPE_METERING, "Dev1"),
             aud_error_t(AUD_ERR_NOTINITIALISED));
    QCOMPARE(conmon_client_get_metering_port(plain), uint16_t(0));
    // Deleted here because cleanup knows only the client member.
    conmon_client_delete(plain);
}

// Change callbacks are for real changes: an event that repeats what the client already knows must
// not call them.
void TestConmonClient::events()
{
    connectClient();
    conmon_client_set_networks_changed_callback(client, onNetworksChanged);
    conmon_client_set_device_name_changed_callback(client, onNameChanged);
    // One entry of 36 bytes from offset 16, with the interface index at its start and the address
    // 20 bytes in, as in the connect response. The address is expected in network byte order.
    auto interfaces = [](uint32_t address) {
        QByteArray b = localHead(0x1503, 16 + 36, 9, 0x0500, 2);
        putLe16(b, 10, 1);
        putLe16(b, 12, 36);
        putLe16(b, 14, 16);
        putLe32(b, 16, if_nametoindex("lo"));
        putBytes(b, 16 + 20, &address, 4);
        return b;
    };
    auto name = [](const char *text) {
        QByteArray b = localHead(0x1503, 42, 9, 0x0501, 2);
        putText(b, 10, text);
        return b;
    };
    // The same interfaces and name as the connect response change nothing.
    server->send(interfaces(htonl(INADDR_LOOPBACK)));
    server->send(name("tavro-host"));
    server->send(interfaces(htonl(0x7F000002)));
    server->send(name("other"));
    // The event with the new name was sent last, so the three before it have been handled by then.
    // Of the two interface events one has counted.
    QVERIFY(pumpUntil(dcl, [&] { return context.nameChanged == 1; }));
    QCOMPARE(context.networksChanged, 1);
    QCOMPARE(conmon_client_get_own_device_name(client), "other");
}

// Events and answers of hundreds of devices arrive while the caller is busy elsewhere: the
// socket holds them all until the next pump.
void TestConmonClient::burstWhileBusy()
{
    QFile limit("/proc/sys/net/core/rmem_max");
    // Without root, the system's limit has to allow a receive buffer of 4 MiB, or the test would
    // measure the system and not the client.
    if (geteuid() != 0 && (!limit.open(QIODevice::ReadOnly) || limit.readAll().trimmed().toInt() < 4 * 1024 * 1024))
        QSKIP("a receive buffer beyond the system's limit needs root");
    connectClient();
    conmon_client_set_device_name_changed_callback(client, onNameChanged);
    const int burst = 2000;
    // Nothing is pumped in this loop, so the datagrams pile up in the client's socket. The names
    // all differ, so each one that arrives counts as a change.
    for (int i = 0; i < burst; ++i) {
        QByteArray b = localHead(0x1503, 42, 9, 0x0501, 2);
        putText(b, 10, qPrintable(QString("name-%1").arg(i)));
        server->send(b);
    }
    // A single lost datagram would keep the count below 2000 until pumpUntil gives up.
    QVERIFY(pumpUntil(dcl, [&] { return context.nameChanged == burst; }));
    QCOMPARE(conmon_client_get_own_device_name(client), "name-1999");
}

// No application object is created: the client is driven by pumpOnce and needs no Qt event loop.
QTEST_APPLESS_MAIN(TestConmonClient)
#include "tst_conmon_client.moc"
