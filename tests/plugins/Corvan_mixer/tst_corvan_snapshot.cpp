/*
 * Tests the conversion between the store of device replies and the named sections of a preset
 * file, with plain function calls and no window. A filled store is turned into sections, or one
 * section is applied to it; the outcome, the set command built from it and the store itself are
 * then compared. Applying changes the store in place, so the tests read the sections again
 * afterwards to see what was kept or left alone.
 */
#include "CorvanSnapshot.h"
#include "JsonRequests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>
#include <QtTest>

#include <cstring>

using corvan::DataModel;
using corvan::SectionResult;

namespace {

// Has the shape of a device's answer to a get. QJsonObject sorts its keys, so the compact text is
// always cmd, param, result, value, whatever the order here.
QJsonObject reply(const QString &path, const QJsonValue &value)
{
    return { { "result", "OK" }, { "cmd", "get" }, { "param", path }, { "value", value } };
}

// A store as the start-up query leaves it, with a data-model version.
DataModel filled(const QString &version)
{
    DataModel m;
    m.infoReply = reply("/info", QJsonObject { { "data_model", "corvan_data_model_" + version + ".json" } });
    m.networkModeReply = reply("/system/network_mode", "switched");
    m.flexIoModesReply = reply("/system/flex_io_modes", QJsonArray { "input", "output" });
    // The USB settings moved between data models: versions 2.0 and 2.1 get /system/usb, version
    // 1.9 gets /preset/usb.
    m.usbReply = reply(version.toDouble() > 1.9 ? "/system/usb" : "/preset/usb", QJsonObject { { "mode", "2x2" } });
    m.daisyPowerReply = reply("/system/daisy_power", true);
    m.logicInReply = reply("/preset/logic_in", QJsonArray { QJsonObject { { "mode", "none" } } });
    m.logicOutPortReply = reply("/preset/logic_out_port", QJsonArray { QJsonObject { { "mode", "general_purpose" } } });
    m.audioQosReply = reply("/system/aes67/qos/audio", 46);
    m.ptpQosReply = reply("/system/aes67/qos/ptp", 56);
    m.ptpReply = reply("/system/aes67/ptp", QJsonObject { { "domain", 7 } });
    m.inputsReply = reply("/preset/inputs", QJsonArray { QJsonObject { { "gain", 10 } } });
    m.outputsReply = reply("/preset/outputs", QJsonArray { QJsonObject { { "pad", "none" } } });
    m.dspAnalogInReply = reply("/preset/dsp/analog_in", QJsonArray { QJsonObject { { "mute", false } } });
    m.dspAes67InReply = reply("/preset/dsp/aes67_in", QJsonArray());
    m.dspUsbInReply = reply("/preset/dsp/usb_in", QJsonArray());
    m.dspAnalogOutReply = reply("/preset/dsp/analog_out", QJsonArray());
    m.dspAes67OutReply = reply("/preset/dsp/aes67_out", QJsonArray());
    m.dspUsbOutReply = reply("/preset/dsp/usb_out", QJsonArray());
    m.eventsReply = reply("/preset/events", QJsonArray { QJsonObject { { "trigger", "none" } } });
    m.functionGenReply = reply("/system/function_gen", QJsonObject { { "enable", false }, { "frequency", 1000 } });
    // The name and the status are filled in although no file may hold them, so that the check for
    // their absence has something to find.
    m.deviceNameReply = reply("/system/device_name", "Corvan-u");
    m.statusReply = reply("/status", QJsonObject { { "power", "PoE+" } });
    for (int e = 0; e < 812; ++e) {
        // Gains run from 0 to -100 and start again, and every third mute is set: element 205 has
        // gain -3 and mute 0. As neighbours differ, a shifted or swapped block does not compare
        // equal.
        qToLittleEndian<float>(-float(e % 101), m.mixer.mixerGains + e * 4);
        m.mixer.mixerMutes[e] = char(e % 3 == 0);
    }
    return m;
}

QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

class TestCorvanSnapshot : public QObject
{
    Q_OBJECT
private slots:
    void sectionsPerDataModel_data();
    void sectionsPerDataModel();
    void sectionTextsAreTheStoredReplies();
    void loadStoresAndSends_data();
    void loadStoresAndSends();
    void loadSkips_data();
    void loadSkips();
    void daisyPowerRule_data();
    void daisyPowerRule();
    void mixerRoundTrip();
    void unknownSection();
};

// LOGIC_OUT_PORTS and EVENTS need data model 2.1. The replies for both are in the store for all
// versions, so leaving them out must follow from the version and not from an empty reply.
void TestCorvanSnapshot::sectionsPerDataModel_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("names");
    const QStringList all { "NETWORK_MODE", "FLEX_IO", "PRESET_USB", "DAISY_PW", "LOGIC_IN", "LOGIC_OUT_PORTS",
        "AUDIO_QOS", "PTP_QOS", "PTP", "ANALOG_IN", "ANALOG_OUT", "DSP_ANALOG_IN", "DSP_AES67_IN", "DSP_USB_IN",
        "DSP_ANALOG_OUT", "DSP_AES67_OUT", "DSP_USB_OUT", "EVENTS", "FUNC_GEN", "MIXER" };
    QStringList older = all;
    older.removeAll("LOGIC_OUT_PORTS");
    older.removeAll("EVENTS");
    QTest::newRow("2.1: 20 sections") << "2.1" << all;
    QTest::newRow("2.0: 18 sections") << "2.0" << older;
    QTest::newRow("1.9: 18 sections") << "1.9" << older;
}

