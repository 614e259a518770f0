#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>
#include <DevDisco.h>
#include <MainWindow.h>
#include <ShellPlatform.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroThreads.h>

#include <QAction>
#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "BoxAnswerer.h"
#include "E2eHost.h"
#include "SimProcess.h"
#include "TextsRead.h"
#include "VmDspGain.h"

#include <memory>

// The Quivel window opened from the device tree of the real program, against simulated units
// on the test network.
class TestQuivelEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void aboutPluginsListsTheQuivel();
    void queryInOrderAndShown();
    void faderDragSendsOnce();
    void volumeRoundsHalfAwayFromZero();
    void muteAllThenOneOutput();
    void gridPressAndReset();
    void postMetersFollowFaderAndMute();
    void presetRoundTrip();
    void droppedReplyRetried();
    void windowAtDefaultSize();

private:
    DanteDevice *device(const QString &name) const
    {
        return m_window->threads()->getDanteModule()->getDanteDevices()->findByName(name);
    }
    bool discoveryDone(const QString &name) const
    {
        DanteDevice *dev = device(name);
        return dev && dev->discoveryMachine()
            && dev->discoveryMachine()->state() == DevDisco::StateDone;
    }
    TavroPlugin *open(const QString &name);
    // The window of Quivel-1, opened when it is not, with its query through.
    QWidget *quivel();
    template <typename T> T *w(const QString &name) const
    {
        TavroPlugin *p = m_window->openPlugin();
        QWidget *window = p ? p->mainWindow() : nullptr;
        T *found = window ? window->findChild<T *>(name) : nullptr;
        if (!found)
            qWarning("no widget %s", qPrintable(name));
        return found;
    }
    VmDspGain *out(int n) const { return w<VmDspGain>(QString("vmdspgain_%1").arg(n)); }
    QTableView *grid() const { return w<QTableView>("quivel_tableView"); }
    // The routed input of each output row, 0 for a row without one.
    QVector<int> gridRoutes() const
    {
        QVector<int> routes;
        QAbstractItemModel *m = grid()->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            int routed = 0;
            for (int c = 0; c < m->columnCount() && !routed; ++c)
                if (m->data(m->index(r, c), Qt::DecorationRole).isValid())
                    routed = c + 1;
            routes << routed;
        }
        return routes;
    }
    void showRoutingTab()
    {
        w<QTabWidget>("quivel_tabWidget")->setCurrentIndex(1);
        QTest::qWait(50);
    }
    bool frameEnabled() const
    {
        auto *frame = w<QWidget>("plugin_frame");
        return frame && frame->isEnabled();
    }
    // The commands the unit received since index from, as text.
    QStringList received(const QString &name, int from = 0) const
    {
        QStringList out;
        const QList<QJsonObject> all = simEvents(m_deviceLog, "udp_command");
        for (int i = from; i < all.size(); ++i)
            if (all.at(i).value("device").toString() == name)
                out << all.at(i).value("data").toString();
        return out;
    }
    int commandCount() const { return simEvents(m_deviceLog, "udp_command").size(); }

    QTemporaryDir m_home;
    QString m_deviceLog;
    std::unique_ptr<MainWindow> m_window;
};

void TestQuivelEndToEnd::initTestCase()
{
    m_deviceLog = qEnvironmentVariable("E2E_DEVICE_LOG");
    const E2eHost host;
    if (!host.inTestNetwork())
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    QVERIFY(m_home.isValid());
    host.prepare(m_home.path());
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    for (const char *name : { "Quivel-1", "Quivel-2" })
        QTRY_VERIFY2_WITH_TIMEOUT(discoveryDone(name), name, 60000);
}

