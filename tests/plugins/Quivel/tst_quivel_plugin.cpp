/*
 * Runs the built plugin against a simulated unit: the library is loaded once, and every test gets
 * a new device, device list and FakeQuivel. The fake records the commands the plugin sends and
 * answers them, so tests operate the plugin's widgets, found by object name, and compare the
 * recorded commands; the other way round they inject replies and look at the widgets. Whatever a
 * test wants changed in the fake's startup answers has to be set before the plugin is bound. Most
 * tests then call waitForQuery(), which binds the plugin and returns once the startup query has
 * enabled the form. Commands go out with a delay, so checks for them retry, and checks that
 * nothing is sent wait first.
 */
#include <QtTest>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPluginLoader>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

#include "BoxAnswerer.h"
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "FakeQuivel.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VmDspGain.h"

namespace {

// Metering is addressed by this name; postMeters() shows that values for another name are ignored.
const QString deviceName = QStringLiteral("Quivel-0a0b0c");

// A preset file of the unit holding the given elements in SNAPSHOT_DATA.
QByteArray presetFile(const QList<QPair<QString, QString>> &elements,
    const QString &model = "Veyra Quivel", bool withData = true)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeStartElement("SNAPSHOT_FILE");
    xml.writeStartElement("SNAPSHOT_INFO");
    xml.writeTextElement("FILE_VER", "1.0");
    xml.writeTextElement("PRODUCT_ID", "22");
    xml.writeTextElement("PRODUCT_NAME", model);
    xml.writeTextElement("PRODUCT_MCU_VER", "V1.3");
    xml.writeEndElement();
    // Without data the SNAPSHOT_DATA element is missing altogether, which is a different case from
    // an empty one.
    if (withData) {
        xml.writeStartElement("SNAPSHOT_DATA");
        // The elements are written as listed, repeats included, which is why they come as a list
        // of pairs and not as a map.
        for (const auto &e : elements)
            xml.writeTextElement(e.first, e.second);
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    return out;
}

// Button 1 is the mute and button 2 the polarity. The number is a position among the fader's child
// buttons, counted from 1; a number past the last gives a null pointer.
QPushButton *faderButton(VmDspGain *fader, int which)
{
    return fader->findChildren<QPushButton *>().value(which - 1);
}

using Elements = QList<QPair<QString, QString>>;
using Commands = QList<QByteArray>;

} // namespace

// Lets a test table hold a column of this type. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Elements)

class TestQuivelPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void factoryValues();
    void formSettings();
    void startupQueryShowsTheUnit();
    void unsolicitedPanelLockKeepsTheStep();
    void refusedPolarityHidesTheButtons();
    void outputVolumeRounding_data();
    void outputVolumeRounding();
    void reportedValueSendsNothing();
    void muteAllThenOneOutput();
    void gridCommandsAndReplies();
    void postMeters();
    void presetWritesTheSettings();
    void presetApply_data();
    void presetApply();
    void presetEndsOnVersion();
    void presetRefused();
    void closeSendsIdentifyOff();

private:
    TavroPlugin *bind();
    // Both the object name and the type must match. Callers use the result without a check, so the
    // warning tells which name was missing before a null pointer is used.
    template <typename T> T *w(const QString &name) const
    {
        T *found = window ? window->findChild<T *>(name) : nullptr;
        if (!found)
            qWarning("no widget %s", qPrintable(name));
        return found;
    }
    VmDspGain *out(int n) const { return w<VmDspGain>(QString("vmdspgain_%1").arg(n)); }
    QAbstractItemModel *grid() const { return w<QTableView>("quivel_tableView")->model(); }
    // Reads the route as the user sees it, from the first cell in the row that carries a
    // decoration. Outputs and inputs count from 1, so 0 means that the row has no route.
    int routedInput(int output) const
    {
        QAbstractItemModel *m = grid();
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->data(m->index(output - 1, c), Qt::DecorationRole).isValid())
                return c + 1;
        return 0;
    }
    void waitForQuery();
    // The table sits on the second tab, and its cells can be clicked only while that tab is shown.
    void showRoutingTab() { w<QTabWidget>("quivel_tabWidget")->setCurrentIndex(1); }

    QPluginLoader loader;
    TavroPluginFactory *factory = nullptr;
    DanteDevices *list = nullptr;
    DanteDevice *device = nullptr;
    // Both guarded pointers turn null when their object is deleted. waitForQuery() depends on that
    // to bind once in each test, and w() to notice that the window is gone.
    QPointer<TavroPlugin> plugin;
    QPointer<QWidget> window;
    FakeQuivel *fake = nullptr;
    BoxAnswerer *boxes = nullptr;
};

