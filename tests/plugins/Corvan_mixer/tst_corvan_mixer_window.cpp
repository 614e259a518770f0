/*
 * Drives the mixer window end to end without hardware: edits on the matrix form, tone generator
 * changes, preset files and device presets go in, and the tests look at what was sent and what the
 * window's store then holds. A test builds a Rig, which returns once the start-up query has ended,
 * notes how many sets are already recorded, acts, and compares only the later ones. Replies travel
 * through the event loop, so checks on a device's answer must wait, while checks on what was sent
 * can usually follow at once. Closed forms go away by deferred delete and are flushed by hand,
 * because the tests find the mixer by searching the top-level widgets.
 */
#include <QtTest>

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>

#include "AES67Device.h"
#include "AES67Devices.h"
#include "BoxAnswerer.h"
#include "Corvan_MainWindow.h"
#include "MatrixMixerForm.h"
#include "RecordingPlugin.h"
#include "ToneGenHeaderCell.h"

using DspForms::MatrixMixerForm;
using DspForms::ToneGenHeaderCell;

namespace {

// The window on a recording plug-in whose every request is answered "OK" at once: a get with
// the value kept for its path, a set with the value it carried; paths in refused get "ERROR".
struct Rig
{
    // These members outlive the plug-in: the destructor body deletes it first, and only then are
    // the factory, the list and the device it points to destroyed.
    QTemporaryDir home;
    RecordingPlugin *plugin = nullptr;
    RecordingFactory factory;
    AES67Devices list;
    AES67Device device;
    Corvan_MainWindow *window = nullptr;
    // Answers for get requests by path. A path without an entry is still answered "OK", with a
    // null value, and a set does not change what a later get returns.
    QHash<QString, QJsonValue> values;
    QSet<QString> refused;
    // Raw bytes of each message in the order sent, including the binary part behind the zero byte,
    // for tests that compare the mixer block byte by byte.
    QList<QByteArray> wire;

