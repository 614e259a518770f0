/*
 * Feeds raw device replies to parseReply and checks the two things that come out of it: the
 * entries written in the DataModel and the ReplyEffects handed back for the window. Each data row
 * starts with a fresh DataModel and StatusData, so no row depends on another. The remaining tests
 * call plain helpers for gain rounding, meter codes, the shown output level and command text.
 * There is no socket, window or event loop, so everything is checked as soon as the call returns.
 */
#include <QtTest>

#include "BorskProtocol.h"
#include "DataModel.h"
#include "MultiChannelReply.h"
#include "QueryReply.h"
#include "StatusData.h"

using namespace Borsk;
using MultiChannel::ReplyEffects;

// Lets std::optional<int> serve as a test column type. The macro has to stand at global scope and
// ahead of the first addColumn that uses the type.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// A status block whose byte i is i, with the given bytes set.
QByteArray blockOf(std::initializer_list<std::pair<int, int>> set = {}, int size = 99)
{
    QByteArray b(size, '\0');
    // With distinct bytes a wrong offset shows up in the failure: reading byte 35 in place of 34
    // gives 35.
    for (int i = 0; i < size; ++i)
        b[i] = char(i);
    // The given pairs go in after the ramp so that they win over it.
    for (const auto &s : set)
        b[s.first] = char(s.second);
    return b;
}

} // namespace

class TestBorskProtocol : public QObject
{
    Q_OBJECT

private slots:
    // QtTest ties a _data slot to its test by name and runs the test once per row, so the two
    // names have to be changed together.
    void markers_data();
    void markers();
    void queryReply_data();
    void queryReply();
    void statusBlock_data();
    void statusBlock();
    void shortStatusBlockReadsNothing_data();
    void shortStatusBlockReadsNothing();
    void polarityMask_data();
    void polarityMask();
    void gainSteps_data();
    void gainSteps();
    void meteringCodes_data();
    void meteringCodes();
    void postMeterRule_data();
    void postMeterRule();
    void commandText();
};

// Which handling each reply reaches, refusals included, and what it asks of the window.
void TestBorskProtocol::markers_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("advance");
    // An empty optional means the reply brings no timeout, which is different from a timeout of 0.
    QTest::addColumn<std::optional<int>>("displayTimeout");
    QTest::addColumn<int>("paramLock"); // -1 untouched
    QTest::addColumn<bool>("reload");
    QTest::addColumn<bool>("hidePolarity");
    const std::optional<int> none;
    // This reply ends in CR and LF, and the number still has to read as 30.
    QTest::newRow("GDT") << QByteArray("ACK GDT 30\r\n") << true << std::optional<int>(30) << -1
                         << false << false;
    QTest::newRow("GDT refused") << QByteArray("NACK GDT\r") << true << none << -1 << false
                                 << false;
    // The 45 is well formed, yet a refusal outranks it: advance is set and no timeout is passed
    // on.
    QTest::newRow("GDT refused with a value")
        << QByteArray("NACK GDT 45\r") << true << none << -1 << false << false;
    QTest::newRow("GDT without value")
        << QByteArray("ACK GDT\r") << true << none << -1 << false << false;
    QTest::newRow("GDT no number")
        << QByteArray("ACK GDT x\r") << true << none << -1 << false << false;
    QTest::newRow("LOCKP on") << QByteArray("ACK LOCKP 1\r") << false << none << 1 << false
                              << false;
    QTest::newRow("LOCKP off") << QByteArray("ACK LOCKP 0\r") << false << none << 0 << false
                               << false;
    // A lock value counts only behind ACK, so the 1 here must leave the lock untouched. LOCKP
    // replies do not set advance either, whether accepted or refused.
    QTest::newRow("LOCKP refused")
        << QByteArray("NACK LOCKP 1\r") << false << none << -1 << false << false;
    QTest::newRow("LOCKP short") << QByteArray("ACK LOCKP\r") << false << none << -1 << false
                                 << false;
    QTest::newRow("LOAD") << QByteArray("ACK LOAD 3\r") << false << none << -1 << true << false;
    QTest::newRow("DEFAULTS") << QByteArray("ACK DEFAULTS\r") << false << none << -1 << true
                              << false;
    // A refused GOP is the one case in this table that hides polarity, with or without its
    // argument. polarityMask checks that an accepted one does not.
    QTest::newRow("GOP refused") << QByteArray("NACK GOP 0\r") << true << none << -1 << false
                                 << true;
    QTest::newRow("GOP refused without its argument")
        << QByteArray("NACK GOP\r") << true << none << -1 << false << true;
    QTest::newRow("a set command's answer")
        << QByteArray("ACK SIG 3 15\r") << false << none << -1 << false << false;
    QTest::newRow("unknown") << QByteArray("HELLO\r") << false << none << -1 << false << false;
    // GDT is not picked up from a second line, so the 20 gives neither a timeout nor an advance.
    QTest::newRow("marker after a line feed")
        << QByteArray("ACK SPL 1\nACK GDT 20\r") << false << none << -1 << false << false;
    QTest::newRow("lower case") << QByteArray("ack gdt 20\r") << false << none << -1 << false
                                << false;
}

