/*
 * Drives the plugin's main window through a test bench with a simulated device, and checks the
 * requests it sends, the controls it fills and the preset files it writes and loads. Tests that
 * use the window build their own Bench, so no state passes from one to the next. Some call start()
 * and wait for ready(), which runs the full query; some take the shorter makeReady(); others write
 * stored sections directly and call an update method. Requests are seen at two points: the
 * plugin's log holds them as soon as the window issues them, while the device's list fills later
 * from the event loop and must be waited for.
 */
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QUdpSocket>

#include <memory>

#include "BoxAnswerer.h"
#include "BtPriorityPairingDialog.h"
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "DerivedStateMachine.h"
#include "FensilBench.h"
#include "NetSettings.h"
#include "OxlenFensil_MainWindow.h"
#include "VmLED.h"

using namespace Fensil;

namespace {

// The sets a preset load sent, by path.
QStringList setPaths(const QStringList &sent)
{
    // A line that is not JSON, or has no "set", gives an empty string instead of being dropped, so
    // positions in the result match those in the input.
    QStringList out;
    for (const QString &line : sent)
        out << QJsonDocument::fromJson(line.toUtf8()).object().value("set").toString();
    return out;
}

// The 35 gets of a full query in the order the device sees them.
QStringList fullQuery()
{
    // The count is 5 + 8 + 15 + 7 = 35. Positions matter to other tests: the eleven Bluetooth gets
    // are numbers 4 to 14, "/system/function_gen" is number 19 and the mixer rows are 29 to 35.
    QStringList paths { "/info", "/status/voice_cue", "/status/usb", "/status/bluetooth/state",
        "/status/bluetooth/list_size" };
    for (int i = 0; i < 8; ++i)
        paths << QString("/status/bluetooth/list/%1").arg(i);
    paths << "/status/bluetooth/device" << "/system/usb" << "/system/bluetooth" << "/system/network"
          << "/system/notifications" << "/system/function_gen" << "/system/metering" << "/system/voice_cue"
          << "/preset/dsp/dante_rx" << "/preset/dsp/dante_tx" << "/preset/dsp/usb_playback" << "/preset/dsp/usb_record"
          << "/preset/dsp/bt_sink" << "/preset/dsp/bt_source" << "/preset/dsp/voice_cue";
    for (int r = 0; r < 7; ++r)
        paths << QString("/preset/dsp/mixer/%1").arg(r);
    QStringList out;
    for (const QString &p : paths)
        out << QString("{\"get\":\"%1\"}").arg(p);
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test itself: it supplies the rows for the slot of the same name, which runs once per row.
class TestFensilWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void queryOrderAndDisplays();
    void refusalsMoveTheFinish_data();
    void refusalsMoveTheFinish();
    void requeryWaitsForItsOwnRows();
    void dispatcher_data();
    void dispatcher();
    void closePath();
    void devicePresets_data();
    void devicePresets();
    void signalDisplay_data();
    void signalDisplay();
    void settingsDisplay_data();
    void settingsDisplay();
    void voiceCueValidity();
    void meteringListener();
    void pairingDialog();
    void pairingDialogFollowsOnlyWhileHidden();
    void requests_data();
    void requests();
    void usbModeRequests();
    void portCheck_data();
    void portCheck();
    void appliesWarnButSend();
    void confirmedSettingRefreshes();
    void factoryReset_data();
    void factoryReset();
    void presetFileRoundTrip();
    void presetHeader_data();
    void presetHeader();
    void presetSectionsGoToTheirOwnPaths();
    void presetLoadEndsOnTheLastAnswer_data();
    void presetLoadEndsOnTheLastAnswer();
    void presetLoadEndsOnAStrayAnswer_data();
    void presetLoadEndsOnAStrayAnswer();
};

void TestFensilWindow::init()
{
    // Qt Test calls init() before each test and each data row. Registering the enum under its name
    // lets queued connections and signal spies carry it; doing it again just returns the same id.
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
}

// Showing the window reads the device with the 35 gets; the machine finishes after the
// function-generator reply, the window only once the seven mixer rows are in.
void TestFensilWindow::queryOrderAndDisplays()
{
    Bench b;
    // The window is not shown yet, so isVisible() would be false for any child. isVisibleTo()
    // tells whether the child would appear once its window does.
    QVERIFY(!b.w<QWidget>("dev_addr_widget")->isVisibleTo(b.window));
    QCOMPARE(b.w<QLabel>("dev_model")->text(), QString("Fensil"));
    b.start();
    // Checked straight after start(), while the event loop has not yet delivered the answers that
    // enable the frame.
    QVERIFY(!b.w<QWidget>("plugin_frame")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 20000);
    // Only the first 35 requests are compared, because level requests and status polls follow on
    // the same connection.
    QCOMPARE(b.device.sent().mid(0, 35), fullQuery());
    // With no refusal the machine ends on the 19th reply, "/system/function_gen", while sixteen
    // answers are still to come. That is why ready() is a separate condition from the machine's
    // finish.
    QCOMPARE(b.finishedAt, QStringList { "/system/function_gen" });
    QTRY_VERIFY(b.device.sent().contains("{\"set\":\"/control/req_metering\", \"value\":100}"));
    QCOMPARE(b.window->section(PresetMixer).value("value").toArray().size(), 7);
    // The bench answers each mixer row with its own index three times, so [6,6,6] at position 6
    // shows that rows are stored by number.
    QCOMPARE(b.window->section(PresetMixer).value("value").toArray().at(6).toArray(), QJsonArray({ 6, 6, 6 }));
    // Filling controls from the device's answers must not count as a user's change.
    QVERIFY(!b.plugin->settingsChanged());
    QCOMPARE(b.w<QTabWidget>("tabWidget")->currentIndex(), 0);
    QCOMPARE(b.w<QLabel>("dev_name")->text(), devName);
    QCOMPARE(b.w<QLabel>("dev_ip")->text(), QString("127.0.0.1"));
    QCOMPARE(b.w<QLabel>("dev_mac")->text(), QString("00:1d:c1:0f:00:07"));

    // What the device reported, in the controls.
    QCOMPARE(b.w<QLineEdit>("bt_status_lineEdit")->text(), QString("streaming"));
    QCOMPARE(b.w<QLineEdit>("bt_connected_dev_lineEdit")->text(), QString("Phone A"));
    QCOMPARE(b.w<QSpinBox>("bt_sig_spinBox")->value(), -70);
    // -70 lies in the -68 to -80 band, so the middle lamp is lit; signalDisplay() covers the edges
    // of the bands.
    QVERIFY(b.w<VmLED>("bt_sig_avg_vmled")->state());
    QCOMPARE(b.w<QLabel>("bt_track_label")->text(), QString("Dawn"));
    QVERIFY(b.w<VmLED>("usb_connection_vmled")->state());
    // Index 1 with the first box checked and the second clear is how the mode "speakerphone_ec"
    // appears; "2x2" would be index 0.
    QCOMPARE(b.w<QComboBox>("usb_audio_mode_comboBox")->currentIndex(), 1);
    QVERIFY(b.w<QCheckBox>("usb_mode_aec_checkBox")->isChecked());
    QVERIFY(!b.w<QCheckBox>("usb_mode_telephony_checkBox")->isChecked());
    QVERIFY(b.w<QCheckBox>("usb_priority_checkBox")->isChecked());
    QCOMPARE(b.w<QComboBox>("bt_connection_mode_comboBox")->currentText(), QString("Reconnect"));
    QCOMPARE(b.w<QComboBox>("bt_audio_bridging_comboBox")->currentText(), QString("Media Bridging (only)"));
    QCOMPARE(b.w<QLineEdit>("bt_friendly_name_lineEdit")->text(), QString("Hall-BT"));
    QVERIFY(b.w<QCheckBox>("bt_disable_pairing_button_checkBox")->isChecked());
    QVERIFY(b.w<QWidget>("bt_tabWidget")->isEnabled());
    QVERIFY(b.w<QCheckBox>("en_multicast_async_notify_checkBox")->isChecked());
    QCOMPARE(b.w<QLineEdit>("multicast_async_notify_port_lineEdit")->text(), QString("5005"));
    QVERIFY(!b.w<QCheckBox>("dev_static_ip_checkBox")->isChecked());
    // With static addressing off the field is locked, yet it still shows the stored address.
    QVERIFY(!b.w<QWidget>("dev_ip_lineEdit")->isEnabled());
    QCOMPARE(b.w<QLineEdit>("dev_ip_lineEdit")->text(), QString("192.0.2.9"));
    // Cue 1 is not valid: unchecked and disabled whatever its enable flag; cue 2 is off.
    QVERIFY(b.w<QCheckBox>("vc_pair_init_en_checkBox")->isChecked());
    QVERIFY(!b.w<QCheckBox>("vc_pair_end_en_checkBox")->isEnabled());
    QVERIFY(!b.w<QCheckBox>("vc_pair_success_en_checkBox")->isChecked());
    // Filling the controls sent nothing but the query and the level request.
    QVERIFY(b.device.sent().mid(35).filter("/system").isEmpty());
    QVERIFY(b.plugin->only("set:").filter("identify").isEmpty());

    // The status poll asks the three status steps again, Bluetooth while its tabs are enabled.
    const int before = b.device.wire.size();
    // Waiting for this later step of the poll means the earlier ones, which the next lines
    // compare, are already in the log.
    QTRY_VERIFY_WITH_TIMEOUT(b.device.sent().mid(before).contains("{\"get\":\"/status/bluetooth/device\"}"), 6000);
    const QStringList poll = b.device.sent().mid(before).filter("get");
    QCOMPARE(poll.mid(0, 3), QStringList({ "{\"get\":\"/status/voice_cue\"}", "{\"get\":\"/status/usb\"}",
                                 "{\"get\":\"/status/bluetooth/state\"}" }));
}

// Refused replies do not move the machine, so each one puts the finish one reply later.
void TestFensilWindow::refusalsMoveTheFinish_data()
{
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QString>("finishedAt");
    QTest::addColumn<int>("requests");
    // The device path stands third here, so the first ten of this list leave out
    // "/status/bluetooth/list/7". The refusals are matched by path, not by their order in the
    // list.
    QStringList bt { "/status/bluetooth/state", "/status/bluetooth/list_size", "/status/bluetooth/device" };
    for (int i = 0; i < 8; ++i)
        bt << QString("/status/bluetooth/list/%1").arg(i);
    // One refusal moves the finish from the 19th reply to the 20th, "/system/metering". The
    // refused entry was still asked for, so the count stays 35.
    QTest::newRow("one Bluetooth entry") << QStringList { "/status/bluetooth/list/3" } << "/system/metering" << 35;
    // Ten refusals move the finish to reply 19 + 10 = 29, "/preset/dsp/mixer/0". A single accepted
    // Bluetooth answer is enough for the query to go on.
    QTest::newRow("ten of eleven") << QStringList(bt.mid(0, 10)) << "/preset/dsp/mixer/0" << 35;
    // With no Bluetooth answer accepted, nothing after that group is asked: 3 + 11 = 14 requests,
    // and the machine does not finish.
    QTest::newRow("all eleven") << bt << "" << 14;
    // Nothing follows a refused "/info", so a device that does not identify itself gets a single
    // request.
    QTest::newRow("info") << QStringList { "/info" } << "" << 1;
    // "/preset/dsp/bt_sink" is request 26, asked after the finish at 19, so its refusal cannot
    // move it.
    QTest::newRow("a late block") << QStringList { "/preset/dsp/bt_sink" } << "/system/function_gen" << 35;
}

void TestFensilWindow::refusalsMoveTheFinish()
{
    QFETCH(QStringList, refused);
    QFETCH(QString, finishedAt);
    QFETCH(int, requests);
    Bench b(QSet<QString>(refused.begin(), refused.end()));
    b.start();
    // The number of requests sent is compared as a minimum, since the list may grow between two
    // looks at it. The exact count comes below, once the engine is idle.
    QTRY_COMPARE_WITH_TIMEOUT(b.device.wire.size() >= requests, true, 20000);
    // Every request sent has been answered once the engine is idle again.
    QTRY_VERIFY(!b.plugin->asciiTimer()->isActive());
    // The extra time lets a surplus request appear before the count is taken.
    QTest::qWait(100);
    // Counting gets alone keeps the level request, which is a set, out of the sum.
    QCOMPARE(b.device.sent().filter("get").size(), requests);
    QCOMPARE(b.finishedAt, finishedAt.isEmpty() ? QStringList() : QStringList { finishedAt });
    // A query that stopped early must leave the window locked. One that asked for everything
    // unlocks it even with ten refusals, because a refused reply still counts as an answer.
    if (requests < 35)
        QVERIFY(!b.ready());
    else
        QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 5000);
}

