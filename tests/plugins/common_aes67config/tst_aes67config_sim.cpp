/*
 * Runs the AES67 configuration page against a simulated device process over loopback UDP and
 * checks both directions: the exact bytes the device received, and what the page shows once its
 * configuration has been read back. An edit goes from the page through the plug-in and Aes67Link
 * to the device; a later status announces a new serial, the link asks for the configuration again
 * and refreshes the page. The tests share one device, page and link and run in declaration order.
 * Later tests build on what earlier ones left, such as the 1500 Hz tone that droppedReplyRetries
 * finds.
 */
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QUdpSocket>

#include "AES67_Page.h"
#include "AES67_PageForm.h"
#include "Aes67PageDoubles.h"
#include "AesRxConfigWidget.h"
#include "BoxAnswerer.h"
#include "SimProcess.h"
#include "VmLED.h"

// Stands where the host's AES67 side stands: carries the page's messages to the simulated
// device's configuration port, the replies back to the plug-in's engine, the configuration
// blocks into the record (asking for them again whenever the status announces a new serial)
// and the status datagrams to the record and the page.
class Aes67Link : public QObject
{
    Q_OBJECT
public:
    Aes67Link(FakePlugin *plugin, AES67Device *dev, quint16 configPort)
        : m_plugin(plugin)
        , m_dev(dev)
        , m_configPort(configPort)
    {
        // Port 0 lets the system pick one. The same socket sends the messages, so the device's
        // answers come back to it.
        m_config.bind(QHostAddress(QHostAddress::LocalHost), 0);
        connect(&m_config, &QUdpSocket::readyRead, this, &Aes67Link::readConfig);
        connect(&m_status, &QUdpSocket::readyRead, this, &Aes67Link::readStatus);
        connect(plugin, &TavroPlugin::sendVelmarAES67Msg, this,
            [this](QString, taDevice::e_dev_type, QByteArray bytes) { send(bytes); });
    }
    // Returns false when the port cannot be bound, which initTestCase turns into a failure.
    bool listen(quint16 statusPort)
    {
        return m_status.bind(QHostAddress(QHostAddress::LocalHost), statusPort);
    }
    // Sends the single byte 02, which asks for the configuration, and starts the timer that keeps
    // readStatus from asking again for a second while the answer is on its way.
    void requestConfig()
    {
        m_requested.start();
        send(QByteArray(1, '\x02'));
    }

    // Stays null until the page has been built; both readers check it before use.
    AES67_Page *page = nullptr;
    // The datagrams that begin with 0x81, in the order read. The list is never cleared, so a late
    // one shows up as a larger size.
    QList<QByteArray> levels;
    // Per status datagram: the serial it announced and the level datagrams read before it.
    QList<QPair<quint32, int>> statuses;
    // Counts the blocks that changed the applied serial, not every block read. A test keeps the
    // old value and waits for a larger one to know that a read-back has happened.
    int loads = 0;

private:
    void send(const QByteArray &bytes)
    {
        m_config.writeDatagram(bytes, QHostAddress::LocalHost, m_configPort);
    }
    void readConfig()
    {
        while (m_config.hasPendingDatagrams()) {
            QByteArray d(int(m_config.pendingDatagramSize()), '\0');
            m_config.readDatagram(d.data(), d.size());
            // A configuration block has 0 in its first byte and 2 in its third. Anything else is a
            // reply for the engine, for example 01032200, which starts with 01.
            if (d.size() >= 4 && d.at(0) == 0 && d.at(2) == 2) {
                const quint32 before = m_dev->lastAppliedSerial();
                m_dev->handleConfigData(d);
                // A block that leaves the applied serial as it was neither ends the wait for an
                // answer nor refreshes the page.
                if (m_dev->lastAppliedSerial() != before) {
                    m_requested.invalidate();
                    ++loads;
                    if (page)
                        page->updateFromDevice(m_dev->name());
                }
            } else {
                m_plugin->recvAES67Config(m_dev->name(), d);
            }
        }
    }
    void readStatus()
    {
        while (m_status.hasPendingDatagrams()) {
            QByteArray d(int(m_status.pendingDatagramSize()), '\0');
            m_status.readDatagram(d.data(), d.size());
            if (d.isEmpty())
                continue;
            // Without the cast a signed char would hold 0x81 as -127 and the comparison would
            // never match.
            if (quint8(d.at(0)) == 0x81) {
                levels << d;
                continue;
            }
            // The record takes the datagram first, so that the serial stored next, and the check
            // for outdated configuration below, belong to this status and not to the one before.
            m_dev->setStatusData(d);
            statuses << qMakePair(m_dev->currentConfigSerial(), levels.size());
            if (page)
                page->handleAes67Status(m_dev->name(), d);
            // Asked again when an answer got lost.
            if (m_dev->configOutOfDate()
                && (!m_requested.isValid() || m_requested.hasExpired(1000)))
                requestConfig();
        }
    }

