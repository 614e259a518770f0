/*
 * Drives a rename dialog, a device list dialog and a domain login dialog through their named child
 * widgets, and calls static helpers of MainWindow and DanteServices with made-up data. Where a
 * test has a _data partner, the partner fills a table and the test body runs once for each of its
 * rows, reading the columns by name. Each run builds its own dialog, device list or temporary
 * folder; the process folder of DanteServices is static state and is put back after use. The
 * dialogs' object names and visible texts are part of what is checked, so changing one there means
 * changing it here.
 */
#include <ChannelRenameDialog.h>
#include <CompromisedDevicesDialog.h>
#include <DanteServices.h>
#include <DomainLoginDialog.h>
#include <MainWindow.h>

#include <AES67Stream.h>
#include <VelmarDanteThread.h>
#include <VCompromisedDevice.h>
#include <VCompromisedDevices.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

// The shell's small dialogs and the pure parts of the services check, without a network.
class TestShell3Dialogs : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds private slots through the meta-object and pairs a test with its table by name
    // alone, so renameDialog_data feeds renameDialog. Rename the two together, or QFETCH finds no
    // data.
    void renameDialog_data();
    void renameDialog();
    void compromisedTable_data();
    void compromisedTable();
    void domainDialogForm();
    void domainSignInHandsOnAndForgetsPassword();
    void domainSignOutAndCancel();
    void domainEntries_data();
    void domainEntries();
    void bandwidth_data();
    void bandwidth();
    void processRunning_data();
    void processRunning();
};

void TestShell3Dialogs::renameDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("name");
    QTest::newRow("name") << "Vocal" << int(Qt::Key_Return) << int(QDialog::Accepted) << "Vocal";
    // 40 characters are typed and the last 8 are dropped, while the dialog still accepts. This row
    // also covers the keypad Enter, which Qt reports as a different key from Return.
    QTest::newRow("over 32 kept to 32")
        << QString(40, 'x') << int(Qt::Key_Enter) << int(QDialog::Accepted) << QString(32, 'x');
    // An empty name may be accepted, so newName() is empty both here and after Escape; only the
    // result tells the two apart.
    QTest::newRow("empty") << "" << int(Qt::Key_Return) << int(QDialog::Accepted) << "";
    QTest::newRow("escape") << "Vocal" << int(Qt::Key_Escape) << int(QDialog::Rejected) << "";
}

// Types into the shown dialog as a user would, then checks the result, the visibility and the name
// after the closing key.
void TestShell3Dialogs::renameDialog()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(int, result);
    QFETCH(QString, name);
    QWidget owner;
    ChannelRenameDialog dialog(&owner);
    QCOMPARE(dialog.windowTitle(), QString("Dialog"));
    QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit *edit = dialog.findChild<QLineEdit *>("lineEdit");
    QVERIFY(edit);
    edit->setFocus();
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key(key));
    // Delivers the events still queued by the closing key, focus changes among them, so that a
    // late handler has run before the result is read.
    QCoreApplication::processEvents();
    // The focus loss of the hidden box must not turn an Escape into an accept.
    QCOMPARE(dialog.result(), result);
    // Rejected is 0, which is also the result of a dialog nobody has answered, so the Escape row
    // needs this check to prove that the key closed the dialog.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.newName(), name);
}

void TestShell3Dialogs::compromisedTable_data()
{
    // each device i is 00:11:22:33:44:0i at 198.51.100.(i + 1); rows: name|MAC|address
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("empty") << QStringList() << QStringList() << QStringList();
    QTest::newRow("three in list order")
        << QStringList { "Far-2", "Far-1", "Far-3" } << QStringList()
        << QStringList { "Far-2|00:11:22:33:44:00|198.51.100.1", "Far-1|00:11:22:33:44:01|198.51.100.2",
               "Far-3|00:11:22:33:44:02|198.51.100.3" };
    // the dialog's note says the listed devices do not belong to the subnet: one that went
    // absent (gone, or back on the subnet) is not listed
    QTest::newRow("one back on the subnet")
        << QStringList { "Far-2", "Back-1", "Far-3" } << QStringList { "Back-1" }
        << QStringList { "Far-2|00:11:22:33:44:00|198.51.100.1", "Far-3|00:11:22:33:44:02|198.51.100.3" };
    // With each device absent the table has no rows, the same as for a list that was never filled.
    QTest::newRow("all gone") << QStringList { "Far-2", "Far-1" } << QStringList { "Far-2", "Far-1" }
                              << QStringList();
}

