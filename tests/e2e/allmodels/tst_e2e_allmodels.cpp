// Every plug-in of the real plug-ins folder in one run of the program, against one simulated
// device of each model: the device found in its tree (or the tool in the Tools menu), its window
// opened, its query through on the wire, the window closed, and nothing of it left running.
#include <AES67Device.h>
#include <AES67Devices.h>
#include <AES67Module.h>
#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>
#include <DevDisco.h>
#include <MainWindow.h>
#include <PluginManager.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroPluginFactory.h>
#include <TavroThreads.h>
#include <VCTRLDevice.h>
#include <VCTRLDevices.h>
#include <VCTRLModule.h>

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "E2eHost.h"
#include "ObjectCensus.h"
#include "PanelReady.h"
#include "SerialPanelE2e.h"
#include "../SimWire.h"

#include <unistd.h>

#include <map>
#include <memory>

namespace {

// The rows of models() hold these same pointers, so record(), opened() and eachModel() tell the
// trees apart by comparing pointers. A row that spelled out its own "treeView" literal would not
// be sure to match. For a device tree the text is also the name handed to treeRows().
const char *const danteTree = "treeView";
const char *const aesTree = "aesdevs_treeView";
const char *const controlTree = "vctrl_treeView";
const char *const toolsMenu = "tools";

// One model of the walk: where it is found, what opens for it, and the requests its query
// sends, in order ("hex:" words match the bytes' spaced hex).
struct Model
{
    const char *model;
    const char *tree;
    const char *device; // the serial device's model for a serial tool, empty for other tools
    // The name the plug-in's factory must report. For a tool it is also the exact text of its
    // Tools menu entry, by which toolAction() finds it.
    const char *plugin;
    const char *version;
    // "NA" keeps the row out of sharedProductIdsOpenTheirOwnModel(); the factory must still report
    // it as its id.
    const char *productId;
    // An empty list is a check of its own: the window must then send nothing during the second
    // that eachModel() watches it.
    QStringList query;
    // Set for a window that only closes itself: its own close button.
    const char *closeButton = nullptr;
};

// Gives the compact JSON with no spaces, as the wire data is compared byte by byte: get("/info")
// becomes {"get":"/info"}.
QString get(const char *path)
{
    return QStringLiteral("{\"get\":\"%1\"}").arg(QLatin1String(path));
}

const QStringList keyValueQuery { "GETDEVICENAME\r", "NETCFG\r", "QUERY\r" };
const QStringList adapterQuery { "QUERY\r" };

// The table is built on the first call, when the shared query lists above are already initialised,
// and stays put afterwards, so references to its rows remain valid. Its order is the order in
// which eachModel() runs the rows.
const QVector<Model> &models()
{
    static const QVector<Model> all {
        { "Marvo", danteTree, "Marvo-1", "Marvo_Plugin", "2.1", "7", { "GET_CTRLPORT", "GETMCUMAC", "QUERY" } },
        { "Brevik", aesTree, "Brevik-1", "Brevik_Plugin", "1.1", "5",
            { get("/system/device_name"), get("/preset/outputs") } },
        { "Pontar", aesTree, "Pontar-1", "Pontar_Plugin", "1.1", "5",
            { get("/system/device_name"), get("/preset/outputs") } },
        { "CORVAN", aesTree, "Corvan-21", "Corvan_Plugin", "1.3", "5",
            { get("/info"), R"({"get_bin":"/preset/dsp/mixer_mutes"})", get("/system/function_gen") } },
        { "Dessar", aesTree, "Des-1", "Dessar_Plugin", "1.0", "11", keyValueQuery },
        { "Tessik", aesTree, "Tes-1", "Tessik_Plugin", "1.0", "13", keyValueQuery },
        { "Gavrel+", aesTree, "Gav-1", "Gavrel+_Plugin", "1.0", "23", keyValueQuery },
        { "Nimbro+", aesTree, "Nim-1", "Nimbro+_Plugin", "1.0", "15", keyValueQuery },
        { "Fasker", aesTree, "Fas-1", "Fasker_Plugin", "1.0", "15", keyValueQuery },
        { "TessikBT", aesTree, "Bt-1", "Tessik_BT_Plugin", "1.1", "16",
            { "QUERY\r", "GETDEVICENAME\r", "NETCFG\r", "BTCMODE\r", "BTMODE\r" } },
        { "Veyra Borsk", danteTree, "Borsk-1", "Borsk_Plugin", "1.2", "18", { "GSTAT\r", "GDT\r", "GOP 0\r", "QUERY\r" } },
        { "Veyra Durnel", danteTree, "Durnel-1", "Durnel_Plugin", "1.1", "18",
            { "GIMS 1\r", "GIMS 2\r", "GPAD 1\r", "GPAD 2\r", "GPL\r", "GDT\r", "QUERY\r" } },
        { "Veyra Gorvik", danteTree, "Gorvik-1", "Gorvik_Plugin", "1.1", "18", { "GSTAT\r", "GDT\r", "QUERY\r" } },
        { "Veyra Quivel", danteTree, "Quivel-1", "Quivel_Plugin", "1.2", "22",
            { "GSTAT\r", "GDT\r", "GCPR\r", "GOP 0\r", "QUERY\r" } },
        { "Fensil", danteTree, "Fensil-1", "OxlenFensil_Plugin", "1.0", "5", { get("/info"), get("/preset/dsp/mixer/6") } },
        { "Halder", controlTree, "Halder-1", "HALDER", "1.4", "NA",
            { "QUERY\r", "GDR\r", "GND\r", "GMIID\r", "GF\r", "GMID\r" } },
        { "Kerro Paging Station", danteTree, "Kerro-1", "Kerro_Plugin", "1.2", "5", { "hex:02 02", "hex:13 02" } },
        { "Serrel Paging Station", danteTree, "Serrel-1", "Kerro_Plugin", "1.2", "5", { "hex:02 02", "hex:13 02" } },
        { "Harlo Mk II", danteTree, "HarloMk2-1", "harlo_mkii_Plugin", "1.0", "1",
            { "GASIP\r", "GARMC\r", "GAS\r", "QUERY\r", "GRGB 0\r" } },
        { "Harlo", danteTree, "Harlo-1", "harlo_Plugin", "1.0", "1",
            { "GASIP\r", "GARMC\r", "GAS\r", "QUERY\r", "GCH32B 0\r" } },
        { "Jesko", danteTree, "Jesko-1", "jesko_Plugin", "1.0", "1", { "GASIP\r", "GRGB 1\r" } },
        { "MIREL", danteTree, "Mirel-1", "MIREL_Plugin", "1.2", "12", { "hex:81 00", "QUERY\r", "GSLT\r" } },
        { "MIREL-BT", danteTree, "Mirel-BT-C", "MIREL_BT_Plugin", "1.3", "17", { "hex:81 00", "QUERY\r", "GSLT\r" } },
        { "Olvic", danteTree, "Olvic-1", "Olvic_Plugin", "1.0", "20",
            { "QUERY\r", "EDID\r", "HDMIAUDOUT\r", "MIX HDMI\r", "MIX ANALOG\r" } },
        { "Pirra", danteTree, "Pirra-1", "Pirra_Plugin", "1.0", "2", { "QUERY\r", "MM\r", "MC 100\r" } },
        { "Veyra Tolm", danteTree, "Tolm-1", "veyra_Tolm_Plugin", "1.3", "12",
            { "GSTAT\r", "GDT\r", "GXMD\r", "GSTM\r", "GHPD\r", "GPAD 1\r", "QUERY\r" } },
        { "Welmo", danteTree, "Welmo-1", "Welmo_Plugin", "1.0", "1", { "hex:00 01 00 00 04", "hex:00 05 00 00 08" } },
        { "Zephan", danteTree, "Zephan-1", "Zephan_Plugin", "1.0", "0", { "QUERY\r", "GSTAT\r" } },
        { "Ruvek-BT", danteTree, "Rv-1", "Ruvek_BT_Plugin", "1.3", "16", { "QUERY\r", "BTCMODE\r", "BTMODE\r" } },
        { "Caldor", danteTree, "Cal-1", "Caldor_Plugin", "1.0", "11", adapterQuery },
        { "Ruvek", danteTree, "Ruv-1", "Ruvek_Plugin", "1.0", "13", adapterQuery },
        { "Yarvel+", danteTree, "Yp-1", "Yarvel+_Plugin", "1.0", "21", adapterQuery },
        { "Tamsel+", danteTree, "Tp-1", "Tamsel+_Plugin", "1.0", "15", adapterQuery },
        { "Lunet", danteTree, "Lun-1", "Lunet_Plugin", "1.0", "6", adapterQuery },
        { "Tamsel", danteTree, "Tam-1", "Tamsel_Plugin", "1.0", "3", adapterQuery },
        { "Yarvel", danteTree, "Yar-1", "Yarvel_Plugin", "1.0", "2", adapterQuery },
        { "Brisol", danteTree, "Bri-1", "Brisol_Plugin", "1.0", "5", adapterQuery },
        { "Rondel", toolsMenu, "", "Rondel", "1.0", "NA", {} },
        { "Preslo", toolsMenu, "", "Multi-Device Preset Load", "1.0", "NA", {}, "close_pushButton" },
        { "Lark", toolsMenu, "lark", "Pelko Lark Config", "1.0", "NA", { "VERSION\r", "QUERY\r", "BTS\r" } },
        { "Saffin", toolsMenu, "saffin", "Saffin Configuration", "1.2", "NA",
            { "VERSION\r", "BTN\r", "BTL\r", "STEREO\r", "ATTENUATED\r", "MUTE\r", "BTS\r" } },
        { "Vesk", toolsMenu, "vesk", "Pelko Vesk Config", "1.0", "NA", { "VERSION\r", "USBN\r", "QUERY\r" } },
    };
    return all;
}

// The serial devices' settings, as their own suites start them.
const QHash<QString, QStringList> serialSettings {
    { "lark", { "bts=3" } },
    { "saffin", { "version=1.10", "bts=2" } },
    { "vesk", {} },
};

// A prefix match, so a request may carry arguments or an ending the word leaves out. The trailing
// \r in a word makes it exact up to there: "GAS\r" does not match a "GASIP\r" request, while "GAS"
// alone would.
bool matches(const QByteArray &data, const QString &word)
{
    // "hex:" is four characters, and toHex writes lower case with a space between bytes. Bytes 02
    // 02 7f become "02 02 7f", which starts with the "02 02" of "hex:02 02". Hex words in the
    // table must be lower case too.
    if (word.startsWith("hex:"))
        return QString::fromLatin1(data.toHex(' ')).startsWith(word.mid(4));
    return data.startsWith(word.toLatin1());
}

// What the process holds that a plug-in could leave behind.
struct Footprint
{
    int threads = 0;
    int socketFds = 0;
    // Sockets are counted here as well as in socketFds, so one socket left open shows up in both
    // messages of excessOver().
    int fds = 0;
    QStringList timers;
    QStringList sockets;