    FakePlugin *m_plugin;
    AES67Device *m_dev;
    quint16 m_configPort;
    QUdpSocket m_config;
    QUdpSocket m_status;
    // Valid only while a request is waiting for its answer; readConfig invalidates it when a new
    // serial has been applied.
    QElapsedTimer m_requested;
};

class TestAes67ConfigSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void loadsTheDevice();
    void txEnableComesBack();
    void rxApplyComesBack();
    void pilotToneAndQosComeBack();
    void meteringSendsLevelsUntilOff();
    void droppedReplyRetries();

private:
    // The messages the simulated device received after the first skip ones, as hex.
    QStringList received(int skip = 0) const;
    // Taken before an action, this is the skip value that leaves only the messages the action
    // caused.
    int receivedCount() const { return received().size(); }

    // Waits until the device's last changes have been read back.
    void settle();

    // Holds the device file, the simulator's log and its control socket. It is declared before sim
    // and so destroyed after it.
    QTemporaryDir dir;
    TestChild sim;
    quint16 statusPort = 0;
    // The reference and the pointer below are initialised from the rig, so it has to be declared
    // before them.
    PageRig rig { "Analog-1", QHostAddress(QHostAddress::LocalHost) };
    FakePlugin &plugin = rig.plugin;
    AES67Device *dev = rig.dev;
    AES67_Page *page = nullptr;
    Aes67Link *link = nullptr;
};

namespace {

// The probe gives the port up when it goes out of scope, so that the simulator or the link can
// bind the number returned.
quint16 freePort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

} // namespace

void TestAes67ConfigSim::initTestCase()
{
    // A queued signal can carry the enum only if it is registered under the name the signal uses.
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
    const quint16 configPort = freePort();
    statusPort = freePort();
    // The state the first test expects to see. In channel_maps two of the eight slots are filled
    // and the rest are -1; loadsTheDevice finds the first two channel boxes checked and the third
    // clear.
    const QJsonObject aes67 {
        { "format", 3 },
        { "serial", 5 },
        { "ptp", 0x12 },
        { "ptp_priority1", 100 },
        { "tone_setting", 1000 },
        { "tone_level", -12 },
        { "meter_address", "127.0.0.1" },
        { "meter_port", statusPort },
        { "tx_status", QJsonArray { 3 } },
        { "stream_status", QJsonArray { 3, 3 } },
        { "tx_streams",
            QJsonArray { QJsonObject { { "name", "Analog-1 TX" }, { "name2", "Main" },
                { "address", "239.0.0.20" }, { "payload_type", 97 }, { "channels", 2 } } } },
        { "rx_streams",
            QJsonArray { QJsonObject { { "name", "" } }, QJsonObject { { "name", "" } } } },
        { "channel_table", QJsonArray { 0x0000, 0x0100 } },
        { "rx_slots", QJsonArray { 0, 1 } },
        { "channel_maps", QJsonArray { QJsonArray { 8, 9, -1, -1, -1, -1, -1, -1 } } },
    };
    const QJsonObject device { { "name", "Analog-1" }, { "model", "Fakemodel" },
        { "kind", "aes67" }, { "address", "127.0.0.1" }, { "aes67", aes67 } };
    QFile cfg(dir.filePath("devices.json"));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.write(
        QJsonDocument(QJsonObject { { "config_port", configPort }, { "status_port", statusPort },
                          { "status_group", "127.0.0.1" }, { "status_interval_ms", 150 },
                          { "devices", QJsonArray { device } } })
            .toJson());
    // Closing writes out what is still buffered, so the simulator finds the whole file when it
    // starts.
    cfg.close();

    // The stream that rxApplyComesBack drops on the table: its address, 16 bits, 48000 Hz and
    // eight channels all come back in the message sent there.
    rig.addStream("Stage", QHostAddress("192.0.2.30"),
        { { 'c', { "IN IP4 239.69.1.10/32" } }, { 'a', { "rtpmap:98 L16/48000/8" } } });
    plugin.wire = true;
    link = new Aes67Link(&plugin, dev, configPort);
    QVERIFY(link->listen(statusPort));
    rig.makePage();
    page = rig.page;
    link->page = page;

    // Started last, when the link is listening and knows the page. loadsTheDevice waits only for a
    // load and then reads the form, so a load that came before the page was set would leave the
    // form unfilled.
    QVERIFY(startSim(sim, QStringLiteral(SIM_DIR), cfg.fileName(), dir.path(), "aes67_device"));
}

