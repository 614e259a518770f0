#include "DanteDeviceRoute.h"
#include "DanteModule.h"
#include "DanteRoutingAccess.h"
#include "DevDisco.h"
#include "RouterModel.h"

#include <QtEndian>
#include <QtTest>

// The hub without a network: no Dante thread, every slot driven directly.
class TestDanteModule : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void noNetwork();
    void lostDeviceComesBack();
    void addingAListedDeviceChangesNothing();
    void errorCountCoversAbsentAndUndiscovered();
    void datagramReplies_data();
    void datagramReplies();
    void datagramFromUnknownAddress();
    void udpWithoutAddressSendsNothing();
    void stopDropsEveryQueuedDatagram();
    void conmonTimeoutNeedsAListedName();
    void routesDoNotOutliveTheirModel();

private:
    DanteDevice *addPresent(DanteModule &m, const QString &name, const QString &vendor,
        const QString &address = QString());
};

void TestDanteModule::init()
{
    DevDisco::setTimings(600000, 0);
}

DanteDevice *TestDanteModule::addPresent(
    DanteModule &m, const QString &name, const QString &vendor, const QString &address)
{
    m.addDevice(name, name, "Marvo", vendor);
    DanteDevice *dev = m.getDanteDevices()->findByName(name);
    if (dev && !address.isEmpty()) {
        // The interface answer carries the address in network byte order.
        const quint32 ip = qToBigEndian(QHostAddress(address).toIPv4Address());
        m.handleMacAddress(name, ip, QStringLiteral("00:1d:c1:00:00:01"));
    }
    return dev;
}

void TestDanteModule::noNetwork()
{
    DanteModule m(0);
    QSignalSpy discovered(&m, &DanteModule::DanteDomainDiscovered);
    QSignalSpy log(&m, &DanteModule::logData);
    m.init();
    QVERIFY(m.isInitialized());
    QCOMPARE(discovered.count(), 1);
    QVERIFY(!m.getConmon());
    QVERIFY(!m.isDomainActive());
    m.refresh();
    QCOMPARE(log.count(), 1);
    QCOMPARE(log.at(0).at(0).toString(), QStringLiteral("Dante Module: refresh issued"));
    m.clean();
    QVERIFY(!m.isInitialized());
}

void TestDanteModule::lostDeviceComesBack()
{
    DanteModule m(0);
    addPresent(m, "a-1", "VelmarT");
    DanteDevice *dev = addPresent(m, "b-1", "VelmarT");
    QVERIFY(dev);
    DevDisco *first = dev->discoveryMachine();
    QVERIFY(first);
    QSignalSpy removed(&m, &DanteModule::danteThreadsDeviceRemove);
    m.removeDevice("b-1");
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).toInt(), 1);
    QVERIFY(!dev->isPresent());
    QVERIFY(!dev->discoveryMachine());
    m.reAddDevice("b-1", "b-1");
    int index = -1;
    QCOMPARE(m.getDanteDevices()->findByName("b-1", &index), dev);
    QCOMPARE(index, 1);
    QVERIFY(dev->isPresent());
    QVERIFY(dev->discoveryMachine());
    QTRY_COMPARE(dev->discoveryMachine()->state(), int(DevDisco::StateDanteInfo));
    // Unknown names change nothing.
    m.removeDevice("nobody");
    m.reAddDevice("nobody", "nobody");
    QCOMPARE(m.getDanteDevices()->danteDevices().size(), 2);
}

void TestDanteModule::addingAListedDeviceChangesNothing()
{
    DanteModule m(0);
    DanteDevice *dev = addPresent(m, "a-1", "VelmarT");
    DevDisco *disco = dev->discoveryMachine();
    QSignalSpy added(&m, &DanteModule::danteThreadsDeviceAdd);
    QSignalSpy data(&m, &DanteModule::danteThreadsDevDataChanged);
    m.addDevice("a-1", "a-1", "Other", "Acme");
    QCOMPARE(added.count(), 0);
    QCOMPARE(data.count(), 0);
    QCOMPARE(m.getDanteDevices()->danteDevices().size(), 1);
    QCOMPARE(dev->discoveryMachine(), disco);
    QCOMPARE(dev->vendorId(), QStringLiteral("VelmarT"));
}

void TestDanteModule::errorCountCoversAbsentAndUndiscovered()
{
    DanteModule m(0);
    addPresent(m, "absent-1", "VelmarT");
    DanteDevice *asking = addPresent(m, "asking-1", "VelmarT");
    DanteDevice *known = addPresent(m, "known-1", "VelmarT");
    m.removeDevice("absent-1");
    // A present record without a running machine counts as known.
    m.removeDevice("known-1");
    known->setPresent(true);
    QSignalSpy errors(&m, &DanteModule::danteThreadsDevErrCnt);
    QSignalSpy count(&m, &DanteModule::danteThreadsDevCnt);
    emit asking->DataChanged();
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toInt(), 2);
    QCOMPARE(count.at(0).at(0).toInt(), 3);
    QCOMPARE(asking->discoveryState(), int(DevDisco::StateDanteInfo));
}