void TestBorskProtocol::markers()
{
    QFETCH(QByteArray, reply);
    DataModel model;
    StatusData status;
    const ReplyEffects e = parseReply(reply, model, status);
    // QTEST takes the expected value from the column of that name, and the column's type has to be
    // that of the compared value.
    QTEST(e.advance, "advance");
    QTEST(e.displayTimeout, "displayTimeout");
    QFETCH(int, paramLock);
    // The lock has three states: -1 expects no value, 0 expects false and 1 expects true. QCOMPARE
    // leaves the function on failure, so the dereference below is reached only when a value is
    // there.
    QCOMPARE(e.paramLock.has_value(), paramLock >= 0);
    if (paramLock >= 0)
        QCOMPARE(*e.paramLock, paramLock == 1);
    QTEST(e.reload, "reload");
    QTEST(e.hidePolarity, "hidePolarity");
    QCOMPARE(e.postError, 0);
}

void TestBorskProtocol::queryReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("identify"); // -1 untouched
    QTest::addColumn<int>("post");
    QTest::addColumn<bool>("advance");
    QTest::newRow("on, no error") << QByteArray("ACK QUERY ID=ON POST=0\r") << 1 << 0 << true;
    QTest::newRow("off") << QByteArray("ACK QUERY ID=OFF POST=0\r") << 0 << 0 << true;
    // Text other than the exact ON reads as off, and identify is still marked as changed.
    QTest::newRow("case-sensitive ON") << QByteArray("ACK QUERY ID=on\r") << 0 << 0 << true;
    QTest::newRow("POST error") << QByteArray("ACK QUERY ID=ON POST=12\r") << 1 << 12 << false;
    // Keys are read from left to right and an error ends the reading. Here ID stands behind POST=3
    // and stays untouched, while in the row above it stands in front and is stored.
    QTest::newRow("POST error stops the reading")
        << QByteArray("ACK QUERY POST=3 ID=ON\r") << -1 << 3 << false;
    QTest::newRow("no keys") << QByteArray("ACK QUERY\r") << -1 << 0 << true;
    QTest::newRow("refused") << QByteArray("NACK QUERY\r") << -1 << 0 << true;
    // A POST value that is no number counts as 0, so it neither reports an error nor holds back
    // the advance.
    QTest::newRow("POST no number") << QByteArray("ACK QUERY POST=zz\r") << -1 << 0 << true;
    // A value ends at the next "=", as in every panel's QUERY reading.
    QTest::newRow("ID value to the next =") << QByteArray("ACK QUERY ID=ON=1\r") << 1 << 0 << true;
    QTest::newRow("POST value to the next =") << QByteArray("ACK QUERY POST=12=1\r") << -1 << 12 << false;
}

void TestBorskProtocol::queryReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, identify);
    DataModel model;
    StatusData status;
    const ReplyEffects e = parseReply(reply, model, status);
    QCOMPARE(model.identify.changed, identify >= 0);
    if (identify >= 0)
        QCOMPARE(model.identify.value, identify);
    QTEST(e.postError, "post");
    QTEST(e.advance, "advance");
    // The code is printed in hexadecimal, so 12 becomes 0xc. A negative code keeps its sign behind
    // the prefix.
    QCOMPARE(QueryReply::postErrorDetail(12), QString("Device reports a POST error of : 0xc"));
    QCOMPARE(QueryReply::postErrorDetail(-12), QString("Device reports a POST error of : 0x-c"));
}

