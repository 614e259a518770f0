/*
 * Plays the device end of a TFTP upload over loopback UDP against a real UpdateDialog and checks
 * what the dialog sends, shows and reports. A test picks a port, builds the dialog on it, sets a
 * device and an image, then sends a read request from its own socket. The dialog answers from the
 * event loop, so tests wait with the QTRY macros or run exec(). The last test checks which PC
 * address is chosen per network interface.
 */
#include <QtTest>

#include <QLabel>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPushButton>
#include <QTableView>
#include <QUdpSocket>

#include "BoxAnswerer.h"
#include "DanteDevice.h"
#include "DevList.h"
#include "DanteDevices.h"
#include "OxlenFensil_MainWindow.h"
#include "UpdateDialog.h"
#include "UpdateDev.h"
#include "VmTftp.h"

using Fensil::UpdateDialog;

namespace {

// Binding to port 0 lets the system pick an unused port. The probe closes on return, which lets
// the dialog bind the same number; nothing reserves it in between.
quint16 freePort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

QByteArray readRequest(const char *name = "x.wav")
{
    // Explicit lengths are needed because a QByteArray built from a plain C string stops at its
    // first zero byte. For "x.wav" the packet is 2 + 5 + 7 = 14 bytes.
    return QByteArray("\x00\x01", 2) + name + QByteArray("\0octet\0", 7);
}

} // namespace

// The PC side of a voice-cue upload against a device played by the test.
class TestFensilUpdateDialog : public QObject
{
    Q_OBJECT

private slots:
    void requestsThatStartATransfer_data();
    void requestsThatStartATransfer();
    void transferProgressAndEnd();
    void emptyImageFails();
    void portInUseIsReported();
    void pcAddress();

private:
    DanteDevices list;
};

void TestFensilUpdateDialog::requestsThatStartATransfer_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("deviceAddress");
    QTest::addColumn<bool>("starts");
    QTest::newRow("read request") << readRequest() << "127.0.0.1" << true;
    QTest::newRow("any name and mode") << QByteArray("\x00\x01", 2) << "127.0.0.1" << false;
    // Four bytes are enough to start a transfer although no name or mode follows; the three bytes
    // of the next row are not.
    QTest::newRow("bare opcode and block") << QByteArray("\x00\x01\x00\x00", 4) << "127.0.0.1" << true;
    QTest::newRow("three bytes") << QByteArray("\x00\x01\x00", 3) << "127.0.0.1" << false;
    QTest::newRow("write request") << QByteArray("\x00\x02x\0octet\0", 10) << "127.0.0.1" << false;
    QTest::newRow("another host") << readRequest() << "127.0.0.2" << false;
}

void TestFensilUpdateDialog::requestsThatStartATransfer()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, deviceAddress);
    QFETCH(bool, starts);
    DanteDevice device;
    device.setName("Fensil-7");
    device.setAddress(QHostAddress(deviceAddress));
    const quint16 port = freePort();
    UpdateDialog dialog(nullptr, port);
    QVERIFY(dialog.isListening());
    dialog.setDevice(&device);
    dialog.setImage("/home/user/My Music/cue one.wav", QByteArray(600, 'a'));
    QCOMPARE(dialog.findChild<QLabel *>("img_filename_label")->text(), QString("cue one.wav"));
    QCOMPARE(dialog.windowTitle(), QString("oxlenFensil Voice Cue Update"));
    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    peer.writeDatagram(datagram, QHostAddress::LocalHost, port);
    if (!starts) {
        // An event that must not happen cannot be polled for, so the event loop runs for a fixed
        // time first.
        QTest::qWait(300);
        QVERIFY(!dialog.tftpSender());
        QVERIFY(dialog.findChild<QPushButton *>("close_pushButton")->isEnabled());
        return;
    }
    QTRY_VERIFY(dialog.tftpSender());
    VmTftp *first = dialog.tftpSender();
    QCOMPARE(first->peerPort(), peer.localPort());
    QVERIFY(!dialog.findChild<QPushButton *>("close_pushButton")->isEnabled());
    // A second request during the transfer is dropped.
    QUdpSocket other;
    QVERIFY(other.bind(QHostAddress(QHostAddress::LocalHost), 0));
    other.writeDatagram(readRequest(), QHostAddress::LocalHost, port);
    QTest::qWait(200);
    QCOMPARE(dialog.tftpSender(), first);
    QCOMPARE(first->peerPort(), peer.localPort());
}

