/*
 * Drives the application's main window through one continuous session, with QtTest running the
 * cases in the order of their declaration. They share the window, the recorded message boxes and
 * the manager's running counters, so a case builds on the state its predecessor left: the second
 * sign-in expects a login count of 2 because the refused one came first. The tests act on widgets
 * found by object name and compare the result with what the manager reports over its control
 * socket.
 */
#include <DomainLoginDialog.h>
#include <MainWindow.h>
#include <ShellPlatform.h>
#include <ShellPrompts.h>
#include <TavroThreads.h>

#include <DanteModule.h>
#include <VelmarDanteThread.h>

#include <QAction>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "ShellHome.h"
#include "SimProcess.h"

#include <memory>

namespace {

// Outside Latin-1, so that it reaches the manager only as UTF-8.
const QString kPassword = QString::fromUtf8("s3cr\u20act");

QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

// The real window on the test network's interface with a simulated domain manager beside it:
// discovery, sign-in through the login dialog, the domain list, a change of domain and a
// dropped connection.
class TestDomainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void managerIsDiscovered();
    void wrongPasswordIsRefused();
    void signInListsDomains();
    void choosingADomainFollowsIt();
    void droppedConnectionIsReported();
    void signOut();

private:
    QJsonObject control(const QJsonObject &request);
    QJsonObject stats() { return control({ { "op", "ddm_stats" } }); }
    void signIn(const QString &user, const QString &password);
    DanteModule *dante() const { return m_window->threads()->getDanteModule(); }
    QComboBox *domains() const { return m_window->findChild<QComboBox *>("domains_comboBox"); }

    QString m_e2e;
    QTemporaryDir m_home;
    QTemporaryDir m_dir;
    TestChild m_sim;
    std::unique_ptr<MainWindow> m_window;
    // Holds "title|text" for the boxes raised so far. A case that expects a box must clear the
    // list afterwards, since later cases require it to be empty.
    QStringList m_boxes;
    // Filled by the logData connection and searched for the password in signInListsDomains.
    QStringList m_log;
};

void TestDomainWindow::initTestCase()
{
    useTemporaryHome(m_home.path());
    // Answers message boxes with Ok at once instead of showing them; a real modal box would block
    // the test until somebody clicked it.
    ShellPrompts::runBox = [this](QMessageBox &box) {
        m_boxes << box.windowTitle() + "|" + box.text();
        return int(QMessageBox::Ok);
    };
    // Keeps an exit request made through ShellPrompts from ending the test process.
    ShellPrompts::exitProcess = [](int) {};
    m_e2e = qEnvironmentVariable("DOMAIN_E2E_DIR");
    // An interface that does not exist yields index 0, which the check below treats as absent.
    const int index = QNetworkInterface::interfaceFromName("tvh0").index();
    // A skip in initTestCase skips the test cases as well, so none of them has to repeat this
    // check.
    if (m_e2e.isEmpty() || index <= 0)
        QSKIP("needs the test network and the simulated domain manager (run through ctest)");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_e2e + "/ddm.ready"), 20000);

    // The simulator gets a ready file in this test's own temporary folder, so a file left by
    // another run cannot end the wait too early.
    const QString ready = m_dir.filePath("ready");
    m_sim.setProcessChannelMode(QProcess::ForwardedChannels);
    m_sim.setWorkingDirectory(QStringLiteral(TAVRO_SIM_DIR));
    m_sim.start("/usr/bin/python3",
        { "-m", "tavro_sim", "--config", m_e2e + "/sim.json", "--only",
            "conmon_server,config_service", "--ready", ready });
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 15000);

    // Has to be written and synced before MainWindow is constructed, so that the window finds the
    // interface and the certificate file in its settings from the start.
    QSettings settings(ShellPlatform::settingsFile(), QSettings::IniFormat);
    settings.clear();
    settings.setValue("network/interface", index);
    settings.setValue("domain/ca_file", m_e2e + "/certs/root.pem");
    settings.sync();
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    // Possible only now, as dante() goes through the window. Lines logged while the window was
    // being constructed are therefore not in m_log.
    connect(dante(), &DanteModule::logData, this, [this](QString line) {
        m_log << line;
        // The line goes in as an argument, so a percent sign in it is not read as a format.
        qInfo("%s", qPrintable(line));
    });
    QVERIFY(m_boxes.isEmpty());
}

