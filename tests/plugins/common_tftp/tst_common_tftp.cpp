/*
 * Runs VmTftp, the sending side of a TFTP transfer, against three kinds of partner on the
 * loopback: a simulated peer in a Python child process, a bare UDP socket driven by hand, and the
 * tftp-hpa server. A transfer begins either with a write request through sendFileName() or, when
 * the partner asked for the file, directly with data through startFirmwareUpdates(); init() comes
 * before both. Recorder collects the sender's signals, while Peer reads back the log its child
 * process writes, so both ends of a transfer can be compared. The peer's log is written by another
 * process and may lag, which is why many checks on it poll.
 */
#include <QtTest>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <unistd.h>

#include "SimProcess.h"
#include "VmTftp.h"

// Makes the list usable as a QTest column for block sizes and progress values.
Q_DECLARE_METATYPE(QList<int>)

namespace {

// Long enough that a loaded machine answers in time, short enough for eleven time-outs.
constexpr int AckMs = 300;

// Fills the image with a pattern that differs between blocks: i / 256 shifts it by one every 256
// bytes, so bytes 0, 256 and 512 are 0, 1 and 2. A swapped or repeated block therefore changes the
// hash, which a pattern repeating every 256 bytes would hide.
QByteArray image(int size)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = char((i * 7 + i / 256) & 0xff);
    return out;
}

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// What a sender told its owner.
struct Recorder
{
    // The lambdas hold this and have no context object, so the connections last as long as the
    // sender. A Recorder must stay at its address and outlive the last signal.
    explicit Recorder(VmTftp *tftp)
    {
        QObject::connect(tftp, &VmTftp::progress, [this](int p) { progress << p; });
        QObject::connect(tftp, &VmTftp::finishedUpdates, [this](bool f) { finished << f; });
        QObject::connect(tftp, &VmTftp::logData, [this](const QString &l) { log << l; });
    }
    QStringList lines(const QString &prefix) const
    {
        QStringList out;
        for (const QString &l : log)
            if (l.startsWith(prefix))
                out << l;
        return out;
    }
    QList<int> progress;
    QList<bool> finished;
    QStringList log;
};

// The simulator's TFTP peer as a child process, logging what it received.
class Peer
{
public:
    explicit Peer(const QTemporaryDir &dir)
        : logPath(dir.filePath("peer.log"))
        , readyPath(dir.filePath("peer.ready"))
    {
        // The tests share one folder and these file names. A ready file left by an earlier peer
        // would make waitReady() return a port that is no longer served.
        QFile::remove(logPath);
        QFile::remove(readyPath);
        process.setWorkingDirectory(QStringLiteral(SIM_DIR));
        process.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    // Also ends the child when a failed check returns early from a test.
    ~Peer() { stopSim(process); }

    void start(const QStringList &args)
    {
        process.start(QStringLiteral("/usr/bin/python3"),
            QStringList { "-m", "tavro_sim.tftp_peer" } + args
                + QStringList { "--log", logPath, "--ready", readyPath });
    }
    // The receiver's port once it listens, 0 when it never does.
    quint16 waitReady()
    {
        // Polls for up to 10 seconds. An empty file or one without a number also gives 0, so
        // callers need only one check.
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(readyPath) && t.elapsed() < 10000)
            QTest::qWait(20);
        QFile f(readyPath);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return quint16(f.readAll().trimmed().toUInt());
    }
    // Reads the log anew on each call, so a repeated call can see events written since.
    QList<QJsonObject> events(const QString &name) const { return simEvents(logPath, name); }
    // Payload sizes of the data blocks that arrived, in order, and the arrivals of one block.
    QList<int> blockSizes() const
    {
        QList<int> out;
        for (const QJsonObject &e : events("tftp_data"))
            out << e.value("size").toInt();
        return out;
    }
    // Counts repeats too: a block sent again after a time-out arrives twice.
    int arrivals(int block) const
    {
        int n = 0;
        for (const QJsonObject &e : events("tftp_data"))
            n += e.value("block").toInt() == block;
        return n;
    }

    QString logPath;
    QString readyPath;
    QProcess process;
};

} // namespace

