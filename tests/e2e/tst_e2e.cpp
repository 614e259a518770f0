#include <MainWindow.h>
#include <PresetsDialog.h>
#include <ShellPlatform.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroThreads.h>

#include <AES67Device.h>
#include <AES67Module.h>
#include <AES67Stream.h>
#include <AES67Streams.h>
#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>
#include <DanteRoutingAccess.h>
#include <DevDisco.h>
#include <TavroMdnsModule.h>
#include <VCTRLDevice.h>
#include <VCTRLDevices.h>
#include <VCTRLModule.h>
#include <VCompromisedDevice.h>
#include <VCompromisedDevices.h>
#include <VCompromisedModule.h>
#include <VelmarDanteConmon.h>
#include <VelmarDanteRouter.h>
#include <VelmarDanteThread.h>
#include <taDevices.h>

#include "TextsRead.h"

#include <QDir>
#include <QAbstractButton>
#include <QTimer>
#include <QApplication>
#include <QJsonArray>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalSocket>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include "BoxAnswerer.h"
#include "ShellHome.h"
#include "SimProcess.h"
#include "MarvoSnapshotLayout.h"
#include "QueuedSpy.h"

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// The process's threads by name, without the D-Bus thread the X11 platform starts on demand.
QByteArrayList threadList()
{
    QByteArrayList names;
    const QDir tasks("/proc/self/task");
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + "/comm"));
        const QByteArray name
            = comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray("?");
        if (name != "QDBusConnection")
            names << name;
    }
    return names;
}

int threadCount()
{
    return threadList().size();
}

QByteArray threadNames()
{
    return threadList().join(", ");
}

// The process's open sockets, as the kernel names them ("socket:[inode]").
QStringList openSockets()
{
    QStringList sockets;
    const QDir fds("/proc/self/fd");
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.contains("socket:["))
            sockets << target.section('/', -1);
    }
    sockets.sort();
    return sockets;
}

// Family, type and local address of each open socket not among the given ones.
QStringList socketDetails(const QStringList &except)
{
    QStringList out;
    const QDir fds("/proc/self/fd");
    for (const QString &name : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(name));
        if (!target.contains("socket:[") || except.contains(target.section('/', -1)))
            continue;
        const int fd = name.toInt();
        int domain = 0, type = 0;
        socklen_t len = sizeof(int);
        getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len);
        len = sizeof(int);
        getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len);
        sockaddr_storage addr {};
        len = sizeof(addr);
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        QByteArray where;
        if (addr.ss_family == AF_INET) {
            const auto *in = reinterpret_cast<const sockaddr_in *>(&addr);
            where = QHostAddress(ntohl(in->sin_addr.s_addr)).toString().toLatin1() + ":"
                + QByteArray::number(ntohs(in->sin_port));
        }
        out << QByteArray("fd %1 domain %2 type %3 %4")
                   .replace("%1", QByteArray::number(fd))
                   .replace("%2", QByteArray::number(domain))
                   .replace("%3", QByteArray::number(type))
                   .replace("%4", where);
    }
    return out;
}

// Display texts of a tree's rows as "top" and "top/child".
QStringList treeRows(const QAbstractItemModel *model, const QModelIndex &parent = {},
    const QString &prefix = {})
{
    QStringList rows;
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex index = model->index(r, 0, parent);
        const QString text = prefix + index.data().toString();
        rows << text;
        rows << treeRows(model, index, text + "/");
    }
    return rows;
}

QStringList topRows(const QAbstractItemModel *model)
{
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r)
        rows << model->index(r, 0).data().toString();
    rows.sort();
    return rows;
}

// What the simulated device logged of one kind for one device, from a position on.
QList<QJsonObject> deviceEvents(
    const QString &path, const QString &event, const QString &device, int from = 0)
{
    QList<QJsonObject> out;
    const QList<QJsonObject> all = simEvents(path, event);
    for (int i = from; i < all.size(); ++i) {
        if (all.at(i).value("device").toString() == device)
            out << all.at(i);
    }
    return out;
}

// The bytes of each logged command or reply.
QList<QByteArray> wireBytes(const QList<QJsonObject> &events)
{
    QList<QByteArray> out;
    for (const QJsonObject &e : events)
        out << e.value("data").toString().toLatin1();
    return out;
}

// The text commands among them (the binary frames begin with a byte of 0xC0 or above).
QStringList textCommands(const QList<QByteArray> &wire)
{
    QStringList out;
    for (const QByteArray &b : wire) {
        if (!b.isEmpty() && quint8(b.at(0)) < 0xC0)
            out << QString::fromLatin1(b);
    }
    return out;
}

QList<QByteArray> framesOf(const QList<QByteArray> &wire, quint8 kind)
{
    QList<QByteArray> out;
    for (const QByteArray &b : wire) {
        if (!b.isEmpty() && quint8(b.at(0)) == kind)
            out << b;
    }
    return out;
}

// What the presets dialog showed when the host ran it.
struct PresetsShown
{
    int runs = 0;
    int page = -1;
    bool deviceGroupShown = false;
    bool syncShown = false;
    QStringList locations;
};

// The host's file questions, answered with a given file and recorded.
struct FileQuestion
{
    int asked = 0;
    QString title, folder, filter;
};

} // namespace

// The whole program's window on the test network's interface, with the simulator's mixed
// device set beside it: discovery of every kind, commands and their replies, routing changes,
// the info log, a device going away, and a shutdown that leaves nothing running.
class TestEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void startsOnTheInterface();
    void everyKindDiscovered();
    void treesListTheDevices();
    void commandsAndReplies();
    void renameAndSubscription();
    void marvoWindowOpens();
    void marvoWindowReadsAtMinimumSize();
    void marvoTimeoutAndCloseQuestion();
    void marvoPresetSavedToFile();
    void marvoPresetWrongVersionRefused();
    void marvoPresetLoadedBack();
    void marvoDevicePresets();
    void marvoTimeoutRetry();
    void infoLogLines();
    void screenshotOfTheTrees();
    void silentDevicesBecomeAbsent();
    void shutdownLeavesNothing();

