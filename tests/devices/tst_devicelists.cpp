/*
 * Announces records to the device and stream lists and checks what is listed, marked present or
 * absent, signalled and destroyed. A test builds an unparented record as discovery would and hands
 * it to a list, which either lists it or a copy, or updates the record it already has and discards
 * the new one. Ageing runs on a fake clock that tests advance by hand, and deferred deletions run
 * only when flushDeletes is called. Later tests compare the look-up indexes with a plain walk of
 * the list after changes, and one test reads the stream list from a second thread.
 */
#include "AES67Devices.h"
#include "AES67Streams.h"
#include "DeviceClock.h"
#include "ProductFamily.h"
#include "VCTRLDevices.h"
#include "VCompromisedDevices.h"

#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

using Txt = QMap<QByteArray, QByteArray>;

namespace {

// Current time in milliseconds for the lists under test. It is shared by the whole file, so init
// sets it back before each test.
qint64 g_now = 1000000;
qint64 fakeNow()
{
    return g_now;
}

// Records are released through deleteLater, and no event loop runs inside a test function. Sending
// the queued events for a null receiver, meaning any object, destroys them at a known point.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns an unparented record whose ownership passes to the list with addDevice. The family in
// the TXT record decides the device type and whether the list ages it.
AES67Device *announcedAes67(const QString &name, const QByteArray &family, const QByteArray &mac)
{
    auto *d = new AES67Device;
    d->parseTxtRecord({ { "ProductFamily", family }, { "mac_addr", mac } });
    d->setName(name);
    d->setAddress(QHostAddress("192.0.2.20"));
    return d;
}

VCTRLDevice *announcedCtrl(const QString &name, const QByteArray &mac, const QByteArray &model)
{
    auto *d = new VCTRLDevice;
    d->parseTxtRecord(
        { { "ProductFamily", "Oxlen-Control" }, { "mac_addr", mac }, { "Model", model } });
    d->setName(name);
    return d;
}

// The port goes into both the port field and the SDP media line, so a test can tell whether a new
// announcement updated both.
AES67Stream *announcedStream(const QString &name, const QString &maker, quint16 port)
{
    auto *s = new AES67Stream;
    s->setName(name);
    s->setManufacturer(maker);
    s->setPort(port);
    s->setSdp({ { 'm', { QStringLiteral("audio %1 RTP/AVP 96").arg(port) } } });
    return s;
}

} // namespace

