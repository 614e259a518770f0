#include "SerialPanelE2e.h"

#include <QtTest>

#include <cstdlib>

// Starts the serial simulator the panels' end-to-end suites use, notes its pid in
// HARNESS_DIR/sim.pid and crashes, as a program under test may.
class HarnessSims : public QObject
{
    Q_OBJECT

private slots:
    void crashBesideSimulator()
    {
        const QString dir = qEnvironmentVariable("HARNESS_DIR");
        QVERIFY(!dir.isEmpty());
        static SerialSim sim;
        QVERIFY(sim.start(QStringLiteral(SIM_DIR), dir, "lark"));
        QFile pid(dir + "/sim.pid");
        QVERIFY(pid.open(QIODevice::WriteOnly));
        pid.write(QByteArray::number(sim.process.processId()) + "\n");
        pid.close();
        std::abort();
    }
};

QTEST_MAIN(HarnessSims)
#include "tst_harness_sims.moc"
