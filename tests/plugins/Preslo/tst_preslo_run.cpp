// The preset loader's run against fake model plug-ins and a host that answers as each device
// would: what each device receives, and how each row ends.
#include "BoxAnswerer.h"
#include "FakeModel.h"
#include "Preslo_MainWindow.h"
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>

#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const char *const presetFile = "<?xml version=\"1.0\"?><SNAPSHOT_FILE><SNAPSHOT_INFO><VERSION>2.0</VERSION>"
                               "<PRODUCT_NAME>Zefir</PRODUCT_NAME></SNAPSHOT_INFO><SNAPSHOT_DATA/></SNAPSHOT_FILE>";

template <typename T> T *child(QWidget *w, const char *name) { return w->findChild<T *>(QLatin1String(name)); }

// The open-file question answered with a path; each question recorded as "title|folder|filter".
std::function<QString(QWidget *, const QString &, const QString &, const QString &)> answer(
    const QString &path, QStringList *asked = nullptr)
{
    return [path, asked](QWidget *, const QString &title, const QString &folder, const QString &filter) {
        if (asked)
            *asked << title + '|' + folder + '|' + filter;
        return path;
    };
}

} // namespace

class TestPresloRun : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void run_data();
    void run();
    void finishOutlastsAWarning();
    void fileWithoutProduct();
    void damagedFileRefusedAtChoice_data();
    void damagedFileRefusedAtChoice();
    void secondFileRefillsPresets();
    void fileForAModelNotOnTheNetwork();
    void closeButtonKeepsItsSize();
    void closeHandsTheCloseBack();

private:
    QTemporaryDir dir;
    QString path;
    static constexpr int deviceLimitMs = 1000;
};

