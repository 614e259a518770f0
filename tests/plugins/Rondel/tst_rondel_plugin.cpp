/*
 * Tests the built plugin from outside: loads the library, takes its TavroPluginFactory and works
 * the window as a user would, finding widgets by object name and clicking them. package() writes
 * real .rdk archives with the tar program, while FilePicker and BoxAnswerer stand in for the user
 * at the dialogs. The update run is observed through the plugin's send signals, and the test
 * answers them as the devices would. Renaming a widget or changing a box's text breaks these
 * tests.
 */
#include <QtTest>

#include <QApplication>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPluginLoader>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

#include "BoxAnswerer.h"
#include "RondelTestPackage.h"
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"


class TestRondelPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void factoryValues();
    void refusedPackages_data();
    void refusedPackages();
    void runUpdatesOneAtATime();

private:
    QString package(const QString &name, const QByteArray &manifestText, bool withImage = true);
    TavroPlugin *open(DanteDevices &list);
    DanteDevice *device(DanteDevices &list, const QString &name);

    QTemporaryDir dir;
    QPluginLoader loader;
    // The loader's root object, set by initTestCase(); the tests use it but do not delete it.
    TavroPluginFactory *factory = nullptr;
};

void TestRondelPlugin::initTestCase()
{
    // The data and home paths are moved into the temporary directory before the library is loaded,
    // so that code run on loading or later does not touch the user's own files.
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    qputenv("HOME", dir.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    loader.setFileName(QStringLiteral(RONDEL_PLUGIN));
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    factory = qobject_cast<TavroPluginFactory *>(loader.instance());
    QVERIFY(factory);
}

// Makes <name>/update.json and <name>/dnt.bin, packs them as <name>.rdk and returns that path. The
// image is always written to disk; withImage only decides whether it goes into the archive.
QString TestRondelPlugin::package(const QString &name, const QByteArray &manifestText, bool withImage)
{
    QDir(dir.path()).mkpath(name);
    QFile m(dir.filePath(name + "/update.json"));
    m.open(QIODevice::WriteOnly);
    m.write(manifestText);
    // Closing flushes the text to disk; tar runs as a separate process and would otherwise read an
    // incomplete file.
    m.close();
    QFile image(dir.filePath(name + "/dnt.bin"));
    image.open(QIODevice::WriteOnly);
    image.write("an image");
    image.close();
    const QString out = dir.filePath(name + ".rdk");
    QStringList members { "update.json" };
    if (withImage)
        members << "dnt.bin";
    // With -C the members get bare names such as "update.json" instead of full paths. The
    // arguments go as a list, without a shell, so names with spaces such as "image missing" need
    // no quoting.
    QProcess::execute("tar", QStringList { "--format=ustar", "-cf", out, "-C", dir.filePath(name) } + members);
    return out;
}

// A device that fits the test package: firmware 1.2.3, with the vendor name the manifests use.
// Tests change single properties of the returned device to make it locked or current.
DanteDevice *TestRondelPlugin::device(DanteDevices &list, const QString &name)
{
    auto *dev = new DanteDevice;
    dev->setName(name);
    dev->setModel("Corvan");
    dev->setVendorId("Velmar Dude");
    dev->setFirmwareVersion((1u << 24) | (2u << 16) | 3u);
    dev->setCommandTransport(2);
    list.addDevice(dev);
    dev->setPresent(true);
    return dev;
}

// createPlugin() has to be followed by initPlugin(), which hands over the device list. The caller
// deletes the plugin, and does so while the list still exists.
TavroPlugin *TestRondelPlugin::open(DanteDevices &list)
{
    TavroPlugin *plugin = factory->createPlugin(nullptr);
    factory->initPlugin(plugin, &list, nullptr);
    return plugin;
}

void TestRondelPlugin::factoryValues()
{
    QCOMPARE(factory->pluginName(), QStringLiteral("Rondel"));
    QCOMPARE(factory->pluginVersion(), QStringLiteral("1.0"));
    QCOMPARE(factory->manufacturerId(), QStringLiteral("VelmarT"));
    QCOMPARE(factory->manufacturerName(), QStringLiteral("Velmar Dude"));
    QCOMPARE(factory->productId(), QStringLiteral("NA"));
    QCOMPARE(factory->modelIds(), QStringList { "Rondel" });
    QCOMPARE(factory->modelNames(), QStringList { "" });
    QVERIFY(factory->pluginImage().isNull());
    QVERIFY(!factory->hasPresets());
    QCOMPARE(factory->presetCount(), 0);
    QCOMPARE(factory->minMcuVersion(), QStringLiteral("1.0"));
    QCOMPARE(factory->pluginKind(), 1);
    QCOMPARE(factory->aes67RxChannelCount() + factory->aes67TxChannelCount()
            + factory->aes67TxStreamCount(),
        0);
    QCOMPARE(factory->minFeatureVersion(), QStringLiteral("NA"));
    QVERIFY(factory->capabilityFlag());
    QCOMPARE(factory->productPicture(), QString());

    DanteDevices list;
    QPointer<TavroPlugin> plugin = open(list);
    QWidget *window = plugin->mainWindow();
    QVERIFY(window);
    QVERIFY(!plugin->checkSnapshotInfo("<SNAPSHOT_FILE/>"));
    // The message may appear only after the event loop has run, so it is polled for.
    QTRY_COMPARE(window->findChild<QStatusBar *>()->currentMessage(), QStringLiteral("Rondel..."));
    QCOMPARE(window->findChild<QTableView *>("tableView")->model()->rowCount(), 0);
    delete plugin;
}

void TestRondelPlugin::refusedPackages_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<bool>("withImage");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("not JSON") << QByteArray("{\"Header\"") << true
                              << QStringList { "The selected RDK file is corrupt, please download a fresh copy." };
    // Two boxes are expected in this order: first the one naming the missing file, then the
    // general one.
    QTest::newRow("image missing") << controlPackageManifest("1.2", "Velmar Dude", "1.3.0") << false
                                   << QStringList { "The RDK file could not extract the file dnt.bin",
                                          "The selected RDK file is corrupt, please download a fresh copy." };
    // Format 1.2 loads in the update test below, so 1.5 alone causes this refusal; the image is
    // present.
    QTest::newRow("newer format")
        << controlPackageManifest("1.5", "Velmar Dude", "1.3.0") << true
        << QStringList { "The selected RDK file is a newer format, please check for software updates." };
}

