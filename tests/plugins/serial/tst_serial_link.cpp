/*
 * Runs SerialLink against the device end of a pseudo-terminal, with the test writing the replies a
 * device would send. A Recorder collects what the link signals, while PtyPeer accumulates the
 * bytes it wrote. The tests follow a link through its life: the connect sequence, the BVERSION
 * probe when nothing answers, then status polling that gives up after three unanswered cycles. In
 * the polling tests the test code plays the panel's part, calling answered() and requestStatus()
 * itself. Relay mode is covered too, where commands leave by signal and no port is opened.
 */
#include <QtTest>
#include <QWidget>

#include "BoxAnswerer.h"
#include "PtyPeer.h"
#include "SerialLink.h"

// The serial line against a pseudo-terminal; periods shortened, everything waited on.
class TstSerialLink : public QObject
{
    Q_OBJECT
private slots:
    void connectSendsSequence_data();
    void connectSendsSequence();
    void repliesCutIntoLines();
    void silentDeviceFails();
    void loaderFoundOnce();
    void silentPollsLoseTheLink();
    void connectedOutlivesConnectionTimer();
    void reconnectResetsMissedPolls();
    void relay();
    void missingPortFails();

private:
    // Changes a copy, so the caller's values stay as they were. Both periods get the same length;
    // a test that needs them to differ sets one afterwards.
    static SerialPanelValues fast(SerialPanelValues v, int ms = 150)
    {
        v.connectPeriodMs = ms;
        v.pollPeriodMs = ms;
        return v;
    }
};

// Logs the link's signals in order of arrival. The lambdas hold this object's address, so a
// Recorder must stay where it was built for as long as the link can emit.
struct Recorder
{
    explicit Recorder(SerialLink &link)
    {
        QObject::connect(&link, &SerialLink::lineReceived, [this](const QByteArray &l) { lines << l; });
        QObject::connect(&link, &SerialLink::statusMessage, [this](const QString &t) { texts << t; });
        QObject::connect(&link, &SerialLink::controlsEnabled, [this](bool e) { enabled = e; });
        QObject::connect(&link, &SerialLink::relaySend, [this](const QByteArray &c) { relayed << c; });
    }
    QList<QByteArray> lines;
    QStringList texts;
    QList<QByteArray> relayed;
    // Holds the last state signalled. It starts false, so a false value alone does not prove that
    // the link switched the controls off.
    bool enabled = false;
};

void TstSerialLink::connectSendsSequence_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("lark") << 0 << QByteArray("VERSION\rQUERY\r");
    QTest::newRow("saffin") << 1 << QByteArray("VERSION\rBTN\rBTL\rSTEREO\rATTENUATED\rMUTE\rBTS\r");
    QTest::newRow("vesk") << 2 << QByteArray("VERSION\rUSBN\rQUERY\r");
}

void TstSerialLink::connectSendsSequence()
{
    QFETCH(int, panel);
    QFETCH(QByteArray, wire);
    const SerialPanelValues &v = panel == 0 ? SerialPanelValues::lark()
                                 : panel == 1 ? SerialPanelValues::saffin()
                                              : SerialPanelValues::vesk();
    PtyPeer pty;
    QVERIFY(pty.ok());
    QWidget w;
    SerialLink link(v, &w);
    Recorder rec(link);
    link.connectPort(pty.slavePath());
    // Read without waiting, so connectPort() has to report the connecting text before it returns.
    QCOMPARE(rec.texts.first(), v.connectingText);
    QVERIFY(!rec.enabled);
    // Compares everything received since the port opened, so an extra, missing or reordered
    // command can never match.
    QTRY_COMPARE_WITH_TIMEOUT(pty.received(), wire, 10000);
    QVERIFY(link.connectionTimer()->isActive());
}

void TstSerialLink::repliesCutIntoLines()
{
    PtyPeer pty;
    QWidget w;
    // A 60-second period keeps the probe and the failure report out of a test that is only about
    // cutting lines.
    SerialLink link(fast(SerialPanelValues::vesk(), 60000), &w);
    Recorder rec(link);
    link.connectPort(pty.slavePath());
    QTRY_VERIFY_WITH_TIMEOUT(pty.received().endsWith("QUERY\r"), 10000);
    pty.write("ACK VERS");
    // Gives the link time to read the first half alone; otherwise both writes might arrive as one
    // piece and the joining would go untested.
    QTest::qWait(50);
    // Finishes the first line, carries a whole second one and starts a third. Two lines must come
    // out, without their \r, while "ACK P" is held until "M 0\r" completes it.
    pty.write("ION 1 1.2\rACK USBC 1\rACK P");
    QTRY_COMPARE_WITH_TIMEOUT(rec.lines, (QList<QByteArray>{"ACK VERSION 1 1.2", "ACK USBC 1"}), 10000);
    pty.write("M 0\r");
    QTRY_COMPARE_WITH_TIMEOUT(rec.lines.size(), 3, 10000);
    QCOMPARE(rec.lines.last(), QByteArray("ACK PM 0"));
}

