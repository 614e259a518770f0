/*
 * Tests the adapter models whose settings are choices and switches, using the tables in
 * modelValues() for what each model should show, send and store. One plug-in and window live
 * through the whole run, and the slots build on each other: the groups start unchecked, a richer
 * QUERY reply fills them, controls() changes them, and the preset slots expect the resulting
 * state. mark() lets the queue run dry and returns an index into fake.wire, so each slot can
 * compare exactly the commands it caused.
 */
#include <QtTest>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPluginLoader>
#include <QRadioButton>
#include <QRegularExpression>

#include "AsciiWireDevice.h"
#include "BoxAnswerer.h"
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "SimpleIoProtocol.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VmLED.h"

// One adapter plug-in without output volumes (ADAPTER_MODEL) against a fake unit that
// acknowledges every command: its gain and source choices, its preset elements and the
// commands of its bulk send.
namespace {

const QString model = QStringLiteral(ADAPTER_MODEL);
const QString deviceName = QStringLiteral("Unit-1");

// The fields describe one walk through the form: the state after reply, then the clicks in order,
// then the preset that must result. Changing one row means tracing the ones after it.
struct Model
{
    const char *pluginName;
    const char *productId;
    const char *minMcu;
    QByteArray reply; // a full QUERY reply
    QStringList checked; // after that reply
    QStringList unchecked;
    QStringList combos; // "in_1_comboBox=1"
    // "name" clicks, "name=n" picks combo index n; then the command it sends
    QList<QPair<QString, QByteArray>> controls;
    // Compared as one string, so the order of the elements in the file counts as well as their
    // values.
    QString elements; // the preset's SNAPSHOT_DATA after the controls, "IG1=3.0 PP1=ON ..."
    QByteArray foreign; // elements of other panels: change nothing
    QStringList leds;
};

Model modelValues()
{
    // The reply has a line break in its middle, and the settings after it must still count.
    // IG4=7.5 is not in the gain table and selects the last row, 7, which the preset then stores
    // as 45.0. Picking row 5 for input 3 sends nothing, because 30.0 already selected that row.
    if (model == "Lunet")
        return { "Lunet_Plugin", "6", "0.9",
            "ACK QUERY ID=ON IG1=0.0 PP1=ON IG2=45.0 PP2=OFF IG3=30.0\r\n PP4=ON IG4=7.5\r\n",
            { "identify_checkBox", "in_1_phantom_checkBox", "in_4_phantom_checkBox" },
            { "in_2_phantom_checkBox", "in_3_phantom_checkBox" },
            { "in_1_comboBox=1", "in_2_comboBox=7", "in_3_comboBox=5", "in_4_comboBox=7" },
            { { "in_1_comboBox=2", "IG 1 3.0\r" }, { "in_3_comboBox=5", "" },
                { "in_3_comboBox=0", "IG 3 -12.0\r" }, { "in_4_phantom_checkBox", "PP 4 0\r" },
                { "in_1_phantom_checkBox", "PP 1 0\r" } },
            "IG1=3.0 PP1=OFF IG2=45.0 PP2=OFF IG3=-12.0 PP3=OFF IG4=45.0 PP4=OFF",
            "<OV1>-20</OV1><IS2>B</IS2><OG1>10.0</OG1>",
            { "in_1_signal_vmled", "in_4_signal_vmled" } };
    // Two clicks hit buttons that the reply has already checked, out_1_db_10 and out_2_db_0. Both
    // must send their command all the same, unlike a combo box set to its current row.
    if (model == "Tamsel")
        return { "Tamsel_Plugin", "3", "1.0",
            "ACK QUERY ID=OFF IG1=25.0 PP1=ON IG2=0.0 PP2=OFF OG1=10.0 OG2=0.0\r\n",
            { "in_1_db_25_radioButton", "in_1_phantom_checkBox", "in_2_db_0_radioButton",
                "out_1_db_10_radioButton", "out_2_db_0_radioButton" },
            { "identify_checkBox", "in_1_db_0_radioButton", "in_1_db_40_radioButton",
                "in_2_phantom_checkBox", "out_1_db_0_radioButton", "out_2_db_10_radioButton" },
            {},
            { { "in_2_db_25_radioButton", "IG 2 25.0\r" },
                { "out_1_db_10_radioButton", "OG 1 10.0\r" },
                { "out_2_db_0_radioButton", "OG 2 0.0\r" },
                { "out_2_db_10_radioButton", "OG 2 10.0\r" },
                { "in_1_phantom_checkBox", "PP 1 0\r" },
                { "in_1_db_40_radioButton", "IG 1 40.0\r" } },
            "IG1=40.0 PP1=OFF IG2=25.0 PP2=OFF OG1=10.0 OG2=10.0",
            "<IG3>0.0</IG3><OV1>-20</OV1><IS2>B</IS2>",
            { "in_1_signal_vmled", "out_2_signal_vmled" } };
    // IG1=12.0 is no gain of this model, so the last button, 40, is checked and not the nearest
    // one.
    if (model == "Yarvel")
        return { "Yarvel_Plugin", "2", "1.0",
            "ACK QUERY ID=OFF IG1=12.0 PP1=OFF IG2=25.0 PP2=ON\r\n",
            { "in_1_db_40_radioButton", "in_2_db_25_radioButton", "in_2_phantom_checkBox" },
            { "in_1_db_0_radioButton", "in_1_db_25_radioButton", "in_1_phantom_checkBox",
                "in_2_db_40_radioButton" },
            {},
            { { "in_2_db_40_radioButton", "IG 2 40.0\r" },
                { "in_1_db_0_radioButton", "IG 1 0.0\r" }, { "in_1_phantom_checkBox", "PP 1 1\r" },
                { "in_2_phantom_checkBox", "PP 2 0\r" } },
            "IG1=0.0 PP1=ON IG2=40.0 PP2=OFF",
            "<IG3>0.0</IG3><PP3>ON</PP3><OG1>10.0</OG1><IS2>B</IS2>",
            { "in_2_signal_vmled", "out_1_signal_vmled" } };
    // Used for any other model name. The QUERY reply has keys without a channel, IG, IS and PP,
    // while commands and preset elements carry one: the source is "IS 2" on the wire and IS2 in
    // the file. The foreign elements use the same letters with the wrong channel.
    return { "Brisol_Plugin", "5", "1.0", "ACK QUERY ID=OFF IG=25.0 IS=B PP=ON\r\n",
        { "db_25_radioButton", "select_b_radioButton", "phantom_checkBox" },
        { "db_0_radioButton", "db_40_radioButton", "select_a_radioButton",
            "select_ab_radioButton" },
        {},
        { { "select_ab_radioButton", "IS 2 A+B\r" }, { "db_0_radioButton", "IG 1 0.0\r" },
            { "phantom_checkBox", "PP 1 0\r" }, { "select_a_radioButton", "IS 2 A\r" } },
        "IG1=0.0 IS2=A PP1=OFF", "<IG2>40.0</IG2><IS1>B</IS1><PP2>ON</PP2>",
        { "in_1_signal_vmled", "out_2_signal_vmled" } };
}

// Ends after the info block; the caller adds the data, if any, and the closing root tag.
QByteArray header(const QByteArray &name, const QByteArray &mcu)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SNAPSHOT_FILE><SNAPSHOT_INFO>"
           "<FILE_VER>1.0</FILE_VER><PRODUCT_NAME>"
        + name + "</PRODUCT_NAME><PRODUCT_MCU_VER>" + mcu + "</PRODUCT_MCU_VER></SNAPSHOT_INFO>";
}

} // namespace

class TestChoiceAdapterPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void noChoiceSendsNothing();
    void queryFillsChoices();
    void controls();
    void metersStayHidden();
    void presetWrittenAndLoaded();
    void foreignElementsChangeNothing();
    void emptyGainElement_data();
    void emptyGainElement();
    void presetRefused_data();
    void presetRefused();
    void closeSendsIdentifyOff();

private:
    template <typename T> T *widget(const QString &name) const
    {
        T *w = window->findChild<T *>(name);
        if (!w)
            qWarning("no widget %s", qPrintable(name));
        return w;
    }
    void reply(const QByteArray &text)
    {
        // update_gui is called by name and runs at once in this thread, so the indicators can be
        // checked right after reply().
        plugin->recvVelmarAsciiMsg(deviceName, text);
        QMetaObject::invokeMethod(window, "update_gui");
    }
    // Settles the queue, then the commands that leave from here on.
    int mark()
    {
        // Runs the event loop for 300 ms, so that queued commands leave and their answers return.
        // The size is also the index of the next command: after "from = mark()" the slot's own
        // commands are wire.mid(from).
        QTest::qWait(300);
        return fake.wire.size();
    }
    // Turns the data block of a preset into "IG1=3.0 PP1=OFF", in file order.
    QString elements(const QByteArray &file) const
    {
        QStringList out;
        // Two capitals and one digit: an ID element has no digit and is passed over. A self-closed
        // element has no separate text and end tag and does not match either.
        const QRegularExpression element("<([A-Z]{2}[0-9])>([^<]*)</");
        const int data = file.indexOf("<SNAPSHOT_DATA>");
        for (auto it = element.globalMatch(QString::fromUtf8(file.mid(data))); it.hasNext();) {
            const auto m = it.next();
            out << m.captured(1) + "=" + m.captured(2);
        }
        return out.join(' ');
    }
    // The commands of a bulk send from the form's current state.
    QList<QByteArray> bulkSend() const
    {
        QList<QByteArray> out;
        for (const SimpleIo::Param &p : spec->sendAllOrder) {
            QByteArray file;
            plugin->recvSnapshotData(file);
            // Cuts one value out of the flat text. For the key IG1 in "IG1=3.0 PP1=OFF" the first
            // section gives "3.0 PP1=OFF" and the second stops at the blank, leaving "3.0".
            const QString value = elements(file).section(p.key + "=", 1, 1).section(' ', 0, 0);
            // The text becomes a state number, such as a row of the gain table, and command()
            // turns that into the bytes on the wire. As the values come from the form, call this
            // before changing it.
            int state = 0;
            SimpleIo::presetState(*spec, p, value, &state);
            out << SimpleIo::command(*spec, p, state);
        }
        return out;
    }

    QPluginLoader loader { QStringLiteral(ADAPTER_PLUGIN) };
    DanteDevices list;
    DanteDevice *dev = nullptr;
    AsciiWireDevice fake;
    QPointer<TavroPlugin> plugin;
    QWidget *window = nullptr;
    const SimpleIo::ModelSpec *spec = SimpleIo::modelSpec(model);
    const Model values = modelValues();
    // The first reply sets no choice, which noChoiceSendsNothing() relies on. queryFillsChoices()
    // later puts the model's full reply here, and the fake hands out whatever is stored at that
    // moment.
    QByteArray queryReply = "ACK QUERY ID=OFF\r\n";
};