class TestTftp : public QObject
{
    Q_OBJECT

private slots:
    void headers();
    void transfer_data();
    void transfer();
    void faults_data();
    void faults();
    void strayDatagrams();
    void imageTooLarge();
    void standardServer_data();
    void standardServer();

private:
    // A read request from the peer, answered as the voice-cue dialog does.
    VmTftp *answerReadRequest(QUdpSocket &listener, const QByteArray &data, QObject *parent);

    // Shared by the tests of this class and removed with it.
    QTemporaryDir dir;
};

void TestTftp::headers()
{
    // Two headers go into one buffer, which shows that appendHeader() appends. Block 0x0102 has
    // two different bytes and so reveals the byte order, high byte first.
    QByteArray out;
    VmTftp::appendHeader(4, 0x0102, out);
    VmTftp::appendHeader(3, 0xfffe, out);
    QCOMPARE(out.toHex(), QByteArray("00040102" "0003fffe"));
    const VmTftp::TftpHeader h = VmTftp::parseHeader(out.mid(4));
    QCOMPARE(h.opcode, quint16(3));
    QCOMPARE(h.block, quint16(0xfffe));
    // Three bytes are one short of a header. Opcode 0 is the result, which matches none of the
    // opcodes handled here.
    const VmTftp::TftpHeader shortOne = VmTftp::parseHeader(QByteArray("\x00\x04\x00", 3));
    QCOMPARE(shortOne.opcode, quint16(0));
}

VmTftp *TestTftp::answerReadRequest(QUdpSocket &listener, const QByteArray &data, QObject *parent)
{
    // Blocks for up to 10 seconds without running the event loop. On a time-out or another kind of
    // packet the result is null, which the caller must check.
    if (!listener.waitForReadyRead(10000))
        return nullptr;
    // The buffer gets its size first, because readDatagram() drops whatever does not fit.
    QByteArray request(int(listener.pendingDatagramSize()), '\0');
    QHostAddress from;
    quint16 fromPort = 0;
    listener.readDatagram(request.data(), request.size(), &from, &fromPort);
    if (request.size() < 4 || VmTftp::parseHeader(request).opcode != VmTftp::ReadRequest)
        return nullptr;
    // The data goes back to the address and port the request came from, not to a port known
    // beforehand. The parent owns the new sender.
    return new VmTftp(256, "a.bin", data, from, fromPort, parent);
}

void TestTftp::transfer_data()
{
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<QString>("dialect"); // "read" answers the peer's read request
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("blocks");
    QTest::addColumn<QStringList>("sendLines");
    QTest::addColumn<QList<int>>("progress");

    const QString full = QStringLiteral("Sending packet: sequence %1 of %2");
    const QString last = QStringLiteral("Sending last packet: sequence %1 of %2");
    // 600 bytes are 256 + 256 + 88. Progress follows each acknowledged full block, 1 of 3 as 33
    // and 2 of 3 as 66; the short last block reports none, so 100 does not appear.
    QTest::newRow("read 600") << 256 << "read" << 600 << QList<int> { 256, 256, 88 }
                              << QStringList { full.arg(1).arg(3), full.arg(2).arg(3),
                                     last.arg(3).arg(3) }
                              << QList<int> { 33, 66 };
    // An exact multiple needs an empty block at the end, since only a block shorter than 256 tells
    // the receiver that the file is over. It is not part of the total, hence sequence 3 of 2.
    QTest::newRow("read 512") << 256 << "read" << 512 << QList<int> { 256, 256, 0 }
                              << QStringList { full.arg(1).arg(2), full.arg(2).arg(2),
                                     last.arg(3).arg(2) }
                              << QList<int> { 50, 100 };
    QTest::newRow("read 256") << 256 << "read" << 256 << QList<int> { 256, 0 }
                              << QStringList { full.arg(1).arg(1), last.arg(2).arg(1) }
                              << QList<int> { 100 };
    QTest::newRow("read 88") << 256 << "read" << 88 << QList<int> { 88 }
                             << QStringList { last.arg(1).arg(1) } << QList<int> {};
    // Even an empty file sends one block, numbered 1 of 0.
    QTest::newRow("read 0") << 256 << "read" << 0 << QList<int> { 0 }
                            << QStringList { last.arg(1).arg(0) } << QList<int> {};
    // A write transfer reports progress 0 first, before any data block is acknowledged; the read
    // rows have no such step.
    QTest::newRow("device write 600")
        << 256 << "device" << 600 << QList<int> { 256, 256, 88 }
        << QStringList { full.arg(1).arg(3), full.arg(2).arg(3), last.arg(3).arg(3) }
        << QList<int> { 0, 33, 66 };
    // With blocks of 512 the same 600 bytes are 512 + 88, so the one full block is half of the
    // total.
    QTest::newRow("standard write 600")
        << 512 << "standard" << 600 << QList<int> { 512, 88 }
        << QStringList { full.arg(1).arg(2), last.arg(2).arg(2) } << QList<int> { 0, 50 };
    QTest::newRow("new-port write 1024")
        << 512 << "newport" << 1024 << QList<int> { 512, 512, 0 }
        << QStringList { full.arg(1).arg(2), full.arg(2).arg(2), last.arg(3).arg(2) }
        << QList<int> { 0, 50, 100 };
}