// The window goes first, while the simulator still runs and the prompt hooks are still in place,
// so a box raised during closing cannot block. m_window is null when initTestCase ended early.
void TestDomainWindow::cleanupTestCase()
{
    if (m_window)
        m_window->close();
    m_window.reset();
    stopSim(m_sim);
    ShellPrompts::restoreDefaults();
}

QJsonObject TestDomainWindow::control(const QJsonObject &request)
{
    return simControl(m_e2e + "/ddm.sock", request);
}

// What a user does: open the dialog from the menu entry, type, press "Sign In".
void TestDomainWindow::signIn(const QString &user, const QString &password)
{
    DanteDomainLoginDialog *dialog = m_window->domainLoginDialog();
    m_window->findChild<QAction *>("actionDomain_Login")->trigger();
    QVERIFY(dialog->isVisible());
    dialog->findChild<QLineEdit *>("user_lineEdit")->setText(user);
    dialog->findChild<QLineEdit *>("password_lineEdit")->setText(password);
    dialog->findChild<QPushButton *>("sign_in_pushButton")->click();
}

void TestDomainWindow::managerIsDiscovered()
{
    QAction *login = m_window->findChild<QAction *>("actionDomain_Login");
    // The menu entry stays hidden until a manager is found, so its visibility marks the end of
    // discovery.
    QTRY_VERIFY_WITH_TIMEOUT(login->isVisible(), 30000);
    QVERIFY(dante()->isDomainDiscovered());
    QVERIFY(!dante()->isDomainActive());
    DanteDomainLoginDialog *dialog = m_window->domainLoginDialog();
    // by multicast DNS the manager is known by its name, which only multicast DNS resolves
    const bool mdns = qEnvironmentVariable("DOMAIN_E2E_MODE") == "mdns";
    QCOMPARE(dialog->host(), QString(mdns ? "ddm.local" : "192.0.2.2"));
    QCOMPARE(int(dialog->port()), 8443);
    QCOMPARE(dialog->findChild<QLabel *>("domain_srvr_port_label")->text(), QString("8443"));
    QVERIFY(stats()["dns_queries"].toInt() >= 1);
}

void TestDomainWindow::wrongPasswordIsRefused()
{
    signIn("admin", "wrong");
    // Comparing the whole list also proves that exactly one box appeared.
    QCOMPARE(m_boxes,
        QStringList { "Dante Domain Warning|Unable to sign into the Dante Domain.\nPossible "
                      "incorrect user or password.\n" });
    m_boxes.clear();
    QVERIFY(!dante()->isDomainActive());
    // the dialog opens again, emptied
    DanteDomainLoginDialog *dialog = m_window->domainLoginDialog();
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->findChild<QLineEdit *>("password_lineEdit")->text().isEmpty());
    // Closes the reopened dialog, so the next signIn starts from the menu again.
    dialog->findChild<QPushButton *>("cancel_pushButton")->click();
    // tried once, refused: no connection to the service
    const QJsonObject s = stats();
    QCOMPARE(s["logins"].toInt(), 1);
    QCOMPARE(s["connections"].toInt(), 0);
}

void TestDomainWindow::signInListsDomains()
{
    signIn("admin", kPassword);
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(dante()->isDomainActive());
    // The domain list arrives after the sign-in itself, hence the wait before its entries are
    // compared.
    QTRY_VERIFY_WITH_TIMEOUT(domains()->isEnabled(), 10000);
    QCOMPARE(itemTexts(domains()), (QStringList { "Unmanaged", "Studio", "Hall" }));
    QCOMPARE(domains()->currentText(), QString("Unmanaged"));
    const QJsonObject s = stats();
    // Counters run on from the previous case: two login attempts, one of them accepted.
    QCOMPARE(s["logins"].toInt(), 2);
    QCOMPARE(s["auth_ok"].toInt(), 1);
    QVERIFY(s["login_bodies_urlencoded"].toBool());
    for (const QString &line : qAsConst(m_log))
        QVERIFY2(!line.contains(kPassword), qPrintable(line));
    // signed in already: refused without the sign-in wait (the thread takes the call between
    // two pumps, up to 1 s apart), still signed in
    QElapsedTimer again;
    again.start();
    QVERIFY(!dante()->connectDomain("admin", kPassword));
    QVERIFY(again.elapsed() < 2500);
    QVERIFY(dante()->isDomainActive());
}