void TestCorvanSnapshot::sectionsPerDataModel()
{
    QFETCH(QString, version);
    QFETCH(QStringList, names);
    QStringList written;
    for (const auto &s : corvan::snapshotSections(filled(version)))
        written << s.first;
    // Comparing the lists checks the order as well as the names.
    QCOMPARE(written, names);
}

void TestCorvanSnapshot::sectionTextsAreTheStoredReplies()
{
    const DataModel m = filled("2.1");
    QHash<QString, QString> texts;
    for (const auto &s : corvan::snapshotSections(m))
        texts.insert(s.first, s.second);
    QCOMPARE(texts.value("NETWORK_MODE"), compact(m.networkModeReply));
    QCOMPARE(texts.value("NETWORK_MODE"),
        QString(R"({"cmd":"get","param":"/system/network_mode","result":"OK","value":"switched"})"));
    QCOMPARE(texts.value("PRESET_USB"), compact(m.usbReply));
    QCOMPARE(texts.value("EVENTS"), compact(m.eventsReply));
    QCOMPARE(texts.value("FUNC_GEN"), compact(m.functionGenReply));
    // Never in a file: the name, the addresses, the status, the logic output states.
    for (const QString &t : texts)
        QVERIFY(!t.contains("device_name") && !t.contains("/status") && !t.contains("\"/preset/logic_out\""));
    const QByteArray block = QByteArray::fromBase64(texts.value("MIXER").toLatin1());
    QCOMPARE(block.size(), 4060);
    // The length runs past the 3248 bytes of gains into the 812 mutes, so the mutes have to follow
    // the gains directly in the struct, with no padding between them.
    QVERIFY(std::memcmp(block.constData(), m.mixer.mixerGains, 4060) == 0);
    // Encoding the block again must give the same text, which rules out line breaks or other
    // characters that a decoder would ignore.
    QCOMPARE(texts.value("MIXER"), QString::fromLatin1(block.toBase64()));
}

