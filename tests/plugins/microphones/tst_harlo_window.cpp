#include <QtTest>

#include <QCheckBox>
#include <QPushButton>

#include "DanteDevice.h"
#include "RecordingPlugin.h"
#include "VmLED.h"
#include "harlo_MainWindow.h"
#include "harlo_mkii_MainWindow.h"
#include "jesko_MainWindow.h"

#include <memory>

namespace {

// One model's window on a recording plug-in; queued requests are answered with a bare "ACK",
// the LED poll only when the test answers it.
struct Bench
{
    RecordingPlugin *plugin = new RecordingPlugin;
    RecordingFactory factory;
    DanteDevice device;
    MicWindow *window = nullptr;
    QByteArray poll;

    Bench(const QString &model, const QByteArray &pollCommand)
        : poll(pollCommand)
    {
        plugin->setFactory(&factory);
        device.setName("Mic-1");
        device.setModel(model);
        device.setPresent(true);
        device.setCommandTransport(2);
        plugin->setDevice(&device);
        if (model == "Harlo Mk II")
            window = new harlo_mkii_MainWindow(plugin);
        else if (model == "Harlo")
            window = new harlo_MainWindow(plugin);
        else
            window = new jesko_MainWindow(plugin);
        QObject::connect(plugin, &TavroPlugin::sendVelmarAsciiMsg, plugin,
            [this](QString, taDevice::e_dev_type, QByteArray bytes) {
                if (bytes != poll)
                    QTimer::singleShot(0, plugin, [this, bytes] { answer("ACK " + bytes.trimmed() + "\r\n"); });
            });
    }
    ~Bench() { delete plugin; }

    // As the standard plug-in hands a reply on: the window first, then the engine.
    void answer(const QByteArray &reply)
    {
        window->recvVelmarAsciiMsg(device.name(), reply);
        plugin->TavroPlugin::recvVelmarAsciiMsg(device.name(), reply);
    }
    int polls() const { return plugin->only("nowait:").count(QString::fromLatin1(poll)); }
    template <typename T> T *w(const char *name) const { return window->findChild<T *>(name); }
};

// An LED poll answer: channel 1's green LED as given, everything else off.
QByteArray ledReply(const QString &model, int green, bool lastKey = true, int lastKeyTimes = 1)
{
    QStringList keys;
    if (model == "Harlo") {
        for (int n = 1; n <= 4; ++n)
            keys << QString("CH%1G=%2").arg(n).arg(n == 1 ? green : 0) << QString("CH%1R=0").arg(n);
        for (int n = 1; n <= 3; ++n)
            keys << QString("CH%1SC=0").arg(n);
        for (int i = 0; lastKey && i < lastKeyTimes; ++i)
            keys << "CH4SC=0";
        return "ACK GCH32 0 " + keys.join(' ').toLatin1() + "\r\n";
    }
    const int channels = model == "Jesko" ? 1 : 4;
    for (int n = 1; n <= channels; ++n)
        keys << QString("CH%1G=%2").arg(n).arg(n == 1 ? green : 0) << QString("CH%1R=0").arg(n)
             << QString("CH%1B=0").arg(n);
    const QString last = model == "Jesko" ? "CH1SC" : "CH4SC3";
    if (model != "Jesko") {
        for (int n = 1; n <= 4; ++n)
            for (int s = 1; s <= 3; ++s)
                if (QString("CH%1SC%2").arg(n).arg(s) != last)
                    keys << QString("CH%1SC%2=0").arg(n).arg(s);
    }
    for (int i = 0; lastKey && i < lastKeyTimes; ++i)
        keys << last + "=0";
    return "ACK GTS " + QByteArray(model == "Jesko" ? "1 " : "0 ") + keys.join(' ').toLatin1() + "\r\n";
}

} // namespace

class TestHarloWindow : public QObject
{
    Q_OBJECT

private slots:
    void pollChainStaysOne_data();
    void pollChainStaysOne();
    void ledBoxesFollowTheDeviceOncePerRefresh_data() { pollChainStaysOne_data(); }
    void ledBoxesFollowTheDeviceOncePerRefresh();
};

void TestHarloWindow::pollChainStaysOne_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("poll");
    QTest::newRow("Harlo Mk II") << "Harlo Mk II" << QByteArray("GTS 0\r");
    QTest::newRow("Harlo") << "Harlo" << QByteArray("GCH32 0\r");
    QTest::newRow("Jesko") << "Jesko" << QByteArray("GTS 1\r");
}

// The first device change queries and polls once; an answer carrying the last key polls again
// 100 ms later. Two refreshes and an answer naming the last key twice still leave one poll;
// an answer without the last key, a NACK or a malformed answer ends the chain.
void TestHarloWindow::pollChainStaysOne()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, poll);
    Bench b(model, poll);
    b.window->handle_device_changed();
    QVERIFY(b.plugin->only("get:").size() >= 2);
    QCOMPARE(b.plugin->only("get:").first(), QString("GASIP\r"));
    QCOMPARE(b.polls(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(b.polls(), 1, 5000);

    b.w<QPushButton>("refresh_pushButton")->click();
    b.w<QPushButton>("refresh_pushButton")->click();
    b.answer(ledReply(model, 1, true, 2));
    QTRY_COMPARE_WITH_TIMEOUT(b.polls(), 2, 5000);
    QTest::qWait(400);
    QCOMPARE(b.polls(), 2);
    QVERIFY(!b.window->pollTimer()->isActive());

    for (const QByteArray &ends : { ledReply(model, 1, false), QByteArray("NACK " + poll.trimmed() + "\r\n"),
             QByteArray("\x00\xff" "ACK\r", 6) }) {
        const int before = b.polls();
        b.answer(ledReply(model, 1));
        QTRY_COMPARE_WITH_TIMEOUT(b.polls(), before + 1, 5000);
        b.answer(ends);
        QTest::qWait(300);
        QVERIFY2(b.polls() == before + 1, ends.constData());
    }
}

// After a refresh the first LED answer sets the box; later answers move only the LED, until the
// next refresh.
void TestHarloWindow::ledBoxesFollowTheDeviceOncePerRefresh()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, poll);
    Bench b(model, poll);
    b.window->handle_device_changed();
    auto *box = b.w<QCheckBox>("ch_32_1_green_checkBox");
    auto *led = b.w<VmLED>("ch_32_1_green_vmled");
    QVERIFY(box && led);
    QVERIFY(!box->isChecked());

    b.answer(ledReply(model, 1));
    QVERIFY(box->isChecked());
    QVERIFY(led->state());
    b.answer(ledReply(model, 0));
    QVERIFY(box->isChecked());
    QVERIFY(!led->state());

    b.w<QPushButton>("refresh_pushButton")->click();
    b.answer(ledReply(model, 0));
    QVERIFY(!box->isChecked());
    b.answer(ledReply(model, 1));
    QVERIFY(!box->isChecked());
    QVERIFY(led->state());
    // Setting the boxes from the device sends nothing.
    QVERIFY(b.plugin->only("set:").isEmpty());
}

QTEST_MAIN(TestHarloWindow)
#include "tst_harlo_window.moc"