void TestAes67ConfigSim::cleanupTestCase()
{
    // The link keeps plain pointers into the rig, which lives until the test object is destroyed,
    // so it has to go first.
    delete link;
    stopSim(sim);
}

// Reads the log from its start on each call. Requests for the configuration (02) are left out
// because their number depends on the timing of the status datagrams. With six messages and a skip
// of 4 the last two remain; a skip past the end gives an empty list.
QStringList TestAes67ConfigSim::received(int skip) const
{
    QStringList out;
    for (const QJsonObject &e : simEvents(dir.filePath("sim.log"), "aes67_config")) {
        const QString hex = e.value("data").toString();
        if (hex != QLatin1String("02"))
            out << hex;
    }
    return out.mid(skip);
}

void TestAes67ConfigSim::settle()
{
    // More than two status intervals of 150 ms. Until a status with the new serial has arrived,
    // the record still looks up to date and the check below would pass too early.
    QTest::qWait(400);
    QTRY_VERIFY(!dev->configOutOfDate());
}

void TestAes67ConfigSim::loadsTheDevice()
{
    // The first status announces serial 5: the blocks are read and shown.
    QTRY_VERIFY_WITH_TIMEOUT(link->loads >= 1, 5000);
    Ui_AES67_Page *ui = page->form();
    QCOMPARE(ui->tx_stream_name_lineEdit->text(), QStringLiteral("Analog-1 TX"));
    QCOMPARE(ui->tx_stream_addr_lineEdit->text(), QStringLiteral("239.0.0.20"));
    QVERIFY(ui->tx_stream_ch1_checkBox->isChecked() && ui->tx_stream_ch2_checkBox->isChecked());
    QVERIFY(!ui->tx_stream_ch3_checkBox->isChecked());
    QCOMPARE(ui->ptp_priority_1_lineEdit->text(), QStringLiteral("100"));
    QCOMPARE(ui->tone_vol_horizontalSlider->value(), -12);
    QTRY_COMPARE(ui->ptp_clock_role_lineEdit->text(), QStringLiteral("Slave"));
    QVERIFY(ui->ptp_clock_status_vmled->state());
    QVERIFY(!ui->tx_stream_vmled->state());
    // Filling the form from the device must not be taken for edits by the user and sent back.
    QVERIFY(received().isEmpty());
}

