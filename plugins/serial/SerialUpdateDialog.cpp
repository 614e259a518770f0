/*
 * Lets the user pick a firmware image, checks it against the panel's model values and sends it
 * through a SerialTftp while the list's row shows the progress. runOver frees the link's port,
 * then shows the dialog modally over the panel's window. The buttons keep the order of steps: an
 * accepted image switches from selecting to starting, a running transfer disables all three, and
 * its end, good or bad, returns to selecting.
 */
#include "SerialUpdateDialog.h"

#include "DevList.h"
#include "SerialLink.h"
#include "ProgressBarDelegate.h"
#include "SerialTftp.h"
#include "SerialWire.h"
#include "ui_SerialUpdateDialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

SerialUpdateDialog::SerialUpdateDialog(const SerialModelValues &model, const QString &port,
                                       QWidget *parent)
    : QDialog(parent), m_model(model), ui(new Ui::UpdateDialog), m_port(port)
{
    ui->setupUi(this);
    setWindowTitle(m_model.windowTitle);
    m_list = new DevList(this);
    auto *delegate = new ProgressBarDelegate(this);
    delegate->setModel(m_list);
    ui->tableView->setModel(m_list);
    ui->tableView->resizeRowsToContents();
    ui->tableView->resizeColumnsToContents();
    ui->tableView->setColumnWidth(0, 25);
    ui->tableView->setColumnWidth(1, 250);
    ui->tableView->setItemDelegateForColumn(2, delegate);
    ui->tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->tableView->setFocusPolicy(Qt::NoFocus);
    ui->select_file_pushButton->setEnabled(true);
    ui->StartUpdate_pushButton->setEnabled(false);
    ui->close_pushButton->setEnabled(true);
}

SerialUpdateDialog::~SerialUpdateDialog()
{
    // The transfer goes first, cut off from the slots, because it works on rows of m_list and the
    // slots use ui.
    if (m_transfer) {
        disconnect(m_transfer, &SerialTftp::updateDev, this, &SerialUpdateDialog::on_update);
        disconnect(m_transfer, &SerialTftp::finishedUpdates, this, &SerialUpdateDialog::update_finished);
        delete m_transfer;
    }
    delete ui;
    delete m_list;
}

void SerialUpdateDialog::runOver(QWidget *parent, SerialLink *link, const QString &pickedPort,
    const SerialModelValues &model, const QString &deviceName)
{
    // The transfer opens the port by name itself, so the link must let go of it before.
    // releaseForUpdate also stores the picked name, which portName() then returns. Nothing here
    // reconnects the link afterwards.
    link->releaseForUpdate(pickedPort);
    SerialUpdateDialog dialog(model, link->portName(), parent);
    dialog.setStyleSheet(parent->styleSheet());
    dialog.setModal(true);
    dialog.addDevice(deviceName);
    dialog.exec();
}

void SerialUpdateDialog::addDevice(const QString &name)
{
    m_list->addDevice(name);
}

QString SerialUpdateDialog::settingsPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/"
           + m_model.settingsFile;
}

void SerialUpdateDialog::on_select_file_pushButton_clicked()
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    const QString start = settings.value("updateFolder", QDir::homePath()).toString();
    // Cancelling leaves the path empty; Start is disabled whenever this button can be pressed, so
    // no transfer begins with it.
    m_imagePath = QFileDialog::getOpenFileName(this, "Select BIN File", start, "bin (*.bin)");
    if (!m_imagePath.isEmpty()) {
        settings.setValue("updateFolder", QFileInfo(m_imagePath).absolutePath());
        settings.sync();
        chooseImage(m_imagePath);
    }
    ui->tableView->viewport()->update();
}

bool SerialUpdateDialog::chooseImage(const QString &path)
{
    m_imagePath = path;
    QFile file(path);
    m_image = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const SerialImage::Check c = SerialImage::check(m_model, m_image);
    bool nameFits = false;
    // SerialTftp fails on a name that does not fit its write request, so such a file is turned
    // down here already.
    SerialFrame::baseName(path, &nameFits);
    if (!c.accepted || !nameFits) {
        QMessageBox box(QMessageBox::Warning, QString(), m_model.warningText, QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
        return false;
    }
    m_major = c.major;
    m_minor = c.minor;
    ui->img_filename_label->setText(QFileInfo(path).fileName());
    ui->major_ver_label->setText(QString::number(m_major));
    ui->minor_ver_label->setText(QString::number(m_minor));
    ui->select_file_pushButton->setEnabled(false);
    ui->StartUpdate_pushButton->setEnabled(true);
    ui->close_pushButton->setEnabled(true);
    return true;
}

void SerialUpdateDialog::on_StartUpdate_pushButton_clicked()
{
    // A finished transfer is kept until now, since finishedUpdates is emitted from inside it. It
    // must go before the new one is made, whose constructor opens the same port.
    delete m_transfer;
    m_transfer = new SerialTftp(m_list, m_imagePath, m_port, m_image, this);
    // Connected before the start, which runs the first step at once and may already fail and emit
    // updateDev.
    connect(m_transfer, &SerialTftp::updateDev, this, &SerialUpdateDialog::on_update);
    connect(m_transfer, &SerialTftp::finishedUpdates, this, &SerialUpdateDialog::update_finished);
    ui->select_file_pushButton->setEnabled(false);
    ui->StartUpdate_pushButton->setEnabled(false);
    ui->close_pushButton->setEnabled(false);
    m_transfer->startFirmwareUpdates();
    ui->tableView->viewport()->update();
}

void SerialUpdateDialog::on_update()
{
    ui->tableView->viewport()->update();
}

void SerialUpdateDialog::update_finished()
{
    // Reached after a failure too; another try needs an image picked again, because Start stays
    // off.
    ui->select_file_pushButton->setEnabled(true);
    ui->StartUpdate_pushButton->setEnabled(false);
    ui->close_pushButton->setEnabled(true);
    ui->tableView->viewport()->update();
}

void SerialUpdateDialog::on_close_pushButton_clicked()
{
    done(0);
}