// The set command is built from "param" and "value" alone; "cmd" and "result" of the saved reply
// are dropped. A collection goes out as one array, not element by element.
void TestCorvanSnapshot::loadStoresAndSends_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sent");
    QTest::newRow("network mode") << "NETWORK_MODE"
                                  << R"({"cmd":"get","param":"/system/network_mode","result":"OK","value":"independent"})"
                                  << R"({"set":"/system/network_mode","value":"independent"})";
    QTest::newRow("whole collection")
        << "ANALOG_IN" << R"({"param":"/preset/inputs","result":"OK","value":[{"gain":30,"pad":"8dB","phantom_power":true}]})"
        << R"({"set":"/preset/inputs","value":[{"gain":30,"pad":"8dB","phantom_power":true}]})";
    QTest::newRow("USB on its newer path") << "PRESET_USB" << R"({"param":"/system/usb","value":{"mode":"2x2"}})"
                                           << R"({"set":"/system/usb","value":{"mode":"2x2"}})";
    // The older path is accepted on a 2.1 store and sent as saved, not rewritten to the newer one.
    QTest::newRow("USB on its older path") << "PRESET_USB" << R"({"param":"/preset/usb","value":{"mode":"2x2"}})"
                                           << R"({"set":"/preset/usb","value":{"mode":"2x2"}})";
    QTest::newRow("events on 2.1") << "EVENTS" << R"({"param":"/preset/events","value":[]})"
                                   << R"({"set":"/preset/events","value":[]})";
    QTest::newRow("a name beyond Latin-1 is kept")
        << "LOGIC_IN" << QString::fromUtf8(R"({"param":"/preset/logic_in","value":[{"ip":"","on_rise":{"data":"Büro ☎"}}]})")
        << QString::fromUtf8(R"({"set":"/preset/logic_in","value":[{"ip":"","on_rise":{"data":"Büro ☎"}}]})");
}

void TestCorvanSnapshot::loadStoresAndSends()
{
    QFETCH(QString, section);
    QFETCH(QString, text);
    QFETCH(QString, sent);
    DataModel m = filled("2.1");
    const corvan::SectionOutcome out = corvan::applySnapshotSection(m, section, text, true);
    // The enum values are cast to int so that QCOMPARE can print them when they differ.
    QCOMPARE(int(out.result), int(SectionResult::Stored));
    QCOMPARE(QString::fromUtf8(corvan::storedSetCommand(out.entry)), sent);
    // What was loaded is what the next file holds.
    for (const auto &s : corvan::snapshotSections(m)) {
        if (s.first == section)
            QCOMPARE(QJsonDocument::fromJson(s.second.toUtf8()).object(), QJsonDocument::fromJson(text.toUtf8()).object());
    }
}

// A section is applied only if its "param" is exactly a path of that section, so a file cannot
// bring in a command such as /control/defaults under a harmless name. The column told says whether
// a reason is given: it is for bad content, but not for a section the device's data model does not
// have.
void TestCorvanSnapshot::loadSkips_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("told");
    QTest::newRow("no JSON") << "2.1" << "PTP" << "not json" << true;
    QTest::newRow("JSON but no object") << "2.1" << "PTP" << "[1,2]" << true;
    QTest::newRow("empty text") << "2.1" << "ANALOG_OUT" << "" << true;
    QTest::newRow("another path: factory reset") << "2.1" << "PTP" << R"({"param":"/control/defaults","value":1})" << true;
    QTest::newRow("another path: reboot") << "2.1" << "FLEX_IO" << R"({"param":"/control/reboot","value":true})" << true;
    QTest::newRow("another section's path") << "2.1" << "ANALOG_IN" << R"({"param":"/preset/outputs","value":[]})" << true;
    // A path that merely begins with the section's own is refused as well.
    QTest::newRow("a path below its own") << "2.1" << "ANALOG_IN" << R"({"param":"/preset/inputs/0","value":{}})" << true;
    QTest::newRow("no param") << "2.1" << "AUDIO_QOS" << R"({"value":34})" << true;
    QTest::newRow("no value") << "2.1" << "AUDIO_QOS" << R"({"param":"/system/aes67/qos/audio"})" << true;
    QTest::newRow("USB on another path") << "2.1" << "PRESET_USB" << R"({"param":"/system/usb/mode","value":"2x2"})" << true;
    QTest::newRow("logic ports on 2.0") << "2.0" << "LOGIC_OUT_PORTS" << R"({"param":"/preset/logic_out_port","value":[]})" << false;
    QTest::newRow("events on 2.0") << "2.0" << "EVENTS" << R"({"param":"/preset/events","value":[]})" << false;
    // The decoded block must be exactly 4060 bytes, so one byte less and one byte more are both
    // tried.
    QTest::newRow("mixer short") << "2.1" << "MIXER" << QString::fromLatin1(QByteArray(4059, 'x').toBase64()) << true;
    QTest::newRow("mixer long") << "2.1" << "MIXER" << QString::fromLatin1(QByteArray(4061, 'x').toBase64()) << true;
    QTest::newRow("mixer empty") << "2.1" << "MIXER" << "" << true;
}

