/*
 * Works the program's main window against a simulated device and judges it by what reaches the
 * network. Edits, preset files and the close go in through widgets and menu actions; the results
 * are read from the simulator's log and, for the mixer blocks, from a tshark capture. A test notes
 * logSize() before it acts and passes it to commands(), which returns what the device was sent
 * since. The tests share one window and one device, so what one leaves behind is there for the
 * next. Hooks in ShellPrompts and Presets answer dialogs that would otherwise block.
 */
#include <AES67Devices.h>
#include <AES67Module.h>
#include <MainWindow.h>
#include <PresetsDialog.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroThreads.h>

#include "BoxAnswerer.h"
#include "Capture.h"
#include "E2eHost.h"
#include "SimProcess.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace {

const char *const Device = "Corvan-Mx";
const char *const DeviceAddress = "192.0.2.71";

// The order counts: the saved file is compared with it, and the commands sent on loading must
// follow it. MIXER stands last, so the arrival of its two blocks marks the end of a load.
const QStringList Sections { "NETWORK_MODE", "FLEX_IO", "PRESET_USB", "DAISY_PW", "LOGIC_IN", "LOGIC_OUT_PORTS",
    "AUDIO_QOS", "PTP_QOS", "PTP", "ANALOG_IN", "ANALOG_OUT", "DSP_ANALOG_IN", "DSP_AES67_IN", "DSP_USB_IN",
    "DSP_ANALOG_OUT", "DSP_AES67_OUT", "DSP_USB_OUT", "EVENTS", "FUNC_GEN", "MIXER" };

// The text in front of each binary block, ended by one zero byte. 3248 bytes are 812 floats of 4
// bytes; the mutes take one byte for each of the same 812 crosspoints, so an element number is the
// same in both.
const QByteArray GainsHead = R"({"set_bin":"/preset/dsp/mixer_gains","size":3248})";
const QByteArray MutesHead = R"({"set_bin":"/preset/dsp/mixer_mutes","size":812})";

} // namespace

// The program's window with the Corvan panel on the test network: the mixer opened from the block
// diagram, a burst of crosspoint edits as two block sends, preset files written and loaded back,
// refused files, the device's own presets, and the close with its questions.
class TestE2eCorvanMixer : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order they are declared, and the order matters: the file
    // test expects a gain that the mixer test left on the device. A slot ending in _data supplies
    // the rows for the slot of the same name.
    void initTestCase();
    void cleanupTestCase();
    void mixerBurstIsTwoBlockSends();
    void presetFileWrittenAndLoadedBack();
    void refusedFiles_data();
    void refusedFiles();
    void devicePresetsReadTheDeviceAgain();
    void closeAsksAndTurnsIdentifyOff();

private:
    // The index counts the raw log, as logSize() does; the filtering comes after it, so an index
    // into the returned list would point elsewhere.
    QStringList commands(int from) const;
    int logSize() const { return simEvents(m_host.deviceLog, "udp_command").size(); }
    bool ensureOpen();
    QWidget *mixer() const;
    QWidget *cell(int row, int column) const;
    void runPresets(const char *action, const char *button, const QString &file, int location = -1);
    // Looks the widget up afresh in the panel now open, and gives null when no plugin is open or
    // the name is not found.
    template <typename T> T *w(const char *name) const
    {
        QWidget *panel = m_window->openPlugin() ? m_window->openPlugin()->mainWindow() : nullptr;
        return panel ? panel->findChild<T *>(QLatin1String(name)) : nullptr;
    }

    QTemporaryDir m_home;
    E2eHost m_host;
    std::unique_ptr<MainWindow> m_window;
};

void TestE2eCorvanMixer::initTestCase()
{
    // A skip here skips the tests of the whole class, so they can take a started host for granted.
    if (!startE2EHost(m_home.path(), m_window))
        QSKIP("needs the simulator in the test network (run through ctest as root)");
}

