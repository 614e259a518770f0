/*
 * Checks the Dante services against the chosen network interface, finds and starts Dante
 * Controller, and opens the manual. The namespace part holds replaceable hooks and small process
 * and file tests; the MainWindow methods below it supply the prompts and settings and reach the
 * system through those hooks. The two service checks treat an interface index of zero or less as
 * nothing chosen, and reset it to -1 when no conmon object is available.
 */
#include "DanteServices.h"

#include "MainWindow.h"
#include "NetworkInterfaceDialog.h"
#include "ShellPrompts.h"
#include "TavroThreads.h"
#include "ui_MainWindow.h"

#include <DanteModule.h>
#include <VelmarDanteConmon.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#ifndef TAVRO_HELP_URL
// A build may define this itself, but it must be a plain string literal because helpUrl() passes
// it to QStringLiteral.
#define TAVRO_HELP_URL "https://www.velmardude.com/tavro/help"
#endif

namespace DanteServices {

const char *const expectedVersion = "4.0.3";

// The hooks are called without a test for emptiness, and calling an empty std::function throws, so
// a replacement must always be callable.
std::function<QString(const QString &, const QString &, const QString &)> openFileName;
std::function<bool(const QString &, const QStringList &)> startDetached;
std::function<bool(const QUrl &)> openUrl;
QString procFolder;

void restoreDefaults()
{
    openFileName = [](const QString &title, const QString &folder, const QString &filter) {
        return QFileDialog::getOpenFileName(nullptr, title, folder, filter);
    };
    startDetached = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    procFolder = "/proc";
}

namespace {
// Runs restoreDefaults() during static initialisation. Objects in one source file are initialised
// in order of definition, so this must stay below the hooks; placed above them, it would assign to
// objects not yet constructed.
const bool defaultsSet = (restoreDefaults(), true);
}

QString helpUrl()
{
    return QStringLiteral(TAVRO_HELP_URL);
}

bool isRunning(const QString &imageName)
{
    // Reduces the image name to the form found in the comm files: "DanteController.exe" loses 4
    // characters and becomes "DanteController", which is exactly 15 long and so passes the cut
    // whole. Without the cut a longer name could not match.
    QString name = imageName;
    if (name.endsWith(".exe"))
        name.chop(4);
    name = name.left(15);
    // An empty name, or one that was only ".exe", counts as not running.
    if (name.isEmpty())
        return false;
    const QDir proc(procFolder);
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        // Process folders are named by their process id, so entries that are not numbers are
        // skipped.
        entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile comm(proc.filePath(entry + "/comm"));
        // A process can end between the listing and this open, so a failure just moves on to the
        // next one.
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        // The comm text ends with a newline, which trimmed() removes before the exact,
        // case-sensitive comparison.
        if (QString::fromLocal8Bit(comm.read(64)).trimmed() == name)
            return true;
    }
    return false;
}

bool isStartable(const QString &path)
{
    const QFileInfo info(path);
    // The isFile() test matters because folders usually carry the execute permission too and would
    // pass isExecutable().
    return !path.isEmpty() && info.exists() && info.isFile() && info.isExecutable();
}

} // namespace DanteServices

namespace {

const char *servicesErrorText = "Error initializing the Dante Conmon services.\n\n"
                                "This may be a result of one of the following:\n"
                                "   1. Invalid or incompatible network interface.\n"
                                "       Please ensure that you have selected the\n"
                                "       correct network interface.\n"
                                "   2. There is an issue with the Dante Windows\n"
                                "       services.  Please try rebooting your PC.\n"
                                "       If you continue to have issues please contact\n"
                                "       Velmar Dude.\n";

} // namespace

void MainWindow::showBox(QMessageBox &box)
{
    centreOnOwner(&box);
    ShellPrompts::runBox(box);
}

bool MainWindow::checkDanteStarted()
{
    // Returns true when there is nothing to complain about, which includes no threads object, an
    // uninitialised module and no interface chosen. False means the warning was shown, the choice
    // was reset and the interface dialog was called up again.
    DanteModule *dante = m_threads ? m_threads->getDanteModule() : nullptr;
    if (!dante || !dante->isInitialized() || m_networkIndex <= 0 || dante->getConmon())
        return true;
    QMessageBox box(
        QMessageBox::NoIcon, "Dante Services Warning", servicesErrorText, QMessageBox::Ok, this);
    box.setDefaultButton(QMessageBox::Ok);
    showBox(box);
    // With the index at -1, a further call of this check returns true at its first test and does
    // not repeat the warning.
    m_networkIndex = -1;
    m_netDialog->setSelectedIndex(-1);
    m_settings->setValue("network/interface", -1);
    // Writes the cleared choice out at once instead of leaving it to a later automatic save.
    m_settings->sync();
    updateNetworkActions();
    netInterfaceShow();
    return false;
}

