#include "DanteDevice.h"
#include "DanteDevices.h"
#include "DevDisco.h"
#include "DiscoveryPacing.h"

#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <numeric>

// The step time-out is driven by hand (timedOut), so no test waits for it.
class TestDevDisco : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void retriesThenGivesUp();
    void stepsInOrder_data();
    void stepsInOrder();
    void duplicateAnswerDoesNotSkipAStep();
    void lateAnswerAfterGivingUpChangesNothing();
    void restartDuringThePauseAsksFromTheFirstStep();
    void burstOfPausesEndsOverSeveralTurns();
    void machineGoneOnAnotherThreadLeavesItsPausesRunning_data();
    void machineGoneOnAnotherThreadLeavesItsPausesRunning();

private:
    struct Fixture
    {
        DanteDevices list;
        DanteDevice *record = nullptr;
        DevDisco *disco = nullptr;
        QStringList requests;
        QStringList log;
    };
    void make(Fixture &f, const QString &vendor);
};

void TestDevDisco::init()
{
    // A long step time-out that never fires by itself; answers paced at once.
    DevDisco::setTimings(600000, 0);
}

void TestDevDisco::make(Fixture &f, const QString &vendor)
{
    f.record = new DanteDevice;
    f.record->setName(QStringLiteral("amp-1"));
    f.record->setDevType(taDevice::DEV_TYPE_DANTE);
    f.record->setVendorId(vendor);
    f.list.addDevice(f.record);
    f.disco = new DevDisco(f.record);
    auto note
        = [&f](const char *what) { return [&f, what](DanteDevice *) { f.requests << what; }; };
    connect(f.disco, &DevDisco::req_dante_info, note("info"));
    connect(f.disco, &DevDisco::req_product_id, note("product"));
    connect(f.disco, &DevDisco::req_dante_lock, note("lock"));
    connect(f.disco, &DevDisco::req_mac_address, note("mac"));
    connect(f.disco, &DevDisco::req_param_lock, note("param"));
    connect(f.disco, &DevDisco::req_firmware, note("firmware"));
    connect(f.disco, &DevDisco::logData, [&f](QString line) { f.log << line; });
}

void TestDevDisco::retriesThenGivesUp()
{
    Fixture f;
    make(f, QStringLiteral("VelmarT"));
    f.disco->start();
    for (int i = 0; i < 9; ++i) {
        // Every restart asks again from the first step.
        QTRY_COMPARE(f.requests.count(QStringLiteral("info")), i + 1);
        f.disco->timedOut();
    }
    QStringList expected;
    for (int i = 1; i <= 8; ++i)
        expected << QStringLiteral("Disco [amp-1] [state = 4] timeout retry... %1").arg(i);
    expected << QStringLiteral("Disco [amp-1] giving up...");
    QCOMPARE(f.log, expected);
    QCOMPARE(f.disco->state(), int(DevDisco::StateDanteInfo));
    QTRY_VERIFY(!f.disco->isRunning());
    QCOMPARE(f.requests.size(), 9);
}

void TestDevDisco::stepsInOrder_data()
{
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QStringList>("requests");
    const QStringList common = { "info", "product", "lock", "mac", "param" };
    QTest::newRow("maker asks the MCU version")
        << "VelmarT" << (common + QStringList { "firmware" });
    QTest::newRow("partner asks the MCU version")
        << "Kalvoret" << (common + QStringList { "firmware" });
    QTest::newRow("other maker skips it") << "Acme" << common;
    QTest::newRow("no vendor skips it") << "" << common;
}

void TestDevDisco::stepsInOrder()
{
    QFETCH(QString, vendor);
    QFETCH(QStringList, requests);
    Fixture f;
    make(f, vendor);
    QString done;
    connect(f.disco, &DevDisco::dev_discovered_done, [&done](QString name) { done = name; });
    f.disco->start();
    for (int step = 0; step < requests.size(); ++step) {
        QTRY_COMPARE(f.requests.size(), step + 1);
        f.disco->reqHandled(f.record);
    }
    QTRY_COMPARE(f.disco->state(), int(DevDisco::StateDone));
    QCOMPARE(f.requests, requests);
    QCOMPARE(done, QStringLiteral("amp-1"));
}

void TestDevDisco::duplicateAnswerDoesNotSkipAStep()
{
    Fixture f;
    make(f, QStringLiteral("VelmarT"));
    DevDisco::setTimings(600000, 5);
    f.disco->start();
    QTRY_COMPARE(f.requests.size(), 1);
    DanteDevice other;
    f.disco->reqHandled(&other); // another record's answer
    f.disco->reqHandled(f.record);
    f.disco->reqHandled(f.record); // the same answer again, inside the pause
    QTRY_COMPARE(f.disco->state(), int(DevDisco::StateProductId));
    QTest::qWait(50);
    QCOMPARE(f.disco->state(), int(DevDisco::StateProductId));
    QCOMPARE(f.requests, QStringList({ "info", "product" }));
}