// A refresh reads the device again: the window stays Querying until this run's rows are in,
// though the rows of the first run are still stored; a refused row still counts as answered
// and the next row lands at its own index.
void TestFensilWindow::requeryWaitsForItsOwnRows()
{
    Bench b;
    b.start();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 20000);
    // Row 0 of the new run is held back; the engine waits for it without giving up.
    b.plugin->setAsciiTimeout(60000);
    // The values, the refusals and the held paths are changed before the click, so that the whole
    // second run sees them. Holding row 0 stops the run after the machine's finish but before the
    // rows are complete.
    b.device.held << "/preset/dsp/mixer/0";
    // A value that differs from the first run's [4,4,4] shows later whether row 4 was really read
    // again.
    b.device.values["/preset/dsp/mixer/4"] = QJsonArray { 40 };
    b.device.refused << "/preset/dsp/mixer/2";
    b.w<QPushButton>("refresh_pushButton")->click();
    QVERIFY(!b.w<QWidget>("plugin_frame")->isEnabled());
    // Cleared after the click so that just the second run is recorded. The list is compared below
    // with a single "done", so the bench's own recording must add nothing for this run.
    b.finishedAt.clear();
    // Connected after the click, to the machine that queryMachine() returns for the new run.
    QObject::connect(b.window->queryMachine(), &PluginQueryStateMachine::sm_finished, b.window,
        [&b] { b.finishedAt << "done"; });
    QTRY_COMPARE_WITH_TIMEOUT(b.device.heldReplies.size(), 1, 20000);
    QCOMPARE(b.finishedAt, QStringList { "done" });
    // The finish handler has tried again at least once meanwhile.
    QTest::qWait(700);
    // Seven rows from the first run are still stored here. A test on the number of stored rows
    // alone would already have called the window ready.
    QVERIFY(!b.ready());
    b.device.release();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 5000);
    const QJsonArray rows = b.window->section(PresetMixer).value("value").toArray();
    QCOMPARE(rows.size(), 7);
    // The refused row keeps what the first run stored. Row 4 below holds 40, so the refusal did
    // not shift the rows after it.
    QCOMPARE(rows.at(2).toArray(), QJsonArray({ 2, 2, 2 }));
    QCOMPARE(rows.at(4).toArray(), QJsonArray({ 40 }));
}

// Replies through the dispatcher once the query has finished.
void TestFensilWindow::dispatcher_data()
{
    // "advances" stands for one nextState signal of the query machine and "dataChanged" for one
    // signal of that name from the window. The device starts with USB connected and its lamp on,
    // so a rejected reply has to leave both that way.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("advances");
    QTest::addColumn<bool>("dataChanged");
    QTest::addColumn<QString>("usbState"); // the stored "/status/usb" state afterwards
    QTest::addColumn<bool>("usbLamp");

    const QString name = devName;
    // Status is not a setting, so an accepted status reply moves the machine and the lamp but does
    // not report changed data.
    QTest::newRow("status get") << FensilTestDevice::reply("get", "/status/usb", QJsonObject { { "state", "disconnected" } })
                                << name << true << false << "disconnected" << false;
    // The same bytes under another device's name have no effect.
    QTest::newRow("other device") << FensilTestDevice::reply("get", "/status/usb", QJsonObject { { "state", "disconnected" } })
                                  << "Fensil-8" << false << false << "connected" << true;
    // A settings reply moves the machine and also reports changed data, unlike the status reply
    // above.
    QTest::newRow("settings get") << FensilTestDevice::reply("get", "/system/usb", QJsonObject { { "mode", "2x2" } }) << name
                                  << true << true << "connected" << true;
    // The result word is compared with its case: "Ok" is a refusal.
    QTest::newRow("refused") << FensilTestDevice::reply("get", "/status/usb", QJsonObject { { "state", "disconnected" } }, "Ok")
                             << name << false << false << "connected" << true;
    // Here the result is a number, and in the next row the path is. A value of the wrong JSON type
    // must be treated as a rejected reply, not converted.
    QTest::newRow("result not text") << QByteArray(R"({"result":1,"cmd":"get","param":"/status/usb","value":{"state":"disconnected"}})")
                                     << name << false << false << "connected" << true;
    QTest::newRow("param not text") << QByteArray(R"({"result":"OK","cmd":"get","param":7,"value":{"state":"disconnected"}})")
                                    << name << false << false << "connected" << true;
    QTest::newRow("other cmd") << QByteArray(R"({"result":"OK","cmd":"put","param":"/status/usb","value":{"state":"disconnected"}})")
                               << name << false << false << "connected" << true;
    QTest::newRow("not JSON") << QByteArray("ACK QUERY\r") << name << false << false << "connected" << true;
    QTest::newRow("array") << QByteArray("[1,2]") << name << false << false << "connected" << true;
    // A binary reply is JSON text, a zero byte and then raw data. The "{junk" after the zero would
    // break a parse of the whole buffer, so just the text before it may be read. The zero is added
    // as a QByteArray because a C string would end there.
    QTest::newRow("binary reply") << QByteArray("{\"result\":\"OK\",\"cmd\":\"get_bin\",\"param\":\"/bin\"}") + QByteArray(1, '\0') + "{junk"
                                  << name << true << true << "connected" << true;
    // An accepted set is not part of the query, so it must not advance the machine. Nor does it
    // overwrite the stored status.
    QTest::newRow("set") << FensilTestDevice::reply("set", "/status/usb", QJsonObject { { "state", "disconnected" } }) << name
                         << false << false << "connected" << true;
}

