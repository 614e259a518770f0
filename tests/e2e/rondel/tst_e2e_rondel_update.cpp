/*
 * Installs generated firmware images on simulated devices through the update tool, one package per
 * test, and compares the results box with what the tool sent or logged and with what the receiving
 * side recorded. initTestCase waits until the devices are known and opens the tool once for all
 * tests. Each test then builds a manifest and passes it to run(), which packs it with the images,
 * loads it, starts all rows and returns the text of the results box. The recorded commands and log
 * lines pile up over the whole program, and the tests keep apart by using different device names.
 */
#include <MainWindow.h>
#include <ShellPlatform.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroThreads.h>

#include <AES67Devices.h>
#include <AES67Module.h>
#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>
#include <DevDisco.h>
#include <VCTRLDevices.h>
#include <VCTRLModule.h>

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QNetworkInterface>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "BoxAnswerer.h"
#include "RondelTestPackage.h"
#include "SimProcess.h"

namespace {

// A repeatable pattern in which neighbouring blocks differ. The i * 13 part alone repeats after
// 256 bytes; i / 251 shifts it. With seed 1, byte 0 is 1 and byte 256 is 2, so a swapped or
// doubled block changes the hash.
QByteArray image(int size, char seed)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = char(seed + i * 13 + i / 251);
    return out;
}

// Lower-case hex, the form in which the simulator logs the hash of what it received.
QString sha(const QByteArray &b)
{
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
}

// A package of one family whose steps install the given image kinds; every image entry names
// a version no device has, so each device is updated.
QByteArray manifest(
    const QString &type, const QString &product, const QString &maker, const QStringList &kinds)
{
    // The header carries an entry for each image kind whatever the test installs; the kinds asked
    // for show up in Steps alone.
    const QJsonArray none { "NA", "NA" };
    const QJsonObject h { { "HeaderVer", "1.2" }, { "ManufacturerID", maker },
        { "ProductID", "42" }, { "ProductVer", "9.9.9" }, { "ProductName", product },
        { "Warning", "" }, { "RECOVER_DNT", none },
        { "UDP_DNT", QJsonArray { "9.9.9", "dnt.bin" } },
        { "CON_DNT", QJsonArray { "9.9.9", "dnt.bin" } }, { "XUDP_DNT", QJsonArray {} },
        { "XCON_DNT", QJsonArray {} },
        { "MCU_BIN", QJsonArray { type == "1" ? "9.9" : "9.9.9", "mcu.bin" } },
        { "CMDS_BEFORE_DNT", QJsonArray {} }, { "CMDS_AFTER_DNT", QJsonArray {} },
        { "CMDS_BEFORE_MCU", QJsonArray {} }, { "CMDS_AFTER_MCU", QJsonArray {} },
        { "ProductType", type }, { "XMOS_BIN", QJsonArray { "9.9.9", "xmos.bin" } },
        { "MIN_DEV_VERSIONS", none } };
    QJsonObject steps;
    // Step keys count from 1: { "XMOS", "MCU" } becomes "1" for XMOS and "2" for MCU. The number
    // carries the order, as members of a JSON object have none of their own.
    for (int i = 0; i < kinds.size(); ++i)
        steps[QString::number(i + 1)] = QJsonObject { { "File", QJsonArray { kinds.at(i) } } };
    return QJsonDocument(
        QJsonObject { { "Header", h }, { "Update", QJsonObject { { "Steps", steps } } } })
        .toJson();
}

// The exact text of the results box, tabs and line breaks included, because the tests compare it
// whole. The power-cycle sentence is expected after the DNT package and not after the others.
QString results(int ok, int failed, bool powerCycle)
{
    QString text
        = QStringLiteral("\n   Successful:\t%1\t\t\n   Failed:\t%2\t\t\n\n").arg(ok).arg(failed);
    if (powerCycle)
        text += QStringLiteral(
            "Please cycle power on all updated devices to finalize\nthe update process.");
    return text;
}

} // namespace

// The tests share the tool that initTestCase opens but load their own packages, so none needs the
// rows left by another.
class TestRondelUpdates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void danteImages();
    void mcuPushes();
    void aes67Fetches();
    void controlDeviceWrites();