    // Reads the process's own entries under /proc, so it works on Linux only. The two object lists
    // come from ObjectCensus, which initTestCase() installs before the main window is built.
    static Footprint now()
    {
        Footprint f;
        f.threads = QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
        const QDir fdDir("/proc/self/fd");
        // QDir::System lets through the entries that lead to sockets and pipes, which a plain file
        // listing leaves out. The list is complete before the loop body runs.
        for (const QString &fd : fdDir.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char link[256] = {};
            const QByteArray path = fdDir.filePath(fd).toLocal8Bit();
            // readlink does not terminate its result, so one byte of the zeroed buffer is kept
            // back and the length is taken from n.
            const ssize_t n = ::readlink(path.constData(), link, sizeof link - 1);
            // A descriptor that closed between the listing and this call has no link any more. The
            // one used to read the directory itself is such a case and must not be counted.
            if (n <= 0)
                continue;
            ++f.fds;
            // The link of a socket reads like "socket:[4711]", so its kind can be told without
            // touching the descriptor.
            if (QByteArray(link, int(n)).startsWith("socket:"))
                ++f.socketFds;
        }
        f.timers = ObjectCensus::alive<QTimer>();
        f.sockets = ObjectCensus::alive<QAbstractSocket>();
        return f;
    }

    // Nothing more than before; otherwise what is more, in words.
    QString excessOver(const Footprint &before) const
    {
        // Growth alone is reported. With 12 threads before and 14 now the text is "2 more
        // thread(s)"; with 11 now nothing is added, as a drop means something older has ended.
        QStringList out;
        if (threads > before.threads)
            out << QStringLiteral("%1 more thread(s)").arg(threads - before.threads);
        if (socketFds > before.socketFds)
            out << QStringLiteral("%1 more socket descriptor(s)").arg(socketFds - before.socketFds);
        if (fds > before.fds)
            out << QStringLiteral("%1 more file descriptor(s)").arg(fds - before.fds);
        // Takes away one entry for each earlier one, so equal descriptions are counted and not
        // merged: A, A before and A, A, A now leaves one A. An object replaced by another with the
        // same description cancels out.
        auto more = [&](const QStringList &was, const QStringList &is, const char *what) {
            QStringList left = is;
            for (const QString &s : was)
                left.removeOne(s);
            if (!left.isEmpty())
                out << QStringLiteral("%1 %2: %3").arg(left.size()).arg(what, left.join(", "));
        };
        more(before.timers, timers, "timer(s)");
        more(before.sockets, sockets, "socket object(s)");
        // An empty string means nothing is left over; eachModel() waits for exactly that.
        return out.join("; ");
    }
};

} // namespace

