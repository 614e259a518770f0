// The built Lark plug-in, loaded as the host loads it, driven through its relay signals.
#include <QtTest>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPluginLoader>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VmDial.h"
#include "VmLED.h"

#include <memory>

// Loads the library once but gives each test a fresh plug-in object and window. A test feeds
// device replies in with reply(), looks at widgets by object name, and reads the commands that
// went out with sentSince(). init() returns after the two opening commands were recorded, so a
// test can note the spy's size and compare what follows.
class TstLarkWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stateTable_data();
    void stateTable();
    void signalLamps_data();
    void signalLamps();
    void levelTimers_data();
    void levelTimers();
    void refusalRestoresStoredValues();
    void applySendsTheWholeElidedName();
    void identifyReplyMovesOnlyTheButton();
    void pairingDialogFollowsTheName();
    void queuedCommandsGoToTheLink();
    void defaultsConnectAgain();
    void closeButtonAsksTheHostOnce();

private:
    // findChild gives null when the name or the type does not match, so the object names and
    // widget classes in the window's form are part of what these tests rely on.
    template <typename T> T *w(const char *name) const
    {
        return m_window->findChild<T *>(QString::fromLatin1(name));
    }
    // Hands the window one relayed reply and lets it act.
    void reply(const QByteArray &line)
    {
        emit m_plugin->recvPelkoMessage(line);
        // Runs queued calls and events before the caller looks at the widgets. It does not wait
        // for timers that are still running, which is why tests of delayed sending wait on their
        // own.
        QCoreApplication::processEvents();
    }
    // "from" is a spy size noted earlier, so commands recorded before that moment stay out of the
    // result. The command bytes are the signal's first argument.
    QList<QByteArray> sentSince(int from) const
    {
        QList<QByteArray> out;
        for (int i = from; i < m_sent->size(); ++i)
            out << m_sent->at(i).at(0).toByteArray();
        return out;
    }

    QPluginLoader m_loader;
    TavroPluginFactory *m_factory = nullptr;
    std::unique_ptr<TavroPlugin> m_plugin;
    // Borrowed from the plug-in, never deleted here, and fetched again by init() for each test.
    QWidget *m_window = nullptr;
    std::unique_ptr<QSignalSpy> m_sent;
};

void TstLarkWindow::initTestCase()
{
    m_loader.setFileName(QStringLiteral(LARK_PLUGIN));
    QVERIFY2(m_loader.load(), qPrintable(m_loader.errorString()));
    // Gives null when the library's root object does not implement the factory interface.
    m_factory = qobject_cast<TavroPluginFactory *>(m_loader.instance());
    QVERIFY(m_factory);
}

void TstLarkWindow::init()
{
    m_plugin.reset(m_factory->createPlugin(nullptr));
    m_window = m_plugin->mainWindow();
    QVERIFY(m_window);
    m_window->resize(804, 649);
    // isVisible() is true only while the parents are shown too, so the tab bar and dialog checks
    // need a shown window.
    m_window->show();
    // The spy must exist before the connection is announced, or the opening commands would be
    // missed. Waiting for both of them keeps a late one out of a test's own count.
    m_sent = std::make_unique<QSignalSpy>(m_plugin.get(), &TavroPlugin::sendPelkoMessage);
    emit m_plugin->setPelkoConnection();
    QTRY_COMPARE(m_sent->size(), 2);
}

void TstLarkWindow::cleanup()
{
    // The spy goes first, while the plug-in it listens to still exists.
    m_sent.reset();
    m_plugin.reset();
}

