/*
 * Tests the item models, sorting and filtering proxies and views that show Dante, AES67 and
 * control devices and AES67 streams. Helpers append a row, attach a record with setData and give
 * channel rows the same record as their parent; the tests then read texts, colours, fonts, icons
 * and tool tips through the model roles. Rows and records have separate lifetimes, so several
 * tests delete records while their rows remain. Other tests pass selections through the views to
 * obtain the XML drag document, or use a fake host to supply plug-in model names and the open
 * control window's device.
 */
#include "AES67DevTreeView.h"
#include "AES67DeviceTreeModel.h"
#include "AES67Devices.h"
#include "AES67StreamTreeModel.h"
#include "AES67StreamTreeView.h"
#include "AES67Streams.h"
#include "DanteDevices.h"
#include "DanteRoutingAccess.h"
#include "DevTreeDrag.h"
#include "DevTreeHost.h"
#include "DevTreeItemBase.h"
#include "DevTreeView.h"
#include "TreeModel.h"
#include "VCTRLDeviceTreeModel.h"
#include "VCTRLDevices.h"
#include "aes67DevTreeProxyModel.h"
#include "aes67StreamTreeProxyModel.h"
#include "devTreeProxyModel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

class DanteDeviceRoute : public QObject
{
public:
    QString txDevice;
    QString txChannel;
};

namespace {

// A made-up address that marks a record as having a plug-in. It is compared by value and must not
// be dereferenced.
TavroPluginFactory *const Factory = reinterpret_cast<TavroPluginFactory *>(quintptr(0x10));

// Replaces the main window as the source of what the models and proxies ask for: the device of the
// open plug-in window and the model names of a plug-in factory.
class FakeHost : public DevTreeHost
{
public:
    // Not owned. A test points it at its own device, and null means that no control window is
    // open.
    taDevice *open = nullptr;
    taDevice *openPluginDevice() const override { return open; }
    QStringList pluginModelNames(TavroPluginFactory *factory) const override
    {
        return factory == Factory ? QStringList { "Marvo", "Marvo-2" } : QStringList();
    }
};

// The discovery state for which the tests expect a present device to show as white; the unfinished
// state 6 used below shows as red.
constexpr int DiscoveryDone = 11;

// Fills a tree the way the main window does: a row at the end, then its record by setData.
QModelIndex addRow(QAbstractItemModel &model, taDevice *record, int children = 0)
{
    // The row count before the insert is the position of the new row.
    const int row = model.rowCount();
    model.insertRows(row, 1);
    const QModelIndex index = model.index(row, 0);
    model.setData(index, QVariant::fromValue(record), Qt::EditRole);
    // Channel rows carry the device's record too, and their position under the parent decides
    // which channel they show. The returned index is a plain QModelIndex, so it must not be kept
    // across removals of earlier rows.
    if (children > 0) {
        model.insertRows(0, children, index);
        for (int i = 0; i < children; ++i)
            model.setData(model.index(i, 0, index), QVariant::fromValue(record), Qt::EditRole);
    }
    return index;
}

// Builds a named record with channels Tx1, Tx2 and so on, then Rx1 onwards, and hands it to the
// list. The name has to be set before addDevice, because the list recognises duplicates by name.
// With the default counts a device needs five channel rows: two transmit, then three receive.
DanteDevice *dante(DanteDevices &list, const QString &name, int tx = 2, int rx = 3)
{
    auto *d = new DanteDevice;
    d->setName(name);
    QVector<QString> txNames, rxNames;
    for (int i = 1; i <= tx; ++i)
        txNames << QStringLiteral("Tx%1").arg(i);
    for (int i = 1; i <= rx; ++i)
        rxNames << QStringLiteral("Rx%1").arg(i);
    d->setTxChannelNames(txNames);
    d->setRxChannelNames(rxNames);
    list.addDevice(d);
    return d;
}

// Top-level names in the order the model presents them, so one comparison covers both filtering
// and sorting.
QStringList shownNames(const QAbstractItemModel &model)
{
    QStringList names;
    for (int r = 0; r < model.rowCount(); ++r)
        names << model.index(r, 0).data().toString();
    return names;
}

// Adds the rows one at a time without clearing the earlier ones. The drag tests depend on this
// order.
void selectRows(QAbstractItemView &view, const QList<QModelIndex> &indexes)
{
    for (const QModelIndex &i : indexes)
        view.selectionModel()->select(i, QItemSelectionModel::Select);
}

} // namespace