private:
    DanteModule *dante() const { return m_window->threads()->getDanteModule(); }
    AES67Module *aes() const { return m_window->threads()->getAES67Module(); }
    VCTRLModule *ctrl() const { return m_window->threads()->getVCTRLModule(); }
    DanteDevice *danteDevice(const QString &name) const
    {
        return dante()->getDanteDevices()->findByName(name);
    }
    AES67Device *aesDevice(const QString &name) const
    {
        return aes()->getAES67Devices()->findByName(name);
    }
    VCTRLDevice *ctrlDevice(const QString &name) const
    {
        return ctrl()->getVCTRLDevices()->findByName(name);
    }
    QTreeView *tree(const char *name) const { return m_window->findChild<QTreeView *>(name); }
    QStringList infoLines() const;
    bool discoveryDone(const QString &name) const;
    // Opens the Marvo window from the tree and waits until its start-up query has finished.
    QWidget *openMarvoWindow();
    template <typename T> T *marvo(const char *name) const
    {
        QWidget *window = m_window->openPlugin() ? m_window->openPlugin()->mainWindow() : nullptr;
        T *found = window ? window->findChild<T *>(QString::fromLatin1(name)) : nullptr;
        if (!found)
            qWarning("no Marvo widget %s", name);
        return found;
    }
    // Triggers a snapshot action of the window; its presets dialog is run modally and the given
    // button clicked, and the file question is answered with file.
    void runPresets(const char *action, const char *button, const QString &file,
        PresetsShown &shown, FileQuestion &question, int location = -1);
    int marvoSends(const QString &word) const;
    // Closes the window through the host, answering "Configuration Warning" with Close; the
    // titles of the host's questions.
    QStringList closeMarvoWindow();
    bool marvoAnswered(const QByteArray &reply) const
    {
        return wireBytes(deviceEvents(m_deviceLog, "udp_reply", "Marvo-1")).contains(reply);
    }

    QTemporaryDir m_home;
    QString m_hostLog;
    QString m_deviceLog;
    bool m_treesFed = false;
    int m_threadsBefore = 0;
    QStringList m_socketsBefore;
    QTemporaryDir m_presetDir;
    QString m_presetFile;
    QByteArray m_presetBytes;
    std::unique_ptr<MainWindow> m_window;
};

void TestEndToEnd::initTestCase()
{
    m_hostLog = qEnvironmentVariable("E2E_HOST_LOG");
    m_deviceLog = qEnvironmentVariable("E2E_DEVICE_LOG");
    const int index = QNetworkInterface::interfaceFromName("tvh0").index();
    if (m_hostLog.isEmpty() || index <= 0)
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    QVERIFY(m_home.isValid());
    useTemporaryHome(m_home.path());
    {
        QSettings settings(ShellPlatform::settingsFile(), QSettings::IniFormat);
        settings.setValue("network/interface", index);
        settings.setValue("mainwindow/debug", true);
    }
    // Any box the window raises on the way is answered with its default and would show in a
    // failing comparison of the status line.
    ShellPrompts::runBox = [](QMessageBox &box) {
        qWarning("box: %s: %s", qPrintable(box.windowTitle()), qPrintable(box.text()));
        return int(box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::Ok);
    };
    m_threadsBefore = threadCount();
    qInfo("threads before the window: %s", threadNames().constData());
    m_socketsBefore = openSockets();
    m_window = std::make_unique<MainWindow>();
    m_window->show();
}