void TestFensilWindow::dispatcher()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, device);
    QFETCH(bool, advances);
    QFETCH(bool, dataChanged);
    QFETCH(QString, usbState);
    QFETCH(bool, usbLamp);

    Bench b;
    b.start();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 20000);
    // A poll's own status replies would add nextState signals and put the USB state back to
    // "connected". The level timer may run on, as its request is a set and sets do not advance the
    // machine.
    b.window->statusPollTimer()->stop();
    QSignalSpy next(b.window->queryMachine(), &PluginQueryStateMachine::nextState);
    QSignalSpy changed(b.window, &OxlenFensil_MainWindow::dataChanged);
    // The call is direct, not through the device, so the signals and the display are checked at
    // once without waiting.
    b.window->recvVelmarAsciiMsg(device, bytes);
    QCOMPARE(next.size(), advances ? 1 : 0);
    QCOMPARE(changed.size(), dataChanged ? 1 : 0);
    QCOMPARE(b.window->section(StatusUsb).value("value").toObject().value("state").toString(), usbState);
    QCOMPARE(b.w<VmLED>("usb_connection_vmled")->state(), usbLamp);
}

// Close: identify off, then the close request half a second after the device's OK. A refused
// identify-off leaves the window open, and a later identify answer does not close it either.
void TestFensilWindow::closePath()
{
    Bench b;
    b.start();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 20000);
    // With both timers stopped, an inactive ASCII timer means that the last request has been
    // answered. Otherwise a poll or level request could start it again at any moment.
    b.window->statusPollTimer()->stop();
    b.window->levelTimer()->stop();
    b.w<QCheckBox>("identify_checkBox")->click();
    QTRY_VERIFY(b.device.sent().contains("{\"set\":\"/control/identify\",\"value\":true}"));
    QVERIFY(!b.plugin->settingsChanged());

    // The refusal is set up before the click so that it meets the identify-off of this close.
    b.device.refused << "/control/identify";
    b.w<QPushButton>("close_pushButton")->click();
    // The box clears at once, before the device has answered.
    QVERIFY(!b.w<QCheckBox>("identify_checkBox")->isChecked());
    QTRY_VERIFY(b.device.sent().contains("{\"set\":\"/control/identify\",\"value\":false}"));
    // The refusal must have arrived before refusals are lifted and the next identify goes out, or
    // the wrong answer would be tested.
    QTRY_VERIFY(!b.plugin->asciiTimer()->isActive());
    b.device.refused.clear();
    // This identify-on gets an OK. If the refused close were still pending, that OK would wrongly
    // complete it.
    b.w<QCheckBox>("identify_checkBox")->click();
    QTRY_COMPARE(b.device.sent().count("{\"set\":\"/control/identify\",\"value\":true}"), 2);
    QTRY_VERIFY(!b.plugin->asciiTimer()->isActive());
    // Longer than the half second between an OK and the close request, so a wrong close would have
    // happened by now.
    QTest::qWait(800);
    QCOMPARE(b.plugin->closeRequests, 0);

    QElapsedTimer clock;
    clock.start();
    b.w<QPushButton>("close_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(b.plugin->closeRequests, 1, 5000);
    // The limit is under 500 ms because Qt's default coarse timers may fire up to 5 percent early,
    // which is 475 ms here.
    QVERIFY(clock.elapsed() >= 450);
}

void TestFensilWindow::devicePresets_data()
{
    QTest::addColumn<bool>("store");
    QTest::addColumn<bool>("refuse");
    QTest::newRow("recall") << false << false;
    QTest::newRow("recall refused") << false << true;
    QTest::newRow("store") << true << false;
}

// A device preset is a quoted number; its OK reads the whole device again.
void TestFensilWindow::devicePresets()
{
    QFETCH(bool, store);
    QFETCH(bool, refuse);
    Bench b;
    b.start();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 20000);
    b.window->statusPollTimer()->stop();
    const QString path = store ? "/control/save_preset" : "/control/load_preset";
    if (refuse)
        b.device.refused << path;
    const int before = b.device.wire.size();
    if (store)
        b.window->storePreset(0);
    else
        b.window->recallPreset(3);
    // The comparison is byte for byte: there is a space after the comma, and the number stands in
    // quotes. Storing uses preset 0, so zero must be sent like any other number.
    const QString expected = QString("{\"set\":\"%1\", \"value\":\"%2\"}").arg(path).arg(store ? 0 : 3);
    QTRY_VERIFY(b.device.sent().mid(before).contains(expected));
    QVERIFY(!b.plugin->settingsChanged());
    // A refused recall leaves the window usable and reads nothing again; "/info", the first get of
    // a query, must not appear.
    if (refuse) {
        QTRY_VERIFY(!b.plugin->asciiTimer()->isActive());
        QTest::qWait(100);
        QVERIFY(b.ready());
        QVERIFY(b.device.sent().mid(before).filter("/info").isEmpty());
        return;
    }
    // ready() is still true from the first query. Waiting for the frame to be disabled first makes
    // sure that the next wait is for the second query.
    QTRY_VERIFY(!b.w<QWidget>("plugin_frame")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 20000);
    QVERIFY(b.device.sent().mid(before).contains("{\"get\":\"/info\"}"));
}

void TestFensilWindow::signalDisplay_data()
{
    // An empty "lamp" means that none of the three is lit; "shown" is the number in the spin box.
    // The bands are -67 and above good, -68 to -80 average and -81 to -127 bad.
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("rssi");
    QTest::addColumn<QString>("lamp");
    QTest::addColumn<int>("shown");
    QTest::newRow("-67 good") << "streaming" << -67 << "good" << -67;
    QTest::newRow("-68 average") << "streaming" << -68 << "avg" << -68;
    QTest::newRow("-80 average") << "streaming" << -80 << "avg" << -80;
    QTest::newRow("-81 bad") << "streaming" << -81 << "bad" << -81;
    QTest::newRow("-127 bad") << "streaming" << -127 << "bad" << -127;
    // -128 is the first value with no lamp; the number itself is still shown.
    QTest::newRow("-128 none") << "streaming" << -128 << "" << -128;
    // The lamps go by the raw value, while the spin box cuts the number to its range: -200 shows
    // as -150 and, in the next row, +5 as 0.
    QTest::newRow("-200 none") << "streaming" << -200 << "" << -150;
    QTest::newRow("+5 good") << "streaming" << 5 << "good" << 0;
    // Only "idle" and "discoverable" suppress the signal. Other states, even "disconnected" or a
    // missing one, use the reported value.
    QTest::newRow("disconnected counts") << "disconnected" << -70 << "avg" << -70;
    QTest::newRow("no state counts") << "" << -70 << "avg" << -70;
    // -50 would be a good signal, but in this state the reading is ignored: no lamp, and -128 in
    // the box.
    QTest::newRow("idle") << "idle" << -50 << "" << -128;
    QTest::newRow("discoverable") << "discoverable" << -50 << "" << -128;
}

