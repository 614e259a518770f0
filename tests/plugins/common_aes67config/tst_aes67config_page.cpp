/*
 * Drives the AES67 configuration page against a fake plugin and device, then checks three things:
 * what the widgets show, which messages go out and which message boxes appear. Each page test
 * builds a fresh Rig, which feeds the device its config blocks and a status datagram before the
 * page is made. The test then loads the page if it needs to, acts on widgets or slots, and reads
 * the results. Binary messages collect in plugin.aes67 and text commands in plugin.ascii, in
 * sending order. The last two tests check command builders and the snapshot header without a page.
 */
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "AES67Devices.h"
#include "AES67_Page.h"
#include "AES67_PageForm.h"
#include "Aes67AnalogWindow.h"
#include "Aes67ConfigMessages.h"
#include "Aes67PageDoubles.h"
#include "AesRxConfigWidget.h"
#include "BoxAnswerer.h"
#include "VmLED.h"

// Lets this enum be stored in a QVariant, which QTest::addColumn and QFETCH need for the "answer"
// columns. The macro specialises a template, so it has to stand at global scope, outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

namespace {

// Both are plain numbers with the first address part in the highest byte. The same hex digits
// therefore turn up in the expected messages, TxGroup as "ef000014".
const quint32 OwnAddress = 0xC0000214; // 192.0.2.20
const quint32 TxGroup = 0xEF000014; // 239.0.0.20

// Builds a parsed SDP keyed by line letter. An empty group leaves out the 'c' entry altogether
// instead of storing an empty one; the "Bare" stream relies on that to have no address.
QMap<char, QStringList> sdpOf(const QString &group, const QString &rtpmap)
{
    QMap<char, QStringList> sdp;
    if (!group.isEmpty())
        sdp['c'] = QStringList { QStringLiteral("IN IP4 %1/32").arg(group) };
    // The rtpmap stands second, so a reader has to search the 'a' lines for it and cannot simply
    // take the first.
    sdp['a'] = QStringList { "recvonly", rtpmap };
    return sdp;
}

// A bound device of the analog family with its page, the host's list of it and its streams.
struct Rig : PageRig
{
    // Borrowed from the page and null until makePage() has run at the end of the constructor.
    Ui_AES67_Page *ui = nullptr;

    // The order matters: channel count, known streams, config blocks, status, and the page last.
    // The defaults give a format 3 device with four TX channels; tests pass other values to reach
    // the other message sets.
    explicit Rig(int statusFormat = 3, int txChannels = 4)
        : PageRig("Analog-1", QHostAddress(OwnAddress))
    {
        factory.tx = txChannels;
        // The streams cover the cases the tests need: "Stage" is a usable foreign stream, the two
        // "Analog-1" streams come from the device's own address, "Gone" is known but not present,
        // and "Bare" has no address.
        addStream("Stage", 0xC000021E, "239.69.1.10", "rtpmap:96 L24/48000/2");
        addStream("Analog-1 TX", OwnAddress, "239.0.0.20", "rtpmap:96 L24/48000/4");
        addStream("Gone", 0xC000021F, "239.69.1.11", "rtpmap:96 L24/48000/2")->setPresent(false);
        addStream("Bare", 0xC000021E, "", "rtpmap:96 L24/48000/2");
        addStream("Analog-1 B", OwnAddress, "239.0.0.22", "rtpmap:96 L24/48000/2");

        Blocks::Block0 b0;
        // The numbers after the two names are group, port, payload type, sample width, sample rate
        // and channel count. The group of rx1, 0xEF45010A, is the one "Stage" announces (0x45 is
        // 69, 0x0A is 10).
        Blocks::Stream tx { "Analog-1 TX", "Second", TxGroup, 5004, 97, 24, 48000, 4 };
        Blocks::Stream rx1 { "Stage", "", 0xEF45010A, 5004, 96, 24, 48000, 2 };
        // An empty record, so that the second RX channel points at a record that holds no stream.
        Blocks::Stream rx2 { "", "", 0, 0, 0, 0, 0, 0 };
        dev->handleConfigData(Blocks::block0(b0));
        dev->handleConfigData(Blocks::streams(2, { tx }));
        dev->handleConfigData(Blocks::streams(3, { rx1, rx2 }));
        // In the two routing words the high byte picks the RX record and the low byte the channel
        // in it. 0x0001 is record 0, channel index 1, shown as "Stage" channel 2; 0x0100 is record
        // 1, the empty one.
        dev->handleConfigData(Blocks::block4({ 0x0001, 0x0100 },
            QByteArray::fromHex("090f08ffffffffff"), QByteArray::fromHex("00010000")));
        // The datagram carries the format, so it has to reach the device before a test loads the
        // page: loading and sending both differ by format.
        status(statusFormat, {});
        makePage();
        // The page is built but not loaded here. Tests that need the device's values in the
        // widgets call loadDeviceConfig() themselves.
        ui = page->form();
    }

    // Hides the PageRig function of the same name, hence the qualified call inside. The stream is
    // returned so that the caller can change it further, as the constructor does for "Gone".
    AES67Stream *addStream(
        const QString &name, quint32 from, const QString &group, const QString &rtpmap)
    {
        return PageRig::addStream(name, QHostAddress(from), sdpOf(group, rtpmap));
    }

    // A 0x80 status datagram of the format with the given bytes set.
    QByteArray status(int format, QList<QPair<int, int>> bytes, int size = 27)
    {
        // Zero-filled, so every byte a test does not name reads as 0.
        QByteArray d(size, '\0');
        d[0] = char(0x80);
        d[1] = char(format);
        // The position of the RX stream count depends on the format: byte 7 from format 3 on, byte
        // 3 before. The size check keeps a deliberately short datagram, such as the 5-byte one in
        // statusDisplay(), from being written past its end.
        if (size > 7)
            d[format >= 3 ? 7 : 3] = 2; // two RX stream states
        // Applied last, so a test can also override the bytes set above. The offsets have to lie
        // within size.
        for (const auto &b : bytes)
            d[b.first] = char(b.second);
        // Only the device gets the datagram here. It is returned because a test must hand the same
        // bytes to handleAes67Status() for the page to show them.
        dev->setStatusData(d);
        return d;
    }

    AesRxConfigWidget *table() const { return ui->aes_rx_tableWidget; }

    // Enters, moves over row's first cell and drops there, as a drag from the stream tree
    // does; true when the move was offered as droppable.
    bool drop(int row, const QByteArray &xml, QPoint at = QPoint())
    {
        // The events only point at this object, so it has to outlive all three of them.
        QMimeData data;
        data.setData("application/xml", xml);
        // A default QPoint is (0, 0) and counts as null, which here means "the middle of the row".
        // With a point given, row is not used at all.
        if (at.isNull())
            at = table()->visualItemRect(table()->item(row, 0)).center();
        // The table receives drag events through its viewport, and visualItemRect() gives viewport
        // coordinates, so target and position belong together.
        QWidget *target = table()->viewport();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // sendEvent() returns only after the handlers have run. A refused drop opens its box
        // inside these calls, so the test has to create its BoxAnswerer beforehand.
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        // The drop is sent even when the move was not accepted, so a test can also prove that an
        // unwelcome drop changes nothing.
        QDropEvent ev(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &ev);
        return move.isAccepted();
    }
};

// Builds the XML that a drag carries. Each channel is written as "name@index" with the index
// counted from 0, so "Stage@1" shows up in the table as channel 2. Names go in unescaped and must
// not contain characters special to XML.
QByteArray mimeData(const QStringList &channels, const QString &wholeStream = QString())
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<MIME_DATA>\n";
    for (const QString &c : channels)
        xml += "  <AES67Stream_Channel>" + c.toUtf8() + "</AES67Stream_Channel>\n";
    // A whole stream uses a different element from a channel, which is how the page can tell the
    // two kinds of drag apart.
    if (!wholeStream.isEmpty())
        xml += "  <AES67Stream_dev>" + wholeStream.toUtf8() + "</AES67Stream_dev>\n";
    return xml + "</MIME_DATA>\n";
}

} // namespace

