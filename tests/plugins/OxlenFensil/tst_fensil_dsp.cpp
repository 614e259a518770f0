// The window's DSP page and the commands its processing forms' edits become.
#include <QtTest>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QQmlContext>
#include <QTableWidget>
#include <QQuickItem>
#include <QQuickView>

#include <algorithm>
#include <cmath>
#include <limits>

#include "DspFormStrips.h"
#include "FensilBench.h"

using namespace Fensil;

namespace {

using StripChange = QPair<int, QPair<int, QVariant>>;
using MixChange = QPair<QPair<int, int>, QPair<int, QVariant>>;
using StripSlot = void (OxlenFensil_MainWindow::*)(StripChange);
using WindowSlot = void (OxlenFensil_MainWindow::*)();

// One block's form: its title finds the dialog, click is the window slot that opens it, and strips
// is the number of channel strips expected in it. With 0 formsOpenOnceAndCloseClean() takes its
// mixer branch and edits a dial instead of a mute button.
struct FormCase
{
    const char *title;
    WindowSlot click;
    int strips; // 0: the mixer
    bool usbMode;
    bool hostStatus;
};
const FormCase forms[] = {
    { "Bluetooth In", &OxlenFensil_MainWindow::onBtInGainClicked, 2, false, false },
    { "Dante Network Rx", &OxlenFensil_MainWindow::onNetRxGainClicked, 4, false, false },
    { "USB Playback", &OxlenFensil_MainWindow::onUsbInGainClicked, 2, true, true },
    { "Matrix Mixer", &OxlenFensil_MainWindow::onMatrixMixerClicked, 0, true, false },
    { "Bluetooth Out", &OxlenFensil_MainWindow::onBtOutGainClicked, 1, false, false },
    { "Dante Network Tx", &OxlenFensil_MainWindow::onNetTxGainClicked, 4, false, false },
    { "USB Record", &OxlenFensil_MainWindow::onUsbOutGainClicked, 2, true, false },
};

// The shown top-level dialogs with this title.
QList<QDialog *> shown(const QString &title)
{
    // The forms have no parent, so searching the window's children would miss them; the
    // application's top-level widgets are walked instead. Forms that are closed but not yet
    // deleted are left out by the visibility check.
    QList<QDialog *> out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *d = qobject_cast<QDialog *>(w);
        if (d && d->windowTitle() == title && d->isVisible())
            out << d;
    }
    return out;
}

QList<QWidget *> strips(QWidget *form)
{
    return formStrips(form);
}

struct StripBlockCase
{
    const char *name;
    StripSlot slot;
    Section section;
};
// stripCommands_data() names these rows by index, so a change of order moves its cases to other
// blocks: 0 to 2 are the input blocks, 3 to 5 the output ones.
const StripBlockCase stripBlocks[] = {
    { "bt_sink", &OxlenFensil_MainWindow::onUiDspBtInStripChange, PresetBtSink },
    { "dante_rx", &OxlenFensil_MainWindow::onUiDspNetRxStripChanged, PresetDanteRx },
    { "usb_playback", &OxlenFensil_MainWindow::onUiDspUsbInStripChanged, PresetUsbPlayback },
    { "bt_source", &OxlenFensil_MainWindow::onUiDspBtOutStripChange, PresetBtSource },
    { "dante_tx", &OxlenFensil_MainWindow::onUiDspNetTxStripChanged, PresetDanteTx },
    { "usb_record", &OxlenFensil_MainWindow::onUiDspUsbOutStripChanged, PresetUsbRecord },
};

// The device's matrix: gain of input i on output o is -(10 o + i).
QJsonArray deviceRow(int o)
{
    // Row 2 holds -20, -21 and on to -29. No two cells of the matrix are equal, so a swapped or
    // shifted cell shows up when whole matrices are compared.
    QJsonArray row;
    for (int i = 0; i < mixerInputs; ++i)
        row.append(-(10 * o + i));
    return row;
}

