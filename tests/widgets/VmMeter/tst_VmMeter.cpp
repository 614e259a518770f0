#include "VMMeterScale.h"
#include "VMMeterValue.h"
#include "VmMeter.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

namespace {

float linearOf(double dB)
{
    return float(std::pow(10.0, double(float(dB) / 20.0f)));
}

// A meter 100 pixels high (scale height 98) whose refresh timer is stopped, so the test
// drives each bar's calculation by hand.
struct Fixture
{
    Fixture()
        : meter(std::make_unique<VMMeter>())
    {
        meter->findChild<QTimer *>()->stop();
        meter->resize(60, 100);
        meter->show();
        if (!QTest::qWaitForWindowExposed(meter.get()))
            qWarning("meter window not exposed");
    }
    // Bar 1 and bar 2 by their places in the layout: bar 1, the scale, bar 2.
    VMMeterValue *bar(int i) const
    {
        QLayoutItem *item = meter->layout()->itemAt(i == 0 ? 0 : 2);
        return dynamic_cast<VMMeterValue *>(item ? item->widget() : nullptr);
    }
    std::unique_ptr<VMMeter> meter;
};

// An object of T's size connected by name, as a panel's state machines are: a meter built after
// such objects go may take their places in memory.
template <typename T>
struct ConnectedByName : QObject
{
    char room[sizeof(T) - sizeof(QObject)];
};

template <typename T>
void connectByNameAndDrop(QObject *receiver, int count)
{
    std::vector<std::unique_ptr<ConnectedByName<T>>> objects;
    for (int i = 0; i < count; ++i) {
        objects.push_back(std::make_unique<ConnectedByName<T>>());
        QObject::connect(objects.back().get(), SIGNAL(objectNameChanged(QString)), receiver,
            SLOT(deleteLater()));
    }
}

// Returns once each bar's thread has taken every step asked of it so far.
void drainCalculations(const QList<VMMeter *> &meters)
{
    for (VMMeter *meter : meters)
        for (VMMeterValue *bar : meter->findChildren<VMMeterValue *>())
            QMetaObject::invokeMethod(bar->calculator(), [] {}, Qt::BlockingQueuedConnection);
}

} // namespace

class tst_VmMeter : public QObject
{
    Q_OBJECT

private slots:
    void barsAndScaleByType();
    void iecScale_data();
    void iecScale();
    void referenceLevels();
    void zeroDbJumpsThenFallsAndPeakHolds();
    void peakColourFollowsZone_data();
    void peakColourFollowsZone();
    void quietInputChangesNothing();
    void keepsLargerPendingPeak();
    void portsAndSecondValue();
    void peakResetAndResizeClearPeak();
    void threadDeliversLevel();
    void threadsHandOverUnderLoad();
    void cleanStopsEverything();
};

// A meter's parts are found by their own types, never a bar taken for the scale.
void tst_VmMeter::barsAndScaleByType()
{
    Fixture f;
    const QList<VMMeterScale *> scales = f.meter->findChildren<VMMeterScale *>();
    QCOMPARE(scales.size(), 1);
    QCOMPARE(f.meter->findChildren<VMMeterValue *>().size(), 2);
    QCOMPARE(f.meter->layout()->itemAt(1)->widget(), static_cast<QWidget *>(scales.first()));
    QVERIFY(f.bar(0) && f.bar(1) && f.bar(0) != f.bar(1));
    QVERIFY(!dynamic_cast<VMMeterValue *>(scales.first()));
    QCOMPARE(QString(scales.first()->metaObject()->className()), QString("VMMeterScale"));
    QCOMPARE(QString(f.bar(0)->metaObject()->className()), QString("VMMeterValue"));
}

void tst_VmMeter::iecScale_data()
{
    QTest::addColumn<float>("dB");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<int>("pixels");
    QTest::newRow("-80 empty") << -80.0f << false << 0;
    QTest::newRow("-70") << -70.0f << false << 0;
    QTest::newRow("-60") << -60.0f << false << 2;
    QTest::newRow("-45") << -45.0f << false << 11;
    QTest::newRow("-20") << -20.0f << false << 49;
    QTest::newRow("0") << 0.0f << false << 98;
    QTest::newRow("+1 above full") << 1.0f << false << 100;
    QTest::newRow("inverted 0") << 0.0f << true << 1;
    QTest::newRow("inverted -80") << -80.0f << true << 99;
}