void TestAes67ConfigSim::txEnableComesBack()
{
    Ui_AES67_Page *ui = page->form();
    const int loads = link->loads;
    ui->tx_stream_name_lineEdit->setText("Desk TX");
    ui->tx_stream_addr_lineEdit->setText("239.0.0.21");
    ui->tx_stream_ch2_checkBox->setChecked(false);
    ui->tx_stream_mix_all_checkBox->setChecked(true);
    ui->tx_stream_enable_checkBox->click();
    // The edits above send nothing by themselves; the four messages follow from the click. They
    // are counted from the start of the log, which the first test left empty.
    QTRY_COMPARE(received().size(), 4);
    // Both names are padded with zero bytes to 32: 7 + 25 for Desk TX and 4 + 28 for Main.
    const QString name = QByteArray("Desk TX").toHex() + QByteArray(25, '\0').toHex();
    const QString name2 = QByteArray("Main").toHex() + QByteArray(28, '\0').toHex();
    QCOMPARE(received(),
        QStringList({ "12ef000014",
            "10" + name + name2 + "00000000ef000015138c6118" + "0000bb80" + "010008",
            "10" + name + name2 + "00000000ef000015138c6118" + "0000bb80" + "02010f",
            "20ef00001501" }));
    // The device now runs the stream and reports it; its new configuration is read back.
    QTRY_VERIFY(ui->tx_stream_vmled->state());
    QVERIFY(ui->tx_stream_enable_checkBox->isChecked());
    QVERIFY(!ui->tx_stream_name_lineEdit->isEnabled());
    // The fields already hold what the test typed, so comparing them proves something only after a
    // new load has written them again.
    QTRY_VERIFY(link->loads > loads);
    QTRY_COMPARE(ui->tx_stream_name_lineEdit->text(), QStringLiteral("Desk TX"));
    QCOMPARE(ui->tx_stream_addr_lineEdit->text(), QStringLiteral("239.0.0.21"));
    QVERIFY(
        ui->tx_stream_mix_all_checkBox->isChecked() && !ui->tx_stream_ch2_checkBox->isChecked());
}

void TestAes67ConfigSim::rxApplyComesBack()
{
    // A read-back left over from the test before could otherwise overwrite the table while it is
    // being edited.
    settle();
    Ui_AES67_Page *ui = page->form();
    AesRxConfigWidget *table = ui->aes_rx_tableWidget;
    const int before = receivedCount();
    QMimeData data;
    data.setData("application/xml",
        "<?xml "
        "version=\"1.0\"?><MIME_DATA><AES67Stream_Channel>Stage@1</AES67Stream_Channel></"
        "MIME_DATA>");
    // The rectangle is in viewport coordinates, and the viewport is also where the drag events are
    // sent. The drop goes to the second row.
    const QPoint at = table->visualItemRect(table->item(1, 0)).center();
    // Qt hands a drop to the widget that accepted the drag enter, so the enter has to be sent
    // first.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &enter);
    QDropEvent ev(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &ev);
    QVERIFY(ui->rx_stream_apply_pushButton->isEnabled());
    const int loads = link->loads;
    ui->rx_stream_apply_pushButton->click();
    QTRY_COMPARE(receivedCount(), before + 4);
    const QStringList sent = received(before);
    // Apply sends two messages for each of the two rows, the empty first row included; the second
    // byte of the 11 messages is the row.
    QVERIFY(sent.at(0).startsWith("1100"));
    QCOMPARE(sent.at(1),
        QStringLiteral("2100000000"
                       "01"));
    QVERIFY(sent.at(2).startsWith("1101" + QByteArray("Stage").toHex()));
    QVERIFY(sent.at(2).endsWith("ef45010a138c62100000bb800801"));
    QCOMPARE(sent.at(3), QStringLiteral("21ef45010a01"));
    QTRY_VERIFY(link->loads > loads);
    QTRY_COMPARE(table->rxStreamNameEdits.at(1)->text(), QStringLiteral("Stage"));
    QCOMPARE(table->rxStreamChannelEdits.at(1)->text(), QStringLiteral("2"));
    QCOMPARE(*table->rxBitDepths.at(1), quint8(16));
    QCOMPARE(table->rxAddresses.at(1)->toString(), QStringLiteral("239.69.1.10"));
    QTRY_VERIFY(table->rxStatusLeds.at(1)->state());
}