private:
    QWidget *tool() const
    {
        return m_window->openPlugin() ? m_window->openPlugin()->mainWindow() : nullptr;
    }
    // Null when no tool is open or no child has this name and type. The callers use the result
    // directly and so rely on openTool() having succeeded.
    template <typename T> T *child(const char *name) const
    {
        return tool() ? tool()->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    void openTool();
    QString package(const QString &name, const QByteArray &manifestText);
    // Opens the package, checks every row, runs them and answers the results box.
    QString run(const QString &name, const QByteArray &manifestText, const QStringList &rows,
        int timeoutMs);
    // The simulator's entries of one kind for one device, in log order. An empty list is a result
    // too: it shows that a refused device took nothing.
    QList<QJsonObject> deviceEvents(const QString &event, const QString &device) const;
    QStringList sentTo(const QString &device) const;

    QTemporaryDir m_home;
    QString m_deviceLog;
    QString m_hostLog;
    // In TFTP's 512-byte blocks this is five full ones, 2560 bytes, and a last one of 440: six
    // blocks.
    QByteArray m_dnt = image(3000, 1);
    // 2381 bytes: nine full blocks of 256 and a short one of 77, so ten in all.
    QByteArray m_mcu = image(256 * 9 + 77, 2);
    // 1536 bytes, an exact multiple of 512. A TFTP transfer ends with a block shorter than 512, so
    // an empty fourth block has to follow the three full ones.
    QByteArray m_xmos = image(512 * 3, 3);
    // Raw bytes with their line ends, in the order they were emitted; the tests compare the
    // trailing carriage return as well.
    QList<QPair<QString, QByteArray>> m_sent;
    QStringList m_log;
    std::unique_ptr<MainWindow> m_window;
};

void TestRondelUpdates::initTestCase()
{
    m_deviceLog = qEnvironmentVariable("E2E_DEVICE_LOG");
    m_hostLog = qEnvironmentVariable("E2E_HOST_LOG");
    const int index = QNetworkInterface::interfaceFromName("tvh0").index();
    if (m_deviceLog.isEmpty() || index <= 0)
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    // Has to come before the settings file is located and the window is built, or they could pick
    // up the home of whoever runs the test.
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toLocal8Bit());
    QCoreApplication::setOrganizationName("VelmarDude");
    QCoreApplication::setApplicationName("Tavro Control Panel");
    {
        // Closed by the end of the block, which writes the value out before MainWindow is
        // constructed.
        QSettings settings(ShellPlatform::settingsFile(), QSettings::IniFormat);
        settings.setValue("network/interface", index);
    }
    // The standing answer for boxes outside run(), where no BoxAnswerer is alive: the default
    // button, else Ok, with the text left in the test output.
    ShellPrompts::runBox = [](QMessageBox &box) {
        qWarning("box: %s: %s", qPrintable(box.windowTitle()), qPrintable(box.text()));
        return int(box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::Ok);
    };
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    DanteDevices *dante = m_window->threads()->getDanteModule()->getDanteDevices();
    for (const char *name : { "Dnt-a", "Dnt-b", "Dnt-c", "Mcu-a", "Mcu-b", "Mcu-c" })
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                DanteDevice *dev = dante->findByName(name);
                return dev && dev->isPresent() && dev->discoveryMachine()
                    && dev->discoveryMachine()->state() == DevDisco::StateDone;
            }(),
            name, 60000);
    // A package lists a device only once it is present with its model and maker: wait for
    // both, or a loaded machine lists fewer rows than the package's devices.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            AES67Devices *aes = m_window->threads()->getAES67Module()->getAES67Devices();
            VCTRLDevices *ctrl = m_window->threads()->getVCTRLModule()->getVCTRLDevices();
            // Takes the base class so that one check serves both the AES67 and the control
            // devices. The model and maker are the same strings the manifests below carry as
            // product name and manufacturer.
            auto listed = [](taDevice *dev, const char *model) {
                return dev && dev->isPresent() && dev->model() == model
                    && dev->manufacturer() == "Velmar Dude";
            };
            for (const char *name : { "Aes-a", "Aes-b", "Aes-c" })
                if (!listed(aes->findByName(name), "Tessik"))
                    return false;
            return listed(ctrl->findByName("Hal-a"), "Halder")
                && listed(ctrl->findByName("Hal-b"), "Halder");
        }(),
        60000);
    // Comes last, when the devices are known. A failed check in openTool() leaves only that
    // function, but it still fails initTestCase, and Qt Test then runs none of the tests.
    openTool();
}

