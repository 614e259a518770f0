#include <QtTest>

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include "AcmSocketThread.h"
#include "QueuedSpy.h"
#include "SilentPort.h"

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

Req_Data *record(const QByteArray &bytes)
{
    auto *buf = new quint8[size_t(bytes.size())];
    memcpy(buf, bytes.constData(), size_t(bytes.size()));
    auto *r = new Req_Data;
    r->assign(buf, quint16(bytes.size()));
    return r;
}

const QByteArray muteQuery = hex("00 02 00 00 01 00");
const QByteArray muteAnswer = hex("00 02 00 00 01 01");
const QByteArray attenQuery = hex("00 01 00 00 04 C2 70 00 00");
const QByteArray muteSet = hex("00 02 04 00 01 01");

// The device side: one connection, every message it receives, answers on request or at once.
class Device : public QObject
{
    Q_OBJECT
public:
    explicit Device(const QHostAddress &address = QHostAddress::LocalHost)
    {
        listening = server.listen(address);
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            QVERIFY(listening);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            peer = server.nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, this, [this] {
                framer.append(peer->readAll());
                QByteArray m;
                while (framer.next(&m)) {
                    received << m;
                    if (echo)
                        peer->write(m);
                }
            });
        });
    }
    void send(const QByteArray &bytes)
    {
        peer->write(bytes);
        peer->flush();
    }
    quint16 port() const { return server.serverPort(); }

    QTcpServer server;
    bool listening = false;
    QPointer<QTcpSocket> peer;
    AcmFramer framer;
    QList<QByteArray> received;
    bool echo = false; // answer each message with itself
};

} // namespace

class TestWelmoSocket : public QObject
{
    Q_OBJECT

    // The thread as its window drives it: calls and signals queued between the two threads,
    // its state read through its locked accessors.
    struct Run
    {
        AcmSocketThread *thread = new AcmSocketThread;
        QueuedSpy connected{thread, &AcmSocketThread::Connected};
        QueuedSpy responses{thread, &AcmSocketThread::HandleResponse};
        QueuedSpy drained{thread, &AcmSocketThread::SyncQueueEmpty};
        QueuedSpy errors{thread, &AcmSocketThread::socketError};

        explicit Run(quint16 port, int stallMs = 5000)
        {
            thread->setPort(port);
            thread->setReplyStallMs(stallMs);
            thread->start();
        }
        ~Run()
        {
            close();
            delete thread;
        }
        // The owner's close; how long it held the caller, in ms.
        qint64 close()
        {
            QElapsedTimer held;
            held.start();
            thread->shutDown();
            return held.elapsed();
        }
        void call(const char *slot, QGenericArgument a = {}, QGenericArgument b = {})
        {
            QMetaObject::invokeMethod(thread, slot, Qt::QueuedConnection, a, b);
        }
        void connectTo(const QString &host = QStringLiteral("127.0.0.1"))
        {
            call("Connect", Q_ARG(QString, host));
        }
        void up(const QString &host = QStringLiteral("127.0.0.1"))
        {
            connectTo(host);
            QTRY_COMPARE(connected.count(), 1);
        }
        void append(const QByteArray &bytes, uchar queue)
        {
            call("AppendReq", Q_ARG(Req_Data *, record(bytes)), Q_ARG(uchar, queue));
        }
    };

private slots:
    void initTestCase() { qRegisterMetaType<Req_Data *>(); }