void TestQuivelPlugin::initTestCase()
{
    // Registered by name so that signals carrying this type can be queued.
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
    loader.setFileName(QStringLiteral(QUIVEL_PLUGIN));
    // A failure in initTestCase() stops the whole run, so no test ever sees a null factory.
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    factory = qobject_cast<TavroPluginFactory *>(loader.instance());
    QVERIFY(factory);
}

TavroPlugin *TestQuivelPlugin::bind()
{
    TavroPlugin *p = factory->createPlugin(nullptr);
    // The fake is attached before initPlugin() hands over the device, so that it sees the very
    // first command.
    fake->attach(p);
    factory->initPlugin(p, list, device);
    return p;
}

void TestQuivelPlugin::init()
{
    boxes = new BoxAnswerer;
    fake = new FakeQuivel;
    // Output 4 muted, output 9 at -12 dB, output 5 at -20 dB, the panel locked.
    fake->block[3] = 1;
    // The block holds the mute of output n at n - 1 and its gain at 31 + n, as a signed byte:
    // output 9 is at 40, and 0xF4 is 244 - 256 = -12. Output 5 is at 36 in the same way.
    fake->block[40] = char(0xF4);
    fake->block[36] = char(-20);
    fake->block[65] = 1;
    list = new DanteDevices;
    device = new DanteDevice;
    device->setName(deviceName);
    device->setModel("Veyra Quivel");
    device->setManufacturer("Velmar Dude");
    // The major number goes in the upper 16 bits and the minor in the lower, so this is 1.3, which
    // a preset writes as V1.3.
    device->setMcuVersion((1 << 16) | 3);
    device->setCommandTransport(2);
    device->setAddress(QHostAddress("192.0.2.70"));
    device->setMacAddress("00:1d:c1:00:70:01");
    device->setRxChannelNames({ "Out A", "Out B" });
    list->addDevice(device);
    device->setPresent(true);
}

void TestQuivelPlugin::cleanup()
{
    // The plugin goes first because it was given the list and the device and talks to the fake.
    delete plugin;
    delete list;
    delete fake;
    delete boxes;
}

// The form stays disabled until the startup query has ended, so the enabled frame is the sign to
// go on. Tests that must act during the startup call bind() themselves, and the plugin is then not
// created a second time.
void TestQuivelPlugin::waitForQuery()
{
    if (!plugin) {
        plugin = bind();
        window = plugin->mainWindow();
    }
    QVERIFY(window);
    QTRY_VERIFY(w<QWidget>("plugin_frame")->isEnabled());
    QTest::qWait(30); // the queued display refresh
}

void TestQuivelPlugin::factoryValues()
{
    QCOMPARE(factory->pluginName(), QString("Quivel_Plugin"));
    QCOMPARE(factory->pluginVersion(), QString("1.2"));
    QCOMPARE(factory->manufacturerId(), QString("VelmarT"));
    QCOMPARE(factory->productId(), QString("22"));
    QCOMPARE(factory->modelIds(), QStringList { "Veyra Quivel" });
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(factory->modelNames(), (QStringList { "Veyra", "Quivel" }));
    QVERIFY(factory->hasPresets());
    QCOMPARE(factory->presetCount(), 0);
    QCOMPARE(factory->minMcuVersion(), QString("1.0"));
    QCOMPARE(factory->pluginKind(), 0);
    QCOMPARE(factory->minFeatureVersion(), QString("NA"));
    QVERIFY(!factory->pluginImage().isNull());
}

