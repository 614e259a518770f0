// The preset loader against one simulated device of every model whose panel keeps preset files:
// a file the model's own panel wrote loads through the loader to its end, a damaged file fails
// the row with nothing sent, and a device that stops answering fails its row and ends the run.
#include <AES67Devices.h>
#include <AES67Module.h>
#include <DanteDevices.h>
#include <DanteModule.h>
#include <MainWindow.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroPluginFactory.h>
#include <TavroThreads.h>
#include <VCTRLDevices.h>
#include <VCTRLModule.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include "BoxAnswerer.h"
#include "E2eHost.h"
#include "FileChooser.h"
#include "HalderMenuSteps.h"
#include "PanelReady.h"
#include "SimProcess.h"
#include "../SimWire.h"

#include <memory>

namespace {

const char *const finishText = "Multiple Device Preset Load...  Finished or Canceled, please check for errors.";
const char *const refusedText = "Old preset file not supported by device.";

enum Hub { Dante, Aes67, Control };

// One device of each model with preset files, as in the all-models set. readFirst: the
// preset is saved from the model's panel once it has read the device (these panels keep only
// what they read: a panel that has read nothing saves a preset that sets nothing). awaited: the panel waits for the device's answer to each of
// the preset's commands (the paging stations' go out unanswered). loads: a good preset can be
// made here. The wall controller's preset loads only with a menu: its panel sends one to the
// device before the preset is saved.
struct PresetModel
{
    const char *device;
    Hub hub;
    bool readFirst;
    bool awaited = true;
    bool loads = true;
};

const QVector<PresetModel> &presetModels()
{
    static const QVector<PresetModel> all {
        { "Marvo-1", Dante, false },
        { "Kerro-1", Dante, false, false },
        { "Serrel-1", Dante, false, false },
        { "Harlo-1", Dante, false },
        { "HarloMk2-1", Dante, false },
        { "Mirel-1", Dante, false },
        { "Mirel-BT-C", Dante, false },
        { "Olvic-1", Dante, false },
        { "Pirra-1", Dante, false },
        { "Tolm-1", Dante, false },
        { "Zephan-1", Dante, false },
        { "Quivel-1", Dante, false },
        { "Fensil-1", Dante, true },
        { "Rv-1", Dante, false },
        { "Cal-1", Dante, false },
        { "Ruv-1", Dante, false },
        { "Yp-1", Dante, false },
        { "Tp-1", Dante, false },
        { "Lun-1", Dante, false },
        { "Tam-1", Dante, false },
        { "Yar-1", Dante, false },
        { "Bri-1", Dante, false },
        { "Brevik-1", Aes67, true },
        { "Pontar-1", Aes67, true },
        { "Corvan-21", Aes67, false },
        { "Des-1", Aes67, false },
        { "Tes-1", Aes67, false },
        { "Gav-1", Aes67, false },
        { "Nim-1", Aes67, false },
        { "Fas-1", Aes67, false },
        { "Bt-1", Aes67, false },
        { "Halder-1", Control, true },
    };
    return all;
}

// What a device took since a position of its entries.
QList<QByteArray> sentSince(Wire &wire, const QString &device, int from)
{
    QList<QByteArray> out;
    const QVector<Wire::Entry> entries = wire.of(device);
    for (int i = from; i < entries.size(); ++i)
        if (entries.at(i).received)
            out << entries.at(i).data;
    return out;
}

bool endsWithQuery(const QList<QByteArray> &sent)
{
    return !sent.isEmpty() && sent.last().contains("QUERY");
}

QString shown(const QList<QByteArray> &sent)
{
    QStringList out;
    for (const QByteArray &s : sent)
        out << QString::fromLatin1(s.toPercentEncoding(" /{}\":,_-.=+"));
    return out.join('|');
}

} // namespace

class TestPresloModelsEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void goodPreset_data() { modelTable(true); }
    void goodPreset();
    void damagedPreset_data() { modelTable(false); }
    void damagedPreset();
    void silentDevice_data() { modelTable(true); }
    void silentDevice();
    void halderPresetWithoutMenu();