void TestChoiceAdapterPlugin::initTestCase()
{
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
    QVERIFY(spec);
    auto *factory = qobject_cast<TavroPluginFactory *>(loader.instance());
    QVERIFY2(factory, qPrintable(loader.errorString()));
    QCOMPARE(factory->pluginName(), QString(values.pluginName));
    QCOMPARE(factory->pluginVersion(), QStringLiteral("1.0"));
    QCOMPARE(factory->productId(), QString(values.productId));
    QCOMPARE(factory->modelIds(), QStringList { model });
    QCOMPARE(factory->modelNames(), QStringList { model });
    QVERIFY(factory->hasPresets());
    QCOMPARE(factory->presetCount(), 10);
    QCOMPARE(factory->pluginKind(), 0);
    QCOMPARE(factory->minMcuVersion(), QString(values.minMcu));
    QCOMPARE(factory->minFeatureVersion(), QStringLiteral("NA"));
    QVERIFY(!factory->pluginImage().isNull());
    dev = new DanteDevice(&list);
    dev->setName(deviceName);
    dev->setModel(model);
    dev->setMcuVersion(list.shortVersionFromString("1.2"));
    // A high firmware version rules out that the meters are hidden because the device is too old;
    // the minimum feature version "NA" alone must do it.
    dev->setFirmwareVersion(list.versionFromString("9.9.0"));
    dev->setTxChannelNames({ "Mic 1", "Mic 2", "Line 3", "Line 4" });
    // Input 2 has an entry of 0 here and shows "0 Rx Device(s)".
    dev->setTxFlows({ 2, 0 });
    dev->setRxChannelNames({ "Out L", "Out R" });
    dev->setDanteDevices(&list);
    list.addDevice(dev);
    dev->setPresent(true);
    plugin = factory->createPlugin(nullptr);
    // Reads queryReply at the time of the call, so a slot can change the next QUERY reply by
    // setting the member.
    fake.answer = [this](const QByteArray &command) -> QByteArray {
        if (command == "QUERY\r")
            return queryReply;
        return "ACK " + command.trimmed() + "\r\n";
    };
    fake.attach(plugin);
    factory->initPlugin(plugin, &list, dev);
    window = plugin->mainWindow();
    QVERIFY(window);
    QCOMPARE(window->metaObject()->className(), qPrintable(model + "_MainWindow"));
    window->show();
    // Waits until the first QUERY has been answered, so every later slot starts with an enabled
    // form and exactly one command on the wire.
    QTRY_VERIFY(widget<QWidget>("plugin_frame")->isEnabled());
    QCOMPARE(fake.wire, QList<QByteArray> { "QUERY\r" });
}