// What the form gives before the unit is read.
void TestQuivelPlugin::formSettings()
{
    // Binds directly, without waitForQuery(), since the form must be seen before the unit's
    // answers change it.
    plugin = bind();
    window = plugin->mainWindow();
    QCOMPARE(window->objectName(), QString("Quivel_MainWindow"));
    QVERIFY(!w<QWidget>("plugin_frame")->isEnabled());
    auto *tabs = w<QTabWidget>("quivel_tabWidget");
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->tabText(0), QString("Control"));
    QCOMPARE(tabs->tabText(1), QString("Output Remapping"));
    for (int n = 1; n <= 32; ++n) {
        QCOMPARE(out(n)->MinGain(), -60.0);
        QCOMPARE(out(n)->MaxGain(), 0.0);
        QCOMPARE(out(n)->Button1_text(), QString("MUTE"));
        QCOMPARE(out(n)->Button2_text(), QString(QChar(0x00D8)));
        QVERIFY(!out(n)->Button1() && !out(n)->Button2());
    }
    QVERIFY(w<QRadioButton>("post_meter_button_radioButton")->isChecked());
    QVERIFY(w<QLineEdit>("lineEdit_3")->isReadOnly());
    QCOMPARE(w<QLineEdit>("lineEdit_3")->text(), QString());
    QCOMPARE(w<QLabel>("label_41")->text(), QString("CH 17"));
}

void TestQuivelPlugin::startupQueryShowsTheUnit()
{
    waitForQuery();
    QCOMPARE(fake->wire.mid(0, 5),
        (Commands { "GSTAT\r", "GDT\r", "GCPR\r", "GOP 0\r", "QUERY\r" }));
    QCOMPARE(out(4)->Gain(), 0.0);
    QVERIFY(out(4)->Button1() && !out(5)->Button1());
    QCOMPARE(out(5)->Gain(), -20.0);
    QCOMPARE(out(9)->Gain(), -12.0);
    // The polarities of outputs 1 and 8, the timeout of 45 and the crossed routes of outputs 1 and
    // 2 are not set in init(); they are the fake's own answers.
    QVERIFY(out(1)->Button2() && out(8)->Button2() && !out(2)->Button2());
    QVERIFY(w<QCheckBox>("panel_lock_checkBox")->isChecked());
    QCOMPARE(w<QSpinBox>("display_timeout_spinBox")->value(), 45);
    // The fields are narrow: a cut name keeps the whole one as its tip.
    const auto name = [this](const QString &edit) {
        auto *e = w<QLineEdit>(edit);
        return e->toolTip().isEmpty() ? e->text() : e->toolTip();
    };
    QCOMPARE(name("lineEdit"), QString("Out A"));
    QCOMPARE(name("lineEdit_2"), QString("Out B"));
    QCOMPARE(name("lineEdit_3"), QString());
    showRoutingTab();
    QCOMPARE(routedInput(1), 2);
    QCOMPARE(routedInput(2), 1);
    QCOMPARE(routedInput(3), 0); // rows the list leaves out have no route
    QTest::qWait(300);
    // Showing the reported values moves faders, buttons and boxes; none of that may be sent back
    // to the unit as a new setting.
    QVERIFY(fake->sets().isEmpty());
}