void TestRondelUpdates::cleanupTestCase()
{
    // Destroyed while the prompts are still replaced, so closing down cannot open a real dialog.
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

void TestRondelUpdates::openTool()
{
    QAction *open = nullptr;
    for (QAction *a : m_window->findChild<QMenu *>("menuTools")->actions())
        if (a->data().toString() == "Rondel")
            open = a;
    QVERIFY(open);
    open->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(tool(), 10000);
    auto record = [this](QString dev, taDevice::e_dev_type, QByteArray bytes) {
        m_sent << qMakePair(dev, bytes);
    };
    // The signals belong to the open plugin, so this has to wait until the tool is there. The
    // connections then last for all packages loaded into it.
    connect(m_window->openPlugin(), &TavroPlugin::sendVelmarAsciiMsg, this, record);
    connect(m_window->openPlugin(), &TavroPlugin::logData, this,
        [this](QString line) { m_log << line; });
}

QString TestRondelUpdates::package(const QString &name, const QByteArray &manifestText)
{
    const QString dir = m_home.filePath(name);
    QDir().mkpath(dir);
    const QList<QPair<QString, QByteArray>> files { { "update.json", manifestText },
        { "dnt.bin", m_dnt }, { "mcu.bin", m_mcu }, { "xmos.bin", m_xmos } };
    QStringList names;
    // All three images go into the archive, whichever of them the manifest installs. Each QFile is
    // closed at the end of its pass, so the data is on disk before tar reads it.
    for (const auto &f : files) {
        QFile out(dir + "/" + f.first);
        out.open(QIODevice::WriteOnly);
        out.write(f.second);
        names << f.first;
    }
    const QString out = m_home.filePath(name + ".rdk");
    QProcess::execute("tar", QStringList { "--format=gnu", "-cf", out, "-C", dir } + names);
    return out;
}

// An empty string stands for failure, either wrong rows or no results box in time, and cannot
// equal the text results() builds. The waits are plain loops because the QTRY macros leave with a
// bare return, which a function returning QString does not allow.
QString TestRondelUpdates::run(
    const QString &name, const QByteArray &manifestText, const QStringList &rows, int timeoutMs)
{
    // Lives from before the load until the results box has been read, so boxes raised at any point
    // of the run are answered and recorded.
    BoxAnswerer answerer;
    {
        // The picker stays until the new file name shows or ten seconds have passed. Running out
        // of time is not reported here; the row check below then sees whatever list the tool has.
        FilePicker picker;
        picker.file = package(name, manifestText);
        child<QPushButton>("select_file_pushButton")->click();
        QDeadlineTimer opened(10000);
        while (child<QLabel>("file_name")->text() != name + ".rdk" && !opened.hasExpired())
            QTest::qWait(50);
    }
    QAbstractItemModel *model = child<QTableView>("tableView")->model();
    QStringList shown;
    for (int r = 0; r < model->rowCount(); ++r)
        shown << model->index(r, 2).data().toString();
    // Names and order must both match before anything is started, so a missing device shows up
    // here and not as a wrong count after a long run.
    if (shown != rows) {
        qWarning("rows: %s", qPrintable(shown.join(", ")));
        return QString();
    }
    child<QPushButton>("select_all_pushButton")->click();
    child<QPushButton>("start_pushButton")->click();
    QDeadlineTimer deadline(timeoutMs);
    // qWait() keeps the event loop turning, and the update itself runs on that loop meanwhile.
    while (!answerer.titles().contains("Updates Complete") && !deadline.hasExpired())
        QTest::qWait(100);
    if (!answerer.titles().contains("Updates Complete"))
        return QString();
    return answerer.texts().last();
}

QList<QJsonObject> TestRondelUpdates::deviceEvents(
    const QString &event, const QString &device) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &e : simEvents(m_deviceLog, event))
        if (e.value("device").toString() == device)
            out << e;
    return out;
}

QStringList TestRondelUpdates::sentTo(const QString &device) const
{
    QStringList out;
    for (const auto &c : m_sent)
        if (c.first == device)
            out << QString::fromLatin1(c.second);
    return out;
}

