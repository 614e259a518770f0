/*
 * Loads the plug-ins of five analog AES67 device models and drives their real windows against a
 * fake device living in the same process. A Panel loads one plug-in, binds it to a device record
 * and connects it to a FakeDevice, which records outgoing commands and answers them through the
 * event loop. Tests wait for the start-up query, then either move controls and compare the
 * commands recorded, or feed in replies, presets and status datagrams and compare what the
 * controls show. Qt Test calls a function ending in _data first and runs the test of the same name
 * once per row. Panels are local to their tests, so no device state passes from one row to the
 * next.
 */
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPluginLoader>
#include <QRadioButton>
#include <QStatusBar>
#include <QXmlStreamReader>

#include "AES67Device.h"
#include "AES67Devices.h"
#include "BoxAnswerer.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VmDspGain.h"
#include "VmLED.h"
#include "VmMeter.h"

namespace {

// The paths are macros supplied by the build. An unlisted model gives an empty path, so the loader
// has no instance and Panel's factory stays null.
QString pluginFile(const QString &model)
{
    static const QMap<QString, QString> files { { "Dessar", DESSAR_PLUGIN },
        { "Tessik", TESSIK_PLUGIN }, { "Gavrel+", GAVREL_PLUS_PLUGIN },
        { "Nimbro+", NIMBRO_PLUS_PLUGIN }, { "Fasker", FASKER_PLUGIN } };
    return files.value(model);
}

const QStringList models { "Dessar", "Tessik", "Gavrel+", "Nimbro+", "Fasker" };

// A device that acknowledges every command; the query gets the model's reply below.
class FakeDevice : public QObject
{
    Q_OBJECT
public:
    // Commands in the order the plug-in sent them, start-up queries included. sets() filters those
    // out.
    QList<QByteArray> wire;
    // The full reply to QUERY, line ending included. It has to be set before the plug-in starts,
    // because the query belongs to the start-up exchange.
    QByteArray query;

    void attach(QObject *plugin)
    {
        m_plugin = plugin;
        // The plug-in is known here as a plain QObject, so signal and slot are matched by their
        // text at run time. If either signature changes, connect() fails with a warning and wire
        // stays empty.
        connect(plugin, SIGNAL(sendVelmarAsciiMsg(QString, taDevice::e_dev_type, QByteArray)), this,
            SLOT(onSend(QString, taDevice::e_dev_type, QByteArray)));
    }
    // What is left after the three start-up commands are dropped. They are compared whole,
    // carriage return included, so a set command cannot be mistaken for one of them.
    QStringList sets() const
    {
        QStringList out;
        for (const QByteArray &b : wire) {
            if (b != "GETDEVICENAME\r" && b != "NETCFG\r" && b != "QUERY\r")
                out << QString::fromLatin1(b);
        }
        return out;
    }

public slots:
    void onSend(QString dev, taDevice::e_dev_type, QByteArray bytes)
    {
        wire << bytes;
        // The first word selects the reply. For "IG 1 25.0\r" it is IG, which has no answer of its
        // own, so the command is echoed as "ACK IG 1 25.0\r\n".
        const QByteArray word = bytes.trimmed().split(' ').value(0);
        const QByteArray reply = word == "QUERY" ? query
            : word == "GETDEVICENAME"            ? QByteArray("ACK GETDEVICENAME Unit-1\r\n")
            : word == "NETCFG" ? QByteArray("ACK NETCFG MODE=AUTO IP=192.0.2.40\r\n")
                               : "ACK " + bytes.trimmed() + "\r\n";
        // Queued, so the reply reaches the plug-in after its sending code has returned, as one
        // from a network would. The plug-in is not re-entered in the middle of a send, but replies
        // arrive only while the event loop runs.
        QMetaObject::invokeMethod(m_plugin, "recvVelmarAsciiMsg", Qt::QueuedConnection,
            Q_ARG(QString, dev), Q_ARG(QByteArray, reply));
    }

private:
    QObject *m_plugin = nullptr;
};

// One model's plug-in bound to a fake device that has finished its start-up query.
struct Panel
{
    // If the library does not load, the constructor stops early with plugin and window null.
    // queried() then times out on its first wait and returns false before it would use the null
    // plugin.
    explicit Panel(const QString &model, const QByteArray &query = "ACK QUERY ID=OFF\r\n")
        : loader(pluginFile(model))
    {
        fake.query = query;
        factory = qobject_cast<TavroPluginFactory *>(loader.instance());
        if (!factory)
            return;
        dev = new AES67Device(&list);
        dev->setName("Unit-1");
        dev->setModel(model);
        // Major version 1 in the top byte and minor version 4 in the next. Presets saved from this
        // device therefore carry V1.4, which is above the plug-ins' minimum of 1.0.
        dev->setMcuVersion((1u << 24) | (4u << 16) | 2);
        list.addDeviceByName(dev, taDevice::DEV_TYPE_AES67);
        dev->setPresent(true);
        plugin = factory->createPlugin(nullptr);
        // Connected before initPlugin, so that commands sent during initialisation are recorded
        // and answered too.
        fake.attach(plugin);
        factory->initPlugin(plugin, &list, dev);
        window = plugin->mainWindow();
        window->show();
    }
    // Members are destroyed after this body has run, so the plug-in goes while the device list and
    // the fake it is bound to still exist.
    ~Panel() { delete plugin; }
    // Waits first for QUERY to be sent, then for the plug-in's command timer to stop, which is
    // taken as the end of the start-up exchange. Both waits run the event loop, which the fake's
    // queued replies need. Call it before anything that depends on the device's reply.
    bool queried()
    {
        return QTest::qWaitFor([this] { return fake.wire.contains("QUERY\r"); }, 10000)
            && QTest::qWaitFor([this] { return !plugin->asciiTimer()->isActive(); }, 10000);
    }
    template <typename T> T *widget(const QString &name) const
    {
        // Gives null when the model has no such widget or when it is of another class. factory()
        // uses this to pass over inputs a model lacks.
        return window->findChild<T *>(name);
    }
    // Called by name because window is held as a plain QWidget, while update_gui belongs to the
    // plug-in's own window class.
    void gui() { QMetaObject::invokeMethod(window, "update_gui"); }

