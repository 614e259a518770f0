#include "VelmarDanteThread.h"

#include <QElapsedTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

// One pass of the library pump also serves timers and deferred calls when no socket is open.
class TestDantePump : public QObject
{
    Q_OBJECT
private slots:
    void servesWithoutSockets_data();
    void servesWithoutSockets();
    void wakeEndsTheWait_data();
    void wakeEndsTheWait();
    void takesABurstInOnePump();
};

void TestDantePump::servesWithoutSockets_data()
{
    QTest::addColumn<bool>("timer");
    QTest::newRow("deferred call") << false;
    QTest::newRow("timer") << true;
}

void TestDantePump::servesWithoutSockets()
{
    QFETCH(bool, timer);
    dcl_t *dcl = nullptr;
    QCOMPARE(dcl_new(&dcl), AUD_SUCCESS);
    dante_runtime_t *runtime = dcl_get_runtime(dcl);
    aud_event_loop_t *loop = dante_runtime_get_event_loop(runtime);
    int ran = 0;
    aud_timer_t *t = nullptr;
    if (timer) {
        const aud_time_t delay = { 0, 20000 };
        QCOMPARE(aud_timer_schedule_once(
                     loop,
                     [](int, aud_timer_t *tm) { ++*static_cast<int *>(aud_timer_get_context(tm)); },
                     nullptr, &delay, &ran, &t),
            AUD_SUCCESS);
    } else {
        uint32_t id = 0;
        QCOMPARE(
            aud_event_loop_defer_call(
                loop, &id,
                [](int, aud_event_loop_t *, uint32_t, void *c) { ++*static_cast<int *>(c); }, &ran),
            AUD_SUCCESS);
    }
    // The first pass waits at most until the timer is due, the second surely runs it.
    for (int pass = 0; pass < 2 && !ran; ++pass)
        QCOMPARE(VelmarDanteThread::pumpRuntime(runtime), AUD_SUCCESS);
    QCOMPARE(ran, 1);
    dcl_delete(dcl);
}

void TestDantePump::wakeEndsTheWait_data()
{
    QTest::addColumn<int>("posts");
    QTest::addColumn<bool>("fromOtherThread");
    QTest::newRow("posted before the pump") << 1 << false;
    QTest::newRow("many posts, one wake") << 50 << false;
    QTest::newRow("posted while it waits") << 1 << true;
}

// With nothing due the pump waits its full second; work posted meanwhile ends the wait, and
// the pump drains the signal, so the next pass sleeps again.
void TestDantePump::wakeEndsTheWait()
{
    QFETCH(int, posts);
    QFETCH(bool, fromOtherThread);
    dcl_t *dcl = nullptr;
    QCOMPARE(dcl_new(&dcl), AUD_SUCCESS);
    dante_runtime_t *runtime = dcl_get_runtime(dcl);
    aud_wakeup_t *wakeup = nullptr;
    QCOMPARE(aud_wakeup_new(&wakeup), AUD_SUCCESS);
    QVERIFY(aud_wakeup_get_fd(wakeup) >= 0);
    QVERIFY(!aud_wakeup_drain(wakeup));
    std::thread poster;
    if (fromOtherThread)
        poster = std::thread([wakeup] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            aud_wakeup_signal(wakeup);
        });
    else
        for (int i = 0; i < posts; ++i)
            aud_wakeup_signal(wakeup);
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(VelmarDanteThread::pumpRuntime(runtime, wakeup), AUD_SUCCESS);
    QVERIFY2(waited.elapsed() < 900, qPrintable(QString::number(waited.elapsed())));
    if (poster.joinable())
        poster.join();
    QVERIFY(!aud_wakeup_drain(wakeup));
    waited.restart();
    QCOMPARE(VelmarDanteThread::pumpRuntime(runtime, wakeup), AUD_SUCCESS);
    QVERIFY(waited.elapsed() >= 900);
    aud_wakeup_delete(wakeup);
    dcl_delete(dcl);
}

// The library's handlers read one datagram a call; one pump still takes a whole burst, so
// replies arriving together are not lost to a full receive buffer between process ticks.
void TestDantePump::takesABurstInOnePump()
{
    dcl_t *dcl = nullptr;
    QCOMPARE(dcl_new(&dcl), AUD_SUCCESS);
    dante_runtime_t *runtime = dcl_get_runtime(dcl);
    aud_event_loop_t *loop = dante_runtime_get_event_loop(runtime);
    const int rx = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    const int tx = ::socket(AF_INET, SOCK_DGRAM, 0);
    QVERIFY(rx >= 0 && tx >= 0);
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    QCOMPARE(::bind(rx, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
    QCOMPARE(::getsockname(rx, reinterpret_cast<sockaddr *>(&at), &len), 0);
    struct Reader
    {
        int read = 0;
    } reader;
    QCOMPARE(aud_event_loop_set_socket_handler(
                 loop, rx, AUD_EVENT_SET_READ,
                 [](int, aud_socket_t sock, unsigned, void *c) {
                     char b[64];
                     if (::recv(sock, b, sizeof b, 0) > 0)
                         ++static_cast<Reader *>(c)->read;
                 },
                 &reader, AUD_EVENT_HANDLER_ADD),
        AUD_SUCCESS);
    const int burst = 200;
    for (int i = 0; i < burst; ++i)
        QCOMPARE(::sendto(tx, "reply", 5, 0, reinterpret_cast<sockaddr *>(&at), sizeof at), ssize_t(5));
    QElapsedTimer took;
    took.start();
    QCOMPARE(VelmarDanteThread::pumpRuntime(runtime), AUD_SUCCESS);
    QCOMPARE(reader.read, burst);
    QVERIFY2(took.elapsed() < 900, qPrintable(QString::number(took.elapsed())));
    // Drained, the next pump waits again instead of spinning.
    took.restart();
    QCOMPARE(VelmarDanteThread::pumpRuntime(runtime), AUD_SUCCESS);
    QCOMPARE(reader.read, burst);
    QVERIFY(took.elapsed() >= 900);
    aud_event_loop_set_socket_handler(loop, rx, AUD_EVENT_SET_READ, nullptr, nullptr, AUD_EVENT_HANDLER_ANY);
    ::close(rx);
    ::close(tx);
    dcl_delete(dcl);
}

QTEST_GUILESS_MAIN(TestDantePump)
#include "tst_dante_pump.moc"
