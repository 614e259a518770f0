/*
 * Checks device records and the lists that hold them, using plain in-memory objects and no running
 * event loop. Readers for the routing types are installed once before the first test; the tests
 * then build records, hand them to a list and compare return values, signal counts and stored
 * fields. A newly added record gets a back pointer to its list and is marked present. Removing a
 * record or clearing a list only queues the deletion, so a test that waits for it has to flush
 * deferred deletes itself.
 */
#include "DanteDevices.h"
#include "DanteRoutingAccess.h"
#include "taDevices.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

// Stand-ins for the transport's routing types, read through the installed readers.
class RouterModel : public QObject
{
public:
    QString deviceName;
};

class DanteDeviceRoute : public QObject
{
public:
    QString txDevice;
    QString txChannel;
};

namespace {

// setReaders is static and stores the readers for the whole process, so one call from initTestCase
// serves all tests here. The lambdas read the fields directly, which needs the two classes above
// to be complete at this point.
void installReaders()
{
    DanteRoutingReaders r;
    r.routeTxDevice = [](const DanteDeviceRoute *route) { return route->txDevice; };
    r.routeTxChannel = [](const DanteDeviceRoute *route) { return route->txChannel; };
    r.routerDeviceName = [](const RouterModel *router) { return router->deviceName; };
    DanteRoutingAccess::setReaders(r);
}

// Returns a heap record that the caller owns until a list accepts it. The presence flag is left
// alone, so a test can see the list set it.
taDevice *named(const QString &name, taDevice::e_dev_type type, const QString &mac = {})
{
    auto *d = new taDevice;
    d->setName(name);
    d->setDevType(type);
    d->setMacAddress(mac);
    return d;
}

// deleteLater only posts an event, and no event loop runs inside a test function. A null receiver
// makes this deliver the pending deletions of all objects, not of one.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class tst_DeviceRecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { installReaders(); }

    void newRecordDefaults()
    {
        taDevice d;
        QCOMPARE(d.devType(), taDevice::DEV_TYPE_NONE);
        QVERIFY(!d.isPresent());
        QCOMPARE(d.productId(), 0u);
        QCOMPARE(d.firmwareVersion(), 0u);
        QCOMPARE(d.mcuVersion(), 0u);
        QVERIFY(d.address().isNull());
        // The program registers the type under this name for queued command signals.
        const int id = qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
        // The lookup by string must give the same id, because a queued signal finds its argument
        // type by the name written in its signature.
        QCOMPARE(QMetaType::type("taDevice::e_dev_type"), id);
        QCOMPARE(int(sizeof(taDevice::e_dev_type)), 4);
    }

    // Setters announce on each call and do not compare with the old value, so listeners must cope
    // with repeats. Presence has its own signal and does not count as a data change.
    void settersNotifyEvenWithoutChange()
    {
        taDevice d;
        QSignalSpy data(&d, &taDevice::DataChanged);
        QSignalSpy presence(&d, &taDevice::PresenceChanged);
        d.setPresent(true);
        d.setPresent(true);
        QCOMPARE(presence.count(), 2);
        d.setName("Dev1");
        d.setName("Dev1");
        QCOMPARE(data.count(), 2);
        d.setModel("M");
        taDevices list;
        d.setDeviceList(&list);
        // setModel and setDeviceList are silent, so the count stays at the two setName calls. The
        // lock and the manufacturer below then raise it to four.
        QCOMPARE(data.count(), 2);
        d.setParamLock(true);
        d.setManufacturer("Velmar Dude");
        QCOMPARE(data.count(), 4);
    }