    QPluginLoader loader;
    AES67Devices list;
    AES67Device *dev = nullptr;
    TavroPluginFactory *factory = nullptr;
    // A QPointer turns null if the plug-in is deleted elsewhere, and the delete in the destructor
    // then does nothing.
    QPointer<TavroPlugin> plugin;
    QWidget *window = nullptr;
    FakeDevice fake;
};

// SNAPSHOT_DATA's elements as "KEY=text".
QStringList dataElements(const QByteArray &file)
{
    // File order is kept, so comparing two lists checks the order of the elements as well as their
    // texts. Header elements such as PRODUCT_ID come before SNAPSHOT_DATA and are left out.
    // readElementText() reads through the closing tag, so the loop goes on at the next sibling.
    QStringList out;
    QXmlStreamReader xml(file);
    bool inData = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("SNAPSHOT_DATA"))
            inData = true;
        else if (xml.isStartElement() && inData)
            out << xml.name().toString() + "=" + xml.readElementText();
    }
    return out;
}

} // namespace

class TestAes67AnalogPlugins : public QObject
{
    Q_OBJECT

private slots:
    // Qt needs the enum registered under the spelling used in the signal's signature before it can
    // carry it as an argument in a queued call.
    void initTestCase() { qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type"); }
    void factory_data();
    void factory();
    void queryFillsTheControls_data();
    void queryFillsTheControls();
    void senders_data();
    void senders();
    void tessikSelectWithNoSourceSendsNothing();
    void presetRoundTrip_data();
    void presetRoundTrip();
    void presetRefused_data();
    void presetRefused();
    void presetGainTakesTheWholeDbSent_data();
    void presetGainTakesTheWholeDbSent();
    void levels();
    void streamStatusLeds();
};

// The counts are seen from the network: received channels feed the analog outputs and transmitted
// channels carry the inputs. Dessar, with two outputs and four inputs, therefore has rx 2 and tx
// 4, and Fasker, with four outputs and no inputs, has rx 4 and tx 0.
void TestAes67AnalogPlugins::factory_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("product");
    QTest::addColumn<int>("rx");
    QTest::addColumn<int>("tx");
    QTest::addColumn<QString>("window");
    QTest::newRow("Dessar") << "Dessar"
                            << "11" << 2 << 4 << "Dessar_MainWindow";
    QTest::newRow("Tessik") << "Tessik"
                            << "13" << 2 << 4 << "Tessik_MainWindow";
    QTest::newRow("Gavrel+") << "Gavrel+"
                             << "23" << 2 << 4 << "Gavrel_Plus_MainWindow";
    QTest::newRow("Nimbro+") << "Nimbro+"
                             << "15" << 2 << 2 << "Nimbro_Plus_MainWindow";
    // Nimbro+ and Fasker share product id 15, so the id alone does not tell the models apart.
    QTest::newRow("Fasker") << "Fasker"
                            << "15" << 4 << 0 << "Fasker_MainWindow";
}

