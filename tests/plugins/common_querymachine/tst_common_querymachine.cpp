#include <QtTest>

#include "PluginQueryStateMachine.h"
#include "QueryRestart.h"
#include "TavroPlugin.h"
#include "taDevice.h"

#include <QSignalSpy>
#include <QStateMachine>

class TestQueryMachine : public QObject
{
    Q_OBJECT

private slots:
    void baseChain_data();
    void baseChain();
    void restartReplacesMachine();
    void nextStateBeforeTheRequestIgnored();
    void stepSkippedByTheMachine();
    void awaitsOnlyItsStepsAnswer_data();
    void awaitsOnlyItsStepsAnswer();
};

namespace {

// Says it is done while it is being deleted, as a machine torn down mid-chain may.
class LoudMachine : public PluginQueryStateMachine
{
public:
    using PluginQueryStateMachine::PluginQueryStateMachine;
    ~LoudMachine() override { emit sm_finished(); }
};

class Owner : public QObject
{
public:
    QStringList asked;
    int finished = 0;
    void onGet(QString name, QByteArray bytes) { asked << name + ":" + QString::fromLatin1(bytes); }
    void onFinished() { ++finished; }
};

} // namespace

void TestQueryMachine::baseChain_data()
{
    QTest::addColumn<bool>("withDevice");
    QTest::newRow("device") << true;
    QTest::newRow("no device") << false;
}

// The owner answers each request with nextState(); the chain asks for QUERY once and ends.
void TestQueryMachine::baseChain()
{
    QFETCH(bool, withDevice);
    taDevice dev;
    dev.setName(QStringLiteral("Marvo-1"));
    PluginQueryStateMachine sm;
    if (withDevice)
        sm.setDevice(&dev);
    QStringList asked;
    int finished = 0;
    connect(&sm, &PluginQueryStateMachine::sendVelmarAsciiGetRequest, this,
        [&](const QString &name, const QByteArray &bytes) {
            asked << name + ":" + QString::fromLatin1(bytes);
            QTimer::singleShot(0, &sm, [&] { emit sm.nextState(); });
        });
    connect(&sm, &PluginQueryStateMachine::sm_finished, this, [&] { ++finished; });
    sm.setup();
    sm.start();
    if (withDevice) {
        QTRY_COMPARE(finished, 1);
        QCOMPARE(asked, QStringList { "Marvo-1:QUERY\r" });
        QCOMPARE(sm.queryPhase(), int(PluginQueryStateMachine::Idle));
        // The delayed check after the last step finds the chain ended and adds nothing.
        QTest::qWait(60);
        QCOMPARE(finished, 1);
    } else {
        QTest::qWait(60);
        QVERIFY(asked.isEmpty());
        QCOMPARE(finished, 0);
    }
}

// The old machine goes quietly, the new one alone runs on the device and the reply timer.
void TestQueryMachine::restartReplacesMachine()
{
    taDevice dev;
    dev.setName(QStringLiteral("Marvo-2"));
    Owner owner;
    QTimer replyTimer;
    QPointer<LoudMachine> held;
    restartQueryMachine(held, new LoudMachine(&owner), &owner, &Owner::onGet, &owner, &Owner::onFinished,
        &replyTimer, &dev);
    QPointer<LoudMachine> first = held;
    QTRY_COMPARE(owner.asked, QStringList { "Marvo-2:QUERY\r" });

    restartQueryMachine(held, new LoudMachine(&owner), &owner, &Owner::onGet, &owner, &Owner::onFinished,
        &replyTimer, &dev);
    QVERIFY(first.isNull());
    QVERIFY(held && held != first);
    QCOMPARE(owner.finished, 0);
    QCOMPARE(held->queryDevice(), &dev);
    QTRY_COMPARE(owner.asked, QStringList({ "Marvo-2:QUERY\r", "Marvo-2:QUERY\r" }));
    QCOMPARE(held->queryPhase(), int(PluginQueryStateMachine::Querying));

    replyTimer.setSingleShot(true);
    replyTimer.start(0);
    QTRY_COMPARE(held->queryPhase(), int(PluginQueryStateMachine::TimedOut));
}