void TestBorskProtocol::statusBlock_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("inputGain1");
    QTest::addColumn<int>("outputVolume1");
    QTest::addColumn<bool>("panelLock");
    // Byte 48 is the first input gain and 0x1E is 30. Byte 80 is the first output volume, read as
    // a signed byte: 0xF4 is 244, and 244 - 256 = -12.
    QTest::newRow("gain 30, volume -12")
        << blockOf({ { 48, 0x1E }, { 80, 0xF4 }, { 97, 0 } }) << 30 << -12 << false;
    QTest::newRow("panel locked") << blockOf({ { 97, 1 } }) << 48 << 80 << true;
    // The block is binary, so a CR inside it must not end it, and bytes past the 99th are ignored.
    // Byte 97 holds 97 here, which shows that the lock is on for a nonzero value other than 1 too.
    QTest::newRow("longer block, CR inside") << blockOf({ { 5, '\r' } }, 120) << 48 << 80 << true;
}

void TestBorskProtocol::statusBlock()
{
    QFETCH(QByteArray, block);
    DataModel model;
    StatusData status;
    const ReplyEffects e = parseReply(QByteArray("ACK GSTAT\r") + block, model, status);
    QVERIFY(e.advance);
    QTEST(model.inputGains[0]->value, "inputGain1");
    QTEST(model.outputVolumes[0]->value, "outputVolume1");
    QVERIFY(e.panelLock.has_value());
    QTEST(*e.panelLock, "panelLock");
    // Groups in block order: pads, phantom, input mutes, gains, output mutes, volumes.
    QCOMPARE(model.inputPads[15]->value, quint8(block.at(15)));
    QCOMPARE(model.phantomPowers[0]->value, quint8(block.at(16)));
    // Each group takes 16 bytes, so the input mutes start at 32 and the third one is byte 34.
    QCOMPARE(model.inputMutes[2]->value, quint8(block.at(34)));
    QCOMPARE(model.outputMutes[15]->value, quint8(block.at(79)));
    QCOMPARE(model.outputVolumes[15]->value, int(qint8(block.at(95))));
    QCOMPARE(model.identify.value, quint8(block.at(96)));
    QCOMPARE(status.extra, quint8(block.at(98)));
    for (const QVector<Entry *> *g : { &model.inputPads, &model.phantomPowers, &model.inputMutes,
             &model.inputGains, &model.outputMutes, &model.outputVolumes })
        for (Entry *entry : *g)
            QVERIFY(entry->changed);
    QVERIFY(model.identify.changed);
    // The block carries no polarity. That comes from the GOP reply alone, so these entries must
    // not be flagged.
    for (Entry *entry : model.outputPolarities)
        QVERIFY(!entry->changed);
}

void TestBorskProtocol::shortStatusBlockReadsNothing_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("refused, empty block") << QByteArray("NACK GSTAT\r");
    QTest::newRow("no CR") << QByteArray("ACK GSTAT");
    // One byte short of 99 is enough to reject the block as a whole, so no group is half updated.
    QTest::newRow("98 bytes") << QByteArray("ACK GSTAT\r") + blockOf({}, 98);
    QTest::newRow("header only") << QByteArray("ACK GSTAT\r");
}

void TestBorskProtocol::shortStatusBlockReadsNothing()
{
    QFETCH(QByteArray, reply);
    DataModel model;
    StatusData status;
    // A value set beforehand proves that the rejected block writes nothing, not even a zero.
    model.inputGains[0]->value = 21;
    const ReplyEffects e = parseReply(reply, model, status);
    QVERIFY(e.advance);
    QVERIFY(!e.panelLock);
    QCOMPARE(model.inputGains[0]->value, 21);
    QVERIFY(!model.inputGains[0]->changed);
    QVERIFY(!model.identify.changed);
    QVERIFY(status.inputGain.isEmpty());
}

