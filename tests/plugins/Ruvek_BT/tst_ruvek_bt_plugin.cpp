/*
 * Loads the built Ruvek BT plugin, binds it to a scripted Dante unit, and checks what its window
 * shows and which commands it sends. A click or a start-up step puts bytes on fake.wire, answer()
 * supplies the reply, and the window follows it. reply() works the other way and hands the plugin
 * text that no command asked for. One plugin, window and device record serve the whole run, and Qt
 * Test calls the slots in declared order. Later tests build on values left by earlier ones, such
 * as output 1 at -10 dB, so that order matters.
 */
#include <QtTest>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPluginLoader>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include "AsciiWireDevice.h"
#include "BoxAnswerer.h"
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VmLED.h"

// A Dante Bluetooth unit that acknowledges every command; it refuses BTMODE.
const QByteArray query = "ACK QUERY ID=ON IS3=B IS4=A OV1=-12 OM1=ON OV2=-3 OM2=OFF BTL=0 BTS=0 "
                         "BTN=Living\xb7Room\r\n";

// Turns one command into the unit's reply. A command without a case of its own is echoed: "OV 1
// -10\r" comes back as "ACK OV 1 -10\r\n", so a set is confirmed with the value just sent.
QByteArray answer(const QByteArray &bytes)
{
    const QByteArray word = bytes.trimmed().split(' ').value(0);
    if (word == "QUERY")
        return query;
    // Compares the whole command, so only the question gets mode 2; a set such as "BTCMODE 1\r"
    // falls through to the echo.
    if (bytes == "BTCMODE\r")
        return "ACK BTCMODE 2\r\n";
    // Matches on the first word, so the question and a set of this mode are both refused.
    if (word == "BTMODE")
        return "NACK BTMODE\r\n";
    return "ACK " + bytes.trimmed() + "\r\n";
}

class TestRuvekBtPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void queryLocksAndChannels();
    void pairingPriorityGate();
    void replyRows_data();
    void replyRows();
    void levels_data();
    void levels();
    void controlsSend_data();
    void controlsSend();
    void friendlyName();
    void metadataRoundGoesOnAfterARefusal();
    void nameWithABlankIsTaken();
    void linkStateThreeBringsTheConfigTabBack();
    void presetFile();
    void presetHeader_data();
    void presetHeader();

private:
    // Searches the whole tree below the window. A name or type that does not match gives null, so
    // the names used here must stay in step with the object names in the window.
    template <typename T> T *widget(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }
    // Feeds text to the plugin as if "Rv-1" had sent it, past the fake, so nothing is added to
    // fake.wire. The refresh is called by name and, on the same thread, runs at once: the widgets
    // can be checked as soon as this returns.
    void reply(const QByteArray &text)
    {
        plugin->recvVelmarAsciiMsg("Rv-1", text);
        QMetaObject::invokeMethod(window, "update_gui");
    }
    // Until the fake's answers are handled and the refreshes they queued have run.
    void settle()
    {
        // On a time-out this macro returns from settle() only; the calling test carries on.
        QTRY_COMPARE(fake.repliesQueued, 0);
        // One pass delivers the events queued when it starts. Those posted while it runs wait for
        // the second pass.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
    }

    QPluginLoader loader { QStringLiteral(RUVEKBT_PLUGIN) };
    DanteDevices list;
    DanteDevice *dev = nullptr;
    AsciiWireDevice fake;
    // Becomes null by itself if the plugin is destroyed elsewhere, so the delete at the end cannot
    // hit a dead object.
    QPointer<TavroPlugin> plugin;
    QWidget *window = nullptr;
};

