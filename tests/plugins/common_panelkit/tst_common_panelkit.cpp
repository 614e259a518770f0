/*
 * Tests the helpers that plug-in panels share: showing device state in widgets, sending commands,
 * polling levels, subscribing to metering and closing in the right order. Each test row gets a
 * fresh device, a stub plug-in pointing at it, and a recorder that turns the plug-in's signals
 * into strings, so that order can be compared as a list. Queued commands and the waiting helpers
 * need a running event loop, which is why many checks retry and why timers are set before a
 * blocking call. Several widgets start in the opposite state to the expected one, so that a helper
 * which does nothing fails.
 */
#include "DanteDeviceRoute.h"
#include "PanelKit.h"

#include "BoxAnswerer.h"
#include "DanteDevice.h"
#include "StubPlugin.h"
#include "TavroPlugin.h"
#include "VmLED.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QtTest>

#include <memory>

namespace {

// Both the name given to the device in init() and the name expected in the recorded subscribe and
// unsubscribe events, so the two must stay the same.
const QString dev = QStringLiteral("Dev-1");

// What the plug-in hands the host, in order: queued and no-wait commands, metering, close.
struct Wire : QObject
{
    // Kept apart from noWait so that level polling can't disturb the order checked in events.
    // Commands are stored with their trailing carriage return, as in "send ID 0\r".
    QStringList events;
    QStringList noWait;
    // The recorder itself is the context object of each connection, so the connections end with it
    // and no lambda runs on a destroyed list.
    explicit Wire(TavroPlugin *p)
    {
        connect(p, &TavroPlugin::sendVelmarAsciiMsg, this,
            [this](QString, taDevice::e_dev_type, QByteArray b) { events << "send " + b; });
        connect(p, &TavroPlugin::sendVelmarAsciiMsgNoWait, this,
            [this](QString, taDevice::e_dev_type, QByteArray b) { noWait << b; });
        connect(p, &TavroPlugin::subScribeMetering, this,
            [this](QString d) { events << "subscribe " + d; });
        connect(p, &TavroPlugin::unSubScribeMetering, this,
            [this](QString d) { events << "unsubscribe " + d; });
        connect(p, &TavroPlugin::pluginRequestClose, this, [this] { events << "close"; });
    }
};

// QIcon has no equality operator, so icons are compared by their pixels. A tiny pixmap in one
// fixed format keeps the comparison cheap and independent of the format each image was loaded in.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(2, 2).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestPanelKit : public QObject
{
    Q_OBJECT

private:
    // The plug-in is given a plain pointer to the device, and the recorder listens to the plug-in.
    // The members are declared in that order so that destruction, which runs in reverse, takes the
    // users before what they use.
    std::unique_ptr<DanteDevice> m_device;
    std::unique_ptr<StubPlugin> m_plugin;
    std::unique_ptr<Wire> m_wire;

private slots:
    // QtTest calls this before each data row as well as before each plain test, so no command,
    // subscription or changed flag carries over from one row to the next.
    void init()
    {
        m_device = std::make_unique<DanteDevice>();
        m_device->setName(dev);
        m_device->setPresent(true);
        m_plugin = std::make_unique<StubPlugin>();
        m_plugin->setDevice(m_device.get());
        m_wire = std::make_unique<Wire>(m_plugin.get());
    }
    void cleanup()
    {
        // The recorder goes first, so nothing is recorded while the plug-in is torn down, and the
        // device goes last because the plug-in still points at it.
        m_wire.reset();
        m_plugin.reset();
        m_device.reset();
    }

    void subscriptionText_data()
    {
        QTest::addColumn<QString>("txDevice");
        QTest::addColumn<QString>("txChannel");
        QTest::addColumn<QString>("shown");
        QTest::newRow("subscribed") << "Desk-2" << "Out 1" << "Desk-2@Out 1";
        QTest::newRow("no device") << "" << "Out 1" << "None";
        QTest::newRow("no route") << QString() << QString() << "None";
    }
    void subscriptionText()
    {
        QFETCH(QString, txDevice);
        QFETCH(QString, txChannel);
        QFETCH(QString, shown);
        DanteDeviceRoute route;
        route.setTxDevice(txDevice);
        route.setTxChannel(txChannel);
        // Only a null txDevice passes a null route. An empty but non-null one still goes in as a
        // route object, so "no device" and "no route" take different paths to the same "None".
        QCOMPARE(PanelKit::subscriptionText(txDevice.isNull() ? nullptr : &route), shown);
    }

    void elidedText_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        // Eighty wide letters can't fit a field of 120 pixels, so this text has to be cut in a
        // read-only field. The same text in an editable field must stay whole, since a cut text
        // would become the value being edited.
        const QString longText = QString(80, QLatin1Char('W'));
        QTest::newRow("short display") << true << "Mic 1" << false;
        QTest::newRow("long display") << true << longText << true;
        QTest::newRow("empty display") << true << QString() << false;
        QTest::newRow("long editable field keeps it whole") << false << longText << false;
    }
    void elidedText()
    {
        QFETCH(bool, readOnly);
        QFETCH(QString, text);
        QFETCH(bool, cut);
        QLineEdit edit;
        edit.setReadOnly(readOnly);
        edit.resize(120, 24);
        // A tooltip left over from an earlier, longer text must go once the new text fits, so the
        // field starts with one.
        edit.setToolTip("stale");
        PanelKit::setElidedLineEditText(&edit, text);
        if (cut) {
            QVERIFY(edit.text().endsWith(QChar(0x2026)));
            QVERIFY(edit.text().size() < text.size());
            QCOMPARE(edit.toolTip(), text);
            const QFontMetrics m(QApplication::font());
            // The width is measured with the application's font, not the field's own, and 15
            // pixels of the contents stay free. If the helper changes its font or margin, this
            // bound has to change with it.
            QVERIFY(m.horizontalAdvance(edit.text()) <= edit.contentsRect().width() - 15);
        } else {
            QCOMPARE(edit.text(), text);
            QCOMPARE(edit.toolTip(), QString());
        }
    }