// Qt Test runs each private slot as a test, once for every row of the slot with the same name plus
// "_data" where there is one. A new test therefore has to be declared here as well as defined.
class TestAes67ConfigPage : public QObject
{
    Q_OBJECT

private slots:
    void formAsBuilt();
    void loadFillsEveryFieldAndSendsNothing();
    void loadUnderOlderFormats();
    void txEnable_data();
    void txEnable();
    void txRenameWithdrawsTheOldStream();
    void rxApply_data();
    void rxApply();
    void drops_data();
    void drops();
    void dropOfAStreamWithoutRtpmap();
    void dropBelowTheRows();
    void clearRowKeepsAddress();
    void pilotTone();
    void qos_data();
    void qos();
    void metering_data();
    void metering();
    void nameTyping();
    void deviceName_data();
    void deviceName();
    void ipSettings_data();
    void ipSettings();
    void statusDisplay();
    void rowMute();
    void analogWindowHelpers_data();
    void analogWindowHelpers();
    void snapshotHeader_data();
    void snapshotHeader();
};

// Fixes the state of the form before any load, so that the load tests can tell a value filled in
// from one that was there already.
void TestAes67ConfigPage::formAsBuilt()
{
    Rig rig;
    QVERIFY(rig.ui->meter_enable_checkBox->isHidden());
    QVERIFY(rig.ui->ip_gateway_lineEdit->isHidden());
    QVERIFY(rig.ui->ptp_clock_domain_spinBox->isHidden());
    // Both apply buttons start disabled. rxApply() and ipSettings() show them being enabled by a
    // change.
    QVERIFY(!rig.ui->rx_stream_apply_pushButton->isEnabled());
    QVERIFY(!rig.ui->apply_ip_pushButton->isEnabled());
    QCOMPARE(rig.ui->pilot_tone_freq_lineEdit->text(), QStringLiteral("10000"));
    QCOMPARE(rig.ui->tone_freq_horizontalSlider->value(), 1000);
    QCOMPARE(rig.table()->rowCount(), 2);
    // Rows count from 0 in the code but show channel numbers from 1.
    QCOMPARE(rig.table()->item(1, 0)->text(), QStringLiteral("2"));
    QCOMPARE(rig.table()->columnCount(), 5);
    QCOMPARE(rig.table()->horizontalHeaderItem(0)->text(), QStringLiteral("[Mute] - CH"));
    QVERIFY(!rig.table()->horizontalHeader()->isHidden());
    QCOMPARE(rig.ui->qos_mode_comboBox->itemText(1), QStringLiteral("Dante"));
    QVERIFY(rig.plugin.aes67.isEmpty());
}

// Checks a complete load under format 3. Filling widgets fires their change signals, so the main
// risk is that a load sends the device its own settings back; the empty queues at the end rule
// that out.
void TestAes67ConfigPage::loadFillsEveryFieldAndSendsNothing()
{
    Rig rig;
    // Disabled on purpose, so that the check further down proves that the load enables it again.
    rig.holder.setEnabled(false);
    QSignalSpy meters(rig.page, &AES67_Page::metersEnabled);
    QSignalSpy streams(&rig.plugin, &TavroPlugin::AES67StreamsChanged);
    // Differs from the device's name only in case, which shows that the comparison is
    // case-sensitive.
    rig.page->updateFromDevice("analog-1"); // another name: nothing
    QCOMPARE(streams.count(), 0);
    rig.page->updateFromDevice("Analog-1");
    QCOMPARE(streams.count(), 1);
    const Ui_AES67_Page *ui = rig.ui;
    QCOMPARE(ui->tx_stream_name_lineEdit->text(), QStringLiteral("Analog-1 TX"));
    QCOMPARE(ui->tx_stream_addr_lineEdit->text(), QStringLiteral("239.0.0.20"));
    QCOMPARE(ui->tx_stream_port_lineEdit->text(), QStringLiteral("5004"));
    QVERIFY(ui->tx_stream_ch1_checkBox->isChecked() && ui->tx_stream_ch2_checkBox->isChecked());
    QVERIFY(
        ui->tx_stream_mix_all_checkBox->isChecked() && !ui->tx_stream_pilot_checkBox->isChecked());
    QVERIFY(!ui->tx_channel_widget->isHidden());
    QCOMPARE(ui->ptp_priority_1_lineEdit->text(), QStringLiteral("128"));
    QCOMPARE(ui->ptp_priority_2_lineEdit->text(), QStringLiteral("129"));
    QCOMPARE(ui->qos_mode_comboBox->currentIndex(), 0);
    QCOMPARE(ui->ptp_clock_domain_spinBox->value(), 3);
    QCOMPARE(ui->device_name_lineEdit->text(), QStringLiteral("Analog-1"));
    QCOMPARE(ui->tone_freq_horizontalSlider->value(), 1000);
    // The slider stood at 1000 before the load, and a QSlider emits no valueChanged when set to
    // the value it already has. A load that relied on that signal would leave the built-in "10000"
    // here.
    QCOMPARE(ui->pilot_tone_freq_lineEdit->text(), QStringLiteral("1000 Hz"));
    QCOMPARE(ui->tone_vol_horizontalSlider->value(), -6);
    QCOMPARE(ui->pilot_tone_vol_lineEdit->text(), QStringLiteral("-6 dB"));
    QVERIFY(ui->tone_disable_checkBox->isChecked());
    // The meter state is reported exactly once per load, and as off because the Rig leaves
    // Block0's meter setting alone; loadUnderOlderFormats() covers the on case.
    QCOMPARE(meters.count(), 1);
    QCOMPARE(meters.at(0).at(0).toBool(), false);
    QVERIFY(rig.holder.isEnabled());

    // RX 1 takes stream 0 channel 1 (offset 255 under format 3), RX 2 the empty record 1.
    AesRxConfigWidget *t = rig.table();
    QCOMPARE(t->rxStreamNameEdits.at(0)->text(), QStringLiteral("Stage"));
    // Channel index 1 from the routing word, shown counted from 1.
    QCOMPARE(t->rxStreamChannelEdits.at(0)->text(), QStringLiteral("2"));
    QVERIFY(t->rxStreams.at(0));
    QCOMPARE(t->rxStreams.at(0)->name(), QStringLiteral("Stage"));
    // Addresses, ports and the other stream details are held per row behind pointers, outside the
    // visible cells, and rxApply() finds them again in the outgoing messages.
    QCOMPARE(t->rxAddresses.at(0)->toString(), QStringLiteral("239.69.1.10"));
    QCOMPARE(*t->rxPorts.at(0), quint16(5004));
    QCOMPARE(*t->rxPayloadTypes.at(0), quint8(96));
    QCOMPARE(*t->rxBitDepths.at(0), quint8(24));
    QCOMPARE(*t->rxStreamChannelCounts.at(0), quint8(2));
    // The empty record has to leave the row blank, without a channel number and without a stream.
    QCOMPARE(t->rxStreamNameEdits.at(1)->text(), QString());
    QCOMPARE(t->rxStreamChannelEdits.at(1)->text(), QString());
    QVERIFY(!t->rxStreams.at(1));

    // The sliders' hold-off timers were stopped: nothing goes out later either.
    QTest::qWait(400);
    QVERIFY(rig.plugin.aes67.isEmpty());
    QVERIFY(rig.plugin.ascii.isEmpty());
}