void TestE2eCorvanMixer::cleanupTestCase()
{
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

QStringList TestE2eCorvanMixer::commands(int from) const
{
    QStringList out;
    const QList<QJsonObject> events = simEvents(m_host.deviceLog, "udp_command");
    for (int i = from; i < events.size(); ++i) {
        const QString data = events.at(i).value("data").toString();
        // Leaves out the host's own discovery reads and the window's status polls.
        if (events.at(i).value("device").toString() == Device && !data.startsWith(R"({"get": )")
            && data != R"({"get":"/status"})" && data != R"({"get":"/preset/logic_out"})"
            && !data.contains("req_metering"))
            out << data;
    }
    return out;
}

// Serves a closed and an open panel alike, and returns once plugin_frame is enabled. With an idle
// panel that is at once, so after a refresh the caller must first see the frame go disabled, or
// the old state would pass for the new one.
bool TestE2eCorvanMixer::ensureOpen()
{
    if (!m_window->openPlugin()) {
        AES67Devices *list = m_window->threads()->getAES67Module()->getAES67Devices();
        QDeadlineTimer present(30000);
        // The name gives null until the device is listed, so both the entry and its presence are
        // polled; qWait() keeps the event loop running meanwhile.
        while (!(list->findByName(Device) && list->findByName(Device)->isPresent()) && !present.hasExpired())
            QTest::qWait(50);
        m_window->handleAESDevTreeItemDblClick(Device);
    }
    QDeadlineTimer ready(40000);
    while (!ready.hasExpired()) {
        if (w<QWidget>("plugin_frame") && w<QWidget>("plugin_frame")->isEnabled())
            return true;
        QTest::qWait(50);
    }
    return false;
}

// A hidden form is passed over, so null also means closed, which the tests use to wait for the
// close.
QWidget *TestE2eCorvanMixer::mixer() const
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == "MatrixMixerForm" && top->isVisible())
            return top;
    }
    return nullptr;
}

// Table positions as the user sees them: row 1 is the first input, column 1 the first output.
QWidget *TestE2eCorvanMixer::cell(int row, int column) const
{
    QWidget *form = mixer();
    auto *table = form ? form->findChild<QTableWidget *>("tableWidget") : nullptr;
    return table ? table->cellWidget(row, column) : nullptr;
}

// Triggers a menu action and works the presets dialog it brings up, with file as the answer to
// both file choosers. location is the zero-based entry of the store or recall list; -1 leaves the
// list alone. The three hooks are put back afterwards. A failed QVERIFY2 returns from this helper,
// while the calling test runs on.
void TestE2eCorvanMixer::runPresets(const char *action, const char *button, const QString &file, int location)
{
    auto *trigger = m_window->findChild<QAction *>(action);
    QVERIFY2(trigger && trigger->isVisible(), action);
    const auto previousDialog = ShellPrompts::runDialog;
    const auto previousSave = ShellPrompts::saveFileName;
    const auto previousOpen = Presets::openFileName;
    const QString clicked = QString::fromLatin1(button);
    ShellPrompts::runDialog = [clicked, location](QDialog &dialog) {
        auto *presets = qobject_cast<Presets *>(&dialog);
        if (!presets)
            return int(QDialog::Rejected);
        // Queued before exec(), which does not return until the dialog closes: the zero timer
        // fires inside its event loop. Without the button the dialog is rejected, or exec() would
        // go on waiting.
        QTimer::singleShot(0, presets, [presets, clicked, location] {
            const Ui_Presets &form = presets->form();
            QComboBox *locations
                = form.stackedWidget->currentIndex() == 0 ? form.cbPresetSelect_store : form.cbPresetSelect_recall;
            if (location >= 0)
                locations->setCurrentIndex(location);
            if (auto *b = presets->findChild<QPushButton *>(clicked))
                QTest::mouseClick(b, Qt::LeftButton);
            else
                presets->reject();
        });
        return dialog.exec();
    };
    const auto answer = [file](const QString &, const QString &, const QString &) { return file; };
    ShellPrompts::saveFileName = answer;
    Presets::openFileName = answer;
    trigger->trigger();
    ShellPrompts::runDialog = previousDialog;
    ShellPrompts::saveFileName = previousSave;
    Presets::openFileName = previousOpen;
}