    explicit Rig(bool poePassthrough = false)
    {
        // The variable is process-wide and must be set before settingsFilePath() is called below,
        // so that the settings land in this Rig's temporary directory. With two Rigs alive, the
        // later one's directory is in force.
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        // The QSettings object is a temporary: it is destroyed at the end of this statement and
        // writes the file then, so the value is on disk before the window is created.
        QSettings(Corvan_MainWindow::settingsFilePath(), QSettings::IniFormat)
            .setValue("Plugin/PoE_passthrough_enable", poePassthrough);
        factory.models = QStringList { "CORVAN" };
        factory.id = "5";
        factory.minMcu = "1.0.0";
        plugin = new RecordingPlugin;
        plugin->setFactory(&factory);
        device.setName("Corvan-m");
        device.setModel("CORVAN");
        device.setMcuVersion(taDevices::threePartVersion("1.3.0"));
        device.setDeviceList(&list);
        device.setPresent(true);
        // Connected before the window exists and before the device is set, so the start-up
        // requests are recorded and answered too.
        QObject::connect(plugin, &TavroPlugin::sendVelmarAsciiMsg, plugin,
            [this](QString name, taDevice::e_dev_type, QByteArray bytes) {
                wire << bytes;
                // The answer is fixed when the request is sent, so a change to values or refused
                // affects later requests only.
                const QByteArray reply = answer(bytes);
                // Posting the reply lets the sender return before its answer arrives; a direct
                // call would re-enter the window in the middle of its send. With plugin as the
                // context object, replies still queued when it is deleted are dropped.
                QMetaObject::invokeMethod(
                    plugin,
                    [this, name, reply] {
                        window->recvVelmarAsciiMsg(name, reply);
                        // The qualified name calls the base class's handler directly, past any
                        // override in RecordingPlugin.
                        plugin->TavroPlugin::recvVelmarAsciiMsg(name, reply);
                    },
                    Qt::QueuedConnection);
            });
        // Must be in place before the start-up query asks for it: the data model named here is
        // what the window works with in these tests.
        values.insert("/info", QJsonObject { { "data_model", "corvan_data_model_2.1.json" } });
        window = new Corvan_MainWindow(plugin);
        plugin->setDevice(&device);
        // The start-up query runs to its end first.
        window->handle_device_changed();
        // The query advances only while events are processed, hence qWait() in the loop instead of
        // a plain sleep. The deadline bounds the wait at 10 s.
        QDeadlineTimer deadline(10000);
        while (!window->queryFinished() && !deadline.hasExpired())
            QTest::qWait(10);
        // Leaves time for replies and redraws still queued at the end of the query, so that they
        // do not mix with what a test sends.
        QTest::qWait(50);
    }
    ~Rig()
    {
        delete plugin;
        // Carries out the deletions that deleteLater() has only posted, so a mixer form of this
        // Rig is not found by the search of the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QByteArray answer(const QByteArray &bytes) const
    {
        // A binary set is a JSON header, a zero byte and then the raw block; only the part before
        // the zero can be parsed as JSON.
        const int zero = bytes.indexOf('\0');
        const QJsonObject request = QJsonDocument::fromJson(zero >= 0 ? bytes.left(zero) : bytes).object();
        // QJsonObject returns its keys sorted, not in the order written. In {"set":"/x",
        // "value":1} "set" comes before "value", and "set_bin" comes before "size", so the first
        // key names the command; the test for "size" covers a command that would sort after it.
        const QString cmd = request.keys().value(0) == "size" ? request.keys().value(1) : request.keys().value(0);
        const QString path = request.value(cmd).toString();
        // The value under the command's key is the path, and it returns as "param". A set_bin
        // reply gets no "value", since neither branch below matches it.
        QJsonObject r { { "result", refused.contains(path) ? "ERROR" : "OK" }, { "cmd", cmd }, { "param", path } };
        if (cmd == "get")
            r["value"] = values.value(path);
        else if (cmd == "set")
            r["value"] = request.value("value");
        return QJsonDocument(r).toJson(QJsonDocument::Compact);
    }

    MatrixMixerForm *mixer() const
    {
        // The form has no parent, so it can be found only among the application's top-level
        // widgets. If several are open, the last one in the list is returned; with none, null.
        MatrixMixerForm *found = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *f = qobject_cast<MatrixMixerForm *>(w))
                found = f;
        }
        return found;
    }
    int mixerCount() const
    {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += qobject_cast<MatrixMixerForm *>(w) != nullptr;
        return n;
    }
    // The set queue without the window's own status polls and metering requests.
    QStringList sets() const
    {
        QStringList out;
        // Log entries carry a "set:" or "get:" prefix for their queue, and only() gives the texts
        // without it. A get can also sit in the set queue, which is why the JSON itself is checked
        // below.
        for (const QString &s : plugin->only("set:")) {
            if (!s.startsWith(R"({"get")") && !s.contains("/control/req_metering"))
                out << s;
        }
        return out;
    }
    // The index counts in the filtered list, so it must come from sets().size(); the size of the
    // plug-in's log would be a different number.
    QStringList setsFrom(int from) const { return sets().mid(from); }
    // The gains are kept as raw little-endian floats of four bytes: element 5 starts at byte 20.
    // The conversion gives the same result on a host of either byte order.
    float gain(int element) const { return qFromLittleEndian<float>(window->data().mixer.mixerGains + element * 4); }
    int mute(int element) const { return window->data().mixer.mixerMutes[element]; }
};

// Wraps the parts in a preset file. A null data string leaves SNAPSHOT_DATA out altogether, while
// an empty one would write an empty element. The text goes in unescaped, so it must not contain
// "<" or "&" except as markup; JSON quotes and base64 are fine as they are.
QByteArray file(const QString &info, const QString &data = QString())
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SNAPSHOT_FILE>";
    out += info.toUtf8();
    if (!data.isNull())
        out += "<SNAPSHOT_DATA>" + data.toUtf8() + "</SNAPSHOT_DATA>";
    return out + "</SNAPSHOT_FILE>";
}

// The defaults give a header that the Rig accepts: its factory has id 5, model CORVAN and minimum
// MCU version 1.0.0. A test replaces just the field it is about.
QString info(const QString &version = "1.0", const QString &name = "CORVAN", const QString &mcu = "V1.0.0")
{
    return QString("<SNAPSHOT_INFO><FILE_VER>%1</FILE_VER><PRODUCT_ID>5</PRODUCT_ID><PRODUCT_NAME>%2</PRODUCT_NAME>"
                   "<PRODUCT_MCU_VER>%3</PRODUCT_MCU_VER></SNAPSHOT_INFO>")
        .arg(version, name, mcu);
}


} // namespace

