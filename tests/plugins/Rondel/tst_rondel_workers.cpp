/*
 * Runs the firmware update workers, each in its own thread, against small UDP devices on the
 * loopback address, and checks the package bytes that arrive, the order of the signals and the
 * row's final status. worker() creates and wires a worker, a row helper makes its target, and
 * start() queues the step; from then on a test waits for entries in the shared event records. Some
 * workers serve a file the device fetches, others push it to the device. Ports and time limits are
 * shared by all workers, so init() resets them before each test and a test changes them before it
 * starts a step.
 */
#include <QtTest>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtEndian>
#include <cstring>

#include "AES67Device.h"
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "DevAes67UpdateProc.h"
#include "DevDntUpdateProc.h"
#include "DevMcuUpdateProc.h"
#include "DevVCTRLMcuUpdateProc.h"
#include "RdkFile.h"
#include "RondelDev.h"
#include "RondelHost.h"
#include "RondelLoopbackDevice.h"
#include "TftpReadService.h"
#include "VCTRLDevice.h"
#include "WorkerLoop.h"
#include "conmon_dante_upgrade.h"

namespace {

// Byte i is seed + 7 * i, cut to eight bits: seed 3 gives 3, 10, 17 and so on. Different seeds
// give the package members different content, so sending the wrong one shows up in the digest.
QByteArray image(int size, char seed)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = char(seed + i * 7);
    return out;
}

// Big-endian whatever the machine's own order, as the decoder expects its 32-bit fields.
QByteArray word32(quint32 v)
{
    QByteArray out(4, '\0');
    qToBigEndian(v, reinterpret_cast<uchar *>(out.data()));
    return out;
}

// An upgrade-status body of protocol 0x0709 with last error and progress.
QByteArray status(quint16 state, quint16 error = 0, quint32 done = 0, quint32 total = 0)
{
    // The layout is protocol at byte 0, opcode at 2, state at 8, error at 10, flags at 12, done at
    // 16 and total at 20, 28 bytes in all. Flag 2 makes the error count and flag 4 the progress,
    // so 6 turns on both; without them the decoder reports zeros.
    return word16(0x0709) + word16(0x0070) + word32(0) + word16(state) + word16(error)
        + word32(0x0006) + word32(done) + word32(total) + QByteArray(4, '\0');
}

// Adding the character '\0' appends one zero byte, which both the name and the mode need as their
// end mark; adding an empty string literal would append nothing.
QByteArray readRequest(const QByteArray &name)
{
    return word16(1) + name + '\0' + "octet" + '\0';
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The window as the workers see it: the package and the network interface.
class Host : public QObject, public RondelHost
{
public:
    // The package is the same for every test; the workers look up the member named in start() in
    // it.
    RdkFile *package() const override { return rdk; }
    bool isForceChecked() const override { return false; }
    bool isOverrideChecked() const override { return false; }
    void logLine(const QString &) override { }
    // Points the workers at the loopback interface, where the test's devices are.
    int netInterfaceIndex() const override
    {
        return QNetworkInterface::interfaceFromName(QStringLiteral("lo")).index();
    }
    RdkFile *rdk = nullptr;
};

// A device fetching its image: read request, acknowledgement of each data block.
class Fetcher : public QObject
{
public:
    // Plays the TFTP client. The block size must be the one the worker serves with, since a
    // shorter block is taken as the end of the file. Another loopback address as "from" makes the
    // requests come from a different host.
    Fetcher(int blockSize, const QHostAddress &from = Loopback)
        : blockSize(blockSize)
    {
        socket.bind(from, 0);
        connect(&socket, &QUdpSocket::readyRead, this, [this] {
            // One readyRead can stand for several datagrams, so the socket is emptied each time;
            // anything left behind might not be announced again.
            while (socket.hasPendingDatagrams()) {
                QHostAddress sender;
                quint16 port = 0;
                QByteArray d(int(socket.pendingDatagramSize()), '\0');
                socket.readDatagram(d.data(), d.size(), &sender, &port);
                // Both numbers are big-endian. The casts to uchar keep a byte above 127 from
                // turning negative before it is shifted.
                const quint16 op = quint16((uchar(d[0]) << 8) | uchar(d[1]));
                const quint16 block = quint16((uchar(d[2]) << 8) | uchar(d[3]));
                // A TFTP error packet: its code is stored as text, so a refusal with code 2
                // appears as "2".
                if (op == 5) {
                    errors << QString::number(block);
                    continue;
                }
                if (op != 3)
                    continue;
                // A block shorter than the block size ends the file: 2000 bytes in blocks of 512
                // arrive as 512, 512, 512 and 464.
                const bool last = d.size() - 4 < this->blockSize;
                // Only the next block in order is stored. A repeated block is skipped here but
                // still acknowledged further down, so a sender that missed the first
                // acknowledgement can go on.
                if (block == blocks + 1) {
                    got += d.mid(4);
                    ++blocks;
                    sizes << d.size() - 4;
                }
                // Plays a lost last acknowledgement: the file is complete on this side, but the
                // sender never hears of it.
                if (last && !ackLast) {
                    done = true;
                    continue;
                }
                // Past the limit the device goes quiet. With ackBlocks at 300, block 301 is still
                // stored and counted but not acknowledged, so the transfer cannot finish.
                if (ackBlocks >= 0 && block > ackBlocks)
                    continue;
                // The answer goes to the port the block came from, not to the port of the request,
                // since a TFTP server may send from a different one.
                socket.writeDatagram(word16(4) + word16(block), sender, port);
                if (last)
                    done = true;
            }
        });
    }
    void send(const QByteArray &datagram, quint16 port)
    {
        socket.writeDatagram(datagram, Loopback, port);
    }
    int blockSize;
    bool ackLast = true;
    // The last block acknowledged; every one when negative.
    int ackBlocks = -1;
    bool done = false;
    int blocks = 0;
    QByteArray got;
    QList<int> sizes;
    QStringList errors;
    QUdpSocket socket;
};

// Comparing digests keeps a failure message at 64 characters instead of printing whole images.
QString digest(const QByteArray &b)
{
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
}

} // namespace

// The records below are written and read in the test's thread only, because the worker signals are
// connected with this object as context. Qt Test runs init() and cleanup() around every test and
// every data row.
class TestRondelWorkers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void statusDecode_data();
    void statusDecode();
    void errorNames_data();
    void errorNames();
    void readRequests_data();
    void readRequests();
    void readServiceVerdicts_data();
    void readServiceVerdicts();
    void downloadCommands_data();
    void downloadCommands();

    void danteUpdateFetchFlashRebootReturn();
    void danteFailRepeatsThenFails();
    void danteRefusesOtherRequests_data();
    void danteRefusesOtherRequests();
    void danteRepliesThatAreIgnored_data();
    void danteRepliesThatAreIgnored();
    void danteSilentAfterTransferFails_data();
    void danteSilentAfterTransferFails();
    void failedBindFailsAtOnce_data();
    void failedBindFailsAtOnce();
    void mcuPushAndReturn();
    void backButNotDiscovered();
    void pushUnanswered_data();
    void pushUnanswered();
    void binFailedTransferStillWaits();
    void stopEndsTheDiscoveryWait_data();
    void stopEndsTheDiscoveryWait();
    void aes67Fetch_data();
    void aes67Fetch();
    void aes67NoRequestElevenCommands();
    void aes67DeletedMidTransfer_data();
    void aes67DeletedMidTransfer();
    void readServiceServesTftpHpa();
    void controlDevicePush();
    void controlDeviceSilent();