// A device with its real channel counts and a whole matrix.
void fullDevice(FensilTestDevice &device)
{
    // Replaces the single channels and three-cell mixer rows the test device starts with. Call it
    // before makeReady(), since the query brings these values into the window's sections.
    const QPair<const char *, int> blocks[] = { { "dante_rx", 4 }, { "dante_tx", 4 }, { "usb_playback", 2 },
        { "usb_record", 2 }, { "bt_sink", 2 }, { "bt_source", 1 } };
    for (const auto &b : blocks) {
        QJsonArray channels;
        for (int c = 0; c < b.second; ++c)
            channels.append(QJsonObject { { "gain", 0 }, { "mute", false }, { "invert", false } });
        device.values[QString("/preset/dsp/") + b.first] = channels;
    }
    for (int r = 0; r < mixerRows; ++r)
        device.values[QString("/preset/dsp/mixer/%1").arg(r)] = deviceRow(r);
}

QJsonArray matrixSent(const QString &request)
{
    return QJsonDocument::fromJson(request.toUtf8()).object().value("value").toArray();
}

} // namespace

// Tests build a fresh Bench of their own. Where makeReady() is used, it runs the query, stops the
// polls and clears the log, so the sets read later come from the test's own edits. dspPage() and
// toneGenState() need no query and skip it.
class TestFensilDsp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dspPage();
    void formsOpenOnceAndCloseClean_data();
    void formsOpenOnceAndCloseClean();
    void usbFormsTakeTheModeAsTheyOpen();
    void formsGoWithTheWindow();
    void stripCommands_data();
    void stripCommands();
    void toneGenCommands_data();
    void toneGenCommands();
    void oneHandlerPerPath();
    void toneGenState();
    void mixerSendsOnceAfterThePause();
    void mixerClearSendsOneSet();
    void mixerSendsOnlyAWholeCurrentMatrix_data();
    void mixerSendsOnlyAWholeCurrentMatrix();
    void requeryHoldsBackTheStaleMatrix();
};

void TestFensilDsp::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariants, which needs the pair's type known at run
    // time; toneGenState() reads funcGenChanged's argument back this way.
    qRegisterMetaType<QPair<int, QVariant>>();
}

// The QML page loads from the resources into the DSP tab, with a hot area per block.
void TestFensilDsp::dspPage()
{
    Bench b;
    QQuickView *view = b.window->dspView();
    QVERIFY(view);
    QCOMPARE(OxlenFensil_MainWindow::dspQmlUrl, QUrl("qrc:/OxlenFensil_QML/DSP.qml"));
    QCOMPARE(view->source(), OxlenFensil_MainWindow::dspQmlUrl);
    QCOMPARE(view->status(), QQuickView::Ready);
    QCOMPARE(view->rootContext()->contextProperty("oxlenfensil_backend").value<QObject *>(), static_cast<QObject *>(b.window));
    auto *container = b.w<QWidget>("dsp_diagram_container");
    QVERIFY(container);
    QCOMPARE(container->parentWidget(), b.w<QWidget>("DSP"));
    QQuickItem *form = view->rootObject()->childItems().value(0);
    QVERIFY(form);
    for (const char *area : { "btInGain", "netRxGain", "usbInGain", "matrixMixer", "btOutGain", "netTxGain", "usbOutGain" }) {
        auto *rect = form->property(area).value<QQuickItem *>();
        // A missing property converts to a null pointer, so the null test comes before the sizes.
        // Each area also needs a second item named after it, as btInGainMouse for btInGain.
        QVERIFY2(rect && rect->width() > 40 && rect->height() > 40, area);
        QVERIFY2(form->property(QByteArray(area) + "Mouse").value<QQuickItem *>(), area);
    }
}

void TestFensilDsp::formsOpenOnceAndCloseClean_data()
{
    QTest::addColumn<int>("form");
    for (int i = 0; i < int(std::size(forms)); ++i)
        QTest::newRow(forms[i].title) << i;
}

