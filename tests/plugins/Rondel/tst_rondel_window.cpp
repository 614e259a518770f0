// The updater window with its seven workers, driven through a plug-in object of the test's own
// against a loopback device: what its destruction in the middle of a run leaves behind.
#include <QtTest>

#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "AES67Device.h"
#include "AES67Devices.h"
#include "VCTRLDevice.h"
#include "VCTRLDevices.h"

#include "BoxAnswerer.h"
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "DevStateMachine.h"
#include "DevUpdateProc.h"
#include "RondelDev.h"
#include "RondelDevList.h"
#include "RondelLoopbackDevice.h"
#include "RondelTestPackage.h"
#include "Rondel_MainWindow.h"
#include "StubPlugin.h"
#include "WindowCentring.h"

namespace {

// A package whose one step pushes a DSP image to every Dante row of its product.
QByteArray binPackage(const QByteArray &image)
{
    QJsonObject doc = QJsonDocument::fromJson(controlPackageManifest("1.2", "Velmar Dude")).object();
    QJsonObject header = doc["Header"].toObject();
    header["DSP_BIN"] = QJsonArray { "1.0", "dsp.bin" };
    doc["Header"] = header;
    doc["Update"] = QJsonObject { { "Steps",
        QJsonObject { { "1", QJsonObject { { "File", QJsonArray { "DSP_BIN" } } } } } } };
    return tarOf({ { "update.json", QJsonDocument(doc).toJson() }, { "dsp.bin", image } });
}

// A package of product type 2 (AES67) or 3 (control devices) for the model whose steps put
// the images of `kinds` ("XMOS", "MCU") on the device, one step each.
QByteArray imagePackage(const QString &type, const QString &product, const QStringList &kinds,
    const QByteArray &image)
{
    QJsonObject doc = QJsonDocument::fromJson(controlPackageManifest("1.2", "Velmar Dude", "NA", type, product)).object();
    QJsonObject header = doc["Header"].toObject();
    header["XMOS_BIN"] = QJsonArray { "9.9.9", "xmos.bin" };
    header["MCU_BIN"] = QJsonArray { "9.9.9", "mcu.bin" };
    doc["Header"] = header;
    QJsonObject steps;
    for (int i = 0; i < kinds.size(); ++i)
        steps[QString::number(i + 1)] = QJsonObject { { "File", QJsonArray { kinds.at(i) } } };
    doc["Update"] = QJsonObject { { "Steps", steps } };
    return tarOf({ { "update.json", QJsonDocument(doc).toJson() }, { "xmos.bin", image }, { "mcu.bin", image } });
}

} // namespace

class TestRondelWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void closedWhileWaitingForTheDevice();
    void resultsBoxOverItsWindow();
    void finishedTransferRowsShowDone_data();
    void finishedTransferRowsShowDone();

private:
    // Opens the package (written under name) in the window, checks its one row and starts the
    // run: the row, or null when the package lists no single row.
    RondelDev *startOneRow(Rondel_MainWindow *window, const QString &name, const QByteArray &package);

    QTemporaryDir dir;
};

RondelDev *TestRondelWindow::startOneRow(Rondel_MainWindow *window, const QString &name, const QByteArray &package)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.write(package);
    file.close();
    FilePicker files;
    files.file = path;
    window->findChild<QPushButton *>("select_file_pushButton")->click();
    if (!QTest::qWaitFor([window] { return window->deviceTable()->devices().size() == 1; }, 5000))
        return nullptr;
    window->findChild<QPushButton *>("select_all_pushButton")->click();
    window->findChild<QPushButton *>("start_pushButton")->click();
    return window->deviceTable()->devices().first();
}

void TestRondelWindow::initTestCase()
{
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    qputenv("HOME", dir.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    Rondel_MainWindow::setStartPause(10);
    DevStateMachine::setStepPause(5);
    DevUpdateProc::Times &t = DevUpdateProc::times();
    t.announce = 20;
    t.transferAck = 1000;
}

// The host closes the tool by force while a worker waits for the rebooted device's discovery:
// the window stops and joins its workers before it frees the rows they hold, so it is gone at
// once and no worker reads a freed row.
void TestRondelWindow::closedWhileWaitingForTheDevice()
{
    Receiver device(false);
    DevUpdateProc::setPorts(0, device.port(), 0);
    DevUpdateProc::times().discovery = 30000;
    DanteDevices list;
    auto *dev = new DanteDevice;
    dev->setName("bin-1");
    dev->setModel("Corvan");
    dev->setVendorId("Velmar Dude");
    dev->setAddress(Loopback);
    dev->setDiscoveryState(11);
    list.addDevice(dev);
    dev->setPresent(true);

    auto *app = new AppStubPlugin;
    auto *window = new Rondel_MainWindow(app);
    app->window = window;
    QSignalSpy back(app, &TavroPlugin::stopVelmarCommands);
    app->setDevices(&list);

    BoxAnswerer answerer;
    RondelDev *row = startOneRow(window, "dsp.rdk", binPackage(QByteArray(600, 'x')));
    QVERIFY(row);
    QTRY_VERIFY_WITH_TIMEOUT(device.done, 10000);
    // The image is through and the host has its traffic back: the worker waits for the device.
    QTRY_VERIFY_WITH_TIMEOUT(!back.isEmpty() && !back.last().at(1).toBool(), 10000);
    dev->setDiscoveryState(0);
    const unsigned before = row->refreshCount();
    emit dev->isAlive("bin-1");
    // Each poll of the wait asks the GUI thread for a fresh copy of the row.
    QTRY_VERIFY(row->refreshCount() > before + 2);

    QElapsedTimer took;
    took.start();
    delete app;
    QVERIFY2(took.elapsed() < 3000, qPrintable(QStringLiteral("closed after %1 ms").arg(took.elapsed())));
}

// The figures box sits over the updater's own window, also while another window is active and
// the program centres every box on its owner as it shows.
void TestRondelWindow::resultsBoxOverItsWindow()
{
    TavroWindows::centreBoxesOnTheirWindows();
    auto *app = new AppStubPlugin;
    auto *window = new Rondel_MainWindow(app);
    app->window = window;
    window->setGeometry(0, 0, window->minimumWidth(), window->minimumHeight());
    window->show();
    QMainWindow other;
    other.setGeometry(window->width() + 200, 300, 120, 80);
    other.show();
    QApplication::setActiveWindow(&other);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE(QApplication::activeWindow(), &other);

    BoxAnswerer answerer;
    QPoint centre;
    answerer.whileOpen = [&](const BoxAnswerer::Seen &) {
        centre = QApplication::activeModalWidget()->frameGeometry().center();
    };
    // Nothing running and no row: the run ends at once with its figures.
    QVERIFY(QMetaObject::invokeMethod(window, "process_next", Q_ARG(RondelDev *, nullptr)));
    QCOMPARE(answerer.titles(), QStringList { "Updates Complete" });
    const QPoint expected = window->frameGeometry().center();
    QVERIFY2((centre - expected).manhattanLength() <= 2,
        qPrintable(QStringLiteral("box centre (%1, %2), window centre (%3, %4)")
                       .arg(centre.x()).arg(centre.y()).arg(expected.x()).arg(expected.y())));
    delete app;
}

// Rows whose transfers all succeed end as finished rows do: step progress 100 and "Step:
// Done...", though the transfer reports no percent for its last block (three blocks here: 33
// and 66 only). The AES67 device fetches its images with tftp-hpa's client.
void TestRondelWindow::finishedTransferRowsShowDone_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("kinds");
    QTest::newRow("AES67 device: XMOS, then MCU fetched") << "2" << QStringList { "XMOS", "MCU" };
    QTest::newRow("control device: MCU written") << "3" << QStringList { "MCU" };
}

