/*
 * Loads the built plug-in through QPluginLoader and drives its window against FakeWelmo, a TCP
 * device living in the test's own thread. init prepares a fresh fake, device list and box answerer
 * for every test row; open then creates the plug-in, and waitSynced waits until the window has
 * taken over the device's values. From there the tests act on widgets found by object name, or
 * call slots by name, and check both what the window shows and which bytes the fake logged.
 * Because fake and window share one thread, waiting has to keep the event loop running.
 */
#include <QtTest>

#include <QDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPluginLoader>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QWheelEvent>

#include "BoxAnswerer.h"
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "FakeWelmo.h"
#include "SilentPort.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VmDspGain.h"

namespace {

const QHostAddress deviceAddress(QStringLiteral("127.0.57.5"));

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Builds a minimal snapshot file whose file version, product name and MCU version can each be made
// wrong on its own; the product ID stays 1.
QByteArray snapshot(const QString &version, const QString &name, const QString &mcu)
{
    return QStringLiteral("<?xml version=\"1.0\"?><SNAPSHOT_FILE><SNAPSHOT_INFO><FILE_VER>%1"
                          "</FILE_VER><PRODUCT_ID>1</PRODUCT_ID><PRODUCT_NAME>%2</PRODUCT_NAME>"
                          "<PRODUCT_MCU_VER>%3</PRODUCT_MCU_VER></SNAPSHOT_INFO><SNAPSHOT_DATA/>"
                          "</SNAPSHOT_FILE>")
        .arg(version, name, mcu)
        .toUtf8();
}

} // namespace

class TestWelmoPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void factoryValues();
    void formLayout();
    void firstBurstAndValues();
    void setRequests_data();
    void setRequests();
    void nothingSentWhileDisconnected();
    void secondConnectedStartsNoFill();
    void otherDevicesRepliesIgnored();
    void masterPopup();
    void repliesThatChangeNothing_data();
    void repliesThatChangeNothing();
    void portFields_data();
    void portFields();
    void meters_data();
    void meters();
    void refusedConnectionRetry();
    void refusedConnectionCancel();
    void closeDoesNotWaitForTheDevice_data();
    void closeDoesNotWaitForTheDevice();
    void presets_data();
    void presets();

private:
    void open(bool listen = true);
    void waitSynced();
    // Returns null, with a warning that names the widget, when the window is gone or has no child
    // of this type and name.
    template <typename T> T *w(const QString &name) const
    {
        T *found = window ? window->findChild<T *>(name) : nullptr;
        if (!found)
            qWarning("no widget %s", qPrintable(name));
        return found;
    }
    VmDspGain *fader(int n) const { return w<VmDspGain>(QStringLiteral("vmdspgain_%1").arg(n)); }
    // Collects the messages with flag bit 4 from index from onwards. Leaving out the queries
    // matters because the window repeats its burst of them every few seconds, in between whatever
    // a test is doing.
    QList<QByteArray> setsSince(int from) const
    {
        QList<QByteArray> out;
        for (int i = from; i < fake->received.size(); ++i)
            if (fake->received[i][2] & 4)
                out << fake->received[i];
        return out;
    }

    QPluginLoader loader;
    TavroPluginFactory *factory = nullptr;
    DanteDevices *list = nullptr;
    DanteDevice *device = nullptr;
    // Guarded pointers: they turn null when the object is destroyed, so a test may delete the
    // plug-in itself and cleanup's delete then does nothing.
    QPointer<TavroPlugin> plugin;
    QPointer<QWidget> window;
    FakeWelmo *fake = nullptr;
    BoxAnswerer *boxes = nullptr;
    int closes = 0;
    QList<bool> loads;
};

void TestWelmoPlugin::initTestCase()
{
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
    loader.setFileName(QStringLiteral(WELMO_PLUGIN));
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    factory = qobject_cast<TavroPluginFactory *>(loader.instance());
    QVERIFY(factory);
}

