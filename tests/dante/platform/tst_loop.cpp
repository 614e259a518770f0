/*
 * Exercises the UDP socket wrappers, the descriptor sets and the event loop's timers, deferred
 * calls and socket handlers, first directly and then through the runtime. Timers are run by
 * handing the loop a chosen time, so no test has to wait for one to expire; callbacks append to a
 * Fired or DeferLog that the test then compares. pumpTurn goes through the cycle an application
 * follows: prepare the sets and timeout, select, then process. Callback contexts are locals of the
 * test and are passed by pointer, so they must outlive the timers, calls and handlers that use
 * them.
 */
#include <QtTest>
#include <arpa/inet.h>
#include <net/if.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

#include "support.h"
#include "tst_dante_platform.h"

namespace {

// Records timer firings by name.
struct Fired {
    QStringList names;
    aud_time_t lastNow;
};

// The optional action runs inside the timer's callback, which lets a test stop, delete or restart
// timers in the middle of a pass.
struct TimerCtx {
    Fired *fired;
    QString name;
    std::function<void(aud_timer_t *)> action;
};

void onTimer(int, aud_timer_t *timer)
{
    auto *ctx = static_cast<TimerCtx *>(aud_timer_get_context(timer));
    // Recorded before the action runs, because the action may delete the timer. The context
    // belongs to the test and survives that.
    ctx->fired->names << ctx->name;
    if (ctx->action)
        ctx->action(timer);
}

aud_time_t at(int32_t s, int32_t us = 0)
{
    return aud_time_t{s, us};
}

aud_socket_t boundLoopbackSocket(uint16_t *port)
{
    aud_socket_t s = AUD_SOCKET_INVALID;
    if (aud_socket_open_udp(&s, AUD_FAMILY_IPV4) != AUD_SUCCESS)
        return AUD_SOCKET_INVALID;
    aud_socket_address_t a;
    // Port 0 makes the kernel choose a free one; reading the local address back is the way to
    // learn which.
    aud_socket_address_init(&a, htonl(INADDR_LOOPBACK), 0);
    aud_socket_bind(s, &a);
    aud_socket_get_local_address(s, &a);
    *port = aud_socket_address_get_port(&a);
    return s;
}

// Sends one datagram from a new socket that is closed straight away, so nothing remains for the
// caller to clean up.
void sendTo(uint16_t port, const QByteArray &bytes)
{
    aud_socket_t s = AUD_SOCKET_INVALID;
    aud_socket_open_udp(&s, AUD_FAMILY_IPV4);
    aud_socket_address_t a;
    aud_socket_address_init(&a, htonl(INADDR_LOOPBACK), port);
    // The length is passed by pointer, so it needs a variable of its own.
    size_t n = size_t(bytes.size());
    aud_socket_sendto(s, bytes.constData(), &n, &a);
    aud_socket_close(&s);
}

} // namespace