void TestTftp::transfer()
{
    QFETCH(int, blockSize);
    QFETCH(QString, dialect);
    QFETCH(int, size);
    QFETCH(QList<int>, blocks);
    QFETCH(QStringList, sendLines);
    QFETCH(QList<int>, progress);

    const QByteArray data = image(size);
    Peer peer(dir);
    // Parent of the heap-allocated sender, which is deleted with it when the test ends, also after
    // a failed check.
    QObject owner;
    VmTftp *tftp = nullptr;
    QUdpSocket listener;
    if (dialect == "read") {
        // Port 0 lets the system choose a free port, which is then handed to the peer as its
        // target.
        QVERIFY(listener.bind(QHostAddress(QHostAddress::LocalHost), 0));
        peer.start({ "request", "--target", QString("127.0.0.1:%1").arg(listener.localPort()),
            "--name", "a.bin", "--block-size", "256" });
        tftp = answerReadRequest(listener, data, &owner);
        QVERIFY(tftp);
    } else {
        peer.start({ "receive", "--dialect", dialect });
        const quint16 port = peer.waitReady();
        QVERIFY(port);
        tftp = new VmTftp(blockSize, "a.bin", data, QHostAddress::LocalHost, port, &owner);
    }
    // Connected before init() and the start, so that no early signal or log line is missed.
    Recorder rec(tftp);
    // 6000 ms is far longer than a loopback answer takes, so a retry here would point to a real
    // error and not to a slow machine.
    tftp->setTimeouts(AckMs * 20, 1);
    tftp->init();
    if (dialect == "read")
        tftp->startFirmwareUpdates();
    else
        tftp->sendFileName();
    QTRY_COMPARE_WITH_TIMEOUT(rec.finished.size(), 1, 10000);
    // The flag tells of failure: false is a transfer that went well.
    QCOMPARE(rec.finished.first(), false);
    QCOMPARE(rec.log.last(), QStringLiteral("TFTP Done: error(0)"));
    QCOMPARE(rec.lines("Sending"), sendLines);
    QCOMPARE(rec.progress, progress);
    // allBlocksSent() is required only where the file ends in a short block with data; the sizes
    // 0, 256, 512 and 1024 are let through by the second condition.
    QVERIFY(tftp->allBlocksSent() || size % blockSize == 0);
    QTRY_COMPARE(peer.events("tftp_file").size(), 1);
    QCOMPARE(peer.blockSizes(), blocks);
    const QJsonObject file = peer.events("tftp_file").first();
    QCOMPARE(file.value("sha256").toString(), sha256(data));
    QCOMPARE(rec.lines("TFTP timeout"), QStringList());

    if (dialect != "read") {
        const QList<QJsonObject> requests = peer.events("tftp_request");
        QCOMPARE(requests.size(), 1);
        // Both begin with opcode 2. The device form has two zero bytes before the name and no
        // mode, while the standard form has the name followed by the mode "octet".
        const QByteArray raw = dialect == "device" ? "00020000612e62696e0000"
                                                   : "0002612e62696e006f6374657400";
        QCOMPARE(requests.first().value("raw").toString().toLatin1(), raw);
        QCOMPARE(rec.log.first(), QStringLiteral("TFTP send file: a.bin"));
        // The new-port server's port is the one the data went to.
        if (dialect == "newport")
            QCOMPARE(tftp->peerPort(), quint16(peer.events("tftp_new_port").first().value("port").toInt()));
    }
}

