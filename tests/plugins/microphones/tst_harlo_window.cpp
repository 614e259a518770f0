#include <QtTest>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWheelEvent>

#include "BoxAnswerer.h"
#include "DanteDevice.h"
#include "RecordingPlugin.h"
#include "VCTRLDevice.h"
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

    // The record is the Dante one unless the test gives another.
    Bench(const QString &model, const QByteArray &pollCommand, taDevice *record = nullptr)
        : poll(pollCommand)
    {
        plugin->setFactory(&factory);
        device.setName("Mic-1");
        device.setModel(model);
        device.setPresent(true);
        device.setCommandTransport(2);
        plugin->setDevice(record ? record : &device);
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
        window->recvVelmarAsciiMsg(plugin->deviceName(), reply);
        plugin->TavroPlugin::recvVelmarAsciiMsg(plugin->deviceName(), reply);
    }
    int polls() const { return plugin->only("nowait:").count(QString::fromLatin1(poll)); }
    QStringList sets() const { return plugin->only("set:"); }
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
    void asyncIpShownFromTheDevice_data();
    void asyncIpShownFromTheDevice();
    void asyncIpApplyChecksThePort_data();
    void asyncIpApplyChecksThePort();
    void asyncPortHeldInRange_data();
    void asyncPortHeldInRange();
    void presetWithoutDataSendsNothing_data() { pollChainStaysOne_data(); }
    void presetWithoutDataSendsNothing();
    void otherRecordKindLeavesDanteFields_data() { pollChainStaysOne_data(); }
    void otherRecordKindLeavesDanteFields();
    void brightnessIgnoresTypedKeys();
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

void TestHarloWindow::asyncIpShownFromTheDevice_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("poll");
    QTest::addColumn<QString>("portWithoutColon");
    QTest::newRow("Harlo Mk II") << "Harlo Mk II" << QByteArray("GTS 0\r") << "5000";
    QTest::newRow("Harlo") << "Harlo" << QByteArray("GCH32 0\r") << "5000";
    // The Jesko shows the missing part as an empty field.
    QTest::newRow("Jesko") << "Jesko" << QByteArray("GTS 1\r") << "";
}

// The device's address and port fill the two fields and disable Apply; an answer without ":"
// sets the address alone.
void TestHarloWindow::asyncIpShownFromTheDevice()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, poll);
    QFETCH(QString, portWithoutColon);
    Bench b(model, poll);
    auto *ip = b.w<QLineEdit>("asip_ip_lineEdit");
    auto *port = b.w<QLineEdit>("asip_port_lineEdit");
    auto *apply = b.w<QPushButton>("asip_apply_pushButton");
    QVERIFY(b.w<QWidget>("asip_widget")->isHidden());
    b.answer("ACK GASIP 10.0.0.5:5000\r\n");
    b.window->update_gui();
    QVERIFY(!b.w<QWidget>("asip_widget")->isHidden());
    QCOMPARE(ip->text(), QString("10.0.0.5"));
    QCOMPARE(port->text(), QString("5000"));
    QVERIFY(!apply->isEnabled());

    b.answer("ACK GASIP 10.0.0.9\r\n");
    b.window->update_gui();
    QCOMPARE(ip->text(), QString("10.0.0.9"));
    QCOMPARE(port->text(), portWithoutColon);
    QVERIFY(!apply->isEnabled());
    QVERIFY(b.sets().isEmpty());
}

void TestHarloWindow::asyncIpApplyChecksThePort_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("box");
    QTest::newRow("Harlo Mk II text") << "Harlo Mk II" << "abc" << "Invalid port";
    QTest::newRow("Harlo Mk II empty") << "Harlo Mk II" << "" << "Invalid port";
    QTest::newRow("Harlo Mk II digits then text") << "Harlo Mk II" << "50a" << "Invalid port";
    QTest::newRow("Harlo text") << "Harlo" << "abc" << "Invalid port";
    QTest::newRow("Jesko text") << "Jesko" << "x1" << "Invalid port";
    QTest::newRow("Jesko good") << "Jesko" << "80" << "";
}

// A port the device cannot read is refused with a box and nothing goes out; Apply is disabled
// afterwards either way.
void TestHarloWindow::asyncIpApplyChecksThePort()
{
    QFETCH(QString, model);
    QFETCH(QString, port);
    QFETCH(QString, box);
    Bench b(model, "none");
    b.answer("ACK GASIP 10.0.0.5:5000\r\n");
    b.window->update_gui();
    b.w<QLineEdit>("asip_ip_lineEdit")->setText("10.0.0.1");
    b.w<QLineEdit>("asip_port_lineEdit")->setText(port);
    auto *apply = b.w<QPushButton>("asip_apply_pushButton");
    QVERIFY(apply->isEnabled());
    BoxAnswerer boxes;
    apply->click();
    QCOMPARE(boxes.titles(), box.isEmpty() ? QStringList() : QStringList { box });
    QCOMPARE(b.sets(), box.isEmpty() ? QStringList { "SASIP 10.0.0.1:" + port + "\r" } : QStringList());
    QVERIFY(!apply->isEnabled());
    QCOMPARE(b.w<QLineEdit>("asip_port_lineEdit")->text(), port);
}

void TestHarloWindow::asyncPortHeldInRange_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Harlo Mk II above") << "Harlo Mk II" << "70000" << "65535";
    QTest::newRow("Harlo below") << "Harlo" << "-5" << "0";
    QTest::newRow("Harlo in range") << "Harlo" << "80" << "80";
    QTest::newRow("Jesko keeps what is typed") << "Jesko" << "70000" << "70000";
}

