#include <QtTest>
#include <QWidget>

#include "BoxAnswerer.h"
#include "DevList.h"
#include "PtyPeer.h"
#include "SerialTftp.h"
#include "SerialWire.h"
#include "UpdateDev.h"

#include <functional>

// A loader on the device end of a pseudo-terminal: takes "\rFWUPDATE\r" and 260-byte frames,
// answers each frame as the test's script says.
class Loader : public QObject
{
public:
    struct Frame
    {
        quint16 opcode, block;
        QByteArray data;
    };
    // Given the frame just taken, returns the bytes to send back.
    std::function<QByteArray(const Frame &)> answer = [](const Frame &f) {
        return QByteArray::fromHex("0004") + QByteArray(1, char(f.block >> 8)) + QByteArray(1, char(f.block));
    };
    QList<Frame> frames;
    QList<QByteArray> rawFrames;
    bool sawFwupdate = false;
    // Sent once, in answer to the first "\rFWUPDATE\r".
    QByteArray fwupdateReply;
    // While set, nothing is read from the terminal.
    bool paused = false;
    // Bytes at the start of what the terminal carried that are not the transfer's.
    void skip(int n) { m_taken = n; }

    explicit Loader(PtyPeer &pty) : m_pty(pty)
    {
        connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
        m_poll.start(5);
    }

private:
    void poll()
    {
        if (paused)
            return;
        m_buf = m_pty.received().mid(m_taken);
        while (true) {
            if (m_buf.startsWith("\rFWUPDATE\r")) {
                if (!sawFwupdate && !fwupdateReply.isEmpty())
                    m_pty.write(fwupdateReply);
                sawFwupdate = true;
                consume(10);
                continue;
            }
            if (m_buf.size() < SerialFrame::Size)
                return;
            const QByteArray raw = m_buf.left(SerialFrame::Size);
            consume(SerialFrame::Size);
            const auto *p = reinterpret_cast<const uchar *>(raw.constData());
            Frame f{quint16((p[0] << 8) | p[1]), quint16((p[2] << 8) | p[3]), raw.mid(4)};
            frames << f;
            rawFrames << raw;
            m_pty.write(answer(f));
        }
    }
    void consume(int n)
    {
        m_taken += n;
        m_buf.remove(0, n);
    }
    PtyPeer &m_pty;
    QTimer m_poll;
    QByteArray m_buf;
    int m_taken = 0;
};

static SerialTftp::Timing fastTiming()
{
    SerialTftp::Timing t;
    t.ackTimeoutMs = 300;
    t.restartPauseMs = 100;
    t.framePauseMs = 10;
    return t;
}

static QByteArray pattern(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char(i * 13 + 5);
    return b;
}

class TstSerialTftp : public QObject
{
    Q_OBJECT
private slots:
    void transfer_data();
    void transfer();
    void wrongAckResendsSameFrame();
    void repliesInPieces();
    void replyCutOffByTheCloseIsDropped();
    void silentDeviceFails();
    void nameTooLongRefused();
};

void TstSerialTftp::transfer_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("lengths"); // data bytes per block
    // The bar is bounded: every data frame counts, against the blocks acknowledged so far, so it
    // runs 0 to 100 and never past it (not 33, 66, 100, 133 for 1000 bytes), and an image under
    // one block has a total too.
    QTest::addColumn<QList<int>>("percents");
    QTest::newRow("1000 bytes") << 1000 << 4 << QList<int>{256, 256, 256, 232} << QList<int>{0, 25, 50, 75, 100};
    QTest::newRow("512 bytes, empty closing block") << 512 << 3 << QList<int>{256, 256, 0} << QList<int>{0, 33, 66, 100};
    QTest::newRow("empty image") << 0 << 1 << QList<int>{0} << QList<int>{0, 100};
    QTest::newRow("under one block") << 100 << 1 << QList<int>{100} << QList<int>{0, 100};
}