void TstLarkWindow::stateTable_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tabBar");
    QTest::addColumn<bool>("activate");
    QTest::addColumn<bool>("nameEditable");
    QTest::addColumn<bool>("closeConnection");
    QTest::addColumn<bool>("group");
    QTest::addColumn<bool>("nameFrame");
    QTest::addColumn<int>("tab"); // the page after starting on the AVRCP page
    QTest::addColumn<bool>("asksDevice");
    // The test starts on page 1, so a 1 in the tab column means the state left the page alone and
    // a 0 means it went back to the first page. Discoverable leaves it although the tab bar is
    // hidden.
    QTest::newRow("idle") << 0 << "Idle" << false << true << true << false << true << true << 0 << false;
    QTest::newRow("discoverable") << 1 << "Discoverable" << false << false << false << false << false << false << 1
                                  << false;
    QTest::newRow("connected") << 2 << "Connected" << false << false << false << true << true << false << 0 << true;
    QTest::newRow("AVRCP") << 3 << "Connected - AVRCP" << true << false << false << true << true << false << 1 << true;
}

void TstLarkWindow::stateTable()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    // Start in state 3 with an album and a device name on show, so that whatever the tested state
    // clears can be seen to go.
    reply("ACK QUERY BTN=Lark BTS=3");
    reply("ACK BTALBUM \"Old\"");
    reply("ACK BTCDN \"Phone\"");
    w<QTabWidget>("avrcp_tabWidget")->setCurrentIndex(1);
    // In the connected states the device name is emptied, and the state reply is then expected to
    // ask for it with BTCDN, even when state 3 merely repeats itself. In states 0 and 1 the name
    // stays filled here, and the state has to clear it.
    if (state >= 2)
        w<QLineEdit>("bt_connected_dev_name_lineEdit")->clear();
    const int before = m_sent->size();
    reply("ACK BTS " + QByteArray::number(state));
    QCOMPARE(w<QLineEdit>("bt_status_lineEdit")->text(), text);
    // QTEST compares with the named column directly, so these columns need no QFETCH.
    QTEST(w<QTabWidget>("avrcp_tabWidget")->tabBar()->isVisible(), "tabBar");
    QTEST(w<QWidget>("activate_pairing_pushButton")->isEnabled(), "activate");
    QTEST(!w<QLineEdit>("bt_name_lineEdit")->isReadOnly(), "nameEditable");
    QTEST(w<QWidget>("bt_close_pushButton")->isEnabled(), "closeConnection");
    QTEST(w<QWidget>("bluetooth_config_groupBox")->isEnabled(), "group");
    QTEST(w<QWidget>("bluetooth_config_frame")->isEnabled(), "nameFrame");
    QTEST(w<QTabWidget>("avrcp_tabWidget")->currentIndex(), "tab");
    QTEST(sentSince(before).contains("BTCDN\r"), "asksDevice");
    if (state <= 1)
        QVERIFY(w<QLineEdit>("bt_connected_dev_name_lineEdit")->text().isEmpty());
    // Both sides are compared as truth values: idle must reset the album to "NA", and the other
    // states, discoverable included, must not.
    QCOMPARE(w<QLabel>("avrcp_album_label")->text() == "NA", state == 0);
    // An unknown state changes nothing.
    reply("ACK BTS 9");
    QCOMPARE(w<QLineEdit>("bt_status_lineEdit")->text(), text);
    QTEST(w<QWidget>("bluetooth_config_groupBox")->isEnabled(), "group");
}

void TstLarkWindow::signalLamps_data()
{
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("lit");
    // The rows sit on both sides of each limit: -67 and above is good, -68 to -80 average, -81 to
    // -127 poor, and at -128 no lamp is lit.
    QTest::newRow("-67 good") << QByteArray("-67") << -67 << "good";
    QTest::newRow("0 good") << QByteArray("0") << 0 << "good";
    QTest::newRow("-68 average") << QByteArray("-68") << -68 << "avg";
    QTest::newRow("-80 average") << QByteArray("-80") << -80 << "avg";
    QTest::newRow("-81 poor") << QByteArray("-81") << -81 << "bad";
    QTest::newRow("-127 poor") << QByteArray("-127") << -127 << "bad";
    QTest::newRow("-128 none") << QByteArray("-128") << -128 << "";
    QTest::newRow("NONE") << QByteArray("NONE") << -128 << "";
    // The spin box cannot go below its minimum, so -200 is shown as -128 and counts as no signal.
    QTest::newRow("-200 none, box at its floor") << QByteArray("-200") << -128 << "";
}