// A click opens the block's form under its title, modeless and without a parent; a second
// click raises the same one. The form's close removes every connection and the form; the next
// click builds a fresh one, connected once. The mixer gets the tone generator's state at
// every click.
void TestFensilDsp::formsOpenOnceAndCloseClean()
{
    QFETCH(int, form);
    const FormCase &c = forms[form];
    Bench b;
    fullDevice(b.device);
    QVERIFY(b.makeReady());
    QSignalSpy toneGen(b.window, &OxlenFensil_MainWindow::funcGenChanged);
    // The second round opens the form again after a close, so a fresh form has to pass the same
    // checks, with one request per edit again.
    for (int round = 0; round < 2; ++round) {
        (b.window->*c.click)();
        QCOMPARE(shown(c.title).size(), 1);
        QPointer<QDialog> d = shown(c.title).first();
        QVERIFY(!d->parentWidget());
        QVERIFY(!d->isModal());
        QVERIFY(!(d->windowFlags() & Qt::WindowContextHelpButtonHint));
        // Without a parent a form inherits no style sheet from the window, so it has to be given
        // the same one.
        QCOMPARE(d->styleSheet(), b.window->styleSheet());
        (b.window->*c.click)();
        QCOMPARE(shown(c.title), QList<QDialog *> { d.data() });
        // A mixer click emits three pairs, enable, frequency and amplitude, and each round clicks
        // twice: 6 signals after the first round, 12 after the second. Strip forms emit none.
        QCOMPARE(toneGen.size(), c.strips ? 0 : 6 * (round + 1));
        // One edit on the form, one request: the form is connected once.
        b.plugin->log.clear();
        if (c.strips) {
            QCOMPARE(strips(d).size(), c.strips);
            auto *heading = d->findChild<QLabel *>("block_label");
            QVERIFY(heading);
            QCOMPARE(heading->text(), QString(c.title));
            auto *mute = strips(d).first()->findChild<QAbstractButton *>("digital_mute_pushButton");
            QVERIFY(mute);
            // An earlier round's acknowledgement may already show the strip muted.
            const QString wanted = mute->isChecked() ? "/0/mute\", \"value\":0}" : "/0/mute\", \"value\":1}";
            mute->click();
            QCOMPARE(b.plugin->only("set:").size(), 1);
            QVERIFY2(b.plugin->only("set:").first().contains(wanted), qPrintable(b.plugin->only("set:").first()));
        } else {
            auto *table = d->findChild<QTableWidget *>("tableWidget");
            QVERIFY(table);
            // Row 0 and column 0 are not crosspoints: cell (1, 1) is input 0 on output 0. The
            // table has inputs as rows, while the sent matrix has outputs as rows.
            auto *dial = table->cellWidget(1, 1)->findChild<QWidget *>("vmdial");
            QVERIFY(dial);
            // -30 in the first round and -31 in the second, so the dial moves again although the
            // stored matrix already holds -30.
            QVERIFY(QMetaObject::invokeMethod(dial, "setVal", Q_ARG(double, -30.0 - round)));
            QTRY_COMPARE(b.plugin->only("set:").size(), 1);
            QCOMPARE(matrixSent(b.plugin->only("set:").first()).at(0).toArray().at(0), QJsonValue(-30 - round));
        }
        d->close();
        QTRY_VERIFY(!d);
        QVERIFY(shown(c.title).isEmpty());
    }
}

// The device's speakerphone mode is in before a USB form opens: its second strip, and the
// mixer's "USB IN 2" / "USB|OUT 2" crosspoints, come up disabled; "2x2" gives them back.
void TestFensilDsp::usbFormsTakeTheModeAsTheyOpen()
{
    Bench b;
    fullDevice(b.device);
    QVERIFY(b.makeReady());
    // The forms take the mode as they open, so the checks below mean something only if it is
    // stored first.
    QCOMPARE(b.window->section(SystemUsb).value("value").toObject().value("mode").toString(), QString("speakerphone_ec"));
    b.window->onUsbInGainClicked();
    b.window->onUsbOutGainClicked();
    b.window->onMatrixMixerClicked();
    for (const char *title : { "USB Playback", "USB Record" }) {
        const QList<QWidget *> s = strips(shown(title).value(0));
        QCOMPARE(s.size(), 2);
        QVERIFY2(s.at(0)->isEnabled() && !s.at(1)->isEnabled(), title);
    }
    auto *table = shown("Matrix Mixer").value(0)->findChild<QTableWidget *>("tableWidget");
    QVERIFY(table);
    const auto cellEnabled = [&](int input, int output) { return table->cellWidget(input + 1, output + 1)->isEnabled(); };
    // Input 5 is off on output 0, and output 5 is off for inputs 0 and 9. Cells outside that row
    // and column, such as (4, 4), (7, 6) and (6, 0), stay enabled.
    QVERIFY(!cellEnabled(5, 0) && !cellEnabled(0, 5) && !cellEnabled(9, 5));
    QVERIFY(cellEnabled(4, 4) && cellEnabled(7, 6) && cellEnabled(6, 0));
    // Emitted by the test with no reply from the device: the open forms follow the signal without
    // being reopened.
    emit b.window->usbMode(1, 1);
    QVERIFY(strips(shown("USB Playback").value(0)).at(1)->isEnabled());
    QVERIFY(cellEnabled(5, 0) && cellEnabled(0, 5));
}

