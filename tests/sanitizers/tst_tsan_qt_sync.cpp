// The thread sanitizer against the hand-overs Qt makes out of its sight (tsan_qt_sync.cpp).
// Each case runs in a child process of this program and the sanitizer's output there is read:
// a hand-over through Qt must pass without a report, and a race made beside one must still be
// reported.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QProcess>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QVector>
#include <QtTest>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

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

// Written on the emitting thread by a slot connected by name and run at once, read on another
// thread after a pause.
int raceNamedDirectSlot()
{
    Shared shared;
    Emitter emitter;
    Receiver receiver;
    receiver.shared = &shared;
    QObject::connect(&emitter, SIGNAL(ping()), &receiver, SLOT(writeAfter()), Qt::DirectConnection);
    std::unique_ptr<QThread> writer(QThread::create([&] { emitter.ping(); }));
    writer->start();
    QThread::msleep(200);
    const int seen = shared.after;
    writer->wait();
    return seen == 1 ? 0 : 1;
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

const std::map<QByteArray, std::function<int()>> &scenarios()
{
    static const std::map<QByteArray, std::function<int()>> all {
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
        { "raceNamedDirectSlot", raceNamedDirectSlot },
        { "raceTextAssigned", raceTextAssigned },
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

void TestTsanQtSync::handOvers_data()
{
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<bool>("race");
    for (const auto &s : scenarios())
        QTest::newRow(s.first.constData()) << s.first << s.first.startsWith("race");
}

void TestTsanQtSync::handOvers()
{
    QFETCH(QByteArray, scenario);
    QFETCH(bool, race);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--scenario"), QString::fromLatin1(scenario) });
    QVERIFY(child.waitForFinished(120000));
    const QByteArray report = child.readAllStandardError();
    const bool reported = report.contains("WARNING: ThreadSanitizer");
    if (race) {
        QVERIFY2(report.contains("WARNING: ThreadSanitizer: data race") && report.contains(scenario),
            "the race was not reported");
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
        return found == scenarios().end() ? 3 : found->second();
    }
    TestTsanQtSync test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tsan_qt_sync.moc"