// Checks what the factory reports and how the window looks just after it is built. It does not
// call queried(), so the window is seen before the start-up exchange has finished.
void TestAes67AnalogPlugins::factory()
{
    QFETCH(QString, model);
    QFETCH(QString, product);
    QFETCH(int, rx);
    QFETCH(int, tx);
    QFETCH(QString, window);
    Panel p(model);
    QVERIFY2(p.factory, qPrintable(p.loader.errorString()));
    QCOMPARE(p.factory->pluginName(), model + "_Plugin");
    QCOMPARE(p.factory->pluginVersion(), QStringLiteral("1.0"));
    QCOMPARE(p.factory->productId(), product);
    QCOMPARE(p.factory->modelIds(), QStringList { model });
    QCOMPARE(p.factory->modelNames(), QStringList { model });
    QCOMPARE(p.factory->aes67RxChannelCount(), rx);
    QCOMPARE(p.factory->aes67TxChannelCount(), tx);
    QCOMPARE(p.factory->minMcuVersion(), QStringLiteral("1.0"));
    QVERIFY(p.factory->hasPresets());
    QCOMPARE(p.factory->presetCount(), 10);
    QVERIFY(!p.factory->pluginImage().isNull());
    // Tells the plug-ins' windows apart by their real class name, which the QWidget pointer does
    // not give away.
    QCOMPARE(p.window->metaObject()->className(), qPrintable(window));
    // Built: controls off until the page has shown the configuration.
    QVERIFY(!p.widget<QWidget>("plugin_frame")->isEnabled());
    QCOMPARE(
        p.widget<QStatusBar>("statusbar")->currentMessage(), QStringLiteral("Device connected..."));
    QVERIFY(!p.widget<QWidget>("lockp_checkBox")->isVisible());
    for (int n = 1; n <= 4; ++n) {
        // Models have different numbers of inputs, so a missing line edit is passed over. Panel
        // has already shown the window, so a false isVisible() comes from the edit or a container
        // inside the window.
        if (QWidget *e = p.widget<QWidget>(QStringLiteral("in_%1_name_lineEdit").arg(n)))
            QVERIFY(!e->isVisible());
    }
}

// Each expectation names a widget, a property and the property's text. Gains appear as the
// position in the combo box: on Dessar 25.0 is the third choice, so IG1=25.0 expects
// currentIndex=2.
void TestAes67AnalogPlugins::queryFillsTheControls_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QStringList>("expect"); // object:property=value
    QTest::newRow("Dessar") << "Dessar"
                            << QByteArray("ACK QUERY ID=ON IG1=25.0 PP1=ON IG2=-18.0 PP2=OFF "
                                          "IG3=-3.0 PP3=OFF IG4=40.0 PP4=ON OV1=-12 OM1=ON "
                                          "OV2=-30 OM2=OFF\r\n")
                            << QStringList { "identify_checkBox:checked=true",
                                   "in_1_comboBox:currentIndex=2", "in_3_comboBox:currentIndex=1",
                                   "in_4_comboBox:currentIndex=3",
                                   "in_1_phantom_checkBox:checked=true",
                                   "in_4_phantom_checkBox:checked=true", "out_1_vmdspgain:gain=-12",
                                   "out_1_vmdspgain:button1=true", "out_2_vmdspgain:gain=-30",
                                   "out_2_vmdspgain:button1=false" };
    // Only the reported keys are checked. The three source buttons of an input exclude each other,
    // so B being checked also means A is not.
    QTest::newRow("Tessik") << "Tessik" << QByteArray("ACK QUERY IG2=40.0 IS3=B IS4=A+B\r\n")
                            << QStringList { "in_2_comboBox:currentIndex=3",
                                   "in_3_sel_b_radioButton:checked=true",
                                   "in_3_sel_a_radioButton:checked=false",
                                   "in_4_sel_ab_radioButton:checked=true" };
    // On this model IP is the input level: ON selects pro and OFF consumer. On Nimbro+ the same
    // key switches the pad.
    QTest::newRow("Gavrel+") << "Gavrel+" << QByteArray("ACK QUERY IP3=ON IP4=OFF PP2=ON\r\n")
                             << QStringList { "ch3_pro_radioButton:checked=true",
                                    "ch3_consumer_radioButton:checked=false",
                                    "ch4_consumer_radioButton:checked=true",
                                    "in_2_phantom_checkBox:checked=true" };
    // The reply has no OM2, so button1 of output 2 is still true because the form starts that
    // output muted.
    QTest::newRow("Nimbro+") << "Nimbro+"
                             << QByteArray("ACK QUERY IG1=30.0 IP1=ON IP2=OFF OV2=-24 OV2=-7.5\r\n")
                             << QStringList { "in_1_comboBox:currentIndex=2",
                                    "in_1_pad_checkBox:checked=true",
                                    "in_2_pad_checkBox:checked=false",
                                    // A volume that is no integer is not taken: read as 0 dB it
                                    // would turn the output fully up. The fader keeps -24.
                                    "out_2_vmdspgain:gain=-24", "out_2_vmdspgain:button1=true" };
    QTest::newRow("Fasker") << "Fasker"
                            << QByteArray("ACK QUERY OV3=-90 OM3=ON OV4=-100 OM4=OFF\r\n")
                            << QStringList { "out_3_vmdspgain:gain=-90",
                                   "out_3_vmdspgain:button1=true", "out_4_vmdspgain:gain=-100" };
}

