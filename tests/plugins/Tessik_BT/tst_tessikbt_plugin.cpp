#include <QtTest>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPluginLoader>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include "AES67Device.h"
#include "AES67Devices.h"
#include "BoxAnswerer.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VmDspGain.h"
#include "VmLED.h"
#include "VmMeter.h"

// A TessikBT device that acknowledges every command; the query gets the values below.
class FakeDevice : public QObject
{
    Q_OBJECT
public:
    QList<QByteArray> wire;
    QList<QByteArray> noWait;
    QStringList silent; // command words left unanswered
    QByteArray query = "ACK QUERY ID=OFF IS3=A IS4=B OV1=-12 OM1=OFF OV2=0 OM2=ON BTL=0 BTS=2 "
                       "BTN=Car\xb7Kit\r\n";

    void attach(QObject *plugin)
    {
        m_plugin = plugin;
        connect(plugin, SIGNAL(sendVelmarAsciiMsg(QString, taDevice::e_dev_type, QByteArray)), this,
            SLOT(onSend(QString, taDevice::e_dev_type, QByteArray)));
        connect(plugin, SIGNAL(sendVelmarAsciiMsgNoWait(QString, taDevice::e_dev_type, QByteArray)),
            this, SLOT(onNoWait(QString, taDevice::e_dev_type, QByteArray)));
    }
    QStringList sets() const
    {
        QStringList out;
        for (const QByteArray &b : wire)
            out << QString::fromLatin1(b);
        return out;
    }

public slots:
    void onSend(QString dev, taDevice::e_dev_type, QByteArray bytes)
    {
        wire << bytes;
        const QByteArray word = bytes.trimmed().split(' ').value(0);
        if (silent.contains(QString::fromLatin1(word)))
            return;
        QByteArray reply = word == "QUERY" ? query
            : word == "GETDEVICENAME"      ? QByteArray("ACK GETDEVICENAME Bt-1\r\n")
            : word == "NETCFG"
            ? QByteArray("ACK NETCFG MODE=AUTO IP=192.0.2.40 M=255.255.255.0 G=192.0.2.1\r\n")
            : word == "BTCMODE" ? QByteArray("ACK BTCMODE 1\r\n")
            : word == "BTMODE"  ? QByteArray("NACK BTMODE\r\n")
                                : "ACK " + bytes.trimmed() + "\r\n";
        QMetaObject::invokeMethod(m_plugin, "recvVelmarAsciiMsg", Qt::QueuedConnection,
            Q_ARG(QString, dev), Q_ARG(QByteArray, reply));
    }
    void onNoWait(QString, taDevice::e_dev_type, QByteArray bytes) { noWait << bytes; }

private:
    QObject *m_plugin = nullptr;
};

class TestTessikBtPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void queryFillsTheWindow();
    void replyRows_data();
    void replyRows();
    void senders_data();
    void senders();
    void metadataPollAndNameFocus();
    void refusedSongEndsTheMetadataRound();
    void statusAndLevels_data();
    void statusAndLevels();
    void levelDatagramFeedsEveryBar();
    void levelsNeedAnAes67Device();
    void friendlyName();
    void presetValuesOutOfRangeKeepTheControls();
    void presetGainTakesTheWholeDbSent_data();
    void presetGainTakesTheWholeDbSent();
    void damagedPresetRefusedWhole_data();
    void damagedPresetRefusedWhole();

private:
    template <typename T> T *widget(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }
    void reply(const QByteArray &text)
    {
        plugin->recvVelmarAsciiMsg("Bt-1", text);
        QMetaObject::invokeMethod(window, "update_gui");
    }
    QByteArray status(int format, QList<QPair<int, int>> bytes) const
    {
        QByteArray d(27, '\0');
        d[0] = char(0x80);
        d[1] = char(format);
        d[format >= 3 ? 7 : 3] = 2;
        for (const auto &b : bytes)
            d[b.first] = char(b.second);
        return d;
    }

    QPluginLoader loader { QStringLiteral(TESSIKBT_PLUGIN) };
    AES67Devices list;
    AES67Device *dev = nullptr;
    FakeDevice fake;
    QPointer<TavroPlugin> plugin;
    QWidget *window = nullptr;
};