void TestBorskProtocol::polarityMask_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QList<int>>("inverted"); // 1-based
    // The mask is hexadecimal with bit 0 for output 1: 8001 has bits 0 and 15 set, which are
    // outputs 1 and 16.
    QTest::newRow("8001") << QByteArray("ACK GOP 0 8001\r") << true << QList<int> { 1, 16 };
    QTest::newRow("0x prefix") << QByteArray("ACK GOP 0 0x0003\r") << true << QList<int> { 1, 2 };
    // A zero mask is a valid reading: the entries are flagged as changed with value 0, unlike in
    // the rows that read nothing.
    QTest::newRow("none") << QByteArray("ACK GOP 0 0\r") << true << QList<int> {};
    // 10004 has bits 2 and 16 set. Bit 16 has no output, so only output 3 is left.
    QTest::newRow("bits above 16 ignored")
        << QByteArray("ACK GOP 0 10004\r") << true << QList<int> { 3 };
    QTest::newRow("three parts") << QByteArray("ACK GOP 0\r") << false << QList<int> {};
    QTest::newRow("no hex number") << QByteArray("ACK GOP 0 zz\r") << false << QList<int> {};
}

void TestBorskProtocol::polarityMask()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, read);
    QFETCH(QList<int>, inverted);
    DataModel model;
    StatusData status;
    const ReplyEffects e = parseReply(reply, model, status);
    QVERIFY(e.advance);
    QVERIFY(!e.hidePolarity);
    for (int n = 1; n <= channelCount; ++n) {
        QCOMPARE(model.outputPolarities[n - 1]->changed, read);
        QCOMPARE(model.outputPolarities[n - 1]->value, int(inverted.contains(n)));
    }
}

void TestBorskProtocol::gainSteps_data()
{
    QTest::addColumn<double>("gain");
    QTest::addColumn<int>("snapped");
    QTest::addColumn<int>("whole");
    // Snapping goes towards zero to a multiple of 3, so 17.4 gives 15 and -12.5 gives -12. The
    // whole value rounds to the nearest, with halves away from zero, so 0.5 gives 1 and -12.5
    // gives -13.
    QTest::newRow("17.4") << 17.4 << 15 << 17;
    QTest::newRow("15") << 15.0 << 15 << 15;
    QTest::newRow("2.9") << 2.9 << 0 << 3;
    QTest::newRow("51") << 51.0 << 51 << 51;
    QTest::newRow("50.9") << 50.9 << 48 << 51;
    QTest::newRow("-12.5") << -12.5 << -12 << -13;
    QTest::newRow("-12.4") << -12.4 << -12 << -12;
    QTest::newRow("0.5") << 0.5 << 0 << 1;
}

void TestBorskProtocol::gainSteps()
{
    QFETCH(double, gain);
    QTEST(snapInputGain(gain), "snapped");
    QTEST(wholeDb(gain), "whole");
}

void TestBorskProtocol::meteringCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<double>("level");
    QTest::newRow("0") << 0 << 1.0;
    QTest::newRow("1") << 1 << 0.0;
    // Codes 1, 2 and 253 fit (1 - code) / 2, so 253 gives -126. Codes 0, 254 and 255 have fixed
    // levels outside that formula.
    QTest::newRow("2") << 2 << -0.5;
    QTest::newRow("253") << 253 << -126.0;
    QTest::newRow("254") << 254 << -70.0;
    QTest::newRow("255") << 255 << -70.0;
}

void TestBorskProtocol::meteringCodes()
{
    QFETCH(int, code);
    QTEST(MultiChannel::meterLevel(quint8(code)), "level");
}

void TestBorskProtocol::postMeterRule_data()
{
    QTest::addColumn<bool>("post");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<double>("shown");
    QTest::newRow("post, fader -10") << true << false << -10.0;
    QTest::newRow("post, muted") << true << true << -100.0;
    QTest::newRow("pre") << false << false << 0.0;
    QTest::newRow("pre, muted") << false << true << 0.0;
}

void TestBorskProtocol::postMeterRule()
{
    QFETCH(bool, post);
    QFETCH(bool, muted);
    // Code 1 is level 0, so the fader alone decides: post shows 0 - 10 = -10, post and muted shows
    // -100, and pre ignores both fader and mute.
    QTEST(MultiChannel::shownOutputLevel(MultiChannel::meterLevel(1), post, -10.0, muted), "shown");
}

void TestBorskProtocol::commandText()
{
    // The channel is written as passed in, so callers give the 1-based number, and the CR closes
    // the command.
    QCOMPARE(channelCommand("SIG", 3, 15), QByteArray("SIG 3 15\r"));
    QCOMPARE(channelCommand("SOV", 16, -13), QByteArray("SOV 16 -13\r"));
}

QTEST_APPLESS_MAIN(TestBorskProtocol)
#include "tst_borsk_protocol.moc"
