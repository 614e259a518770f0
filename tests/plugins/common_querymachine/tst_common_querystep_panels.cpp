#include <QtTest>

#include <QPluginLoader>

#include <functional>
#include <memory>

#include "AES67Device.h"
#include "AES67Devices.h"
#include "BoxAnswerer.h"
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"

// The panels whose query steps move in shared code (the AES67 analog window, the
// multi-channel frame, the simple adapters' window) and the Tolm's, loaded the way the host
// loads them: a reply the request engine sets aside moves no step, one it takes still does,
// when it answers the step's own request.
namespace {

const QString unitName = QStringLiteral("Unit-1");

// A unit that answers each queued command at once, unless it is told to keep silent.
class Unit : public QObject
{
    Q_OBJECT
public:
    QList<QByteArray> wire;
    QStringList silent; // command words never answered
    QByteArray dropOnce; // the first command of this word goes unanswered
    std::function<QByteArray(const QByteArray &)> answer;

    void attach(TavroPlugin *plugin)
    {
        m_plugin = plugin;
        connect(plugin, &TavroPlugin::sendVelmarAsciiMsg, this, &Unit::onSend);
    }

public slots:
    void onSend(QString dev, taDevice::e_dev_type, QByteArray bytes)
    {
        wire << bytes;
        const QByteArray word = TavroPlugin::commandWord(bytes);
        if (silent.contains(QString::fromLatin1(word)))
            return;
        if (!dropOnce.isEmpty() && word == dropOnce) {
            dropOnce.clear();
            return;
        }
        const QByteArray reply = answer(bytes);
        QPointer<TavroPlugin> plugin = m_plugin;
        QTimer::singleShot(0, this, [plugin, dev, reply] {
            if (plugin)
                plugin->recvVelmarAsciiMsg(dev, reply);
        });
    }

private:
    QPointer<TavroPlugin> m_plugin;
};

QByteArray dessarAnswer(const QByteArray &command)
{
    const QByteArray word = TavroPlugin::commandWord(command);
    if (word == "GETDEVICENAME")
        return "ACK GETDEVICENAME Unit-1\r\n";
    if (word == "NETCFG")
        return "ACK NETCFG MODE=AUTO IP=192.0.2.40\r\n";
    if (word == "QUERY")
        return "ACK QUERY ID=OFF\r\n";
    return "ACK " + command.trimmed() + "\r\n";
}

QByteArray quivelAnswer(const QByteArray &command)
{
    const QByteArray word = TavroPlugin::commandWord(command);
    if (word == "GSTAT")
        return "ACK GSTAT\r" + QByteArray(67, '\0');
    if (word == "GDT")
        return "ACK GDT 45\r";
    if (word == "GCPR")
        return "ACK GCPR 1:2 2:1\r";
    if (word == "GOP")
        return "ACK GOP 0 81\r";
    if (word == "QUERY")
        return "ACK QUERY ID=OFF POST=0\r";
    return "ACK " + command.trimmed() + "\r";
}

QByteArray tolmAnswer(const QByteArray &command)
{
    const QByteArray word = TavroPlugin::commandWord(command);
    if (word == "GSTAT")
        return "ACK GSTAT\r" + QByteArray(14, '\0');
    if (word == "GDT")
        return "ACK GDT 10\r\n";
    if (word == "GPAD")
        return "ACK GPAD 1 OFF\r\n";
    if (word == "QUERY")
        return "ACK QUERY ID=OFF POST=0\r\n";
    return "ACK " + word + " OFF\r\n";
}

QByteArray caldorAnswer(const QByteArray &command)
{
    if (TavroPlugin::commandWord(command) == "QUERY")
        return "ACK QUERY ID=OFF IG1=25.0 PP1=ON OV1=-20 OM1=OFF OV2=-33 OM2=ON\r\n";
    return "ACK " + command.trimmed() + "\r\n";
}

// One panel's plug-in bound to its unit.
struct Panel
{
    QPluginLoader loader;
    std::unique_ptr<taDevices> list;
    QPointer<TavroPlugin> plugin;
    QPointer<QWidget> window;
    Unit unit;