void TestDantePlatform::socketAddresses()
{
    aud_socket_address_t a, b;
    // No family at all is a bad parameter, while a real family other than IPv4 is reported as not
    // supported.
    QCOMPARE(aud_socket_address_from_string(&a, 0, "1.2.3.4", 80), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    QCOMPARE(aud_socket_address_from_string(&a, AF_INET6, "1.2.3.4", 80), aud_error_t(AUD_ERR_NOTSUPPORTED));
    QCOMPARE(aud_socket_address_from_string(&a, AF_INET, "1.2.3", 80), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    QCOMPARE(aud_socket_address_from_string(&a, AF_INET, "127.0.0.1", 8900), aud_error_t(AUD_SUCCESS));
    // The size of an IPv4 sockaddr_in.
    QCOMPARE(a.length, 16u);
    char text[AUD_SOCKET_ADDRESS_LOG_STRING_SIZE];
    QCOMPARE(QString(aud_socket_address_to_log_string(&a, text, sizeof text)), QString("127.0.0.1:8900 (len=16)"));
    QCOMPARE(aud_socket_address_init_any(&b, AF_INET, 8901), aud_error_t(AUD_SUCCESS));
    QCOMPARE(QString(aud_socket_address_to_string(&b, text, sizeof text)), QString("0.0.0.0"));

    // equal compares addresses only, same compares the whole socket address
    aud_socket_address_from_string(&b, AF_INET, "127.0.0.1", 1);
    QVERIFY(aud_socket_address_equal(&a, &b));
    QVERIFY(!aud_socket_address_same(&a, &b));
    QCOMPARE(aud_socket_address_set_port(&b, 8900), aud_error_t(AUD_SUCCESS));
    QVERIFY(aud_socket_address_same(&a, &b));
    // A cleared address has no family: its port reads as 0, setting one fails, and its text is
    // empty.
    aud_socket_address_clear(&b);
    QVERIFY(!aud_socket_address_equal(&a, &b));
    QCOMPARE(aud_socket_address_get_port(&b), uint16_t(0));
    QCOMPARE(aud_socket_address_set_port(&b, 1), aud_error_t(AUD_ERR_AFNOSUPPORT));
    QCOMPARE(QString(aud_socket_address_to_string(&b, text, sizeof text)), QString(""));

    aud_socket_address_from_string(&a, AF_INET, "239.255.255.255", 0);
    QVERIFY(aud_socket_address_is_multicast(&a));
    aud_socket_address_from_string(&a, AF_INET, "240.0.0.1", 0);
    QVERIFY(!aud_socket_address_is_multicast(&a));

    // Addresses are in network byte order but ports in host order: 80 is stored as 80 and printed
    // as 80.
    aud_address_port_t items[] = {{htonl(0x01020304), 80}, {htonl(0x05060708), 9}};
    char list[64];
    QCOMPARE(QString(aud_address_list_to_string(items, 0, list, sizeof list)), QString("[]"));
    QCOMPARE(QString(aud_address_list_to_string(items, 2, list, sizeof list)), QString("[1.2.3.4:80,5.6.7.8:9]"));

    QCOMPARE(aud_socket_address_resolve(&a, AF_INET, "127.0.0.1", "8700"), aud_error_t(AUD_SUCCESS));
    QCOMPARE(aud_socket_address_get_port(&a), uint16_t(8700));
    QCOMPARE(aud_socket_address_resolve(&a, AF_INET6, "127.0.0.1", nullptr), aud_error_t(AUD_ERR_NOTSUPPORTED));
}

// Checks the error codes for invalid sockets, misuse and empty sockets.
void TestDantePlatform::socketErrors()
{
    // The calls that need a socket refuse this value with one common error. Closing it succeeds,
    // so cleanup code may close a socket that was never opened.
    aud_socket_t none = AUD_SOCKET_INVALID;
    aud_socket_address_t a;
    aud_socket_address_init(&a, htonl(INADDR_LOOPBACK), 1);
    char buf[4];
    size_t n = sizeof buf;
    QCOMPARE(aud_socket_bind(none, &a), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    QCOMPARE(aud_socket_recv(none, buf, &n), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    QCOMPARE(aud_socket_send(none, buf, &n), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    QCOMPARE(aud_socket_set_blocking(none, 0), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    QCOMPARE(aud_socket_close(&none), aud_error_t(AUD_SUCCESS));
    QVERIFY(!aud_socket_is_valid(none));

    aud_socket_t s = AUD_SOCKET_INVALID;
    QCOMPARE(aud_socket_open_udp(&s, AUD_FAMILY_IPV4), aud_error_t(AUD_SUCCESS));
    // Opening into a variable that already holds a socket is refused; overwriting it would lose
    // the descriptor. A copy is used so that s stays valid.
    aud_socket_t again = s;
    QCOMPARE(aud_socket_open_udp(&again, AUD_FAMILY_IPV4), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    QCOMPARE(aud_socket_set_reuse_port(s, 1), aud_error_t(AUD_ERR_NOTSUPPORTED));
    QCOMPARE(aud_socket_set_reuse_address(s, 1), aud_error_t(AUD_SUCCESS));
    QCOMPARE(aud_socket_join_multicast(s, htonl(0xC0A80101), nullptr), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    QCOMPARE(aud_socket_set_multicast_interface(s, nullptr), aud_error_t(AUD_SUCCESS));
    // A zero timeout polls: with no datagram queued the wait ends at once.
    aud_time_t zero = {0, 0};
    QCOMPARE(aud_socket_wait_readable(s, &zero), aud_error_t(AUD_ERR_TIMEDOUT));
    aud_socket_set_blocking(s, 0);
    n = sizeof buf;
    QCOMPARE(aud_socket_recv(s, buf, &n), aud_error_t(AUD_ERR_TIMEDOUT)); // would block
    QCOMPARE(aud_socket_close(&s), aud_error_t(AUD_SUCCESS));
    // Closing also resets the caller's variable, so the old number cannot be used by mistake.
    QCOMPARE(s, AUD_SOCKET_INVALID);
}

void TestDantePlatform::socketsStayBelowSelectLimit()
{
    // Fill every descriptor below FD_SETSIZE: a new socket must then be refused, not handed
    // out with a number select() cannot watch.
    struct rlimit saved;
    // Only the soft limit is raised, which needs no privileges. 64 spare numbers above FD_SETSIZE
    // let the system hand out a descriptor that is too high for select(), so the library has to do
    // the refusing.
    getrlimit(RLIMIT_NOFILE, &saved);
    struct rlimit raised = saved;
    if (raised.rlim_max == RLIM_INFINITY || raised.rlim_max > FD_SETSIZE + 64)
        raised.rlim_cur = FD_SETSIZE + 64;
    else
        raised.rlim_cur = raised.rlim_max;
    setrlimit(RLIMIT_NOFILE, &raised);
    QVector<int> held;
    int base = open("/dev/null", O_RDONLY);
    QVERIFY(base >= 0);
    // dup() returns the lowest free number, so once FD_SETSIZE - 1 is held, the numbers below it
    // are taken too. If the limit is lower, dup() fails first and opening a socket fails for lack
    // of descriptors.
    for (;;) {
        int fd = dup(base);
        if (fd < 0)
            break;
        held << fd;
        if (fd >= FD_SETSIZE - 1)
            break;
    }
    aud_socket_t s = AUD_SOCKET_INVALID;
    aud_error_t result = aud_socket_open_udp(&s, AUD_FAMILY_IPV4);
    int spare = dup(base); // the refused socket's descriptor was given back
    // Everything is given back before the checks: a failed QCOMPARE returns at once and would
    // leave later tests without descriptors.
    for (int fd : held)
        close(fd);
    close(base);
    if (spare >= 0)
        close(spare);
    setrlimit(RLIMIT_NOFILE, &saved);
    QCOMPARE(result, aud_error_t(AUD_ERR_MFILE));
    QCOMPARE(s, AUD_SOCKET_INVALID);
    // The spare gets the lowest free number, which is FD_SETSIZE only if the refused socket was
    // closed; a leak would make it FD_SETSIZE + 1. With a lower limit that number cannot be
    // reached, so the check is skipped.
    if (raised.rlim_cur > FD_SETSIZE)
        QCOMPARE(spare, FD_SETSIZE);
}

// Checks where a datagram came from, where it was sent and on which interface it arrived.
void TestDantePlatform::recvmsgPacketInfo()
{
    uint16_t port = 0;
    aud_socket_t s = boundLoopbackSocket(&port);
    QVERIFY(s != AUD_SOCKET_INVALID);
    // Destination and interface arrive as control data beside the payload, which the socket must
    // be told to deliver.
    QCOMPARE(aud_socket_set_packet_info(s, 1), aud_error_t(AUD_SUCCESS));
    sendTo(port, "ping");
    char buf[16];
    size_t n = sizeof buf;
    aud_msginfo_t info;
    memset(&info, 0, sizeof info);
    // The flags go both ways: they ask for fields on the way in and name the fields that were
    // filled on the way out.
    info.flags = AUD_MSGINFO_SOURCE | AUD_MSGINFO_DESTINATION | AUD_MSGINFO_INTERFACE;
    QCOMPARE(aud_socket_recvmsg(s, buf, &n, &info), aud_error_t(AUD_SUCCESS));
    QCOMPARE(QByteArray(buf, int(n)), QByteArray("ping"));
    QCOMPARE(info.flags, uint32_t(AUD_MSGINFO_SOURCE | AUD_MSGINFO_DESTINATION | AUD_MSGINFO_INTERFACE));
    char text[16];
    QCOMPARE(QString(aud_socket_address_to_string(&info.source, text, sizeof text)), QString("127.0.0.1"));
    QCOMPARE(QString(aud_socket_address_to_string(&info.destination, text, sizeof text)), QString("127.0.0.1"));
    // The port expected here is the one the receiving socket is bound to.
    QCOMPARE(aud_socket_address_get_port(&info.destination), port);
    QCOMPARE(info.interface_index, uint32_t(if_nametoindex("lo")));

    // Only what was asked for is reported.
    sendTo(port, "x");
    // The first receive set n to 4, the length of "ping", so it has to be set to the buffer size
    // again.
    n = sizeof buf;
    info.flags = AUD_MSGINFO_INTERFACE;
    QCOMPARE(aud_socket_recvmsg(s, buf, &n, &info), aud_error_t(AUD_SUCCESS));
    QCOMPARE(info.flags, uint32_t(AUD_MSGINFO_INTERFACE));
    aud_socket_close(&s);
}

// On a connected UDP socket the system reports an unreachable port as an error on a later call.
// The send therefore succeeds, and the receive brings the error.
void TestDantePlatform::connectedSocketReportsReset()
{
    // A port that was just closed is very likely unused.
    uint16_t port = 0;
    aud_socket_t gone = boundLoopbackSocket(&port);
    aud_socket_close(&gone);
    aud_socket_address_t peer;
    aud_socket_address_init(&peer, htonl(INADDR_LOOPBACK), port);
    aud_socket_t s = AUD_SOCKET_INVALID;
    QCOMPARE(aud_socket_open_connected_udp(&s, &peer), aud_error_t(AUD_SUCCESS));
    size_t n = 3;
    QCOMPARE(aud_socket_send(s, "abc", &n), aud_error_t(AUD_SUCCESS));
    // A pending error makes a socket readable, so this returns although no datagram will come.
    QCOMPARE(aud_socket_wait_readable(s, nullptr), aud_error_t(AUD_SUCCESS));
    char buf[8];
    n = sizeof buf;
    QCOMPARE(aud_socket_recv(s, buf, &n), aud_error_t(AUD_ERR_CONNRESET));
    aud_socket_close(&s);
}

// Checks that descriptors select() cannot represent are refused, then the rules for registering
// socket handlers.
void TestDantePlatform::socketSetBounds()
{
    aud_socket_set_t set;
    aud_socket_set_clear(&set);
    QCOMPARE(set.max_fd, -1);
    // Valid numbers run from 0 to FD_SETSIZE - 1. FD_SET with any other would write outside the
    // set's array, so the check must come first.
    QCOMPARE(aud_socket_set_add(&set, FD_SETSIZE), aud_error_t(AUD_ERR_RANGE));
    QCOMPARE(aud_socket_set_add(&set, FD_SETSIZE + 100), aud_error_t(AUD_ERR_RANGE));
    QCOMPARE(aud_socket_set_add(&set, -1), aud_error_t(AUD_ERR_RANGE));
    QCOMPARE(set.count, 0u);
    QCOMPARE(aud_socket_set_add(&set, 5), aud_error_t(AUD_SUCCESS));
    QCOMPARE(aud_socket_set_add(&set, 9), aud_error_t(AUD_SUCCESS));
    // Adding 5 again succeeds but does not count twice, so the count stays at 2.
    QCOMPARE(aud_socket_set_add(&set, 5), aud_error_t(AUD_SUCCESS));
    QCOMPARE(set.count, 2u);
    QCOMPARE(set.max_fd, 9);
    // Removing the highest member means finding the next one down: max_fd goes from 9 to 5.
    aud_socket_set_remove(&set, 9);
    QCOMPARE(set.max_fd, 5);
    QVERIFY(!aud_socket_set_contains(&set, FD_SETSIZE));

    aud_event_loop_t *loop = nullptr;
    QCOMPARE(aud_event_loop_new(&loop), aud_error_t(AUD_SUCCESS));
    auto h = [](int, aud_socket_t, unsigned, void *) {};
    // The loop is not run here, so these numbers need not be open descriptors. One that is too
    // high gives a range error, while -1 and set number 3 count as bad parameters.
    QCOMPARE(aud_event_loop_set_socket_handler(loop, FD_SETSIZE, 0, h, nullptr, 0), aud_error_t(AUD_ERR_RANGE));
    QCOMPARE(aud_event_loop_set_socket_handler(loop, -1, 0, h, nullptr, 0), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    QCOMPARE(aud_event_loop_set_socket_handler(loop, 4, 3, h, nullptr, 0), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    // CHANGE needs an existing entry and ADD needs there to be none, so a caller can find out that
    // its idea of the registration is wrong.
    QCOMPARE(aud_event_loop_set_socket_handler(loop, 4, 0, h, nullptr, AUD_EVENT_HANDLER_CHANGE), aud_error_t(AUD_ERR_NOTFOUND));
    QCOMPARE(aud_event_loop_set_socket_handler(loop, 4, 0, h, nullptr, AUD_EVENT_HANDLER_ADD), aud_error_t(AUD_SUCCESS));
    QCOMPARE(aud_event_loop_set_socket_handler(loop, 4, 0, h, nullptr, AUD_EVENT_HANDLER_ADD), aud_error_t(AUD_ERR_ALREADY));
    QCOMPARE(aud_event_loop_set_socket_handler(loop, 4, 0, h, nullptr, AUD_EVENT_HANDLER_CHANGE), aud_error_t(AUD_SUCCESS));
    // A null handler removes the entry; removing one that was never there still succeeds.
    QCOMPARE(aud_event_loop_set_socket_handler(loop, 7, 1, nullptr, nullptr, 0), aud_error_t(AUD_SUCCESS));
    aud_socket_set_t app;
    aud_socket_set_clear(&app);
    // Returns how many sockets were exported: 4 was registered and then changed, but it is a
    // single entry.
    QCOMPARE(aud_event_loop_export_sockets(loop, 0, &app), 1u);
    QVERIFY(aud_socket_set_contains(&app, 4));
    QCOMPARE(aud_event_loop_set_socket_handler(loop, 4, 0, nullptr, nullptr, 0), aud_error_t(AUD_SUCCESS));
    aud_socket_set_clear(&app);
    QCOMPARE(aud_event_loop_export_sockets(loop, 0, &app), 0u);
    aud_event_loop_delete(loop);
}

// Checks firing order, the limits of what is due, relative starts and refused parameters.
void TestDantePlatform::timerOrdering()
{
    aud_event_loop_t *loop = nullptr;
    QCOMPARE(aud_event_loop_new(&loop), aud_error_t(AUD_SUCCESS));
    Fired fired;
    struct Row { const char *name; aud_time_t expiry; };
    // Started out of order on purpose. Two timers share 1003 and must fire in the order they were
    // started; "at-now" expires exactly at the pass's time and is due, "future" expires one
    // microsecond later and is not.
    const Row rows[] = {{"late", at(1005)}, {"first-of-two", at(1003)}, {"second-of-two", at(1003)},
                        {"early", at(1001, 500000)}, {"at-now", at(1004)}, {"future", at(1004, 1)}};
    // Sized once, because the timers hold pointers to these elements and a growing vector would
    // move them.
    std::vector<TimerCtx> ctx(std::size(rows));
    std::vector<aud_timer_t *> timers;
    for (size_t i = 0; i < std::size(rows); ++i) {
        ctx[i] = {&fired, rows[i].name, {}};
        aud_timer_t *t = nullptr;
        QCOMPARE(aud_timer_new(loop, onTimer, &ctx[i], &t), aud_error_t(AUD_SUCCESS));
        QVERIFY(!aud_timer_is_running(t));
        QVERIFY(!aud_timer_get_expiry(t));
        QCOMPARE(aud_timer_start(t, &rows[i].expiry, nullptr), aud_error_t(AUD_SUCCESS));
        QVERIFY(aud_timer_is_running(t));
        timers.push_back(t);
    }
    // The deadline goes in as the latest acceptable time and is brought forward to the earliest
    // expiry, here 1001.5 s.
    aud_time_t deadline = at(2000);
    aud_event_loop_next_deadline(loop, &deadline);
    QCOMPARE(deadline.seconds, 1001);
    QCOMPARE(deadline.microseconds, 500000);

    aud_time_t now = at(1004);
    aud_event_loop_run_timers(loop, &now);
    QCOMPARE(fired.names, QStringList({"early", "first-of-two", "second-of-two", "at-now"}));
    // "early" fired and, being a one-shot, no longer runs. timers[0] is "late", due at 1005 and
    // still waiting.
    QVERIFY(!aud_timer_is_running(timers[0 + 3]));
    QVERIFY(aud_timer_is_running(timers[0]));
    fired.names.clear();
    now = at(1010);
    aud_event_loop_run_timers(loop, &now);
    QCOMPARE(fired.names, QStringList({"future", "late"}));

    // A relative start uses the library clock.
    FakeClock::set(2000, 900000);
    // 2000.9 s + 0.2 s is 2001.1 s, so the microseconds must carry into the seconds.
    aud_time_t delay = at(0, 200000);
    QCOMPARE(aud_timer_start(timers[0], nullptr, &delay), aud_error_t(AUD_SUCCESS));
    QCOMPARE(aud_timer_get_expiry(timers[0])->seconds, 2001);
    QCOMPARE(aud_timer_get_expiry(timers[0])->microseconds, 100000);
    // With neither a time nor a delay there is nothing to expire at, so the start is refused.
    QCOMPARE(aud_timer_start(timers[0], nullptr, nullptr), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    QCOMPARE(aud_timer_stop(timers[0]), aud_error_t(AUD_SUCCESS));
    QVERIFY(!aud_timer_get_expiry(timers[0]));

    // A timer with a zero period would be due again as soon as it fired, so both ways of starting
    // one refuse it.
    aud_time_t zero = at(0, 0);
    QCOMPARE(aud_timer_start_periodic(timers[1], nullptr, &zero), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    aud_timer_t *sched = nullptr;
    QCOMPARE(aud_timer_schedule_periodic(loop, onTimer, nullptr, &zero, nullptr, &sched), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    QCOMPARE(aud_timer_new(nullptr, onTimer, nullptr, &sched), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    QCOMPARE(aud_timer_new(loop, nullptr, nullptr, &sched), aud_error_t(AUD_ERR_INVALIDPARAMETER));

    // A scheduled one-shot is not stoppable by the owner and is freed after it fires.
    TimerCtx once{&fired, "once", {}};
    fired.names.clear();
    QCOMPARE(aud_timer_schedule_once(loop, onTimer, nullptr, &delay, &once, &sched), aud_error_t(AUD_SUCCESS));
    QCOMPARE(aud_timer_stop(sched), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    // The clock still stands at 2000.9, so the call is due at 2001.1 and well past by now. The
    // other timers have fired or been stopped, which leaves "once" alone in the list.
    now = at(3000);
    aud_event_loop_run_timers(loop, &now);
    QCOMPARE(fired.names, QStringList({"once"}));

    // These timers belong to the test and are deleted while their loop still exists.
    for (aud_timer_t *t : timers)
        aud_timer_delete(t);
    aud_event_loop_delete(loop);
}

// A periodic timer counts its next period from the time it was dispatched, not from the time it
// was due, so a late pass does not cause a burst of catch-up calls.
void TestDantePlatform::periodicTimerKeepsPeriodFromDispatch()
{
    aud_event_loop_t *loop = nullptr;
    aud_event_loop_new(&loop);
    Fired fired;
    TimerCtx ctx{&fired, "tick", {}};
    aud_timer_t *t = nullptr;
    aud_timer_new(loop, onTimer, &ctx, &t);
    aud_time_t period = at(1);
    aud_time_t first = at(1001);
    QCOMPARE(aud_timer_start_periodic(t, &first, &period), aud_error_t(AUD_SUCCESS));
    aud_time_t now = at(1003, 500000); // ran late
    aud_event_loop_run_timers(loop, &now);
    // Due at 1001 and run at 1003.5, it fires once and not again for 1002 and 1003. The next
    // expiry is 1003.5 + 1 = 1004.5.
    QCOMPARE(fired.names.size(), 1);
    QCOMPARE(aud_timer_get_expiry(t)->seconds, 1004);
    QCOMPARE(aud_timer_get_expiry(t)->microseconds, 500000);
    QVERIFY(aud_timer_is_running(t));

    // Without a first time the first expiry is one period from now.
    FakeClock::set(5000);
    aud_time_t halfSecond = at(0, 1500000); // normalised to 1.5 s
    // Starting a running timer replaces its schedule: 5000 + 1.5 gives 5001.5 instead of the
    // 1004.5 it had.
    QCOMPARE(aud_timer_start_periodic(t, nullptr, &halfSecond), aud_error_t(AUD_SUCCESS));
    QCOMPARE(aud_timer_get_expiry(t)->seconds, 5001);
    QCOMPARE(aud_timer_get_expiry(t)->microseconds, 500000);
    aud_timer_delete(t);
    aud_event_loop_delete(loop);
}

// Callbacks may change the timer list while the loop is walking it. A loop that gathered the due
// timers beforehand, or kept a pointer to the next one, would fire a stopped timer or touch a
// deleted one.
void TestDantePlatform::timerChangesDuringDispatch()
{
    aud_event_loop_t *loop = nullptr;
    aud_event_loop_new(&loop);
    Fired fired;
    aud_timer_t *a = nullptr, *b = nullptr, *c = nullptr, *self = nullptr;
    TimerCtx ca{&fired, "a", {}}, cb{&fired, "b", {}}, cc{&fired, "c", {}}, cs{&fired, "self", {}};
    aud_timer_new(loop, onTimer, &ca, &a);
    aud_timer_new(loop, onTimer, &cb, &b);
    aud_timer_new(loop, onTimer, &cc, &c);
    aud_timer_new(loop, onTimer, &cs, &self);
    // a stops b and deletes c, both due in the same pass; self deletes itself; a re-arms
    // itself for a time already due, which must wait for the next pass.
    ca.action = [&](aud_timer_t *t) {
        aud_timer_stop(b);
        aud_timer_delete(c);
        c = nullptr;
        aud_time_t due = at(1000);
        // 1000 is earlier than the pass's time, so a loop that took it up in the same pass would
        // fire this timer without end.
        aud_timer_start(t, &due, nullptr);
    };
    // Deletes the timer whose callback is running, so the loop may not use the timer after the
    // callback returns.
    cs.action = [&](aud_timer_t *t) {
        aud_timer_delete(t);
        self = nullptr;
    };
    aud_time_t t1 = at(1001), t2 = at(1002), t3 = at(1003);
    // self and a expire together, and self is started first, so it fires first.
    aud_timer_start(self, &t1, nullptr);
    aud_timer_start(a, &t1, nullptr);
    aud_timer_start(b, &t2, nullptr);
    aud_timer_start(c, &t3, nullptr);
    // At 1010 all four are due; b and c stay silent only because of what a does.
    aud_time_t now = at(1010);
    aud_event_loop_run_timers(loop, &now);
    QCOMPARE(fired.names, QStringList({"self", "a"}));
    QVERIFY(!aud_timer_is_running(b));
    QVERIFY(aud_timer_is_running(a));
    fired.names.clear();
    // The same time again: a fires for the expiry it set itself. Its action runs a second time,
    // now stopping an idle b and passing a null c to aud_timer_delete, and it re-arms a once more.
    aud_event_loop_run_timers(loop, &now);
    QCOMPARE(fired.names, QStringList({"a"}));
    aud_timer_delete(a);
    aud_timer_delete(b);
    aud_event_loop_delete(loop);
}

namespace {
// A flag of -1 means that no deferred function has stored one yet.
struct DeferLog {
    QStringList calls;
    aud_event_loop_t *loop = nullptr;
    int flag = -1;
};

// Records its run and, in a normal pass, queues another call from inside the callback.
void deferredA(int flag, aud_event_loop_t *loop, uint32_t, void *context)
{
    auto *log = static_cast<DeferLog *>(context);
    log->calls << "A";
    log->flag = flag;
    // Flag 1 is passed when the loop is being deleted. There is no later pass then, so nothing
    // more is queued.
    if (flag == 0) {
        // queued from inside: must run in the next pass
        aud_event_loop_defer_call(loop, nullptr, [](int, aud_event_loop_t *, uint32_t, void *c) {
            static_cast<DeferLog *>(c)->calls << "inner";
        }, context);
    }
}

void deferredB(int flag, aud_event_loop_t *, uint32_t, void *context)
{
    auto *log = static_cast<DeferLog *>(context);
    log->calls << "B";
    log->flag = flag;
}
} // namespace

// Follows deferred calls through queueing, cancelling, running and the deletion of their loop.
void TestDantePlatform::deferredCalls()
{
    aud_event_loop_t *loop = nullptr;
    aud_event_loop_new(&loop);
    DeferLog log, other;
    uint32_t idA = 0, idB = 0, idC = 0;
    QCOMPARE(aud_event_loop_defer_call(loop, &idA, deferredA, &log), aud_error_t(AUD_SUCCESS));
    QCOMPARE(aud_event_loop_defer_call(loop, &idB, deferredB, &log), aud_error_t(AUD_SUCCESS));
    QCOMPARE(aud_event_loop_defer_call(loop, &idC, deferredB, &log), aud_error_t(AUD_SUCCESS));
    QCOMPARE(idA, 1u);
    QCOMPARE(idB, 2u);
    // The id may be left out, as a null pointer, but the function may not.
    QCOMPARE(aud_event_loop_defer_call(loop, nullptr, nullptr, &log), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    // wrong context or function: not found, and the call still runs
    QCOMPARE(aud_event_loop_cancel_deferred_call(loop, idB, deferredB, &other), aud_error_t(AUD_ERR_NOTFOUND));
    QCOMPARE(aud_event_loop_cancel_deferred_call(loop, idB, deferredA, &log), aud_error_t(AUD_ERR_NOTFOUND));
    QCOMPARE(aud_event_loop_cancel_deferred_call(loop, 99, deferredB, &log), aud_error_t(AUD_ERR_NOTFOUND));
    // 0 is not a valid id and is refused as a parameter, while 99 is merely not found.
    QCOMPARE(aud_event_loop_cancel_deferred_call(loop, 0, deferredB, &log), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    // id, function and context all match here, so this call goes away and the first pass shows one
    // B instead of two.
    QCOMPARE(aud_event_loop_cancel_deferred_call(loop, idC, deferredB, &log), aud_error_t(AUD_SUCCESS));

    // A waiting call pulls the deadline down to 0, so the application does not sleep before
    // running it.
    aud_time_t deadline = at(5000);
    aud_event_loop_next_deadline(loop, &deadline);
    QCOMPARE(deadline.seconds, 0);

    // A pass runs what was queued before it began. A queues "inner" during this pass, so it
    // appears only after the next one.
    aud_event_loop_run_deferred(loop);
    QCOMPARE(log.calls, QStringList({"A", "B"}));
    aud_event_loop_run_deferred(loop);
    QCOMPARE(log.calls, QStringList({"A", "B", "inner"}));
    // An id that already ran cannot be cancelled.
    QCOMPARE(aud_event_loop_cancel_deferred_call(loop, idA, deferredA, &log), aud_error_t(AUD_ERR_NOTFOUND));

    // Growing past the first 16 entries keeps every call, in order.
    QStringList expected;
    for (int i = 0; i < 40; ++i)
        aud_event_loop_defer_call(loop, nullptr, deferredB, &log);
    // The 40 calls are queued but have not run, so this drops only the names from the earlier
    // passes.
    log.calls.clear();
    aud_event_loop_run_deferred(loop);
    QCOMPARE(log.calls.size(), 40);

    // Deleting the loop calls what is still queued with flag 1.
    uint32_t idLast = 0;
    aud_event_loop_defer_call(loop, &idLast, deferredB, &log);
    // The loop switches between two lists, and ids from the second have the top bit set. The first
    // ids, 1 and 2, came from the first list; after three passes the second is in use.
    QVERIFY(idLast & 0x80000000u); // the third pass left the second list current
    // Reset so that the 1 checked below can only come from the deletion. The log must still exist
    // at that point, since the queued call writes to it.
    log.flag = -1;
    aud_event_loop_delete(loop);
    QCOMPARE(log.flag, 1);
}

// Checks how the runtime turns its timers, deferred calls and socket handlers into a timeout and
// descriptor sets for the application's select().
void TestDantePlatform::prepareSelect()
{
    aud_env_t *env = nullptr;
    QCOMPARE(aud_env_new(AUD_ENV_OWN_EVENT_LOOP, &env), aud_error_t(AUD_SUCCESS));
    dante_runtime_t *rt = nullptr;
    QCOMPARE(dante_runtime_new(env, &rt), aud_error_t(AUD_SUCCESS));
    aud_event_loop_t *loop = dante_runtime_get_event_loop(rt);
    // The runtime has no loop of its own here but uses the one its environment owns, which is why
    // the environment is deleted last.
    QCOMPARE(loop, aud_env_get_event_loop(env));

    dante_sockets_t sockets;
    dante_sockets_clear(&sockets);
    // Goes in as 1 s and comes out as 60 s, so the timeout is purely an output; 60 s is the wait
    // when nothing is pending.
    aud_time_t timeout = at(1);
    QCOMPARE(dante_runtime_prepare_select(rt, &sockets, &timeout), aud_error_t(AUD_SUCCESS));
    QCOMPARE(sockets.count, 0u);
    QCOMPARE(timeout.seconds, 60);
    QCOMPARE(timeout.microseconds, 0);

    Fired fired;
    TimerCtx ctx{&fired, "t", {}};
    aud_timer_t *t = nullptr;
    aud_timer_new(loop, onTimer, &ctx, &t);
    // With the clock at 1000 the timer is due at 1002.5. Once the clock is set to 1003 it is half
    // a second late, and the timeout must be 0 rather than negative.
    aud_time_t delay = at(2, 500000);
    aud_timer_start(t, nullptr, &delay);
    QCOMPARE(dante_runtime_prepare_select(rt, nullptr, &timeout), aud_error_t(AUD_SUCCESS));
    QCOMPARE(timeout.seconds, 2);
    QCOMPARE(timeout.microseconds, 500000);
    FakeClock::set(1003); // overdue
    dante_runtime_prepare_select(rt, nullptr, &timeout);
    QCOMPARE(timeout.seconds, 0);
    QCOMPARE(timeout.microseconds, 0);
    // Without sockets the call still runs due timers and, further down, deferred calls.
    QCOMPARE(dante_runtime_process(rt, nullptr), aud_error_t(AUD_SUCCESS));
    QCOMPARE(fired.names, QStringList({"t"}));

    DeferLog log;
    aud_event_loop_defer_call(loop, nullptr, deferredB, &log);
    // The timeout was left at 0, so it is set to 1 s again to show that the waiting call brings it
    // back to 0.
    timeout = at(1);
    dante_runtime_prepare_select(rt, nullptr, &timeout);
    QCOMPARE(timeout.seconds, 0);
    QCOMPARE(timeout.microseconds, 0);
    QCOMPARE(dante_runtime_process(rt, nullptr), aud_error_t(AUD_SUCCESS));
    QCOMPARE(log.calls, QStringList({"B"}));

    // Exported sockets are only added: the read and write sets each get theirs.
    auto h = [](int, aud_socket_t, unsigned, void *) {};
    // No select() is made on these descriptors, so the numbers need not be open sockets.
    aud_event_loop_set_socket_handler(loop, 3, AUD_EVENT_SET_READ, h, nullptr, 0);
    aud_event_loop_set_socket_handler(loop, 6, AUD_EVENT_SET_WRITE, h, nullptr, 0);
    aud_event_loop_set_socket_handler(loop, 8, AUD_EVENT_SET_OTHER, h, nullptr, 0);
    dante_sockets_clear(&sockets);
    aud_socket_set_add(&sockets.read_fds, 5); // the application's own
    QCOMPARE(dante_runtime_prepare_select(rt, &sockets, nullptr), aud_error_t(AUD_SUCCESS));
    QCOMPARE(sockets.count, 2u);
    QVERIFY(aud_socket_set_contains(&sockets.read_fds, 3));
    QVERIFY(aud_socket_set_contains(&sockets.read_fds, 5));
    QVERIFY(aud_socket_set_contains(&sockets.write_fds, 6));
    // A socket registered for the third set must not turn up among those to read.
    QVERIFY(!aud_socket_set_contains(&sockets.read_fds, 8));
    // The application's 5 is higher than the exported 3, so the maximum must not drop.
    QCOMPARE(sockets.read_fds.max_fd, 5);

    QCOMPARE(dante_runtime_prepare_select(nullptr, &sockets, nullptr), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    QCOMPARE(dante_runtime_process(nullptr, nullptr), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    aud_timer_delete(t);
    QCOMPARE(dante_runtime_delete(rt), aud_error_t(AUD_SUCCESS));
    // Deleting a null runtime has its own error, unlike the null calls above.
    QCOMPARE(dante_runtime_delete(nullptr), aud_error_t(AUD_ERR_NOTINITIALISED));
    aud_env_delete(env);
}

namespace {
// Switches for onReadable: a non-null rt makes it call back into the runtime, and removeSelf makes
// it take its own handler out, for which loop must be set.
struct SocketCtx {
    int calls = 0;
    aud_event_loop_t *loop = nullptr;
    dante_runtime_t *rt = nullptr;
    bool removeSelf = false;
    aud_error_t reentry = AUD_SUCCESS;
};

void onReadable(int, aud_socket_t sock, unsigned set, void *context)
{
    auto *ctx = static_cast<SocketCtx *>(context);
    ctx->calls++;
    char buf[64];
    size_t n = sizeof buf;
    // Takes one datagram per call, so any others stay queued and keep the socket readable.
    aud_socket_recv(sock, buf, &n);
    if (ctx->rt)
        ctx->reentry = dante_runtime_process(ctx->rt, nullptr);
    if (ctx->removeSelf)
        aud_event_loop_set_socket_handler(ctx->loop, sock, set, nullptr, nullptr, 0);
}

// One turn of the application's pump.
aud_error_t pumpTurn(dante_runtime_t *rt, dante_sockets_t *sockets, int appSocket = -1)
{
    // The order matters: clear the sets, add the application's socket, let the runtime add its
    // own, and only then select. Clearing later would lose sockets.
    dante_sockets_clear(sockets);
    if (appSocket >= 0)
        aud_socket_set_add(&sockets->read_fds, appSocket);
    aud_time_t timeout = {1, 0};
    dante_runtime_prepare_select(rt, sockets, &timeout);
    // Anything of a second or more becomes 1 s, so the runtime's 60 s idle timeout cannot stall a
    // test. Shorter waits are kept.
    if (timeout.seconds > 0)
        timeout = {1, 0};
    aud_error_t result = dante_sockets_select(sockets, &timeout);
    // The sets are meaningful only after a successful select, so nothing is dispatched otherwise.
    if (result != AUD_SUCCESS)
        return result;
    return dante_runtime_process(rt, sockets);
}
} // namespace

// Library and application share one select(): the runtime must handle its own sockets and leave
// the application's alone.
void TestDantePlatform::processDispatchesLibrarySocketsOnce()
{
    FakeClock::uninstall(); // real select below
    aud_env_t *env = nullptr;
    aud_env_new(AUD_ENV_OWN_EVENT_LOOP, &env);
    dante_runtime_t *rt = nullptr;
    dante_runtime_new(env, &rt);
    aud_event_loop_t *loop = dante_runtime_get_event_loop(rt);

    uint16_t libPort = 0, appPort = 0;
    aud_socket_t lib = boundLoopbackSocket(&libPort);
    aud_socket_t app = boundLoopbackSocket(&appPort);
    SocketCtx ctx;
    QCOMPARE(aud_event_loop_set_socket_handler(loop, lib, AUD_EVENT_SET_READ, onReadable, &ctx, 0), aud_error_t(AUD_SUCCESS));
    sendTo(libPort, "to library");
    sendTo(appPort, "to application");
    // Waits for both datagrams to arrive, so that a single select() finds both sockets ready.
    aud_socket_wait_readable(lib, nullptr);
    aud_socket_wait_readable(app, nullptr);

    dante_sockets_t sockets;
    QCOMPARE(pumpTurn(rt, &sockets, app), aud_error_t(AUD_SUCCESS));
    QCOMPARE(ctx.calls, 1);
    QVERIFY(!aud_socket_set_contains(&sockets.read_fds, lib)); // handled and taken out
    QVERIFY(aud_socket_set_contains(&sockets.read_fds, app)); // left for the application
    QCOMPARE(sockets.count, 1u);

    // The handler goes before the socket is closed; otherwise the loop would go on exporting a
    // descriptor that is closed or already reused.
    aud_event_loop_set_socket_handler(loop, lib, AUD_EVENT_SET_READ, nullptr, nullptr, 0);
    aud_socket_close(&lib);
    aud_socket_close(&app);
    dante_runtime_delete(rt);
    aud_env_delete(env);
}

// A handler that removes its own entry and calls the runtime again must upset neither the dispatch
// it runs in nor later turns.
void TestDantePlatform::handlerRemovingItselfAndReentry()
{
    FakeClock::uninstall();
    aud_env_t *env = nullptr;
    aud_env_new(AUD_ENV_OWN_EVENT_LOOP, &env);
    dante_runtime_t *rt = nullptr;
    dante_runtime_new(env, &rt);
    aud_event_loop_t *loop = dante_runtime_get_event_loop(rt);

    uint16_t port = 0;
    aud_socket_t s = boundLoopbackSocket(&port);
    SocketCtx ctx;
    ctx.loop = loop;
    ctx.rt = rt;
    ctx.removeSelf = true;
    aud_event_loop_set_socket_handler(loop, s, AUD_EVENT_SET_READ, onReadable, &ctx, 0);
    // The handler reads one datagram per call, so the second stays queued. If the handler were
    // still registered, the socket would be reported again.
    sendTo(port, "one");
    sendTo(port, "two");
    aud_socket_wait_readable(s, nullptr);

    dante_sockets_t sockets;
    QCOMPARE(pumpTurn(rt, &sockets), aud_error_t(AUD_SUCCESS));
    QCOMPARE(ctx.calls, 1);
    // The nested call is refused and does not start a second dispatch, while the outer one still
    // ends in success.
    QCOMPARE(ctx.reentry, aud_error_t(AUD_ERR_INVALIDSTATE));
    // The entry is gone: nothing is exported any more though a datagram is still queued.
    dante_sockets_clear(&sockets);
    dante_runtime_prepare_select(rt, &sockets, nullptr);
    QCOMPARE(sockets.count, 0u);
    // The handler has already taken itself out, so the socket can be closed directly.
    aud_socket_close(&s);
    dante_runtime_delete(rt);
    aud_env_delete(env);
}