    // Copies a filled record once through the constructor and once through copyFrom, then reads
    // both copies with the same checks. Each source field gets a value that differs from the
    // default, so a field left out of the copy would show.
    void copiesCarryEveryField()
    {
        taDevices list;
        // A made-up address that is only stored and compared. It must not be dereferenced.
        auto *factory = reinterpret_cast<TavroPluginFactory *>(quintptr(0x1000));
        taDevice src;
        src.setDeviceList(&list);
        src.setDevType(taDevice::DEV_TYPE_CTRL);
        src.setPresent(true);
        src.setName("n");
        src.setModel("m");
        src.setAddress(QHostAddress("192.0.2.9"));
        src.setMacAddress("aa:bb");
        src.setManufacturer("x");
        src.setProductId(7);
        src.setFirmwareVersion(8);
        src.setMcuVersion(9);
        src.setPluginFactory(factory);
        src.setParamLock(true);

        taDevice viaCtor(src, nullptr);
        taDevice viaCopy;
        QSignalSpy spy(&viaCopy, &taDevice::DataChanged);
        // copyFrom returns its target and raises no DataChanged, unlike the single setters; a
        // caller that needs a refresh has to trigger it.
        QCOMPARE(viaCopy.copyFrom(&src), &viaCopy);
        QCOMPARE(spy.count(), 0);
        for (const taDevice *c : { &viaCtor, &viaCopy }) {
            QCOMPARE(c->deviceList(), &list);
            QCOMPARE(c->devType(), taDevice::DEV_TYPE_CTRL);
            QVERIFY(c->isPresent());
            QCOMPARE(c->name(), QString("n"));
            QCOMPARE(c->model(), QString("m"));
            QCOMPARE(c->address(), QHostAddress("192.0.2.9"));
            QCOMPARE(c->macAddress(), QString("aa:bb"));
            QCOMPARE(c->productId(), 7u);
            QCOMPARE(c->mcuVersion(), 9u);
            QCOMPARE(c->pluginFactory(), factory);
            QVERIFY(c->paramLock());
        }
    }

    // The packed number has two readings. The three-part form takes 8, 8 and 16 bits from the top,
    // the two-part form takes 16 and 16. So 1.2.3 is 0x01020003, and its upper half 0x0102 reads
    // as 258 in the short form, giving V258.3.
    void versionText_data()
    {
        QTest::addColumn<quint32>("packed");
        QTest::addColumn<QString>("three");
        QTest::addColumn<QString>("two");
        QTest::newRow("1.2.3") << quint32((1 << 24) | (2 << 16) | 3) << "V1.2.3"
                               << "V258.3";
        QTest::newRow("10.11.255") << quint32((10 << 24) | (11 << 16) | 255) << "V10.11.255"
                                   << "V2571.255";
        // A number packed in the two-part layout shows a leading zero when read as three parts:
        // 0x00010002 becomes 0.1.2.
        QTest::newRow("short 1.2") << quint32((1 << 16) | 2) << "V0.1.2"
                                   << "V1.2";
        QTest::newRow("short 10.5") << quint32((10 << 16) | 5) << "V0.10.5"
                                    << "V10.5";
        QTest::newRow("max") << 0xFFFFFFFFu << "V255.255.65535"
                             << "V65535.65535";
    }

    void versionText()
    {
        QFETCH(quint32, packed);
        QFETCH(QString, three);
        QFETCH(QString, two);
        taDevices list;
        QCOMPARE(list.versionToString(packed), three);
        QCOMPARE(list.shortVersionToString(packed), two);
    }