// Fills a device list, marks some devices absent, and compares the dialog's table with the
// expected rows, each flattened to one string.
void TestShell3Dialogs::compromisedTable()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, absent);
    QFETCH(QStringList, rows);
    VCompromisedDevices list;
    // Pads the index to two decimal digits, so device 2 gets 00:11:22:33:44:02.
    const auto macOf = [](int i) { return QString("00:11:22:33:44:%1").arg(i, 2, 10, QChar('0')); };
    for (int i = 0; i < names.size(); ++i) {
        auto *dev = new VCompromisedDevice;
        dev->setDevType(taDevice::DEV_TYPE_COMPROMISED);
        dev->setName(names.at(i));
        dev->setMacAddress(macOf(i));
        dev->setAddress(QHostAddress(QString("198.51.100.%1").arg(i + 1)));
        list.addDevice(dev);
    }
    // indexOf finds the first device of that name and so rebuilds its MAC address, which
    // removeDevice needs beside the name. Names within a row must therefore be unique.
    for (const QString &name : qAsConst(absent))
        list.removeDevice(name, macOf(names.indexOf(name)));
    Compromised_Devices_Dialog dialog(-1, &list, nullptr);
    QCOMPARE(dialog.windowTitle(), QString("Compromised Device List"));
    QCOMPARE(dialog.size(), QSize(560, 300));
    QTableWidget *table = dialog.findChild<QTableWidget *>("devs_tableWidget");
    QVERIFY(table);
    QStringList headers;
    for (int c = 0; c < table->columnCount(); ++c)
        headers << table->horizontalHeaderItem(c)->text();
    QCOMPARE(headers, QStringList({ "New Column", "MAC Address", "IP Address" }));
    const auto shown = [table] {
        QStringList out;
        // Reads each cell through its item, so the dialog has to set an item in all three columns
        // of a row; item() returns null for a cell without one.
        for (int row = 0; row < table->rowCount(); ++row)
            out << table->item(row, 0)->text() + '|' + table->item(row, 1)->text() + '|' + table->item(row, 2)->text();
        return out;
    };
    QCOMPARE(shown(), rows);
    // A snapshot: a later record does not show.
    auto *late = new VCompromisedDevice;
    late->setDevType(taDevice::DEV_TYPE_COMPROMISED);
    late->setName("Late");
    late->setMacAddress("00:11:22:33:44:99");
    list.addDevice(late);
    // The count covers removed devices too: in the "all gone" row it is 2 + 1 = 3. Removal keeps
    // the record in compromisedDevices(), so the dialog has to leave absent devices out itself.
    QCOMPARE(list.compromisedDevices().size(), names.size() + 1);
    QCOMPARE(shown(), rows);
    bool noteShown = false;
    // The note is searched for among all labels by its text, so the label's object name is free to
    // change.
    for (QLabel *label : dialog.findChildren<QLabel *>())
        noteShown |= label->text() == "* These device(s) do not belong to your active subnet";
    QVERIFY(noteShown);
}