void TestRondelPlugin::refusedPackages()
{
    QFETCH(QByteArray, manifest);
    QFETCH(bool, withImage);
    QFETCH(QStringList, boxes);
    DanteDevices list;
    // With a fitting device present, the empty table at the end shows that the package was
    // refused, not that there was nothing to list.
    device(list, "a");
    QPointer<TavroPlugin> plugin = open(list);
    QWidget *window = plugin->mainWindow();
    FilePicker files;
    files.file = package(QTest::currentDataTag(), manifest, withImage);
    // It has to exist before the click, because the boxes open as a result of it.
    BoxAnswerer answerer;
    window->findChild<QPushButton *>("select_file_pushButton")->click();
    QTRY_COMPARE(answerer.texts(), boxes);
    QCOMPARE(files.titles, QStringList { "Select update file" });
    QVERIFY(files.filters.first().contains("rdk (*.rdk)"));
    // After a refusal another file can be chosen at once, and there is nothing to clear.
    QVERIFY(window->findChild<QPushButton *>("select_file_pushButton")->isEnabled());
    QVERIFY(!window->findChild<QPushButton *>("clear_file_pushButton")->isEnabled());
    QCOMPARE(window->findChild<QTableView *>("tableView")->model()->rowCount(), 0);
    delete plugin;
}