// Compares widget properties with the query reply after the start-up exchange, then makes sure
// that filling the controls did not itself set off commands.
void TestAes67AnalogPlugins::queryFillsTheControls()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, query);
    QFETCH(QStringList, expect);
    Panel p(model, query);
    QVERIFY(p.queried());
    // The order is part of the check: device name, network settings, then the configuration query.
    QCOMPARE(
        p.fake.wire.mid(0, 3), QList<QByteArray>({ "GETDEVICENAME\r", "NETCFG\r", "QUERY\r" }));
    for (const QString &e : expect) {
        const QString object = e.section(':', 0, 0);
        // For "out_1_vmdspgain:gain=-12" the object is out_1_vmdspgain, the property gain and the
        // value -12.
        const QString property = e.section(':', 1).section('=', 0, 0);
        const QString value = e.section('=', 1);
        QObject *o = p.widget<QObject>(object);
        QVERIFY2(o, qPrintable(object));
        // Properties are compared as text, so one loop covers booleans, indexes and gains: true, 2
        // and -12.0 become "true", "2" and "-12". The comparison is retried because the controls
        // may be filled some time after the reply has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(o->property(qPrintable(property)).toString(), value, 5000);
    }
    QCOMPARE(p.widget<QLabel>("dev_name")->text(), QStringLiteral("Unit-1"));
    QCOMPARE(p.widget<QLabel>("dev_model")->text(), model);
    // Filling sends nothing back.
    QTest::qWait(400);
    // The wait before this gives a command caused by the filling time to show up. Without it, an
    // empty list would prove little.
    QCOMPARE(p.fake.sets(), QStringList());
}

// The action is a word and, where needed, a number: "click", "index 2" or "gain -20.4". The sent
// column is the complete list of set commands expected, in order.
void TestAes67AnalogPlugins::senders_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("action"); // "click", "index N", "gain dB"
    QTest::addColumn<QStringList>("sent");
    // Index 2 differs from the index 0 the box starts with. That matters because setCurrentIndex()
    // reports no change when the index stays the same, and nothing would be sent.
    QTest::newRow("Dessar IN 1 +25 dB") << "Dessar"
                                        << "in_1_comboBox"
                                        << "index 2" << QStringList { "IG 1 25.0\r" };
    QTest::newRow("Dessar IN 4 phantom") << "Dessar"
                                         << "in_4_phantom_checkBox"
                                         << "click" << QStringList { "PP 4 1\r" };
    QTest::newRow("Nimbro+ IN 2 +45 dB") << "Nimbro+"
                                         << "in_2_comboBox"
                                         << "index 3" << QStringList { "IG 2 45.0\r" };
    QTest::newRow("Nimbro+ IN 1 PAD") << "Nimbro+"
                                      << "in_1_pad_checkBox"
                                      << "click" << QStringList { "IP 1 1\r" };
    QTest::newRow("Tessik IN 4 A") << "Tessik"
                                   << "in_4_sel_a_radioButton"
                                   << "click" << QStringList { "IS 4 A\r" };
    QTest::newRow("Tessik IN 3 A+B") << "Tessik"
                                     << "in_3_sel_ab_radioButton"
                                     << "click" << QStringList { "IS 3 A+B\r" };
    QTest::newRow("Gavrel+ IN 3 pro") << "Gavrel+"
                                      << "ch3_pro_radioButton"
                                      << "click" << QStringList { "IP 3 1\r" };
    QTest::newRow("Gavrel+ IN 4 consumer") << "Gavrel+"
                                           << "ch4_consumer_radioButton"
                                           << "click" << QStringList { "IP 4 0\r" };
    // Moving a fader sends the volume and then the output's mute state. -20.4 goes out as -20.
    QTest::newRow("Fasker out 4 move") << "Fasker"
                                       << "out_4_vmdspgain"
                                       << "gain -20.4" << QStringList { "OV 4 -20\r", "OM 4 0\r" };
    // A half is rounded up, towards positive: -2.5 becomes -2, where rounding away from zero would
    // give -3.
    QTest::newRow("Dessar out 1 half up") << "Dessar"
                                          << "out_1_vmdspgain"
                                          << "gain -2.5" << QStringList { "OV 1 -2\r", "OM 1 0\r" };
    // Moving the fader does not unmute. Output 2 is muted from the start, so its mute state goes
    // out as 1.
    QTest::newRow("Gavrel+ out 2 starts muted")
        << "Gavrel+"
        << "out_2_vmdspgain"
        << "gain -6" << QStringList { "OV 2 -6\r", "OM 2 1\r" };
    QTest::newRow("identify") << "Tessik"
                              << "identify_checkBox"
                              << "click" << QStringList { "ID 1\r" };
}