// No step asks for the front-panel lock: its reply sets the box and leaves the step waiting.
void TestQuivelPlugin::unsolicitedPanelLockKeepsTheStep()
{
    // With GDT left unanswered the startup stops at its second step, which leaves time to inject
    // another reply. Clearing the lock in the block means the ticked box can come only from that
    // reply.
    fake->drop << "GDT";
    fake->block[65] = 0;
    plugin = bind();
    window = plugin->mainWindow();
    QTRY_VERIFY(fake->wire.contains("GDT\r"));
    fake->inject("ACK GET_PANEL_LOCK ON\r");
    QVERIFY(w<QCheckBox>("panel_lock_checkBox")->isChecked());
    QTest::qWait(200);
    QVERIFY(!fake->wire.contains("GCPR\r"));
    fake->inject("ACK GDT 30\r");
    QTRY_VERIFY(w<QWidget>("plugin_frame")->isEnabled());
    // The late answer to GDT lets the remaining steps run once and in order, with no repeat of
    // GDT.
    QCOMPARE(fake->wire.mid(1, 4), (Commands { "GDT\r", "GCPR\r", "GOP 0\r", "QUERY\r" }));
    QVERIFY(fake->sets().isEmpty());
}

void TestQuivelPlugin::refusedPolarityHidesTheButtons()
{
    // A refused GOP must not end the startup: the polarity buttons disappear from all outputs and
    // QUERY still follows, once.
    fake->refuse << "GOP";
    waitForQuery();
    for (int n = 1; n <= 32; ++n)
        QVERIFY(!out(n)->ShowButton2());
    QCOMPARE(fake->wire.count("QUERY\r"), 1);
}

void TestQuivelPlugin::outputVolumeRounding_data()
{
    QTest::addColumn<int>("position"); // of the slider; -1: the gain is set
    QTest::addColumn<double>("gain");
    QTest::addColumn<QByteArray>("command");
    // Position 79 stands for -12.6, but a move of the slider leaves the fader itself at -13. A
    // gain set in code keeps its fraction in the fader, as the -12.6 row shows, and is rounded
    // only for the command.
    QTest::newRow("slider at 79 is -12.6") << 79 << -13.0 << QByteArray("SOV 6 -13\r");
    // A half is rounded away from zero in the command, so -2.5 goes out as -3.
    QTest::newRow("-2.5") << -1 << -2.5 << QByteArray("SOV 6 -3\r");
    QTest::newRow("-12.6") << -1 << -12.6 << QByteArray("SOV 6 -13\r");
    QTest::newRow("-12.4") << -1 << -12.4 << QByteArray("SOV 6 -12\r");
    QTest::newRow("clamped") << -1 << -75.0 << QByteArray("SOV 6 -60\r");
}

void TestQuivelPlugin::outputVolumeRounding()
{
    QFETCH(int, position);
    QFETCH(double, gain);
    waitForQuery();
    if (position < 0)
        out(6)->setGain(gain);
    else
        out(6)->slider->setValue(position);
    // Mirrors the fader's lower limit: -75 becomes -60 before it is compared, and the other rows
    // pass unchanged.
    QCOMPARE(out(6)->Gain(), qMax(gain, -60.0));
    QTRY_COMPARE(fake->sets().size(), 1);
    QTEST(fake->sets().first(), "command");
    QTest::qWait(200);
    QCOMPARE(fake->sets().size(), 1);
}

// A fader set back to what the unit reported, and a burst of moves, send nothing more.
void TestQuivelPlugin::reportedValueSendsNothing()
{
    waitForQuery();
    out(5)->setGain(-25.0);
    // What counts is the last value of the burst, rounded: -20.2 becomes -20, which the unit
    // already reported, so the passing -25 is never sent.
    out(5)->setGain(-20.2);
    QTest::qWait(300);
    QVERIFY(fake->sets().isEmpty());
    faderButton(out(5), 2)->click();
    // The list holds this command alone, which shows that no gain was still waiting to go out.
    QTRY_COMPARE(fake->sets(), Commands { "SOP 5 1\r" });
}