void TestWelmoPlugin::init()
{
    // Runs before every data row. The plug-in is not created here, so that a test can first
    // prepare box answers or silence the fake and then call open.
    boxes = new BoxAnswerer;
    fake = new FakeWelmo;
    closes = 0;
    loads.clear();
    list = new DanteDevices;
    device = new DanteDevice;
    device->setName(QStringLiteral("Welmo-01"));
    device->setModel(QStringLiteral("Welmo"));
    // The major version sits in the upper 16 bits and the minor in the lower, so this is 2.3, the
    // value the preset test finds as V2.3.
    device->setMcuVersion((2 << 16) | 3);
    device->setAddress(deviceAddress);
    device->setMacAddress(QStringLiteral("00:1d:c1:00:57:05"));
    list->addDevice(device);
    device->setPresent(true);
}

// With listen false nothing accepts on the device port, so the first connection attempt is refused
// unless the test has put something else there.
void TestWelmoPlugin::open(bool listen)
{
    if (listen)
        QVERIFY(fake->listen(deviceAddress));
    plugin = factory->createPlugin(nullptr);
    // Both signals are connected before initPlugin, so nothing emitted during start-up is missed.
    connect(plugin, &TavroPlugin::pluginRequestClose, this, [this] { ++closes; });
    connect(plugin, &TavroPlugin::presetLoadFinished, this, [this](bool ok) { loads << ok; });
    factory->initPlugin(plugin, list, device);
    window = plugin->mainWindow();
    QVERIFY(window);
}

void TestWelmoPlugin::waitSynced()
{
    // The frame becomes enabled once the device's values are in. QTRY_VERIFY keeps processing
    // events meanwhile, without which the fake could neither read nor answer.
    QTRY_VERIFY(w<QWidget>("plugin_frame")->isEnabled());
}

void TestWelmoPlugin::cleanup()
{
    // The plug-in goes first, as it was given the list and the device and may still be talking to
    // the fake.
    delete plugin;
    delete list;
    delete fake;
    delete boxes;
}

void TestWelmoPlugin::factoryValues()
{
    QCOMPARE(factory->pluginName(), QStringLiteral("Welmo_Plugin"));
    QCOMPARE(factory->pluginVersion(), QStringLiteral("1.0"));
    QCOMPARE(factory->productId(), QStringLiteral("1"));
    QCOMPARE(factory->modelIds(), QStringList{"Welmo"});
    QCOMPARE(factory->modelNames(), QStringList{"Welmo"});
    QVERIFY(!factory->hasPresets());
    QCOMPARE(factory->presetCount(), 0);
    QCOMPARE(factory->minMcuVersion(), QStringLiteral("1.0"));
    QCOMPARE(factory->pluginKind(), 0);
    QCOMPARE(factory->minFeatureVersion(), QStringLiteral("NA"));
    QVERIFY(!factory->pluginImage().isNull());
}

void TestWelmoPlugin::formLayout()
{
    open(false);
    auto *grid = w<QGridLayout>("gridLayout_2");
    QVERIFY(grid);
    // The strips sit in layouts nested inside the grid, so this looks for the nested layout that
    // contains the widget and returns its cell as (column, row), or (-1, -1) if none does. Fader
    // 16 is at (15, 0) and fader 17 at (0, 1): sixteen strips to a row.
    const auto cellOf = [grid](QWidget *widget) {
        int index = -1;
        for (int i = 0; i < grid->count() && index < 0; ++i)
            if (QLayout *l = grid->itemAt(i)->layout())
                if (l->indexOf(widget) >= 0)
                    index = i;
        int r = -1, c = -1, rs, cs;
        if (index >= 0)
            grid->getItemPosition(index, &r, &c, &rs, &cs);
        return QPoint(c, r);
    };
    QCOMPARE(cellOf(w<QLabel>("label_41")), QPoint(0, 1));
    QCOMPARE(cellOf(fader(17)), QPoint(0, 1));
    QCOMPARE(cellOf(fader(16)), QPoint(15, 0));
    QCOMPARE(w<QLabel>("label_47")->text(), QStringLiteral("CH 32"));
    QCOMPARE(w<QLineEdit>("lineEdit")->text(), QStringLiteral("test..."));
    QCOMPARE(fader(7)->width(), 50);
    QCOMPARE(fader(7)->minimumHeight(), 100);
    // The fader's range ends at -60 dB, so -80 is held at that limit.
    fader(7)->setGain(-80);
    QCOMPARE(fader(7)->Gain(), -60.0);
    auto *master = w<QDoubleSpinBox>("master_atten_doubleSpinBox");
    QCOMPARE(master->decimals(), 3);
    QCOMPARE(master->singleStep(), 0.375);
    QVERIFY(master->isReadOnly());
    QCOMPARE(w<QLineEdit>("req_port_lineEdit")->maxLength(), 5);
    QVERIFY(w<QRadioButton>("post_meter_button_radioButton")->isChecked());
    QVERIFY(!w<QWidget>("apply_port_confg_pushButton")->isEnabled());
    QVERIFY(!w<QWidget>("identify_checkBox")->isVisibleTo(window));
}