// Forms still open when the window goes are deleted with it: they read its sections.
void TestFensilDsp::formsGoWithTheWindow()
{
    Bench b;
    fullDevice(b.device);
    QVERIFY(b.makeReady());
    QList<QPointer<QDialog>> open;
    for (const FormCase &c : forms) {
        (b.window->*c.click)();
        open << shown(c.title).value(0);
    }
    // A form that never opened would be null here and would pass the deletion check at the end, so
    // the list must hold no null before the window goes.
    QCOMPARE(open.count(nullptr), 0);
    // Cleared first, as a reply still queued for the plug-in would otherwise be passed on to the
    // deleted window.
    b.plugin->window = nullptr;
    delete b.window;
    b.window = nullptr;
    // No event loop runs after the delete, so the forms have to be gone when the window's
    // destructor returns; a deferred deletion would leave them here.
    for (const QPointer<QDialog> &d : open)
        QVERIFY(!d);
}

// One edit, one bare-value set on its block's path, marked a settings change; the device's
// acknowledgement lands in the block's stored section.
void TestFensilDsp::stripCommands_data()
{
    // The param ids depend on the side. On an input block (0 to 2) 0 is mute, 1 invert and 2 gain;
    // on an output block (3 to 5) 0 is mute, 1 gain, 2 the limiter's enable and 3 its threshold.
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("param");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("request"); // empty: nothing sent
    QTest::addColumn<QJsonValue>("stored");
    // Builds the request as exact text, with the space after the comma, since the test compares
    // strings. From "dante_rx", 0, "gain" and "-12" it makes a set on /preset/dsp/dante_rx/0/gain
    // with the value -12.
    const auto set = [](const char *block, int ch, const char *member, const char *v) {
        return QString("{\"set\":\"/preset/dsp/%1/%2/%3\", \"value\":%4}").arg(block).arg(ch).arg(member, v);
    };
    // Strip gains are cut towards zero: -12.9 goes out as -12 and 3.9 as 3, while -0.5 becomes a
    // plain 0. The mixer rounds instead.
    QTest::newRow("rx gain truncated") << 1 << 0 << 2 << QVariant(-12.9) << set("dante_rx", 0, "gain", "-12") << QJsonValue(-12);
    QTest::newRow("rx gain -0.5") << 1 << 0 << 2 << QVariant(-0.5) << set("dante_rx", 0, "gain", "0") << QJsonValue(0);
    QTest::newRow("rx gain 3.9") << 1 << 3 << 2 << QVariant(3.9) << set("dante_rx", 3, "gain", "3") << QJsonValue(3);
    // A mute goes out as the number 1 and the device echoes 1, but the section has to hold the
    // bool true; QJsonValue(1) would not compare equal.
    QTest::newRow("bt in mute") << 0 << 1 << 0 << QVariant(true) << set("bt_sink", 1, "mute", "1") << QJsonValue(true);
    QTest::newRow("usb in gain") << 2 << 1 << 2 << QVariant(-6.7) << set("usb_playback", 1, "gain", "-6") << QJsonValue(-6);
    QTest::newRow("bt out mute") << 3 << 0 << 0 << QVariant(true) << set("bt_source", 0, "mute", "1") << QJsonValue(true);
    QTest::newRow("bt out unmute") << 3 << 0 << 0 << QVariant(false) << set("bt_source", 0, "mute", "0") << QJsonValue(false);
    QTest::newRow("bt out gain is 1") << 3 << 0 << 1 << QVariant(-2.5) << set("bt_source", 0, "gain", "-2") << QJsonValue(-2);
    QTest::newRow("tx gain") << 4 << 2 << 1 << QVariant(-20.0) << set("dante_tx", 2, "gain", "-20") << QJsonValue(-20);
    QTest::newRow("usb out gain int") << 5 << 1 << 1 << QVariant(12) << set("usb_record", 1, "gain", "12") << QJsonValue(12);
    QTest::newRow("gain not a number") << 1 << 1 << 2 << QVariant(std::numeric_limits<double>::quiet_NaN())
                                       << set("dante_rx", 1, "gain", "0") << QJsonValue(0);
    // Ids without a command: 1 and 3 on an input block, 2 and 3 on an output block. They must send
    // nothing and leave the settings mark alone.
    QTest::newRow("input invert") << 1 << 0 << 1 << QVariant(true) << QString() << QJsonValue();
    QTest::newRow("input gain id of output") << 0 << 0 << 3 << QVariant(1.0) << QString() << QJsonValue();
    QTest::newRow("limiter enable") << 5 << 0 << 2 << QVariant(true) << QString() << QJsonValue();
    QTest::newRow("limiter threshold") << 4 << 0 << 3 << QVariant(-10) << QString() << QJsonValue();
}