// Operates one control the way a user would and compares the commands that reach the fake device.
void TestAes67AnalogPlugins::senders()
{
    QFETCH(QString, model);
    QFETCH(QString, object);
    QFETCH(QString, action);
    QFETCH(QStringList, sent);
    Panel p(model);
    QVERIFY(p.queried());
    p.plugin->applyAES67Config("Unit-1");
    // The frame is built disabled, and a disabled widget ignores mouse clicks. The click rows
    // would send nothing if the test did not wait for the configuration to enable it.
    QTRY_VERIFY(p.widget<QWidget>("plugin_frame")->isEnabled());
    QWidget *w = p.widget<QWidget>(object);
    QVERIFY2(w, qPrintable(object));
    if (action == "click") {
        // Aimed near the left edge, where the check or radio indicator sits. These buttons respond
        // only over their indicator and label, so the centre of a wide widget could miss.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
    } else if (action.startsWith("index")) {
        qobject_cast<QComboBox *>(w)->setCurrentIndex(action.section(' ', 1).toInt());
    } else {
        qobject_cast<VmDspGain *>(w)->setGain(action.section(' ', 1).toDouble());
    }
    QTRY_COMPARE_WITH_TIMEOUT(p.fake.sets(), sent, 5000);
    // Identify is not a setting of the device, so it must leave the status text alone. The other
    // controls must change it.
    const bool changed = object != "identify_checkBox";
    QCOMPARE(p.widget<QStatusBar>("statusbar")->currentMessage()
            == QStringLiteral("Device connected - Settings have changed"),
        changed);
}

// Removes both source elements from a preset and checks that loading it sends the other settings
// without inventing a source.
void TestAes67AnalogPlugins::tessikSelectWithNoSourceSendsNothing()
{
    Panel p("Tessik");
    QVERIFY(p.queried());
    // No source checked yet (the device has not reported one): the load sends no IS text.
    QByteArray file;
    // Despite its name, recvSnapshotData() fills file with the panel's current settings, and
    // sendSnapshotData() loads one. With no source checked, the file says A+B.
    p.plugin->recvSnapshotData(file);
    QVERIFY(file.contains("<IS3>A+B</IS3>"));
    p.plugin->sendSnapshotData(file.replace("<IS3>A+B</IS3>", "").replace("<IS4>A+B</IS4>", ""));
    // Gain, phantom, mute and volume for channels 1 and 2 make eight commands. A complete Tessik
    // preset sends ten, the last two being IS 3 and IS 4.
    QTRY_COMPARE(p.fake.sets().size(), 8);
    for (const QString &s : p.fake.sets())
        QVERIFY2(!s.startsWith("IS"), qPrintable(s));
}

