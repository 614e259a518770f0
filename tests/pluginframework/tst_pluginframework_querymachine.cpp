/*
 * Drives AES67PluginQueryStateMachine through its query of a device and pins down when it may ask,
 * move on and stop. A request leaves as the signal sendVelmarAsciiGetRequest; the owner answers
 * through nextState or stepReply, which brings the next request, in the order GETDEVICENAME,
 * NETCFG, QUERY, until sm_finished. ScriptedDevice plays that owner for the full chain, while
 * other tests answer by hand and halt midway. A machine is given its device first, then set up,
 * then started.
 */
#include "AES67PluginQueryStateMachine.h"
#include "taDevice.h"

#include <QPointer>
#include <QSignalSpy>
#include <QStateMachine>
#include <QtTest>

namespace {

// Answers each request of a machine a moment later, as a device behind the transport would.
class ScriptedDevice : public QObject
{
    Q_OBJECT
public:
    QStringList asked;
    // Chooses how an answer is handed over: as text through stepReply, which matches it against
    // the step, or as a bare nextState, which carries nothing to match.
    bool useStepReply = false;
    AES67PluginQueryStateMachine *machine = nullptr;

    void watch(AES67PluginQueryStateMachine *m)
    {
        machine = m;
        connect(m, &AES67PluginQueryStateMachine::sendVelmarAsciiGetRequest, this,
            &ScriptedDevice::onRequest);
    }

    void answer(const QString &dev, const QByteArray &reply)
    {
        if (!machine)
            return;
        if (useStepReply)
            machine->stepReply(dev, reply);
        else
            emit machine->nextState();
    }

private:
    void onRequest(QString dev, QByteArray bytes)
    {
        asked << QString::fromLatin1(bytes);
        // The request "NETCFG\r" loses its carriage return and comes back as "ACK NETCFG value\r".
        const QByteArray reply = "ACK " + bytes.trimmed() + " value\r";
        // The zero timer moves the answer to a later turn of the event loop, so the machine has
        // finished emitting its request before it is told to move on.
        QTimer::singleShot(0, this, [this, dev, reply] { answer(dev, reply); });
    }
};

} // namespace

class QueryMachineTest : public QObject
{
    Q_OBJECT

private:
    taDevice m_device;

    void startOn(AES67PluginQueryStateMachine &machine)
    {
        // The device has to be set before the start: without one the machine asks nothing, as
        // withoutDevice shows. The record is shared by the tests and outlives their machines.
        machine.setDevice(&m_device);
        machine.setup();
        machine.start();
    }

private slots:
    void initTestCase() { m_device.setName(QStringLiteral("Aes-1")); }

    void chain_data()
    {
        QTest::addColumn<bool>("useStepReply");
        QTest::newRow("owner emits nextState") << false;
        QTest::newRow("owner passes replies") << true;
    }

    void chain()
    {
        QFETCH(bool, useStepReply);
        AES67PluginQueryStateMachine machine;
        // Declared after the machine and so destroyed before it. Its timers have it as their
        // context, so a pending answer dies with it and cannot reach a machine that is gone.
        ScriptedDevice device;
        device.useStepReply = useStepReply;
        device.watch(&machine);
        QSignalSpy finished(&machine, &AES67PluginQueryStateMachine::sm_finished);
        startOn(machine);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(device.asked, (QStringList { "GETDEVICENAME\r", "NETCFG\r", "QUERY\r" }));
        // Gives a second sm_finished time to show up; the chain may end just once.
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(machine.phase(), 0);
        QVERIFY(!machine.stateMachine()->isRunning());
    }

    // The step's request is asked for from the event loop, never inside nextState itself.
    void requestAfterTransition()
    {
        AES67PluginQueryStateMachine machine;
        QSignalSpy asked(&machine, &AES67PluginQueryStateMachine::sendVelmarAsciiGetRequest);
        startOn(machine);
        QTRY_COMPARE(asked.count(), 1);
        QCOMPARE(machine.phase(), 1);
        emit machine.nextState();
        // The event loop has not run since the emit, so a request made inside nextState would
        // already count as 2 here.
        QCOMPARE(asked.count(), 1);
        QTRY_COMPARE(asked.count(), 2);
        // Argument 0 is the device name, argument 1 the request bytes.
        QCOMPARE(asked.last().at(1).toByteArray(), QByteArray("NETCFG\r"));
    }

    void withoutDevice()
    {
        AES67PluginQueryStateMachine machine;
        QSignalSpy asked(&machine, &AES67PluginQueryStateMachine::sendVelmarAsciiGetRequest);
        machine.setup();
        machine.start();
        QTest::qWait(30);
        emit machine.nextState();
        QTest::qWait(30);
        QCOMPARE(asked.count(), 0);
    }

    void deleteWhileWaiting()
    {
        auto *machine = new AES67PluginQueryStateMachine;
        QPointer<QStateMachine> inner = machine->stateMachine();
        QSignalSpy finished(machine, &AES67PluginQueryStateMachine::sm_finished);
        // The spies are objects of their own, so their counts can still be read once the machine
        // is deleted.
        QSignalSpy asked(machine, &AES67PluginQueryStateMachine::sendVelmarAsciiGetRequest);
        startOn(*machine);
        QTRY_COMPARE(asked.count(), 1);
        // Leaves the step half done: the next request would come from the event loop, but the
        // delete gets in first. Nothing may finish afterwards, and the inner state machine has to
        // go with its owner.
        emit machine->nextState();
        delete machine;
        QTest::qWait(50);
        QCOMPARE(finished.count(), 0);
        QVERIFY(inner.isNull());
    }