void TestFensilWindow::signalDisplay()
{
    QFETCH(QString, state);
    QFETCH(int, rssi);
    QFETCH(QString, lamp);
    QFETCH(int, shown);
    Bench b;
    QJsonObject status { { "state", state },
        { "device", QJsonObject { { "name", "Phone A" }, { "rssi", rssi }, { "song", "Dawn" } } } };
    // section() gives a reference to the stored reply, so the test can plant a status and refresh
    // the display without any traffic with the device.
    b.window->section(StatusBluetooth) = QJsonObject { { "value", status } };
    b.window->updateStatusDisplay();
    QCOMPARE(b.w<VmLED>("bt_sig_good_vmled")->state(), lamp == "good");
    QCOMPARE(b.w<VmLED>("bt_sig_avg_vmled")->state(), lamp == "avg");
    QCOMPARE(b.w<VmLED>("bt_sig_bad_vmled")->state(), lamp == "bad");
    QCOMPARE(b.w<QSpinBox>("bt_sig_spinBox")->value(), shown);
    QVERIFY(b.w<QSpinBox>("bt_sig_spinBox")->text().endsWith(" dBm"));
    // The name is hidden in the two states without a connection, but the track title below is
    // shown in each state.
    const bool connected = state != "idle" && state != "discoverable";
    QCOMPARE(b.w<QLineEdit>("bt_connected_dev_lineEdit")->text(), connected ? QString("Phone A") : QString());
    QCOMPARE(b.w<QLabel>("bt_track_label")->text(), QString("Dawn"));
    // The planted device object has no album, which must give an empty label.
    QCOMPARE(b.w<QLabel>("bt_album_label")->text(), QString());
}

// Stored settings into the controls: word tables with their fallback, USB modes and the
// second USB channel, sending nothing.
void TestFensilWindow::settingsDisplay_data()
{
    // "usbType" is the second argument of the usbMode signal: 1 for "2x2" and 0 for the
    // speakerphone modes, including an unknown word.
    QTest::addColumn<QString>("usbMode");
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("usbCombo");
    QTest::addColumn<bool>("aec");
    QTest::addColumn<bool>("telephony");
    QTest::addColumn<int>("usbType");
    QTest::addColumn<int>("connectionIndex");
    QTest::addColumn<int>("profileIndex");
    QTest::newRow("2x2") << "2x2" << "basic" << "both" << 0 << false << false << 1 << 0 << 0;
    QTest::newRow("telephony") << "speakerphone_telephony_no_ec" << "reconnect" << "media" << 1 << false << true << 0 << 1 << 1;
    QTest::newRow("both boxes") << "speakerphone_telephony_ec" << "exclusive" << "hfp" << 1 << true << true << 0 << 2 << 2;
    // Unknown words fall back to the last entry, index 2, in the two Bluetooth combo boxes. The
    // upper-case "RECONNECT" counts as unknown, so case matters. An unknown USB mode shows index 1
    // with both boxes clear.
    QTest::newRow("unknown words") << "" << "RECONNECT" << "" << 1 << false << false << 0 << 2 << 2;
}

void TestFensilWindow::settingsDisplay()
{
    QFETCH(QString, usbMode);
    QFETCH(QString, connection);
    QFETCH(QString, profile);
    QFETCH(int, usbCombo);
    QFETCH(bool, aec);
    QFETCH(bool, telephony);
    QFETCH(int, usbType);
    QFETCH(int, connectionIndex);
    QFETCH(int, profileIndex);
    Bench b;
    // The box starts checked so that a row expecting it clear proves that the display clears it,
    // not merely that it was never set.
    b.w<QCheckBox>("usb_mode_aec_checkBox")->setChecked(true);
    b.window->section(SystemUsb) = QJsonObject { { "value", QJsonObject { { "mode", usbMode } } } };
    b.window->section(SystemBluetooth) = QJsonObject { { "value",
        QJsonObject { { "connection_mode", connection }, { "profile", profile }, { "enable", false } } } };
    QSignalSpy usb(b.window, &OxlenFensil_MainWindow::usbMode);
    b.window->updateSettingsDisplay();
    QCOMPARE(b.w<QComboBox>("usb_audio_mode_comboBox")->currentIndex(), usbCombo);
    // isHidden() reads the widget's own flag, which works although the window is not shown.
    QCOMPARE(b.w<QWidget>("usb_audio_mode_opt_widget")->isHidden(), usbCombo == 0);
    // With "2x2" the two boxes are hidden, so their state is not checked and the row's values for
    // them are not used.
    if (usbCombo == 1) {
        QCOMPARE(b.w<QCheckBox>("usb_mode_aec_checkBox")->isChecked(), aec);
        QCOMPARE(b.w<QCheckBox>("usb_mode_telephony_checkBox")->isChecked(), telephony);
    }
    QCOMPARE(usb.size(), 1);
    QCOMPARE(usb.first(), QList<QVariant>({ 1, usbType }));
    QCOMPARE(b.w<QComboBox>("bt_connection_mode_comboBox")->currentIndex(), connectionIndex);
    QCOMPARE(b.w<QComboBox>("bt_audio_bridging_comboBox")->currentIndex(), profileIndex);
    QVERIFY(!b.w<QWidget>("bt_tabWidget")->isEnabled());
    // The display changed several combo and check boxes; an empty list shows that none of those
    // changes went out as a request.
    QVERIFY(b.plugin->only("set:").isEmpty());
}

void TestFensilWindow::voiceCueValidity()
{
    Bench b;
    // Two entries, for cues 0 and 1, so cue 3 below lies past the end of the array.
    b.window->section(SystemVoiceCue) = QJsonObject { { "value",
        QJsonArray { QJsonObject { { "enable", true } }, QJsonObject { { "enable", true } } } } };
    // Making a cue invalid clears and disables its box, even though the stored flag says enabled.
    b.window->setVoiceCueValid(1, false);
    QVERIFY(!b.w<QCheckBox>("vc_pair_end_en_checkBox")->isChecked());
    QVERIFY(!b.w<QCheckBox>("vc_pair_end_en_checkBox")->isEnabled());
    // The refresh puts the check mark back from the stored flag but does not touch whether the box
    // is enabled. Validity and the flag are two separate inputs.
    b.window->updateSettingsDisplay();
    QVERIFY(b.w<QCheckBox>("vc_pair_end_en_checkBox")->isChecked());
    QVERIFY(!b.w<QCheckBox>("vc_pair_end_en_checkBox")->isEnabled());
    b.window->setVoiceCueValid(1, true);
    QVERIFY(b.w<QCheckBox>("vc_pair_end_en_checkBox")->isEnabled());
    // A cue past the stored array reads its flag as false; cues past 3 do nothing.
    b.window->setVoiceCueValid(3, true);
    QVERIFY(!b.w<QCheckBox>("vc_connect_failed_en_checkBox")->isChecked());
    b.window->setVoiceCueValid(4, false);
    QVERIFY(b.plugin->only("set:").isEmpty());
}

// The listener follows the stored metering target; only the device's level datagrams pass.
void TestFensilWindow::meteringListener()
{
    Bench b;
    // Plants a metering target and refreshes the display, which is the step that opens, keeps or
    // drops the listener.
    const auto target = [&b](const QString &ip, const QJsonValue &port) {
        b.window->section(SystemMetering) = QJsonObject { { "value", QJsonObject { { "ip", ip }, { "port", port } } } };
        b.window->updateSettingsDisplay();
    };
    // No listener is opened without an address, with port 0, or for an address that is not
    // multicast such as 192.0.2.4.
    target("", QJsonValue());
    QVERIFY(!b.window->meterListener());
    target("239.10.20.30", 0);
    QVERIFY(!b.window->meterListener());
    target("192.0.2.4", 47001);
    QVERIFY(!b.window->meterListener());
    target("239.10.20.30", 47001);
    QUdpSocket *first = b.window->meterListener();
    QVERIFY(first);
    QCOMPARE(first->localPort(), quint16(47001));
    target("239.10.20.30", 47001);
    // The same target must keep the same socket. Otherwise each refresh of the settings would drop
    // the listener and could lose datagrams.
    QCOMPARE(b.window->meterListener(), first);
    target("239.10.20.30", 47002);
    QVERIFY(b.window->meterListener());
    QCOMPARE(b.window->meterListener()->localPort(), quint16(47002));
    QCOMPARE(b.window->meterListenerPort(), QString("47002"));

    QSignalSpy levels(b.window, &OxlenFensil_MainWindow::meteringLevels);
    QUdpSocket sender;
    QVERIFY(sender.bind(QHostAddress("127.0.0.1"), 0));
    const QByteArray datagram("\x81\x00\x00\xf6\xf5", 5);
    // These two must be dropped: one starts with 0x80 instead of 0x81 and one is empty. They are
    // sent before the good datagram, so they have normally been read by the time it arrives, and a
    // count of 1 covers them too.
    sender.writeDatagram(QByteArray("\x80\x00\x00", 3), QHostAddress("127.0.0.1"), 47002);
    sender.writeDatagram(QByteArray(), QHostAddress("127.0.0.1"), 47002);
    sender.writeDatagram(datagram, QHostAddress("127.0.0.1"), 47002);
    QTRY_COMPARE(levels.size(), 1);
    // The datagram is passed on whole, its first byte included.
    QCOMPARE(levels.first().first().toByteArray(), datagram);
    // Moving the device to another address turns the same sender into a stranger, so the same
    // bytes no longer pass.
    b.dev->setAddress(QHostAddress("192.0.2.77"));
    sender.writeDatagram(datagram, QHostAddress("127.0.0.1"), 47002);
    QTest::qWait(300);
    QCOMPARE(levels.size(), 1);
}