void TestPresloRun::initTestCase()
{
    // Settings of this run only, never another run's or the user's.
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::DataLocation) + QStringLiteral("/preslo_plugin.ini"));
    // The bound on one device's run, short for this test.
    qputenv("TAVRO_PRESLO_DEVICE_LIMIT_MS", QByteArray::number(deviceLimitMs));
    path = dir.filePath(QStringLiteral("zefir.cfg"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(presetFile);
}

// Each device answers by its behaviour: ok, silent, nackquery (refuses QUERY), noquery
// (never answers QUERY), chatters (never answers QUERY, but reports every 500 ms for 15 s
// after it), otherquery (its QUERY answer comes from another device's name, then
// nothing), otherword (answers QUERY first with another word's answer, then its own), slow
// (each answer 700 ms late, inside the plug-in's reply time-out), absent (gone before its
// turn). A frame the plug-in sends without waiting is answered while the preset's second
// command awaits its answer. `save` is the preset chosen, -1 for none.
void TestPresloRun::run_data()
{
    QTest::addColumn<QStringList>("behaviours");
    QTest::addColumn<int>("save");
    QTest::addColumn<QString>("factory");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QList<int>>("status");
    QTest::addColumn<QString>("informative");
    const QStringList a { "Zefir-A GAIN 1", "Zefir-A MUTE 0" }, b { "Zefir-B GAIN 1", "Zefir-B MUTE 0" };
    QTest::newRow("stored as preset 3, device after device") << QStringList { "ok", "ok" } << 3 << ""
        << a + QStringList { "Zefir-A SAVE 3", "Zefir-A QUERY" } + b + QStringList { "Zefir-B SAVE 3", "Zefir-B QUERY" }
        << QList<int> { 2, 2 } << "The selected configuration will be stored as preset number 3";
    QTest::newRow("default preset") << QStringList { "ok" } << 0 << ""
        << a + QStringList { "Zefir-A SAVE 0", "Zefir-A QUERY" } << QList<int> { 2 }
        << "The selected configuration will be stored as the default preset.";
    QTest::newRow("not stored") << QStringList { "ok" } << -1 << "" << a + QStringList { "Zefir-A QUERY" }
        << QList<int> { 2 } << "The selected configuration will be loaded, but will not persist on device reboot.";
    QTest::newRow("no presets offered") << QStringList { "ok" } << -1 << "nopresets"
        << a + QStringList { "Zefir-A QUERY" } << QList<int> { 2 } << "";
    // Unanswered before its closing query went out: the preset did not get through, a failure.
    QTest::newRow("silent device fails, the run goes on") << QStringList { "silent", "ok" } << -1 << ""
        << QStringList { "Zefir-A GAIN 1" } + b + QStringList { "Zefir-B QUERY" } << QList<int> { 3, 2 }
        << "The selected configuration will be loaded, but will not persist on device reboot.";
    // The closing query's own silence (a device restarting on the preset's network settings).
    QTest::newRow("time-out after QUERY is done") << QStringList { "noquery", "ok" } << -1 << ""
        << a + QStringList { "Zefir-A QUERY" } + b + QStringList { "Zefir-B QUERY" } << QList<int> { 2, 2 }
        << "The selected configuration will be loaded, but will not persist on device reboot.";
    // A device that restarts on its preset never answers its closing query, and its plug-in
    // waits longer than the bound: each ends done at the stall, 1.5 s after its query; the
    // bound, 1 s from the last answer, fails neither.
    QTest::newRow("silent after QUERY: done at the stall, not failed at the bound")
        << QStringList { "noquery", "noquery" } << -1 << "restarts"
        << a + QStringList { "Zefir-A QUERY" } + b + QStringList { "Zefir-B QUERY" } << QList<int> { 2, 2 }
        << "The selected configuration will be loaded, but will not persist on device reboot.";
    // A device that restarts on its preset yet reports every 0.5 s of its own accord, for 15 s
    // after its closing query: its reports answer no query and do not hold its row, which ends
    // done at the stall counted from the query's send (1.5 s); the next device follows.
    QTest::newRow("reports after QUERY: done at the stall from the query")
        << QStringList { "chatters", "ok" } << -1 << "reports"
        << a + QStringList { "Zefir-A QUERY" } + b + QStringList { "Zefir-B QUERY" } << QList<int> { 2, 2 }
        << "The selected configuration will be loaded, but will not persist on device reboot.";
    QTest::newRow("refused QUERY is done") << QStringList { "nackquery" } << -1 << "" << a + QStringList { "Zefir-A QUERY" }
        << QList<int> { 2 } << "The selected configuration will be loaded, but will not persist on device reboot.";
    // Ends on that answer, not on the silence after it (the check waits less than that).
    QTest::newRow("closing query answered without its word") << QStringList { "jsonquery" } << -1 << ""
        << a + QStringList { "Zefir-A QUERY" } << QList<int> { 2 }
        << "The selected configuration will be loaded, but will not persist on device reboot.";
    QTest::newRow("QUERY answer of another device") << QStringList { "otherquery" } << -1 << ""
        << a + QStringList { "Zefir-A QUERY", "Zefir-A status 1 after Zefir-X QUERY" } << QList<int> { 2 }
        << "The selected configuration will be loaded, but will not persist on device reboot.";
    // An answer naming another word while the closing query waits (a late one) is not its
    // answer: the run is still under way when the query's own answer comes.
    QTest::newRow("another word's answer while QUERY waits") << QStringList { "otherword" } << -1 << ""
        << a + QStringList { "Zefir-A QUERY", "Zefir-A status 1 at its QUERY answer" } << QList<int> { 2 }
        << "The selected configuration will be loaded, but will not persist on device reboot.";
    // The answer to a QUERY sent without waiting comes before the preset's commands are
    // answered: the engine sets it aside, and it does not end the run either.
    QTest::newRow("QUERY sent without waiting, answered mid-preset") << QStringList { "ok" } << -1 << "polls"
        << a + QStringList { "Zefir-A QUERY" } << QList<int> { 2 }
        << "The selected configuration will be loaded, but will not persist on device reboot.";
    // Longer than the bound in all, but answering all along: progress, not a stall.
    QTest::newRow("slow but answering: not failed at the bound") << QStringList { "slow" } << -1 << "slow"
        << a + QStringList { "Zefir-A QUERY" } << QList<int> { 2 }
        << "The selected configuration will be loaded, but will not persist on device reboot.";
    // The model's reason stands in the row, as a refused file's text does; nothing is sent.
    QTest::newRow("load refused with its reason") << QStringList { "ok", "ok" } << -1 << "reason" << QStringList {}
        << QList<int> { 3, 3 } << "The selected configuration will be loaded, but will not persist on device reboot.";
    QTest::newRow("file refused") << QStringList { "ok" } << 3 << "refuses" << QStringList {} << QList<int> { 3 }
        << "The selected configuration will be stored as preset number 3";
    QTest::newRow("failed load stores nothing") << QStringList { "ok" } << 3 << "fails" << QStringList {}
        << QList<int> { 3 } << "The selected configuration will be stored as preset number 3";
    QTest::newRow("absent at its turn") << QStringList { "absent", "ok" } << -1 << "" << b + QStringList { "Zefir-B QUERY" }
        << QList<int> { 3, 2 } << "The selected configuration will be loaded, but will not persist on device reboot.";
    QTest::newRow("cancel before the load finished") << QStringList { "ok", "ok" } << -1 << "cancel"
        << a + QStringList { "Zefir-A QUERY" } << QList<int> { 2, 0 }
        << "The selected configuration will be loaded, but will not persist on device reboot.";
    // A plug-in that never reports its load while it keeps polling its device: bounded, not
    // waited for without end; each device fails at the bound and the run goes on.
    QTest::newRow("never reported, still polling: failed at the bound") << QStringList { "ok", "ok" } << 3 << "hangs"
        << a + b << QList<int> { 3, 3 } << "The selected configuration will be stored as preset number 3";
    QTest::newRow("cancel while a device never reports") << QStringList { "ok", "ok" } << -1 << "hangs cancel"
        << a << QList<int> { 3, 0 } << "The selected configuration will be loaded, but will not persist on device reboot.";
}

void TestPresloRun::run()
{
    QFETCH(QStringList, behaviours);
    QFETCH(int, save);
    QFETCH(QString, factory);
    QFETCH(QStringList, sent);
    QFETCH(QList<int>, status);
    QFETCH(QString, informative);

    FakeFactory zefir;
    zefir.presets = factory == QLatin1String("nopresets") ? 0 : 10;
    zefir.accepts = factory != QLatin1String("refuses");
    zefir.loads = factory != QLatin1String("fails");
    const bool hangs = factory.startsWith(QLatin1String("hangs"));
    const bool cancel = factory.endsWith(QLatin1String("cancel"));
    zefir.finishMs = hangs ? -1 : cancel ? 300 : 0;
    if (factory == QLatin1String("polls"))
        zefir.noWait = "QUERY\r";
    if (factory == QLatin1String("slow"))
        zefir.replyMs = 2000;
    const bool restarts = factory == QLatin1String("restarts") || factory == QLatin1String("reports");
    if (restarts)
        zefir.replyMs = 5000;
    const QString reason = QStringLiteral("This file holds no menu for the device.");
    if (factory == QLatin1String("reason"))
        zefir.refusal = reason;
    taDevices list;
    QList<taDevice *> devices;
    for (int i = 0; i < behaviours.size(); ++i)
        devices << makeDevice(this, &list, QStringLiteral("Zefir-%1").arg(QChar('A' + i)), taDevice::DEV_TYPE_DANTE, &zefir);

    AppPlugin app;
    auto *window = new Preslo_MainWindow(&app);
    window->askFile = answer(path);
    app.window = window;
    QCOMPARE(window->deviceLimitMs, deviceLimitMs);
    window->handOverPauseMs = 10;
    window->loadedPauseMs = 10;
    window->stepDelayMs = 20;
    if (restarts)
        window->stallMs = 1500;
    QStringList log;
    // When each device's closing query went out, and when the next device's first command.
    QHash<QString, qint64> queriedAt, started;
    QElapsedTimer clock;
    bool cancelled = false;
    QStringList noWaitFrames;
    connect(&app, &TavroPlugin::sendVelmarAsciiMsgNoWait, this,
        [&](QString dev, taDevice::e_dev_type, QByteArray bytes) { noWaitFrames << dev + ' ' + QString::fromLatin1(bytes.trimmed()); });
    connect(&app, &TavroPlugin::sendVelmarAsciiMsg, this, [&](QString dev, taDevice::e_dev_type, QByteArray bytes) {
        const QByteArray command = bytes.trimmed();
        if (command != "POLL")
            log << dev + ' ' + QString::fromLatin1(command);
        if (command == "QUERY" && !queriedAt.contains(dev))
            queriedAt.insert(dev, clock.elapsed());
        if (!started.contains(dev))
            started.insert(dev, clock.elapsed());
        if (cancel && !cancelled) {
            cancelled = true;
            child<QPushButton>(window, "cancel_pushButton")->click();
        }
        const QString behaviour = behaviours.value(dev.back().unicode() - 'A');
        const bool query = command == "QUERY";
        if (query && behaviour == QLatin1String("chatters")) {
            auto *reports = new QTimer(window);
            connect(reports, &QTimer::timeout, window, [window, dev, reports, sent = 0]() mutable {
                window->handleDevResponse(dev, "ACK STATUS 1\r");
                if (++sent == 30)
                    reports->stop();
            });
            reports->start(500);
            return;
        }
        if (behaviour == QLatin1String("silent") || (query && behaviour == QLatin1String("noquery")))
            return;
        QByteArray reply = "ACK " + command + "\r";
        QString from = dev;
        if (query && behaviour == QLatin1String("nackquery"))
            reply = "NACK QUERY\r";
        if (query && behaviour == QLatin1String("jsonquery"))
            reply = "{\"error\":\"unknown command\"}";
        if (query && behaviour == QLatin1String("otherquery"))
            from = QStringLiteral("Zefir-X");
        // The frames sent without waiting are answered now, before this command's answer.
        if (command == "MUTE 0") {
            for (const QString &frame : qAsConst(noWaitFrames))
                if (frame.startsWith(dev + ' '))
                    QTimer::singleShot(0, window, [window, dev, frame] {
                        window->handleDevResponse(dev, "ACK " + frame.mid(dev.size() + 1).toLatin1() + "\r");
                    });
            noWaitFrames.clear();
        }
        const auto statusOf = [window](const QString &name) {
            for (const PresloDev *row : window->deviceTable()->rowDevs())
                if (row->device->name() == name)
                    return row->status;
            return -1;
        };
        if (query && behaviour == QLatin1String("otherword")) {
            QTimer::singleShot(0, window, [window, dev] { window->handleDevResponse(dev, "ACK MUTE 0\r"); });
            QTimer::singleShot(30, window, [window, dev, reply, statusOf, &log] {
                log << QStringLiteral("%1 status %2 at its QUERY answer").arg(dev).arg(statusOf(dev));
                window->handleDevResponse(dev, reply);
            });
            return;
        }
        QTimer::singleShot(behaviour == QLatin1String("slow") ? 700 : 0, window, [window, dev, from, reply, &log] {
            window->handleDevResponse(from, reply);
            if (from == dev)
                return;
            // Another device's answer leaves the current device's run under way.
            for (const PresloDev *row : window->deviceTable()->rowDevs())
                if (row->device->name() == dev)
                    log << QStringLiteral("%1 status %2 after %3 QUERY").arg(dev).arg(row->status).arg(from);
        });
    });
    app.setDevices(&list);
    QTRY_COMPARE(window->getProductName(), QStringLiteral("Zefir"));
    Preslo::DevList *table = window->deviceTable();
    QTRY_COMPARE(table->rowCount(), behaviours.size());
    QCOMPARE(child<QWidget>(window, "save_device_preset_widget")->isHidden(), zefir.presets == 0);

    child<QPushButton>(window, "select_all_pushButton")->click();
    if (save >= 0) {
        child<QCheckBox>(window, "enable_save_preset_checkBox")->setChecked(true);
        child<QComboBox>(window, "preset_comboBox")->setCurrentIndex(save);
    }
    for (int i = 0; i < behaviours.size(); ++i)
        if (behaviours.at(i) == QLatin1String("absent"))
            devices.at(i)->setPresent(false);
    BoxAnswerer boxes;
    boxes.answers = { QMessageBox::Ok };
    clock.start();
    child<QPushButton>(window, "start_pushButton")->click();
    QCOMPARE(boxes.texts(), QStringList { "The configuration is about to be applied..." });
    QCOMPARE(boxes.seen.first().informative, informative);
    QTRY_COMPARE_WITH_TIMEOUT(window->statusBar()->currentMessage(),
        QStringLiteral("Multiple Device Preset Load...  Finished or Canceled, please check for errors."), 10000);
    // Each device outlasted its bound after its last answer.
    if (factory == QLatin1String("restarts"))
        QVERIFY2(clock.elapsed() > 2 * deviceLimitMs, qPrintable(QString::number(clock.elapsed())));
    // Reports after the closing query hold nothing: the next device starts at the stall of the
    // query's send, however long the reports go on.
    if (behaviours.first() == QLatin1String("chatters")) {
        const qint64 after = started.value(QStringLiteral("Zefir-B")) - queriedAt.value(QStringLiteral("Zefir-A"));
        QVERIFY2(after >= window->stallMs * 9 / 10 && after < window->stallMs + 1000, qPrintable(QString::number(after)));
    }
    // A device that never reports ends at its bound, not before.
    if (hangs)
        QVERIFY2(clock.elapsed() >= status.count(3) * deviceLimitMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(log, sent);
    QList<int> seen;
    for (const PresloDev *row : table->rowDevs())
        seen << row->status;
    QCOMPARE(seen, status);
    QCOMPARE(table->rowDevs().first()->presetUnsupported,
        factory == QLatin1String("refuses") || factory == QLatin1String("reason"));
    for (const PresloDev *row : table->rowDevs())
        QCOMPARE(Preslo::DevList::progressText(row),
            factory == QLatin1String("refuses") ? QStringLiteral("Old preset file not supported by device.")
            : factory == QLatin1String("reason") ? reason
                                                 : QString::number(row->progress));
    // Slower in all than the bound on a device that makes no progress.
    if (factory == QLatin1String("slow"))
        QVERIFY2(clock.elapsed() > deviceLimitMs, qPrintable(QString::number(clock.elapsed())));
    // 50 once the load was reported, 100 once the device's run ended after its QUERY.
    const PresloDev *last = table->rowDevs().last();
    const bool queried = sent.contains(last->device->name() + QStringLiteral(" QUERY"));
    QCOMPARE(last->progress, status.last() == 2 ? 100 : queried ? 50 : 0);
    QVERIFY(child<QPushButton>(window, "close_pushButton")->isEnabled());
    QVERIFY(!child<QPushButton>(window, "cancel_pushButton")->isEnabled());
    delete window;
}

// A run that ends while a warning is still up keeps its finish text, the only report of its
// end: the warning's restore of the idle text, due later, does not wipe it.
void TestPresloRun::finishOutlastsAWarning()
{
    FakeFactory zefir;
    zefir.accepts = false;
    taDevices list;
    makeDevice(this, &list, QStringLiteral("Zefir-A"), taDevice::DEV_TYPE_DANTE, &zefir);
    makeDevice(this, &list, QStringLiteral("Zefir-L"), taDevice::DEV_TYPE_DANTE, &zefir)->setParamLock(true);
    AppPlugin app;
    Preslo_MainWindow window(&app);
    window.askFile = answer(path);
    window.handOverPauseMs = 10;
    window.stepDelayMs = 20;
    app.setDevices(&list);
    QTRY_COMPARE(window.deviceTable()->rowCount(), 2);
    auto *bar = child<QStatusBar>(&window, "statusbar");
    child<QPushButton>(&window, "select_all_pushButton")->click();
    QCOMPARE(bar->currentMessage(), QString("One or more devices has a lock set..."));
    BoxAnswerer boxes;
    boxes.answers = { QMessageBox::Ok };
    child<QPushButton>(&window, "start_pushButton")->click();
    const QString finish = QStringLiteral("Multiple Device Preset Load...  Finished or Canceled, please check for errors.");
    QTRY_COMPARE(bar->currentMessage(), finish);
    QTest::qWait(3500);
    QCOMPARE(bar->currentMessage(), finish);
}

// A file that names no product leaves none behind, whatever was loaded before.
void TestPresloRun::fileWithoutProduct()
{
    FakeFactory zefir;
    taDevices list;
    makeDevice(this, &list, QStringLiteral("Zefir-A"), taDevice::DEV_TYPE_DANTE, &zefir);
    AppPlugin app;
    Preslo_MainWindow window(&app);
    QStringList asked;
    window.askFile = answer(path, &asked);
    app.setDevices(&list);
    QTRY_COMPARE(window.deviceTable()->rowCount(), 1);
    // The folder of the chosen file is offered next time.
    const QSettings settings(QStandardPaths::writableLocation(QStandardPaths::DataLocation)
            + QStringLiteral("/preslo_plugin.ini"),
        QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("snapshotFolder")).toString(), QFileInfo(path).absolutePath());
    const QString other = dir.filePath(QStringLiteral("other.cfg"));
    QFile f(other);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<SNAPSHOT_FILE><SNAPSHOT_INFO><VERSION>2.0</VERSION></SNAPSHOT_INFO></SNAPSHOT_FILE>");
    f.close();
    window.askFile = answer(other, &asked);
    child<QPushButton>(&window, "select_file_pushButton")->click();
    QCOMPARE(asked.last(), QStringLiteral("Select Preset cfg File|%1|cfg (*.cfg)").arg(dir.path()));
    QCOMPARE(window.getProductName(), QString());
    QCOMPARE(window.deviceTable()->rowCount(), 0);
    QCOMPARE(child<QStatusBar>(&window, "statusbar")->currentMessage(),
        QString("This is not a preset file: it does not say which device it is for."));
    QCOMPARE(child<QLabel>(&window, "dev_model")->text(), QString());
    QVERIFY(!child<QPushButton>(&window, "start_pushButton")->isEnabled());
    QVERIFY(!child<QWidget>(&window, "save_device_preset_widget")->isVisibleTo(&window));
}

// A file cut short or not XML is refused when chosen, with the models' own corrupt-file box:
// no row is offered, so nothing can be sent, and the last file's product does not stay.
void TestPresloRun::damagedFileRefusedAtChoice_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray good(presetFile);
    QTest::newRow("cut short after its product") << good.left(good.indexOf("<SNAPSHOT_DATA") + 6);
    QTest::newRow("not XML") << QByteArray("GAIN 1\r\nMUTE 0\r\n");
    QTest::newRow("empty") << QByteArray();
}

