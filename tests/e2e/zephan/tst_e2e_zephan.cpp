#include <MainWindow.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroThreads.h>

#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>

#include <QCheckBox>
#include <QLabel>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include "BoxAnswerer.h"
#include "E2eHost.h"
#include "VmDial.h"
#include "SimProcess.h"

#include <memory>

namespace {

const QString zephan = QStringLiteral("Zephan-1");

} // namespace

class TestZephanEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void listedAndOpenedWithItsQuery();
    void statusAndTemperaturesShown();
    void controlsSendTheirCommands();
    void metersFollowTheDevice();
    void resizeRefreshesWithoutNewQuery();
    void screenshotAtDefaultSize();
    void presetFileRoundTrip();
    void foreignPresetRefused();
    void damagedPresetRefusedWhole();
    void onePollChainAfterReReads();
    void droppedStatusAsksToRetry();
    void closeEndsMeteringAndIdentify();
    void closeDoesNotHangOnSilentDevice();
    void conmonRoadCarriesTheRawBlock();

private:
    // What the device was sent from position `from` of its log on, as text.
    QStringList sent(int from = 0) const
    {
        QStringList out;
        const QList<QJsonObject> all = simEvents(m_deviceLog, "udp_command");
        for (int i = from; i < all.size(); ++i) {
            if (all.at(i).value("device").toString() == zephan)
                out << all.at(i).value("data").toString();
        }
        return out;
    }
    int logSize() const { return simEvents(m_deviceLog, "udp_command").size(); }
    QWidget *window() const
    {
        return m_window->openPlugin() ? m_window->openPlugin()->mainWindow() : nullptr;
    }
    template <typename T> T *w(const QString &name) const
    {
        T *found = window() ? window()->findChild<T *>(name) : nullptr;
        if (!found)
            qWarning("no Zephan widget %s", qPrintable(name));
        return found;
    }
    QWidget *strip(int n) const
    {
        const QList<QWidget *> all = window()->findChildren<QWidget *>();
        for (QWidget *s : all) {
            if (QByteArray(s->metaObject()->className()) == "ChannelStrip") {
                auto *label = s->findChild<QLabel *>("strip_label");
                if (label && label->text() == QString::number(n))
                    return s;
            }
        }
        return nullptr;
    }
    bool frameReady() const
    {
        auto *frame = w<QWidget>("plugin_frame");
        return frame && frame->isEnabled();
    }

    QTemporaryDir m_home;
    QString m_hostLog;
    QString m_deviceLog;
    QString m_deviceControl;
    QByteArray m_preset;
    std::unique_ptr<MainWindow> m_window;
};

void TestZephanEndToEnd::initTestCase()
{
    const E2eHost host;
    if (!host.inTestNetwork())
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    m_hostLog = host.hostLog;
    m_deviceLog = host.deviceLog;
    m_deviceControl = host.deviceControl;
    QVERIFY(m_home.isValid());
    host.prepare(m_home.path());
    m_window = std::make_unique<MainWindow>();
    m_window->show();
}

void TestZephanEndToEnd::cleanupTestCase()
{
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

// The amplifier is listed among the Dante devices; a double click opens its window from the
// real plug-ins folder, which reads it with QUERY, then GSTAT, and then polls QUERY.
void TestZephanEndToEnd::listedAndOpenedWithItsQuery()
{
    DanteModule *dante = m_window->threads()->getDanteModule();
    QTRY_VERIFY_WITH_TIMEOUT(dante->getDanteDevices()->findByName(zephan)
            && dante->getDanteDevices()->findByName(zephan)->mcuVersion() == 0x00010002u,
        30000);
    QTRY_VERIFY_WITH_TIMEOUT(treeRows(m_window.get()).contains(zephan), 10000);
    const int before = logSize();
    m_window->handleDevTreeItemDblClick(zephan);
    QTRY_VERIFY_WITH_TIMEOUT(window() != nullptr, 10000);
    QCOMPARE(m_window->openPlugin()->factory()->pluginName(), QString("Zephan_Plugin"));
    QCOMPARE(m_window->openPlugin()->deviceName(), zephan);
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 20000);
    const QStringList first = sent(before);
    QCOMPARE(first.mid(0, 2), QStringList({ "QUERY\r", "GSTAT\r" }));
    // The temperature poll: QUERY again about a second after the read, and on.
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).count("QUERY\r") >= 3, 8000);
    QCOMPARE(sent(before).count("GSTAT\r"), 1);
    QCOMPARE(w<QLabel>("dev_name")->text(), zephan);
    QCOMPARE(w<QLabel>("dev_ip")->text(), QString("192.0.2.40"));
    QCOMPARE(w<QLabel>("dev_model")->text(), QString("Zephan"));
}

