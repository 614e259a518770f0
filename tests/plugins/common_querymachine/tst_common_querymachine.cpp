#include <QtTest>

#include "PluginQueryStateMachine.h"
#include "taDevice.h"

class TestQueryMachine : public QObject
{
    Q_OBJECT

private slots:
    void baseChain_data();
    void baseChain();
};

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

QTEST_GUILESS_MAIN(TestQueryMachine)
#include "tst_common_querymachine.moc"