void TestWelmoPlugin::firstBurstAndValues()
{
    open();
    waitSynced();
    // One burst is 67 messages: master attenuation, master mute, 32 channel attenuations, 32
    // channel mutes and the ports.
    QVERIFY(fake->received.size() >= 67);
    QList<QByteArray> expected;
    expected << hex("00 01 00 00 04 C2 70 00 00") << hex("00 02 00 00 01 00");
    for (int n = 1; n <= 32; ++n)
        expected << hex("00 03 00 00 05") + char(n) + hex("C2 70 00 00");
    for (int n = 1; n <= 32; ++n)
        expected << hex("00 04 00 00 02") + char(n) + char(0);
    expected << hex("00 05 00 00 08 00 00 DE AF 00 00 DE B0");
    QCOMPARE(fake->received.mid(0, 67), expected);
    // These values are the fake's initial state: channel 5 at -20 dB, channel 3 muted, the master
    // at -12.5 dB and muted.
    QCOMPARE(fader(5)->Gain(), -20.0);
    QVERIFY(fader(3)->Button1());
    QVERIFY(!fader(4)->Button1());
    QCOMPARE(w<QDoubleSpinBox>("master_atten_doubleSpinBox")->value(), -12.5);
    QVERIFY(w<QPushButton>("master_mute_pushButton")->isChecked());
    QCOMPARE(w<QLineEdit>("req_port_lineEdit")->text(), QStringLiteral("57007"));
    QCOMPARE(w<QLineEdit>("resp_port_lineEdit")->text(), QStringLiteral("57008"));
    QCOMPARE(w<QLabel>("dev_ip")->text(), deviceAddress.toString());
    QCOMPARE(w<QLabel>("dev_model")->text(), QStringLiteral("Welmo"));
    // Applying replies sent nothing back.
    QVERIFY(setsSince(0).isEmpty());
    QCOMPARE(fake->connections, 1);
    // The next burst follows about 5 s after the answers.
    QTRY_VERIFY_WITH_TIMEOUT(fake->received.size() >= 134, 8000);
    // The second burst is identical to the first: queries keep their default payload, such as -60
    // dB, although the window now holds other values.
    QCOMPARE(fake->received.mid(67, 67), expected);
}

void TestWelmoPlugin::setRequests_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QList<QByteArray>>("sent");
    // A strip sends its attenuation and its mute as a pair. The close test shows the same for
    // fader 7, where only the gain is touched.
    QTest::newRow("mute strip 3 at -20 dB")
        << 0 << QList<QByteArray>{hex("00 03 04 00 05 03 C1 A0 00 00"), hex("00 04 04 00 02 03 01")};
    // The fake starts with the master muted, so one click unmutes it and the payload is 00.
    QTest::newRow("master mute") << 1 << QList<QByteArray>{hex("00 02 04 00 01 00")};
    QTest::newRow("apply ports 57010/57008")
        << 2 << QList<QByteArray>{hex("00 05 04 00 08 00 00 DE B2 00 00 DE B0")};
    QTest::newRow("master fader to -12 dB") << 3 << QList<QByteArray>{hex("00 01 04 00 04 C1 40 00 00")};
}