void TestCorvanSnapshot::loadSkips()
{
    QFETCH(QString, version);
    QFETCH(QString, section);
    QFETCH(QString, text);
    QFETCH(bool, told);
    DataModel m = filled(version);
    const QVector<QPair<QString, QString>> before = corvan::snapshotSections(m);
    // Kept separately because snapshotSections() leaves EVENTS out on 2.0, so a wrongly stored
    // event list would not show in the comparison of sections.
    const QJsonObject events = m.eventsReply;
    const corvan::SectionOutcome out = corvan::applySnapshotSection(m, section, text, true);
    QCOMPARE(int(out.result), int(SectionResult::Skipped));
    QCOMPARE(!out.reason.isEmpty(), told);
    QCOMPARE(corvan::snapshotSections(m), before);
    QCOMPARE(m.eventsReply, events);
}

// Both rows load a saved true; only the pass-through flag differs, so the value sent depends on
// that flag.
void TestCorvanSnapshot::daisyPowerRule_data()
{
    QTest::addColumn<bool>("passthrough");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sent");
    QTest::newRow("pass-through off: sent off") << false << R"({"param":"/system/daisy_power","value":true})"
                                                << R"({"set":"/system/daisy_power","value":false})";
    QTest::newRow("pass-through on: as saved") << true << R"({"param":"/system/daisy_power","value":true})"
                                               << R"({"set":"/system/daisy_power","value":true})";
}

void TestCorvanSnapshot::daisyPowerRule()
{
    QFETCH(bool, passthrough);
    QFETCH(QString, text);
    QFETCH(QString, sent);
    DataModel m = filled("2.1");
    const corvan::SectionOutcome out = corvan::applySnapshotSection(m, "DAISY_PW", text, passthrough);
    QCOMPARE(QString::fromUtf8(corvan::storedSetCommand(out.entry)), sent);
    // The store must hold the value that was sent, not the one in the file. The saved value is
    // true in both rows, so the expected one equals the flag.
    QCOMPARE(m.daisyPowerReply.value("value").toBool(), passthrough);
}

void TestCorvanSnapshot::mixerRoundTrip()
{
    const DataModel source = filled("2.1");
    QString text;
    for (const auto &s : corvan::snapshotSections(source)) {
        if (s.first == "MIXER")
            text = s.second;
    }
    // An empty store without a data-model version is enough: the mixer section depends on neither
    // the version nor the pass-through flag.
    DataModel target;
    // The mixer has a result of its own, since its block goes out as binary sets and not as a
    // stored JSON command.
    QCOMPARE(int(corvan::applySnapshotSection(target, "MIXER", text, false).result), int(SectionResult::Mixer));
    QVERIFY(std::memcmp(target.mixer.mixerGains, source.mixer.mixerGains, 4060) == 0);
}

void TestCorvanSnapshot::unknownSection()
{
    DataModel m = filled("2.1");
    // Names match exactly: the enclosing tags, lower case and replies that are never saved are all
    // unknown. The text is a valid reply with a path of its own, so the section name alone must
    // decide.
    for (const char *name : { "SNAPSHOT_DATA", "SNAPSHOT_FILE", "network_mode", "DEVICE_NAME", "STATUS" }) {
        const corvan::SectionOutcome out
            = corvan::applySnapshotSection(m, name, R"({"param":"/system/device_name","value":"x"})", true);
        QCOMPARE(int(out.result), int(SectionResult::Unknown));
    }
    QCOMPARE(m.deviceNameReply.value("value").toString(), QString("Corvan-u"));
}

QTEST_MAIN(TestCorvanSnapshot)
#include "tst_corvan_snapshot.moc"