void MainWindow::checkDanteServicesVersion()
{
    DanteModule *dante = m_threads ? m_threads->getDanteModule() : nullptr;
    if (!dante || !dante->isInitialized() || m_networkIndex <= 0)
        return;
    // The group is closed before any return below. Left open, it would prefix later keys, so
    // "DanteController_Path" would be looked up under "mainwindow/".
    m_settings->beginGroup("mainwindow");
    const bool debug = m_settings->value("debug", false).toBool();
    m_settings->endGroup();
    VelmarDanteConmon *conmon = dante->getConmon();
    // This warning does not depend on the debug setting; only the version message further down
    // does.
    if (!conmon) {
        QMessageBox box(QMessageBox::NoIcon, "Dante Services Warning", servicesErrorText,
            QMessageBox::Ok, this);
        box.setDefaultButton(QMessageBox::Ok);
        showBox(box);
        m_networkIndex = -1;
        m_netDialog->setSelectedIndex(-1);
        netInterfaceShow();
        return;
    }
    const QString installed = conmon->servicesVersion();
    // The versions are compared as whole texts, so any difference counts, not just a higher
    // number.
    if (!debug || installed == DanteServices::expectedVersion)
        return;
    QMessageBox box(QMessageBox::NoIcon, "Dante Services Warning",
        QString("The current intalled Dante Services is version (%1).  Tavro Control\n"
                "Panel was built against version (%2).  This indicates that a newer\n"
                "version of Dante Controller has been installed.\n\n"
                "There may be some instability running this combination of Tavro and\n"
                "the current installed Dante services.")
            .arg(installed, DanteServices::expectedVersion),
        QMessageBox::Ok, this);
    box.setDefaultButton(QMessageBox::Ok);
    showBox(box);
}

void MainWindow::startDanteController()
{
    // Looks on the search path first, then at the remembered path, and asks the user only when
    // neither gives a program. The running check comes after that, so a newly chosen path is
    // remembered even if no second instance is started.
    QString exe = QStandardPaths::findExecutable("DanteController");
    if (exe.isEmpty()) {
        // Only ever run as a program path of its own: no shell, no arguments from the file.
        const QString path = m_settings->value("DanteController_Path", QString()).toString();
        if (DanteServices::isStartable(path)) {
            exe = path;
        } else {
            QMessageBox box(QMessageBox::Warning, QString(),
                "Warning:  Dante Controller executable not found.", QMessageBox::NoButton, this);
            box.setDetailedText(QString("Either Dante Controller has not been installed,\n")
                + "or it has been installed to a non-default location.\n\n"
                + "Click \"Search\" to manually locate the executable.\n\n" + "NOTE:\n"
                + "The location of the app from the search will be\n"
                + "remembered for future refrence.");
            QPushButton *search = box.addButton("Search", QMessageBox::AcceptRole);
            box.addButton(QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Cancel);
            centreOnOwner(&box);
            ShellPrompts::runBox(box);
            // Cancel, Escape and closing the box all end here, because only the Search button
            // continues.
            if (box.clickedButton() != search)
                return;
            const QString folder
                = m_settings->value("Select Application", QDir::homePath()).toString();
            const QString chosen
                = DanteServices::openFileName("Select Dante Controller application", folder, "*.*");
            // Cancelling the file dialog leaves the remembered path as it was.
            if (chosen.isEmpty())
                return;
            m_settings->setValue("DanteController_Path", chosen);
            m_settings->sync();
            exe = chosen;
        }
    }
    if (isProcessRunning("DanteController.exe")) {
        QMessageBox box(QMessageBox::Warning, QString(),
            "Warning:  Dante Controller is already running.", QMessageBox::Ok, this);
        box.setDetailedText("Please switch to the running instance of Dante Controller.");
        box.setDefaultButton(QMessageBox::Ok);
        showBox(box);
        return;
    }
    // Covers a path just picked by the user, which has not been tested up to this point. If it
    // fails here, the remembered path also fails the test on the next call and the search is
    // offered again.
    if (!DanteServices::isStartable(exe))
        return;
    DanteServices::startDetached(exe, {});
}

bool MainWindow::isProcessRunning(QString imageName)
{
    return DanteServices::isRunning(imageName);
}

void MainWindow::handleHelpViewAction()
{
    // An address set in m_helpUrl takes precedence over the built-in one. The warning below
    // appears only when the hook reports failure.
    if (DanteServices::openUrl(QUrl(m_helpUrl.isEmpty() ? DanteServices::helpUrl() : m_helpUrl)))
        return;
    QMessageBox box(
        QMessageBox::Warning, QString(), "Warning:  Could not load page.", QMessageBox::Ok, this);
    box.setDetailedText("Please ensure that you have a connection to the Internet.");
    box.setDefaultButton(QMessageBox::Ok);
    showBox(box);
}

// The name follows the on_object_signal pattern by which Qt's connectSlotsByName() links slots, so
// renaming the action or this method can break the link.
void MainWindow::on_actionApplication_Help_triggered()
{
    handleHelpViewAction();
}