// Qt Test runs the private slots in order of declaration. A slot with a _data twin runs once per
// row of that table, and each row builds its own Rig, so no state passes between rows.
class TestCorvanMixerWindow : public QObject
{
    Q_OBJECT
private slots:
    // QSignalSpy and queued connections need the type registered by name before they can store a
    // copy of such an argument.
    void initTestCase() { qRegisterMetaType<DspForms::MixerMessage>("DspForms::MixerMessage"); }
    void cleanup();
    void mixerEditStoresTheBlock_data();
    void mixerEditStoresTheBlock();
    void burstGivesOneGainAndOneMuteSend();
    void mixerOpensOnceAndShowsTheWindow();
    void reopenedMixerHasNoDuplicateConnections();
    void toneGenSets_data();
    void toneGenSets();
    void toneGenPendingValueSentWhenTheMixerCloses();
    void headerCheck_data();
    void headerCheck();
    void refusedFileSendsNothing_data();
    void refusedFileSendsNothing();
    void fileWrittenAndLoadedBack();
    void loadInDocumentOrderWithSkips();
    void devicePresets_data();
    void devicePresets();
};

// Runs after each test function and each data row, also after a failed check has left the function
// early, so a form still waiting for deletion does not reach the next test.
void TestCorvanMixerWindow::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The element is output * 29 + input, for 29 inputs and 28 outputs: input 28 on output 21 is 21 *
// 29 + 28 = 637. The rows also fix the mute rule, where exactly -100 mutes and -99 does not. In
// the ignored rows the expected values are the markers 7.0 and 1.
void TestCorvanMixerWindow::mixerEditStoresTheBlock_data()
{
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("parameter");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("element");
    QTest::addColumn<float>("gain");
    QTest::addColumn<int>("mute");
    QTest::newRow("Analog In 2 x Speaker Out 1") << 1 << 0 << 0 << QVariant(-6.0) << 1 << -6.0f << 0;
    QTest::newRow("-100 is muted") << 0 << 4 << 0 << QVariant(-100.0) << 116 << -100.0f << 1;
    QTest::newRow("-99 is open") << 28 << 21 << 0 << QVariant(-99.0) << 637 << -99.0f << 0;
    QTest::newRow("int value") << 20 << 10 << 0 << QVariant(0) << 310 << 0.0f << 0;
    QTest::newRow("other parameter ignored") << 1 << 0 << 1 << QVariant(-6.0) << 1 << 7.0f << 1;
    // Input 29 on output 0 computes to element 29, which is inside the block but belongs to input
    // 0 of output 1. Input and output must therefore each be checked against their own limit, not
    // just the resulting element.
    QTest::newRow("input beyond the mixer") << 29 << 0 << 0 << QVariant(-6.0) << 29 << 7.0f << 1;
    // Output 28 would give element 812, one past the end, so the last valid element is looked at
    // instead.
    QTest::newRow("output beyond the mixer") << 0 << 28 << 0 << QVariant(-6.0) << 811 << 7.0f << 1;
}

void TestCorvanMixerWindow::mixerEditStoresTheBlock()
{
    QFETCH(int, input);
    QFETCH(int, output);
    QFETCH(int, parameter);
    QFETCH(QVariant, value);
    QFETCH(int, element);
    QFETCH(float, gain);
    QFETCH(int, mute);
    Rig rig;
    // A marker in every element: what the edit does not touch keeps it.
    for (int e = 0; e < 812; ++e) {
        qToLittleEndian<float>(7.0f, rig.window->data().mixer.mixerGains + e * 4);
        rig.window->data().mixer.mixerMutes[e] = 1;
    }
    rig.window->onUiDspMatrixChanged({ { input, output }, { parameter, value } });
    QCOMPARE(rig.gain(element), gain);
    QCOMPARE(rig.mute(element), mute);
    int changed = 0;
    for (int e = 0; e < 812; ++e)
        changed += rig.gain(e) != 7.0f || rig.mute(e) != 1;
    // Each accepted row stores a gain other than 7.0, so one element counts as changed even where
    // its mute stays 1, as in the -100 row. A marker as the expected gain means nothing may
    // change.
    QCOMPARE(changed, gain == 7.0f ? 0 : 1);
}