    // After a refresh, replies to the old machine's requests must not move the new one.
    void staleReply()
    {
        auto *old = new AES67PluginQueryStateMachine;
        startOn(*old);
        QSignalSpy oldAsked(old, &AES67PluginQueryStateMachine::sendVelmarAsciiGetRequest);
        QTRY_COMPARE(oldAsked.count(), 1);
        // Takes the old machine to its second step, so that a reply to NETCFG could still be under
        // way when the new one starts.
        emit old->nextState();
        QTRY_COMPARE(oldAsked.count(), 2);
        delete old;

        AES67PluginQueryStateMachine machine;
        QSignalSpy asked(&machine, &AES67PluginQueryStateMachine::sendVelmarAsciiGetRequest);
        // The steps of startOn are written out here because the handler below has to be connected
        // between setup and start.
        machine.setDevice(&m_device);
        machine.setup();
        // Before the new machine has asked anything, a nextState moves nothing.
        connect(machine.stateMachine(), &QStateMachine::started, &machine,
            [&machine] { emit machine.nextState(); });
        machine.start();
        QTRY_COMPARE(asked.count(), 1);
        QCOMPARE(asked.first().at(1).toByteArray(), QByteArray("GETDEVICENAME\r"));
        // Neither reply answers the open step: the first names the old machine's request, the
        // second comes from another device. The count stays at 1.
        machine.stepReply(m_device.name(), "ACK NETCFG 10.0.0.2\r");
        machine.stepReply(QStringLiteral("Other"), "ACK GETDEVICENAME x\r");
        QTest::qWait(50);
        QCOMPARE(asked.count(), 1);
        machine.stepReply(m_device.name(), "ACK GETDEVICENAME Aes-1\r");
        QTRY_COMPARE(asked.count(), 2);
        QCOMPARE(asked.last().at(1).toByteArray(), QByteArray("NETCFG\r"));
    }

    // The record goes while the chain runs: the machine lets go of it and asks nothing more.
    void recordGoneStopsAsking()
    {
        AES67PluginQueryStateMachine machine;
        QSignalSpy asked(&machine, &AES67PluginQueryStateMachine::sendVelmarAsciiGetRequest);
        auto *record = new taDevice;
        record->setName(QStringLiteral("Aes-2"));
        machine.setDevice(record);
        machine.setup();
        machine.start();
        QTRY_COMPARE(asked.count(), 1);
        delete record;
        // Read straight after the delete, so the machine has to drop its pointer as the record is
        // destroyed and not in a later event.
        QVERIFY(!machine.device());
        emit machine.nextState();
        QTest::qWait(50);
        QCOMPARE(asked.count(), 1);
    }

    void timedOutKeepsStep()
    {
        AES67PluginQueryStateMachine machine;
        QSignalSpy asked(&machine, &AES67PluginQueryStateMachine::sendVelmarAsciiGetRequest);
        startOn(machine);
        QTRY_COMPARE(asked.count(), 1);
        // A time-out sets the phase to 3 and sends nothing by itself, yet the step stays open: a
        // late reply that matches still brings the second request.
        machine.timedOut();
        QCOMPARE(machine.phase(), 3);
        QTest::qWait(30);
        QCOMPARE(asked.count(), 1);
        machine.stepReply(m_device.name(), "ACK GETDEVICENAME Aes-1\r");
        QTRY_COMPARE(asked.count(), 2);
    }

    void answersCurrentStep_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("answers");
        QTest::newRow("ack") << QByteArray("QUERY\r") << QByteArray("ACK QUERY 1 2\r") << true;
        QTest::newRow("nack") << QByteArray("NETCFG\r") << QByteArray("NACK NETCFG\r") << true;
        QTest::newRow("at end") << QByteArray("QUERY\r") << QByteArray("ACK QUERY") << true;
        // QUERYX begins with QUERY, so comparing the beginning is not enough: the word in the
        // reply has to end where the request does.
        QTest::newRow("longer word")
            << QByteArray("QUERY\r") << QByteArray("ACK QUERYX 1\r") << false;
        QTest::newRow("other step")
            << QByteArray("NETCFG\r") << QByteArray("ACK GETDEVICENAME x\r") << false;
        QTest::newRow("with argument")
            << QByteArray("RLI 0\r") << QByteArray("ACK RLI 0 1\r") << true;
        // JSON has no command word to compare, so such a reply counts as the answer to a JSON
        // request.
        QTest::newRow("json") << QByteArray("{\"get\":1}") << QByteArray("{\"ok\":1}") << true;
    }

    void answersCurrentStep()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(bool, answers);
        // The using-declaration makes ask callable from here, so a request can be set as the
        // current step without setup or start.
        struct Asking : AES67PluginQueryStateMachine {
            using AES67PluginQueryStateMachine::ask;
        } machine;
        machine.setDevice(&m_device);
        machine.ask(request);
        QCOMPARE(machine.answersCurrentStep(reply), answers);
    }
};

QTEST_MAIN(QueryMachineTest)
#include "tst_pluginframework_querymachine.moc"