void TestDanteModule::datagramReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<quint32>("mcuBefore");
    QTest::addColumn<quint32>("mcu");
    QTest::addColumn<bool>("locked");
    QTest::newRow("version") << QByteArray("ACK VERSION 2.13") << 0u << ((2u << 16) | 13) << false;
    QTest::newRow("version with build")
        << QByteArray("ACK VERSION=1.4.7 build") << 0u << ((1u << 16) | 4) << false;
    QTest::newRow("version without dot") << QByteArray("ACK VERSION=7") << 5u << 5u << false;
    QTest::newRow("locked") << QByteArray("ACK GETLOCKP=1\r\n") << 5u << 5u << true;
    QTest::newRow("unlocked") << QByteArray("ACK GETLOCKP=0") << 5u << 5u << false;
    QTest::newRow("refused, no version yet") << QByteArray("NACK VERSION") << 0u << 0u << false;
    QTest::newRow("refused, version kept") << QByteArray("NACK VERSION") << 9u << 9u << false;
}

void TestDanteModule::datagramReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(quint32, mcuBefore);
    DanteModule m(0);
    DanteDevice *dev = addPresent(m, "amp-1", "VelmarT", "192.0.2.12");
    QCOMPARE(dev->address(), QHostAddress("192.0.2.12"));
    dev->setMcuVersion(mcuBefore);
    dev->setParamLock(false);
    dev->setPendingUdpCommands(3);
    QSignalSpy responses(&m, &DanteModule::commandResponse);
    QHostAddress from("192.0.2.12");
    m.handleDataGram(from, reply);
    QTEST(dev->mcuVersion(), "mcu");
    QTEST(dev->paramLock(), "locked");
    // Handed on once, unchanged.
    QCOMPARE(responses.count(), 1);
    QCOMPARE(responses.at(0).at(0).toString(), QStringLiteral("amp-1"));
    QCOMPARE(responses.at(0).at(1).toByteArray(), reply);
    if (reply.startsWith("ACK VERSION"))
        QCOMPARE(dev->pendingUdpCommands(), quint8(0));
}

void TestDanteModule::datagramFromUnknownAddress()
{
    DanteModule m(0);
    DanteDevice *dev = addPresent(m, "amp-1", "VelmarT", "192.0.2.12");
    QSignalSpy responses(&m, &DanteModule::commandResponse);
    QHostAddress from("192.0.2.99");
    m.handleDataGram(from, "ACK VERSION 3.1");
    QCOMPARE(responses.count(), 0);
    QCOMPARE(dev->mcuVersion(), 0u);
}

void TestDanteModule::udpWithoutAddressSendsNothing()
{
    DanteModule m(0);
    DanteDevice *dev = addPresent(m, "amp-1", "VelmarT");
    dev->setCommandTransport(2);
    QSignalSpy log(&m, &DanteModule::logData);
    m.sendDeviceCommand(dev, "VERSION\r");
    QCOMPARE(m.queuedDatagrams(), 0);
    QCOMPARE(log.count(), 0);
}

void TestDanteModule::stopDropsEveryQueuedDatagram()
{
    DanteModule m(0);
    for (const char *name : { "a-1", "b-1", "c-1" })
        m.sendUdpCommand(name, "VERSION\r", QHostAddress("192.0.2.12"), 49494);
    QCOMPARE(m.queuedDatagrams(), 3);
    m.stopVelmarCommands("a-1", true);
    QCOMPARE(m.queuedDatagrams(), 0);
}

void TestDanteModule::conmonTimeoutNeedsAListedName()
{
    DanteModule m(0);
    addPresent(m, "amp-1", "VelmarT");
    QSignalSpy timeouts(&m, &DanteModule::DeviceTimeout);
    m.conmonTimeOut(QString());
    m.conmonTimeOut("nobody");
    QCOMPARE(timeouts.count(), 0);
    m.conmonTimeOut("amp-1");
    QCOMPARE(timeouts.count(), 1);
    QCOMPARE(timeouts.at(0).at(0).toString(), QStringLiteral("amp-1"));
}

void TestDanteModule::routesDoNotOutliveTheirModel()
{
    auto *m = new DanteModule(0);
    DanteDevice *dev = addPresent(*m, "amp-1", "VelmarT");
    QSharedPointer<QRecursiveMutex> lock(new QRecursiveMutex);
    QPointer<RouterModel> model = new RouterModel(lock);
    model->deviceName = QStringLiteral("amp-1");
    model->rxNames = { "In 1" };
    model->setRoute(0, "Mic-1", "Mic 1", 1);
    m->rxChannelNamesUpdated(model);
    m->rxChannelRoutesUpdated(model);
    QCOMPARE(dev->rxChannelRoutes().size(), 1);
    QCOMPARE(DanteRoutingAccess::txDevice(dev->rxChannelRoutes().at(0)), QStringLiteral("Mic-1"));
    QCOMPARE(DanteRoutingAccess::routerDeviceName(model), QStringLiteral("amp-1"));
    // The router closes: a report queued before still finds its model.
    QMetaObject::invokeMethod(
        m, "rxChannelRoutesUpdated", Qt::QueuedConnection, Q_ARG(RouterModel *, model.data()));
    model->retire(m->thread());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(model);
    // Once the records are gone the model goes, after the queued report.
    m->clean();
    QVERIFY(m->getDanteDevices()->danteDevices().isEmpty());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!model);
    delete m;
}

QTEST_MAIN(TestDanteModule)
#include "tst_dante_module.moc"