// Checks the fixed texts, sizes and limits of the login form without showing it. The two server
// labels start empty and are filled by setServer.
void TestShell3Dialogs::domainDialogForm()
{
    DanteDomainLoginDialog dialog;
    QCOMPARE(dialog.windowTitle(), QString("Dante Domain Login"));
    QCOMPARE(dialog.size(), QSize(362, 192));
    QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
    QMap<QString, QString> texts { { "label_3", "Address:" }, { "label_4", "Port:" },
        { "label", "User ID:" }, { "label_2", "Password:" }, { "domain_srvr_addr_label", "" },
        { "domain_srvr_port_label", "" } };
    for (auto it = texts.begin(); it != texts.end(); ++it)
        QCOMPARE(dialog.findChild<QLabel *>(it.key())->text(), it.value());
    QCOMPARE(dialog.findChild<QPushButton *>("sign_in_pushButton")->text(), QString("Sign In"));
    QCOMPARE(dialog.findChild<QPushButton *>("sign_out_pushButton")->text(), QString("Sign Out"));
    QCOMPARE(dialog.findChild<QPushButton *>("cancel_pushButton")->text(), QString("Cancel"));
    auto *password = dialog.findChild<QLineEdit *>("password_lineEdit");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(password->maxLength(), 99);
    QCOMPARE(dialog.findChild<QLineEdit *>("user_lineEdit")->maxLength(), 99);
    dialog.setServer("ddm.local", 8443);
    QCOMPARE(dialog.findChild<QLabel *>("domain_srvr_addr_label")->text(), QString("ddm.local"));
    // The port is shown as plain digits, with no group separator.
    QCOMPARE(dialog.findChild<QLabel *>("domain_srvr_port_label")->text(), QString("8443"));
}

// Follows one sign-in: the signal carries user and password, the dialog hides, the password is
// cleared and the user name stays for the next opening.
void TestShell3Dialogs::domainSignInHandsOnAndForgetsPassword()
{
    DanteDomainLoginDialog dialog;
    QSignalSpy signIn(&dialog, &DanteDomainLoginDialog::sign_in);
    // The checks below run while the dialog is open, so openDialog has to return at once and not
    // wait for an answer.
    dialog.openDialog();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *user = dialog.findChild<QLineEdit *>("user_lineEdit");
    auto *password = dialog.findChild<QLineEdit *>("password_lineEdit");
    auto *signInButton = dialog.findChild<QPushButton *>("sign_in_pushButton");
    auto *signOutButton = dialog.findChild<QPushButton *>("sign_out_pushButton");
    QVERIFY(signInButton->isEnabled());
    QVERIFY(!signOutButton->isEnabled());
    // Outside Latin-1: handed on unchanged.
    const QString secret = QString::fromUtf8("p\u00e4ss \u20ac\u0416 \xf0\x9f\x94\x91");
    QTest::keyClicks(user, "admin");
    // Set directly because QTest's key clicks pass each character through Latin-1, which would
    // lose part of this text.
    password->setText(secret);
    QTest::mouseClick(signInButton, Qt::LeftButton);
    QCOMPARE(signIn.count(), 1);
    QCOMPARE(signIn.at(0).at(0).toString(), QString("admin"));
    QCOMPARE(signIn.at(0).at(1).toString(), secret);
    QVERIFY(!dialog.isVisible());
    QVERIFY(password->text().isEmpty());
    QCOMPARE(user->text(), QString("admin"));
    // Signed in: the next opening offers only the sign-out.
    dialog.openDialog();
    // Nothing in this test answers the sign_in signal, yet the buttons have swapped: the click
    // itself is enough, without word from a server.
    QVERIFY(!signInButton->isEnabled());
    QVERIFY(signOutButton->isEnabled());
    QCOMPARE(user->text(), QString("admin"));
}

