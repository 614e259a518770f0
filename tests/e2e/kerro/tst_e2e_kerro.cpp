#include <MainWindow.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroPluginFactory.h>
#include <TavroThreads.h>

#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QFileInfo>
#include <QtTest>

#include "Capture.h"
#include "BoxAnswerer.h"
#include "E2eHost.h"
#include "SimProcess.h"
#include "UdpFaults.h"

#include <memory>

namespace {

const QString kerro = QStringLiteral("Kerro-1");
const QString serrel = QStringLiteral("Serrel-1");
const QString timeoutText = QStringLiteral("Warning:  Communications with the device have timed out.");
const QString group = QStringLiteral("239.1.2.3");

// The port of the window's unicast listener on this PC.
const quint16 listenerPort = 59595;
const char *const reservedPorts = "/proc/sys/net/ipv4/ip_local_reserved_ports";

QByteArray netNamespace(const char *link)
{
    char name[64] = {};
    const ssize_t n = ::readlink(link, name, sizeof name - 1);
    return n > 0 ? QByteArray(name, int(n)) : QByteArray();
}

// The window's unicast listener binds a fixed port that lies in the range the system hands to
// sockets asking for any free port, and the program opens a dozen of those. One that drew that
// port by chance took the station's reports, the listener never bound, and nothing reached the
// window. The test network is this test's own: keep the port out of that range there.
bool keepOutOfFreePorts(quint16 port)
{
    // Never in the machine's own network.
    if (netNamespace("/proc/self/ns/net") == netNamespace("/proc/1/ns/net"))
        return false;
    QFile file(reservedPorts);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray list = file.readAll().trimmed();
    file.close();
    for (const QByteArray &part : list.split(',')) {
        const QList<QByteArray> ends = part.trimmed().split('-');
        bool ok1 = false, ok2 = false;
        const uint low = ends.first().toUInt(&ok1), high = ends.last().toUInt(&ok2);
        if (ok1 && ok2 && low <= port && port <= high)
            return true;
    }
    const QByteArray kept = list.isEmpty() ? QByteArray::number(port) : list + ',' + QByteArray::number(port);
    return file.open(QIODevice::WriteOnly) && file.write(kept) == kept.size() && file.flush();
}

QStringList hexOf(const QStringList &latin1)
{
    QStringList out;
    for (const QString &s : latin1)
        out << QString::fromLatin1(s.toLatin1().toHex(' '));
    return out;
}

} // namespace

class TestKerroEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void listenerPortNeverHandedOut();
    void bothModelsListed();
    void kerroOpensWithItsRead();
    void kerroCloseRestoresTheServer();
    void serrelOpensWithItsRead();
    void controlsSendTheirMessages();
    void multicastDatagramsMarkTheZones();
    void mappedToThisPc();
    void droppedRequestAsksToRetry();
    void screenshotAtDefaultSize();
    void presetFileRoundTrip();
    void foreignPresetWarns();
    void deviceStoreEnds_data();
    void deviceStoreEnds();
    void devicePresetsReread();
    void wireDecodes();