void TestCorvanMixerWindow::burstGivesOneGainAndOneMuteSend()
{
    Rig rig;
    rig.window->onMatrixMixerClicked();
    MatrixMixerForm *form = rig.mixer();
    QVERIFY(form);
    // Taken after the mixer is open, so that sets caused by opening it are not counted.
    const int from = rig.sets().size();
    QElapsedTimer clock;
    clock.start();
    // cell() takes the row and column of the form, not the mixer's input and output numbers: row
    // 1, column 2 is input 1 on output 0.
    form->cell(1, 2)->findChild<QSpinBox *>()->setValue(-6); // Analog In 2 x Speaker Out 1: element 1
    qint64 gap = clock.restart();
    QTest::qWait(100);
    form->cell(0, 4)->findChild<QSpinBox *>()->setValue(-100); // Analog In 1 x AES TX Ch 1: element 116
    gap = clock.restart();
    QTest::qWait(100);
    form->cell(14, 13)->findChild<QSpinBox *>()->setValue(-20); // Tone Gen x USB Out 2: element 637
    // Keeps the longer of the two pauses between edits and restarts the clock, which from here on
    // measures the time since the last edit.
    gap = qMax(gap, clock.restart());
    QTRY_VERIFY_WITH_TIMEOUT(rig.setsFrom(from).filter("set_bin").size() >= 2, 5000);
    // 250 ms after the last edit, from a coarse timer (up to 5 % early); a timer not restarted
    // by each edit would send within 150 ms of the last one
    QVERIFY(clock.elapsed() >= 200);
    // Longer than two of the 250 ms periods, so a second, unwanted send would have arrived before
    // the messages are counted.
    QTest::qWait(600);
    QList<QByteArray> sent;
    for (const QByteArray &b : qAsConst(rig.wire)) {
        if (b.startsWith("{\"set_bin\""))
            sent << b;
    }
    // One pair for edits less than 250 ms apart (a machine too slow for that sends more).
    if (gap < 200)
        QCOMPARE(sent.size(), 2);
    // The last two messages are taken, gains before mutes, so the checks below hold even if a slow
    // machine has sent more than one pair.
    const QByteArray gains = sent.at(sent.size() - 2);
    const QByteArray mutes = sent.last();
    // The gains message is a 49-character header, its zero byte and 812 * 4 = 3248 bytes, 3298 in
    // all. The mutes message is 48 + 1 + 812 = 861.
    QCOMPARE(gains.size(), 3298);
    QCOMPARE(mutes.size(), 861);
    QCOMPARE(gains.left(50), QByteArray("{\"set_bin\":\"/preset/dsp/mixer_gains\",\"size\":3248}\0", 50));
    QCOMPARE(mutes.left(49), QByteArray("{\"set_bin\":\"/preset/dsp/mixer_mutes\",\"size\":812}\0", 49));
    // Put together without their headers, the two payloads are the stored block: 3248 + 812 = 4060
    // bytes, gains first.
    const QByteArray block = gains.mid(50) + mutes.mid(49);
    QVERIFY(std::memcmp(block.constData(), rig.window->data().mixerBlock(), 4060) == 0);
    QCOMPARE(qFromLittleEndian<float>(gains.constData() + 50 + 1 * 4), -6.0f);
    QCOMPARE(qFromLittleEndian<float>(gains.constData() + 50 + 116 * 4), -100.0f);
    QCOMPARE(qFromLittleEndian<float>(gains.constData() + 50 + 637 * 4), -20.0f);
    QCOMPARE(int(mutes.at(49 + 116)), 1);
    QCOMPARE(int(mutes.at(49 + 1)), 0);
    QVERIFY(rig.plugin->settingsChanged());
}