    void connectsAndAnswersFlow_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("IPv4") << QStringLiteral("127.0.0.1");
        QTest::newRow("IPv6") << QStringLiteral("::1");
    }

    void connectsAndAnswersFlow()
    {
        QFETCH(QString, host);
        Device dev{QHostAddress(host)};
        if (!dev.listening)
            QSKIP("no loopback for this protocol here");
        dev.echo = true;
        Run run(dev.port());
        run.up(host);
        QCOMPARE(run.connected.at(0).at(0).toBool(), true);
        // A second Connect while connected changes nothing.
        run.connectTo(host);
        run.append(attenQuery, 1);
        run.append(muteQuery, 1);
        QTRY_COMPARE(run.drained.count(), 1);
        QCOMPARE(run.responses.count(), 2);
        QCOMPARE(run.responses.at(0).at(0).toByteArray(), attenQuery);
        QCOMPARE(run.responses.at(1).at(0).toByteArray(), muteQuery);
        QCOMPARE(dev.received, (QList<QByteArray>{attenQuery, muteQuery}));
        QCOMPARE(run.connected.count(), 1);
        QCOMPARE(run.errors.count(), 0);
    }

    // A set drops the queries still waiting; replies in the following window are swallowed
    // but still counted.
    void setDropsWaitingBurstAndSwallowsReplies()
    {
        Device dev;
        Run run(dev.port());
        run.up();
        run.append(attenQuery, 1);
        QTRY_COMPARE(dev.received.size(), 1);
        // Awaiting one reply: this burst has to wait.
        run.append(muteQuery, 1);
        run.append(attenQuery, 1);
        QTest::qWait(300);
        QCOMPARE(dev.received.size(), 1);
        run.append(muteSet, 0);
        QTRY_COMPARE(dev.received.size(), 2);
        QCOMPARE(dev.received.last(), muteSet);
        dev.send(attenQuery + hex("00 02 04 00 01 01"));
        QTRY_COMPARE(run.drained.count(), 1);
        QTest::qWait(300);
        QCOMPARE(run.responses.count(), 0);
        QCOMPARE(dev.received.size(), 2);
        QCOMPARE(run.thread->awaitedReplies(), 0);
    }

    void streamFraming()
    {
        Device dev;
        Run run(dev.port());
        run.up();
        const QByteArray a = hex("00 03 00 00 05 05 C1 A0 00 00");
        dev.send(muteAnswer + a);
        QTRY_COMPARE(run.responses.count(), 2);
        QCOMPARE(run.responses.at(0).at(0).toByteArray(), muteAnswer);
        QCOMPARE(run.responses.at(1).at(0).toByteArray(), a);
        dev.send(a.left(2));
        QTest::qWait(150);
        dev.send(a.mid(2, 5));
        QTest::qWait(150);
        QCOMPARE(run.responses.count(), 2);
        dev.send(a.mid(7));
        QTRY_COMPARE(run.responses.count(), 3);
        QCOMPARE(run.responses.at(2).at(0).toByteArray(), a);
        // Unsolicited messages never take the count below 0.
        QCOMPARE(run.thread->awaitedReplies(), 0);
        QCOMPARE(run.drained.count(), 0);
    }

    // A lost reply is given up after the stall time, so the cycle carries on.
    void lostReplyDoesNotStall()
    {
        Device dev;
        Run run(dev.port(), 400);
        run.up();
        run.append(attenQuery, 1);
        run.append(muteQuery, 1);
        QTRY_COMPARE(dev.received.size(), 2);
        dev.send(attenQuery);
        QTRY_COMPARE(run.drained.count(), 1);
        QCOMPARE(run.thread->awaitedReplies(), 0);
        dev.echo = true;
        run.append(muteQuery, 1);
        QTRY_COMPARE(run.drained.count(), 2);
        QCOMPARE(dev.received.size(), 3);
    }

    // The owner may read the state at any moment, also while the thread changes it.
    // An unguarded read fails this test only under the thread sanitizer (scripts/test --tsan).
    void stateReadWhileItChanges()
    {
        Device dev;
        Run run(dev.port());
        run.connectTo();
        QTRY_COMPARE(run.thread->state(), 2);
        run.call("DisConnect");
        QTRY_COMPARE(run.thread->state(), 0);
        run.connectTo();
        QTRY_COMPARE(run.thread->state(), 2);
        QTRY_COMPARE(run.connected.count(), 3);
        QCOMPARE(run.errors.count(), 0);
    }

    // The orderly close reads the replies still due (it must not lock itself out), then
    // reports the disconnection.
    void disconnectReadsDueReplies()
    {
        Device dev;
        Run run(dev.port());
        run.up();
        run.append(attenQuery, 1);
        QTRY_COMPARE(dev.received.size(), 1);
        run.call("DisConnect");
        QTest::qWait(300);
        QCOMPARE(run.connected.count(), 1);
        dev.send(attenQuery);
        QTRY_COMPARE(run.connected.count(), 2);
        QCOMPARE(run.connected.at(1).at(0).toBool(), false);
        QCOMPARE(run.thread->state(), 0);
        QCOMPARE(run.errors.count(), 0);
        QTRY_VERIFY(!dev.peer || dev.peer->state() != QAbstractSocket::ConnectedState);
        // And it connects again when asked.
        run.connectTo();
        QTRY_COMPARE(run.connected.count(), 3);
    }

    void refusedThenRetried()
    {
        quint16 port;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        Run run(port);
        run.connectTo();
        QTRY_COMPARE(run.errors.count(), 1);
        QTest::qWait(300);
        QCOMPARE(run.errors.count(), 1); // no attempt of its own
        QCOMPARE(run.thread->state(), 0);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, port));
        run.up();
    }

    // Not accepted within the 5 s: an error, and no attempt of its own.
    void unansweredAttemptFailsAfterTheWait()
    {
        SilentPort silent(QHostAddress::LocalHost);
        QVERIFY(silent.isListening());
        Run run(silent.port);
        QElapsedTimer waited;
        waited.start();
        run.connectTo();
        QTRY_COMPARE_WITH_TIMEOUT(run.errors.count(), 1, 10000);
        QVERIFY2(waited.elapsed() >= 4500, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(run.thread->state(), 0);
        QCOMPARE(run.connected.count(), 0);
    }

    void closeEndsAWaitAtOnce_data()
    {
        QTest::addColumn<int>("device");
        QTest::newRow("never accepts the connection") << 0;
        QTest::newRow("accepts, never answers") << 1;
        QTest::newRow("silent while a disconnect waits for replies") << 2;
    }

    // The thread may wait up to 5 s for a connection or a reply; its owner's close (a window
    // closing) must not wait that out, so the awaited replies are not waited for. It still
    // writes the set requests that are pending, closes the connection and frees all.
    void closeEndsAWaitAtOnce()
    {
        QFETCH(int, device);
        SilentPort silent(QHostAddress::LocalHost);
        QVERIFY(silent.isListening());
        Device dev;
        Run run(device == 0 ? silent.port : dev.port());
        if (device == 0) {
            run.connectTo();
        } else {
            run.up();
            run.append(attenQuery, 1);
            QTRY_COMPARE(dev.received.size(), 1);
            if (device == 2)
                run.call("DisConnect");
            else
                run.append(muteSet, 0);
        }
        QTest::qWait(300); // the thread is in its wait by now
        const qint64 held = run.close();
        QVERIFY2(held < 1000, qPrintable(QStringLiteral("held %1 ms").arg(held)));
        QVERIFY(run.thread->isFinished());
        if (device == 0)
            return;
        QTRY_VERIFY(!dev.peer || dev.peer->state() == QAbstractSocket::UnconnectedState);
        if (device == 1)
            QCOMPARE(dev.received, (QList<QByteArray>{attenQuery, muteSet}));
    }

    void writeToClosedConnectionIsAnError()
    {
        Device dev;
        Run run(dev.port());
        run.up();
        QTRY_VERIFY(dev.peer);
        dev.peer->close();
        QTest::qWait(200);
        run.append(muteSet, 0);
        QTRY_VERIFY(run.errors.count() >= 1);
        QCOMPARE(run.thread->awaitedReplies(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWelmoSocket)
#include "tst_welmo_socket.moc"
