// The thread sanitizer against the hand-overs Qt makes out of its sight (tsan_qt_sync.cpp).
// Each case runs in a child process of this program and the sanitizer's output there is read:
// a hand-over through Qt must pass without a report, and a race made beside one must still be
// reported. Built and run only under the thread sanitizer: every row fails only there.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImage>
#include <QMutex>
#include <QProcess>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QVector>
#include <QtTest>

#include "QtSignalSpyCallbacks.h"

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <thread>

namespace {

// Written on one thread, read on another with nothing but Qt's hand-over between them.
struct Shared
{
    int before = 0;
    int after = 0;
};

class Emitter : public QObject
{
    Q_OBJECT
signals:
    void handed(const QString &text);
    void ping();
    void levels(const QString &name, const QVector<quint8> &first, const QVector<quint8> &second);
    void values(const QVector<quint8> &values);
    void other();
};

class Receiver : public QObject
{
    Q_OBJECT
public:
    Shared *shared = nullptr;
    QSemaphore *done = nullptr;
    int seen = 0;
    QString kept;

public slots:
    void take(const QString &text)
    {
        seen = shared->before;
        kept = text;
        done->release();
    }
    void takeAfter()
    {
        seen = shared->after;
        done->release();
    }
    void takeLevels(const QString &name, const QVector<quint8> &first, const QVector<quint8> &)
    {
        seen = shared->before + name.size() + first.size();
        done->release();
    }
    void writeAfter() { shared->after = 1; }
    void takeValues(const QVector<quint8> &values)
    {
        seen = values.size();
        done->release();
    }
};

// Looks at every event the application delivers before its receiver does, as a main window's
// filter does.
class Peeker : public QObject
{
public:
    int metaCalls = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++metaCalls;
        return QObject::eventFilter(watched, event);
    }
};

// Reads what the other thread wrote before it deleted this one.
class Doomed : public QObject
{
public:
    Shared *shared = nullptr;
    QSemaphore *done = nullptr;
    ~Doomed() override
    {
        const int seen = shared->before;
        Q_UNUSED(seen)
        done->release();
    }
};

// A thread reading, after its loop ends, what the thread that quit it wrote first.
class Quitted : public QThread
{
public:
    Shared *shared = nullptr;
    int seen = 0;

protected:
    void run() override
    {
        exec();
        seen = shared->before;
    }
};

// A receiver living on a thread of its own, the thread's loop running.
struct Rig
{
    Shared shared;
    QSemaphore done;
    Emitter emitter;
    Receiver receiver;
    QThread thread;

    Rig()
    {
        receiver.shared = &shared;
        receiver.done = &done;
        receiver.moveToThread(&thread);
    }
    ~Rig()
    {
        thread.quit();
        thread.wait();
    }
    void start() { thread.start(); }
};

bool waited(QSemaphore &s, int n = 1)
{
    return s.tryAcquire(n, 10000);
}

int queuedSignal()
{
    Rig rig;
    QObject::connect(&rig.emitter, &Emitter::handed, &rig.receiver, &Receiver::take);
    rig.start();
    for (int i = 1; i <= 50; ++i) {
        rig.shared.before = i;
        rig.emitter.handed(QString::number(i));
        if (!waited(rig.done))
            return 1;
    }
    return rig.receiver.kept == QLatin1String("50") ? 0 : 2;
}

// The slots Qt calls at once for a sender connected by name are reached through no slot object
// of ours; its queueing is Qt's all the same.
int namedSignal()
{
    Rig rig;
    QObject::connect(&rig.emitter, SIGNAL(handed(QString)), &rig.receiver, SLOT(take(QString)));
    rig.start();
    for (int i = 1; i <= 50; ++i) {
        rig.shared.before = i;
        rig.emitter.handed(QString::number(i));
        if (!waited(rig.done))
            return 1;
    }
    return 0;
}

// A receiver on the main thread taking levels from an emitter connected to it by name.
struct NamedLevels
{
    Shared shared;
    QSemaphore done;
    Emitter emitter;
    Receiver receiver;

