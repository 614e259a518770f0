/*
 * Checks how preset files and key changes travel between a data model, a controller and a plug-in
 * that records requests instead of talking to a device. Presets are built as XML text, and the
 * outcome is read from the model's signals, the message boxes and the plug-in's log. A load tests
 * the header first, then the whole document, and only then hands values to the items. Changes from
 * the device stop at the window side, while user changes go on through the controller to the
 * plug-in's queue. Queued requests leave later, from the event loop, so checks on the log poll or
 * wait.
 */
#include <QSignalSpy>
#include <QtTest>

#include <QXmlStreamWriter>

#include "BaseController.h"
#include "BaseDataModel.h"
#include "BoxAnswerer.h"
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "DataItem.h"
#include "KeyValueDataModel.h"
#include "RecordingPlugin.h"
#include "VCTRLDevice.h"
#include "VCTRLDevices.h"

namespace {

const QString corrupt = QStringLiteral("Corrupt preset file");
const QString incompatible = QStringLiteral("Incompatible preset file");
const QString none = QStringLiteral("none");

// A header with the elements given; a null text leaves the element out.
QByteArray header(const QString &version, const QString &name, const QString &mcu,
    const QByteArray &tail = QByteArray())
{
    // A null text and an empty one differ here: header(QString(), ...) leaves FILE_VER out, while
    // header("", ...) writes an empty FILE_VER. The table in headerCheck_data uses both.
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeStartElement("SNAPSHOT_FILE");
    xml.writeStartElement("SNAPSHOT_INFO");
    if (!version.isNull())
        xml.writeTextElement("FILE_VER", version);
    xml.writeTextElement("PRODUCT_ID", "0");
    if (!name.isNull())
        xml.writeTextElement("PRODUCT_NAME", name);
    if (!mcu.isNull())
        xml.writeTextElement("PRODUCT_MCU_VER", mcu);
    xml.writeEndElement();
    // Without a tail the file gets one item, A=7, and writeEndDocument closes every element still
    // open. With a tail, SNAPSHOT_FILE is still open at this point, so the tail has to bring the
    // data and the closing tag itself.
    if (tail.isNull()) {
        xml.writeStartElement("SNAPSHOT_DATA");
        xml.writeTextElement("A", "7");
        xml.writeEndDocument();
        return out;
    }
    return out + tail;
}

QByteArray data(const QByteArray &elements)
{
    // OFFLINE passes the firmware check whatever the minimum is, so tests that use this text
    // depend on the elements alone.
    return header("1.0", "Zephan", "OFFLINE", "<SNAPSHOT_DATA>" + elements + "</SNAPSHOT_DATA></SNAPSHOT_FILE>");
}

// A device of the given list kind ("dante", "ctrl" or none) bound to a recording plug-in.
struct Bench
{
    // Any kind other than "dante" and "ctrl" leaves the plug-in without a device. The version
    // number is packed differently per list: 0x01040000 is expected to read V1.4.0 on a ctrl
    // device, and 0x00020005 to read V2.5 on a dante one.
    explicit Bench(const QString &kind = QStringLiteral("ctrl"), quint32 mcu = 0x01040000)
    {
        // Both ids count as the plug-in's own product when a header is checked. Without a device,
        // a saved preset is expected to carry the first one.
        factory.models = QStringList { "Zephan", "Zephan-X" };
        plugin.setFactory(&factory);
        if (kind == QLatin1String("dante")) {
            auto *d = new DanteDevice;
            d->setName("Zephan-0a11");
            d->setModel("Zephan");
            d->setMcuVersion(mcu);
            dante.addDeviceByName(d, taDevice::DEV_TYPE_DANTE);
            plugin.setDevice(d);
        } else if (kind == QLatin1String("ctrl")) {
            auto *d = new VCTRLDevice;
            d->setName("Zephan-0a12");
            d->setModel("Zephan");
            d->setMcuVersion(mcu);
            ctrl.addDeviceByName(d, taDevice::DEV_TYPE_CTRL);
            plugin.setDevice(d);
        }
    }

    // Members are destroyed in reverse order, so the plug-in goes first, while the factory and the
    // device lists it was given still exist. Keep it last.
    DanteDevices dante;
    VCTRLDevices ctrl;
    RecordingFactory factory;
    RecordingPlugin plugin;
};

// Queues "S<key> <value>" for every user-side change; a reply "K=v" goes to the model.
class EchoController : public BaseController
{
public:
    using BaseController::BaseController;
    QStringList uiSeen;