// The Harlo windows hold the port text within 0 to 65535 while it is typed; the Jesko does not.
void TestHarloWindow::asyncPortHeldInRange()
{
    QFETCH(QString, model);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    Bench b(model, "none");
    b.answer("ACK GASIP 10.0.0.5:5000\r\n");
    b.window->update_gui();
    auto *port = b.w<QLineEdit>("asip_port_lineEdit");
    port->setText(typed);
    QCOMPARE(port->text(), shown);
    QVERIFY(b.w<QPushButton>("asip_apply_pushButton")->isEnabled());
}

// A preset file that passes the header check but holds no settings changes no control, sends
// nothing and reports failure; the same header with an empty settings block loads.
void TestHarloWindow::presetWithoutDataSendsNothing()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, poll);
    Bench b(model, poll);
    auto preset = [&model](bool withData) {
        QByteArray out;
        QXmlStreamWriter w(&out);
        w.writeStartDocument();
        w.writeStartElement("SNAPSHOT_FILE");
        w.writeStartElement("SNAPSHOT_INFO");
        w.writeTextElement("FILE_VER", model == "Harlo Mk II" ? "1.1" : "1.0");
        w.writeTextElement("PRODUCT_ID", "1");
        w.writeTextElement("PRODUCT_NAME", model);
        w.writeTextElement("PRODUCT_MCU_VER", "V1.0");
        w.writeEndElement();
        if (withData)
            w.writeEmptyElement("SNAPSHOT_DATA");
        w.writeEndElement();
        w.writeEndDocument();
        return out;
    };
    auto *spin = b.w<QSpinBox>("ch_32_1_red_spinBox");
    spin->setValue(spin->minimum());
    b.plugin->log.clear();
    QSignalSpy finished(b.plugin, SIGNAL(presetLoadFinished(bool)));
    BoxAnswerer boxes;
    b.window->sendSnapshotData(preset(false));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
    QTest::qWait(50);
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(b.sets(), QStringList());
    QCOMPARE(spin->value(), spin->minimum());

    b.window->sendSnapshotData(preset(true));
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.last().first().toBool(), true);
    QVERIFY(!b.sets().isEmpty());
}

// A record that is not a Dante one: the banner shows it, the TX fields keep their text, no
// lock control is offered, and the async IP stays hidden as the record names no UDP road.
void TestHarloWindow::otherRecordKindLeavesDanteFields()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, poll);
    VCTRLDevice record;
    record.setName("Ctrl-1");
    record.setModel(model);
    Bench b(model, poll, &record);
    auto *name = b.w<QLineEdit>("in_1_name_lineEdit");
    auto *flows = b.w<QLineEdit>("in_1_lineEdit");
    name->setText("kept");
    flows->setText("kept too");
    b.window->handle_device_changed();
    QCOMPARE(b.w<QLabel>("dev_name")->text(), QString("Ctrl-1"));
    QCOMPARE(b.w<QLabel>("dev_model")->text(), model);
    QCOMPARE(name->text(), QString("kept"));
    QCOMPARE(flows->text(), QString("kept too"));
    QVERIFY(b.w<QWidget>("lockp_checkBox")->isHidden());
    QVERIFY(b.w<QWidget>("danteLock_image")->isHidden());
    QCOMPARE(b.plugin->only("get:").value(0), QString("GASIP\r"));
    b.answer("ACK GASIP 10.0.0.5:5000\r\n");
    b.window->update_gui();
    QVERIFY(b.w<QWidget>("asip_widget")->isHidden());
    b.window->handle_device_changed();
    QCOMPARE(name->text(), QString("kept"));
}

// The Harlo's brightness boxes step by their arrows and the wheel only: typed digits and the
// arrow keys change nothing and send nothing.
void TestHarloWindow::brightnessIgnoresTypedKeys()
{
    Bench b("Harlo", "GCH32 0\r");
    for (int n = 1; n <= 4; ++n)
        for (const char *colour : { "green", "red" }) {
            const QString box = QString("ch_32_%1_%2_spinBox").arg(n).arg(colour);
            QVERIFY2(b.window->findChild<QSpinBox *>(box)->inherits("noKeySpinBox"), qPrintable(box));
        }
    auto *spin = b.w<QSpinBox>("ch_32_3_red_spinBox");
    b.window->show();
    spin->setFocus();
    {
        const QSignalBlocker quiet(spin);
        spin->setValue(50);
    }
    QTest::keyClicks(spin, "70");
    for (Qt::Key key : { Qt::Key_Up, Qt::Key_PageUp, Qt::Key_Down, Qt::Key_Backspace, Qt::Key_Return })
        QTest::keyClick(spin, key);
    QCOMPARE(spin->value(), 50);
    QVERIFY(b.sets().isEmpty());
    QVERIFY(!b.plugin->settingsChanged());

    spin->stepUp();
    QCOMPARE(spin->value(), 60);
    QCOMPARE(b.sets(), QStringList { "SCH32B 3 R=60\r" });
    QVERIFY(b.plugin->settingsChanged());

    QWheelEvent wheel(QPointF(5, 5), spin->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(spin, &wheel);
    QCOMPARE(spin->value(), 70);
    QCOMPARE(b.sets().last(), QString("SCH32B 3 R=70\r"));
}

QTEST_MAIN(TestHarloWindow)
#include "tst_harlo_window.moc"