void TestWelmoPlugin::setRequests()
{
    QFETCH(int, action);
    QFETCH(QList<QByteArray>, sent);
    open();
    waitSynced();
    // Taken after the sync, so that only messages caused by the action are examined.
    const int from = fake->received.size();
    switch (action) {
    case 0: {
        VmDspGain *f = fader(3);
        f->setButton1(true);
        f->setGain(-20.0);
        break;
    }
    case 1:
        QTest::mouseClick(w<QPushButton>("master_mute_pushButton"), Qt::LeftButton);
        break;
    case 2:
        w<QLineEdit>("req_port_lineEdit")->setText(QStringLiteral("57010"));
        // setText does not emit editingFinished, so the slot is called by name. It has to run
        // before the click, because the apply button stays disabled until a changed port has been
        // accepted.
        QMetaObject::invokeMethod(window, "on_req_port_lineEdit_editingFinished");
        QTest::mouseClick(w<QPushButton>("apply_port_confg_pushButton"), Qt::LeftButton);
        break;
    case 3: {
        auto *box = w<QDoubleSpinBox>("master_atten_doubleSpinBox");
        QTest::mousePress(box, Qt::LeftButton);
        auto *popup = window->findChild<QDialog *>(QStringLiteral("MasterAttenDialog"));
        QVERIFY(popup && popup->isVisible());
        popup->findChild<VmDspGain *>(QStringLiteral("master_atten_widget"))->setGain(-12.0);
        // The box follows the pop-up fader at once, so no waiting is needed here.
        QCOMPARE(box->value(), -12.0);
        break;
    }
    }
    // The messages cross a socket and arrive later, hence the polling. The whole list is compared,
    // so order and number count too.
    QTRY_COMPARE(setsSince(from), sent);
}

void TestWelmoPlugin::nothingSentWhileDisconnected()
{
    open(false);
    QTRY_COMPARE(boxes->seen.size(), 1); // the refused connection
    const int before = fake->received.size();
    fader(7)->setGain(-30.0);
    QTest::mouseClick(w<QPushButton>("master_mute_pushButton"), Qt::LeftButton);
    QTest::qWait(300);
    QCOMPARE(fake->received.size(), before);
}

void TestWelmoPlugin::secondConnectedStartsNoFill()
{
    open();
    waitSynced();
    QTest::qWait(200);
    const int before = fake->received.size();
    // Repeats the connected notice on a window that already has its values. The next regular burst
    // is about 5 s away, so any message within the following second would come from this call.
    QMetaObject::invokeMethod(window, "Connected", Q_ARG(bool, true));
    QTest::qWait(1000);
    QCOMPARE(fake->received.size(), before);
}

// Only the framework's own text traffic passes the plug-in, and only for its device.
void TestWelmoPlugin::otherDevicesRepliesIgnored()
{
    open();
    waitSynced();
    // The running timer marks a text request as awaiting its reply. A reply under another device's
    // name must leave it running, while the same text under the right name stops it.
    plugin->queueAsciiGet(plugin->deviceName(), "VERSION\r");
    QTRY_VERIFY(plugin->asciiTimer()->isActive());
    plugin->recvVelmarAsciiMsg(QStringLiteral("Other-1"), "ACK VERSION 2.3\r\n");
    QVERIFY(plugin->asciiTimer()->isActive());
    plugin->recvVelmarAsciiMsg(plugin->deviceName(), "ACK VERSION 2.3\r\n");
    QVERIFY(!plugin->asciiTimer()->isActive());
}

