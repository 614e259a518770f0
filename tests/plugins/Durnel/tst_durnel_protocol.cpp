/*
 * Feeds single replies to parseReply() and checks the three places where a result can land.
 * Channel mutes go into the DataModel as entries marked changed, the channels already answered are
 * collected as bits in BankReplies, and the rest comes back in ReplyEffects, where advance moves
 * the start-up query on and reload restarts it. The tests are tables of reply and expected
 * outcome, run with a new model and reply set for each row; only the sixteen-reply test sends a
 * series through the same pair.
 */
#include <QtTest>

#include "DataModel.h"
#include "DurnelProtocol.h"

using namespace Durnel;

namespace {

// Channels n (1..32) whose mute entry is marked changed, and the muted ones among them.
QString changedMutes(const DataModel &m)
{
    // A muted channel gets an "m", an unmuted one just its number, so "1m,2" means that both were
    // reported and only 1 is muted. An entry not marked is left out, which tells "reported
    // unmuted" apart from "not reported".
    QStringList out;
    for (int n = 1; n <= channelCount; ++n)
        if (m.chanMutes[n - 1]->changed)
            out << QString("%1%2").arg(n).arg(m.chanMutes[n - 1]->value ? "m" : "");
    return out.join(',');
}

// Expected text in the format of changedMutes() for a run of muted channels: 17 to 19 gives
// "17m,18m,19m".
QString mutedRange(int from, int to)
{
    QStringList out;
    for (int n = from; n <= to; ++n)
        out << QString("%1m").arg(n);
    return out.join(',');
}

// The same for unmuted channels, without the "m".
QString range(int from, int to)
{
    QStringList out;
    for (int n = from; n <= to; ++n)
        out << QString::number(n);
    return out.join(',');
}

} // namespace

// QtTest calls the slot with the _data suffix first and then runs the test once per row.
class TestDurnelProtocol : public QObject
{
    Q_OBJECT

private slots:
    void markers_data();
    void markers();
    void bankMask_data();
    void bankMask();
    void bankMutes_data();
    void bankMutes();
    void channelMute_data();
    void channelMute();
    void sixteenChannelRepliesAdvanceOnce_data();
    void sixteenChannelRepliesAdvanceOnce();
    void bankPadAndPanelLock_data();
    void bankPadAndPanelLock();
};

// Which rule a reply reaches, first marker first, and whether the step advances.
void TestDurnelProtocol::markers_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("advance");
    QTest::addColumn<bool>("reload");
    QTest::addColumn<int>("timeout"); // -1: none
    QTest::addColumn<int>("paramLock"); // -1: none
    QTest::newRow("query") << QByteArray("ACK QUERY ID=ON POST=0\r") << true << false << -1 << -1;
    // An answer to QUERY advances only with POST=0; with POST=3 the query does not move on.
    QTest::newRow("query POST error") << QByteArray("ACK QUERY ID=OFF POST=3\r") << false
                                      << false << -1 << -1;
    QTest::newRow("master mute") << QByteArray("ACK GIMM 1 ON\r") << false << false << -1 << -1;
    QTest::newRow("display") << QByteArray("ACK GDT 30\r") << true << false << 30 << -1;
    // A refusal still advances but carries no timeout, so the value shown is left alone.
    QTest::newRow("display refused") << QByteArray("NACK GDT\r") << true << false << -1 << -1;
    QTest::newRow("param lock") << QByteArray("ACK LOCKP 1\r") << false << false << -1 << 1;
    // A refusal names the lock the unit did not take: the record keeps its own.
    QTest::newRow("param lock refused") << QByteArray("NACK LOCKP 1\r") << false << false << -1 << -1;
    QTest::newRow("load") << QByteArray("ACK LOAD 2\r") << false << true << -1 << -1;
    // LOAD asks for a reload whether the unit took it or not.
    QTest::newRow("refused load") << QByteArray("NACK LOAD 2\r") << false << true << -1 << -1;
    QTest::newRow("defaults") << QByteArray("ACK DEFAULTS\r") << false << true << -1 << -1;
    QTest::newRow("unknown") << QByteArray("ACK SIM 3 1\r") << false << false << -1 << -1;
    // Reading stops at the first CR. The timeout 40 is taken, and the LOAD behind it causes no
    // reload.
    QTest::newRow("CR LF cut") << QByteArray("ACK GDT 40\r\nACK LOAD\r") << true << false << 40
                               << -1;
}

void TestDurnelProtocol::markers()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, timeout);
    QFETCH(int, paramLock);
    DataModel m;
    BankReplies r;
    const ReplyEffects e = parseReply(reply, m, r);
    QTEST(e.advance, "advance");
    QTEST(e.reload, "reload");
    // The optional results are compared as plain numbers, with -1 for an empty one, so that "no
    // value" can stand in a table column.
    QCOMPARE(e.displayTimeout.value_or(-1), timeout);
    QCOMPARE(e.paramLock ? int(*e.paramLock) : -1, paramLock);
    // None of these replies may touch a channel mute; "ACK SIM 3 1", for one, leaves the model as
    // it was.
    QCOMPARE(changedMutes(m), QString());
}