void TestChoiceAdapterPlugin::cleanupTestCase()
{
    delete plugin;
}

// A reply that leaves the groups unchecked: their senders send nothing, and a file without
// their keys sends only the settings that have a value, never "IG 1 " without value and CR.
void TestChoiceAdapterPlugin::noChoiceSendsNothing()
{
    QList<QByteArray> valued; // the bulk send: settings with a value, a combo box's first row
    for (const SimpleIo::Param &p : spec->sendAllOrder) {
        const QStringList radios = SimpleIo::radioButtons(*spec, p.kind);
        for (const QString &name : radios)
            QVERIFY(!widget<QRadioButton>(SimpleIo::widgetName(name, p.channel))->isChecked());
        // Check boxes and combo boxes always have a state, and 0 is the one they start with: off,
        // or the first row, such as "IG 1 -12.0" for Lunet.
        if (radios.isEmpty())
            valued << SimpleIo::command(*spec, p, 0);
    }
    int from = mark();
    for (const SimpleIo::Param &p : spec->queryKeys) {
        // Calls the sender directly, as there is no click that leaves a group of radio buttons
        // unchecked.
        if (!SimpleIo::radioButtons(*spec, p.kind).isEmpty())
            QVERIFY(QMetaObject::invokeMethod(window, "sendParam", Q_ARG(QString, p.key)));
    }
    QCOMPARE(mark(), from);

    QSignalSpy finished(plugin.data(), &TavroPlugin::presetLoadFinished);
    // An empty data block is accepted and starts the bulk send, whereas a file without any data
    // block is refused in presetRefused().
    plugin->sendSnapshotData(
        header(model.toUtf8(), "V1.2") + "<SNAPSHOT_DATA></SNAPSHOT_DATA></SNAPSHOT_FILE>");
    QCOMPARE(finished.count(), 1);
    QVERIFY(finished.at(0).at(0).toBool());
    // First waits for the expected number of commands, then lets the queue settle to show that no
    // further one follows, and last compares their text and order.
    QTRY_COMPARE(fake.wire.size() - from, valued.size());
    QCOMPARE(mark() - from, valued.size());
    QCOMPARE(fake.wire.mid(from), valued);
}