// The master box opens the pop-up fader below itself; wheel steps over the box reach the fader
// and come back into the box; leaving the pop-up hides it.
void TestWelmoPlugin::masterPopup()
{
    open();
    waitSynced();
    auto *box = w<QDoubleSpinBox>("master_atten_doubleSpinBox");
    auto *popup = window->findChild<QDialog *>(QStringLiteral("MasterAttenDialog"));
    QVERIFY(popup && !popup->isVisible());
    QCOMPARE(int(popup->windowFlags()), 0x40801);
    QCOMPARE(popup->size(), QSize(78, 200));
    const int from = fake->received.size();
    QTest::mousePress(box, Qt::LeftButton);
    QVERIFY(popup->isVisible());
    // The pop-up's top edge lies two pixels below the lower edge of the box.
    QCOMPARE(popup->pos(), box->mapToGlobal(QPoint(0, 2)) + QPoint(0, box->height()));
    QCOMPARE(box->value(), -12.5);
    // An angle delta of -120 is one wheel notch down. The value goes from -12.5 to -12.9, a step
    // of 0.4 that belongs to the fader; the box's own step of 0.375 would have given -12.875.
    QWheelEvent down(QPointF(5, 5), QPointF(box->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, -120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &down);
    QCOMPARE(box->value(), -12.9);
    // -12.9 has no exact float form, so the expected bytes are computed from the same float
    // instead of being written out.
    QTRY_COMPARE(setsSince(from), QList<QByteArray>{hex("00 01 04 00 04") + FakeWelmo::f32(-12.9f)});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(popup, &leave);
    QVERIFY(!popup->isVisible());
    QCOMPARE(box->value(), -12.9);
    // A press on the box toggles: the first one opens the pop-up again, the second hides it.
    QTest::mousePress(box, Qt::LeftButton);
    QVERIFY(popup->isVisible());
    QTest::mousePress(box, Qt::LeftButton);
    QVERIFY(!popup->isVisible());
}

void TestWelmoPlugin::repliesThatChangeNothing_data()
{
    QTest::addColumn<QByteArray>("reply");
    // C1 20 00 00 is -10 dB, which would move fader 5 away from -20 if the window applied answers
    // to sets.
    QTest::newRow("set answer") << hex("00 03 04 00 05 05 C1 20 00 00");
    QTest::newRow("channel 0") << hex("00 03 00 00 05 00 C1 20 00 00");
    QTest::newRow("channel 33") << hex("00 04 00 00 02 21 00");
    // The payload begins with 0, so accepting this wrong length would unmute the master.
    QTest::newRow("master mute length 4") << hex("00 02 00 00 04 00 00 00 00");
    QTest::newRow("type 7") << hex("00 07 00 00 01 00");
}

void TestWelmoPlugin::repliesThatChangeNothing()
{
    QFETCH(QByteArray, reply);
    open();
    waitSynced();
    // The slot is called directly in this thread, so the checks below can follow without waiting.
    QMetaObject::invokeMethod(window, "handleResponse", Q_ARG(QByteArray, reply));
    QCOMPARE(fader(5)->Gain(), -20.0);
    QVERIFY(fader(3)->Button1());
    QVERIFY(w<QPushButton>("master_mute_pushButton")->isChecked());
    // Channel 5 is the one strip the fake does not report at -60 dB; the others must still be
    // there, which would show a reply applied to the wrong strip.
    for (int n = 1; n <= 32; ++n)
        QVERIFY(n == 5 || fader(n)->Gain() == -60.0);
}

void TestWelmoPlugin::portFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("warned");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("applyEnabled");
    // 1024 and 65536 lie just outside the valid range on either side. After the warning the field
    // goes back to the device's port, 57007.
    QTest::newRow("1024") << "1024" << true << "57007" << false;
    QTest::newRow("65536") << "65536" << true << "57007" << false;
    QTest::newRow("abc") << "abc" << true << "57007" << false;
    QTest::newRow("57010") << "57010" << false << "57010" << true;
    // Entering the port already in use is valid but changes nothing, so there is nothing to apply.
    QTest::newRow("unchanged") << "57007" << false << "57007" << false;
}

void TestWelmoPlugin::portFields()
{
    QFETCH(QString, text);
    QFETCH(bool, warned);
    QFETCH(QString, shown);
    QFETCH(bool, applyEnabled);
    open();
    waitSynced();
    auto *field = w<QLineEdit>("req_port_lineEdit");
    field->setText(text);
    QMetaObject::invokeMethod(window, "on_req_port_lineEdit_editingFinished");
    QCOMPARE(boxes->seen.size(), warned ? 1 : 0);
    if (warned)
        QCOMPARE(boxes->seen[0].text,
            QStringLiteral("Warning:  Invalid port number.\nValid range is between 1025-65535"));
    QCOMPARE(field->text(), shown);
    QCOMPARE(w<QWidget>("apply_port_confg_pushButton")->isEnabled(), applyEnabled);
    auto *bar = window->findChild<QStatusBar *>();
    QCOMPARE(bar->currentMessage(),
        applyEnabled ? QStringLiteral("Device connected - Port Settings have changed and need applied")
                     : QStringLiteral("Device connected..."));
}