void TestTftp::faults_data()
{
    // The first number of a fault is the block it applies to, with 0 for the write request. The
    // columns requests and block2 count how often the write request and data block 2 reach the
    // peer.
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QString>("cancel"); // "", "before" the start, "during" the write request
    QTest::addColumn<bool>("failed");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("block2");
    QTest::addColumn<QString>("logLine");

    // An acknowledgement of block 1 while 2 is awaited makes the sender repeat block 2, so it
    // arrives twice and the transfer still succeeds.
    QTest::newRow("stale ACK") << QStringList { "2:stale:1" } << "" << false << 1 << 2
                               << "TFTP handle ACK (4) - sequence: (1) - Expected sequence: (2)";
    // A refusal ends the transfer at once: block 2 is not tried again.
    QTest::newRow("NACK") << QStringList { "2:nack" } << "" << true << 1 << 1 << "";
    // An answer from another address is ignored, so the wait runs out and block 2 goes out a
    // second time.
    QTest::newRow("another address") << QStringList { "2:other:1" } << "" << false << 1 << 2
                                     << "TFTP timeout: for sequence (2) retrying 1 of 10";
    // The answer takes 900 ms and the sender waits 300 ms, so block 2 is repeated before the
    // answer counts.
    QTest::newRow("slow") << QStringList { QString("2:slow:1:%1").arg(AckMs * 3) } << "" << false
                          << 1 << 2 << "TFTP timeout: for sequence (2) retrying 1 of 10";
    // One first sending and ten retries make 11 arrivals. The eleventh time-out is logged as 11 of
    // 10 and sends nothing. At 300 ms each this takes about 3.3 seconds, inside the 10 seconds the
    // test waits.
    QTest::newRow("eleven time-outs") << QStringList { "2:drop" } << "" << true << 1 << 11
                                      << "TFTP timeout: for sequence (2) retrying 11 of 10";
    // The write request is bounded like a data block: a device that never answers it would
    // otherwise hold that device's update open for good with nothing told to the user.
    QTest::newRow("write request unanswered: bounded like a block")
        << QStringList { "0:drop" } << "" << true << 11 << 0
        << "TFTP timeout: for sequence (0) retrying 10 of 10";
    // A cancel with no transfer running leaves no trace: the one started afterwards completes.
    QTest::newRow("cancel before the start") << QStringList {} << "before" << false << 1 << 1 << "";
    QTest::newRow("cancel during the write request")
        << QStringList { "0:drop" } << "during" << true << 1 << 0 << "";
}

void TestTftp::faults()
{
    QFETCH(QStringList, faults);
    QFETCH(QString, cancel);
    QFETCH(bool, failed);
    QFETCH(int, requests);
    QFETCH(int, block2);
    QFETCH(QString, logLine);

    Peer peer(dir);
    QStringList args { "receive", "--dialect", "device" };
    for (const QString &f : faults)
        args << "--fault" << f;
    peer.start(args);
    const quint16 port = peer.waitReady();
    QVERIFY(port);
    const QByteArray data = image(600);
    VmTftp tftp(256, "a.bin", data, QHostAddress::LocalHost, port);
    Recorder rec(&tftp);
    tftp.setTimeouts(AckMs, 1);
    tftp.init();
    // Called after init() but before anything was sent.
    if (cancel == "before")
        tftp.cancelFirmwareUpdates();
    tftp.sendFileName();
    // The event loop has not run since sendFileName(), so no answer can have been handled yet.
    if (cancel == "during")
        tftp.cancelFirmwareUpdates();
    QTRY_COMPARE_WITH_TIMEOUT(rec.finished.size(), 1, 10000);
    QCOMPARE(rec.finished.first(), failed);
    QCOMPARE(rec.log.last(), QStringLiteral("TFTP Done: error(%1)").arg(failed ? 1 : 0));
    // Rows with an empty log line skip this check; on a failure the whole log is printed.
    if (!logLine.isEmpty())
        QVERIFY2(rec.log.contains(logLine), qPrintable(rec.log.join('\n')));
    QTRY_COMPARE(peer.events("tftp_request").size(), requests);
    // A block the peer leaves unanswered is logged on its own time, not before the end.
    QTRY_COMPARE(peer.arrivals(2), block2);
    if (!failed) {
        QTRY_COMPARE(peer.events("tftp_file").size(), 1);
        QCOMPARE(peer.events("tftp_file").first().value("sha256").toString(), sha256(data));
    }
    // Nothing more is sent once the end is reported.
    const int sent = peer.events("tftp_data").size() + peer.events("tftp_request").size();
    // Three ack time-outs are long enough for a retry timer left running to show itself.
    QTest::qWait(AckMs * 3);
    QCOMPARE(peer.events("tftp_data").size() + peer.events("tftp_request").size(), sent);
    QCOMPARE(rec.finished.size(), 1);
}