    int ReceiveData(QString, QByteArray bytes) override
    {
        // Exactly one '=' is required: "K=5" gives two parts, while "K" or "K=1=2" returns 2 and
        // emits nothing. A value that is not a number arrives as 0, because toInt fails that way.
        const QList<QByteArray> kv = bytes.split('=');
        if (kv.size() != 2)
            return 2;
        emit DevDataChanged(QString::fromLatin1(kv[0]), kv[1].toInt());
        return 0;
    }
    void onUiDataChanged(QString key, QVariant data) override
    {
        // The call is noted before the request is queued, so uiSeen can be checked at once while
        // the log still needs the event loop. Key B with value 20 queues "SB 20" and a carriage
        // return.
        uiSeen << key + "=" + data.toString();
        plugin->queueAsciiSet(plugin->deviceName(), ("S" + key + " " + data.toString() + "\r").toLatin1(), false);
    }
};

// Both model signals in one list, in the order they came.
QStringList *recordSignals(BaseDataModel *model, QStringList *out)
{
    // The lambdas keep the bare pointer, so the list must stay alive for as long as the model can
    // emit. The model is also the context object, which ends the connections with it.
    QObject::connect(model, &BaseDataModel::DevDataChanged, model,
        [out](QString k, QVariant v) { *out << "dev:" + k + "=" + v.toString(); });
    QObject::connect(model, &BaseDataModel::UiDataChanged, model,
        [out](QString k, QVariant v) { *out << "ui:" + k + "=" + v.toString(); });
    return out;
}

} // namespace

// Qt Test calls each private slot as a test of its own. A slot whose name ends in _data fills a
// table first, and its partner then runs once per row, so every row starts with new objects.
class TestKeyValue : public QObject
{
    Q_OBJECT

private slots:
    void headerCheck_data();
    void headerCheck();
    void boxCentredOnActiveWindow();
    void roundTrip();
    void offlineFileLoadsIntoItsModel();
    void loadAppliesDocumentOrder();
    void damagedFileRefusedWhole_data();
    void damagedFileRefusedWhole();
    void itemTable();
    void devicePathStaysOnWindowSide();
    void userPathReachesControllerOnce();
    void directSendBypassesEngine();
    void sendSlotsNeedDevice();
    void integerReadsZeroForNonNumbers_data();
    void integerReadsZeroForNonNumbers();
};