void TestWelmoPlugin::meters_data()
{
    QTest::addColumn<bool>("post");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("byte");
    QTest::addColumn<double>("level");
    // From byte 1 on the level is (1 - byte) / 2: byte 21 gives -10.0 and byte 41 gives -20.0.
    // Byte 0 is a case of its own and gives 1.0.
    QTest::newRow("pre, byte 0") << false << 1 << 0 << 1.0;
    QTest::newRow("pre, byte 1") << false << 1 << 1 << 0.0;
    QTest::newRow("pre, byte 41") << false << 2 << 41 << -20.0;
    // The formula would give -127, but the meter stops at -70.
    QTest::newRow("pre, byte 255") << false << 1 << 255 << -70.0;
    QTest::newRow("pre, muted channel") << false << 3 << 21 << -10.0;
    // Same channel and byte as the row above: the pre meter ignores the mute and shows -10.0, the
    // post meter drops to -70.0.
    QTest::newRow("post, muted channel") << true << 3 << 21 << -70.0;
    // master -12.5 is muted as well in the fake's state: every post level is offset by -60
    QTest::newRow("post, master muted") << true << 5 << 21 << -70.0;
}

void TestWelmoPlugin::meters()
{
    QFETCH(bool, post);
    QFETCH(int, channel);
    QFETCH(int, byte);
    QFETCH(double, level);
    open();
    waitSynced();
    (post ? w<QRadioButton>("post_meter_button_radioButton") : w<QRadioButton>("pre_meter_radioButton"))
        ->setChecked(true);
    // The leading 2 is what Qt's SIGNAL macro puts in front of a signature. Writing it by hand
    // allows a name composed at run time, such as meter3Change for channel 3.
    QSignalSpy spy(window, QStringLiteral("2meter%1Change(double)").arg(channel).toLatin1());
    QVector<quint8> levels(32, 253);
    // Channels count from 1 and the vector from 0, so channel 5 is written to levels[4].
    levels[channel - 1] = quint8(byte);
    plugin->handleMetering(QStringLiteral("Welmo-01"), {}, levels);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toDouble(), level);
    // Another device's metering does not reach the window.
    plugin->handleMetering(QStringLiteral("Other"), {}, levels);
    QCOMPARE(spy.count(), 1);
}

void TestWelmoPlugin::refusedConnectionRetry()
{
    boxes->answers << QMessageBox::Retry;
    // Set before open, since the refusal follows soon after it. The fake starts listening only
    // while the box is up, so the first attempt fails and the retry finds a device.
    boxes->onceOpen = [this] { QVERIFY(fake->listen(deviceAddress)); };
    open(false);
    waitSynced();
    QCOMPARE(boxes->seen.size(), 1);
    QCOMPARE(boxes->seen[0].text,
        QStringLiteral("Warning:  Communications with the device have timed out."));
    QCOMPARE(fake->connections, 1);
    QCOMPARE(closes, 0);
}

void TestWelmoPlugin::refusedConnectionCancel()
{
    boxes->answers << QMessageBox::Cancel;
    open(false);
    QTRY_COMPARE(closes, 1);
    // Leaves time for a second box or another attempt to show itself; after Cancel there must be
    // none.
    QTest::qWait(300);
    QCOMPARE(boxes->seen.size(), 1);
}

void TestWelmoPlugin::closeDoesNotWaitForTheDevice_data()
{
    QTest::addColumn<bool>("accepts");
    QTest::newRow("never accepts the connection") << false;
    QTest::newRow("accepts, never answers") << true;
}