void TestAes67ConfigSim::pilotToneAndQosComeBack()
{
    settle();
    Ui_AES67_Page *ui = page->form();
    int before = receivedCount();
    // Only the last slider position reaches the device: 1400 never appears in the messages below.
    ui->tone_freq_horizontalSlider->setValue(1400);
    ui->tone_freq_horizontalSlider->setValue(1500);
    ui->tone_disable_checkBox->setChecked(true);
    QTRY_COMPARE(receivedCount(), before + 2);
    // The value 85dc is 05dc, which is 1500, with the top bit set for the disabled tone; f4 is -12
    // as a signed byte. One message carries the frequency and the switch together.
    QCOMPARE(received(before), QStringList({ "0985dcf4", "2201" }));
    QTRY_COMPARE(ui->pilot_tone_freq_lineEdit->text(), QStringLiteral("1500 Hz"));
    settle();

    before = receivedCount();
    // Has to exist before the mode changes, so that a message box opened by the change finds it in
    // place.
    BoxAnswerer boxes;
    ui->qos_mode_comboBox->setCurrentIndex(1);
    QTRY_COMPARE(receivedCount(), before + 1);
    QCOMPARE(received(before).first(), QStringLiteral("0f000064802e38"));
    // The reboot goes out as an ASCII command and not through the configuration port, so it is
    // looked for in the plug-in's own list.
    QTRY_COMPARE(plugin.ascii.value(0), QByteArray("REBOOT\r"));
    // The reload shows what the device now holds.
    QTRY_COMPARE(ui->qos_mode_comboBox->currentIndex(), 1);
}

void TestAes67ConfigSim::meteringSendsLevelsUntilOff()
{
    settle();
    // Read after settling, so that the four messages of this test are the only ones to raise it.
    const quint32 serial = dev->currentConfigSerial();
    const int before = receivedCount();
    page->on_meter_enable_checkBox_clicked(true);
    QTRY_COMPARE(receivedCount(), before + 2);
    // Four digits with leading zeros, as the port takes two bytes in the message: 4000 becomes
    // 0fa0.
    const QString port = QStringLiteral("%1").arg(statusPort, 4, 16, QLatin1Char('0'));
    QCOMPARE(received(before), QStringList({ "0d7f000001" + port + "0000006400000064", "2501" }));
    QTRY_VERIFY_WITH_TIMEOUT(!link->levels.isEmpty(), 3000);
    QCOMPARE(link->levels.first().toHex(), QByteArray("81000204f6ece2d8cec4"));
    page->on_meter_enable_checkBox_clicked(false);
    QTRY_COMPARE(receivedCount(), before + 4);
    // Each of the four messages raised the serial. The device sends its levels right after its
    // status, so the first status with the last serial was made after the switch-off and every
    // level sent before it was read before it: the three statuses after it bring none.
    const auto offAt = [&] {
        // Finds the first status that is at least four serials on: from a serial of 12, the first
        // with 16 or more. The result is -1 while none has arrived.
        for (int i = 0; i < link->statuses.size(); ++i)
            if (link->statuses.at(i).first >= serial + 4)
                return i;
        return -1;
    };
    QTRY_VERIFY(offAt() >= 0);
    const int off = offAt();
    // The status at off plus three more, at off + 1 to off + 3, make a size of off + 4.
    QTRY_VERIFY(link->statuses.size() >= off + 4);
    QCOMPARE(link->levels.size(), link->statuses.at(off).second);
}

void TestAes67ConfigSim::droppedReplyRetries()
{
    settle();
    const QString control = dir.filePath("sim.sock");
    // Only answers to the 22 message are dropped. The tone message sent before it is still
    // answered, and the simulator logs what it receives either way.
    QVERIFY(simOk(control,
        { { "op", "fault" }, { "device", "Analog-1" }, { "mode", "drop" },
            { "words", QJsonArray { "AES67_22" } } }));
    BoxAnswerer boxes;
    // Lifts the fault while the box is open, before Retry is chosen; otherwise the repeated
    // message would go unanswered as well.
    boxes.onceOpen = [control] {
        simOk(control, { { "op", "fault" }, { "device", "Analog-1" }, { "mode", "none" } });
    };
    const int before = receivedCount();
    page->form()->tone_disable_checkBox->click();
    // The switch gets no answer: the engine's time-out box, then Retry sends it again.
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 8000);
    QCOMPARE(boxes.seen.first().text,
        QStringLiteral("Warning:  Communications with the device have timed out."));
    // The box was left checked by the pilot tone test, so the click enables the tone: 05dc without
    // the top bit, then 2200. Only the unanswered message is repeated.
    QTRY_COMPARE(received(before), QStringList({ "0905dcf4", "2200", "2200" }));
    QTRY_COMPARE(simEvents(dir.filePath("sim.log"), "aes67_reply").last().value("data").toString(),
        QStringLiteral("01032200"));
}

QTEST_MAIN(TestAes67ConfigSim)
#include "tst_aes67config_sim.moc"