    NamedLevels()
    {
        qRegisterMetaType<QVector<quint8>>("QVector<quint8>");
        receiver.shared = &shared;
        receiver.done = &done;
        QObject::connect(&emitter, SIGNAL(levels(QString, QVector<quint8>, QVector<quint8>)),
            &receiver, SLOT(takeLevels(QString, QVector<quint8>, QVector<quint8>)));
    }
    // n levels from a thread of their own, with a pause after every pause-th.
    std::unique_ptr<QThread> sender(int n, int pause)
    {
        return std::unique_ptr<QThread>(QThread::create([this, n, pause] {
            for (int i = 1; i <= n; ++i) {
                emitter.levels(QStringLiteral("unit"), QVector<quint8>(8, quint8(i)),
                    QVector<quint8>(2, quint8(i)));
                if (i % pause == 0)
                    QThread::msleep(1);
            }
        }));
    }
};

// Handles the main thread's events until done holds n, 20 s at most.
bool handledUntil(const QSemaphore &done, int n)
{
    QDeadlineTimer deadline(20000);
    while (done.available() < n && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done.available() >= n;
}

// Levels whose events an application filter sees before their receiver does.
int namedToFilteredLoop()
{
    NamedLevels rig;
    Peeker peeker;
    QCoreApplication::instance()->installEventFilter(&peeker);
    const int n = 200;
    const std::unique_ptr<QThread> sender = rig.sender(n, 20);
    sender->start();
    const bool handled = handledUntil(rig.done, n);
    sender->wait();
    QCoreApplication::instance()->removeEventFilter(&peeker);
    return handled && peeker.metaCalls >= n ? 0 : 1;
}

// Levels queued to the main thread while it queues calls to itself through Qt Core alone (as a
// state machine's start does): both threads grow and copy the main thread's queue.
int namedBesideOwnPosts()
{
    for (int round = 0; round < 3; ++round) {
        NamedLevels rig;
        Receiver own;
        QSemaphore ownDone;
        own.shared = &rig.shared;
        own.done = &ownDone;
        const int n = 2000;
        const std::unique_ptr<QThread> sender = rig.sender(n, 100);
        sender->start();
        for (int i = 1; i <= n; ++i) {
            QTimer::singleShot(0, &own, SLOT(takeAfter()));
            if (i % 50 == 0)
                QCoreApplication::processEvents();
        }
        const bool handled = handledUntil(rig.done, n) && handledUntil(ownDone, n);
        sender->wait();
        if (!handled)
            return 1;
    }
    return 0;
}

// Text a queued slot reads and does not keep: Qt drops the call's copy, and the emitter its own
// reference later, the last.
int queuedTextRead()
{
    qRegisterMetaType<QVector<quint8>>("QVector<quint8>");
    Rig rig;
    QObject::connect(&rig.emitter, &Emitter::levels, &rig.receiver, &Receiver::takeLevels);
    rig.start();
    QStringList held;
    for (int i = 1; i <= 200; ++i) {
        const QString text = QString::number(i).repeated(8);
        rig.emitter.levels(text, {}, {});
        held << text;
        if (held.size() > 20)
            held.removeFirst();
        if (i % 10 == 0)
            QThread::msleep(1);
    }
    held.clear();
    return waited(rig.done, 200) ? 0 : 1;
}

int queuedLambda()
{
    Rig rig;
    rig.start();
    for (int i = 1; i <= 50; ++i) {
        rig.shared.before = i;
        const QString text = QString::number(i);
        QMetaObject::invokeMethod(
            &rig.receiver, [&rig, text] { rig.receiver.take(text); }, Qt::QueuedConnection);
        if (!waited(rig.done))
            return 1;
    }
    return 0;
}

int blockingLambda()
{
    Rig rig;
    rig.start();
    int sum = 0;
    for (int i = 1; i <= 50; ++i) {
        QMetaObject::invokeMethod(
            &rig.receiver, [&rig, i] { rig.shared.after = i; }, Qt::BlockingQueuedConnection);
        sum += rig.shared.after;
    }
    return sum == 50 * 51 / 2 ? 0 : 2;
}

int singleShot()
{
    Rig rig;
    rig.start();
    for (int i = 1; i <= 20; ++i) {
        rig.shared.before = i;
        QTimer::singleShot(0, &rig.receiver, [&rig] { rig.receiver.take(QString()); });
        if (!waited(rig.done))
            return 1;
    }
    return 0;
}

int deleteLater()
{
    Rig rig;
    rig.start();
    for (int i = 1; i <= 20; ++i) {
        auto *doomed = new Doomed;
        doomed->shared = &rig.shared;
        doomed->done = &rig.done;
        doomed->moveToThread(&rig.thread);
        rig.shared.before = i;
        doomed->deleteLater();
        if (!waited(rig.done))
            return 1;
    }
    return 0;
}

int threadEnd()
{
    for (int i = 1; i <= 10; ++i) {
        Shared shared;
        std::unique_ptr<QThread> t(QThread::create([&shared, i] { shared.after = i; }));
        t->start();
        // Finished well before the wait, which then returns at once.
        QThread::msleep(50);
        if (!t->wait(10000) || shared.after != i)
            return 1;
    }
    return 0;
}

int quitLoop()
{
    Shared shared;
    Quitted t;
    t.shared = &shared;
    t.start();
    QThread::msleep(50);
    shared.before = 3;
    t.quit();
    return t.wait(10000) && t.seen == 3 ? 0 : 1;
}

// Implicitly shared text crossing threads both ways; the last reference goes on either side,
// often inside Qt.
int sharedText()
{
    Rig rig;
    QObject::connect(&rig.emitter, &Emitter::handed, &rig.receiver, &Receiver::take);
    rig.start();
    QStringList held;
    for (int i = 1; i <= 200; ++i) {
        QString text = QString::number(i).repeated(8);
        held << text;
        rig.emitter.handed(text);
        if (held.size() > 3)
            held.removeFirst();
    }
    return waited(rig.done, 200) ? 0 : 1;
}

// Races beside a hand-over: each must be reported.

// Written after the emit that the other thread's slot follows.
int raceWriteAfterEmit()
{
    Rig rig;
    QObject::connect(&rig.emitter, &Emitter::ping, &rig.receiver, &Receiver::takeAfter);
    rig.start();
    for (int i = 1; i <= 20; ++i) {
        rig.emitter.ping();
        rig.shared.after = i;
        if (!waited(rig.done))
            return 1;
    }
    return 0;
}

// Written, then read on another thread after a pause; each thread emits a signal of its own
// object between, which hands nothing over.
int raceBesideEmits()
{
    Shared shared;
    Emitter first;
    Emitter second;
    std::unique_ptr<QThread> writer(QThread::create([&] {
        shared.after = 1;
        first.ping();
    }));
    writer->start();
    QThread::msleep(200);
    second.ping();
    const int seen = shared.after;
    writer->wait();
    return seen == 1 ? 0 : 1;
}

// Written on the emitting thread by a slot connected by name and run at once, read on the main
// thread after a pause (race) or once the writer is waited for.
int namedDirectSlot(bool race)
{
    Shared shared;
    Emitter emitter;
    Receiver receiver;
    receiver.shared = &shared;
    QObject::connect(&emitter, SIGNAL(ping()), &receiver, SLOT(writeAfter()), Qt::DirectConnection);
    std::unique_ptr<QThread> writer(QThread::create([&] { emitter.ping(); }));
    writer->start();
    if (race)
        QThread::msleep(200);
    else
        writer->wait();
    const int seen = shared.after;
    writer->wait();
    return seen == 1 ? 0 : 1;
}

// The same under QtTest's signal dump (-vs), which registers signal-spy callbacks of its own.
class Dumped : public QObject
{
    Q_OBJECT
public:
    explicit Dumped(bool race) : m_race(race) { }
    int result = 1;

private slots:
    void namedDirectSlot() { result = ::namedDirectSlot(m_race); }

private:
    const bool m_race;
};

int namedDirectSlotDumped(bool race)
{
    Dumped test(race);
    const int failures = QTest::qExec(&test, { QStringLiteral("dumped"), QStringLiteral("-vs") });
    return failures == 0 ? test.result : 5;
}

// Conversions large enough for Qt Gui to split over the thread pool, as a window's drawing
// of a big picture does: the pieces run where they are started, and all of them.
int imageConversion()
{
    for (int i = 0; i < 4; ++i) {
        QImage image(800, 425, QImage::Format_ARGB32);
        image.fill(QColor(10, 20, 30 + i, 255));
        const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
        if (opaque.pixel(799, 424) != qRgb(10, 20, 30 + i))
            return 1;
    }
    return 0;
}

// Assigned on one thread while copied on another, with no hand-over at all.
int raceTextAssigned()
{
    QString text = QStringLiteral("start");
    std::atomic<bool> stop { false };
    std::unique_ptr<QThread> reader(QThread::create([&] {
        int n = 0;
        while (!stop.load()) {
            const QString copy = text;
            n += copy.size();
        }
        Q_UNUSED(n)
    }));
    reader->start();
    for (int i = 0; i < 20000; ++i)
        text = QString::number(i);
    stop = true;
    reader->wait();
    return 0;
}

// Values emitted on the main thread and queued to the rig's thread while another thread assigns
// the emitted vector once, from one the main thread made: under a lock the emit holds too, or
// with nothing between (Qt copies the vector for the queued call as the other thread writes it).
int emittedWhileAssigned(bool byName, bool guarded)
{
    qRegisterMetaType<QVector<quint8>>("QVector<quint8>");
    Rig rig;
    if (byName) {
        QObject::connect(&rig.emitter, SIGNAL(values(QVector<quint8>)), &rig.receiver,
            SLOT(takeValues(QVector<quint8>)));
    } else {
        QObject::connect(&rig.emitter, &Emitter::values, &rig.receiver, &Receiver::takeValues);
    }
    rig.start();
    QMutex lock;
    QVector<quint8> values(4, 1);
    const QVector<quint8> spare(8, 2);
    std::unique_ptr<QThread> assigner(QThread::create([&] {
        QThread::msleep(50);
        const QMutexLocker locked(guarded ? &lock : nullptr);
        values = spare;
    }));
    assigner->start();
    const int n = 40;
    for (int i = 0; i < n; ++i) {
        {
            const QMutexLocker locked(guarded ? &lock : nullptr);
            rig.emitter.values(values);
        }
        QThread::msleep(5);
    }
    assigner->wait();
    return waited(rig.done, n) ? 0 : 1;
}

// A worker emits a signal queued to the main thread's receiver, and then another signal of the
// same emitter that nothing is connected to; the receiver's slot reads what the worker wrote
// before the first emit, or between the two.
int otherSignalAfterWrite(bool byName, bool writeFirst)
{
    Shared shared;
    QSemaphore done;
    Emitter emitter;
    Receiver receiver;
    receiver.shared = &shared;
    receiver.done = &done;
    if (byName)
        QObject::connect(&emitter, SIGNAL(ping()), &receiver, SLOT(takeAfter()));
    else
        QObject::connect(&emitter, &Emitter::ping, &receiver, &Receiver::takeAfter);
    std::unique_ptr<QThread> worker(QThread::create([&] {
        if (writeFirst)
            shared.after = 1;
        emitter.ping();
        if (!writeFirst)
            shared.after = 1;
        emitter.other();
    }));
    worker->start();
    // Both emits are over before the call is taken.
    QThread::msleep(200);
    const bool handled = handledUntil(done, 1);
    worker->wait();
    return handled ? 0 : 1;
}

// The main thread's receiver is connected by name to an emitter, and takes a call queued by
// name: by the main thread, beside a worker's write and its emit of another signal of that
// emitter (connected to nothing), or by the worker after its write. With reused, that pair is
// gone first and a new pair at the same addresses, never connected, takes its place.
int callBesideNamedSender(bool reused, bool queuedByWorker)
{
    Shared shared;
    QSemaphore done;
    std::unique_ptr<Emitter> emitter;
    std::unique_ptr<Receiver> receiver;
    const auto make = [&] {
        emitter = std::make_unique<Emitter>();
        receiver = std::make_unique<Receiver>();
    };
    const auto connectByName = [&] {
        QObject::connect(
            emitter.get(), SIGNAL(handed(QString)), receiver.get(), SLOT(take(QString)));
    };
    make();
    connectByName();
    for (int attempt = 0; reused; ++attempt) {
        const void *oldEmitter = emitter.get();
        const void *oldReceiver = receiver.get();
        emitter.reset();
        receiver.reset();
        make();
        if (emitter.get() == oldEmitter && receiver.get() == oldReceiver)
            break;
        if (attempt == 20)
            return 4;
        connectByName();
    }
    receiver->shared = &shared;
    receiver->done = &done;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        shared.after = 1;
        emitter->other();
        if (queuedByWorker)
            QMetaObject::invokeMethod(receiver.get(), "takeAfter", Qt::QueuedConnection);
    }));
    worker->start();
    QThread::msleep(200);
    if (!queuedByWorker)
        QMetaObject::invokeMethod(receiver.get(), "takeAfter", Qt::QueuedConnection);
    const bool handled = handledUntil(done, 1);
    worker->wait();
    return handled ? 0 : 1;
}