// The same load under format 2, with a second Block0 replacing the one the Rig sent, so that each
// changed value can be seen arriving in the form.
void TestAes67ConfigPage::loadUnderOlderFormats()
{
    Rig rig(2);
    Blocks::Block0 b0;
    // The pair 46 and 56 selects entry 1 of the QoS list. qos() sees the same pair go out as 0x2e
    // and 0x38 when that entry is chosen.
    b0.audio = 46;
    b0.ptp = 56;
    b0.meterOn = 1;
    b0.tone = 440;
    rig.dev->handleConfigData(Blocks::block0(b0));
    rig.status(2, {});
    QSignalSpy meters(rig.page, &AES67_Page::metersEnabled);
    rig.page->loadDeviceConfig();
    // Under format 3 this widget is shown; under format 2 it is hidden.
    QVERIFY(rig.ui->tx_channel_widget->isHidden());
    QCOMPARE(rig.ui->qos_mode_comboBox->currentIndex(), 1);
    QVERIFY(!rig.ui->tone_disable_checkBox->isChecked());
    QCOMPARE(meters.at(0).at(0).toBool(), true);
    // Formats 0-2: RX channel n takes record n, its channel from the record's offset.
    QCOMPARE(rig.table()->rxStreamNameEdits.at(0)->text(), QStringLiteral("Stage"));
    QVERIFY(rig.plugin.aes67.isEmpty());
}

void TestAes67ConfigPage::txEnable_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("txChannels");
    QTest::addColumn<bool>("startOn"); // the stream runs before the click
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    // The first byte of each message sent by the click, in order. An empty list means that nothing
    // may go out.
    QTest::addColumn<QList<quint8>>("opcodes");
    QTest::addColumn<QString>("box"); // text of the box shown, if any
    QTest::addColumn<bool>("checkedAfter");
    QTest::addColumn<bool>("fieldsEnabledAfter");
    using L = QList<quint8>;
    // Switching on under format 3 takes five messages; txEnable() checks the content of each.
    // Switching off needs only the final 0x20.
    QTest::newRow("format 3 on") << 3 << 4 << false << "239.0.0.21"
                                 << "5006" << L { 0x12, 0x10, 0x10, 0x10, 0x20 } << "" << true
                                 << false;
    QTest::newRow("format 3 off") << 3 << 4 << true << "239.0.0.21"
                                  << "5006" << L { 0x20 } << "" << false << true;
    QTest::newRow("format 4 on") << 4 << 4 << false << "239.0.0.21"
                                 << "5006" << L { 0x12, 0x10, 0x10, 0x10, 0x20 } << "" << true
                                 << false;
    // The valid ports are 1 to 65535, so 0 and 70000 lie just outside and well outside the range.
    // Both refusals leave the check box off and the fields open for another try.
    QTest::newRow("format 3 port 0") << 3 << 4 << false << "239.0.0.21"
                                     << "0" << L {} << "Invalid port number" << false << true;
    QTest::newRow("format 3 port 70000")
        << 3 << 4 << false << "239.0.0.21"
        << "70000" << L {} << "Invalid port number" << false << true;
    // Below format 3 the port field is not consulted: "x" is no number, yet the message goes out.
    // One 0x03 message does the whole job.
    QTest::newRow("format 2 on, 4 channels") << 2 << 4 << false << "239.0.0.21"
                                             << "x" << L { 0x03 } << "" << true << false;
    QTest::newRow("format 2 on, 2 channels") << 2 << 2 << false << "239.0.0.21"
                                             << "x" << L { 0x03 } << "" << true << false;
    // Three channels are turned down without a box: nothing is sent and the check box goes back to
    // off. Two and four channels pass.
    QTest::newRow("format 2 on, 3 channels") << 2 << 3 << false << "239.0.0.21"
                                             << "x" << L {} << "" << false << true;
    QTest::newRow("format 2 off") << 2 << 4 << true << "239.0.0.21"
                                  << "x" << L { 0x03 } << "" << false << true;
    // The page asks for a first part of 239, so other groups are refused even though 224 also
    // belongs to the multicast range.
    QTest::newRow("not multicast")
        << 2 << 4 << false << "224.1.2.3"
        << "x" << L {} << "The IP address entered must be a multicast addrss in the form 239.x.x.x"
        << false << true;
    QTest::newRow("three parts") << 1 << 4 << false << "239.1.2"
                                 << "x" << L {} << "The IP address entered is invalid." << false
                                 << true;
    // This group belongs to "Stage", which another device sends.
    QTest::newRow("in use") << 0 << 4 << false << "239.69.1.10"
                            << "x" << L {}
                            << "The IP address entered is already in use by another stream."
                            << false << true;
    // This group is taken too, but by "Analog-1 B", a stream from the device's own address, and so
    // does not count as in use.
    QTest::newRow("own stream's address") << 2 << 4 << false << "239.0.0.22"
                                          << "x" << L { 0x03 } << "" << true << false;
}

// Puts the TX part into a known start state, clicks the enable box once and checks the messages,
// the box text and the state of the fields. The layout of the messages depends on the format,
// hence the branches at the end.
void TestAes67ConfigPage::txEnable()
{
    QFETCH(int, format);
    QFETCH(int, txChannels);
    QFETCH(bool, startOn);
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(QString, box);
    Rig rig(format, txChannels);
    rig.page->loadDeviceConfig();
    // setChecked() does not emit clicked(), so the start state is set without sending. The fields
    // do not follow it here, which is why they are locked or unlocked separately on the next line.
    rig.ui->tx_stream_enable_checkBox->setChecked(startOn);
    rig.page->setTxControlsDisabled(startOn);
    rig.ui->tx_stream_addr_lineEdit->setText(address);
    rig.ui->tx_stream_port_lineEdit->setText(port);
    // Has to exist before the click, because a message box opens and waits for its answer inside
    // click().
    BoxAnswerer boxes;
    rig.ui->tx_stream_enable_checkBox->click();
    QTEST(rig.plugin.opcodes(), "opcodes");
    QCOMPARE(boxes.texts(), box.isEmpty() ? QStringList() : QStringList { box });
    QTEST(rig.ui->tx_stream_enable_checkBox->isChecked(), "checkedAfter");
    QTEST(rig.ui->tx_stream_addr_lineEdit->isEnabled(), "fieldsEnabledAfter");
    QTEST(rig.ui->tx_stream_name_lineEdit->isEnabled(), "fieldsEnabledAfter");
    const QList<QByteArray> &sent = rig.plugin.aes67;
    if (!box.isEmpty() && format < 3) // the address field shows the device's TX address again
        QCOMPARE(rig.ui->tx_stream_addr_lineEdit->text(), QStringLiteral("239.0.0.20"));
    if (sent.size() == 5) {
        // The first message names the group the device has been using, TxGroup, and not the one
        // just typed.
        QCOMPARE(sent.at(0).toHex(), QByteArray("12ef000014"));
        const QByteArray tails[] = { "010008", "020109", "03020f" };
        for (int i = 0; i < 3; ++i) {
            // The tail starts with the message's number counted from 1 and then from 0: 01 00, 02
            // 01, 03 02.
            QCOMPARE(sent.at(1 + i).right(3).toHex(), tails[i]);
            // From byte 69 on come the newly typed group and port: ef000015 ends in 21 (0x15), and
            // 0x138e is 5006.
            QCOMPARE(sent.at(1 + i).mid(69, 6).toHex(), QByteArray("ef000015138e"));
        }
        // The final message repeats the new group and ends in 01 for on; the off case below ends
        // in 00.
        QCOMPARE(sent.at(4).toHex(), QByteArray("20ef00001501"));
    } else if (format >= 3 && sent.size() == 1) {
        QCOMPARE(sent.at(0).toHex(), QByteArray("20ef00001500"));
    } else if (sent.size() == 1) {
        // The older message ends in an eight-byte channel map. Switching off sends the same
        // message with every map byte set to ff.
        const QByteArray map
            = startOn ? "ffffffffffffffff" : Aes67Config::txChannelMap(txChannels).toHex();
        // The last ten bytes are two for the port and eight for the map. 0x138c is 5004, although
        // the port field holds "x".
        QCOMPARE(sent.at(0).right(10).toHex(), "138c" + map);
        QCOMPARE(sent.at(0).size(), 47);
    }
    // After a refusal under format 3 or later, the port field goes back to the device's own value.
    if (!box.isEmpty() && format >= 3)
        QCOMPARE(rig.ui->tx_stream_port_lineEdit->text(), QStringLiteral("5004"));
}