private:
    void modelTable(bool loading);
    taDevice *record(const QString &name, Hub hub) const;
    QWidget *presloWindow() const
    {
        return m_window->openPlugin() ? m_window->openPlugin()->mainWindow() : nullptr;
    }
    template <typename T> T *widget(const char *name) const
    {
        return presloWindow() ? presloWindow()->findChild<T *>(QLatin1String(name)) : nullptr;
    }
    QString status() const
    {
        auto *bar = presloWindow() ? presloWindow()->findChild<QStatusBar *>() : nullptr;
        return bar ? bar->currentMessage() : QString();
    }
    int rowOf(const QString &name) const;
    QVariant cell(const QString &name, int column, int role) const;
    bool failed(const QString &name) const
    {
        return cell(name, 2, Qt::ForegroundRole).value<QColor>() == QColor(Qt::red);
    }
    QByteArray savedPreset(taDevice *dev);
    QByteArray unreadPreset(taDevice *dev) const;
    void saveFromPanel(const PresetModel &m);
    void sendMenuFromPanel(const QString &name, BoxAnswerer &boxes);
    bool fault(const QString &device, const QJsonObject &fault);
    bool factoryReset(taDevice *dev);
    void choose(const QByteArray &file, const QString &name, taDevice *dev);
    void checkOnly(const QString &name);
    void start(BoxAnswerer &boxes);
    bool idleControls() const;

    E2eHost m_host;
    QTemporaryDir m_home;
    Wire m_wire;
    QHash<QString, QByteArray> m_presets;
    QHash<QString, QString> m_menuIds; // the SMID the wall controller's panel sent with its menu
    std::unique_ptr<MainWindow> m_window;
};

// loading: only the models a good preset can be made for.
void TestPresloModelsEndToEnd::modelTable(bool loading)
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("hub");
    QTest::addColumn<bool>("awaited");
    for (const PresetModel &m : presetModels())
        if (m.loads || !loading)
            QTest::newRow(m.device) << QString(m.device) << int(m.hub) << m.awaited;
}

taDevice *TestPresloModelsEndToEnd::record(const QString &name, Hub hub) const
{
    TavroThreads *t = m_window->threads();
    switch (hub) {
    case Dante:
        return t->getDanteModule()->getDanteDevices()->findByName(name);
    case Aes67:
        return t->getAES67Module()->getAES67Devices()->findByName(name);
    case Control:
        return t->getVCTRLModule()->getVCTRLDevices()->findByName(name);
    }
    return nullptr;
}

void TestPresloModelsEndToEnd::initTestCase()
{
    if (!m_host.inTestNetwork())
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    QVERIFY(m_home.isValid());
    m_host.prepare(m_home.path());
    static StrayBoxGuard *guard = new StrayBoxGuard(15000);
    Q_UNUSED(guard);
    m_wire.follow(m_host.deviceLog);
    m_wire.follow(m_host.hostLog);
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    // Every device ready for its panel.
    for (const PresetModel &m : presetModels()) {
        QTRY_VERIFY2_WITH_TIMEOUT(readyForPanel(record(m.device, m.hub)), m.device, 90000);
    }
    for (const PresetModel &m : presetModels())
        if (m.readFirst)
            saveFromPanel(m);
    QAction *tool = nullptr;
    for (QMenu *menu : m_window->findChildren<QMenu *>())
        for (QAction *a : menu->actions())
            if (a->text() == "Multi-Device Preset Load")
                tool = a;
    QVERIFY(tool && tool->isEnabled());
    // The loader asks for its file by itself; that first question is cancelled.
    QPointer<QTimer> cancel = new QTimer(this);
    connect(cancel, &QTimer::timeout, this, [cancel] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *chooser = qobject_cast<QFileDialog *>(w); chooser && chooser->isVisible()) {
                chooser->reject();
                cancel->deleteLater();
            }
    });
    cancel->start(20);
    tool->trigger();
    QVERIFY(presloWindow());
    QCOMPARE(m_window->openPlugin()->factory()->pluginName(), QString("Multi-Device Preset Load"));
    QTRY_VERIFY_WITH_TIMEOUT(cancel.isNull(), 5000);
}