// The 38-byte block arrives raw (NUL, CR and LF bytes inside) and lands in the named widgets.
void TestZephanEndToEnd::statusAndTemperaturesShown()
{
    QTRY_COMPARE_WITH_TIMEOUT(w<QLineEdit>("temp_lineEdit")->text(), QString("41.5°c / 39.0°c"), 5000);
    const int levels[] = { -6, 0, 13, 10, -103, 24, -20 };
    for (int n = 1; n <= 7; ++n)
        QCOMPARE(strip(n)->findChild<QSpinBox *>("vol_spinBox")->value(), levels[n - 1]);
    QVERIFY(strip(2)->findChild<QPushButton *>("mute_pushButton")->isChecked());
    QVERIFY(strip(16)->findChild<QPushButton *>("mute_pushButton")->isChecked());
    QVERIFY(!strip(1)->findChild<QPushButton *>("mute_pushButton")->isChecked());
    QVERIFY(!w<QCheckBox>("fan_enable_checkBox")->isChecked());
    QVERIFY(!w<QPushButton>("master_mute_pushButton")->isChecked());
    QCOMPARE(w<VmDial>("master_volume_vmdial")->Val(), -12.0);
    QCOMPARE(w<VmDial>("hplimit_vmdial")->Val(), 3.0);
}