    explicit Panel(const QString &model)
    {
        loader.setFileName(model == "Dessar" ? QStringLiteral(DESSAR_PLUGIN)
                : model == "Quivel"          ? QStringLiteral(QUIVEL_PLUGIN)
                : model == "Tolm"            ? QStringLiteral(TOLM_PLUGIN)
                                             : QStringLiteral(CALDOR_PLUGIN));
        auto *factory = qobject_cast<TavroPluginFactory *>(loader.instance());
        if (!factory)
            return;
        taDevice *record = nullptr;
        if (model == "Dessar") {
            auto *aes67 = new AES67Devices;
            list.reset(aes67);
            auto *dev = new AES67Device(aes67);
            dev->setName(unitName);
            dev->setModel(model);
            dev->setMcuVersion((1u << 24) | (4u << 16) | 2);
            aes67->addDeviceByName(dev, taDevice::DEV_TYPE_AES67);
            record = dev;
            unit.answer = dessarAnswer;
        } else {
            auto *dante = new DanteDevices;
            list.reset(dante);
            auto *dev = new DanteDevice(dante);
            dev->setName(unitName);
            dev->setModel(model == "Quivel" ? QStringLiteral("Veyra Quivel")
                    : model == "Tolm"       ? QStringLiteral("Veyra Tolm")
                                            : model);
            dev->setMcuVersion(dante->shortVersionFromString("1.3"));
            dev->setFirmwareVersion(dante->versionFromString("4.6.0"));
            dev->setCommandTransport(2);
            dev->setRxChannelNames({ "Out A", "Out B" });
            dev->setDanteDevices(dante);
            dante->addDevice(dev);
            record = dev;
            unit.answer = model == "Quivel" ? quivelAnswer
                : model == "Tolm"           ? tolmAnswer
                                            : caldorAnswer;
        }
        record->setPresent(true);
        plugin = factory->createPlugin(nullptr);
        plugin->setAsciiTimeout(200);
        unit.attach(plugin);
        factory->initPlugin(plugin, list.get(), record);
        window = plugin->mainWindow();
    }
    ~Panel()
    {
        if (plugin)
            plugin->clearVelmarAsciiPendingRequest();
        delete plugin;
    }
    // The window's query machine of the moment.
    QObject *machine() const
    {
        const QList<QObject *> all = window ? window->findChildren<QObject *>() : QList<QObject *>();
        for (QObject *o : all) {
            if (o->metaObject()->indexOfSignal("sendVelmarAsciiGetRequest(QString,QByteArray)") >= 0)
                return o;
        }
        return nullptr;
    }
};

// Hands the plug-in a late answer as soon as the machine asks for `before`: the request is
// queued then, not yet sent, so nothing is in flight when the answer comes.
class LateAnswer : public QObject
{
    Q_OBJECT
public:
    LateAnswer(TavroPlugin *plugin, const QByteArray &answer)
        : m_plugin(plugin)
        , m_answer(answer)
    { }
    QByteArray before;
    bool delivered = false;

public slots:
    void asked(QString, QByteArray bytes)
    {
        if (delivered || bytes != before)
            return;
        delivered = true;
        QTimer::singleShot(0, this, [this] {
            QVERIFY(m_plugin->asciiRequestInFlight().isEmpty());
            m_plugin->recvVelmarAsciiMsg(unitName, m_answer);
        });
    }

private:
    QPointer<TavroPlugin> m_plugin;
    QByteArray m_answer;
};

} // namespace

class TestQueryStepPanels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void setAsideReplyMovesNoStep_data();
    void setAsideReplyMovesNoStep();
    void lateStatusAnswerLeavesErrorsLocked_data();
    void lateStatusAnswerLeavesErrorsLocked();
};

void TestQueryStepPanels::initTestCase()
{
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
}

void TestQueryStepPanels::setAsideReplyMovesNoStep_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("first"); // the first request of each query
    QTest::addColumn<QString>("before"); // how its word came to be one the engine keeps, if it does
    QTest::addColumn<QString>("inFlight"); // while its answer comes
    QTest::addColumn<bool>("moves");

    const struct
    {
        const char *model;
        QByteArray first;
    } panels[] = { { "Dessar", "GETDEVICENAME\r" }, { "Quivel", "GSTAT\r" }, { "Caldor", "QUERY\r" } };
    for (const auto &p : panels) {
        // Set aside by the engine: the late answer a retried request still owes, once its retry
        // has been answered, or the answer to a command sent without waiting while a request
        // of another word waits for its answer.
        QTest::addRow("%s: late answer, another word in flight", p.model)
            << p.model << p.first << "timed out" << "other" << false;
        QTest::addRow("%s: late answer, nothing in flight", p.model)
            << p.model << p.first << "timed out" << "nothing" << false;
        QTest::addRow("%s: answer to a no-wait command, another word in flight", p.model)
            << p.model << p.first << "sent without waiting" << "other" << false;
        // Taken by the engine, and so by the step: with its own word in flight it may be that
        // request's answer; with nothing in flight an answer no request owes ends the idle wait.
        QTest::addRow("%s: late answer, its own word in flight", p.model)
            << p.model << p.first << "timed out" << "own" << true;
        QTest::addRow("%s: an answer no request owes, nothing in flight", p.model)
            << p.model << p.first << "answered" << "nothing" << true;
    }
}