// Runs the whole program once against the simulators and walks the model table through it. Qt Test
// calls the slots in the order declared here, and that order matters: initTestCase() builds the
// window and waits for discovery, eachModel() fills m_opened, and
// sharedProductIdsOpenTheirOwnModel() reads it afterwards. cleanup() follows each test function
// and each data row, and closes a plug-in that a failed row left open, so that the next row can
// start.
class TestAllModelsEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void aboutPluginsListsAll();
    void eachModel_data();
    void eachModel();
    void sharedProductIdsOpenTheirOwnModel();
    void cleanup();

private:
    bool close(const Model &m);
    taDevice *record(const Model &m) const;
    bool discovered(const Model &m) const;
    QString undiscovered(const Model &m) const;
    void keepLogsOnFailure(const QString &what);
    QAction *toolAction(const QString &name) const;
    bool opened(const Model &m) const;
    QString queryState(const QString &key, int from, const QStringList &query);

    E2eHost m_host;
    QTemporaryDir m_home;
    // Owns the serial simulators under the keys of serialSettings, which are also the device names
    // of the serial tools' rows.
    std::map<QString, std::unique_ptr<SerialSim>> m_serial;
    Wire m_wire;
    // Owned by this object as its QObject parent. Its list of seen boxes grows over the whole run,
    // so a row remembers where its own part starts.
    BoxAnswerer *m_boxes = nullptr;
    // Boxes and file choosers raised since the current row began; eachModel() clears it at its
    // start.
    QStringList m_hostBoxes;
    // Null until initTestCase() has got that far, which is why cleanup() tests it before use.
    std::unique_ptr<MainWindow> m_window;
    // Per model: the product id, the plug-in and the window class that opened for it.
    QHash<QString, QStringList> m_opened;
    // The program's own log lines (the info view's), with the time since the start.
    QStringList m_programLog;
    QElapsedTimer m_since;
    // Set by the first failure that saves the logs; later failures in the same run save nothing
    // more.
    bool m_kept = false;
};