void TestTessikBtPlugin::initTestCase()
{
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
    auto *factory = qobject_cast<TavroPluginFactory *>(loader.instance());
    QVERIFY(factory);
    QCOMPARE(factory->pluginName(), QStringLiteral("Tessik_BT_Plugin"));
    QCOMPARE(factory->productId(), QStringLiteral("16"));
    QCOMPARE(factory->modelNames(), QStringList { "TessikBT" });
    QCOMPARE(factory->aes67RxChannelCount(), 2);
    QCOMPARE(factory->aes67TxChannelCount(), 4);
    QVERIFY(!factory->pluginImage().isNull());
    dev = new AES67Device(&list);
    dev->setName("Bt-1");
    dev->setModel("TessikBT");
    dev->setMcuVersion((1u << 24) | (0u << 16));
    list.addDeviceByName(dev, taDevice::DEV_TYPE_AES67);
    dev->setPresent(true);
    QByteArray b0(96, '\0');
    b0[1] = 3;
    b0[2] = 2;
    b0[7] = 1;
    dev->handleConfigData(b0);
    plugin = factory->createPlugin(nullptr);
    fake.attach(plugin);
    factory->initPlugin(plugin, &list, dev);
    window = plugin->mainWindow();
    QVERIFY(window);
    window->resize(768, 596);
    window->show();
}

void TestTessikBtPlugin::cleanupTestCase()
{
    if (!qEnvironmentVariableIsEmpty("TESSIKBT_SHOT"))
        window->grab().save(qEnvironmentVariable("TESSIKBT_SHOT"));
    delete plugin;
}

void TestTessikBtPlugin::queryFillsTheWindow()
{
    QVERIFY(!widget<QWidget>("plugin_frame")->isEnabled());
    QCOMPARE(widget<QLabel>("avrcp_track_label")->text(), QStringLiteral("NA"));
    QTRY_COMPARE(fake.sets().mid(0, 5),
        QStringList({ "QUERY\r", "GETDEVICENAME\r", "NETCFG\r", "BTCMODE\r", "BTMODE\r" }));
    QTRY_COMPARE(widget<QLineEdit>("bt_name_lineEdit")->text(), QStringLiteral("Car Kit"));
    QVERIFY(widget<QRadioButton>("in_4_sel_b_radioButton")->isChecked());
    QCOMPARE(widget<QWidget>("out_1_vmdspgain")->property("gain").toDouble(), -12.0);
    QCOMPARE(widget<QWidget>("out_2_vmdspgain")->property("button1").toBool(), true);
    QCOMPARE(widget<QLineEdit>("bt_status_lineEdit")->text(), QStringLiteral("Connected"));
    // A refused BTMODE still ends the query (the signal poll starts); its controls stay hidden.
    QTRY_VERIFY_WITH_TIMEOUT(fake.noWait.contains("BTSIGNAL\r"), 3000);
    QVERIFY(!widget<QWidget>("bt_audio_bridge_comboBox")->isVisible());
    QVERIFY(widget<QWidget>("bt_connect_mode_comboBox")->isVisible());
    QCOMPARE(widget<QComboBox>("bt_connect_mode_comboBox")->currentIndex(), 1);
    // The page's load of the AES67 configuration enables both tabs.
    plugin->applyAES67Config("Bt-1");
    QVERIFY(widget<QWidget>("plugin_frame")->isEnabled());
    // MCU 1.0.x: no pairing priority.
    QVERIFY(!widget<QWidget>("pairing_priority_pushButton")->isVisible());
    QCOMPARE(fake.sets().size(), 5);
}