private:
    template <typename W> W *worker();
    RondelDev *danteRow(const QString &name, quint32 caps = 0);
    RondelDev *aes67Row(const QString &name, const QByteArray &family);
    RondelDev *controlRow(const QString &name);
    void start(QObject *w, const QString &file, RondelDev *row);
    QStringList lines() const { return logged; }
    // Counts the events that begin with the given text; escaping it makes brackets and dots match
    // as plain characters.
    int count(const QString &event) const
    {
        return events.filter(QRegularExpression("^" + QRegularExpression::escape(event))).size();
    }

    Host host;
    DanteDevices danteList;
    // Rows, and the devices that are not in the Dante list. cleanup() deletes whatever is still
    // listed, so a test that deletes a row itself must take it out first.
    QList<QObject *> owned;
    // The running workers. They hold rows, so cleanup() deletes them before anything in "owned".
    QList<DevUpdateProc *> threads;
    // One trace of all signals in the order they arrived, which lets a test check sequences;
    // "logged" repeats only the log lines.
    QStringList events;
    QStringList logged;
    QList<RondelDev *> ended;
    QList<QPair<QString, QByteArray>> commands;
    // Stays zero until a worker tells a Dante device to update, so tests wait for a non-zero value
    // and then know where to send the read request.
    quint16 requestPort = 0;
    // The sizes fix the block counts the tests expect: 2000 bytes are four blocks of 512, 1034 are
    // five blocks of 256 and 1500 are three blocks of 512. None is a multiple of its block size,
    // so each ends in a short block. The big image has 400 full blocks, enough to be interrupted
    // midway.
    QByteArray dntImage = image(2000, 3);
    QByteArray mcuImage = image(256 * 4 + 10, 5);
    QByteArray xmosImage = image(1500, 9);
    QByteArray bigImage = image(512 * 400, 13);
};

void TestRondelWorkers::initTestCase()
{
    // Built once and shared. The images stay in this object as well, so received bytes can be
    // compared with what was packed.
    host.rdk = new RdkFile(
        tarOf({ { "dnt.bin", dntImage }, { "mcu.bin", mcuImage }, { "xmos.bin", xmosImage },
            { "big.bin", bigImage } }),
        &host);
}

void TestRondelWorkers::init()
{
    // The read service on a port the system chooses: the workers tell the devices which.
    DevUpdateProc::setPorts(0, 0, 0);
    DevUpdateProc::Times &t = DevUpdateProc::times();
    // A fresh Times object restores the defaults, so a short limit set by one test cannot reach
    // the next. The pauses shortened below only save time; limits that a test is about are set in
    // the test itself.
    t = DevUpdateProc::Times();
    t.announce = 20;
    t.dntRepeatPause = 10;
    t.dntServePause = 10;
    t.dntRebootDelay = 10;
    t.dntRebootPause = 10;
    t.dntAfterReboot = 10;
    t.dntEndPause = 10;
    t.ctrlStart = 10;
    t.transferAck = 1000;
    events.clear();
    logged.clear();
    ended.clear();
    commands.clear();
    requestPort = 0;
}

// Runs after a failed check too, which leaves the test function early with its threads still
// running. The order matters: deleting the workers ends their threads, then the rows they used can
// go, and last the Dante devices the rows point to.
void TestRondelWorkers::cleanup()
{
    qDeleteAll(threads);
    threads.clear();
    qDeleteAll(owned);
    owned.clear();
    danteList.clear();
}

// The host is set and all signals are connected before the thread starts, so nothing it emits is
// missed. The lambdas run in the test's thread, and the events keep the order in which the worker
// emitted them.
template <typename W> W *TestRondelWorkers::worker()
{
    auto *w = new W;
    w->setMainWindow(&host);
    threads << w;
    connect(w, &DevUpdateProc::logData, this, [this](QString line) {
        logged << line;
        events << "log " + line;
    });
    // Writes the row's status as a number next to the event: "nextState 0" is a row left Waiting
    // and "nextState 1" one left Flashing. A null row is written as -1.
    connect(w, &DevUpdateProc::nextState, this, [this](RondelDev *r) {
        ended << r;
        events << QStringLiteral("nextState %1").arg(r ? r->status() : -1);
    });
    connect(w, &DevUpdateProc::stepProgress, this, [this](QString name, int p) {
        events << QStringLiteral("progress %1 %2").arg(name).arg(p);
    });
    connect(w, &DevUpdateProc::queueAsciiSet, this, [this](QString name, QByteArray b, bool) {
        events << "queue " + name + " " + QString::fromLatin1(b);
    });
    connect(w, &DevUpdateProc::sendCommand, this, [this](QString name, int type, QByteArray b) {
        commands << qMakePair(QStringLiteral("%1 %2").arg(name).arg(type), b);
        events << "command " + name;
    });
    connect(w, &DevUpdateProc::danteUpdateVer, this,
        [this](taDevice *dev, QString file, uint len, QString addr, qulonglong port) {
            // The port is kept apart from the event text because the system picks it anew for each
            // step.
            requestPort = quint16(port);
            events << QStringLiteral("update %1 %2 %3 %4")
                          .arg(dev ? dev->name() : "-", file)
                          .arg(len)
                          .arg(addr);
        });
    connect(w, &DevUpdateProc::danteReboot, this, [this](QString n) { events << "reboot " + n; });
    connect(w, &DevUpdateProc::removeDevice, this, [this](QString n) { events << "remove " + n; });
    connect(w, &DevUpdateProc::stopVelmarCommands, this,
        [this](QString n, bool stop) { events << QStringLiteral("stop %1 %2").arg(n).arg(stop); });
    // Only the Dante worker has this signal, so the template looks at the actual type before
    // connecting it.
    if (auto *d = qobject_cast<DevDntUpdateProc *>(w))
        connect(d, &DevDntUpdateProc::needsPowerCycle, this,
            [this](bool on) { events << QStringLiteral("powerCycle %1").arg(on); });
    w->start();
    awaitLoop(w);
    return w;
}