void TestDomainWindow::choosingADomainFollowsIt()
{
    // an index outside the list changes nothing
    VelmarDanteThread *thread = dante()->danteThread();
    // Tries the values just outside both ends, -1 and 3 for the three entries listed.
    for (int index : { -1, domains()->count() }) {
        // Starts as true, so the check fails unless setDomain really ran and returned false.
        bool result = true;
        // Runs the call in the thread that the object lives in and waits for it, which keeps the
        // captured references valid. From that same thread this would deadlock.
        QMetaObject::invokeMethod(
            thread, [&] { result = thread->setDomain(index); }, Qt::BlockingQueuedConnection);
        QVERIFY(!result);
    }
    // No domain is entered yet: the name is empty although the box shows "Unmanaged".
    QCOMPARE(dante()->getDomainInfo().current.name, QString());
    // Index 1 is "Studio" and 2 is "Hall", in the order checked by signInListsDomains.
    domains()->setCurrentIndex(1);
    QTRY_COMPARE_WITH_TIMEOUT(
        dante()->getDomainInfo().current.name, QString("Studio"), 10000);
    QCOMPARE(domains()->currentText(), QString("Studio"));
    // the conmon client made after the change registers with the domain it is in
    QTRY_VERIFY_WITH_TIMEOUT(
        stats()["registrations"].toArray().contains(QString(32, '1')), 10000);
    domains()->setCurrentIndex(2);
    QTRY_COMPARE_WITH_TIMEOUT(dante()->getDomainInfo().current.name, QString("Hall"), 10000);
    // Uses last() because the registrations pile up and the newest must belong to the second
    // domain. The array cannot be empty here, as the wait above found an entry.
    QTRY_VERIFY_WITH_TIMEOUT(
        stats()["registrations"].toArray().last() == QString(32, '2'), 10000);
    // the reopened conmon channel is there when the window looks for it
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(", ")));
}

void TestDomainWindow::droppedConnectionIsReported()
{
    // The count of 1 confirms that there was a connection to drop.
    QCOMPARE(control({ { "op", "ddm_drop" } })["connections"].toInt(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!dante()->isDomainActive(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(domains()->currentText(), QString("Please log into the DDM"), 10000);
    QVERIFY(!domains()->isEnabled());
    // still found: the user can sign in again
    QVERIFY(m_window->findChild<QAction *>("actionDomain_Login")->isVisible());
    // Also leaves the session signed in, which signOut needs for its button to be enabled.
    signIn("admin", kPassword);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(", ")));
    QVERIFY(dante()->isDomainActive());
    QTRY_VERIFY_WITH_TIMEOUT(domains()->isEnabled(), 10000);
}

void TestDomainWindow::signOut()
{
    DanteDomainLoginDialog *dialog = m_window->domainLoginDialog();
    m_window->findChild<QAction *>("actionDomain_Login")->trigger();
    auto *out = dialog->findChild<QPushButton *>("sign_out_pushButton");
    QVERIFY(out->isEnabled());
    out->click();
    // Checked without waiting, so sign-out has to take effect within the click.
    QVERIFY(!dante()->isDomainActive());
    QCOMPARE(domains()->currentText(), QString("Please log into the DDM"));
    QVERIFY(!domains()->isEnabled());
    // One entry remains after signing out; the list does not become empty.
    QCOMPARE(dante()->getDomainInfo().domains.size(), 1);
    QVERIFY(m_boxes.isEmpty());
}

// Supplies main() with the application object that the widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestDomainWindow)
#include "tst_domain_window.moc"