void TestTessikBtPlugin::replyRows_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("status 5") << QByteArray("ACK BTS 5\r\n") << "bt_status_lineEdit"
                              << "text" << QVariant("Connected - AVRCP + Metadata");
    QTest::newRow("status 0") << QByteArray("ACK BTS 0\r\n") << "avrcp_album_label"
                              << "text" << QVariant("NA");
    QTest::newRow("status 9 changes nothing") << QByteArray("ACK BTS 9\r\n") << "bt_status_lineEdit"
                                              << "text" << QVariant("Idle");
    QTest::newRow("signal average") << QByteArray("ACK BTSIGNAL 0 -75\r\n") << "bt_sig_spinBox"
                                    << "value" << QVariant(-75);
    QTest::newRow("signal without value") << QByteArray("ACK BTSIGNAL 0\r\n") << "bt_sig_spinBox"
                                          << "value" << QVariant(-75);
    QTest::newRow("title with NACK")
        << QByteArray("ACK BTSONG \"NACK Attack of the Very Long Title Here\"\r\n")
        << "avrcp_track_label"
        << "toolTip" << QVariant("NACK Attack of the Very Long Title Here");
    QTest::newRow("remote mute") << QByteArray("ACK BTMUTE 1\r\n") << "avrcp_toggle_mute_pushButton"
                                 << "checked" << QVariant(true);
    QTest::newRow("name holding keys")
        << QByteArray("ACK QUERY BTN=ANDROID\xb7ID=ON\r\n") << "identify_checkBox"
        << "checked" << QVariant(false);
    QTest::newRow("name holding keys, name")
        << QByteArray("ACK QUERY BTN=ANDROID\xb7ID=ON\r\n") << "bt_name_lineEdit"
        << "text" << QVariant("ANDROID ID=ON");
    // As 0 a volume that is no number would show full volume (0 dB) and the next mute click
    // would send it: the fader keeps the -12 of the start-up query.
    QTest::newRow("volume no number keeps the fader")
        << QByteArray("ACK QUERY OV1=loud OM1=OFF\r\n") << "out_1_vmdspgain"
        << "gain" << QVariant(-12.0);
    QTest::newRow("lockdown") << QByteArray("ACK BTL 1\r\n") << "lockdown_checkBox"
                              << "checked" << QVariant(true);
    QTest::newRow("unknown reply") << QByteArray("HELLO 1\r\n") << "lockdown_checkBox"
                                   << "checked" << QVariant(true);
}

void TestTessikBtPlugin::replyRows()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, object);
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    const int noWait = fake.noWait.size();
    this->reply(reply);
    QObject *target = window->findChild<QObject *>(object);
    const QVariant shown = target->property(property.toLatin1());
    // A read-only field may show the text elided, the whole of it as tool tip.
    if (shown != value && property == QLatin1String("text"))
        QCOMPARE(target->property("toolTip"), value);
    else
        QCOMPARE(shown, value);
    if (QTest::currentDataTag() == QByteArray("status 5")) {
        QVERIFY(widget<QTabWidget>("avrcp_tabWidget")->tabBar()->isVisible());
        QVERIFY(fake.noWait.mid(noWait).contains("BTCDN\r"));
    } else if (QTest::currentDataTag() == QByteArray("status 0")) {
        QVERIFY(!widget<QTabWidget>("avrcp_tabWidget")->tabBar()->isVisible());
        QCOMPARE(widget<QLabel>("avrcp_artist_label")->text(), QStringLiteral("NA"));
    } else if (QTest::currentDataTag() == QByteArray("signal average")) {
        QVERIFY(widget<VmLED>("bt_sig_avg_vmled")->state());
        QVERIFY(!widget<VmLED>("bt_sig_good_vmled")->state()
            && !widget<VmLED>("bt_sig_bad_vmled")->state());
    }
}