void TestZephanEndToEnd::controlsSendTheirCommands()
{
    const int before = logSize();
    w<VmDial>("master_volume_vmdial")->setVal(-10.0);
    w<VmDial>("hplimit_vmdial")->setVal(6.4);
    w<QCheckBox>("fan_enable_checkBox")->click();
    strip(3)->findChild<QPushButton *>("mute_pushButton")->click();
    w<QCheckBox>("identify_checkBox")->click();
    const QStringList wanted { "SOMV -10\r", "SHPLIMIT 6\r", "SFAN 1\r", "SOM 3 1\r", "ID 1\r" };
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).filter(QRegularExpression("^(S|ID )")).size() >= wanted.size(), 10000);
    QCOMPARE(sent(before).filter(QRegularExpression("^(S|ID )")), wanted);
    // The acknowledgements come back into the window, which shows them after its redraw. Each
    // one restarts that redraw's timer: replies far apart are shown one redraw after another.
    QTRY_VERIFY_WITH_TIMEOUT(w<QCheckBox>("fan_enable_checkBox")->isChecked(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(strip(3)->findChild<QPushButton *>("mute_pushButton")->isChecked(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(w<QCheckBox>("identify_checkBox")->isChecked(), 5000);
}

// The host subscribes the device's Dante metering for the window; each strip shows its output's
// level plus its own setting (post metering), or -70 dB for all with the meters off.
void TestZephanEndToEnd::metersFollowTheDevice()
{
    QTRY_VERIFY_WITH_TIMEOUT(!simEvents(m_hostLog, "conmon_subscribe").isEmpty(), 10000);
    bool subscribed = false;
    for (const QJsonObject &e : simEvents(m_hostLog, "conmon_subscribe"))
        subscribed = subscribed || e.value("device").toString() == zephan;
    QVERIFY(subscribed);
    const auto meter = [this](int n) {
        return strip(n)->findChild<QWidget *>("vmmeter")->property("dbValuePort1").toDouble();
    };
    // Output 1: byte 21 is -10 dB, the strip at -6 dB; output 4: byte 254 is -70 dB, at +10 dB.
    QTRY_COMPARE_WITH_TIMEOUT(meter(1), -16.0, 5000);
    // A busy machine may show the strips one datagram apart: wait for each of them.
    QTRY_COMPARE_WITH_TIMEOUT(meter(4), -60.0, 5000);
    // Output 3 is muted since the last test: byte 41 is -20 dB, -100 for the mute.
    QTRY_COMPARE_WITH_TIMEOUT(meter(3), -120.0, 5000);
    w<QRadioButton>("pre_meter_radioButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(meter(1), -10.0, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(meter(2), 1.0, 5000);
    w<QPushButton>("meters_enable_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(meter(1), -70.0, 5000);
    for (int n = 1; n <= 16; ++n)
        QCOMPARE(meter(n), -70.0);
    w<QPushButton>("meters_enable_pushButton")->click();
    w<QRadioButton>("post_meter_button_radioButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(meter(1), -16.0, 5000);
}

// A resize repeats the device change (metering subscription included) without running the
// read again; the temperature poll goes on.
void TestZephanEndToEnd::resizeRefreshesWithoutNewQuery()
{
    // The host subscribes a device once; the window asks again on every device change.
    QSignalSpy asked(m_window->openPlugin(), SIGNAL(subScribeMetering(QString)));
    const int from = logSize();
    m_window->resize(m_window->size() + QSize(0, 10));
    QTRY_VERIFY_WITH_TIMEOUT(!asked.isEmpty(), 5000);
    QCOMPARE(asked.first().first().toString(), zephan);
    QTest::qWait(1500);
    // The temperature poll comes every 1.5 s and a round trip: it may just miss the wait.
    QTRY_VERIFY_WITH_TIMEOUT(sent(from).contains("QUERY\r"), 5000);
    QVERIFY(!sent(from).contains("GSTAT\r"));
    QVERIFY(frameReady());
}

void TestZephanEndToEnd::screenshotAtDefaultSize()
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("takes a screenshot only under an X server with E2E_SCREENSHOT set");
    // The host grown until the panel gets what its widgets need, as a user would.
    QWidget *panel = window();
    const QSize need = panel->minimumSizeHint();
    for (int i = 0; i < 8 && (panel->width() < need.width() || panel->height() < need.height()); ++i) {
        m_window->resize(m_window->size() + QSize(40, 20));
        QTest::qWait(100);
    }
    qInfo("host %dx%d, panel %dx%d, needs %dx%d", m_window->width(), m_window->height(), panel->width(),
        panel->height(), need.width(), need.height());
    QVERIFY(panel->width() >= need.width() && panel->height() >= need.height());
    QVERIFY(m_window->grab().save(path));
}

// Save to a .cfg file, change a setting, load the file: its settings go out again (each twice:
// both model signals reach the controller) and the device is read again a second later.
void TestZephanEndToEnd::presetFileRoundTrip()
{
    TavroPlugin *plugin = m_window->openPlugin();
    QByteArray bytes;
    plugin->recvSnapshotData(bytes);
    const QString path = m_home.filePath("zephan.cfg");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QVERIFY(bytes.contains("<FILE_VER>1.0</FILE_VER>"));
    QVERIFY(bytes.contains("<PRODUCT_ID>0</PRODUCT_ID>"));
    QVERIFY(bytes.contains("<PRODUCT_NAME>Zephan</PRODUCT_NAME>"));
    QVERIFY(bytes.contains("<PRODUCT_MCU_VER>V1.2</PRODUCT_MCU_VER>"));
    QVERIFY(bytes.contains("<OM3>1</OM3>"));
    QVERIFY(bytes.contains("<OMV>-10</OMV>"));
    QVERIFY(!bytes.contains("<ID>"));
    m_preset = bytes;

    int before = logSize();
    strip(3)->findChild<QPushButton *>("mute_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).contains("SOM 3 0\r"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!strip(3)->findChild<QPushButton *>("mute_pushButton")->isChecked(), 5000);

    before = logSize();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    BoxAnswerer boxes;
    plugin->sendSnapshotData(file.readAll());
    QVERIFY(!frameReady());
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).contains("GSTAT\r"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 10000);
    QVERIFY(boxes.seen.isEmpty());
    const QStringList wire = sent(before);
    QCOMPARE(wire.count("SOM 3 1\r"), 2);
    QCOMPARE(wire.count("SOMV -10\r"), 2);
    QCOMPARE(wire.count("SFAN 1\r"), 2);
    QCOMPARE(wire.count("SOV 1 -6\r"), 2);
    // The read a second later comes after the settings. A temperature poll already on its way
    // may be logged ahead of them.
    QVERIFY(wire.lastIndexOf("QUERY\r", wire.indexOf("GSTAT\r")) > wire.lastIndexOf("SOM 3 1\r"));
    QTRY_VERIFY_WITH_TIMEOUT(strip(3)->findChild<QPushButton *>("mute_pushButton")->isChecked(), 5000);
}

void TestZephanEndToEnd::foreignPresetRefused()
{
    QByteArray pirra = m_preset;
    pirra.replace("<PRODUCT_NAME>Zephan</PRODUCT_NAME>", "<PRODUCT_NAME>Pirra</PRODUCT_NAME>");
    pirra.replace("<PRODUCT_ID>0</PRODUCT_ID>", "<PRODUCT_ID>1</PRODUCT_ID>");
    const int before = logSize();
    BoxAnswerer boxes;
    m_window->openPlugin()->sendSnapshotData(pirra);
    QCOMPARE(boxes.titles(), QStringList { "Incompatible preset file" });
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 10000);
    QVERIFY(sent(before).filter(QRegularExpression("^S")).isEmpty());
}

// Refused whole, not applied up to the break: a file damaged after a good header would
// otherwise load as a success and leave the device half set.
void TestZephanEndToEnd::damagedPresetRefusedWhole()
{
    // Cut inside the output mutes: the fan, the limit and the first mutes are complete before it.
    const QByteArray cut = m_preset.left(m_preset.indexOf("<OM3>") + 6);
    QVERIFY(cut.contains("<HPLIMIT>") && cut.contains("</OM2>"));
    const int before = logSize();
    BoxAnswerer boxes;
    m_window->openPlugin()->sendSnapshotData(cut);
    QCOMPARE(boxes.titles(), QStringList { "Corrupt preset file" });
    // The re-read a second later is all that reaches the device.
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).contains("GSTAT\r"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 10000);
    QVERIFY2(sent(before).filter(QRegularExpression("^S")).isEmpty(), qPrintable(sent(before).join(' ')));
}

// The temperature poll stays one chain after a preset load and re-reads, each started three
// quarters of the way from a poll to the next: a chain begun beside the running one would
// send QUERY half a period from it. Each read takes the chain over, and over four periods the
// polls stay a full period apart.
void TestZephanEndToEnd::onePollChainAfterReReads()
{
    // When each QUERY left the plug-in, in ms.
    QElapsedTimer clock;
    clock.start();
    QList<qint64> queries;
    const QMetaObject::Connection seen = connect(m_window->openPlugin(), &TavroPlugin::sendVelmarAsciiMsg,
        this, [&](QString, taDevice::e_dev_type, QByteArray bytes) {
            if (bytes == "QUERY\r")
                queries << clock.elapsed();
        });
    const auto unseen = qScopeGuard([seen] { disconnect(seen); });
    BoxAnswerer boxes;
    m_window->openPlugin()->sendSnapshotData(m_preset);
    QVERIFY(!frameReady());
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 20000);
    for (int i = 0; i < 2; ++i) {
        const int count = queries.size();
        QTRY_VERIFY_WITH_TIMEOUT(queries.size() > count, 5000);
        QTest::qWait(int(queries.last() + 750 - clock.elapsed()));
        w<QPushButton>("refresh_pushButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 10000);
    }
    QVERIFY(boxes.seen.isEmpty());
    const qint64 read = queries.last();
    QTest::qWait(6000);
    QList<qint64> polls;
    QStringList times;
    for (qint64 t : queries) {
        if (t > read)
            polls << t;
        times << QString::number(t);
    }
    QVERIFY2(polls.size() >= 3, qPrintable(times.join(' ')));
    // The read took the chain over: no poll due from before it, the first a period after it.
    QVERIFY2(polls.first() - read >= 850, qPrintable(times.join(' ')));
    // One chain polls a reply, the 500 ms redraw and the 1000 ms wait apart, each timer coarse
    // and so up to 5 % early: at least 1425 ms. Two chains share that period, and one of their
    // gaps is at most half of it (about 760 ms). 1000 ms tells them apart.
    for (int i = 1; i < polls.size(); ++i)
        QVERIFY2(polls[i] - polls[i - 1] >= 1000, qPrintable(times.join(' ')));
}

void TestZephanEndToEnd::droppedStatusAsksToRetry()
{
    QVERIFY(simOk(m_deviceControl, { { "op", "fault" }, { "device", zephan }, { "mode", "drop" },
                                       { "words", QJsonArray { "GSTAT" } } }));
    const int before = logSize();
    BoxAnswerer boxes;
    boxes.answers << QMessageBox::Retry;
    boxes.whileOpen = [this](const BoxAnswerer::Seen &) {
        simOk(m_deviceControl, { { "op", "fault" }, { "device", zephan }, { "mode", "none" } });
    };
    w<QPushButton>("refresh_pushButton")->click();
    QVERIFY(!frameReady());
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 10000);
    QCOMPARE(boxes.seen.first().text, QString("Warning:  Communications with the device have timed out."));
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 10000);
    QCOMPARE(sent(before).count("GSTAT\r"), 2);
    QVERIFY(m_window->openPlugin());
}

// The identify switch is on since the controls test: closing sends ID 0, waits for its
// acknowledgement (not the whole bound), and the host ends the metering subscription.
void TestZephanEndToEnd::closeEndsMeteringAndIdentify()
{
    QVERIFY(w<QCheckBox>("identify_checkBox")->isChecked());
    const int before = logSize();
    QElapsedTimer took;
    took.start();
    QVERIFY(m_window->closeOpenPlugin());
    QVERIFY(took.elapsed() < 4000);
    QVERIFY(!m_window->openPlugin());
    QVERIFY(sent(before).contains("ID 0\r"));
    bool ended = false;
    for (const QJsonObject &e : simEvents(m_hostLog, "conmon_unsubscribe"))
        ended = ended || e.value("device").toString() == zephan;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QJsonObject &e : simEvents(m_hostLog, "conmon_unsubscribe"))
                ended = ended || e.value("device").toString() == zephan;
            return ended;
        }(),
        5000);
}

