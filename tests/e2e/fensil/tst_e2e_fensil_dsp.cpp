// The real program and plug-ins folder against a simulated Fensil: the DSP page's block
// diagram, the processing forms it opens, their edits on the wire, the device's USB mode and
// levels on the strips and the mixer.
#include <MainWindow.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroThreads.h>

#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include "DspFormStrips.h"
#include "E2eHost.h"
#include "QmlDiagram.h"
#include "SimProcess.h"
#include "VmDial.h"
#include "VmDspGain.h"
#include "VmMeter.h"

#include <algorithm>
#include <memory>

namespace {

const QString Device = QStringLiteral("Fensil-3");

struct Block
{
    const char *region;
    const char *title;
    int strips;
};
const Block Blocks[] = { { "btInGain", "Bluetooth In", 2 }, { "netRxGain", "Dante Network Rx", 4 },
    { "usbInGain", "USB Playback", 2 }, { "matrixMixer", "Matrix Mixer", 0 }, { "btOutGain", "Bluetooth Out", 1 },
    { "netTxGain", "Dante Network Tx", 4 }, { "usbOutGain", "USB Record", 2 } };

// The shown top-level dialogs with this title.
QList<QWidget *> dialogs(const QString &title)
{
    QList<QWidget *> out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog *>(w) && w->windowTitle() == title && !w->testAttribute(Qt::WA_WState_Hidden))
            out << w;
    }
    return out;
}

QWidget *strip(QWidget *form, int i)
{
    return formStrips(form).value(i);
}

VmDspGain *fader(QWidget *form, int i)
{
    QWidget *s = strip(form, i);
    return s ? s->findChild<VmDspGain *>("vmdspgain") : nullptr;
}

double meter(QWidget *form, int i)
{
    VmDspGain *f = fader(form, i);
    return f ? f->getMeter()->dbValuePort1() : 1000.0;
}

bool covered(QWidget *w)
{
    for (QWidget *child : w->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->inherits("Overlay") && child->isVisible())
            return true;
    }
    return false;
}

// The crosspoint of input i on output o.
QWidget *cell(QWidget *mixer, int input, int output)
{
    auto *table = mixer->findChild<QTableWidget *>("tableWidget");
    return table ? table->cellWidget(input + 1, output + 1) : nullptr;
}

VmDial *dial(QWidget *mixer, int input, int output)
{
    QWidget *c = cell(mixer, input, output);
    return c ? c->findChild<VmDial *>("vmdial") : nullptr;
}

QJsonArray matrixOf(const QString &request)
{
    return QJsonDocument::fromJson(request.toUtf8()).object().value("value").toArray();
}

} // namespace

class TestE2eFensilDsp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageShowsAfterTheQuery();
    void hotAreasOpenTheirForms_data();
    void hotAreasOpenTheirForms();
    void stripEditsGoOutAndComeBack();
    void mixerTurnsGoOutWhole();
    void mixerClearSendsOneSet();
    void typedFrequencyGoesOutOnce();
    void speakerphoneModeGreysTheSecondUsbChannel();
    void levelsMoveTheMeters();
    void screenshotsAtDefaultSize();

private:
    QStringList commands(int from) const { return simDeviceData(m_host.deviceLog, "udp_command", Device, from); }
    int logSize() const { return simEvents(m_host.deviceLog, "udp_command").size(); }
    QWidget *panel() const { return m_window->openPlugin() ? m_window->openPlugin()->mainWindow() : nullptr; }
    template <typename T> T *w(const char *name) const
    {
        T *found = panel() ? panel()->findChild<T *>(QLatin1String(name)) : nullptr;
        if (!found)
            qWarning("no %s", name);
        return found;
    }
    bool frameReady() const
    {
        auto *frame = panel() ? panel()->findChild<QWidget *>("plugin_frame") : nullptr;
        return frame && frame->isEnabled();
    }
    QWidget *click(const char *region, const QString &title);
    QWidget *open(int block) { return click(Blocks[block].region, Blocks[block].title); }
    void closeForms();
    QWidget *reopen(int block)
    {
        for (QWidget *d : dialogs(Blocks[block].title))
            d->close();
        if (!QTest::qWaitFor([&] { return dialogs(Blocks[block].title).isEmpty(); }, 5000))
            return nullptr;
        return open(block);
    }

    QTemporaryDir m_home;
    E2eHost m_host;
    std::unique_ptr<MainWindow> m_window;
    QQuickView *m_view = nullptr;
};

