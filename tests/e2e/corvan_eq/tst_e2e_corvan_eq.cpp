/*
 * Tests the equalizer dialogs of the panel from the mouse click on the diagram to the command in
 * the device log and back. openPanel() brings up the panel, openEq() clicks a region of the QML
 * diagram and returns the dialog, and band() picks one filter on one channel page. The cases take
 * logSize() as a mark, turn dials or use the plot, and compare setsFrom() with exact JSON text.
 * Fixed waits after a match show that no second command follows.
 */
#include <QMessageBox>
#include <QPushButton>

#include <AES67Device.h>
#include <AES67Devices.h>
#include <AES67Module.h>
#include <MainWindow.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroThreads.h>

#include "E2eHost.h"
#include "SimProcess.h"
#include "VmDial.h"
#include "VmDspEqPlot.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickView>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Used both to find the device in the list and to pick its events out of the log.
const char *const Device = "Corvan-EQ";

} // namespace

// The program's window with the Corvan plug-in against a simulated Corvan: the two EQ blocks of
// the block diagram open their dialogs, band edits reach the device as compact sets, and the
// device's values show when a dialog opens again.
class TestE2eCorvanEq : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void inputKnobTurnSendsOnceAndComesBack();
    void outputResetDragAndWheel();
    void screenshotAtDefaultSize();

private:
    // Returns all commands of the device from a mark on, reads included. setsFrom() narrows that
    // down to sets whose text contains the given part, such as a path.
    QStringList commandsFrom(int from) const;
    QStringList setsFrom(int from, const QString &part) const;
    int logSize() const { return simEvents(m_host.deviceLog, "udp_command").size(); }
    QWidget *panel() const { return m_window->openPlugin() ? m_window->openPlugin()->mainWindow() : nullptr; }
    void openPanel();
    void closePanel();
    // The region is the name of a property in the QML diagram, and the form is the object name of
    // the dialog that its click should open.
    QWidget *openEq(const char *region, const char *form);
    QWidget *band(QWidget *dialog, int page, const QString &name) const;

    QTemporaryDir m_home;
    E2eHost m_host;
    std::unique_ptr<MainWindow> m_window;
};

void TestE2eCorvanEq::initTestCase()
{
    if (!startE2EHost(m_home.path(), m_window))
        QSKIP("needs the simulator in the test network (run through ctest as root)");
}

void TestE2eCorvanEq::cleanupTestCase()
{
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

void TestE2eCorvanEq::cleanup()
{
    if (m_window->openPlugin())
        closePanel();
}

QStringList TestE2eCorvanEq::commandsFrom(int from) const
{
    QStringList out;
    const QList<QJsonObject> events = simEvents(m_host.deviceLog, "udp_command");
    for (int i = from; i < events.size(); ++i) {
        if (events.at(i).value("device").toString() == Device)
            out << events.at(i).value("data").toString();
    }
    return out;
}

QStringList TestE2eCorvanEq::setsFrom(int from, const QString &part) const
{
    QStringList out;
    for (const QString &data : commandsFrom(from)) {
        if (data.startsWith(R"({"set":)") && data.contains(part))
            out << data;
    }
    return out;
}

void TestE2eCorvanEq::openPanel()
{
    AES67Devices *list = m_window->threads()->getAES67Module()->getAES67Devices();
    QTRY_VERIFY_WITH_TIMEOUT(list->findByName(Device) && list->findByName(Device)->isPresent(), 30000);
    m_window->handleAESDevTreeItemDblClick(Device);
    QTRY_VERIFY_WITH_TIMEOUT(panel(), 15000);
    // The dialogs show values read from the device, so the panel counts as open only when the
    // query has finished and the frame is enabled.
    QTRY_VERIFY_WITH_TIMEOUT(panel()->findChild<QWidget *>("plugin_frame")->isEnabled(), 30000);
}

void TestE2eCorvanEq::closePanel()
{
    const auto standard = ShellPrompts::runBox;
    // Answers just the question about unsaved settings, which the edits in these cases can bring
    // up, and leaves any other box to the earlier hook.
    ShellPrompts::runBox = [standard](QMessageBox &box) {
        return box.windowTitle() == "Configuration Warning" ? int(QMessageBox::Close) : standard(box);
    };
    panel()->findChild<QPushButton *>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 10000);
    ShellPrompts::runBox = standard;
}