void TestQuivelPlugin::muteAllThenOneOutput()
{
    waitForQuery();
    w<QPushButton>("mute_all_pushButton")->click();
    for (int n = 1; n <= 32; ++n)
        QVERIFY(out(n)->Button1());
    // Output 0 addresses all outputs, with one bit each in a 32-bit mask, so a single command
    // replaces 32.
    QTRY_COMPARE(fake->sets(), Commands { "SOM 0 0xFFFFFFFF\r" });
    faderButton(out(7), 1)->click();
    QTRY_COMPARE(fake->sets().size(), 2);
    // Output 7 was muted by the button for all, so its own button now unmutes it: the single form
    // takes the output, counted from 1, and the new state.
    QCOMPARE(fake->sets().last(), QByteArray("SOM 7 0\r"));
    QTest::qWait(200);
    w<QPushButton>("unmute_all_pushButton")->click();
    QTRY_COMPARE(fake->sets().size(), 3);
    QCOMPARE(fake->sets().last(), QByteArray("SOM 0 0x00000000\r"));
    // Output 4 was muted by the unit before the test began, and the command for all clears that as
    // well.
    QVERIFY(!out(4)->Button1());
}

// Presses and the reset go out; the unit's acknowledgements redraw a row, the reset's none.
void TestQuivelPlugin::gridCommandsAndReplies()
{
    waitForQuery();
    showRoutingTab();
    auto *view = w<QTableView>("quivel_tableView");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
        view->visualRect(grid()->index(4, 11)).center());
    // Row 4, column 11 of the grid goes out as output 5, input 12, since the commands count from
    // 1.
    QTRY_COMPARE(fake->sets(), Commands { "SCPR 5 12\r" });
    QCOMPARE(routedInput(5), 12);
    view->findChild<QPushButton *>()->click();
    QTRY_COMPARE(fake->sets().size(), 2);
    // Two zeros ask for the one-to-one routing of the whole unit. The grid shows it at once,
    // without waiting for a reply.
    QCOMPARE(fake->sets().last(), QByteArray("SCPR 0 0\r"));
    QCOMPARE(routedInput(5), 5);
    fake->inject("ACK SCPR 3 7\r");
    QCOMPARE(routedInput(3), 7);
    // An input the grid has no column for clears the row; other rows keep theirs.
    fake->inject("ACK SCPR 3 40\r");
    QCOMPARE(routedInput(3), 0);
    QCOMPARE(routedInput(1), 1);
    fake->inject("ACK SCPR 1 7\r");
    fake->inject("ACK SCPR 1 0\r");
    // Input 0 clears the row, just as input 40 did for output 3.
    QCOMPARE(routedInput(1), 0);
    // The only QUERY is the one from startup: a routing reply changes its row without reading the
    // whole unit again.
    QCOMPARE(fake->wire.count("QUERY\r"), 1);
}

void TestQuivelPlugin::postMeters()
{
    waitForQuery();
    // The string form of the signal is needed because the window is known here only as a QWidget,
    // which does not declare these signals.
    QSignalSpy out4(window, SIGNAL(outmeter4Change(double)));
    QSignalSpy out9(window, SIGNAL(outmeter9Change(double)));
    QSignalSpy out32(window, SIGNAL(outmeter32Change(double)));
    const QVector<quint8> codes(40, 1);
    plugin->handleMetering(deviceName, QVector<quint8>(40, 200), codes);
    QCOMPARE(out4.first().first().toDouble(), -100.0); // muted
    // After the fader means level plus gain: code 1 reads as 0 dB, and output 9 stands at -12,
    // giving -12. A muted output shows -100 whatever its level. In the mode chosen below, gain and
    // mute play no part and both outputs read 0.
    QCOMPARE(out9.first().first().toDouble(), -12.0);
    QCOMPARE(out32.size(), 1);
    w<QRadioButton>("pre_meter_radioButton")->click();
    plugin->handleMetering(deviceName, {}, codes);
    QCOMPARE(out9.last().first().toDouble(), 0.0);
    QCOMPARE(out4.last().first().toDouble(), 0.0);
    plugin->handleMetering("another", codes, codes);
    QCOMPARE(out9.size(), 2);
}