void TestCorvanMixerWindow::mixerOpensOnceAndShowsTheWindow()
{
    Rig rig;
    auto &d = rig.window->data();
    // The replies are written straight into the store before the mixer opens, so the form has to
    // take its first state from there and not from change signals.
    d.flexIoModesReply = QJsonObject { { "value", QJsonArray { "output", "input" } } };
    d.usbReply = QJsonObject { { "value", QJsonObject { { "mode", "speakerphone_ec" } } } };
    d.functionGenReply
        = QJsonObject { { "value", QJsonObject { { "enable", true }, { "frequency", 2500 }, { "amplitude", -18 } } } };
    qToLittleEndian<float>(-12.0f, d.mixer.mixerGains + 1 * 4);
    rig.window->onMatrixMixerClicked();
    // The second click must reuse the open form; a second instance would show up in the count
    // below.
    rig.window->onMatrixMixerClicked();
    QCOMPARE(rig.mixerCount(), 1);
    MatrixMixerForm *form = rig.mixer();
    QCOMPARE(form->windowTitle(), QString("Matrix Mixer"));
    QVERIFY(!(form->windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(!form->isModal());
    QVERIFY(!form->parent());
    QCOMPARE(form->cell(1, 2)->findChild<QSpinBox *>()->value(), -12);
    // Flex 3 an output: its input row is unavailable; flex 4 an input: its output column.
    QVERIFY(!form->cell(2, 5)->isEnabled());
    QVERIFY(!form->cell(5, 1)->isEnabled());
    // Row 3 is flex 4 as an input and column 0 is flex 3 as an output, which are the directions
    // set above, so their crossing stays usable.
    QVERIFY(form->cell(3, 0)->isEnabled());
    // USB mode other than 2x2: the second USB channel is unavailable.
    QVERIFY(!form->cell(13, 4)->isEnabled());
    QVERIFY(!form->cell(4, 13)->isEnabled());
    ToneGenHeaderCell *tone = form->toneGenCell();
    QCOMPARE(tone->findChild<QSpinBox *>("tone_gen_freq_spinBox")->value(), 2500);
    QCOMPARE(tone->findChild<QSpinBox *>("tone_gen_level_spinBox")->value(), -18);
    QVERIFY(tone->findChild<QCheckBox *>("tone_gen_en_checkBox")->isChecked());
    // The window's redraw reaches the open mixer.
    qToLittleEndian<float>(-30.0f, d.mixer.mixerGains + 1 * 4);
    emit rig.window->dataChanged();
    QCOMPARE(form->cell(1, 2)->findChild<QSpinBox *>()->value(), -30);
}

// Closing and opening again must not leave the old form's connections behind or add a second set
// of them: one click has to give one set, and one redraw one update per cell.
void TestCorvanMixerWindow::reopenedMixerHasNoDuplicateConnections()
{
    Rig rig;
    rig.window->onMatrixMixerClicked();
    QPointer<MatrixMixerForm> first = rig.mixer();
    // emit expands to nothing, so this is an ordinary call. The form is deleted later, and the
    // flush on the next line is what makes the QPointer null.
    emit first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    rig.window->onMatrixMixerClicked();
    MatrixMixerForm *form = rig.mixer();
    QVERIFY(form);
    const int from = rig.sets().size();
    form->toneGenCell()->findChild<QCheckBox *>("tone_gen_en_checkBox")->click();
    QCOMPARE(rig.setsFrom(from), QStringList { R"({"set":"/system/function_gen/enable", "value":1})" });
    QSignalSpy redisplay(form, &MatrixMixerForm::DevChanged);
    emit rig.window->dataChanged();
    // One signal for each cell of 15 rows by 14 columns. A redraw connected twice would give 420.
    QCOMPARE(redisplay.size(), 210);
    // The slot is called directly and twice in a row; a repeated close notice must do no harm.
    rig.window->onMatrixMixerClosed();
    rig.window->onMatrixMixerClosed();
}

// The switch takes a bool but goes out as 1 or 0, and an unknown parameter number sends nothing.
// These texts have a space after the comma, unlike the sets made from a preset file, and the
// comparison is exact.
void TestCorvanMixerWindow::toneGenSets_data()
{
    QTest::addColumn<int>("parameter");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("enable on") << 100 << QVariant(true) << QStringList { R"({"set":"/system/function_gen/enable", "value":1})" };
    QTest::newRow("enable off") << 100 << QVariant(false) << QStringList { R"({"set":"/system/function_gen/enable", "value":0})" };
    QTest::newRow("frequency") << 101 << QVariant(1000) << QStringList { R"({"set":"/system/function_gen/frequency", "value":1000})" };
    QTest::newRow("level") << 102 << QVariant(-12) << QStringList { R"({"set":"/system/function_gen/amplitude", "value":-12})" };
    QTest::newRow("other") << 103 << QVariant(1) << QStringList();
}

void TestCorvanMixerWindow::toneGenSets()
{
    QFETCH(int, parameter);
    QFETCH(QVariant, value);
    QFETCH(QStringList, sent);
    Rig rig;
    const int from = rig.sets().size();
    rig.window->onUiDspToneGenChanged({ parameter, value });
    QCOMPARE(rig.setsFrom(from), sent);
    // A change that was sent marks the settings as changed; the ignored parameter must leave the
    // mark off.
    QCOMPARE(rig.plugin->settingsChanged(), !sent.isEmpty());
    // The device's confirmation lands in the store.
    if (parameter == 101)
        QTRY_COMPARE(rig.window->data().functionGenReply.value("value").toObject().value("frequency").toInt(), 1000);
}

// A typed frequency is held back for a while before it is sent. Closing the form in that time must
// send it at once, and only once.
void TestCorvanMixerWindow::toneGenPendingValueSentWhenTheMixerCloses()
{
    Rig rig;
    rig.window->onMatrixMixerClicked();
    MatrixMixerForm *form = rig.mixer();
    const int from = rig.sets().size();
    form->toneGenCell()->findChild<QSpinBox *>("tone_gen_freq_spinBox")->setValue(440);
    QVERIFY(rig.setsFrom(from).isEmpty());
    // The qualified name calls QWidget's own close(), whatever MatrixMixerForm declares under that
    // name.
    form->QWidget::close();
    QCOMPARE(rig.setsFrom(from), QStringList { R"({"set":"/system/function_gen/frequency", "value":440})" });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(rig.mixerCount(), 0);
    // Gives the delayed send time to fire; a timer still running after the close would send 440 a
    // second time.
    QTest::qWait(700);
    QCOMPARE(rig.setsFrom(from).size(), 1);
}

void TestCorvanMixerWindow::headerCheck_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("1.0") << file(info()) << true;
    QTest::newRow("2.0 passes") << file(info("2.0")) << true;
    QTest::newRow("0.9 fails") << file(info("0.9")) << false;
    QTest::newRow("no number fails") << file(info("one")) << false;
    QTest::newRow("empty version fails") << file(info("")) << false;
    QTest::newRow("name in another case") << file(info("1.0", "Corvan")) << false;
    QTest::newRow("another model") << file(info("1.0", "FENSIL")) << false;
    QTest::newRow("older MCU") << file(info("1.0", "CORVAN", "V0.9.9")) << false;
    QTest::newRow("newer MCU") << file(info("1.0", "CORVAN", "V1.3.0")) << true;
    // The MCU version is compared after its first character is removed, so "x1.0.0" reads as
    // 1.0.0, while "1.0.0" becomes ".0.0" and fails in the next row.
    QTest::newRow("first character dropped whatever it is") << file(info("1.0", "CORVAN", "x1.0.0")) << true;
    QTest::newRow("without the V the first digit goes") << file(info("1.0", "CORVAN", "1.0.0")) << false;
    QTest::newRow("no SNAPSHOT_INFO") << file(QString(), "<NETWORK_MODE>x</NETWORK_MODE>") << false;
    QTest::newRow("not XML") << QByteArray("FILE_VER 1.0") << false;
    // The fields are found by tag name anywhere in the document, so a FILE_VER outside
    // SNAPSHOT_INFO still counts.
    QTest::newRow("FILE_VER late in the file")
        << file("<SNAPSHOT_INFO><PRODUCT_NAME>CORVAN</PRODUCT_NAME><PRODUCT_MCU_VER>V1.0.0</PRODUCT_MCU_VER></SNAPSHOT_INFO>",
               "<NETWORK_MODE>x</NETWORK_MODE><FILE_VER>1.0</FILE_VER>")
        << true;
    // The second FILE_VER, 0.1, would fail by itself, but it does not undo the pass given by the
    // 1.0 before it.
    QTest::newRow("a passed test stays passed") << file(info() + "<FILE_VER>0.1</FILE_VER>") << true;
}

void TestCorvanMixerWindow::headerCheck()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, accepted);
    Rig rig;
    QCOMPARE(rig.window->checkSnapshotInfo(document), accepted);
}