// A click on a region of the block diagram; the dialog it opened.
QWidget *TestE2eCorvanEq::openEq(const char *region, const char *form)
{
    QQuickView *view = nullptr;
    for (QWindow *win : QGuiApplication::allWindows()) {
        if (auto *v = qobject_cast<QQuickView *>(win))
            view = v;
    }
    if (!view || !view->rootObject())
        return nullptr;
    QQuickItem *area = nullptr;
    for (QQuickItem *item : view->rootObject()->childItems()) {
        // The diagram's items publish their clickable areas as properties. Where an item has no
        // such property the variant is invalid and converts to null, so the loop simply goes on.
        if (auto *found = item->property(region).value<QQuickItem *>())
            area = found;
    }
    if (!area)
        return nullptr;
    // The click needs window coordinates, so the middle of the area is converted from the item's
    // own system. An area 200 by 100 is hit at its local point (100, 50).
    const QPointF centre = area->mapToScene(QPointF(area->width() / 2, area->height() / 2));
    QTest::mouseClick(view, Qt::LeftButton, {}, centre.toPoint());
    QWidget *dialog = nullptr;
    // A dialog that never comes is told by the null return.
    (void)QTest::qWaitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // The visibility check matters when a dialog is opened a second time: a closed one may
            // still exist under the same object name.
            if (w->objectName() == QLatin1String(form) && w->isVisible())
                dialog = w;
        }
        return dialog != nullptr;
    }, 10000);
    return dialog;
}

QWidget *TestE2eCorvanEq::band(QWidget *dialog, int page, const QString &name) const
{
    QWidget *tab = dialog->findChild<QTabWidget *>("tabWidget")->widget(page);
    // The bands on a page share one object name, so the label tells them apart. It holds rich
    // text, which is why the name is wrapped in bold tags before comparing.
    for (QWidget *b : tab->findChildren<QWidget *>("DspBand")) {
        if (b->findChild<QLabel *>("control_name_label")->text() == "<b>" + name + "</b>")
            return b;
    }
    return nullptr;
}