// The socket thread waits up to 5 s for a connection and for each reply; closing the window
// must not freeze the program for that long, and still sends the change just made and closes
// the connection.
void TestWelmoPlugin::closeDoesNotWaitForTheDevice()
{
    QFETCH(bool, accepts);
    // Declared outside the branch so that the port stays blocked until the plug-in has been
    // deleted.
    std::unique_ptr<SilentPort> silent;
    if (accepts) {
        // The fake still accepts and logs, so all 67 queries arrive although none is answered, and
        // the plug-in is left waiting for replies.
        fake->answer = false;
        open();
        QTRY_VERIFY(fake->received.size() >= 67);
        // Changed immediately before the window goes away, so the message still has to be sent
        // during closing.
        fader(7)->setGain(-30.0);
    } else {
        // 57005 is the port the plug-in connects to. The fake is not listening in this row, so the
        // port is free to take.
        silent = std::make_unique<SilentPort>(deviceAddress, 57005);
        QVERIFY(silent->isListening());
        open(false);
        QTest::qWait(500); // the connection attempt is under way
    }
    QElapsedTimer held;
    held.start();
    delete plugin;
    // One second is far below the 5 s a pending connection or reply may take, so a destructor that
    // sat out either wait would fail here.
    QVERIFY2(held.elapsed() < 1000, qPrintable(QStringLiteral("held %1 ms").arg(held.elapsed())));
    QVERIFY(boxes->seen.isEmpty());
    if (!accepts)
        return;
    // The fake shares this thread and could not read during the delete, so the data is picked up
    // now while polling. C1 F0 00 00 is -30 dB.
    QTRY_COMPARE(setsSince(67),
        (QList<QByteArray>{hex("00 03 04 00 05 07 C1 F0 00 00"), hex("00 04 04 00 02 07 00")}));
    // The fake never closes this socket itself, so the unconnected state shows that the plug-in
    // ended the connection.
    QTRY_COMPARE(fake->peer->state(), QAbstractSocket::UnconnectedState);
}

void TestWelmoPlugin::presets_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("accepted");
    // An empty file tells the test to let the plug-in write the snapshot itself and to check its
    // content first.
    QTest::newRow("own") << QByteArray() << true;
    QTest::newRow("other model") << snapshot("1.0", "Borsk", "V2.3") << false;
    QTest::newRow("FILE_VER 0.9") << snapshot("0.9", "Welmo", "V2.3") << false;
    QTest::newRow("MCU V0.9") << snapshot("1.0", "Welmo", "V0.9") << false;
    // The minimum is inclusive: V1.0 equals the factory's minMcuVersion and passes, while V0.9 is
    // turned down.
    QTest::newRow("MCU V1.0") << snapshot("1.0", "Welmo", "V1.0") << true;
}

void TestWelmoPlugin::presets()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, accepted);
    open();
    waitSynced();
    if (file.isEmpty()) {
        plugin->recvSnapshotData(file);
        QXmlStreamReader xml(file);
        QStringList seen;
        // readElementText fails on an element that has child elements, so the three containers are
        // recorded with an empty value and only the leaves have their text read.
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement)
                seen << xml.name().toString() + "=" + (xml.name() == QLatin1String("SNAPSHOT_INFO") || xml.name() == QLatin1String("SNAPSHOT_FILE") || xml.name() == QLatin1String("SNAPSHOT_DATA") ? QString() : xml.readElementText());
        QCOMPARE(seen, (QStringList{"SNAPSHOT_FILE=", "SNAPSHOT_INFO=", "FILE_VER=1.0", "PRODUCT_ID=1",
                           "PRODUCT_NAME=Welmo", "PRODUCT_MCU_VER=V2.3", "SNAPSHOT_DATA="}));
        // Checks that the file is indented, with four spaces in front of the first nested element.
        QVERIFY(file.contains("\n    <SNAPSHOT_INFO>"));
    }
    const int from = fake->received.size();
    QCOMPARE(plugin->checkSnapshotInfo(file), accepted);
    plugin->sendSnapshotData(file);
    QCOMPARE(loads, QList<bool>{accepted});
    // Both the check and the load have seen the file by now, yet a rejected one must have raised
    // exactly one warning.
    QCOMPARE(boxes->titles(), accepted ? QStringList() : QStringList{"Version Warning"});
    QTest::qWait(200);
    // Loading a preset must not send any set to the device, not even when the file is accepted.
    QVERIFY(setsSince(from).isEmpty());
}

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestWelmoPlugin)
#include "tst_welmo_plugin.moc"
