/*
 * Checks how a package manifest becomes a device's list of update steps, and how those steps are
 * then carried out. The plan tests build manifest text with manifest(), give it to rdk_JsonParser
 * together with a FakeHost, let buildPlan() fill a RondelDev, and compare the row's steps,
 * flattened to strings by plan(), with the expected ones. The run tests leave the parser out: they
 * add steps by hand and drive the row's DevStateMachine, or start a DevControlProc worker and play
 * the device's part. The step pause and the reply timeout are static settings, so a value set by
 * one test stays for those after it.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include "AES67Device.h"
#include "DanteDevice.h"
#include "DevControlProc.h"
#include "WorkerLoop.h"
#include "DevStateMachine.h"
#include "RdkFile.h"
#include "RondelDev.h"
#include "RondelHost.h"
#include "VCTRLDevice.h"
#include "rdk_JsonParser.h"

Q_DECLARE_METATYPE(RondelDev *)

namespace {

// A ustar archive of the members, enough for the reader's walk.
QByteArray tarOf(const QStringList &names)
{
    // Each member takes one 512-byte header block and one 512-byte data block. Only the name at
    // offset 0 and the size at offset 124 are filled in, so a reader that verifies other header
    // fields, such as the checksum, would not accept this archive.
    QByteArray out;
    for (const QString &name : names) {
        QByteArray header(512, '\0');
        // Replacing exactly name.size() bytes keeps the header at 512; any other count would shift
        // the size field and the data after it.
        header.replace(0, name.size(), name.toLatin1());
        const QByteArray data = name.toLatin1() + " image";
        // The size is eleven octal digits: "udp.dnt image" is 13 bytes, which gives 00000000015.
        header.replace(124, 11, QByteArray::number(data.size(), 8).rightJustified(11, '0'));
        // leftJustified pads but does not cut, so the layout holds only while a member's data fits
        // in one block.
        out += header + data.leftJustified(512, '\0');
    }
    // Two zero blocks mark the end of a ustar archive.
    return out + QByteArray(1024, '\0');
}

// The host as the parser sees it: an in-memory package holding every image the manifests name, a
// force switch for the test to set, and a log whose lines can be checked afterwards. It must
// outlive the parser, which is given its address.
class FakeHost : public QObject, public RondelHost
{
public:
    FakeHost()
        : file(tarOf({ "udp.dnt", "con.dnt", "xudp.dnt", "xcon.dnt", "mcu.bin", "recover.dnt",
                           "xmos.bin", "dsp.bin" }),
            nullptr)
    {
    }
    // The interface asks for a non-const pointer from a const method, hence the cast; the file
    // member itself is not const, so using the result to change it is allowed.
    RdkFile *package() const override { return const_cast<RdkFile *>(&file); }
    bool isForceChecked() const override { return force; }
    bool isOverrideChecked() const override { return false; }
    void logLine(const QString &line) override { log << line; }
    RdkFile file;
    bool force = false;
    QStringList log;
};

// Builds a full manifest in which every image but the DSP one has version "NA". Type "1" gives
// header version 1.0 with no ProductType key; any other type gives 1.1, the type and an XMOS
// image. The entries of extra are applied last, so they replace defaults of the same key,
// including ProductType.
QByteArray manifest(const QString &type, const QJsonObject &steps, const QJsonObject &extra = {})
{
    QJsonObject h { { "HeaderVer", "1.0" }, { "ManufacturerID", "Velmar Dude" },
        { "ProductID", "42" }, { "ProductVer", "2.1.0" }, { "ProductName", "Corvan" },
        { "Warning", "" }, { "RECOVER_DNT", QJsonArray { "NA", "NA" } },
        { "UDP_DNT", QJsonArray { "NA", "udp.dnt" } }, { "CON_DNT", QJsonArray { "NA", "con.dnt" } },
        { "XUDP_DNT", QJsonArray { "NA", "xudp.dnt" } },
        { "XCON_DNT", QJsonArray { "NA", "xcon.dnt" } },
        { "MCU_BIN", QJsonArray { "NA", "mcu.bin" } },
        { "CMDS_BEFORE_DNT", QJsonArray { "DNT_PREP" } },
        { "CMDS_AFTER_DNT", QJsonArray { QJsonObject { { "cmd", "DNT_DONE" } } } },
        { "CMDS_BEFORE_MCU", QJsonArray { "MCU_PREP" } },
        { "CMDS_AFTER_MCU", QJsonArray { QJsonObject { { "cmd", "REBOOT" }, { "require_ack", true } } } },
        { "DSP_BIN", QJsonArray { "1.0", "dsp.bin" } } };
    if (type != "1") {
        h["HeaderVer"] = "1.1";
        h["ProductType"] = type;
        h["XMOS_BIN"] = QJsonArray { "NA", "xmos.bin" };
    }
    for (auto it = extra.begin(); it != extra.end(); ++it)
        h[it.key()] = it.value();
    return QJsonDocument(QJsonObject { { "Header", h }, { "Update", QJsonObject { { "Steps", steps } } } })
        .toJson();
}

// A step that asks for one kind of image; the file behind that kind comes from the header's entry,
// not from the step.
QJsonObject file(const QString &kind)
{
    return QJsonObject { { "File", QJsonArray { kind } } };
}

// Joins each step's two parts with a space, so a whole plan compares as a string list and a
// mismatch prints readably.
QStringList plan(const RondelDev &row)
{
    QStringList out;
    for (const RondelDev::Step *s : row.steps())
        out << s->first + " " + s->second;
    return out;
}

// The versions in the manifest text; a device at a version differs from "NA" (0) when non-zero.
QJsonObject versions(const QString &udp, const QString &mcu, const QString &recover = "NA")
{
    return { { "UDP_DNT", QJsonArray { udp, "udp.dnt" } }, { "MCU_BIN", QJsonArray { mcu, "mcu.bin" } },
        { "RECOVER_DNT", QJsonArray { recover, "recover.dnt" } } };
}

} // namespace

class TestRondelPlan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dantePlans_data();
    void dantePlans();
    void otherFamilies();
    void stepOrderAndShapes();
    void rowBasics();
    void machine_data();
    void machine();
    void machineRouting();
    void control_data();
    void control();
};

void TestRondelPlan::initTestCase()
{
    // The queued handleStartThread call in control() carries a RondelDev pointer by type name, and
    // Qt can copy such an argument into the event only when the type is known to it.
    qRegisterMetaType<RondelDev *>("RondelDev*");
    // Shortens the pause between steps so that the state machine tests finish quickly; it has to
    // be set before any of them runs.
    DevStateMachine::setStepPause(1);
}

void TestRondelPlan::dantePlans_data()
{
    QTest::addColumn<QJsonObject>("header");
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<int>("transport");
    QTest::addColumn<bool>("discovered");
    QTest::addColumn<QString>("danteModel");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("needs");

    // The device is at firmware 4.2.1 and MCU 2.0.
    const QStringList mcuGroup { "Control MCU_PREP", "MCU mcu.bin", "Control REBOOT" };
    const QStringList udpImage { "Control DNT_PREP", "DNT udp.dnt", "Control_no_ack DNT_DONE" };
    QTest::newRow("same vendor, discovered, UDP: MCU only")
        << versions("4.2.1", "2.1") << "Velmar Dude" << 0 << true << "Pellam" << false
        << mcuGroup << true;
    // Both versions differ here, 4.3.0 against 4.2.1 and 2.1 against 2.0, so both groups appear,
    // in the order of the manifest's steps.
    QTest::newRow("same vendor, discovered, UDP: MCU and DNT needed")
        << versions("4.3.0", "2.1") << "Velmar Dude" << 0 << true << "Pellam" << false
        << mcuGroup + udpImage << true;
    // The UDP image is planned although its version equals the device's 4.2.1, and it goes before
    // the MCU group even though the manifest lists MCU first. The conmon image that follows has no
    // commands around it.
    QTest::newRow("conmon: UDP image, MCU, then the conmon image bare")
        << versions("4.2.1", "2.1") << "Velmar Dude" << 1 << true << "Pellam" << false
        << udpImage + mcuGroup + QStringList { "DNT con.dnt" } << true;
    // With a foreign vendor the UDP image is planned in spite of its equal version 4.2.1, and the
    // recovery image goes ahead of everything, without commands around it.
    QTest::newRow("other vendor, recovery image first")
        << versions("4.2.1", "2.1", "1.5") << "Other" << 0 << true << "Pellam" << false
        << QStringList { "DNT recover.dnt" } + mcuGroup + udpImage << true;
    QTest::newRow("Ulvo without X")
        << versions("4.3.0", "2.0") << "Velmar Dude" << 0 << true << "Ulvo-2" << false << udpImage
        << true;
    // UDP_DNT matches the device and only XUDP_DNT differs, so this row passes only if an X model
    // is compared with, and given, the X image.
    QJsonObject xOnly = versions("4.2.1", "2.0");
    xOnly["XUDP_DNT"] = QJsonArray { "4.3.0", "xudp.dnt" };
    QTest::newRow("Ulvo X")
        << xOnly << "Velmar Dude" << 0 << true << "Ulvo X1" << false
        << QStringList { "Control DNT_PREP", "DNT xudp.dnt", "Control_no_ack DNT_DONE" } << true;
    QTest::newRow("at the package's versions")
        << versions("4.2.1", "2.0") << "Velmar Dude" << 0 << true << "Pellam" << false
        << QStringList() << false;
    // All versions match, so every step here is due to force alone.
    QTest::newRow("forced: every kind")
        << versions("4.2.1", "2.0") << "Velmar Dude" << 0 << true << "Pellam" << true
        << mcuGroup + udpImage + QStringList { "BIN dsp.bin" } << true;
}

void TestRondelPlan::dantePlans()
{
    QFETCH(QJsonObject, header);
    QFETCH(QString, vendor);
    QFETCH(int, transport);
    QFETCH(bool, discovered);
    QFETCH(QString, danteModel);
    QFETCH(bool, force);
    QFETCH(QStringList, expected);
    QFETCH(bool, needs);

    FakeHost host;
    host.force = force;
    // Step 3 asks for the DSP image only in the forced row; otherwise it is an empty object, which
    // must add nothing to the plan.
    const QJsonObject steps { { "1", file("MCU") }, { "2", file("DNT") },
        { "3", force ? file("DSP_BIN") : QJsonObject {} } };
    rdk_JsonParser parser(manifest("1", steps, header), &host);
    QVERIFY(!parser.isCorrupt());
    DanteDevice dev;
    dev.setName("Corvan-1");
    dev.setVendorId(vendor);
    dev.setCommandTransport(transport);
    dev.setDanteModel(danteModel);
    // One byte each for major and minor, then the rest: 4, 2 and 1 read as 4.2.1.
    dev.setFirmwareVersion((4u << 24) | (2u << 16) | 1u);
    // A Dante row's MCU version has its major number at bit 16, so this is 2.0. The AES67 and
    // control devices below have it at bit 24.
    dev.setMcuVersion(2u << 16);
    QObject disco;
    if (discovered) {
        // A plain QObject supplies a non-null pointer of the right type; it is no real DevDisco
        // and must not be used as one.
        dev.setDiscoveryMachine(reinterpret_cast<DevDisco *>(&disco));
        dev.setDiscoveryState(11);
    }
    RondelDev row;
    row.setKind(RondelDev::DanteKind);
    row.setDanteDevice(&dev);
    // Asked before buildPlan(), so the answer has to come from comparing versions and not from
    // steps already in the row.
    QCOMPARE(parser.needsUpdate(&row), needs);
    parser.buildPlan(&row);
    QCOMPARE(plan(row), expected);
    QVERIFY(host.log.contains("Update: Corvan-1"));
    // disco is declared after dev and so is destroyed first; clearing the pointer keeps dev from
    // holding a dangling one during its own destruction.
    dev.setDiscoveryMachine(nullptr);
}

void TestRondelPlan::otherFamilies()
{
    FakeHost host;
    // The Control steps cover both entry forms: bare strings, which want an acknowledgement, and
    // an object whose require_ack is false.
    const QJsonObject steps { { "1", QJsonObject { { "Control", QJsonArray { "A", "B" } } } },
        { "2", file("MCU") }, { "3", file("XMOS") },
        { "4", QJsonObject { { "Control", QJsonArray { QJsonObject { { "cmd", "C" }, { "require_ack", false } } } } } } };
    const QJsonObject header { { "MCU_BIN", QJsonArray { "2.3.5", "mcu.bin" } },
        { "XMOS_BIN", QJsonArray { "1.0.7", "xmos.bin" } } };

    rdk_JsonParser aesParser(manifest("2", steps, header), &host);
    AES67Device aes;
    aes.setName("Rondel-AES");
    // This is 2.3.4 against the package's 2.3.5, so the MCU image is due. The XMOS version 1.0.7
    // equals the device's comm_rel_ver, so step 3 adds nothing.
    aes.setMcuVersion((2u << 24) | (3u << 16) | 4u);
    aes.parseTxtRecord({ { "comm_rel_ver", "1.0.7" } });
    RondelDev aesRow;
    aesRow.setKind(RondelDev::Aes67Kind);
    aesRow.setAes67Device(&aes);
    aesParser.buildPlan(&aesRow);
    QCOMPARE(plan(aesRow),
        QStringList({ "Control A", "Control B", "Control MCU_PREP", "MCU mcu.bin", "Control REBOOT",
            "Control_no_ack C" }));
    // The first pair, 1.0, comes from comm_rel_ver "1.0.7" and the second, 2.3, from the MCU
    // version; the last number of each is dropped.
    QCOMPARE(aesRow.versionText(), QStringLiteral("V1.0.2.3"));

    rdk_JsonParser ctrlParser(manifest("3", steps, header), &host);
    VCTRLDevice ctrl;
    ctrl.setName("Halder-1");
    ctrl.setMcuVersion((2u << 24) | (3u << 16) | 5u);
    RondelDev ctrlRow;
    ctrlRow.setKind(RondelDev::ControlKind);
    ctrlRow.setVctrlDevice(&ctrl);
    // MCU 2.3.5 matches the package, so no update is needed, yet the plan built next still holds
    // the manifest's own Control steps: those do not depend on versions.
    QVERIFY(!ctrlParser.needsUpdate(&ctrlRow));
    ctrlParser.buildPlan(&ctrlRow);
    QCOMPARE(plan(ctrlRow), QStringList({ "Control A", "Control B", "Control_no_ack C" }));

    // A product type given as a number reads as no type at all: no image steps.
    rdk_JsonParser numbered(manifest("2", steps, { { "ProductType", 2 } }), &host);
    // The number 2 replaces the string "2" that manifest() had set. The package still counts as
    // intact; only its image steps are lost.
    QVERIFY(!numbered.isCorrupt());
    RondelDev again;
    again.setKind(RondelDev::Aes67Kind);
    again.setAes67Device(&aes);
    numbered.buildPlan(&again);
    QCOMPARE(plan(again), QStringList({ "Control A", "Control B", "Control_no_ack C" }));
}

void TestRondelPlan::stepOrderAndShapes()
{
    FakeHost host;
    QJsonObject steps;
    // Ten numbered steps are the fewest that show the order: QJsonObject sorts its keys as text,
    // so "10" to "14" come between "1" and "2", as the expected plan shows.
    for (int i = 1; i <= 10; ++i)
        steps[QString::number(i)] = QJsonObject { { "Control", QJsonArray { QString("S%1").arg(i) } } };
    steps["11"] = QJsonObject { { "File", QJsonArray { "MCU" } }, { "Control", QJsonArray { "FIRST" } } };
    // A list that begins with a number gives no step at all: the valid string "x" behind it is
    // dropped too. Steps 13 and 14 likewise add nothing, and the steps after them are still
    // planned.
    steps["12"] = QJsonObject { { "Control", QJsonArray { 5, "x" } } };
    steps["13"] = QJsonObject {};
    steps["14"] = QJsonObject { { "Control", "not a list" } };
    rdk_JsonParser parser(manifest("3", steps), &host);
    VCTRLDevice ctrl;
    RondelDev row;
    row.setKind(RondelDev::ControlKind);
    row.setVctrlDevice(&ctrl);
    parser.buildPlan(&row);
    QCOMPARE(plan(row),
        QStringList({ "Control S1", "Control S10", "Control FIRST", "Control S2", "Control S3",
            "Control S4", "Control S5", "Control S6", "Control S7", "Control S8", "Control S9" }));
    QVERIFY(host.log.contains("  Send ASCI command: S10"));
}

void TestRondelPlan::rowBasics()
{
    RondelDev row;
    QCOMPARE(row.status(), 0);
    QVERIFY(row.aliveReported());
    QVERIFY(!row.isChecked());
    QVERIFY(row.stateMachine());
    // A fresh row already has its DevStateMachine, but the inner machine() is still null; it is
    // null again after resetSteps().
    QVERIFY(!row.stateMachine()->machine());
    QCOMPARE(row.name(), QString());
    DanteDevice dev;
    dev.setFirmwareVersion((1u << 24) | (2u << 16) | 3u);
    row.setKind(RondelDev::DanteKind);
    row.setDanteDevice(&dev);
    QCOMPARE(row.versionText(), QStringLiteral("V1.2.3"));
    for (const char *s : { "a", "b", "c" })
        row.addStep("Control", s);
    // resetSteps() destroys the row's DevStateMachine and puts a new one in its place, so a
    // pointer or connection taken earlier is dead afterwards. Fetch stateMachine() again after a
    // reset.
    QPointer<DevStateMachine> old = row.stateMachine();
    row.resetSteps();
    QVERIFY(old.isNull());
    QVERIFY(row.steps().isEmpty());
    QVERIFY(!row.stateMachine()->machine());

    // Major and minor of each part, whatever their width.
    AES67Device aes;
    // Version 1.10.2 contributes 1.10 and the MCU's 12.3.1 contributes 12.3, which together make
    // V1.10.12.3.
    aes.parseTxtRecord({ { "comm_rel_ver", "1.10.2" } });
    aes.setMcuVersion((12u << 24) | (3u << 16) | 1u);
    RondelDev aesRow;
    aesRow.setKind(RondelDev::Aes67Kind);
    aesRow.setAes67Device(&aes);
    QCOMPARE(aesRow.versionText(), QStringLiteral("V1.10.12.3"));
}

void TestRondelPlan::machine_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("failAt"); // 0: no step fails
    QTest::addColumn<QList<int>>("progress");
    QTest::addColumn<int>("status");
    // The share of a step is a whole number, 100 / 3 = 33, and is added up, so three steps reach
    // only 99; the closing 100 is a report of its own. Seven steps go by 14 up to 98 in the same
    // way.
    QTest::newRow("three steps") << 3 << 0 << QList<int> { 33, 66, 99, 100 } << 2;
    QTest::newRow("seven steps") << 7 << 0 << QList<int> { 14, 28, 42, 56, 70, 84, 98, 100 } << 2;
    QTest::newRow("empty plan") << 0 << 0 << QList<int> { 100 } << 2;
    // Step 1 reports 25, then step 2 fails: no further progress is reported, not even the closing
    // 100, and the status ends at 3 instead of 2.
    QTest::newRow("step 2 of 4 fails") << 4 << 2 << QList<int> { 25 } << 3;
}

// The row's run with a worker that answers each request at once.
void TestRondelPlan::machine()
{
    QFETCH(int, steps);
    QFETCH(int, failAt);
    QFETCH(QList<int>, progress);
    QFETCH(int, status);

    VCTRLDevice ctrl;
    ctrl.setName("Halder-1");
    RondelDev row;
    row.setKind(RondelDev::ControlKind);
    row.setVctrlDevice(&ctrl);
    for (int i = 1; i <= steps; ++i)
        row.addStep("Control", QString("CMD%1").arg(i));
    DevStateMachine *m = row.stateMachine();
    QStringList requested;
    QList<int> reported;
    QList<int> stepStarts;
    RondelDev other;
    connect(m, &DevStateMachine::req_control, m, [&](bool, QString msg, RondelDev *dev) {
        requested << msg;
        // The report is emitted with a row that is not this machine's. If it were accepted, the
        // run would move on early and the counts below would be wrong.
        emit m->nextStateHandled(&other); // another row's report leaves this one waiting
        // failAt 0 matches no request, because the size is at least 1 here. The status has to be
        // set before the step is reported as handled, since that is when the machine can see the
        // failure.
        if (requested.size() == failAt)
            dev->setStatus(3);
        // The answer waits for the next turn of the event loop, so the machine has finished
        // handling its own request when the report arrives.
        QTimer::singleShot(0, m, [m, dev] { m->nextStateHandled(dev); });
    });
    connect(m, &DevStateMachine::progress, m, [&](QString, int p) { reported << p; });
    connect(m, &DevStateMachine::stepProgress, m, [&](QString, int p) { stepStarts << p; });
    QSignalSpy done(m, &DevStateMachine::done);
    m->start();
    QTRY_COMPARE(done.size(), 1);
    QCOMPARE(reported, progress);
    QCOMPARE(row.status(), status);
    QCOMPARE(requested.size(), failAt ? failAt : steps);
    // Each requested step begins by reporting 0; an empty plan reports a single 100 instead.
    QCOMPARE(stepStarts, steps ? QVector<int>(requested.size(), 0).toList() : QList<int> { 100 });
    // Leaves time for a second done signal, which would be an error.
    QTest::qWait(20);
    QCOMPARE(done.size(), 1);
}

// The same "MCU" step goes out by a different signal depending on the row's kind and, for Dante
// devices, on the model. The requests are not answered, so each machine stays at its first step.
void TestRondelPlan::machineRouting()
{
    DanteDevice fensil;
    fensil.setModel("Fensil");
    DanteDevice corvan;
    corvan.setModel("Corvan");
    VCTRLDevice ctrl;
    struct Case
    {
        int kind;
        DanteDevice *dante;
        const char *signal;
    };
    for (const Case &c : { Case { 1, &fensil, "aes" }, Case { 1, &corvan, "mcu" },
             Case { 3, nullptr, "vctrl" } }) {
        RondelDev row;
        row.setKind(c.kind);
        row.setDanteDevice(c.dante);
        row.setVctrlDevice(c.dante ? nullptr : &ctrl);
        row.addStep("MCU", "mcu.bin");
        QString seen;
        DevStateMachine *m = row.stateMachine();
        connect(m, &DevStateMachine::req_aes_mcu_update, m, [&] { seen = "aes"; });
        connect(m, &DevStateMachine::req_mcu_update, m, [&] { seen = "mcu"; });
        connect(m, &DevStateMachine::req_vctrl_mcu_update, m, [&] { seen = "vctrl"; });
        m->start();
        QTRY_COMPARE(seen, QString(c.signal));
    }
}

void TestRondelPlan::control_data()
{
    QTest::addColumn<bool>("noAck");
    QTest::addColumn<QStringList>("replies"); // sent after the first send; "other:" another device
    QTest::addColumn<int>("sends");
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<int>>("progress");
    // Progress is 50 once the command is sent and 100 once a decisive reply arrives, be it good or
    // bad.
    QTest::newRow("exact acknowledgement") << false << QStringList { "ACK SET_MODE 2\r" } << 1 << 0
                                           << QList<int> { 50, 100 };
    QTest::newRow("JSON result") << false << QStringList { "{\"result\":\"OK\",\"x\":1}" } << 1 << 0
                                 << QList<int> { 50, 100 };
    QTest::newRow("NACK SET_STATUS") << false << QStringList { "NACK SET_STATUS\r" } << 1 << 3
                                     << QList<int> { 50, 100 };
    // A bare NACK does not settle the step: the command is sent four times in all and then fails.
    // The repeats do not report 50 again.
    QTest::newRow("plain NACK, then silence") << false << QStringList { "NACK\r" } << 4 << 3
                                              << QList<int> { 50 };
    // Neither reply may end the step: the first has the right text from the wrong device, the
    // second names mode 3 where mode 2 was sent.
    QTest::newRow("another device, then silence")
        << false << QStringList { "other:ACK SET_MODE 2\r", "ACK SET_MODE 3\r" } << 4 << 3
        << QList<int> { 50 };
    // Without an acknowledgement the step ends after one send, so 100 is never reported.
    QTest::newRow("no acknowledgement wanted") << true << QStringList() << 1 << 0 << QList<int> { 50 };
}

void TestRondelPlan::control()
{
    QFETCH(bool, noAck);
    QFETCH(QStringList, replies);
    QFETCH(int, sends);
    QFETCH(int, status);
    QFETCH(QList<int>, progress);

    // Long enough that a queued reply is never overtaken by a resend on a busy machine.
    DevControlProc::setReplyTimeout(500);
    VCTRLDevice ctrl;
    ctrl.setName("Halder-1");
    RondelDev row;
    row.setKind(RondelDev::ControlKind);
    row.setVctrlDevice(&ctrl);
    // The worker names the device from the copy made on the GUI thread at the step's start,
    // never from the record itself, which the GUI thread may change meanwhile.
    row.refreshView();
    ctrl.setName("Halder-renamed");
    DevControlProc worker;
    // The context object for the connections lives in the test's thread, so signals emitted in the
    // worker's thread are queued and the lambdas run here. The lists they fill therefore need no
    // lock.
    QObject gui;
    QList<QByteArray> sent;
    QList<int> steps;
    QList<RondelDev *> ended;
    connect(&worker, &DevControlProc::queueAsciiSet, &gui,
        [&](QString dev, QByteArray b, bool) { sent << dev.toLatin1() + ":" + b; });
    connect(&worker, &DevControlProc::sendAsciiNoWait, &gui,
        [&](QString dev, QByteArray b) { sent << dev.toLatin1() + ":" + b; });
    connect(&worker, &DevControlProc::stepProgress, &gui, [&](QString, int p) { steps << p; });
    connect(&worker, &DevControlProc::nextState, &gui, [&](RondelDev *d) {
        ended << d;
        QCOMPARE(row.status(), status); // the status write comes first
    });
    worker.start();
    // start() returns before the new thread is running, so this comes between it and the first
    // queued call.
    awaitLoop(&worker);
    QMetaObject::invokeMethod(&worker, "handleStartThread", Qt::QueuedConnection,
        Q_ARG(bool, noAck), Q_ARG(QString, "SET_MODE 2"), Q_ARG(RondelDev *, &row));
    // Replies are posted only after the first send has been seen; an earlier one would reach the
    // worker with no command waiting for it.
    QTRY_COMPARE(sent.size(), 1);
    QCOMPARE(sent.first(), QByteArray("Halder-1:SET_MODE 2\r"));
    for (const QString &r : replies) {
        const bool other = r.startsWith("other:");
        QMetaObject::invokeMethod(&worker, "handleResponse", Qt::QueuedConnection,
            Q_ARG(QString, other ? "Halder-2" : "Halder-1"),
            Q_ARG(QByteArray, (other ? r.mid(6) : r).toUtf8()));
    }
    // In the silent cases the four sends are 500 ms apart, about 2 s in all, well within this
    // limit.
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
    QCOMPARE(ended.first(), &row);
    QCOMPARE(sent.size(), sends);
    QCOMPARE(sent.last(), QByteArray("Halder-1:SET_MODE 2\r"));
    QCOMPARE(row.status(), status);
    QCOMPARE(steps, progress);
    // A late reply once the step is over changes nothing.
    QMetaObject::invokeMethod(&worker, "handleResponse", Qt::QueuedConnection,
        Q_ARG(QString, "Halder-1"), Q_ARG(QByteArray, "ACK SET_MODE 2\r"));
    QTest::qWait(100);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(sent.size(), sends);
}

// The test class is declared in this .cpp file, so its moc output has to be included at the end,
// after the class is complete.
QTEST_MAIN(TestRondelPlan)
#include "tst_rondel_plan.moc"