// Makes a present, discovered Dante device and its row. The device is not put into "owned",
// because cleanup() clears the list it belongs to. Tests in which the device might be rebooted
// pass capability bits; the others leave them at zero.
RondelDev *TestRondelWorkers::danteRow(const QString &name, quint32 caps)
{
    auto *dev = new DanteDevice;
    dev->setName(name);
    dev->setAddress(Loopback);
    dev->setMacAddress(QStringLiteral("00:1d:c1:0a:0b:0c"));
    dev->setDanteCapabilities(caps);
    // State 11 counts as fully discovered. Tests set 0 or 4 to hold a worker in its wait for the
    // device's return, and 11 again to release it.
    dev->setDiscoveryState(11);
    danteList.addDevice(dev);
    dev->setPresent(true);
    auto *row = new RondelDev;
    owned << row;
    row->setKind(RondelDev::DanteKind);
    row->setDanteDevice(dev);
    return row;
}

// The ProductFamily text decides the form of the download command: "taAES67" gets the plain FWDL
// line, "Oxlen-AES67" the JSON one.
RondelDev *TestRondelWorkers::aes67Row(const QString &name, const QByteArray &family)
{
    auto *dev = new AES67Device;
    owned << dev;
    dev->setName(name);
    dev->setAddress(Loopback);
    dev->parseTxtRecord({ { "ProductFamily", family } });
    auto *row = new RondelDev;
    owned << row;
    row->setKind(RondelDev::Aes67Kind);
    row->setAes67Device(dev);
    return row;
}

RondelDev *TestRondelWorkers::controlRow(const QString &name)
{
    auto *dev = new VCTRLDevice;
    owned << dev;
    dev->setName(name);
    dev->setAddress(Loopback);
    auto *row = new RondelDev;
    owned << row;
    row->setKind(RondelDev::ControlKind);
    row->setVctrlDevice(dev);
    return row;
}

// Refreshes the row's view in the test's thread and then queues the step into the worker's thread.
// The call returns before the step has begun, so results have to be waited for.
void TestRondelWorkers::start(QObject *w, const QString &file, RondelDev *row)
{
    row->refreshView();
    QMetaObject::invokeMethod(w, "handleStartThread", Qt::QueuedConnection, Q_ARG(QString, file),
        Q_ARG(RondelDev *, row));
}

// ---- the upgrade-status body, error names, read requests ----------------------------------

void TestRondelWorkers::statusDecode_data()
{
    // A result of 0 is success and 8 means the body ends before a field that its flags announce.
    // Fields decoded before the cut keep their values, and the others must read as zero.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("lastError");
    QTest::addColumn<uint>("done");
    QTest::addColumn<uint>("total");
    QTest::addColumn<QByteArray>("first");
    const QByteArray head = hex("0709007000000000");
    QTest::newRow("under ten bytes")
        << hex("070900700000000000") << 8 << 0 << 0 << 0u << 0u << QByteArray(8, 0);
    // Protocol 0x0708 has no flags word, so the error 0x30e and the progress 35 of 100 in this
    // body are not reported although the bytes are there.
    QTest::newRow("old protocol, flags ignored")
        << hex("07080070000000000004030e00000006000000230000006400000000") << 0 << 4 << 0 << 0u
        << 0u << QByteArray(8, 0);
    // 15 bytes: the state at byte 8 can be read, but the flags need bytes 12 to 15, so the state
    // comes back together with the failure.
    QTest::newRow("no flags word")
        << head + hex("0004030e000000") << 8 << 4 << 0 << 0u << 0u << QByteArray(8, 0);
    QTest::newRow("error, no flag")
        << head + hex("0003030e00000000") << 0 << 3 << 0 << 0u << 0u << QByteArray(8, 0);
    QTest::newRow("error flag") << head + hex("0003030e00000002") << 0 << 3 << 0x30e << 0u << 0u
                                << QByteArray(8, 0);
    // Progress is taken whole or not at all. The done value 35 is complete at 20 bytes, but the
    // total is missing, so both stay zero.
    QTest::newRow("progress cut at 20") << head
            + hex("0004000000000006"
                  "00000023") << 8 << 4 << 0
                                        << 0u << 0u << QByteArray(8, 0);
    QTest::newRow("progress") << head + hex("000400000000000600000023000000640000000000") << 0 << 4
                              << 0 << 35u << 100u << QByteArray(8, 0);
    // Flags 0x24 announce progress and the first field. That field fills bytes 28 to 35, so a body
    // of 35 bytes is one short: the progress 1 of 2 is kept and the field stays zero.
    QTest::newRow("first field cut at 35") << head
            + hex("0004000000000024"
                  "0000000100000002"
                  "00000000"
                  "01020304050607") << 8 << 4
                                           << 0 << 1u << 2u << QByteArray(8, 0);
    QTest::newRow("first field") << head
            + hex("0004000000000020"
                  "0000000000000000"
                  "00000000"
                  "0102030405060708")
                                 << 0 << 4 << 0 << 0u << 0u << hex("0102030405060708");
    // Flags 0x60 announce both eight-byte fields. The second would end at byte 43 and the body has
    // 43 bytes, so only the first is filled in.
    QTest::newRow("second field cut at 43") << head
            + hex("0002000000000060"
                  "0000000000000000"
                  "00000000"
                  "0102030405060708"
                  "11121314151617") << 8 << 2
                                            << 0 << 0u << 0u << hex("0102030405060708");
}

void TestRondelWorkers::statusDecode()
{
    QFETCH(QByteArray, body);
    conmon_dante_upgrade_status_t st;
    // Filling the struct with 0xAA exposes any field the decoder forgets to set: it would read as
    // 0xAAAA and not as the expected zero.
    std::memset(&st, 0xAA, sizeof st);
    const aud_error_t result = conmon_dante_upgrade_status_decode(
        reinterpret_cast<const uint8_t *>(body.constData()), unsigned(body.size()), &st);
    QTEST(int(result), "result");
    QTEST(int(st.state), "state");
    QTEST(int(st.last_error), "lastError");
    QTEST(uint(st.progress_done), "done");
    QTEST(uint(st.progress_total), "total");
    QTEST(QByteArray(reinterpret_cast<const char *>(st.first), 8), "first");
}

// Codes in a gap between the groups or after the last one give an empty name. 0x30e is 782 in
// decimal, the number seen in the log line of the repeated-failure test.
void TestRondelWorkers::errorNames_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("none") << 0x000 << "none";
    QTest::newRow("device code") << 0x101 << "device code mismatch";
    QTest::newRow("bad CRC") << 0x112 << "bad CRC";
    QTest::newRow("options") << 0x121 << "unsupported options";
    QTest::newRow("flash") << 0x201 << "flash access failed";
    QTest::newRow("download") << 0x300 << "download error";
    QTest::newRow("transfer id") << 0x30a << "unknown transfer id";
    QTest::newRow("in progress") << 0x30e << "upgrade already in progress";
    QTest::newRow("reboot first") << 0x30f << "reboot required before starting upgrade";
    QTest::newRow("between groups") << 0x104 << "";
    QTest::newRow("past the last") << 0x310 << "";
    QTest::newRow("all ones") << 0xffff << "";
}

