/*
 * Drives the main window of the device plugin with a recording plugin in place of real traffic,
 * and checks how it opens, feeds and closes its two EQ dialogs. Stored replies go from the
 * window's data into the dialog pages, and edits go back from a page through the dialog and the
 * window to the recorded set commands. Each test builds its own Bench, so no window or recorded
 * command passes from one test to the next. Dialogs are top-level widgets without a parent, so the
 * tests find them through the application's widget list.
 */
#include <QtTest>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include "Corvan_MainWindow.h"
#include "DspBand.h"
#include "EqForm.h"
#include "EqPage.h"
#include "RecordingPlugin.h"
#include "VmDial.h"

using namespace DspForms;

namespace {

// Holds everything one window needs. The factory and the temporary directory are members and the
// plugin is deleted in the destructor body, so both outlive it.
struct Bench
{
    QTemporaryDir home;
    RecordingFactory factory;
    RecordingPlugin *plugin = nullptr;
    Corvan_MainWindow *window = nullptr;

    Bench()
    {
        // On Linux this variable decides where QStandardPaths puts application data. It is set
        // before the plugin and window exist, so that nothing lands in the user's own directory.
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        factory.models = QStringList { "CORVAN" };
        plugin = new RecordingPlugin;
        plugin->setFactory(&factory);
        window = new Corvan_MainWindow(plugin);
        // The two modes belong to the flexible channels 3 and 4: the first is an input and the
        // second an output, which the tab checks below rely on.
        window->data().flexIoModesReply = QJsonObject { { "value", QJsonArray { "input", "output" } } };
    }
    ~Bench()
    {
        delete plugin;
        // deleteLater only takes effect when its event is delivered, and no event loop runs here,
        // so the deletions are forced before the next test counts dialogs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QStringList sets() const { return plugin->only("set:"); }
};

template <typename Form> QList<Form *> open()
{
    // Closed dialogs that still wait for their deferred deletion would be counted as open, so they
    // are removed first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<Form *> out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *f = qobject_cast<Form *>(w))
            out << f;
    }
    return out;
}

// One channel of a stored reply. Only the high-pass frequency varies, so a test can tell by that
// number which reply a page has read.
QJsonObject channel(int hp)
{
    return { { "hpf", QJsonObject { { "enable", true }, { "freq", hp }, { "mode", "12dB" } } },
        { "lpf", QJsonObject { { "enable", false }, { "freq", 18000 } } }, { "peq", QJsonArray() } };
}

} // namespace

class TestCorvanEqWindow : public QObject
{
    Q_OBJECT
private slots:
    void opensRaisesClosesAndReopens_data();
    void opensRaisesClosesAndReopens();
    void sender_data();
    void sender();
    void pageEditsReachTheDevice();
    void windowGoesWithItsDialogs();
};

void TestCorvanEqWindow::opensRaisesClosesAndReopens_data()
{
    QTest::addColumn<bool>("input");
    QTest::newRow("input EQ") << true;
    QTest::newRow("output EQ") << false;
}