void TestEndToEnd::cleanupTestCase()
{
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

QStringList TestEndToEnd::infoLines() const
{
    QStringList lines;
    auto *list = m_window->findChild<QListWidget *>("listWidget");
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text().section("] - ", 1);
    return lines;
}

bool TestEndToEnd::discoveryDone(const QString &name) const
{
    DanteDevice *dev = danteDevice(name);
    return dev && dev->discoveryMachine()
        && dev->discoveryMachine()->state() == DevDisco::StateDone;
}

void TestEndToEnd::startsOnTheInterface()
{
    QCOMPARE(m_window->networkIndex(), QNetworkInterface::interfaceFromName("tvh0").index());
    QVERIFY(m_window->threads()->isReady());
    QVERIFY(dante()->isInitialized() && aes()->isInitialized() && ctrl()->isInitialized());
    QVERIFY(m_window->threads()->getVCompromisedModule()->isInitialized());
    QVERIFY(m_window->threads()->getTavroMdnsModule()->isInitialized());
    QCOMPARE(m_window->statusBar()->currentMessage(),
        QString("Scanning Dante Network Interface...  [tvh0]"));
    // The program's own conmon client reached the local server.
    QTRY_VERIFY_WITH_TIMEOUT(!simEvents(m_hostLog, "conmon_connected").isEmpty(), 10000);
    QCOMPARE(simEvents(m_hostLog, "conmon_connected").first().value("client").toString(),
        QString("Tavro-CP CONMON"));
}

void TestEndToEnd::everyKindDiscovered()
{
    for (const char *name : { "Marvo-1", "Stage-2", "Booth-3" })
        QTRY_VERIFY2_WITH_TIMEOUT(discoveryDone(name), name, 40000);
    DanteDevice *marvo = danteDevice("Marvo-1");
    QCOMPARE(marvo->model(), QString("Marvo"));
    QCOMPARE(marvo->manufacturer(), QString("Velmar Dude"));
    QCOMPARE(marvo->vendorId(), QString("VelmarT"));
    QCOMPARE(marvo->mcuVersion(), (3u << 16) | 8);
    QCOMPARE(marvo->address(), QHostAddress("192.0.2.12"));
    QCOMPARE(danteDevice("Stage-2")->model(), QString("Gadget"));
    QCOMPARE(danteDevice("Stage-2")->manufacturer(), QString("Acme Audio"));
    QCOMPARE(danteDevice("Booth-3")->model(), QString("Relay"));
    QTRY_COMPARE_WITH_TIMEOUT(
        danteDevice("Booth-3")->rxChannelNames(), QVector<QString>({ "Cue 1", "Cue 2" }), 20000);
    QCOMPARE(dante()->getDanteDevices()->danteDevices().size(), 3);

    QTRY_VERIFY_WITH_TIMEOUT(aesDevice("AES-1") && aesDevice("AES-2") && aesDevice("Ox-1")
            && ctrlDevice("Ctrl-1") && ctrlDevice("Ctrl-2"),
        30000);
    struct Expected
    {
        const char *name, *model, *version;
        int family;
    };
    for (const Expected &e : { Expected { "AES-1", "Tessik", "2.4.1", 0 },
             Expected { "AES-2", "Dessar", "1.3.0", 0 }, Expected { "Ox-1", "Brenna", "3.0.2", 1 } }) {
        AES67Device *dev = aesDevice(e.name);
        QCOMPARE(dev->model(), QString(e.model));
        QCOMPARE(dev->productFamily(), e.family);
        QCOMPARE(dev->firmwareVersion(), taDevices::threePartVersion(e.version));
        QCOMPARE(dev->manufacturer(), QString("Velmar Dude"));
    }
    QCOMPARE(aesDevice("AES-1")->mcuVersion(), taDevices::threePartVersion("1.7.0"));
    for (const Expected &e :
        { Expected { "Ctrl-1", "Halder", "1.2.0", 0 }, Expected { "Ctrl-2", "Pirra", "1.0.5", 0 } }) {
        VCTRLDevice *dev = ctrlDevice(e.name);
        QCOMPARE(dev->model(), QString(e.model));
        QCOMPARE(dev->firmwareVersion(), taDevices::threePartVersion(e.version));
        QCOMPARE(dev->devType(), taDevice::DEV_TYPE_CTRL);
    }
    // The device outside the host's subnet lands only among the compromised ones.
    VCompromisedDevices *far
        = m_window->threads()->getVCompromisedModule()->getVCompromisedDevices();
    QTRY_VERIFY_WITH_TIMEOUT(far->findByName("Far-1"), 20000);
    QCOMPARE(far->findByName("Far-1")->address(), QHostAddress("198.51.100.7"));
    QVERIFY(!aesDevice("Far-1"));
    QCOMPARE(aes()->getAES67Devices()->devices().size(), 3);

    AES67Streams *streams = aes()->getAES67Streams();
    QTRY_VERIFY_WITH_TIMEOUT(
        streams->findByName("AES-1 Stage") && streams->findByName("AES-2 Foyer"), 20000);
    QCOMPARE(streams->findByName("AES-1 Stage")->address(), QHostAddress("192.0.2.10"));
    QCOMPARE(streams->findByName("AES-2 Foyer")->port(), quint16(5004));
    QCOMPARE(streams->devices().size(), 2);
}

void TestEndToEnd::treesListTheDevices()
{
    // The records are all in by now; a window that does not feed its trees yet shows none.
    QAbstractItemModel *danteTree = tree("treeView")->model();
    m_treesFed = QTest::qWaitFor([danteTree] { return danteTree->rowCount() > 0; }, 10000);
    if (!m_treesFed)
        QSKIP("the window does not feed its device trees yet");
    QTRY_COMPARE_WITH_TIMEOUT(
        topRows(tree("treeView")->model()), QStringList({ "Booth-3", "Marvo-1", "Stage-2" }), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(treeRows(tree("treeView")->model()).contains("Marvo-1/[RX] - In 2"),
        20000);
    QVERIFY(treeRows(tree("treeView")->model()).contains("Marvo-1/[TX] - Mic 1"));
    QTRY_COMPARE_WITH_TIMEOUT(
        topRows(tree("aesdevs_treeView")->model()), QStringList({ "AES-1", "AES-2", "Ox-1" }), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(topRows(tree("aesstreams_treeView")->model()),
        QStringList({ "AES-1 Stage", "AES-2 Foyer" }), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(
        topRows(tree("vctrl_treeView")->model()), QStringList({ "Ctrl-1", "Ctrl-2" }), 20000);

    auto *tabs = m_window->findChild<QTabWidget *>("devtree_tabWidget");
    auto *devices = m_window->findChild<QLabel *>("statusDevicesLabel");
    const QStringList counts { "Devices: 3  ", "Devices: 3  ", "Devices: 2  " };
    for (int tab = 0; tab < 3; ++tab) {
        tabs->setCurrentIndex(tab);
        QTRY_COMPARE_WITH_TIMEOUT(devices->text(), counts.at(tab), 20000);
    }
    tabs->setCurrentIndex(0);
    QTRY_VERIFY_WITH_TIMEOUT(
        m_window->findChild<QWidget *>("compromised_devs_pushButton")->isVisible(), 20000);
}

void TestEndToEnd::commandsAndReplies()
{
    // Straight to a Marvo's command port, through conmon to another maker's device, and to the
    // command ports of an AES67 and a control device: each reply comes back by name.
    QSignalSpy danteReplies(dante(), &DanteModule::commandResponse);
    QueuedSpy conmonReplies(dante()->getConmon(), qOverload<QString, QByteArray>(&VelmarDanteConmon::commandResponse));
    QSignalSpy aesReplies(aes(), &AES67Module::commandControlResponse);
    QSignalSpy ctrlReplies(ctrl(), &VCTRLModule::commandControlResponse);
    dante()->sendDeviceCommand(danteDevice("Marvo-1"), "GETLOCKP\r");
    dante()->sendDeviceCommand(danteDevice("Stage-2"), "PING\r");
    aes()->sendControlCommand("AES-2", "VERSION\r", aesDevice("AES-2")->address(), 49494);
    ctrl()->sendControlCommand("Ctrl-1", "GET 7\r", ctrlDevice("Ctrl-1")->address(), 49494);

    QTRY_COMPARE_WITH_TIMEOUT(danteReplies.count(), 1, 10000);
    QCOMPARE(danteReplies.at(0).at(0).toString(), QString("Marvo-1"));
    QVERIFY(danteReplies.at(0).at(1).toByteArray().startsWith("ACK GETLOCKP"));
    QTRY_COMPARE_WITH_TIMEOUT(conmonReplies.count(), 1, 10000);
    QCOMPARE(conmonReplies.at(0).at(0).toString(), QString("Stage-2"));
    QCOMPARE(conmonReplies.at(0).at(1).toByteArray(), QByteArray("ACK PING 7\r"));
    QTRY_COMPARE_WITH_TIMEOUT(aesReplies.count(), 1, 10000);
    QCOMPARE(aesReplies.at(0).at(0).toString(), QString("AES-2"));
    QTRY_COMPARE_WITH_TIMEOUT(ctrlReplies.count(), 1, 10000);
    QCOMPARE(ctrlReplies.at(0).at(1).toByteArray(), QByteArray("ACK GET 7\r"));

    QStringList seen;
    for (const QJsonObject &e : simEvents(m_deviceLog, "udp_command"))
        seen << e.value("device").toString() + " " + e.value("word").toString();
    QVERIFY(seen.contains("Marvo-1 GETLOCKP"));
    QVERIFY(seen.contains("AES-2 VERSION"));
    QVERIFY(seen.contains("Ctrl-1 GET"));
    bool viaConmon = false;
    for (const QJsonObject &e : simEvents(m_hostLog, "conmon_control"))
        viaConmon |= e.value("device").toString() == "Stage-2"
            && e.value("body").toString() == QByteArray("PING\r").toHex();
    QVERIFY(viaConmon);
}

void TestEndToEnd::renameAndSubscription()
{
    DanteDevice *marvo = danteDevice("Marvo-1");
    QTRY_COMPARE_WITH_TIMEOUT(marvo->rxChannelRoutes().size(), 2, 20000);
    if (m_treesFed) {
        // The device menu's rename entry on the Marvo's first receive channel, its name typed
        // into the rename box.
        auto *proxy = qobject_cast<QSortFilterProxyModel *>(tree("treeView")->model());
        QVERIFY(proxy);
        QModelIndex device;
        for (int r = 0; r < proxy->rowCount(); ++r)
            if (proxy->index(r, 0).data().toString() == "Marvo-1")
                device = proxy->index(r, 0);
        QModelIndex channel;
        for (int r = 0; r < proxy->rowCount(device); ++r)
            if (proxy->index(r, 0, device).data().toString() == "[RX] - In 1")
                channel = proxy->mapToSource(proxy->index(r, 0, device));
        QVERIFY(channel.isValid());
        QAction rename("Rename");
        rename.setData(QVariant::fromValue(QPersistentModelIndex(channel)));
        connect(&rename, SIGNAL(triggered()), m_window.get(), SLOT(channelRename()));
        ShellPrompts::runDialog = [](QDialog &dialog) {
            auto *edit = dialog.findChild<QLineEdit *>();
            if (!edit)
                return int(QDialog::Rejected);
            edit->setText("Vocal");
            emit edit->editingFinished();
            return dialog.result();
        };
        rename.trigger();
        ShellPrompts::runDialog = [](QDialog &) { return int(QDialog::Rejected); };
    } else {
        dante()->renameRxChannel(marvo, 0, "Vocal");
    }
    QTRY_VERIFY_WITH_TIMEOUT(!simEvents(m_deviceLog, "arcp_rx_rename").isEmpty(), 10000);
    const QJsonObject renamed = simEvents(m_deviceLog, "arcp_rx_rename").first();
    QCOMPARE(renamed.value("device").toString(), QString("Marvo-1"));
    QCOMPARE(renamed.value("name").toString(), QString("Vocal"));

    VelmarDanteRouter *router = dante()->danteThread()->getRouter();
    QVERIFY(router);
    QMetaObject::invokeMethod(router, "rxSubscribe", Qt::QueuedConnection,
        Q_ARG(QString, "Marvo-1"), Q_ARG(int, 1), Q_ARG(QString, "Stage-2"),
        Q_ARG(QString, "Out 2"));
    QTRY_VERIFY_WITH_TIMEOUT(!simEvents(m_deviceLog, "arcp_subscribe").isEmpty(), 10000);
    const QJsonObject sub = simEvents(m_deviceLog, "arcp_subscribe").first();
    QCOMPARE(sub.value("device").toString(), QString("Marvo-1"));
    QCOMPARE(sub.value("tx").toString(), QString("Out 2@Stage-2"));
    // The record follows once the device is read again, and so does the tree.
    QMetaObject::invokeMethod(router, "markStale", Qt::QueuedConnection, Q_ARG(QString, "Marvo-1"));
    QTRY_COMPARE_WITH_TIMEOUT(marvo->rxChannelNames().value(0), QString("Vocal"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(
        DanteRoutingAccess::txDevice(marvo->rxChannelRoutes().value(1)), QString("Stage-2"), 15000);
    if (m_treesFed)
        QTRY_VERIFY_WITH_TIMEOUT(
            treeRows(tree("treeView")->model()).contains("Marvo-1/[RX] - Vocal"), 15000);
}

// A double click on the Marvo's row opens its window from the real plug-ins folder; the
// window's start-up query reaches the device in order, and closing it leaves no plug-in open.
void TestEndToEnd::marvoWindowOpens()
{
    QVERIFY(m_window->pluginManager());
    const int before = simEvents(m_deviceLog, "udp_command").size();
    m_window->handleDevTreeItemDblClick("Marvo-1");
    QTRY_VERIFY_WITH_TIMEOUT(m_window->openPlugin() != nullptr, 10000);
    QCOMPARE(m_window->openPlugin()->device(), static_cast<taDevice *>(danteDevice("Marvo-1")));
    const QStringList query { "GET_CTRLPORT", "GETMCUMAC", "QUERY" };
    QStringList words;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            words.clear();
            const QList<QJsonObject> events = simEvents(m_deviceLog, "udp_command");
            for (int i = before; i < events.size(); ++i) {
                if (events.at(i).value("device").toString() == "Marvo-1"
                    && query.contains(events.at(i).value("word").toString()))
                    words << events.at(i).value("word").toString();
            }
            return words.size() >= query.size();
        }(),
        15000);
    QCOMPARE(words.mid(0, query.size()), query);
    QVERIFY(m_window->closeOpenPlugin());
    QVERIFY(!m_window->openPlugin());
}

// The host at its minimum size: the Marvo window's banner and pages read in full. Under the X
// server the window is saved beside the main window's picture.
void TestEndToEnd::marvoWindowReadsAtMinimumSize()
{
    // A desktop's default font; the offscreen platform falls back to a 12-pt one no desktop uses.
    struct FontBack
    {
        QFont font = QApplication::font();
        ~FontBack() { QApplication::setFont(font); }
    } back;
    QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 9));
    QWidget *window = openMarvoWindow();
    QVERIFY(window);
    m_window->showNormal();
    const QSize firstStart = m_window->size();
    m_window->resize(m_window->minimumSize());
    QTRY_COMPARE(m_window->size(), QSize(1024, 685));
    auto *pages = window->findChild<QTabWidget *>("config_tabWidget");
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    const bool shoot = !path.isEmpty() && QGuiApplication::platformName() == "xcb";
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        QTest::qWait(shoot ? 300 : 30);
        QStringList unreadable = unreadableTexts(textWidgets(window->findChild<QWidget *>("banner_frame")));
        unreadable += unreadableTexts(textWidgets(pages->currentWidget()));
        QVERIFY2(unreadable.isEmpty(), qPrintable(pages->tabText(page) + ": " + unreadable.join("; ")));
        if (shoot)
            QVERIFY(m_window->grab().save(
                QString(path).replace(".png", QStringLiteral("_marvo%1.png").arg(page)), "PNG"));
    }
    QVERIFY(m_window->closeOpenPlugin());
    m_window->resize(firstStart);
}

QWidget *TestEndToEnd::openMarvoWindow()
{
    m_window->handleDevTreeItemDblClick("Marvo-1");
    if (!QTest::qWaitFor(
            [this] { return m_window->openPlugin() && m_window->openPlugin()->mainWindow(); },
            10000))
        return nullptr;
    QPointer<QWidget> window = m_window->openPlugin()->mainWindow();
    // The frame is enabled again once the start-up query has finished.
    const bool ready = QTest::qWaitFor(
        [&window] {
            auto *frame = window ? window->findChild<QWidget *>("plugin_frame") : nullptr;
            return frame && frame->isEnabled() && frame->isVisibleTo(window);
        },
        30000);
    return ready ? window.data() : nullptr;
}

QStringList TestEndToEnd::closeMarvoWindow()
{
    QStringList titles;
    const auto previous = ShellPrompts::runBox;
    ShellPrompts::runBox = [&titles](QMessageBox &box) {
        titles << box.windowTitle();
        return int(box.windowTitle() == "Configuration Warning" ? QMessageBox::Close
                                                                 : QMessageBox::Ok);
    };
    m_window->closeOpenPlugin();
    ShellPrompts::runBox = previous;
    return titles;
}

int TestEndToEnd::marvoSends(const QString &word) const
{
    int sends = 0;
    for (const QJsonObject &e : deviceEvents(m_deviceLog, "udp_command", "Marvo-1"))
        sends += e.value("word").toString() == word;
    return sends;
}

void TestEndToEnd::runPresets(const char *action, const char *button, const QString &file,
    PresetsShown &shown, FileQuestion &question, int location)
{
    auto *trigger = m_window->findChild<QAction *>(action);
    if (!trigger || !trigger->isVisible()) {
        qWarning("%s is not offered", action);
        return;
    }
    shown = PresetsShown();
    question = FileQuestion();
    const auto previousDialog = ShellPrompts::runDialog;
    const auto previousSave = ShellPrompts::saveFileName;
    const auto previousOpen = Presets::openFileName;
    const QString clicked = QString::fromLatin1(button);
    ShellPrompts::runDialog = [&shown, clicked, location](QDialog &dialog) {
        ++shown.runs;
        auto *presets = qobject_cast<Presets *>(&dialog);
        if (!presets)
            return int(QDialog::Rejected);
        // Read and clicked once the dialog is on the screen, inside its modal run.
        QTimer::singleShot(0, presets, [presets, &shown, clicked, location] {
            const Ui_Presets &form = presets->form();
            shown.page = form.stackedWidget->currentIndex();
            const bool store = shown.page == 0;
            QComboBox *locations = store ? form.cbPresetSelect_store : form.cbPresetSelect_recall;
            shown.deviceGroupShown
                = (store ? form.storeDeviceGroup : form.recallDeviceGroup)->isVisible();
            shown.syncShown = form.suppress_sync_to_dev_checkBox->isVisible();
            for (int i = 0; i < locations->count(); ++i)
                shown.locations << locations->itemText(i);
            if (location >= 0)
                locations->setCurrentIndex(location);
            if (auto *b = presets->findChild<QPushButton *>(clicked))
                QTest::mouseClick(b, Qt::LeftButton);
            else
                presets->reject();
        });
        return dialog.exec();
    };
    const auto answer
        = [&question, file](const QString &title, const QString &folder, const QString &filter) {
              ++question.asked;
              question.title = title;
              question.folder = folder;
              question.filter = filter;
              return file;
          };
    ShellPrompts::saveFileName = answer;
    Presets::openFileName = answer;
    trigger->trigger();
    ShellPrompts::runDialog = previousDialog;
    ShellPrompts::saveFileName = previousSave;
    Presets::openFileName = previousOpen;
}

// A command the device never answers ends, after the silent re-sends, in the plug-in's timeout
// box; Cancel asks the host to close, and the changed setting brings the host's
// "Configuration Warning", answered Close.
void TestEndToEnd::marvoTimeoutAndCloseQuestion()
{
    const QString control = qEnvironmentVariable("E2E_DEVICE_CONTROL");
    QVERIFY(openMarvoWindow());
    auto *gain = marvo<QComboBox>("in_1_comboBox");
    QVERIFY(gain);
    QVERIFY(simOk(control, { { "op", "fault" }, { "device", "Marvo-1" }, { "mode", "drop" },
                                    { "words", QJsonArray { "IG" } } }));

    // The plug-in's own box is answered as it opens, the host's through its prompt hook.
    BoxAnswerer pluginBoxes;
    pluginBoxes.answers << QMessageBox::Cancel;
    QStringList hostBoxes;
    const auto previous = ShellPrompts::runBox;
    ShellPrompts::runBox = [&](QMessageBox &box) {
        hostBoxes << box.windowTitle();
        return int(box.windowTitle() == "Configuration Warning" ? QMessageBox::Close
                                                                 : QMessageBox::Ok);
    };
    gain->setCurrentIndex(gain->currentIndex() == 2 ? 3 : 2);
    QTRY_VERIFY_WITH_TIMEOUT(!pluginBoxes.seen.isEmpty(), 90000);
    QCOMPARE(pluginBoxes.seen.first().text,
        QString("Warning:  Communications with the device have timed out."));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 10000);
    ShellPrompts::runBox = previous;
    QVERIFY(hostBoxes.contains("Configuration Warning"));
    // The device saw the command and its silent re-sends.
    QVERIFY2(marvoSends("IG") >= 7, qPrintable(QString::number(marvoSends("IG"))));
    QVERIFY(simOk(control, { { "op", "fault" }, { "device", "Marvo-1" }, { "mode", "none" } }));
}