void TstSerialLink::silentDeviceFails()
{
    PtyPeer pty;
    QWidget w;
    SerialLink link(fast(SerialPanelValues::vesk()), &w);
    Recorder rec(link);
    link.connectPort(pty.slavePath());
    // With no reply to the connect sequence the link asks for a loader before it gives up.
    QTRY_VERIFY_WITH_TIMEOUT(pty.received().endsWith("BVERSION\r"), 10000);
    QVERIFY(link.loaderQuerySent());
    QTRY_COMPARE_WITH_TIMEOUT(rec.texts.last(), QString("pelkoVesk plugin connection failed..."), 10000);
    QVERIFY(!rec.enabled);
    QVERIFY(link.hasPort()); // kept open: a late loader reply is still seen
}

void TstSerialLink::loaderFoundOnce()
{
    PtyPeer pty;
    QWidget w;
    SerialLink link(fast(SerialPanelValues::lark(), 400), &w);
    Recorder rec(link);
    BoxAnswerer boxes;
    link.connectPort(pty.slavePath());
    QTRY_VERIFY_WITH_TIMEOUT(pty.received().endsWith("BVERSION\r"), 10000);
    // Split inside the word, so the loader reply must also be recognised when it comes in pieces.
    pty.write("ACK BVER");
    pty.write("SION 0.9\r");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 10000);
    QCOMPARE(boxes.seen[0].title, QString("Connection warning"));
    QCOMPARE(boxes.seen[0].text, QString("The device is in a state waiting for a firmware update."));
    QTRY_COMPARE_WITH_TIMEOUT(rec.texts.last(), QString("pelkoLark plugin waiting for update..."), 10000);
    // The controls come on although no VERSION reply ever arrived: finding the loader is enough.
    QVERIFY(rec.enabled);
    QVERIFY(!link.connectionTimer()->isActive());
    // More loader replies: no second box, no lines parsed, no polling.
    pty.write("ACK BVERSION 0.9\rACK BVERSION 0.9\r");
    // Nothing is expected to happen, so there is no condition to wait for, only a fixed time in
    // which a second box could appear.
    QTest::qWait(300);
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY(rec.lines.isEmpty());
    QVERIFY(!link.statusTimer()->isActive());
}