void TstSerialTftp::transfer()
{
    QFETCH(int, size);
    QFETCH(int, count);
    QFETCH(QList<int>, lengths);
    QFETCH(QList<int>, percents);
    PtyPeer pty;
    QVERIFY(pty.ok());
    Loader loader(pty);
    QWidget parent;
    DevList list;
    list.addDevice("Desk");
    const QByteArray image = pattern(size);
    SerialTftp t(&list, "C:/fw/image1.bin", pty.slavePath(), image, &parent);
    t.setTiming(fastTiming());
    QSignalSpy finished(&t, &SerialTftp::finishedUpdates);
    QList<int> shown;
    connect(&t, &SerialTftp::updateDev, [&] {
        // A resend after a late acknowledgement shows the same figure again.
        const int p = list.devices().first()->progress();
        if (shown.isEmpty() || shown.last() != p)
            shown << p;
    });
    BoxAnswerer boxes;
    t.startFirmwareUpdates();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QVERIFY(boxes.seen.isEmpty());
    QVERIFY(loader.sawFwupdate);
    QCOMPARE(loader.frames.size(), count + 1);
    QCOMPARE(loader.frames[0].opcode, quint16(2));
    QCOMPARE(loader.frames[0].block, quint16(0));
    QByteArray wrq = QByteArray(1, char(count >> 8)) + QByteArray(1, char(count)) + "image1.bin" + QByteArray(2, '\0');
    wrq.append(QByteArray(256 - wrq.size(), '\0'));
    QCOMPARE(loader.frames[0].data, wrq);
    int at = 0;
    for (int b = 1; b <= count; ++b) {
        const auto &f = loader.frames[b];
        QCOMPARE(f.opcode, quint16(3));
        QCOMPARE(f.block, quint16(b));
        const int n = lengths[b - 1];
        QCOMPARE(f.data.left(n), image.mid(at, n));
        QCOMPARE(f.data.mid(n), QByteArray(256 - n, '\0'));
        at += n;
    }
    QCOMPARE(at, size);
    UpdateDev *row = list.devices().first();
    QCOMPARE(row->total(), count);
    QCOMPARE(row->progress(), 100);
    QCOMPARE(shown, percents);
    QCOMPARE(t.state(), 0);
}

void TstSerialTftp::wrongAckResendsSameFrame()
{
    PtyPeer pty;
    Loader loader(pty);
    int wrongLeft = 2;
    loader.answer = [&](const Loader::Frame &f) {
        // Block 2 is answered for the wrong block twice, then with an error opcode once.
        if (f.block == 2 && wrongLeft-- > 0)
            return QByteArray::fromHex("00040001");
        if (f.block == 2 && wrongLeft == -1)
            return QByteArray::fromHex("00050002");
        return QByteArray::fromHex("0004") + QByteArray(1, char(f.block >> 8)) + QByteArray(1, char(f.block));
    };
    DevList list;
    list.addDevice("Desk");
    SerialTftp t(&list, "/x/fw.bin", pty.slavePath(), pattern(700), nullptr);
    t.setTiming(fastTiming());
    QSignalSpy finished(&t, &SerialTftp::finishedUpdates);
    BoxAnswerer boxes;
    t.startFirmwareUpdates();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QVERIFY(boxes.seen.isEmpty());
    QList<int> blocks;
    for (const auto &f : loader.frames)
        blocks << f.block;
    QCOMPARE(blocks, (QList<int>{0, 1, 2, 2, 2, 2, 3}));
    QCOMPARE(loader.rawFrames[2], loader.rawFrames[5]);
    QCOMPARE(list.devices().first()->progress(), 100);
}