void TestQueryStepPanels::setAsideReplyMovesNoStep()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, first);
    QFETCH(QString, before);
    QFETCH(QString, inFlight);
    QFETCH(bool, moves);

    BoxAnswerer boxes; // the time-out's box is answered Retry, its default
    Panel panel(model);
    QVERIFY2(panel.plugin && panel.window, qPrintable(panel.loader.errorString()));
    const QByteArray word = TavroPlugin::commandWord(first);
    if (before == "timed out")
        panel.unit.dropOnce = word;
    QTRY_VERIFY(panel.machine());
    {
        QSignalSpy finished(panel.machine(), SIGNAL(sm_finished()));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    }
    QCOMPARE(panel.unit.wire.first(), first);
    QCOMPARE(panel.unit.wire.count(first), before == "timed out" ? 2 : 1);
    if (before == "sent without waiting")
        panel.plugin->sendAsciiNoWait(unitName, first);
    // No time-out during the rest of the case.
    panel.plugin->setAsciiTimeout(10000);

    if (inFlight == "own") {
        panel.unit.silent << QString::fromLatin1(word);
    } else {
        panel.unit.silent << "HOLD";
        panel.plugin->queueAsciiSet(unitName, "HOLD 1\r", false);
        QTRY_COMPARE(panel.unit.wire.last(), QByteArray("HOLD 1\r"));
    }
    QVERIFY(QMetaObject::invokeMethod(panel.window, "on_refresh_pushButton_clicked"));
    QObject *machine = panel.machine();
    QVERIFY(machine);
    QSignalSpy asked(machine, SIGNAL(sendVelmarAsciiGetRequest(QString, QByteArray)));
    QSignalSpy finished(machine, SIGNAL(sm_finished()));
    QTRY_COMPARE(asked.count(), 1);
    QCOMPARE(asked.first().at(1).toByteArray(), first);
    if (inFlight == "own")
        QTRY_COMPARE(panel.plugin->asciiRequestInFlight(), first);
    else if (inFlight == "nothing")
        panel.plugin->clearVelmarAsciiPendingRequest();

    panel.plugin->recvVelmarAsciiMsg(unitName, panel.unit.answer(first));
    const auto moved = [&] { return asked.count() > 1 || finished.count() > 0; };
    if (moves) {
        QTRY_VERIFY(moved());
    } else {
        QTest::qWait(150);
        QVERIFY2(!moved(), qPrintable(QString::number(asked.count())));
    }
    QCOMPARE(boxes.seen.size(), before == "timed out" ? 1 : 0);
}

// The status request's answer comes once more, late, with nothing in flight: it answers no
// step, so the query does not end before QUERY's answer and the tabs of the unit that reported
// errors stay disabled. It comes either after QUERY's answer has stopped the query at its POST
// error (the engine takes it, no request owing it), or after a retried status request's answer,
// before the display time-out's request has left (the engine sets it aside, owed by the retry).
void TestQueryStepPanels::lateStatusAnswerLeavesErrorsLocked_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("retried"); // the status request timed out and was sent again
    for (const char *model : { "Quivel", "Tolm" }) {
        QTest::addRow("%s: after the POST error", model) << model << false;
        QTest::addRow("%s: after the retry's answer, the next request not yet sent", model)
            << model << true;
    }
}

void TestQueryStepPanels::lateStatusAnswerLeavesErrorsLocked()
{
    QFETCH(QString, model);
    QFETCH(bool, retried);
    BoxAnswerer boxes; // the time-out's box is answered Retry, its default
    Panel panel(model);
    QVERIFY2(panel.plugin && panel.window, qPrintable(panel.loader.errorString()));
    const auto answer = panel.unit.answer;
    panel.unit.answer = [answer](const QByteArray &command) {
        return TavroPlugin::commandWord(command) == "QUERY"
            ? QByteArray("ACK QUERY ID=OFF POST=12\r\n")
            : answer(command);
    };
    const QByteArray late = panel.unit.answer("GSTAT\r");
    if (retried)
        panel.unit.dropOnce = "GSTAT";
    QTRY_VERIFY(panel.machine());
    QSignalSpy finished(panel.machine(), SIGNAL(sm_finished()));
    LateAnswer lateAnswer(panel.plugin, late);
    if (retried) {
        lateAnswer.before = "GDT\r";
        QVERIFY(connect(panel.machine(), SIGNAL(sendVelmarAsciiGetRequest(QString, QByteArray)),
            &lateAnswer, SLOT(asked(QString, QByteArray))));
    }
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts().filter("Device has errors").size(), 1, 10000);
    QTRY_VERIFY(panel.plugin->asciiRequestInFlight().isEmpty());
    QCOMPARE(panel.unit.wire.count("GSTAT\r"), retried ? 2 : 1);
    if (retried)
        QVERIFY(lateAnswer.delivered);
    else
        panel.plugin->recvVelmarAsciiMsg(unitName, late);
    QTest::qWait(150);
    QCOMPARE(finished.count(), 0);
    auto *frame = panel.window->findChild<QWidget *>("plugin_frame");
    QVERIFY(frame);
    QVERIFY(!frame->isEnabled());
    QCOMPARE(boxes.seen.size(), retried ? 2 : 1);
}

QTEST_MAIN(TestQueryStepPanels)
#include "tst_common_querystep_panels.moc"