// Three fitting devices run in name order; the silent one gets its command four times and
// fails; the results box counts them.
void TestRondelPlugin::runUpdatesOneAtATime()
{
    // Added out of order on purpose: the table must sort them without regard to case, with "A"
    // ahead of "a" and both ahead of "b".
    DanteDevices list;
    device(list, "b");
    device(list, "A");
    device(list, "a");
    device(list, "locked")->setParamLock(true);
    // This device is at 1.3.0. It is updated all the same once it is selected by hand, as the
    // expected commands show.
    device(list, "current")->setFirmwareVersion((1u << 24) | (3u << 16));
    QPointer<TavroPlugin> plugin = open(list);
    QWidget *window = plugin->mainWindow();
    QStringList sent;
    connect(plugin, &TavroPlugin::sendVelmarAsciiMsg, this,
        [&](QString dev, taDevice::e_dev_type, QByteArray bytes) {
            sent << dev + ":" + QString::fromLatin1(bytes).trimmed();
            if (dev == "b")
                return; // silent
            // The reply is queued so that the plugin finishes sending before it receives. It
            // echoes the untrimmed bytes after "ACK "; only the logged copy is trimmed.
            QMetaObject::invokeMethod(plugin, "recvVelmarAsciiMsg", Qt::QueuedConnection,
                Q_ARG(QString, dev), Q_ARG(QByteArray, "ACK " + bytes));
        });
    connect(plugin, &TavroPlugin::sendVelmarAsciiMsgNoWait, this,
        [&](QString dev, taDevice::e_dev_type, QByteArray bytes) {
            sent << dev + ":" + QString::fromLatin1(bytes).trimmed() + " (no ack)";
        });

    FilePicker files;
    files.file = package("good", controlPackageManifest("1.2", "Velmar Dude", "1.3.0"));
    BoxAnswerer answerer;
    window->findChild<QPushButton *>("select_file_pushButton")->click();
    QTRY_COMPARE(window->findChild<QLabel *>("file_name")->text(), QStringLiteral("good.rdk"));
    QCOMPARE(window->findChild<QLabel *>("version_label")->text(), QStringLiteral("1.2.4"));
    QAbstractItemModel *model = window->findChild<QTableView *>("tableView")->model();
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r)
        rows << model->index(r, 2).data().toString();
    // Column 2 holds the device name; the row numbers used further down rely on this order.
    QCOMPARE(rows, QStringList({ "A", "a", "b", "current", "locked" }));
    // Without image steps no device needs the package: nothing is pre-selected.
    auto *start = window->findChild<QPushButton *>("start_pushButton");
    QVERIFY(!start->isEnabled());
    window->findChild<QPushButton *>("select_all_pushButton")->click();
    QVERIFY(start->isEnabled());
    QVERIFY(!model->index(4, 0).data(Qt::DecorationRole).isNull()); // locked: its icon
    // When the variable is set, its value is the path the window's picture is saved to; the checks
    // are the same either way.
    if (qEnvironmentVariableIsSet("RONDEL_SCREENSHOT")) {
        window->show();
        QTest::qWait(300);
        window->grab().save(qEnvironmentVariable("RONDEL_SCREENSHOT"));
    }

    start->click();
    // The step pause and reply timeout are not shortened here, so the four sends to "b" take their
    // normal time; hence the long limit.
    QTRY_VERIFY_WITH_TIMEOUT(answerer.titles().contains("Updates Complete"), 40000);
    // Each device finishes before the next begins. "b" never gets past its first command, and its
    // failure does not stop "current" from running after it. "locked" is sent nothing, although
    // select-all was clicked.
    const QStringList expected { "A:SET_STATUS UPDATING", "A:SET_MODE 2", "A:REBOOT (no ack)",
        "a:SET_STATUS UPDATING", "a:SET_MODE 2", "a:REBOOT (no ack)", "b:SET_STATUS UPDATING",
        "b:SET_STATUS UPDATING", "b:SET_STATUS UPDATING", "b:SET_STATUS UPDATING",
        "current:SET_STATUS UPDATING", "current:SET_MODE 2", "current:REBOOT (no ack)" };
    QCOMPARE(sent, expected);
    QCOMPARE(answerer.texts().first(), QStringLiteral("Proceed with updating selected devices?"));
    // "A", "a" and "current" succeed and "b" fails; the locked device is in neither count.
    QCOMPARE(answerer.texts().last(),
        QStringLiteral("\n   Successful:\t3\t\t\n   Failed:\t1\t\t\n\n"));
    // Row 2 is "b", the failed device.
    QCOMPARE(qvariant_cast<QColor>(model->index(2, 2).data(Qt::ForegroundRole)), QColor(Qt::red));
    QVERIFY(window->findChild<QPushButton *>("select_file_pushButton")->isEnabled());
    delete plugin;
}

QTEST_MAIN(TestRondelPlugin)
#include "tst_rondel_plugin.moc"
