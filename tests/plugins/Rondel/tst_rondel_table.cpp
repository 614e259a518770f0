#include <QtTest>

#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "AES67Device.h"
#include "AES67Devices.h"
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "DevControlProc.h"
#include "DevAes67UpdateProc.h"
#include "DevDntUpdateProc.h"
#include "DevMcuUpdateProc.h"
#include "DevVCTRLMcuUpdateProc.h"
#include "DevStateMachine.h"
#include "RdkFile.h"
#include "RondelDev.h"
#include "RondelDevList.h"
#include "RondelHost.h"
#include "WorkerLoop.h"
#include "rdk_JsonParser.h"

// Lets the pointer travel in a QVariant and through signal arguments; initTestCase adds the
// run-time name that queued calls look up.
Q_DECLARE_METATYPE(RondelDev *)

namespace {

// Builds the manifest text the parser reads. The tests use type "1" for a Dante package and "2"
// for an AES67 one; minVersions holds the lowest MCU version first and the lowest firmware version
// second.
QByteArray manifest(const QString &type, const QJsonArray &minVersions)
{
    // ProductName, ManufacturerID and ProductVer are what rows are matched and compared with:
    // dante() defaults to the same model, the same vendor and firmware 1.2.3, so a default device
    // fits and is neither older nor newer.
    const QJsonObject h { { "HeaderVer", "1.2" }, { "ManufacturerID", "Velmar Dude" },
        { "ProductID", "42" }, { "ProductVer", "1.2.3" }, { "ProductName", "Corvan" },
        { "Warning", "" }, { "RECOVER_DNT", QJsonArray { "NA", "NA" } },
        { "UDP_DNT", QJsonArray { "NA", "NA" } }, { "CON_DNT", QJsonArray { "NA", "NA" } },
        { "XUDP_DNT", QJsonArray {} }, { "XCON_DNT", QJsonArray {} },
        { "MCU_BIN", QJsonArray { "NA", "NA" } }, { "CMDS_BEFORE_DNT", QJsonArray {} },
        { "CMDS_AFTER_DNT", QJsonArray {} }, { "CMDS_BEFORE_MCU", QJsonArray {} },
        { "CMDS_AFTER_MCU", QJsonArray {} }, { "ProductType", type },
        { "XMOS_BIN", QJsonArray { "NA", "NA" } }, { "MIN_DEV_VERSIONS", minVersions } };
    // A control step, so the plan has something to run; "DSP_BIN" makes every row need it.
    const QJsonObject steps { { "1", QJsonObject { { "Control", QJsonArray { "SET_MODE 2" } } } },
        { "2", QJsonObject { { "File", QJsonArray { "DSP_BIN" } } } } };
    return QJsonDocument(QJsonObject { { "Header", h }, { "Update", QJsonObject { { "Steps", steps } } } })
        .toJson();
}

// The updater window as the table sees it, with the seven workers and the run's end.
class FakeWindow : public QObject, public RondelHost
{
    Q_OBJECT
public:
    // The control worker goes into the list first, then the six image workers. All seven threads
    // are started here, so a test can use the table's wiring without starting anything itself.
    FakeWindow()
    {
        workerList << &control;
        for (DevUpdateProc *w : images)
            workerList << w;
        for (QThread *t : threads()) {
            t->start();
            awaitLoop(t);
        }
    }
    // The image workers are bare pointers in a list and must be deleted here; the control worker
    // is a member and goes with the window.
    ~FakeWindow() override { qDeleteAll(images); }
    QList<QThread *> threads()
    {
        QList<QThread *> out { &control };
        for (DevUpdateProc *w : images)
            out << w;
        return out;
    }
    // With no package behind the host, a File step finds no image and fails, which the last test
    // relies on.
    RdkFile *package() const override { return nullptr; }
    bool isForceChecked() const override { return false; }
    bool isOverrideChecked() const override { return override; }
    void logLine(const QString &) override { }
    rdk_JsonParser *getParser() const override { return parser; }
    bool rowsLocked() const override { return locked; }
    // Keeps the row numbers in click order, so a test can see that a click was passed on even when
    // it changed nothing in the row.
    void handleRowClick(const QModelIndex &idx) override { clicks << idx.row(); }
    QObject *windowObject() override { return this; }
    QList<QObject *> workers() const override { return workerList; }