void TestTessikBtPlugin::senders_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("changed");
    QTest::newRow("input 3 B") << "in_3_sel_b_radioButton" << QByteArray("IS 3 B\r") << true;
    QTest::newRow("input 4 A+B") << "in_4_sel_ab_radioButton" << QByteArray("IS 4 A+B\r") << true;
    QTest::newRow("identify") << "identify_checkBox" << QByteArray("ID 1\r") << false;
    QTest::newRow("pairing button lock") << "lockdown_checkBox" << QByteArray("BTL 0\r") << true;
    QTest::newRow("activate pairing")
        << "activate_pairing_pushButton" << QByteArray("BTB\r") << false;
    QTest::newRow("play") << "avrcp_play_pushButton" << QByteArray("BTPLAY\r") << false;
    QTest::newRow("pause") << "avrcp_pause_pushButton" << QByteArray("BTPAUSE\r") << false;
    QTest::newRow("stop") << "avrcp_stop_pushButton" << QByteArray("BTSTOP\r") << false;
    QTest::newRow("previous") << "avrcp_prev_track_pushButton" << QByteArray("BTPREV\r") << false;
    QTest::newRow("next") << "avrcp_next_track_pushButton" << QByteArray("BTNEXT\r") << false;
    QTest::newRow("volume down") << "avrcp_vol_down_pushButton" << QByteArray("BTVOLDN\r") << false;
    QTest::newRow("volume up") << "avrcp_vol_up_pushButton" << QByteArray("BTVOLUP\r") << false;
    QTest::newRow("remote mute") << "avrcp_toggle_mute_pushButton" << QByteArray("BTMUTE 0\r")
                                 << false;
}

void TestTessikBtPlugin::senders()
{
    QFETCH(QString, object);
    QFETCH(QByteArray, command);
    QFETCH(bool, changed);
    plugin->setSettingsChanged(false);
    const int from = fake.wire.size();
    auto *button = window->findChild<QAbstractButton *>(object);
    QVERIFY(button);
    button->setEnabled(true);
    button->click();
    QTRY_COMPARE(fake.wire.mid(from), QList<QByteArray> { command });
    QCOMPARE(plugin->settingsChanged(), changed);
}

void TestTessikBtPlugin::metadataPollAndNameFocus()
{
    // A song reply of an earlier case re-armed the poll: let that round pass on another tab.
    widget<QTabWidget>("avrcp_tabWidget")->setCurrentIndex(0);
    QTest::qWait(1200);
    reply("ACK BTS 5\r\n");
    const int from = fake.noWait.size();
    widget<QTabWidget>("avrcp_tabWidget")->setCurrentIndex(1);
    QTest::qWait(300);
    QVERIFY(!fake.noWait.mid(from).contains("BTSONG\r"));
    QTRY_VERIFY_WITH_TIMEOUT(fake.noWait.mid(from).contains("BTSONG\r"), 3000);
    QCOMPARE(
        fake.noWait.mid(from).indexOf("BTALBUM\r") + 2, fake.noWait.mid(from).indexOf("BTSONG\r"));
    // Each song reply re-arms the poll; leaving the tab ends the chain.
    reply("ACK BTSONG \"One\"\r\n");
    widget<QTabWidget>("avrcp_tabWidget")->setCurrentIndex(0);
    QTest::qWait(1300);
    const int after = fake.noWait.size();
    QTest::qWait(1200);
    QCOMPARE(fake.noWait.mid(after).count("BTSONG\r"), 0);

    // Focusing the name field shows the whole name behind an elided display.
    auto *field = widget<QLineEdit>("bt_name_lineEdit");
    field->setText("Short");
    field->setToolTip("The whole name");
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(field, &in);
    QCOMPARE(field->text(), QStringLiteral("The whole name"));
    field->setToolTip(QString());
}

// A refusal of the song question asks nothing more: the round ends there.
void TestTessikBtPlugin::refusedSongEndsTheMetadataRound()
{
    reply("ACK BTS 5\r\n");
    auto *tabs = widget<QTabWidget>("avrcp_tabWidget");
    tabs->setCurrentIndex(0);
    QTest::qWait(1200);
    int from = fake.noWait.size();
    tabs->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(fake.noWait.mid(from).contains("BTSONG\r"), 3000);
    // The acknowledgement of the song asks again a second later; the refusal does not.
    reply("ACK BTSONG \"One\"\r\n");
    from = fake.noWait.size();
    QTRY_VERIFY_WITH_TIMEOUT(fake.noWait.mid(from).contains("BTSONG\r"), 3000);
    reply("NACK BTSONG\r\n");
    from = fake.noWait.size();
    QTest::qWait(2500);
    QCOMPARE(fake.noWait.mid(from).count("BTALBUM\r"), 0);
    tabs->setCurrentIndex(0);
}