// The QUERY reply checks its buttons and sends nothing back.
void TestChoiceAdapterPlugin::queryFillsChoices()
{
    // Has to be set before the click, because the fake answers the refresh with it.
    queryReply = values.reply;
    const int from = mark();
    widget<QAbstractButton>("refresh_pushButton")->click();
    QVERIFY(!widget<QWidget>("plugin_frame")->isEnabled());
    QTRY_VERIFY(widget<QWidget>("plugin_frame")->isEnabled());
    // The frame may be enabled before the buttons are filled in, so the first one is waited for;
    // the others can then be checked directly.
    QTRY_VERIFY(widget<QAbstractButton>(values.checked.first())->isChecked());
    for (const QString &name : values.checked)
        QVERIFY2(widget<QAbstractButton>(name)->isChecked(), qPrintable(name));
    for (const QString &name : values.unchecked)
        QVERIFY2(!widget<QAbstractButton>(name)->isChecked(), qPrintable(name));
    for (const QString &pair : values.combos) {
        QCOMPARE(widget<QComboBox>(pair.section('=', 0, 0))->currentIndex(),
            pair.section('=', 1).toInt());
    }
    QCOMPARE(widget<QLineEdit>("in_2_name_lineEdit")->text(), QStringLiteral("Mic 2"));
    QCOMPARE(widget<QLineEdit>("in_1_lineEdit")->text(), QStringLiteral("2 Rx Device(s)"));
    QCOMPARE(widget<QLineEdit>("in_2_lineEdit")->text(), QStringLiteral("0 Rx Device(s)"));
    // A model without outputs must not have the output widgets at all, so their absence is tested
    // and not just that they are hidden.
    if (spec->outputs)
        QCOMPARE(widget<QLineEdit>("out_2_name_lineEdit")->text(), QStringLiteral("Out R"));
    else
        QVERIFY(!window->findChild<QWidget *>("out_1_lineEdit"));
    // One QUERY and nothing else: checking the buttons from the reply must not send the values
    // back to the device.
    QCOMPARE(fake.wire.mid(from), QList<QByteArray> { "QUERY\r" });
    QCOMPARE(mark(), from + 1);
}

// Each click sends the group's state; a click on the checked button sends it again.
void TestChoiceAdapterPlugin::controls()
{
    // The order matters. The clicks add up to the state that presetWrittenAndLoaded() expects in
    // the elements field.
    for (const auto &c : values.controls) {
        const int from = mark();
        if (c.first.contains('='))
            widget<QComboBox>(c.first.section('=', 0, 0))
                ->setCurrentIndex(c.first.section('=', 1).toInt());
        else
            widget<QAbstractButton>(c.first)->click();
        const QList<QByteArray> expected
            = c.second.isEmpty() ? QList<QByteArray>() : QList<QByteArray> { c.second };
        QCOMPARE(mark() - from, expected.size());
        QCOMPARE(fake.wire.mid(from), expected);
    }
    QVERIFY(plugin->settingsChanged());
}

// No minimum feature version: no indicators and no Meters button, and level replies light
// nothing.
void TestChoiceAdapterPlugin::metersStayHidden()
{
    // isHidden() looks at the widget's own flag, so a widget that is merely inside a hidden parent
    // would not pass.
    QVERIFY(widget<QWidget>("meters_enable_pushButton")->isHidden());
    for (const QString &name : values.leds)
        QVERIFY2(widget<QWidget>(name)->isHidden(), qPrintable(name));
    reply("ACK GETAUDIOLEVEL TX1=01 TX2=00 RX1=01 RX2=00\r\n");
    for (const QString &name : values.leds)
        QVERIFY(!widget<VmLED>(name)->state());
    // Without meters there must be no level poll either.
    QVERIFY(fake.noWait.isEmpty());
}