// Datagrams the peer never should have sent, fed as the socket would deliver them.
void TestTftp::strayDatagrams()
{
    QUdpSocket device;
    QVERIFY(device.bind(QHostAddress(QHostAddress::LocalHost), 0));
    VmTftp tftp(256, "a.bin", image(600), QHostAddress::LocalHost, device.localPort());
    Recorder rec(&tftp);
    // A minute-long time-out keeps the timer out of this test: whatever is sent again was caused
    // by a datagram fed in below.
    tftp.setTimeouts(60000, 1);
    tftp.init();
    tftp.startFirmwareUpdates();
    const QHostAddress lo(QHostAddress::LocalHost);
    const quint16 port = device.localPort();
    // The header of the next packet that reaches the device.
    auto next = [&device]() {
        // Waiting runs the event loop, which the sender needs as well for its queued sending.
        if (!QTest::qWaitFor([&] { return device.hasPendingDatagrams(); }, 5000))
            return VmTftp::TftpHeader();
        return VmTftp::parseHeader(device.receiveDatagram().data());
    };
    // Takes the opcode as a parameter so that packets other than acknowledgements can be forged
    // too.
    auto ack = [](quint16 opcode, quint16 block) {
        QByteArray out;
        VmTftp::appendHeader(opcode, block, out);
        return out;
    };

    QCOMPARE(next().block, quint16(1));
    tftp.receiveDatagram(QByteArray("\x00\x04\x00", 3), lo, port); // too short: not even a retry
    tftp.receiveDatagram(ack(4, 1), QHostAddress("127.0.0.2"), port); // another address
    tftp.receiveDatagram(ack(4, 1), lo, quint16(port + 1)); // another port
    // None of the three packets above may count as a retry, or strangers could use up the limit of
    // ten.
    QCOMPARE(tftp.retryCount(), quint8(0));
    QCOMPARE(tftp.currentBlock(), quint16(1));
    tftp.receiveDatagram(ack(5, 1), lo, port); // an error packet
    tftp.receiveDatagram(ack(4, 7), lo, port); // a future block
    // Both packets come from the right address and port but do not fit, so each adds a retry.
    QCOMPARE(tftp.retryCount(), quint8(2));
    QCOMPARE(next().block, quint16(1)); // sent again, once for both
    // A second copy of block 1 would turn up in this pause: the two retries share one sending.
    QTest::qWait(20);
    QVERIFY(!device.hasPendingDatagrams());
    QVERIFY(rec.progress.isEmpty());
    tftp.receiveDatagram(ack(4, 1), lo, port);
    // Holds without waiting, so the acknowledgement is handled inside the call; 1 of 3 blocks is
    // 33, and the retry count starts afresh.
    QCOMPARE(rec.progress, QList<int> { 33 });
    QCOMPARE(tftp.retryCount(), quint8(0));
    // An early acknowledgement of a block not yet sent does not skip it.
    tftp.receiveDatagram(ack(4, 2), lo, port);
    // Block 2 had not left when its acknowledgement came. It is still sent, and the next
    // acknowledgement of 2 is the one that counts.
    QCOMPARE(next().block, quint16(2));
    tftp.receiveDatagram(ack(4, 2), lo, port);
    QCOMPARE(next().block, quint16(3));
    tftp.receiveDatagram(ack(4, 3), lo, port);
    // The end is reported from the event loop, so it has to be waited for.
    QTRY_COMPARE(rec.finished, QList<bool> { false });
    QCOMPARE(rec.progress, QList<int>({ 33, 66 }));

    // After the end: no crash, no second report.
    tftp.receiveDatagram(ack(4, 3), lo, port);
    tftp.receiveDatagram("NACK", lo, port);
    tftp.handleTftpTimeout();
    tftp.handleDone();
    tftp.processAck(4, 4);
    QTest::qWait(20);
    QCOMPARE(rec.finished.size(), 1);
}