void TestTessikBtPlugin::statusAndLevels_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("txLit");
    QTest::addColumn<double>("out1Pre");
    QTest::newRow("format 2 green") << status(2, { { 12, 0 } }) << true << 0.0;
    QTest::newRow("format 2 off") << status(2, { { 12, 3 } }) << false << 0.0;
    QTest::newRow("format 4 off") << status(4, { { 17, 0 } }) << false << 0.0;
    QTest::newRow("levels") << QByteArray::fromHex("81000204f6ece2d8cec4") << false << -10.0;
    QTest::newRow("levels beyond the widgets")
        << QByteArray::fromHex("810009090a0b0c0d0e0f10111213141516") << false << 10.0;
    QTest::newRow("levels cut short") << QByteArray::fromHex("810002ff") << false << 10.0;
}

void TestTessikBtPlugin::statusAndLevels()
{
    QFETCH(QByteArray, datagram);
    if (quint8(datagram.at(0)) == 0x80)
        dev->setStatusData(datagram);
    plugin->recvAES67Status("Bt-1", datagram);
    QTEST(widget<VmLED>("in_signal_vmled")->state(), "txLit");
    if (quint8(datagram.at(0)) == 0x81)
        QTEST(widget<VmDspGain>("out_1_vmdspgain")->getMeter()->dbValuePort1(), "out1Pre");
}

// Two output levels and four input levels: each output's pre bar takes its level, its post
// bar the gain plus the level (the lowest gain when muted); inputs 1 and 2 share one two-bar
// meter, inputs 3 and 4 have one each.
void TestTessikBtPlugin::levelDatagramFeedsEveryBar()
{
    auto *out1 = widget<VmDspGain>("out_1_vmdspgain");
    auto *out2 = widget<VmDspGain>("out_2_vmdspgain");
    for (auto *g : { out1, out2 }) {
        const QSignalBlocker block(g);
        g->setGain(g == out1 ? -12 : -6);
        g->setButton1(g == out2);
    }
    plugin->recvAES67Status("Bt-1", QByteArray::fromHex("81000204f6ece2d8cec4"));
    QCOMPARE(out1->getMeter()->dbValuePort1(), -10.0);
    QCOMPARE(out1->getMeter()->dbValuePort2(), -22.0);
    QCOMPARE(out2->getMeter()->dbValuePort1(), -20.0);
    QCOMPARE(out2->getMeter()->dbValuePort2(), out2->MinGain());
    QCOMPARE(widget<VMMeter>("vmmeter_1_2")->dbValuePort1(), -30.0);
    QCOMPARE(widget<VMMeter>("vmmeter_1_2")->dbValuePort2(), -40.0);
    QCOMPARE(widget<VMMeter>("vmmeter_3")->dbValuePort1(), -50.0);
    QCOMPARE(widget<VMMeter>("vmmeter_4")->dbValuePort1(), -60.0);
    // Unmuted, the second output's post bar follows its gain too.
    {
        const QSignalBlocker block(out2);
        out2->setButton1(false);
    }
    plugin->recvAES67Status("Bt-1", QByteArray::fromHex("81000200f6ec"));
    QCOMPARE(out2->getMeter()->dbValuePort2(), -26.0);
}

// The stream LEDs and levels are read only while the bound device is an AES67 one.
void TestTessikBtPlugin::levelsNeedAnAes67Device()
{
    auto *factory = qobject_cast<TavroPluginFactory *>(loader.instance());
    taDevices others;
    auto *plain = new taDevice(&others);
    plain->setName("Bt-2");
    plain->setModel("TessikBT");
    others.addDeviceByName(plain, taDevice::DEV_TYPE_AES67);
    QScopedPointer<TavroPlugin> second(factory->createPlugin(nullptr));
    factory->initPlugin(second.data(), &others, plain);
    auto *out1 = second->mainWindow()->findChild<VmDspGain *>("out_1_vmdspgain");
    auto *meter = second->mainWindow()->findChild<VMMeter *>("vmmeter_3");
    const double pre = out1->getMeter()->dbValuePort1();
    const double input = meter->dbValuePort1();
    second->recvAES67Status("Bt-2", QByteArray::fromHex("81000204f6ece2d8cec4"));
    QCOMPARE(out1->getMeter()->dbValuePort1(), pre);
    QCOMPARE(meter->dbValuePort1(), input);
}

