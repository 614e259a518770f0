/*
 * Keeps the window's domain selector and login action in step with the Dante module's domain
 * state. Setup hands the module its trust data and then connects the module's and the login
 * dialog's signals to the handlers here. Discovery shows or hides the login action, while the
 * active-state handler fills the selector or replaces it with a single disabled hint. Sign-out and
 * a choice in the selector go to the module first and then start a device rediscovery. Handlers
 * look the module up through the thread object and tolerate its absence.
 */
#include "MainWindow.h"

#include "DomainLoginDialog.h"
#include "InfoView.h"
#include "ShellPrompts.h"
#include "TavroThreads.h"
#include "ui_MainWindow.h"

#include <DanteModule.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>

namespace {

// The length test comes first so that only a full 16-byte id can get a fixed label; an id of
// another length falls through to the record's name.
QString domainEntryText(const DanteDomainRecord &domain)
{
    if (domain.uuid.size() == 16 && domain.uuid.count(char(0xFF)) == 16)
        return "Unmanaged";
    if (domain.uuid.size() == 16 && domain.uuid.count('\0') == 16)
        return "NONE";
    return domain.name;
}

} // namespace

// Entries keep the order of info.domains, because the selector's row is later passed to the module
// as the domain index. If the third record's id matches the current one, *current becomes 2; with
// no match it stays 0.
QStringList MainWindow::domainEntries(const DanteDomainInfo &info, int *current)
{
    QStringList entries;
    *current = 0;
    for (int i = 0; i < info.domains.size(); ++i) {
        entries << domainEntryText(info.domains.at(i));
        if (info.domains.at(i).id == info.current.id)
            *current = i;
    }
    return entries;
}

namespace {

// Clearing and adding change the box's current index, so callers block its signals first.
void showOnly(QComboBox *box, const QString &text)
{
    box->clear();
    box->addItem(text);
    box->setEnabled(false);
}

} // namespace

namespace {

// The domain manager's certificate authority comes from the settings file: "domain/ca_file"
// names a PEM file, "domain/fingerprint" is the first-generation manager's key ("sha256//...").
void loadDomainTrust(QSettings *settings, InfoView *log, DanteModule *dante)
{
    QByteArray ca;
    const QString caFile = settings->value("domain/ca_file").toString();
    if (!caFile.isEmpty()) {
        QFile file(caFile);
        // At most 64 KiB is read. A file that cannot be opened and one that is empty both leave ca
        // empty, so one test covers both.
        if (file.open(QIODevice::ReadOnly))
            ca = file.read(64 * 1024);
        if (ca.isEmpty())
            log->addLine("Dante domain: cannot read the authority file " + caFile);
    }
    const QByteArray fingerprint = settings->value("domain/fingerprint").toString().toLatin1();
    dante->setDomainTrust(ca, fingerprint);
}

} // namespace

void MainWindow::connectDomain()
{
    loadDomainTrust(m_settings, m_infoView, m_threads->getDanteModule());
    QObject *dante = m_threads->getDanteModule();
    connect(dante, SIGNAL(DanteDomainDiscovered()), this, SLOT(DanteDomainDiscovered()));
    connect(dante, SIGNAL(DanteDomainActive()), this, SLOT(DanteDomainActive()));
    connect(m_domainDialog, SIGNAL(sign_in(QString, QString)), this,
        SLOT(DanteDomainSignIn(QString, QString)));
    connect(m_domainDialog, SIGNAL(sign_out()), this, SLOT(DanteDomainSignOut()));
    connect(ui->actionDomain_Login, SIGNAL(triggered()), m_domainDialog, SLOT(openDialog()));
}

void MainWindow::DanteDomainDiscovered()
{
    DanteModule *dante = m_threads ? m_threads->getDanteModule() : nullptr;
    if (dante && dante->isDomainDiscovered()) {
        QString host;
        quint16 port = 0;
        dante->getDdmAddress(host, port);
        m_domainDialog->setServer(host, port);
        ui->actionDomain_Login->setVisible(true);
        return;
    }
    ui->actionDomain_Login->setVisible(false);
    // Without the blocker, replacing the entries would run the index-changed slot, which sets a
    // domain and restarts discovery.
    const QSignalBlocker block(ui->domains_comboBox);
    showOnly(ui->domains_comboBox, "DDM server unavailable");
}

void MainWindow::DanteDomainActive()
{
    DanteModule *dante = m_threads ? m_threads->getDanteModule() : nullptr;
    if (!dante || !dante->isInitialized())
        return;
    // Held to the end of the function, so neither the refill nor setCurrentIndex counts as a
    // user's choice.
    const QSignalBlocker block(ui->domains_comboBox);
    if (dante->isDomainActive()) {
        ui->domains_comboBox->clear();
        int current = 0;
        ui->domains_comboBox->addItems(domainEntries(dante->getDomainInfo(), &current));
        ui->domains_comboBox->setCurrentIndex(current);
        ui->domains_comboBox->setEnabled(true);
    } else {
        m_domainDialog->clearLogin();
        showOnly(ui->domains_comboBox, "Please log into the DDM");
    }
}

void MainWindow::DanteDomainSignIn(QString user, QString password)
{
    ui->centralwidget->setEnabled(false);
    ui->statusbar->showMessage("Signing into the Dante domain.  Please wait...", 0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DanteModule *dante = m_threads ? m_threads->getDanteModule() : nullptr;
    if (dante && dante->isInitialized())
        dante->connectDomain(user, password);
    password.fill(QChar(0));
    QApplication::restoreOverrideCursor();
    ui->statusbar->showMessage(scanningMessage(m_networkIndex), 0);
    ui->centralwidget->setEnabled(true);
    // The outcome is read from the module's state after the attempt, not from connectDomain
    // itself.
    if (dante && !dante->isDomainActive()) {
        QMessageBox box(QMessageBox::NoIcon, "Dante Domain Warning",
            "Unable to sign into the Dante Domain.\nPossible incorrect user or password.\n",
            QMessageBox::Ok, this);
        box.setDefaultButton(QMessageBox::Ok);
        showBox(box);
        m_domainDialog->clearLogin();
        // Triggering the action reopens the login dialog through the connection made in
        // connectDomain.
        ui->actionDomain_Login->trigger();
    }
}

void MainWindow::DanteDomainSignOut()
{
    DanteModule *dante = m_threads ? m_threads->getDanteModule() : nullptr;
    if (!dante || !dante->isInitialized())
        return;
    dante->disconnectDomain();
    {
        // The inner scope ends the blocking before rediscovery starts.
        const QSignalBlocker block(ui->domains_comboBox);
        showOnly(ui->domains_comboBox, "Please log into the DDM");
    }
    danteRediscoverDevices();
}

void MainWindow::on_domains_comboBox_currentIndexChanged(int index)
{
    DanteModule *dante = m_threads ? m_threads->getDanteModule() : nullptr;
    if (!dante || !dante->isInitialized())
        return;
    // The domain must be set before rediscovery, so that the new search runs under the chosen one.
    dante->setDomainIndex(index);
    danteRediscoverDevices();
}