void TstSerialTftp::repliesInPieces()
{
    PtyPeer pty;
    Loader loader(pty);
    // Acknowledgements arrive 2 bytes, then the rest together with a stray reply's start.
    loader.answer = [&](const Loader::Frame &f) {
        const QByteArray ack = QByteArray::fromHex("0004") + QByteArray(1, char(f.block >> 8)) + QByteArray(1, char(f.block));
        pty.write(ack.left(2));
        QTest::qWait(30);
        return ack.mid(2);
    };
    DevList list;
    list.addDevice("Desk");
    SerialTftp t(&list, "/x/fw.bin", pty.slavePath(), pattern(300), nullptr);
    t.setTiming(fastTiming());
    QSignalSpy finished(&t, &SerialTftp::finishedUpdates);
    BoxAnswerer boxes;
    t.startFirmwareUpdates();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(loader.frames.size(), 3);
}

// "\rFWUPDATE\r" that the port does not take within the write wait leaves the port open for the
// next try, and the firmware's answer to it is read as stray replies meanwhile. The close before
// the restart pause cuts off the rest of that answer, as a COM port does: what was read of it
// must not stand in front of the loader's first acknowledgement.
void TstSerialTftp::replyCutOffByTheCloseIsDropped()
{
    PtyPeer pty;
    QVERIFY(pty.ok());
    Loader loader(pty);
    loader.paused = true;
    loader.fwupdateReply = "ACK FWUPDATE\r"; // 13 bytes: three 4-byte pieces and one left over
    const int filled = pty.fillTowardsPeer();
    QVERIFY(filled > 0);
    DevList list;
    list.addDevice("Desk");
    SerialTftp::Timing timing = fastTiming();
    timing.restartPauseMs = 1000;
    SerialTftp t(&list, "/x/fw.bin", pty.slavePath(), pattern(300), nullptr);
    t.setTiming(timing);
    QSignalSpy finished(&t, &SerialTftp::finishedUpdates);
    BoxAnswerer boxes;
    t.startFirmwareUpdates();
    QCOMPARE(t.state(), 1); // not written yet: tried again after the pause, on the open port
    loader.skip(filled);
    loader.paused = false;
    QTRY_VERIFY_WITH_TIMEOUT(loader.sawFwupdate, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QVERIFY(boxes.seen.isEmpty());
    QList<int> blocks;
    for (const auto &f : loader.frames)
        blocks << f.block;
    QCOMPARE(blocks, (QList<int>{0, 1, 2}));
    QCOMPARE(list.devices().first()->progress(), 100);
}

void TstSerialTftp::silentDeviceFails()
{
    PtyPeer pty;
    Loader loader(pty);
    loader.answer = [](const Loader::Frame &) { return QByteArray(); };
    DevList list;
    list.addDevice("Desk");
    SerialTftp::Timing timing = fastTiming();
    timing.ackTimeoutMs = 100;
    SerialTftp t(&list, "/x/fw.bin", pty.slavePath(), pattern(300), nullptr);
    t.setTiming(timing);
    QSignalSpy finished(&t, &SerialTftp::finishedUpdates);
    BoxAnswerer boxes;
    t.startFirmwareUpdates();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QCOMPARE(boxes.titles(), QStringList{"Error updating device"});
    QCOMPARE(boxes.texts(), QStringList{"An error has occured during the update process."});
    QCOMPARE(loader.frames.size(), 11);
    for (const QByteArray &raw : loader.rawFrames)
        QCOMPARE(raw, loader.rawFrames.first());
    QVERIFY(list.devices().first()->progress() < 0); // the failed row: no bar
}

void TstSerialTftp::nameTooLongRefused()
{
    PtyPeer pty;
    Loader loader(pty);
    DevList list;
    list.addDevice("Desk");
    SerialTftp t(&list, "/x/" + QString(253, 'n'), pty.slavePath(), pattern(300), nullptr);
    t.setTiming(fastTiming());
    QSignalSpy finished(&t, &SerialTftp::finishedUpdates);
    BoxAnswerer boxes;
    t.startFirmwareUpdates();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QCOMPARE(boxes.titles(), QStringList{"Error updating device"});
    QTest::qWait(200);
    QVERIFY(!loader.sawFwupdate);
    QVERIFY(loader.frames.isEmpty());
}

QTEST_MAIN(TstSerialTftp)
#include "tst_serial_tftp.moc"