// The device fetches its member from the PC's read service with its own TFTP client, reports
// writing and DONE, is rebooted and comes back; FAIL 0x30e repeats the request and fails; a
// silent device fails after three requests. A stranger's read request is refused.
void TestRondelUpdates::danteImages()
{
    QProcess stranger;
    bool strangerRan = false;
    QTimer probe;
    // The lambda refers to local variables. The timer is local too and declared after them, so it
    // is destroyed first and cannot fire once they are gone.
    connect(&probe, &QTimer::timeout, this, [&] {
        // While the silent device's step holds the read service open.
        if (strangerRan || simEvents(m_hostLog, "conmon_upgrade_request").isEmpty()
            || simEvents(m_hostLog, "conmon_upgrade_request").last().value("device") != "Dnt-c")
            return;
        // Set before the start, so later ticks of the 200 ms timer return at once and the client
        // runs a single time.
        strangerRan = true;
        // Anything the client might fetch would land in the temporary home.
        stranger.setWorkingDirectory(m_home.path());
        // Started in the devices' network namespace, so the request reaches the read service from
        // another host than the PC.
        stranger.start("ip",
            { "netns", "exec", qEnvironmentVariable("TESTNET_DEV_NS"), "tftp", "-m", "binary",
                "192.0.2.1", "69", "-c", "get", "dnt.bin", "stolen.bin" });
    });
    probe.start(200);
    const QString text = run(
        "dnt", manifest("1", "Ravel", "VelmarT", { "DNT" }), { "Dnt-a", "Dnt-b", "Dnt-c" }, 240000);
    probe.stop();
    // Dnt-a succeeds; Dnt-b, which answers with the error, and Dnt-c, which stays silent, are the
    // two failures.
    QCOMPARE(text, results(1, 2, true));

    const QList<QJsonObject> fetched = deviceEvents("firmware_fetched", "Dnt-a");
    QCOMPARE(fetched.size(), 1);
    QCOMPARE(fetched.first().value("server").toString(), QStringLiteral("192.0.2.1"));
    QCOMPARE(fetched.first().value("port").toInt(), 69);
    QCOMPARE(fetched.first().value("file").toString(), QStringLiteral("dnt.bin"));
    QCOMPARE(fetched.first().value("sha256").toString(), sha(m_dnt));
    QCOMPARE(fetched.first().value("blocks").toInt(), 6);
    QVERIFY(m_log.contains("TFTP Server Socket created on 192.0.2.1:69"));
    QVERIFY(m_log.contains("  CONMON_DANTE_UPGRADE_STATE_DONE for : Dnt-a"));
    // Capability bit 25: rebooted by the reboot body, then back and discovered.
    QCOMPARE(m_log.filter("DNT - rebooting : Dnt-a").size(), 1);
    QVERIFY(simEvents(m_hostLog, "conmon_reboot").size() >= 1);
    QCOMPARE(simEvents(m_hostLog, "conmon_reboot").first().value("device").toString(),
        QStringLiteral("Dnt-a"));
    QVERIFY(!deviceEvents("firmware_back", "Dnt-a").isEmpty());
    QVERIFY(m_log.contains("  -  reported alive after DNT update...  Rebooting..."));

    // 782 is 0x30e in decimal (3 * 256 + 14). One line for each of the three requests shows that
    // the error led to repeats and not to an immediate end.
    QCOMPARE(
        m_log.filter("  CONMON_DANTE_UPGRADE_ERROR[782]: upgrade already in progress").size(), 3);
    // The refusing device must not have read the image at all.
    QVERIFY(deviceEvents("firmware_fetched", "Dnt-b").isEmpty());
    int quietRequests = 0;
    // The comparison counts as 1 or 0, so the sum is the number of requests made to the silent
    // device.
    for (const QJsonObject &e : simEvents(m_hostLog, "conmon_upgrade_request"))
        quietRequests += e.value("device") == "Dnt-c";
    QCOMPARE(quietRequests, 3);

    // The stranger got a TFTP error and nothing of the image.
    QVERIFY(strangerRan);
    // tftp-hpa gives up by itself only after its own retries.
    QVERIFY(stranger.state() == QProcess::NotRunning || stranger.waitForFinished(60000));
    // Both streams are joined, so the check does not depend on which one the client writes its
    // error to.
    const QString said
        = QString::fromLatin1(stranger.readAllStandardOutput() + stranger.readAllStandardError());
    // Code 2 is TFTP's access violation; a file that merely was not there would be code 1.
    QVERIFY2(said.contains("Error code 2"), qPrintable(said));
    QVERIFY(m_log.contains("TFTP request refused: dnt.bin from 192.0.2.2"));
}