// If a check in here fails, Qt Test runs none of the tests, so they may rely on plugin, dev and
// window being set.
void TestRuvekBtPlugin::initTestCase()
{
    // Queued signal arguments are looked up by type name, so the enum is registered under the
    // spelling the signals use, before the plugin exists.
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
    // instance() loads the library on first use. The cast gives null both when loading fails and
    // when the object lacks the factory interface.
    auto *factory = qobject_cast<TavroPluginFactory *>(loader.instance());
    QVERIFY(factory);
    QCOMPARE(factory->pluginName(), QStringLiteral("Ruvek_BT_Plugin"));
    QCOMPARE(factory->pluginVersion(), QStringLiteral("1.3"));
    QCOMPARE(factory->productId(), QStringLiteral("16"));
    QCOMPARE(factory->modelIds(), QStringList { "Ruvek-BT" });
    QCOMPARE(factory->modelNames(), QStringList { "Ruvek-BT" });
    QCOMPARE(factory->presetCount(), 10);
    QCOMPARE(factory->minMcuVersion(), QStringLiteral("1.0"));
    QCOMPARE(factory->minFeatureVersion(), QStringLiteral("4.5.0"));
    QVERIFY(!factory->pluginImage().isNull());
    dev = new DanteDevice(&list);
    dev->setName("Rv-1");
    dev->setModel("Ruvek-BT");
    // Just below 1.5, the version at which pairingPriorityGate() expects its button to appear.
    dev->setMcuVersion(list.shortVersionFromString("1.4"));
    // Below the 4.5.0 the factory reports as its minimum: the window must still open, but without
    // its level display.
    dev->setFirmwareVersion(list.versionFromString("4.4.0"));
    // This word and the Dante one after it are the capability words behind the lock indicators
    // checked in queryLocksAndChannels().
    dev->setCapabilities(0x80000008u);
    dev->setDanteCapabilities(1u << 27);
    dev->setTxChannelNames({ "Phone L", "Phone R", "Line L", "Line R" });
    // One entry for four transmit channels: the first shows "3 Rx Devices", while the second,
    // without an entry, shows "No Rx Subscriptions".
    dev->setTxFlows({ 3 });
    // One name for two outputs, so the second output is also tested without a receive channel
    // behind it.
    dev->setRxChannelNames({ "Spk L" });
    dev->setDanteDevices(&list);
    list.addDevice(dev);
    dev->setPresent(true);
    plugin = factory->createPlugin(nullptr);
    // The answer function and the connection are in place before initPlugin(), so no start-up
    // command can go out unheard or unanswered.
    fake.answer = answer;
    fake.attach(plugin);
    factory->initPlugin(plugin, &list, dev);
    window = plugin->mainWindow();
    QVERIFY(window);
    window->resize(1100, 760);
    // isVisible() is true only inside a shown window, and the tab bar checks depend on it. Most
    // other checks use isHidden(), which tells whether the widget itself was hidden.
    window->show();
}

void TestRuvekBtPlugin::cleanupTestCase()
{
    // Deleted here, while the loader, the device list and the device record that the plugin was
    // given still exist.
    delete plugin;
}

