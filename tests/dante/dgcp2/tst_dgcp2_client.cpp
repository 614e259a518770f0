// The dgcp2 client over loopback against a raw UDP peer that plays the server, without an
// event loop: datagrams are crafted here so malformed and foreign ones can be sent.
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "FakeClock.h"
#include "Loopback.h"
#include "dante/dgcp2.h"
#include "dante/dante_runtime.h"

// Plays both ends of the protocol in one thread. A request leaves the client, the test reads it
// from the raw server socket, sends back a crafted reply and then calls the client's read handler
// itself; the callback records a snapshot for each event. The client's address is learnt from its
// first datagram, so the server side can't send until it has received. Keepalive checks are called
// by hand after moving the fake clock, which makes the timing exact to the second.
#define CHECK_ERR(expr, want) QCOMPARE(int(expr), int(want))

namespace {

// A snapshot taken inside the callback. State and slot usage may change right after it returns, so
// reading them later would not show the order in which things happen.
struct Seen {
    uint32_t bits;
    aud_error_t error;
    uint32_t state;
    bool slotInUse;
    uint16_t opcode;
};

// Writes a 20-byte big-endian head: version at 0, length at 2, sequence number at 4, opcode at 6,
// type at 8, the rest zero. The length is written as given and not derived from the buffer, so
// that a datagram can lie about its size.
QByteArray head(uint16_t length, uint16_t seq, uint16_t opcode, uint16_t type)
{
    QByteArray b(20, '\0');
    auto put = [&](int at, uint16_t v) {
        b[at] = char(v >> 8);
        b[at + 1] = char(v);
    };
    put(0, 0x1001);
    put(2, length);
    put(4, seq);
    put(6, opcode);
    put(8, type);
    return b;
}

uint16_t word(const QByteArray &b, int at)
{
    // The casts matter where char is signed: for the bytes 01 F0 the low one would widen to a
    // negative number and turn 0x01F0 into 0xFFF0.
    return uint16_t((uint8_t(b[at]) << 8) | uint8_t(b[at + 1]));
}

bool readable(int fd, int ms)
{
    // poll also reports a pending socket error, although just POLLIN is asked for. So a
    // port-unreachable wakes the wait like a datagram does.
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
}

} // namespace

class TestDgcp2Client : public QObject {
    Q_OBJECT
private:
    dcl_t *dcl = nullptr;
    dgcp2_client_t *client = nullptr;
    aud_socket_t sock = AUD_SOCKET_INVALID;
    int server = -1;
    sockaddr_in serverAddr = {};
    // Filled by the server's receive and used as the destination of whatever the test sends.
    sockaddr_in clientAddr = {};
    QVector<Seen> seen;

    static void onEvent(dgcp2_client_t *c, const dgcp2_client_event_t *e)
    {
        auto *self = static_cast<TestDgcp2Client *>(dgcp2_client_get_context(c));
        const dgcp2_message_t *m = e->message;
        // An event without a message is recorded with opcode 0xFFFF, to keep it apart from opcode
        // 0, the keepalive.
        self->seen.append({e->bits, e->error, dgcp2_client_get_state(c),
                           bool(dgcp2_request_in_use(e->request)),
                           m ? dgcp2_message_get_opcode(m) : uint16_t(0xFFFF)});
    }