    rdk_JsonParser *parser = nullptr;
    // Read by the table when it rebuilds, so a change shows only after the next
    // handleDevicesChanged.
    bool override = false;
    bool locked = false;
    QList<int> clicks;
    QList<RondelDev *> ended;
    QMap<QString, int> progress;
    DevControlProc control;
    QList<DevUpdateProc *> images { new DevDntUpdateProc, new DevMcuUpdateProc,
        new DevAes67McuUpdateProc, new DevAes67XmosUpdateProc, new BinUpdateProc,
        new DevVCTRLMcuUpdateProc };
    QList<QObject *> workerList;

public slots:
    void process_next(RondelDev *row) { ended << row; }
    // Only the newest value per device name is kept; an earlier one is overwritten.
    void handleProgressVal(QString name, int value) { progress[name] = value; }
    void handleStepProgressVal(QString, int) { }
};

// Adds a present device that fits the default manifest. The pointer is returned so that a test can
// change one property before the rows are built.
DanteDevice *dante(DanteDevices &list, const QString &name, const QString &model = "Corvan",
    const QString &vendor = "Velmar Dude")
{
    auto *dev = new DanteDevice;
    dev->setName(name);
    dev->setModel(model);
    dev->setVendorId(vendor);
    // Major version in the top byte, minor in the next, the last number in the low bits: this
    // value reads as 1.2.3. The MCU version below has major and minor only and reads as 2.1.
    dev->setFirmwareVersion((1u << 24) | (2u << 16) | 3u);
    dev->setMcuVersion((2u << 16) | 1u);
    list.addDevice(dev);
    dev->setPresent(true);
    return dev;
}

// A Dante package over a Dante list, the table bound to both.
struct Fixture
{
    // The table and the parser both take the window's address, so the window is declared first and
    // built first. The list is bound and the parser handed over in the body, when all members
    // exist. No rows are built here: a test adds its devices and then calls handleDevicesChanged.
    explicit Fixture(const QJsonArray &mins = { "NA", "NA" })
        : parser(manifest("1", mins), &window)
    {
        table.setDanteList(&list);
        window.parser = &parser;
    }
    FakeWindow window;
    Rondel::DevList table { &window };
    DanteDevices list;
    rdk_JsonParser parser;
};

// Reads the names through the model's own data(), top to bottom, so a comparison checks the row
// order as well as the content.
QStringList names(const Rondel::DevList &table)
{
    QStringList out;
    for (int r = 0; r < table.rowCount(); ++r)
        out << table.data(table.index(r, Rondel::DevList::NameColumn), Qt::DisplayRole).toString();
    return out;
}

} // namespace

// Qt Test runs the private slots in this order and calls a slot once per row of its _data
// function. Each test builds its own window and table, so no rows carry over.
class TestRondelTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowsFitThePackage();
    void cells();
    void minimumVersions_data();
    void minimumVersions();
    void clicks();
    void statusLines_data();
    void statusLines();
    void runThroughTheWorkers();
};

void TestRondelTable::initTestCase()
{
    // Queued signals between the worker threads and the window carry this type, and Qt can queue
    // an argument only if its type name is registered.
    qRegisterMetaType<RondelDev *>("RondelDev*");
    DevStateMachine::setStepPause(1);
    DevControlProc::setReplyTimeout(500);
    DevUpdateProc::times().announce = 50;
}