void TestCorvanEqWindow::opensRaisesClosesAndReopens()
{
    QFETCH(bool, input);
    Bench b;
    // A reference, not a copy: assigning to it later changes the window's own data, which the
    // dialog rereads on dataChanged.
    QJsonObject &stored = input ? b.window->data().dspAnalogInReply : b.window->data().dspAnalogOutReply;
    stored = QJsonObject { { "value", QJsonArray { channel(90) } } };
    const char *slot = input ? "onAnalogInEqClicked" : "onAnalogOutEqClicked";
    auto forms = [input] {
        QList<EqForm *> out;
        if (input) {
            for (EqForm *f : open<AnalogInEqForm>())
                out << f;
        } else {
            for (EqForm *f : open<AnalogOutEqForm>())
                out << f;
        }
        return out;
    };
    QVERIFY(QMetaObject::invokeMethod(b.window, slot));
    QCOMPARE(forms().size(), 1);
    EqForm *form = forms().first();
    QCOMPARE(form->windowTitle(), QString(input ? "Analog Input EQ" : "Analog Output EQ"));
    QVERIFY(!form->isModal());
    QVERIFY(!(form->windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(!form->parent());
    QVERIFY(form->isVisible());
    // The stored reply shows at once, the flex state after the open.
    QCOMPARE(form->pageList().at(0)->band(19)->freq(), 90.0);
    QTabWidget *tabs = form->tabs();
    // Channel 3 is a flexible input, so its tab is enabled in the input dialog and disabled in the
    // output dialog; channel 4 is the other way round.
    QCOMPARE(tabs->tabText(2), QString(" Flex In 3 "));
    QCOMPARE(tabs->tabBar()->isTabEnabled(2), input);
    QCOMPARE(tabs->tabText(3), QString(input ? " Flex out 4 " : " Flex Out 4 "));
    QCOMPARE(tabs->tabBar()->isTabEnabled(3), !input);

    // A second click raises the same dialog.
    QVERIFY(QMetaObject::invokeMethod(b.window, slot));
    QCOMPARE(forms().size(), 1);
    QCOMPARE(forms().first(), form);

    // The window's data reach the dialog.
    stored = QJsonObject { { "value", QJsonArray { channel(150) } } };
    emit b.window->dataChanged();
    QCOMPARE(form->pageList().at(0)->band(19)->freq(), 150.0);

    // Closed: disconnected and gone; a new click opens a fresh one with one set of connections.
    form->QWidget::close();
    QCOMPARE(forms().size(), 0);
    emit b.window->dataChanged();
    QVERIFY(QMetaObject::invokeMethod(b.window, slot));
    QCOMPARE(forms().size(), 1);
    form = forms().first();
    QCOMPARE(form->pageList().at(0)->band(19)->freq(), 150.0);
    // Reset sends one command per band, five in all. A connection left over from the closed dialog
    // or made twice would raise the number.
    const int before = b.sets().size();
    form->pageList().at(1)->findChild<QPushButton *>("dsp_reset_pushButton")->click();
    QCOMPARE(b.sets().size(), before + 5);
    // Escape closes it too.
    QTest::keyClick(form, Qt::Key_Escape);
    QCOMPARE(forms().size(), 0);
}

void TestCorvanEqWindow::sender_data()
{
    QTest::addColumn<bool>("input");
    QTest::addColumn<int>("ch");
    QTest::addColumn<int>("id");
    QTest::addColumn<QJsonObject>("value");
    QTest::addColumn<QString>("expected");
    // Id 19 is the high-pass, 18 the low-pass and 20 to 22 the bands, whose place in the peq array
    // is id - 20: id 22 goes to peq/2. Channels in the path count from 0. The value is passed on
    // unchanged, so one object serves both filters.
    const QJsonObject hp { { "enable", true }, { "freq", 80 }, { "mode", "12dB" } };
    const QJsonObject band { { "enable", false }, { "freq", 2500 }, { "gain", -3.5 }, { "q", 0.7 } };
    QTest::newRow("high-pass on input 1")
        << true << 0 << 19 << hp << R"({"set":"/preset/dsp/analog_in/0/hpf","value":{"enable":true,"freq":80,"mode":"12dB"}})";
    QTest::newRow("low-pass on output 4")
        << false << 3 << 18 << hp << R"({"set":"/preset/dsp/analog_out/3/lpf","value":{"enable":true,"freq":80,"mode":"12dB"}})";
    QTest::newRow("band 1 on input 2")
        << true << 1 << 20 << band << R"({"set":"/preset/dsp/analog_in/1/peq/0","value":{"enable":false,"freq":2500,"gain":-3.5,"q":0.7}})";
    QTest::newRow("band 3 on output 3")
        << false << 2 << 22 << band << R"({"set":"/preset/dsp/analog_out/2/peq/2","value":{"enable":false,"freq":2500,"gain":-3.5,"q":0.7}})";
    QTest::newRow("id below the bands") << true << 0 << 17 << hp << QString();
    QTest::newRow("id above the bands") << false << 0 << 23 << hp << QString();
}

void TestCorvanEqWindow::sender()
{
    QFETCH(bool, input);
    QFETCH(int, ch);
    QFETCH(int, id);
    QFETCH(QJsonObject, value);
    QFETCH(QString, expected);
    Bench b;
    QSignalSpy status(b.plugin, &TavroPlugin::updatePluginStatus);
    // The change is nested as channel, then band id, then the band's values, the same shape the
    // dialogs emit.
    const QPair<int, QPair<int, QVariant>> change { ch, { id, QVariant(value) } };
    if (input)
        b.window->onUiDspAnalogInEqChange(change);
    else
        b.window->onUiDspAnalogOutEqChange(change);
    QCOMPARE(b.sets(), expected.isEmpty() ? QStringList() : QStringList { expected });
    // Queued with the settings-changed mark.
    QCOMPARE(!status.isEmpty() && status.last().at(0).toString() == "Device connected - Settings have changed",
        !expected.isEmpty());
}

// A knob turn on a page goes out once through the window, 500 ms after the last turn.
void TestCorvanEqWindow::pageEditsReachTheDevice()
{
    Bench b;
    b.window->onAnalogInEqClicked();
    EqForm *form = open<AnalogInEqForm>().value(0);
    QVERIFY(form);
    VmDial *freq = form->pageList().at(0)->band(19)->findChild<VmDial *>("freq_vmdial");
    freq->setVal(60);
    freq->setVal(80);
    // Both turns are still waiting for the timer; the one command that follows carries the last
    // value, 80, and not 60.
    QCOMPARE(b.sets().size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(b.sets().size(), 1, 5000);
    QCOMPARE(b.sets().at(0), QString(R"({"set":"/preset/dsp/analog_in/0/hpf","value":{"enable":true,"freq":80,"mode":"12dB"}})"));
    // The confirmation patches the stored reply.
    b.window->data().dspAnalogInReply = QJsonObject { { "value", QJsonArray { channel(20) } } };
    // The confirmation names only the hpf object of channel 0, so just that part of the stored
    // reply changes, from 20 to 80.
    b.window->recvVelmarAsciiMsg(QString(),
        R"({"result":"OK","cmd":"set","param":"/preset/dsp/analog_in/0/hpf","value":{"enable":true,"freq":80,"mode":"12dB"}})");
    QCOMPARE(b.window->data().dspAnalogInReply.value("value").toArray().at(0).toObject().value("hpf").toObject().value("freq").toInt(),
        80);
    // EqForm has a signal named close that hides the function of QWidget, so the call has to be
    // qualified.
    form->QWidget::close();
}

void TestCorvanEqWindow::windowGoesWithItsDialogs()
{
    {
        Bench b;
        b.window->onAnalogInEqClicked();
        b.window->onAnalogOutEqClicked();
        QCOMPARE(open<AnalogInEqForm>().size() + open<AnalogOutEqForm>().size(), 2);
        // An edit pending at the end goes nowhere.
        VmDial *gain = open<AnalogOutEqForm>().at(0)->pageList().at(0)->band(20)->findChild<VmDial *>("gain_vmdial");
        // The turn starts the send timer and the Bench ends right after it, before the 500 ms are
        // over.
        gain->setVal(2);
    }
    QCOMPARE(open<AnalogInEqForm>().size() + open<AnalogOutEqForm>().size(), 0);
}

QTEST_MAIN(TestCorvanEqWindow)
#include "tst_corvan_eq_window.moc"