void TestFensilDsp::stripCommands()
{
    QFETCH(int, block);
    QFETCH(int, channel);
    QFETCH(int, param);
    QFETCH(QVariant, value);
    QFETCH(QString, request);
    QFETCH(QJsonValue, stored);
    Bench b;
    fullDevice(b.device);
    QVERIFY(b.makeReady());
    b.plugin->setSettingsChanged(false);
    const StripBlockCase &c = stripBlocks[block];
    const QJsonObject before = b.window->section(c.section);
    (b.window->*c.slot)(qMakePair(channel, qMakePair(param, value)));
    if (request.isEmpty()) {
        QCOMPARE(b.plugin->only("set:"), QStringList());
        QVERIFY(!b.plugin->settingsChanged());
        return;
    }
    QCOMPARE(b.plugin->only("set:"), QStringList { request });
    QVERIFY(b.plugin->settingsChanged());
    const QString path = QJsonDocument::fromJson(request.toUtf8()).object().value("set").toString();
    QVERIFY(b.window->dispatcher().hasSetHandler(path));
    // Nothing is stored before the device answers.
    QCOMPARE(b.window->section(c.section), before);
    // Field 0 is the empty text before the first slash, so in /preset/dsp/dante_rx/0/gain field 4
    // is the channel and field 5 is "gain".
    const QString member = path.section('/', 5);
    const auto confirmed = [&] {
        return b.window->section(c.section).value("value").toArray().at(channel).toObject().value(member);
    };
    QTRY_COMPARE(confirmed(), stored);
    // The rest of the section is the device's as it was.
    QJsonArray expected = before.value("value").toArray();
    QJsonObject element = expected.at(channel).toObject();
    element.insert(member, stored);
    expected.replace(channel, element);
    QCOMPARE(b.window->section(c.section).value("value").toArray(), expected);
}

void TestFensilDsp::toneGenCommands_data()
{
    QTest::addColumn<int>("param");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QJsonValue>("stored");
    // The ids 100 to 102 are the same ones emitToneGenState() puts out. As with a mute, enable
    // travels as 1 and is stored as true.
    QTest::newRow("enable") << 100 << QVariant(true) << "{\"set\":\"/system/function_gen/enable\", \"value\":1}"
                            << "enable" << QJsonValue(true);
    QTest::newRow("frequency") << 101 << QVariant(1000) << "{\"set\":\"/system/function_gen/frequency\", \"value\":1000}"
                               << "frequency" << QJsonValue(1000);
    QTest::newRow("amplitude") << 102 << QVariant(-35) << "{\"set\":\"/system/function_gen/amplitude\", \"value\":-35}"
                               << "amplitude" << QJsonValue(-35);
    QTest::newRow("other id") << 103 << QVariant(1) << QString() << QString() << QJsonValue();
}

void TestFensilDsp::toneGenCommands()
{
    QFETCH(int, param);
    QFETCH(QVariant, value);
    QFETCH(QString, request);
    QFETCH(QString, member);
    QFETCH(QJsonValue, stored);
    Bench b;
    QVERIFY(b.makeReady());
    const QJsonObject before = b.window->section(SystemFunctionGen).value("value").toObject();
    b.window->onUiDspToneGenChanged(qMakePair(param, value));
    QCOMPARE(b.plugin->only("set:"), request.isEmpty() ? QStringList() : QStringList { request });
    if (request.isEmpty())
        return;
    QTRY_COMPARE(b.window->section(SystemFunctionGen).value("value").toObject().value(member), stored);
    QJsonObject expected = before;
    expected.insert(member, stored);
    QCOMPARE(b.window->section(SystemFunctionGen).value("value").toObject(), expected);
}