void TestAllModelsEndToEnd::initTestCase()
{
    if (!m_host.inTestNetwork())
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    // A failed QVERIFY returns from the function at once. The destructor runs on each of those
    // ways out, and keepLogsOnFailure() does nothing unless the test has failed.
    struct KeepOnReturn
    {
        TestAllModelsEndToEnd *test;
        ~KeepOnReturn() { test->keepLogsOnFailure("initTestCase"); }
    } keep { this };
    ObjectCensus::install();
    QVERIFY(m_home.isValid());
    m_host.prepare(m_home.path());
    // The host's own boxes: a configuration question is answered "Close", the rest with their
    // default; all are recorded for the row that raised them.
    ShellPrompts::runBox = [this](QMessageBox &box) {
        m_hostBoxes << box.windowTitle() + ": " + box.text();
        // Close is the answer that lets a window go without a configuration, so closing a plug-in
        // does not stall on the question.
        if (box.windowTitle() == "Configuration Warning")
            return int(QMessageBox::Close);
        // A box without a default button is answered with Ok.
        return int(box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::Ok);
    };
    m_boxes = new BoxAnswerer(this);
    // A file chooser a window raises by itself (the preset loader asks for its file) is
    // cancelled and recorded with the boxes.
    auto *chooserPoll = new QTimer(this);
    // A modal chooser runs an event loop of its own, in which this timer still fires, so the
    // chooser is rejected from inside the call that waits for it. Hidden choosers are skipped, so
    // one that was already rejected is not recorded again.
    connect(chooserPoll, &QTimer::timeout, this, [this] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *chooser = qobject_cast<QFileDialog *>(w))
                if (chooser->isVisible()) {
                    m_hostBoxes << "file chooser: " + chooser->windowTitle();
                    chooser->reject();
                }
    });
    chooserPoll->start(20);
    for (auto it = serialSettings.begin(); it != serialSettings.end(); ++it) {
        auto sim = std::make_unique<SerialSim>();
        // The simulator enters m_serial only after it has started; if it fails, the unique_ptr
        // destroys it on the way out.
        QVERIFY2(sim->start(QStringLiteral(SIM_DIR), m_home.path(), it.key(), it.value()), qPrintable(it.key()));
        // The "serial:" prefix must match the key that eachModel() builds, for instance
        // "serial:lark". The network devices are looked up by their plain device name.
        m_wire.follow(sim->log, "serial:" + it.key());
        m_serial[it.key()] = std::move(sim);
    }
    m_wire.follow(m_host.deviceLog);
    m_wire.follow(m_host.hostLog);

    // Created once and not deleted, so it goes on working after this function has returned.
    static StrayBoxGuard *guard = new StrayBoxGuard(15000);
    Q_UNUSED(guard);
    m_since.start();
    m_window = std::make_unique<MainWindow>();
    // With this object as the context, a line emitted from another thread is queued to this one,
    // so m_programLog is changed from a single thread.
    connect(m_window->threads(), &TavroThreads::logData, this, [this](const QString &line) {
        // The time is padded to seven places so that the lines align. It is filled in first, so a
        // percent sign in the line itself is not taken for a place marker.
        m_programLog << QStringLiteral("%1 %2").arg(m_since.elapsed(), 7).arg(line);
    });
    // The domain-manager search turns to its multicast lookup some ten seconds after the start
    // and keeps that query open; it reports "none found" after it has opened it.
    QSignalSpy domainSearched(m_window->threads()->getDanteModule(), &DanteModule::DanteDomainDiscovered);
    m_window->show();
    // Every device discovered, its record filled and given its model's factory.
    for (const Model &m : models())
        if (qstrcmp(m.tree, toolsMenu) != 0)
            QTRY_VERIFY2_WITH_TIMEOUT(discovered(m), qPrintable(undiscovered(m)), 90000);
    // Discovery is over long before that: the rows count descriptors from after it.
    QTRY_VERIFY_WITH_TIMEOUT(domainSearched.count() > 0, 60000);
    // The logs open now, not inside the first row's count of descriptors.
    m_wire.of(QString());
    const Footprint start = Footprint::now();
    // With the window up there must be some timers and sockets. A census that saw none would let
    // each row's check for leftovers pass without having looked at anything.
    QVERIFY2(!start.timers.isEmpty() && !start.sockets.isEmpty(), "the object census sees nothing");
    qInfo("with the program up: %d threads, %d descriptors (%d sockets), %d timers, %d socket objects",
        start.threads, start.fds, start.socketFds, int(start.timers.size()), int(start.sockets.size()));
}