void TstLarkWindow::signalLamps()
{
    QFETCH(QByteArray, word);
    QFETCH(int, shown);
    QFETCH(QString, lit);
    // From a lit lamp, so that switching off shows too.
    w<QSpinBox>("bt_sig_spinBox")->setValue(-70);
    // Changing the box alone already lights the average lamp for -70, so the lamps follow the box
    // and not just a reply.
    QVERIFY(w<VmLED>("bt_sig_avg_vmled")->state());
    const int before = m_sent->size();
    reply("ACK RSSI " + word);
    QCOMPARE(w<QSpinBox>("bt_sig_spinBox")->value(), shown);
    // An empty "lit" matches none of the names, so all three lamps must then be off.
    for (const char *lamp : {"good", "avg", "bad"})
        QCOMPARE(w<VmLED>(QByteArray("bt_sig_") + lamp + "_vmled")->state(), lit == lamp);
    // Showing a received value must not send anything back.
    QCOMPARE(m_sent->size(), before);
}

void TstLarkWindow::levelTimers_data()
{
    QTest::addColumn<QStringList>("turns");
    QTest::addColumn<QList<QByteArray>>("sent");
    // Both dials go out in one command, and 20.7 is cut to 20.
    QTest::newRow("pelko dials share a timer") << QStringList{"pelko_bt_vol_vmdial=30", "pelko_aux_vol_vmdial=20.7"}
                                               << QList<QByteArray>{"SET_PELKO_OV 30 20\r"};
    // With the aux command still waiting, a turn of the Pelko dial adds no command of its own.
    QTest::newRow("aux then pelko: aux only")
        << QStringList{"aux_vol_vmdial=55", "pelko_bt_vol_vmdial=30"} << QList<QByteArray>{"SET_AUX_OV 55\r"};
    // In this order both are sent. The second Pelko number is 0 because that dial was not turned.
    QTest::newRow("pelko then aux: both, pelko first")
        << QStringList{"pelko_bt_vol_vmdial=30", "wait", "aux_vol_vmdial=55"}
        << QList<QByteArray>{"SET_PELKO_OV 30 0\r", "SET_AUX_OV 55\r"};
    // Turns in quick succession leave one command with the last value, 3.
    QTest::newRow("many turns, one command") << QStringList{"aux_vol_vmdial=1", "aux_vol_vmdial=2", "aux_vol_vmdial=3"}
                                             << QList<QByteArray>{"SET_AUX_OV 3\r"};
}

void TstLarkWindow::levelTimers()
{
    QFETCH(QStringList, turns);
    QFETCH(QList<QByteArray>, sent);
    const int before = m_sent->size();
    for (const QString &t : turns) {
        if (t == "wait") {
            // Within the Pelko pause, but after the aux dial's own start.
            QTest::qWait(100);
            continue;
        }
        const QStringList kv = t.split('=');
        w<VmDial>(kv[0].toLatin1())->setVal(kv[1].toDouble());
    }
    // Long enough for the pauses to run out. The whole list is compared, so a command too many
    // fails as well as a missing one.
    QTest::qWait(700);
    QCOMPARE(sentSince(before), sent);
}

void TstLarkWindow::refusalRestoresStoredValues()
{
    reply("ACK QUERY BTS=0 BTMODE=1 BTCMODE=0 BTSTEREO=1");
    QVERIFY(w<QWidget>("plugin_frame")->isEnabled());
    const int before = m_sent->size();
    w<QComboBox>("bt_audio_bridge_comboBox")->setCurrentIndex(2);
    // A choice is sent at once, and the frame stays disabled until the device answers.
    QCOMPARE(sentSince(before), QList<QByteArray>{"BTMODE 2\r"});
    QVERIFY(!w<QWidget>("plugin_frame")->isEnabled());
    // Changed while the frame is disabled and, as the count further down shows, without a command.
    // It gives the refusal a second control to put back.
    w<QRadioButton>("mono_radioButton")->setChecked(true);
    reply("NACK BTMODE");
    QCOMPARE(w<QComboBox>("bt_audio_bridge_comboBox")->currentIndex(), 1);
    QVERIFY(w<QRadioButton>("stereo_radioButton")->isChecked());
    // A refusal puts the stored values back but does not enable the frame; the accepted BTMODE
    // below does that.
    QVERIFY(!w<QWidget>("plugin_frame")->isEnabled());
    QCOMPARE(sentSince(before), QList<QByteArray>{"BTMODE 2\r"}); // restored without sending
    reply("ACK BTMODE 2");
    QVERIFY(w<QWidget>("plugin_frame")->isEnabled());
    QCOMPARE(w<QComboBox>("bt_audio_bridge_comboBox")->currentIndex(), 2);
}