// The file holds the form's state under the model's keys; loaded back it sets the form
// without sending and then sends every setting in the model's order.
void TestChoiceAdapterPlugin::presetWrittenAndLoaded()
{
    QByteArray file;
    plugin->recvSnapshotData(file);
    QVERIFY(file.contains(
        QStringLiteral("<PRODUCT_ID>%1</PRODUCT_ID>").arg(values.productId).toUtf8()));
    QVERIFY(file.contains(QStringLiteral("<PRODUCT_NAME>%1</PRODUCT_NAME>").arg(model).toUtf8()));
    QVERIFY(file.contains("<PRODUCT_MCU_VER>V1.2</PRODUCT_MCU_VER>"));
    // Expects the state that controls() left behind, so it depends on that slot having run before.
    QCOMPARE(elements(file), values.elements);
    // Taken now, while the form still holds the saved state; after the changes below it would
    // describe the wrong commands.
    const QList<QByteArray> expected = bulkSend();

    // Move every control elsewhere, then load.
    for (const QString &name : values.checked + values.unchecked) {
        // The name lists mix check boxes and radio buttons. The cast gives null for a check box,
        // which is skipped, and each group ends on the last of its buttons that was clicked.
        if (auto *r = window->findChild<QRadioButton *>(name); r && !r->isChecked())
            r->click();
    }
    for (const auto &c : values.controls) {
        // Row 6 differs from every row that the controls table leaves selected, so loading the
        // file has something to restore.
        if (c.first.contains('='))
            widget<QComboBox>(c.first.section('=', 0, 0))->setCurrentIndex(6);
    }
    // Proves that the form has really moved away. Otherwise a load that does nothing would pass
    // the comparison further down.
    QVERIFY(elements([this] {
        QByteArray f;
        plugin->recvSnapshotData(f);
        return f;
    }()) != values.elements);
    // The clicks above have sent commands of their own, and these must be gone before the bulk
    // send is counted.
    const int from = mark();
    QSignalSpy finished(plugin.data(), &TavroPlugin::presetLoadFinished);
    plugin->sendSnapshotData(file);
    QCOMPARE(finished.count(), 1);
    QVERIFY(finished.at(0).at(0).toBool());
    // Writes the form out again: the same elements as before show that the load restored the
    // state, independent of what was sent.
    QByteArray again;
    plugin->recvSnapshotData(again);
    QCOMPARE(elements(again), values.elements);
    QTRY_COMPARE(fake.wire.size() - from, spec->sendAllOrder.size());
    // Compares content and order. The counts before and after it show that setting the form did
    // not add commands to the bulk send.
    QCOMPARE(fake.wire.mid(from), expected);
    QCOMPARE(mark() - from, spec->sendAllOrder.size());
}

// Elements of other panels change nothing; the bulk send still sends the form.
void TestChoiceAdapterPlugin::foreignElementsChangeNothing()
{
    QByteArray before;
    plugin->recvSnapshotData(before);
    const QList<QByteArray> expected = bulkSend();
    const bool identify = widget<QAbstractButton>("identify_checkBox")->isChecked();
    const int from = mark();
    // Adds an ID element with the opposite of the present identify state, so a loader that obeyed
    // it would visibly toggle the box.
    plugin->sendSnapshotData(header(model.toUtf8(), "V1.0") + "<SNAPSHOT_DATA>" + values.foreign
        + (identify ? "<ID>OFF</ID>" : "<ID>ON</ID>") + "</SNAPSHOT_DATA></SNAPSHOT_FILE>");
    QByteArray after;
    plugin->recvSnapshotData(after);
    QCOMPARE(elements(after), elements(before));
    QCOMPARE(widget<QAbstractButton>("identify_checkBox")->isChecked(), identify);
    QTRY_COMPARE(fake.wire.size() - from, expected.size());
    QCOMPARE(fake.wire.mid(from), expected);
}

void TestChoiceAdapterPlugin::emptyGainElement_data()
{
    QTest::addColumn<QString>("element"); // %1: the key
    QTest::newRow("empty") << "<%1></%1>";
    QTest::newRow("self-closed") << "<%1/>";
    // White space alone counts as no text, as it would in a file that was indented by hand.
    QTest::newRow("line break") << "<%1>\n        </%1>";
}

