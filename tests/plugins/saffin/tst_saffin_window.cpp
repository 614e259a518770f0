// The built Saffin plug-in, loaded as the host loads it, driven through its relay signals.
#include <QtTest>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPluginLoader>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>

#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VmLED.h"

#include <memory>

// Drives a plug-in built by the real factory. The loader and factory last for the whole run, while
// init() and cleanup() give each test function, and each data row, a new plug-in, window and
// command log. Tests push device lines in through reply() and read the result from named widgets
// or from m_sent.
class TstSaffinWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void replyFillsTheWindow_data();
    void replyFillsTheWindow();
    void signalLamps_data();
    void signalLamps();
    void firstStateEnablesEverything();
    void pairingPriorityStaysShown();
    void hostRepliesAndPresets();

private:
    template <typename T> T *w(const char *name) const
    {
        // Both the object name and the type T have to match, or the result is null. Asking for
        // plain QWidget finds a widget by name whatever its class, which the table-driven test
        // relies on.
        return m_window->findChild<T *>(QString::fromLatin1(name));
    }
    void reply(const QByteArray &line)
    {
        // Emitting the plug-in's own signal stands in for the host delivering a device line.
        // Pending events are then processed, so callers can check widgets straight away.
        emit m_plugin->recvPelkoMessage(line);
        QCoreApplication::processEvents();
    }

    QPluginLoader m_loader;
    TavroPluginFactory *m_factory = nullptr;
    std::unique_ptr<TavroPlugin> m_plugin;
    // Comes from the plug-in and is not deleted here; it is set again by each init() and must not
    // be used after cleanup().
    QWidget *m_window = nullptr;
    std::unique_ptr<QSignalSpy> m_sent;
};

void TstSaffinWindow::initTestCase()
{
    m_loader.setFileName(QStringLiteral(SAFFIN_PLUGIN));
    QVERIFY2(m_loader.load(), qPrintable(m_loader.errorString()));
    m_factory = qobject_cast<TavroPluginFactory *>(m_loader.instance());
    QVERIFY(m_factory);
}

void TstSaffinWindow::init()
{
    m_plugin.reset(m_factory->createPlugin(nullptr));
    m_window = m_plugin->mainWindow();
    QVERIFY(m_window);
    // The spy has to exist before the connection signal goes out, or the first commands would be
    // missing from the count.
    m_sent = std::make_unique<QSignalSpy>(m_plugin.get(), &TavroPlugin::sendPelkoMessage);
    emit m_plugin->setPelkoConnection();
    // Seven is the length of the connect sequence: VERSION, BTN, BTL, STEREO, ATTENUATED, MUTE,
    // BTS. Waiting for all of it keeps late connect commands out of the counts the tests take
    // afterwards.
    QTRY_COMPARE(m_sent->size(), 7);
}

void TstSaffinWindow::cleanup()
{
    m_sent.reset();
    m_plugin.reset();
}

// For line edits and labels "shown" is the text; for buttons it is "on" or "off", meaning checked
// or not.
void TstSaffinWindow::replyFillsTheWindow_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("shown");
    QTest::newRow("name") << QByteArray("ACK BTN Booth") << "name_lineEdit" << "Booth";
    QTest::newRow("name, two tokens: unchanged") << QByteArray("ACK BTN") << "name_lineEdit" << "Start";
    // The blank after BTN makes a third, empty token, so the name is cleared, whereas the row
    // above has two tokens and leaves "Start" in place.
    QTest::newRow("name, trailing blank: empty") << QByteArray("ACK BTN ") << "name_lineEdit" << "";
    QTest::newRow("version") << QByteArray("ACK VERSION 1.2") << "firmware_ver" << "1.2";
    QTest::newRow("lock") << QByteArray("ACK BTL 1") << "lock_checkBox" << "on";
    QTest::newRow("stereo") << QByteArray("ACK STEREO 1") << "stereo_radioButton" << "on";
    QTest::newRow("stereo x: mono") << QByteArray("ACK STEREO x") << "mono_radioButton" << "on";
    QTest::newRow("attenuated 2: consumer") << QByteArray("ACK ATTENUATED 2") << "attenuation_radioButton" << "on";
    QTest::newRow("attenuated 0: pro") << QByteArray("ACK ATTENUATED 0") << "no_attenuation_radioButton" << "on";
    QTest::newRow("mute short") << QByteArray("ACK MUTE 1") << "mute_pushButton" << "on";
    // Counting from ACK as 1, User_Mute=0 is token 9. The expected "off" shows that it decides,
    // and not the 1 in token 3.
    QTest::newRow("mute long takes token 9") << QByteArray("ACK MUTE 1 a b c d e User_Mute=0") << "mute_pushButton"
                                             << "off";
    // With four tokens there is no ninth to read, and the 0 in token 3 must not be taken instead,
    // so the button keeps the "on" set beforehand.
    QTest::newRow("mute long, too short: unchanged") << QByteArray("ACK MUTE 0 User_Mute=0") << "mute_pushButton"
                                                     << "on";
    QTest::newRow("small letters") << QByteArray("ack btn lower") << "name_lineEdit" << "Start";
}