void TestQuivelEndToEnd::cleanupTestCase()
{
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

TavroPlugin *TestQuivelEndToEnd::open(const QString &name)
{
    return openFromDanteTree(m_window.get(), name);
}

QWidget *TestQuivelEndToEnd::quivel()
{
    TavroPlugin *p = m_window->openPlugin();
    if (!p || p->device() != device("Quivel-1"))
        p = open("Quivel-1");
    if (!p || !QTest::qWaitFor([&] { return frameEnabled(); }, 30000))
        return nullptr;
    QTest::qWait(50);
    return p->mainWindow();
}

void TestQuivelEndToEnd::aboutPluginsListsTheQuivel()
{
    QStringList rows;
    const auto previous = ShellPrompts::runDialog;
    ShellPrompts::runDialog = [&rows](QDialog &shown) {
        auto *table = shown.findChild<QTableWidget *>("tableWidget");
        for (int r = 0; table && r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text() + "|" + table->item(r, 1)->text();
        return int(QDialog::Accepted);
    };
    m_window->findChild<QAction *>("actionAbout_Plugins")->trigger();
    ShellPrompts::runDialog = previous;
    QVERIFY2(rows.contains("   1.2| Veyra Quivel"), qPrintable(rows.join(", ")));
}

void TestQuivelEndToEnd::queryInOrderAndShown()
{
    const int before = commandCount();
    QVERIFY(open("Quivel-1"));
    QVERIFY(!frameEnabled());
    QVERIFY(quivel());
    QCOMPARE(received("Quivel-1", before),
        (QStringList { "GSTAT\r", "GDT\r", "GCPR\r", "GOP 0\r", "QUERY\r" }));
    // The status block: gains and mutes.
    QCOMPARE(out(5)->Gain(), -20.0);
    QCOMPARE(out(9)->Gain(), -12.0);
    QVERIFY(out(3)->Button1() && !out(4)->Button1());
    // The polarity mask.
    QVERIFY(out(1)->Button2() && out(8)->Button2() && !out(2)->Button2());
    QVERIFY(w<QCheckBox>("panel_lock_checkBox")->isChecked());
    QCOMPARE(w<QSpinBox>("display_timeout_spinBox")->value(), 45);
    QCOMPARE(w<QLabel>("dev_model")->text(), QString("Veyra Quivel"));
    QCOMPARE(w<QLabel>("dev_ip")->text(), QString("192.0.2.70"));
    // The receive channel names; a name cut to the narrow field keeps the whole one as its tip.
    const auto name = [this](const QString &edit) {
        auto *e = w<QLineEdit>(edit);
        return e->toolTip().isEmpty() ? e->text() : e->toolTip();
    };
    QTRY_COMPARE_WITH_TIMEOUT(name("lineEdit"), QString("Out A"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(name("lineEdit_2"), QString("Stage left wedge"), 10000);
    QVERIFY(w<QLineEdit>("lineEdit_2")->text().endsWith(QChar(0x2026)));
    QCOMPARE(name("lineEdit_32"), QString("Zone 32"));
    // The route list on the grid.
    showRoutingTab();
    const QVector<int> routes = gridRoutes();
    QCOMPARE(routes.mid(0, 3), (QVector<int> { 2, 1, 3 }));
    QCOMPARE(routes.at(9), 17);
    QCOMPARE(routes.at(31), 32);
    w<QTabWidget>("quivel_tabWidget")->setCurrentIndex(0);
}

// A drag through many positions: one volume command 100 ms after the last move, no mute or
// polarity command with it.
void TestQuivelEndToEnd::faderDragSendsOnce()
{
    QVERIFY(quivel());
    QCOMPARE(out(5)->Gain(), -20.0);
    const int before = commandCount();
    // The moves come in one burst, as from a drag: none is more than the timer apart.
    for (int pos = 66; pos >= 50; --pos)
        out(5)->slider->setValue(pos);
    QCOMPARE(out(5)->Gain(), -30.0);
    QTRY_COMPARE_WITH_TIMEOUT(received("Quivel-1", before), QStringList { "SOV 5 -30\r" }, 5000);
    QTest::qWait(400);
    QCOMPARE(received("Quivel-1", before), QStringList { "SOV 5 -30\r" });
}

// The slider at 79 stands for -12.6 dB and the unit is sent -13; a gain of exactly -2.5 dB
// is sent as -3.
void TestQuivelEndToEnd::volumeRoundsHalfAwayFromZero()
{
    QVERIFY(quivel());
    QCOMPARE(out(11)->Gain(), 0.0);
    QCOMPARE(out(12)->Gain(), 0.0);
    const int before = commandCount();
    out(11)->slider->setValue(79);
    QTRY_COMPARE_WITH_TIMEOUT(received("Quivel-1", before), QStringList { "SOV 11 -13\r" }, 5000);
    QCOMPARE(out(11)->Gain(), -13.0);
    out(12)->setGain(-2.5);
    QTRY_COMPARE_WITH_TIMEOUT(received("Quivel-1", before),
        (QStringList { "SOV 11 -13\r", "SOV 12 -3\r" }), 5000);
}

void TestQuivelEndToEnd::muteAllThenOneOutput()
{
    QVERIFY(quivel());
    int before = commandCount();
    w<QPushButton>("mute_all_pushButton")->click();
    for (int n = 1; n <= 32; ++n)
        QVERIFY(out(n)->Button1());
    QTRY_COMPARE_WITH_TIMEOUT(received("Quivel-1", before).size(), 1, 5000);
    QTest::qWait(400);
    QCOMPARE(received("Quivel-1", before), QStringList { "SOM 0 0xFFFFFFFF\r" });
    before = commandCount();
    out(7)->findChildren<QPushButton *>().at(0)->click();
    QVERIFY(!out(7)->Button1());
    QTRY_COMPARE_WITH_TIMEOUT(received("Quivel-1", before), QStringList { "SOM 7 0\r" }, 5000);
    // The unit now reports the mutes it was sent.
    before = commandCount();
    w<QPushButton>("refresh_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(received("Quivel-1", before).contains("QUERY\r"), 10000);
    QVERIFY(quivel());
    QVERIFY(out(9)->Button1() && !out(7)->Button1());
    w<QPushButton>("unmute_all_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(received("Quivel-1", before).contains("SOM 0 0x00000000\r"), 5000);
}

// A press on a cell routes that input to the row's output; Reset goes back to one-to-one.
void TestQuivelEndToEnd::gridPressAndReset()
{
    QVERIFY(quivel());
    showRoutingTab();
    QTableView *view = grid();
    const QRect cell = view->visualRect(view->model()->index(4, 11));
    int before = commandCount();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTRY_COMPARE_WITH_TIMEOUT(received("Quivel-1", before), QStringList { "SCPR 5 12\r" }, 5000);
    QCOMPARE(gridRoutes().at(4), 12);
    QCOMPARE(gridRoutes().at(0), 2);

    before = commandCount();
    w<QPushButton>("refresh_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(received("Quivel-1", before).contains("QUERY\r"), 10000);
    QVERIFY(quivel());
    QCOMPARE(gridRoutes().at(4), 12); // read back from the unit

    before = commandCount();
    auto *reset = view->findChild<QPushButton *>();
    QVERIFY(reset && reset->text() == "Reset");
    reset->click();
    QTRY_COMPARE_WITH_TIMEOUT(received("Quivel-1", before), QStringList { "SCPR 0 0\r" }, 5000);
    QVector<int> diagonal;
    for (int n = 1; n <= 32; ++n)
        diagonal << n;
    QCOMPARE(gridRoutes(), diagonal);
    w<QTabWidget>("quivel_tabWidget")->setCurrentIndex(0);
}

// With post metering an output shows its level plus its fader's gain, or 100 dB less while
// muted; with pre metering the level as metered.
void TestQuivelEndToEnd::postMetersFollowFaderAndMute()
{
    QWidget *window = quivel();
    QVERIFY(window);
    out(3)->findChildren<QPushButton *>().at(0)->click(); // output 3 muted
    QVERIFY(out(3)->Button1() && !out(9)->Button1());
    QCOMPARE(out(9)->Gain(), -12.0);
    QSignalSpy out3(window, SIGNAL(outmeter3Change(double)));
    QSignalSpy out9(window, SIGNAL(outmeter9Change(double)));
    QTRY_VERIFY_WITH_TIMEOUT(!out3.isEmpty() && !out9.isEmpty(), 10000);
    QCOMPARE(out3.last().first().toDouble(), -100.0);
    QCOMPARE(out9.last().first().toDouble(), -12.0);
    w<QRadioButton>("pre_meter_radioButton")->click();
    out9.clear();
    QTRY_VERIFY_WITH_TIMEOUT(!out9.isEmpty(), 10000);
    QCOMPARE(out9.last().first().toDouble(), 0.0);
    w<QRadioButton>("post_meter_button_radioButton")->click();
}

// A preset holds the settings; loading it back queues only what differs, one route per routed
// row and VERSION, and reports success on the unit's answer to VERSION.
void TestQuivelEndToEnd::presetRoundTrip()
{
    QVERIFY(quivel());
    TavroPlugin *plugin = m_window->openPlugin();
    QByteArray file;
    plugin->recvSnapshotData(file);
    for (const char *element : { "<PRODUCT_NAME>Veyra Quivel</PRODUCT_NAME>",
             "<PRODUCT_ID>22</PRODUCT_ID>", "<PRODUCT_MCU_VER>V1.3</PRODUCT_MCU_VER>",
             "<GDT>45</GDT>", "<PANEL_LOCK>2</PANEL_LOCK>", "<GAIN_9>-12</GAIN_9>",
             "<MUTE_3>1</MUTE_3>", "<INVERT_8>1</INVERT_8>", "<FPGA_ROUTE_32>32</FPGA_ROUTE_32>" })
        QVERIFY2(file.contains(element), element);

    QSignalSpy finished(plugin, SIGNAL(presetLoadFinished(bool)));
    QByteArray changed = file;
    changed.replace("<GAIN_4>0</GAIN_4>", "<GAIN_4>-15</GAIN_4>");
    changed.replace("<FPGA_ROUTE_4>4</FPGA_ROUTE_4>", "<FPGA_ROUTE_4>9</FPGA_ROUTE_4>");
    int before = commandCount();
    plugin->sendSnapshotData(changed);
    QVERIFY(finished.isEmpty());
    QVERIFY(!frameEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(finished.first().first().toBool(), true);
    QStringList sent = received("Quivel-1", before);
    QCOMPARE(sent.first(), QString("SDT 45\r"));
    QCOMPARE(sent.at(1), QString("SPL 1\r"));
    QCOMPARE(sent.last(), QString("VERSION\r"));
    QCOMPARE(sent.filter("SCPR").size(), 32);
    QVERIFY(sent.contains("SCPR 4 9\r"));
    QCOMPARE(sent.filter(QRegularExpression("^SO[MPV] ")), QStringList { "SOV 4 -15\r" });
    QCOMPARE(out(4)->Gain(), -15.0);
    QTRY_VERIFY_WITH_TIMEOUT(frameEnabled(), 5000);

    // Another model's file: the warning, false, VERSION still sent, nothing else.
    BoxAnswerer boxes;
    QByteArray other = file;
    other.replace("Veyra Quivel", "Veyra Borsk");
    before = commandCount();
    plugin->sendSnapshotData(other);
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.at(1).first().toBool(), false);
    QCOMPARE(boxes.titles(), QStringList { "Version Warning" });
    QTRY_COMPARE_WITH_TIMEOUT(received("Quivel-1", before), QStringList { "VERSION\r" }, 5000);
    QTest::qWait(300);
    QCOMPARE(finished.size(), 2);
}

// The second unit leaves its first route request unanswered: the timeout box, Retry, and the
// query goes on to the refused polarity request.
void TestQuivelEndToEnd::droppedReplyRetried()
{
    BoxAnswerer boxes;
    boxes.answers << QMessageBox::Retry;
    const int before = commandCount();
    QVERIFY(open("Quivel-2"));
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 30000);
    QCOMPARE(boxes.seen.first().text,
        QString("Warning:  Communications with the device have timed out."));
    QTRY_VERIFY_WITH_TIMEOUT(frameEnabled(), 20000);
    QCOMPARE(received("Quivel-2", before),
        (QStringList { "GSTAT\r", "GDT\r", "GCPR\r", "GCPR\r", "GOP 0\r", "QUERY\r" }));
    QCOMPARE(boxes.seen.size(), 1);
    for (int n = 1; n <= 32; ++n)
        QVERIFY(!out(n)->ShowButton2());
    m_window->closeOpenPlugin();
}

// The window at its form's width under a real X server (the host gives it at least the form's
// height): every text reads in full.
void TestQuivelEndToEnd::windowAtDefaultSize()
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("the picture is taken under the X server");
    QWidget *window = quivel();
    QVERIFY(window);
    m_window->showNormal();
    const QSize form(1018, 649);
    m_window->resize(m_window->size() + form - window->size());
    QTRY_COMPARE(window->width(), form.width());
    QVERIFY(window->height() >= form.height());
    QTest::qWait(300);
    QVERIFY(window->grab().save(path));
    const QStringList unreadable = unreadableTexts(textWidgets(window));
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join("\n")));
    QString routing = path;
    routing.replace(".png", "_routing.png");
    showRoutingTab();
    QTest::qWait(300);
    QVERIFY(window->grab().save(routing));
}

QTEST_MAIN(TestQuivelEndToEnd)
#include "tst_e2e_quivel.moc"