// Six devices differ from the package in one respect each or not at all. Three fit; a model in
// other letter case, another maker and an absent device do not. The fitting ones were added as b,
// A, a and must come out as A, a, b.
void TestRondelTable::rowsFitThePackage()
{
    FakeWindow window;
    Rondel::DevList table(&window);
    DanteDevices list;
    dante(list, "b");
    dante(list, "A");
    dante(list, "a");
    dante(list, "corvan-lower", "corvan");
    dante(list, "other-maker", "Corvan", "Someone");
    dante(list, "gone")->setPresent(false);
    table.handleDevicesChanged();
    QCOMPARE(table.rowCount(), 0); // no list yet
    table.setDanteList(&list);
    table.handleDevicesChanged();
    QCOMPARE(table.rowCount(), 0); // no package
    rdk_JsonParser parser(manifest("1", { "NA", "NA" }), &window);
    window.parser = &parser;
    table.handleDevicesChanged();
    QCOMPARE(names(table), QStringList({ "A", "a", "b" }));
    QVERIFY(table.findRow("a")->isChecked()); // it needs the package
    QCOMPARE(table.findRow("a")->steps().size(), 2);
    QCOMPARE(table.indexOf("b", 3).row(), 2);
    QVERIFY(!table.indexOf("zz", 3).isValid());
    // The override lifts the model and maker checks but not the presence check: "gone" stays out.
    window.override = true;
    table.handleDevicesChanged();
    QCOMPARE(names(table), QStringList({ "A", "a", "b", "corvan-lower", "other-maker" }));

    // An AES67 package takes AES67 records only, matched on the manufacturer name.
    AES67Devices aesList;
    // The AES67 list is empty and the Dante list is still bound, so the five rows shown before
    // must all disappear.
    rdk_JsonParser aesParser(manifest("2", { "NA", "NA" }), &window);
    window.parser = &aesParser;
    window.override = false;
    table.setAes67List(&aesList);
    table.handleDevicesChanged();
    QCOMPARE(table.rowCount(), 0);
}

// The row order locked, newer, same gives the fixed indexes 0, 1 and 2 used below. "newer" has
// firmware 1.2.4 against the package's 1.2.3.
void TestRondelTable::cells()
{
    FakeWindow window;
    Rondel::DevList table(&window);
    QSignalSpy logs(&table, &Rondel::DevList::logData);
    DanteDevices list;
    dante(list, "same");
    dante(list, "newer")->setFirmwareVersion((1u << 24) | (2u << 16) | 4u);
    dante(list, "locked")->setParamLock(true);
    table.setDanteList(&list);
    rdk_JsonParser parser(manifest("1", { "NA", "NA" }), &window);
    window.parser = &parser;
    table.handleDevicesChanged();
    QCOMPARE(names(table), QStringList({ "locked", "newer", "same" }));

    QCOMPARE(table.columnCount(), 6);
    QStringList headers;
    for (int c = 0; c < 6; ++c)
        headers << table.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    QCOMPARE(headers, QStringList({ "", "", "Device Name", "Version", "Status", "Progress" }));
    QVERIFY(!table.headerData(2, Qt::Vertical, Qt::DisplayRole).isValid());

    const QModelIndex same = table.index(2, Rondel::DevList::VersionColumn);
    const QModelIndex newer = table.index(1, Rondel::DevList::VersionColumn);
    QCOMPARE(table.data(same, Qt::DisplayRole).toString(), QStringLiteral("V1.2.3"));
    QCOMPARE(qvariant_cast<QFont>(table.data(same, Qt::FontRole)).weight(), int(QFont::Normal));
    // An invalid colour leaves the choice to the view, so an equal version is drawn like plain
    // text.
    QVERIFY(!table.data(same, Qt::ForegroundRole).isValid());
    QCOMPARE(qvariant_cast<QFont>(table.data(newer, Qt::FontRole)).weight(), int(QFont::Bold));
    QCOMPARE(qvariant_cast<QColor>(table.data(newer, Qt::ForegroundRole)), QColor("#ff7707"));
    // Both rows have been read by now, the newer one for font and for colour, yet just one line
    // was logged, and it names the newer device's versions.
    QCOMPARE(logs.size(), 1);
    QCOMPARE(logs.first().first().toString(), QStringLiteral("dev: 1.2.4  -  rdk: 1.2.3"));

    // A lock: icon, message, unchecked.
    RondelDev *locked = table.findRow("locked");
    QVERIFY(!locked->isChecked());
    QVERIFY(!table.data(table.index(0, 0), Qt::DecorationRole).isNull());
    QVERIFY(table.data(table.index(2, 0), Qt::DecorationRole).isNull());
    QCOMPARE(table.progressMessage(locked),
        QStringList { "Device has an active lock...  Updates cannot be applied." });
    QVERIFY(table.progressMessage(table.findRow("same")).isEmpty());

    // A failed row's name turns red.
    table.findRow("same")->setStatus(RondelDev::Failed);
    QCOMPARE(qvariant_cast<QColor>(table.data(table.index(2, 2), Qt::ForegroundRole)),
        QColor(Qt::red));
}