void tst_VmMeter::iecScale()
{
    QFETCH(float, dB);
    QFETCH(bool, inverted);
    QFETCH(int, pixels);
    Fixture f;
    QCOMPARE(f.meter->iec_scale(dB, inverted), pixels);
}

void tst_VmMeter::referenceLevels()
{
    Fixture f;
    QCOMPARE(f.meter->iec_level(0), 0);
    QCOMPARE(f.meter->iec_level(1), 98);
    QCOMPARE(f.meter->iec_level(2), f.meter->iec_scale(-3.0f, false));
    QCOMPARE(f.meter->iec_level(3), f.meter->iec_scale(-6.0f, false));
    QCOMPARE(f.meter->iec_level(4), f.meter->iec_scale(-10.0f, false));
}

void tst_VmMeter::zeroDbJumpsThenFallsAndPeakHolds()
{
    Fixture f;
    VMMeterValue *bar = f.bar(0);
    VmMeterCalc *calc = bar->calculator();
    bar->offerPeak(linearOf(0.0));
    QVERIFY(calc->calculate());
    QCOMPARE(bar->level(), 98);
    QCOMPARE(bar->peakLevel(), 98);
    QCOMPARE(bar->peakColorIndex(), 0);
    QCOMPARE(bar->pendingPeak(), 0.0f);

    // Squared fall factor: 0.97, 0.9409, 0.8853 ...
    const int falls[] = {95, 89, 78};
    for (int expected : falls) {
        QVERIFY(calc->calculate());
        QCOMPARE(bar->level(), expected);
    }
    // The mark holds through the 16th step after capture and then drops at least a pixel.
    for (int step = 5; step <= 17; ++step) {
        calc->calculate();
        QCOMPARE(bar->peakLevel(), 98);
    }
    int previous = bar->peakLevel();
    for (int step = 18; step <= 21; ++step) {
        QVERIFY(calc->calculate());
        QVERIFY2(bar->peakLevel() < previous, qPrintable(QString::number(step)));
        previous = bar->peakLevel();
    }
}

void tst_VmMeter::peakColourFollowsZone_data()
{
    QTest::addColumn<double>("dB");
    QTest::addColumn<int>("colour");
    QTest::newRow("0 dB red") << 0.0 << 0;
    QTest::newRow("-2 dB") << -2.0 << 1;
    QTest::newRow("-4 dB") << -4.0 << 2;
    QTest::newRow("-8 dB") << -8.0 << 3;
    QTest::newRow("-30 dB green") << -30.0 << 4;
}

void tst_VmMeter::peakColourFollowsZone()
{
    QFETCH(double, dB);
    QFETCH(int, colour);
    Fixture f;
    f.bar(0)->offerPeak(linearOf(dB));
    QVERIFY(f.bar(0)->calculator()->calculate());
    QCOMPARE(f.bar(0)->peakColorIndex(), colour);
}

void tst_VmMeter::quietInputChangesNothing()
{
    Fixture f;
    VMMeterValue *bar = f.bar(0);
    bar->offerPeak(linearOf(-65.0));
    QVERIFY(!bar->calculator()->calculate());
    QCOMPARE(bar->level(), 0);
    // The value stays pending and counts toward the next calculation's maximum.
    QCOMPARE(bar->pendingPeak(), linearOf(-65.0));

    // An inverted bar with nothing pending stays empty and unchanged.
    f.meter->setInverted(true);
    VMMeterValue *empty = f.bar(1);
    QVERIFY(!empty->calculator()->calculate());
    QCOMPARE(empty->level(), 0);
}

void tst_VmMeter::keepsLargerPendingPeak()
{
    Fixture f;
    VMMeterValue *bar = f.bar(0);
    bar->offerPeak(linearOf(-6.0));
    bar->offerPeak(linearOf(-30.0));
    QCOMPARE(bar->pendingPeak(), linearOf(-6.0));
    bar->offerPeak(linearOf(0.0));
    QCOMPARE(bar->pendingPeak(), linearOf(0.0));
}