// Cancel hides the dialog, sends no signal and keeps the user name, while sign-out sends one
// signal and clears it.
void TestShell3Dialogs::domainSignOutAndCancel()
{
    DanteDomainLoginDialog dialog;
    QSignalSpy signIn(&dialog, &DanteDomainLoginDialog::sign_in);
    QSignalSpy signOut(&dialog, &DanteDomainLoginDialog::sign_out);
    auto *user = dialog.findChild<QLineEdit *>("user_lineEdit");
    dialog.openDialog();
    user->setText("admin");
    QTest::mouseClick(dialog.findChild<QPushButton *>("cancel_pushButton"), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(user->text(), QString("admin"));
    // Counts cannot be negative, so a sum of 0 means that neither signal was sent.
    QCOMPARE(signIn.count() + signOut.count(), 0);
    dialog.openDialog();
    QTest::mouseClick(dialog.findChild<QPushButton *>("sign_out_pushButton"), Qt::LeftButton);
    // A disabled button ignores clicks, so the one signal shows that sign-out is offered on this
    // second opening although no sign-in was sent. On the first opening of a fresh dialog it is
    // disabled, as the sign-in test checks.
    QCOMPARE(signOut.count(), 1);
    QVERIFY(user->text().isEmpty());
    QVERIFY(!dialog.isVisible());
}

void TestShell3Dialogs::domainEntries_data()
{
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<int>("currentId");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("current");
    // Id 1 is all 0xFF (no domain), id 0 all zero (unset); the others are named.
    QTest::newRow("unmanaged and two named, second current")
        << QList<int> { 1, 7, 9 } << 9 << QStringList { "Unmanaged", "Studio 7", "Studio 9" } << 2;
    QTest::newRow("unset listed as NONE")
        << QList<int> { 0, 7 } << 7 << QStringList { "NONE", "Studio 7" } << 1;
    // Id 3 matches neither 7 nor 9, so the choice falls back to index 0.
    QTest::newRow("no match takes the first")
        << QList<int> { 7, 9 } << 3 << QStringList { "Studio 7", "Studio 9" } << 0;
    // Equal ids are not merged: both entries are listed, and the later one, index 1, is chosen.
    QTest::newRow("last match wins")
        << QList<int> { 7, 7 } << 7 << QStringList { "Studio 7", "Studio 7" } << 1;
}

// Builds one record per id and checks both results of MainWindow::domainEntries: the list of texts
// and the index written to chosen.
void TestShell3Dialogs::domainEntries()
{
    QFETCH(QList<int>, ids);
    QFETCH(int, currentId);
    QFETCH(QStringList, entries);
    QFETCH(int, current);
    DanteDomainInfo info;
    for (int id : ids) {
        DanteDomainRecord record;
        record.id = quint16(id);
        // Ids above 1 give 15 zero bytes followed by the id, so id 7 ends in 0x07. Keep test ids
        // below 256 so that they fit that last byte.
        record.uuid = id == 1 ? QByteArray(16, char(0xFF))
            : id == 0         ? QByteArray(16, '\0')
                              : QByteArray(15, '\0') + char(id);
        // Ids 0 and 1 get a name as well, so the expected "NONE" and "Unmanaged" prove that the
        // uuid takes precedence over the name.
        record.name = QString("Studio %1").arg(id);
        info.domains << record;
    }
    // Only the id of the current domain is set, so the match has to work without its uuid or name.
    info.current.id = quint16(currentId);
    // Starts at -1, which no row expects, so a call that leaves the index unwritten fails.
    int chosen = -1;
    QCOMPARE(MainWindow::domainEntries(info, &chosen), entries);
    QCOMPARE(chosen, current);
}

// The expected figures follow one sum per present stream: 0.054 plus 1.44 for each channel. Stereo
// gives 0.054 + 2 * 1.44 = 2.934, and two streams of 8 channels give 2 * (0.054 + 11.52) = 23.148.
// The two trailing spaces belong to the text.
void TestShell3Dialogs::bandwidth_data()
{
    QTest::addColumn<QList<QStringList>>("streams");
    QTest::addColumn<QList<bool>>("present");
    QTest::addColumn<QString>("text");
    const QStringList two { "rtpmap:96 L24/48000/2" };
    const QStringList eight { "rtpmap:96 L24/48000/8" };
    QTest::newRow("one stereo stream")
        << QList<QStringList> { two } << QList<bool> { true } << "Bandwidth: 2.934 Mbps  ";
    QTest::newRow("two 8-channel streams")
        << QList<QStringList> { eight, eight } << QList<bool> { true, true }
        << "Bandwidth: 23.148 Mbps  ";
    QTest::newRow("no present stream")
        << QList<QStringList> { eight } << QList<bool> { false } << "Bandwidth: 0 Mbps  ";
    // Without a channel count the fixed 0.054 of a present stream remains.
    QTest::newRow("no rtpmap line") << QList<QStringList> { { "ptime:1", "recvonly" } }
                                    << QList<bool> { true } << "Bandwidth: 0.054 Mbps  ";
    // The second rtpmap line with its 8 channels adds nothing; counting both would give 0.054 + 10
    // * 1.44 = 14.454.
    QTest::newRow("first rtpmap counts")
        << QList<QStringList> { { "ptime:1", "rtpmap:96 L24/48000/2", "rtpmap:97 L24/48000/8" } }
        << QList<bool> { true } << "Bandwidth: 2.934 Mbps  ";
    // A missing, non-numeric or negative count adds no channels, which leaves 3 * 0.054 = 0.162.
    QTest::newRow("count missing or bad") << QList<QStringList> {
        { "rtpmap:96 L24/48000" }, { "rtpmap:96 L24/48000/x" }, { "rtpmap:96 L24/48000/-4" }
    } << QList<bool> { true, true, true } << "Bandwidth: 0.162 Mbps  ";
}

void TestShell3Dialogs::bandwidth()
{
    QFETCH(QList<QStringList>, streams);
    QFETCH(QList<bool>, present);
    QFETCH(QString, text);
    QVector<AES67Stream *> list;
    for (int i = 0; i < streams.size(); ++i) {
        // QCOMPARE returns from the function when it fails, which skips the qDeleteAll below; the
        // parent then still deletes the streams.
        auto *stream = new AES67Stream(this);
        stream->setPresent(present.at(i));
        // The lines are stored under 'a', the SDP letter for attributes, without the "a=" prefix.
        stream->setSdp({ { 'a', streams.at(i) } });
        list << stream;
    }
    QCOMPARE(MainWindow::bandwidthText(list), text);
    qDeleteAll(list);
}

void TestShell3Dialogs::processRunning_data()
{
    QTest::addColumn<QStringList>("comms");
    QTest::addColumn<bool>("running");
    // The match stands in the second process folder, so the scan has to go on past the first one.
    QTest::newRow("running") << QStringList { "bash", "DanteController" } << true;
    QTest::newRow("none") << QStringList { "bash" } << false;
    // The comparison is case-sensitive and covers the whole name, as this row and the next show.
    QTest::newRow("other case") << QStringList { "dantecontroller" } << false;
    QTest::newRow("longer name") << QStringList { "DanteController2" } << false;
}

// Builds a small copy of the Linux /proc layout, with one numbered folder per process and its name
// in a comm file, and points DanteServices at it.
void TestShell3Dialogs::processRunning()
{
    QFETCH(QStringList, comms);
    QFETCH(bool, running);
    QTemporaryDir proc;
    QVERIFY(proc.isValid());
    // A folder that is no process id is never read.
    QDir(proc.path()).mkpath("self");
    QFile self(proc.filePath("self/comm"));
    QVERIFY(self.open(QIODevice::WriteOnly));
    // Holds the wanted name in each row, so the rows that expect false fail if this folder is
    // read.
    self.write("DanteController\n");
    // self lives to the end of the function, so it is closed here to get its text onto disk before
    // the scan. The comm files in the loop are closed by their destructors.
    self.close();
    for (int i = 0; i < comms.size(); ++i) {
        const QString pid = QString::number(100 + i);
        QDir(proc.path()).mkpath(pid);
        QFile comm(proc.filePath(pid + "/comm"));
        QVERIFY(comm.open(QIODevice::WriteOnly));
        comm.write(comms.at(i).toUtf8() + "\n");
    }
    DanteServices::procFolder = proc.path();
    // The comm files hold the name without ".exe", so the call has to match despite the extension.
    QCOMPARE(DanteServices::isRunning("DanteController.exe"), running);
    DanteServices::restoreDefaults();
}

// Supplies main() with the application object that the widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestShell3Dialogs)
#include "tst_shell3_dialogs.moc"