void TestFensilWindow::pairingDialog()
{
    QList<QByteArray> sent;
    BtPairingJson::BtPriorityPairingDialog dialog(devName);
    QObject::connect(&dialog, &BtPairingJson::BtPriorityPairingDialog::sendVelmarAsciiSetRequest,
        [&sent](QString name, QByteArray bytes, bool persistent) {
            QCOMPARE(name, devName);
            QVERIFY(!persistent);
            sent << bytes;
        });
    auto *table = dialog.findChild<QTableWidget *>("tableWidget");
    auto *buttons = dialog.findChild<QDialogButtonBox *>("buttonBox");
    QCOMPARE(buttons->button(QDialogButtonBox::Ok)->text(), QString("Apply Changes"));
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QString("Discard Changes"));
    QCOMPARE(dialog.windowTitle(), QString("Bluetooth Pairing Priority"));

    // The second entry has no "keep" at all, to show how a missing flag is displayed and sent.
    const QJsonObject two { { "list_size", 2 }, { "list", QJsonArray { QJsonObject { { "mac", "aa:01" }, { "name", "A" }, { "keep", true } },
                                                           QJsonObject { { "mac", "aa:02" }, { "name", "B" } } } } };
    dialog.setBtStatus(two);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 0)->text(), QString("aa:01"));
    QCOMPARE(table->item(0, 0)->checkState(), Qt::Checked);
    // An item without check state data is drawn with no box, which differs from an unchecked one.
    QVERIFY(!table->item(1, 0)->data(Qt::CheckStateRole).isValid());
    QCOMPARE(table->item(1, 1)->text(), QString("B"));
    dialog.show();
    buttons->button(QDialogButtonBox::Ok)->click();
    // Apply sends one request per row, addressed by row number and not by the MAC address. A row
    // without a box is sent as false.
    QCOMPARE(sent, QList<QByteArray>({ "{\"set\":\"/status/bluetooth/list/0/keep\",\"value\":true}",
                       "{\"set\":\"/status/bluetooth/list/1/keep\",\"value\":false}" }));
    QVERIFY(!dialog.isVisible());

    // Discard sends nothing; a new status replaces the marks.
    sent.clear();
    dialog.show();
    // After a discard the table may keep the edited mark. It is the next status that restores it,
    // so the test feeds the same status again.
    table->item(0, 0)->setCheckState(Qt::Unchecked);
    buttons->button(QDialogButtonBox::Cancel)->click();
    QVERIFY(sent.isEmpty());
    dialog.setBtStatus(two);
    QCOMPARE(table->item(0, 0)->checkState(), Qt::Checked);

    // An empty list, and a list the device cannot hold, cut to eight rows; entries past the
    // array are empty rows without a box.
    dialog.setBtStatus(QJsonObject {});
    // An object without a list or a size counts as an empty list, and Apply then sends nothing.
    QCOMPARE(table->rowCount(), 0);
    buttons->button(QDialogButtonBox::Ok)->click();
    QVERIFY(sent.isEmpty());
    // The claimed size of 500 is cut to 8 while the array has two entries. Rows 2 to 7 are
    // therefore empty, yet each is still sent as false.
    dialog.setBtStatus(QJsonObject { { "list_size", 500 }, { "list", two.value("list") } });
    QCOMPARE(table->rowCount(), 8);
    QCOMPARE(table->item(7, 0)->text(), QString());
    buttons->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(sent.size(), 8);
    QCOMPARE(sent.last(), QByteArray("{\"set\":\"/status/bluetooth/list/7/keep\",\"value\":false}"));
}

// The window feeds the dialog from each status display, except while the user has it open.
void TestFensilWindow::pairingDialogFollowsOnlyWhileHidden()
{
    Bench b;
    b.start();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 20000);
    auto *dialog = b.window->btPriorityDialog();
    QCOMPARE(dialog->devName(), devName);
    auto *table = dialog->findChild<QTableWidget *>("tableWidget");
    QCOMPARE(table->rowCount(), 2);
    b.w<QPushButton>("bt_priority_pairing_pushButton")->click();
    QVERIFY(dialog->isVisible());
    // This edit exists in the table alone until Apply. A refresh from the poll would throw it
    // away, which is why the open dialog must not be fed.
    table->item(0, 0)->setCheckState(Qt::Unchecked);
    // The device now reports one entry fewer, so a refresh of the table could be seen from its row
    // count.
    b.device.values["/status/bluetooth/list_size"] = 1;
    const int before = b.device.wire.size();
    QTRY_VERIFY_WITH_TIMEOUT(b.device.sent().mid(before).contains("{\"get\":\"/status/bluetooth/device\"}"), 6000);
    // The poll's last answer is in once the engine is idle, so the two rows below are not just a
    // matter of looking too early.
    QTRY_VERIFY(!b.plugin->asciiTimer()->isActive());
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 0)->checkState(), Qt::Unchecked);
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QTRY_VERIFY(b.device.sent().contains("{\"set\":\"/status/bluetooth/list/0/keep\",\"value\":false}"));
    QVERIFY(!b.plugin->settingsChanged());
    // Apply has hidden the dialog, so the next status display may fill it again, now with the
    // single entry.
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, 6000);
}

// One control, one request: its bytes and whether it marks the settings changed.
void TestFensilWindow::requests_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("index"); // a combo box's new index; -1 clicks the control
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("changed");
    // The Bluetooth commands share one form and send true. They are actions and not stored
    // settings, so none of them marks the settings as changed.
    const auto control = [](const char *path) { return QString("{\"set\":\"/control/bluetooth/%1\",\"value\":true}").arg(path); };
    QTest::newRow("next") << "avrcp_next_pushButton" << -1 << control("next") << false;
    QTest::newRow("play") << "avrcp_play_pushButton" << -1 << control("play") << false;
    QTest::newRow("pause") << "avrcp_pause_pushButton" << -1 << control("pause") << false;
    QTest::newRow("prev") << "avrcp_prev_pushButton" << -1 << control("prev") << false;
    QTest::newRow("volume down") << "avrcp_vol_dn_pushButton" << -1 << control("vol_down") << false;
    QTest::newRow("volume up") << "avrcp_vol_up_pushButton" << -1 << control("vol_up") << false;
    QTest::newRow("pair") << "bt_activate_pairing_pushButton" << -1 << control("pair") << false;
    QTest::newRow("clear") << "bt_clear_pairing_pushButton" << -1 << control("clear_list") << false;
    QTest::newRow("disconnect") << "bt_close_connection_pushButton" << -1 << control("disconnect") << false;
    // The box is checked at the start, so a click turns it off and sends false. Paths under
    // "/system" are settings and do mark a change.
    QTest::newRow("interface") << "bt_interface_en_checkBox" << -1 << "{\"set\":\"/system/bluetooth/enable\",\"value\":false}" << true;
    QTest::newRow("pairing button") << "bt_disable_pairing_button_checkBox" << -1
                                    << "{\"set\":\"/system/bluetooth/button\",\"value\":false}" << true;
    // An index row must differ from the item already shown, since Qt signals a combo box change
    // only when the index really changes. Both Bluetooth combo boxes start at 1 and go to 2.
    QTest::newRow("call bridging") << "bt_audio_bridging_comboBox" << 2
                                   << "{\"set\":\"/system/bluetooth/profile\",\"value\":\"hfp\"}" << true;
    QTest::newRow("exclusive") << "bt_connection_mode_comboBox" << 2
                               << "{\"set\":\"/system/bluetooth/connection_mode\",\"value\":\"exclusive\"}" << true;
    QTest::newRow("usb priority") << "usb_priority_checkBox" << -1 << "{\"set\":\"/system/usb/priority\",\"value\":false}" << true;
    QTest::newRow("notifications") << "en_multicast_async_notify_checkBox" << -1
                                   << "{\"set\":\"/system/notifications/enable\",\"value\":false}" << true;
    // Identify is sent under "/control" and, like the Bluetooth commands, leaves the settings
    // unchanged.
    QTest::newRow("identify") << "identify_checkBox" << -1 << "{\"set\":\"/control/identify\",\"value\":true}" << false;
}