void TestRondelWorkers::errorNames()
{
    QFETCH(int, code);
    QTEST(conmon_dante_upgrade_error_name(uint16_t(code)), "name");
}

// The name must not be empty and must end in a zero byte. A missing mode is accepted, while
// another opcode, such as 2 for a write, is not.
void TestRondelWorkers::readRequests_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("name");
    QTest::newRow("octet") << readRequest("xmos.bin") << true << "xmos.bin";
    QTest::newRow("no mode") << word16(1) + "a.bin" + '\0' << true << "a.bin";
    QTest::newRow("empty") << QByteArray() << false << "";
    QTest::newRow("opcode only") << word16(1) << false << "";
    QTest::newRow("write request") << word16(2) + "a.bin" + '\0' + "octet" + '\0' << false << "";
    QTest::newRow("no zero byte") << word16(1) + "a.bin" << false << "";
    QTest::newRow("empty name") << word16(1) + '\0' + "octet" + '\0' << false << "";
}

void TestRondelWorkers::readRequests()
{
    QFETCH(QByteArray, datagram);
    const TftpReadService::ReadRequest r = TftpReadService::parseReadRequest(datagram);
    QTEST(r.valid, "valid");
    QTEST(r.name, "name");
}

void TestRondelWorkers::readServiceVerdicts_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("verdict");
    const QByteArray rrq = readRequest("dnt.bin");
    QTest::newRow("the device") << rrq << "192.0.2.30" << false << int(TftpReadService::Serve);
    // A socket that handles IPv4 and IPv6 may report an IPv4 sender in this mapped form; it must
    // still count as the row's device.
    QTest::newRow("mapped address")
        << rrq << "::ffff:192.0.2.30" << false << int(TftpReadService::Serve);
    QTest::newRow("another host") << rrq << "192.0.2.31" << false << int(TftpReadService::Stranger);
    QTest::newRow("another member")
        << readRequest("other.bin") << "192.0.2.30" << false << int(TftpReadService::OtherMember);
    QTest::newRow("during a transfer") << rrq << "192.0.2.30" << true << int(TftpReadService::Busy);
    QTest::newRow("not a request")
        << word16(4) + word16(1) << "192.0.2.30" << false << int(TftpReadService::NotARequest);
}

// The decision is a plain function of request, sender, expected address, expected member and the
// busy flag, so every outcome is tested without a socket.
void TestRondelWorkers::readServiceVerdicts()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, from);
    QFETCH(bool, busy);
    QTEST(int(TftpReadService::judge(TftpReadService::parseReadRequest(datagram),
              QHostAddress(from), QHostAddress("192.0.2.30"), "dnt.bin", busy)),
        "verdict");
}

// Kind 2 is an AES67 row and kind 1 a Dante row. Family 0 gets a text line ended by a carriage
// return; family 1 gets JSON with a tftp address, in which the XMOS target is called AES67. A
// Dante row gets the JSON form with no family given, and an unknown family gives an empty command.
void TestRondelWorkers::downloadCommands_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("family");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("XMOS family 0")
        << "XMOS" << 2 << 0 << QByteArray("FWDL XMOS xmos.bin 192.168.1.20 69\r");
    QTest::newRow("MCU family 0") << "MCU" << 2 << 0
                                  << QByteArray("FWDL MCU xmos.bin 192.168.1.20 69\r");
    QTest::newRow("XMOS family 1")
        << "XMOS" << 2 << 1
        << QByteArray(
               R"({"set":"/control/fwdl","value":{"target":"AES67","uri":"tftp://192.168.1.20:69/xmos.bin"}})");
    QTest::newRow("MCU family 1")
        << "MCU" << 2 << 1
        << QByteArray(
               R"({"set":"/control/fwdl","value":{"target":"MCU","uri":"tftp://192.168.1.20:69/xmos.bin"}})");
    QTest::newRow("MCU Dante row")
        << "MCU" << 1 << -1
        << QByteArray(
               R"({"set":"/control/fwdl","value":{"target":"MCU","uri":"tftp://192.168.1.20:69/xmos.bin"}})");
    QTest::newRow("unknown family") << "XMOS" << 2 << 2 << QByteArray();
}

void TestRondelWorkers::downloadCommands()
{
    QFETCH(QString, target);
    QFETCH(int, kind);
    QFETCH(int, family);
    QTEST(DevAes67FetchProc::downloadCommand(target, kind, family, "192.168.1.20", 69, "xmos.bin"),
        "command");
}

// ---- the Dante worker ---------------------------------------------------------------------

// The device fetches its member, reports writing after the transfer and then DONE; it is
// rebooted under each name of its MAC address and comes back.
void TestRondelWorkers::danteUpdateFetchFlashRebootReturn()
{
    auto *w = worker<DevDntUpdateProc>();
    RondelDev *row = danteRow("dante-1", 0x2000000);
    // The alias has the MAC address of the row's device and must be rebooted as well; "dante-2"
    // has another address and must be left alone.
    auto *alias = new DanteDevice;
    alias->setName("dante-alias");
    alias->setMacAddress("00:1d:c1:0a:0b:0c");
    danteList.addDevice(alias);
    auto *other = new DanteDevice;
    other->setName("dante-2");
    other->setMacAddress("00:1d:c1:00:00:02");
    danteList.addDevice(other);

    start(w, "dnt.bin", row);
    QTRY_VERIFY(requestPort != 0);
    // The socket is open before the device is told to fetch; the other way round, a quick device
    // could ask a port nobody listens on yet.
    QCOMPARE(events.first(),
        QStringLiteral("log TFTP Server Socket created on 0.0.0.0:%1").arg(requestPort));
    // The text ends in a space because the address part is empty here.
    QVERIFY(events.contains(QStringLiteral("update dante-1 dnt.bin %1 ").arg(dntImage.size())));
    Fetcher device(512);
    device.send(readRequest("dnt.bin"), requestPort);
    QTRY_VERIFY(device.done);
    QCOMPARE(digest(device.got), digest(dntImage));
    QCOMPARE(device.sizes, QList<int>({ 512, 512, 512, 464 }));
    QVERIFY(lines().contains("TFTP GET for filename: dnt.bin"));
    QVERIFY(events.contains("remove dante-1"));

    // Writing before the worker has seen the transfer's end changes nothing; after it, the row
    // shows the device flashing with its progress.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The status is sent again at every poll of the wait, because the worker ignores it
            // until it has seen the transfer end, and the test cannot see when that is. State 4 is
            // writing, with 35 of 100 done.
            QMetaObject::invokeMethod(w, "handleResponse", Qt::QueuedConnection,
                Q_ARG(QString, "dante-1"), Q_ARG(QByteArray, status(4, 0, 35, 100)));
            return row->status() == RondelDev::Flashing;
        }(),
        10000);
    QTRY_VERIFY(events.contains("progress dante-1 35"));
    QVERIFY(!lines().filter("Upgrade_status").size());
    QMetaObject::invokeMethod(w, "handleResponse", Qt::QueuedConnection, Q_ARG(QString, "dante-1"),
        Q_ARG(QByteArray, status(4, 0, 40, 100)));
    QTRY_VERIFY(lines().contains("Upgrade_status: 4  lasterror: 0  Progress: 40%"));

    // State 2 is DONE. The reboot follows from it, first for the row's device and then for its
    // alias.
    QMetaObject::invokeMethod(w, "handleResponse", Qt::QueuedConnection, Q_ARG(QString, "dante-1"),
        Q_ARG(QByteArray, status(2, 0, 100, 100)));
    QTRY_VERIFY(events.contains("powerCycle 1"));
    QTRY_VERIFY(lines().contains("  -  Device reboots using the Dante library soft-reset command"));
    QVERIFY(lines().contains("  CONMON_DANTE_UPGRADE_STATE_DONE for : dante-1"));
    QCOMPARE(events.filter(QRegularExpression("^reboot ")),
        QStringList({ "reboot dante-1", "reboot dante-alias" }));
    QVERIFY(!row->aliveReported());
    // Back, not yet discovered: the worker waits for the discovery to finish.
    row->danteDevice()->setDiscoveryState(4);
    emit row->danteDevice()->isAlive("dante-1");
    QTRY_VERIFY(lines().contains("  -  reported alive after DNT update...  Rebooting..."));
    // Gives a worker that wrongly went on time to report the end; it must still be waiting while
    // the state is 4.
    QTest::qWait(100);
    QVERIFY(ended.isEmpty());
    row->danteDevice()->setDiscoveryState(11);
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(ended.first(), row);
    QCOMPARE(row->status(), int(RondelDev::Flashing));
    QVERIFY(row->aliveReported());
    // 100 percent is reported before the step ends, so the display is complete when the next step
    // begins.
    QCOMPARE(events.mid(events.size() - 2), QStringList({ "progress dante-1 100", "nextState 1" }));
}