// A nextState that comes before a step has asked (a late reply meant for the machine this one
// replaced) leaves no step: the chain asks for QUERY and ends only on the answer to it.
void TestQueryMachine::nextStateBeforeTheRequestIgnored()
{
    taDevice dev;
    dev.setName(QStringLiteral("Marvo-3"));
    PluginQueryStateMachine sm;
    sm.setDevice(&dev);
    QSignalSpy asked(&sm, &PluginQueryStateMachine::sendVelmarAsciiGetRequest);
    QSignalSpy finished(&sm, &PluginQueryStateMachine::sm_finished);
    sm.setup();
    connect(sm.stateMachine(), &QStateMachine::started, &sm, [&sm] { emit sm.nextState(); });
    sm.start();
    QTRY_COMPARE(asked.count(), 1);
    QTest::qWait(60);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(sm.queryPhase(), int(PluginQueryStateMachine::Querying));
    emit sm.nextState();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(asked.count(), 1);
}

namespace {

// A step that has nothing to ask leaves itself, as the firmware-gated steps of the panels do.
class SkippingMachine : public PluginQueryStateMachine
{
    Q_OBJECT
public:
    using PluginQueryStateMachine::PluginQueryStateMachine;
    void setup() override
    {
        chainSteps({ addStep(SLOT(enter_skipped())), addStep(SLOT(enter_query())),
            addStep(SLOT(enter_sm_done())) });
    }
public slots:
    void enter_skipped() { emit nextState(); }
};

} // namespace

void TestQueryMachine::stepSkippedByTheMachine()
{
    taDevice dev;
    dev.setName(QStringLiteral("Marvo-4"));
    SkippingMachine sm;
    sm.setDevice(&dev);
    QStringList asked;
    connect(&sm, &PluginQueryStateMachine::sendVelmarAsciiGetRequest, this,
        [&](const QString &, const QByteArray &bytes) {
            asked << QString::fromLatin1(bytes);
            QTimer::singleShot(0, &sm, [&] { emit sm.nextState(); });
        });
    QSignalSpy finished(&sm, &PluginQueryStateMachine::sm_finished);
    sm.setup();
    sm.start();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(asked, QStringList { "QUERY\r" });
}

void TestQueryMachine::awaitsOnlyItsStepsAnswer_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("whileAsking"); // at the QUERY step, else after the chain ended
    QTest::addColumn<bool>("awaited");
    QTest::newRow("its answer") << QByteArray("ACK QUERY ID=OFF\r\n") << true << true;
    QTest::newRow("its refusal") << QByteArray("NACK QUERY\r") << true << true;
    QTest::newRow("another word's answer") << QByteArray("ACK GSTAT\r") << true << false;
    QTest::newRow("a word it begins with") << QByteArray("ACK QUERYX\r") << true << false;
    QTest::newRow("a bare refusal") << QByteArray("NACK\r") << true << false;
    QTest::newRow("its answer after the chain ended")
        << QByteArray("ACK QUERY ID=OFF\r\n") << false << false;
}

// A step takes only the answer of the word it asked, and only while it waits for one.
void TestQueryMachine::awaitsOnlyItsStepsAnswer()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, whileAsking);
    QFETCH(bool, awaited);
    taDevice dev;
    dev.setName(QStringLiteral("Marvo-5"));
    PluginQueryStateMachine sm;
    sm.setDevice(&dev);
    QSignalSpy asked(&sm, &PluginQueryStateMachine::sendVelmarAsciiGetRequest);
    QSignalSpy finished(&sm, &PluginQueryStateMachine::sm_finished);
    sm.setup();
    sm.start();
    QTRY_COMPARE(asked.count(), 1);
    if (!whileAsking) {
        emit sm.nextState();
        QTRY_COMPARE(finished.count(), 1);
    }
    QCOMPARE(sm.awaits(TavroPlugin::replyWord(reply)), awaited);
}

QTEST_GUILESS_MAIN(TestQueryMachine)
#include "tst_common_querymachine.moc"
