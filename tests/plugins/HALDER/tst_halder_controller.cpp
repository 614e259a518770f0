// The wall controller's protocol controller and query chain on the real menu builder page:
// the reply rules, set commands, the menu-sync results, the query order and its version gate.
#include "BoxAnswerer.h"
#include "BuilderHost.h"
#include "DataModel.h"
#include "DerivedStateMachine.h"
#include "HALDERController.h"
#include "MenuBuilderForm.h"
#include "MenuEntry.h"
#include "MenuFixtures.h"
#include "MenuTree.h"
#include "PacketBuilder.h"
#include "LoadReport.h"
#include "RecordingPlugin.h"
#include "taDevice.h"
#include "taDevices.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A page, data model and controller wired together over a recording host. Members are built in
// declaration order, so the host exists before the form that takes its address, and plugin and
// form exist before the model and controller that point at them. Reordering them would hand out
// pointers to objects not yet constructed.
struct Bench
{
    BuilderHost host;
    taDevice device;
    MenuBuilderForm form { &host };
    DataModel model { &host.plugin, &form };
    HALDERController controller { &host.plugin, &model, &form, nullptr };
    // Signals written down as text in the order they were emitted, so one list comparison checks
    // content, order and absence together. Boolean signal arguments print as 1 or 0, while a
    // boolean data value prints as true or false through QVariant.
    QStringList events;

    // The device is named before the plugin gets it, and the tests pass that same name, Halder-1,
    // to ReceiveData.
    Bench()
    {
        device.setName(QStringLiteral("Halder-1"));
        host.plugin.setDevice(&device);
        // The page sends its sync traffic through this signal. Without the connection the
        // controller would not see the packets and wire() would lack them.
        QObject::connect(&form, &MenuBuilderForm::sendUdpMessageNoDev, &controller, &HALDERController::sendUdpMessageNoDev);
        // Keys the model knows from the start. The set command test relies on XX being absent
        // here.
        for (const char *key : { "ID", "GDR", "CM", "IP", "LBB", "LBT", "DB", "DT", "LPM", "LP", "DL" })
            model.addItem(QLatin1String(key), QVariant(), true);
        // Key and value are joined with "=", so a rotation change reads GDR=true in the expected
        // lists.
        QObject::connect(&controller, &BaseController::DevDataChanged, [this](QString k, QVariant v) {
            events << k + "=" + v.toString();
        });
        QObject::connect(&controller, &HALDERController::nextState, [this] { events << "next"; });
        QObject::connect(&controller, &HALDERController::rebuildModeCombo, [this](bool none) {
            events << QStringLiteral("combo(%1)").arg(none);
        });
        QObject::connect(&controller, &HALDERController::disablePlugin, [this](bool d) {
            events << QStringLiteral("disable(%1)").arg(d);
        });
        QObject::connect(&controller, &HALDERController::finishMenuConfig, [this] { events << "finish"; });
        QObject::connect(&controller, &HALDERController::refresh, [this] { events << "refresh"; });
        QObject::connect(&host.plugin, &TavroPlugin::presetLoadFinished, [this](bool ok) {
            events << QStringLiteral("loaded(%1)").arg(ok);
        });
    }
    // The set commands of the plugin's log, which the tests compare as bare text such as "SDB 7\r"
    // with the terminating carriage return kept.
    QStringList wire() const { return host.plugin.only(QStringLiteral("set:")); }
};

} // namespace