void TestTessikBtPlugin::friendlyName()
{
    reply("ACK BTS 0\r\n"); // idle: the name can be changed
    BoxAnswerer boxes;
    auto *field = widget<QLineEdit>("bt_name_lineEdit");
    field->setText("Two Words");
    emit field->editingFinished();
    QCOMPARE(boxes.titles(), QStringList { "Invalid entry" });
    QCOMPARE(field->text(), QStringLiteral("ANDROID ID=ON"));

    field->setText("Desk");
    emit field->editingFinished();
    QVERIFY(plugin->unappliedChanges());
    const int from = fake.wire.size();
    fake.silent << "BTN";
    widget<QAbstractButton>("bt_apply_pushButton")->click();
    QTRY_COMPARE(fake.wire.mid(from), QList<QByteArray> { "BTN Desk\r" });
    QVERIFY(plugin->asciiTimer()->signalsBlocked());
    // A refusal ends the suppression at once: it is the device's answer to the name, so no
    // time-out is hidden after it.
    plugin->recvVelmarAsciiMsg("Bt-1", "NACK BTN\r\n");
    QVERIFY(!plugin->asciiTimer()->signalsBlocked());
    fake.silent.clear();
}

void TestTessikBtPlugin::presetValuesOutOfRangeKeepTheControls()
{
    {
        auto *bridge = widget<QComboBox>("bt_audio_bridge_comboBox");
        const QSignalBlocker block(bridge);
        bridge->setCurrentIndex(2);
    }
    QByteArray file;
    plugin->recvSnapshotData(file);
    QVERIFY(file.contains("<PRODUCT_ID>16</PRODUCT_ID>"));
    QVERIFY(file.contains("<PRODUCT_MCU_VER>V1.0</PRODUCT_MCU_VER>"));
    QString text = QString::fromUtf8(file);
    // A mode outside the three would be sent back as -1, a volume that is no number would
    // read as 0 dB, the loudest: both controls keep their own values.
    text.replace(QRegularExpression("<BTCMODE>\\d</BTCMODE>"), "<BTCMODE>7</BTCMODE>");
    text.replace(QRegularExpression("<OV1>-?\\d+</OV1>"), "<OV1>loud</OV1>");
    text.replace(QRegularExpression("<BTMODE>\\d</BTMODE>"), "<BTMODE>x</BTMODE>");
    file = text.toUtf8();
    QSignalSpy done(plugin, &TavroPlugin::presetLoadFinished);
    const int from = fake.wire.size();
    plugin->sendSnapshotData(file);
    // The GUI thread stays free during the settle time.
    QTest::qWait(200);
    QVERIFY(done.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 5000);
    QVERIFY(done.at(0).at(0).toBool());
    QTRY_COMPARE(fake.sets().mid(from).size(), 10);
    const QStringList sent = fake.sets().mid(from);
    QVERIFY(sent.last().startsWith("BTL "));
    QCOMPARE(sent.first(), QStringLiteral("BTCMODE 1\r"));
    QVERIFY(sent.contains("OV 1 -12\r"));
    QCOMPARE(widget<QComboBox>("bt_connect_mode_comboBox")->currentIndex(), 1);
    // A mode that is no number reads as 0, the first mode.
    QCOMPARE(widget<QComboBox>("bt_audio_bridge_comboBox")->currentIndex(), 0);
    QVERIFY(sent.contains("BTMODE 0\r"));
}