class tst_DeviceLists : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again for each data row, so time advanced
    // by one row does not leak into the next.
    void init()
    {
        g_now = 1000000;
        DeviceClock::setSource(fakeNow);
    }
    void cleanup()
    {
        // Destroys what the test left queued, so that these records do not outlive it into the
        // next one.
        flushDeletes();
        DeviceClock::setSource(nullptr);
    }

    void aes67FirstAnnouncement_data()
    {
        QTest::addColumn<QByteArray>("family");
        QTest::addColumn<bool>("present");
        QTest::newRow("own family starts absent") << QByteArray("taAES67") << false;
        QTest::newRow("oxlen family starts present") << QByteArray("Oxlen-AES67") << true;
    }

    void aes67FirstAnnouncement()
    {
        QFETCH(QByteArray, family);
        QFETCH(bool, present);
        AES67Devices list;
        QSignalSpy added(&list, &AES67Devices::AES67DevicesDevAdded);
        QSignalSpy changed(&list, &AES67Devices::AES67DevicesDataChanged);
        // The guarded pointer turns null when the announced object is destroyed, which makes the
        // deferred release visible below.
        QPointer<AES67Device> announced = announcedAes67("A", family, "m1");
        // False means that no record existed before; a repeated announcement returns true.
        QVERIFY(!list.addDevice(announced));
        QCOMPARE(added.count(), 1);
        QCOMPARE(added.at(0).at(0).toInt(), 0);
        QCOMPARE(changed.count(), 2);
        AES67Device *record = list.aes67Devices().value(0);
        // The list keeps a copy and not the announced object, so callers have to fetch the record
        // from the list.
        QVERIFY(record && record != announced);
        QCOMPARE(record->isPresent(), present);
        QCOMPARE(record->aes67Devices(), &list);
        QCOMPARE(record->deviceList(), &list);
        // Up to this point the announced object still exists and pointers to it are valid.
        flushDeletes();
        QVERIFY(!announced);
    }

    void aes67Reannouncement()
    {
        AES67Devices list;
        list.addDevice(announcedAes67("A", "Oxlen-AES67", "m1"));
        AES67Device *record = list.aes67Devices().at(0);
        QVERIFY(record->txtRecord().isEmpty()); // the copy does not carry the TXT record
        QSignalSpy added(&list, &AES67Devices::AES67DevicesDevAdded);
        AES67Device *again = announcedAes67("Renamed", "Oxlen-AES67", "m1");
        again->setAddress(QHostAddress("192.0.2.21"));
        QPointer<AES67Device> watch(again);
        // The MAC address identifies the record: the name differs, yet the existing record is
        // updated and no second one appears.
        QVERIFY(list.addDevice(again));
        QCOMPARE(list.devices().size(), 1);
        QCOMPARE(added.count(), 0);
        QCOMPARE(record->name(), QString("Renamed"));
        QCOMPARE(record->address(), QHostAddress("192.0.2.21"));
        // Unlike the first announcement, a repeated one hands its TXT record over to the listed
        // record.
        QCOMPARE(record->txtRecord().value("mac_addr"), QByteArray("m1"));
        flushDeletes();
        QVERIFY(!watch);
    }

    void aes67Remove()
    {
        AES67Devices list;
        list.addDevice(announcedAes67("A", "Oxlen-AES67", "m1"));
        AES67Device *record = list.aes67Devices().at(0);
        QSignalSpy removed(&list, &AES67Devices::AES67DevicesDevRemoved);
        QSignalSpy changed(&list, &AES67Devices::AES67DevicesDataChanged);
        // The MAC address matches nothing, so neither signal may be raised although the name is
        // known.
        list.removeDevice("A", "nope");
        QCOMPARE(removed.count() + changed.count(), 0);
        // With the MAC address known but the name different, the removal is signalled while the
        // record itself stays present.
        list.removeDevice("B", "m1");
        QCOMPARE(removed.count(), 1);
        QVERIFY(record->isPresent());
        // Name and MAC address both match here, so the record turns absent. It stays in the list,
        // where a later announcement can revive it.
        list.removeCompromisedDev("A", "m1");
        QVERIFY(!record->isPresent());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(list.devices().size(), 1);
    }

    void aes67Ageing()
    {
        AES67Devices list;
        list.addDevice(announcedAes67("Own", "taAES67", "m1"));
        list.addDevice(announcedAes67("Silent", "taAES67", "m2"));
        list.addDevice(announcedAes67("Ox", "Oxlen-AES67", "m3"));
        AES67Device *own = list.findByName("Own");
        AES67Device *ox = list.findByName("Ox");
        QVERIFY(own && ox);
        // A status datagram makes the device present and pushes its deadline.
        own->setPresent(true);
        // Sets the deadline 5000 ms from the present fake time.
        own->setAliveTimeout(AES67Device::DefaultAliveMs);
        QSignalSpy check(&list, &AES67Devices::AES67DeviceCheckConfig);
        QSignalSpy changed(&list, &AES67Devices::AES67DevicesDataChanged);

        // Lands exactly on the deadline, which still counts as alive; only a later time expires
        // the device.
        g_now += 5000;
        list.refreshAES67Devices();
        QVERIFY(own->isPresent());
        // The configuration check is requested for each of the three records at every refresh,
        // including the absent one.
        QCOMPARE(check.count(), 3);

        // One millisecond past the deadline is enough to turn the device absent.
        g_now += 1;
        list.refreshAES67Devices();
        QVERIFY(!own->isPresent());
        QVERIFY(!list.findByName("Silent")->isPresent());
        QVERIFY(ox->isPresent()); // family 1 is never aged here
        // One signal, because only Own changes state: Silent was absent from the start and Ox is
        // left alone.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(check.count(), 6);

        // A timeout of -1 switches ageing off, so the device survives a jump of 1000000 ms.
        own->setAliveTimeout(-1);
        own->setPresent(true);
        g_now += 1000000;
        list.refreshAES67Devices();
        QVERIFY(own->isPresent());
    }

    void aes67ClearReleasesLater()
    {
        AES67Devices list;
        list.addDevice(announcedAes67("A", "taAES67", "m1"));
        QPointer<AES67Device> record = list.aes67Devices().at(0);
        list.clear();
        QVERIFY(list.devices().isEmpty());
        // The list is empty at once, but the record lives on until the deferred delete. Code that
        // still holds the pointer in the current call does not touch freed memory.
        QVERIFY(record);
        flushDeletes();
        QVERIFY(!record);
    }

    void streamAddAndReannounce()
    {
        AES67Streams list;
        QSignalSpy added(&list, &AES67Streams::AES67StreamsDevAdded);
        QSignalSpy changed(&list, &AES67Streams::AES67StreamsDataChanged);
        AES67Stream *first = announcedStream("S", "Velmar Dude", 5004);
        // The stream list takes the announced object itself as its record, in contrast to the
        // AES67 device list, so first stays valid as the listed stream.
        QVERIFY(!list.addStream(first));
        QCOMPARE(added.count(), 1);
        QCOMPARE(changed.count(), 0);
        QVERIFY(first->isPresent());
        QCOMPARE(first->aes67Streams(), &list);
        // Set on the record only; the later announcement brings no channel names and must not wipe
        // these.
        first->setChannelNames({ "L", "R" });

        QPointer<AES67Stream> again = announcedStream("S", "Velmar Dude", 5006);
        QVERIFY(list.addStream(again));
        // The second object is gone as soon as addStream returns, without a flush. A caller must
        // not use a stream after passing it in.
        QVERIFY(!again);
        QCOMPARE(list.devices().size(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(first->port(), quint16(5006));
        QCOMPARE(first->sdp().value('m').value(0), QString("audio 5006 RTP/AVP 96"));
        QCOMPARE(first->channelNames(), (QStringList { "L", "R" }));
        QCOMPARE(first->deviceList(), &list);
    }

    // A stream announced again after its deletion turns present once, never absent first.
    void streamReannouncedAfterWithdrawal()
    {
        AES67Streams list;
        AES67Stream *s = announcedStream("S", "Velmar Dude", 5004);
        list.addStream(s);
        // Withdrawal marks the stream and makes it absent but leaves it in the list, so the
        // pointer remains usable.
        list.withdrawStream("S");
        QVERIFY(s->isWithdrawn());
        QVERIFY(!s->isPresent());

        QList<bool> seen;
        // Notes the presence at each signal. If the update passed through an absent state first,
        // the list would hold two entries instead of one.
        connect(s, &taDevice::PresenceChanged, this, [&seen, s] { seen << s->isPresent(); });
        QVERIFY(list.addStream(announcedStream("S", "Velmar Dude", 5006)));
        QVERIFY(!s->isWithdrawn());
        QCOMPARE(seen, QList<bool> { true });
    }

    // The allowed silence depends on the manufacturer: 5 seconds for own streams and 30 seconds
    // for others, including those that name none.
    void streamAgeing_data()
    {
        QTest::addColumn<QString>("maker");
        QTest::addColumn<int>("aliveMs");
        QTest::newRow("own streams") << "Velmar Dude" << 5000;
        QTest::newRow("other maker") << "Other" << 30000;
        QTest::newRow("no maker") << "" << 30000;
    }

    void streamAgeing()
    {
        QFETCH(QString, maker);
        QFETCH(int, aliveMs);
        AES67Streams list;
        AES67Stream *s = announcedStream("S", maker, 5004);
        list.addStream(s);
        QSignalSpy changed(&list, &AES67Streams::AES67StreamsDataChanged);
        // The full span is still within the limit, so the stream expires only with the extra
        // millisecond below.
        g_now += aliveMs;
        list.refreshStreams();
        QVERIFY(s->isPresent());
        g_now += 1;
        list.refreshStreams();
        QVERIFY(!s->isPresent());
        // An already absent stream is passed over, otherwise each refresh would repeat the change
        // signal.
        list.refreshStreams();
        QCOMPARE(changed.count(), 1); // not marked again
        // A new announcement makes the expired stream present again and renews its deadline.
        list.addStream(announcedStream("S", maker, 5004));
        QVERIFY(s->isPresent());
    }

    void streamFindByAddress()
    {
        AES67Streams list;
        AES67Stream *a = announcedStream("A", "", 1);
        AES67Stream *b = announcedStream("B", "", 2);
        a->setAddress(QHostAddress("192.0.2.30"));
        b->setAddress(QHostAddress("192.0.2.30"));
        list.addStream(a);
        list.addStream(b);
        // Both streams share the address and the one listed first wins.
        QCOMPARE(list.findByAddress(QHostAddress("192.0.2.30")), a);
        // Look-up by address skips withdrawn streams, so the result moves on to the second one.
        a->setWithdrawn(true);
        QCOMPARE(list.findByAddress(QHostAddress("192.0.2.30")), b);
        QVERIFY(!list.findByAddress(QHostAddress("192.0.2.31")));
    }

    // The control-status thread looks streams up by address while the GUI thread takes the
    // announcements and withdrawals that rewrite the listed record: the thread sanitizer
    // reports any rewrite made outside the list's lock.
    void streamRewrittenWhileLookedUp()
    {
        AES67Streams list;
        const QHostAddress first("192.0.2.30"), second("192.0.2.31");
        AES67Stream *record = announcedStream("S", "", 5004);
        record->setAddress(first);
        list.addStream(record);

        // Besides the list, the two threads share only these atomics, so a reported race points at
        // the list or its records.
        std::atomic<bool> done { false };
        std::atomic<int> lookups { 0 }, foreign { 0 };
        std::unique_ptr<QThread> reader(QThread::create([&] {
            while (!done.load()) {
                for (const QHostAddress &a : { first, second }) {
                    // The reader compares the pointer and never reads through it. A null result is
                    // expected, since the stream may be withdrawn or at the other address at that
                    // moment.
                    AES67Stream *found = list.findByAddress(a);
                    if (found && found != record)
                        ++foreign;
                }
                ++lookups;
            }
        }));
        reader->start();
        // Waits for the first complete pass of the reader, so that the rewriting below overlaps
        // with look-ups.
        while (lookups.load() == 0)
            QThread::yieldCurrentThread();
        // Port and address alternate with i, so each announcement really rewrites the record.
        // Withdrawing on every third pass adds the changes between listed and withdrawn.
        for (int i = 0; i < 2000; ++i) {
            AES67Stream *again = announcedStream("S", "", quint16(5004 + i % 2));
            again->setAddress(i % 2 ? second : first);
            list.addStream(again);
            if (i % 3 == 0)
                list.withdrawStream("S");
        }
        done = true;
        // The reader has to end before the list and the thread object are destroyed. The limit of
        // 10 seconds turns a deadlock into a failed test.
        QVERIFY(reader->wait(10000));
        QCOMPARE(foreign.load(), 0);
        QCOMPARE(list.devices().size(), 1);
        QVERIFY(lookups.load() > 0);
    }

    // A control device ignores a foreign family and the capabilities, but still reads the product
    // id and the MCU version.
    void ctrlTxtRecord()
    {
        VCTRLDevice d;
        d.parseTxtRecord({ { "ProductFamily", "Oxlen-AES67" }, { "Capabilities", "ff" },
            { "ProductID", "0:0:0:0:00:00:01:00" }, { "MCUVersion", "1.2.3" } });
        QCOMPARE(d.devType(), taDevice::DEV_TYPE_CTRL);
        QCOMPARE(d.capabilities(), 0u);
        QCOMPARE(d.productId(), 0x100u);
        QCOMPARE(d.mcuVersion(), 0x01020003u);
        // The MCU version does not feed the version text, which stays at zero without a version of
        // its own.
        QCOMPARE(d.versionText(), QString("0.0.0"));
        // Clears the type, so the next check shows that parsing set it and that it is not left
        // over from before.
        d.setDevType(taDevice::DEV_TYPE_NONE);
        d.parseTxtRecord({ { "ProductFamily", "Oxlen-Control" } });
        QCOMPARE(d.devType(), taDevice::DEV_TYPE_CTRL);
    }

    // Discovery and both records read "ProductFamily" one way: a family that discovery files
    // as AES67 or as a control device makes a record of that kind, also when the value only
    // contains the family's name.
    void productFamilyReadOnce_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("kind");
        QTest::newRow("own AES67") << "taAES67" << int(ProductFamily::Aes67Own);
        // The own family must match exactly, whereas the Oxlen names are also accepted inside a
        // longer value such as X-Oxlen-AES67.
        QTest::newRow("own AES67 is exact") << "taAES67-B" << int(ProductFamily::None);
        QTest::newRow("Oxlen AES67") << "Oxlen-AES67" << int(ProductFamily::Aes67Oxlen);
        QTest::newRow("Oxlen AES67, contained") << "X-Oxlen-AES67" << int(ProductFamily::Aes67Oxlen);
        QTest::newRow("control") << "Oxlen-Control" << int(ProductFamily::Control);
        QTest::newRow("control, contained: filed as control") << "Oxlen-Control-B"
                                                               << int(ProductFamily::Control);
        QTest::newRow("other") << "Other" << int(ProductFamily::None);
    }
    void productFamilyReadOnce()
    {
        QFETCH(QString, family);
        QFETCH(int, kind);
        QCOMPARE(int(ProductFamily::kindOf(family)), kind);
        const QMap<QByteArray, QByteArray> txt { { "ProductFamily", family.toUtf8() } };
        AES67Device aes(nullptr);
        // Starts without a type, so a family the parser does not accept leaves a visible trace:
        // the type is still not AES67.
        aes.setDevType(taDevice::DEV_TYPE_NONE);
        aes.parseTxtRecord(txt);
        const bool isAes = kind == ProductFamily::Aes67Own || kind == ProductFamily::Aes67Oxlen;
        QCOMPARE(aes.devType() == taDevice::DEV_TYPE_AES67, isAes);
        // The family number means something only for accepted values: 1 for the Oxlen kind, 0 for
        // the own one.
        if (isAes)
            QCOMPARE(aes.productFamily(), kind == ProductFamily::Aes67Oxlen ? 1 : 0);
        VCTRLDevice ctrl;
        ctrl.setDevType(taDevice::DEV_TYPE_NONE);
        ctrl.parseTxtRecord(txt);
        QCOMPARE(ctrl.devType() == taDevice::DEV_TYPE_CTRL, kind == ProductFamily::Control);
    }

    void ctrlListAnnouncements()
    {
        VCTRLDevices list;
        QSignalSpy added(&list, &VCTRLDevices::VCTRLDevicesDevAdded);
        QSignalSpy changed(&list, &VCTRLDevices::VCTRLDevicesDataChanged);
        // Returns false for a new record, as the other lists do.
        QVERIFY(!list.addDevice(announcedCtrl("C", "m1", "Halder")));
        VCTRLDevice *record = list.ctrlDeviceList().at(0);
        // the row's device information reads its ProductFamily from the first listing on
        QCOMPARE(record->txtRecord().value("ProductFamily"), QByteArray("Oxlen-Control"));
        QCOMPARE(record->ctrlDevices(), &list);
        QCOMPARE(added.count(), 1);
        list.removeDevice("C", "m1");
        // Removal only marks the record absent, so the announcement below revives the same object.
        QVERIFY(!record->isPresent());
        QVERIFY(list.addDevice(announcedCtrl("C", "m1", "Halder")));
        QVERIFY(record->isPresent());
        QCOMPARE(record->txtRecord().value("Model"), QByteArray("Halder"));
        // Counts the whole sequence of first listing, removal and second announcement.
        QCOMPARE(changed.count(), 3);
        QCOMPARE(list.shortVersionToString(0x01020003), QString("V1.2.3"));
        // Converts the text without the leading V back to the packed number, with the third part
        // in the low 16 bits.
        QCOMPARE(list.shortVersionFromString("1.2.3"), 0x01020003u);
    }

    void compromisedList()
    {
        VCompromisedDevices list;
        auto *d = new VCompromisedDevice;
        d->setName("X");
        d->setMacAddress("m1");
        d->setTxtRecord({ { "k", "v" } });
        QSignalSpy added(&list, &VCompromisedDevices::VCompromisedDevicesDevAdded);
        QSignalSpy changed(&list, &VCompromisedDevices::VCompromisedDevicesDataChanged);
        QVERIFY(!list.addDevice(d));
        VCompromisedDevice *record = list.compromisedDevices().at(0);
        QVERIFY(record->isPresent());
        // This list keeps the TXT record from the first addition.
        QCOMPARE(record->txtRecord().value("k"), QByteArray("v"));
        list.removeDevice("X", "m1");
        QVERIFY(!record->isPresent());

        // added again (the device left the subnet a second time): it is there and announcing
        auto *again = new VCompromisedDevice;
        again->setName("X");
        again->setMacAddress("m1");
        again->setAddress(QHostAddress("198.51.100.8"));
        changed.clear();
        // Name and MAC address match the absent record, so it is updated and revived; added stays
        // at 1 because no row is created.
        QVERIFY(list.addDevice(again));
        QVERIFY(record->isPresent());
        QCOMPARE(record->address(), QHostAddress("198.51.100.8"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(added.count(), 1);

        // These records have no name and differ only by MAC address, so they must not be merged
        // into one.
        for (const char *mac : { "m2", "m3" }) {
            auto *more = new VCompromisedDevice;
            more->setMacAddress(mac);
            list.addDevice(more);
        }
        changed.clear();
        QPointer<VCompromisedDevice> watch(record);
        list.clear();
        // Clearing three records raises one signal, not three. Its null pointer tells receivers
        // that no single record is meant, so they must not dereference it.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<VCompromisedDevice *>(), nullptr);
        flushDeletes();
        QVERIFY(!watch);
    }

    // Look-ups by name and MAC address follow every change of the list and of its records.
    void lookupsFollowChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("none") << "none";
        QTest::newRow("renamed") << "renamed";
        QTest::newRow("new MAC") << "new MAC";
        QTest::newRow("copied over") << "copied over";
        QTest::newRow("earlier one removed") << "earlier one removed";
        QTest::newRow("renamed after leaving") << "renamed after leaving";
    }
    void lookupsFollowChanges()
    {
        QFETCH(QString, change);
        AES67Devices list;
        for (int i = 0; i < 50; ++i) {
            const QByteArray n = QByteArray::number(i);
            list.addDevice(announcedAes67("A" + n, "taAES67", "m" + n));
        }
        // an AES67 record and a control record of the same name and MAC address
        auto *other = new taDevice;
        other->setDevType(taDevice::DEV_TYPE_CTRL);
        other->setName("A7");
        other->setMacAddress("m7");
        // The base class view gives access to the functions that take a device type, which the
        // control record in this list needs.
        taDevices &base = list;
        base.addDeviceByName(other, taDevice::DEV_TYPE_CTRL);
        // The type is part of the search: two records share name and MAC address, and each look-up
        // must return the one of the requested type.
        QCOMPARE(list.findByName("A7"), list.findByMac("m7", taDevice::DEV_TYPE_AES67));
        QVERIFY(list.findByName("A7") != other);
        QCOMPARE(base.findByName("A7", taDevice::DEV_TYPE_CTRL), other);
        QCOMPARE(list.findByMac("m7", taDevice::DEV_TYPE_CTRL), other);
        AES67Device *d = list.findByName("A30");
        QVERIFY(d);
        taDevices all; // a list of records owned by another, as the window keeps one
        all.appendDevices(&list);
        QCOMPARE(all.findByName("A30", taDevice::DEV_TYPE_AES67), d);
        QString name = "A30", mac = "m30";
        int index = -1;
        if (change == "renamed") {
            // Assigns the new name to the expected value in the same step, so the common checks
            // below search for what the record now holds.
            d->setName(name = "B30");
        } else if (change == "new MAC") {
            d->setMacAddress(mac = "n30");
        } else if (change == "copied over") {
            // The source lives only in this block. The look-ups must follow the values copied into
            // d and keep no tie to the source.
            AES67Device source;
            source.setName(name = "C30");
            source.setMacAddress(mac = "c30");
            source.setDevType(taDevice::DEV_TYPE_AES67);
            d->copyFrom(&source);
        } else if (change == "earlier one removed") {
            // A3 stands before A30 in the list, so its removal moves A30 up by one. A remembered
            // position would then point at the wrong record.
            list.removeDeviceByName("A3", taDevice::DEV_TYPE_AES67);
            QVERIFY(!list.findByName("A3"));
        } else if (change == "renamed after leaving") {
            // The record has left the list but is not yet destroyed, so it can still be renamed.
            // That late rename must not enter it in the index of its former list.
            list.removeDeviceByName("A30", taDevice::DEV_TYPE_AES67);
            QVERIFY(!list.findByName("A30"));
            d->setName("A31"); // no longer listed: the record that is must still be found
            QVERIFY(list.findByName("A31") != d);
            QVERIFY(list.findByName("A31"));
            flushDeletes();
            // The checks below expect d to be listed, which no longer applies in this case.
            return;
        }
        if (change != "earlier one removed") {
            QCOMPARE(all.findByName(name, taDevice::DEV_TYPE_AES67), d);
            QCOMPARE(all.findByMac(mac, taDevice::DEV_TYPE_AES67), d);
        }
        QCOMPARE(list.findByName(name, &index), d);
        // The reported index must fit the current order of the list, not the order at the time the
        // index was built.
        QCOMPARE(list.devices().at(index), d);
        QCOMPARE(list.findByMac(mac, taDevice::DEV_TYPE_AES67, &index), d);
        QCOMPARE(list.devices().at(index), d);
        // The old name must stop matching after a change, so a stale index entry is caught here.
        if (name != "A30")
            QVERIFY(!list.findByName("A30"));
        if (mac != "m30")
            QVERIFY(!list.findByMac("m30", taDevice::DEV_TYPE_AES67));
        // The last AES67 record was never touched, and it must be found at its right position
        // after the change.
        QVERIFY(list.findByName("A49"));
        QCOMPARE(list.findByMac("m49", taDevice::DEV_TYPE_AES67, &index)->name(), QString("A49"));
        QCOMPARE(list.devices().at(index)->name(), QString("A49"));
    }

    // The typed entries and the membership test answer from indexes kept beside the list: they
    // must give what a typed snapshot and a walk of the list give, whatever changed.
    void typedEntriesFollowChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("appended") << "appended";
        QTest::newRow("other type appended") << "other type appended";
        QTest::newRow("earlier one removed") << "earlier one removed";
        QTest::newRow("listed record retyped") << "listed record retyped";
        QTest::newRow("copied over from another type") << "copied over from another type";
        QTest::newRow("emptied and refilled") << "emptied and refilled";
    }
    void typedEntriesFollowChanges()
    {
        QFETCH(QString, change);
        AES67Devices list;
        taDevices &base = list;
        // Returns a record without an owner; the caller either adds it to a list or deletes it.
        const auto ctrlRecord = [](const QString &name) {
            auto *d = new taDevice;
            d->setDevType(taDevice::DEV_TYPE_CTRL);
            d->setName(name);
            return d;
        };
        for (int i = 0; i < 20; ++i) {
            const QByteArray n = QByteArray::number(i);
            list.addDevice(announcedAes67("A" + n, "taAES67", "m" + n));
            // Holds for i = 3, 10 and 17, which mixes three control records in among the others.
            // The position within a type then differs from the position in the list.
            if (i % 7 == 3)
                base.addDeviceByName(ctrlRecord("C" + n), taDevice::DEV_TYPE_CTRL);
        }
        // The list keeps the entries of the type asked for last: AES67 is asked for last and
        // first again, so the index kept across the change is the one looked at.
        const auto check = [&](const char *when) {
            for (const taDevice::e_dev_type type : { taDevice::DEV_TYPE_AES67,
                     taDevice::DEV_TYPE_CTRL, taDevice::DEV_TYPE_DANTE, taDevice::DEV_TYPE_AES67 }) {
                // The expected answer comes from a fresh walk of the list, independent of the
                // index being tested.
                QVector<taDevice *> typed;
                for (taDevice *d : list.devices())
                    if (d->devType() == type)
                        typed << d;
                // Starts at -1 and runs one past the end, where value returns null, so entryOfType
                // must give null for both. For a type without records these are the only two
                // steps.
                for (int i = -1; i <= typed.size(); ++i)
                    QVERIFY2(list.entryOfType(type, i) == typed.value(i), when);
            }
            for (taDevice *d : list.devices())
                QVERIFY2(list.holds(d), when);
        };
        check("before");
        // Taken before the change and afterwards used only as an address to ask about, never
        // dereferenced.
        taDevice *gone = list.findByName("A5");
        if (change == "appended") {
            list.addDevice(announcedAes67("A20", "taAES67", "m20"));
        } else if (change == "other type appended") {
            base.addDeviceByName(ctrlRecord("C20"), taDevice::DEV_TYPE_CTRL);
        } else if (change == "earlier one removed") {
            list.removeDeviceByName("A5", taDevice::DEV_TYPE_AES67);
            QVERIFY(!list.holds(gone));
        } else if (change == "listed record retyped") {
            // The list itself does not change here: the record has to leave the AES67 entries and
            // join the control entries through its own type change.
            list.findByName("A8")->setDevType(taDevice::DEV_TYPE_CTRL);
        } else if (change == "copied over from another type") {
            // Never given to a list, so the scoped pointer deletes it. Copying from it also
            // changes the type of A9.
            QScopedPointer<taDevice> source(ctrlRecord("X"));
            list.findByName("A9")->copyFrom(source.data());
        } else if (change == "emptied and refilled") {
            list.clear();
            // The emptied list must forget its former members, although the records themselves are
            // still waiting for deletion.
            QVERIFY(!list.holds(gone));
            list.addDevice(announcedAes67("B0", "taAES67", "n0"));
        }
        check("after");
        // an index that was current before the change is used again after it
        if (change == "appended" || change == "other type appended") {
            list.addDevice(announcedAes67("A21", "taAES67", "m21"));
            check("after another append");
        }
        // Runs last on purpose: while removed records are still allocated, a new record cannot
        // receive the address held in gone and make holds answer true by accident.
        flushDeletes();
    }

    void wrongTypeIsNotListed()
    {
        AES67Devices aes;
        VCTRLDevices ctrl;
        QPointer<VCTRLDevice> c = announcedCtrl("C", "m1", "M");
        // False alone does not mean refusal, since a newly listed device returns it too. The check
        // for an empty list below settles it.
        QVERIFY(!aes.addDevice(c));
        QVERIFY(aes.devices().isEmpty());
        QPointer<AES67Device> a = announcedAes67("A", "taAES67", "m2");
        QVERIFY(!ctrl.addDevice(a));
        QVERIFY(ctrl.devices().isEmpty());
        // A null pointer is tolerated and reported as not known.
        QVERIFY(!aes.addDevice(nullptr));
        flushDeletes();
        // A refused record is still taken over and released by the list, so the caller must not
        // delete it.
        QVERIFY(!a && !c);
    }
};

QTEST_GUILESS_MAIN(tst_DeviceLists)
#include "tst_devicelists.moc"