void tst_VmMeter::portsAndSecondValue()
{
    Fixture f;
    VMMeter &m = *f.meter;
    const int oneBar = m.minimumWidth();
    QVERIFY(!f.bar(1)->isVisibleTo(&m));

    m.setDbValuePort2(-5.0);
    QCOMPARE(f.bar(1)->pendingPeak(), 0.0f);
    m.setPorts(3);
    m.setPorts(0);
    QCOMPARE(m.ports(), 1);
    QCOMPARE(m.minimumWidth(), oneBar);

    m.setPorts(2);
    QCOMPARE(m.minimumWidth(), oneBar + 8);
    QVERIFY(f.bar(1)->isVisibleTo(&m));
    QCOMPARE(m.dbValuePort2(), -70.0);
    m.setDbValuePort2(-5.0);
    QCOMPARE(m.dbValuePort2(), -5.0);
    // The bar's own thread may already have taken the offered peak into its level.
    QTRY_VERIFY(f.bar(1)->pendingPeak() == linearOf(-5.0)
                || f.bar(1)->peakLevel() == m.iec_scale(-5.0f, false));

    m.setPorts(1);
    QCOMPARE(m.dbValuePort2(), -70.0);
    QVERIFY(!f.bar(1)->isVisibleTo(&m));
}

void tst_VmMeter::peakResetAndResizeClearPeak()
{
    Fixture f;
    VMMeterValue *bar = f.bar(0);
    bar->offerPeak(linearOf(0.0));
    bar->calculator()->calculate();
    QCOMPARE(bar->peakLevel(), 98);
    f.meter->peakReset();
    QCOMPARE(bar->peakLevel(), 0);

    bar->offerPeak(linearOf(0.0));
    bar->calculator()->calculate();
    QCOMPARE(bar->peakLevel(), 98);
    f.meter->resize(60, 140);
    QCoreApplication::processEvents();
    QCOMPARE(bar->peakLevel(), 0);
}

void tst_VmMeter::threadDeliversLevel()
{
    Fixture f;
    f.meter->setDbValuePort1(0.0);
    QCOMPARE(f.meter->dbValuePort1(), 0.0);
    QTRY_COMPARE(f.bar(0)->level(), 98);
}

// Both bars' threads of several meters hand their steps to the GUI thread while values pour into
// both ports and the refresh runs every millisecond; then the meters go with their threads busy.
// The window has a style sheet, as the host gives every panel.
// A hand-over race fails this test only under the thread sanitizer (scripts/test --tsan).
void tst_VmMeter::threadsHandOverUnderLoad()
{
    QObject receiver;
    for (int round = 0; round < 3; ++round) {
        connectByNameAndDrop<VmMeterCalc>(&receiver, 64);
        connectByNameAndDrop<VMMeter>(&receiver, 16);
        auto window = std::make_unique<QWidget>();
        window->setStyleSheet("QWidget { color: black; }");
        auto *layout = new QHBoxLayout(window.get());
        QList<VMMeter *> meters;
        for (int i = 0; i < 4; ++i) {
            auto *meter = new VMMeter(window.get());
            meter->setPorts(2);
            meter->setDecayTime(1);
            layout->addWidget(meter);
            meters << meter;
        }
        window->resize(320, 100);
        window->show();
        for (int k = 0; k < 200; ++k) {
            for (VMMeter *meter : meters) {
                meter->setDbValuePort1(-double(k % 60));
                meter->setDbValuePort2(-double((k + 30) % 60));
            }
            QCoreApplication::processEvents();
        }

        // Quiet again: no refresh, and every step asked for so far taken. A full-scale value on
        // each port then reaches both bars of every meter through their threads.
        for (VMMeter *meter : meters)
            meter->setDecayTime(0);
        drainCalculations(meters);
        QCoreApplication::processEvents();
        for (VMMeter *meter : meters)
            meter->findChild<QTimer *>()->stop();
        drainCalculations(meters);
        for (VMMeter *meter : meters) {
            meter->peakReset();
            meter->setDbValuePort1(0.0);
            meter->setDbValuePort2(0.0);
        }
        drainCalculations(meters);
        for (VMMeter *meter : meters)
            for (VMMeterValue *bar : meter->findChildren<VMMeterValue *>())
                QCOMPARE(bar->peakLevel(), meter->iec_level(1));

        for (VMMeter *meter : meters) {
            meter->setDecayTime(1);
            meter->setDbValuePort1(-3.0);
            meter->setDbValuePort2(-6.0);
        }
        QCoreApplication::processEvents();
        window.reset();
    }
}

void tst_VmMeter::cleanStopsEverything()
{
    Fixture f;
    f.meter->clean();
    QVERIFY(!f.meter->isRunning());
    QVERIFY(f.meter->findChildren<VMMeterValue *>().isEmpty());
    f.meter->setDbValuePort1(0.0);
    f.meter->refresh();
    f.meter->calcFinished();
    f.meter->clean();
}

QTEST_MAIN(tst_VmMeter)
#include "tst_VmMeter.moc"