void TestE2eFensilDsp::initTestCase()
{
    if (!startE2EHost(m_home.path(), m_window))
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    DanteModule *dante = m_window->threads()->getDanteModule();
    const auto record = [&] { return dante->getDanteDevices()->findByName(Device); };
    QTRY_VERIFY_WITH_TIMEOUT(record() && record()->mcuVersion() != 0 && treeRows(m_window.get()).contains(Device), 30000);
    m_window->handleDevTreeItemDblClick(Device);
    QTRY_VERIFY_WITH_TIMEOUT(panel() && m_window->openPlugin()->deviceName() == Device, 15000);
    m_view = diagramView();
    QVERIFY(m_view);
}

void TestE2eFensilDsp::cleanupTestCase()
{
    if (!m_window)
        return;
    closeForms();
    if (m_window->openPlugin()) {
        const auto standard = ShellPrompts::runBox;
        ShellPrompts::runBox = [standard](QMessageBox &box) {
            return box.windowTitle() == "Configuration Warning" ? int(QMessageBox::Close) : standard(box);
        };
        w<QAbstractButton>("close_pushButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 10000);
        ShellPrompts::runBox = standard;
    }
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

// A click in the middle of a hot area of the block diagram; the one form of that block.
QWidget *TestE2eFensilDsp::click(const char *region, const QString &title)
{
    if (!clickDiagramArea(m_view, region) || !QTest::qWaitFor([&] { return !dialogs(title).isEmpty(); }, 10000))
        return nullptr;
    return dialogs(title).size() == 1 ? dialogs(title).first() : nullptr;
}

void TestE2eFensilDsp::closeForms()
{
    for (const Block &b : Blocks)
        for (QWidget *d : dialogs(b.title))
            d->close();
    QTRY_VERIFY(std::all_of(std::begin(Blocks), std::end(Blocks), [](const Block &b) { return dialogs(b.title).isEmpty(); }));
}

// The page is hidden while the device is read and shows once the read is done.
void TestE2eFensilDsp::pageShowsAfterTheQuery()
{
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 30000);
    auto *tabs = w<QTabWidget>("tabWidget");
    QCOMPARE(tabs->currentIndex(), 0);
    tabs->setCurrentIndex(3);
    QCOMPARE(tabs->currentWidget(), w<QWidget>("DSP"));
    QTRY_VERIFY(w<QWidget>("dsp_diagram_container")->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    QCOMPARE(m_view->status(), QQuickView::Ready);
    QVERIFY(m_view->rootObject());
}

void TestE2eFensilDsp::hotAreasOpenTheirForms_data()
{
    QTest::addColumn<int>("block");
    for (int i = 0; i < int(std::size(Blocks)); ++i)
        QTest::newRow(Blocks[i].title) << i;
}

// Each hot area opens its form under its block's title; a second click raises the same one.
void TestE2eFensilDsp::hotAreasOpenTheirForms()
{
    QFETCH(int, block);
    const Block &b = Blocks[block];
    QWidget *first = open(block);
    QVERIFY(first);
    QCOMPARE(first->windowTitle(), QString(b.title));
    if (b.strips > 0) {
        QVERIFY(strip(first, b.strips - 1));
        QVERIFY(!strip(first, b.strips));
    } else {
        QVERIFY(dial(first, 9, 6));
    }
    QCOMPARE(open(block), first);
    QCOMPARE(dialogs(b.title).size(), 1);
    QPointer<QWidget> gone(first);
    first->close();
    QTRY_VERIFY(!gone);
}

// The Dante RX 1 fader and the Bluetooth-out mute on the wire; the device's answers reach the
// stored sections, which a form opened again shows.
void TestE2eFensilDsp::stripEditsGoOutAndComeBack()
{
    QWidget *rx = open(1);
    QVERIFY(rx);
    int from = logSize();
    fader(rx, 0)->setGain(-12.9);
    QTRY_VERIFY_WITH_TIMEOUT(commands(from).contains(R"({"set":"/preset/dsp/dante_rx/0/gain", "value":-12})"), 10000);
    QVERIFY(QTest::qWaitFor([&] { return (rx = reopen(1)) && fader(rx, 0)->Gain() == -12.0; }, 15000));

    QWidget *out = open(4);
    QVERIFY(out);
    auto *mute = strip(out, 0)->findChild<QAbstractButton *>("digital_mute_pushButton");
    QVERIFY(mute && !mute->isChecked());
    from = logSize();
    mute->click();
    QTRY_VERIFY_WITH_TIMEOUT(commands(from).contains(R"({"set":"/preset/dsp/bt_source/0/mute", "value":1})"), 10000);
    QVERIFY(QTest::qWaitFor([&] {
        out = reopen(4);
        mute = out ? strip(out, 0)->findChild<QAbstractButton *>("digital_mute_pushButton") : nullptr;
        return mute && mute->isChecked();
    }, 15000));
    from = logSize();
    mute->click();
    QTRY_VERIFY_WITH_TIMEOUT(commands(from).contains(R"({"set":"/preset/dsp/bt_source/0/mute", "value":0})"), 10000);
    closeForms();
}

// Three turns 100 ms apart: one set of the whole matrix 250 ms after the last, -2.5 as -2.
void TestE2eFensilDsp::mixerTurnsGoOutWhole()
{
    QWidget *mixer = open(3);
    QVERIFY(mixer);
    QTRY_COMPARE(dial(mixer, 1, 0)->Val(), -100.0);
    QCOMPARE(dial(mixer, 0, 0)->Val(), 0.0);
    const int from = logSize();
    dial(mixer, 0, 0)->setVal(-2.5);
    QTest::qWait(100);
    dial(mixer, 5, 4)->setVal(-20);
    QTest::qWait(100);
    QElapsedTimer sinceLast;
    dial(mixer, 9, 6)->setVal(-6);
    sinceLast.start();
    const auto mixerSets = [&] { return commands(from).filter(R"({"set":"/preset/dsp/mixer","value":)"); };
    QTRY_VERIFY_WITH_TIMEOUT(!mixerSets().isEmpty(), 10000);
    // The 250 ms pause, less the 5 % a coarse timer may fire early.
    QVERIFY2(sinceLast.elapsed() >= 236, qPrintable(QString::number(sinceLast.elapsed())));
    QTest::qWait(500);
    QCOMPARE(mixerSets().size(), 1);
    const QJsonArray rows = matrixOf(mixerSets().first());
    QCOMPARE(rows.size(), 7);
    QCOMPARE(rows.at(0).toArray().size(), 10);
    QCOMPARE(rows.at(0).toArray().at(0), QJsonValue(-2));
    QCOMPARE(rows.at(4).toArray().at(5), QJsonValue(-20));
    QCOMPARE(rows.at(6).toArray().at(9), QJsonValue(-6));
    QCOMPARE(rows.at(1).toArray().at(1), QJsonValue(0));
    QCOMPARE(rows.at(1).toArray().at(0), QJsonValue(-100));
}

// "Clear": one set of 70 x -100 after the pause; the dials follow a second after the click.
void TestE2eFensilDsp::mixerClearSendsOneSet()
{
    QWidget *mixer = open(3);
    QVERIFY(mixer);
    auto *clear = mixer->findChild<QAbstractButton *>("reset_pushButton");
    QVERIFY(clear && clear->isVisible());
    const int from = logSize();
    clear->click();
    const auto mixerSets = [&] { return commands(from).filter(R"({"set":"/preset/dsp/mixer","value":)"); };
    QTRY_VERIFY_WITH_TIMEOUT(!mixerSets().isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(dial(mixer, 0, 0)->Val(), -100.0, 5000);
    QTest::qWait(300);
    QCOMPARE(mixerSets().size(), 1);
    QJsonArray cleared;
    for (int o = 0; o < 7; ++o)
        cleared.append(QJsonArray { -100, -100, -100, -100, -100, -100, -100, -100, -100, -100 });
    QCOMPARE(matrixOf(mixerSets().first()), cleared);
    closeForms();
}

// A typed frequency goes out once, 500 ms after the last key; the device's answer is what the
// generator shows when the mixer opens again.
void TestE2eFensilDsp::typedFrequencyGoesOutOnce()
{
    QWidget *mixer = open(3);
    QVERIFY(mixer);
    auto *freq = mixer->findChild<QSpinBox *>("tone_gen_freq_spinBox");
    QVERIFY(freq);
    QTRY_COMPARE(freq->value(), 440);
    const int from = logSize();
    freq->setFocus();
    freq->selectAll();
    QElapsedTimer sinceLast;
    for (const char *key : { "1", "0", "0", "0" }) {
        QTest::keyClicks(freq, key);
        sinceLast.start();
        QTest::qWait(100);
    }
    QCOMPARE(freq->value(), 1000);
    const auto freqSets = [&] { return commands(from).filter("/system/function_gen/frequency"); };
    QTRY_VERIFY_WITH_TIMEOUT(!freqSets().isEmpty(), 10000);
    // The 500 ms pause, less the 5 % a coarse timer may fire early.
    QVERIFY2(sinceLast.elapsed() >= 473, qPrintable(QString::number(sinceLast.elapsed())));
    QTest::qWait(700);
    QCOMPARE(freqSets(), QStringList { R"({"set":"/system/function_gen/frequency", "value":1000})" });
    QVERIFY(QTest::qWaitFor([&] {
        mixer = reopen(3);
        freq = mixer ? mixer->findChild<QSpinBox *>("tone_gen_freq_spinBox") : nullptr;
        return freq && freq->value() == 1000;
    }, 15000));
    closeForms();
}

// A speakerphone mode confirmed by the device takes the second USB channel away: USB strip 2
// of both USB forms, the "USB IN 2" row and the "USB|OUT 2" column of the mixer, each under
// the red overlay; a form opened meanwhile shows it at once; "2x2" gives them back.
void TestE2eFensilDsp::speakerphoneModeGreysTheSecondUsbChannel()
{
    QWidget *usbIn = open(2);
    QWidget *usbOut = open(6);
    QWidget *mixer = open(3);
    QVERIFY(usbIn && usbOut && mixer);
    QVERIFY(strip(usbIn, 1)->isEnabled() && strip(usbOut, 1)->isEnabled());
    QVERIFY(cell(mixer, 5, 0)->isEnabled() && cell(mixer, 0, 5)->isEnabled());
    auto *tabs = w<QTabWidget>("tabWidget");
    const int from = logSize();
    w<QComboBox>("usb_audio_mode_comboBox")->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(commands(from).filter(R"("set":"/system/usb/mode")").size() == 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!strip(usbIn, 1)->isEnabled(), 10000);
    QTRY_VERIFY(!strip(usbOut, 1)->isEnabled());
    QVERIFY(strip(usbIn, 0)->isEnabled() && strip(usbOut, 0)->isEnabled());
    QTRY_VERIFY(covered(strip(usbIn, 1)) && covered(strip(usbOut, 1)));
    for (int o = 0; o < 7; ++o)
        QVERIFY2(!cell(mixer, 5, o)->isEnabled() && covered(cell(mixer, 5, o)), qPrintable(QString::number(o)));
    for (int i = 0; i < 10; ++i)
        QVERIFY2(!cell(mixer, i, 5)->isEnabled() && covered(cell(mixer, i, 5)), qPrintable(QString::number(i)));
    QVERIFY(cell(mixer, 7, 6)->isEnabled() && cell(mixer, 4, 4)->isEnabled() && cell(mixer, 6, 0)->isEnabled());
    QVERIFY(!covered(cell(mixer, 7, 6)));

    usbIn = reopen(2);
    QVERIFY(usbIn && !strip(usbIn, 1)->isEnabled() && strip(usbIn, 0)->isEnabled());
    QString shots = qEnvironmentVariable("E2E_SCREENSHOT");
    if (!shots.isEmpty() && QGuiApplication::platformName() == "xcb") {
        QTest::qWait(200);
        QVERIFY(usbIn->grab().save(QString(shots).replace(".png", "_usb_in_speakerphone.png")));
        QVERIFY(mixer->grab().save(QString(shots).replace(".png", "_mixer_speakerphone.png")));
    }

    tabs->setCurrentIndex(2);
    w<QComboBox>("usb_audio_mode_comboBox")->setCurrentIndex(0);
    QTRY_VERIFY_WITH_TIMEOUT(strip(usbIn, 1)->isEnabled() && strip(usbOut, 1)->isEnabled(), 10000);
    QTRY_VERIFY(cell(mixer, 5, 3)->isEnabled() && cell(mixer, 2, 5)->isEnabled());
    QTRY_VERIFY(!covered(strip(usbIn, 1)));
    tabs->setCurrentIndex(3);
    closeForms();
}

// The device sends a full datagram and one that ends after the Bluetooth input bytes in turn:
// the strips it reaches move between the two, the later ones keep the full datagram's level.
void TestE2eFensilDsp::levelsMoveTheMeters()
{
    QWidget *rx = open(1);
    QWidget *tx = open(5);
    QWidget *btOut = open(4);
    QWidget *btIn = open(0);
    QVERIFY(rx && tx && btOut && btIn);
    // Levels the meters showed, the meters' own rest level left out.
    QSet<double> rxSeen, txSeen, btInSeen, btOutSeen;
    const auto note = [](QSet<double> &seen, double dB) {
        if (dB != -70.0)
            seen << dB;
    };
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000 && (rxSeen.size() < 2 || btInSeen.size() < 2 || !txSeen.contains(-43))) {
        QTest::qWait(50);
        note(rxSeen, meter(rx, 0));
        note(btInSeen, meter(btIn, 1));
        note(txSeen, meter(tx, 3));
        note(btOutSeen, meter(btOut, 0));
    }
    const auto sorted = [](const QSet<double> &seen) {
        QList<double> out = seen.values();
        std::sort(out.begin(), out.end());
        return out;
    };
    QCOMPARE(sorted(rxSeen), QList<double>({ -20.0, -10.0 }));
    QCOMPARE(sorted(btInSeen), QList<double>({ -31.0, -5.0 }));
    QCOMPARE(sorted(txSeen), QList<double>({ -43.0 }));
    QCOMPARE(sorted(btOutSeen), QList<double>({ -60.0 }));
    closeForms();
}

// The page and every form at its default size, saved for a look.
void TestE2eFensilDsp::screenshotsAtDefaultSize()
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("takes screenshots only under an X server with E2E_SCREENSHOT set");
    w<QTabWidget>("tabWidget")->setCurrentIndex(3);
    QTest::qWait(300);
    // The diagram is a window of its own inside the panel: only the screen shows both.
    QWidget *host = panel()->window();
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0, host->x(), host->y(), host->width(), host->height()).save(path));
    for (int i = 0; i < int(std::size(Blocks)); ++i) {
        QWidget *d = open(i);
        QVERIFY(d);
        QTest::qWait(300);
        QVERIFY(d->grab().save(QString(path).replace(".png", QString("_%1.png").arg(Blocks[i].region))));
        qInfo("%s: %dx%d", Blocks[i].title, d->width(), d->height());
        d->close();
    }
    closeForms();
}

QTEST_MAIN(TestE2eFensilDsp)
#include "tst_e2e_fensil_dsp.moc"