// Has to run first: it checks the window before the first reply is handled, and counts commands
// from the very start of fake.wire.
void TestRuvekBtPlugin::queryLocksAndChannels()
{
    QVERIFY(!widget<QWidget>("plugin_frame")->isEnabled());
    QCOMPARE(widget<QLabel>("avrcp_track_label")->text(), QStringLiteral("NA"));
    QVERIFY(widget<QWidget>("btc_mode_label")->isHidden());
    // The QTRY macros spin the event loop, which lets the queued replies arrive. Up to here the
    // window still has its untouched state.
    QTRY_COMPARE(fake.wire.mid(0, 3), QList<QByteArray>({ "QUERY\r", "BTCMODE\r", "BTMODE\r" }));
    QTRY_VERIFY(widget<QWidget>("plugin_frame")->isEnabled());
    // The unit sends a blank in a name as byte 0xb7; the field shows it as a blank again.
    QCOMPARE(widget<QLineEdit>("bt_name_lineEdit")->text(), QStringLiteral("Living Room"));
    QVERIFY(widget<QAbstractButton>("identify_checkBox")->isChecked());
    QVERIFY(widget<QRadioButton>("in_3_sel_b_radioButton")->isChecked());
    QCOMPARE(widget<QSlider>("out_1_db_horizontalSlider")->value(), -12);
    QCOMPARE(widget<QLineEdit>("out_1_db_lineEdit")->text(), QStringLiteral("-12 dB"));
    QVERIFY(widget<QAbstractButton>("out_1_mute_checkBox")->isChecked());
    // The refused bridging mode keeps its row hidden at index 1; connect mode is shown.
    QVERIFY(widget<QWidget>("bt_audio_bridge_comboBox")->isHidden());
    QCOMPARE(widget<QComboBox>("bt_audio_bridge_comboBox")->currentIndex(), 1);
    QVERIFY(!widget<QWidget>("bt_connect_mode_comboBox")->isHidden());
    QCOMPARE(widget<QComboBox>("bt_connect_mode_comboBox")->currentIndex(), 2);
    // BTMODE, the last start-up question, was refused; the signal poll must start all the same.
    QTRY_VERIFY_WITH_TIMEOUT(fake.noWait.contains("BTSIGNAL\r"), 3000);
    QVERIFY(fake.noWait.contains("BTS\r"));
    // Polls are sent without waiting for an answer and land in noWait, so the count of waited-for
    // commands stays at three.
    QCOMPARE(fake.wire.size(), 3);
    // Feature version 4.4.0 is below 4.5.0: no level LEDs and no Meters button.
    QVERIFY(widget<QWidget>("meters_enable_pushButton")->isHidden());
    QVERIFY(widget<QWidget>("out_2_signal_vmled")->isHidden());
    // Lock indicators from the capability words; the channel status from the record.
    QVERIFY(!widget<QWidget>("danteLock_image")->isHidden());
    QVERIFY(!widget<QWidget>("lockp_checkBox")->isHidden());
    QCOMPARE(widget<QLineEdit>("in_1_lineEdit")->text(), QStringLiteral("3 Rx Devices"));
    QCOMPARE(widget<QLineEdit>("in_2_lineEdit")->toolTip(), QStringLiteral("No Rx Subscriptions"));
    QCOMPARE(widget<QLineEdit>("in_4_name_lineEdit")->text(), QStringLiteral("Line R"));
    QCOMPARE(widget<QLineEdit>("out_1_lineEdit")->text(), QStringLiteral("None"));
    QCOMPARE(widget<QLineEdit>("out_2_lineEdit")->text(), QStringLiteral("None"));
    // A parameter-locked device keeps the controls off after its lock reply.
    reply("ACK LOCKP 1\r\n");
    QTRY_VERIFY(!widget<QWidget>("plugin_frame")->isEnabled());
    QVERIFY(widget<QAbstractButton>("lockp_checkBox")->isChecked());
    reply("ACK LOCKP 0\r\n");
    QTRY_VERIFY(widget<QWidget>("plugin_frame")->isEnabled());
    // Taking over a lock reported by the device must not send a LOCKP command back.
    QCOMPARE(fake.wire.size(), 3);
}

void TestRuvekBtPlugin::pairingPriorityGate()
{
    auto *button = widget<QWidget>("pairing_priority_pushButton");
    QVERIFY(button->isHidden());
    dev->setMcuVersion(list.shortVersionFromString("1.5"));
    // Emitted by hand, because it is this signal that makes the window look at the version again.
    emit dev->DataChanged();
    QTRY_VERIFY(!button->isHidden());
    // Besides testing the way down, this restores the version that presetFile() and
    // presetHeader_data() look for as V1.4.
    dev->setMcuVersion(list.shortVersionFromString("1.4"));
    emit dev->DataChanged();
    // A fixed wait, since the check is that nothing changes; a QTRY would pass at once, before a
    // late refresh could hide the button.
    QTest::qWait(50);
    // The gate opens one way: once shown, the button stays through a lower version.
    QVERIFY(!button->isHidden());
}