// A call queued by name to an object of a thread that has no event loop yet, so no dispatcher Qt
// could wake: the thread makes its loop later and takes the call then. The main thread writes
// before the call, or after it.
int loopLessNamedCall(bool writeFirst)
{
    Shared shared;
    QSemaphore done;
    std::promise<Receiver *> made;
    std::thread worker([&] {
        Receiver receiver;
        receiver.shared = &shared;
        receiver.done = &done;
        made.set_value(&receiver);
        QThread::msleep(200);
        QEventLoop loop;
        const QDeadlineTimer deadline(10000);
        while (receiver.seen == 0 && !deadline.hasExpired()) {
            loop.processEvents();
            QThread::msleep(1);
        }
    });
    Receiver *receiver = made.get_future().get();
    if (writeFirst)
        shared.after = 1;
    QMetaObject::invokeMethod(receiver, "takeAfter", Qt::QueuedConnection);
    if (!writeFirst)
        shared.after = 1;
    const bool handled = waited(done);
    worker.join();
    return handled ? 0 : 1;
}

// Qt's signal-spy callbacks replaced behind the model's back: it would no longer see slots run
// at once by name, and the run must fail, saying so.
int loudCallbacksReplaced()
{
    static QSignalSpyCallbackSet foreign { nullptr, nullptr, nullptr, nullptr };
    qt_signal_spy_callback_set.storeRelease(&foreign);
    Shared shared;
    Emitter emitter;
    Receiver receiver;
    receiver.shared = &shared;
    QObject::connect(&emitter, SIGNAL(ping()), &receiver, SLOT(writeAfter()));
    emitter.ping();
    return 0;
}