// Each row gives the list kind, the model's file version, the least firmware version, the file,
// and the title of the box expected. The text "none" in the last column means that no box may
// appear and the load must succeed.
void TestKeyValue::headerCheck_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("modelVersion");
    QTest::addColumn<QString>("minMcu");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("box");

    // file is the version written in the preset and model is the least one accepted, so "2.0"
    // against "1.2" passes and "1.1" against "1.2" does not. The same struct serves FILE_VER and
    // the firmware version.
    struct Pair
    {
        const char *file;
        const char *model;
        bool dante;
        bool ctrl;
    };
    // Two-part lists ignore a third part and keep 16 bits of the second; three-part lists
    // keep 8 bits of the second.
    const Pair versions[] = {
        { "1.2", "1.2", true, true },
        { "2.0", "1.2", true, true },
        { "1.1", "1.2", false, false },
        { "1.2.0", "1.2", true, true },
        { "1.2", "1.2.0", true, true },
        { "1.10", "1.2", true, true },
        { "1.256", "1.2", true, false },
        { "1.0.7", "1.0", true, true },
        { "0.9.9", "1.0", false, false },
        { "x", "1.0", false, false },
        { "", "1.0", false, false },
    };
    // One row per list kind; each Pair tells the outcome for the two-part and the three-part list.
    const auto rows = [](const Pair &p, const char *what, const QString &version, const QString &minMcu,
                          const QByteArray &file) {
        // The list kind is part of the row name, which keeps the two rows made from one Pair apart
        // in the test output.
        for (const char *list : { "dante", "ctrl" }) {
            const bool ok = QByteArray(list) == "dante" ? p.dante : p.ctrl;
            QTest::addRow("%s %s vs %s, %s", what, p.file, p.model, list)
                << list << version << minMcu << file << (ok ? none : incompatible);
        }
    };
    // Parts compare as numbers, so 1.10 is newer than 1.2. For 1.256 against 1.2, the two-part
    // list compares 256 with 2 and accepts, while the three-part list keeps 256 mod 256 = 0 and
    // refuses. The minimum firmware stays at 1.0 here, so that FILE_VER alone decides.
    for (const Pair &p : versions)
        rows(p, "FILE_VER", p.model, "1.0", header(p.file, "Zephan", "V1.0"));
    // OFFLINE passes even a minimum of 9.9, but only in capitals. V1.0.0 against 1.0.5 splits the
    // lists: the two-part one ignores the third part and accepts, the three-part one compares 0
    // with 5 and refuses.
    const Pair mcus[] = {
        { "OFFLINE", "9.9", true, true },
        { "V1.0", "1.0", true, true },
        { "V0.9", "1.0", false, false },
        { "V1.4.0", "1.0", true, true },
        { "V1.0.0", "1.0.5", true, false },
        { "offline", "1.0", false, false },
        { "", "1.0", false, false },
    };
    for (const Pair &p : mcus)
        rows(p, "MCU", "1.0", p.model, header("1.0", "Zephan", p.file));
    QTest::newRow("second model id") << "ctrl" << "1.0" << "1.0" << header("1.0", "Zephan-X", "V1.0") << none;
    QTest::newRow("product in other case") << "ctrl" << "1.0" << "1.0" << header("1.0", "zephan", "V1.0") << incompatible;
    // OFFLINE excuses the firmware version only; the product name still has to match.
    QTest::newRow("foreign product") << "dante" << "1.0" << "1.0" << header("1.0", "Pirra", "OFFLINE") << incompatible;
    QTest::newRow("no FILE_VER") << "ctrl" << "1.0" << "1.0" << header(QString(), "Zephan", "V1.0") << incompatible;
    QTest::newRow("no PRODUCT_NAME") << "ctrl" << "1.0" << "1.0" << header("1.0", QString(), "V1.0") << incompatible;
    QTest::newRow("no PRODUCT_MCU_VER") << "ctrl" << "1.0" << "1.0" << header("1.0", "Zephan", QString()) << incompatible;
    // Without a device nothing can be loaded, not even an OFFLINE file with the right product
    // name.
    QTest::newRow("no device") << "none" << "1.0" << "1.0" << header("1.0", "Zephan", "OFFLINE") << incompatible;
    // The extra FILE_VER and PRODUCT_NAME follow the closed SNAPSHOT_INFO and would fail if they
    // were tested on their own. They must not undo a check that has already passed.
    QTest::newRow("flags stick")
        << "ctrl" << "1.0" << "1.0"
        << header("1.0", "Zephan", "V1.0", "<FILE_VER>0.1</FILE_VER><PRODUCT_NAME>x</PRODUCT_NAME>"
                                           "<SNAPSHOT_DATA><A>7</A></SNAPSHOT_DATA></SNAPSHOT_FILE>")
        << none;
    // The header is found by its element names at any depth, so neither the name of the root
    // element nor the nesting matters.
    QTest::newRow("header nested deeper")
        << "dante" << "1.0" << "1.0"
        << QByteArray("<X><Y><SNAPSHOT_INFO><FILE_VER>1.0</FILE_VER><PRODUCT_NAME>Zephan</PRODUCT_NAME>"
                      "<PRODUCT_MCU_VER>OFFLINE</PRODUCT_MCU_VER></SNAPSHOT_INFO><SNAPSHOT_DATA><A>7</A>"
                      "</SNAPSHOT_DATA></Y></X>")
        << none;
    // The box depends on whether the start of SNAPSHOT_INFO was reached. Here it was, so the
    // missing fields count as incompatible; in the last four rows it never appears, and the file
    // counts as corrupt.
    QTest::newRow("header breaks off")
        << "ctrl" << "1.0" << "1.0" << QByteArray("<SNAPSHOT_FILE><SNAPSHOT_INFO><FILE_VER>1.0</FILE") << incompatible;
    QTest::newRow("empty") << "ctrl" << "1.0" << "1.0" << QByteArray() << corrupt;
    QTest::newRow("not XML") << "ctrl" << "1.0" << "1.0" << QByteArray("FILE_VER=1.0\n") << corrupt;
    QTest::newRow("no SNAPSHOT_INFO")
        << "ctrl" << "1.0" << "1.0" << QByteArray("<SNAPSHOT_FILE><SNAPSHOT_DATA><A>7</A></SNAPSHOT_DATA></SNAPSHOT_FILE>") << corrupt;
    QTest::newRow("breaks before SNAPSHOT_INFO") << "ctrl" << "1.0" << "1.0" << QByteArray("<SNAPSHOT_FILE><SNAPSHOT_IN") << corrupt;
}