void TestDurnelProtocol::bankMask_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("mask"); // -1: no mask
    QTest::newRow("with 0x") << "0x8001" << 0x8001;
    QTest::newRow("bare") << "FFFF" << 0xFFFF;
    QTest::newRow("lower case") << "0xffff" << 0xFFFF;
    // Zero is a real mask, meaning that no channel is muted, and must stay distinct from a field
    // that holds no mask.
    QTest::newRow("zero") << "0x0" << 0;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("0x alone") << "0x" << -1;
    QTest::newRow("no hex") << "ZZ" << -1;
    // 0x1FFFF needs 17 bits and is refused as a whole; cut to 16 bits it would read as FFFF and
    // mute the full bank.
    QTest::newRow("too wide") << "1FFFF" << -1;
}

void TestDurnelProtocol::bankMask()
{
    QFETCH(QString, field);
    // The namespace must be written out: inside this class the bare name finds the test slot, not
    // the function under test.
    const std::optional<quint16> m = Durnel::bankMask(field);
    QTEST(m ? int(*m) : -1, "mask");
}

void TestDurnelProtocol::bankMutes_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("changed");
    const QString unmutedA = range(1, 16);
    // Bit 0 is the bank's first channel and bit 15 its last, so 0x8001 mutes 1 and 16. The 14
    // between them are marked too, as reported unmuted.
    QTest::newRow("bank 1 0x8001")
        << QByteArray("ACK GIMS 1 0x8001\r") << "1m," + range(2, 15) + ",16m";
    QTest::newRow("bank 2 FFFF") << QByteArray("ACK GIMS 2 FFFF\r") << mutedRange(17, 32);
    QTest::newRow("bank 1 0x0 CR LF") << QByteArray("ACK GIMS 1 0x0\r\n") << unmutedA;
    QTest::newRow("refused") << QByteArray("NACK GIMS 1\r") << QString();
    QTest::newRow("no mask") << QByteArray("ACK GIMS 1\r") << QString();
    // No report of the bank: read as 0 it would show the whole bank unmuted.
    QTest::newRow("mask no hex: reports nothing") << QByteArray("ACK GIMS 1 XYZ\r") << QString();
    QTest::newRow("mask wider than 16 bits: reports nothing") << QByteArray("ACK GIMS 2 1FFFF\r") << QString();
    QTest::newRow("bank 3") << QByteArray("ACK GIMS 3 FFFF\r") << QString();
}

// Every bank-mask reply advances, whatever it carries.
void TestDurnelProtocol::bankMutes()
{
    QFETCH(QByteArray, reply);
    DataModel m;
    BankReplies r;
    const ReplyEffects e = parseReply(reply, m, r);
    // Without this, a refused or unreadable mask would leave the query waiting at that bank.
    QVERIFY(e.advance);
    QTEST(changedMutes(m), "changed");
}

void TestDurnelProtocol::channelMute_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("changed");
    QTest::addColumn<int>("bankA");
    QTest::addColumn<int>("bankB");
    // The reply set holds bit c - 1 for channel c of its bank: channel 3 sets 0x4. In the model,
    // bank 2 starts at 17, so the same channel 3 is entry 19.
    QTest::newRow("bank 1 ch 3 on") << QByteArray("ACK GIM 1 3 ON\r") << "3m" << 0x4 << 0;
    QTest::newRow("bank 2 ch 3 on") << QByteArray("ACK GIM 2 3 ON\r") << "19m" << 0 << 0x4;
    QTest::newRow("bank 2 ch 3 off") << QByteArray("ACK GIM 2 3 OFF\r") << "19" << 0 << 0x4;
    // Only "ON" in capitals mutes. Lower case is taken as unmuted, yet the reply still counts:
    // channel 16 sets 0x8000.
    QTest::newRow("lower case on") << QByteArray("ACK GIM 1 16 on\r") << "16" << 0x8000 << 0;
    // A refusal, or a reply without a state, leaves the mute alone but counts as answered;
    // otherwise the bank's set could never fill up. Channel 5 sets bit 4, which is 0x10.
    QTest::newRow("refused counts") << QByteArray("NACK GIM 2 5\r") << "" << 0 << 0x10;
    QTest::newRow("no state counts") << QByteArray("ACK GIM 1 2\r") << "" << 0x2 << 0;
    // A bank has channels 1 to 16; a number outside that range changes neither the model nor the
    // set.
    QTest::newRow("channel 0") << QByteArray("ACK GIM 1 0 ON\r") << "" << 0 << 0;
    QTest::newRow("channel 17") << QByteArray("ACK GIM 1 17 ON\r") << "" << 0 << 0;
    QTest::newRow("channel 40") << QByteArray("ACK GIM 2 40 ON\r") << "" << 0 << 0;
    // Not counted for bank B: a stray reply could complete its set and move the query on early.
    QTest::newRow("bank 3: stray, not counted") << QByteArray("ACK GIM 3 1 ON\r") << "" << 0 << 0;
    QTest::newRow("bank 0: stray, not counted") << QByteArray("ACK GIM 0 1 ON\r") << "" << 0 << 0;
}