void TestFensilWindow::requests()
{
    QFETCH(QString, control);
    QFETCH(int, index);
    QFETCH(QString, request);
    QFETCH(bool, changed);
    Bench b;
    QVERIFY(b.makeReady());
    if (index >= 0)
        b.window->findChild<QComboBox *>(control)->setCurrentIndex(index);
    else
        b.window->findChild<QAbstractButton *>(control)->click();
    // The log is compared as a whole, so a control that sent a second request would fail. This
    // relies on makeReady() leaving no sets in it.
    QCOMPARE(b.plugin->only("set:"), QStringList { request });
    QCOMPARE(b.plugin->settingsChanged(), changed);
    QTRY_VERIFY(b.device.sent().contains(request));
}

// The device's "speakerphone_ec" is shown; each change re-sends the whole mode, and "2x2"
// hides the two boxes at once.
void TestFensilWindow::usbModeRequests()
{
    Bench b;
    QVERIFY(b.makeReady());
    auto *combo = b.w<QComboBox>("usb_audio_mode_comboBox");
    QCOMPARE(combo->currentIndex(), 1);
    combo->setCurrentIndex(0);
    QVERIFY(b.w<QWidget>("usb_audio_mode_opt_widget")->isHidden());
    // A box clicked while "2x2" is selected sends "2x2" again.
    b.w<QCheckBox>("usb_mode_aec_checkBox")->click();
    combo->setCurrentIndex(1);
    QVERIFY(!b.w<QWidget>("usb_audio_mode_opt_widget")->isHidden());
    b.w<QCheckBox>("usb_mode_aec_checkBox")->click();
    b.w<QCheckBox>("usb_mode_telephony_checkBox")->click();
    const auto mode = [](const char *m) { return QString("{\"set\":\"/system/usb/mode\",\"value\":\"%1\"}").arg(m); };
    // Five changes give five requests. Index 0 sends "2x2", the hidden click sends it again, and
    // index 1 sends "speakerphone_no_ec" because that click cleared the box. Then the two boxes
    // add "ec" and "telephony" in turn.
    QCOMPARE(b.plugin->only("set:"), QStringList({ mode("2x2"), mode("2x2"), mode("speakerphone_no_ec"),
                                         mode("speakerphone_ec"), mode("speakerphone_telephony_ec") }));
    QVERIFY(b.plugin->settingsChanged());
}

void TestFensilWindow::portCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // The valid range is 1 to 65535; the rows sit on both edges and just outside them, with one
    // that is no number.
    QTest::newRow("0") << "0" << false;
    QTest::newRow("65536") << "65536" << false;
    QTest::newRow("-1") << "-1" << false;
    QTest::newRow("abc") << "abc" << false;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("65535") << "65535" << true;
}

void TestFensilWindow::portCheck()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    Bench b;
    QVERIFY(b.makeReady());
    BoxAnswerer boxes;
    QLineEdit *port = b.w<QLineEdit>("multicast_metering_port_lineEdit");
    // Text set from code does not fire editingFinished, so the check runs only where the test
    // calls it.
    port->setText(text);
    QCOMPARE(checkPortLineEdit(port), valid);
    QCOMPARE(boxes.seen.size(), valid ? 0 : 1);
    if (!valid) {
        QCOMPARE(boxes.seen.first().title, QString("Invalid entry"));
        QCOMPARE(boxes.seen.first().text, QString("Invalid port number"));
        QCOMPARE(boxes.seen.first().defaultButton, QMessageBox::Ok);
    }
    // An empty field is not checked when it loses focus.
    port->clear();
    // The slot is called by name, as if the field had lost focus. The number of boxes must stay as
    // it was.
    QMetaObject::invokeMethod(b.window, "on_multicast_metering_port_lineEdit_editingFinished");
    QCOMPARE(boxes.seen.size(), valid ? 0 : 1);
}

// Apply warns about a bad field and still sends what the fields hold; a port that is no
// number goes as 0.
void TestFensilWindow::appliesWarnButSend()
{
    Bench b;
    QVERIFY(b.makeReady());
    BoxAnswerer boxes;
    // 300 is above 255, so the address is bad. The text is still sent as typed.
    b.w<QLineEdit>("multicast_async_notify_ip_lineEdit")->setText("239.1.2.300");
    b.w<QLineEdit>("multicast_async_notify_port_lineEdit")->setText("abc");
    b.w<QPushButton>("multicast_async_notify_apply_pushButton")->click();
    // One box per bad field, the address first; the request goes out once both have been answered.
    QCOMPARE(boxes.texts(), QStringList({ "Invalid IP address", "Invalid port number" }));
    b.w<QLineEdit>("multicast_metering_ip_lineEdit")->setText("239.9.9.9");
    // One above the range, yet still a number: it is sent as 65536 and not as 0, unlike "abc".
    b.w<QLineEdit>("multicast_metering_port_lineEdit")->setText("65536");
    b.w<QPushButton>("multicast_metering_apply_pushButton")->click();
    QCOMPARE(boxes.texts().size(), 3);
    // The address fields and their Apply button are usable only while static addressing is on.
    b.w<QCheckBox>("dev_static_ip_checkBox")->click();
    QVERIFY(b.w<QWidget>("dev_network_apply_pushButton")->isEnabled());
    b.w<QLineEdit>("dev_ip_lineEdit")->setText("192.0.2.50");
    b.w<QLineEdit>("dev_netmask_lineEdit")->setText("255.255.255.0");
    b.w<QLineEdit>("dev_gateway_lineEdit")->setText("192.0.2.1");
    b.w<QPushButton>("dev_network_apply_pushButton")->click();
    QCOMPARE(boxes.texts().size(), 3);
    // QJsonObject keeps its keys sorted, which is why "static_gateway" comes before "static_ip" in
    // the expected bytes.
    QCOMPARE(b.plugin->only("set:"),
        QStringList({ R"({"set":"/system/notifications","value":{"enable":true,"ip":"239.1.2.300","port":0}})",
            R"({"set":"/system/metering","value":{"ip":"239.9.9.9","port":65536}})",
            R"({"set":"/system/network","value":{"ip_mode":"static","static_gateway":"192.0.2.1","static_ip":"192.0.2.50","static_netmask":"255.255.255.0"}})" }));
}

// A confirmed setting is stored and shown; a refused one leaves the stored value, and typed
// friendly-name text survives the refresh.
void TestFensilWindow::confirmedSettingRefreshes()
{
    Bench b;
    b.start();
    QTRY_VERIFY_WITH_TIMEOUT(b.ready(), 20000);
    b.window->statusPollTimer()->stop();
    // Text that was typed but not applied; the refreshes below must not replace it with the stored
    // name.
    b.w<QLineEdit>("bt_friendly_name_lineEdit")->setText("Typed");
    b.device.refused << "/system/bluetooth/profile";
    b.w<QComboBox>("bt_audio_bridging_comboBox")->setCurrentIndex(0);
    // The refusal must be in before the stored profile is looked at. Otherwise the value might be
    // unchanged just because no answer had come.
    QTRY_VERIFY(!b.plugin->asciiTimer()->isActive());
    QCOMPARE(b.window->section(SystemBluetooth).value("value").toObject().value("profile").toString(), QString("media"));
    b.w<QComboBox>("bt_connection_mode_comboBox")->setCurrentIndex(0);
    // The stored value changes when the device confirms, not when the combo box is used, so it has
    // to be waited for.
    QTRY_COMPARE(b.window->section(SystemBluetooth).value("value").toObject().value("connection_mode").toString(), QString("basic"));
    // The display ran: the refused profile is back on its stored item, the typed name stays.
    QCOMPARE(b.w<QComboBox>("bt_audio_bridging_comboBox")->currentIndex(), 1);
    QCOMPARE(b.w<QLineEdit>("bt_friendly_name_lineEdit")->text(), QString("Typed"));
    // Created after the earlier refresh, so it counts just the signal that the confirmed mode
    // brings. "2x2" gives the arguments 1 and 1.
    QSignalSpy usb(b.window, &OxlenFensil_MainWindow::usbMode);
    b.w<QComboBox>("usb_audio_mode_comboBox")->setCurrentIndex(0);
    QTRY_COMPARE(usb.size(), 1);
    QCOMPARE(usb.first(), QList<QVariant>({ 1, 1 }));
}