// A case and the function a report of its race must name (the case's own name when none).
struct Scenario
{
    template <typename F>
    Scenario(F f, QByteArray name = {}) : run(std::move(f)), frame(std::move(name))
    {
    }
    std::function<int()> run;
    QByteArray frame;
};

const std::map<QByteArray, Scenario> &scenarios()
{
    static const std::map<QByteArray, Scenario> all {
        { "queuedSignal", queuedSignal },
        { "namedSignal", namedSignal },
        { "namedToFilteredLoop", namedToFilteredLoop },
        { "namedBesideOwnPosts", namedBesideOwnPosts },
        { "queuedTextRead", queuedTextRead },
        { "queuedLambda", queuedLambda },
        { "blockingLambda", blockingLambda },
        { "singleShot", singleShot },
        { "deleteLater", deleteLater },
        { "threadEnd", threadEnd },
        { "quitLoop", quitLoop },
        { "sharedText", sharedText },
        { "imageConversion", imageConversion },
        { "raceWriteAfterEmit", raceWriteAfterEmit },
        { "raceBesideEmits", raceBesideEmits },
        { "raceNamedDirectSlot", { [] { return namedDirectSlot(true); }, "namedDirectSlot" } },
        { "raceTextAssigned", raceTextAssigned },
        { "namedDirectSlotDumped", { [] { return namedDirectSlotDumped(false); } } },
        { "raceNamedDirectSlotDumped",
            { [] { return namedDirectSlotDumped(true); }, "namedDirectSlot" } },
        { "loudCallbacksReplaced", loudCallbacksReplaced },
        { "argumentByName", { [] { return emittedWhileAssigned(true, true); } } },
        { "argumentByFunctor", { [] { return emittedWhileAssigned(false, true); } } },
        { "raceArgumentByName",
            { [] { return emittedWhileAssigned(true, false); }, "emittedWhileAssigned" } },
        { "raceArgumentByFunctor",
            { [] { return emittedWhileAssigned(false, false); }, "emittedWhileAssigned" } },
        { "ownSignalByName", { [] { return otherSignalAfterWrite(true, true); } } },
        { "ownSignalByFunctor", { [] { return otherSignalAfterWrite(false, true); } } },
        { "raceOtherSignalByName",
            { [] { return otherSignalAfterWrite(true, false); }, "otherSignalAfterWrite" } },
        { "raceOtherSignalByFunctor",
            { [] { return otherSignalAfterWrite(false, false); }, "otherSignalAfterWrite" } },
        { "callQueuedAfterWrite", { [] { return callBesideNamedSender(false, true); } } },
        { "callQueuedAfterWriteReused", { [] { return callBesideNamedSender(true, true); } } },
        { "raceCallBesideNamedSender",
            { [] { return callBesideNamedSender(false, false); }, "callBesideNamedSender" } },
        { "raceCallBesideReusedPair",
            { [] { return callBesideNamedSender(true, false); }, "callBesideNamedSender" } },
        { "loopLessNamedCall", { [] { return loopLessNamedCall(true); } } },
        { "raceLoopLessNamedCall",
            { [] { return loopLessNamedCall(false); }, "loopLessNamedCall" } },
    };
    return all;
}

} // namespace