// Data-driven tests that feed raw reply bytes or user actions in at one end and compare signals,
// boxes and sent commands at the other. Each test function builds its own objects, so no state
// carries over from one row to the next.
class TstHalderController : public QObject
{
    Q_OBJECT

private slots:
    // An empty event list is a real expectation: the reply must neither change data nor advance
    // the query. "next" marks the replies that let the query go on to its following step.
    void replies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("events");
        // The combo box is rebuilt before the mode value is announced, so the list is in place
        // when CM arrives. The argument is 1 for NONE and 0 for Q-SYS.
        QTest::newRow("query, mode first") << QByteArray("ACK QUERY CM=NONE LBB=50\r\n")
                                           << QStringList { "combo(1)", "CM=NONE", "LBB=50", "next" };
        // A repeated key yields one event with the last value, here 60, and no event for the 50
        // before it.
        QTest::newRow("query, later key wins") << QByteArray("ACK QUERY LBB=50 LBB=60\r")
                                               << QStringList { "LBB=60", "next" };
        // Two rules in one row: the value ends at the second "=", so LP=12=34 gives 12, and CM is
        // announced before LP although it comes later in the reply.
        QTest::newRow("query, several =") << QByteArray("ACK QUERY LP=12=34 CM=Q-SYS\r")
                                          << QStringList { "combo(0)", "CM=Q-SYS", "LP=12", "next" };
        // The rotation is kept as a boolean: 0 gives false, and the 2 in the next row gives true
        // just as a 1 would be expected to from the set command.
        QTest::newRow("rotation 0") << QByteArray("ACK GDR 0\r") << QStringList { "GDR=false", "next" };
        QTest::newRow("rotation 2") << QByteArray("ACK GDR 2\r") << QStringList { "GDR=true", "next" };
        // A reply cut off before its value does not advance the query, so the step stays open,
        // unlike a NACK, which moves on.
        QTest::newRow("rotation without value") << QByteArray("ACK GDR\r") << QStringList {};
        QTest::newRow("footer") << QByteArray("ACK GF 1\r") << QStringList { "next" };
        QTest::newRow("footer without value") << QByteArray("ACK GF\r") << QStringList {};
        QTest::newRow("menu id") << QByteArray("ACK GMID 5\r") << QStringList { "next" };
        QTest::newRow("menu id without value") << QByteArray("ACK GMID\r") << QStringList {};
        QTest::newRow("menu item") << QByteArray("ACK GMI 0x0012 xx") << QStringList { "next" };
        // A refusal counts as an answer: the four NACK rows from here on advance the query without
        // a data change, so a device that lacks a feature does not hold it up.
        QTest::newRow("refused menu ids") << QByteArray("NACK GMIID\r") << QStringList { "next" };
        QTest::newRow("refused footer") << QByteArray("NACK GF\r") << QStringList { "next" };
        QTest::newRow("refused rotation") << QByteArray("NACK GDR\r") << QStringList { "next" };
        QTest::newRow("refused target count") << QByteArray("NACK GND\r") << QStringList { "next" };
        // With a count of 0 there are no target records to ask for, so the step is complete at
        // once.
        QTest::newRow("no targets") << QByteArray("ACK GND 0\r") << QStringList { "next" };
        // The answer to SMID closes a preset load instead of a query step: ACK reports success,
        // NACK failure, and neither emits "next".
        QTest::newRow("menu id taken") << QByteArray("ACK SMID 0123\r") << QStringList { "loaded(1)" };
        QTest::newRow("menu id refused") << QByteArray("NACK SMID\r") << QStringList { "loaded(0)" };
        QTest::newRow("defaults") << QByteArray("ACK DEFAULTS\r") << QStringList { "refresh" };
        QTest::newRow("identify") << QByteArray("ACK ID 1\r") << QStringList {};
        QTest::newRow("set acknowledged") << QByteArray("ACK SDB 7\r") << QStringList {};
        QTest::newRow("empty") << QByteArray("") << QStringList {};
        // The length is given because of the embedded zero byte: 3 leading bytes plus the 9 of
        // "ACK QUERY" make 12. Without it the array would end after two bytes. The text ACK QUERY
        // further in must not be taken for a reply.
        QTest::newRow("garbled") << QByteArray("\xff\xfe\0ACK QUERY", 12) << QStringList {};
        // A result needs both json_ids and result_ids; with one of them missing it is ignored.
        QTest::newRow("json without both arrays") << QByteArray(R"({"json_ids":[1]})") << QStringList {};
    }

    void replies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, events);
        Bench b;
        // The return value is 0 for ignored, refused and garbled replies too; a nonzero code is
        // seen in menuResults, when the device refuses a menu packet.
        QCOMPARE(b.controller.ReceiveData("Halder-1", reply), 0);
        QCOMPARE(b.events, events);
    }

    void menuIdStored()
    {
        Bench b;
        // The id is stored without the trailing CR and LF. A leftover line end would make it
        // differ from the computed menu hash.
        b.controller.ReceiveData("Halder-1", "ACK GMID 0a1b\r\n");
        QCOMPARE(b.form.deviceMenuId(), QStringLiteral("0a1b"));
    }

    // Target records may hold CR and LF bytes: the rule reads the text, the handler the bytes.
    void targetRecordWithLineEnds()
    {
        Bench b;
        // The count announces one target, so the single record below is the whole list.
        b.controller.ReceiveData("Halder-1", "ACK GND 1\r");
        // The record is 30 bytes: the name from offset 0 padded with zeros, the address in bytes
        // 16 to 19 and the port in bytes 20 and 21. Replacing four bytes by four keeps the length
        // and the offsets.
        QByteArray record(30, '\0');
        record.replace(0, 4, "Amp1");
        record[16] = char(192);
        record[17] = 0;
        record[18] = 2;
        // The address ends in 13, which is also the code of CR, so a handler that cut the record
        // at a line end would lose the last octet and the port.
        record[19] = 13;
        // LF and CR as port bytes, high byte first: 0x0A * 256 + 0x0D = 2573.
        record[20] = 0x0A;
        record[21] = 0x0D;
        // Drops whatever the count reply emitted, so the comparison below covers the record alone.
        b.events.clear();
        b.controller.ReceiveData("Halder-1", "ACK GDI 0 " + record);
        QCOMPARE(b.events, QStringList { "next" });
        QCOMPARE(b.host.targets.count(), 1);
        QCOMPARE(b.host.targets.entryAt(0)->ip().toString(), QStringLiteral("192.0.2.13"));
        QCOMPARE(int(b.host.targets.entryAt(0)->port()), 0x0A0D);
    }

    // An empty command column stands for "nothing is sent", which setCommands turns into an empty
    // list.
    void setCommands_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("command");
        QTest::newRow("brightness") << "DB" << QVariant(7) << "SDB 7\r";
        QTest::newRow("rotation 90") << "GDR" << QVariant(true) << "SDR 1\r";
        // A value from a preset arrives as text. It has to be read as a boolean, since a mere test
        // for non-empty text would turn "false" into SDR 1.
        QTest::newRow("rotation from a preset") << "GDR" << QVariant("false") << "SDR 0\r";
        QTest::newRow("identify") << "ID" << QVariant(true) << "ID 1\r";
        QTest::newRow("pin switch") << "LPM" << QVariant(true) << "SLPM 1\r";
        QTest::newRow("pin") << "LP" << QVariant("2468") << "SLP 2468\r";
        QTest::newRow("mode") << "CM" << QVariant("Q-SYS") << "SCM Q-SYS\r";
        // The address is a known key without a set command, while XX in the next row is not in the
        // model at all; both leave the wire empty.
        QTest::newRow("address sends nothing") << "IP" << QVariant("192.0.2.1") << "";
        QTest::newRow("unknown key") << "XX" << QVariant(1) << "";
    }

    void setCommands()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, command);
        Bench b;
        // The value enters as if edited in the panel, and the whole list of commands is compared,
        // so a command sent twice would fail as well.
        b.model.uiUpdateItemData(key, value);
        QCOMPARE(b.wire(), command.isEmpty() ? QStringList() : QStringList { command });
    }

    void menuResults_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("events");
        // json_ids and result_ids are parallel arrays: the result at a position belongs to the id
        // at the same position, and 0 means accepted.
        QTest::newRow("accepted") << QByteArray(R"({"json_ids":[1,2],"result_ids":[0,0]})") << QStringList {}
                                  << QStringList { "disable(0)", "finish" };
        // One nonzero result is enough to fail the sync: id 12 has result 3, so a box appears and
        // loaded(0) takes the place of "finish". The page is enabled again in both rows.
        QTest::newRow("one refused") << QByteArray(R"({"json_ids":[1,12],"result_ids":[0,3]})")
                                     << QStringList { "Failed Sending Menu" } << QStringList { "disable(0)", "loaded(0)" };
    }

    void menuResults()
    {
        QFETCH(QByteArray, result);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, events);
        Bench b;
        fixtures::Menu m = fixtures::workedExample();
        QVERIFY(b.form.loadPresetJson(menuDocumentJson(m.root.get(), m.targets.get())));
        // The packets are taken before the sync, as the menu they come from is replaced further
        // down.
        const QList<QByteArray> packets = b.form.menuPackets().first();
        // The refused row reports on id 12, so the menu has to be large enough for that id to make
        // sense.
        QVERIFY(packets.size() >= 12);
        b.form.on_sync_to_dev_pushButton_clicked();
        QCOMPARE(b.form.sentPackets(), packets);
        // A read of the device replaces the page's menu while the results are awaited: they
        // and the menu id still belong to the menu sent.
        fixtures::Menu read = fixtures::volumeOnly();
        QVERIFY(b.form.loadPresetJson(menuDocumentJson(read.root.get(), read.targets.get())));
        // The map is keyed by menu hash. If both menus had the same hash, the SMID check at the
        // end could not tell which one was used.
        QVERIFY(b.form.menuPackets().firstKey() != PacketBuilder::menuHash(packets));
        b.events.clear();
        // Must exist before the results are fed in, because a message box waits for an answer and
        // would block the test.
        BoxAnswerer answerer;
        const int code = b.controller.ReceiveData("Halder-1", result);
        QCOMPARE(answerer.titles(), boxes);
        QCOMPARE(b.events, events);
        // 2 is the return code when a packet was refused, 0 when all were accepted.
        QCOMPARE(code, boxes.isEmpty() ? 0 : 2);
        if (!boxes.isEmpty())
            QVERIFY(answerer.texts().first().endsWith("Errors:\n   3\n"));
        else
            QCOMPARE(b.wire().last(), "SMID " + PacketBuilder::menuHash(packets) + "\r");
    }

    // The query in its order, each step after the previous one's step signal, GF only above 1.1.0.
    void queryOrder_data()
    {
        // The version is packed with the major number in the top byte, the minor in the next and
        // the patch in the low part: 0x01010001 is 1.1.1.
        QTest::addColumn<quint32>("mcu");
        QTest::addColumn<QStringList>("requests");
        // The gate is exclusive: 1.1.0 itself gets no GF, and 1.1.1 gets it between GMIID and
        // GMID.
        QTest::newRow("1.1.0") << 0x01010000u << QStringList { "QUERY\r", "GDR\r", "GND\r", "GMIID\r", "GMID\r" };
        QTest::newRow("1.1.1") << 0x01010001u << QStringList { "QUERY\r", "GDR\r", "GND\r", "GMIID\r", "GF\r", "GMID\r" };
    }

    void queryOrder()
    {
        QFETCH(quint32, mcu);
        QFETCH(QStringList, requests);
        taDevice device;
        device.setName("Halder-1");
        // The version is set before the machine is given the device, because it decides which
        // steps are run.
        device.setMcuVersion(mcu);
        Halder::DerivedStateMachine machine;
        QStringList sent;
        // Stands in for controller and device: a request is answered with the step signal. The
        // zero timer defers it until the send has returned to the event loop, so the machine is
        // not driven on from inside its own step.
        connect(&machine, &PluginQueryStateMachine::sendVelmarAsciiGetRequest, this, [&](QString, QByteArray bytes) {
            sent << QString::fromLatin1(bytes);
            QTimer::singleShot(0, &machine, [&] { emit machine.nextState(); });
        });
        QSignalSpy finished(&machine, &PluginQueryStateMachine::sm_finished);
        machine.setDevice(&device);
        machine.setup();
        machine.start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(sent, requests);
        // Waits a little longer to catch a second finish signal, which the first comparison alone
        // could miss.
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
    }

    // A step that had its reply but never completes ends after the step time-out.
    void stalledStepEnds()
    {
        taDevice device;
        device.setName("Halder-1");
        // 1.4.0 lies above the gate, so GF is among the expected steps.
        device.setMcuVersion(0x01040000);
        Halder::DerivedStateMachine machine;
        QStringList sent;
        connect(&machine, &PluginQueryStateMachine::sendVelmarAsciiGetRequest, this, [&](QString, QByteArray bytes) {
            sent << QString::fromLatin1(bytes);
            if (bytes == "GMIID\r")
                machine.replyArrived(); // replied, but a menu item stays outstanding
            else
                QTimer::singleShot(0, &machine, [&] { emit machine.nextState(); });
        });
        QSignalSpy finished(&machine, &PluginQueryStateMachine::sm_finished);
        machine.setDevice(&device);
        machine.setup();
        machine.start();
        // The limit is the step time-out plus 20 seconds of slack for slow machines.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Halder::DerivedStateMachine::stepTimeoutMs + 20000);
        // Skips QUERY, GDR and GND. The rest shows that the stalled step is left without a second
        // GMIID and that the remaining steps still run.
        QCOMPARE(sent.mid(3), (QStringList { "GMIID\r", "GF\r", "GMID\r" }));
    }

    // Every load ends in one report: a refused file, a file without a menu and a menu the
    // sync refuses end it at once, a sent menu with the device's answer to its menu id. Driven
    // from outside (the preset loader binds without connecting) no box is shown: the refusal
    // carries the reason, and nothing of a refused file is sent. The panel's own window shows
    // its box, and the panel's load applies the file's settings first, as before.
    void everyLoadEndsInOneReport_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("noConnect");
        QTest::addColumn<bool>("suppressSync");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("settingsSent");
        QTest::addColumn<bool>("menuSent");
        QTest::addColumn<bool>("result"); // loadSnapshot's
        const QString none;
        const QString onlyDevices = QStringLiteral("Preset only contains devices");
        const QString undefined = QStringLiteral("One of the entries in the menu has not been defined...");
        const QString badTarget
            = QStringLiteral("One of the entries destination devices is invalid please review the menu structure...");
        const QStringList corrupt { "Corrupt preset file" };
        // A file that cannot be read shows the corrupt box in all three modes, leaves the refusal
        // text empty and returns false.
        QTest::newRow("damaged, driven from outside")
            << "damaged" << true << false << corrupt << QStringList { "loaded(0)" } << none << false
            << false << false;
        QTest::newRow("damaged, sending suppressed")
            << "damaged" << true << true << corrupt << QStringList { "loaded(0)" } << none << false
            << false << false;
        QTest::newRow("damaged, own window")
            << "damaged" << false << false << corrupt << QStringList { "loaded(0)" } << none
            << false << false << false;
        QTest::newRow("no menu, driven from outside")
            << "targets only" << true << false << QStringList {} << QStringList { "loaded(0)" }
            << onlyDevices << false << false << false;
        // In the panel's own window the settings go out even though there is no menu to sync, so
        // the result is true while the report says 0.
        QTest::newRow("no menu, own window")
            << "targets only" << false << false << QStringList { onlyDevices }
            << QStringList { "loaded(0)" } << onlyDevices << true << false << true;
        // With sending suppressed a missing menu does not fail the load: the box still appears,
        // but the report is 1 and no refusal is kept.
        QTest::newRow("no menu, own window, sending suppressed")
            << "targets only" << false << true << QStringList { onlyDevices }
            << QStringList { "loaded(1)" } << none << true << false << true;
        QTest::newRow("menu refused at the sync, driven from outside")
            << "unassigned" << true << false << QStringList {} << QStringList { "loaded(0)" }
            << undefined << false << false << false;
        QTest::newRow("menu refused at the sync, own window")
            << "unassigned" << false << false << QStringList { "Invalid Menu" }
            << QStringList { "loaded(0)" } << undefined << true << false << true;
        QTest::newRow("bad target, driven from outside")
            << "bad target" << true << false << QStringList {} << QStringList { "loaded(0)" }
            << badTarget << false << false << false;
        QTest::newRow("bad target, own window")
            << "bad target" << false << false << QStringList { "Invalid Menu" }
            << QStringList { "loaded(0)" } << badTarget << true << false << true;
        // No event yet at this point, because the report waits for the device's answer to the menu
        // id.
        QTest::newRow("menu sent, driven from outside")
            << "menu" << true << false << QStringList {} << QStringList {} << none << true << true
            << true;
        // Nothing is sent to wait for, so success is reported as soon as the file has been
        // applied.
        QTest::newRow("menu, sending suppressed")
            << "menu" << true << true << QStringList {} << QStringList { "loaded(1)" } << none
            << true << false << true;
    }

    void everyLoadEndsInOneReport()
    {
        QFETCH(QString, file);
        QFETCH(bool, noConnect);
        QFETCH(bool, suppressSync);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, events);
        QFETCH(QString, refusal);
        QFETCH(bool, settingsSent);
        QFETCH(bool, menuSent);
        QFETCH(bool, result);
        taDevices list;
        // Declared before the Bench so that it outlives the plugin, which holds a pointer to it.
        RecordingFactory factory;
        factory.models = QStringList { QStringLiteral("Halder") };
        Bench b;
        b.device.setModel(QStringLiteral("Halder"));
        b.device.setMcuVersion(list.shortVersionFromString(QStringLiteral("1.4.0")));
        list.addDeviceByName(&b.device, taDevice::DEV_TYPE_CTRL);
        b.host.plugin.setFactory(&factory);
        // Binding without connecting is what marks a load as driven from outside.
        if (noConnect)
            b.host.plugin.setDeviceNoConnect(&b.device);
        fixtures::Menu m = file == QLatin1String("targets only") ? fixtures::empty() : fixtures::workedExample();
        if (file == QLatin1String("targets only"))
            fixtures::addTarget(m.targets.get(), "Amp", "192.0.2.50", 23);
        // The file as the panel writes it, from the page holding that menu.
        QByteArray preset;
        {
            // Answers boxes raised while the file is being prepared. Its scope ends with this
            // block, so they are not counted among the boxes of the load itself.
            BoxAnswerer quiet;
            QByteArray document = menuDocumentJson(m.root.get(), m.targets.get());
            // Port 0 makes the target invalid while the document stays well formed, so the refusal
            // comes from the menu check and not from the parser.
            if (file == QLatin1String("bad target"))
                document.replace("\"port\": \"23\"", "\"port\": \"0\"");
            b.form.loadPresetJson(document);
            // A recognisable value in the file: SDB 7 on the wire later shows that the file's
            // settings were applied.
            b.model.setItemData(QStringLiteral("DB"), 7);
            b.model.saveSnapshot(preset);
            // An entry of a kind this panel does not know reads as one not yet defined.
            if (file == QLatin1String("unassigned"))
                QVERIFY(preset.replace("entry_type&quot;: &quot;action", "entry_type&quot;: &quot;later").contains("later"));
            // Page and brightness are reset, so what is seen after the load must come from the
            // file and not from its preparation.
            b.form.clearMenu(true);
            b.model.setItemData(QStringLiteral("DB"), 0);
        }
        // Preparing the file may have logged commands and events of its own.
        b.host.plugin.log.clear();
        b.events.clear();
        QCOMPARE(MenuBuilderForm::documentHasMenu(menuDocumentJson(m.root.get(), m.targets.get())),
            file != QLatin1String("targets only"));
        // Cuts after 8 characters of the tag, leaving "<SNAPSHO", so the file ends in the middle
        // of an element name.
        if (file == QLatin1String("damaged"))
            preset = preset.left(preset.indexOf("<SNAPSHOT_DATA") + 8);
        BoxAnswerer answerer;
        // Each load of a menu into the page shows the full menu.
        QSignalSpy menuLoads(&b.form, &MenuBuilderForm::HalderMenu);
        QCOMPARE(b.model.loadSnapshot(preset, suppressSync), result);
        QCOMPARE(answerer.titles(), boxes);
        // Read into the page once, also when driven from outside, where the menu is checked
        // before anything is sent.
        QCOMPARE(menuLoads.count(),
            file == QLatin1String("damaged") || file == QLatin1String("targets only") ? 0 : 1);
        // A damaged or refused file sends nothing.
        if (!settingsSent && !menuSent)
            QCOMPARE(b.wire(), QStringList {});
        QCOMPARE(b.events, events);
        QCOMPARE(TavroSnapshot::refusalOf(&b.host.plugin), refusal);
        QCOMPARE(b.wire().contains("SDB 7\r"), settingsSent);
        // Menu packets are recognised by two capital letters followed by an opening brace; plain
        // commands such as "SDB 7\r" do not match.
        QCOMPARE(!b.wire().filter(QRegularExpression("^[A-Z]{2}\\{")).isEmpty(), menuSent);
        // The page waits for results exactly when a menu went out.
        QCOMPARE(b.form.syncAwaitingResults(), menuSent);
        if (!menuSent)
            return;
        // The device's results and its answer to the menu id end the load.
        b.controller.ReceiveData("Halder-1", R"({"json_ids":[1],"result_ids":[0]})");
        // Accepted results make the page send its menu id last, and the answer to that ends the
        // load.
        QVERIFY(b.wire().last().startsWith("SMID "));
        b.controller.ReceiveData("Halder-1", "ACK SMID\r");
        QCOMPARE(b.events.last(), QStringLiteral("loaded(1)"));
    }

    // The closing mode and menu id go out for a sync of this page only, once: results that no
    // sync of this session awaits, or that come again after the sync ended, send nothing.
    void resultsWithoutOwnSyncSendNothing_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("no sync in this session") << "";
        QTest::newRow("results again after the sync ended") << "accepted";
        QTest::newRow("results again after refused results") << "refused";
    }

    void resultsWithoutOwnSyncSendNothing()
    {
        QFETCH(QString, before);
        Bench b;
        // The refused row raises a box, which has to be answered for the test to go on.
        BoxAnswerer answerer;
        if (!before.isEmpty()) {
            fixtures::Menu m = fixtures::workedExample();
            QVERIFY(b.form.loadPresetJson(menuDocumentJson(m.root.get(), m.targets.get())));
            b.form.on_sync_to_dev_pushButton_clicked();
            QVERIFY(b.form.syncAwaitingResults());
            b.controller.ReceiveData("Halder-1",
                before == QLatin1String("accepted") ? R"({"json_ids":[1],"result_ids":[0]})"
                                                    : R"({"json_ids":[1],"result_ids":[3]})");
            // Refused results end the sync just as accepted ones do.
            QVERIFY(!b.form.syncAwaitingResults());
        }
        // The accepted row has already sent its SMID here, so the wire is compared with this state
        // and not with an empty list.
        const QStringList wire = b.wire();
        b.events.clear();
        // These results would be a success for a waiting sync. Without one they return 0 and emit
        // nothing, not even the signal that enables the page.
        QCOMPARE(b.controller.ReceiveData("Halder-1", R"({"json_ids":[1,2],"result_ids":[0,0]})"), 0);
        QCOMPARE(b.wire(), wire);
        QVERIFY(b.wire().filter(QRegularExpression("^SMID")).size() <= 1);
        QCOMPARE(b.events, QStringList {});
    }
};

// Provides main() with an application object, which the widgets need. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstHalderController)
#include "tst_halder_controller.moc"