// A FAIL status logs its code's name and repeats the request; the third fails the row.
void TestRondelWorkers::danteFailRepeatsThenFails()
{
    auto *w = worker<DevDntUpdateProc>();
    RondelDev *row = danteRow("dante-1");
    // Answers every update request with state 3, FAIL. The reply comes under another name with the
    // same MAC address, so it counts only if the worker matches devices by address and not by the
    // row's name.
    connect(w, &DevUpdateProc::danteUpdateVer, this, [w] {
        QMetaObject::invokeMethod(w, "handleResponse", Qt::QueuedConnection,
            Q_ARG(QString, "x-0a0b0c"), Q_ARG(QByteArray, status(3, 0x30e)));
    });
    auto *named = new DanteDevice;
    named->setName("x-0a0b0c");
    named->setMacAddress("00:1d:c1:0a:0b:0c");
    danteList.addDevice(named);
    start(w, "dnt.bin", row);
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(row->status(), int(RondelDev::Failed));
    // The first request and two repeats; the third failure ends the step.
    QCOMPARE(count("update "), 3);
    QCOMPARE(
        lines().filter("  CONMON_DANTE_UPGRADE_ERROR[782]: upgrade already in progress").size(), 3);
    QCOMPARE(lines().filter("  CONMON_DANTE_UPGRADE_STATE_FAIL for : x-0a0b0c").size(), 3);
}

// Only the row's device, asking for the step's member, takes the transfer; the others are
// refused (a TFTP error) or ignored, and the device is served after them.
void TestRondelWorkers::danteRefusesOtherRequests_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("refused");
    QTest::newRow("stranger") << "127.0.0.2" << readRequest("dnt.bin") << true;
    QTest::newRow("other member") << "127.0.0.1" << readRequest("mcu.bin") << true;
    QTest::newRow("write request")
        << "127.0.0.1" << word16(2) + "dnt.bin" + '\0' + "octet" + '\0' << false;
    QTest::newRow("without zero byte") << "127.0.0.1" << word16(1) + "dnt.bin" << false;
    QTest::newRow("one byte") << "127.0.0.1" << QByteArray(1, '\1') << false;
}

void TestRondelWorkers::danteRefusesOtherRequests()
{
    QFETCH(QString, from);
    QFETCH(QByteArray, datagram);
    QFETCH(bool, refused);
    auto *w = worker<DevDntUpdateProc>();
    RondelDev *row = danteRow("dante-1");
    start(w, "dnt.bin", row);
    QTRY_VERIFY(requestPort != 0);
    Fetcher intruder(512, QHostAddress(from));
    intruder.send(datagram, requestPort);
    // Proves that the service has handled the datagram, so the check below for a missing GET line
    // is not made too early.
    QTRY_VERIFY(lines().contains("Enter handler for TFTP Get:"));
    // Well-formed read requests from the wrong host or for the wrong member get error 2. Malformed
    // ones and writes get no answer at all.
    if (refused)
        QTRY_COMPARE(intruder.errors, QStringList { "2" });
    QVERIFY(!lines().filter("TFTP GET for filename").size());
    Fetcher device(512);
    device.send(readRequest("dnt.bin"), requestPort);
    QTRY_VERIFY(device.done);
    QCOMPARE(intruder.blocks, 0);
    QCOMPARE(digest(device.got), digest(dntImage));
    // A second request while the transfer runs or after it is ignored.
    Fetcher late(512);
    late.send(readRequest("dnt.bin"), requestPort);
    QTest::qWait(200);
    QCOMPARE(late.blocks, 0);
    QVERIFY(late.errors.isEmpty());
}

// Replies that are not the row device's upgrade status change nothing: the step times out
// on its request limit as if the device were silent.
void TestRondelWorkers::danteRepliesThatAreIgnored_data()
{
    // Each row but the last two and the ASCII one is a DONE status with one thing wrong, so
    // accepting it would lead to a power cycle. Nine bytes cut off half the state, and the
    // replaced byte turns the opcode into 0x0071.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("ASCII reply") << "dante-1" << QByteArray("ACK FWU\r");
    QTest::newRow("nine bytes") << "dante-1" << status(2).left(9);
    QTest::newRow("other opcode") << "dante-1" << status(2).replace(3, 1, "\x71");
    QTest::newRow("other device") << "dante-2" << status(2);
    QTest::newRow("unknown name") << "nobody" << status(2);
    QTest::newRow("unknown state") << "dante-1" << status(9);
}