void TestPresloModelsEndToEnd::cleanupTestCase()
{
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

int TestPresloModelsEndToEnd::rowOf(const QString &name) const
{
    auto *view = widget<QTableView>("tableView");
    for (int r = 0; view && r < view->model()->rowCount(); ++r)
        if (view->model()->index(r, 2).data().toString() == name)
            return r;
    return -1;
}

QVariant TestPresloModelsEndToEnd::cell(const QString &name, int column, int role) const
{
    auto *view = widget<QTableView>("tableView");
    return view ? view->model()->index(rowOf(name), column).data(role) : QVariant();
}

// Opened from its tree, the model's panel reads its device; once the device has been quiet for
// a while (or after ten seconds, for a panel that keeps polling) its preset is saved.
void TestPresloModelsEndToEnd::saveFromPanel(const PresetModel &m)
{
    const QString name(m.device);
    const int from = m_wire.of(name).size();
    // The panel's own questions while it reads (the wall controller's menu mode) take their
    // default answer.
    BoxAnswerer boxes;
    if (m.hub == Dante)
        m_window->handleDevTreeItemDblClick(name);
    else if (m.hub == Aes67)
        m_window->handleAESDevTreeItemDblClick(name);
    else
        m_window->handleVCTRLDevTreeItemDblClick(name);
    QTRY_VERIFY2_WITH_TIMEOUT(m_window->openPlugin() && m_window->openPlugin()->mainWindow()
            && m_window->openPlugin()->device() == record(name, m.hub),
        m.device, 20000);
    int seen = -1;
    QElapsedTimer quiet;
    QTest::qWaitFor(
        [&] {
            const int n = m_wire.of(name).size();
            if (n != seen) {
                seen = n;
                quiet.restart();
            }
            return n > from && quiet.elapsed() > 1500;
        },
        10000);
    QVERIFY2(m_wire.of(name).size() > from, m.device);
    if (m.hub == Control) {
        sendMenuFromPanel(name, boxes);
        if (QTest::currentTestFailed())
            return;
    }
    QByteArray file;
    m_window->openPlugin()->recvSnapshotData(file);
    m_presets.insert(name, file);
    m_window->closeOpenPlugin();
    QTRY_VERIFY2_WITH_TIMEOUT(!m_window->openPlugin(), m.device, 10000);
}

// The wall controller's panel in Q-SYS mode, its main menu switched on with two triggers and
// sent; the device's accepted menu id brings a new read of the device, which must match it.
void TestPresloModelsEndToEnd::sendMenuFromPanel(const QString &name, BoxAnswerer &boxes)
{
    const auto sentFrom = [&](int from) {
        QStringList out;
        for (const QByteArray &s : sentSince(m_wire, name, from))
            out << QString::fromLatin1(s);
        return out;
    };
    int from = m_wire.of(name).size();
    boxes.answers = { QMessageBox::Yes }; // "Warning: Changing menu"
    auto *combo = widget<QComboBox>("halder_menu_mode_comboBox");
    QVERIFY(combo);
    combo->setCurrentIndex(combo->findText("Q-SYS"));
    QTRY_VERIFY_WITH_TIMEOUT(sentFrom(from).contains("SCM Q-SYS\r"), 10000);
    widget<QTabWidget>("tabWidget")->setCurrentIndex(2);
    addTwoTriggers(presloWindow());
    if (QTest::currentTestFailed())
        return;
    from = m_wire.of(name).size();
    const int shownBoxes = boxes.seen.size();
    widget<QPushButton>("sync_to_dev_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!sentFrom(from).filter(QRegularExpression("^SMID ")).isEmpty(), 20000);
    m_menuIds.insert(name, sentFrom(from).filter(QRegularExpression("^SMID ")).first());
    QTRY_VERIFY_WITH_TIMEOUT(sentFrom(from).contains("GMID\r"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!widget<QPushButton>("sync_to_dev_pushButton")->isEnabled(), 20000);
    QTest::qWait(500);
    QVERIFY2(boxes.titles().mid(shownBoxes).isEmpty(), qPrintable(boxes.titles().join('|')));
}

// A fault on both sides of the simulator: a device's commands reach it directly or through
// the conmon server.
bool TestPresloModelsEndToEnd::fault(const QString &device, const QJsonObject &fault)
{
    QJsonObject request = fault;
    request.insert("op", "fault");
    request.insert("device", device);
    return simOk(m_host.deviceControl, request) && simOk(m_host.hostControl, request);
}

// The wall controller back to its factory state (no menu), told on its command port.
bool TestPresloModelsEndToEnd::factoryReset(taDevice *dev)
{
    QUdpSocket socket;
    if (!socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0))
        return false;
    socket.writeDatagram("DEFAULTS\r", dev->address(), 49494);
    if (!socket.waitForReadyRead(5000))
        return false;
    QByteArray reply(int(socket.pendingDatagramSize()), '\0');
    socket.readDatagram(reply.data(), reply.size());
    return reply.startsWith("ACK DEFAULTS");
}

// The file as the model's panel writes it, from a plug-in of the record's factory bound to the
// device the way the loader binds it.
QByteArray TestPresloModelsEndToEnd::savedPreset(taDevice *dev)
{
    if (!m_presets.contains(dev->name()))
        m_presets.insert(dev->name(), unreadPreset(dev));
    return m_presets.value(dev->name());
}

// What a panel that has read nothing of its device saves.
QByteArray TestPresloModelsEndToEnd::unreadPreset(taDevice *dev) const
{
    TavroPluginFactory *factory = dev->pluginFactory();
    std::unique_ptr<TavroPlugin> plugin(factory->createPlugin(nullptr));
    factory->initPlugin(plugin.get(), dev->deviceList(), nullptr);
    plugin->setDeviceNoConnect(dev);
    QByteArray file;
    plugin->recvSnapshotData(file);
    return file;
}

void TestPresloModelsEndToEnd::choose(const QByteArray &file, const QString &name, taDevice *dev)
{
    const QString path = m_home.filePath(name);
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(file);
    out.close();
    QString title;
    answerFileChooser(path, &title);
    QVERIFY(widget<QPushButton>("select_file_pushButton")->isEnabled());
    widget<QPushButton>("select_file_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(title, QString("Select Preset cfg File"), 5000);
    QTRY_COMPARE(widget<QLabel>("file_name")->text(), path);
    QCOMPARE(widget<QLabel>("dev_model")->text(), dev->model());
    QTRY_VERIFY(rowOf(dev->name()) >= 0);
}

void TestPresloModelsEndToEnd::checkOnly(const QString &name)
{
    widget<QPushButton>("deselect_all_pushButton")->click();
    QVERIFY(!widget<QPushButton>("start_pushButton")->isEnabled());
    auto *view = widget<QTableView>("tableView");
    const QRect rect = view->visualRect(view->model()->index(rowOf(name), 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QTRY_VERIFY(widget<QPushButton>("start_pushButton")->isEnabled());
}

void TestPresloModelsEndToEnd::start(BoxAnswerer &boxes)
{
    widget<QCheckBox>("enable_save_preset_checkBox")->setChecked(false);
    boxes.answers = { QMessageBox::Ok };
    widget<QPushButton>("start_pushButton")->click();
    QCOMPARE(boxes.texts().value(0), QString("The configuration is about to be applied..."));
    QVERIFY(!widget<QPushButton>("close_pushButton")->isEnabled());
    QVERIFY(!widget<QPushButton>("select_file_pushButton")->isEnabled());
}

// The controls a finished run gives back.
bool TestPresloModelsEndToEnd::idleControls() const
{
    return widget<QPushButton>("close_pushButton")->isEnabled()
        && widget<QPushButton>("select_file_pushButton")->isEnabled()
        && widget<QPushButton>("clear_file_pushButton")->isEnabled()
        && widget<QPushButton>("select_all_pushButton")->isEnabled()
        && !widget<QPushButton>("cancel_pushButton")->isEnabled();
}

void TestPresloModelsEndToEnd::goodPreset()
{
    QFETCH(QString, device);
    QFETCH(int, hub);
    taDevice *dev = record(device, Hub(hub));
    QVERIFY(dev);
    const QByteArray file = savedPreset(dev);
    QVERIFY2(file.contains("<SNAPSHOT_DATA"), file.constData());
    if (m_menuIds.contains(device))
        QVERIFY(factoryReset(dev));
    choose(file, device + ".cfg", dev);
    checkOnly(device);
    QStringList progress;
    QTimer sample;
    connect(&sample, &QTimer::timeout, this, [&] {
        const QString p = cell(device, 3, Qt::AccessibleTextRole).toString();
        if (progress.isEmpty() || progress.last() != p)
            progress << p;
    });
    sample.start(5);
    const int from = m_wire.of(device).size();
    BoxAnswerer boxes;
    start(boxes);
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString(finishText), 60000);
    sample.stop();
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(cell(device, 3, Qt::AccessibleTextRole).toString(), QString("100"));
    QVERIFY(!failed(device));
    QCOMPARE(progress.mid(progress.indexOf("50")), (QStringList { "50", "100" }));
    QVERIFY(idleControls());
    // The preset's settings, then the closing query, which the device answered.
    const QList<QByteArray> sent = sentSince(m_wire, device, from);
    QVERIFY2(endsWithQuery(sent), qPrintable(shown(sent)));
    QVERIFY2(sent.size() > 1, qPrintable(shown(sent)));
    qInfo("%s: %d commands", qPrintable(device), int(sent.size()));
    // The panel's first read of the device (its menu still the factory's) runs while the
    // preset's menu awaits its results; the menu id sent at the end is still that of the menu
    // the preset holds.
    if (m_menuIds.contains(device)) {
        QStringList ids;
        for (const QByteArray &s : sent)
            if (s.startsWith("SMID "))
                ids << QString::fromLatin1(s);
        QCOMPARE(ids, QStringList { m_menuIds.value(device) });
    }
}

void TestPresloModelsEndToEnd::damagedPreset()
{
    QFETCH(QString, device);
    QFETCH(int, hub);
    taDevice *dev = record(device, Hub(hub));
    QVERIFY(dev);
    // The header has lost the firmware version: the loader still lists the file's devices
    // (it reads the model's name only), the model's own check refuses it.
    QByteArray damaged = savedPreset(dev);
    const int at = damaged.indexOf("<PRODUCT_MCU_VER>");
    const int end = damaged.indexOf("</PRODUCT_MCU_VER>");
    QVERIFY(at > 0 && end > at);
    damaged.remove(at, end + int(qstrlen("</PRODUCT_MCU_VER>")) - at);
    choose(damaged, device + "-damaged.cfg", dev);
    checkOnly(device);
    const int from = m_wire.of(device).size();
    BoxAnswerer boxes;
    start(boxes);
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString(finishText), 60000);
    QVERIFY(failed(device));
    QVERIFY(idleControls());
    const QList<QByteArray> sent = sentSince(m_wire, device, from);
    QVERIFY2(sent.isEmpty(), qPrintable(shown(sent)));
}

void TestPresloModelsEndToEnd::silentDevice()
{
    QFETCH(QString, device);
    QFETCH(int, hub);
    QFETCH(bool, awaited);
    taDevice *dev = record(device, Hub(hub));
    QVERIFY(dev);
    choose(savedPreset(dev), device + ".cfg", dev);
    checkOnly(device);
    const int from = m_wire.of(device).size();
    // The first command of the run is answered, then nothing more; a device whose preset goes
    // out unanswered is silent from the start.
    QVERIFY(fault(device, { { "mode", "drop" }, { "after", awaited ? 1 : 0 } }));
    BoxAnswerer boxes;
    start(boxes);
    QTRY_VERIFY_WITH_TIMEOUT(sentSince(m_wire, device, from).size() > 1, 20000);
    // Cancel while the device is under way: the run ends after it.
    widget<QPushButton>("cancel_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString(finishText), 150000);
    QVERIFY(fault(device, { { "mode", "none" } }));
    QVERIFY(idleControls());
    const QList<QByteArray> sent = sentSince(m_wire, device, from);
    if (awaited) {
        // A preset command went unanswered: the closing query never went out.
        QVERIFY2(failed(device), qPrintable(shown(sent)));
        QVERIFY2(!endsWithQuery(sent), qPrintable(shown(sent)));
    } else {
        // Nothing of the preset is answered: the loader counts silence after its closing
        // query as done, as for a device that restarts on the preset's network settings.
        QVERIFY2(endsWithQuery(sent), qPrintable(shown(sent)));
        QVERIFY2(!failed(device), qPrintable(shown(sent)));
    }
}

// A wall controller's preset saved before the panel had a menu holds no menu: refused before
// anything is sent, the row says why in the model's words, and no box of the model's shows.
void TestPresloModelsEndToEnd::halderPresetWithoutMenu()
{
    taDevice *dev = record("Halder-1", Control);
    QVERIFY(dev);
    const QByteArray file = unreadPreset(dev);
    QVERIFY2(file.contains("MENU_CONFIG"), file.constData());
    choose(file, "Halder-1-no-menu.cfg", dev);
    checkOnly("Halder-1");
    const int from = m_wire.of("Halder-1").size();
    BoxAnswerer boxes;
    start(boxes);
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString(finishText), 20000);
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY(failed("Halder-1"));
    QCOMPARE(cell("Halder-1", 3, Qt::AccessibleTextRole).toString(), QString("Preset only contains devices"));
    QVERIFY(idleControls());
    const QList<QByteArray> sent = sentSince(m_wire, "Halder-1", from);
    QVERIFY2(sent.isEmpty(), qPrintable(shown(sent)));
}

QTEST_MAIN(TestPresloModelsEndToEnd)
#include "tst_preslo_models_e2e.moc"