// The elements column is in file order and the sent column in sending order, which differ.
// Commands go out channel by channel with mute before volume, so an output to be muted is silent
// before its new volume arrives. Keys missing from the query keep the form's starting value, such
// as IG4=-18.0 on Dessar.
void TestAes67AnalogPlugins::presetRoundTrip_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QStringList>("elements");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("Dessar") << "Dessar"
                            << QByteArray("ACK QUERY IG1=25.0 PP1=ON IG2=40.0 IG3=-3.0 PP4=ON "
                                          "OV1=-3 OV2=-12 OM2=ON\r\n")
                            << QStringList { "IG1=25.0", "PP1=ON", "IG2=40.0", "PP2=OFF",
                                   "IG3=-3.0", "PP3=OFF", "IG4=-18.0", "PP4=ON", "OV1=-3", "OM1=0",
                                   "OV2=-12", "OM2=1" }
                            << QStringList { "IG 1 25.0\r", "PP 1 1\r", "OM 1 0\r", "OV 1 -3\r",
                                   "IG 2 40.0\r", "PP 2 0\r", "OM 2 1\r", "OV 2 -12\r",
                                   "IG 3 -3.0\r", "PP 3 0\r", "IG 4 -18.0\r", "PP 4 1\r" };
    // Output 2 starts muted on the form. OM2=OFF in the reply clears that, hence OM2=0 here and
    // OM2=1 in the Gavrel+ row, where the key is not reported.
    QTest::newRow("Tessik") << "Tessik" << QByteArray("ACK QUERY IS3=B IS4=A OV1=-60 OM2=OFF\r\n")
                            << QStringList { "IG1=-18.0", "PP1=OFF", "IG2=-18.0", "PP2=OFF",
                                   "IS3=B", "IS4=A", "OV1=-60", "OM1=0", "OV2=0", "OM2=0" }
                            << QStringList { "IG 1 -18.0\r", "PP 1 0\r", "OM 1 0\r", "OV 1 -60\r",
                                   "IG 2 -18.0\r", "PP 2 0\r", "OM 2 0\r", "OV 2 0\r", "IS 3 B\r",
                                   "IS 4 A\r" };
    QTest::newRow("Gavrel+") << "Gavrel+" << QByteArray("ACK QUERY IP3=ON PP2=ON\r\n")
                             << QStringList { "IG1=-18.0", "PP1=OFF", "IG2=-18.0", "PP2=ON",
                                    "IP3=ON", "IP4=OFF", "OV1=0", "OM1=0", "OV2=0", "OM2=1" }
                             << QStringList { "IG 1 -18.0\r", "PP 1 0\r", "OM 1 0\r", "OV 1 0\r",
                                    "IG 2 -18.0\r", "PP 2 1\r", "OM 2 1\r", "OV 2 0\r", "IP 3 1\r",
                                    "IP 4 0\r" };
    QTest::newRow("Nimbro+") << "Nimbro+" << QByteArray("ACK QUERY IG2=15.0 IP2=ON PP1=ON\r\n")
                             << QStringList { "IG1=0.0", "IP1=OFF", "PP1=ON", "IG2=15.0", "IP2=ON",
                                    "PP2=OFF", "OV1=0", "OM1=0", "OV2=0", "OM2=1" }
                             << QStringList { "IG 1 0.0\r", "IP 1 0\r", "PP 1 1\r", "OM 1 0\r",
                                    "OV 1 0\r", "IG 2 15.0\r", "IP 2 1\r", "PP 2 0\r", "OM 2 1\r",
                                    "OV 2 0\r" };
    // In the file mute is written as 1 or 0, although the query reports it as ON or OFF.
    QTest::newRow("Fasker") << "Fasker" << QByteArray("ACK QUERY OV1=-100 OV4=-37 OM3=ON\r\n")
                            << QStringList { "OV1=-100", "OM1=0", "OV2=0", "OM2=1", "OV3=0",
                                   "OM3=1", "OV4=-37", "OM4=0" }
                            << QStringList { "OM 1 0\r", "OV 1 -100\r", "OM 2 1\r", "OV 2 0\r",
                                   "OM 3 1\r", "OV 3 0\r", "OM 4 0\r", "OV 4 -37\r" };
}

// Saves a preset from one panel, loads it into another that was told none of these values, and
// saves again. Both saves must hold the same elements, and the load must send the complete set of
// commands.
void TestAes67AnalogPlugins::presetRoundTrip()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, query);
    QFETCH(QStringList, elements);
    QFETCH(QStringList, sent);
    // Declared outside the block because its bytes are all that is carried over. The first panel
    // is gone before the second is built.
    QByteArray file;
    {
        Panel p(model, query);
        QVERIFY(p.queried());
        p.gui(); // the reported values into the controls, whether or not the engine did already
        p.plugin->recvSnapshotData(file);
        QCOMPARE(dataElements(file), elements);
        QVERIFY(
            file.contains("<PRODUCT_ID>" + p.factory->productId().toLatin1() + "</PRODUCT_ID>"));
        // Made from the version Panel gives the device. The lowest part, 2, does not appear.
        QVERIFY(file.contains("<PRODUCT_MCU_VER>V1.4</PRODUCT_MCU_VER>"));
    }
    // Loaded into a fresh window: the controls follow the file, then every setting goes out.
    Panel q(model);
    QVERIFY(q.queried());
    // Created before the load, because the result is already expected when sendSnapshotData()
    // returns. The commands may follow later, so their comparison waits.
    QSignalSpy finished(q.plugin.data(), &TavroPlugin::presetLoadFinished);
    // Elements the model does not know are skipped.
    q.plugin->sendSnapshotData(QByteArray(file).replace(
        "<SNAPSHOT_DATA>", "<SNAPSHOT_DATA><XX>1</XX><IG9>25.0</IG9><ig1>40.0</ig1>"));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QTRY_COMPARE_WITH_TIMEOUT(q.fake.sets(), sent, 10000);
    QByteArray again;
    q.plugin->recvSnapshotData(again);
    QCOMPARE(dataElements(again), elements);
}

