// The main window beside 28 healthy simulated Dante devices (adverts, routing, commands):
// what the rows and the status bar say once discovery has run.
#include <MainWindow.h>
#include <ShellPlatform.h>
#include <TavroThreads.h>

#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>
#include <DevDisco.h>

#include <QAbstractItemModel>
#include <QAbstractProxyModel>
#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <QPushButton>

#include "E2eHost.h"

#include "../../mdns/linksocket.h"

#include <poll.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {
constexpr int kDevices = 28;

// The queries for one pointer name heard on the link (ours, looped back), each with the time it
// came in and whether it asks for a unicast answer. A thread of its own reads them: the window's
// thread sleeps through a Rediscover.
class DanteQueries
{
public:
    DanteQueries(int ifIndex, const QByteArray &name)
        : m_fd(mdnsLinkSocket(uint32_t(ifIndex)))
        , m_name(name)
    {
        if (m_fd < 0)
            return;
        m_clock.start();
        m_reader = std::thread([this] { read(); });
    }
    ~DanteQueries()
    {
        m_stop = true;
        if (m_reader.joinable())
            m_reader.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    qint64 now() const { return m_clock.elapsed(); }
    struct Heard
    {
        qint64 at;
        bool unicast;
    };
    std::vector<Heard> heard() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_heard;
    }

private:
    void read()
    {
        char buf[9000];
        while (!m_stop) {
            pollfd p { m_fd, POLLIN, 0 };
            if (poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            QMdnsEngine::Message m;
            if (n < 12 || !QMdnsEngine::fromPacket(QByteArray(buf, int(n)), m) || m.isResponse())
                continue;
            for (const QMdnsEngine::Query &q : m.queries()) {
                if (q.type() == QMdnsEngine::PTR && q.name() == m_name) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_heard.push_back({ m_clock.elapsed(), q.unicastResponse() });
                }
            }
        }
    }
    int m_fd = -1;
    const QByteArray m_name;
    QElapsedTimer m_clock;
    std::atomic<bool> m_stop { false };
    mutable std::mutex m_mutex;
    std::vector<Heard> m_heard; // copied whole under the lock
    std::thread m_reader;
};
}

class TestDanteRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyRowReadyWithoutATimeout();
    void rediscoverAsksTheNetworkAtOnce();

private:
    QTemporaryDir m_home;
};

void TestDanteRows::initTestCase()
{
    const E2eHost host;
    if (!host.inTestNetwork())
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    QVERIFY(m_home.isValid());
    host.prepare(m_home.path());
    // The discovery's retry lines reach the info log with the debug switch on.
    QSettings settings(ShellPlatform::settingsFile(), QSettings::IniFormat);
    settings.setValue("mainwindow/debug", true);
}

// A healthy network: each device answers every discovery question at once, so no step may
// wait out its ten-second limit, and the rows and the error count say all is well.
void TestDanteRows::everyRowReadyWithoutATimeout()
{
    auto window = std::make_unique<MainWindow>();
    QVERIFY(window->threads()->isReady());
    window->show();
    DanteModule *dante = window->threads()->getDanteModule();
    auto label = [&](const char *name) { return window->findChild<QLabel *>(name)->text(); };
    QTRY_COMPARE_WITH_TIMEOUT(int(dante->getDanteDevices()->danteDevices().size()), kDevices, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(label("statusDevicesLabel"), QString("Devices: %1  ").arg(kDevices), 10000);
    const auto ready = [&] {
        int n = 0;
        for (DanteDevice *d : dante->getDanteDevices()->danteDevices())
            n += d->isPresent() && d->discoveryMachine()
                && d->discoveryMachine()->state() == DevDisco::StateDone;
        return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(ready(), kDevices, 90000);
    QTRY_COMPARE_WITH_TIMEOUT(label("statusErrorsLabel"), QString("Errors: 0  "), 10000);

    QStringList timedOut;
    auto *log = window->findChild<QListWidget *>("listWidget");
    for (int i = 0; i < log->count(); ++i)
        if (log->item(i)->text().contains("timeout retry"))
            timedOut << log->item(i)->text();
    QVERIFY2(timedOut.isEmpty(),
        qPrintable(QString("%1 discovery steps ran into their time limit, first: %2")
                       .arg(timedOut.size())
                       .arg(timedOut.value(0))));

    // No row is drawn as compromised.
    auto *view = window->findChild<QTreeView *>("treeView");
    QAbstractItemModel *model = view->model();
    if (auto *proxy = qobject_cast<QAbstractProxyModel *>(model))
        model = proxy->sourceModel();
    QCOMPARE(model->rowCount(), kDevices);
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex row = model->index(r, 0);
        QVERIFY2(model->data(row, Qt::ToolTipRole).toString().isEmpty(),
            qPrintable(model->data(row, Qt::DisplayRole).toString() + " reads compromised"));
    }
    window->close();
}

// A user who presses Rediscover because a device is missing has the network asked: the Dante
// browse queries go out within a second, as new questions (the first asks for a unicast
// answer), though the browse had backed off to 16 s between queries and stops and starts
// again within the second.
void TestDanteRows::rediscoverAsksTheNetworkAtOnce()
{
    // the device browse's own queries at 0, 1, 3, 7 and 15 s: the next is due 16 s later (the
    // reconfirmations of devices ask in between)
    DanteQueries queries(E2eHost().interfaceIndex, "_netaudio-arc._udp.local.");
    QVERIFY(queries.isOpen());
    auto window = std::make_unique<MainWindow>();
    QVERIFY(window->threads()->isReady());
    window->show();
    DanteModule *dante = window->threads()->getDanteModule();
    QTRY_COMPARE_WITH_TIMEOUT(int(dante->getDanteDevices()->danteDevices().size()), kDevices, 60000);
    const auto asked = [&](size_t from = 0) {
        const std::vector<DanteQueries::Heard> all = queries.heard();
        return std::vector<DanteQueries::Heard>(all.begin() + qMin(from, all.size()), all.end());
    };
    QTRY_VERIFY_WITH_TIMEOUT(!asked().empty(), 30000);
    QTest::qWait(int(qMax<qint64>(0, asked().front().at + 16000 - queries.now())));
    const size_t before = queries.heard().size();
    const qint64 pressed = queries.now();
    window->findChild<QAction *>("actionDante_Rediscover_Devices")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!asked(before).empty(), 20000);
    const DanteQueries::Heard first = asked(before).front();
    qInfo("first Dante browse query %lld ms after Rediscover", first.at - pressed);
    QVERIFY2(first.at - pressed <= 1000, QByteArray::number(first.at - pressed));
    QVERIFY(first.unicast);
    QTRY_COMPARE_WITH_TIMEOUT(int(dante->getDanteDevices()->danteDevices().size()), kDevices, 30000);
    window->close();
}

QTEST_MAIN(TestDanteRows)
#include "tst_e2e_dante_rows.moc"