void TestAllModelsEndToEnd::cleanupTestCase()
{
    // The window goes first: boxes raised while it shuts down still meet the test's own answers,
    // and the serial simulators are still running until it is gone.
    m_window.reset();
    ShellPrompts::restoreDefaults();
    for (auto &s : m_serial)
        s.second->stop();
}

// Looks the record up by name in the module that owns the row's tree. Tools have no record and
// give null, and callers must also expect null for a device not found yet.
taDevice *TestAllModelsEndToEnd::record(const Model &m) const
{
    TavroThreads *t = m_window->threads();
    if (m.tree == danteTree)
        return t->getDanteModule()->getDanteDevices()->findByName(m.device);
    if (m.tree == aesTree)
        return t->getAES67Module()->getAES67Devices()->findByName(m.device);
    if (m.tree == controlTree)
        return t->getVCTRLModule()->getVCTRLDevices()->findByName(m.device);
    return nullptr;
}

// What a device still lacks to count as discovered, for the failure message.
QString TestAllModelsEndToEnd::undiscovered(const Model &m) const
{
    taDevice *dev = record(m);
    if (!dev)
        return QStringLiteral("%1: no record").arg(m.device);
    QStringList lacks;
    if (!dev->isPresent())
        lacks << "absent";
    if (dev->model().isEmpty())
        lacks << "no model";
    if (!dev->pluginFactory())
        lacks << "no plug-in factory";
    if (m.tree == danteTree) {
        // The cast holds because a record for this tree comes from the Dante module's own list.
        // The discovery state is added even when nothing else is lacking, to show where a slow
        // device stands.
        const DevDisco *disco = static_cast<DanteDevice *>(dev)->discoveryMachine();
        if (!disco)
            lacks << "no discovery machine";
        else
            lacks << QStringLiteral("discovery in state %1 after %2 time-out(s)%3")
                         .arg(disco->state())
                         .arg(disco->timeoutCount())
                         .arg(disco->isRunning() ? "" : ", not running");
    }
    return QStringLiteral("%1: %2").arg(m.device, lacks.join(", "));
}