void TestTessikBtPlugin::presetGainTakesTheWholeDbSent_data()
{
    QTest::addColumn<QString>("value"); // OV1 in the file
    QTest::addColumn<int>("dB"); // on the fader and in "OV 1"; the fader starts at -7
    QTest::newRow("-12.5") << "-12.5" << -12;
    QTest::newRow("-13.5") << "-13.5" << -13;
    QTest::newRow("-2.5") << "-2.5" << -2;
    QTest::newRow("-37.8") << "-37.8" << -38;
    QTest::newRow("beyond the range") << "-1e30" << -60;
    // No volume either: read as 0 it would be the loudest, so the fader keeps its value (taken
    // as read, it went out as "OV 1 -2147483648").
    QTest::newRow("nan") << "nan" << -7;
}

// The volume goes out in whole dB with a half rounded up, while the fader's value box shows
// whole dB with a half rounded away from zero: set to -12.5 the fader would read -13 dB with -12
// sent. The fader takes the whole dB that is sent, so it shows what the device has.
void TestTessikBtPlugin::presetGainTakesTheWholeDbSent()
{
    QFETCH(QString, value);
    QFETCH(int, dB);
    QTRY_VERIFY_WITH_TIMEOUT(fake.noWait.contains("BTSIGNAL\r"), 3000); // the query is over
    auto *gain = widget<VmDspGain>("out_1_vmdspgain");
    {
        const QSignalBlocker block(gain);
        gain->setGain(-7);
    }
    QByteArray file;
    plugin->recvSnapshotData(file);
    QString text = QString::fromUtf8(file);
    text.replace(QRegularExpression("<OV1>-?\\d+</OV1>"), "<OV1>" + value + "</OV1>");
    QVERIFY(text.contains("<OV1>" + value + "</OV1>"));
    QSignalSpy done(plugin, &TavroPlugin::presetLoadFinished);
    const int from = fake.wire.size();
    plugin->sendSnapshotData(text.toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 5000);
    QVERIFY(done.at(0).at(0).toBool());
    QTRY_COMPARE(fake.sets().mid(from).size(), 10);
    QVERIFY(fake.sets().mid(from).contains(QStringLiteral("OV 1 %1\r").arg(dB)));
    QCOMPARE(gain->Gain(), double(dB));
    QCOMPARE(gain->spinBox->text(), QStringLiteral("%1 dB").arg(dB));
    QByteArray again;
    plugin->recvSnapshotData(again);
    QVERIFY(again.contains(QStringLiteral("<OV1>%1</OV1>").arg(dB).toUtf8()));
}

void TestTessikBtPlugin::damagedPresetRefusedWhole_data()
{
    QTest::addColumn<QString>("cut"); // the file ends before this element's end tag
    QTest::newRow("in the data") << "</OV2>";
    QTest::newRow("after the data") << "</SNAPSHOT_FILE>";
}

// A file that breaks off after a good header would be applied up to the break and re-sent,
// leaving the device half set: it is refused whole, named damaged, and nothing is sent.
void TestTessikBtPlugin::damagedPresetRefusedWhole()
{
    QFETCH(QString, cut);
    QByteArray file;
    plugin->recvSnapshotData(file);
    auto *gain = widget<VmDspGain>("out_1_vmdspgain");
    const double before = gain->Gain();
    QString text = QString::fromUtf8(file);
    text.replace(QRegularExpression("<OV1>-?\\d+</OV1>"), "<OV1>-41</OV1>");
    text = text.left(text.indexOf(cut));
    QVERIFY(text.contains("<OV1>-41</OV1>"));
    QSignalSpy done(plugin, &TavroPlugin::presetLoadFinished);
    const int from = fake.wire.size();
    BoxAnswerer boxes;
    plugin->sendSnapshotData(text.toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 5000);
    QVERIFY(!done.at(0).at(0).toBool());
    QCOMPARE(boxes.titles(), QStringList { "Corrupt preset file" });
    QTest::qWait(2500); // past the settle time and the gap between the two modes
    QCOMPARE(fake.sets().mid(from), QStringList());
    QCOMPARE(gain->Gain(), before);
}

QTEST_MAIN(TestTessikBtPlugin)
#include "tst_tessikbt_plugin.moc"
