/*
 * Opens the six level dialogs by clicks in the block diagram and checks them against a simulated
 * device in both directions: a button must send one exact set command, and values, levels and
 * modes changed on the device must show in the strips. Commands are read from the simulator's log,
 * from an index taken beforehand; device values are changed through setPaths(). One window, opened
 * in initTestCase, serves the whole run, so the tests close their dialogs and undo their mode and
 * value changes for the next one.
 */
#include <AES67Device.h>
#include <AES67Devices.h>
#include <AES67Module.h>
#include <MainWindow.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroThreads.h>

#include <QPushButton>

#include "E2eHost.h"
#include "SimProcess.h"
#include "VmDspGain.h"
#include "VmLED.h"
#include "VmMeter.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickView>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const char *const Device = "Corvan-S";

// region is the name of the property through which a form of the diagram hands out its click area;
// title is the window title by which dialogs() finds the result.
struct Block
{
    const char *region;
    const char *title;
    int strips;
};

// The rows of editsGoOutAndComeBack refer to this table by index, and index 5 gets a special USB
// mode there, so a new entry belongs at the end.
const Block Blocks[] = { { "analogInGain", "Analog Inputs", 4 }, { "netRxGain", "AES Network Rx", 8 },
    { "usbInGain", "USB Playback", 2 }, { "analogOutGain", "Analog Outputs", 4 }, { "netTxGain", "AES Network Tx", 8 },
    { "usbOutGain", "USB Record", 2 } };

// The open strip dialogs, by window title.
QList<QWidget *> dialogs(const QString &title)
{
    QList<QWidget *> out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Goes by class name, so the dialog's header is not needed. A dialog that is closed but
        // not yet deleted has the hidden attribute and is left out.
        if (w->inherits("DspForms::StripDialog") && w->windowTitle() == title && !w->testAttribute(Qt::WA_WState_Hidden))
            out << w;
    }
    return out;
}

// Strip i of a dialog: the dialog's strips in layout order.
QWidget *strip(QWidget *dialog, int i)
{
    QList<QWidget *> strips;
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        if (w->inherits("DspForms::ChStrip"))
            strips << w;
    }
    // findChildren() follows the object tree and not the screen, hence the sort by x, which holds
    // for strips with a common parent. An index past the end gives null, which the tests use to
    // check the number of strips.
    std::sort(strips.begin(), strips.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
    return strips.value(i);
}

// isVisible() needs the dialog to be shown too, so a strip in a hidden dialog counts as uncovered.
bool covered(QWidget *strip)
{
    for (QWidget *w : strip->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->inherits("Overlay") && w->isVisible())
            return true;
    }
    return false;
}

double meter(QWidget *strip)
{
    return strip->findChild<VmDspGain *>("vmdspgain")->getMeter()->dbValuePort1();
}

} // namespace

class TestE2eCorvanStrips : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void blocksOpenOnceAndReopenClean_data();
    void blocksOpenOnceAndReopenClean();
    void editsGoOutAndComeBack_data();
    void editsGoOutAndComeBack();
    void dialogsFollowTheDevice();
    void metersFollowTheLevelBytes();
    void modesGreyAndCover();
    void screenshotsAtDefaultSize();

private:
    // The status polls are left in, as dialogsFollowTheDevice counts them. from is an index into
    // the raw log, before the filter by device, as logSize() gives it.
    QStringList commands(int from) const;
    int logSize() const { return simEvents(m_host.deviceLog, "udp_command").size(); }
    bool setPaths(const QJsonObject &paths) const;
    QWidget *click(const char *region, const QString &title);
    void closeDialogs();
    template <typename T> T *w(const char *name) const
    {
        QWidget *panel = m_window->openPlugin() ? m_window->openPlugin()->mainWindow() : nullptr;
        T *found = panel ? panel->findChild<T *>(QLatin1String(name)) : nullptr;
        if (!found)
            qWarning("no %s", name);
        return found;
    }

    QTemporaryDir m_home;
    E2eHost m_host;
    std::unique_ptr<MainWindow> m_window;
    // Not owned here. It is found once in initTestCase, so the panel has to stay open until the
    // last test is done.
    QQuickView *m_view = nullptr;
};