// "below" and "lockIcon" are separate columns because they differ in one case: an MCU version of 0
// counts as below 1.2, but the row gets no lock, no message, and can be checked by hand. "NA" and
// an empty string both mean no limit.
void TestRondelTable::minimumVersions_data()
{
    QTest::addColumn<QJsonArray>("mins");
    QTest::addColumn<quint32>("mcu");
    QTest::addColumn<bool>("below");
    QTest::addColumn<bool>("lockIcon");
    QTest::addColumn<bool>("clickChecks");
    QTest::addColumn<int>("messageLines");
    QTest::newRow("MCU 1.1 below 1.2") << QJsonArray { "1.2", "NA" } << ((1u << 16) | 1u) << true
                                       << true << false << 2;
    QTest::newRow("MCU 0 below, not blocked") << QJsonArray { "1.2", "NA" } << 0u << true << false
                                              << true << 0;
    QTest::newRow("firmware below 2.0.0") << QJsonArray { "NA", "2.0.0" } << ((2u << 16) | 1u)
                                          << true << true << false << 2;
    QTest::newRow("no limits") << QJsonArray { "NA", "" } << 0u << false << false << true << 0;
}

void TestRondelTable::minimumVersions()
{
    QFETCH(QJsonArray, mins);
    QFETCH(quint32, mcu);
    QFETCH(bool, below);
    QFETCH(bool, lockIcon);
    QFETCH(bool, clickChecks);
    QFETCH(int, messageLines);
    Fixture f(mins);
    Rondel::DevList &table = f.table;
    dante(f.list, "dev")->setMcuVersion(mcu);
    table.handleDevicesChanged();
    RondelDev *row = table.findRow("dev");
    QVERIFY(row);
    QCOMPARE(table.belowMinimumVersion(row), below);
    QCOMPARE(row->isChecked(), !below);
    QCOMPARE(!table.data(table.index(0, 0), Qt::DecorationRole).isNull(), lockIcon);
    QCOMPARE(table.progressMessage(row).size(), messageLines);
    // A row that starts checked is first unchecked, so the click after this one starts from an
    // unchecked row in every case. With no limits it goes checked, unchecked, checked; with MCU 0
    // it goes from unchecked to checked in one click; a blocked row stays unchecked.
    if (row->isChecked())
        table.handleRowClick(table.index(0, 2));
    table.handleRowClick(table.index(0, 2));
    QCOMPARE(table.findRow("dev")->isChecked(), clickChecks);
}

void TestRondelTable::clicks()
{
    Fixture f;
    FakeWindow &window = f.window;
    Rondel::DevList &table = f.table;
    dante(f.list, "a");
    dante(f.list, "locked")->setParamLock(true);
    table.handleDevicesChanged();
    RondelDev *a = table.findRow("a");
    QVERIFY(a->isChecked());
    DevStateMachine *machine = a->stateMachine();
    table.handleRowClick(table.index(0, 4)); // checked: unchecked, no reset
    QVERIFY(!a->isChecked());
    QCOMPARE(a->stateMachine(), machine);
    // A QPointer turns null when its object is deleted, which proves that the second click
    // destroyed the old state machine; a new one could reuse the same address, so comparing plain
    // pointers would not do.
    QPointer<DevStateMachine> old = machine;
    table.handleRowClick(table.index(0, 1)); // unchecked: reset, planned again, checked
    QVERIFY(a->isChecked());
    QVERIFY(old.isNull());
    QCOMPARE(a->steps().size(), 2);
    table.handleRowClick(table.index(1, 1)); // locked
    QVERIFY(!table.findRow("locked")->isChecked());
    // With the rows locked the click still reaches the host, as the fourth entry below shows, but
    // the check mark stays as it was.
    window.locked = true;
    table.handleRowClick(table.index(0, 1));
    QVERIFY(a->isChecked());
    QCOMPARE(window.clicks, QList<int>({ 0, 0, 1, 0 }));
    table.resetProgressValues();
    QVERIFY(!a->isChecked());
    QCOMPARE(a->progress(), -1);
}