void TstSaffinWindow::replyFillsTheWindow()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, widget);
    QFETCH(QString, shown);
    // A known starting state lets the "unchanged" rows prove something: the name is "Start" and
    // mute is on before the tested line arrives.
    reply("ACK BTN Start");
    reply("ACK MUTE 1");
    reply("ACK STEREO 0");
    reply("ACK ATTENUATED 1");
    // Created after the starting replies, so it counts only messages caused by the tested line.
    QSignalSpy status(w<QStatusBar>("statusbar"), &QStatusBar::messageChanged);
    const int before = m_sent->size();
    reply(line);
    QWidget *target = w<QWidget>(widget.toLatin1());
    QVERIFY(target);
    if (auto *edit = qobject_cast<QLineEdit *>(target))
        QCOMPARE(edit->text(), shown);
    else if (auto *label = qobject_cast<QLabel *>(target))
        QCOMPARE(label->text(), shown);
    else
        QCOMPARE(qobject_cast<QAbstractButton *>(target)->isChecked(), shown == "on");
    // Shown without sending, and the name is set without the "changes" warning.
    QCOMPARE(m_sent->size(), before);
    QCOMPARE(status.size(), 0);
}

// The rows pin the edge between good and average at -67/-68. Average still holds at -80, and -90
// is poor.
void TstSaffinWindow::signalLamps_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("lit");
    QTest::newRow("-60 good") << QByteArray("ACK BTSIGNAL 1 -60") << "-60 dBm" << "good";
    QTest::newRow("-67 good") << QByteArray("ACK BTSIGNAL 1 -67") << "-67 dBm" << "good";
    QTest::newRow("-68 average") << QByteArray("ACK BTSIGNAL 1 -68") << "-68 dBm" << "avg";
    QTest::newRow("-80 average") << QByteArray("ACK BTSIGNAL 1 -80") << "-80 dBm" << "avg";
    QTest::newRow("-90 poor") << QByteArray("ACK BTSIGNAL 1 -90") << "-90 dBm" << "bad";
    QTest::newRow("-127 poor") << QByteArray("ACK BTSIGNAL 1 -127") << "-127 dBm" << "bad";
    QTest::newRow("-128 blank, none") << QByteArray("ACK BTSIGNAL 1 -128") << " " << "";
    // Levels outside -128 to 0 end at the nearest limit: 5 reads as 0 dBm, and -200 becomes -128,
    // which is shown as a blank with no lamp.
    QTest::newRow("5 shows 0, good") << QByteArray("ACK BTSIGNAL 1 5") << "0 dBm" << "good";
    QTest::newRow("-200 blank, none") << QByteArray("ACK BTSIGNAL 1 -200") << " " << "";
    QTest::newRow("three tokens: unchanged") << QByteArray("ACK BTSIGNAL 1") << "-70 dBm" << "avg";
    QTest::newRow("refusal: unchanged") << QByteArray("NACK BTSIGNAL 1 -60") << "-70 dBm" << "avg";
}

void TstSaffinWindow::signalLamps()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, box);
    QFETCH(QString, lit);
    // Starts from average, so a row that must change nothing is told apart from one that clears
    // the lamps.
    reply("ACK BTSIGNAL 1 -70");
    reply(line);
    QCOMPARE(w<QSpinBox>("bt_sig_spinBox")->text(), box);
    // Exactly the named lamp may be lit; an empty "lit" equals no name and so requires all three
    // to be off.
    for (const char *lamp : {"good", "avg", "bad"})
        QCOMPARE(w<VmLED>(QByteArray("bt_sig_") + lamp + "_vmled")->state(), lit == lamp);
}