void TestPresloRun::damagedFileRefusedAtChoice()
{
    QFETCH(QByteArray, content);
    FakeFactory zefir;
    taDevices list;
    makeDevice(this, &list, QStringLiteral("Zefir-A"), taDevice::DEV_TYPE_DANTE, &zefir);
    AppPlugin app;
    Preslo_MainWindow window(&app);
    window.askFile = answer(path);
    app.setDevices(&list);
    QTRY_COMPARE(window.deviceTable()->rowCount(), 1);
    const QString damaged = dir.filePath(QStringLiteral("damaged.cfg"));
    QFile f(damaged);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    window.askFile = answer(damaged);
    BoxAnswerer boxes;
    child<QPushButton>(&window, "select_file_pushButton")->click();
    QCOMPARE(boxes.titles(), QStringList { "Corrupt preset file" });
    QCOMPARE(boxes.texts(), QStringList { "The selected preset file is corrupt and cannot be loaded into the device." });
    QCOMPARE(window.getProductName(), QString());
    QCOMPARE(window.deviceTable()->rowCount(), 0);
    QCOMPARE(child<QLabel>(&window, "file_name")->text(), QString());
    QCOMPARE(child<QLabel>(&window, "dev_model")->text(), QString());
    QVERIFY(!child<QPushButton>(&window, "start_pushButton")->isEnabled());
    QVERIFY(!child<QPushButton>(&window, "clear_file_pushButton")->isEnabled());
    QCOMPARE(zefir.created, 0);
}