void TestE2eCorvanMixer::mixerBurstIsTwoBlockSends()
{
    QVERIFY(ensureOpen());
    // The mixer opens from its block in the diagram.
    QQuickView *view = nullptr;
    for (QWindow *win : QGuiApplication::allWindows()) {
        if (auto *v = qobject_cast<QQuickView *>(win))
            view = v;
    }
    QVERIFY(view && view->rootObject());
    QQuickItem *region = nullptr;
    // A form without this property yields an invalid QVariant and so a null pointer, and is passed
    // over.
    for (QQuickItem *form : view->rootObject()->childItems()) {
        if (auto *item = form->property("matrixMixerMouse").value<QQuickItem *>())
            region = item;
    }
    QVERIFY(region);
    QTRY_VERIFY_WITH_TIMEOUT(view->isExposed(), 10000);
    QTest::mouseClick(view, Qt::LeftButton, {},
        region->mapToScene(QPointF(region->width() / 2, region->height() / 2)).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(mixer(), 10000);
    QWidget *form = mixer();
    QCOMPARE(form->windowTitle(), QString("Matrix Mixer"));
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QTest::qWait(300);
    const QString shot = qEnvironmentVariable("E2E_SCREENSHOT");
    if (!shot.isEmpty())
        QVERIFY(form->grab().save(shot));
    // The device's block is shown: Analog In 1 at 0 dB to FlexIO Out 3; to Speaker Out 1 muted.
    QCOMPARE(cell(1, 1)->findChild<QSpinBox *>()->value(), 0);
    QCOMPARE(cell(1, 3)->findChild<QSpinBox *>()->value(), -100);

    QProcess tshark;
    const QString pcap = m_home.filePath("mixer.pcap");
    // Capturing starts before the edits, or the blocks could be missed. The filter names the host
    // and no port: at the usual 1500-byte MTU a 3298-byte datagram travels in fragments, and the
    // later ones have no UDP header to match a port against.
    QVERIFY(startCapture(tshark, { "-q", "-i", "tvh0", "-f", QString("host %1").arg(DeviceAddress) }, pcap));
    const int from = logSize();
    QElapsedTimer clock;
    clock.start();
    cell(2, 3)->findChild<QSpinBox *>()->setValue(-6); // Analog In 2 x Speaker Out 1: element 1
    // This reading is overwritten below; the restart is what counts, as it begins timing the pause
    // before the second edit. After the third edit gap holds the longer of the two pauses, and the
    // clock runs on from that edit.
    qint64 gap = clock.restart();
    QTest::qWait(100);
    cell(1, 5)->findChild<QSpinBox *>()->setValue(-100); // Analog In 1 x AES TX Ch 1: element 116
    gap = clock.restart();
    QTest::qWait(100);
    cell(15, 14)->findChild<QSpinBox *>()->setValue(-20); // Tone Gen x USB Out 2: element 637
    gap = qMax(gap, clock.restart());
    QTRY_VERIFY_WITH_TIMEOUT(commands(from).filter("set_bin").size() >= 2, 10000);
    // The 250 ms pause after the last edit, less the 5 % a coarse timer may fire early.
    QVERIFY2(clock.elapsed() >= 236, qPrintable(QString::number(clock.elapsed())));
    // A further second, so that a surplus send would show in the count.
    QTest::qWait(1000);
    const QStringList sent = commands(from).filter("set_bin");
    // Edits less than 250 ms apart make one pair; a machine too slow to keep them so close
    // sends a pair for each pause.
    if (gap < 200)
        QCOMPARE(sent.size(), 2);
    QVERIFY(sent.at(sent.size() - 2).startsWith(GainsHead));
    QVERIFY(sent.last().startsWith(MutesHead));
    QVERIFY(m_window->openPlugin()->settingsChanged());

    // The tone generator's frequency still settling goes out when the mixer closes.
    const int beforeClose = logSize();
    QWidget *tone = form->findChild<QWidget *>("ToneGenHeaderCell");
    QVERIFY(tone);
    // The value is set and the window closed without a return to the event loop, so the change is
    // still pending at the close.
    tone->findChild<QSpinBox *>("tone_gen_freq_spinBox")->setValue(440);
    form->close();
    QTRY_VERIFY_WITH_TIMEOUT(
        commands(beforeClose).contains(R"({"set":"/system/function_gen/frequency", "value":440})"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!mixer(), 5000);

    // tshark's reading of the two datagrams: their lengths and the crosspoints they carry.
    QTest::qWait(500);
    tshark.terminate();
    QVERIFY(tshark.waitForFinished(10000));
    QProcess fields;
    // Decoding the port as plain data makes tshark print the whole UDP payload as hex in
    // data.data. The display filter keeps what goes to the device and drops its replies.
    fields.start("tshark", { "-r", pcap, "-d", "udp.port==49494,data", "-Y",
                               QString("udp.dstport==49494 && ip.dst==%1").arg(DeviceAddress), "-T", "fields", "-e",
                               "data.data" });
    QVERIFY(fields.waitForFinished(30000));
    QList<QByteArray> blocks;
    for (const QString &line : QString::fromLatin1(fields.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QByteArray payload = QByteArray::fromHex(line.trimmed().toLatin1());
        if (payload.startsWith(R"({"set_bin")"))
            blocks << payload;
    }
    // The wire must agree in number with the simulator's log. The last two payloads are the pair
    // sent after the third edit, so they hold the three values even when a slow run sent earlier
    // pairs.
    QCOMPARE(blocks.size(), sent.size());
    blocks = blocks.mid(blocks.size() - 2);
    // Head, zero byte and block: 49 + 1 + 3248 = 3298 for the gains and 48 + 1 + 812 = 861 for the
    // mutes, so the data start at 50 and 49.
    QCOMPARE(blocks.at(0).size(), 3298);
    QCOMPARE(blocks.at(1).size(), 861);
    QCOMPARE(blocks.at(0).left(50), GainsHead + QByteArray(1, '\0'));
    QCOMPARE(blocks.at(1).left(49), MutesHead + QByteArray(1, '\0'));
    const char *gains = blocks.at(0).constData() + 50;
    const char *mutes = blocks.at(1).constData() + 49;
    // Element 116 lies at byte 464. The numbers fit 29 inputs for each output, counted from 0: 116
    // = 4 * 29 + 0, 637 = 21 * 29 + 28, and 28 * 29 = 812. They do not follow the table positions:
    // row 15 is input 28.
    QCOMPARE(qFromLittleEndian<float>(gains + 1 * 4), -6.0f);
    QCOMPARE(qFromLittleEndian<float>(gains + 116 * 4), -100.0f);
    QCOMPARE(qFromLittleEndian<float>(gains + 637 * 4), -20.0f);
    // The spin box's -100 goes out as a mute of 1 beside a gain of -100; -6 and -20 go with a mute
    // of 0.
    QCOMPARE(int(mutes[116]), 1);
    QCOMPARE(int(mutes[1]), 0);
    QCOMPARE(int(mutes[637]), 0);

    // The device keeps the blocks: read again, the reopened mixer shows them.
    w<QPushButton>("refresh_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w<QWidget>("plugin_frame")->isEnabled(), 10000);
    QVERIFY(ensureOpen());
    QMetaObject::invokeMethod(m_window->openPlugin()->mainWindow(), "onMatrixMixerClicked");
    QTRY_VERIFY_WITH_TIMEOUT(mixer(), 10000);
    QCOMPARE(cell(2, 3)->findChild<QSpinBox *>()->value(), -6);
    QCOMPARE(cell(1, 5)->findChild<QSpinBox *>()->value(), -100);
    QCOMPARE(cell(15, 14)->findChild<QSpinBox *>()->value(), -20);
    QCOMPARE(mixer()->findChild<QSpinBox *>("tone_gen_freq_spinBox")->value(), 440);
    mixer()->close();
    QTRY_VERIFY_WITH_TIMEOUT(!mixer(), 5000);
}

void TestE2eCorvanMixer::presetFileWrittenAndLoadedBack()
{
    QVERIFY(ensureOpen());
    const QString path = m_home.filePath("corvan.cfg");
    runPresets("actionSave_Snapshot", "btnSaveFile", path);
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray document = saved.readAll();
    saved.close();

    // The sections in their order, each the device's reply; the mixer as 4060 bytes.
    QXmlStreamReader xml(document);
    QStringList names;
    QHash<QString, QString> texts;
    bool inData = false;
    // Start elements after SNAPSHOT_DATA are sections, kept in order; those before it are header
    // fields and go into texts alone. SNAPSHOT_FILE and SNAPSHOT_INFO are stepped into, since
    // readElementText() raises an error on an element with children.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("SNAPSHOT_DATA"))
            inData = true;
        else if (xml.isStartElement() && inData) {
            const QString name = xml.name().toString();
            names << name;
            texts.insert(name, xml.readElementText());
        } else if (xml.isStartElement() && xml.name() != QLatin1String("SNAPSHOT_FILE")
            && xml.name() != QLatin1String("SNAPSHOT_INFO")) {
            texts.insert(xml.name().toString(), xml.readElementText());
        }
    }
    QVERIFY(!xml.hasError());
    QCOMPARE(names, Sections);
    QCOMPARE(texts.value("FILE_VER"), QString("1.0"));
    QCOMPARE(texts.value("PRODUCT_ID"), QString("5"));
    QCOMPARE(texts.value("PRODUCT_NAME"), QString("CORVAN"));
    QCOMPARE(texts.value("PRODUCT_MCU_VER"), QString("V1.3.0"));
    const QJsonObject inputs = QJsonDocument::fromJson(texts.value("ANALOG_IN").toUtf8()).object();
    QCOMPARE(inputs.value("param").toString(), QString("/preset/inputs"));
    QCOMPARE(inputs.value("value").toArray().size(), 4);
    // Gains first, then mutes: 3248 + 812. The -6 at element 1 is the edit that
    // mixerBurstIsTwoBlockSends left on the device.
    const QByteArray block = QByteArray::fromBase64(texts.value("MIXER").toLatin1());
    QCOMPARE(block.size(), 4060);
    QCOMPARE(qFromLittleEndian<float>(block.constData() + 1 * 4), -6.0f);

    // The device changes; the file puts it back, section by section in the file's order.
    QVERIFY(simOk(m_host.deviceControl, { { "op", "set_aes67" }, { "device", Device },
        { "values", QJsonObject { { "corvan_paths", QJsonObject { { "/preset/inputs/1/gain", 55 } } } } } }));
    BoxAnswerer boxes;
    const int from = logSize();
    runPresets("actionLoad_Snapshot", "btnLoadFile", path);
    QTRY_COMPARE_WITH_TIMEOUT(commands(from).filter("set_bin").size(), 2, 20000);
    QTest::qWait(1000);
    QVERIFY2(boxes.seen.isEmpty(), qPrintable(boxes.titles().join(",")));
    QStringList order;
    for (const QString &c : commands(from)) {
        // A set_bin command has raw bytes after its zero byte, so the text is cut there before it
        // is parsed. Reads have neither key, give an empty string and are dropped.
        const QJsonObject o = QJsonDocument::fromJson(c.section(QChar('\0'), 0, 0).toLatin1()).object();
        const QString set = o.contains("set") ? o.value("set").toString() : o.value("set_bin").toString();
        if (!set.isEmpty())
            order << set;
    }
    // Twenty sections make twenty-one commands, as MIXER is split into gains and mutes.
    const QStringList expected { "/system/network_mode", "/system/flex_io_modes", "/system/usb", "/system/daisy_power",
        "/preset/logic_in", "/preset/logic_out_port", "/system/aes67/qos/audio", "/system/aes67/qos/ptp",
        "/system/aes67/ptp", "/preset/inputs", "/preset/outputs", "/preset/dsp/analog_in", "/preset/dsp/aes67_in",
        "/preset/dsp/usb_in", "/preset/dsp/analog_out", "/preset/dsp/aes67_out", "/preset/dsp/usb_out",
        "/preset/events", "/system/function_gen", "/preset/dsp/mixer_gains", "/preset/dsp/mixer_mutes" };
    QCOMPARE(order, expected);
    // The quote closing the path keeps out commands for a single input, whose path goes on after
    // it.
    const QString inputsSet = commands(from).filter(R"({"set":"/preset/inputs")").value(0);
    QCOMPARE(QJsonDocument::fromJson(inputsSet.toUtf8()).object().value("value"), inputs.value("value"));

    // Read back from the device, the input gain is the file's again.
    const int gain = inputs.value("value").toArray().at(1).toObject().value("gain").toInt();
    // Had the saved gain been 55 as well, the check below would prove nothing.
    QVERIFY(gain != 55);
    // The same marking as logSize(), here for replies, so that one from before the refresh cannot
    // satisfy the check.
    const int replies = simEvents(m_host.deviceLog, "udp_reply").size();
    w<QPushButton>("refresh_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w<QWidget>("plugin_frame")->isEnabled(), 10000);
    QVERIFY(ensureOpen());
    bool found = false;
    const QList<QJsonObject> answered = simEvents(m_host.deviceLog, "udp_reply");
    for (int i = replies; i < answered.size(); ++i) {
        const QJsonObject reply = QJsonDocument::fromJson(answered.at(i).value("data").toString().toUtf8()).object();
        if (reply.value("param").toString() == "/preset/inputs" && reply.value("cmd").toString() == "get")
            found = reply.value("value").toArray().at(1).toObject().value("gain").toInt() == gain;
    }
    QVERIFY(found);
}

// The file that loads has 1.0 and CORVAN. A row departs from that in one field, so the refusal can
// be put down to it; the last row shows that the model is compared with regard to case.
void TestE2eCorvanMixer::refusedFiles_data()
{
    QTest::addColumn<QString>("fileVersion");
    QTest::addColumn<QString>("model");
    QTest::newRow("FILE_VER 0.9") << "0.9" << "CORVAN";
    QTest::newRow("another model") << "1.0" << "FENSIL";
    QTest::newRow("model in another case") << "1.0" << "Corvan";
}

void TestE2eCorvanMixer::refusedFiles()
{
    QFETCH(QString, fileVersion);
    QFETCH(QString, model);
    QVERIFY(ensureOpen());
    const QString path = m_home.filePath("refused.cfg");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Well formed and with one real section: if the file were loaded after all, its network_mode
    // command would turn up in the log.
    f.write(QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SNAPSHOT_FILE><SNAPSHOT_INFO>"
                    "<FILE_VER>%1</FILE_VER><PRODUCT_ID>5</PRODUCT_ID><PRODUCT_NAME>%2</PRODUCT_NAME>"
                    "<PRODUCT_MCU_VER>V1.3.0</PRODUCT_MCU_VER></SNAPSHOT_INFO><SNAPSHOT_DATA>"
                    "<NETWORK_MODE>{\"param\":\"/system/network_mode\",\"value\":\"independent\"}</NETWORK_MODE>"
                    "</SNAPSHOT_DATA></SNAPSHOT_FILE>\n")
                .arg(fileVersion, model)
                .toUtf8());
    f.close();
    BoxAnswerer boxes;
    const int from = logSize();
    runPresets("actionLoad_Snapshot", "btnLoadFile", path);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.titles(), QStringList { "Version Warning" }, 10000);
    QCOMPARE(boxes.texts().value(0),
        QString("The version of the saved preset configuration file is not supported by the version of this device or plugin."));
    // Time for a command that should not come. The pattern matches set and set_bin at the start of
    // a command; reads remain allowed.
    QTest::qWait(1000);
    QStringList sets = commands(from).filter(QRegularExpression(R"(^\{"set)"));
    QCOMPARE(sets, QStringList());
}

void TestE2eCorvanMixer::devicePresetsReadTheDeviceAgain()
{
    QVERIFY(ensureOpen());
    // Saving comes first, so the load recalls a preset that has just been stored. List entry 3
    // goes out as the text "3".
    for (const bool store : { true, false }) {
        const int from = logSize();
        runPresets(store ? "actionSave_Snapshot" : "actionLoad_Snapshot", store ? "btnSaveDevice" : "btnLoadDevice",
            QString(), 3);
        const QString command = QString(R"({"set":"/control/%1_preset", "value":"3"})").arg(store ? "save" : "load");
        QTRY_VERIFY_WITH_TIMEOUT(commands(from).contains(command), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(commands(from).contains(R"({"get":"/info"})"), 10000);
        const QStringList sent = commands(from);
        QVERIFY(sent.indexOf(command) < sent.indexOf(R"({"get":"/info"})"));
        QVERIFY(ensureOpen());
        QTRY_VERIFY_WITH_TIMEOUT(commands(from).contains(R"({"get":"/system/function_gen"})"), 20000);
    }
}

void TestE2eCorvanMixer::closeAsksAndTurnsIdentifyOff()
{
    QVERIFY(ensureOpen());
    // An edit not kept in the power-on settings.
    QMetaObject::invokeMethod(m_window->openPlugin()->mainWindow(), "onMatrixMixerClicked");
    QTRY_VERIFY_WITH_TIMEOUT(mixer(), 10000);
    const int from = logSize();
    cell(3, 1)->findChild<QSpinBox *>()->setValue(-12);
    // Waits until the edit has reached the device, so the question at the close concerns a change
    // that was sent but not saved.
    QTRY_COMPARE_WITH_TIMEOUT(commands(from).filter("set_bin").size(), 2, 10000);
    QVERIFY(m_window->openPlugin()->settingsChanged());

    QStringList asked;
    const auto standard = ShellPrompts::runBox;
    // Notes the title of a box and answers the configuration warning with Close; other boxes go to
    // the former handler. asked is captured by reference, so this handler has to be taken out
    // before the function ends.
    ShellPrompts::runBox = [&asked, standard](QMessageBox &box) {
        asked << box.windowTitle();
        return box.windowTitle() == "Configuration Warning" ? int(QMessageBox::Close) : standard(box);
    };
    const int closing = logSize();
    w<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 15000);
    ShellPrompts::runBox = standard;
    QCOMPARE(asked, QStringList { "Configuration Warning" });
    QVERIFY(commands(closing).contains(R"({"set":"/control/identify","value":false})"));
    QVERIFY(commands(closing).filter("save_preset").isEmpty());
    // The mixer goes with the panel.
    QTRY_VERIFY_WITH_TIMEOUT(!mixer(), 5000);
}

QTEST_MAIN(TestE2eCorvanMixer)
#include "tst_e2e_corvan_mixer.moc"