// Other hosts would go on listing the old name after a rename, so the stream known under it has to
// be withdrawn, and only when the name has really changed.
void TestAes67ConfigPage::txRenameWithdrawsTheOldStream()
{
    Rig rig(2);
    rig.page->loadDeviceConfig();
    // Fetched before the rename, while the old name still finds it. The cast is justified because
    // the lookup asks for the AES67 stream type.
    auto *old = static_cast<AES67Stream *>(
        rig.list.findByName("Analog-1 TX", taDevice::DEV_TYPE_AES67_STREAM));
    rig.ui->tx_stream_enable_checkBox->click(); // same name: nothing withdrawn
    QVERIFY(!old->isWithdrawn());
    // The first click has locked the field against typing, but setText() still works on a disabled
    // field.
    rig.ui->tx_stream_name_lineEdit->setText("Desk TX");
    // This click switches the stream off. The message it sends already carries the new name,
    // starting at byte 1 behind the opcode.
    rig.ui->tx_stream_enable_checkBox->click();
    QVERIFY(old->isWithdrawn());
    QCOMPARE(rig.plugin.aes67.last().mid(1, 7), QByteArray("Desk TX"));
}

void TestAes67ConfigPage::rxApply_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QList<quint8>>("opcodes");
    // Format 3 sends a pair of messages, 0x11 and 0x21, for each of the two rows. Formats 2 and 4
    // put all rows into a single 0x05.
    QTest::newRow("format 3") << 3 << QList<quint8> { 0x11, 0x21, 0x11, 0x21 };
    QTest::newRow("format 2") << 2 << QList<quint8> { 0x05 };
    QTest::newRow("format 4") << 4 << QList<quint8> { 0x05 };
}

// Loads the page, drops a new stream on the second row and applies. Row 0 keeps what the load gave
// it, so the messages cover one unchanged and one changed row.
void TestAes67ConfigPage::rxApply()
{
    QFETCH(int, format);
    Rig rig(format);
    rig.page->loadDeviceConfig();
    const quint32 serial = rig.dev->lastAppliedSerial();
    rig.drop(1, mimeData({ "Stage@0" }));
    QVERIFY(rig.ui->rx_stream_apply_pushButton->isEnabled());
    rig.ui->rx_stream_apply_pushButton->click();
    QTEST(rig.plugin.opcodes(), "opcodes");
    QVERIFY(!rig.ui->rx_stream_apply_pushButton->isEnabled());
    const QList<QByteArray> &sent = rig.plugin.aes67;
    if (format == 3) {
        // Messages 0 and 1 belong to the first row, 2 and 3 to the second. The byte after the
        // opcode is the row counted from 0.
        QCOMPARE(sent.at(2).mid(0, 2).toHex(), QByteArray("1101"));
        // Read from the left: group ef45010a, port 138c (5004), payload type 60 (96), sample width
        // 18 (24), rate 0000bb80 (48000), two channels, and channel index 0 from "Stage@0".
        QCOMPARE(sent.at(2).right(14).toHex(), QByteArray("ef45010a138c60180000bb800200"));
        QCOMPARE(sent.at(3).toHex(), QByteArray("21ef45010a01"));
        QCOMPARE(rig.dev->lastAppliedSerial(), serial);
    } else {
        QCOMPARE(sent.at(0).size(), 85);
        // The second row's record closes the 85-byte message. It has the same fields as under
        // format 3 but no sample rate, so it takes 10 bytes and not 14.
        QCOMPARE(sent.at(0).mid(75, 10).toHex(), QByteArray("ef45010a138c60180200"));
        // A format that uses the single 0x05 message moves the applied serial back by one; format
        // 3 leaves it as it was.
        QCOMPARE(rig.dev->lastAppliedSerial(), serial - 1);
    }
}

void TestAes67ConfigPage::drops_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("name"); // row 1 afterwards
    QTest::addColumn<QString>("channel");
    QTest::addColumn<bool>("applyEnabled");
    // Shared by the rows in which the stream itself cannot be used, whatever the reason.
    const QString refused = "Error processing stream...\nNote: the stream must be active\nand "
                            "cannot be the devices own TX stream.";
    QTest::newRow("channel of another device") << mimeData({ "Stage@1" }) << ""
                                               << "Stage"
                                               << "2" << true;
    // With several channels in one drag, the first in the XML wins, not the lowest index:
    // "Stage@3" gives channel 4.
    QTest::newRow("two channels: the first") << mimeData({ "Stage@3", "Stage@1" }) << ""
                                             << "Stage"
                                             << "4" << true;
    QTest::newRow("own TX stream") << mimeData({ "Analog-1 TX@0" }) << refused << ""
                                   << "" << false;
    QTest::newRow("absent stream") << mimeData({ "Gone@0" }) << refused << ""
                                   << "" << false;
    // Stream names are matched with their case, so "stage" does not find "Stage".
    QTest::newRow("unknown stream") << mimeData({ "stage@0" }) << refused << ""
                                    << "" << false;
    // Without the "@" there is no channel index to take.
    QTest::newRow("no @") << mimeData({ "Stage" }) << refused << ""
                          << "" << false;
    QTest::newRow("SDP without c line") << mimeData({ "Bare@0" }) << refused << ""
                                        << "" << false;
    QTest::newRow("whole stream") << mimeData({}, "Stage")
                                  << "Only one channel selection from a stream can be processed."
                                  << ""
                                  << "" << true;
    // The text breaks off inside an element, so the parser ends in an error after it has seen
    // "Stage@1". Nothing of it may reach the row.
    QTest::newRow("bad XML") << QByteArray("<MIME_DATA><AES67Stream_Channel>Stage@1<")
                             << "Only one channel selection from a stream can be processed."
                             << ""
                             << "" << true;
}

