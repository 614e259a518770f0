// The window on a host with two interfaces while Dante devices are listed: switching, in the
// interface dialog, to the one whose cable is out (pulled while the dialog is open: the dialog
// offers only interfaces that are up), and the chosen one's cable pulled for 10 s and plugged
// again. The "Network Interface issues" box runs modally as it does for a user, so
// whatever still waits inside the code that raised it shows as a stalled or hung GUI thread.
#include <QPushButton>

#include "E2eHost.h"
#include "HangWatchdog.h"

#include <AES67Devices.h>
#include <AES67Module.h>
#include <NetworkInterfaceDialog.h>
#include <VCTRLDevices.h>
#include <VCTRLModule.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QStringList kDanteNames = { "Foyer-2", "Stagebox-1", "Wall-3" };
const QString kAes67Name = "Rack-AES";
const QString kControlName = "Desk-Ctrl";
const QString kAdapterText = "Warning:  Network Interface issues";
const QString kAdapterInformative
    = "The active network adapter is not functioning properly.\r\n\r\n"
      "Please check to ensure that the network adapter is enabled and connected properly to the "
      "audio network.\r\n\r\n"
      "If you're using a USB to Ethernet network adapter, please ensure the adapter is plugged "
      "in.\r\n";
// How long the box stays up before it is answered, as a user reads it.
constexpr int kBoxOpenMs = 700;
constexpr int kCableOutMs = 10000;
constexpr qint64 kMaxStallMs = 1000;

struct SeenBox
{
    QString title;
    QString text;
    QString informative;
};

// The longest time between two turns of the GUI thread's event loops (nested ones included).
class StallMeter
{
public:
    StallMeter()
    {
        m_tick.setInterval(10);
        QObject::connect(
            &m_tick, &QTimer::timeout, [this] { m_worst = qMax(m_worst, m_since.restart()); });
    }
    void start()
    {
        m_worst = 0;
        m_since.start();
        m_tick.start();
    }
    qint64 worst()
    {
        // The gap up to now counts as well.
        return qMax(m_worst, m_since.elapsed());
    }

private:
    QTimer m_tick;
    QElapsedTimer m_since;
    qint64 m_worst = 0;
};

} // namespace

class TestNetworkInterface : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void switchToAnInterfaceWithoutLink();
    void cablePulledAndPluggedBack();

private:
    bool link(const QString &hostInterface, const char *state);
    bool everyDeviceListed();
    QList<SeenBox> adapterBoxes() const;
    void switchInterface(int index, const std::function<void()> &beforeOk = nullptr);

    QTemporaryDir m_home;
    std::unique_ptr<MainWindow> m_window;
    QList<SeenBox> m_boxes;
    int m_first = -1;
    int m_second = -1;
};

bool TestNetworkInterface::link(const QString &hostInterface, const char *state)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(TAVRO_LINK_SCRIPT, { hostInterface, state });
    // The window goes on meanwhile, as it does while a cable is pulled.
    // The script gives the carrier 10 s; a loaded machine may add to that.
    return QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 30000)
        && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void TestNetworkInterface::initTestCase()
{
    const E2eHost host;
    if (!host.inTestNetwork() || qEnvironmentVariable("TESTNET_HOST_IF2").isEmpty())
        QSKIP("needs the simulator in the test network with a second host interface (testnet.sh "
              "-2, run through ctest as root)");
    QVERIFY(m_home.isValid());
    host.prepare(m_home.path());
    m_first = host.interfaceIndex;
    m_second
        = QNetworkInterface::interfaceFromName(qEnvironmentVariable("TESTNET_HOST_IF2")).index();
    QVERIFY(m_second > 0);
    // Every box runs modally for a while, as for a user; the adapter box is the one counted.
    ShellPrompts::runBox = [this](QMessageBox &box) {
        m_boxes << SeenBox { box.windowTitle(), box.text(), box.informativeText() };
        qWarning("box: %s: %s", qPrintable(box.windowTitle()), qPrintable(box.text()));
        QTimer::singleShot(kBoxOpenMs, &box, [&box] {
            if (QAbstractButton *button = box.defaultButton())
                button->click();
            else
                box.done(QMessageBox::Ok);
        });
        return box.exec();
    };
    m_window = std::make_unique<MainWindow>();
    QVERIFY(m_window->threads()->isReady());
    m_window->show();
    QTRY_VERIFY_WITH_TIMEOUT(everyDeviceListed(), 90000);
}

void TestNetworkInterface::cleanupTestCase()
{
    if (m_window)
        m_window->close();
    m_window.reset();
}

// Every simulated device in its tree, present, and the Dante ones fully discovered.
bool TestNetworkInterface::everyDeviceListed()
{
    MainWindow *w = m_window.get();
    QStringList dante = treeRows(w);
    dante.sort();
    if (dante != kDanteNames)
        return false;
    for (const QString &name : kDanteNames) {
        if (!danteDiscoveryDone(w, name) || !danteRecord(w, name)->isPresent())
            return false;
    }
    if (treeRows(w, "aesdevs_treeView") != QStringList { kAes67Name }
        || treeRows(w, "vctrl_treeView") != QStringList { kControlName })
        return false;
    AES67Device *aes = w->threads()->getAES67Module()->getAES67Devices()->findByName(kAes67Name);
    VCTRLDevice *ctrl = w->threads()->getVCTRLModule()->getVCTRLDevices()->findByName(kControlName);
    return aes && aes->isPresent() && ctrl && ctrl->isPresent();
}