void TestRondelWorkers::danteRepliesThatAreIgnored()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, reply);
    // No device ever fetches, so the step ends by this request limit, which is kept short.
    DevUpdateProc::times().dntRequest = 300;
    DevUpdateProc::times().dntStatus = 1000;
    auto *w = worker<DevDntUpdateProc>();
    RondelDev *row = danteRow("dante-1", 0x2000000);
    auto *other = new DanteDevice;
    other->setName("dante-2");
    other->setMacAddress("00:1d:c1:00:00:02");
    danteList.addDevice(other);
    // Every repeated request gets the same useless reply, so a repeat cannot let it through
    // either.
    connect(w, &DevUpdateProc::danteUpdateVer, this, [w, name, reply] {
        QMetaObject::invokeMethod(w, "handleResponse", Qt::QueuedConnection, Q_ARG(QString, name),
            Q_ARG(QByteArray, reply));
    });
    start(w, "dnt.bin", row);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
    QCOMPARE(row->status(), int(RondelDev::Failed));
    QVERIFY(!events.contains("powerCycle 1"));
    QVERIFY(!lines().filter("CONMON_DANTE_UPGRADE").size());
}

// After the transfer no status arrives: the step timer, started at the transfer's end, fails
// the row; an end with a lost last acknowledgement does not reboot the device either.
void TestRondelWorkers::danteSilentAfterTransferFails_data()
{
    QTest::addColumn<bool>("ackLast");
    QTest::newRow("clean end") << true;
    QTest::newRow("last acknowledgement lost") << false;
}

void TestRondelWorkers::danteSilentAfterTransferFails()
{
    QFETCH(bool, ackLast);
    // Long enough for the transfer to be over before the status limit ends the step. The short
    // acknowledgement time below lets the service give up soon on a last block that is never
    // acknowledged.
    DevUpdateProc::times().dntStatus = 1500;
    DevUpdateProc::times().transferAck = 50;
    auto *w = worker<DevDntUpdateProc>();
    RondelDev *row = danteRow("dante-1", 0x2000000);
    start(w, "dnt.bin", row);
    QTRY_VERIFY(requestPort != 0);
    Fetcher device(512);
    device.ackLast = ackLast;
    device.send(readRequest("dnt.bin"), requestPort);
    QTRY_VERIFY(device.done);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 15000);
    QCOMPARE(row->status(), int(RondelDev::Failed));
    QVERIFY(!events.contains("powerCycle 1"));
    QCOMPARE(count("reboot "), 0);
}

// A read service port that another socket holds: logged, and the step fails at once.
void TestRondelWorkers::failedBindFailsAtOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("Dante") << "dnt";
    QTest::newRow("AES67 XMOS") << "xmos";
    QTest::newRow("AES67 MCU") << "mcu";
}

void TestRondelWorkers::failedBindFailsAtOnce()
{
    QFETCH(QString, kind);
    QUdpSocket holder;
    // Without address sharing a second bind to this port fails, which is how the read service is
    // made to fail.
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::DontShareAddress));
    DevUpdateProc::setPorts(holder.localPort(), 0, 0);
    QObject *w = kind == "dnt" ? static_cast<QObject *>(worker<DevDntUpdateProc>())
        : kind == "xmos"       ? static_cast<QObject *>(worker<DevAes67XmosUpdateProc>())
                               : static_cast<QObject *>(worker<DevAes67McuUpdateProc>());
    RondelDev *row = kind == "dnt" ? danteRow("dante-1") : aes67Row("aes-1", "taAES67");
    // The package has a member for each kind, so the failure can only come from the port.
    start(w, kind + ".bin", row);
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(row->status(), int(RondelDev::Failed));
    QCOMPARE(lines()
                 .filter(QStringLiteral("TFTP Server Socket bind failed on 0.0.0.0:%1")
                             .arg(holder.localPort()))
                 .size(),
        1);
    // No device was told to fetch from a service that does not exist.
    QCOMPARE(count("update "), 0);
    QCOMPARE(count("command "), 0);
}

// ---- MCU and BIN ---------------------------------------------------------------------------

void TestRondelWorkers::mcuPushAndReturn()
{
    // This receiver plays a Dante device. Its write request differs from standard TFTP: two extra
    // zero bytes follow the opcode, and an empty mode follows the name.
    Receiver device(false);
    DevUpdateProc::setPorts(0, device.port(), 0);
    auto *w = worker<DevMcuUpdateProc>();
    RondelDev *row = danteRow("mcu-1");
    start(w, "mcu.bin", row);
    QTRY_VERIFY(device.done);
    QCOMPARE(device.request, QByteArray::fromHex("00020000") + "mcu.bin" + QByteArray(2, '\0'));
    QCOMPARE(digest(device.got), digest(mcuImage));
    QTRY_VERIFY(events.contains("stop mcu-1 0"));
    // One signal with another device's name and one with the row's. Both are logged, as the
    // repeated line below shows, but the step ends once.
    emit row->danteDevice()->isAlive("mcu-2");
    emit row->danteDevice()->isAlive("mcu-1");
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(row->status(), int(RondelDev::Waiting));
    // The image of 1034 bytes goes out in five blocks, each worth 20 percent. The last block is
    // not reported; 100 follows only when the device is back and discovered.
    const QStringList expected { "Sending ASCII message: FWUPDATE",
        "Plugin removing device : mcu-1", "MCU firmware update progress: 20",
        "MCU firmware update progress: 40", "MCU firmware update progress: 60",
        "MCU firmware update progress: 80", "MCU_Proc: connect devAlive for mcu-1",
        "MCU Update - Waiting for reboot", "MCU Update: reported alive after Reboot...",
        "MCU Update: reported alive after Reboot...", "MCU_Proc: disconnect devAlive for mcu-1",
        "MCU firmware update progress: 100" };
    QCOMPARE(lines(), expected);
    QCOMPARE(events.filter(QRegularExpression("^(queue|remove|stop)")),
        QStringList({ "queue mcu-1 FWUPDATE\r", "remove mcu-1", "stop mcu-1 1", "stop mcu-1 0" }));
    QCOMPARE(events.last(), QStringLiteral("nextState 0"));
}

// The device is back but its discovery does not finish: the row fails and the step ends.
void TestRondelWorkers::backButNotDiscovered()
{
    Receiver device(false);
    DevUpdateProc::setPorts(0, device.port(), 0);
    // A short limit on the wait for discovery, which here can only run out because the state stays
    // 0.
    DevUpdateProc::times().discovery = 300;
    auto *w = worker<DevMcuUpdateProc>();
    RondelDev *row = danteRow("mcu-1");
    start(w, "mcu.bin", row);
    QTRY_VERIFY(events.contains("stop mcu-1 0"));
    row->danteDevice()->setDiscoveryState(0);
    emit row->danteDevice()->isAlive("mcu-1");
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(row->status(), int(RondelDev::Failed));
    QVERIFY(!events.contains("progress mcu-1 100"));
}

// A device that never acknowledges the write request: the step timer fails the row and the
// host gets its traffic back.
void TestRondelWorkers::pushUnanswered_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("MCU") << "mcu";
    QTest::newRow("BIN") << "bin";
}