// Drops on the second row of a page that has not been loaded, so both rows start blank. The data
// rows with an empty name are the refusals, and they end in the early return.
void TestAes67ConfigPage::drops()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, box);
    QFETCH(QString, name);
    Rig rig;
    AesRxConfigWidget *t = rig.table();
    // The mute tick and the width of 16 are markers. A refused drop has to leave both in place,
    // while an accepted one replaces the width with the stream's 24 and clears the tick.
    t->item(1, 0)->setCheckState(Qt::Checked);
    *t->rxBitDepths.at(1) = 16;
    BoxAnswerer boxes;
    rig.drop(1, xml);
    QCOMPARE(boxes.texts(), box.isEmpty() ? QStringList() : QStringList { box });
    QCOMPARE(t->rxStreamNameEdits.at(1)->text(), name);
    QTEST(t->rxStreamChannelEdits.at(1)->text(), "channel");
    QTEST(rig.ui->rx_stream_apply_pushButton->isEnabled(), "applyEnabled");
    // Only the row under the pointer may change.
    QCOMPARE(t->rxStreamNameEdits.at(0)->text(), QString());
    if (name.isEmpty()) {
        QVERIFY(t->rxAddresses.at(1)->isNull());
        QCOMPARE(*t->rxBitDepths.at(1), quint8(16));
        QCOMPARE(t->item(1, 0)->checkState(), Qt::Checked);
        return;
    }
    QCOMPARE(t->rxStreams.at(1)->name(), QStringLiteral("Stage"));
    QCOMPARE(t->rxAddresses.at(1)->toString(), QStringLiteral("239.69.1.10"));
    QCOMPARE(*t->rxPorts.at(1), quint16(5004));
    QCOMPARE(*t->rxPayloadTypes.at(1), quint8(96));
    QCOMPARE(*t->rxBitDepths.at(1), quint8(24));
    QCOMPARE(*t->rxStreamChannelCounts.at(1), quint8(2));
    QCOMPARE(t->item(1, 0)->checkState(), Qt::Unchecked);
}

// A stream whose SDP has no rtpmap line still takes the row; the row keeps its payload type,
// sample width and channel count.
void TestAes67ConfigPage::dropOfAStreamWithoutRtpmap()
{
    // The markers 97, 16 and 8 set below differ from the 96, 24 and 2 that the other streams would
    // give, so a fallback to common values would be noticed.
    Rig rig;
    rig.addStream("Plain", 0xC000021E, "239.69.1.12", "ptime:1");
    AesRxConfigWidget *t = rig.table();
    *t->rxPayloadTypes.at(1) = 97;
    *t->rxBitDepths.at(1) = 16;
    *t->rxStreamChannelCounts.at(1) = 8;
    BoxAnswerer boxes;
    rig.drop(1, mimeData({ "Plain@3" }));
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(t->rxStreamNameEdits.at(1)->text(), QStringLiteral("Plain"));
    QCOMPARE(t->rxStreamChannelEdits.at(1)->text(), QStringLiteral("4"));
    QCOMPARE(t->rxAddresses.at(1)->toString(), QStringLiteral("239.69.1.12"));
    // sdpOf() writes no line with a port, so 5004 does not come from the SDP it builds.
    QCOMPARE(*t->rxPorts.at(1), quint16(5004));
    QCOMPARE(*t->rxPayloadTypes.at(1), quint8(97));
    QCOMPARE(*t->rxBitDepths.at(1), quint8(16));
    QCOMPARE(*t->rxStreamChannelCounts.at(1), quint8(8));
    QVERIFY(rig.ui->rx_stream_apply_pushButton->isEnabled());
}

// A drop under the last row must be ignored, not redirected to the nearest row and not answered
// with a box.
void TestAes67ConfigPage::dropBelowTheRows()
{
    Rig rig;
    BoxAnswerer boxes;
    const QRect last = rig.table()->visualItemRect(rig.table()->item(1, 0));
    // Three row heights below the middle of the last row is clear of the table's two rows. The row
    // argument 0 has no effect once a point is given.
    QVERIFY(!rig.drop(0, mimeData({ "Stage@1" }), last.center() + QPoint(0, 3 * last.height())));
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(rig.table()->rxStreamNameEdits.at(0)->text(), QString());
    QCOMPARE(rig.table()->rxStreamNameEdits.at(1)->text(), QString());
}

// Clearing takes the stream, name, channel and channel count from the row but leaves address and
// port, because the apply that follows still has to name the old group.
void TestAes67ConfigPage::clearRowKeepsAddress()
{
    Rig rig;
    rig.page->loadDeviceConfig();
    AesRxConfigWidget *t = rig.table();
    // The button is a child of the widget in the last column, not the cell widget itself, so it
    // has to be searched for.
    auto *clear = t->cellWidget(0, 4)->findChild<QPushButton *>();
    QCOMPARE(clear->text(), QStringLiteral("Clear"));
    clear->click();
    QCOMPARE(t->rxStreamNameEdits.at(0)->text(), QString());
    QCOMPARE(t->rxStreamChannelEdits.at(0)->text(), QString());
    QVERIFY(!t->rxStreams.at(0));
    QCOMPARE(*t->rxStreamChannelCounts.at(0), quint8(0));
    QCOMPARE(t->rxAddresses.at(0)->toString(), QStringLiteral("239.69.1.10"));
    QCOMPARE(*t->rxPorts.at(0), quint16(5004));
    QVERIFY(rig.ui->rx_stream_apply_pushButton->isEnabled());
    // A cleared row goes out with address 0 in message 17 and its address in message 33.
    rig.ui->rx_stream_apply_pushButton->click();
    // Message 17 is opcode 0x11 and message 33 is 0x21. The zero address stands in the first,
    // while the second still names the group the row had.
    QCOMPARE(rig.plugin.aes67.at(0).mid(70, 4).toHex(), QByteArray("00000000"));
    QCOMPARE(rig.plugin.aes67.at(1).toHex(), QByteArray("21ef45010a01"));
}