void TestKeyValue::headerCheck()
{
    QFETCH(QString, list);
    QFETCH(QString, modelVersion);
    QFETCH(QString, minMcu);
    QFETCH(QByteArray, file);
    QFETCH(QString, box);

    Bench bench(list);
    bench.factory.minMcu = minMcu;
    BaseDataModel model(modelVersion, &bench.plugin);
    // A starts at 1 and the files carry 7, so an applied load can be told from a refused one by
    // value as well as by signals.
    model.addItem("A", 1, true);
    QStringList seen;
    recordSignals(&model, &seen);
    // The answerer has to exist before the load, because a refusal opens a modal box that would
    // otherwise wait for a user.
    BoxAnswerer answerer;

    const bool accepted = box == none;
    QCOMPARE(model.loadSnapshot(file, false), accepted);
    if (accepted) {
        QVERIFY(answerer.seen.isEmpty());
        // For each element the device-side signal comes before the user-side one. The parentheses
        // around the braced list keep its comma from splitting the macro's arguments.
        QCOMPARE(seen, QStringList({ "dev:A=7", "ui:A=7" }));
        return;
    }
    QCOMPARE(answerer.titles(), QStringList { box });
    QCOMPARE(answerer.seen[0].text,
        box == corrupt ? "The selected preset file is corrupt and cannot be loaded into the device."
                       : "The selected preset file was created from an older version of the device, "
                         "and is incompatible with this newer version.");
    QCOMPARE(answerer.seen[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(answerer.seen[0].defaultButton, QMessageBox::Ok);
    // A refused header must leave no trace: no signal goes out, and A keeps its integer 1 instead
    // of the text from the file.
    QVERIFY(seen.isEmpty());
    QCOMPARE(model.item("A")->value(), QVariant(1));
}

void TestKeyValue::boxCentredOnActiveWindow()
{
    QWidget active;
    active.setGeometry(100, 80, 900, 700);
    active.show();
    // The box is placed by the active window, so the test has to wait until the window system has
    // really activated this one.
    QApplication::setActiveWindow(&active);
    QVERIFY(QTest::qWaitForWindowActive(&active));

    Bench bench;
    BaseDataModel model("1.0", &bench.plugin);
    BoxAnswerer answerer;
    QPoint boxCentre;
    // The position is read while the box is open, since activeModalWidget() returns null once no
    // modal window is left.
    answerer.onceOpen = [&] { boxCentre = QApplication::activeModalWidget()->frameGeometry().center(); };
    QVERIFY(!model.checkSnapshotInfo("junk"));
    QCOMPARE(answerer.titles(), QStringList { corrupt });
    // Centres are whole pixels, so rounding can move them slightly. Without a frame, the window
    // spans 100 to 999 and 80 to 779, and its centre is (549, 429).
    QVERIFY((boxCentre - active.frameGeometry().center()).manhattanLength() <= 2);
}

void TestKeyValue::roundTrip()
{
    // ctrl with 0x01040000 produces the V1.4.0 in the expected text below. The items cover text
    // that needs escaping, numbers, a bool, an invalid QVariant and one item kept out of
    // snapshots.
    Bench bench("ctrl", 0x01040000);
    KeyValue::DataModel model(&bench.plugin);
    model.addItem("TXT", QStringLiteral("a & b <c> \"d\""), true);
    model.addItem("OMV", 100, true);
    model.addItem("FAN", true, true);
    model.addItem("EMPTY", QVariant(), true);
    model.addItem("ID", 1, false);
    model.addItem("CM", -10, true);

    // The buffer starts with text to show that saving replaces its content and does not append to
    // it.
    QByteArray out("left over");
    model.saveSnapshot(out);
    // Items are written in key order, not in the order they were added, so CM comes first. ID is
    // missing because its snapshot flag is false, and the invalid value of EMPTY still gets an
    // element with no text.
    QCOMPARE(QString::fromUtf8(out),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<SNAPSHOT_FILE>\n"
                       "    <SNAPSHOT_INFO>\n"
                       "        <FILE_VER>1.0</FILE_VER>\n"
                       "        <PRODUCT_ID>0</PRODUCT_ID>\n"
                       "        <PRODUCT_NAME>Zephan</PRODUCT_NAME>\n"
                       "        <PRODUCT_MCU_VER>V1.4.0</PRODUCT_MCU_VER>\n"
                       "    </SNAPSHOT_INFO>\n"
                       "    <SNAPSHOT_DATA>\n"
                       "        <CM>-10</CM>\n"
                       "        <EMPTY></EMPTY>\n"
                       "        <FAN>true</FAN>\n"
                       "        <OMV>100</OMV>\n"
                       "        <TXT>a &amp; b &lt;c&gt; &quot;d&quot;</TXT>\n"
                       "    </SNAPSHOT_DATA>\n"
                       "</SNAPSHOT_FILE>\n"));

    // The second model starts with different values for the same keys, so a match after the load
    // can only come from the file.
    KeyValue::DataModel back(&bench.plugin);
    back.addItem("TXT", QString(), true);
    back.addItem("OMV", 0, true);
    back.addItem("FAN", false, true);
    back.addItem("EMPTY", 5, true);
    back.addItem("ID", 0, false);
    back.addItem("CM", 0, true);
    BoxAnswerer answerer;
    QSignalSpy finished(&bench.plugin, &TavroPlugin::presetLoadFinished);
    QVERIFY(back.loadSnapshot(out, false));
    QVERIFY(answerer.seen.isEmpty());
    // The end of the load goes out to whoever drives the plug-in, the preset loader too.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    // Loaded values stay strings whatever type the item held before; OMV becomes "100" and not
    // 100. Readers have to convert, as the checks below do with toInt and toBool.
    for (const char *key : { "TXT", "OMV", "FAN", "EMPTY", "CM" })
        QCOMPARE(back.item(key)->value().userType(), int(QMetaType::QString));
    QCOMPARE(back.item("OMV")->value().toInt(), 100);
    QCOMPARE(back.item("CM")->value().toInt(), -10);
    QCOMPARE(back.item("FAN")->value().toBool(), true);
    QCOMPARE(back.item("TXT")->value().toString(), QStringLiteral("a & b <c> \"d\""));
    QCOMPARE(back.item("EMPTY")->value().toString(), QString(""));
    // ID was never written to the file, so it keeps the integer it was added with.
    QCOMPARE(back.item("ID")->value(), QVariant(0));
}

void TestKeyValue::offlineFileLoadsIntoItsModel()
{
    // Saving works without a device, unlike loading. The header then takes its product name from
    // the factory and OFFLINE as firmware version.
    Bench offline("none");
    KeyValue::DataModel model(&offline.plugin);
    model.addItem("OMV", -3, true);
    QByteArray out;
    model.saveSnapshot(out);
    QVERIFY(out.contains("<PRODUCT_NAME>Zephan</PRODUCT_NAME>"));
    QVERIFY(out.contains("<PRODUCT_MCU_VER>OFFLINE</PRODUCT_MCU_VER>"));

    // One offline file has to load into a device of either list kind, because OFFLINE skips the
    // version comparison in which the lists differ.
    for (const char *list : { "dante", "ctrl" }) {
        Bench bench(list);
        KeyValue::DataModel target(&bench.plugin);
        target.addItem("OMV", 0, true);
        QVERIFY(target.loadSnapshot(out, false));
        QCOMPARE(target.item("OMV")->value().toInt(), -3);
    }
    // The two-part list takes 16 bits for each part: 0x0002 and 0x0005 give V2.5. A model without
    // items is enough, since only the header is looked at.
    Bench dante("dante", 0x00020005);
    KeyValue::DataModel danteModel(&dante.plugin);
    danteModel.saveSnapshot(out);
    QVERIFY(out.contains("<PRODUCT_MCU_VER>V2.5</PRODUCT_MCU_VER>"));
}

void TestKeyValue::loadAppliesDocumentOrder()
{
    Bench bench;
    KeyValue::DataModel model(&bench.plugin);
    model.addItem("A", 1, true);
    model.addItem("B", 2, true);
    model.addItem("E", 3, true);
    model.addItem("F", 4, true);
    model.addItem("HIDDEN", 0, false);
    // The controller is connected before the load, so every applied element also reaches
    // onUiDataChanged and queues a request.
    EchoController controller(&bench.plugin, &model);
    QStringList seen;
    recordSignals(&model, &seen);

    // The file mixes a key the model lacks, a key flagged out of snapshots, a value made of
    // blanks, an empty element and a key given twice.
    QVERIFY(model.loadSnapshot(data("\n  <B>20</B>\n  <UNKNOWN>9</UNKNOWN>\n  <A>10</A>\n  <HIDDEN>1</HIDDEN>\n"
                                    "  <E>  </E>\n  <F/>\n  <A>11</A>\n"),
        false));
    // UNKNOWN is skipped without a signal. HIDDEN is applied, because the snapshot flag only
    // governs saving. Blanks inside E are kept while those between elements are ignored, and A is
    // applied twice, so its last value 11 remains.
    QCOMPARE(seen,
        QStringList({ "dev:B=20", "ui:B=20", "dev:A=10", "ui:A=10", "dev:HIDDEN=1", "ui:HIDDEN=1",
            "dev:E=  ", "ui:E=  ", "dev:F=", "ui:F=", "dev:A=11", "ui:A=11" }));
    QCOMPARE(controller.uiSeen, QStringList({ "B=20", "A=10", "HIDDEN=1", "E=  ", "F=", "A=11" }));
    QCOMPARE(model.item("A")->value(), QVariant("11"));
    QCOMPARE(model.item("F")->value(), QVariant(""));
    QVERIFY(!model.contains("UNKNOWN"));
    // B came first in the file, so its request is the first on the wire. value(0) gives an empty
    // string while nothing has been sent, which lets the check poll without reading past the end
    // of the list.
    QTRY_COMPARE(bench.plugin.only("wire:").value(0), QString("SB 20\r"));
}

// Refused whole with the corrupt-file box, not applied up to the break: a file damaged after a
// good header would otherwise load as a success and leave the device half set.
void TestKeyValue::damagedFileRefusedWhole_data()
{
    QTest::addColumn<QByteArray>("file");
    const QByteArray good = header("1.0", "Zephan", "V1.4.0", "<SNAPSHOT_DATA><A>10</A><B>20</B><C>30</C></SNAPSHOT_DATA></SNAPSHOT_FILE>");
    // The offset 4 keeps "<C>" and one digit, so the text ends in "<C>3". Read on its own that
    // looks like a valid 3, which is why the end of the document has to be checked before a value
    // is used.
    QTest::newRow("cut inside an element") << good.left(good.indexOf("<C>") + 4);
    QTest::newRow("cut after an element") << good.left(good.indexOf("<C>"));
    // All three items are complete here and only the closing tag is cut, to "</SNA". The file is
    // still refused.
    QTest::newRow("cut inside a tag") << good.left(good.indexOf("</SNAPSHOT_DATA>") + 5);
    QTest::newRow("cut before SNAPSHOT_DATA") << good.left(good.indexOf("<SNAPSHOT_DATA>"));
    // replace() changes the array it is called on, so each of these rows works on a copy of good.
    QTest::newRow("mismatched end tag") << QByteArray(good).replace("</B>", "</X>");
    QTest::newRow("bad entity") << QByteArray(good).replace("<C>30", "<C>&nope;");
    // The first document is complete, so the error shows up only after all of its data has been
    // read.
    QTest::newRow("second root") << good + "<SNAPSHOT_FILE/>";
}

void TestKeyValue::damagedFileRefusedWhole()
{
    QFETCH(QByteArray, file);
    Bench bench;
    KeyValue::DataModel model(&bench.plugin);
    model.addItem("A", 1, true);
    model.addItem("B", 2, true);
    model.addItem("C", 3, true);
    EchoController controller(&bench.plugin, &model);
    QStringList seen;
    recordSignals(&model, &seen);

    BoxAnswerer answerer;
    QSignalSpy finished(&bench.plugin, &TavroPlugin::presetLoadFinished);
    // The header in these files is good, so the refusal comes from the check of the whole
    // document. One box and one presetLoadFinished(false) report it.
    QVERIFY(!model.loadSnapshot(file, false));
    QCOMPARE(answerer.titles(), QStringList { corrupt });
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    // Called directly, applySnapshotData also refuses the file but opens no box; the count stays
    // at the one box from loadSnapshot.
    QVERIFY(!model.applySnapshotData(file));
    QCOMPARE(answerer.seen.size(), 1);
    QVERIFY(seen.isEmpty());
    QVERIFY(controller.uiSeen.isEmpty());
    QCOMPARE(model.item("A")->value(), QVariant(1));
    QCOMPARE(model.item("B")->value(), QVariant(2));
    QCOMPARE(model.item("C")->value(), QVariant(3));
    // Requests leave from the event loop, so an empty log proves something only after the loop has
    // had time to run.
    QTest::qWait(50);
    QVERIFY(bench.plugin.only("wire:").isEmpty());
}

void TestKeyValue::itemTable()
{
    Bench bench;
    BaseDataModel model("1.0", &bench.plugin);
    QSignalSpy dev(&model, &BaseDataModel::DevDataChanged);
    QSignalSpy ui(&model, &BaseDataModel::UiDataChanged);
    model.addItem("K", 1, true);
    // Adding a key again leaves one item with the new value and the new snapshot flag, and no
    // second DataItem child of the model.
    model.addItem("K", QStringLiteral("x"), false);
    QCOMPARE(model.item("K")->value(), QVariant("x"));
    QVERIFY(!model.item("K")->inSnapshot());
    QCOMPARE(model.findChildren<DataItem *>().size(), 1);
    // setItemData changes the value without a signal, and it ignores keys the table lacks. Keys
    // are case-sensitive, so "k" neither changes K nor creates an item.
    model.setItemData("K", 5);
    model.setItemData("k", 6);
    QCOMPARE(model.item("K")->value(), QVariant(5));
    QVERIFY(!model.contains("k") && !model.item("k"));
    QCOMPARE(dev.size() + ui.size(), 0);

    // The update slots re-emit keys the table does not hold.
    model.devUpdateItemData("NOPE", 1);
    model.uiUpdateItemData("NOPE", 2);
    QCOMPARE(dev.size(), 1);
    QCOMPARE(ui.size(), 1);
    QVERIFY(!model.contains("NOPE"));
}

void TestKeyValue::devicePathStaysOnWindowSide()
{
    Bench bench;
    KeyValue::DataModel model(&bench.plugin);
    model.addItem("K", 0, true);
    EchoController controller(&bench.plugin, &model);
    QStringList seen;
    recordSignals(&model, &seen);

    QCOMPARE(controller.ReceiveData(bench.plugin.deviceName(), "K=5"), 0);
    QCOMPARE(controller.ReceiveData(bench.plugin.deviceName(), "Q=6"), 0);
    // Only device-side signals appear, even for Q, which has no item. If the user-side signal
    // fired as well, the controller would send the device's own value back to it.
    QCOMPARE(seen, QStringList({ "dev:K=5", "dev:Q=6" }));
    QCOMPARE(model.item("K")->value(), QVariant(5));
    QVERIFY(controller.uiSeen.isEmpty());
    // The wait gives a wrongly queued request time to show up in the log.
    QTest::qWait(30);
    QVERIFY(bench.plugin.log.isEmpty());
}

void TestKeyValue::userPathReachesControllerOnce()
{
    Bench bench;
    KeyValue::DataModel model(&bench.plugin);
    model.addItem("K", 0, true);
    EchoController controller(&bench.plugin, &model);
    QStringList seen;
    recordSignals(&model, &seen);

    model.uiUpdateItemData("K", 7);
    // The list must hold exactly one entry; a second connection between model and controller would
    // call the handler twice and send the request twice.
    QCOMPARE(controller.uiSeen, QStringList { "K=7" });
    QCOMPARE(seen, QStringList { "ui:K=7" });
    QCOMPARE(model.item("K")->value(), QVariant(7));
    // "set:" is logged when the request is queued and "wire:" when it is sent. The second follows
    // from the event loop, hence the retry.
    QTRY_COMPARE(bench.plugin.log, QStringList({ "set:SK 7\r", "wire:SK 7\r" }));
}

void TestKeyValue::directSendBypassesEngine()
{
    Bench bench;
    KeyValue::DataModel model(&bench.plugin);
    EchoController controller(&bench.plugin, &model);
    QStringList lines;
    connect(&bench.plugin, &TavroPlugin::logData, this, [&](QString l) { lines << l; });
    const QString dev = bench.plugin.deviceName();
    bench.plugin.queueAsciiSet(dev, "S1\r", false);
    bench.plugin.queueAsciiSet(dev, "S2\r", false);
    // S2 stays in the queue, because the engine sends one request and then waits for its reply.
    // That pending state is what the direct send must not disturb.
    QTRY_COMPARE(bench.plugin.only("wire:"), QStringList { "S1\r" });
    const int requestLines = lines.size();

    // The raw command goes out at once, past the queue, and adds no line to logData. The wait
    // below shows that it does not release S2 either.
    controller.handleDevSendPluginCommand(dev, taDevice::DEV_TYPE_CTRL, "RAW 1\r");
    QCOMPARE(bench.plugin.only("wire:"), QStringList({ "S1\r", "RAW 1\r" }));
    QCOMPARE(lines.size(), requestLines);
    QTest::qWait(30);
    QCOMPARE(bench.plugin.only("wire:").size(), 2);
    // The engine still waits for S1's reply and then goes on with S2.
    bench.plugin.recvVelmarAsciiMsg(dev, "ACK S1\r\n");
    QTRY_COMPARE(bench.plugin.only("wire:"), QStringList({ "S1\r", "RAW 1\r", "S2\r" }));

    QCOMPARE(bench.plugin.closeRequests, 0);
    controller.waitSendClose();
    QCOMPARE(bench.plugin.closeRequests, 1);
}

void TestKeyValue::sendSlotsNeedDevice()
{
    // The text constant "none" is neither list kind, so this bench has no device.
    Bench bare(none);
    KeyValue::DataModel idle(&bare.plugin);
    EchoController lone(&bare.plugin, &idle);
    bare.plugin.setSettingsChanged(true);
    lone.sendQueryCommand();
    lone.sendUdpMessageNoDev("X\r");
    lone.sendUdpMessage("Zephan-0a12", "X\r");
    lone.sendUdpMessageNoDevNoWait("X\r");
    lone.sendFactoryReset();
    QVERIFY(bare.plugin.log.isEmpty());
    // The reset still clears the panel's changes without a device.
    QVERIFY(!bare.plugin.settingsChanged());

    Bench bench;
    KeyValue::DataModel model(&bench.plugin);
    EchoController controller(&bench.plugin, &model);
    bench.plugin.setSettingsChanged(true);
    bench.plugin.setUnappliedChanges(true);
    controller.sendQueryCommand();
    controller.sendUdpMessageNoDev("A\r");
    // A named target does not have to be the bound device; the request is queued for "Other-1" as
    // well.
    controller.sendUdpMessage("Other-1", "B\r");
    controller.sendUdpMessageNoDevNoWait("C\r");
    controller.sendFactoryReset();
    // The filter drops the "wire:" entries, which appear at the engine's own pace, and leaves the
    // requests in the order of the calls.
    QCOMPARE(bench.plugin.log.filter(QRegularExpression("^(set|get|nowait):")),
        QStringList({ "get:QUERY\r", "set:A\r", "set:B\r", "nowait:C\r", "set:DEFAULTS\r" }));
    QVERIFY(!bench.plugin.settingsChanged());
    QVERIFY(!bench.plugin.unappliedChanges());

    // A controller may have no plug-in at all. There is nothing to compare here; the test passes
    // if the call returns.
    EchoController orphan(nullptr, &model);
    orphan.sendFactoryReset();
}

void TestKeyValue::integerReadsZeroForNonNumbers_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("value");
    QTest::newRow("decimal") << "42" << 10 << 42;
    QTest::newRow("negative") << "-7" << 10 << -7;
    // In base 16, "fd" is 15 * 16 + 13 = 253. The last row reads the same text in base 10, where
    // it is no number and gives 0, so a caller cannot tell bad text from a real zero.
    QTest::newRow("hex") << "fd" << 16 << 253;
    QTest::newRow("word") << "abc" << 10 << 0;
    QTest::newRow("empty") << "" << 10 << 0;
    QTest::newRow("hex in decimal") << "fd" << 10 << 0;
}

void TestKeyValue::integerReadsZeroForNonNumbers()
{
    QFETCH(QString, field);
    QFETCH(int, base);
    QFETCH(int, value);
    QCOMPARE(BaseController::integer(field, base), value);
}

QTEST_MAIN(TestKeyValue)
#include "tst_common_keyvalue.moc"