// A 600-byte file in three blocks: the bar shows 33 and 66, then stays at 66 after the end.
void TestFensilUpdateDialog::transferProgressAndEnd()
{
    DanteDevice device;
    device.setName("Fensil-7");
    device.setAddress(QHostAddress::LocalHost);
    const quint16 port = freePort();
    UpdateDialog dialog(nullptr, port);
    dialog.setDevice(&device);
    // The letters change inside the second block: block 1 is 256 a, block 2 is 44 a and 212 b,
    // block 3 is 88 b. Swapped or repeated blocks would therefore show in the final comparison.
    const QByteArray image = QByteArray(300, 'a') + QByteArray(300, 'b');
    dialog.setImage("cue.wav", image);
    QSignalSpy done(&dialog, &UpdateDialog::signalTftpDone);
    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    peer.writeDatagram(readRequest(), QHostAddress::LocalHost, port);
    QByteArray received;
    QList<int> sizes;
    // A block shorter than 256 bytes ends the transfer. With an image of an exact multiple of 256
    // this loop would wait for one more, shorter block.
    while (sizes.isEmpty() || sizes.last() == 256) {
        QTRY_VERIFY_WITH_TIMEOUT(peer.hasPendingDatagrams(), 10000);
        const QNetworkDatagram d = peer.receiveDatagram();
        const VmTftp::TftpHeader h = VmTftp::parseHeader(d.data());
        QCOMPARE(h.opcode, quint16(VmTftp::Data));
        QCOMPARE(h.block, quint16(sizes.size() + 1));
        sizes << d.data().size() - 4;
        received += d.data().mid(4);
        QByteArray ack;
        VmTftp::appendHeader(VmTftp::Ack, h.block, ack);
        // The acknowledgement goes back to where the data came from, since a TFTP sender may
        // answer from another port than the one that took the request.
        peer.writeDatagram(ack, d.senderAddress(), quint16(d.senderPort()));
    }
    QCOMPARE(sizes, QList<int>({ 256, 256, 88 }));
    QCOMPARE(received, image);
    QTRY_COMPARE(done.size(), 1);
    QVERIFY(dialog.findChild<QPushButton *>("close_pushButton")->isEnabled());
    auto *model = dialog.findChild<QTableView *>("tableView")->model();
    QCOMPARE(model->rowCount(), 1);
    QTRY_COMPARE(dialog.findChild<DevList *>()->device("Fensil-7")->progress(), 66);
}

void TestFensilUpdateDialog::emptyImageFails()
{
    DanteDevice device;
    device.setName("Fensil-7");
    device.setAddress(QHostAddress::LocalHost);
    const quint16 port = freePort();
    UpdateDialog dialog(nullptr, port);
    dialog.setDevice(&device);
    dialog.setImage("missing.wav", QByteArray());
    BoxAnswerer boxes;
    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    // exec() blocks in its own event loop, so the request has to be sent from a timer inside it.
    // Capturing by reference holds because exec() returns before the socket and the port go out of
    // scope.
    QTimer::singleShot(50, [&] { peer.writeDatagram(readRequest(), QHostAddress::LocalHost, port); });
    QCOMPARE(dialog.exec(), 0);
    QCOMPARE(boxes.titles(), QStringList { "Failed to update the image" });
    QCOMPARE(boxes.texts(), QStringList { "There was a failure in updating the voice cue wav file." });
    QVERIFY(!dialog.tftpSender());
}

// A port another program holds is told, not waited on in silence.
void TestFensilUpdateDialog::portInUseIsReported()
{
    QUdpSocket holder;
    // Without DontShareAddress the system might let the dialog bind the same port as well. The
    // holder must stay in scope for the whole test.
    QVERIFY(holder.bind(QHostAddress(QHostAddress::AnyIPv4), 0, QUdpSocket::DontShareAddress));
    UpdateDialog dialog(nullptr, holder.localPort());
    QVERIFY(!dialog.isListening());
    BoxAnswerer boxes;
    dialog.setImage("cue.wav", QByteArray(10, 'a'));
    QCOMPARE(dialog.exec(), 0);
    QCOMPARE(boxes.titles(), QStringList { "Failed to update the image" });
}

// The PC address of the upload uri: an IPv4 address other than 127.0.0.1 on the chosen
// interface only.
void TestFensilUpdateDialog::pcAddress()
{
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        QString expected;
        for (const QNetworkAddressEntry &e : iface.addressEntries()) {
            // The first matching address wins. An interface without one leaves the string empty,
            // which equals the text of a null QHostAddress; index -1, which names no interface,
            // gives the same.
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && e.ip() != QHostAddress(QHostAddress::LocalHost)) {
                expected = e.ip().toString();
                break;
            }
        }
        QCOMPARE(VmTftp::pcAddress(iface.index()).toString(), expected);
    }
    QCOMPARE(VmTftp::pcAddress(-1).toString(), QString());
}

QTEST_MAIN(TestFensilUpdateDialog)
#include "tst_fensil_update_dialog.moc"