private:
    // Commands the station received since entry from, as hex for binary ones and text for words.
    QStringList received(const QString &device, int from = 0) const
    {
        QStringList out;
        const QList<QJsonObject> all = simEvents(m_deviceLog, "udp_command");
        for (int i = from; i < all.size(); ++i)
            if (all.at(i).value("device").toString() == device)
                out << all.at(i).value("data").toString();
        return out;
    }
    QStringList binary(const QString &device, int from = 0) const
    {
        QStringList out;
        for (const QString &s : received(device, from))
            if (!s.isEmpty() && s.at(0).unicode() < 0x1F)
                out << s;
        return hexOf(out);
    }
    int logSize() const { return simEvents(m_deviceLog, "udp_command").size(); }
    QJsonObject state(const QString &device) const
    {
        return simControl(m_deviceControl, { { "op", "kerro_state" }, { "device", device } });
    }
    bool press(const QString &device, int control, int active) const
    {
        return simOk(m_deviceControl, { { "op", "kerro_press" }, { "device", device }, { "control", control },
                                          { "active", active } });
    }
    bool fault(const QString &device, const QString &mode)
    {
        return simOk(m_deviceControl, { { "op", "fault" }, { "device", device }, { "mode", mode } });
    }
    // A datagram from this PC, not from the station, that names the station.
    bool spoof(const QString &target, const QByteArray &datagram, bool multicast)
    {
        QProcess socat;
        QString address = "UDP4-DATAGRAM:" + target;
        if (multicast)
            address += ",ip-multicast-if=192.0.2.1";
        socat.start("socat", { "-u", "STDIN", address });
        if (!socat.waitForStarted(5000))
            return false;
        socat.write(datagram);
        socat.closeWriteChannel();
        return socat.waitForFinished(5000) && socat.exitCode() == 0;
    }
    QWidget *window() const { return m_window->openPlugin() ? m_window->openPlugin()->mainWindow() : nullptr; }
    template <typename T> T *w(const char *name) const
    {
        T *found = window() ? window()->findChild<T *>(name) : nullptr;
        if (!found)
            qWarning("no Kerro widget %s", name);
        return found;
    }
    bool frameReady() const
    {
        auto *frame = w<QWidget>("plugin_frame");
        return frame && frame->isEnabled();
    }
    DanteDevice *record(const QString &name) const
    {
        return m_window->threads()->getDanteModule()->getDanteDevices()->findByName(name);
    }
    bool open(const QString &name)
    {
        if (m_window->openPlugin())
            m_window->closeOpenPlugin();
        m_window->handleDevTreeItemDblClick(name);
        return QTest::qWaitFor(
            [&] { return m_window->openPlugin() && m_window->openPlugin()->device() == record(name); }, 10000);
    }
    // Whether the painted control shows that picture: of the pictures in its folder, the one
    // closest to what the control draws, each drawn over the control's background.
    bool shows(const char *control, const QString &picture) const
    {
        QWidget *button = w<QWidget>(control);
        const QImage got = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QFileInfo wanted(picture);
        QString best;
        qint64 bestDistance = -1;
        for (const QString &name : QDir(wanted.path()).entryList({ "*.png" })) {
            QImage expected(got.size(), QImage::Format_RGB32);
            expected.fill(got.pixelColor(0, 0));
            {
                QPainter painter(&expected);
                painter.drawPixmap(QRect(0, 0, 72, 72), QPixmap(wanted.path() + "/" + name));
            }
            qint64 distance = 0;
            for (int y = 0; y < got.height(); ++y)
                for (int x = 0; x < got.width(); ++x) {
                    const QRgb a = got.pixel(x, y), b = expected.pixel(x, y);
                    distance += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
                }
            if (bestDistance < 0 || distance < bestDistance) {
                bestDistance = distance;
                best = name;
            }
        }
        if (best != wanted.fileName())
            qInfo("%s draws %s", control, qPrintable(best));
        return best == wanted.fileName();
    }

    QTemporaryDir m_home;
    QString m_deviceLog;
    QString m_deviceControl;
    QString m_capture;
    QProcess m_tshark;
    QByteArray m_preset;
    std::unique_ptr<MainWindow> m_window;
};

void TestKerroEndToEnd::initTestCase()
{
    const E2eHost host;
    if (!host.inTestNetwork())
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    m_deviceLog = host.deviceLog;
    m_deviceControl = host.deviceControl;
    // Before the program opens its first socket.
    QVERIFY(keepOutOfFreePorts(listenerPort));
    QVERIFY(m_home.isValid());
    host.prepare(m_home.path());
    // An independent decoder reads the messages on the link.
    m_capture = m_home.filePath("kerro.pcap");
    startCapture(m_tshark, { "-q", "-i", "tvh0", "-f", "udp port 49494" }, m_capture);
    m_window = std::make_unique<MainWindow>();
    m_window->show();
}