// Two edits of one fader before the device answers: one handler for the path serves both
// replies, and the last confirmed value stays.
void TestFensilDsp::oneHandlerPerPath()
{
    const QString path = "/preset/dsp/dante_tx/1/gain";
    // Only the fader's own path is held. The query does not wait on it, so makeReady() gets
    // through and just the two sets are held back.
    Bench b({}, { path });
    fullDevice(b.device);
    QVERIFY(b.makeReady());
    b.window->onUiDspNetTxStripChanged(qMakePair(1, qMakePair(1, QVariant(-3.2))));
    b.window->onUiDspNetTxStripChanged(qMakePair(1, qMakePair(1, QVariant(-7.8))));
    // One held reply for two edits: the second set reaches the device only after the first is
    // answered.
    QTRY_COMPARE(b.device.heldReplies.size(), 1);
    QVERIFY(b.window->dispatcher().hasSetHandler(path));
    b.device.release();
    QTRY_COMPARE(b.device.heldReplies.size(), 1);
    // The window has handled the first reply before the second set reaches the device, so this is
    // read without waiting. -3.2 was cut to -3, and -7.8 becomes -7 in the next step.
    QCOMPARE(b.window->section(PresetDanteTx).value("value").toArray().at(1).toObject().value("gain"), QJsonValue(-3));
    b.device.release();
    QTRY_COMPARE(b.window->section(PresetDanteTx).value("value").toArray().at(1).toObject().value("gain"), QJsonValue(-7));
    QCOMPARE(b.plugin->only("set:"), QStringList({ "{\"set\":\"" + path + "\", \"value\":-3}",
                                         "{\"set\":\"" + path + "\", \"value\":-7}" }));
}

// The stored generator state goes out as three pairs; missing members give false and 0.
void TestFensilDsp::toneGenState()
{
    Bench b;
    QSignalSpy spy(b.window, &OxlenFensil_MainWindow::funcGenChanged);
    b.window->section(SystemFunctionGen) = QJsonObject { { "value",
        QJsonObject { { "enable", true }, { "frequency", 440 }, { "amplitude", -12 } } } };
    b.window->emitToneGenState();
    // Only frequency is present, and 2.5 is no whole number, so it comes out as 0 like the missing
    // amplitude; the missing enable gives false.
    b.window->section(SystemFunctionGen) = QJsonObject { { "value", QJsonObject { { "frequency", 2.5 } } } };
    b.window->emitToneGenState();
    QList<QPair<int, QVariant>> got;
    for (const QList<QVariant> &args : spy)
        got << args.at(0).value<QPair<int, QVariant>>();
    const QList<QPair<int, QVariant>> expected { { 100, true }, { 101, 440 }, { 102, -12 }, { 100, false }, { 101, 0 },
        { 102, 0 } };
    QCOMPARE(got, expected);
}

// Edits within the pause end in one set of the whole matrix, each gain rounded with halves
// up; nothing goes before the pause. (The e2e suite spaces them 100 ms apart.)
void TestFensilDsp::mixerSendsOnceAfterThePause()
{
    Bench b;
    fullDevice(b.device);
    QVERIFY(b.makeReady());
    const auto edit = [&](int input, int output, double dB) {
        b.window->onUiDspMatrixChanged(qMakePair(qMakePair(input, output), qMakePair(0, QVariant(dB))));
    };
    // Half goes up, not away from zero: -2.5 becomes -2 and 2.5 becomes 3, while -6.4 becomes -6.
    edit(0, 0, -2.5);
    edit(9, 6, 2.5);
    edit(4, 5, -6.4);
    QCOMPARE(b.window->mixerTimer()->interval(), 250);
    QVERIFY(b.window->mixerTimer()->isActive());
    QCOMPARE(b.plugin->only("set:"), QStringList());
    // The stored matrix holds the edits at once.
    QCOMPARE(b.window->section(PresetMixer).value("value").toArray().at(0).toArray().at(0), QJsonValue(-2));
    QTRY_COMPARE(b.plugin->only("set:").size(), 1);
    const QString request = b.plugin->only("set:").first();
    QVERIFY(request.startsWith("{\"set\":\"/preset/dsp/mixer\",\"value\":[["));
    QJsonArray expected;
    for (int o = 0; o < mixerRows; ++o)
        expected.append(deviceRow(o));
    const auto put = [&](int i, int o, int gain) {
        QJsonArray row = expected.at(o).toArray();
        row.replace(i, gain);
        expected.replace(o, row);
    };
    put(0, 0, -2);
    put(9, 6, 3);
    put(4, 5, -6);
    QCOMPARE(matrixSent(request), expected);
    QVERIFY(b.plugin->settingsChanged());
    QVERIFY(!b.window->mixerTimer()->isActive());
    QVERIFY(b.window->dispatcher().hasSetHandler("/preset/dsp/mixer"));
    // The device's answer leaves the stored matrix as it is.
    QTRY_VERIFY(b.device.sent().contains(request));
    // The device has the request, but its answer is queued; these 50 ms let it reach the window
    // before the stored matrix is compared.
    QTest::qWait(50);
    QCOMPARE(b.window->section(PresetMixer).value("value").toArray(), expected);
    QCOMPARE(b.plugin->only("set:").size(), 1);
}

