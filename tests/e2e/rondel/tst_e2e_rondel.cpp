/*
 * Drives the update tool inside the real main window against simulated devices and checks a run
 * from both ends: the commands the tool signals as sent, and those the simulator logs show as
 * arrived. The tests build on one another. initTestCase starts the window in a temporary home and
 * waits for discovery, then toolOpensFromTheToolsMenu opens the tool and connects the recording
 * that fills m_sent. The later tests write a manifest, pack it with tar and feed it to the tool
 * through its file button. They need their declared order, which is the order Qt Test runs them
 * in.
 */
#include <MainWindow.h>
#include <ShellPlatform.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroThreads.h>

#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>
#include <DevDisco.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QNetworkInterface>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "BoxAnswerer.h"
#include "RondelTestPackage.h"
#include "SimProcess.h"


class TestRondelEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void toolOpensFromTheToolsMenu();
    void refusedPackages_data();
    void refusedPackages();
    void runsTheCheckedDevicesInNameOrder();

private:
    QString package(const QString &name, const QByteArray &text);
    QWidget *tool() const
    {
        // Asked anew on each call, so it is null until the tool is open and can be polled by the
        // QTRY macros.
        return m_window->openPlugin() ? m_window->openPlugin()->mainWindow() : nullptr;
    }
    template <typename T> T *child(const char *name) const
    {
        return tool() ? tool()->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    void choose(const QString &file);
    // The update commands one device received (sorted), and those the tool sent it, in order.
    QStringList arrivedAt(const QString &device) const;
    QStringList sentTo(const QString &device) const;
    // Device name and trimmed command, in the order the tool emitted them. It is not cleared
    // between tests, so sentTo() covers everything since the tool was opened.
    QList<QPair<QString, QString>> m_sent;

    QTemporaryDir m_home;
    QString m_deviceLog;
    QString m_hostLog;
    std::unique_ptr<MainWindow> m_window;
};

void TestRondelEndToEnd::initTestCase()
{
    m_deviceLog = qEnvironmentVariable("E2E_DEVICE_LOG");
    m_hostLog = qEnvironmentVariable("E2E_HOST_LOG");
    // An unknown interface name gives an invalid QNetworkInterface whose index is 0, so the check
    // below also catches a machine without the test network.
    const int index = QNetworkInterface::interfaceFromName("tvh0").index();
    if (m_deviceLog.isEmpty() || index <= 0)
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    // The variables must be set before the settings path is asked for and before MainWindow
    // exists, so that paths derived from them fall inside the temporary directory.
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toLocal8Bit());
    QCoreApplication::setOrganizationName("VelmarDude");
    QCoreApplication::setApplicationName("Tavro Control Panel");
    {
        // The inner block matters: the QSettings destructor writes the file, so the interface
        // choice is on disk before MainWindow is built.
        QSettings settings(ShellPlatform::settingsFile(), QSettings::IniFormat);
        settings.setValue("network/interface", index);
    }
    // A modal box would stop the run with nobody to press a button. This logs the box and answers
    // with its default button, or Ok when it has none.
    ShellPrompts::runBox = [](QMessageBox &box) {
        qWarning("box: %s: %s", qPrintable(box.windowTitle()), qPrintable(box.text()));
        return int(box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::Ok);
    };
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    DanteDevices *devices = m_window->threads()->getDanteModule()->getDanteDevices();
    // Discovery finished: the host has chosen each device's command transport.
    for (const char *name : { "Corvan-B", "Corvan-a", "Corvan-c", "Other-1" })
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                DanteDevice *dev = devices->findByName(name);
                return dev && dev->isPresent() && dev->discoveryMachine()
                    && dev->discoveryMachine()->state() == DevDisco::StateDone;
            }(),
            name, 40000);
}

void TestRondelEndToEnd::cleanupTestCase()
{
    // The window goes first, so a box raised while it shuts down still gets the test's answer and
    // not a real dialog.
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

QString TestRondelEndToEnd::package(const QString &name, const QByteArray &text)
{
    QDir(m_home.path()).mkpath(name);
    QFile m(m_home.filePath(name + "/update.json"));
    m.open(QIODevice::WriteOnly);
    m.write(text);
    m.close();
    const QString out = m_home.filePath(name + ".rdk");
    // With -C the member is stored as plain update.json, without the temporary path. execute()
    // waits for tar to end, so the archive is complete when its name is returned.
    QProcess::execute("tar", { "--format=gnu", "-cf", out, "-C", m_home.filePath(name), "update.json" });
    return out;
}

void TestRondelEndToEnd::choose(const QString &file)
{
    // The picker must exist with its file set before the click, because click() runs the button's
    // directly connected slots before it returns.
    FilePicker picker;
    picker.file = file;
    child<QPushButton>("select_file_pushButton")->click();
}

QStringList TestRondelEndToEnd::arrivedAt(const QString &device) const
{
    // A Dante device takes its commands over UDP or as control messages through the conmon
    // server, whichever transport the host chose for it.
    static const QStringList words { "SET_STATUS", "SET_MODE", "REBOOT" };
    QStringList out;
    auto take = [&](const QString &dev, const QByteArray &bytes) {
        // Cuts at the first NUL and trims the line end, so "SET_MODE 2\r" followed by NUL bytes
        // becomes "SET_MODE 2". Commands whose first word is not in the list, such as the host's
        // own queries, are dropped.
        const int nul = bytes.indexOf('\0');
        const QString text = QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul)).trimmed();
        if (dev == device && words.contains(text.section(' ', 0, 0)))
            out << text;
    };
    for (const QJsonObject &e : simEvents(m_deviceLog, "udp_command"))
        take(e.value("device").toString(), e.value("data").toString().toLatin1());
    for (const QJsonObject &e : simEvents(m_hostLog, "conmon_control"))
        take(e.value("device").toString(), QByteArray::fromHex(e.value("body").toString().toLatin1()));
    // Events from two separate logs are joined here, so their order across the logs is lost.
    // Sorting gives a fixed order, and callers compare with a sorted plan.
    out.sort();
    return out;
}