// A second file, without Clear File, fills the preset list for its own model: the list of the
// first model could offer a preset number the devices of the second do not have.
void TestPresloRun::secondFileRefillsPresets()
{
    FakeFactory zefir;
    FakeFactory orvel;
    orvel.models = QStringList { QStringLiteral("Orvel") };
    orvel.presets = 4;
    taDevices list;
    makeDevice(this, &list, QStringLiteral("Zefir-A"), taDevice::DEV_TYPE_DANTE, &zefir);
    makeDevice(this, &list, QStringLiteral("Orvel-A"), taDevice::DEV_TYPE_DANTE, &orvel, QStringLiteral("Orvel"));
    AppPlugin app;
    Preslo_MainWindow window(&app);
    window.askFile = answer(path);
    app.setDevices(&list);
    auto *combo = child<QComboBox>(&window, "preset_comboBox");
    QTRY_COMPARE(window.getProductName(), QStringLiteral("Zefir"));
    QCOMPARE(combo->count(), 10);
    const QString other = dir.filePath(QStringLiteral("orvel.cfg"));
    QFile f(other);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(presetFile).replace("Zefir", "Orvel"));
    f.close();
    window.askFile = answer(other);
    child<QPushButton>(&window, "select_file_pushButton")->click();
    QCOMPARE(window.getProductName(), QStringLiteral("Orvel"));
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i) + '=' + combo->itemData(i).toString();
    QCOMPARE(items, QStringList({ "Default=0", "Preset 1=1", "Preset 2=2", "Preset 3=3" }));
    QVERIFY(child<QWidget>(&window, "save_device_preset_widget")->isVisibleTo(&window));
}