    // One datagram from the client, as the server sees it.
    QByteArray serverRecv()
    {
        // Gives up after 2 s with an empty array, so a datagram that wasn't sent shows up as a
        // wrong size and not as a hang.
        if (!readable(server, 2000))
            return QByteArray();
        char buf[2048];
        socklen_t len = sizeof clientAddr;
        ssize_t n = recvfrom(server, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&clientAddr),
                             &len);
        return n < 0 ? QByteArray() : QByteArray(buf, int(n));
    }

    // Takes the socket as an argument so that a stranger's socket can send to the same client
    // address.
    void sendFrom(int fd, const QByteArray &bytes)
    {
        sendto(fd, bytes.constData(), size_t(bytes.size()), 0,
               reinterpret_cast<sockaddr *>(&clientAddr), sizeof clientAddr);
    }

    // Lets a datagram just sent on loopback arrive, then runs the client's read handler.
    aud_error_t process(bool expectData = true)
    {
        // The result is not checked: if nothing arrives within a second the handler still runs,
        // and the test's own checks tell the difference.
        if (expectData)
            readable(sock, 1000);
        aud_time_t next;
        return dgcp2_client_process(client, &next);
    }

    // The request lives in the client's single slot, and the caller doesn't free it. The pointer
    // stays useful for asking whether the slot is still taken.
    dgcp2_request_t *sendRequest(uint16_t opcode)
    {
        dgcp2_request_t *req = nullptr;
        if (dgcp2_request_alloc(client, &req) != AUD_SUCCESS)
            return nullptr;
        dgcp2_message_write_head(dgcp2_request_get_message(req), 0x1001, opcode);
        if (dgcp2_client_send_request(req) != AUD_SUCCESS)
            return nullptr;
        return req;
    }

    // Register and answer it with Response: the client is connected afterwards.
    void connectClient()
    {
        QVERIFY(sendRequest(DGCP2_OPCODE_REGISTER));
        QByteArray reg = serverRecv();
        QCOMPARE(reg.size(), 20);
        // The reply repeats the sequence number of the request, which is how the client matches
        // the two.
        sendFrom(server, head(20, word(reg, 4), 1, DGCP2_TYPE_RESPONSE));
        process();
        QCOMPARE(dgcp2_client_get_state(client), uint32_t(DGCP2_STATE_CONNECTED));
        // Drops the events of the registration, so that a test starts counting from an empty list.
        seen.clear();
    }