// The steps build on one another: the first BTS reply completes the connection, and only later
// ones show the bare state table.
void TstSaffinWindow::firstStateEnablesEverything()
{
    auto *activate = w<QWidget>("activate_pairing_pushButton");
    auto *close = w<QWidget>("close_connection_pushButton");
    reply("ACK BTSIGNAL 1 -60");
    reply("ACK BTS 1");
    QCOMPARE(w<QLineEdit>("status_lineEdit")->text(), QString("Discoverable"));
    QCOMPARE(w<QStatusBar>("statusbar")->currentMessage(), QString("Saffin plugin connected..."));
    // The connect completion enables every control after the state table did its part.
    QVERIFY(activate->isEnabled());
    QVERIFY(close->isEnabled());
    QCOMPARE(m_sent->last().at(0).toByteArray(), QByteArray("BTSIGNAL\r")); // status poll, then signal poll
    QCOMPARE(m_sent->at(m_sent->size() - 2).at(0).toByteArray(), QByteArray("BTS\r"));
    // The same reply as before, but the connection is already complete, so nothing overrides the
    // table and state 1 turns both buttons off.
    reply("ACK BTS 1");
    QVERIFY(!activate->isEnabled());
    QVERIFY(!close->isEnabled());
    reply("ACK BTS 2");
    QVERIFY(!activate->isEnabled());
    QVERIFY(close->isEnabled());
    reply("ACK BTS 7"); // unknown: as it was
    QCOMPARE(w<QLineEdit>("status_lineEdit")->text(), QString("Connected"));
    QVERIFY(close->isEnabled());
    reply("ACK BTS 0");
    QVERIFY(activate->isEnabled());
    QVERIFY(!close->isEnabled());
    // State 0 also drops the earlier -60 reading: the box returns to its minimum and the good lamp
    // goes out.
    QCOMPARE(w<QSpinBox>("bt_sig_spinBox")->value(), -128);
    QVERIFY(!w<VmLED>("bt_sig_good_vmled")->state());
    // Idle: the signal poll asks nothing.
    const int before = m_sent->size();
    // Other commands may still be sent during this wait; only a BTSIGNAL after "before" fails the
    // test.
    QTest::qWait(1300);
    for (int i = before; i < m_sent->size(); ++i)
        QVERIFY(m_sent->at(i).at(0).toByteArray() != "BTSIGNAL\r");
}

void TstSaffinWindow::pairingPriorityStaysShown()
{
    // isHidden() reads the button's own flag, so the checks do not depend on the window being on
    // screen.
    auto *button = w<QWidget>("pairing_priority_pushButton");
    QVERIFY(button->isHidden());
    reply("ACK VERSION 1.2");
    QVERIFY(button->isHidden());
    // As a decimal or as text 1.10 sorts below 1.2, yet it must reveal the button that 1.2 left
    // hidden, so the part after the dot counts as ten.
    reply("ACK VERSION 1.10");
    QVERIFY(!button->isHidden());
    // A lower version afterwards does not hide the button again.
    reply("ACK VERSION 1.0");
    QVERIFY(!button->isHidden());
}

void TstSaffinWindow::hostRepliesAndPresets()
{
    // A message under another name is ignored, while one with an empty name is taken like a device
    // line.
    m_plugin->recvVelmarAsciiMsg("Other", "ACK VERSION 9.9");
    QVERIFY(w<QLabel>("firmware_ver")->text().isEmpty());
    m_plugin->recvVelmarAsciiMsg(QString(), "ACK VERSION 1.4");
    QCOMPARE(w<QLabel>("firmware_ver")->text(), QString("1.4"));
    QVERIFY(!m_plugin->checkSnapshotInfo("<x/>"));
    QVERIFY(!m_plugin->hasSnapshotSyncOption());
    // Filled beforehand, so the comparison shows that the call neither clears nor extends the
    // caller's buffer.
    QByteArray buffer("kept");
    m_plugin->recvSnapshotData(buffer);
    QCOMPARE(buffer, QByteArray("kept"));
    QVERIFY(!m_factory->hasPresets());
    QCOMPARE(m_factory->presetCount(), 0);
}

QTEST_MAIN(TstSaffinWindow)
#include "tst_saffin_window.moc"