void TstLarkWindow::applySendsTheWholeElidedName()
{
    reply("ACK QUERY BTN=x BTS=1");
    auto *name = w<QLineEdit>("bt_name_lineEdit");
    // Too narrow for the long name, which forces the field to shorten it with an ellipsis. The
    // full name then lives in the tool tip.
    name->setFixedWidth(90);
    QCoreApplication::processEvents();
    reply("ACK BTN Conference\xc2\xb7Room\xc2\xb7North");
    QCOMPARE(name->toolTip(), QString("Conference Room North"));
    QVERIFY(name->text().endsWith(QChar(0x2026)));
    // The name can be edited in idle only, so the state has to change before the Apply steps.
    reply("ACK BTS 0");
    QVERIFY(!name->isReadOnly());
    const int before = m_sent->size();
    QMetaObject::invokeMethod(w<QAbstractButton>("bt_apply_pushButton"), "click");
    // Sent in full with its middle dots, although the field shows the shortened text.
    QCOMPARE(sentSince(before), QList<QByteArray>{"BTN Conference\xb7Room\xb7North\r"});
    // An edited name is sent as typed, blanks as dots; an empty one not at all.
    name->setText("Desk 2");
    // setText() does not emit editingFinished, so it is raised by hand, as leaving the field would
    // do.
    QMetaObject::invokeMethod(name, "editingFinished");
    QVERIFY(name->toolTip().isEmpty());
    QMetaObject::invokeMethod(w<QAbstractButton>("bt_apply_pushButton"), "click");
    name->setText("");
    QMetaObject::invokeMethod(name, "editingFinished");
    QMetaObject::invokeMethod(w<QAbstractButton>("bt_apply_pushButton"), "click");
    // mid(1) skips the first command. A single remaining entry shows that the empty name sent
    // nothing.
    QCOMPARE(sentSince(before).mid(1), QList<QByteArray>{"BTN Desk\xb7" "2\r"});
}

void TstLarkWindow::identifyReplyMovesOnlyTheButton()
{
    auto *id = w<QAbstractButton>("id_pushButton");
    const int before = m_sent->size();
    reply("ACK ID 1");
    QVERIFY(id->isChecked());
    QCOMPARE(m_sent->size(), before);
    // The reply left the button checked, so this click unchecks it and sends 0.
    id->click();
    QCOMPARE(sentSince(before), QList<QByteArray>{"ID 0\r"});
    // The stored identify value came only from the query: a forced refresh shows it again.
    reply("ACK QUERY ID=1");
    reply("ACK ID 0");
    QVERIFY(!id->isChecked());
    reply("NACK");
    // ACK ID 0 moved the button without touching the stored 1, and the refusal brings that 1 back.
    QVERIFY(id->isChecked());
}

