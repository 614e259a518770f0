/*
 * Runs the strip dialogs inside a real Corvan_MainWindow that talks to a recording plug-in instead
 * of a device. An edit must leave the window as one set command, the reply must patch the JSON
 * replies the window stores, and dataChanged must carry the store to the open dialogs. Each test
 * builds its own Bench, feeds replies through the window's receive method and looks dialogs up
 * among the application's top-level widgets. That lookup is application-wide, so a dialog left
 * over from an earlier bench would be found too. Connections are judged by counting receivers of
 * the window's signals before and after a dialog opens or closes.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "Corvan_MainWindow.h"
#include "Overlay.h"
#include "RecordingPlugin.h"
#include "StripDialogs.h"
#include "VmDspGain.h"
#include "VmLED.h"
#include "VmMeter.h"

using namespace DspForms;

namespace {

// The window with the signal receiver count open to the test.
class Window : public Corvan_MainWindow
{
public:
    using Corvan_MainWindow::Corvan_MainWindow;
    // receivers() is protected in QObject, hence the subclass. It expects the text made by
    // SIGNAL(), including the code character the macro puts in front.
    int listeners(const char *signal) const { return receivers(signal); }
};

// One plug-in with its window, built anew for each test or data row. The destructor body runs
// before the members are destroyed, so the factory and the directory still exist while the plug-in
// is being deleted.
struct Bench
{
    // A new directory for each bench, removed with it, so data files found through XDG_DATA_HOME
    // do not pass from one test to the next.
    QTemporaryDir home;
    // The plug-in is given the address of this member, so it has to live longer than the plug-in.
    RecordingFactory factory;
    RecordingPlugin *plugin;
    // The bench does not delete the window itself, it deletes only the plug-in.
    Window *window;

    Bench()
    {
        // Set before the plug-in and the window exist, so that a data path looked up during their
        // construction already points into the temporary directory.
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        factory.models = QStringList { "CORVAN" };
        plugin = new RecordingPlugin;
        plugin->setFactory(&factory);
        window = new Window(plugin);
    }
    ~Bench() { delete plugin; }

    corvan::DataModel &data() { return window->data(); }
    // The reply goes in as serialized text under the plug-in's own device name, so the window's
    // parsing and its confirmation handling are part of what is tested.
    void reply(const QJsonObject &r) { window->recvVelmarAsciiMsg(plugin->deviceName(), QJsonDocument(r).toJson(QJsonDocument::Compact)); }
    // The open top-level dialogs of a class.
    template <typename T> QList<T *> dialogs() const
    {
        // The dialogs have no parent, so the window's children would not include them. A hidden
        // dialog is still listed until it is deleted, which is why the tests wait for deletion
        // before they open the next one.
        QList<T *> out;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<T *>(w))
                out << d;
        }
        return out;
    }
};

// Builds a whole reply around a value, since the window's store keeps replies and not bare values:
// "[1]" becomes an object with result "OK" and value [1]. Text that is not valid JSON gives an
// empty object.
QJsonObject stored(const char *valueJson)
{
    return QJsonDocument::fromJson(QByteArray("{\"result\":\"OK\",\"value\":") + valueJson + "}").object();
}

// The signals whose receivers openRaiseClose counts. A dialog connected to a signal that is not in
// this table would go unnoticed there.
const char *const WindowSignals[] = { SIGNAL(meteringLevels(QByteArray)), SIGNAL(dataChanged()), SIGNAL(flexIO(int, int)),
    SIGNAL(usbMode(int, int)), SIGNAL(poePlus(bool)), SIGNAL(status_logic_in_changed()),
    SIGNAL(status_logic_out_changed()), SIGNAL(status_amp_fault_changed()),
    SIGNAL(usb_host_status_changed(QString, QString)) };

} // namespace

class TestCorvanStripHosting : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void senders_data();
    void senders();
    void confirmationPatchesTheStore();
    void openRaiseClose_data();
    void openRaiseClose();
    void refreshStepsOnOpen();
    void destructorClosesAll();
};

// The types must be known to the meta-object system before the first bench, because the edits
// travel inside QVariant and through signal spies.
void TestCorvanStripHosting::initTestCase()
{
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
    qRegisterMetaType<StripEdit>();
    qRegisterMetaType<ChannelEdit>();
}

// Each row names a window slot, the edit given to it and the exact command text. Channels count
// from 0, so "input 1" is channel 0. An id has meaning only together with its slot: 0 is phantom
// power on analog inputs, mute on outputs and the limiter on transmit strips.
void TestCorvanStripHosting::senders_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("id");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("sent");  // empty = nothing

    const QString in = "onUiDspAnalogInStripChange", rx = "onUiDspNetRxStripChanged", usbIn = "onUiDspUsbInStripChanged",
                  out = "onUiDspAnalogOutStripChange", tx = "onUiDspNetTxStripChanged", usbOut = "onUiDspUsbOutStripChanged";
    // Booleans go out as the numbers 1 and 0. The texts are compared as strings, so the space
    // before "value" counts as well.
    QTest::newRow("phantom power on input 1") << in << 0 << 0 << QVariant(true)
                                              << R"({"set":"/preset/inputs/0/phantom_power", "value":1})";
    QTest::newRow("phantom power off") << in << 3 << 0 << QVariant(false)
                                       << R"({"set":"/preset/inputs/3/phantom_power", "value":0})";
    // The pad is sent as a text and not as 1 or 0: "8dB" when on, "none" when off.
    QTest::newRow("pad on") << in << 1 << 1 << QVariant(true) << R"({"set":"/preset/inputs/1/pad", "value":"8dB"})";
    QTest::newRow("pad off") << in << 1 << 1 << QVariant(false) << R"({"set":"/preset/inputs/1/pad", "value":"none"})";
    // The preamp gain, id 2, goes under /preset/inputs, while the digital gain, id 5, goes under
    // /preset/dsp/analog_in.
    QTest::newRow("preamp gain") << in << 2 << 2 << QVariant(-8) << R"({"set":"/preset/inputs/2/gain", "value":-8})";
    QTest::newRow("digital mute") << in << 0 << 3 << QVariant(true) << R"({"set":"/preset/dsp/analog_in/0/mute", "value":1})";
    QTest::newRow("invert") << in << 0 << 4 << QVariant(false) << R"({"set":"/preset/dsp/analog_in/0/invert", "value":0})";
    // Gains are cut toward zero and not rounded: -3.7 becomes -3, where rounding would give -4,
    // and 5.9 becomes 5.
    QTest::newRow("gain -3.7 on input 2") << in << 1 << 5 << QVariant(-3.7)
                                          << R"({"set":"/preset/dsp/analog_in/1/gain", "value":-3})";
    // Between -1 and 0 the result has to be a plain 0, as "-0" would fail the text comparison.
    QTest::newRow("gain -0.5") << in << 1 << 5 << QVariant(-0.5) << R"({"set":"/preset/dsp/analog_in/1/gain", "value":0})";
    QTest::newRow("gain -99.9") << in << 1 << 5 << QVariant(-99.9) << R"({"set":"/preset/dsp/analog_in/1/gain", "value":-99})";
    QTest::newRow("gain 12.0") << in << 1 << 5 << QVariant(12.0) << R"({"set":"/preset/dsp/analog_in/1/gain", "value":12})";
    QTest::newRow("gain 5.9") << in << 1 << 5 << QVariant(5.9) << R"({"set":"/preset/dsp/analog_in/1/gain", "value":5})";
    // The analog input ids end at 5, so 6 is the first one that must be ignored.
    QTest::newRow("input id 6 not sent") << in << 0 << 6 << QVariant(true) << QString();
    QTest::newRow("receive mute") << rx << 4 << 0 << QVariant(true) << R"({"set":"/preset/dsp/aes67_in/4/mute", "value":1})";
    QTest::newRow("receive invert") << rx << 7 << 1 << QVariant(true) << R"({"set":"/preset/dsp/aes67_in/7/invert", "value":1})";
    QTest::newRow("receive gain") << rx << 0 << 2 << QVariant(-20.2) << R"({"set":"/preset/dsp/aes67_in/0/gain", "value":-20})";
    QTest::newRow("usb in mute") << usbIn << 1 << 0 << QVariant(false) << R"({"set":"/preset/dsp/usb_in/1/mute", "value":0})";
    QTest::newRow("usb in invert") << usbIn << 0 << 1 << QVariant(true) << R"({"set":"/preset/dsp/usb_in/0/invert", "value":1})";
    QTest::newRow("usb in gain") << usbIn << 0 << 2 << QVariant(19.99) << R"({"set":"/preset/dsp/usb_in/0/gain", "value":19})";
    QTest::newRow("output mute") << out << 0 << 0 << QVariant(true) << R"({"set":"/preset/dsp/analog_out/0/mute", "value":1})";
    QTest::newRow("output gain") << out << 3 << 1 << QVariant(-7.5) << R"({"set":"/preset/dsp/analog_out/3/gain", "value":-7})";
    QTest::newRow("limiter on") << out << 1 << 2 << QVariant(true)
                                << R"({"set":"/preset/dsp/analog_out/1/limiter/enable", "value":1})";
    QTest::newRow("limiter off") << out << 1 << 2 << QVariant(false)
                                 << R"({"set":"/preset/dsp/analog_out/1/limiter/enable", "value":0})";
    QTest::newRow("limiter threshold") << out << 2 << 3 << QVariant(-100)
                                       << R"({"set":"/preset/dsp/analog_out/2/limiter/threshold", "value":-100})";
    // Id 1000 is the signal level of a flex output and goes to /preset/outputs. Its sense is
    // opposite to the input pad: true sends "none" and false sends "40dB".
    QTest::newRow("flex output line") << out << 2 << 1000 << QVariant(true)
                                      << R"({"set":"/preset/outputs/2/pad", "value":"none"})";
    QTest::newRow("flex output mic") << out << 3 << 1000 << QVariant(false)
                                     << R"({"set":"/preset/outputs/3/pad", "value":"40dB"})";
    QTest::newRow("transmit limiter") << tx << 5 << 0 << QVariant(true)
                                      << R"({"set":"/preset/dsp/aes67_out/5/limiter/enable", "value":1})";
    QTest::newRow("transmit threshold") << tx << 0 << 1 << QVariant(-101)
                                        << R"({"set":"/preset/dsp/aes67_out/0/limiter/threshold", "value":-101})";
    // Id 2 is the gain on receive strips, but transmit strips know only the two limiter ids, so
    // nothing may go out.
    QTest::newRow("transmit id 2 not sent") << tx << 0 << 2 << QVariant(true) << QString();
    QTest::newRow("usb out mute") << usbOut << 1 << 0 << QVariant(true) << R"({"set":"/preset/dsp/usb_out/1/mute", "value":1})";
    QTest::newRow("usb out gain") << usbOut << 0 << 1 << QVariant(-0.9) << R"({"set":"/preset/dsp/usb_out/0/gain", "value":0})";
    QTest::newRow("usb out limiter") << usbOut << 0 << 2 << QVariant(true)
                                     << R"({"set":"/preset/dsp/usb_out/0/limiter/enable", "value":1})";
    QTest::newRow("usb out threshold") << usbOut << 1 << 3 << QVariant(-6)
                                       << R"({"set":"/preset/dsp/usb_out/1/limiter/threshold", "value":-6})";
}

// One edit, one set command on the set queue with the settings-changed mark, its path's
// confirmation registered.
void TestCorvanStripHosting::senders()
{
    QFETCH(QString, slot);
    QFETCH(int, channel);
    QFETCH(int, id);
    QFETCH(QVariant, value);
    QFETCH(QString, sent);
    Bench b;
    // The settings-changed mark shows in the plug-in's status line.
    QSignalSpy marked(b.plugin, &TavroPlugin::updatePluginStatus);
    // The nesting is channel first, then id and value, the same shape the dialogs emit.
    const ChannelEdit change { channel, { id, value } };
    using Sender = void (Corvan_MainWindow::*)(QPair<int, QPair<int, QVariant>>);
    // Maps the row's text to a member function. A name without an entry would yield a null member
    // pointer, so the names in the rows must match these keys exactly.
    const QMap<QString, Sender> senders { { "onUiDspAnalogInStripChange", &Corvan_MainWindow::onUiDspAnalogInStripChange },
        { "onUiDspNetRxStripChanged", &Corvan_MainWindow::onUiDspNetRxStripChanged },
        { "onUiDspUsbInStripChanged", &Corvan_MainWindow::onUiDspUsbInStripChanged },
        { "onUiDspAnalogOutStripChange", &Corvan_MainWindow::onUiDspAnalogOutStripChange },
        { "onUiDspNetTxStripChanged", &Corvan_MainWindow::onUiDspNetTxStripChanged },
        { "onUiDspUsbOutStripChanged", &Corvan_MainWindow::onUiDspUsbOutStripChanged } };
    (b.window->*senders.value(slot))(change);
    // The whole list is compared, so a command sent twice fails as well as a wrong one.
    QCOMPARE(b.plugin->only("set:"), sent.isEmpty() ? QStringList() : QStringList { sent });
    // Without a command there is no path whose handler could be looked up.
    if (sent.isEmpty())
        return;
    QCOMPARE(marked.count(), 1);
    QCOMPARE(marked.first(), (QVariantList { "Device connected - Settings have changed", true }));
    // The path is taken from the expected command, because the device repeats it as "param" in its
    // reply and the handler has to be registered under the same text.
    const QString path = QJsonDocument::fromJson(sent.toLatin1()).object().value("set").toString();
    QVERIFY(b.window->dispatcher().hasSetHandler(path));
}

// The device's OK patches the store; an open dialog shows it at the next dataChanged, and a
// refused set leaves the store.
void TestCorvanStripHosting::confirmationPatchesTheStore()
{
    Bench b;
    // Both stored replies are filled before the dialog opens, with two inputs each, so that a
    // patch to one entry can be told from a patch to the other.
    b.data().inputsReply = stored(R"([{"phantom_power":false,"pad":"none","gain":0},{"phantom_power":false,"pad":"none","gain":0}])");
    b.data().dspAnalogInReply = stored(R"([{"mute":false,"invert":false,"gain":0},{"mute":false,"invert":false,"gain":0}])");
    b.window->onAnalogInGainClicked();
    auto *d = b.dialogs<AnalogInGainForm>().value(0);
    QVERIFY(d);
    auto *phantom = d->strip(0)->findChild<QPushButton *>("phantom_power_pushButton");
    phantom->click();
    QCOMPARE(b.plugin->only("set:").filter("phantom_power"), QStringList { R"({"set":"/preset/inputs/0/phantom_power", "value":1})" });
    // The button on screen is already down at this point. Only the stored value has to stay false.
    b.reply({ { "result", "ERROR" }, { "cmd", "set" }, { "param", "/preset/inputs/0/phantom_power" }, { "value", 1 } });
    QCOMPARE(b.data().inputsReply.value("value").toArray().at(0).toObject().value("phantom_power"), QJsonValue(false));
    // The device echoes the number it was sent.
    b.reply({ { "result", "OK" }, { "cmd", "set" }, { "param", "/preset/inputs/0/phantom_power" }, { "value", 1 } });
    // The number 1 has to arrive in the store as the boolean true. The strips read phantom_power
    // as a boolean, and a stored 1 would show as off.
    QCOMPARE(b.data().inputsReply.value("value").toArray().at(0).toObject().value("phantom_power"), QJsonValue(true));
    // The gain of the second input from its fader, confirmed.
    d->strip(1)->fader()->slider->setValue(75);
    // Slider 75 stands for -100 + 75 * 1.2 = -10 dB, the value the device confirms here.
    b.reply({ { "result", "OK" }, { "cmd", "set" }, { "param", "/preset/dsp/analog_in/1/gain" }, { "value", -10 } });
    QCOMPARE(b.data().dspAnalogInReply.value("value").toArray().at(1).toObject().value("gain").toInt(), -10);
    // The screen follows the store at dataChanged, only there.
    phantom->setChecked(false);
    // setChecked moves only the screen while the store still holds true, so a button that is down
    // again after dataChanged must have been read from the store.
    QVERIFY(!phantom->isChecked());
    emit b.window->dataChanged();
    QVERIFY(phantom->isChecked());
    QCOMPARE(d->strip(1)->fader()->Gain(), -10.0);
}

// The block is the middle part of the slot name: "AnalogInGain" leads to onAnalogInGainClicked.
// Signals missing from "wired" must gain no receiver at all.
void TestCorvanStripHosting::openRaiseClose_data()
{
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("wired");  // the window signals the dialog listens to
    QTest::newRow("analog inputs") << "AnalogInGain" << "Analog Inputs"
                                   << QStringList { "meteringLevels", "dataChanged", "flexIO", "status_logic_in_changed",
                                          "status_logic_out_changed" };
    QTest::newRow("AES67 receive") << "NetRxGain" << "AES Network Rx" << QStringList { "meteringLevels", "dataChanged" };
    // The title comes from the window. The form itself is built with the heading "AES Net Rx", so
    // this row also shows that the heading gets replaced.
    QTest::newRow("USB playback") << "UsbInGain" << "USB Playback"
                                  << QStringList { "meteringLevels", "dataChanged", "usbMode", "usb_host_status_changed" };
    QTest::newRow("analog outputs") << "AnalogOutGain" << "Analog Outputs"
                                    << QStringList { "meteringLevels", "dataChanged", "flexIO", "poePlus",
                                           "status_amp_fault_changed" };
    QTest::newRow("AES67 transmit") << "NetTxGain" << "AES Network Tx" << QStringList { "meteringLevels", "dataChanged", "poePlus" };
    QTest::newRow("USB record") << "UsbOutGain" << "USB Record" << QStringList { "meteringLevels", "dataChanged", "usbMode", "poePlus" };
}

// A click opens one dialog, a second raises it; its close removes exactly its connections, and
// the next click opens a fresh one wired once.
void TestCorvanStripHosting::openRaiseClose()
{
    QFETCH(QString, block);
    QFETCH(QString, title);
    QFETCH(QStringList, wired);
    Bench b;
    // A dialog without a parent inherits no style sheet, so the window gets a recognizable one
    // first to show that it is handed on.
    b.window->setStyleSheet("QLabel { color: rgb(1, 2, 3); }");
    // The window's signals may have receivers before any dialog opens, so only the difference from
    // these counts is checked.
    QMap<QString, int> base;
    for (const char *s : WindowSignals)
        base[s] = b.window->listeners(s);
    // A failing QVERIFY inside a lambda records the failure but leaves only the lambda, not the
    // test function.
    auto open = [&] { QVERIFY(QMetaObject::invokeMethod(b.window, qPrintable("on" + block + "Clicked"))); };
    auto expectWired = [&](int times) {
        for (const char *s : WindowSignals) {
            // "2flexIO(int, int)" loses the macro's leading character and everything from the
            // bracket on, which leaves "flexIO".
            const QString name = QString(s).mid(1).section('(', 0, 0);
            QCOMPARE(b.window->listeners(s) - base[s], wired.contains(name) ? times : 0);
        }
    };
    open();
    QCOMPARE(b.dialogs<StripDialog>().size(), 1);
    StripDialog *first = b.dialogs<StripDialog>().first();
    QVERIFY(first->isVisible());
    QVERIFY(!first->isModal());
    QCOMPARE(first->parent(), nullptr);
    QCOMPARE(first->windowTitle(), title);
    QCOMPARE(first->findChild<QLabel *>("block_label")->text(), title);
    QCOMPARE(first->styleSheet(), b.window->styleSheet());
    QVERIFY(!(first->windowFlags() & Qt::WindowContextHelpButtonHint));
    expectWired(1);
    open();
    // The same pointer has to come back, so the second click neither replaced the dialog nor added
    // another.
    QCOMPARE(b.dialogs<StripDialog>(), QList<StripDialog *> { first });
    expectWired(1);

    // Escape: closed, deleted later, disconnected.
    QPointer<StripDialog> gone = first;
    QTest::keyClick(first, Qt::Key_Escape);
    // No event loop has run since the key press, so the connections must have been cut by the
    // close itself and not by the later destruction.
    expectWired(0);
    // The deferred deletion needs a running event loop, which the retrying check provides.
    QTRY_VERIFY(!gone);
    open();
    QCOMPARE(b.dialogs<StripDialog>().size(), 1);
    StripDialog *second = b.dialogs<StripDialog>().first();
    expectWired(1);
    // Its edits reach the window once.
    const int before = b.plugin->only("set:").size();
    // The pattern takes a check box too, because the transmit strips have a limiter check box but
    // no mute button.
    second->strip(0)->findChildren<QAbstractButton *>(QRegularExpression("_(pushButton|checkBox)$")).value(0)->click();
    // A connection surviving from the first dialog, or one made twice, would show up here as more
    // than one new command.
    QCOMPARE(b.plugin->only("set:").size(), before + 1);
    // The title-bar close works the same way.
    gone = second;
    // StripDialog has a signal named close that hides QWidget's function, and the cast reaches the
    // function.
    static_cast<QWidget *>(second)->close();
    expectWired(0);
    QTRY_VERIFY(!gone);
}

// Opening and every further click run the dialog's refresh steps, so it gets the current modes.
void TestCorvanStripHosting::refreshStepsOnOpen()
{
    Bench b;
    // The list covers the flex channels only: entry 0 belongs to strip index 2 and entry 1 to
    // index 3. Flex 3 is therefore an output and flex 4 an input.
    b.data().flexIoModesReply = stored(R"(["output","input"])");
    b.data().usbReply = stored(R"({"mode":"speakerphone_ec"})");
    b.data().statusReply = stored(R"({"power":"PoE","amp_fault":true})");
    // The spies are set before the first click, so that signals sent while a dialog opens are
    // counted.
    QSignalSpy flex(b.window, &Corvan_MainWindow::flexIO);
    QSignalSpy usb(b.window, &Corvan_MainWindow::usbMode);
    QSignalSpy poe(b.window, &Corvan_MainWindow::poePlus);

    b.window->onAnalogInGainClicked();
    auto *in = b.dialogs<AnalogInGainForm>().value(0);
    // One flexIO goes out for each of the two flex channels, so a second click brings the count to
    // 4.
    QCOMPARE(flex.count(), 2);
    QVERIFY(!in->strip(2)->isEnabled());
    QCOMPARE(in->strip(2)->label(), QString("Flex Out 3"));
    QVERIFY(in->strip(3)->isEnabled());
    b.window->onAnalogInGainClicked();
    QCOMPARE(flex.count(), 4);

    b.window->onAnalogOutGainClicked();
    auto *out = b.dialogs<AnalogOutGainForm>().value(0);
    QCOMPARE(poe.count(), 1);
    QVERIFY(out->strip(2)->isEnabled());
    QVERIFY(!out->strip(3)->isEnabled());
    QVERIFY(!out->strip(0)->isEnabled());  // plain PoE
    // The store was filled directly and not by a reply, so the signal has to be sent by hand
    // before the lamp reads amp_fault.
    emit b.window->status_amp_fault_changed();
    QVERIFY(out->findChild<VmLED *>("amp_fault_vmled")->state());

    b.window->onUsbInGainClicked();
    b.window->onUsbOutGainClicked();
    QCOMPARE(usb.count(), 2);
    QVERIFY(!b.dialogs<UsbInForm>().value(0)->strip(1)->isEnabled());
    QVERIFY(!b.dialogs<UsbOutForm>().value(0)->strip(1)->isEnabled());
    // Only the record dialog is clicked after this change, yet the playback dialog follows,
    // because usbMode is a signal of the window that both listen to.
    b.data().usbReply = stored(R"({"mode":"2x2"})");
    b.window->onUsbOutGainClicked();
    QVERIFY(b.dialogs<UsbInForm>().value(0)->strip(1)->isEnabled());

    // The meters of every open dialog follow the window's datagram.
    QByteArray levels(131, '\0');
    levels[0] = char(0x81);
    // Byte 31 belongs to the first analog input, and 0xF6 read as signed is -10. Byte 127 belongs
    // to the first analog output, and its 0xE2 would be -30 if that strip were enabled.
    levels[31] = char(0xF6);
    levels[127] = char(0xE2);
    emit b.window->meteringLevels(levels);
    QCOMPARE(in->strip(0)->fader()->getMeter()->dbValuePort1(), -10.0);
    QCOMPARE(out->strip(0)->fader()->getMeter()->dbValuePort1(), -70.0);  // disabled on plain PoE
    // Byte 129 is still 0, which shows as 0 dB. This proves the datagram did reach the output
    // dialog, and that only the disabled strip ignored it.
    QCOMPARE(out->strip(2)->fader()->getMeter()->dbValuePort1(), 0.0);
}

// The guarded pointers are declared outside the inner block, so they can be examined after the
// bench has gone. They turn null by themselves when their dialog is deleted.
void TestCorvanStripHosting::destructorClosesAll()
{
    QList<QPointer<StripDialog>> open;
    {
        Bench b;
        for (const char *slot : { "onAnalogInGainClicked", "onNetRxGainClicked", "onUsbInGainClicked",
                 "onAnalogOutGainClicked", "onNetTxGainClicked", "onUsbOutGainClicked" })
            QVERIFY(QMetaObject::invokeMethod(b.window, slot));
        for (StripDialog *d : b.dialogs<StripDialog>())
            open << d;
        QCOMPARE(open.size(), 6);
    }
    // The deletion may be deferred, so each pointer is checked repeatedly while events are
    // processed.
    for (const auto &d : open)
        QTRY_VERIFY(!d);
}

// Creates the QApplication that the widgets need and runs the test slots. The .moc include is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestCorvanStripHosting)
#include "tst_corvan_strip_hosting.moc"