private slots:
    void initTestCase()
    {
        FakeClock::install();
        CHECK_ERR(dcl_new(&dcl), AUD_SUCCESS);
    }
    void cleanupTestCase() { dcl_delete(dcl); }

    void init()
    {
        seen.clear();
        // The server must be bound first, because the client's socket is connected to the port the
        // system picked for it.
        server = loopbackUdpSocket(&serverAddr);
        aud_socket_address_t to;
        aud_socket_address_init(&to, htonl(INADDR_LOOPBACK), ntohs(serverAddr.sin_port));
        CHECK_ERR(aud_socket_open_connected_udp(&sock, &to), AUD_SUCCESS);
        // The read handler is also called when nothing has arrived, and on a blocking socket that
        // call would hang.
        CHECK_ERR(aud_socket_set_blocking(sock, AUD_FALSE), AUD_SUCCESS);
        client = dgcp2_client_new(dcl_get_env(dcl), AUD_FALSE, DGCP2_KIND_DGCP2, 1);
        QVERIFY(client);
        dgcp2_client_set_context(client, this);
        dgcp2_client_set_event_callback(client, onEvent);
        CHECK_ERR(dgcp2_client_initialise(client, nullptr, sock, AUD_TRUE, AUD_FALSE, nullptr),
                  AUD_SUCCESS);
        // A keepalive is due after 10 s, and the server counts as lost after 31 s without a sign
        // of life. The advances in the tests below are chosen around these two numbers.
        aud_time_t send = {10, 0}, receive = {31, 0};
        CHECK_ERR(dgcp2_client_set_keepalives(client, 0x1001, &send, &receive), AUD_SUCCESS);
    }

    void cleanup()
    {
        dgcp2_client_delete(client);
        client = nullptr;
        // The test opened this socket and closes it, after the client that uses it is gone.
        aud_socket_close(&sock);
        // The test in which the server goes away has closed this socket already and left -1.
        if (server >= 0)
            close(server);
        server = -1;
    }

    void registerAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("state");
        QTest::addColumn<QVector<uint32_t>>("bits");
        const QVector<uint32_t> sentOnly = {1};
        // Sending gives one event, and an accepted answer gives two more, one before and one after
        // the slot is released. States here are 2 for connected, 0 for disconnected and 1 for
        // still waiting.
        QTest::newRow("response") << "response" << 2 << QVector<uint32_t>{1, 5, 5};
        QTest::newRow("too many clients") << "refused" << 0 << QVector<uint32_t>{1, 5, 5};
        QTest::newRow("19 bytes") << "short" << 1 << sentOnly;
        QTest::newRow("length 24 in 28 bytes") << "badlength" << 1 << sentOnly;
        QTest::newRow("unknown seqnum") << "otherseq" << 1 << sentOnly;
        QTest::newRow("event before connected") << "event" << 1 << sentOnly;
        QTest::newRow("from another sender") << "foreign" << 1 << sentOnly;
    }

    void registerAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(int, state);
        QFETCH(QVector<uint32_t>, bits);
        // The client id is 8 zero bytes and the socket's own port.
        aud_socket_address_t local;
        aud_socket_get_local_address(sock, &local);
        QCOMPARE(dgcp2_client_get_port(client), aud_socket_address_get_port(&local));

        dgcp2_request_t *req = sendRequest(DGCP2_OPCODE_REGISTER);
        QVERIFY(req);
        QByteArray reg = serverRecv();
        QCOMPARE(reg.size(), 20);
        QCOMPARE(word(reg, 6), uint16_t(1));
        // The port follows the type at offset 10 and the 8 zero bytes fill the head up to 20.
        QCOMPARE(word(reg, 10), aud_socket_address_get_port(&local));
        QCOMPARE(reg.mid(12), QByteArray(8, '\0'));
        uint16_t seq = word(reg, 4);
        QByteArray reply = head(20, seq, 1, DGCP2_TYPE_RESPONSE);
        int from = server;
        int other = -1;
        if (answer == "refused")
            reply = head(20, seq, 1, DGCP2_TYPE_TOO_MANY_CLIENTS);
        else if (answer == "short")
            reply = reply.left(19);
        else if (answer == "badlength")
            reply = head(24, seq, 1, DGCP2_TYPE_RESPONSE) + QByteArray(8, '\0');
        else if (answer == "otherseq")
            reply = head(20, uint16_t(seq + 7), 1, DGCP2_TYPE_RESPONSE);
        else if (answer == "event")
            reply = head(20, seq, 0x0100, DGCP2_TYPE_EVENT);
        else if (answer == "foreign")
            from = other = loopbackUdpSocket(nullptr);
        sendFrom(from, reply);
        // A foreign datagram never reaches the connected socket, so don't wait for it.
        process(answer != "foreign");
        if (other >= 0)
            close(other);
        QCOMPARE(int(dgcp2_client_get_state(client)), state);
        QVector<uint32_t> got;
        for (const Seen &s : seen)
            got.append(s.bits);
        QCOMPARE(got, bits);
        if (bits.size() == 3) {
            // Once before and once after the slot is released.
            QVERIFY(seen[1].slotInUse);
            QVERIFY(!seen[2].slotInUse);
        } else {
            // An ignored datagram must leave the request waiting, or the real answer could no
            // longer be matched.
            QVERIFY(dgcp2_request_in_use(req));
        }
    }

    void oneSlotAndSharedSequence()
    {
        QVERIFY(sendRequest(DGCP2_OPCODE_REGISTER));
        dgcp2_request_t *second = nullptr;
        // The slot stays taken until the answer is processed, so a second allocation fails instead
        // of queueing.
        CHECK_ERR(dgcp2_request_alloc(client, &second), AUD_ERR_NOBUFS);
        QByteArray reg = serverRecv();
        sendFrom(server, head(20, word(reg, 4), 1, DGCP2_TYPE_RESPONSE));
        process();
        // Register is refused once connected; other opcodes pass.
        dgcp2_request_t *again = nullptr;
        CHECK_ERR(dgcp2_request_alloc(client, &again), AUD_SUCCESS);
        dgcp2_message_write_head(dgcp2_request_get_message(again), 0x1001, 1);
        CHECK_ERR(dgcp2_client_send_request(again), AUD_ERR_INVALIDSTATE);
        // A refused send gives the slot back by itself; otherwise the client couldn't send again.
        QVERIFY(!dgcp2_request_in_use(again));

        FakeClock::advance(10);
        aud_time_t next;
        CHECK_ERR(dgcp2_client_check_keepalives(client, &next), AUD_SUCCESS);
        QByteArray keepalive = serverRecv();
        QCOMPARE(keepalive.size(), 20);
        // Requests and keepalives draw on one sequence counter, and the refused register used no
        // number, so this is the first number + 1. The comparison stops at byte 10, where the
        // client id begins.
        QCOMPARE(keepalive.left(10), head(20, uint16_t(word(reg, 4) + 1), 0, DGCP2_TYPE_REQUEST).left(10));
        // Works although the keepalive is unanswered, so keepalives don't occupy the request slot.
        QVERIFY(sendRequest(0x0110));
        QCOMPARE(word(serverRecv(), 4), uint16_t(word(reg, 4) + 2));
    }

    void keepaliveLoss()
    {
        connectClient();
        aud_time_t next;
        // Counted from the connection, keepalives go out at 10, 20 and 30 s. The first two get a
        // Response and the third does not, which leaves 20 s as the last sign of life.
        for (int i = 0; i < 3; i++) {
            FakeClock::advance(10);
            CHECK_ERR(dgcp2_client_check_keepalives(client, &next), AUD_SUCCESS);
            QByteArray ka = serverRecv();
            QCOMPARE(word(ka, 6), uint16_t(0));
            // "Not connected" is no sign of life; a Response is.
            uint16_t type = i == 2 ? DGCP2_TYPE_NOT_CONNECTED : DGCP2_TYPE_RESPONSE;
            sendFrom(server, head(20, word(ka, 4), 0, type));
            process();
        }
        QVERIFY(seen.isEmpty());
        // Last sign of life at +20 s: the server is lost once 31 s have passed since.
        FakeClock::advance(20);
        // Now at 50 s, 30 s after the last Response and still inside the limit; 2 s later it is 32
        // s and the loss is due.
        CHECK_ERR(dgcp2_client_check_keepalives(client, &next), AUD_SUCCESS);
        QVERIFY(seen.isEmpty());
        // Takes the keepalive sent by that check out of the server's queue.
        serverRecv();
        FakeClock::advance(2);
        CHECK_ERR(dgcp2_client_check_keepalives(client, &next), AUD_SUCCESS);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].bits, uint32_t(DGCP2_EVENT_STATE_CHANGED | DGCP2_EVENT_DISCONNECTED));
        CHECK_ERR(seen[0].error, AUD_ERR_TIMEDOUT);
        QCOMPARE(dgcp2_client_get_state(client), uint32_t(DGCP2_STATE_DISCONNECTED));
    }

    void eventsAndServerGone()
    {
        connectClient();
        // 99 belongs to no request: events are passed on without being matched to one.
        sendFrom(server, head(20, 99, 0x0101, DGCP2_TYPE_EVENT));
        process();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].bits, uint32_t(DGCP2_EVENT_MESSAGE));
        QCOMPARE(seen[0].opcode, uint16_t(0x0101));
        seen.clear();
        // The port closes: the next keepalive draws a port-unreachable, read as CONNRESET.
        close(server);
        server = -1;
        FakeClock::advance(10);
        aud_time_t next;
        CHECK_ERR(dgcp2_client_check_keepalives(client, &next), AUD_SUCCESS);
        aud_error_t r = AUD_SUCCESS;
        // Repeats the read until the refusal surfaces, at most five times, and stops at the first
        // CONNRESET.
        for (int i = 0; i < 5 && r != AUD_ERR_CONNRESET; i++)
            r = process();
        CHECK_ERR(r, AUD_ERR_CONNRESET);
        QCOMPARE(seen.size(), 1);
        // Unlike a loss by timeout, this one is reported without the DISCONNECTED bit, so a
        // handler has to look at the state or the error.
        QCOMPARE(seen[0].bits, uint32_t(DGCP2_EVENT_STATE_CHANGED));
        CHECK_ERR(seen[0].error, AUD_ERR_CONNRESET);
        QCOMPARE(dgcp2_client_get_state(client), uint32_t(DGCP2_STATE_DISCONNECTED));
    }
};

QTEST_GUILESS_MAIN(TestDgcp2Client)
#include "tst_dgcp2_client.moc"