void TstLarkWindow::pairingDialogFollowsTheName()
{
    // No dialog before the first query: the button only sends.
    const int before = m_sent->size();
    QMetaObject::invokeMethod(w<QAbstractButton>("pairing_priority_pushButton"), "click");
    QCOMPARE(sentSince(before), QList<QByteArray>{"BTPAIRLIST\r"});
    QVERIFY(!m_window->findChild<QDialog *>("BtPriorityPairingDialog"));

    reply("ACK QUERY BTN=Old BTS=0");
    // The query reply creates the dialog, and the same button can now open it.
    auto *first = m_window->findChild<QDialog *>("BtPriorityPairingDialog");
    QVERIFY(first);
    reply("ACK BTN New");
    QMetaObject::invokeMethod(w<QAbstractButton>("pairing_priority_pushButton"), "click");
    QVERIFY(first->isVisible());
    reply("ACK BTPAIRLIST 00:11:22:33:44:55");
    auto *table = first->findChild<QTableWidget *>();
    QCOMPARE(table->rowCount(), 1);
    // Each listed address is looked up by a command of its own, which may go out a little later,
    // hence the wait.
    QTRY_VERIFY(sentSince(before).contains("BTPAIRINFO 00:11:22:33:44:55\r"));
    reply("ACK BTPAIRINFO 00:11:22:33:44:55 Car Kit KEEP=1");
    // The name may hold a blank: it runs from behind the address to the KEEP= key.
    QCOMPARE(table->item(0, 1)->text(), QString("Car Kit"));
    // A later query makes a fresh dialog; the window keeps only the newest.
    QPointer<QDialog> old(first);
    // QPointer shows that the earlier dialog is really deleted and not just hidden, and the count
    // shows that one is left.
    reply("ACK QUERY BTN=Old BTS=0");
    QVERIFY(!old);
    QCOMPARE(m_window->findChildren<QDialog *>("BtPriorityPairingDialog").size(), 1);
}

void TstLarkWindow::queuedCommandsGoToTheLink()
{
    QSignalSpy toHost(m_plugin.get(), &TavroPlugin::sendVelmarAsciiMsg);
    const int before = m_sent->size();
    m_plugin->queueAsciiSet(QString(), "BTKEEPPAIR 00:11:22:33:44:55 1\r", true);
    m_plugin->queueAsciiGet(QString(), "BTPAIRINFO 00:11:22:33:44:55\r");
    // Both calls pass an empty device name, and their commands leave in order on the link signal.
    // The host's own message signal stays silent.
    QCOMPARE(sentSince(before),
             (QList<QByteArray>{"BTKEEPPAIR 00:11:22:33:44:55 1\r", "BTPAIRINFO 00:11:22:33:44:55\r"}));
    QCOMPARE(toHost.size(), 0);
    // Queueing a set command must not mark the plug-in's settings as changed.
    QVERIFY(!m_plugin->settingsChanged());
    // A host reply under a device name is not the plug-in's: dropped.
    m_plugin->recvVelmarAsciiMsg("Other", "ACK VERSION 9.9");
    m_plugin->recvVelmarAsciiMsg(QString(), "ACK VERSION 3.4");
    QCOMPARE(w<QLabel>("firmware_ver")->text(), QString("3.4"));
    QVERIFY(!m_plugin->checkSnapshotInfo("<x/>"));
    QVERIFY(!m_plugin->hasSnapshotSyncOption());
}

void TstLarkWindow::defaultsConnectAgain()
{
    const int before = m_sent->size();
    reply("ACK DEFAULTS");
    // Nothing may be sent in the first half second after the defaults reply; the two opening
    // queries follow later.
    QTest::qWait(500);
    QCOMPARE(m_sent->size(), before);
    // The wait ends at the first match, so polls that come afterwards do not disturb the
    // comparison.
    QTRY_COMPARE_WITH_TIMEOUT(sentSince(before), (QList<QByteArray>{"VERSION\r", "QUERY\r"}), 3000);
}

// Close: one close request to the host, no command to the device.
void TstLarkWindow::closeButtonAsksTheHostOnce()
{
    QSignalSpy closes(m_plugin.get(), &TavroPlugin::pluginRequestClose);
    // A spy of its own starts at zero, so the opening commands need not be subtracted.
    QSignalSpy sent(m_plugin.get(), &TavroPlugin::sendPelkoMessage);
    w<QAbstractButton>("close_pushButton")->click();
    QCoreApplication::processEvents();
    QCOMPARE(closes.size(), 1);
    QCOMPARE(sent.size(), 0);
}

QTEST_MAIN(TstLarkWindow)
#include "tst_lark_window.moc"