// The simulators' logs are rewritten by the next run: a failed run keeps them, with the
// program's own log, in a folder of its own beside them.
void TestAllModelsEndToEnd::keepLogsOnFailure(const QString &what)
{
    // Before m_host.prepare() has named a log there is no folder to save beside, so an empty
    // hostLog ends it here.
    if (m_kept || !QTest::currentTestFailed() || m_host.hostLog.isEmpty())
        return;
    // Set before the folder is made, so a folder that cannot be created is not tried again at each
    // later failure.
    m_kept = true;
    const QDir work = QFileInfo(m_host.hostLog).dir();
    // The time together with the process id keeps runs that fail in the same second apart.
    const QString name = QStringLiteral("failed-%1-%2")
                             .arg(QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss"))
                             .arg(QCoreApplication::applicationPid());
    if (!work.mkpath(name))
        return;
    const QDir kept(work.filePath(name));
    QStringList files { m_host.hostLog, m_host.deviceLog };
    for (const auto &s : m_serial)
        files << s.second->log;
    for (const QString &f : files)
        QFile::copy(f, kept.filePath(QFileInfo(f).fileName()));
    QFile log(kept.filePath("program.log"));
    if (log.open(QIODevice::WriteOnly))
        log.write(m_programLog.join('\n').toUtf8() + '\n');
    qWarning("%s failed: logs kept in %s", qPrintable(what), qPrintable(kept.path()));
}

bool TestAllModelsEndToEnd::discovered(const Model &m) const
{
    return readyForPanel(record(m));
}

QAction *TestAllModelsEndToEnd::toolAction(const QString &name) const
{
    // The whole text must match, including any ampersand that marks a shortcut key. Null covers
    // both a missing menu and a missing entry.
    if (auto *menu = m_window->findChild<QMenu *>("menuTools"))
        for (QAction *a : menu->actions())
            if (a->text() == name)
                return a;
    return nullptr;
}

bool TestAllModelsEndToEnd::opened(const Model &m) const
{
    TavroPlugin *p = m_window->openPlugin();
    if (!p || !p->mainWindow() || !p->mainWindow()->isVisible())
        return false;
    // For a device the plug-in must hold the very record the row stands for, so a window opened
    // for another device does not count. A tool has no record and is known by its plug-in name.
    return m.tree == toolsMenu ? p->factory()->pluginName() == m.plugin : p->device() == record(m);
}

// Empty once the query's requests went out in order, the device answered the last of them and
// the plug-in waits for no reply; else what is still awaited.
QString TestAllModelsEndToEnd::queryState(const QString &key, int from, const QStringList &query)
{
    // Entries before from belong to discovery or to earlier traffic of the same device and must
    // not satisfy the query. The query must not be empty, as its last word is used below.
    const QVector<Wire::Entry> entries = m_wire.of(key).mid(from);
    int next = 0;
    int last = -1;
    // The requests are looked for in order, with other traffic allowed between them. For GSTAT,
    // GDT, QUERY and a wire that receives QUERY, GSTAT, GDT, QUERY, the first QUERY is passed over
    // and the match ends at index 3.
    for (int i = 0; i < entries.size() && next < query.size(); ++i)
        if (entries.at(i).received && matches(entries.at(i).data, query.at(next))) {
            ++next;
            last = i;
        }
    if (next < query.size())
        return QStringLiteral("request %1 of %2 (%3) not sent")
            .arg(next + 1)
            .arg(query.size())
            .arg(QString(query.at(next)).replace('\r', "\\r"));
    bool answered = false;
    // Received is seen from the device's side, so an entry not received is something it sent. Any
    // such entry after the last request counts as the answer; its content is not compared.
    for (int i = last + 1; i < entries.size() && !answered; ++i)
        answered = !entries.at(i).received;
    if (!answered)
        return QStringLiteral("no answer to %1").arg(QString(query.last()).replace('\r', "\\r"));
    TavroPlugin *p = m_window->openPlugin();
    // With no plug-in open this test is passed over and the result can be empty, so the caller
    // checks for itself that the plug-in is still there.
    if (p && p->asciiTimer() && p->asciiTimer()->isActive())
        return QStringLiteral("a reply still awaited");
    return QString();
}

// The About Plugins dialog lists every plug-in of the folder with its version.
void TestAllModelsEndToEnd::aboutPluginsListsAll()
{
    const QStringList rows = aboutPluginsRows(m_window.get());

    QSet<QString> expected;
    for (const Model &m : models()) {
        // A plug-in is listed under its first model id (the Kerro under both of its ids).
        const QString name = m.model == QLatin1String("Serrel Paging Station") ? "Kerro Paging Station" : m.model;
        expected << QStringLiteral("%1|%2").arg(m.version, name);
    }
    // The table has 42 rows, but the Serrel row is renamed to Kerro and has the same version, so
    // both give "1.2|Kerro Paging Station" and the set holds 41.
    QCOMPARE(expected.size(), 41);
    const QSet<QString> listed(rows.begin(), rows.end());
    QStringList missing;
    // Checked in both directions: first what the folder should offer but the dialog lacks, then
    // what the dialog shows beyond the table. A new plug-in therefore needs a row in models().
    for (const QString &e : expected)
        if (!listed.contains(e))
            missing << e;
    QVERIFY2(missing.isEmpty(), qPrintable("missing " + missing.join(", ") + " in " + rows.join(", ")));
    QStringList extra;
    for (const QString &l : listed)
        if (!expected.contains(l))
            extra << l;
    QVERIFY2(extra.isEmpty(), qPrintable("unexpected " + extra.join(", ")));
    qInfo("About Plugins: %d rows, %d plug-ins", int(rows.size()), int(listed.size()));
}

void TestAllModelsEndToEnd::eachModel_data()
{
    QTest::addColumn<int>("index");
    // The row carries just an index, so Model need not be known to Qt's type system. The model
    // name becomes the data tag, which cleanup() uses to name a failed row.
    for (int i = 0; i < models().size(); ++i)
        QTest::newRow(models().at(i).model) << i;
}

void TestAllModelsEndToEnd::eachModel()
{
    QFETCH(int, index);
    const Model &m = models().at(index);
    const bool tool = m.tree == toolsMenu;
    const QString serial = tool ? QString::fromLatin1(m.device) : QString();
    // Lark gives "serial:lark" and Marvo gives "Marvo-1". A tool without a device gets an empty
    // key, which does no harm as its query is empty and the wire is not searched for it.
    const QString key = serial.isEmpty() ? QString::fromLatin1(m.device) : "serial:" + serial;
    QVERIFY2(!m_window->openPlugin(), "a plug-in is still open");
    m_hostBoxes.clear();
    const int boxesBefore = m_boxes->seen.size();
    QElapsedTimer clock;
    clock.start();

    // Found where the user finds it.
    QAction *action = nullptr;
    if (tool) {
        action = toolAction(m.plugin);
        QVERIFY2(action, "no Tools menu entry");
        QVERIFY(action->isEnabled());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(treeRows(m_window.get(), m.tree).contains(m.device), 20000);
    }
    // Both marks are taken once the device has been found and just before the window opens, so
    // whatever comes on top is counted to this row's plug-in.
    const int from = m_wire.of(key).size();
    const Footprint before = Footprint::now();

    // Opened, and the model's own plug-in and window in the host.
    if (tool)
        action->trigger();
    else if (m.tree == danteTree)
        m_window->handleDevTreeItemDblClick(m.device);
    else if (m.tree == aesTree)
        m_window->handleAESDevTreeItemDblClick(m.device);
    else
        m_window->handleVCTRLDevTreeItemDblClick(m.device);
    QTRY_VERIFY2_WITH_TIMEOUT(opened(m), "its window did not open", 20000);
    // restart() returns the time so far and begins again, so opening, query, closing and settling
    // are each timed on their own.
    const qint64 openMs = clock.restart();
    TavroPlugin *plugin = m_window->openPlugin();
    TavroPluginFactory *factory = plugin->factory();
    QCOMPARE(factory->pluginName(), QString::fromLatin1(m.plugin));
    QCOMPARE(factory->productId(), QString::fromLatin1(m.productId));
    QCOMPARE(factory->pluginVersion(), QString::fromLatin1(m.version));
    // A device's row must name one of the factory's model ids. For a tool the model name is just a
    // label, so the test is waived.
    QVERIFY2(factory->modelIds().contains(m.model) || tool, qPrintable(factory->modelIds().join(',')));
    QWidget *window = plugin->mainWindow();
    // Stored before the query runs, so a row that fails later still counts as opened. The order is
    // product id, plug-in name, window class; sharedProductIdsOpenTheirOwnModel() reads positions
    // 1 and 2.
    m_opened[m.model] = QStringList { m.productId, factory->pluginName(), window->metaObject()->className() };

    // A serial tool is pointed at its device's port and connected.
    if (!serial.isEmpty()) {
        auto *port = window->findChild<QComboBox *>(serial == "saffin" ? "comboBox" : "com_port_comboBox");
        QVERIFY(port);
        const QString link = m_serial.at(serial)->link;
        // The window may not list the simulator's port by itself, so it is added when absent. The
        // second findText then gives the right index in either case.
        if (port->findText(link) < 0)
            port->addItem(link);
        port->setCurrentIndex(port->findText(link));
        auto *connectButton = window->findChild<QPushButton *>("connect_pushButton");
        QVERIFY(connectButton);
        connectButton->click();
    }

    // The query through on the wire; a tool without a device sends nothing by itself.
    if (m.query.isEmpty()) {
        // Both kinds of sending are watched, as a request that waits for no reply is also one the
        // tool should not make unasked.
        QSignalSpy sent(plugin, &TavroPlugin::sendVelmarAsciiMsg);
        QSignalSpy sentNoWait(plugin, &TavroPlugin::sendVelmarAsciiMsgNoWait);
        QTest::qWait(1000);
        QCOMPARE(sent.count() + sentNoWait.count(), 0);
    } else {
        QString state;
        const bool done = QTest::qWaitFor(
            [&] {
                state = queryState(key, from, m.query);
                // Ends the wait as soon as the plug-in disappears, without using up the minute.
                // state keeps the last reason, which goes into the failure message.
                return state.isEmpty() || !m_window->openPlugin();
            },
            60000);
        // Tested before done, because a plug-in that closed can also end the wait with done true;
        // this way the real cause is reported.
        QVERIFY2(m_window->openPlugin() == plugin, "the plug-in closed during its query");
        QVERIFY2(done, qPrintable("query not through: " + state));
    }
    const qint64 queryMs = clock.restart();

    // Closed by the host (the configuration question answered "Close"), or by its own button.
    QPointer<TavroPlugin> watched(plugin);
    QVERIFY2(close(m), "the window refused to close");
    // The host must have let go of the plug-in and the object must be destroyed, which the
    // QPointer shows by turning null. From here on plugin, factory and window must not be used.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin() && !watched, 10000);
    const qint64 closeMs = clock.restart();

    // Nothing left running once it is gone; Qt's own pool threads may take their idle time.
    QString excess;
    QString firstExcess;
    const bool clean = QTest::qWaitFor(
        [&] {
            excess = Footprint::now().excessOver(before);
            // Keeps the first excess that was seen, so the summary shows what took time to go away
            // even when the row ends well. It stays empty if the first look finds nothing.
            if (firstExcess.isEmpty())
                firstExcess = excess;
            return excess.isEmpty();
        },
        40000);
    const qint64 settleMs = clock.elapsed();
    QStringList boxes = m_hostBoxes;
    for (int i = boxesBefore; i < m_boxes->seen.size(); ++i)
        boxes << m_boxes->seen.at(i).title + ": " + m_boxes->seen.at(i).text;
    // Printed before the final check, so a row that leaves something behind still reports its
    // times and boxes.
    qInfo("%s: %s from %s, opened %lld ms, query %lld ms, closed %lld ms, settled %lld ms%s%s",
        m.model, m.plugin, tool ? "Tools menu" : m.tree, openMs, queryMs, closeMs, settleMs,
        firstExcess.isEmpty() ? "" : qPrintable(" (at first " + firstExcess + ")"),
        boxes.isEmpty() ? "" : qPrintable(", boxes: " + boxes.join(" | ").replace('\n', ' ')));
    QVERIFY2(clean, qPrintable("left behind: " + excess));
}

bool TestAllModelsEndToEnd::close(const Model &m)
{
    // Without a button of its own the window is closed through the host, which can refuse. With
    // one, true says no more than that the button was found and clicked; eachModel() then waits
    // for the plug-in to go.
    if (!m.closeButton)
        return m_window->closeOpenPlugin();
    auto *button = m_window->openPlugin()->mainWindow()->findChild<QPushButton *>(m.closeButton);
    if (!button)
        return false;
    button->click();
    return true;
}

// A row that failed with its plug-in open does not hold up the next ones.
void TestAllModelsEndToEnd::cleanup()
{
    // Comes first, so the logs are saved as they stood at the failure, before the closing below
    // adds to them. For a test without data rows the tag is empty.
    keepLogsOnFailure(QString::fromLatin1(QTest::currentDataTag()));
    if (!m_window || !m_window->openPlugin())
        return;
    QPointer<TavroPlugin> open(m_window->openPlugin());
    // If the host cannot close it and it still exists, its own close button is tried, as some
    // windows go by that alone. The QPointer is tested again because the attempt may have
    // destroyed the plug-in.
    if (!m_window->closeOpenPlugin() && open && open->mainWindow())
        if (auto *button = open->mainWindow()->findChild<QPushButton *>("close_pushButton"))
            button->click();
    // A plug-in that stays is reported as a warning here; the next row then stops at its check
    // that none is open.
    if (!QTest::qWaitFor([&] { return !open; }, 10000))
        qWarning("the plug-in stayed open");
}

// Plug-ins that share a product id each opened their own model's window.
void TestAllModelsEndToEnd::sharedProductIdsOpenTheirOwnModel()
{
    // All three are keyed by product id: the plug-ins that opened, their window classes, and what
    // the table expects. Being sets, they hold Kerro_Plugin once although two models use it.
    QHash<QString, QSet<QString>> plugins;
    QHash<QString, QSet<QString>> windows;
    QHash<QString, QSet<QString>> expected;
    for (const Model &m : models()) {
        if (qstrcmp(m.productId, "NA") == 0)
            continue;
        expected[m.productId] << m.plugin;
        const QStringList seen = m_opened.value(m.model);
        // Needs the rows of eachModel() to have run in this process; called on its own, the test
        // ends here with the first model that has a product id.
        QVERIFY2(!seen.isEmpty(), qPrintable(QStringLiteral("%1 did not open").arg(m.model)));
        QCOMPARE(seen.at(1), QString::fromLatin1(m.plugin));
        plugins[m.productId] << seen.at(1);
        windows[m.productId] << seen.at(2);
    }
    for (const char *id : { "1", "2", "5", "11", "13", "15", "16", "18" }) {
        // Guards the list of ids itself: each must stand for several plug-ins in the table, or the
        // comparison would prove nothing. Id 11, for example, has Dessar_Plugin and Caldor_Plugin.
        QVERIFY2(expected.value(id).size() > 1, id);
        QCOMPARE(plugins.value(id), expected.value(id));
        // Two plug-ins that showed the same window class would leave fewer classes than plug-ins.
        // For id 11 there must be two of each.
        QVERIFY2(windows.value(id).size() == plugins.value(id).size(),
            qPrintable(QStringLiteral("product id %1: windows %2").arg(id, QStringList(windows.value(id).values()).join(","))));
    }
}

QTEST_MAIN(TestAllModelsEndToEnd)
#include "tst_e2e_allmodels.moc"