void TestDurnelProtocol::channelMute()
{
    QFETCH(QByteArray, reply);
    DataModel m;
    BankReplies r;
    const ReplyEffects e = parseReply(reply, m, r);
    // One channel is not a whole bank, so a single reply does not advance.
    QVERIFY(!e.advance);
    QTEST(changedMutes(m), "changed");
    QTEST(int(r.bankA), "bankA");
    QTEST(int(r.bankB), "bankB");
}

void TestDurnelProtocol::sixteenChannelRepliesAdvanceOnce_data()
{
    QTest::addColumn<int>("bank");
    QTest::newRow("bank A") << 1;
    QTest::newRow("bank B") << 2;
}

// Any order, repeats not counted twice, stray replies not counted at all.
void TestDurnelProtocol::sixteenChannelRepliesAdvanceOnce()
{
    QFETCH(int, bank);
    DataModel m;
    BankReplies r;
    int advances = 0;
    const auto send = [&](const QString &text) {
        // The bool adds 0 or 1, so advances counts the replies that moved the query on.
        advances += parseReply(text.toLatin1(), m, r).advance;
    };
    // Covers channels 16 down to 2, each sent twice and mixed with stray replies. That leaves bits
    // 1 to 15 set, or 0xFFFE, and the bank incomplete.
    for (int c = 16; c >= 2; --c) {
        send(QString("ACK GIM %1 %2 ON\r").arg(bank).arg(c));
        send(QString("ACK GIM %1 %2 ON\r").arg(bank).arg(c));
        send(QString("ACK GIM %1 0 ON\r").arg(bank));
        send(QString("ACK GIM 7 1 ON\r"));
    }
    QCOMPARE(advances, 0);
    // Channel 1 adds the last bit and makes 0xFFFF. This reply alone advances, and the set is
    // emptied with it, so a later round starts from nothing.
    send(QString("ACK GIM %1 1 OFF\r").arg(bank));
    QCOMPARE(advances, 1);
    QCOMPARE(int(r.bankA), 0);
    QCOMPARE(int(r.bankB), 0);
    // For bank 2 this is (2 - 1) * 16 + 1 = 17. Entries are counted from 0, so index first - 1 is
    // channel 17, sent as OFF, and index first is channel 18, sent as ON.
    const int first = (bank - 1) * 16 + 1;
    QCOMPARE(m.chanMutes[first - 1]->value, 0);
    QCOMPARE(m.chanMutes[first]->value, 1);
}

void TestDurnelProtocol::bankPadAndPanelLock_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("padA"); // -1: untouched
    QTest::addColumn<int>("padB");
    QTest::addColumn<int>("panelLock");
    QTest::newRow("pad 1 ON") << QByteArray("ACK GPAD 1 ON\r") << 1 << -1 << -1;
    QTest::newRow("pad 2 OFF") << QByteArray("ACK GPAD 2 OFF\r") << -1 << 0 << -1;
    // As with the channel mutes, a state other than "ON" in capitals reads as off, so this row
    // expects 0 and not "untouched".
    QTest::newRow("pad 1 lower on") << QByteArray("ACK GPAD 1 on\r") << 0 << -1 << -1;
    // There is no third pad: neither value is set, though the reply still advances.
    QTest::newRow("pad 3") << QByteArray("ACK GPAD 3 ON\r") << -1 << -1 << -1;
    QTest::newRow("pad refused") << QByteArray("NACK GPAD 1\r") << -1 << -1 << -1;
    QTest::newRow("pad no state") << QByteArray("ACK GPAD 2\r") << -1 << -1 << -1;
    QTest::newRow("lock ON") << QByteArray("ACK GPL ON\r") << -1 << -1 << 1;
    // The second blank keeps ON from being recognised, and the lock is reported as off. With no
    // state at all, as in the next row, it stays untouched.
    QTest::newRow("lock two blanks") << QByteArray("ACK GPL  ON\r") << -1 << -1 << 0;
    QTest::newRow("lock no state") << QByteArray("ACK GPL\r") << -1 << -1 << -1;
    QTest::newRow("lock refused") << QByteArray("NACK GPL\r") << -1 << -1 << -1;
}

// Pads and the panel lock go to the widgets at once; every such reply advances.
void TestDurnelProtocol::bankPadAndPanelLock()
{
    QFETCH(QByteArray, reply);
    DataModel m;
    BankReplies r;
    const ReplyEffects e = parseReply(reply, m, r);
    QVERIFY(e.advance);
    // Index 0 is bank 1 and index 1 is bank 2; an empty entry means that the reply said nothing
    // about that pad.
    QTEST(e.bankPad[0] ? int(*e.bankPad[0]) : -1, "padA");
    QTEST(e.bankPad[1] ? int(*e.bankPad[1]) : -1, "padB");
    QTEST(e.panelLock ? int(*e.panelLock) : -1, "panelLock");
}

QTEST_MAIN(TestDurnelProtocol)
#include "tst_durnel_protocol.moc"