void TestTftp::imageTooLarge()
{
    QUdpSocket device;
    QVERIFY(device.bind(QHostAddress(QHostAddress::LocalHost), 0));
    // 65535 full blocks need a 65536th, empty one: more than a block number holds.
    QCOMPARE(VmTftp::maxImageBytes(256), qint64(65535 * 256 - 1));
    QCOMPARE(VmTftp::maxImageBytes(512), qint64(65535 * 512 - 1));
    VmTftp tftp(256, "a.bin", QByteArray(65535 * 256, 'x'), QHostAddress::LocalHost,
        device.localPort());
    Recorder rec(&tftp);
    tftp.init();
    tftp.sendFileName();
    // Reported as a failure, and the check below shows that not even the write request went out.
    QTRY_COMPARE(rec.finished, QList<bool> { true });
    QVERIFY(rec.log.first().startsWith("TFTP image too large"));
    QTest::qWait(20);
    QVERIFY(!device.hasPendingDatagrams());

    // One byte less fits: 65535 blocks, the last one short.
    VmTftp fits(256, "a.bin", QByteArray(65535 * 256 - 1, 'x'), QHostAddress::LocalHost,
        device.localPort());
    fits.init();
    fits.startFirmwareUpdates();
    // The first packet is enough here; the device does not answer, and the transfer is dropped
    // when the test ends.
    QTRY_VERIFY(device.hasPendingDatagrams());
    // 65534 full blocks and one of 255 bytes, the highest total the 16-bit counter can hold.
    QCOMPARE(fits.totalBlocks(), quint16(65535));
}

void TestTftp::standardServer_data()
{
    QTest::addColumn<int>("size");
    // 1300 bytes are 512 + 512 + 276, three blocks; 2048 bytes are four full blocks and an empty
    // fifth.
    QTest::newRow("1300 bytes") << 1300;
    QTest::newRow("exact multiple, 2048 bytes") << 2048;
}