QStringList TestRondelEndToEnd::sentTo(const QString &device) const
{
    QStringList out;
    for (const auto &c : m_sent)
        if (c.first == device)
            out << c.second;
    return out;
}

void TestRondelEndToEnd::toolOpensFromTheToolsMenu()
{
    auto *menu = m_window->findChild<QMenu *>("menuTools");
    QVERIFY(menu);
    QAction *open = nullptr;
    for (QAction *a : menu->actions())
        if (a->data().toString() == "Rondel")
            open = a;
    QVERIFY(open);
    open->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(tool(), 10000);
    auto record = [this](QString dev, taDevice::e_dev_type, QByteArray bytes) {
        m_sent << qMakePair(dev, QString::fromLatin1(bytes).trimmed());
    };
    // Both signals feed the same list, so commands sent with and without waiting keep their common
    // order.
    connect(m_window->openPlugin(), &TavroPlugin::sendVelmarAsciiMsg, this, record);
    connect(m_window->openPlugin(), &TavroPlugin::sendVelmarAsciiMsgNoWait, this, record);
    QCOMPARE(m_window->openPlugin()->factory()->pluginKind(), 1);
    QTRY_VERIFY(child<QTableView>("tableView"));
    QCOMPARE(child<QTableView>("tableView")->model()->rowCount(), 0);
}

void TestRondelEndToEnd::refusedPackages_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("box");
    QTest::newRow("corrupt") << QByteArray("{ not json") << "Corrupted RDK File";
    // Read as a decimal, 1.10 would be smaller than the 1.2 accepted further down; as a version
    // its second part, 10, is the larger.
    QTest::newRow("newer") << controlPackageManifest("1.10", "VelmarT") << "Unsupported RDK File";
}

void TestRondelEndToEnd::refusedPackages()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, box);
    BoxAnswerer answerer;
    // The row's tag names the folder and the archive, so the two rows give corrupt.rdk and
    // newer.rdk and do not overwrite each other.
    choose(package(QTest::currentDataTag(), text));
    QTRY_COMPARE(answerer.titles(), QStringList { box });
    QCOMPARE(child<QTableView>("tableView")->model()->rowCount(), 0);
    // The button has to stay usable after a refusal, as the next test loads its package through
    // it.
    QVERIFY(child<QPushButton>("select_file_pushButton")->isEnabled());
}

// The fitting present devices, in name order; each one's commands in plan order, one device
// after the other; the silent one gets its first command four times and fails.
void TestRondelEndToEnd::runsTheCheckedDevicesInNameOrder()
{
    BoxAnswerer answerer;
    choose(package("good", controlPackageManifest("1.2", "VelmarT")));
    QTRY_COMPARE(child<QLabel>("file_name")->text(), QStringLiteral("good.rdk"));
    QAbstractItemModel *model = child<QTableView>("tableView")->model();
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r)
        rows << model->index(r, 2).data().toString();
    // The order goes by character code: 'B' is 66, 'a' is 97 and 'c' is 99. Ignoring case would
    // put Corvan-a first. Other-1 was discovered too but does not belong in the list.
    QCOMPARE(rows, QStringList({ "Corvan-B", "Corvan-a", "Corvan-c" }));
    QVERIFY(model->index(0, 3).data().toString().startsWith("V"));

    child<QPushButton>("select_all_pushButton")->click();
    QVERIFY(child<QPushButton>("start_pushButton")->isEnabled());
    child<QPushButton>("start_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(answerer.titles().contains("Updates Complete"), 60000);
    QCOMPARE(answerer.texts().last(),
        QStringLiteral("\n   Successful:\t2\t\t\n   Failed:\t1\t\t\n\n"));

    const QStringList plan { "SET_STATUS UPDATING", "SET_MODE 2", "REBOOT" };
    // The first command four times and nothing after it: the rest of the plan must not reach a
    // device that does not answer.
    const QStringList silent = QVector<QString>(4, "SET_STATUS UPDATING").toList();
    QCOMPARE(sentTo("Corvan-B"), plan);
    QCOMPARE(sentTo("Corvan-a"), plan);
    QCOMPARE(sentTo("Corvan-c"), silent);
    QVERIFY(sentTo("Other-1").isEmpty());
    QStringList sortedPlan = plan;
    sortedPlan.sort();
    // Polled, since the simulator's log may trail the results box.
    QTRY_COMPARE(arrivedAt("Corvan-B"), sortedPlan);
    QCOMPARE(arrivedAt("Corvan-a"), sortedPlan);
    QCOMPARE(arrivedAt("Corvan-c"), silent);
    // One device after the other: every command of B before the first of a, of a before c.
    QStringList order;
    // Keeps a name only when it differs from the one before, so each unbroken run of commands
    // becomes one entry. Interleaved sends such as B, a, B would leave extra entries and fail the
    // comparison. On the first pass the index is -1 and value() gives an empty string.
    for (const auto &c : m_sent)
        if (order.value(order.size() - 1) != c.first)
            order << c.first;
    QCOMPARE(order, QStringList({ "Corvan-B", "Corvan-a", "Corvan-c" }));
}

QTEST_MAIN(TestRondelEndToEnd)
#include "tst_e2e_rondel.moc"