// The file in good passes the checks, and each row spoils one thing in a copy. The boxes column
// lists the titles of the message boxes expected; a missing data section is refused without one.
void TestAes67AnalogPlugins::presetRefused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("boxes");
    const QByteArray good
        = "<?xml version=\"1.0\"?><SNAPSHOT_FILE><SNAPSHOT_INFO><FILE_VER>1.0"
          "</FILE_VER><PRODUCT_ID>11</PRODUCT_ID><PRODUCT_NAME>Dessar</PRODUCT_NAME>"
          "<PRODUCT_MCU_VER>V1.4</PRODUCT_MCU_VER></SNAPSHOT_INFO><SNAPSHOT_DATA>"
          "<OV1>-10</OV1></SNAPSHOT_DATA></SNAPSHOT_FILE>";
    const QStringList warning { "Version Warning" };
    QTest::newRow("other model") << QByteArray(good).replace("<PRODUCT_NAME>Dessar",
        "<PRODUCT_NAME>Nimbro+") << warning;
    QTest::newRow("file version 0.9")
        << QByteArray(good).replace(">1.0</FILE", ">0.9</FILE") << warning;
    // V0.9 is below the 1.0 that minMcuVersion() reports.
    QTest::newRow("mcu below 1.0") << QByteArray(good).replace("V1.4", "V0.9") << warning;
    QTest::newRow("no data section")
        << QByteArray(good).replace("<SNAPSHOT_DATA><OV1>-10</OV1></SNAPSHOT_DATA>", "")
        << QStringList();
    // A damaged file is refused whole and named damaged, never half-applied.
    const QStringList damaged { "Corrupt preset file" };
    // The data section is complete here and the error comes after it, so OV1 would already be
    // applied if values were taken while reading.
    QTest::newRow("broken after the data")
        << QByteArray(good).replace("</SNAPSHOT_FILE>", "<OV2>") << damaged;
    // Seven characters from the start of <OV1> leave "<OV1>-1". Applied as it stands, the cut
    // value would give -1 dB instead of -10.
    QTest::newRow("cut after the header") << good.left(good.indexOf("<OV1>") + 7) << damaged;
}

// A refused preset must report failure, leave the fader where it was and send nothing.
void TestAes67AnalogPlugins::presetRefused()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, boxes);
    Panel p("Dessar");
    QVERIFY(p.queried());
    // Has to exist before the load, since the boxes open while sendSnapshotData() runs and the
    // titles are compared straight after it.
    BoxAnswerer answerer;
    QSignalSpy finished(p.plugin.data(), &TavroPlugin::presetLoadFinished);
    const double before = p.widget<VmDspGain>("out_1_vmdspgain")->Gain();
    p.plugin->sendSnapshotData(file);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(answerer.titles(), boxes);
    QCOMPARE(p.widget<VmDspGain>("out_1_vmdspgain")->Gain(), before);
    // Gives a command sent by mistake time to reach the fake before the list is checked for being
    // empty.
    QTest::qWait(300);
    QCOMPARE(p.fake.sets(), QStringList());
}

void TestAes67AnalogPlugins::presetGainTakesTheWholeDbSent_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("value"); // OV1 in the file
    QTest::addColumn<QString>("sent"); // the fader's text and the volume sent
    // Adding a half and rounding down gives the value sent: -12.5 becomes -12 and, in the next
    // row, -13.5 becomes -13.
    QTest::newRow("Dessar -12.5") << "Dessar" << "-12.5" << "-12";
    QTest::newRow("Fasker -13.5") << "Fasker" << "-13.5" << "-13";
    // Not a volume: read as 0 it would be the loudest, so the fader keeps the -30 it had.
    QTest::newRow("Dessar nan") << "Dessar" << "nan" << "-30";
}

// The volume goes out in whole dB with a half rounded up, while the fader's value box shows
// whole dB with a half rounded away from zero: set to -12.5 the fader would read -13 dB with -12
// sent. The fader takes the whole dB that is sent.
void TestAes67AnalogPlugins::presetGainTakesTheWholeDbSent()
{
    QFETCH(QString, model);
    QFETCH(QString, value);
    QFETCH(QString, sent);
    // Starts at -30 so that a kept value can be told from 0 dB and from the values loaded.
    Panel p(model, "ACK QUERY OV1=-30\r\n");
    QVERIFY(p.queried());
    p.gui();
    auto *gain = p.widget<VmDspGain>("out_1_vmdspgain");
    // Confirms the starting point. If the fader were not at -30, the saved file would lack the
    // text replaced below and would be loaded unchanged.
    QCOMPARE(gain->Gain(), -30.0);
    QByteArray file;
    p.plugin->recvSnapshotData(file);
    p.plugin->sendSnapshotData(
        file.replace("<OV1>-30</OV1>", "<OV1>" + value.toLatin1() + "</OV1>"));
    // Loading sends every setting of the preset, so the test looks for this one command among
    // them.
    QTRY_VERIFY(p.fake.sets().contains("OV 1 " + sent + "\r"));
    QCOMPARE(gain->Gain(), sent.toDouble());
    QCOMPARE(gain->spinBox->text(), sent + " dB");
}