// A gain element without text reads as a text outside the table: the last row.
void TestChoiceAdapterPlugin::emptyGainElement()
{
    QByteArray file;
    plugin->recvSnapshotData(file);
    const SimpleIo::Param &gain = spec->presetKeys.first();
    // The replacement below writes gain texts, so the first key must be a gain for this test to
    // mean anything.
    QCOMPARE(gain.kind, SimpleIo::Kind::Gain);
    QFETCH(QString, element);
    const QRegularExpression gainElement(QStringLiteral("<%1>[^<]*</%1>").arg(gain.key));
    // The first row first, so that the last one shows the change.
    plugin->sendSnapshotData(
        QString::fromUtf8(file)
            .replace(
                gainElement, QStringLiteral("<%1>%2</%1>").arg(gain.key, spec->gains.first().value))
            .toUtf8());
    QString text = QString::fromUtf8(file).replace(gainElement, element.arg(gain.key));
    // Fails if the pattern found nothing to replace, in which case the old value would be loaded
    // unnoticed.
    QVERIFY(text.contains(element.arg(gain.key)));
    const int from = mark();
    // The wire has just settled, so the first load's bulk send fills its last entries, and
    // stepping back by the number of settings reaches its first command. That is the gain with row
    // 0, which shows that the form really stood on the first row.
    QCOMPARE(fake.wire.at(from - spec->sendAllOrder.size()), SimpleIo::command(*spec, gain, 0));
    plugin->sendSnapshotData(text.toUtf8());
    QTRY_COMPARE(fake.wire.size() - from, spec->sendAllOrder.size());
    // The same first command, now with the last row. The file written next must store that row's
    // text and not the empty one.
    QCOMPARE(fake.wire.at(from), SimpleIo::command(*spec, gain, spec->gains.size() - 1));
    QByteArray after;
    plugin->recvSnapshotData(after);
    QVERIFY(after.contains(
        QStringLiteral("<%1>%2</%1>").arg(gain.key, spec->gains.last().value).toUtf8()));
}

void TestChoiceAdapterPlugin::presetRefused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("boxes");
    const QByteArray data = "<SNAPSHOT_DATA><IG1>0.0</IG1></SNAPSHOT_DATA></SNAPSHOT_FILE>";
    const QByteArray name = model.toUtf8();
    const QStringList warning { "Version Warning" };
    // One name is the beginning of the other, so a comparison of just the first letters would let
    // the wrong model through.
    QTest::newRow("another model")
        << header(name == "Tamsel" ? "Tamsel+" : "Tamsel", "V1.2") + data << warning;
    QTest::newRow("letter case") << header(name.toUpper(), "V1.2") + data << warning;
    // Stays just below the minimum of each model: Lunet accepts 0.9, so it gets 0.8, while the
    // others start at 1.0 and get 0.9.
    QTest::newRow("mcu below minimum")
        << header(name, name == "Lunet" ? "V0.8" : "V0.9") + data << warning;
    // Refused as well, but quietly: the empty list means that no message box may appear.
    QTest::newRow("no data") << header(name, "V1.0") + "</SNAPSHOT_FILE>" << QStringList();
    // A file that breaks off after a good header would be half applied and the loader's send
    // would leave the device half set: it is refused whole, named damaged.
    QTest::newRow("cut in the data") << header(name, "V1.2") + "<SNAPSHOT_DATA><IG1>0.0</IG1><PP"
                                     << QStringList { "Corrupt preset file" };
}

void TestChoiceAdapterPlugin::presetRefused()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, boxes);
    QByteArray before;
    // The written preset serves as a picture of the whole form. Comparing it before and after
    // shows a change in any stored setting, not only in the one the file names.
    plugin->recvSnapshotData(before);
    const int from = mark();
    QSignalSpy finished(plugin.data(), &TavroPlugin::presetLoadFinished);
    // Must exist before the load, because the box opens and has to be answered while
    // sendSnapshotData() is still running.
    BoxAnswerer answerer;
    plugin->sendSnapshotData(file);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!finished.at(0).at(0).toBool());
    QCOMPARE(answerer.titles(), boxes);
    QCOMPARE(mark(), from);
    QByteArray after;
    plugin->recvSnapshotData(after);
    QCOMPARE(after, before);
}

void TestChoiceAdapterPlugin::closeSendsIdentifyOff()
{
    QSignalSpy close(plugin.data(), &TavroPlugin::pluginRequestClose);
    // With the queue empty the comparison below can be exact: one "ID 0" and nothing more. It goes
    // out whether or not identify is on, since only Lunet's reply switched it on.
    const int from = mark();
    widget<QAbstractButton>("close_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(close.count(), 1, 5000);
    QCOMPARE(fake.wire.mid(from), QList<QByteArray> { "ID 0\r" });
}

// Creates the application object that the plug-in's widgets need before the test object is built.
QTEST_MAIN(TestChoiceAdapterPlugin)
#include "tst_choice_adapter_plugin.moc"