QList<SeenBox> TestNetworkInterface::adapterBoxes() const
{
    QList<SeenBox> out;
    for (const SeenBox &b : m_boxes) {
        if (b.text == kAdapterText)
            out << b;
    }
    return out;
}

// As the user does it: the dialog from the menu, the entry of that interface, Ok.
void TestNetworkInterface::switchInterface(int index, const std::function<void()> &beforeOk)
{
    m_window->netInterfaceShow();
    NetworkInterfaceDialog *dialog = m_window->networkDialog();
    QVERIFY(dialog->isVisible());
    auto *combo = dialog->findChild<QComboBox *>("comboBox");
    QVERIFY(combo);
    const int row = combo->findData(index);
    QStringList offered;
    for (int i = 0; i < combo->count(); ++i)
        offered << combo->itemText(i);
    QVERIFY2(
        row > 0, qPrintable("the interface is not offered in the dialog: " + offered.join(", ")));
    combo->setCurrentIndex(row);
    QCOMPARE(dialog->selectedIndex(), index);
    if (beforeOk)
        beforeOk();
    dialog->accept();
}

// The second interface has no link while the first one's Dante devices are listed: their rows
// go and the window warns once, when the switch has returned (the notices of every hub's
// re-start share one box), and nothing waits in the box: no hub holds a lock of its own while
// its notices run, so the slots that run in the box's loop go on.
void TestNetworkInterface::switchToAnInterfaceWithoutLink()
{
    const HangWatchdog watchdog(120000, "the switch to an interface without link");
    m_boxes.clear();
    StallMeter stall;
    stall.start();
    const QString second = qEnvironmentVariable("TESTNET_HOST_IF2");
    switchInterface(m_second, [&] { QVERIFY(link(second, "down")); });
    QCOMPARE(m_window->networkIndex(), m_second);
    QTRY_COMPARE_WITH_TIMEOUT(adapterBoxes().size(), 1, 20000);
    // No second box for the same switch.
    QTest::qWait(3 * kBoxOpenMs);
    QCOMPARE(adapterBoxes().size(), 1);
    const SeenBox box = adapterBoxes().first();
    QCOMPARE(box.title, QString());
    QCOMPARE(box.informative, kAdapterInformative);
    QVERIFY(treeRows(m_window.get()).isEmpty());
    QVERIFY(m_window->threads()->getDanteModule()->isInitialized());
    const qint64 worst = stall.worst();
    qInfo("switch to %s: longest GUI stall %lld ms, %d adapter box(es)", qPrintable(second), worst,
        int(adapterBoxes().size()));
    QVERIFY2(worst <= kMaxStallMs, qPrintable(QString("the GUI stalled %1 ms").arg(worst)));

    // Back to the first interface: its devices are listed again, without a box.
    QVERIFY(link(second, "up"));
    m_boxes.clear();
    stall.start();
    switchInterface(m_first);
    QTRY_VERIFY_WITH_TIMEOUT(everyDeviceListed(), 90000);
    QVERIFY(adapterBoxes().isEmpty());
    qInfo("back on %s: longest GUI stall %lld ms",
        qPrintable(qEnvironmentVariable("TESTNET_HOST_IF")), stall.worst());
    QVERIFY2(stall.worst() <= kMaxStallMs,
        qPrintable(QString("the GUI stalled %1 ms").arg(stall.worst())));
}

// The chosen interface's cable out for 10 s: the window warns once without a stall, and once
// the cable is back every device is listed again.
void TestNetworkInterface::cablePulledAndPluggedBack()
{
    const HangWatchdog watchdog(150000, "the cable pulled and plugged back");
    QVERIFY(everyDeviceListed());
    m_boxes.clear();
    StallMeter stall;
    stall.start();
    const QString cable = qEnvironmentVariable("TESTNET_HOST_IF");
    QVERIFY(link(cable, "down"));
    QElapsedTimer out;
    out.start();
    QTRY_COMPARE_WITH_TIMEOUT(adapterBoxes().size(), 1, kCableOutMs);
    QTest::qWait(int(qMax<qint64>(0, kCableOutMs - out.elapsed())));
    QVERIFY(link(cable, "up"));
    QElapsedTimer back;
    back.start();
    QTRY_VERIFY_WITH_TIMEOUT(everyDeviceListed(), 90000);
    const qint64 relisted = back.elapsed();
    QCOMPARE(adapterBoxes().size(), 1);
    QCOMPARE(adapterBoxes().first().informative, kAdapterInformative);
    const qint64 worst = stall.worst();
    qInfo("cable out %d s: longest GUI stall %lld ms, %d adapter box(es), every device listed "
          "again %lld ms after the cable came back",
        kCableOutMs / 1000, worst, int(adapterBoxes().size()), relisted);
    QVERIFY2(worst <= kMaxStallMs, qPrintable(QString("the GUI stalled %1 ms").arg(worst)));
}

QTEST_MAIN(TestNetworkInterface)
#include "tst_e2e_netif.moc"