// Follows the tone settings from the widgets to the messages. Slider moves are held back and
// merged so that dragging does not flood the device, while the check box sends at once.
void TestAes67ConfigPage::pilotTone()
{
    Rig rig(3);
    rig.page->loadDeviceConfig();
    QSlider *freq = rig.ui->tone_freq_horizontalSlider;
    // Fifty changes in a row, of which only the last value, 1500, may go out.
    for (int v = 1010; v <= 1500; v += 10)
        freq->setValue(v);
    // Shorter than the hold-off, so nothing may have been sent yet.
    QTest::qWait(100);
    QVERIFY(rig.plugin.aes67.isEmpty());
    QTRY_COMPARE(rig.plugin.opcodes(), (QList<quint8> { 0x09, 0x22 }));
    // After the opcode comes the frequency with its top bit set while the box is checked: 0x85dc
    // is 0x8000 plus 0x05dc, which is 1500. The last byte is the signed volume, fa being -6.
    QCOMPARE(rig.plugin.aes67.at(0).toHex(), QByteArray("0985dcfa"));
    QCOMPARE(rig.plugin.aes67.at(1).toHex(), QByteArray("2201"));

    rig.ui->pilot_tone_freq_lineEdit->setText("1200 Hz");
    // setText() does not emit editingFinished, so the test emits it in place of the Enter key. The
    // " Hz" ending must not get in the way of reading the number.
    emit rig.ui->pilot_tone_freq_lineEdit->editingFinished();
    QCOMPARE(freq->value(), 1200);
    QCOMPARE(rig.ui->pilot_tone_freq_lineEdit->text(), QStringLiteral("1200 Hz"));
    rig.ui->pilot_tone_freq_lineEdit->setText("loud");
    emit rig.ui->pilot_tone_freq_lineEdit->editingFinished();
    // Text without a number ends at 20, and the volume of -200 below ends at -100.
    QCOMPARE(freq->value(), 20);
    rig.ui->pilot_tone_vol_lineEdit->setText("-200 dB");
    emit rig.ui->pilot_tone_vol_lineEdit->editingFinished();
    QCOMPARE(rig.ui->tone_vol_horizontalSlider->value(), -100);
    // Two messages were there before. The frequency was changed twice but adds one pair, and the
    // volume adds another, which makes six.
    QTRY_COMPARE(rig.plugin.aes67.size(), 6);
    // 0x8014 is 20 with the top bit set, and 9c is -100 as a signed byte.
    QCOMPARE(rig.plugin.aes67.at(4).toHex(), QByteArray("0980149c"));

    rig.plugin.aes67.clear();
    rig.ui->tone_disable_checkBox->click();
    // Unchecking the box clears the top bit and keeps the frequency: 0x0014 is still 20. The
    // second message changes its last byte from 01 to 00.
    QCOMPARE(rig.plugin.aes67.at(0).toHex(), QByteArray("0900149c"));
    QCOMPARE(rig.plugin.aes67.at(1).toHex(), QByteArray("2200"));
}

void TestAes67ConfigPage::qos_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::newRow("yes") << QMessageBox::Yes;
    QTest::newRow("no") << QMessageBox::No;
}

// Changing the QoS mode needs a reboot, so the page asks first. After Yes the order is fixed:
// settings message, then REBOOT, then the request to close the page.
void TestAes67ConfigPage::qos()
{
    QFETCH(QMessageBox::StandardButton, answer);
    Rig rig;
    rig.page->loadDeviceConfig();
    QSignalSpy close(rig.page, &AES67_Page::requestClose);
    BoxAnswerer boxes;
    boxes.answers << answer;
    rig.ui->qos_mode_comboBox->setCurrentIndex(1);
    QCOMPARE(boxes.titles(), QStringList { "Configuration Warning" });
    // After No the list goes back to entry 0. That is a change of index too, so the wait makes
    // sure that it sends nothing, not even late.
    if (answer == QMessageBox::No) {
        QCOMPARE(rig.ui->qos_mode_comboBox->currentIndex(), 0);
        QTest::qWait(600);
        QVERIFY(rig.plugin.aes67.isEmpty() && rig.plugin.ascii.isEmpty());
        return;
    }
    // The bytes 03, 80, 81, 2e and 38 are the clock domain 3, the priorities 128 and 129, and the
    // pair 46 and 56 of the chosen mode.
    QCOMPARE(rig.plugin.aes67, QList<QByteArray> { QByteArray::fromHex("0f070380812e38") });
    QVERIFY(rig.plugin.ascii.isEmpty());
    QTRY_COMPARE(rig.plugin.ascii, QList<QByteArray> { "REBOOT\r" });
    // The close request may not arrive together with the reboot command, only some time after it.
    QCOMPARE(close.count(), 0);
    QTRY_COMPARE(close.count(), 1);
}

void TestAes67ConfigPage::metering_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QList<quint8>>("opcodes");
    // Format 3 adds a 0x25 message to the 0x0D; the formats before and after it manage with 0x0D
    // alone.
    QTest::newRow("format 3") << 3 << QList<quint8> { 0x0D, 0x25 };
    QTest::newRow("format 4") << 4 << QList<quint8> { 0x0D };
    QTest::newRow("format 0") << 0 << QList<quint8> { 0x0D };
}

void TestAes67ConfigPage::metering()
{
    QFETCH(int, format);
    Rig rig(format);
    // The slot is called directly, since the check box is hidden on the form.
    rig.page->on_meter_enable_checkBox_clicked(true);
    rig.page->on_meter_enable_checkBox_clicked(false);
    QList<quint8> twice;
    QFETCH(QList<quint8>, opcodes);
    // Switching on and switching off send the same opcodes, so the list is expected twice. The two
    // differ in content: the last message of the off call ends in 00.
    twice << opcodes << opcodes;
    QCOMPARE(rig.plugin.opcodes(), twice);
    QCOMPARE(rig.plugin.aes67.at(0).toHex(), QByteArray("0def010101138d0000006400000064"));
    QCOMPARE(rig.plugin.aes67.last().right(1).toHex(), QByteArray("00"));
}

void TestAes67ConfigPage::nameTyping()
{
    Rig rig;
    rig.page->loadDeviceConfig();
    QSignalSpy status(&rig.plugin, &TavroPlugin::updatePluginStatus);
    QLineEdit *field = rig.ui->device_name_lineEdit;
    // Emptied first, because the rule under test concerns a name's first character.
    field->clear();
    // keyClicks() types like a user and so sets off the edit signals that setText() would not. The
    // refused '-' is taken out of the field again.
    QTest::keyClicks(field, "-");
    QCOMPARE(field->text(), QString());
    QCOMPARE(status.last(), (QList<QVariant> { "Device names cannot start with '-'", true }));
    // An accepted character has to replace the warning with the normal status line; which line
    // that is depends on whether unapplied changes are pending.
    QTest::keyClicks(field, "D");
    QCOMPARE(status.last(), (QList<QVariant> { "Device connected...", false }));
    rig.plugin.setUnappliedChanges(true);
    QTest::keyClicks(field, "e");
    QCOMPARE(status.last(), (QList<QVariant> { "Device connected - Settings have changed", true }));
    // Typing alone sends nothing. The name goes out only when editing is finished, as deviceName()
    // shows.
    QVERIFY(rig.plugin.aes67.isEmpty());
}

// The refresh count tells how the field gets its old name back: a name that was declined, invalid
// or emptied asks for one reload. A name that was sent asks for none, as the device reboots.
void TestAes67ConfigPage::deviceName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("refreshes");
    QTest::addColumn<bool>("sent");
    QTest::newRow("renamed") << "Desk-2" << QMessageBox::Yes
                             << QStringList { "Configuration Warning" } << 0 << true;
    QTest::newRow("declined") << "Desk-2" << QMessageBox::No
                              << QStringList { "Configuration Warning" } << 1 << false;
    QTest::newRow("underscore") << "Desk_2" << QMessageBox::Ok
                                << QStringList { "Invalid device name" } << 1 << false;
    QTest::newRow("unchanged") << "Analog-1" << QMessageBox::Ok << QStringList() << 0 << false;
    QTest::newRow("emptied") << "" << QMessageBox::Ok << QStringList() << 1 << false;
}

void TestAes67ConfigPage::deviceName()
{
    QFETCH(QString, typed);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, sent);
    Rig rig;
    rig.page->loadDeviceConfig();
    QSignalSpy refresh(rig.page, &AES67_Page::requestRefresh);
    BoxAnswerer boxes;
    boxes.answers << answer;
    rig.ui->device_name_lineEdit->setText(typed);
    emit rig.ui->device_name_lineEdit->editingFinished();
    QTEST(boxes.titles(), "boxes");
    QTEST(int(refresh.count()), "refreshes");
    QCOMPARE(rig.plugin.aes67.size(), sent ? 1 : 0);
    // Once a name has been sent, the holder stays disabled while the reboot is due; otherwise it
    // must remain usable.
    QCOMPARE(rig.holder.isEnabled(), !sent);
    if (sent) {
        QCOMPARE(rig.plugin.aes67.at(0), Aes67Config::deviceNameMessage("Desk-2"));
        QTRY_COMPARE(rig.plugin.ascii, QList<QByteArray> { "REBOOT\r" });
    }
}