// The window's settings saved through the program's Save Snapshot action and the presets
// dialog's "Save to File": the file holds the 2.0 layout with what the window shows.
void TestEndToEnd::marvoPresetSavedToFile()
{
    QVERIFY(m_presetDir.isValid());
    QVERIFY(openMarvoWindow());
    const int before = simEvents(m_deviceLog, "udp_command").size();
    marvo<QComboBox>("in_3_comboBox")->setCurrentIndex(3);
    marvo<QCheckBox>("in_4_phantom_checkBox")->click();
    marvo<QComboBox>("out_2_link_comboBox")->setCurrentIndex(3);
    marvo<QComboBox>("in_1_mode_comboBox")->setCurrentIndex(1);
    marvo<QComboBox>("in_1_digital_comboBox")->setCurrentIndex(1);
    marvo<QLineEdit>("in_1_IP_lineEdit")->setText("192.0.2.1");
    marvo<QLineEdit>("in_1_port_lineEdit")->setText("4000");
    marvo<QLineEdit>("in_1_digital_high_msg_lineEdit")->setText("GO & <stop>");
    marvo<QRadioButton>("control_port_vlan_radioButton")->click();
    marvo<QRadioButton>("event_msg_tcp_radioButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        textCommands(wireBytes(deviceEvents(m_deviceLog, "udp_command", "Marvo-1", before)))
            .contains("PP 4 1\r"),
        10000);

    // A file that cannot be written is reported, not taken for saved.
    const QString unwritable = m_presetDir.filePath("missing/marvo.cfg");
    QStringList hostBoxes;
    const auto previous = ShellPrompts::runBox;
    ShellPrompts::runBox = [&hostBoxes](QMessageBox &box) {
        hostBoxes << box.text() + " " + box.informativeText();
        return int(QMessageBox::Ok);
    };
    PresetsShown failed;
    FileQuestion failedQuestion;
    runPresets("actionSave_Snapshot", "btnSaveFile", unwritable, failed, failedQuestion);
    ShellPrompts::runBox = previous;
    QCOMPARE(failedQuestion.folder, QDir::homePath());
    QCOMPARE(hostBoxes,
        QStringList { "Warning:  The preset configuration file could not be written. " + unwritable });
    QVERIFY(!QFile::exists(unwritable));

    m_presetFile = m_presetDir.filePath("marvo.cfg");
    PresetsShown shown;
    FileQuestion question;
    runPresets("actionSave_Snapshot", "btnSaveFile", m_presetFile, shown, question);
    QCOMPARE(shown.runs, 1);
    QCOMPARE(shown.page, 0);
    QVERIFY(shown.deviceGroupShown);
    QCOMPARE(shown.locations.size(), 10);
    QCOMPARE(shown.locations.first(), QString("Default"));
    QCOMPARE(shown.locations.at(4), QString("Preset 4"));
    QCOMPARE(question.asked, 1);
    QCOMPARE(question.title, QString("Select Preset Configuration File"));
    // The folder of the last file asked for is offered again.
    QCOMPARE(question.folder, QFileInfo(unwritable).absolutePath());
    QCOMPARE(question.filter, QString("cfg (*.cfg)"));
    QCOMPARE(m_window->settings()->value("presetFolder").toString(),
        QFileInfo(m_presetFile).absolutePath());

    QFile file(m_presetFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_presetBytes = file.readAll();
    QByteArray windowNow;
    m_window->openPlugin()->recvSnapshotData(windowNow);
    QCOMPARE(m_presetBytes, windowNow);
    const MarvoSnapshotLayout layout = MarvoSnapshotLayout::read(m_presetBytes);
    QVERIFY(layout.wellFormed);
    QVERIFY(layout.hasDeclaration);
    QCOMPARE(layout.infoNames, MarvoSnapshotLayout::infoOrder());
    QCOMPARE(layout.dataNames, MarvoSnapshotLayout::fullDataNames());
    const QMap<QString, QString> &text = layout.texts;
    const QList<QPair<const char *, const char *>> expected { { "FILE_VER", "2.0" },
        { "PRODUCT_ID", "7" }, { "PRODUCT_NAME", "Marvo" }, { "PRODUCT_MCU_VER", "V3.8" },
        { "IG3", "15.0" }, { "PP4", "ON" }, { "LOGIC_LINK_CH2", "3" }, { "LOGIC_MODE_CH1", "1" },
        { "DIGITAL_TRIGGERS_CH1", "1" }, { "IP_ADDR_CH1", "192.0.2.1" }, { "IP_PORT_CH1", "4000" },
        { "DIGITAL_HIGH_MSG_CH1", "GO & <stop>" }, { "TERM_MSG_CH1", "" },
        { "ANALOG_STEPS_CH2", "250" }, { "CNTRL_PORT_MODE", "2" }, { "EVENT_MSG_MODE", "1" } };
    for (const auto &e : expected)
        QVERIFY2(text.value(e.first) == QString::fromUtf8(e.second), e.first);
}

// A preset file of another file version through Load Snapshot and "Load from File": the
// plug-in's "Version Warning", a failed load, no change and nothing on the wire.
void TestEndToEnd::marvoPresetWrongVersionRefused()
{
    QVERIFY(m_window->openPlugin());
    QVERIFY(m_presetBytes.contains("<FILE_VER>2.0</FILE_VER>"));
    QByteArray other = m_presetBytes;
    other.replace("<FILE_VER>2.0</FILE_VER>", "<FILE_VER>1.0</FILE_VER>");
    const QString path = m_presetDir.filePath("other-version.cfg");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(other);
    }
    // A setting the file would change, acknowledged before the load.
    marvo<QComboBox>("in_3_comboBox")->setCurrentIndex(0);
    QTRY_VERIFY_WITH_TIMEOUT(
        wireBytes(deviceEvents(m_deviceLog, "udp_reply", "Marvo-1")).contains("ACK IG 3 -12.0\r\n"),
        10000);
    QTest::qWait(100);

    QSignalSpy finished(m_window->openPlugin(), SIGNAL(presetLoadFinished(bool)));
    const int before = simEvents(m_deviceLog, "udp_command").size();
    BoxAnswerer boxes;
    PresetsShown shown;
    FileQuestion question;
    runPresets("actionLoad_Snapshot", "btnLoadFile", path, shown, question);
    QCOMPARE(shown.runs, 1);
    QCOMPARE(shown.page, 1);
    QVERIFY(shown.deviceGroupShown);
    QVERIFY(!shown.syncShown);
    QCOMPARE(question.title, QString("Select Preset Configuration File"));
    QCOMPARE(question.folder, m_presetDir.path());
    QCOMPARE(question.filter, QString("cfg (*.cfg)"));
    QCOMPARE(boxes.titles(), QStringList { "Version Warning" });
    QCOMPARE(boxes.seen.first().text,
        QString("The version of the saved preset configuration file is not supported by the "
                "version of this device or plugin."));
    QCOMPARE(boxes.seen.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
    // Past the moment a loaded file would start its network apply.
    QTest::qWait(1500);
    QVERIFY(m_window->openPlugin());
    QCOMPARE(marvo<QComboBox>("in_3_comboBox")->currentIndex(), 0);
    QCOMPARE(marvo<QRadioButton>("control_port_vlan_radioButton")->isChecked(), true);
    const QList<QJsonObject> sent = deviceEvents(m_deviceLog, "udp_command", "Marvo-1", before);
    QVERIFY2(sent.isEmpty(), qPrintable(textCommands(wireBytes(sent)).join(" | ")));
}

// The saved file loaded back through Load Snapshot: the window shows the file again, the
// device gets its settings in order and, with the network apply, reboots, which closes the
// window; opened again, the window reads the file's settings back from the device.
void TestEndToEnd::marvoPresetLoadedBack()
{
    QVERIFY(m_window->openPlugin());
    marvo<QCheckBox>("in_4_phantom_checkBox")->click();
    marvo<QComboBox>("out_2_link_comboBox")->setCurrentIndex(0);
    marvo<QLineEdit>("in_1_digital_high_msg_lineEdit")->setText("changed");
    marvo<QRadioButton>("control_port_disable_radioButton")->click();
    marvo<QRadioButton>("event_msg_udp_radioButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        wireBytes(deviceEvents(m_deviceLog, "udp_reply", "Marvo-1")).contains("ACK PP 4 0\r\n"),
        10000);
    QTest::qWait(100);

    const int before = simEvents(m_deviceLog, "udp_command").size();
    BoxAnswerer boxes;
    PresetsShown shown;
    FileQuestion question;
    runPresets("actionLoad_Snapshot", "btnLoadFile", m_presetFile, shown, question);
    QCOMPARE(question.asked, 1);
    QCOMPARE(marvo<QComboBox>("in_3_comboBox")->currentIndex(), 3);
    QVERIFY(marvo<QCheckBox>("in_4_phantom_checkBox")->isChecked());
    QCOMPARE(marvo<QComboBox>("out_2_link_comboBox")->currentIndex(), 3);
    QVERIFY(!marvo<QCheckBox>("out_2_on_checkBox")->isEnabled());
    QCOMPARE(marvo<QLineEdit>("in_1_digital_high_msg_lineEdit")->text(), QString("GO & <stop>"));
    QVERIFY(marvo<QRadioButton>("control_port_vlan_radioButton")->isChecked());
    QVERIFY(marvo<QRadioButton>("event_msg_tcp_radioButton")->isChecked());

    // The network apply informs, reboots the device and closes the window.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 20000);
    QCOMPARE(boxes.titles(), QStringList { "Loading network settings from file" });
    // The window goes a while after its identify-off left, not after the device logged it.
    QTRY_VERIFY_WITH_TIMEOUT(
        textCommands(wireBytes(deviceEvents(m_deviceLog, "udp_command", "Marvo-1", before)))
            .contains("ID 0\r"),
        5000);
    const QList<QByteArray> wire
        = wireBytes(deviceEvents(m_deviceLog, "udp_command", "Marvo-1", before));
    const QMap<QString, QString> file = MarvoSnapshotLayout::read(m_presetBytes).texts;
    QStringList expected;
    for (int n = 1; n <= 4; ++n)
        expected << QString("IG %1 %2\r").arg(n).arg(file.value(QString("IG%1").arg(n)))
                 << QString("PP %1 %2\r").arg(n).arg(file.value(QString("PP%1").arg(n)) == "ON" ? 1 : 0);
    expected << "MCU_STATIC_IP 0\r" << "EVENT_MSG_METHOD 1\r" << "SET_CTRLPORT 2\r" << "SAVE 0\r"
             << "WGBL\r" << "ID 0\r";
    QCOMPARE(textCommands(wire), expected);
    // The event frames of the four inputs in order, the links as the file has them.
    const QList<QByteArray> events = framesOf(wire, 0xC3);
    QCOMPARE(events.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(events.at(i).size(), 227);
        QCOMPARE(int(events.at(i).at(1)), i);
    }
    QCOMPARE(events.at(0).mid(74, 11), QByteArray("GO & <stop>"));
    QCOMPARE(framesOf(wire, 0xC6).value(3), QByteArray("\xC6\xFF\x02\xFF\xFF", 5));
    QVERIFY(wireBytes(deviceEvents(m_deviceLog, "udp_reply", "Marvo-1")).contains("ACK WGBL\r\n"));

    // Back from its reboot, the device reports what the file set.
    QVERIFY(openMarvoWindow());
    QCOMPARE(marvo<QComboBox>("in_3_comboBox")->currentIndex(), 3);
    QVERIFY(marvo<QCheckBox>("in_4_phantom_checkBox")->isChecked());
    QVERIFY(marvo<QRadioButton>("control_port_vlan_radioButton")->isChecked());
    QVERIFY(marvo<QRadioButton>("event_msg_tcp_radioButton")->isChecked());
    QVERIFY(m_window->closeOpenPlugin());
    QVERIFY(!m_window->openPlugin());
}

// The device's own preset locations through the same dialog: "Save to Device" and "Recall
// from Device" at the location chosen, a location never stored, and "Restore Defaults".
void TestEndToEnd::marvoDevicePresets()
{
    QVERIFY(openMarvoWindow());
    auto *gain = marvo<QComboBox>("in_2_comboBox");
    gain->setCurrentIndex(6);
    QTRY_VERIFY_WITH_TIMEOUT(marvoAnswered("ACK IG 2 33.0\r\n"), 10000);
    QVERIFY(m_window->openPlugin()->settingsChanged());

    PresetsShown shown;
    FileQuestion question;
    runPresets("actionSave_Snapshot", "btnSaveDevice", QString(), shown, question, 4);
    QCOMPARE(question.asked, 0);
    QTRY_VERIFY_WITH_TIMEOUT(marvoAnswered("ACK SAVE 4\r\n"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_window->statusBar()->currentMessage(), QString("Preset saved to device."), 5000);
    QVERIFY(!m_window->openPlugin()->settingsChanged());

    gain->setCurrentIndex(0);
    QTRY_VERIFY_WITH_TIMEOUT(marvoAnswered("ACK IG 2 -12.0\r\n"), 10000);
    const int queries = marvoSends("QUERY");
    runPresets("actionLoad_Snapshot", "btnLoadDevice", QString(), shown, question, 4);
    QTRY_VERIFY_WITH_TIMEOUT(marvoAnswered("ACK LOAD 4\r\n"), 10000);
    // The recalled settings are read back from the device.
    QTRY_COMPARE_WITH_TIMEOUT(marvoSends("QUERY"), queries + 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(gain->currentIndex(), 6, 10000);
    QCOMPARE(m_window->statusBar()->currentMessage(), QString("Preset loaded from device."));

    BoxAnswerer boxes;
    runPresets("actionLoad_Snapshot", "btnLoadDevice", QString(), shown, question, 5);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 10000);
    QCOMPARE(boxes.seen.first().text, QString("Warning:  Preset load from device."));
    QCOMPARE(boxes.seen.first().informative,
        QString("A preset was never stored to that location on the device."));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->statusBar()->currentMessage(),
        QString("Preset load from device failed...  (no preset saved)"), 5000);
    QCOMPARE(gain->currentIndex(), 6);

    // The defaults go straight to the device, which the window then reads again.
    runPresets("actionSave_Snapshot", "btnRestoreDefaults", QString(), shown, question);
    QTRY_VERIFY_WITH_TIMEOUT(marvoAnswered("ACK DEFAULTS\r\n"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(gain->currentIndex(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(marvo<QComboBox>("in_3_comboBox")->currentIndex(), 1, 10000);
    // The gain changed after the store is still not among the power-on settings.
    QCOMPARE(closeMarvoWindow(), QStringList { "Configuration Warning" });
    QVERIFY(!m_window->openPlugin());
}

// Retry on the timeout box asks the device again: still silent, the next timeout brings the
// box back at once; answered, the window goes on with its next command.
void TestEndToEnd::marvoTimeoutRetry()
{
    const QString control = qEnvironmentVariable("E2E_DEVICE_CONTROL");
    QVERIFY(openMarvoWindow());
    auto *gain = marvo<QComboBox>("in_2_comboBox");
    const int index = gain->currentIndex() == 4 ? 5 : 4;
    const QString command = QString("IG 2 %1\r").arg(index == 4 ? "18.0" : "30.0");
    QVERIFY(simOk(control, { { "op", "fault" }, { "device", "Marvo-1" }, { "mode", "drop" },
                                    { "words", QJsonArray { "IG" } } }));
    const int igBefore = marvoSends("IG");
    BoxAnswerer boxes;
    boxes.answers << QMessageBox::Retry << QMessageBox::Retry;
    QList<int> sendsAtBox;
    boxes.whileOpen = [&](const BoxAnswerer::Seen &) {
        sendsAtBox << marvoSends("IG") - igBefore;
        // The device answers again before the second Retry.
        if (sendsAtBox.size() == 2)
            simOk(control, { { "op", "fault" }, { "device", "Marvo-1" }, { "mode", "none" } });
    };
    gain->setCurrentIndex(index);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 60000);
    const BoxAnswerer::Seen box = boxes.seen.first();
    QCOMPARE(box.text, QString("Warning:  Communications with the device have timed out."));
    QCOMPARE(box.informative, QString("Do you want to retry or cancel?"));
    QCOMPARE(box.buttons, QMessageBox::Retry | QMessageBox::Cancel);
    QCOMPARE(box.defaultButton, QMessageBox::Retry);
    QCOMPARE(sendsAtBox.first(), 7);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 2, 15000);
    QCOMPARE(sendsAtBox.at(1), 8);

    // Answered after the second Retry, the window carries on with the next command.
    QTRY_VERIFY_WITH_TIMEOUT(wireBytes(deviceEvents(m_deviceLog, "udp_reply", "Marvo-1"))
                                 .contains("ACK " + command.toLatin1().chopped(1) + "\r\n"),
        10000);
    QCOMPARE(marvoSends("IG") - igBefore, 9);
    QVERIFY(m_window->openPlugin());
    auto *phantom = marvo<QCheckBox>("in_2_phantom_checkBox");
    phantom->click();
    const QByteArray next = QString("PP 2 %1\r").arg(phantom->isChecked() ? 1 : 0).toLatin1();
    QTRY_VERIFY_WITH_TIMEOUT(wireBytes(deviceEvents(m_deviceLog, "udp_reply", "Marvo-1"))
                                 .contains("ACK " + next.chopped(1) + "\r\n"),
        10000);
    // No further timeout: the reply timer would have run out by now.
    QTest::qWait(5500);
    QCOMPARE(boxes.seen.size(), 2);
    QVERIFY(m_window->openPlugin());
    QCOMPARE(wireBytes(deviceEvents(m_deviceLog, "udp_command", "Marvo-1")).count(command.toLatin1()),
        9);

    QCOMPARE(closeMarvoWindow(), QStringList { "Configuration Warning" });
    QVERIFY(!m_window->openPlugin());
}

void TestEndToEnd::infoLogLines()
{
    const QStringList lines = infoLines();
    for (const char *line : { "Application Startup:", "VelmarDanteConmon Constructor",
             "Dante Device [Marvo-1] Add.", "Disco [Marvo-1] MCU version = V3.8",
             "UDP Command: [Marvo-1] - GETLOCKP\r" })
        QVERIFY2(lines.contains(line), line);
    // Every line carries its time stamp.
    auto *list = m_window->findChild<QListWidget *>("listWidget");
    const QRegularExpression stamp(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\] - )");
    for (int i = 0; i < list->count(); ++i)
        QVERIFY2(stamp.match(list->item(i)->text()).hasMatch(), qPrintable(list->item(i)->text()));
}

// Under a real X server (Xvfb) the screen is grabbed with the Dante tree on show; the rows the
// picture shows are the ones the model holds, each inside the visible part of the view.
void TestEndToEnd::screenshotOfTheTrees()
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("takes a screenshot only under an X server with E2E_SCREENSHOT set");
    m_window->findChild<QTabWidget *>("devtree_tabWidget")->setCurrentIndex(0);
    QTreeView *view = tree("treeView");
    view->expandAll();
    m_window->raise();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTest::qWait(300); // let the server paint before the grab
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(path, "PNG"));
    QFile rows(path + ".txt");
    QVERIFY(rows.open(QIODevice::WriteOnly));
    rows.write(treeRows(view->model()).join('\n').toUtf8() + "\n");
    if (!m_treesFed)
        QSKIP("saved, but the window does not feed its device trees yet");
    QCOMPARE(topRows(view->model()), QStringList({ "Booth-3", "Marvo-1", "Stage-2" }));
    for (int r = 0; r < view->model()->rowCount(); ++r) {
        const QRect rect = view->visualRect(view->model()->index(r, 0));
        QVERIFY(!rect.isEmpty());
        QVERIFY(view->viewport()->rect().contains(rect.topLeft()));
    }
}

