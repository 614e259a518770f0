#include "PluginTestSupport.h"
#include "StubPlugin.h"
#include "TavroPlugin.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

const QString dev = QStringLiteral("Dev-1");

using TestPlugin = StubPlugin;

class TestFactory : public TavroPluginFactory
{
public:
    QString feature = QStringLiteral("NA");
    TavroPlugin *createPlugin(QWidget *) override { return nullptr; }
    QString pluginName() const override { return {}; }
    QString pluginVersion() const override { return {}; }
    QString manufacturerId() const override { return {}; }
    QString manufacturerName() const override { return {}; }
    QString productId() const override { return {}; }
    QStringList modelIds() const override { return {}; }
    void initPlugin(TavroPlugin *, taDevices *, taDevice *) override { }
    QStringList modelNames() const override { return {}; }
    QPixmap pluginImage() const override { return {}; }
    bool hasPresets() const override { return true; }
    int presetCount() const override { return 10; }
    QString minMcuVersion() const override { return {}; }
    int pluginKind() const override { return 0; }
    int aes67RxChannelCount() const override { return 0; }
    int aes67TxChannelCount() const override { return 0; }
    QString minFeatureVersion() const override { return feature; }
};

} // namespace

class EngineTest : public QObject
{
    Q_OBJECT

private:
    taDevice *m_device = nullptr;
    taDevices *m_list = nullptr;
    TestPlugin *m_plugin = nullptr;
    FakeHost *m_host = nullptr;
    BoxAnswerer *m_boxes = nullptr;

    void reply(const char *text) { m_plugin->recvVelmarAsciiMsg(dev, QByteArray(text)); }
    // Lets pending single shots run without waiting for any reply timer.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(10);
        }
    }

