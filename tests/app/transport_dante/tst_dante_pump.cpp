#include "VelmarDanteThread.h"

#include <QtTest>

// One pass of the library pump also serves timers and deferred calls when no socket is open.
class TestDantePump : public QObject
{
    Q_OBJECT
private slots:
    void servesWithoutSockets_data();
    void servesWithoutSockets();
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

QTEST_GUILESS_MAIN(TestDantePump)
#include "tst_dante_pump.moc"