// Feeds level datagrams to the plug-in and reads the meters. The bytes after the four-byte header
// are signed dB values, outputs first and then inputs.
void TestAes67AnalogPlugins::levels()
{
    Panel p("Dessar");
    QVERIFY(p.queried());
    auto *meter4 = p.widget<VMMeter>("vmmeter_4");
    auto *out2 = p.widget<VmDspGain>("out_2_vmdspgain"); // muted by the form
    // Byte 2 announces two outputs and byte 3 four inputs. The outputs are f6 and ec, -10 and -20
    // dB, and the last input is c4, -60 dB.
    QMetaObject::invokeMethod(p.plugin, "recvAES67Status", Q_ARG(QString, "Unit-1"),
        Q_ARG(QByteArray, QByteArray::fromHex("81000204f6ece2d8cec4")));
    QCOMPARE(meter4->dbValuePort1(), -60.0);
    // The datagram gives output 2 a level of -20 dB, but a muted output shows the bottom of its
    // range instead.
    QCOMPARE(out2->getMeter()->dbValuePort2(), out2->MinGain());
    // Counts far beyond the strips and the bytes: what arrived is shown, nothing more read.
    QMetaObject::invokeMethod(p.plugin, "recvAES67Status", Q_ARG(QString, "Unit-1"),
        Q_ARG(QByteArray, QByteArray::fromHex("8100ffffe2")));
    // 255 outputs and 255 inputs are announced but one byte follows. It is output 1's level, e2 or
    // -30 dB, and meter 4 keeps the -60 from before.
    QCOMPARE(p.widget<VmDspGain>("out_1_vmdspgain")->getMeter()->dbValuePort1(), -30.0);
    QCOMPARE(meter4->dbValuePort1(), -60.0);
}

// The input LED follows the first TX stream and the four output LEDs follow the RX streams. State
// 0 lights green, 1 lights red and 3 leaves the LED dark.
void TestAes67AnalogPlugins::streamStatusLeds()
{
    Panel p("Fasker");
    QVERIFY(p.queried());
    QByteArray block0(96, '\0'); // the record reports stream states once its block 0 is read
    block0[1] = 3;
    block0[2] = 2;
    block0[7] = 1;
    p.dev->handleConfigData(block0);
    // Builds a status datagram and hands it to the device record before the plug-in, so the record
    // already holds the new states when the plug-in reacts. The 32 bytes have room for seven RX
    // streams, at bytes 25 to 31.
    auto status = [&p](int tx, QVector<int> rx) {
        QByteArray d(32, '\0');
        d[0] = char(0x80);
        d[1] = 3; // format 3: TX stream n at byte 17 + n, RX stream n at byte 25 + n
        d[7] = char(rx.size());
        d[17] = char(tx);
        for (int n = 0; n < rx.size(); ++n)
            d[25 + n] = char(rx.at(n));
        p.dev->setStatusData(d);
        QMetaObject::invokeMethod(
            p.plugin, "recvAES67Status", Q_ARG(QString, "Unit-1"), Q_ARG(QByteArray, d));
    };
    auto led = [&p](const QString &name) { return p.widget<VmLED>(name); };
    status(1, { 0, 1, 3, 0 });
    QVERIFY(led("in_signal_vmled")->state());
    QCOMPARE(led("in_signal_vmled")->color(), QColor("red"));
    QStringList lit;
    for (int n = 1; n <= 4; ++n) {
        VmLED *l = led(QStringLiteral("out_%1_signal_vmled").arg(n));
        // A dark LED keeps its last colour, so the colour counts only while the LED is lit.
        lit << (l->state() ? l->color().name() : QStringLiteral("off"));
    }
    QCOMPARE(lit,
        QStringList(
            { QColor("green").name(), QColor("red").name(), "off", QColor("green").name() }));
    // No indication: dark, the colour kept.
    status(3, { 0, 0, 0, 0 });
    QVERIFY(!led("in_signal_vmled")->state());
    QCOMPARE(led("in_signal_vmled")->color(), QColor("red"));
}

// The tests create widgets, so this main function sets up an application object first. The moc
// file is included because the Q_OBJECT classes are defined in this source file.
QTEST_MAIN(TestAes67AnalogPlugins)
#include "tst_aes67analog_plugins.moc"