void TestQuivelPlugin::presetWritesTheSettings()
{
    waitForQuery();
    out(6)->setGain(-2.5);
    faderButton(out(7), 2)->click();
    QByteArray file;
    plugin->recvSnapshotData(file);
    // A ticked panel lock is stored as 2, the value of Qt::Checked, though its command is SPL 1.
    // GAIN_6 is written as -2 for a fader at -2.5, while the command for that gain says -3.
    QStringList expected { "<FILE_VER>1.0</FILE_VER>", "<PRODUCT_ID>22</PRODUCT_ID>",
        "<PRODUCT_NAME>Veyra Quivel</PRODUCT_NAME>", "<PRODUCT_MCU_VER>V1.3</PRODUCT_MCU_VER>",
        "<GDT>45</GDT>", "<PANEL_LOCK>2</PANEL_LOCK>", "<MUTE_4>1</MUTE_4>", "<MUTE_5>0</MUTE_5>",
        "<INVERT_7>1</INVERT_7>", "<GAIN_6>-2</GAIN_6>", "<GAIN_9>-12</GAIN_9>",
        "<FPGA_ROUTE_1>2</FPGA_ROUTE_1>", "<FPGA_ROUTE_2>1</FPGA_ROUTE_2>" };
    for (const QString &e : expected)
        QVERIFY2(file.contains(e.toLatin1()), qPrintable(e));
    // A row without a route writes no element, so loading the file leaves that row as it is.
    QVERIFY(!file.contains("FPGA_ROUTE_3"));
    // Order: the two panel settings, the outputs' three each, then the routes.
    QVERIFY(file.indexOf("<PANEL_LOCK>") < file.indexOf("<MUTE_1>"));
    QVERIFY(file.indexOf("<GAIN_1>") < file.indexOf("<MUTE_2>"));
    QVERIFY(file.indexOf("<GAIN_32>") < file.indexOf("<FPGA_ROUTE_1>"));
    // The plugin has to accept a file it wrote itself.
    QVERIFY(plugin->checkSnapshotInfo(file));
}

// What a load shows and sends: SDT and SPL always, each output only where it differs from the
// unit, one SCPR per routed row, then VERSION; elements that are no setting change nothing.
void TestQuivelPlugin::presetApply_data()
{
    QTest::addColumn<Elements>("elements");
    QTest::addColumn<Commands>("sent");
    // The two routes come from the startup query and are sent again even if the file does not name
    // them.
    const Commands tail { "SCPR 1 2\r", "SCPR 2 1\r", "VERSION\r" };
    QTest::newRow("values as reported")
        << Elements { { "GDT", "45" }, { "PANEL_LOCK", "2" }, { "GAIN_9", "-12" } }
        << Commands { "SDT 45\r", "SPL 1\r" } + tail;
    // After the panel settings the commands go output by output, with the route last for each:
    // routes of 1 and 2, then gain and polarity of 3, then mute and route of 4. Values equal to
    // the reported ones are skipped.
    QTest::newRow("changes")
        << Elements { { "GDT", "60" }, { "PANEL_LOCK", "0" }, { "MUTE_4", "0" },
               { "INVERT_3", "1" }, { "GAIN_3", "-7" }, { "FPGA_ROUTE_4", "9" } }
        << Commands { "SDT 60\r", "SPL 0\r", "SCPR 1 2\r", "SCPR 2 1\r", "SOV 3 -7\r",
               "SOP 3 1\r", "SOM 4 0\r", "SCPR 4 9\r", "VERSION\r" };
    QTest::newRow("gain clamped by the fader")
        << Elements { { "GAIN_2", "-90" } }
        << Commands { "SDT 45\r", "SPL 1\r", "SCPR 1 2\r", "SOV 2 -60\r", "SCPR 2 1\r",
               "VERSION\r" };
    // Input 40 lies beyond the 32 columns, so row 1 loses its route and only output 2 gets an
    // SCPR.
    QTest::newRow("route out of range empties the row")
        << Elements { { "FPGA_ROUTE_1", "40" } }
        << Commands { "SDT 45\r", "SPL 1\r", "SCPR 2 1\r", "VERSION\r" };
    // Each of these elements is passed over, so the timeout stays at 45 and the commands are the
    // same as for a file of reported values.
    QTest::newRow("no numbers, outputs outside 1..32, unknown names")
        << Elements { { "GAIN_3", "loud" }, { "GAIN_3", "" }, { "MUTE_33", "1" },
               { "GAIN_0", "-5" }, { "FPGA_ROUTE_40", "3" }, { "VOLUME_1", "-5" },
               { "GDT", "x" } }
        << Commands { "SDT 45\r", "SPL 1\r" } + tail;
}

