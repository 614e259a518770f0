#include "SerialPanelE2e.h"
#include "SimProcess.h"

#include <QtTest>

#include <cstdlib>

// Starts a simulator as the end-to-end suites do (the serial one of the panels' suites, or the
// network one through startSim), notes its pid in HARNESS_DIR/sim.pid and crashes, as a program
// under test may. The function to run is named on the command line.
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

    void crashBesideNetworkSimulator()
    {
        const QString dir = qEnvironmentVariable("HARNESS_DIR");
        QVERIFY(!dir.isEmpty());
        QFile config(dir + "/devices.json");
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(R"({"devices": []})");
        config.close();
        static TestChild sim;
        QVERIFY(startSim(sim, QStringLiteral(SIM_DIR), config.fileName(), dir, "aes67_device"));
        QFile pid(dir + "/sim.pid");
        QVERIFY(pid.open(QIODevice::WriteOnly));
        pid.write(QByteArray::number(sim.processId()) + "\n");
        pid.close();
        std::abort();
    }
};

QTEST_MAIN(HarnessSims)
#include "tst_harness_sims.moc"