// "Clear" reports every crosspoint with the int -100: one set carries them all.
void TestFensilDsp::mixerClearSendsOneSet()
{
    Bench b;
    fullDevice(b.device);
    QVERIFY(b.makeReady());
    // 70 edits, 10 inputs times 7 outputs, all made before the event loop runs again, so the pause
    // timer cannot fire between them.
    for (int i = 0; i < mixerInputs; ++i)
        for (int o = 0; o < mixerRows; ++o)
            b.window->onUiDspMatrixChanged(qMakePair(qMakePair(i, o), qMakePair(0, QVariant(-100))));
    QTRY_COMPARE(b.plugin->only("set:").size(), 1);
    const QJsonArray rows = matrixSent(b.plugin->only("set:").first());
    QCOMPARE(rows.size(), 7);
    for (const QJsonValue &row : rows) {
        QCOMPARE(row.toArray().size(), 10);
        for (const QJsonValue &g : row.toArray())
            QCOMPARE(g, QJsonValue(-100));
    }
}

// An edit counts only on this query's whole matrix of 7 x 10 whole numbers: otherwise nothing
// is stored and nothing goes to the device, which would take a short or shifted matrix as
// its mixer. A cell outside the matrix changes nothing but still sends the whole one.
void TestFensilDsp::mixerSendsOnlyAWholeCurrentMatrix_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("output");
    QTest::addColumn<bool>("sent");
    QTest::newRow("whole") << "" << 3 << 2 << true;
    QTest::newRow("before the query") << "not started" << 3 << 2 << false;
    QTest::newRow("short rows") << "short" << 3 << 2 << false;
    QTest::newRow("long rows") << "long" << 3 << 2 << false;
    QTest::newRow("row refused") << "refused" << 3 << 2 << false;
    QTest::newRow("not whole numbers") << "fraction" << 3 << 2 << false;
    QTest::newRow("row not an array") << "object" << 3 << 2 << false;
    QTest::newRow("input past the matrix") << "" << 10 << 2 << true;
    QTest::newRow("output past the matrix") << "" << 3 << 7 << true;
}