void TestRondelWorkers::pushUnanswered()
{
    QFETCH(QString, kind);
    Receiver device(false);
    // The receiver takes the write request but never answers, so the worker cannot get past the
    // request. Both limits below are set because each worker reads its own.
    device.silent = true;
    DevUpdateProc::setPorts(0, device.port(), 0);
    DevUpdateProc::times().mcuAck = 600;
    DevUpdateProc::times().binAck = 600;
    QObject *w = kind == "mcu" ? static_cast<QObject *>(worker<DevMcuUpdateProc>())
                               : static_cast<QObject *>(worker<BinUpdateProc>());
    RondelDev *row = danteRow("mcu-1");
    start(w, "mcu.bin", row);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
    QCOMPARE(row->status(), int(RondelDev::Failed));
    QVERIFY(!device.request.isEmpty());
    // Stop 1 holds back the host's own commands to the device and stop 0 releases them. The second
    // must come on failure too, or the device would stay cut off from the host.
    QCOMPARE(events.filter(QRegularExpression("^stop")),
        QStringList({ "stop mcu-1 1", "stop mcu-1 0" }));
}

// A BIN transfer that gives up after some blocks fails the row, yet the step ends only when
// the device is back.
void TestRondelWorkers::binFailedTransferStillWaits()
{
    Receiver device(false);
    // Two of five blocks are acknowledged, then silence, so the transfer gives up after its
    // repeats.
    device.ackBlocks = 2;
    DevUpdateProc::setPorts(0, device.port(), 0);
    DevUpdateProc::times().transferAck = 30;
    auto *w = worker<BinUpdateProc>();
    RondelDev *row = danteRow("bin-1");
    start(w, "mcu.bin", row);
    QTRY_VERIFY_WITH_TIMEOUT(events.contains("stop bin-1 0"), 10000);
    QCOMPARE(row->status(), int(RondelDev::Failed));
    QTest::qWait(100);
    QVERIFY(ended.isEmpty());
    // The device's return ends the step, but it does not turn the failed row into a good one or
    // bring it to 100 percent.
    emit row->danteDevice()->isAlive("bin-1");
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(row->status(), int(RondelDev::Failed));
    QVERIFY(!events.contains("progress bin-1 100"));
}

// Stopped while it waits for a returned device's discovery, as when the window is destroyed
// mid-run: the thread ends at once, the step reports nothing more, and the row, freed after the
// thread, is never touched again.
void TestRondelWorkers::stopEndsTheDiscoveryWait_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("MCU") << "mcu";
    QTest::newRow("BIN") << "bin";
}

void TestRondelWorkers::stopEndsTheDiscoveryWait()
{
    QFETCH(QString, kind);
    Receiver device(false);
    DevUpdateProc::setPorts(0, device.port(), 0);
    // Ten times the limit checked below, so a quick end can only come from the stop and not from
    // the wait running out.
    DevUpdateProc::times().discovery = 30000;
    DevUpdateProc *w = kind == "mcu" ? static_cast<DevUpdateProc *>(worker<DevMcuUpdateProc>())
                                     : static_cast<DevUpdateProc *>(worker<BinUpdateProc>());
    RondelDev *row = danteRow("mcu-1");
    start(w, "mcu.bin", row);
    QTRY_VERIFY_WITH_TIMEOUT(events.contains("stop mcu-1 0"), 10000);
    // The device reports back but is not discovered, which puts the worker into its polling wait;
    // the refresh count shows when it is there.
    row->danteDevice()->setDiscoveryState(0);
    const unsigned before = row->refreshCount();
    emit row->danteDevice()->isAlive("mcu-1");
    // The worker polls: each poll asks the GUI thread for a fresh copy of the row.
    QTRY_VERIFY(row->refreshCount() > before + 2);
    QElapsedTimer took;
    took.start();
    // Taken out of the list first, or cleanup() would delete the worker a second time. The same
    // holds for the row below.
    threads.removeOne(w);
    delete w;
    QVERIFY2(took.elapsed() < 3000, qPrintable(QStringLiteral("joined after %1 ms").arg(took.elapsed())));
    owned.removeOne(row);
    delete row;
    // Delivers whatever the worker had queued before it ended, so a late end of the step would
    // show in the check that follows.
    QCoreApplication::processEvents();
    QVERIFY(ended.isEmpty());
    QVERIFY(!events.contains("progress mcu-1 100"));
}

// ---- AES67 ---------------------------------------------------------------------------------

void TestRondelWorkers::aes67Fetch_data()
{
    // The two spaces after the file name are an empty address field. A Dante row is served in
    // blocks of 256, an AES67 row in blocks of 512.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<QString>("commandStart");
    QTest::addColumn<QString>("commandTo");
    QTest::newRow("XMOS family 0") << "xmos" << 512 << "FWDL XMOS xmos.bin  "
                                   << "aes-1 2";
    QTest::newRow("MCU family 1") << "mcu" << 512
                                  << R"({"set":"/control/fwdl","value":{"target":"MCU")"
                                  << "aes-1 2";
    QTest::newRow("MCU Dante row")
        << "dante" << 256 << R"({"set":"/control/fwdl","value":{"target":"MCU")"
        << "dante-1 1";
}

void TestRondelWorkers::aes67Fetch()
{
    QFETCH(QString, kind);
    QFETCH(int, blockSize);
    QObject *w = kind == "xmos" ? static_cast<QObject *>(worker<DevAes67XmosUpdateProc>())
                                : static_cast<QObject *>(worker<DevAes67McuUpdateProc>());
    RondelDev *row = kind == "dante"
        ? danteRow("dante-1")
        : aes67Row("aes-1", kind == "xmos" ? "taAES67" : "Oxlen-AES67");
    start(w, "xmos.bin", row);
    QTRY_COMPARE(commands.size(), 1);
    QTEST(commands.first().first, "commandTo");
    const QString text = QString::fromLatin1(commands.first().second);
    QFETCH(QString, commandStart);
    QVERIFY2(text.startsWith(commandStart), qPrintable(text));
    // In the plain line the port is the fifth part, counting the empty address, with the carriage
    // return trimmed off. In the JSON form it stands between the last colon and the next slash.
    const quint16 port = kind == "xmos"
        ? quint16(text.section(' ', 4).trimmed().toUInt())
        : quint16(text.section(':', -1).section('/', 0, 0).toUInt());
    QVERIFY(port != 0);
    Fetcher device(blockSize);
    device.send(readRequest("xmos.bin"), port);
    QTRY_VERIFY(device.done);
    QCOMPARE(digest(device.got), digest(xmosImage));
    QCOMPARE(device.sizes.first(), blockSize);
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(row->status(), int(RondelDev::Waiting));
    QVERIFY(lines().contains(QStringLiteral("Starting %1 update to device %2")
                                 .arg(kind == "xmos" ? "XMOS" : "MCU", row->name())));
    QVERIFY(lines().contains("TFTP Done: error(0)"));
    // The transfer reports no percent for its last block: the step ends at 100, every block
    // acknowledged, as a finished step does.
    const QStringList steps = events.filter(QRegularExpression("^(progress|nextState) "));
    QCOMPARE(steps.mid(steps.size() - 2),
        QStringList({ QStringLiteral("progress %1 100").arg(row->name()), "nextState 0" }));
    // The request came in time, so the command was not sent again.
    QCOMPARE(commands.size(), 1);
}