void TestCorvanMixerWindow::refusedFileSendsNothing_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("warning");
    const QString data = R"(<NETWORK_MODE>{"param":"/system/network_mode","value":"switched"}</NETWORK_MODE>)";
    QTest::newRow("FILE_VER 0.9") << file(info("0.9"), data) << true;
    QTest::newRow("another model") << file(info("1.0", "FENSIL"), data) << true;
    QTest::newRow("no SNAPSHOT_INFO") << file(QString(), data) << true;
    // The header is accepted here, so there is no version warning, yet without a data part the
    // load still ends as failed.
    QTest::newRow("no SNAPSHOT_DATA") << file(info()) << false;
}

void TestCorvanMixerWindow::refusedFileSendsNothing()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, warning);
    Rig rig;
    BoxAnswerer boxes;
    QSignalSpy finished(rig.plugin, &TavroPlugin::presetLoadFinished);
    const QJsonObject before = rig.window->data().networkModeReply;
    const int from = rig.sets().size();
    rig.window->sendSnapshotData(document);
    // A refused load must report its end too, exactly once and with false.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(boxes.titles(), warning ? QStringList { "Version Warning" } : QStringList());
    if (warning) {
        QCOMPARE(boxes.texts().value(0),
            QString("The version of the saved preset configuration file is not supported by the version of this device or plugin."));
    }
    QCOMPARE(rig.setsFrom(from), QStringList());
    QCOMPARE(rig.window->data().networkModeReply, before);
}