void TestFensilDsp::mixerSendsOnlyAWholeCurrentMatrix()
{
    QFETCH(QString, fault);
    QFETCH(int, input);
    QFETCH(int, output);
    QFETCH(bool, sent);
    QSet<QString> refused;
    if (fault == "refused")
        refused << "/preset/dsp/mixer/4";
    // The refusal has to be set before the query starts; row 4 is then answered with "ERROR" and
    // no value.
    Bench b(refused);
    fullDevice(b.device);
    // One bad row is enough to block the matrix: 9 or 11 cells in row 2, a 1.5 in its cell 5, or
    // below an object in place of row 6.
    QJsonArray row2 = deviceRow(2);
    if (fault == "short")
        row2.removeLast();
    if (fault == "long")
        row2.append(0);
    if (fault == "fraction")
        row2.replace(5, 1.5);
    b.device.values["/preset/dsp/mixer/2"] = row2;
    if (fault == "object")
        b.device.values["/preset/dsp/mixer/6"] = QJsonObject { { "0", 1 } };
    if (fault != "not started")
        QVERIFY(b.makeReady());
    const QJsonObject before = b.window->section(PresetMixer);
    b.window->onUiDspMatrixChanged(qMakePair(qMakePair(input, output), qMakePair(0, QVariant(6.0))));
    if (!sent) {
        QCOMPARE(b.window->section(PresetMixer), before);
        QVERIFY(!b.window->mixerTimer()->isActive());
        // Calls the send step directly, without the timer, as it has to refuse on its own too and
        // not rely on the edit being turned down.
        b.window->handle_mixer_changed();
        // Longer than the 250 ms pause, so a set started by either call would have gone out by
        // now.
        QTest::qWait(350);
        QCOMPARE(b.plugin->only("set:").filter("/preset/dsp/mixer"), QStringList());
        return;
    }
    QTRY_COMPARE(b.plugin->only("set:").size(), 1);
    QJsonArray expected = before.value("value").toArray();
    // For a cell outside the matrix expected stays equal to the stored one, so the set has to
    // carry it unchanged.
    if (input < mixerInputs && output < mixerRows) {
        QJsonArray row = expected.at(output).toArray();
        row.replace(input, 6);
        expected.replace(output, row);
    }
    QCOMPARE(matrixSent(b.plugin->only("set:").first()), expected);
}

// A re-query (refresh, preset recall) makes the stored matrix stale until this query's rows
// are in: an edit then, and a send still pending from before, send nothing; afterwards an edit
// sends the device's new matrix with it.
void TestFensilDsp::requeryHoldsBackTheStaleMatrix()
{
    Bench b;
    fullDevice(b.device);
    QVERIFY(b.makeReady());
    // The new rows have 5 in cell 0 and are held, so the window goes on with its old matrix until
    // release(). Cell 0 later tells the new matrix from the old one.
    for (int r = 0; r < mixerRows; ++r) {
        QJsonArray row = deviceRow(r);
        row.replace(0, 5);
        b.device.values[QString("/preset/dsp/mixer/%1").arg(r)] = row;
        b.device.held << QString("/preset/dsp/mixer/%1").arg(r);
    }
    b.window->onUiDspMatrixChanged(qMakePair(qMakePair(1, 1), qMakePair(0, QVariant(-1.0))));
    QVERIFY(b.window->mixerTimer()->isActive());
    b.window->startQueryStateMachine();
    b.window->onUiDspMatrixChanged(qMakePair(qMakePair(2, 2), qMakePair(0, QVariant(-3.0))));
    QTRY_VERIFY(!b.device.heldReplies.isEmpty());
    // Holds once the first edit's pause has run out, as the second edit has not started a new one.
    QTRY_VERIFY(!b.window->mixerTimer()->isActive());
    QCOMPARE(b.plugin->only("set:").filter("/preset/dsp/mixer"), QStringList());
    // The rows come in one at a time.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // Runs at each retry: it frees the reply waiting now, and the next row's request is
            // then held in its turn until the query has finished.
            b.device.release();
            return b.window->queryFinished();
        }(),
        20000);
    QCOMPARE(b.plugin->only("set:").filter("/preset/dsp/mixer"), QStringList());
    b.window->onUiDspMatrixChanged(qMakePair(qMakePair(3, 3), qMakePair(0, QVariant(-4.0))));
    QTRY_COMPARE(b.plugin->only("set:").filter("/preset/dsp/mixer").size(), 1);
    const QJsonArray rows = matrixSent(b.plugin->only("set:").filter("/preset/dsp/mixer").first());
    // The device's rows replaced both earlier edits: (1, 1) is -11 again, not -1, and (2, 2) is
    // -22, not -3. Only the edit made after the query, -4 at (3, 3), is added to them.
    QCOMPARE(rows.at(1).toArray().at(0), QJsonValue(5));
    QCOMPARE(rows.at(1).toArray().at(1), QJsonValue(-11));
    QCOMPARE(rows.at(2).toArray().at(2), QJsonValue(-22));
    QCOMPARE(rows.at(3).toArray().at(3), QJsonValue(-4));
}

// Set while static objects are initialised, before QTEST_MAIN's main() creates the application,
// because Qt Quick reads the variable when it picks its renderer. The software backend draws the
// page without OpenGL.
static const bool softwareQuick = qputenv("QT_QUICK_BACKEND", "software");

QTEST_MAIN(TestFensilDsp)
#include "tst_fensil_dsp.moc"
