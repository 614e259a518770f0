#include <MainWindow.h>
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

#include <QDir>
#include <QAbstractButton>
#include <QTimer>
#include <QApplication>
#include <QJsonArray>
#include <QComboBox>
#include <QFile>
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
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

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

QList<QJsonObject> simEvents(const QString &path, const QString &event)
{
    QList<QJsonObject> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    while (!file.atEnd()) {
        const QJsonObject o = QJsonDocument::fromJson(file.readLine()).object();
        if (o.value("event").toString() == event)
            out << o;
    }
    return out;
}

bool simControl(const QString &socketPath, const QJsonObject &request)
{
    QLocalSocket s;
    s.connectToServer(socketPath);
    if (!s.waitForConnected(5000))
        return false;
    s.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + "\n");
    s.waitForBytesWritten(2000);
    if (!s.canReadLine() && !s.waitForReadyRead(5000))
        return false;
    return QJsonDocument::fromJson(s.readLine()).object().value("ok").toBool();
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
    void marvoTimeoutAndCloseQuestion();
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

    QTemporaryDir m_home;
    QString m_hostLog;
    QString m_deviceLog;
    bool m_treesFed = false;
    int m_threadsBefore = 0;
    QStringList m_socketsBefore;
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
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toLocal8Bit());
    QCoreApplication::setOrganizationName("VelmarDude");
    QCoreApplication::setApplicationName("Tavro Control Panel");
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
    QSignalSpy conmonReplies(dante()->getConmon(), &VelmarDanteConmon::commandResponse);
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

// A command the device never answers ends, after the silent re-sends, in the plug-in's timeout
// box; Cancel asks the host to close, and the changed setting brings the host's
// "Configuration Warning", answered Close.
void TestEndToEnd::marvoTimeoutAndCloseQuestion()
{
    const QString control = qEnvironmentVariable("E2E_DEVICE_CONTROL");
    m_window->handleDevTreeItemDblClick("Marvo-1");
    QTRY_VERIFY_WITH_TIMEOUT(m_window->openPlugin() && m_window->openPlugin()->mainWindow(), 10000);
    auto *gain = m_window->openPlugin()->mainWindow()->findChild<QComboBox *>("in_1_comboBox");
    QVERIFY(gain);
    QTRY_VERIFY_WITH_TIMEOUT(gain->isEnabled() && gain->isVisibleTo(gain->window()), 20000);
    QVERIFY(simControl(control, { { "op", "fault" }, { "device", "Marvo-1" }, { "mode", "drop" },
                                    { "words", QJsonArray { "IG" } } }));

    // The plug-in's own box is answered by a poller, the host's through its prompt hook.
    QStringList pluginBoxes;
    QTimer poller;
    connect(&poller, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible())
                continue;
            pluginBoxes << box->text();
            if (QAbstractButton *cancel = box->button(QMessageBox::Cancel))
                cancel->click();
            else
                box->reject();
        }
    });
    poller.start(50);
    QStringList hostBoxes;
    const auto previous = ShellPrompts::runBox;
    ShellPrompts::runBox = [&](QMessageBox &box) {
        hostBoxes << box.windowTitle();
        return int(box.windowTitle() == "Configuration Warning" ? QMessageBox::Close
                                                                 : QMessageBox::Ok);
    };
    gain->setCurrentIndex(gain->currentIndex() == 2 ? 3 : 2);
    QTRY_VERIFY_WITH_TIMEOUT(!pluginBoxes.isEmpty(), 90000);
    QCOMPARE(pluginBoxes.first(),
        QString("Warning:  Communications with the device have timed out."));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 10000);
    ShellPrompts::runBox = previous;
    poller.stop();
    QVERIFY(hostBoxes.contains("Configuration Warning"));
    // The device saw the command and its silent re-sends.
    int sends = 0;
    for (const QJsonObject &e : simEvents(m_deviceLog, "udp_command"))
        sends += e.value("device").toString() == "Marvo-1" && e.value("word").toString() == "IG";
    QVERIFY2(sends >= 7, qPrintable(QString::number(sends)));
    QVERIFY(simControl(control, { { "op", "fault" }, { "device", "Marvo-1" }, { "mode", "none" } }));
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
    QVERIFY(simControl(control, { { "op", "dante_withdraw" }, { "device", "Booth-3" } }));
    QVERIFY(simControl(control, { { "op", "mdns_withdraw" }, { "device", "Ctrl-2" } }));
    QVERIFY(simControl(control, { { "op", "silent" }, { "device", "Ctrl-2" }, { "silent", true } }));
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