void TestCorvanMixerWindow::fileWrittenAndLoadedBack()
{
    Rig rig;
    auto &d = rig.window->data();
    d.networkModeReply = QJsonObject { { "result", "OK" }, { "param", "/system/network_mode" }, { "value", "switched" } };
    d.inputsReply = QJsonObject { { "result", "OK" }, { "param", "/preset/inputs" },
        { "value", QJsonArray { QJsonObject { { "gain", 20 } } } } };
    qToLittleEndian<float>(-42.0f, d.mixer.mixerGains + 5 * 4);
    // Old content in the buffer must be replaced, not appended to; the check for the XML
    // declaration at the start shows it.
    QByteArray out = "old";
    rig.window->recvSnapshotData(out);
    const QString text = QString::fromUtf8(out);
    QVERIFY(text.startsWith("<?xml version=\"1.0\""));
    QVERIFY(text.contains("<FILE_VER>1.0</FILE_VER>\n        <PRODUCT_ID>5</PRODUCT_ID>\n        "
                          "<PRODUCT_NAME>CORVAN</PRODUCT_NAME>\n        <PRODUCT_MCU_VER>V1.3.0</PRODUCT_MCU_VER>"));
    QVERIFY(text.contains("<NETWORK_MODE>{&quot;param&quot;:&quot;/system/network_mode&quot;,&quot;result&quot;:"
                          "&quot;OK&quot;,&quot;value&quot;:&quot;switched&quot;}</NETWORK_MODE>"));
    QVERIFY(rig.window->checkSnapshotInfo(out));

    // Into a fresh window: the stored replies and the block come back, the sets go out.
    Rig other;
    QSignalSpy finished(other.plugin, &TavroPlugin::presetLoadFinished);
    const int from = other.sets().size();
    other.window->sendSnapshotData(out);
    QCOMPARE(finished.size(), 1);
    QVERIFY(finished.at(0).at(0).toBool());
    QCOMPARE(other.window->data().inputsReply, d.inputsReply);
    QCOMPARE(other.gain(5), -42.0f);
    const QStringList sent = other.setsFrom(from);
    QVERIFY(sent.contains(R"({"set":"/system/network_mode","value":"switched"})"));
    QVERIFY(sent.contains(R"({"set":"/preset/inputs","value":[{"gain":20}]})"));
    // The one MIXER section goes out as two binary sets, gains and mutes.
    QCOMPARE(sent.filter("set_bin").size(), 2);
}