void TestRondelWindow::finishedTransferRowsShowDone()
{
    QFETCH(QString, type);
    QFETCH(QStringList, kinds);
    const bool aes67 = type == "2";
    const QString client = QStandardPaths::findExecutable("tftp");
    if (aes67 && client.isEmpty())
        QSKIP("needs tftp-hpa's tftp client");
    Receiver device(true);
    DevUpdateProc::setPorts(0, 0, device.port());
    AES67Devices aesList;
    VCTRLDevices ctrlList;
    taDevice *dev = aes67 ? static_cast<taDevice *>(new AES67Device) : new VCTRLDevice;
    dev->setName(aes67 ? "aes-1" : "hal-1");
    dev->setModel(aes67 ? "Tessik" : "Halder");
    dev->setManufacturer("Velmar Dude");
    dev->setAddress(Loopback);
    if (aes67) {
        static_cast<AES67Device *>(dev)->parseTxtRecord({ { "ProductFamily", "0" } });
        aesList.addDeviceByName(dev, taDevice::DEV_TYPE_AES67);
    } else {
        ctrlList.addDeviceByName(dev, taDevice::DEV_TYPE_CTRL);
    }
    dev->setPresent(true);

    auto *app = new AppStubPlugin;
    auto *window = new Rondel_MainWindow(app);
    app->window = window;
    // The device asks for each image it is told of, from the read service's port.
    QTemporaryDir got;
    QList<QProcess *> fetches;
    connect(app, &TavroPlugin::sendVelmarAsciiMsg, this, [&](QString, taDevice::e_dev_type, QByteArray bytes) {
        const QString text = QString::fromLatin1(bytes);
        if (!text.startsWith("FWDL "))
            return;
        auto *tftp = new QProcess(app);
        tftp->setWorkingDirectory(got.path());
        tftp->start(client, { "-m", "binary", "127.0.0.1", text.section(' ', 4).trimmed(), "-c", "get",
                                text.section(' ', 2, 2), text.section(' ', 1, 1) });
        fetches << tftp;
    });
    app->setDevices(aes67 ? static_cast<taDevices *>(&aesList) : &ctrlList);

    BoxAnswerer answerer;
    RondelDev *row = startOneRow(window, type + ".rdk", imagePackage(type, dev->model(), kinds, QByteArray(1500, 'x')));
    QVERIFY(row);
    QCOMPARE(row->steps().size(), kinds.size());
    QTRY_VERIFY_WITH_TIMEOUT(answerer.titles().contains("Updates Complete"), 30000);
    QCOMPARE(answerer.texts().last(), QString("\n   Successful:\t1\t\t\n   Failed:\t0\t\t\n\n"));
    QCOMPARE(fetches.size(), aes67 ? kinds.size() : 0);
    QVERIFY(aes67 || device.done);
    QCOMPARE(row->status(), int(RondelDev::Updated));
    QCOMPARE(row->stepProgress(), 100);
    QCOMPARE(row->progress(), 100);
    QCOMPARE(window->deviceTable()->statusLines(row),
        QStringList({ "Step:  Done...", QStringLiteral("Total:  %1 of %1").arg(kinds.size()) }));
    for (QProcess *tftp : qAsConst(fetches)) {
        QTRY_COMPARE_WITH_TIMEOUT(tftp->state(), QProcess::NotRunning, 10000);
        QCOMPARE(tftp->exitCode(), 0);
    }
    for (const QString &kind : kinds)
        QCOMPARE(QFileInfo(got.filePath(kind)).size(), aes67 ? 1500 : 0);
    delete app;
}

QTEST_MAIN(TestRondelWindow)
#include "tst_rondel_window.moc"