void TestFensilWindow::factoryReset_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("ok") << true;
    QTest::newRow("cancel") << false;
}

void TestFensilWindow::factoryReset()
{
    QFETCH(bool, confirm);
    Bench b;
    QVERIFY(b.makeReady());
    // Set beforehand so that both outcomes can be seen: OK clears the mark, Cancel keeps it.
    b.plugin->setSettingsChanged(true);
    BoxAnswerer boxes;
    // The answer is queued before the click, because the warning box is shown while the click is
    // still being handled.
    boxes.answers << (confirm ? QMessageBox::Ok : QMessageBox::Cancel);
    b.w<QPushButton>("factory_reset_pushButton")->click();
    QCOMPARE(boxes.titles(), QStringList { "Device Factory Reset Warning" });
    QCOMPARE(boxes.seen.first().text,
        QString("Continuing with this operation will initiate a factory\nreset of the device.\n\nDo you wish to proceed?\n"));
    QCOMPARE(boxes.seen.first().defaultButton, QMessageBox::Ok);
    if (!confirm) {
        QVERIFY(b.plugin->only("set:").isEmpty());
        QVERIFY(b.plugin->settingsChanged());
        return;
    }
    QCOMPARE(b.plugin->only("set:"), QStringList { R"({"set":"/control/defaults","value":1})" });
    QVERIFY(!b.plugin->settingsChanged());
    // The frame is locked at once, since the stored values no longer describe the device. The
    // close request follows later, so it is still 0 on the next line.
    QVERIFY(!b.w<QWidget>("plugin_frame")->isEnabled());
    QCOMPARE(b.plugin->closeRequests, 0);
    QTRY_COMPARE_WITH_TIMEOUT(b.plugin->closeRequests, 1, 5000);
}

// The file holds the header and the fifteen sections in order; loading it sends 21 sets,
// the network first and the last mixer row last, and reports at once.
void TestFensilWindow::presetFileRoundTrip()
{
    Bench b;
    b.factory.id = "5";
    b.factory.minMcu = "1.0.0";
    QVERIFY(b.makeReady());
    // Letters outside ASCII show that the name survives being written to the file and read back as
    // UTF-8.
    b.window->section(SystemBluetooth) = QJsonObject { { "param", "/system/bluetooth" },
        { "value", QJsonObject { { "name", QString::fromUtf8("Küche-Ω") } } } };
    QByteArray file;
    b.window->recvSnapshotData(file);
    QVERIFY(file.contains("<FILE_VER>1.0</FILE_VER>"));
    QVERIFY(file.contains("<PRODUCT_ID>5</PRODUCT_ID>"));
    QVERIFY(file.contains("<PRODUCT_NAME>Fensil</PRODUCT_NAME>"));
    QVERIFY(file.contains("<PRODUCT_MCU_VER>V1.2</PRODUCT_MCU_VER>"));
    const char *order[] = { "SYSTEM_NETWORK", "SYSTEM_NOTIFICATIONS", "SYSTEM_METERING", "SYSTEM_FUNC_GEN", "SYSTEM_USB",
        "SYSTEM_BLUETOOTH", "SYSTEM_VOICE_CUE", "PRESET_RX", "PRESET_TX", "PRESET_USB_PLAYBACK", "PRESET_USB_RECORD",
        "PRESET_BT_SINK", "PRESET_BT_SOURCE", "PRESET_VOICE_CUE", "PRESET_MIXER" };
    int at = 0;
    for (const char *e : order) {
        // Each search starts at the previous match, so a section in the wrong place is not found.
        // The result is then -1 and the check fails with the section's name.
        const int next = file.indexOf(QByteArray("<") + e + ">", at);
        QVERIFY2(next > at, e);
        at = next;
    }
    QVERIFY(b.window->checkSnapshotInfo(file));
    // Emptied before the load so that the name found afterwards can only have come from the file.
    b.window->section(SystemBluetooth) = QJsonObject();

    QSignalSpy finished(b.plugin.get(), &TavroPlugin::presetLoadFinished);
    b.window->sendSnapshotData(file);
    // The signal is there as soon as the call returns: it reports that the sets were queued, not
    // that the device has answered them.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY(!b.w<QWidget>("plugin_frame")->isEnabled());
    const QStringList sets = b.plugin->only("set:");
    // Fourteen sections give one set each and the mixer gives seven, one per row: 14 + 7 = 21. The
    // first mixer row is therefore at index 14.
    QCOMPARE(sets.size(), 21);
    QCOMPARE(setPaths(sets).first(), QString("/system/network"));
    QCOMPARE(setPaths(sets).last(), QString("/preset/dsp/mixer/6"));
    QCOMPARE(sets.at(14), QString("{\"set\":\"/preset/dsp/mixer/0\",\"value\":[0,0,0]}"));
    QCOMPARE(b.window->section(SystemBluetooth).value("value").toObject().value("name").toString(),
        QString::fromUtf8("Küche-Ω"));
    QVERIFY(b.plugin->settingsChanged());
    // The frame returns only when the answers are in, so unlike the signal above it has to be
    // waited for.
    QTRY_VERIFY(b.w<QWidget>("plugin_frame")->isEnabled());
}

void TestFensilWindow::presetHeader_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("as written") << QByteArray() << QByteArray() << true;
    // A later file version is accepted and an earlier one refused, so 1.0 acts as a minimum.
    QTest::newRow("version 2.0") << QByteArray("<FILE_VER>1.0") << QByteArray("<FILE_VER>2.0") << true;
    QTest::newRow("version 0.9") << QByteArray("<FILE_VER>1.0") << QByteArray("<FILE_VER>0.9") << false;
    QTest::newRow("version text") << QByteArray("<FILE_VER>1.0") << QByteArray("<FILE_VER>abc") << false;
    QTest::newRow("model case") << QByteArray(">Fensil<") << QByteArray(">FENSIL<") << false;
    // The product id is not compared; the product name decides, and its case counts.
    QTest::newRow("other product id") << QByteArray("<PRODUCT_ID>5") << QByteArray("<PRODUCT_ID>9") << true;
    // The minimum set by the test is 1.0.0, so V1.0 just meets it and V0.9 does not.
    QTest::newRow("mcu V1.0") << QByteArray(">V1.2<") << QByteArray(">V1.0<") << true;
    QTest::newRow("mcu major 0") << QByteArray(">V1.2<") << QByteArray(">V0.9<") << false;
    // What was found before a break in the XML still counts.
    QTest::newRow("broken after the header") << QByteArray("<SNAPSHOT_DATA>") << QByteArray("<SNAPSHOT_DATA><<") << true;
    // The text to replace has no opening bracket, so it matches both the start and the end tag.
    // The XML stays well formed and just the header is missing.
    QTest::newRow("no header") << QByteArray("SNAPSHOT_INFO>") << QByteArray("SNAPSHOT_NOPE>") << false;
}

void TestFensilWindow::presetHeader()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(bool, accepted);
    Bench b;
    b.factory.minMcu = "1.0.0";
    QByteArray file;
    b.window->recvSnapshotData(file);
    if (!from.isEmpty())
        file.replace(from, to);
    QCOMPARE(b.window->checkSnapshotInfo(file), accepted);
    // Accepted rows end here; the rest checks that a refused file shows one warning, reports false
    // and sends nothing.
    if (accepted)
        return;
    BoxAnswerer boxes;
    QSignalSpy finished(b.plugin.get(), &TavroPlugin::presetLoadFinished);
    b.window->sendSnapshotData(file);
    QCOMPARE(boxes.titles(), QStringList { "Version Warning" });
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY(b.plugin->only("set:").isEmpty());
}