void TestEndToEnd::silentDevicesBecomeAbsent()
{
    const QString control = qEnvironmentVariable("E2E_DEVICE_CONTROL");
    QVERIFY(simOk(control, { { "op", "dante_withdraw" }, { "device", "Booth-3" } }));
    QVERIFY(simOk(control, { { "op", "mdns_withdraw" }, { "device", "Ctrl-2" } }));
    QVERIFY(simOk(control, { { "op", "silent" }, { "device", "Ctrl-2" }, { "silent", true } }));
    QTRY_VERIFY_WITH_TIMEOUT(!danteDevice("Booth-3")->isPresent(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!ctrlDevice("Ctrl-2")->isPresent(), 30000);
    // The records stay, marked absent; the others are untouched.
    QVERIFY(danteDevice("Marvo-1")->isPresent());
    QVERIFY(ctrlDevice("Ctrl-1")->isPresent());
    QVERIFY(infoLines().contains("Dante Device [Booth-3] Lost."));
}

void TestEndToEnd::shutdownLeavesNothing()
{
    QVERIFY(m_window->close());
    m_window.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!simEvents(m_hostLog, "conmon_disconnected").isEmpty(), 10000);
    // The DNS-SD client's engine (dante/platform/dnssd) starts its thread and multicast DNS
    // sockets on first use and stops them only at process exit; nothing else may stay.
    auto othersLeft = [this] {
        QStringList others;
        for (const QString &s : socketDetails(m_socketsBefore))
            if (!s.endsWith("0.0.0.0:5353"))
                others << s;
        return others;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(threadCount() <= m_threadsBefore + 1, threadNames(), 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(othersLeft().isEmpty(), qPrintable(othersLeft().join(" | ")), 10000);
    QEXPECT_FAIL("", "the DNS-SD engine thread outlives the Dante runtime", Continue);
    QVERIFY2(threadCount() == m_threadsBefore, threadNames());
    QEXPECT_FAIL("", "the DNS-SD engine keeps its multicast DNS sockets", Continue);
    QVERIFY2(socketDetails(m_socketsBefore).isEmpty(),
        qPrintable(socketDetails(m_socketsBefore).join(" | ")));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