void TestE2eCorvanStrips::initTestCase()
{
    if (!startE2EHost(m_home.path(), m_window))
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    AES67Devices *list = m_window->threads()->getAES67Module()->getAES67Devices();
    QTRY_VERIFY_WITH_TIMEOUT(list->findByName(Device) && list->findByName(Device)->isPresent(), 30000);
    m_window->handleAESDevTreeItemDblClick(Device);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->openPlugin() && m_window->openPlugin()->mainWindow(), 15000);
    // The panel's window exists before its controls can be used; the enabled frame marks the point
    // from which clicks count.
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame")->isEnabled(), 30000);
    for (QWindow *win : QGuiApplication::allWindows()) {
        if (auto *v = qobject_cast<QQuickView *>(win))
            m_view = v;
    }
    QVERIFY(m_view && m_view->rootObject());
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void TestE2eCorvanStrips::cleanupTestCase()
{
    if (!m_window)
        return;
    closeDialogs();
    if (m_window->openPlugin()) {
        // The tests may leave unsaved settings, and the panel then asks at its close. The answer
        // Close lets it go; other boxes keep their former handler.
        const auto standard = ShellPrompts::runBox;
        ShellPrompts::runBox = [standard](QMessageBox &box) {
            return box.windowTitle() == "Configuration Warning" ? int(QMessageBox::Close) : standard(box);
        };
        w<QPushButton>("close_pushButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 10000);
        ShellPrompts::runBox = standard;
    }
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

QStringList TestE2eCorvanStrips::commands(int from) const
{
    QStringList out;
    const QList<QJsonObject> events = simEvents(m_host.deviceLog, "udp_command");
    for (int i = from; i < events.size(); ++i) {
        if (events.at(i).value("device").toString() == Device)
            out << events.at(i).value("data").toString();
    }
    return out;
}

// Changes values inside the simulator, past the window, which learns of them when it next reads
// the device.
bool TestE2eCorvanStrips::setPaths(const QJsonObject &paths) const
{
    return simOk(m_host.deviceControl,
        { { "op", "set_aes67" }, { "device", Device }, { "values", QJsonObject { { "corvan_paths", paths } } } });
}

// A click in the middle of a region of the block diagram; the one dialog of that block.
QWidget *TestE2eCorvanStrips::click(const char *region, const QString &title)
{
    QQuickItem *item = nullptr;
    for (QQuickItem *form : m_view->rootObject()->childItems()) {
        if (auto *i = form->property(region).value<QQuickItem *>())
            item = i;
    }
    if (!item)
        return nullptr;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_view, Qt::LeftButton, {}, centre.toPoint());
    if (!QTest::qWaitFor([&] { return !dialogs(title).isEmpty(); }, 10000))
        return nullptr;
    // Two dialogs with the same title give null, as do a missing region and a dialog that fails to
    // open in time, so a result also proves that there is just one.
    return dialogs(title).size() == 1 ? dialogs(title).first() : nullptr;
}

void TestE2eCorvanStrips::closeDialogs()
{
    for (QWidget *d : QApplication::topLevelWidgets()) {
        if (d->inherits("DspForms::StripDialog"))
            d->close();
    }
    // Counts hidden dialogs too, unlike dialogs(), so the wait lasts until they are deleted. If it
    // times out, the failure returns from this helper and the calling test runs on.
    const auto anyLeft = [] {
        const QWidgetList all = QApplication::topLevelWidgets();
        return std::any_of(all.cbegin(), all.cend(), [](QWidget *d) { return d->inherits("DspForms::StripDialog"); });
    };
    QTRY_VERIFY(!anyLeft());
}

void TestE2eCorvanStrips::blocksOpenOnceAndReopenClean_data()
{
    QTest::addColumn<int>("block");
    for (int i = 0; i < int(std::size(Blocks)); ++i)
        QTest::newRow(Blocks[i].title) << i;
}

// One dialog per block, raised by a second click; after Escape a fresh one whose edit leaves
// the device once.
void TestE2eCorvanStrips::blocksOpenOnceAndReopenClean()
{
    QFETCH(int, block);
    const Block &b = Blocks[block];
    QWidget *first = click(b.region, b.title);
    QVERIFY(first);
    // The last strip exists and the one after it does not, so the number of strips is exactly
    // b.strips.
    QVERIFY(strip(first, b.strips - 1));
    QVERIFY(!strip(first, b.strips));
    QVERIFY(click(b.region, b.title) == first);
    // QPointer turns null on deletion, so a dialog that was merely hidden by Escape would fail
    // here.
    QPointer<QWidget> gone = first;
    QTest::keyClick(first, Qt::Key_Escape);
    QTRY_VERIFY(!gone);
    QWidget *second = click(b.region, b.title);
    QVERIFY(second);
    const int from = logSize();
    // Takes the first button of strip 0 with a suitable name. Which one that is depends on the
    // block, so the checks below look for a set command on a preset path in general.
    QAbstractButton *button = strip(second, 0)->findChildren<QAbstractButton *>(QRegularExpression("_(pushButton|checkBox)$")).value(0);
    QVERIFY(button && button->isEnabled());
    button->click();
    QTRY_VERIFY_WITH_TIMEOUT(!commands(from).filter("\"set\":\"/preset/").isEmpty(), 10000);
    // Half a second for a surplus command, such as one from a connection left over from the first
    // dialog.
    QTest::qWait(500);
    QCOMPARE(commands(from).filter("\"set\":\"/preset/").size(), 1);
    // Back as it was.
    const int back = logSize();
    button->click();
    QTRY_VERIFY_WITH_TIMEOUT(!commands(back).filter("\"set\":\"/preset/").isEmpty(), 10000);
    closeDialogs();
}

// Strips count from 0, as the channels in the paths do: receive 5 is strip 4 and /aes67_in/4. The
// text in sent must match to the character, with the space after the comma. It is the command of
// the first click, so the control has to start in the other state.
void TestE2eCorvanStrips::editsGoOutAndComeBack_data()
{
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("strip");  // -1: a control of the dialog itself
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("sent");
    QTest::newRow("phantom power on input 1") << 0 << 0 << "phantom_power_pushButton"
                                              << R"({"set":"/preset/inputs/0/phantom_power", "value":1})";
    QTest::newRow("pad on input 2") << 0 << 1 << "pad_pushButton" << R"({"set":"/preset/inputs/1/pad", "value":"8dB"})";
    QTest::newRow("mute on receive 5") << 1 << 4 << "digital_mute_pushButton"
                                       << R"({"set":"/preset/dsp/aes67_in/4/mute", "value":1})";
    QTest::newRow("invert on USB playback 1") << 2 << 0 << "digital_invert_pushButton"
                                              << R"({"set":"/preset/dsp/usb_in/0/invert", "value":1})";
    QTest::newRow("flex output 4 to mic level") << 3 << -1 << "flex_4_pad_pushButton"
                                                << R"({"set":"/preset/outputs/3/pad", "value":"40dB"})";
    QTest::newRow("limiter on speaker 1") << 3 << 0 << "limiter_en_checkBox"
                                          << R"({"set":"/preset/dsp/analog_out/0/limiter/enable", "value":1})";
    QTest::newRow("limiter on transmit 3") << 4 << 2 << "limiter_en_checkBox"
                                           << R"({"set":"/preset/dsp/aes67_out/2/limiter/enable", "value":1})";
    QTest::newRow("mute on USB record 2 in 2x2") << 5 << 1 << "digital_mute_pushButton"
                                                 << R"({"set":"/preset/dsp/usb_out/1/mute", "value":1})";
}

// The edit goes out as the set command; the device's OK patches the window's store, so a
// dialog opened afterwards shows it; the edit undone sends the opposite.
void TestE2eCorvanStrips::editsGoOutAndComeBack()
{
    QFETCH(int, block);
    QFETCH(int, strip);
    QFETCH(QString, control);
    QFETCH(QString, sent);
    const Block &b = Blocks[block];
    if (block == 5) {
        // The second USB record channel is in use only in the 2x2 mode.
        w<QComboBox>("usb_mode_comboBox")->setCurrentIndex(0);
    }
    QWidget *d = click(b.region, b.title);
    QVERIFY(d);
    // The local variable strip hides the function of that name, hence the :: in front.
    QWidget *in = strip < 0 ? d : ::strip(d, strip);
    auto *button = in->findChild<QAbstractButton *>(control);
    QVERIFY(button);
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 10000);
    const bool was = button->isChecked();
    int from = logSize();
    button->click();
    QTRY_VERIFY_WITH_TIMEOUT(commands(from).contains(sent), 10000);
    // Once the OK is through, a dialog opened again shows the store's patched value.
    QVERIFY(QTest::qWaitFor([&] {
        // A dialog takes its values from the store when it opens, so it is closed and opened again
        // until the button differs from was. d, in and button are assigned anew in each round,
        // since the old pointers die with their dialog; the code below goes on with the last ones.
        d->close();
        if (!QTest::qWaitFor([&] { return dialogs(b.title).isEmpty(); }, 5000) || !(d = click(b.region, b.title)))
            return false;
        in = strip < 0 ? d : ::strip(d, strip);
        button = in->findChild<QAbstractButton *>(control);
        return button && button->isChecked() != was;
    }, 15000));
    from = logSize();
    button->click();
    // One command for the path, and not the one in sent: together the two checks show that the
    // second click sent a different value. The path is taken out of sent itself.
    QTRY_VERIFY_WITH_TIMEOUT(commands(from).filter(QJsonDocument::fromJson(sent.toLatin1()).object().value("set").toString()).size() == 1, 10000);
    QVERIFY(!commands(from).contains(sent));
    closeDialogs();
    // Puts back the speakerphone mode, from which modesGreyAndCover starts.
    if (block == 5)
        w<QComboBox>("usb_mode_comboBox")->setCurrentIndex(1);
}