void TstSerialLink::silentPollsLoseTheLink()
{
    PtyPeer pty;
    QWidget w;
    SerialLink link(fast(SerialPanelValues::vesk()), &w);
    Recorder rec(link);
    int cycles = 0;
    connect(&link, &SerialLink::pollCommands, [&] { ++cycles; });
    connect(&link, &SerialLink::lineReceived, [&](const QByteArray &l) {
        // A VERSION reply marks the link as answered and a QUERY reply starts the status polling,
        // so the single write below brings the link up. After it the device stays silent.
        if (l.startsWith("ACK VERSION"))
            link.answered();
        if (l.startsWith("ACK QUERY"))
            link.requestStatus();
    });
    link.connectPort(pty.slavePath());
    QTRY_VERIFY_WITH_TIMEOUT(pty.received().endsWith("QUERY\r"), 10000);
    pty.write("ACK VERSION 1 2.0\rACK QUERY ID=0\r");
    QTRY_VERIFY_WITH_TIMEOUT(link.isConnected(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(rec.texts.last(), QString("pelkoVesk plugin connection failed..."), 20000);
    QCOMPARE(cycles, 3); // the first cycle and two more ticks, the third tick ends it
    // A lost connection closes the port, unlike a connect attempt that was never answered, which
    // keeps it open.
    QVERIFY(!link.hasPort());
    QVERIFY(!rec.enabled);
    // The log still holds the whole session, so this rules out a loader probe at any point,
    // including after the loss.
    QVERIFY(!pty.received().contains("BVERSION"));
}

// While connected only the missed polls give the link up: a connection timer restarted by a
// reply (the Saffin's settings) that runs out before the next status answer changes nothing.
void TstSerialLink::connectedOutlivesConnectionTimer()
{
    PtyPeer pty;
    QWidget w;
    SerialPanelValues values = fast(SerialPanelValues::saffin());
    // Longer than the 150 ms connect period, so the connection timer restarted below runs out
    // before the next status tick.
    values.pollPeriodMs = 400;
    SerialLink link(values, &w);
    Recorder rec(link);
    int cycles = 0;
    connect(&link, &SerialLink::pollCommands, [&] { ++cycles; });
    link.connectPort(pty.slavePath());
    QTRY_VERIFY_WITH_TIMEOUT(pty.received().endsWith("BTS\r"), 10000);
    // Called directly in place of device replies: the link counts as connected and the first poll
    // cycle begins.
    link.answered();
    link.requestStatus();
    link.connectionTimer()->start(values.connectPeriodMs);
    QTRY_VERIFY_WITH_TIMEOUT(!link.connectionTimer()->isActive(), 5000);
    QVERIFY(link.hasPort());
    QVERIFY(!rec.texts.contains("Saffin plugin connection failed..."));
    QVERIFY(!pty.received().contains("BVERSION"));
    // Unanswered, the polls still end it on the third tick.
    QTRY_COMPARE_WITH_TIMEOUT(rec.texts.last(), QString("Saffin plugin connection failed..."), 10000);
    // The cycles come at the request and about 400 and 800 ms later; the tick near 1200 ms ends
    // the link without another one.
    QCOMPARE(cycles, 3);
    QVERIFY(!link.hasPort());
}

// A new connection is judged by its own polls: the count the lost link left behind would end it
// at its first status tick. After the reconnect, unanswered polls again take three ticks.
void TstSerialLink::reconnectResetsMissedPolls()
{
    PtyPeer pty;
    QWidget w;
    SerialLink link(fast(SerialPanelValues::vesk()), &w);
    Recorder rec(link);
    int cycles = 0;
    connect(&link, &SerialLink::pollCommands, [&] { ++cycles; });
    connect(&link, &SerialLink::lineReceived, [&](const QByteArray &l) {
        if (l.startsWith("ACK VERSION"))
            link.answered();
        if (l.startsWith("ACK QUERY"))
            link.requestStatus();
    });
    link.connectPort(pty.slavePath());
    QTRY_VERIFY_WITH_TIMEOUT(pty.received().endsWith("QUERY\r"), 10000);
    pty.write("ACK VERSION 1 2.0\rACK QUERY ID=0\r");
    QTRY_VERIFY_WITH_TIMEOUT(!link.hasPort(), 20000);
    // The loss leaves the count at 3, which is what makes the zero after the second connectPort()
    // meaningful.
    QCOMPARE(int(link.missedPolls()), 3);
    // Drops the first session's bytes; otherwise the old QUERY would satisfy the wait below before
    // the new sequence was sent. The texts are cleared for the same reason, as they already hold a
    // failure message.
    pty.forget();
    rec.texts.clear();
    link.connectPort(pty.slavePath());
    QCOMPARE(int(link.missedPolls()), 0);
    QTRY_VERIFY_WITH_TIMEOUT(pty.received().endsWith("QUERY\r"), 10000);
    // Zeroed before the reply that restarts polling, so the final 3 belongs to the second
    // connection alone.
    cycles = 0;
    pty.write("ACK VERSION 1 2.0\rACK QUERY ID=0\r");
    QTRY_VERIFY_WITH_TIMEOUT(link.isConnected(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(rec.texts.contains("pelkoVesk plugin connection failed..."), 20000);
    QCOMPARE(cycles, 3);
}

void TstSerialLink::relay()
{
    QWidget w;
    SerialLink link(fast(SerialPanelValues::vesk()), &w);
    Recorder rec(link);
    link.startRelay();
    QVERIFY(link.isRelayed());
    QVERIFY(rec.enabled);
    // The whole connect sequence is sent within startRelay(), one signal per command, so no wait
    // is needed.
    QCOMPARE(rec.relayed, (QList<QByteArray>{"VERSION\r", "USBN\r", "QUERY\r"}));
    link.send("AM 2\r");
    QCOMPARE(rec.relayed.last(), QByteArray("AM 2\r"));
    link.relayReply("ACK AM 2\r\n");
    // A relayed reply is passed on as it came, with its line ending, whereas lines read from a
    // port arrive without theirs.
    QCOMPARE(rec.lines, QList<QByteArray>{"ACK AM 2\r\n"});
    // Unanswered: no probe, no failure text.
    QTest::qWait(500);
    // 500 ms covers three periods of 150 ms. The four entries are the three connect commands and
    // AM 2; a probe would be a fifth.
    QCOMPARE(rec.relayed.size(), 4);
    QVERIFY(rec.texts.isEmpty());
    QVERIFY(rec.enabled);
}

void TstSerialLink::missingPortFails()
{
    QWidget w;
    SerialLink link(fast(SerialPanelValues::vesk(), 300), &w);
    Recorder rec(link);
    link.connectPort(QStringLiteral("/nonexistent/tty"));
    // True even for a path that cannot be opened, so hasPort() alone does not tell that a device
    // is there.
    QVERIFY(link.hasPort());
    QTRY_COMPARE_WITH_TIMEOUT(rec.texts.last(), QString("pelkoVesk plugin connection failed..."), 20000);
}

QTEST_MAIN(TstSerialLink)
#include "tst_serial_link.moc"