// A section goes to its element's own path, never to the "param" the file names; an
// unparsable section and another unit's fixed address send nothing.
void TestFensilWindow::presetSectionsGoToTheirOwnPaths()
{
    Bench b;
    b.factory.minMcu = "1.0.0";
    // Builds a file whose header passes the check, so that a test can put any sections between the
    // data tags.
    const auto file = [](const QString &data) {
        return QByteArray("<?xml version=\"1.0\"?><SNAPSHOT_FILE><SNAPSHOT_INFO><FILE_VER>1.0</FILE_VER>"
                          "<PRODUCT_ID>5</PRODUCT_ID><PRODUCT_NAME>Fensil</PRODUCT_NAME>"
                          "<PRODUCT_MCU_VER>V1.2</PRODUCT_MCU_VER></SNAPSHOT_INFO><SNAPSHOT_DATA>")
            + data.toUtf8() + "</SNAPSHOT_DATA></SNAPSHOT_FILE>";
    };
    b.window->sendSnapshotData(file(
        "<SYSTEM_VOICE_CUE>{&quot;param&quot;:&quot;/control/defaults&quot;,&quot;value&quot;:[{&quot;enable&quot;:false}]}</SYSTEM_VOICE_CUE>"
        "<SYSTEM_USB>not json</SYSTEM_USB>"
        "<SYSTEM_NETWORK>{\"param\":\"/system/network\",\"value\":{\"ip_mode\":\"static\",\"static_ip\":\"192.0.2.99\"}}</SYSTEM_NETWORK>"
        "<SYSTEM_METERING>{\"value\":{\"ip\":\"239.1.1.1\",\"port\":7}}</SYSTEM_METERING>"));
    QCOMPARE(b.plugin->only("set:"), QStringList({ R"({"set":"/system/voice_cue","value":[{"enable":false}]})",
                                         R"({"set":"/system/metering","value":{"ip":"239.1.1.1","port":7}})" }));
    // A section that cannot be parsed must not be stored either.
    QCOMPARE(b.window->section(SystemUsb), QJsonObject());
    QVERIFY(b.plugin->log.filter("defaults").isEmpty());
    // The device's own address may stand in the file.
    b.plugin->log.clear();
    b.window->sendSnapshotData(file("<SYSTEM_NETWORK>{\"value\":{\"ip_mode\":\"static\",\"static_ip\":\"127.0.0.1\"}}</SYSTEM_NETWORK>"));
    QCOMPARE(setPaths(b.plugin->only("set:")), QStringList { "/system/network" });
}

// The frame comes back on the answer to the load's last set, refused or not, and at once
// when the load queued nothing. A whole file's twenty earlier answers leave it disabled.
// A refused last set gives the frame back too: the window is not left disabled for good.
void TestFensilWindow::presetLoadEndsOnTheLastAnswer_data()
{
    // An empty "data" stands for the whole file as the window writes it. "times" says how often
    // the path in "last" is sent during the load.
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<bool>("enabledAtOnce");
    const QString metering = "<SYSTEM_METERING>{\"value\":{\"port\":7}}</SYSTEM_METERING>";
    QTest::newRow("no mixer, accepted") << metering << "/system/metering" << 1 << false << false;
    QTest::newRow("no mixer, refused: not left disabled for good")
        << metering << "/system/metering" << 1 << true << false;
    // An array is valid JSON but not a section object, so nothing is queued. With no answer to
    // wait for, the frame must be free at once.
    QTest::newRow("nothing to send") << "<SYSTEM_USB>[]</SYSTEM_USB>" << QString() << 0 << false << true;
    QTest::newRow("whole file") << QString() << "/preset/dsp/mixer/6" << 1 << false << false;
    QTest::newRow("whole file, last refused: not left disabled for good")
        << QString() << "/preset/dsp/mixer/6" << 1 << true << false;
    // Both sets have the same path, so the path alone cannot tell which answer is the last; the
    // first one must leave the frame disabled.
    QTest::newRow("metering twice") << metering + metering << "/system/metering" << 2 << false << false;
}

void TestFensilWindow::presetLoadEndsOnTheLastAnswer()
{
    QFETCH(QString, data);
    QFETCH(QString, last);
    QFETCH(int, times);
    QFETCH(bool, refuse);
    QFETCH(bool, enabledAtOnce);
    Bench b;
    b.factory.minMcu = "1.0.0";
    QVERIFY(b.makeReady());
    // The held reply would otherwise run into the time-out, which ends a load too and would hide
    // what is tested here.
    b.plugin->setAsciiTimeout(60000);
    QByteArray file;
    b.window->recvSnapshotData(file);
    if (!data.isEmpty()) {
        // 15 is the length of the tag "<SNAPSHOT_DATA>", so the cut falls right behind it. The
        // written header is kept and just the sections are replaced.
        const int start = file.indexOf("<SNAPSHOT_DATA>") + 15;
        file = file.left(start) + data.toUtf8() + "</SNAPSHOT_DATA></SNAPSHOT_FILE>";
    }
    if (refuse)
        b.device.refused << last;
    // A path can be both held and refused: the reply is kept back first, and once released it is
    // the refusal.
    b.device.held << last;
    b.plugin->log.clear();
    b.window->sendSnapshotData(file);
    QCOMPARE(b.w<QWidget>("plugin_frame")->isEnabled(), enabledAtOnce);
    if (enabledAtOnce)
        return;
    // Every earlier set of the load is answered before the held one is sent.
    for (int held = 1; held < times; ++held) {
        // One held reply for each send before the last. For the metering section sent twice this
        // runs once, and the frame must still be disabled before that answer is released.
        QTRY_COMPARE(b.device.heldReplies.size(), 1);
        QVERIFY(!b.w<QWidget>("plugin_frame")->isEnabled());
        b.device.release();
    }
    QTRY_COMPARE(b.device.heldReplies.size(), 1);
    QCOMPARE(setPaths(b.plugin->only("set:")).last(), last);
    // Everything before the held set has been answered by now, 20 sets for a whole file, and the
    // frame is still disabled. Its return can then only come from the release below.
    QVERIFY(!b.w<QWidget>("plugin_frame")->isEnabled());
    b.device.release();
    QTRY_VERIFY(b.w<QWidget>("plugin_frame")->isEnabled());
}

// A middle set of a load answered with a reply that does not parse, or not at all: the load
// ends there as a refusal of its last set would, and the frame comes back. (A file without
// mixer rows has no last mixer row to bring it back either.)
void TestFensilWindow::presetLoadEndsOnAStrayAnswer_data()
{
    QTest::addColumn<bool>("timeout");
    QTest::newRow("malformed middle reply") << false;
    QTest::newRow("middle set times out") << true;
}

void TestFensilWindow::presetLoadEndsOnAStrayAnswer()
{
    QFETCH(bool, timeout);
    // The second of three sets, so a further one is still queued when the stray answer or the
    // time-out comes.
    const QString middle = "/system/usb";
    Bench b;
    b.factory.minMcu = "1.0.0";
    QVERIFY(b.makeReady());
    QByteArray file;
    b.window->recvSnapshotData(file);
    const int start = file.indexOf("<SNAPSHOT_DATA>") + 15;
    file = file.left(start)
        + "<SYSTEM_NETWORK>{\"value\":{\"ip_mode\":\"dhcp\"}}</SYSTEM_NETWORK>"
          "<SYSTEM_USB>{\"value\":{\"mode\":\"speakerphone_ec\"}}</SYSTEM_USB>"
          "<SYSTEM_METERING>{\"value\":{\"port\":7}}</SYSTEM_METERING>"
          "</SNAPSHOT_DATA></SNAPSHOT_FILE>";
    BoxAnswerer boxes;
    // Answers the box that a time-out brings up; without an answer queued beforehand the modal box
    // could block the test.
    boxes.answers << QMessageBox::Cancel;
    if (timeout) {
        b.plugin->setAsciiTimeout(300);
        // This reply is never released, so the 300 ms time-out is what ends the wait.
        b.device.held << middle;
    } else {
        // The long time-out makes sure that the malformed reply itself ends the load, not a
        // time-out after it.
        b.plugin->setAsciiTimeout(60000);
        b.device.garbled << middle;
    }
    b.plugin->log.clear();
    b.window->sendSnapshotData(file);
    QVERIFY(!b.w<QWidget>("plugin_frame")->isEnabled());
    QTRY_VERIFY(b.w<QWidget>("plugin_frame")->isEnabled());
    // Confirms that the middle set was really sent, so the frame did not come back before the case
    // was reached.
    QVERIFY(setPaths(b.plugin->only("set:")).contains(middle));
    if (timeout) {
        // A time-out is shown to the user once. A malformed reply brings no box, and the set
        // queued after it still goes out.
        QCOMPARE(boxes.seen.size(), 1);
    } else {
        // The set after it still reaches the device.
        QTRY_COMPARE(setPaths(b.plugin->only("set:")).last(), QString("/system/metering"));
        QVERIFY(boxes.seen.isEmpty());
    }
}

QTEST_MAIN(TestFensilWindow)
#include "tst_fensil_window.moc"