// Values changed on the device reach an open dialog at the next dataChanged (after a refresh).
void TestE2eCorvanStrips::dialogsFollowTheDevice()
{
    QWidget *rx = click("netRxGain", "AES Network Rx");
    QWidget *out = click("analogOutGain", "Analog Outputs");
    QVERIFY(rx && out);
    QVERIFY(setPaths({ { "/preset/dsp/aes67_in/3/gain", -12 }, { "/preset/dsp/aes67_in/3/mute", true },
        { "/preset/dsp/analog_out/1/limiter/threshold", -30 } }));
    // The status polls alone redraw nothing.
    const int polls = logSize();
    // Two polls must have gone out after the change, so the unchanged 0 dB below is not just a
    // matter of timing.
    QTRY_VERIFY_WITH_TIMEOUT(commands(polls).count(R"({"get":"/status"})") >= 2, 10000);
    QCOMPARE(strip(rx, 3)->findChild<VmDspGain *>("vmdspgain")->Gain(), 0.0);
    w<QPushButton>("refresh_pushButton")->click();
    // First disabled, then enabled: a wait for the enabled frame alone could succeed before the
    // refresh had begun.
    QTRY_VERIFY_WITH_TIMEOUT(!w<QWidget>("plugin_frame")->isEnabled(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame")->isEnabled(), 30000);
    // The first value is waited for, as the dialogs may be redrawn after the frame is enabled; the
    // others come from the same refresh and are compared directly.
    QTRY_COMPARE_WITH_TIMEOUT(strip(rx, 3)->findChild<VmDspGain *>("vmdspgain")->Gain(), -12.0, 10000);
    QVERIFY(strip(rx, 3)->findChild<QAbstractButton *>("digital_mute_pushButton")->isChecked());
    QCOMPARE(strip(out, 1)->findChild<QSpinBox *>("limiter_thresh_spinBox")->value(), -30);
    QVERIFY(setPaths({ { "/preset/dsp/aes67_in/3/gain", 0 }, { "/preset/dsp/aes67_in/3/mute", false },
        { "/preset/dsp/analog_out/1/limiter/threshold", -6 } }));
    closeDialogs();
}

// Each strip's meter shows its byte of the device's level datagram, while the strip is enabled.
void TestE2eCorvanStrips::metersFollowTheLevelBytes()
{
    QWidget *in = click("analogInGain", "Analog Inputs");
    QWidget *rx = click("netRxGain", "AES Network Rx");
    QWidget *usbIn = click("usbInGain", "USB Playback");
    QWidget *out = click("analogOutGain", "Analog Outputs");
    QWidget *tx = click("netTxGain", "AES Network Tx");
    QWidget *usbOut = click("usbOutGain", "USB Record");
    QVERIFY(in && rx && usbIn && out && tx && usbOut);
    // Flex 4 is an output: the fourth input strip is disabled and its meter stays still.
    QVERIFY(!strip(in, 3)->isEnabled());
    const double still = meter(strip(in, 3));
    // The keys are positions in the level datagram, and the strips of a block follow one another:
    // the outputs start at 127, so the fourth is at 127 + 3 = 130. Position 34 is 31 + 3, the
    // disabled fourth input, whose meter must not follow the -4.
    QVERIFY(simOk(m_host.deviceControl, { { "op", "set_aes67" }, { "device", Device },
        { "values", QJsonObject { { "corvan_levels", QJsonObject { { "31", -3 }, { "34", -4 }, { "42", -30 }, { "51", -7 },
            { "106", -25 }, { "115", -33 }, { "127", -1 }, { "130", -2 } } } } } }));
    QTRY_COMPARE_WITH_TIMEOUT(meter(strip(in, 0)), -3.0, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(meter(strip(rx, 7)), -30.0, 5000);
    // Receive 1, at 42 - 7 = 35, is not among the levels set above, so its -20 checks a level the
    // device sends by itself.
    QTRY_COMPARE_WITH_TIMEOUT(meter(strip(rx, 0)), -20.0, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(meter(strip(usbIn, 0)), -7.0, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(meter(strip(tx, 7)), -25.0, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(meter(strip(usbOut, 0)), -33.0, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(meter(strip(out, 0)), -1.0, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(meter(strip(out, 3)), -2.0, 5000);
    // Compared after the other meters have moved, so the levels sent along with this strip's -4
    // have been handled by then.
    QCOMPARE(meter(strip(in, 3)), still);
    QVERIFY(simOk(m_host.deviceControl, { { "op", "set_aes67" }, { "device", Device },
        { "values", QJsonObject { { "corvan_levels", QJsonObject { { "31", -60 } } } } } }));
    QTRY_COMPARE_WITH_TIMEOUT(meter(strip(in, 0)), -60.0, 5000);
    closeDialogs();
}

// Flex and USB modes and the power source grey the strips and lay the red cover on them; the
// amplifier fault lights its lamp.
void TestE2eCorvanStrips::modesGreyAndCover()
{
    QWidget *in = click("analogInGain", "Analog Inputs");
    QWidget *out = click("analogOutGain", "Analog Outputs");
    QWidget *usbIn = click("usbInGain", "USB Playback");
    QWidget *usbOut = click("usbOutGain", "USB Record");
    QVERIFY(in && out && usbIn && usbOut);
    // As the device starts: flex 3 input, flex 4 output, USB speakerphone, PoE+.
    QVERIFY(strip(in, 2)->isEnabled() && !strip(in, 3)->isEnabled());
    QVERIFY(!strip(out, 2)->isEnabled() && strip(out, 3)->isEnabled());
    QTRY_VERIFY(covered(strip(in, 3)) && covered(strip(out, 2)));
    QVERIFY(!covered(strip(in, 2)));
    // A strip whose connector works the other way stays in its dialog and takes the connector's
    // present name, here that of an output.
    QCOMPARE(strip(in, 3)->findChild<QLabel *>("strip_label")->text(), QString("Flex Out 4"));
    QVERIFY(!strip(usbIn, 1)->isEnabled() && !strip(usbOut, 1)->isEnabled());
    QTRY_VERIFY(covered(strip(usbIn, 1)) && covered(strip(usbOut, 1)));

    // Flex 3 to output from the settings page: the device confirms, the strips follow.
    const int from = logSize();
    // Flex 3 has index 0 in the path. The command is awaited first and the strips after it, as
    // they follow the device's confirmation and not the click itself.
    w<QRadioButton>("flexio_3_output_radioButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commands(from).contains(R"({"set":"/system/flex_io_modes/0","value":"output"})"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!strip(in, 2)->isEnabled(), 10000);
    QVERIFY(strip(out, 2)->isEnabled());
    QCOMPARE(strip(in, 2)->findChild<QLabel *>("strip_label")->text(), QString("Flex Out 3"));
    QCOMPARE(strip(out, 2)->findChild<QLabel *>("strip_label")->text(), QString("Flex Out 3"));
    QTRY_VERIFY(covered(strip(in, 2)) && !covered(strip(out, 2)));
    w<QRadioButton>("flexio_3_input_radioButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(strip(in, 2)->isEnabled(), 10000);
    QTRY_VERIFY(!covered(strip(in, 2)));

    // USB 2x2 frees the second USB channels.
    w<QComboBox>("usb_mode_comboBox")->setCurrentIndex(0);
    // Index 0 of the box is the 2x2 mode; index 1, chosen again below, is the speakerphone mode.
    QTRY_VERIFY_WITH_TIMEOUT(strip(usbIn, 1)->isEnabled() && strip(usbOut, 1)->isEnabled(), 10000);
    QTRY_VERIFY(!covered(strip(usbIn, 1)) && !covered(strip(usbOut, 1)));
    w<QComboBox>("usb_mode_comboBox")->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(!strip(usbIn, 1)->isEnabled(), 10000);

    // Plain PoE greys the speakers; the amplifier fault lights the lamp.
    QVERIFY(setPaths({ { "/status/power", "PoE" }, { "/status/amp_fault", true } }));
    // No refresh is pressed here: power and fault lie under /status, which the window polls. The
    // speakers are output strips 0 and 1.
    QTRY_VERIFY_WITH_TIMEOUT(!strip(out, 0)->isEnabled() && !strip(out, 1)->isEnabled(), 10000);
    QTRY_VERIFY(covered(strip(out, 0)));
    QTRY_VERIFY_WITH_TIMEOUT(out->findChild<VmLED *>("amp_fault_vmled")->state(), 10000);
    QCOMPARE(out->findChild<QLineEdit *>("power_status_lineEdit")->text(), QString("PoE"));
    QVERIFY(setPaths({ { "/status/power", "PoE+" }, { "/status/amp_fault", false } }));
    QTRY_VERIFY_WITH_TIMEOUT(strip(out, 0)->isEnabled(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!out->findChild<VmLED *>("amp_fault_vmled")->state(), 10000);
    closeDialogs();
}

void TestE2eCorvanStrips::screenshotsAtDefaultSize()
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("takes screenshots only under an X server with E2E_SCREENSHOT set");
    for (const Block &b : Blocks) {
        QWidget *d = click(b.region, b.title);
        QVERIFY(d);
        QTest::qWait(300);
        qInfo("%s %dx%d (needs %dx%d)", b.title, d->width(), d->height(), d->minimumSizeHint().width(),
            d->minimumSizeHint().height());
        // The region goes in front of the extension: shot.png becomes shot_usbInGain.png. The path
        // must contain .png, or the name stays the same and the blocks overwrite one another's
        // picture.
        QVERIFY(d->grab().save(QString(path).replace(".png", QString("_%1.png").arg(b.region))));
        // The titles differ, so the next click need not wait for this dialog to be gone;
        // closeDialogs() does that at the end.
        d->close();
    }
    closeDialogs();
}

// The test class is declared in this .cpp, so its moc output has to be included below it; without
// that the members Q_OBJECT declares would have no definition at link time.
QTEST_MAIN(TestE2eCorvanStrips)
#include "tst_e2e_corvan_strips.moc"