void TestAes67ConfigPage::ipSettings_data()
{
    QTest::addColumn<bool>("isStatic");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QByteArray>("command");
    using A = QList<int>;
    QTest::newRow("static") << true << "192.0.2.50" << "192.0.2.1" << false << A { QMessageBox::Yes }
                            << QStringList { "Configuration Warning" }
                            << QByteArray("NETCFG STATIC 192.0.2.50 255.255.255.0 192.0.2.50\r");
    // In automatic mode the address field is empty, so the command carries the address the device
    // reported.
    QTest::newRow("auto") << false << "" << "192.0.2.1" << false << A { QMessageBox::Yes }
                          << QStringList { "Configuration Warning" }
                          << QByteArray("NETCFG AUTO 192.0.2.20 255.255.255.0 192.0.2.20\r");
    QTest::newRow("declined") << true << "192.0.2.50" << "192.0.2.1" << false << A { QMessageBox::No }
                              << QStringList { "Configuration Warning" } << QByteArray();
    // This question works the other way round from the usual one: No lets the command go out, and
    // Yes holds it back.
    QTest::newRow("unsaved, go on")
        << true << "192.0.2.50" << "192.0.2.1" << true << A { QMessageBox::No }
        << QStringList { "Unsaved Changes Warning" }
        << QByteArray("NETCFG STATIC 192.0.2.50 255.255.255.0 192.0.2.50\r");
    QTest::newRow("unsaved, cancel") << true << "192.0.2.50" << "192.0.2.1" << true << A { QMessageBox::Yes }
                                     << QStringList { "Unsaved Changes Warning" } << QByteArray();
    // The third word is the address field's again, whatever gateway the device reported.
    QTest::newRow("no gateway reported")
        << true << "192.0.2.50" << "" << false << A { QMessageBox::Yes }
        << QStringList { "Configuration Warning" }
        << QByteArray("NETCFG STATIC 192.0.2.50 255.255.255.0 192.0.2.50\r");
    // No answers are needed, because the address is refused when editing ends, before the apply
    // button comes into play.
    QTest::newRow("bad address") << true << "192.0.2" << "192.0.2.1" << false << A {}
                                 << QStringList { "Invalid IP Address" } << QByteArray();
    // Well formed, but still not an address that a device can have.
    QTest::newRow("zero address") << true << "0.0.0.0" << "192.0.2.1" << false << A {}
                                  << QStringList { "Invalid IP Address" } << QByteArray();
}

void TestAes67ConfigPage::ipSettings()
{
    QFETCH(bool, isStatic);
    QFETCH(QString, address);
    QFETCH(QString, gateway);
    QFETCH(bool, unsaved);
    QFETCH(QList<int>, answers);
    QFETCH(QByteArray, command);
    Rig rig;
    rig.page->setNetworkConfig("STATIC", "192.0.2.20", "255.255.255.0", gateway);
    QVERIFY(rig.ui->ip_apply_static_checkBox->isChecked());
    QCOMPARE(rig.ui->ip_gateway_lineEdit->text(), gateway);
    QVERIFY(rig.ui->ip_address_lineEdit->isEnabled());
    if (!isStatic) {
        // The Rig's page was set to static, so one click switches to automatic, which empties and
        // locks the address field.
        rig.ui->ip_apply_static_checkBox->click();
        QCOMPARE(rig.ui->ip_address_lineEdit->text(), QString());
        QVERIFY(!rig.ui->ip_address_lineEdit->isEnabled());
    }
    rig.plugin.setUnappliedChanges(unsaved);
    BoxAnswerer boxes;
    if (isStatic) {
        rig.ui->ip_address_lineEdit->setText(address);
        emit rig.ui->ip_address_lineEdit->editingFinished();
    }
    // Has to be decided here, between editing and the apply click, because the click adds boxes of
    // its own.
    const bool valid = !boxes.titles().contains("Invalid IP Address");
    if (!valid) {
        QCOMPARE(rig.ui->ip_address_lineEdit->text(), QStringLiteral("0.0.0.0"));
        // A refused field never goes out, whatever the button.
        QVERIFY(!rig.ui->apply_ip_pushButton->isEnabled());
        // click() does nothing on a disabled button, so the slot is called directly to prove that
        // it refuses the address too.
        rig.page->on_apply_ip_pushButton_clicked(false);
    } else {
        QVERIFY(rig.ui->apply_ip_pushButton->isEnabled());
        for (int a : answers)
            boxes.answers << QMessageBox::StandardButton(a);
        rig.ui->apply_ip_pushButton->click();
    }
    // Only the first box is compared; later ones are left out of the check.
    QTEST(QStringList(boxes.titles().mid(0, 1)), "titles");
    QCOMPARE(
        rig.plugin.ascii, command.isEmpty() ? QList<QByteArray>() : QList<QByteArray> { command });
    // A command that changes the network settings is followed by a second one after a delay.
    if (!command.isEmpty())
        QTRY_COMPARE(rig.plugin.ascii.size(), 2);
}

// Walks one page through a series of datagrams. The page reacts to changes between datagrams as
// well as to their values, so the order of the steps matters.
void TestAes67ConfigPage::statusDisplay()
{
    Rig rig(3);
    rig.page->loadDeviceConfig();
    QCOMPARE(rig.ui->ptp_clock_role_lineEdit->text(), QString());
    // TX 3 -> 0: the box follows and the TX fields lock; the same datagram again changes nothing.
    QByteArray d = rig.status(3, { { 6, 0x12 }, { 17, 3 }, { 25, 0 }, { 26, 1 } });
    rig.page->handleAes67Status("Analog-1", d);
    QVERIFY(!rig.ui->tx_stream_vmled->state());
    d = rig.status(3, { { 6, 0x12 }, { 17, 0 }, { 25, 0 }, { 26, 1 } });
    // In byte 17 the value 0 lights the TX lamp and 3 does not. Bytes 25 and 26 are the states of
    // RX rows 1 and 2, where 0 and 1 both light the lamp.
    rig.page->handleAes67Status("Analog-1", d);
    QVERIFY(rig.ui->tx_stream_vmled->state());
    QVERIFY(rig.ui->tx_stream_enable_checkBox->isChecked());
    QVERIFY(!rig.ui->tx_stream_port_lineEdit->isEnabled());
    QVERIFY(!rig.ui->tx_stream_mix12_checkBox->isEnabled());
    // Unchecked by hand, to show that an unchanged TX state does not force the box back on;
    // otherwise each datagram would undo what the user has just clicked.
    rig.ui->tx_stream_enable_checkBox->setChecked(false);
    rig.page->handleAes67Status("Analog-1", d);
    QVERIFY(!rig.ui->tx_stream_enable_checkBox->isChecked());
    QCOMPARE(rig.ui->ptp_clock_role_lineEdit->text(), QStringLiteral("Slave"));
    QVERIFY(rig.ui->ptp_clock_status_vmled->state());
    QVERIFY(rig.table()->rxStatusLeds.at(0)->state() && rig.table()->rxStatusLeds.at(1)->state());

    // TX goes from 0 back to 3, so the box clears and the fields unlock. Byte 25 is now 3 and puts
    // out the first RX lamp.
    d = rig.status(3, { { 6, 0x20 }, { 17, 3 }, { 25, 3 } });
    rig.page->handleAes67Status("Analog-1", d);
    QCOMPARE(rig.ui->ptp_clock_role_lineEdit->text(), QStringLiteral("Master"));
    QVERIFY(!rig.ui->ptp_clock_status_vmled->state());
    QVERIFY(!rig.ui->tx_stream_enable_checkBox->isChecked());
    QVERIFY(rig.ui->tx_stream_port_lineEdit->isEnabled());
    QVERIFY(!rig.table()->rxStatusLeds.at(0)->state());
    d = rig.status(3, { { 6, 0x15 } });
    rig.page->handleAes67Status("Analog-1", d);
    QCOMPARE(rig.ui->ptp_clock_role_lineEdit->text(), QStringLiteral("Unknown"));
    // A datagram cut short reads as unknown: "Uncertain", unlocked.
    d = rig.status(3, {}, 5);
    rig.page->handleAes67Status("Analog-1", d);
    QCOMPARE(rig.ui->ptp_clock_role_lineEdit->text(), QStringLiteral("Uncertain"));
    // Other kinds and other devices' datagrams are not shown.
    rig.status(3, { { 6, 0x12 } });
    // The device now holds a state that would read "Slave", so if either of these two calls made
    // the page update, the role would change.
    rig.page->handleAes67Status("Analog-1", QByteArray::fromHex("8100"));
    rig.page->handleAes67Status("Other", QByteArray::fromHex("8003"));
    QCOMPARE(rig.ui->ptp_clock_role_lineEdit->text(), QStringLiteral("Uncertain"));
    QVERIFY(rig.plugin.aes67.isEmpty());
}