// Rows that expect no change first send a "before" reply, so that the old value is known and does
// not depend on the row above.
void TestRuvekBtPlugin::replyRows_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("status 4") << QByteArray() << QByteArray("ACK BTS 4\r\n")
                              << "bt_status_lineEdit" << "text" << QVariant("Connected - AVRCP");
    // "ACK BTSTOP" starts with the same letters as "ACK BTS"; a match on the prefix would take it
    // for a status.
    QTest::newRow("ACK BTSTOP is no status")
        << QByteArray("ACK BTS 1\r\n") << QByteArray("ACK BTSTOP\r\n") << "bt_status_lineEdit"
        << "text" << QVariant("Discoverable");
    QTest::newRow("refused status") << QByteArray("ACK BTS 1\r\n") << QByteArray("NACK BTS 5\r\n")
                                    << "bt_status_lineEdit" << "text" << QVariant("Discoverable");
    QTest::newRow("status without value")
        << QByteArray("ACK BTS 1\r\n") << QByteArray("ACK BTS\r\n") << "bt_status_lineEdit"
        << "text" << QVariant("Discoverable");
    // The name carries text that looks like further fields, and a plain search for "BTS=" would
    // set status 3. The literal is split after \xb7 because B is a hex digit and would be read as
    // part of the escape.
    QTest::newRow("name holding ID and BTS")
        << QByteArray("ACK BTS 1\r\n") << QByteArray("ACK QUERY BTN=My\xb7ID=ON\xb7" "BTS=3\r\n")
        << "bt_status_lineEdit" << "text" << QVariant("Discoverable");
    QTest::newRow("name with dots") << QByteArray()
                                    << QByteArray("ACK QUERY BTN=Den\xb7Two\xb7Three\r\n")
                                    << "bt_name_lineEdit" << "text" << QVariant("Den Two Three");
    // A volume that is no number is not taken: as 0 it would show the output at full volume.
    QTest::newRow("volume not a number keeps the slider")
        << QByteArray("ACK QUERY OV2=-30\r\n") << QByteArray("ACK QUERY OV2=loud\r\n")
        << "out_2_db_horizontalSlider" << "value" << QVariant(-30);
    // Without a value the field is skipped; the mute set by the first reply stays on.
    QTest::newRow("word without =") << QByteArray("ACK QUERY OM2=ON\r\n")
                                    << QByteArray("ACK QUERY OM2\r\n") << "out_2_mute_checkBox"
                                    << "checked" << QVariant(true);
    QTest::newRow("quoted song") << QByteArray() << QByteArray("ACK BTSONG \"Two Words\"\r\n")
                                 << "avrcp_track_label" << "text" << QVariant("Two Words");
    QTest::newRow("bare song") << QByteArray() << QByteArray("ACK BTSONG NA\r\n")
                               << "avrcp_track_label" << "text" << QVariant("NA");
    QTest::newRow("unclosed quote") << QByteArray()
                                    << QByteArray("ACK BTARTIST \"Open Ended\r\n")
                                    << "avrcp_artist_label" << "text" << QVariant("Open Ended");
    QTest::newRow("refused album")
        << QByteArray("ACK BTALBUM \"Kept\"\r\n") << QByteArray("NACK BTALBUM \"Other\"\r\n")
        << "avrcp_album_label" << "text" << QVariant("Kept");
    QTest::newRow("remote mute") << QByteArray() << QByteArray("ACK BTMUTE 1\r\n")
                                 << "avrcp_toggle_mute_pushButton" << "checked" << QVariant(true);
    // The reply has two numbers and the box shows the second.
    QTest::newRow("signal") << QByteArray() << QByteArray("ACK BTSIGNAL 0 -75\r\n")
                            << "bt_sig_spinBox" << "value" << QVariant(-75);
    QTest::newRow("lockdown") << QByteArray() << QByteArray("ACK BTL 1\r\n")
                              << "lockdown_checkBox" << "checked" << QVariant(true);
    QTest::newRow("refused lockdown")
        << QByteArray("ACK BTL 0\r\n") << QByteArray("NACK BTL 1\r\n") << "lockdown_checkBox"
        << "checked" << QVariant(false);
    QTest::newRow("connected name") << QByteArray()
                                    << QByteArray("ACK BTCDN \"Phone of Lee\"\r\n")
                                    << "bt_connected_dev_name_lineEdit" << "text"
                                    << QVariant("Phone of Lee");
}

void TestRuvekBtPlugin::replyRows()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, reply);
    QFETCH(QString, object);
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    // The fetched variable reply hides the member function of that name, hence this-> in both
    // calls.
    if (!before.isEmpty())
        this->reply(before);
    // Counted after the preparing reply, so the last check covers just the reply under test:
    // showing it must not send a command.
    const int sets = fake.wire.size();
    this->reply(reply);
    QWidget *w = widget<QWidget>(object.toLatin1());
    // An elided text keeps the whole one as its tool tip.
    const QVariant shown = property == QLatin1String("text") && !w->toolTip().isEmpty()
        ? QVariant(w->toolTip())
        : w->property(property.toLatin1());
    QCOMPARE(shown, value);
    QCOMPARE(fake.wire.size(), sets);
}