// Status 0 is Waiting and 1 is Flashing. The same step index reads differently by status and step
// progress: while waiting, 1 gives the transfer text, 50 the step number and 99 the reboot text;
// while flashing, 50 gives the flashing text and 80 the reboot text. An unchecked row counts as 0
// of 0.
void TestRondelTable::statusLines_data()
{
    QTest::addColumn<int>("stepIndex");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("stepProgress");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("rebooting, checked") << 2 << 0 << 99 << true
                                        << QStringList { "Step:  Rebooting...", "Total:  2 of 2" };
    QTest::newRow("rebooting, unchecked") << 2 << 0 << 99 << false
                                          << QStringList { "Step:  Rebooting...", "Total:  0 of 0" };
    QTest::newRow("transferring") << 1 << 0 << 1 << true
                                  << QStringList { "Step:  Transfering...", "Total:  1 of 2" };
    QTest::newRow("step count") << 1 << 0 << 50 << true
                                << QStringList { "Step:  1", "Total:  1 of 2" };
    QTest::newRow("flashing") << 1 << 1 << 50 << true
                              << QStringList { "Step:  Flashing...", "Total:  1 of 2" };
    QTest::newRow("flash rebooting") << 1 << 1 << 80 << true
                                     << QStringList { "Step:  Rebooting...", "Total:  1 of 2" };
    QTest::newRow("not started") << 0 << 0 << 0 << true << QStringList { "Step:  0", "Total:  0 of 2" };
}

// The row's fields are set by hand, without a run, so each case tests the wording alone.
void TestRondelTable::statusLines()
{
    QFETCH(int, stepIndex);
    QFETCH(int, status);
    QFETCH(int, stepProgress);
    QFETCH(bool, checked);
    QFETCH(QStringList, lines);
    Fixture f;
    Rondel::DevList &table = f.table;
    dante(f.list, "a");
    table.handleDevicesChanged();
    RondelDev *row = table.findRow("a");
    row->setStepIndex(stepIndex);
    row->setStatus(status);
    row->setStepProgress(stepProgress);
    row->setChecked(checked);
    QCOMPARE(table.statusLines(row), lines);
}

// A row's plan run through the table's wiring: the control step goes to the control worker,
// whose command a device acknowledges; the image step fails, as the package lacks its image.
void TestRondelTable::runThroughTheWorkers()
{
    Fixture f;
    FakeWindow &window = f.window;
    Rondel::DevList &table = f.table;
    dante(f.list, "a");
    table.handleDevicesChanged();
    RondelDev *row = table.findRow("a");
    QStringList sent;
    // With the window as context the lambda runs in the test's thread, so "sent" needs no lock.
    // The answer repeats the command after "ACK " and is queued, so it arrives as a separate event
    // and not inside the signal that sent the command.
    connect(&window.control, &DevControlProc::queueAsciiSet, &window,
        [&](QString dev, QByteArray bytes, bool) {
            sent << dev + ":" + QString::fromLatin1(bytes);
            QMetaObject::invokeMethod(&window.control, "handleResponse", Qt::QueuedConnection,
                Q_ARG(QString, dev), Q_ARG(QByteArray, "ACK " + bytes));
        });
    row->stateMachine()->start();
    QTRY_COMPARE(window.ended.size(), 1);
    QCOMPARE(window.ended.first(), row);
    QCOMPARE(sent, QStringList { "a:SET_MODE 2\r" });
    // One of two steps finished is 50 percent; the failing File step adds nothing.
    QCOMPARE(window.progress.value("a"), 50);
    QCOMPARE(row->status(), int(RondelDev::Failed));
}

// Supplies the application object and event loop that fonts, icons and queued signals need. The
// moc output is included below because classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(TestRondelTable)
#include "tst_rondel_table.moc"