// Given up is final: an answer that comes late neither advances the machine nor starts its
// step time-out again (which would log the giving-up line once more ten seconds later).
void TestDevDisco::lateAnswerAfterGivingUpChangesNothing()
{
    Fixture f;
    make(f, QStringLiteral("VelmarT"));
    f.disco->start();
    // Nine unanswered steps, the last one given up.
    while (f.disco->timeoutCount() < 9) {
        QTRY_COMPARE(f.requests.size(), f.disco->timeoutCount() + 1);
        f.disco->timedOut();
    }
    QTRY_VERIFY(!f.disco->isRunning());
    DevDisco::setTimings(30, 0);
    f.log.clear();
    f.disco->reqHandled(f.record);
    QTest::qWait(150);
    QCOMPARE(f.log, QStringList());
    QCOMPARE(f.requests.size(), 9);
    QCOMPARE(f.disco->state(), int(DevDisco::StateDanteInfo));
    QCOMPARE(f.disco->timeoutCount(), 9);
}

// The pause after an answer belongs to the sequence it was begun in: a restart inside it (the
// window's "rediscover") asks the first question again and waits for its answer.
void TestDevDisco::restartDuringThePauseAsksFromTheFirstStep()
{
    Fixture f;
    make(f, QStringLiteral("VelmarT"));
    DevDisco::setTimings(600000, 40);
    f.disco->start();
    QTRY_COMPARE(f.requests.size(), 1);
    f.disco->reqHandled(f.record);
    f.disco->restart();
    QTRY_COMPARE(f.requests.size(), 2);
    QTest::qWait(120);
    QCOMPARE(f.requests, QStringList({ "info", "info" }));
    QCOMPARE(f.disco->state(), int(DevDisco::StateDanteInfo));
}

namespace {
// One step after another, each answered by hand; moving on takes some time, as sending a real
// question does.
class SpinningMachine : public DiscoveryPacing
{
public:
    explicit SpinningMachine(std::function<void()> advanced, int pacingMs = 0)
        : DiscoveryPacing(nullptr)
        , m_advanced(std::move(advanced))
    {
        setStepTimings(600000, pacingMs);
    }
    void start() { beginSequence(); }
    void answer()
    {
        if (acceptsAnswer())
            paceAnswer();
    }

protected:
    void buildSequence() override { }
    void stopSequence() override { }
    void advanceSequence() override
    {
        QElapsedTimer spent;
        spent.start();
        while (spent.nsecsElapsed() < 40000) { }
        m_advanced();
    }
    bool inStep() const override { return true; }

private:
    std::function<void()> m_advanced;
};
} // namespace

// Hundreds of machines answered at once end their pauses together: they move on in the order
// of the answers, a few milliseconds of them per turn of the event loop, so an event posted by
// the first is delivered before the last one moves on.
void TestDevDisco::burstOfPausesEndsOverSeveralTurns()
{
    constexpr int count = 300;
    QVector<int> advanced;
    bool turnSeen = false;
    int advancedAfterTurn = 0;
    std::vector<std::unique_ptr<SpinningMachine>> machines;
    for (int i = 0; i < count; ++i)
        machines.push_back(std::make_unique<SpinningMachine>([&, i] {
            if (advanced.isEmpty())
                QMetaObject::invokeMethod(
                    this, [&turnSeen] { turnSeen = true; }, Qt::QueuedConnection);
            advancedAfterTurn += turnSeen ? 1 : 0;
            advanced << i;
        }));
    for (auto &machine : machines)
        machine->start();
    for (auto &machine : machines)
        machine->answer();
    QTRY_COMPARE(advanced.size(), count);
    QVector<int> inOrder(count);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    QCOMPARE(advanced, inOrder);
    QVERIFY(advancedAfterTurn > 0);
}

namespace {
// Runs call on thread (a context object there), waiting for it.
void runOn(QObject *context, const std::function<void()> &call)
{
    if (context->thread() == QThread::currentThread())
        call();
    else
        QMetaObject::invokeMethod(context, call, Qt::BlockingQueuedConnection);
}
} // namespace

// A machine made in one thread and destroyed in another (moved there) leaves the pauses of
// both threads as they were: a machine of the second thread still waiting out its pause moves
// on when it ends.
void TestDevDisco::machineGoneOnAnotherThreadLeavesItsPausesRunning_data()
{
    QTest::addColumn<bool>("goneOnWorker");
    QTest::newRow("made on a worker thread, gone here") << false;
    QTest::newRow("made here, gone on a worker thread") << true;
}

void TestDevDisco::machineGoneOnAnotherThreadLeavesItsPausesRunning()
{
    QFETCH(bool, goneOnWorker);
    QThread worker;
    QObject onWorker;
    onWorker.moveToThread(&worker);
    worker.start();
    QObject *made = goneOnWorker ? static_cast<QObject *>(this) : &onWorker;
    QObject *gone = goneOnWorker ? &onWorker : static_cast<QObject *>(this);
    std::atomic<bool> advanced { false };
    SpinningMachine *waiting = nullptr;
    // Pass or fail, the waiting machine goes on its thread and the worker ends.
    const std::shared_ptr<void> cleanUp(nullptr, [&](void *) {
        runOn(gone, [&] { delete waiting; });
        worker.quit();
        worker.wait();
    });

    SpinningMachine *going = nullptr;
    runOn(made, [&] {
        going = new SpinningMachine([] { });
        going->moveToThread(gone->thread());
    });
    runOn(gone, [&] {
        waiting = new SpinningMachine([&advanced] { advanced = true; }, 50);
        waiting->start();
        waiting->answer();
        delete going;
    });
    QTRY_VERIFY_WITH_TIMEOUT(advanced.load(), 3000);
}

QTEST_GUILESS_MAIN(TestDevDisco)
#include "tst_devdisco.moc"