// "FWUPDATE", then the write request of the devices' dialect to the command port and 256-byte
// blocks; the device restarts and is discovered again. A refusing device fails at once, a
// silent one by the step timer.
void TestRondelUpdates::mcuPushes()
{
    // tshark reads the command port as TFTP, an outside view of the data blocks.
    QProcess tshark;
    // The capture is an extra: without tshark the test still checks the simulator's own record of
    // the transfer.
    const bool sniff = !QStandardPaths::findExecutable("tshark").isEmpty();
    if (sniff) {
        tshark.start("tshark",
            { "-i", "tvh0", "-l", "-f", "udp dst port 49494 and dst host 192.0.2.43", "-d",
                "udp.port==49494,tftp", "-T", "fields", "-e", "tftp.opcode", "-e", "tftp.block" });
        QVERIFY(tshark.waitForStarted());
        QByteArray said;
        // Each poll drains the error stream, so the text is gathered in said, where a message
        // split over two reads is still found. The push must not start before capturing does, or
        // the first blocks are lost. A tshark that has already quit ends the wait too.
        QTRY_VERIFY_WITH_TIMEOUT((said += tshark.readAllStandardError()).contains("Capturing on")
                || tshark.state() != QProcess::Running,
            120000);
    }
    const QString text = run(
        "mcu", manifest("1", "Sorel", "VelmarT", { "MCU" }), { "Mcu-a", "Mcu-b", "Mcu-c" }, 240000);
    QCOMPARE(text, results(1, 2, false));
    if (sniff) {
        tshark.terminate();
        // The state is checked first because waitForFinished() returns false for a process that
        // has already ended.
        QVERIFY(tshark.state() == QProcess::NotRunning || tshark.waitForFinished(30000));
        QStringList blocks;
        // A line holds opcode, tab, block number, and opcode 3 is data: "3\t7" gives "7". Other
        // packets are passed over.
        for (const QByteArray &line : tshark.readAllStandardOutput().split('\n'))
            if (line.startsWith("3\t"))
                blocks << QString::fromLatin1(line.mid(2));
        // Drops blocks that were sent again but keeps the order of first appearance, so a gap or a
        // swap still fails the comparison.
        blocks.removeDuplicates();
        QCOMPARE(blocks, QStringList({ "1", "2", "3", "4", "5", "6", "7", "8", "9", "10" }));
    }
    // value(0) gives an empty string when nothing was sent, so that case fails as a comparison
    // instead of reading past the list.
    for (const char *name : { "Mcu-a", "Mcu-b", "Mcu-c" })
        QCOMPARE(sentTo(name).value(0), QStringLiteral("FWUPDATE\r"));
    const QList<QJsonObject> request = deviceEvents("firmware_push_request", "Mcu-a");
    QCOMPARE(request.size(), 1);
    // Opcode 2, two zero bytes, the seven letters of the name and two more zero bytes: 13 bytes. A
    // standard TFTP write request has the name right after the opcode and a transfer mode behind
    // it.
    QCOMPARE(request.first().value("hex").toString(),
        QStringLiteral("00020000") + QString::fromLatin1(QByteArray("mcu.bin").toHex()) + "0000");
    const QList<QJsonObject> got = deviceEvents("firmware_received", "Mcu-a");
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().value("sha256").toString(), sha(m_mcu));
    QCOMPARE(got.first().value("blocks").toInt(), 10);
    QVERIFY(!deviceEvents("firmware_back", "Mcu-a").isEmpty());
    // Exactly one request: a refusal is final here, unlike the repeated requests in danteImages().
    QCOMPARE(deviceEvents("firmware_push_request", "Mcu-b").size(), 1);
    QVERIFY(deviceEvents("firmware_received", "Mcu-b").isEmpty());
    // At least one, since for the silent device the step timer decides and not a number of
    // attempts.
    QVERIFY(deviceEvents("firmware_push_request", "Mcu-c").size() >= 1);
    QVERIFY(m_log.contains("MCU firmware update progress: 50"));
    QVERIFY(m_log.contains("MCU Update: reported alive after Reboot..."));
}