// A device that never answers the identify-off: the close ends when the request is given up
// (the engine's timeout box, answered Retry), well inside its bound.
void TestZephanEndToEnd::closeDoesNotHangOnSilentDevice()
{
    m_window->handleDevTreeItemDblClick(zephan);
    QTRY_VERIFY_WITH_TIMEOUT(window() && frameReady(), 20000);
    const int asked = logSize();
    w<QCheckBox>("identify_checkBox")->click();
    // Answered before the device goes silent: no reply outstanding once it was logged.
    QTRY_VERIFY_WITH_TIMEOUT(
        sent(asked).contains("ID 1\r") && !m_window->openPlugin()->asciiTimer()->isActive(), 5000);
    QTest::qWait(800);
    QVERIFY(w<QCheckBox>("identify_checkBox")->isChecked());
    QVERIFY(simOk(m_deviceControl, { { "op", "fault" }, { "device", zephan }, { "mode", "drop" },
                                       { "words", QJsonArray { "ID" } } }));
    BoxAnswerer boxes;
    QElapsedTimer took;
    took.start();
    m_window->closeOpenPlugin();
    QVERIFY2(took.elapsed() < 5500, qPrintable(QString::number(took.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 5000);
    QCOMPARE(boxes.texts(), QStringList { "Warning:  Communications with the device have timed out." });
    QVERIFY(simOk(m_deviceControl, { { "op", "fault" }, { "device", zephan }, { "mode", "none" } }));
}

// An amplifier reached through the local conmon server only: commands ride in vendor control
// messages, the status block comes back inside a monitoring message with its NUL, CR and LF
// bytes unchanged.
void TestZephanEndToEnd::conmonRoadCarriesTheRawBlock()
{
    const QString name = QStringLiteral("Zephan-2");
    DanteModule *dante = m_window->threads()->getDanteModule();
    QTRY_VERIFY_WITH_TIMEOUT(dante->getDanteDevices()->findByName(name)
            && dante->getDanteDevices()->findByName(name)->mcuVersion() == 0x00010002u,
        30000);
    const auto relayed = [this, name] {
        QStringList out;
        for (const QJsonObject &e : simEvents(m_hostLog, "conmon_control")) {
            if (e.value("device").toString() == name)
                out << QString::fromLatin1(QByteArray::fromHex(e.value("body").toString().toLatin1()).split('\0').value(0));
        }
        return out;
    };
    m_window->handleDevTreeItemDblClick(name);
    QTRY_VERIFY_WITH_TIMEOUT(window() && frameReady(), 20000);
    QCOMPARE(relayed().filter(QRegularExpression("^(QUERY|GSTAT)")).mid(0, 2), QStringList({ "QUERY\r", "GSTAT\r" }));
    QTRY_COMPARE_WITH_TIMEOUT(strip(2)->findChild<QSpinBox *>("vol_spinBox")->value(), 13, 5000);
    QCOMPARE(strip(3)->findChild<QSpinBox *>("vol_spinBox")->value(), 10);
    QCOMPARE(strip(16)->findChild<QSpinBox *>("vol_spinBox")->value(), -20);
    QCOMPARE(w<VmDial>("master_volume_vmdial")->Val(), -12.0);
    bool udp = false;
    for (const QJsonObject &e : simEvents(m_deviceLog, "udp_command"))
        udp = udp || e.value("device").toString() == name;
    QVERIFY(!udp);
    strip(1)->findChild<QPushButton *>("mute_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(relayed().contains("SOM 1 1\r"), 5000);
    QVERIFY(m_window->closeOpenPlugin());
    QVERIFY(!m_window->openPlugin());
}

QTEST_MAIN(TestZephanEndToEnd)
#include "tst_e2e_zephan.moc"