void TestRuvekBtPlugin::levels_data()
{
    QTest::addColumn<bool>("meters");
    QTest::addColumn<QString>("led");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("colour");
    QTest::newRow("1 green") << true << "in_1_signal_vmled" << true << "green";
    QTest::newRow("0 red") << true << "in_2_signal_vmled" << true << "red";
    QTest::newRow("2 dark") << true << "in_3_signal_vmled" << false << "";
    QTest::newRow("no hex counts 0") << true << "in_4_signal_vmled" << true << "red";
    // RX1=101 is read as hex: 0x101 is 257, and its low eight bits are 1, the green value.
    QTest::newRow("low 8 bits") << true << "out_1_signal_vmled" << true << "green";
    // The rows above have lit this LED green with the same reply, so it must also go dark again
    // once the meters are off.
    QTest::newRow("meters off") << false << "in_1_signal_vmled" << false << "";
}

void TestRuvekBtPlugin::levels()
{
    QFETCH(bool, meters);
    QFETCH(QString, led);
    QFETCH(bool, on);
    QFETCH(QString, colour);
    // The button is hidden at feature version 4.4.0, but setChecked() works on a hidden button, so
    // the level code can still be tested.
    widget<QAbstractButton>("meters_enable_pushButton")->setChecked(meters);
    reply("ACK GETAUDIOLEVEL TX1=1 TX2=0 TX3=2 TX4=zz RX1=101 RX2=1\r\n");
    auto *l = widget<VmLED>(led.toLatin1());
    QCOMPARE(l->state(), on);
    // Dark rows carry an empty colour name, so the colour is compared only for a lit LED.
    if (on)
        QCOMPARE(l->color(), QColor(colour));
    widget<QAbstractButton>("meters_enable_pushButton")->setChecked(false);
}

void TestRuvekBtPlugin::controlsSend_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QByteArray>("command");
    // The start-up query reported OM1=ON, so the first click unmutes and sends 0.
    QTest::newRow("OUT 1 unmute") << "out_1_mute_checkBox" << QByteArray("OM 1 0\r");
    QTest::newRow("IN 4 B") << "in_4_sel_b_radioButton" << QByteArray("IS 4 B\r");
    QTest::newRow("IN 3 A + B") << "in_3_sel_ab_radioButton" << QByteArray("IS 3 A+B\r");
    QTest::newRow("parameter lock") << "lockp_checkBox" << QByteArray("LOCKP 1\r");
    QTest::newRow("clear pairings") << "clear_pairings_pushButton" << QByteArray("CBC\r");
    QTest::newRow("remote next") << "avrcp_next_track_pushButton" << QByteArray("BTNEXT\r");
}

void TestRuvekBtPlugin::controlsSend()
{
    QFETCH(QString, object);
    QFETCH(QByteArray, command);
    // Gives each row the same lock and link state, whatever the row or test before it left.
    reply("ACK LOCKP 0\r\n");
    reply("ACK BTS 2\r\n");
    BoxAnswerer boxes;
    // Answers a confirmation with Ok; a modal box left open would hold up the click that raised
    // it.
    boxes.answers = { QMessageBox::Ok };
    const int from = fake.wire.size();
    // click() does nothing on a disabled button, so this check separates a locked window from a
    // control that fails to send.
    QVERIFY(widget<QWidget>("plugin_frame")->isEnabled());
    QMetaObject::invokeMethod(widget<QAbstractButton>(object.toLatin1()), "click");
    // Compares everything sent since the click, so a wrong or doubled command shows up too.
    QTRY_COMPARE(fake.wire.mid(from), QList<QByteArray> { command });
    // The answer and the refresh it brings are handled before the next row starts: a reply
    // left queued (the lock's) would lock the controls in the middle of the next row.
    settle();
    if (object == QLatin1String("lockp_checkBox")) {
        // The device's lock reply has locked the record, the box and the controls.
        QVERIFY(dev->paramLock());
        auto *lock = widget<QAbstractButton>("lockp_checkBox");
        QVERIFY(lock->isChecked());
        QVERIFY(!widget<QWidget>("plugin_frame")->isEnabled());
        const int sent = fake.wire.size();
        // The lock box has to stay usable while plugin_frame is off, or the unit could not be
        // unlocked from this window.
        lock->click();
        QTRY_COMPARE(fake.wire.mid(sent), QList<QByteArray> { "LOCKP 0\r" });
        settle();
        QVERIFY(!dev->paramLock());
        QVERIFY(widget<QWidget>("plugin_frame")->isEnabled());
    }
}