class TestTsanQtSync : public QObject
{
    Q_OBJECT
private slots:
    void handOvers_data();
    void handOvers();
};

// A case named race... must be reported as a race, one named loud... must fail saying why, and
// any other must pass without a report.
void TestTsanQtSync::handOvers_data()
{
    QTest::addColumn<QByteArray>("scenario");
    for (const auto &s : scenarios())
        QTest::newRow(s.first.constData()) << s.first;
}

void TestTsanQtSync::handOvers()
{
    QFETCH(QByteArray, scenario);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--scenario"), QString::fromLatin1(scenario) });
    QVERIFY(child.waitForFinished(120000));
    const QByteArray report = child.readAllStandardError();
    const bool reported = report.contains("WARNING: ThreadSanitizer");
    const QByteArray frame = scenarios().at(scenario).frame;
    if (scenario.startsWith("race")) {
        QVERIFY2(report.contains("WARNING: ThreadSanitizer: data race")
                && report.contains(frame.isEmpty() ? scenario : frame),
            "the race was not reported");
    } else if (scenario.startsWith("loud")) {
        QVERIFY2(report.contains("signal-spy callbacks are no longer"), report.constData());
        QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
    } else {
        QVERIFY2(!reported, report.constData());
        QCOMPARE(child.exitCode(), 0);
    }
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--scenario") {
        const auto found = scenarios().find(argv[2]);
        return found == scenarios().end() ? 3 : found->second.run();
    }
    TestTsanQtSync test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tsan_qt_sync.moc"