void TestAes67ConfigPage::rowMute()
{
    Rig rig;
    QSignalSpy mute(rig.page, &AES67_Page::muteRxChan);
    // Channels count from 1, so channel 2 is row index 1. Setting the mute from outside must not
    // emit muteRxChan: the two signals counted below both come from clicks.
    rig.page->setRxChannelMute(2, true);
    QCOMPARE(rig.table()->item(1, 0)->checkState(), Qt::Checked);
    rig.page->setRxChannelMute(3, true); // no such row
    rig.page->handleRowClick(rig.table()->model()->index(1, 0));
    rig.page->handleRowClick(rig.table()->model()->index(0, 0));
    // Column 2 does not hold the mute tick, so a click there reports nothing.
    rig.page->handleRowClick(rig.table()->model()->index(0, 2));
    QCOMPARE(mute.count(), 2);
    QCOMPARE(mute.at(0), (QList<QVariant> { 2, true }));
    QCOMPARE(mute.at(1), (QList<QVariant> { 1, false }));
}

void TestAes67ConfigPage::analogWindowHelpers_data()
{
    QTest::addColumn<double>("gain");
    QTest::addColumn<QByteArray>("volume");
    // Gains are rounded to the nearest whole number with halves going up: 2.5 becomes 3, but -2.5
    // becomes -2, where std::round would give -3. A gain of -0.4 has to come out as "0" without a
    // minus sign.
    QTest::newRow("2.5") << 2.5 << QByteArray("OV 1 3\r");
    QTest::newRow("-2.5") << -2.5 << QByteArray("OV 1 -2\r");
    QTest::newRow("-2.6") << -2.6 << QByteArray("OV 1 -3\r");
    QTest::newRow("-20") << -20.0 << QByteArray("OV 1 -20\r");
    QTest::newRow("-0.4") << -0.4 << QByteArray("OV 1 0\r");
}

void TestAes67ConfigPage::analogWindowHelpers()
{
    QFETCH(double, gain);
    QTEST(Aes67Analog::outputVolumeCommand(1, gain), "volume");
    QCOMPARE(Aes67Analog::outputMuteCommand(2, true), QByteArray("OM 2 1\r"));
    QCOMPARE(Aes67Analog::outputMuteCommand(1, false), QByteArray("OM 1 0\r"));
    QCOMPARE(Aes67Analog::inputSelectCommand(4, Aes67Analog::SourceB), QByteArray("IS 4 B\r"));
    QCOMPARE(Aes67Analog::inputSelectCommand(3, Aes67Analog::SourceAB), QByteArray("IS 3 A+B\r"));
}

void TestAes67ConfigPage::snapshotHeader_data()
{
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<bool>("ok");
    // Builds a complete snapshot file in which only the three checked fields vary, so each refused
    // row below fails for a single reason.
    auto file = [](const QByteArray &ver, const QByteArray &name, const QByteArray &mcu) {
        return "<?xml version=\"1.0\"?><SNAPSHOT_FILE><SNAPSHOT_INFO><FILE_VER>" + ver
            + "</FILE_VER><PRODUCT_ID>16</PRODUCT_ID><PRODUCT_NAME>" + name
            + "</PRODUCT_NAME><PRODUCT_MCU_VER>" + mcu
            + "</PRODUCT_MCU_VER></SNAPSHOT_INFO><SNAPSHOT_DATA><BTL>1</BTL></SNAPSHOT_DATA></"
              "SNAPSHOT_FILE>";
    };
    QTest::newRow("own file") << file("1.0", "Fakemodel", "V1.5") << true;
    // A version without a dot is accepted, and newer versions pass as well. The firmware V1.0
    // still passes, while V0.9 below does not.
    QTest::newRow("version 2") << file("2", "Fakemodel", "V1.0") << true;
    QTest::newRow("version 0.9") << file("0.9", "Fakemodel", "V1.5") << false;
    // Two dots do not make a number, so this is refused although it begins with 1.0.
    QTest::newRow("version 1.0.0") << file("1.0.0", "Fakemodel", "V1.5") << false;
    QTest::newRow("model case") << file("1.0", "fakemodel", "V1.5") << false;
    QTest::newRow("older firmware") << file("1.0", "Fakemodel", "V0.9") << false;
    // The right values in the wrong place: without the SNAPSHOT_INFO element around them they do
    // not count.
    QTest::newRow("no info") << QByteArray(
        "<SNAPSHOT_FILE><FILE_VER>1.0</FILE_VER><PRODUCT_NAME>Fakemodel"
        "</PRODUCT_NAME><PRODUCT_MCU_VER>V1.5</PRODUCT_MCU_VER></SNAPSHOT_FILE>")
                             << false;
}

// Works without a Rig, because the check needs only a plugin with a device. The model name set
// here is what the rows' product names are compared with, including case.
void TestAes67ConfigPage::snapshotHeader()
{
    QFETCH(QByteArray, info);
    FakeFactory factory;
    FakePlugin plugin;
    AES67Devices list;
    auto *dev = new AES67Device(&list);
    dev->setName("Analog-1");
    dev->setModel("Fakemodel");
    list.addDeviceByName(dev, taDevice::DEV_TYPE_AES67);
    QCOMPARE(dev->deviceList(), &list);
    plugin.setFactory(&factory);
    plugin.setDevice(dev);
    QTEST(Aes67Analog::checkSnapshotInfo(info, &plugin), "ok");
}

// Creates the application object, which widgets need, before the tests run. The class is declared
// in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestAes67ConfigPage)
#include "tst_aes67config_page.moc"