// A high-pass on at 80 Hz on input 1: one set 500 ms after the last turn; after a refresh from
// the device and a new open the dialog shows it. The flex channel that works as an output has
// its input tab disabled.
void TestE2eCorvanEq::inputKnobTurnSendsOnceAndComesBack()
{
    openPanel();
    QWidget *dialog = openEq("analogInEqMouse", "AnalogInEqForm");
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QString("Analog Input EQ"));
    auto *tabs = dialog->findChild<QTabWidget *>("tabWidget");
    QCOMPARE(tabs->count(), 4);
    QCOMPARE(tabs->tabText(0), QString("  In 1  "));
    QCOMPARE(tabs->tabText(2), QString(" Flex In 3 "));
    QVERIFY(tabs->tabBar()->isTabEnabled(2));
    QCOMPARE(tabs->tabText(3), QString(" Flex out 4 "));
    QVERIFY(!tabs->tabBar()->isTabEnabled(3));

    QWidget *hp = band(dialog, 0, "High Pass");
    QVERIFY(hp);
    // The device's high-pass: off at 20 Hz.
    auto *bypass = hp->findChild<QCheckBox *>("checkBox");
    // The box is a bypass, so checked means that the filter is off. The click below therefore
    // leads to "enable":true in the command.
    QVERIFY(bypass->isChecked());
    auto *freq = hp->findChild<VmDial *>("freq_vmdial");
    QCOMPARE(freq->Val(), 20.0);
    const int from = logSize();
    bypass->click();
    // Three turns in quick succession stand for one movement of the knob. Only the last value, 80,
    // may reach the device.
    freq->setVal(60);
    freq->setVal(75);
    freq->setVal(80);
    const QString expected = R"({"set":"/preset/dsp/analog_in/0/hpf","value":{"enable":true,"freq":80,"mode":"12dB"}})";
    QTRY_COMPARE_WITH_TIMEOUT(setsFrom(from, "/hpf"), QStringList { expected }, 10000);
    // Three times the 500 ms delay, enough for a second set to show. The wider path in the next
    // check also catches a set for another band or channel.
    QTest::qWait(1500);
    QCOMPARE(setsFrom(from, "/preset/dsp/"), QStringList { expected });

    // Closed, the whole device read again, opened again: the device's confirmed values.
    dialog->close();
    // Reads the dialog after close(), so it relies on the object outliving the close.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 5000);
    const int refresh = logSize();
    panel()->findChild<QPushButton *>("refresh_pushButton")->click();
    // The read of the input values has to be in the log before the wait for the frame, which may
    // still be enabled right after the click.
    QTRY_VERIFY_WITH_TIMEOUT(commandsFrom(refresh).contains(R"({"get":"/preset/dsp/analog_in"})"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(panel()->findChild<QWidget *>("plugin_frame")->isEnabled(), 30000);
    dialog = openEq("analogInEqMouse", "AnalogInEqForm");
    QVERIFY(dialog);
    // Searched again, because the pointers from the first opening need not belong to this dialog.
    hp = band(dialog, 0, "High Pass");
    QVERIFY(!hp->findChild<QCheckBox *>("checkBox")->isChecked());
    QCOMPARE(hp->findChild<VmDial *>("freq_vmdial")->Val(), 80.0);
    // Input 2 kept the device's own values.
    QCOMPARE(band(dialog, 1, "High Pass")->findChild<VmDial *>("freq_vmdial")->Val(), 20.0);
    dialog->close();
    closePanel();
}

// Reset on speaker 2 sends its five bands at once; a drag and a wheel step on the plot move the
// selected band and are sent 500 ms later.
void TestE2eCorvanEq::outputResetDragAndWheel()
{
    openPanel();
    QWidget *dialog = openEq("analogOutEqMouse", "AnalogOutEqForm");
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QString("Analog Output EQ"));
    auto *tabs = dialog->findChild<QTabWidget *>("tabWidget");
    QCOMPARE(tabs->tabText(1), QString("  SPK 2  "));
    QCOMPARE(tabs->tabText(2), QString(" Flex In 3 "));
    // Mirror image of the input dialog: channel 3 works as an input, so its output page is
    // disabled, while channel 4 is enabled here.
    QVERIFY(!tabs->tabBar()->isTabEnabled(2));
    QCOMPARE(tabs->tabText(3), QString(" Flex Out 4 "));
    QVERIFY(tabs->tabBar()->isTabEnabled(3));
    // Brings the page to the front, so that its plot is laid out before axis values are turned
    // into pixels further down.
    tabs->setCurrentIndex(1);
    QWidget *page = tabs->widget(1);
    // The starting value differs from the 100 Hz that the reset sets, so the check at the end can
    // tell the two apart.
    QCOMPARE(band(dialog, 1, "PEQ 1")->findChild<VmDial *>("freq_vmdial")->Val(), 250.0);

    int from = logSize();
    page->findChild<QPushButton *>("dsp_reset_pushButton")->click();
    const QString path = "/preset/dsp/analog_out/1/";
    // Counting from zero, speaker 2 is channel 1 and PEQ 1 is peq/0. The order is part of the
    // check: high-pass, the three PEQs, then low-pass.
    const QStringList reset { R"({"set":")" + path + R"(hpf","value":{"enable":false,"freq":80,"mode":"12dB"}})",
        R"({"set":")" + path + R"(peq/0","value":{"enable":true,"freq":100,"gain":0,"q":1}})",
        R"({"set":")" + path + R"(peq/1","value":{"enable":true,"freq":1000,"gain":0,"q":1}})",
        R"({"set":")" + path + R"(peq/2","value":{"enable":true,"freq":10000,"gain":0,"q":1}})",
        R"({"set":")" + path + R"(lpf","value":{"enable":false,"freq":20000,"mode":"12dB"}})" };
    QTRY_COMPARE_WITH_TIMEOUT(setsFrom(from, path), reset, 10000);

    // Select PEQ 2 with a right press and drag it on the plot.
    QWidget *peq2 = band(dialog, 1, "PEQ 2");
    QTest::mousePress(peq2, Qt::RightButton, {}, QPoint(10, 10));
    QTest::mouseRelease(peq2, Qt::RightButton, {}, QPoint(10, 10));
    auto *plot = page->findChild<VmDspEqPlot *>("vmdspeqplot");
    QVERIFY(plot);
    from = logSize();
    // The drag starts where the reset left PEQ 2, at 1000 Hz and 0 dB, and aims at 3000 Hz and -6
    // dB. The plot's own axes give the pixels, so the test does not depend on its size.
    const QPoint start(int(plot->xAxis->coordToPixel(1000)), int(plot->yAxis->coordToPixel(0)));
    const QPoint end(int(plot->xAxis->coordToPixel(3000)), int(plot->yAxis->coordToPixel(-6)));
    QTest::mousePress(plot, Qt::LeftButton, {}, start);
    // Built by hand so that it reports the left button as held, which is what makes a move a drag.
    QMouseEvent move(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &move);
    QTest::mouseRelease(plot, Qt::LeftButton, {}, end);
    auto *freq = peq2->findChild<VmDial *>("freq_vmdial");
    auto *gain = peq2->findChild<VmDial *>("gain_vmdial");
    // Pixel positions are whole numbers, so the dials land near the target and not exactly on it;
    // hence the range.
    QVERIFY2(freq->Val() > 2500 && freq->Val() < 3500, qPrintable(QString::number(freq->Val())));
    QVERIFY2(gain->Val() <= -5 && gain->Val() >= -7, qPrintable(QString::number(gain->Val())));
    // The expected text is made from what the dials now show, with the frequency cut to a whole
    // number, so it fits wherever in the range the drag ended.
    const QString dragged = QString(R"({"set":"%1peq/1","value":{"enable":true,"freq":%2,"gain":%3,"q":1}})")
                                .arg(path)
                                .arg(int(freq->Val()))
                                .arg(gain->Val());
    QTRY_COMPARE_WITH_TIMEOUT(setsFrom(from, path), QStringList { dragged }, 10000);

    // A wheel step down on the plot lowers its Q by one step.
    from = logSize();
    // An angle delta of -120 is one notch of a usual wheel, turned down. It takes Q from 1 to 0.9
    // and leaves frequency and gain as dragged.
    QWheelEvent wheel(QPointF(end), plot->mapToGlobal(end), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(plot, &wheel);
    QTRY_COMPARE_WITH_TIMEOUT(setsFrom(from, path), QStringList { QString(dragged).replace(R"("q":1})", R"("q":0.9})") }, 10000);
    QTest::qWait(1000);
    QCOMPARE(setsFrom(from, path).size(), 1);

    // Open again: the stored values that the device confirmed, once its answer to the last set
    // is in (the log shows a set before the device answers it).
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin()->asciiTimer()->isActive(), 10000);
    dialog->close();
    dialog = openEq("analogOutEqMouse", "AnalogOutEqForm");
    QVERIFY(dialog);
    // 100 comes from the reset and 0.9 from the wheel step. The high-pass was reset with
    // "enable":false, so its bypass box is checked.
    QCOMPARE(band(dialog, 1, "PEQ 1")->findChild<VmDial *>("freq_vmdial")->Val(), 100.0);
    QCOMPARE(band(dialog, 1, "PEQ 2")->findChild<VmDial *>("q_vmdial")->Val(), 0.9);
    QVERIFY(band(dialog, 1, "High Pass")->findChild<QCheckBox *>("checkBox")->isChecked());
    dialog->close();
    closePanel();
}

void TestE2eCorvanEq::screenshotAtDefaultSize()
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("takes a screenshot only under an X server with E2E_SCREENSHOT set");
    openPanel();
    const QPair<const char *, const char *> dialogs[] = { { "analogInEqMouse", "AnalogInEqForm" },
        { "analogOutEqMouse", "AnalogOutEqForm" } };
    for (const auto &which : dialogs) {
        QWidget *dialog = openEq(which.first, which.second);
        QVERIFY(dialog);
        QTest::qWait(500);
        qInfo("%s %dx%d", which.second, dialog->width(), dialog->height());
        // With shot.png as the path the pictures are shot_AnalogInEqForm.png and
        // shot_AnalogOutEqForm.png. A path without ".png" would give both the same name.
        QVERIFY(dialog->grab().save(QString(path).replace(".png", QString("_%1.png").arg(which.second))));
        dialog->close();
    }
    closePanel();
}

QTEST_MAIN(TestE2eCorvanEq)
#include "tst_e2e_corvan_eq.moc"