private slots:
    void init()
    {
        m_device = new taDevice;
        m_device->setName(dev);
        m_device->setDevType(taDevice::e_dev_type(1));
        m_device->setPresent(true);
        m_list = new taDevices;
        m_plugin = new TestPlugin;
        m_host = new FakeHost;
        m_host->attach(m_plugin);
        m_boxes = new BoxAnswerer;
        m_plugin->setDevice(m_device);
        m_plugin->setDevices(m_list);
    }

    void cleanup()
    {
        delete m_boxes;
        delete m_plugin;
        delete m_host;
        delete m_list;
        delete m_device;
    }

    void queueOrder_data()
    {
        QTest::addColumn<QStringList>("sets");
        QTest::addColumn<QStringList>("gets");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("three sets") << QStringList { "A\r", "B\r", "C\r" } << QStringList {}
                                    << QStringList { "send A\r", "send B\r", "send C\r", "gui" };
        QTest::newRow("get waits for the sets")
            << QStringList { "A\r", "B\r" } << QStringList { "G\r" }
            << QStringList { "send A\r", "send B\r", "gui", "send G\r", "gui" };
        QTest::newRow("gets only") << QStringList {} << QStringList { "G\r", "H\r" }
                                   << QStringList { "gui", "send G\r", "gui", "send H\r", "gui" };
    }

    // One request on the wire at a time, sets before gets, the next one only on a reply.
    void queueOrder()
    {
        QFETCH(QStringList, sets);
        QFETCH(QStringList, gets);
        QFETCH(QStringList, events);
        for (const QString &g : gets)
            m_plugin->queueAsciiGet(dev, g.toLatin1());
        for (const QString &s : sets)
            m_plugin->queueAsciiSet(dev, s.toLatin1(), false);
        const int total = sets.size() + gets.size();
        for (int n = 1; n <= total; ++n) {
            QTRY_COMPARE(m_host->sent.size(), n);
            settle();
            QCOMPARE(m_host->sent.size(), n);
            QVERIFY(m_plugin->asciiTimer()->isActive());
            reply("ACK X\r");
        }
        QCOMPARE(m_host->events, events);
        QVERIFY(!m_plugin->asciiTimer()->isActive());
    }

    void requestLog_data()
    {
        QTest::addColumn<bool>("asGet");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<bool>("logged");
        QTest::newRow("get") << true << QByteArray("QUERY\r") << true;
        QTest::newRow("BTS get") << true << QByteArray("BTS 1\r") << false;
        QTest::newRow("BTS set") << false << QByteArray("BTS 1\r") << true;
    }

    void requestLog()
    {
        QFETCH(bool, asGet);
        QFETCH(QByteArray, command);
        QFETCH(bool, logged);
        if (asGet)
            m_plugin->queueAsciiGet(dev, command);
        else
            m_plugin->queueAsciiSet(dev, command, false);
        QTRY_COMPARE(m_host->sent.size(), 1);
        const QStringList expected = logged
            ? QStringList { "Command Request:", "    Dev-1 - " + QString::fromLatin1(command) }
            : QStringList {};
        QCOMPARE(m_host->log, expected);
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("logged");
        QTest::addColumn<bool>("changedAfter");
        QTest::addColumn<QStringList>("status");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QList<bool>>("stored");
        QTest::newRow("ACK SAVE") << QByteArray("ACK SAVE 0\r") << true << false
                                  << QStringList { "Saving preset to device...",
                                         "Preset saved to device." }
                                  << QStringList {} << QList<bool> { true };
        QTest::newRow("NACK SAVE") << QByteArray("NACK SAVE 0\r") << true << true
                                   << QStringList { "Saving preset to device...",
                                          "Preset save to device failed...  (refused by the device)" }
                                   << QStringList {} << QList<bool> { false };
        QTest::newRow("bare NACK to SAVE")
            << QByteArray("NACK\r\n") << true << true
            << QStringList { "Saving preset to device...",
                   "Preset save to device failed...  (refused by the device)" }
            << QStringList {} << QList<bool> { false };
        QTest::newRow("ACK LOAD") << QByteArray("ACK LOAD 3\r") << true << true
                                  << QStringList { "Saving preset to device...",
                                         "Preset loaded from device." }
                                  << QStringList {} << QList<bool> {};
        QTest::newRow("NACK LOAD")
            << QByteArray("NACK LOAD 3\r") << true << true
            << QStringList { "Saving preset to device...",
                   "Preset load from device failed...  (no preset saved)" }
            << QStringList { "Warning:  Preset load from device." } << QList<bool> {};
        QTest::newRow("ACK BTSONG")
            << QByteArray("ACK BTSONG tune\r") << false << true
            << QStringList { "Saving preset to device..." } << QStringList {} << QList<bool> {};
        QTest::newRow("no ACK") << QByteArray("HELLO\r") << false << true
                                << QStringList { "Saving preset to device..." } << QStringList {}
                                << QList<bool> {};
    }

    // Whatever the reply says, it ends the wait and the next request goes.
    void replies()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, logged);
        QFETCH(bool, changedAfter);
        QFETCH(QStringList, status);
        QFETCH(QStringList, boxes);
        QFETCH(QList<bool>, stored);
        m_plugin->queueAsciiSet(dev, "IG 1 3.0\r", true);
        QVERIFY(m_plugin->settingsChanged());
        QCOMPARE(m_host->pluginStatus.value(0),
            qMakePair(QStringLiteral("Device connected - Settings have changed"), true));
        m_plugin->storePreset(0);
        m_plugin->queueAsciiGet(dev, "QUERY\r");
        QTRY_COMPARE(m_host->sent.size(), 1);
        reply("ACK IG 1 3.0\r");
        QCOMPARE(m_host->sent.value(1), dev + ":SAVE 0\r");
        QVERIFY(m_plugin->settingsChanged());
        m_host->log.clear();
        reply(text.constData());
        QCOMPARE(m_host->sent.value(2), dev + ":QUERY\r");
        QCOMPARE(m_host->log.contains("Command Response:"), logged);
        if (logged)
            QVERIFY(m_host->log.contains("    Dev-1 - " + QString::fromLatin1(text)));
        QCOMPARE(m_plugin->settingsChanged(), changedAfter);
        QCOMPARE(m_host->mainStatus, status);
        QCOMPARE(m_boxes->texts(), boxes);
        QCOMPARE(m_host->storeResults, stored);
    }

    void storeRefusal_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("inFlight");
        QTest::addColumn<bool>("refused");
        QTest::newRow("NACK SAVE") << QByteArray("NACK SAVE\r\n") << QByteArray() << true;
        QTest::newRow("NACK SAVE 0") << QByteArray("NACK SAVE 0\r") << QByteArray("SAVE 0\r") << true;
        QTest::newRow("bare NACK to SAVE") << QByteArray("NACK\r\n") << QByteArray("SAVE 0\r") << true;
        QTest::newRow("bare NACK to LOAD") << QByteArray("NACK\r\n") << QByteArray("LOAD 3\r") << false;
        QTest::newRow("NACK of another word while SAVE waits")
            << QByteArray("NACK LOCKP\r\n") << QByteArray("SAVE 0\r") << false;
        QTest::newRow("NACK SAVEX") << QByteArray("NACK SAVEX\r\n") << QByteArray() << false;
        QTest::newRow("ACK SAVE") << QByteArray("ACK SAVE 3\r\n") << QByteArray("SAVE 3\r") << false;
    }

    void storeRefusal()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, inFlight);
        QFETCH(bool, refused);
        QCOMPARE(TavroPlugin::refusesStore(reply, inFlight), refused);
    }

    void storeWait_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("stored");
        QTest::newRow("acknowledged") << QByteArray("ACK SAVE 0\r") << true;
        QTest::newRow("refused") << QByteArray("NACK SAVE 0\r") << false;
        QTest::newRow("refused, bare NACK") << QByteArray("NACK\r") << false;
        QTest::newRow("no answer") << QByteArray() << false;
    }

    // The close prompt's wait for the power-on store ends on any answer or its time limit.
    void storeWait()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, stored);
        m_plugin->setAsciiTimeout(60000);
        connect(m_plugin, &TavroPlugin::sendVelmarAsciiMsg, this,
            [this, answer](QString, taDevice::e_dev_type, QByteArray bytes) {
                if (bytes.startsWith("SAVE") && !answer.isEmpty())
                    QTimer::singleShot(0, this, [this, answer] { reply(answer); });
            });
        m_plugin->queueAsciiSet(dev, "IG 1 0.0\r", true);
        m_plugin->storePreset(0);
        QTRY_COMPARE(m_host->sent.size(), 1);
        reply("ACK IG\r");
        QCOMPARE(TavroPlugin::waitForPresetStore(m_plugin, answer.isEmpty() ? 50 : 60000), stored);
        QCOMPARE(m_plugin->settingsChanged(), !stored);
        QCOMPARE(m_plugin->presetStorePending(), answer.isEmpty());
        QVERIFY(!TavroPlugin::waitForPresetStore(nullptr, 10));
    }

    void otherDeviceIgnored()
    {
        m_plugin->queueAsciiSet(dev, "A\r", false);
        m_plugin->queueAsciiSet(dev, "B\r", false);
        QTRY_COMPARE(m_host->sent.size(), 1);
        m_plugin->recvVelmarAsciiMsg("dev-1", "ACK A\r");
        m_plugin->recvVelmarAsciiMsg("Dev-2", "ACK A\r");
        QCOMPARE(m_host->sent.size(), 1);
        QVERIFY(m_plugin->asciiTimer()->isActive());
    }

    void presets()
    {
        QSignalSpy changed(m_plugin, &TavroPlugin::deviceChanged);
        m_plugin->queueAsciiSet(dev, "IG 1 0.0\r", true);
        m_plugin->recallPreset(3);
        QCOMPARE(changed.count(), 1);
        m_plugin->storePreset(0);
        m_plugin->queueAsciiSet(dev, "IG 2 0.0\r", true);
        QTRY_COMPARE(m_host->sent.size(), 1);
        reply("ACK IG\r");
        reply("ACK LOAD 3\r");
        QCOMPARE(m_host->sent.mid(0, 3),
            (QStringList { dev + ":IG 1 0.0\r", dev + ":LOAD 3\r", dev + ":SAVE 0\r" }));
        QVERIFY(m_plugin->settingsChanged());
        // The store clears the flag although a changing set still waits behind it.
        reply("ACK SAVE 0\r");
        QVERIFY(!m_plugin->settingsChanged());
        QCOMPARE(m_host->mainStatus,
            (QStringList { "Loading preset from device...", "Saving preset to device...",
                "Preset loaded from device.", "Preset saved to device." }));
        m_plugin->queueAsciiSet(dev, "IG 3 0.0\r", true);
        QVERIFY(m_plugin->settingsChanged());
        m_device->setPresent(false);
        QVERIFY(!m_plugin->settingsChanged());
        m_plugin->setUnappliedChanges(true);
        QVERIFY(!m_plugin->unappliedChanges());
    }

    void timeout_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("loseWhileOpen");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("closes");
        const QString timedOut = "Warning:  Communications with the device have timed out.";
        const QString lost = "Warning:  Communications with the device have failed.";
        QTest::newRow("retry") << int(QMessageBox::Retry) << false
                               << QStringList { dev + ":SAVE 1\r", dev + ":SAVE 1\r" }
                               << QStringList { timedOut } << 0;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false
                                << QStringList { dev + ":SAVE 1\r" } << QStringList { timedOut }
                                << 1;
        QTest::newRow("lost while asking")
            << int(QMessageBox::Retry) << true << QStringList { dev + ":SAVE 1\r" }
            << QStringList { timedOut, lost } << 1;
    }

    void timeout()
    {
        QFETCH(int, answer);
        QFETCH(bool, loseWhileOpen);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, boxes);
        QFETCH(int, closes);
        m_boxes->answers << QMessageBox::StandardButton(answer);
        m_boxes->onceOpen = [this, loseWhileOpen] {
            // The re-sent request must not time out again while the test looks on.
            m_plugin->setAsciiTimeout(60000);
            if (loseWhileOpen) {
                m_device->setPresent(false);
                m_device->emitPresenceChanged();
            }
        };
        m_plugin->setAsciiTimeout(20);
        m_plugin->storePreset(1);
        m_plugin->queueAsciiSet(dev, "B\r", false);
        QTRY_COMPARE(m_boxes->seen.size(), boxes.size());
        QTRY_COMPARE(m_host->closeRequests, closes);
        settle();
        QCOMPARE(m_boxes->texts(), boxes);
        QCOMPARE(
            m_boxes->seen.first().informative, QStringLiteral("Do you want to retry or cancel?"));
        QCOMPARE(m_boxes->seen.first().detailed,
            QStringLiteral("Canceling the operation will close the control plugin."));
        QCOMPARE(m_boxes->seen.first().defaultButton, QMessageBox::Retry);
        QCOMPARE(m_host->timeouts, 1);
        QCOMPARE(m_host->sent, sent);
        QCOMPARE(m_host->storeResults, closes ? QList<bool> { false } : QList<bool> {});
        if (!closes) {
            // The re-sent request waits for its own reply before the next one goes.
            m_plugin->asciiTimer()->stop();
            reply("ACK SAVE 1\r");
            QCOMPARE(m_host->sent.last(), dev + ":B\r");
        }
    }

    // A reply that comes while the box is open has moved the queue on: Retry must not put
    // the next request on the wire a second time.
    void retryAfterLateReply()
    {
        m_boxes->answers << QMessageBox::Retry;
        m_boxes->onceOpen = [this] { reply("ACK A\r"); };
        m_plugin->queueAsciiSet(dev, "A\r", false);
        m_plugin->queueAsciiSet(dev, "B\r", false);
        m_plugin->queueAsciiSet(dev, "C\r", false);
        QTRY_COMPARE(m_host->sent.size(), 1);
        m_plugin->handleVelmarAsciiRequestTimeout();
        QCOMPARE(m_host->sent, (QStringList { dev + ":A\r", dev + ":B\r" }));
        settle();
        QCOMPARE(m_host->sent.size(), 2);
        reply("ACK B\r");
        QCOMPARE(m_host->sent.last(), dev + ":C\r");
        // Sent once, answered once: no answer of "A" is owed, and another is a reply like any.
        QVERIFY(!m_plugin->willSetAside("ACK A\r"));
        reply("ACK A\r");
        QVERIFY(m_plugin->asciiRequestInFlight().isEmpty());
    }

    // When a reply is set aside as a late answer: the answer a retried request still owes once
    // its retry is answered, unless its own word is in flight again; the late answer of a
    // request given up only while a request of another word is in flight. Steps: "set X" queues "X\r", "nowait X" sends it without waiting, "ack X" is the
    // bound device's "ACK X\r", "handler X" the same reply whose window handler sends "X\r"
    // without waiting once it has asked willSetAside, "timeout" is the reply timer's (Retry
    // where a box asks), "bind" binds the second device, "rebind" the same one again, "settle"
    // lets the 5 ms starts run. The trace holds the sends, "<X" per reply ("<X aside" when the
    // engine said beforehand it would set it aside, "... set aside" when it did so after saying
    // no) and "~" per settle.
    void lateAnswers_data()
    {
        QTest::addColumn<bool>("noConnect");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("trace");
        QTest::newRow("dropped, then its late answer starts the next")
            << true << QStringList { "set A", "set B", "settle", "timeout", "ack A", "settle" }
            << QStringList { "~", ">Dev-1:A", "<A", ">Dev-1:B", "~" };
        QTest::newRow("retried, both answers come")
            << false
            << QStringList { "set A", "set B", "set C", "settle", "timeout", "ack A", "ack A",
                   "ack B" }
            << QStringList { "~", ">Dev-1:A", ">Dev-1:A", "<A", ">Dev-1:B", "<A aside", "<B",
                   ">Dev-1:C" };
        QTest::newRow("next request of the same word")
            << true
            << QStringList { "set A 1", "settle", "timeout", "set A 2", "settle", "ack A 1",
                   "set C", "settle", "ack A 2", "ack C" }
            << QStringList { "~", ">Dev-1:A 1", "~", ">Dev-1:A 2", "<A 1", "~", ">Dev-1:C",
                   "<A 2 aside", "<C" };
        // Matching by word ends here: the late answer to "A 1" cannot be told from the answer
        // to "A 2" in flight, so it ends that wait and "C" goes out; "A 2"'s own answer then
        // comes while "C" waits and is the one set aside.
        QTest::newRow("two queued of the same word")
            << false
            << QStringList { "set A 1", "set A 2", "set C", "settle", "timeout", "ack A 1",
                   "ack A 1", "ack A 2", "ack C" }
            << QStringList { "~", ">Dev-1:A 1", ">Dev-1:A 1", "<A 1", ">Dev-1:A 2", "<A 1",
                   ">Dev-1:C", "<A 2 aside", "<C" };
        // A request answered through its retry still owes one answer: that one is set aside
        // with nothing in flight too, and so the idle wait goes on; a third "A", which no
        // request accounts for, is a reply like any other and ends the idle wait.
        QTest::newRow("retried, its late answer with nothing in flight")
            << false
            << QStringList { "set A", "settle", "timeout", "ack A", "set B", "ack A", "ack A",
                   "settle" }
            << QStringList { "~", ">Dev-1:A", ">Dev-1:A", "<A", "<A aside", "<A", ">Dev-1:B",
                   "~" };
        // While a new request of its word is in flight the owed answer cannot be told from
        // that request's: the first "A" ends the wait, and the one still owed is set aside
        // when it comes, whatever is in flight then.
        QTest::newRow("retried, then a new request of its word")
            << false
            << QStringList { "set A", "settle", "timeout", "ack A", "set A", "settle", "ack A",
                   "ack A", "set B", "settle", "ack B" }
            << QStringList { "~", ">Dev-1:A", ">Dev-1:A", "<A", "~", ">Dev-1:A", "<A",
                   "<A aside", "~", ">Dev-1:B", "<B" };
        QTest::newRow("another device bound")
            << true
            << QStringList { "nowait P", "set A", "settle", "timeout", "bind", "set B", "settle",
                   "ack A", "set C", "settle", "ack P", "settle" }
            << QStringList { "~", ">Dev-1:A", "~", ">Dev-2:B", "<A", "~", ">Dev-2:C", "<P",
                   "~" };
        // "A" went to the first device and times out once the second is bound: its word says
        // nothing of the second device, whose answer with that word ends the wait in flight.
        QTest::newRow("another device bound while a request is in flight")
            << true
            << QStringList { "set A", "settle", "bind", "timeout", "set B", "set C", "settle",
                   "ack A", "ack C" }
            << QStringList { "~", ">Dev-1:A", "~", ">Dev-2:B", "<A", ">Dev-2:C", "<C" };
        // willSetAside says what the engine would do with the reply as it stands: a handler
        // that then sends the reply's own word without waiting makes the engine set it aside,
        // and "B" still waits.
        QTest::newRow("handler sends the reply's word after asking")
            << true << QStringList { "set B", "set C", "settle", "handler P", "ack B" }
            << QStringList { "~", ">Dev-1:B", "<P set aside", "<B", ">Dev-1:C" };
        QTest::newRow("same device bound again")
            << true
            << QStringList { "nowait P", "set A", "settle", "timeout", "rebind", "set B",
                   "settle", "ack A", "ack P", "ack B" }
            << QStringList { "~", ">Dev-1:A", "~", ">Dev-1:B", "<A aside", "<P aside", "<B" };
    }

    void lateAnswers()
    {
        QFETCH(bool, noConnect);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, trace);
        taDevice other;
        other.setName(QStringLiteral("Dev-2"));
        other.setDevType(taDevice::e_dev_type(1));
        other.setPresent(true);
        TestPlugin plugin;
        FakeHost host;
        host.attach(&plugin);
        plugin.setAsciiTimeout(60000);
        const auto bind = [&](taDevice *device) {
            if (noConnect)
                plugin.setDeviceNoConnect(device);
            else
                plugin.setDevice(device);
        };
        bind(m_device);
        QStringList seen;
        for (const QString &step : steps) {
            const int sentBefore = host.sent.size();
            const QString arg = step.section(' ', 1);
            const QByteArray bytes = arg.toLatin1() + '\r';
            const QString name = plugin.deviceName();
            if (step.startsWith("set ")) {
                plugin.queueAsciiSet(name, bytes, false);
            } else if (step.startsWith("nowait ")) {
                plugin.sendAsciiNoWait(name, bytes);
            } else if (step == "timeout") {
                plugin.handleVelmarAsciiRequestTimeout();
            } else if (step == "bind") {
                bind(&other);
            } else if (step == "rebind") {
                bind(m_device);
            } else if (step == "settle") {
                seen << "~";
                settle();
            } else if (step.startsWith("ack ") || step.startsWith("handler ")) {
                const QByteArray answer = "ACK " + bytes;
                const bool aside = plugin.willSetAside(answer);
                if (step.startsWith("handler "))
                    plugin.sendAsciiNoWait(name, bytes);
                const QByteArray inFlight = plugin.asciiRequestInFlight();
                const bool waiting = plugin.asciiTimer()->isActive();
                const int logged = host.log.size();
                plugin.recvVelmarAsciiMsg(name, answer);
                // An answer the engine takes is logged; one it sets aside is not.
                const bool setAside = host.log.size() == logged;
                seen << "<" + arg + (aside ? " aside" : "") + (setAside && !aside ? " set aside" : "");
                if (setAside) {
                    // Set aside: the wait in flight, or the idle wait, goes on untouched.
                    QCOMPARE(plugin.asciiRequestInFlight(), inFlight);
                    QCOMPARE(plugin.asciiTimer()->isActive(), waiting);
                }
                if (step.startsWith("ack "))
                    QCOMPARE(setAside, aside);
            } else {
                QFAIL(qPrintable("unknown step " + step));
            }
            for (int i = sentBefore; i < host.sent.size(); ++i)
                seen << ">" + host.sent.at(i).chopped(1);
        }
        QCOMPARE(seen, trace);
        QVERIFY(m_boxes->seen.size() == (noConnect ? 0 : steps.count("timeout")));
    }

    // A request queued while the box is open waits for the re-sent one's reply.
    void queuedDuringTimeout()
    {
        m_boxes->answers << QMessageBox::Retry;
        m_boxes->onceOpen = [this] { m_plugin->queueAsciiSet(dev, "B\r", false); };
        m_plugin->queueAsciiSet(dev, "A\r", false);
        QTRY_COMPARE(m_host->sent.size(), 1);
        m_plugin->handleVelmarAsciiRequestTimeout();
        settle();
        m_plugin->processVelmarAsciiPendRequests();
        QCOMPARE(m_host->sent, (QStringList { dev + ":A\r", dev + ":A\r" }));
        reply("ACK A\r");
        QCOMPARE(m_host->sent.last(), dev + ":B\r");
    }

    // Requests left behind by a given-up request go out with the next append.
    void noStallAfterCancel()
    {
        m_boxes->answers << QMessageBox::Cancel;
        m_plugin->queueAsciiSet(dev, "A\r", false);
        m_plugin->queueAsciiSet(dev, "B\r", false);
        QTRY_COMPARE(m_host->sent.size(), 1);
        m_plugin->handleVelmarAsciiRequestTimeout();
        QCOMPARE(m_host->closeRequests, 1);
        m_plugin->queueAsciiSet(dev, "C\r", false);
        QTRY_COMPARE(m_host->sent, (QStringList { dev + ":A\r", dev + ":B\r" }));
    }

    void noConnect()
    {
        taDevice device;
        device.setName(dev);
        TestPlugin plugin;
        FakeHost host;
        host.attach(&plugin);
        plugin.setDeviceNoConnect(&device);
        plugin.queueAsciiSet(dev, "A\r", false);
        plugin.queueAsciiSet(dev, "B\r", false);
        QTRY_COMPARE(host.sent.size(), 1);
        device.emitPresenceChanged();
        plugin.handleVelmarAsciiRequestTimeout();
        QCOMPARE(host.timeouts, 1);
        // Dropped without a retry; the queue waits for the owner, here its next request.
        settle();
        QCOMPARE(host.sent, QStringList { dev + ":A\r" });
        plugin.queueAsciiSet(dev, "C\r", false);
        QTRY_COMPARE(host.sent, (QStringList { dev + ":A\r", dev + ":B\r" }));
        settle();
        QCOMPARE(host.closeRequests, 0);
        QVERIFY(m_boxes->seen.isEmpty());
        QVERIFY(plugin.getNoConnectFlag());
    }

    // A refused recall shows its warning before the next request goes out.
    void refusedRecallWarnsFirst()
    {
        QStringList sentWhileOpen;
        m_boxes->whileOpen = [&](const BoxAnswerer::Seen &) { sentWhileOpen = m_host->sent; };
        m_plugin->recallPreset(3);
        m_plugin->queueAsciiGet(dev, "QUERY\r");
        QTRY_COMPARE(m_host->sent.size(), 1);
        reply("NACK LOAD 3\r");
        QCOMPARE(m_boxes->texts(), QStringList { "Warning:  Preset load from device." });
        QCOMPARE(sentWhileOpen, QStringList { dev + ":LOAD 3\r" });
        QTRY_COMPARE(m_host->sent, (QStringList { dev + ":LOAD 3\r", dev + ":QUERY\r" }));
        settle();
        QCOMPARE(m_host->sent.size(), 2);
    }

    void lostDevice()
    {
        QSignalSpy toView(m_plugin, &TavroPlugin::switchToDeviceView);
        QSignalSpy availability(m_plugin, &TavroPlugin::deviceAvailabilityChanged);
        m_device->setPresent(false);
        m_device->emitPresenceChanged();
        QTRY_COMPARE(m_host->closeRequests, 1);
        QTRY_VERIFY(availability.count() >= 2);
        settle();
        QCOMPARE(m_host->closeRequests, 1);
        QCOMPARE(toView.count(), 1);
        QCOMPARE(m_boxes->seen.size(), 1);
        QCOMPARE(m_boxes->seen.first().informative,
            QStringLiteral("The control plugin will be closed, as the device\r\n has been "
                           "lost on the currently selected network."));
        QCOMPARE(m_boxes->seen.first().detailed, QStringLiteral("Closing the control plugin."));
    }

    void noWait()
    {
        m_plugin->sendAsciiNoWait(dev, "GETAUDIOLEVEL\r");
        QCOMPARE(m_host->noWait, QStringList { dev + ":GETAUDIOLEVEL\r" });
        QVERIFY(!m_plugin->asciiTimer()->isActive());
        QVERIFY(m_host->log.isEmpty());
    }

    // The answer to a word sent without waiting reaches the window but ends no wait, unless
    // the request in flight is that word; every other reply ends it as before.
    void noWaitReplies_data()
    {
        QTest::addColumn<QByteArray>("noWait");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("endsWait");
        QTest::newRow("poll answer") << QByteArray("BTS\r") << QByteArray("ACK BTS 3\r") << false;
        QTest::newRow("poll refused") << QByteArray("BTS\r") << QByteArray("NACK BTS\r") << false;
        QTest::newRow("level poll") << QByteArray("GETAUDIOLEVEL\r")
                                    << QByteArray("ACK GETAUDIOLEVEL TX1=1 TX2=0\r") << false;
        QTest::newRow("in-flight word") << QByteArray("BTS\r") << QByteArray("ACK OV 2 -30\r")
                                        << true;
        QTest::newRow("in flight and polled") << QByteArray("OV 2 -30\r")
                                              << QByteArray("ACK OV 2 -30\r") << true;
        QTest::newRow("other word") << QByteArray("BTS\r") << QByteArray("ACK BTSIGNAL -70\r")
                                    << true;
        QTest::newRow("no word") << QByteArray("BTS\r") << QByteArray("ACK\r") << true;
        QTest::newRow("not ACK") << QByteArray("BTS\r") << QByteArray("BTS 3\r") << true;
        QTest::newRow("json") << QByteArray("BTS\r") << QByteArray("{\"BTS\":3}") << true;
        QTest::newRow("binary") << QByteArray("BTS\r") << QByteArray("\xC5\x00\xFF", 3) << true;
        QTest::newRow("leading NUL") << QByteArray("BTS\r") << QByteArray("\0ACK BTS 3", 10)
                                     << true;
    }

    void noWaitReplies()
    {
        QFETCH(QByteArray, noWait);
        QFETCH(QByteArray, answer);
        QFETCH(bool, endsWait);
        m_boxes->answers << QMessageBox::Retry;
        m_boxes->onceOpen = [this] { m_plugin->setAsciiTimeout(60000); };
        m_plugin->queueAsciiSet(dev, "OV 2 -30\r", true);
        m_plugin->queueAsciiGet(dev, "QUERY\r");
        QTRY_COMPARE(m_host->sent.size(), 1);
        m_plugin->sendAsciiNoWait(dev, noWait);
        reply(answer.constData());
        QCOMPARE(m_plugin->lastReplyAnsweredNoWait(), !endsWait);
        if (endsWait) {
            QCOMPARE(m_host->sent, (QStringList { dev + ":OV 2 -30\r", dev + ":QUERY\r" }));
            return;
        }
        // Still waiting: its own time-out retries it, and its own answer moves the queue.
        QVERIFY(m_plugin->asciiTimer()->isActive());
        m_plugin->setAsciiTimeout(20);
        m_plugin->asciiTimer()->start(20);
        QTRY_COMPARE(m_boxes->seen.size(), 1);
        QCOMPARE(m_host->sent, (QStringList { dev + ":OV 2 -30\r", dev + ":OV 2 -30\r" }));
        reply("ACK OV 2 -30\r");
        QCOMPARE(m_host->sent.last(), dev + ":QUERY\r");
    }

    // However many words go out without waiting, the history stays bounded and recent words
    // still count.
    void noWaitHistoryBounded()
    {
        for (int i = 0; i < 1000; ++i)
            m_plugin->sendAsciiNoWait(dev, QStringLiteral("POLL%1\r").arg(i).toLatin1());
        m_plugin->sendAsciiNoWait(dev, "BTS\r");
        m_plugin->queueAsciiSet(dev, "OV 2 -30\r", false);
        QTRY_COMPARE(m_host->sent.size(), 1);
        reply("ACK BTS 3\r");
        QVERIFY(m_plugin->lastReplyAnsweredNoWait());
        reply("ACK POLL0 1\r");
        QVERIFY(!m_plugin->lastReplyAnsweredNoWait());
        QVERIFY(!m_plugin->asciiTimer()->isActive());
    }

    void aes67_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("matches");
        QTest::newRow("byte 2 matches") << QByteArray::fromHex("0000a1ff") << true;
        QTest::newRow("byte 2 differs") << QByteArray::fromHex("0000a2ff") << false;
        QTest::newRow("too short") << QByteArray::fromHex("a1a1") << false;
    }

    void aes67()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, matches);
        m_plugin->queueAES67Get(dev, QByteArray::fromHex("b0"));
        m_plugin->queueAES67Set(dev, QByteArray::fromHex("a10203"));
        QTRY_COMPARE(m_host->aes67.size(), 1);
        QCOMPARE(m_host->aes67.first(), dev + ":a10203");
        m_plugin->recvAES67Config(dev, answer);
        QCOMPARE(m_host->aes67.size(), matches ? 2 : 1);
        QVERIFY(m_host->log.isEmpty());
    }

    // The AES67 channel asks like the ASCII one but leaves the ASCII timeout signal alone.
    void aes67Timeout()
    {
        m_boxes->answers << QMessageBox::Retry;
        m_plugin->queueAES67Set(dev, QByteArray::fromHex("a1"));
        QTRY_COMPARE(m_host->aes67.size(), 1);
        m_plugin->handleVelmarAES67RequestTimeout();
        QCOMPARE(m_host->aes67, (QStringList { dev + ":a1", dev + ":a1" }));
        QCOMPARE(m_boxes->texts(),
            QStringList { "Warning:  Communications with the device have timed out." });
        QCOMPARE(m_host->timeouts, 0);
        m_plugin->recvAES67Config(dev, QByteArray::fromHex("0000a1"));
        m_plugin->queueAES67Get(dev, QByteArray::fromHex("b2"));
        QTRY_COMPARE(m_host->aes67.size(), 3);
    }

    void featureVersion_data()
    {
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<quint32>("firmware");
        QTest::addColumn<bool>("meets");
        QTest::newRow("NA") << "NA" << 0xFFFFFFFFu << false;
        QTest::newRow("exactly") << "4.5.0" << ((4u << 24) | (5u << 16)) << true;
        QTest::newRow("below") << "4.5.0" << ((4u << 24) | (4u << 16) | 9u) << false;
        QTest::newRow("major above") << "4.5.0" << (5u << 24) << true;
    }

    void featureVersion()
    {
        QFETCH(QString, minimum);
        QFETCH(quint32, firmware);
        QFETCH(bool, meets);
        TestFactory factory;
        factory.feature = minimum;
        m_device->setFirmwareVersion(firmware);
        QVERIFY(!m_plugin->meetsMinFeatureVersion());
        m_plugin->setFactory(&factory);
        QCOMPARE(m_plugin->meetsMinFeatureVersion(), meets);
        TestPlugin unbound;
        unbound.setFactory(&factory);
        QVERIFY(!unbound.meetsMinFeatureVersion());
        QCOMPARE(unbound.deviceName(), QString());
    }
};

QTEST_MAIN(EngineTest)
#include "tst_pluginframework_engine.moc"