// Mixes good sections with bad ones: a bad section is passed over without ending the load, and the
// good ones go out in the order of the file.
void TestCorvanMixerWindow::loadInDocumentOrderWithSkips()
{
    Rig rig;
    QSignalSpy log(rig.plugin, &TavroPlugin::logData);
    QByteArray block(4060, '\0');
    // Byte 8 is element 2, at four bytes per gain.
    qToLittleEndian<float>(-3.0f, block.data() + 8);
    const QString data = QString(R"(<FUNC_GEN>{"param":"/system/function_gen","value":{"enable":true}}</FUNC_GEN>)"
                                 R"(<UNKNOWN_PART>{"param":"/control/defaults","value":1}</UNKNOWN_PART>)"
                                 R"(<PTP>{"param":"/control/defaults","value":1}</PTP>)"
                                 R"(<AUDIO_QOS>not json</AUDIO_QOS>)"
                                 R"(<MIXER>%1</MIXER>)"
                                 R"(<MIXER>AAAA</MIXER>)"
                                 R"(<DAISY_PW>{"param":"/system/daisy_power","value":true}</DAISY_PW>)"
                                 R"(<NETWORK_MODE>{"param":"/system/network_mode","value":"independent"}</NETWORK_MODE>)")
                             .arg(QString::fromLatin1(block.toBase64()));
    const QJsonObject qos = rig.window->data().audioQosReply;
    const int from = rig.sets().size();
    rig.window->sendSnapshotData(file(info(), data));
    QStringList sent = rig.setsFrom(from);
    // Redraws of the independent network mode switch the daisy chain off each time: not sections.
    sent.removeAll(R"({"set":"/system/daisy_power","value":false})");
    QCOMPARE(sent.size(), 4);
    QCOMPARE(sent.at(0), QString(R"({"set":"/system/function_gen","value":{"enable":true}})"));
    QVERIFY(sent.at(1).startsWith(R"({"set_bin":"/preset/dsp/mixer_gains","size":3248})"));
    QVERIFY(sent.at(2).startsWith(R"({"set_bin":"/preset/dsp/mixer_mutes","size":812})"));
    QCOMPARE(sent.at(3), QString(R"({"set":"/system/network_mode","value":"independent"})"));
    QVERIFY(rig.setsFrom(from).contains(R"({"set":"/system/daisy_power","value":false})"));
    QCOMPARE(rig.window->data().daisyPowerReply.value("value"), QJsonValue(false));
    QCOMPARE(rig.window->data().audioQosReply, qos);
    QCOMPARE(rig.gain(2), -3.0f);
    QStringList lines;
    for (const QList<QVariant> &l : log)
        lines << l.at(0).toString();
    // PTP with a foreign path, AUDIO_QOS without JSON and the short MIXER. UNKNOWN_PART is not
    // logged with these words.
    QCOMPARE(lines.filter("section is skipped").size(), 3);
}

void TestCorvanMixerWindow::devicePresets_data()
{
    QTest::addColumn<bool>("store");
    QTest::addColumn<int>("location");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("sent");
    QTest::newRow("store 3") << true << 3 << false << R"({"set":"/control/save_preset", "value":"3"})";
    QTest::newRow("recall 0") << false << 0 << false << R"({"set":"/control/load_preset", "value":"0"})";
    QTest::newRow("recall 9 refused") << false << 9 << true << R"({"set":"/control/load_preset", "value":"9"})";
}

void TestCorvanMixerWindow::devicePresets()
{
    QFETCH(bool, store);
    QFETCH(int, location);
    QFETCH(bool, refused);
    QFETCH(QString, sent);
    Rig rig;
    if (refused)
        rig.refused << "/control/load_preset";
    const int from = rig.plugin->log.size();
    if (store)
        rig.window->storePreset(location);
    else
        rig.window->recallPreset(location);
    // The whole log is compared, start-up included, so this also shows that starting the window
    // stores or recalls no preset. The location goes out as a string, not a number.
    QCOMPARE(rig.plugin->only("set:").filter("preset"), QStringList { sent });
    QVERIFY(!rig.plugin->settingsChanged());
    const QString query = R"({"get":"/info"})";
    if (refused) {
        // Nothing is expected to happen, so there is no condition to wait for; the pause just
        // gives an unwanted new query time to appear.
        QTest::qWait(300);
        QVERIFY(!rig.plugin->log.mid(from).contains("get:" + query));
        QVERIFY(rig.window->findChild<QWidget *>("plugin_frame")->isEnabled());
    } else {
        // A whole new read of the device after its "OK".
        QTRY_VERIFY(rig.plugin->log.mid(from).contains("get:" + query));
        // The frame is disabled while the new read is under way, so this has to be checked as soon
        // as the first request is seen.
        QVERIFY(!rig.window->findChild<QWidget *>("plugin_frame")->isEnabled());
    }
}

QTEST_MAIN(TestCorvanMixerWindow)
#include "tst_corvan_mixer_window.moc"