// A preset whose model has no device on the network says so; the note gives way once one
// comes, and only the note does.
void TestPresloRun::fileForAModelNotOnTheNetwork()
{
    FakeFactory zefir;
    taDevices list;
    AppPlugin app;
    Preslo_MainWindow window(&app);
    window.askFile = answer(path);
    app.setDevices(&list);
    auto *bar = child<QStatusBar>(&window, "statusbar");
    QTRY_COMPARE(window.getProductName(), QString("Zefir"));
    QCOMPARE(window.deviceTable()->rowCount(), 0);
    QCOMPARE(bar->currentMessage(), QString("No Zefir device on the network to load this preset into."));
    makeDevice(this, &list, QStringLiteral("Zefir-A"), taDevice::DEV_TYPE_DANTE, &zefir);
    emit app.devicesChanged();
    QTRY_COMPARE(window.deviceTable()->rowCount(), 1);
    QCOMPARE(bar->currentMessage(), QString("Multiple Device Preset Load..."));
    // Cleared, the file leaves no note behind.
    child<QPushButton>(&window, "clear_file_pushButton")->click();
    QCOMPARE(bar->currentMessage(), QString("Multiple Device Preset Load..."));
}

// The icon-only Close button stays at its own size at the far right of a wide window.
void TestPresloRun::closeButtonKeepsItsSize()
{
    AppPlugin app;
    Preslo_MainWindow window(&app);
    window.askFile = answer(QString());
    window.resize(1400, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *close = child<QPushButton>(&window, "close_pushButton");
    QVERIFY2(close->width() <= close->sizeHint().width() + 4,
        qPrintable(QString("%1 px wide for a %2 px button").arg(close->width()).arg(close->sizeHint().width())));
    auto *select = child<QPushButton>(&window, "select_file_pushButton");
    QVERIFY(close->geometry().left() > select->geometry().right());
    const QPoint right = close->mapTo(&window, QPoint(close->width(), 0));
    QVERIFY2(window.width() - right.x() < 40, qPrintable(QString::number(window.width() - right.x())));
}

// Close: the host may close the plug-in again first; the close request follows 200 ms later.
void TestPresloRun::closeHandsTheCloseBack()
{
    AppPlugin app;
    Preslo_MainWindow window(&app);
    // The file question the window asks 250 ms after it opens: cancelled, never a real dialog
    // left open when the close request comes late. Close is pressed after it, as a user can,
    // so that its own "only by plug-in" flag does not land between the press and the request
    // on a slow machine.
    QStringList asked;
    window.askFile = answer(QString(), &asked);
    QTRY_COMPARE(asked.size(), 1);
    QStringList events;
    QElapsedTimer clock;
    qint64 requestedAt = -1;
    connect(&app, &TavroPlugin::setPluginCanOnlyBeClosedByPlugin, this,
        [&](bool on) { events << QStringLiteral("only by plug-in %1").arg(on); });
    connect(&app, &TavroPlugin::pluginRequestClose, this, [&] {
        events << QStringLiteral("close");
        requestedAt = clock.elapsed();
    });
    clock.start();
    child<QPushButton>(&window, "close_pushButton")->click();
    QCOMPARE(events, QStringList { "only by plug-in 0" });
    QTRY_COMPARE(events, (QStringList { "only by plug-in 0", "close" }));
    QVERIFY(requestedAt >= 200);
}

QTEST_MAIN(TestPresloRun)
#include "tst_preslo_run.moc"