// tftp-hpa's server answers from a port of its own; what arrives must be the image itself.
void TestTftp::standardServer()
{
    QFETCH(int, size);
    if (geteuid() != 0)
        QSKIP("in.tftpd changes root into its folder: needs root");
    if (!QFile::exists("/usr/sbin/in.tftpd"))
        QSKIP("tftpd-hpa is not installed");
    QTemporaryDir root;
    // QTemporaryDir creates its folder for the owner alone, but the server gives up root and
    // writes as another user.
    QFile::setPermissions(root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::WriteOther
            | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ExeGroup);
    quint16 port = 0;
    {
        // Binding to port 0 finds a free port. The probe closes at the end of this block, so that
        // the server can bind the same number.
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        port = probe.localPort();
    }
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedChannels);
    // -L keeps the server in the foreground as our child, -c lets it create files that do not
    // exist yet, and -s makes the folder its root.
    server.start("/usr/sbin/in.tftpd",
        { "-L", "-c", "-s", root.path(), "-a", QString("127.0.0.1:%1").arg(port) });
    QVERIFY(server.waitForStarted());
    // waitForStarted() only tells that the process runs, not that its socket is bound.
    QTest::qWait(200);

    QProcess capture;
    // Runs on every way out, including a failed check. Being declared after both processes, it
    // stops them before their destructors run.
    const auto stop = qScopeGuard([&] {
        stopSim(capture);
        stopSim(server);
    });
    const QString pcap = dir.filePath("tftp.pcap");
    // The decoding is an extra: without tshark the test still compares the written file with the
    // image.
    const bool tshark = QFile::exists("/usr/bin/tshark");
    if (tshark) {
        QFile::remove(pcap);
        capture.start("/usr/bin/tshark",
            { "-q", "-i", "lo", "-f", "udp and host 127.0.0.1", "-w", pcap });
        QVERIFY(capture.waitForStarted());
        // The transfer must not start before the capture does, or the write request would be
        // lacking from it; a file with content shows that tshark is writing.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pcap).size() > 0, 60000); // tshark starts slowly on a busy machine
    }

    const QByteArray data = image(size);
    VmTftp tftp(512, "a.bin", data, QHostAddress::LocalHost, port);
    Recorder rec(&tftp);
    tftp.init();
    tftp.sendFileName();
    QTRY_COMPARE_WITH_TIMEOUT(rec.finished.size(), 1, 10000);
    QCOMPARE(rec.finished.first(), false);
    // The server answers from a new port, and the sender has to move its peer port there.
    QVERIFY(tftp.peerPort() != port);
    QFile written(root.filePath("a.bin"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), data);

    if (tshark) {
        // An independent decoder reads the request and the blocks it started. On a busy machine
        // the capture writes the last packets late: read the file until the last answer is in.
        const int blocks = size / 512 + 1;
        const QString lastAnswer = QString("4\t%1\ta.bin\t").arg(blocks);
        auto decoded = [&] {
            QProcess decode;
            // tshark looks for TFTP on its usual port, so -d names the port chosen above. The six
            // -e fields give one tab-separated line for each packet.
            decode.start("/usr/bin/tshark",
                { "-r", pcap, "-d", QString("udp.port==%1,tftp").arg(port), "-Y", "tftp", "-T",
                    "fields", "-e", "tftp.opcode", "-e", "tftp.block", "-e", "tftp.destination_file",
                    "-e", "tftp.type", "-e", "udp.srcport", "-e", "udp.dstport" });
            if (!decode.waitForFinished(30000))
                decode.kill();
            // Other tests' transfers on the loopback are left out: only the packets between the
            // client's port (where the write request came from) and the server's two ports. One
            // port alone is not enough: once a socket closes, another test may get its number.
            const QStringList server { QString::number(port), QString::number(tftp.peerPort()) };
            QList<QStringList> packets;
            QString client;
            for (const QString &line : QString::fromLatin1(decode.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
                const QStringList f = line.split('\t');
                // Empty fields keep their place in the split, so a packet without a block number
                // still has six parts; a line cut short is skipped.
                if (f.size() != 6)
                    continue;
                packets << f;
                // The first write request for a.bin to the server's port gives away the client's
                // port, which the filter below needs.
                if (client.isEmpty() && f.at(0) == "2" && f.at(2) == "a.bin" && f.at(5) == server.first())
                    client = f.at(4);
            }
            QStringList out;
            // Keeps both directions but drops the ports, leaving opcode, block, file and mode for
            // the comparison.
            for (const QStringList &f : packets)
                if ((f.at(4) == client && server.contains(f.at(5))) || (f.at(5) == client && server.contains(f.at(4))))
                    out << QStringList(f.mid(0, 4)).join('\t');
            return out;
        };
        QStringList lines;
        QTRY_VERIFY_WITH_TIMEOUT((lines = decoded()).contains(lastAnswer), 60000);
        capture.terminate();
        // When the capture does not stop in time, the comma expression kills it and still yields
        // false, so the check fails.
        QVERIFY(capture.waitForFinished(10000) || (capture.kill(), false));
        // Decoded once more now that the capture has ended and its file no longer grows.
        lines = decoded();
        // On a busy machine the server may send a packet twice; each counts once.
        lines.removeDuplicates();
        QVERIFY2(!lines.isEmpty(), "tshark decoded nothing");
        QCOMPARE(lines.first(), QStringLiteral("2\t\ta.bin\toctet"));
        // The server's answers from its own port belong to the same transfer.
        QStringList expected { QStringLiteral("2\t\ta.bin\toctet"),
            QStringLiteral("4\t0\ta.bin\t") };
        for (int b = 1; b <= blocks; ++b)
            expected << QString("3\t%1\ta.bin\t").arg(b) << QString("4\t%1\ta.bin\t").arg(b);
        QCOMPARE(lines.join(" | "), expected.join(" | "));
    }
}

// Sockets, timers and processes need an event loop but no display, so a main without a GUI is
// enough.
QTEST_GUILESS_MAIN(TestTftp)
#include "tst_common_tftp.moc"
