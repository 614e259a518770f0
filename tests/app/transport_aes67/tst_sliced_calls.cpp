#include "DelayedCalls.h"
#include "SlicedCalls.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <numeric>

namespace {

class Emitter : public QObject
{
    Q_OBJECT
signals:
    void number(int n);
    void text(QString s, QString t);
};

class Receiver : public QObject
{
    Q_OBJECT
public:
    QStringList seen;
    void number(int n) { seen << QString::number(n); }
    bool text(QString s, QString t)
    {
        seen << s + t;
        return true;
    }
};

} // namespace

class tst_SlicedCalls : public QObject
{
    Q_OBJECT
private slots:
    // Every call runs once, in order, however the queue is cut into slices.
    void runsAllInOrder_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("budgetMs");
        QTest::addColumn<int>("slices");
        QTest::newRow("one call per slice") << 7 << 0 << 7;
        QTest::newRow("all in one slice") << 50 << 60000 << 1;
        QTest::newRow("single call") << 1 << 0 << 1;
    }
    void runsAllInOrder()
    {
        QFETCH(int, count);
        QFETCH(int, budgetMs);
        QFETCH(int, slices);
        SlicedCalls calls(budgetMs);
        QSignalSpy done(&calls, &SlicedCalls::sliceDone);
        QVector<int> ran;
        for (int i = 0; i < count; ++i)
            calls.post([&ran, i] { ran << i; });
        QVERIFY(ran.isEmpty());
        QCOMPARE(calls.pending(), count);
        QTRY_COMPARE(ran.size(), count);
        QVector<int> expected(count);
        std::iota(expected.begin(), expected.end(), 0);
        QCOMPARE(ran, expected);
        QCOMPARE(done.count(), slices);
        QCOMPARE(done.last().at(1).toInt(), 0);
        QCOMPARE(calls.pending(), 0);
    }

    // A call posted by a running call waits behind those already queued.
    void postFromACallGoesLast()
    {
        SlicedCalls calls(60000);
        QStringList ran;
        calls.post([&] {
            ran << "a";
            calls.post([&] { ran << "c"; });
        });
        calls.post([&] { ran << "b"; });
        QTRY_COMPARE(ran, QStringList({ "a", "b", "c" }));
    }

    void clearDropsWaitingCalls()
    {
        SlicedCalls calls(0);
        int ran = 0;
        for (int i = 0; i < 3; ++i)
            calls.post([&] { ++ran; });
        calls.clear();
        QCOMPARE(calls.pending(), 0);
        calls.post([&] { ran += 10; });
        QTRY_COMPARE(ran, 10);
        QTest::qWait(20);
        QCOMPARE(ran, 10);
    }

    // Signals of two kinds from another thread reach their slots in emission order, none lost
    // or repeated, across slice boundaries; a receiver that is gone gets nothing.
    void attachKeepsOrderAcrossSignals()
    {
        SlicedCalls calls(0);
        Receiver receiver;
        Emitter emitter;
        calls.attach(&emitter, &Emitter::number, &receiver, &Receiver::number);
        calls.attach(&emitter, &Emitter::text, &receiver, &Receiver::text);
        QStringList expected;
        for (int i = 0; i < 40; ++i)
            expected << (i % 3 ? QString::number(i) : QString("t%1").arg(i) + "x");
        QThread *worker = QThread::create([&] {
            for (int i = 0; i < 40; ++i) {
                if (i % 3)
                    emit emitter.number(i);
                else
                    emit emitter.text(QString("t%1").arg(i), "x");
            }
        });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        QTRY_COMPARE(receiver.seen, expected);

        auto *gone = new Receiver;
        calls.attach(&emitter, &Emitter::number, gone, &Receiver::number);
        emit emitter.number(1);
        QCoreApplication::sendPostedEvents(); // the queued signal becomes a waiting call
        delete gone;
        QTRY_COMPARE(calls.pending(), 0);
    }

    // Delayed calls, posted a burst at a time and later one more: each runs once, in the order
    // posted, never before its delay is over; one whose receiver has gone is dropped.
    void delayedCallsRunInOrderAfterTheirDelay()
    {
        DelayedCalls calls(60);
        QObject kept;
        auto *gone = new QObject;
        QElapsedTimer clock;
        clock.start();
        QVector<QPair<int, qint64>> ran;
        const auto run = [&](int i) {
            return [&ran, &clock, i] { ran.append({ i, clock.elapsed() }); };
        };
        for (int i = 0; i < 100; ++i)
            calls.post(i == 50 ? gone : &kept, run(i));
        QCOMPARE(calls.pending(), 100);
        QTest::qWait(30);
        calls.post(&kept, run(100));
        delete gone;
        QTRY_COMPARE(calls.pending(), 0);
        QCOMPARE(ran.size(), 100);
        for (int i = 0; i < ran.size(); ++i) {
            const int expected = i < 50 ? i : i + 1;
            QCOMPARE(ran.at(i).first, expected);
            QVERIFY(ran.at(i).second >= (expected == 100 ? 90 : 60));
        }
    }
};

QTEST_MAIN(tst_SlicedCalls)
#include "tst_sliced_calls.moc"