void TestRuvekBtPlugin::friendlyName()
{
    // A drag sends only its last value, a quarter second after it.
    auto *slider = widget<QSlider>("out_1_db_horizontalSlider");
    int from = fake.wire.size();
    // Six values from -60 to -10 stand for the drag. The last one stays on the slider, and
    // presetFile() expects it in the file.
    for (int dB = -60; dB <= -10; dB += 10)
        slider->setValue(dB);
    QCOMPARE(widget<QLineEdit>("out_1_db_lineEdit")->text(), QStringLiteral("-10 dB"));
    // Still inside the quarter second, so nothing may have gone out yet.
    QTest::qWait(150);
    QCOMPARE(fake.wire.size(), from);
    QTRY_COMPARE(fake.wire.mid(from), QList<QByteArray> { "OV 1 -10\r" });

    // Status 0 makes the name field editable.
    reply("ACK BTS 0\r\n");
    auto *name = widget<QLineEdit>("bt_name_lineEdit");
    QVERIFY(!name->isReadOnly());
    name->setText(QStringLiteral("My Speaker"));
    from = fake.wire.size();
    plugin->asciiTimer()->blockSignals(false);
    widget<QAbstractButton>("bt_apply_pushButton")->click();
    // Applying a name holds back the ASCII time-outs by blocking the timer's signals until the
    // unit answers.
    QVERIFY(plugin->asciiTimer()->signalsBlocked());
    QTRY_COMPARE(fake.wire.mid(from), QList<QByteArray> { "BTN My\xb7Speaker\r" });
    // The device's answer to the name brings the time-outs back.
    QTRY_VERIFY(!plugin->asciiTimer()->signalsBlocked());
    // An empty name sends nothing and never turns the time-outs off.
    name->clear();
    from = fake.wire.size();
    widget<QAbstractButton>("bt_apply_pushButton")->click();
    QVERIFY(!plugin->asciiTimer()->signalsBlocked());
    QTest::qWait(100);
    QCOMPARE(fake.wire.size(), from);
}

