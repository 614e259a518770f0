#include <MainWindow.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>

#include <QCheckBox>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "E2eHost.h"
#include "SimLog.h"

#include <memory>

namespace {

// The panels that subscribe to Dante metering, one simulated unit each. The Gorvik's close
// button leaves the metering alone, but its window's close ends it as every other's does: a
// subscription left behind a closed panel is one the program can no longer end.
const QStringList panels = { "Borsk-1", "Quivel-1", "Durnel-1", "Gorvik-1", "Tolm-1", "Welmo-1",
    "Zephan-1" };
constexpr int meteringChannel = 1;

} // namespace

// Every metering panel of the real program, opened from the device tree and closed each way a
// user meets: the device left metering at the local conmon server after the panel went is a
// subscription the program can no longer end.
class TestMeteringEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void closedPanelLeavesNoMetering_data();
    void closedPanelLeavesNoMetering();

private:
    bool startHost();
    DanteDevice *device(const QString &name) const { return danteRecord(m_window.get(), name); }
    // The conmon server's metering subscribe ("conmon_subscribe") or unsubscribe entries for
    // name from entry from of the whole log on.
    int count(const QString &event, const QString &name, int from) const
    {
        int n = 0;
        const QList<QJsonObject> all = simEvents(m_hostLog, event);
        for (int i = from; i < all.size(); ++i)
            n += all.at(i).value("device").toString() == name
                && all.at(i).value("channel").toInt() == meteringChannel;
        return n;
    }
    int logSize(const QString &event) const { return simEvents(m_hostLog, event).size(); }

    QTemporaryDir m_home;
    QString m_hostLog;
    std::unique_ptr<MainWindow> m_window;
};

bool TestMeteringEndToEnd::startHost()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    for (const QString &name : panels) {
        if (!QTest::qWaitFor([&] { return danteDiscoveryDone(m_window.get(), name); }, 60000)) {
            qWarning("%s not discovered", qPrintable(name));
            return false;
        }
    }
    return true;
}

void TestMeteringEndToEnd::initTestCase()
{
    const E2eHost host;
    if (!host.inTestNetwork())
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    m_hostLog = host.hostLog;
    QVERIFY(m_home.isValid());
    host.prepare(m_home.path());
    // A reply time-out box must end its case, not hold the suite.
    new StrayBoxGuard(15000);
    QVERIFY(startHost());
}

void TestMeteringEndToEnd::cleanupTestCase()
{
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

void TestMeteringEndToEnd::closedPanelLeavesNoMetering_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    // The host closes the panel to open another device, or to end the program; the panel's
    // own close button waits a while for its last commands, and a record change or a resize
    // in that wait subscribes again.
    for (const char *path : { "another device", "close button, record change in the wait",
             "close button, resize in the wait", "program end" }) {
        for (const QString &name : panels)
            QTest::newRow(qPrintable(name + ": " + path)) << name << QString(path);
    }
}

void TestMeteringEndToEnd::closedPanelLeavesNoMetering()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    if (!m_window)
        QVERIFY(startHost());
    // The panel the last case opened goes first, so that this case counts its own panel only.
    if (TavroPlugin *before = m_window->openPlugin()) {
        const QString last = before->deviceName();
        QVERIFY(m_window->closeOpenPlugin());
        QTRY_COMPARE_WITH_TIMEOUT(
            count("conmon_unsubscribe", last, 0), count("conmon_subscribe", last, 0), 10000);
    }
    const int subscribed = logSize("conmon_subscribe");
    const int unsubscribed = logSize("conmon_unsubscribe");
    TavroPlugin *plugin = openFromDanteTree(m_window.get(), name);
    QVERIFY(plugin);
    QTRY_COMPARE_WITH_TIMEOUT(count("conmon_subscribe", name, subscribed), 1, 15000);

    if (path == "another device") {
        const QString other = name == panels.first() ? panels.last() : panels.first();
        m_window->handleDevTreeItemDblClick(other);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->openPlugin() && m_window->openPlugin()->device() == device(other), 10000);
    } else if (path == "program end") {
        QVERIFY(m_window->close());
        m_window.reset();
    } else {
        QPointer<QWidget> panel = plugin->mainWindow();
        // The Zephan waits for its identify to go off only while it is on.
        if (auto *identify = panel->findChild<QCheckBox *>("identify_checkBox")) {
            if (!identify->isChecked())
                identify->click();
        }
        QPointer<taDevice> record = plugin->device();
        const bool resize = path.contains("resize");
        // Runs from the first event loop after the click: the close's own wait.
        QTimer::singleShot(0, this, [panel, record, resize] {
            if (!panel || !record)
                return;
            if (resize)
                panel->resize(panel->size() + QSize(8, 8));
            else
                QMetaObject::invokeMethod(record, "DataChanged");
        });
        auto *close = panel->findChild<QPushButton *>("close_pushButton");
        QVERIFY(close);
        close->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 10000);
    }
    // As many ends as starts at the server, and none started after.
    QTRY_COMPARE_WITH_TIMEOUT(count("conmon_unsubscribe", name, unsubscribed),
        count("conmon_subscribe", name, subscribed), 10000);
    QVERIFY(count("conmon_subscribe", name, subscribed) >= 1);
}

QTEST_MAIN(TestMeteringEndToEnd)
#include "tst_e2e_metering.moc"