void TestRondelWorkers::aes67NoRequestElevenCommands()
{
    // With no read request the command is repeated after each such interval: one first command and
    // ten repeats make the eleven, and then the row fails.
    DevUpdateProc::times().aesRequest = 30;
    auto *w = worker<DevAes67XmosUpdateProc>();
    RondelDev *row = aes67Row("aes-1", "taAES67");
    start(w, "xmos.bin", row);
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(row->status(), int(RondelDev::Failed));
    QCOMPARE(commands.size(), 11);
}

// The worker object deleted while its transfer runs, as the window's destruction does: its thread
// ends inside the deletion, while every virtual of the worker is still its own, the device gets
// no block after it, and the step reports nothing more.
// Its race with the thread fails this test only under the thread sanitizer (scripts/test --tsan).
void TestRondelWorkers::aes67DeletedMidTransfer_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("XMOS") << "xmos";
    QTest::newRow("MCU") << "mcu";
}

void TestRondelWorkers::aes67DeletedMidTransfer()
{
    QFETCH(QString, kind);
    DevUpdateProc *w = kind == "xmos"
        ? static_cast<DevUpdateProc *>(worker<DevAes67XmosUpdateProc>())
        : static_cast<DevUpdateProc *>(worker<DevAes67McuUpdateProc>());
    RondelDev *row = aes67Row("aes-1", "taAES67");
    start(w, "big.bin", row);
    QTRY_COMPARE(commands.size(), 1);
    const quint16 port
        = quint16(QString::fromLatin1(commands.first().second).section(' ', 4).trimmed().toUInt());
    // The transfer stays unfinished however fast it runs; the worker is deleted while blocks
    // still flow where it runs slowly enough.
    Fetcher device(512);
    // 300 of the 400 blocks at most, so the transfer cannot complete before the worker is deleted.
    device.ackBlocks = 300;
    device.send(readRequest("big.bin"), port);
    // Enough blocks to show that the transfer is really running when the deletion starts.
    QTRY_VERIFY(device.blocks >= 20);
    QElapsedTimer took;
    took.start();
    threads.removeOne(w);
    delete w;
    QVERIFY2(took.elapsed() < 3000, qPrintable(QStringLiteral("joined after %1 ms").arg(took.elapsed())));
    const int blocks = device.blocks;
    QTest::qWait(200);
    // One more block is allowed because a datagram may already be waiting in the device's socket
    // when the count is read.
    QVERIFY(device.blocks <= blocks + 1);
    QVERIFY(!device.done);
    QVERIFY(ended.isEmpty());
    QCOMPARE(row->status(), int(RondelDev::Waiting));
}

// tftp-hpa's client, in the device's place, reads the member from the read service.
void TestRondelWorkers::readServiceServesTftpHpa()
{
    // The client is an outside program, so the test is skipped and not failed where it is missing.
    const QString client = QStandardPaths::findExecutable("tftp");
    if (client.isEmpty())
        QSKIP("needs tftp-hpa's tftp client");
    auto *w = worker<DevAes67XmosUpdateProc>();
    RondelDev *row = aes67Row("aes-1", "taAES67");
    start(w, "xmos.bin", row);
    QTRY_COMPARE(commands.size(), 1);
    const QString port = QString::fromLatin1(commands.first().second).section(' ', 4).trimmed();
    QTemporaryDir dir;
    QProcess tftp;
    tftp.setWorkingDirectory(dir.path());
    tftp.start(client, { "-m", "binary", "127.0.0.1", port, "-c", "get", "xmos.bin", "got.bin" });
    QVERIFY(tftp.waitForStarted());
    // This wait keeps the test's event loop turning, so the worker's signals still arrive while
    // the client runs.
    QTRY_COMPARE_WITH_TIMEOUT(tftp.state(), QProcess::NotRunning, 30000);
    QFile got(dir.filePath("got.bin"));
    QVERIFY(got.open(QIODevice::ReadOnly));
    QCOMPARE(digest(got.readAll()), digest(xmosImage));
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(row->status(), int(RondelDev::Waiting));
}

// ---- control devices -----------------------------------------------------------------------

void TestRondelWorkers::controlDevicePush()
{
    // A control device is written to with the standard TFTP request, opcode 2 with name and mode,
    // unlike the Dante push above.
    Receiver device(true);
    DevUpdateProc::setPorts(0, 0, device.port());
    auto *w = worker<DevVCTRLMcuUpdateProc>();
    RondelDev *row = controlRow("hal-1");
    start(w, "xmos.bin", row);
    QTRY_COMPARE(ended.size(), 1);
    QVERIFY(device.done);
    QCOMPARE(device.request, word16(2) + "xmos.bin" + '\0' + "octet" + '\0');
    QCOMPARE(digest(device.got), digest(xmosImage));
    QCOMPARE(row->status(), int(RondelDev::Waiting));
    // As the AES67 fetch: the last block's acknowledgement, unreported by the transfer, ends the
    // step at 100.
    const QStringList steps = events.filter(QRegularExpression("^(progress|nextState) "));
    // 1500 bytes are three blocks: 0 at the start, 33 and 66 after the first two, and 100 from the
    // worker itself before the step ends.
    QCOMPARE(steps, QStringList({ "progress hal-1 0", "progress hal-1 33", "progress hal-1 66",
                        "progress hal-1 100", "nextState 0" }));
}

void TestRondelWorkers::controlDeviceSilent()
{
    Receiver device(true);
    device.silent = true;
    DevUpdateProc::setPorts(0, 0, device.port());
    // The limit for the missing answer to the write request; when it runs out the row fails.
    DevUpdateProc::times().ctrlAck = 500;
    auto *w = worker<DevVCTRLMcuUpdateProc>();
    RondelDev *row = controlRow("hal-1");
    start(w, "xmos.bin", row);
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(row->status(), int(RondelDev::Failed));
    // A member the package lacks fails the next step at once.
    Receiver other(true);
    // A new receiver on its own port shows that nothing is sent for the missing member. The same
    // worker takes the second step, so a failed step leaves it usable.
    DevUpdateProc::setPorts(0, 0, other.port());
    start(w, "absent.bin", row);
    QTRY_COMPARE(ended.size(), 2);
    QVERIFY(lines().contains("  Failed to extract filename : absent.bin"));
    QVERIFY(other.request.isEmpty());
}

QTEST_MAIN(TestRondelWorkers)
#include "tst_rondel_workers.moc"