    void txChannels_data()
    {
        QTest::addColumn<bool>("record");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("flows");
        QTest::addColumn<QStringList>("shownNames");
        QTest::addColumn<QStringList>("shownStatus");
        QTest::addColumn<bool>("ownTexts");
        // Channels without an entry in the flow list read "None", which is not the same as a flow
        // with no receivers: flows { 2, 0 } give "2 Rx Device(s)", "0 Rx Device(s)", then "None"
        // twice.
        QTest::newRow("two flows") << true << QStringList { "In 1", "In 2", "In 3", "In 4" } << QList<int> { 2, 0 }
                                   << QStringList { "In 1", "In 2", "In 3", "In 4" }
                                   << QStringList { "2 Rx Device(s)", "0 Rx Device(s)", "None", "None" } << false;
        // A missing name leaves its field alone, while the status is still written from the flow
        // list. The fifth flow, 5, lies past the count of 4 and must not show up anywhere.
        QTest::newRow("fewer names") << true << QStringList { "In 1" } << QList<int> { 1, 1, 1, 1, 5 }
                                     << QStringList { "In 1", "old", "old", "old" }
                                     << QStringList { "1 Rx Device(s)", "1 Rx Device(s)", "1 Rx Device(s)", "1 Rx Device(s)" } << false;
        // Without a device record the names keep their old text, but the statuses are still reset
        // to "None".
        QTest::newRow("no record") << false << QStringList() << QList<int>() << QStringList { "old", "old", "old", "old" }
                                   << QStringList { "None", "None", "None", "None" } << false;
        // A panel's own texts, as the Ruvek-BT's.
        QTest::newRow("own texts") << true << QStringList { "In 1", "In 2" } << QList<int> { 3, 0 }
                                   << QStringList { "In 1", "In 2", "old", "old" }
                                   << QStringList { "3 Rx Devices", "0 Rx Devices", "No Rx Subscriptions",
                                          "No Rx Subscriptions" } << true;
    }
    void txChannels()
    {
        QFETCH(bool, record);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, flows);
        QFETCH(QStringList, shownNames);
        QFETCH(QStringList, shownStatus);
        QFETCH(bool, ownTexts);
        m_device->setTxChannelNames(names.toVector());
        m_device->setTxFlows(flows.toVector());
        // Fields 0 to 3 are the names, 4 to 7 the statuses, and field 8 is one status more than
        // the count passed. The "fewer names" row has a fifth flow that could fill it, so its
        // "old" text shows that the count is the limit.
        QLineEdit fields[9];
        QVector<QLineEdit *> nameEdits, statusEdits;
        for (int i = 0; i < 4; ++i) {
            nameEdits << &fields[i];
            statusEdits << &fields[4 + i];
        }
        for (QLineEdit &f : fields)
            f.setText("old");
        // Entries past the count stay as they are.
        statusEdits << &fields[8];
        if (ownTexts)
            PanelKit::showTxChannels(record ? m_device.get() : nullptr, nameEdits, statusEdits, 4,
                "%1 Rx Devices", "No Rx Subscriptions");
        else
            PanelKit::showTxChannels(record ? m_device.get() : nullptr, nameEdits, statusEdits, 4);
        QStringList gotNames, gotStatus;
        for (int i = 0; i < 4; ++i) {
            gotNames << nameEdits[i]->text();
            gotStatus << statusEdits[i]->text();
        }
        QCOMPARE(gotNames, shownNames);
        QCOMPARE(gotStatus, shownStatus);
        QCOMPARE(fields[8].text(), QString("old"));
    }

    void lockIndicators_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<quint32>("danteCaps");
        QTest::addColumn<quint32>("caps");
        QTest::addColumn<bool>("danteLocked");
        QTest::addColumn<bool>("imageShown");
        QTest::addColumn<bool>("boxShown");
        QTest::addColumn<bool>("boxEnabled");
        // The image and label depend on bit 27 of the Dante capabilities alone. The box needs both
        // bits 31 and 3 of the general capabilities: 0x80000000 | 0x8 = 0x80000008. The single-bit
        // rows make sure that a test for either bit is not enough.
        const int dante = taDevice::DEV_TYPE_DANTE;
        const quint32 bit27 = 1u << 27;
        const quint32 lockable = 0x80000008u;
        QTest::newRow("no bits") << dante << 0u << 0u << false << false << false << false;
        QTest::newRow("bit 27 shows the image")
            << dante << bit27 << 0u << true << true << false << false;
        QTest::newRow("bits 31 and 3 show the box")
            << dante << 0u << lockable << false << false << true << true;
        QTest::newRow("box disabled while Dante-locked")
            << dante << bit27 << lockable << true << true << true << false;
        QTest::newRow("bit 31 alone")
            << dante << 0u << 0x80000000u << false << false << false << false;
        QTest::newRow("bit 3 alone") << dante << 0u << 0x8u << false << false << false << false;
        QTest::newRow("AES67 record hides all") << int(taDevice::DEV_TYPE_AES67) << bit27
                                                << lockable << true << false << false << false;
        // A kind of -1 leaves the device type unset and makes the test pass a null record, which
        // has to hide all three widgets.
        QTest::newRow("no record") << -1 << 0u << 0u << false << false << false << false;
    }
    void lockIndicators()
    {
        QFETCH(int, kind);
        QFETCH(quint32, danteCaps);
        QFETCH(quint32, caps);
        QFETCH(bool, danteLocked);
        QFETCH(bool, imageShown);
        QFETCH(bool, boxShown);
        QFETCH(bool, boxEnabled);
        // Fields of a Dante record behind another kind's type must never be read.
        m_device->setDanteCapabilities(danteCaps);
        m_device->setCapabilities(caps);
        m_device->setDanteLocked(danteLocked);
        if (kind >= 0)
            m_device->setDevType(taDevice::e_dev_type(kind));
        QWidget window;
        auto *image = new QPushButton(&window);
        auto *label = new QLabel(&window);
        auto *box = new QCheckBox(&window);
        // isVisible() is true only if the parents are shown as well. Without this the rows that
        // expect a visible widget would fail whatever the helper did.
        window.show();
        PanelKit::updateLockIndicators({ image, label, box }, kind >= 0 ? m_device.get() : nullptr);
        QCOMPARE(image->isVisible(), imageShown);
        QCOMPARE(label->isVisible(), imageShown);
        QCOMPARE(box->isVisible(), boxShown);
        if (boxShown)
            QCOMPARE(box->isEnabled(), boxEnabled);
        // The lock flag counts only for a Dante record. The AES67 row sets the flag and still
        // expects the unlocked icon, although its image is hidden.
        const bool lockedIcon = danteLocked && kind == taDevice::DEV_TYPE_DANTE;
        QCOMPARE(iconImage(image->icon()),
            iconImage(QIcon(lockedIcon ? ":/images/locked.png" : ":/images/unlocked.png")));
    }

    void lockAndIdentify_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("lock") << "lock" << true << QByteArray("LOCKP 1\r");
        QTest::newRow("unlock") << "lock" << false << QByteArray("LOCKP 0\r");
        QTest::newRow("identify") << "identify" << true << QByteArray("ID 1\r");
        QTest::newRow("identify off") << "identify" << false << QByteArray("ID 0\r");
    }
    void lockAndIdentify()
    {
        QFETCH(QString, action);
        QFETCH(bool, on);
        QFETCH(QByteArray, command);
        QCheckBox box;
        QFrame frame;
        // The frame starts opposite to the state the lock should give it. Locking, with on true,
        // must disable it and unlocking must enable it, so an untouched frame fails.
        frame.setEnabled(!on);
        box.setChecked(on);
        if (action == "lock")
            PanelKit::sendParamLock(m_plugin.get(), &box, &frame);
        else
            PanelKit::sendIdentify(m_plugin.get(), on);
        // Commands pass through the plug-in's queue, so the event loop may have to run before one
        // is recorded. Neither lock nor identify counts as a changed setting, unlike clearing the
        // pairings further down.
        QTRY_COMPARE(m_wire->events, QStringList { "send " + command });
        QVERIFY(!m_plugin->settingsChanged());
        if (action == "lock")
            QCOMPARE(frame.isEnabled(), !on);
    }

    void syncParamLock_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("blockedBefore");
        QTest::newRow("locked") << true << false;
        QTest::newRow("unlocked") << false << false;
        QTest::newRow("locked, signals already blocked") << true << true;
    }
    void syncParamLock()
    {
        QFETCH(bool, locked);
        QFETCH(bool, blockedBefore);
        m_device->setParamLock(locked);
        QCheckBox box;
        // The box starts opposite to the device, so a sync really has to change it. That change
        // must stay silent: a toggled signal would look like a user's click, and a panel could
        // send the device's own state back to it.
        box.setChecked(!locked);
        box.blockSignals(blockedBefore);
        QFrame frame;
        QSignalSpy toggled(&box, &QCheckBox::toggled);
        PanelKit::syncParamLock(m_device.get(), &box, &frame);
        QCOMPARE(box.isChecked(), locked);
        QCOMPARE(frame.isEnabled(), !locked);
        QCOMPARE(toggled.count(), 0);
        // The earlier blocking state must be put back, not simply cleared. In the third row the
        // signals are blocked beforehand and must still be blocked afterwards.
        QCOMPARE(box.signalsBlocked(), blockedBefore);
        QVERIFY(m_wire->events.isEmpty());
    }

    // Each click on Meters used to add a chain of its own; one timer keeps one chain.
    void onePollChain()
    {
        QPushButton meters;
        // A button that isn't checkable ignores setChecked(true), so this line has to come first.
        // The poll goes on only while the button is checked.
        meters.setCheckable(true);
        meters.setChecked(true);
        PanelKit::LevelPoll poll(m_plugin.get(), &meters);
        QSignalSpy fires(poll.timer(), &QTimer::timeout);
        for (int i = 0; i < 5; ++i)
            poll.query();
        QCOMPARE(m_wire->noWait.size(), 5);
        QTRY_VERIFY(fires.count() >= 3);
        // Each of the five direct queries sends one command at once, and from then on each timeout
        // adds exactly one: after three timeouts the total is 5 + 3 = 8. Five separate chains
        // would add about five per interval.
        QCOMPARE(m_wire->noWait.size(), 5 + fires.count());
        QCOMPARE(m_wire->noWait.last(), QByteArray("GETAUDIOLEVEL\r"));
        QVERIFY(m_wire->events.isEmpty());
        meters.setChecked(false);
        QTRY_VERIFY(!poll.timer()->isActive());
        const int after = m_wire->noWait.size();
        // Three intervals are long enough for a timer that was still running to send again, so an
        // unchanged count means that the chain has ended.
        QTest::qWait(3 * PanelKit::LevelPoll::intervalMs);
        QCOMPARE(m_wire->noWait.size(), after);
    }

    void meteringOnEveryDeviceChange()
    {
        PanelKit::MeteringSubscription metering;
        // Unsubscribing without a subscription sends nothing, so callers needn't check first.
        metering.unsubscribe(m_plugin.get());
        QVERIFY(m_wire->events.isEmpty());
        // A repeated subscribe is sent again, because the device behind the plug-in may have
        // changed in between. It isn't counted, though: one unsubscribe ends it and the second
        // sends nothing.
        metering.subscribe(m_plugin.get());
        metering.subscribe(m_plugin.get());
        QVERIFY(metering.isSubscribed());
        metering.unsubscribe(m_plugin.get());
        metering.unsubscribe(m_plugin.get());
        QCOMPARE(m_wire->events,
            (QStringList { "subscribe " + dev, "subscribe " + dev, "unsubscribe " + dev }));
    }

    // The host closes the window while the plug-in is still wired and unwires it right after:
    // the close event is the last moment an unsubscribe reaches the device, and nothing may
    // subscribe again behind it.
    void meteringEndsWithTheWindowsClose()
    {
        auto window = std::make_unique<QWidget>();
        PanelKit::MeteringSubscription metering;
        metering.endOnClose(window.get(), m_plugin.get());
        metering.subscribe(m_plugin.get());
        QVERIFY(window->close());
        // The end is final. The subscribe below is dropped and the unsubscribe finds nothing to
        // end, so only the first pair reaches the wire.
        QVERIFY(metering.isEnded());
        metering.subscribe(m_plugin.get());
        metering.unsubscribe(m_plugin.get());
        QCOMPARE(m_wire->events, (QStringList { "subscribe " + dev, "unsubscribe " + dev }));
        QVERIFY(!metering.isSubscribed());
    }

    void closeOrder_data()
    {
        QTest::addColumn<bool>("subscribed");
        QTest::addColumn<bool>("commandInFlight");
        QTest::addColumn<bool>("windowGoes");
        QTest::addColumn<QStringList>("events");
        const QString unsub = "unsubscribe " + dev;
        // The order is fixed: metering ends first, then identify goes off, and the close request
        // comes last, since the host may unwire the plug-in after it.
        QTest::newRow("subscribed")
            << true << false << false << QStringList { unsub, "send ID 0\r", "close" };
        QTest::newRow("not subscribed")
            << false << false << false << QStringList { "send ID 0\r", "close" };
        QTest::newRow("identify off waits for the command in flight")
            << false << true << false << QStringList { "send A\r", "send ID 0\r", "close" };
        // A window deleted during the wait doesn't hold back the commands to the device, but no
        // close is requested for it any more.
        QTest::newRow("window gone meanwhile")
            << true << false << true << QStringList { unsub, "send ID 0\r" };
    }
    void closeOrder()
    {
        QFETCH(bool, subscribed);
        QFETCH(bool, commandInFlight);
        QFETCH(bool, windowGoes);
        QFETCH(QStringList, events);
        auto *window = new QWidget;
        auto *identify = new QCheckBox(window);
        identify->setChecked(true);
        PanelKit::MeteringSubscription metering;
        if (subscribed) {
            metering.subscribe(m_plugin.get());
            // The subscribe was only preparation. Clearing it lets the expected lists start with
            // what closePanel() itself sends.
            m_wire->events.clear();
        }
        if (commandInFlight) {
            m_plugin->queueAsciiSet(dev, "A\r", false);
            // Waits until the command has really left, so that it is in flight and unanswered when
            // the close begins. It stays in the list, which is why that row expects "send A\r"
            // first.
            QTRY_COMPARE(m_wire->events.size(), 1);
            // Answered after the close's own wait: identify-off still leaves first.
            QTimer::singleShot(
                700, m_plugin.get(), [this] { m_plugin->recvVelmarAsciiMsg(dev, "ACK A\r"); });
        }
        // Events run during the wait: a timer due meanwhile fires before the close.
        bool ranDuring = false;
        // Fires inside closePanel(), which runs events while it waits, so the captured locals are
        // still alive. It notes whether the close was still to come, and in the last row deletes
        // the window together with its child, the identify box.
        QTimer::singleShot(50, m_plugin.get(), [&] {
            ranDuring = !m_wire->events.contains("close");
            if (windowGoes)
                delete window;
        });
        // Tells afterwards whether the window survived. Only then may the identify box, its child,
        // be read and the window be deleted here.
        QPointer<QWidget> guard(window);
        const bool closed = PanelKit::closePanel(window, m_plugin.get(), identify, &metering);
        QCOMPARE(closed, !windowGoes);
        QVERIFY(ranDuring);
        QCOMPARE(m_wire->events, events);
        QVERIFY(!metering.isSubscribed());
        if (guard) {
            QVERIFY(!identify->isChecked());
            delete window;
        }
    }

    void closeNotReentered()
    {
        QWidget window;
        // Starts at -1 so that a nested call that never ran can't be taken for one that returned
        // false, which is stored as 0.
        int nested = -1;
        // Due after 20 ms, within the 100 ms wait of the outer close, so the second call arrives
        // while the first is still running. It must be refused, or the host would get two close
        // requests. Both calls also show that the identify box and the metering may be null.
        QTimer::singleShot(20, &window,
            [&] { nested = PanelKit::closePanel(&window, m_plugin.get(), nullptr, nullptr, 100); });
        QVERIFY(PanelKit::closePanel(&window, m_plugin.get(), nullptr, nullptr, 100));
        QCOMPARE(nested, 0);
        QCOMPARE(m_wire->events.count("close"), 1);
    }

    void keepEventsUntil_data()
    {
        QTest::addColumn<int>("goes"); // 0 none, 1 the window, 2 the plug-in
        QTest::addColumn<bool>("watchPlugin");
        QTest::addColumn<bool>("result");
        QTest::newRow("done") << 0 << true << true;
        QTest::newRow("nothing watched but the window") << 0 << false << true;
        QTest::newRow("window goes") << 1 << true << false;
        QTest::newRow("plug-in goes") << 2 << true << false;
    }
    void keepEventsUntil()
    {
        QFETCH(int, goes);
        QFETCH(bool, watchPlugin);
        QFETCH(bool, result);
        auto *window = new QObject;
        auto *plugin = new QObject;
        QPointer<QObject> w(window), p(plugin);
        bool ranDuring = false;
        // No context object ties this timer to a lifetime, and it uses locals by reference, so it
        // has to fire before the test returns. It does: the wait either lasts 80 ms or ends
        // through the very deletion made here.
        QTimer::singleShot(20, [&] {
            ranDuring = true;
            if (goes == 1)
                delete w.data();
            if (goes == 2)
                delete p.data();
        });
        qint64 last = -1;
        bool askedAfterGone = false;
        QElapsedTimer clock;
        clock.start();
        const bool kept = PanelKit::keepEventsUntil(window, watchPlugin ? plugin : nullptr,
            [&](qint64 t) {
                // The condition may use the watched objects, so it must not be asked again once
                // one of them is gone. The wait has to notice the deletion first.
                askedAfterGone |= !w || !p;
                last = t;
                // In the rows where an object goes this stays false, so only the deletion can end
                // the wait. Otherwise it turns true at 80 ms, well after the 20 ms timer, which
                // proves that events ran meanwhile.
                return goes == 0 && t >= 80;
            });
        QCOMPARE(kept, result);
        QVERIFY(ranDuring);
        QVERIFY(!askedAfterGone);
        if (goes == 0) {
            QVERIFY(last >= 80);
            QVERIFY(clock.elapsed() >= 80);
        }
        // Deletes whichever objects survived. A QPointer to a deleted one gives null, and deleting
        // null does nothing.
        delete w.data();
        delete p.data();
    }

    void handBackClose_data()
    {
        QTest::addColumn<bool>("withPlugin");
        QTest::addColumn<bool>("windowGoes");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("flag first, close later")
            << true << false << QStringList { "only by plug-in false", "waitSendClose" };
        QTest::newRow("no plug-in") << false << false << QStringList { "waitSendClose" };
        QTest::newRow("window gone meanwhile")
            << true << true << QStringList { "only by plug-in false" };
    }
    void handBackClose()
    {
        QFETCH(bool, withPlugin);
        QFETCH(bool, windowGoes);
        QFETCH(QStringList, events);
        QStringList seen;
        connect(m_plugin.get(), &TavroPlugin::setPluginCanOnlyBeClosedByPlugin, this,
            [&](bool on) { seen << QStringLiteral("only by plug-in %1").arg(on ? "true" : "false"); });
        auto *window = new QObject;
        QElapsedTimer clock;
        clock.start();
        qint64 ranAt = -1;
        // The flag is cleared first, and the callback follows only after handBackCloseMs. Without
        // a plug-in there is no flag to clear, but the callback still comes.
        PanelKit::handBackClose(window, withPlugin ? m_plugin.get() : nullptr, [&] {
            seen << "waitSendClose";
            ranAt = clock.elapsed();
        });
        if (windowGoes) {
            delete window;
            // Waits 100 ms past the delay, so a callback that wrongly outlived its window would
            // have been recorded by now.
            QTest::qWait(PanelKit::handBackCloseMs + 100);
            QCOMPARE(seen, events);
        } else {
            QTRY_COMPARE(seen, events);
            QVERIFY(ranAt >= PanelKit::handBackCloseMs);
            delete window;
        }
    }

    void askOkCancel_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("ok");
        QTest::newRow("ok") << int(QMessageBox::Ok) << true;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
    }
    void askOkCancel()
    {
        QFETCH(int, answer);
        QFETCH(bool, ok);
        BoxAnswerer boxes;
        boxes.answers << QMessageBox::StandardButton(answer);
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool parentless = false;
        // Icon and parent aren't taken from what the answerer records, so they are read from the
        // box itself while it is open and is the active modal widget.
        boxes.whileOpen = [&](const BoxAnswerer::Seen &) {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            icon = box->icon();
            parentless = !box->parentWidget();
        };
        QCOMPARE(PanelKit::askOkCancel("Warning: About to go.", "It goes.  Are you sure?"), ok);
        QCOMPARE(boxes.texts(), QStringList { "Warning: About to go." });
        QCOMPARE(boxes.seen.first().informative, QStringLiteral("It goes.  Are you sure?"));
        QCOMPARE(boxes.seen.first().buttons, QMessageBox::Ok | QMessageBox::Cancel);
        // No default button is set explicitly, and this keeps it that way.
        QCOMPARE(boxes.seen.first().defaultButton, QMessageBox::NoButton);
        QCOMPARE(icon, QMessageBox::Warning);
        QVERIFY(parentless);
    }

    void lamps_data()
    {
        QTest::addColumn<int>("dBm");
        QTest::addColumn<int>("lit");
        // The expected lamp is 0 for good, 1 for average, 2 for poor and -1 for none. The rows sit
        // on both sides of each limit: good down to -67, average from -68 to -80, poor from -81 to
        // -127, and -128 leaves all three dark.
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("-67") << -67 << 0;
        QTest::newRow("-68") << -68 << 1;
        QTest::newRow("-80") << -80 << 1;
        QTest::newRow("-81") << -81 << 2;
        QTest::newRow("-127") << -127 << 2;
        QTest::newRow("-128") << -128 << -1;
    }
    void lamps()
    {
        QFETCH(int, dBm);
        QFETCH(int, lit);
        VmLED good, average, poor;
        for (VmLED *l : { &good, &average, &poor })
            l->setState(true);
        PanelKit::setSignalLamps(dBm, &good, &average, &poor);
        QCOMPARE(good.state(), lit == 0);
        QCOMPARE(average.state(), lit == 1);
        QCOMPARE(poor.state(), lit == 2);
    }

    void clearPairings_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("ok") << int(QMessageBox::Ok) << QStringList { "send CBC\r" };
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << QStringList {};
    }
    void clearPairings()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, events);
        BoxAnswerer boxes;
        boxes.answers << QMessageBox::StandardButton(answer);
        // The expected event list also serves as the expected answer: a command in it means that
        // the user agreed, so the call returns true and the settings count as changed. Cancel must
        // leave all three untouched.
        QCOMPARE(PanelKit::confirmClearPairings(m_plugin.get()), !events.isEmpty());
        QCOMPARE(boxes.texts(), QStringList { "Warning: About to clear known pairings." });
        QCOMPARE(boxes.seen.first().informative,
            QStringLiteral(
                "The device will remove all previously known Bluetooth pairings.  Are you sure?"));
        QCOMPARE(boxes.seen.first().buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QTRY_COMPARE(m_wire->events, events);
        QCOMPARE(m_plugin->settingsChanged(), !events.isEmpty());
    }

    void pluginStatus()
    {
        QStatusBar bar;
        PanelKit::updatePluginStatus(&bar, "Device connected - Settings have changed", true);
        QCOMPARE(bar.currentMessage(), QString("Device connected - Settings have changed"));
        QCOMPARE(bar.styleSheet(), QString::fromLatin1(PanelKit::highlightStyle));
        // The second call follows on the same bar, so it also shows that the highlight is taken
        // away again and doesn't outlast the message it belonged to.
        PanelKit::updatePluginStatus(&bar, "Device connected...", false);
        QCOMPARE(bar.styleSheet(), QString("border: none;"));
        QCOMPARE(bar.currentMessage(), QString("Device connected..."));
    }
};

// Makes a QApplication, which the widgets here need, and runs the private slots. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPanelKit)
#include "tst_common_panelkit.moc"