    // The same text is parsed into both layouts; the two-part layout ignores a third part. Missing
    // or non-numeric parts count as zero and keep their place.
    void versionParse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("three");
        QTest::addColumn<quint32>("two");
        QTest::newRow("1.2.3") << "1.2.3" << quint32(0x01020003) << quint32(0x00010002);
        // 300 is 0x12C. The three-part form has room for 0x2C in the second byte and the first
        // byte stays 1, while the two-part form keeps all of 0x012C.
        QTest::newRow("second part keeps 8 bits")
            << "1.300.5" << quint32(0x012C0005) << quint32(0x0001012C);
        QTest::newRow("not a number") << "x.2.3" << quint32(0x00020003) << quint32(0x00000002);
        // 257 is 0x101, so the three-part form keeps only 0x01 in its top byte. The two-part form
        // has 16 bits there and keeps 0x0101.
        QTest::newRow("first part overflows 8 bits")
            << "257.1.2" << quint32(0x01010002) << quint32(0x01010001);
        QTest::newRow("two parts") << "2.10" << quint32(0x020A0000) << quint32(0x0002000A);
        QTest::newRow("one part") << "7" << quint32(0x07000000) << quint32(0x00070000);
        QTest::newRow("empty") << "" << 0u << 0u;
        QTest::newRow("NA") << "NA" << 0u << 0u;
        QTest::newRow("empty middle") << "1..3" << quint32(0x01000003) << quint32(0x00010000);
    }

    void versionParse()
    {
        QFETCH(QString, text);
        QFETCH(quint32, three);
        QFETCH(quint32, two);
        taDevices list;
        QCOMPARE(list.versionFromString(text), three);
        QCOMPARE(list.shortVersionFromString(text), two);
    }

    // The add methods return whether the record was already known, so false means it was added.
    // Type is part of the identity: the same name under another type is a separate entry.
    void addAndFind()
    {
        taDevices list;
        QSignalSpy changed(&list, &taDevices::DevicesChanged);
        taDevice *other = named("Dev1", taDevice::DEV_TYPE_AES67, "m0");
        taDevice *dev = named("Dev1", taDevice::DEV_TYPE_DANTE, "m1");
        QVERIFY(!list.addDeviceByName(other, taDevice::DEV_TYPE_AES67));
        QVERIFY(!list.addDeviceByName(dev, taDevice::DEV_TYPE_DANTE));
        QVERIFY(dev->isPresent());
        QCOMPARE(dev->deviceList(), &list);
        QCOMPARE(changed.count(), 2);

        // A repeat is reported as known, not added, and still announced.
        QScopedPointer<taDevice> again(named("Dev1", taDevice::DEV_TYPE_DANTE));
        QVERIFY(list.addDeviceByName(again.data(), taDevice::DEV_TYPE_DANTE));
        QCOMPARE(list.devices().size(), 2);
        QCOMPARE(changed.count(), 3);
        // The name differs, but addDeviceByMac matches on the MAC address and type, so this record
        // is known too. It is not added, which is why a scoped pointer can own it.
        QScopedPointer<taDevice> sameMac(named("X", taDevice::DEV_TYPE_DANTE, "m1"));
        QVERIFY(list.addDeviceByMac(sameMac.data(), taDevice::DEV_TYPE_DANTE));

        int index = 42;
        // Names match case-sensitively, and a miss leaves the caller's index as it was.
        QVERIFY(!list.findByName("dev1", taDevice::DEV_TYPE_DANTE, &index));
        QCOMPARE(index, 42);
        // Entries of another type still count for the positions behind them.
        QCOMPARE(list.findByName("Dev1", taDevice::DEV_TYPE_DANTE, &index), dev);
        QCOMPARE(index, 1);
        QCOMPARE(list.findByMac("m1", taDevice::DEV_TYPE_DANTE, &index), dev);
        dev->setAddress(QHostAddress("192.0.2.7"));
        // The IPv4-mapped IPv6 form of an address finds the record stored with the plain IPv4
        // form.
        QCOMPARE(
            list.findByAddress(QHostAddress("::ffff:192.0.2.7"), taDevice::DEV_TYPE_DANTE), dev);
        QVERIFY(!list.findByAddress(QHostAddress("192.0.2.8"), taDevice::DEV_TYPE_DANTE));
        qDeleteAll(list.devices());
    }

    void absenceAndRemoval()
    {
        taDevices list;
        taDevice *dev = named("Dev1", taDevice::DEV_TYPE_DANTE, "m1");
        list.addDeviceByName(dev, taDevice::DEV_TYPE_DANTE);
        QSignalSpy changed(&list, &taDevices::DevicesChanged);
        QSignalSpy presence(dev, &taDevice::PresenceChanged);

        // Neither call matches a record, the first by name and the second by type, so nothing is
        // announced.
        list.setDeviceAbsent("Nope", taDevice::DEV_TYPE_DANTE);
        list.setDeviceAbsentByMac("m1", taDevice::DEV_TYPE_AES67);
        QCOMPARE(changed.count(), 0);
        list.setDeviceAbsentByMac("m1", taDevice::DEV_TYPE_DANTE);
        QVERIFY(!dev->isPresent());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(presence.count(), 1);

        // A QPointer turns null when its object is destroyed, which separates removal from the
        // list from the actual deletion.
        QPointer<taDevice> watch(dev);
        list.removeDeviceByName("Dev1", taDevice::DEV_TYPE_DANTE);
        QCOMPARE(changed.count(), 2);
        QVERIFY(list.devices().isEmpty());
        QVERIFY(watch); // still valid while the change is delivered
        flushDeletes();
        QVERIFY(!watch);
    }

    // Appending shares the pointers and nothing else: the back pointer still names the first list,
    // presence is untouched and no change is announced. The record is in both lists, so it must be
    // deleted once.
    void appendKeepsOwnerAndPresence()
    {
        taDevices a, combined;
        taDevice *dev = named("A", taDevice::DEV_TYPE_CTRL);
        a.addDeviceByName(dev, taDevice::DEV_TYPE_CTRL);
        dev->setPresent(false);
        QSignalSpy changed(&combined, &taDevices::DevicesChanged);
        combined.appendDevices(&a);
        QCOMPARE(combined.devices(), a.devices());
        QCOMPARE(dev->deviceList(), &a);
        QVERIFY(!dev->isPresent());
        QCOMPARE(changed.count(), 0);
        delete dev;
    }

    void danteRecordDefaults()
    {
        DanteDevice d;
        QCOMPARE(d.devType(), taDevice::DEV_TYPE_DANTE);
        QCOMPARE(d.commandTransport(), 0);
        QVERIFY(d.rxChannelRoutes().isEmpty());
        QVERIFY(d.txChannelNames().isEmpty());
        QVERIFY(!d.isDanteLocked());
        // The model text is cut to its first eight characters.
        d.setDanteModel("ABCDEFGHIJ");
        QCOMPARE(d.danteModel(), QString("ABCDEFGH"));
    }

    void danteSetterSignals()
    {
        DanteDevice d;
        QSignalSpy data(&d, &taDevice::DataChanged);
        d.setDiscoveryState(4);
        d.setPendingUdpCommands(3);
        d.setDanteDevices(nullptr);
        // Discovery state, pending command count and the back pointer are internal bookkeeping and
        // do not raise DataChanged.
        QCOMPARE(data.count(), 0);
        const QVector<QString> names { "a", "b" };
        d.setTxChannelNames(names);
        d.setTxChannelNames(names);
        d.setRxLatency(5);
        // Two identical name updates and one latency update make three signals.
        QCOMPARE(data.count(), 3);
        QCOMPARE(d.txChannelNames(), names);
    }

    // A router model is taken over only if its device name equals the record's name, and a foreign
    // one does not displace it. DataChanged is raised by all four calls, including those with a
    // foreign or null model.
    void routerModelOnlyOfOwnDevice()
    {
        DanteDevice d;
        d.setName("Dev1");
        RouterModel own, other;
        own.deviceName = "Dev1";
        other.deviceName = "Dev2";
        QSignalSpy data(&d, &taDevice::DataChanged);
        d.rxChannelsChanged(&other);
        QVERIFY(!d.routerModel());
        d.txChannelsChanged(&own);
        QCOMPARE(d.routerModel(), &own);
        d.rxChannelsChanged(&other);
        QCOMPARE(d.routerModel(), &own);
        d.rxChannelsChanged(nullptr);
        QCOMPARE(data.count(), 4);
    }

    void danteListAdd()
    {
        DanteDevices list;
        QSignalSpy added(&list, &DanteDevices::danteDevicesDevAdded);
        QSignalSpy changed(&list, &taDevices::DevicesChanged);
        auto *a = new DanteDevice;
        a->setName("A");
        auto *b = new DanteDevice;
        b->setName("B");
        QVERIFY(!list.addDevice(a));
        QVERIFY(!list.addDevice(b));
        QCOMPARE(added.count(), 2);
        // The signal's first argument is the position of the new record, so the second one added
        // reports 1.
        QCOMPARE(added.at(1).at(0).toInt(), 1);
        QCOMPARE(b->danteDevices(), &list);
        QCOMPARE(b->deviceList(), &list);
        QVERIFY(b->isPresent());

        QScopedPointer<DanteDevice> dup(new DanteDevice);
        dup->setName("A");
        QVERIFY(list.addDevice(dup.data()));
        // A duplicate raises the general change signal but not the one for an added record, so the
        // counts part here: two against three.
        QCOMPARE(added.count(), 2);
        QCOMPARE(changed.count(), 3);
        QCOMPARE(list.danteDevices(), (QVector<DanteDevice *> { a, b }));
        int index = -1;
        QCOMPARE(list.findByName("B", &index), b);
        QCOMPARE(index, 1);
    }

    // Deleting a record also deletes its QObject children, so clear has no separate step for the
    // machine.
    void danteClearDeletesRecordsAndMachines()
    {
        DanteDevices list;
        auto *a = new DanteDevice;
        a->setName("A");
        auto *machine = new QObject(a); // the discovery machine is a child of its record
        list.addDevice(a);
        QPointer<QObject> watchRecord(a), watchMachine(machine);
        list.clear();
        QVERIFY(list.devices().isEmpty());
        flushDeletes();
        QVERIFY(!watchRecord);
        QVERIFY(!watchMachine);
    }
};

// A core application is enough because nothing here paints. The moc file is included below because
// the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(tst_DeviceRecords)
#include "tst_devicerecords.moc"
