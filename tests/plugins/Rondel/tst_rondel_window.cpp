// The updater window with its seven workers, driven through a plug-in object of the test's own
// against a loopback device: what its destruction in the middle of a run leaves behind.
#include <QtTest>

#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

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

} // namespace

class TestRondelWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void closedWhileWaitingForTheDevice();
    void resultsBoxOverItsWindow();

private:
    QTemporaryDir dir;
};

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

    const QString path = dir.filePath("dsp.rdk");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(binPackage(QByteArray(600, 'x')));
    file.close();
    FilePicker files;
    files.file = path;
    BoxAnswerer answerer;
    window->findChild<QPushButton *>("select_file_pushButton")->click();
    QTRY_COMPARE(window->deviceTable()->devices().size(), 1);
    RondelDev *row = window->deviceTable()->devices().first();
    window->findChild<QPushButton *>("select_all_pushButton")->click();
    window->findChild<QPushButton *>("start_pushButton")->click();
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

QTEST_MAIN(TestRondelWindow)
#include "tst_rondel_window.moc"