void TestKerroEndToEnd::cleanupTestCase()
{
    m_window.reset();
    ShellPrompts::restoreDefaults();
    if (m_tshark.state() != QProcess::NotRunning) {
        m_tshark.terminate();
        m_tshark.waitForFinished(5000);
    }
}

// A socket asking for any free port never gets the listener's port, even when it is the only
// one in the range (a chance draw of it kept the station's reports from the window).
void TestKerroEndToEnd::listenerPortNeverHandedOut()
{
    QUdpSocket later;
    bool rangeSet = false;
    const bool given = givenTheOnePort(later, listenerPort, &rangeSet);
    QVERIFY2(rangeSet, "the range of free ports could not be cut down");
    QVERIFY2(!given, "a socket asking for any free port was given the listener's port");
}

// Both models in the Dante tree with their firmware; the product id they share with other
// plug-ins does not decide: the model does.
void TestKerroEndToEnd::bothModelsListed()
{
    QTRY_VERIFY_WITH_TIMEOUT(record(kerro) && record(kerro)->mcuVersion() == 0x00010000u, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(record(serrel) && record(serrel)->mcuVersion() == 0x00010004u, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(treeRows(m_window.get()).contains(kerro) && treeRows(m_window.get()).contains(serrel),
        10000);
}

// Firmware 1.0: eleven requests, one per reply, in order; no setting sent; the replies fill
// the window; the security group and the paging mode stay hidden; push-to-talk ignores clicks.
void TestKerroEndToEnd::kerroOpensWithItsRead()
{
    const int before = logSize();
    QVERIFY(open(kerro));
    QCOMPARE(m_window->openPlugin()->factory()->pluginName(), QString("Kerro_Plugin"));
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 20000);
    QCOMPARE(binary(kerro, before), QStringList({ "02 02", "04 02", "08 02", "09 02", "0a 02", "0b 02", "0c 02",
                                        "0d 02", "0f 02", "11 02", "13 02" }));
    QCOMPARE(w<QLabel>("dev_model")->text(), QString("Kerro Paging Station"));
    QCOMPARE(w<QLabel>("dev_ip")->text(), QString("192.0.2.60"));
    QCOMPARE(w<QSpinBox>("intensity_red_spinBox")->value(), 32);
    QCOMPARE(w<QSpinBox>("intensity_green_spinBox")->value(), 64);
    QCOMPARE(w<QSpinBox>("intensity_backlight_spinBox")->value(), 100);
    QCOMPARE(w<QLineEdit>("control_server_ip_lineEdit")->text(), QString("192.168.1.20"));
    QCOMPARE(w<QLineEdit>("control_server_port_lineEdit")->text(), QString("49494"));
    QVERIFY(w<QGroupBox>("security_groupBox")->isHidden());
    QVERIFY(w<QComboBox>("paging_mode_comboBox")->isHidden());
    // Status 0x2022: zone 2 green.
    QVERIFY(shows("zone_2_pushButton", ":/images/Zone_Buttons/2/green-inactive.png"));
    QVERIFY(shows("zone_1_pushButton", ":/images/Zone_Buttons/1/white-inactive.png"));

    const int clicks = logSize();
    QTest::mouseClick(w<QWidget>("ptt_pushButton"), Qt::LeftButton);
    QTest::mouseClick(w<QWidget>("zone_3_pushButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(binary(kerro, clicks), QStringList { "01 06 00 00 20 26" }, 5000);
    QVERIFY(shows("zone_3_pushButton", ":/images/Zone_Buttons/3/green-inactive.png"));
    QVERIFY(shows("ptt_pushButton", ":/images/Zone_Buttons/ptt/ptt-white-inactive.png"));
    QTRY_COMPARE_WITH_TIMEOUT(state(kerro).value("status").toInt(), 0x2026, 5000);
}

// The close button turns identify off and points the station back at its stored server, then
// the host closes the window.
void TestKerroEndToEnd::kerroCloseRestoresTheServer()
{
    const int before = logSize();
    w<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(binary(kerro, before), QStringList({ "06 03 00", "03 08 c0 a8 01 14 c1 56" }), 5000);
}

// Firmware 1.4: all fifteen requests; security and paging mode shown as the station reports them,
// and the read sends nothing back (a reported lock mode never locks the station).
void TestKerroEndToEnd::serrelOpensWithItsRead()
{
    const int before = logSize();
    QVERIFY(open(serrel));
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 20000);
    QCOMPARE(binary(serrel, before), QStringList({ "02 02", "04 02", "08 02", "09 02", "0a 02", "0b 02", "0c 02",
                                         "0d 02", "0f 02", "11 02", "13 02", "16 02", "1a 02", "1c 02",
                                         "1e 02" }));
    QVERIFY(!w<QGroupBox>("security_groupBox")->isHidden());
    QVERIFY(!w<QComboBox>("paging_mode_comboBox")->isHidden());
    QCOMPARE(w<QComboBox>("paging_mode_comboBox")->currentText(), QString("PTT Override"));
    QCOMPARE(w<QSpinBox>("security_code_1_spinBox")->value(), 4);
    QCOMPARE(w<QSpinBox>("security_code_3_spinBox")->value(), 2);
    QCOMPARE(w<QSpinBox>("lock_behavior_timeout_spinBox")->value(), 9);
    QVERIFY(w<QCheckBox>("use_security_code_checkBox")->isChecked());
    QVERIFY(!w<QCheckBox>("intensity_enable_checkBox")->isChecked());
    QVERIFY(!w<QSlider>("intensity_backlight_horizontalSlider")->isEnabled());
    QVERIFY(!w<QCheckBox>("lockp_checkBox")->isHidden());
    QTest::qWait(300);
    QCOMPARE(binary(serrel, before).size(), 15);
}

void TestKerroEndToEnd::controlsSendTheirMessages()
{
    int before = logSize();
    w<QSpinBox>("intensity_green_spinBox")->setValue(0);
    w<QSlider>("intensity_red_horizontalSlider")->setValue(128);
    QTRY_VERIFY_WITH_TIMEOUT(binary(serrel, before).contains("10 04 80 00"), 5000);
    w<QCheckBox>("identify_checkBox")->click();
    w<QCheckBox>("identify_checkBox")->click();
    w<QComboBox>("paging_mode_comboBox")->setCurrentIndex(w<QComboBox>("paging_mode_comboBox")->findText("Keypadless"));
    w<QPushButton>("lock_behavior_unlocked_pushButton")->click();
    w<QSpinBox>("lock_behavior_timeout_spinBox")->setValue(5);
    QTRY_COMPARE_WITH_TIMEOUT(binary(serrel, before),
        QStringList({ "10 04 0a 00", "10 04 80 00", "06 03 01", "06 03 00", "1d 03 02", "19 03 02", "15 03 05" }),
        5000);
    // The station logs a message before it takes it in: the last one (the timeout) may not be
    // held yet when the log shows it; the ones before it are.
    QTRY_COMPARE_WITH_TIMEOUT(state(serrel).value("timeout").toInt(), 5, 5000);
    const QJsonObject s = state(serrel);
    QCOMPARE(s.value("red_green").toArray(), QJsonArray({ 128, 0 }));
    QCOMPARE(s.value("paging_mode").toInt(), 2);
    QCOMPARE(s.value("lock_mode").toInt(), 2);
    QCOMPARE(s.value("timeout").toInt(), 5);
    QVERIFY(!m_window->openPlugin()->settingsChanged());

    // Push-to-talk takes clicks on this model: bit 22 goes out with the rest of the word.
    before = logSize();
    QTest::mouseClick(w<QWidget>("ptt_pushButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(binary(serrel, before), QStringList { "01 06 00 40 10 00" }, 5000);
    QVERIFY(shows("ptt_pushButton", ":/images/Zone_Buttons/ptt/ptt-green-inactive.png"));

    before = logSize();
    w<QCheckBox>("lockp_checkBox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(received(serrel, before).contains("LOCKP 1\r"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(record(serrel)->paramLock() && !frameReady(), 5000);
    w<QCheckBox>("lockp_checkBox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(received(serrel, before).contains("LOCKP 0\r"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!record(serrel)->paramLock() && frameReady(), 5000);
}

// The station pointed at a group reports its zones there from its own address: the window marks
// the zone and sends the status word back. A datagram naming the station from elsewhere changes
// nothing.
void TestKerroEndToEnd::multicastDatagramsMarkTheZones()
{
    int before = logSize();
    w<QLineEdit>("control_server_ip_lineEdit")->setText(group);
    w<QLineEdit>("control_server_port_lineEdit")->setText("5000");
    QVERIFY(w<QPushButton>("control_server_apply_pushButton")->isEnabled());
    w<QPushButton>("control_server_apply_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(binary(serrel, before), QStringList { "03 08 ef 01 02 03 13 88" }, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(state(serrel).value("control_server").toString(), QString("239.1.2.3:5000"), 5000);
    QVERIFY(!w<QCheckBox>("map_to_tavro_checkBox")->isEnabled());

    before = logSize();
    QVERIFY(spoof(group + ":5000", QByteArray::fromHex("c000023d00020001"), true));
    QVERIFY(press(serrel, 2, 1));
    QTRY_COMPARE_WITH_TIMEOUT(binary(serrel, before), QStringList { "01 06 00 40 10 00" }, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(shows("zone_2_pushButton", ":/images/Zone_Buttons/2/white-active.png"), 5000);
    QVERIFY(!shows("zone_2_pushButton", ":/images/Zone_Buttons/2/white-inactive.png"));
    QVERIFY(shows("zone_1_pushButton", ":/images/Zone_Buttons/1/white-inactive.png"));
    // A control outside 1-5 marks nothing and still draws the status word.
    QVERIFY(press(serrel, 9, 1));
    QTRY_COMPARE_WITH_TIMEOUT(binary(serrel, before).size(), 2, 10000);
    QVERIFY(press(serrel, 2, 0));
    QTRY_COMPARE_WITH_TIMEOUT(binary(serrel, before).size(), 3, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(shows("zone_2_pushButton", ":/images/Zone_Buttons/2/white-inactive.png"), 5000);
}

// "Map to Tavro": the station reports to this PC's port 59595 on the wired interface; unmapping
// points it back at the stored group.
void TestKerroEndToEnd::mappedToThisPc()
{
    int before = logSize();
    w<QLineEdit>("control_server_ip_lineEdit")->setText("192.168.1.20");
    w<QLineEdit>("control_server_port_lineEdit")->setText("49494");
    w<QPushButton>("control_server_apply_pushButton")->click();
    QVERIFY(w<QCheckBox>("map_to_tavro_checkBox")->isEnabled());
    w<QCheckBox>("map_to_tavro_checkBox")->click();
    QTRY_COMPARE_WITH_TIMEOUT(binary(serrel, before), QStringList({ "03 08 c0 a8 01 14 c1 56", "03 08 c0 00 02 01 e8 cb" }),
        5000);
    QTRY_COMPARE_WITH_TIMEOUT(state(serrel).value("control_server").toString(), QString("192.0.2.1:59595"), 5000);
    QVERIFY(!w<QLineEdit>("control_server_ip_lineEdit")->isEnabled());

    before = logSize();
    QVERIFY(spoof("192.0.2.1:59595", QByteArray::fromHex("c000023d00050001"), false));
    QVERIFY(press(serrel, 5, 1));
    QTRY_COMPARE_WITH_TIMEOUT(binary(serrel, before), QStringList { "01 06 00 40 10 00" }, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(shows("ptt_pushButton", ":/images/Zone_Buttons/ptt/ptt-green-active.png"), 5000);
    QVERIFY(press(serrel, 5, 0));
    QTRY_COMPARE_WITH_TIMEOUT(binary(serrel, before).size(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(shows("ptt_pushButton", ":/images/Zone_Buttons/ptt/ptt-green-inactive.png"), 5000);

    before = logSize();
    w<QCheckBox>("map_to_tavro_checkBox")->click();
    QTRY_COMPARE_WITH_TIMEOUT(binary(serrel, before), QStringList { "03 08 c0 a8 01 14 c1 56" }, 5000);
    QVERIFY(w<QLineEdit>("control_server_ip_lineEdit")->isEnabled());
}

// A request the station drops opens the timeout box; Retry sends it again and the read ends.
void TestKerroEndToEnd::droppedRequestAsksToRetry()
{
    QVERIFY(fault(serrel, "drop"));
    BoxAnswerer boxes;
    boxes.answers << QMessageBox::Retry;
    boxes.whileOpen = [this](const BoxAnswerer::Seen &) { fault(serrel, "none"); };
    const int before = logSize();
    w<QPushButton>("refresh_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 60000);
    QCOMPARE(boxes.seen.first().text, timeoutText);
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 30000);
    const QStringList asked = binary(serrel, before);
    QCOMPARE(asked.mid(0, 2), QStringList({ "02 02", "02 02" }));
    QCOMPARE(asked.size(), 16);
}

void TestKerroEndToEnd::screenshotAtDefaultSize()
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("takes a screenshot only under an X server with E2E_SCREENSHOT set");
    QWidget *panel = window();
    const QSize need = panel->minimumSizeHint();
    for (int i = 0; i < 12 && (panel->width() < need.width() || panel->height() < need.height()); ++i) {
        m_window->resize(m_window->size() + QSize(40, 40));
        QTest::qWait(100);
    }
    qInfo("host %dx%d, panel %dx%d, needs %dx%d", m_window->width(), m_window->height(), panel->width(),
        panel->height(), need.width(), need.height());
    QTest::qWait(200);
    QVERIFY(m_window->grab().save(path));
    QVERIFY(panel->grab().save(QString(path).replace(".png", "_panel.png")));
}

// The file holds the settings of 1.4 firmware; loading it back shows them and sends red/green,
// backlight, control server, timeout and lock mode, in that order.
void TestKerroEndToEnd::presetFileRoundTrip()
{
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 10000);
    TavroPlugin *plugin = m_window->openPlugin();
    QByteArray bytes;
    plugin->recvSnapshotData(bytes);
    for (const char *part : { "<FILE_VER>1.0</FILE_VER>", "<PRODUCT_ID>5</PRODUCT_ID>",
             "<PRODUCT_NAME>Serrel Paging Station</PRODUCT_NAME>", "<PRODUCT_MCU_VER>V1.4</PRODUCT_MCU_VER>",
             "<RED_INTENSITY>128</RED_INTENSITY>", "<GREEN_INTENSITY>0</GREEN_INTENSITY>",
             "<BACKLIGHT_ENABLE>0</BACKLIGHT_ENABLE>", "<CONTROL_SERVER>192.168.1.20:49494</CONTROL_SERVER>",
             "<SEC_CODE>4.3.2</SEC_CODE>", "<SEC_TIMEOUT>5</SEC_TIMEOUT>", "<SECURITY_MODE>1</SECURITY_MODE>",
             "<PAGING_MODE>2</PAGING_MODE>" })
        QVERIFY2(bytes.contains(part), part);
    m_preset = bytes;

    w<QSlider>("intensity_red_horizontalSlider")->setValue(7);
    w<QSpinBox>("lock_behavior_timeout_spinBox")->setValue(30);
    w<QComboBox>("paging_mode_comboBox")->setCurrentIndex(0);
    QTRY_VERIFY_WITH_TIMEOUT(state(serrel).value("timeout").toInt() == 30 && state(serrel).value("paging_mode").toInt() == 0,
        5000);
    const int before = logSize();
    QSignalSpy finished(plugin, SIGNAL(presetLoadFinished(bool)));
    BoxAnswerer boxes;
    plugin->sendSnapshotData(bytes);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY(boxes.seen.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(binary(serrel, before),
        QStringList({ "10 04 80 00", "0e 04 00 28", "03 08 c0 a8 01 14 c1 56", "15 03 05", "19 03 01" }), 5000);
    QCOMPARE(w<QSlider>("intensity_red_horizontalSlider")->value(), 128);
    QCOMPARE(w<QComboBox>("paging_mode_comboBox")->currentText(), QString("Keypadless"));
    const QJsonObject s = state(serrel);
    QCOMPARE(s.value("timeout").toInt(), 5);
    QCOMPARE(s.value("paging_mode").toInt(), 0); // shown only, not sent
}

void TestKerroEndToEnd::foreignPresetWarns()
{
    QByteArray other = m_preset;
    other.replace("Serrel Paging Station", "Kerro Paging Station");
    const int before = logSize();
    QSignalSpy finished(m_window->openPlugin(), SIGNAL(presetLoadFinished(bool)));
    BoxAnswerer boxes;
    m_window->openPlugin()->sendSnapshotData(other);
    QCOMPARE(boxes.titles(), QStringList { "Version Warning" });
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
    QTest::qWait(300);
    QVERIFY(received(serrel, before).isEmpty());
}

// "Save to Device" ends its "Saving preset to device..." either way: stored, or refused (the
// station keeps no default preset, so "SAVE 0" is refused).
void TestKerroEndToEnd::deviceStoreEnds_data()
{
    QTest::addColumn<int>("preset");
    QTest::addColumn<QString>("status");
    QTest::newRow("preset 3 stored") << 3 << "Preset saved to device.";
    QTest::newRow("default refused") << 0 << "Preset save to device failed...  (refused by the device)";
}

void TestKerroEndToEnd::deviceStoreEnds()
{
    QFETCH(int, preset);
    QFETCH(QString, status);
    const int before = logSize();
    m_window->openPlugin()->storePreset(preset);
    QCOMPARE(m_window->statusBar()->currentMessage(), QString("Saving preset to device..."));
    QTRY_VERIFY_WITH_TIMEOUT(received(serrel, before).contains(QStringLiteral("SAVE %1\r").arg(preset)), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->statusBar()->currentMessage(), status, 5000);
}

// Presets on the station: SAVE and LOAD by number; the load is read back.
void TestKerroEndToEnd::devicePresetsReread()
{
    const int before = logSize();
    m_window->openPlugin()->storePreset(3);
    QTRY_VERIFY_WITH_TIMEOUT(received(serrel, before).contains("SAVE 3\r"), 5000);
    m_window->openPlugin()->recallPreset(3);
    QTRY_VERIFY_WITH_TIMEOUT(received(serrel, before).contains("LOAD 3\r"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(binary(serrel, before).contains("1e 02"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 10000);
}

// What tshark reads on the link holds the binary messages as built, without terminators.
void TestKerroEndToEnd::wireDecodes()
{
    if (m_tshark.state() != QProcess::Running)
        QSKIP("tshark is not capturing");
    QTest::qWait(1000);
    m_tshark.terminate();
    QVERIFY(m_tshark.waitForFinished(10000));
    QProcess fields;
    fields.start("tshark", { "-r", m_capture, "-d", "udp.port==49494,data", "-Y",
                               "udp.dstport==49494 && ip.dst==192.0.2.61", "-T", "fields", "-e", "data.data" });
    QVERIFY(fields.waitForFinished(30000));
    const QStringList lines = QString::fromLatin1(fields.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    for (const char *message : { "0202", "1e02", "10048000", "060300", "1d0302", "190302", "150305",
             "0308ef0102031388", "4c4f434b5020310d" })
        QVERIFY2(lines.contains(message), qPrintable(QString(message) + " in " + lines.join(",")));
}

QTEST_MAIN(TestKerroEndToEnd)
#include "tst_e2e_kerro.moc"