// Family 0 gets "FWDL XMOS|MCU <member> 192.0.2.1 69", family 1 the /control/fwdl JSON; each
// fetches from the read service. A device that never asks gets eleven commands and fails.
void TestRondelUpdates::aes67Fetches()
{
    const QString text = run("aes67", manifest("2", "Tessik", "Velmar Dude", { "XMOS", "MCU" }),
        { "Aes-a", "Aes-b", "Aes-c" }, 240000);
    QCOMPARE(text, results(2, 1, false));
    // A command is repeated only when the device is slower than 2000 ms to ask.
    auto distinct = [this](const char *device) {
        // Removing repeats keeps the first of each command, so the comparison still proves that
        // XMOS was asked for before MCU.
        QStringList sent = sentTo(device);
        sent.removeDuplicates();
        return sent;
    };
    QCOMPARE(distinct("Aes-a"),
        QStringList({ "FWDL XMOS xmos.bin 192.0.2.1 69\r", "FWDL MCU mcu.bin 192.0.2.1 69\r" }));
    // %1 is the target and %2 the member name. In this dialect the first image goes by the target
    // AES67, where the text command says XMOS.
    const QString json
        = QStringLiteral("{\"set\":\"/control/fwdl\",\"value\":{\"target\":\"%1\",\"uri\":\"tftp://"
                         "192.0.2.1:69/%2\"}}");
    QCOMPARE(distinct("Aes-b"),
        QStringList({ json.arg("AES67", "xmos.bin"), json.arg("MCU", "mcu.bin") }));
    for (const char *name : { "Aes-a", "Aes-b" }) {
        const QList<QJsonObject> got = deviceEvents("firmware_fetched", name);
        // One fetch per step and in step order, which is why index 0 is the XMOS image and index 1
        // the MCU image.
        QCOMPARE(got.size(), 2);
        QCOMPARE(got.at(0).value("sha256").toString(), sha(m_xmos));
        QCOMPARE(got.at(1).value("sha256").toString(), sha(m_mcu));
        QCOMPARE(got.at(0).value("blocks").toInt(), 4);
    }
    // Compared without removing repeats, as their number is the point. No MCU command follows: the
    // device's second step is not begun after the first has failed.
    QCOMPARE(sentTo("Aes-c"), QVector<QString>(11, "FWDL XMOS xmos.bin 192.0.2.1 69\r").toList());
}

// The control device is tftp-hpa's server in the device's place: it ends up holding the image.
void TestRondelUpdates::controlDeviceWrites()
{
    QTemporaryDir served;
    // QTemporaryDir gives access to its owner alone, while in.tftpd started as root drops to an
    // unprivileged user and must still be able to create the file here.
    QFile::setPermissions(served.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    QProcess tftpd;
    // -L keeps the server in the foreground as a child of this process, -c lets a write create a
    // new file, and -s makes the served folder its root, so "mcu.bin" lands directly in it.
    tftpd.start("ip",
        { "netns", "exec", qEnvironmentVariable("TESTNET_DEV_NS"), "in.tftpd", "-L", "-c", "-s",
            served.path(), "-a", "192.0.2.49:69" });
    QVERIFY(tftpd.waitForStarted());
    // Ready once its socket is bound; a start on a busy machine may take longer than a moment.
    const auto bound = [] {
        QProcess ss;
        ss.start("ip", { "netns", "exec", qEnvironmentVariable("TESTNET_DEV_NS"), "ss", "-Hlun" });
        // The blank after the port keeps a longer number that begins with 69 from matching. A
        // failed or slow ss counts as not bound yet and is tried again.
        return ss.waitForFinished(10000) && ss.readAllStandardOutput().contains("192.0.2.49:69 ");
    };
    QTRY_VERIFY_WITH_TIMEOUT(bound(), 20000);
    const QString text = run(
        "control", manifest("3", "Halder", "Velmar Dude", { "MCU" }), { "Hal-a", "Hal-b" }, 120000);
    // "ip netns exec" replaces itself with the command it runs, so the kill reaches the server
    // itself.
    tftpd.kill();
    tftpd.waitForFinished();
    // The server listens on a single address, so one of the two devices has nothing there to take
    // the image.
    QCOMPARE(text, results(1, 1, false));
    QFile got(served.filePath("mcu.bin"));
    QVERIFY(got.open(QIODevice::ReadOnly));
    // Read back from the served folder, so the hash covers what really was written and not what
    // the tool reports.
    QCOMPARE(sha(got.readAll()), sha(m_mcu));
}

QTEST_MAIN(TestRondelUpdates)
#include "tst_e2e_rondel_update.moc"