class tst_DeviceTrees : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        DanteRoutingReaders r;
        r.routeTxDevice = [](const DanteDeviceRoute *route) { return route->txDevice; };
        r.routeTxChannel = [](const DanteDeviceRoute *route) { return route->txChannel; };
        DanteRoutingAccess::setReaders(r);
    }

    // QAbstractItemModelTester listens to the model's signals and checks the structure after each
    // change, so most of this test only has to provoke changes. A mismatch between the announced
    // and the actual rows fails the test at the step that caused it.
    void modelsPassTheTester()
    {
        DanteDevices dl;
        TreeModel dm(&dl);
        QAbstractItemModelTester t1(&dm, QAbstractItemModelTester::FailureReportingMode::QtTest);
        devTreeProxyModel dp;
        dp.setSourceModel(&dm);
        // With dynamic sorting on, the proxy has to place each source row as it arrives, so
        // inserts are tested in an order that differs from the source order.
        dp.setDynamicSortFilter(true);
        dp.sort(0);
        QAbstractItemModelTester t2(&dp, QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (const char *n : { "B", "A", "C" })
            addRow(dm, dante(dl, n), 5);
        // Narrowing the search to one name and clearing it again makes the proxy drop rows and
        // bring them back.
        dp.updateSearch("A");
        dp.updateSearch("");
        // Source row 1 is the device A, whatever place the proxy has sorted it to.
        dm.removeRows(1, 1);
        // A channel row's kind follows its position, so channels go from the end.
        dm.removeRows(3, 2, dm.index(0, 0));

        AES67Devices al;
        AES67DeviceTreeModel am(&al);
        QAbstractItemModelTester t3(&am, QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto *a = new AES67Device;
        a->setMacAddress("m");
        al.addDevice(a);
        // The record is read back from the list, so the row shows the object that the list really
        // holds.
        addRow(am, al.aes67Devices().at(0));

        VCTRLDevices cl;
        VCTRLDeviceTreeModel cm(&cl);
        QAbstractItemModelTester t4(&cm, QAbstractItemModelTester::FailureReportingMode::QtTest);
        cl.addDevice(new VCTRLDevice);
        addRow(cm, cl.ctrlDeviceList().at(0));

        AES67Streams sl;
        AES67StreamTreeModel sm(&sl);
        QAbstractItemModelTester t5(&sm, QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto *s = new AES67Stream;
        s->setName("S");
        sl.addStream(s);
        addRow(sm, s, 2);
        // No event loop runs inside a test function, so deletions queued by the lists are
        // delivered here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The row lookup by record answers what a scan of the top-level rows answers, through
    // appends, removals, a row given another record and a record that goes.
    void recordRowFollowsChanges_data()
    {
        // Each script is a list of steps. aN appends a row for record N, rN removes row N, and
        // RN,C removes C rows starting at N. sN=M gives row N the record M, or none for a dash,
        // and dN deletes record N.
        QTest::addColumn<QString>("script");
        QTest::newRow("appends") << "a0 a1 a2 a3";
        QTest::newRow("remove first") << "a0 a1 a2 r0";
        // Removing three rows from row 1 leaves D0 and D4, so D4 must move from row 4 to row 1 and
        // D1 to D3 must no longer be found.
        QTest::newRow("remove middle run") << "a0 a1 a2 a3 a4 R1,3";
        QTest::newRow("remove last, append again") << "a0 a1 r1 a1";
        // The rows become D2, D1, D2. The lookup for D2 must now answer 0 instead of 2, and D0
        // must give -1.
        QTest::newRow("row takes another record") << "a0 a1 a2 s0=2";
        // With D0 in rows 0 and 2, the first row is the answer. Once row 0 is removed, the other
        // D0 row has moved to 1 and must be found there.
        QTest::newRow("record shown twice: first row") << "a0 a1 a0 r0";
        QTest::newRow("row emptied") << "a0 a1 s1=-";
        QTest::newRow("record deleted") << "a0 a1 a2 d1";
        QTest::newRow("everything removed") << "a0 a1 a2 R0,3 a2";
    }
    void recordRowFollowsChanges()
    {
        QFETCH(QString, script);
        DanteDevices list;
        TreeModel model(&list);
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Guarded pointers, so a record deleted by a script step turns null and is left out of the
        // later checks.
        QVector<QPointer<DanteDevice>> records;
        for (int i = 0; i < 5; ++i)
            records << dante(list, QStringLiteral("D%1").arg(i), 1, 1);
        // The slow reference answer: the lowest row that shows the record, or -1.
        const auto scan = [&](const taDevice *d) {
            for (int r = 0; r < model.rowCount(); ++r) {
                if (model.getItemBase(model.index(r, 0))->device() == d)
                    return r;
            }
            return -1;
        };
        // Runs after each step, for records that have no row as well. On a mismatch QCOMPARE
        // leaves only this lambda; the test is marked as failed and the remaining steps still run.
        const auto check = [&] {
            for (const QPointer<DanteDevice> &d : qAsConst(records)) {
                if (d)
                    QCOMPARE(model.topLevelRow(d), scan(d));
            }
        };
        for (const QString &step : script.split(' ')) {
            const QString arg = step.mid(1);
            switch (step.at(0).toLatin1()) {
            case 'a':
                addRow(model, records.at(arg.toInt()));
                break;
            case 'r':
                model.removeRows(arg.toInt(), 1);
                break;
            case 'R':
                model.removeRows(arg.section(',', 0, 0).toInt(), arg.section(',', 1, 1).toInt());
                break;
            case 's': {
                const int row = arg.section('=', 0, 0).toInt();
                const QString which = arg.section('=', 1, 1);
                taDevice *d = which == "-" ? nullptr : records.at(which.toInt()).data();
                // Passing the record as a QObject pointer lets the same call carry null, which
                // empties the row without removing it.
                model.setData(model.index(row, 0), QVariant::fromValue<QObject *>(d));
                break;
            }
            case 'd':
                // The list drops the record first and the flush then destroys it. The row stays in
                // the model, so the positions of the rows behind it must not change.
                list.removeDeviceByName(records.at(arg.toInt())->name(), taDevice::DEV_TYPE_DANTE);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                break;
            }
            check();
        }
        // A null record has no row, even after the script that leaves an emptied row in the model.
        QCOMPARE(model.topLevelRow(nullptr), -1);
    }

    // A row whose record went before the row: a record made later at the same address must
    // not find the removed row (built with the sanitizer, the old entry reads freed memory).
    void rowOfGoneRecordForgotten()
    {
        DanteDevices list;
        TreeModel model(&list);
        // Placement new in a fixed buffer forces both records to the same address, which the heap
        // would give only by chance. The buffer needs the record's alignment as well as its size.
        alignas(DanteDevice) unsigned char storage[sizeof(DanteDevice)];
        auto *first = new (storage) DanteDevice;
        addRow(model, first);
        QCOMPARE(model.topLevelRow(first), 0);
        // Ends the record's life while its row is still in the model. The removal that follows has
        // to forget the entry without reading the record.
        first->~DanteDevice();
        QVERIFY(model.removeRows(0, 1));

        auto *second = new (storage) DanteDevice;
        // Makes sure the two addresses really are equal; otherwise the next check would prove
        // nothing.
        QCOMPARE(static_cast<void *>(second), static_cast<void *>(first));
        QCOMPARE(model.topLevelRow(second), -1);
        addRow(model, second);
        QCOMPARE(model.topLevelRow(second), 0);
        QVERIFY(model.removeRows(0, 1));
        // The record was built in the buffer, so its destructor is called by hand and delete must
        // not be used. Its row is removed first.
        second->~DanteDevice();
    }

    // Rows 0 and 1 are the transmit channels, and the receive channels follow, so row 2 is receive
    // channel 0. The display text writes the direction in capitals and the tool tip does not.
    void danteRowTexts_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QVariant>("display");
        QTest::addColumn<QVariant>("toolTip");
        QTest::newRow("tx 0") << 0 << QVariant("[TX] - Tx1") << QVariant("[Tx] - Tx1");
        QTest::newRow("tx 1") << 1 << QVariant("[TX] - Tx2") << QVariant("[Tx] - Tx2");
        QTest::newRow("rx 0 routed")
            << 2 << QVariant("[RX] - Rx1") << QVariant("[Rx] - Rx1\n[Route] - Dev2@Ch3");
        QTest::newRow("rx 1 no route") << 3 << QVariant("[RX] - Rx2") << QVariant("[Rx] - Rx2");
        QTest::newRow("rx 2") << 4 << QVariant("[RX] - Rx3") << QVariant("[Rx] - Rx3");
        // Row 5 would be receive channel 3, but the names end at index 2, so both texts are
        // invalid rather than empty strings.
        QTest::newRow("beyond both lists") << 5 << QVariant() << QVariant();
    }

    void danteRowTexts()
    {
        QFETCH(int, row);
        QFETCH(QVariant, display);
        QFETCH(QVariant, toolTip);
        DanteDevices list;
        TreeModel model(&list);
        DanteDevice *d = dante(list, "Dev1");
        DanteDeviceRoute route;
        route.txDevice = "Dev2";
        route.txChannel = "Ch3";
        // One route for three receive channels: the list may be shorter than the names, and
        // channels past its end get a tool tip without a route line.
        d->setRxChannelRoutes({ &route });
        // Six rows for five channels, to reach the row beyond both lists.
        const QModelIndex dev = addRow(model, d, 6);
        const QModelIndex idx = model.index(row, 0, dev);
        QCOMPARE(idx.data(Qt::DisplayRole), display);
        QCOMPARE(idx.data(Qt::ToolTipRole), toolTip);
        QVERIFY(!idx.data(Qt::DecorationRole).isValid());
        QCOMPARE(dev.data().toString(), QString("Dev1"));
    }

    // Presence is decided first, then discovery, and the plug-in only affects the font. Weight 75
    // is bold and 50 is normal in Qt 5.
    void danteDeviceStates_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("machine");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("factory");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("tip");
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("struck");
        // A plug-in makes the name bold; a present device without one is shown in italics.
        QTest::newRow("discovered with plug-in")
            << true << true << DiscoveryDone << true << QColor(Qt::white) << false << 75 << false
            << false;
        QTest::newRow("discovered, no plug-in")
            << true << true << DiscoveryDone << false << QColor(Qt::white) << false << 50 << true
            << false;
        QTest::newRow("discovery running")
            << true << true << 6 << false << QColor(Qt::red) << true << 50 << true << false;
        // Without a discovery machine the row is red but has no tool tip, whereas a machine that
        // has not finished brings up the communication hint.
        QTest::newRow("no machine yet")
            << true << false << 0 << false << QColor(Qt::red) << false << 50 << true << false;
        // Absence wins over the rest: although discovery is done and a plug-in is set, the row is
        // red and struck out at normal weight.
        QTest::newRow("absent") << false << true << DiscoveryDone << true << QColor(Qt::red) << true
                                << 50 << false << true;
    }

    void danteDeviceStates()
    {
        QFETCH(bool, present);
        QFETCH(bool, machine);
        QFETCH(int, state);
        QFETCH(bool, factory);
        QFETCH(QColor, colour);
        QFETCH(bool, tip);
        QFETCH(int, weight);
        QFETCH(bool, italic);
        QFETCH(bool, struck);
        DanteDevices list;
        TreeModel model(&list);
        DanteDevice *d = dante(list, "Dev1");
        QObject discovery;
        // The plain QObject only supplies a non-null pointer. The state the model shows is set on
        // the record in the next line, not read from this object.
        d->setDiscoveryMachine(machine ? reinterpret_cast<DevDisco *>(&discovery) : nullptr);
        d->setDiscoveryState(state);
        d->setPluginFactory(factory ? Factory : nullptr);
        // Must come after dante(), because adding a record to the list marks it present.
        d->setPresent(present);
        const QModelIndex dev = addRow(model, d, 1);
        // The channel row takes its colour and font from the device, so both indexes must give the
        // same answers.
        for (const QModelIndex &i : { dev, model.index(0, 0, dev) }) {
            QCOMPARE(i.data(Qt::ForegroundRole).value<QColor>(), colour);
            const QFont f = i.data(Qt::FontRole).value<QFont>();
            QCOMPARE(f.weight(), weight);
            QCOMPARE(f.italic(), italic);
            QCOMPARE(f.strikeOut(), struck);
        }
        QCOMPARE(dev.data(Qt::ToolTipRole).isValid(), tip);
        if (tip) {
            const QStringList lines = dev.data(Qt::ToolTipRole).toString().split('\n');
            QCOMPARE(lines.size(), 8); // seven lines, each ending in a line feed
            QCOMPARE(
                lines.at(0), QString("Communications compromised - Please check the following: "));
            QCOMPARE(lines.at(3), QString("    switch hardware and is not blocking traffic from:"));
            QCOMPARE(lines.at(4), QString("     224.0.0.230 - 224.0.0.232 ports 8700 - 8706"));
            // The text ends in a line feed, so splitting leaves an empty last entry.
            QCOMPARE(lines.at(7), QString());
        }
    }

    // Either lock alone is enough for the icon. The parameter lock is cleared before the Dante
    // lock is set, so the second check cannot pass because of the first lock.
    void danteLockIcon()
    {
        DanteDevices list;
        TreeModel model(&list);
        DanteDevice *d = dante(list, "Dev1");
        const QModelIndex dev = addRow(model, d, 1);
        QVERIFY(!dev.data(Qt::DecorationRole).isValid());
        d->setParamLock(true);
        QCOMPARE(dev.data(Qt::DecorationRole).userType(), qMetaTypeId<QIcon>());
        d->setParamLock(false);
        d->setDanteLocked(true);
        QCOMPARE(dev.data(Qt::DecorationRole).userType(), qMetaTypeId<QIcon>());
        // The device is still locked here, but the icon belongs to the device row and not to its
        // channels.
        QVERIFY(!model.index(0, 0, dev).data(Qt::DecorationRole).isValid());
    }

    // The rows outlive their records when the list is cleared. After the flush the records are
    // gone, and the roles below must answer with invalid values instead of reading them.
    void emptyListShowsNothing()
    {
        DanteDevices list;
        TreeModel model(&list);
        DanteDevice *d = dante(list, "Dev1");
        const QModelIndex dev = addRow(model, d, 2);
        list.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int role : { Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole, Qt::FontRole,
                 Qt::ForegroundRole }) {
            QVERIFY(!dev.data(role).isValid());
            QVERIFY(!model.index(1, 0, dev).data(role).isValid());
        }
        // Clearing the list does not touch the tree structure; the channel rows stay until someone
        // removes them.
        QCOMPARE(model.rowCount(dev), 2);
    }

    void headersAndRecordKinds()
    {
        DanteDevices dl;
        AES67Devices al;
        VCTRLDevices cl;
        AES67Streams sl;
        TreeModel dm(&dl);
        AES67DeviceTreeModel am(&al);
        VCTRLDeviceTreeModel cm(&cl);
        AES67StreamTreeModel sm(&sl);
        const QList<QPair<QAbstractItemModel *, QString>> models { { &dm, "Dante Devices" },
            { &am, "AES67 Devices" }, { &cm, "Control Devices" },
            { &sm, "AES67 Multicast Streams" } };
        for (const auto &m : models) {
            // Section 3 is requested although the trees fill only column 0: the title does not
            // depend on the section number.
            QCOMPARE(m.first->headerData(3, Qt::Horizontal).toString(), m.second);
            QVERIFY(!m.first->headerData(0, Qt::Vertical).isValid());
            QVERIFY(!m.first->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
        }
        // A record of another kind is refused rather than read as the wrong class.
        am.insertRows(0, 1);
        VCTRLDevice ctrl;
        // The record is a valid taDevice but not an AES67 one, so setData must check the actual
        // class before it stores the pointer.
        QVERIFY(!am.setData(am.index(0, 0), QVariant::fromValue(&ctrl), Qt::EditRole));
        QVERIFY(!am.setData(am.index(0, 0), QVariant::fromValue(&ctrl), Qt::DisplayRole));
        // The model is still empty, so row 1 lies past the end and there is no row 0 to remove.
        // Both calls report failure.
        QVERIFY(!dm.insertRows(1, 1));
        QVERIFY(!dm.removeRows(0, 1));
    }

    // The search looks for text in the device name, while the filter compares whole model names
    // supplied by the plug-in. Only stage-2 has a plug-in, so it is the only device a filter can
    // match.
    void proxyFilter_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("nothing set") << ""
                                     << "" << QStringList { "Stage-1", "stage-2", "Booth" };
        QTest::newRow("search is case-sensitive") << "Sta"
                                                  << "" << QStringList { "Stage-1" };
        QTest::newRow("filter by model name") << ""
                                              << "Marvo" << QStringList { "stage-2" };
        // The name stage-2 does not contain Sta, yet the row is shown: once a filter is set, the
        // search text no longer counts.
        QTest::newRow("filter decides alone") << "Sta"
                                              << "Marvo" << QStringList { "stage-2" };
        // The plug-in reports Marvo, and the comparison is exact in case too, so nothing is left.
        QTest::newRow("model name is exact") << ""
                                             << "marvo" << QStringList {};
    }

    void proxyFilter()
    {
        QFETCH(QString, search);
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        // Declared before the proxies, so it outlives the pointers they keep to it.
        FakeHost host;
        DanteDevices dl;
        AES67Devices al;
        TreeModel dm(&dl);
        AES67DeviceTreeModel am(&al);
        devTreeProxyModel dp;
        aes67DevTreeProxyModel ap;
        dp.setHost(&host);
        ap.setHost(&host);
        dp.setSourceModel(&dm);
        ap.setSourceModel(&am);
        for (const QString n : { "Stage-1", "stage-2", "Booth" }) {
            DanteDevice *d = dante(dl, n);
            auto *a = new AES67Device;
            a->setName(n);
            // The name doubles as the MAC address, which keeps the three records distinct under
            // either key.
            a->setMacAddress(n);
            if (n == "stage-2") {
                d->setPluginFactory(Factory);
                a->setPluginFactory(Factory);
            }
            addRow(dm, d, 5);
            al.addDevice(a);
            addRow(am, al.findByName(n));
        }
        // Both proxies are driven through their common base, so one table covers the Dante and the
        // AES67 tree.
        for (DevTreeProxyBase *p : QList<DevTreeProxyBase *> { &dp, &ap }) {
            p->updateSearch(search);
            p->updateFilter(filter);
            QCOMPARE(shownNames(*p), shown);
        }
        // Channel rows follow their device.
        if (!shown.isEmpty())
            QCOMPARE(dp.rowCount(dp.index(0, 0)), 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Devices are sorted by name with case taken into account, so the capital C comes before a and
    // b.
    void proxySortsDevicesOnly()
    {
        DanteDevices dl;
        TreeModel dm(&dl);
        devTreeProxyModel dp;
        dp.setSourceModel(&dm);
        for (const char *n : { "b", "C", "a" })
            addRow(dm, dante(dl, n, 2, 1), 3);
        dp.sort(0);
        QCOMPARE(shownNames(dp), (QStringList { "C", "a", "b" }));
        const QModelIndex a = dp.index(1, 0);
        QCOMPARE(a.data().toString(), QString("a"));
        // Channels keep their source order. Sorting them by text would put the RX row before the
        // TX rows and break the link between position and channel.
        QCOMPARE(dp.index(0, 0, a).data().toString(), QString("[TX] - Tx1"));
        QCOMPARE(dp.index(2, 0, a).data().toString(), QString("[RX] - Rx1"));
    }

    // The document lists one element for each selected row, in the order of selection. Row 3 is
    // the second receive channel and comes before row 1, the second transmit channel, because it
    // was selected first.
    void danteDragDocument()
    {
        DanteDevices list;
        TreeModel model(&list);
        devTreeProxyModel proxy;
        proxy.setSourceModel(&model);
        DevTreeView view;
        view.setModel(&proxy);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        // No selection gives an empty document, not an envelope without entries.
        QVERIFY(view.dragDocument().isEmpty());
        // The ampersand in the name shows that text is escaped for XML, in the device element and
        // in the channel elements.
        const QModelIndex dev = addRow(model, dante(list, "Dev&1"), 5);
        addRow(model, dante(list, "Dev2"), 5);
        // The view shows the proxy, so the selection has to be made with proxy indexes; source
        // indexes would belong to the wrong model.
        const QModelIndex pdev = proxy.mapFromSource(dev);
        selectRows(view, { pdev, proxy.index(3, 0, pdev), proxy.index(1, 0, pdev) });
        QCOMPARE(view.dragDocument(),
            QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<MIME_DATA>\n"
                       "    <DANTE_DEVICE>Dev&amp;1</DANTE_DEVICE>\n"
                       "    <DANTE_RX_CHANNEL>Dev&amp;1@Rx2</DANTE_RX_CHANNEL>\n"
                       "    <DANTE_TX_CHANNEL>Dev&amp;1@Tx2</DANTE_TX_CHANNEL>\n"
                       "</MIME_DATA>\n"));
        QScopedPointer<QMimeData> mime(DevTreeDrag::mimeData(view.dragDocument()));
        QCOMPARE(mime->data("application/xml"), view.dragDocument());
        QCOMPARE(DevTreeDrag::pixmap("Dev&1", view.fontMetrics()).width(), 50);
    }

    // The device reported comes from the selection. Both double clicks hit the same point, so the
    // selection is the only difference between them.
    void doubleClickReportsDevice()
    {
        DanteDevices list;
        TreeModel model(&list);
        DevTreeView view;
        view.setModel(&model);
        QSignalSpy spy(&view, &DevTreeViewBase::itemDblClick);
        const QModelIndex dev = addRow(model, dante(list, "Dev1"), 2);
        view.show();
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, QPoint(400, 400));
        QCOMPARE(spy.count(), 0);
        view.selectionModel()->select(model.index(1, 0, dev), QItemSelectionModel::Select);
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, QPoint(400, 400));
        QCOMPARE(spy.count(), 1);
        // A channel row was selected, but the signal carries the name of the device it belongs to.
        QCOMPARE(spy.at(0).at(0).toString(), QString("Dev1"));
    }

    // The distance is the sum of the horizontal and vertical offsets, measured from the view's
    // origin. startsDrag receives no press position, so a point well inside the view counts as far
    // enough with the left button down.
    void dragStartsFromViewOrigin_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<bool>("starts");
        // Taken from the application because the value is a platform setting; the positions below
        // are derived from it.
        const int d = QApplication::startDragDistance();
        QTest::newRow("origin") << QPoint(0, 0) << int(Qt::LeftButton) << false;
        QTest::newRow("just short") << QPoint(d - 1, 0) << int(Qt::LeftButton) << false;
        // The two halves add up to exactly the drag distance, also for odd values: 11 gives 5 and
        // 6. The straight-line distance would be shorter, so this row also fixes the way of
        // measuring.
        QTest::newRow("at distance") << QPoint(d / 2, d - d / 2) << int(Qt::LeftButton) << true;
        QTest::newRow("far in") << QPoint(80, 40) << int(Qt::LeftButton) << true;
        QTest::newRow("right button") << QPoint(80, 40) << int(Qt::RightButton) << false;
    }

    void dragStartsFromViewOrigin()
    {
        QFETCH(QPoint, pos);
        QFETCH(int, buttons);
        QFETCH(bool, starts);
        QCOMPARE(DevTreeDrag::startsDrag(Qt::MouseButtons(buttons), pos), starts);
    }

    // The control tree has no discovery state: presence alone decides colour, strike-out and tool
    // tip. As in the Dante tree, a plug-in changes the font only while the device is present.
    void plainTreeRoles_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("factory");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("struck");
        QTest::addColumn<bool>("tip");
        QTest::newRow("absent") << false << true << QColor(Qt::red) << 50 << false << true << true;
        QTest::newRow("present with plug-in")
            << true << true << QColor(Qt::white) << 75 << false << false << false;
        QTest::newRow("present, no plug-in")
            << true << false << QColor(Qt::white) << 50 << true << false << false;
    }

    void plainTreeRoles()
    {
        QFETCH(bool, present);
        QFETCH(bool, factory);
        QFETCH(QColor, colour);
        QFETCH(int, weight);
        QFETCH(bool, italic);
        QFETCH(bool, struck);
        QFETCH(bool, tip);
        VCTRLDevices list;
        VCTRLDeviceTreeModel model(&list);
        auto *c = new VCTRLDevice;
        c->setName("Ctrl");
        list.addDevice(c);
        VCTRLDevice *record = list.ctrlDeviceList().at(0);
        record->setPresent(present);
        record->setPluginFactory(factory ? Factory : nullptr);
        const QModelIndex i = addRow(model, record);
        QCOMPARE(i.data().toString(), QString("Ctrl"));
        QCOMPARE(i.data(Qt::ForegroundRole).value<QColor>(), colour);
        const QFont f = i.data(Qt::FontRole).value<QFont>();
        QCOMPARE(f.weight(), weight);
        QCOMPARE(f.italic(), italic);
        QCOMPARE(f.strikeOut(), struck);
        QVERIFY(!i.data(Qt::DecorationRole).isValid());
        QCOMPARE(i.data(Qt::ToolTipRole).isValid(), tip);
        if (tip) {
            const QStringList lines = i.data(Qt::ToolTipRole).toString().split('\n');
            // One line fewer than the Dante hint, since no address range follows the sentence
            // about the switch.
            QCOMPARE(lines.size(), 7);
            QCOMPARE(lines.at(3), QString("    switch hardware and is not blocking traffic."));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A double click with no rows and no selection must not report a device.
    void plainViewsStartNoDrag()
    {
        AES67Devices list;
        AES67DeviceTreeModel model(&list);
        AES67DevTreeView view;
        view.setModel(&model);
        QSignalSpy spy(&view, &DevTreeViewBase::itemDblClick);
        view.show();
        QTest::mouseDClick(view.viewport(), Qt::LeftButton);
        QCOMPARE(spy.count(), 0);
    }

    // A stream row shows the stream's name and its child rows show the channel names. The tool tip
    // is the same on both levels.
    void streamRows()
    {
        AES67Streams list;
        AES67StreamTreeModel model(&list);
        auto *s = new AES67Stream;
        s->setName("S");
        s->setChannelNames({ "Left", "Right" });
        list.addStream(s);
        // Three rows for two channel names: the last one falls back to a generated text that
        // counts from 1, so row 2 reads as channel 3.
        const QModelIndex row = addRow(model, s, 3);
        QCOMPARE(row.data().toString(), QString("S"));
        QCOMPARE(model.index(1, 0, row).data().toString(), QString("Right"));
        QCOMPARE(model.index(2, 0, row).data().toString(), QString("TX Channel: 3"));
        for (const QModelIndex &i : { row, model.index(2, 0, row) })
            QCOMPARE(i.data(Qt::ToolTipRole).toString(),
                QString("Drag channels from stream and drop on RX list"));
        QVERIFY(!row.data(Qt::DecorationRole).isValid());
        QFont f = row.data(Qt::FontRole).value<QFont>();
        QVERIFY(!f.strikeOut() && !f.italic() && f.weight() == 50);
        s->setPluginFactory(Factory);
        // Streams ignore the plug-in in their font, unlike device rows, which turn bold.
        QCOMPARE(row.data(Qt::FontRole).value<QFont>().weight(), 50);
        s->setPresent(false);
        QVERIFY(row.data(Qt::FontRole).value<QFont>().strikeOut());
        QCOMPARE(row.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    }

    // The colour shows how the device in the open control window receives this stream: 0 is green,
    // 1 red, 2 yellow and other values white. Without an open window the stream stays white.
    void streamColour_data()
    {
        QTest::addColumn<int>("family"); // -1: no open control window
        QTest::addColumn<int>("status");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("no control window") << -1 << 0 << QColor(Qt::white);
        QTest::newRow("family 1 good") << 1 << 0 << QColor(Qt::green);
        QTest::newRow("family 1 fault") << 1 << 1 << QColor(Qt::red);
        QTest::newRow("family 1 status 2") << 1 << 2 << QColor(Qt::yellow);
        QTest::newRow("family 1 other status") << 1 << 9 << QColor(Qt::white);
        QTest::newRow("family 0 by stream status 0") << 0 << 2 << QColor(Qt::yellow);
    }

    void streamColour()
    {
        QFETCH(int, family);
        QFETCH(int, status);
        QFETCH(QColor, colour);
        FakeHost host;
        AES67Streams list;
        AES67StreamTreeModel model(&list);
        model.setHost(&host);
        auto *s = new AES67Stream;
        s->setName("Stage");
        list.addStream(s);
        const QModelIndex row = addRow(model, s, 1);

        AES67Device device;
        device.setName("Dev");
        // Starts with all bytes zero, so the one status byte set below is the only value that
        // varies between the rows of one family.
        QByteArray st(32, '\0');
        st[0] = char(0x80);
        st[1] = 3;
        st[7] = 2;
        if (family == 1) {
            device.parseTxtRecord({ { "ProductFamily", "Oxlen-AES67" } });
            // The stream Stage is the second entry, so its slot is 1 and its status is the byte at
            // 25 + 1. Reading slot 0 would give green for each status in the table.
            device.setRxUris(QJsonArray { "rtsp://other", "sap://Stage" });
            st[25 + 1] = char(status);
        } else if (family == 0) {
            QByteArray b0(96, '\0'), b3(8 + 96, '\0');
            b0[1] = b3[1] = 3;
            b0[2] = b3[2] = 2;
            b3[3] = 3;
            // Replaces five bytes with five characters, so the block keeps its length. The name
            // lands in the first slot, which is why the status goes into byte 25 without an
            // offset.
            b3.replace(8, 5, "Stage");
            device.handleConfigData(b0);
            device.handleConfigData(b3);
            st[25] = char(status);
        }
        device.setStatusData(st);
        // Set after the row was created, so the colour has to be worked out when it is read rather
        // than stored with the row.
        host.open = family < 0 ? nullptr : &device;
        QCOMPARE(row.data(Qt::ForegroundRole).value<QColor>(), colour);
        // Channel rows take the colour of their stream.
        QCOMPARE(model.index(0, 0, row).data(Qt::ForegroundRole).value<QColor>(), colour);
    }

    void streamDragDocument()
    {
        AES67Streams list;
        AES67StreamTreeModel model(&list);
        aes67StreamTreeProxyModel proxy;
        proxy.setSourceModel(&model);
        AES67StreamTreeView view;
        view.setModel(&proxy);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        auto *s = new AES67Stream;
        s->setName("S");
        list.addStream(s);
        const QModelIndex row = proxy.mapFromSource(addRow(model, s, 3));
        // Channels are written by their row number counted from 0, so row 2 gives S@2 in the
        // document although the tree shows it as channel 3.
        selectRows(view, { row, proxy.index(2, 0, row) });
        QCOMPARE(view.dragDocument(),
            QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<MIME_DATA>\n"
                       "    <AES67Stream_dev>S</AES67Stream_dev>\n"
                       "    <AES67Stream_Channel>S@2</AES67Stream_Channel>\n"
                       "</MIME_DATA>\n"));
    }
};

// Needs a full QApplication, because the tests create views, fonts and pixmaps.
QTEST_MAIN(tst_DeviceTrees)
#include "tst_devicetrees.moc"