void TestRuvekBtPlugin::metadataRoundGoesOnAfterARefusal()
{
    reply("ACK BTS 5\r\n");
    auto *tabs = window->findChild<QTabWidget *>("avrcp_tabWidget");
    tabs->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(fake.noWait.contains("BTSONG\r"), 3000);
    // Cleared so that the BTALBUM found below must have been asked after the refusal.
    fake.noWait.clear();
    reply("NACK BTSONG\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(fake.noWait.contains("BTALBUM\r"), 3000);
    tabs->setCurrentIndex(0);
}

// This unit's names may hold blanks: leaving the field takes the name, no box, no focus trap.
void TestRuvekBtPlugin::nameWithABlankIsTaken()
{
    reply("ACK BTS 0\r\n");
    BoxAnswerer boxes;
    auto *name = widget<QLineEdit>("bt_name_lineEdit");
    // Reset first, so that the flag found set further down comes from this edit.
    plugin->setUnappliedChanges(false);
    name->setText(QStringLiteral("Living Room Two"));
    // setText() does not emit this signal, which normally comes with Return or the loss of focus.
    emit name->editingFinished();
    QTest::qWait(50);
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(name->text(), QStringLiteral("Living Room Two"));
    QVERIFY(plugin->unappliedChanges());
    const int from = fake.wire.size();
    widget<QAbstractButton>("bt_apply_pushButton")->click();
    QTRY_COMPARE(fake.wire.mid(from), QList<QByteArray> { "BTN Living\xb7Room\xb7Two\r" });
    QVERIFY(!plugin->unappliedChanges());
    // Takes in the answer to the name, so it does not arrive in the middle of the next test.
    settle();
}

// From the AVRCP tab, a fall back to "AVRCP (unknown)" hides the tab bar and shows the first tab,
// so the user is never left on a tab without the bar to leave it.
void TestRuvekBtPlugin::linkStateThreeBringsTheConfigTabBack()
{
    auto *tabs = widget<QTabWidget>("avrcp_tabWidget");
    reply("ACK BTS 5\r\n");
    // Status 5 shows the tab bar, which makes its disappearance at status 3 a real change.
    QVERIFY(tabs->tabBar()->isVisible());
    tabs->setCurrentIndex(1);
    reply("ACK BTS 3\r\n");
    QCOMPARE(widget<QLineEdit>("bt_status_lineEdit")->toolTip().isEmpty()
            ? widget<QLineEdit>("bt_status_lineEdit")->text()
            : widget<QLineEdit>("bt_status_lineEdit")->toolTip(),
        QStringLiteral("Connected - AVRCP (unknown)"));
    QVERIFY(!tabs->tabBar()->isVisible());
    QCOMPARE(tabs->currentIndex(), 0);
}

void TestRuvekBtPlugin::presetFile()
{
    QByteArray file;
    plugin->recvSnapshotData(file);
    QVERIFY(file.startsWith("<?xml"));
    QVERIFY(file.contains("<PRODUCT_MCU_VER>V1.4</PRODUCT_MCU_VER>"));
    // The value left by the drag in friendlyName(): the file is written from the window's current
    // state.
    QVERIFY(file.contains("<OV1>-10</OV1>"));
    // A volume that is no number would read as 0 dB, the loudest, and a mode outside the three
    // would go back to the device as -1: both controls keep their own values.
    QMetaObject::invokeMethod(window, "applyPresetValue", Q_ARG(QString, "OV1"), Q_ARG(QString, "x"));
    QMetaObject::invokeMethod(
        window, "applyPresetValue", Q_ARG(QString, "BTCMODE"), Q_ARG(QString, "7"));
    QCOMPARE(widget<QSlider>("out_1_db_horizontalSlider")->value(), -10);
    // Mode 2 still stands from the start-up reply "ACK BTCMODE 2".
    QCOMPARE(widget<QComboBox>("bt_connect_mode_comboBox")->currentIndex(), 2);

    // A file without data applies and sends nothing.
    QSignalSpy finished(plugin.data(), &TavroPlugin::presetLoadFinished);
    const int from = fake.wire.size();
    QByteArray empty = file;
    // Cuts the file at the data and closes the root element again, so it stays well-formed XML
    // with a header and no data.
    empty.truncate(empty.indexOf("<SNAPSHOT_DATA>"));
    empty += "</SNAPSHOT_FILE>\n";
    plugin->sendSnapshotData(empty);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 4000);
    // The load still reports its end, exactly once, with false as the result.
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(fake.wire.size(), from);
}

void TestRuvekBtPlugin::presetHeader_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("as written") << QByteArray() << QByteArray() << true;
    QTest::newRow("other model") << QByteArray("Ruvek-BT<") << QByteArray("TessikBT<") << false;
    QTest::newRow("lower case") << QByteArray("Ruvek-BT<") << QByteArray("ruvek-bt<") << false;
    // Below the factory's minimum MCU version of 1.0.
    QTest::newRow("MCU V0.9") << QByteArray(">V1.4<") << QByteArray(">V0.9<") << false;
    QTest::newRow("file 0.9") << QByteArray("<FILE_VER>1.0") << QByteArray("<FILE_VER>0.9")
                              << false;
    // The replaced text ends the opening and the closing tag alike, so both are renamed together:
    // the XML stays well-formed and just the info block is missing.
    QTest::newRow("no info") << QByteArray("SNAPSHOT_INFO>") << QByteArray("SNAPSHOT_X>") << false;
}

void TestRuvekBtPlugin::presetHeader()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(bool, accepted);
    QByteArray file;
    plugin->recvSnapshotData(file);
    // If the text to replace is not in the file, the file stays valid and is accepted, so a row
    // expecting a refusal fails rather than passing without a test.
    if (!from.isEmpty())
        file.replace(from, to);
    QCOMPARE(plugin->checkSnapshotInfo(file), accepted);
}

QTEST_MAIN(TestRuvekBtPlugin)
#include "tst_ruvek_bt_plugin.moc"