void TestQuivelPlugin::presetApply()
{
    QFETCH(Elements, elements);
    waitForQuery();
    // Marks the end of the startup traffic, so that only commands sent by the load are compared.
    const int before = fake->wire.size();
    plugin->sendSnapshotData(presetFile(elements));
    // The form must be locked as soon as the load starts, before the first reply, and open again
    // after it.
    QVERIFY(!w<QWidget>("plugin_frame")->isEnabled());
    QTRY_COMPARE(fake->loadResults, QList<bool> { true });
    QTEST(fake->wire.mid(before), "sent");
    QVERIFY(boxes->seen.isEmpty());
    QTRY_VERIFY(w<QWidget>("plugin_frame")->isEnabled());
}

// Success is reported on the unit's answer to VERSION and only once; a file without
// SNAPSHOT_DATA sends VERSION alone.
void TestQuivelPlugin::presetEndsOnVersion()
{
    // Leaving VERSION unanswered holds the load open, so the moment of success can be chosen by
    // injecting the reply.
    fake->drop << "VERSION";
    waitForQuery();
    plugin->sendSnapshotData(presetFile({}, "Veyra Quivel", false));
    QTRY_VERIFY(fake->wire.contains("VERSION\r"));
    // sets() lists VERSION as well, so this also shows that SDT and SPL were not sent.
    QCOMPARE(fake->sets(), Commands { "VERSION\r" });
    QTest::qWait(100);
    QVERIFY(fake->loadResults.isEmpty());
    fake->inject("ACK VERSION 1.3\r");
    QCOMPARE(fake->loadResults, QList<bool> { true });
    fake->inject("ACK VERSION 1.3\r");
    QCOMPARE(fake->loadResults, QList<bool> { true });
}

void TestQuivelPlugin::presetRefused()
{
    waitForQuery();
    const int before = fake->wire.size();
    plugin->sendSnapshotData(presetFile({ { "GAIN_1", "-30" } }, "Veyra Borsk"));
    // A file for another model fails at once, before the unit is asked anything. VERSION is still
    // sent, and its answer must not add a second result.
    QCOMPARE(fake->loadResults, QList<bool> { false });
    QCOMPARE(boxes->titles(), QStringList { "Version Warning" });
    QTRY_COMPARE(fake->wire.mid(before), Commands { "VERSION\r" });
    QTest::qWait(100);
    QCOMPARE(fake->loadResults, QList<bool> { false });
    // The file asked for -30, so the unchanged 0 shows that none of its values reached the form.
    QCOMPARE(out(1)->Gain(), 0.0);
    QVERIFY(w<QWidget>("plugin_frame")->isEnabled());
}

void TestQuivelPlugin::closeSendsIdentifyOff()
{
    waitForQuery();
    QSignalSpy unsubscribed(plugin, SIGNAL(unSubScribeMetering(QString)));
    w<QPushButton>("close_pushButton")->click();
    QTRY_COMPARE(fake->closeRequests, 1);
    // Order matters here: the identify-off command has to reach the unit before the plugin asks to
    // be closed.
    QVERIFY(fake->identifyOffAtClose);
    QCOMPARE(unsubscribed.size(), 1);
}

QTEST_MAIN(TestQuivelPlugin)
#include "tst_quivel_plugin.moc"
