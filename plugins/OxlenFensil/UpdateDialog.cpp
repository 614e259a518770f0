/*
 * Serves one file to one device over TFTP and shows how far the transfer has got. The port is
 * bound on construction, setDevice() names the only sender that is listened to, and setImage()
 * supplies the bytes and starts the wait for a request. The first read request creates a VmTftp
 * sender, whose queued signals then drive the progress row and the close button. That button is
 * disabled while a transfer runs, and its state also decides whether a failure may close the
 * dialog.
 */
#include "UpdateDialog.h"
#include "WindowCentring.h"
#include "ui_UpdateDialog.h"

#include "DevList.h"
#include "ProgressBarDelegate.h"
#include "UpdateDev.h"
#include "VmTftp.h"
#include "taDevice.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QTimer>
#include <QUdpSocket>

namespace Fensil {

namespace {
// How long the device has, counted from setImage(), to send its read request before
// handleStartTimeout() runs.
constexpr int startTimeoutMs = 2000;
} // namespace

UpdateDialog::UpdateDialog(QWidget *parent, quint16 port)
    : QDialog(parent)
    , ui(new Ui::UpdateDialog)
    , m_list(new DevList(this))
    , m_listener(new QUdpSocket(this))
    , m_startTimer(new QTimer(this))
{
    ui->setupUi(this);
    auto *delegate = new ProgressBarDelegate(this);
    delegate->setModel(m_list);
    ui->tableView->setModel(m_list);
    ui->tableView->resizeRowsToContents();
    ui->tableView->resizeColumnsToContents();
    // Set after resizeColumnsToContents(), which would otherwise replace both widths.
    ui->tableView->setColumnWidth(0, 25);
    ui->tableView->setColumnWidth(1, 250);
    ui->tableView->setItemDelegateForColumn(2, delegate);
    ui->tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->tableView->setFocusPolicy(Qt::NoFocus);
    ui->close_pushButton->setEnabled(true);

    m_startTimer->setSingleShot(true);
    m_startTimer->setInterval(startTimeoutMs);
    connect(m_startTimer, &QTimer::timeout, this, &UpdateDialog::handleStartTimeout);
    // A failed bind is only noted here; setImage() reports it.
    m_listening = m_listener->bind(QHostAddress::AnyIPv4, port, QUdpSocket::DontShareAddress | QUdpSocket::ReuseAddressHint);
    connect(m_listener, &QUdpSocket::readyRead, this, &UpdateDialog::handleTftpGet);
}

UpdateDialog::~UpdateDialog()
{
    // Signals are cut and the sender deleted before ui goes, because the slots they reach use the
    // widgets.
    m_startTimer->stop();
    if (m_sender) {
        disconnect(m_sender, nullptr, this, nullptr);
        disconnect(this, nullptr, m_sender, nullptr);
        delete m_sender;
        m_sender = nullptr;
    }
    disconnect(m_listener, nullptr, this, nullptr);
    m_listener->close();
    delete ui;
}

void UpdateDialog::setDevice(taDevice *device)
{
    // With a null device no row is added and handleTftpGet() ignores every datagram.
    m_device = device;
    if (device)
        m_list->addDevice(device->name());
}

void UpdateDialog::setImage(QString fileName, QByteArray image)
{
    m_fileName = fileName;
    m_image = image;
    ui->img_filename_label->setText(QFileInfo(fileName).fileName());
    ui->close_pushButton->setEnabled(true);
    // The zero-delay call below waits for the event loop, so its done() ends an exec() that is
    // already running.
    m_startTimer->start();
    // A port held by another program never sees the device's request.
    if (!m_listening)
        QTimer::singleShot(0, this, &UpdateDialog::handleTimeout);
}

void UpdateDialog::handleTftpGet()
{
    // Reads until nothing is pending, since readyRead() may not be emitted again while datagrams
    // are left unread.
    while (m_listener->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_listener->receiveDatagram();
        const QByteArray bytes = datagram.data();
        // Only the device's own first read request starts a transfer.
        const bool fromDevice = m_device
            && datagram.senderAddress().isEqual(m_device->address(), QHostAddress::ConvertV4MappedToIPv4);
        // The length is tested before the header is parsed. m_sender stays set until destruction,
        // so a dialog serves a single transfer and repeated requests are dropped.
        if (m_sender || !fromDevice || bytes.size() < 4 || VmTftp::parseHeader(bytes).opcode != VmTftp::ReadRequest)
            continue;
        if (m_image.isEmpty()) {
            handleTimeout();
            return;
        }
        // Left running, the timer would enable the close button again in the middle of the
        // transfer.
        m_startTimer->stop();
        // The sender answers the address and port the request came from, as TFTP requires, not the
        // port this dialog listens on.
        m_sender = new VmTftp(blockSize, m_fileName, m_image, datagram.senderAddress(),
            quint16(datagram.senderPort()), this);
        // Queued, so the slots run after the sender's own code has returned; handleFinished() may
        // open a modal box. Connected before the start so that no signal is missed.
        connect(m_sender, &VmTftp::progress, this, &UpdateDialog::handleProgress, Qt::QueuedConnection);
        connect(m_sender, &VmTftp::finishedUpdates, this, &UpdateDialog::handleFinished, Qt::QueuedConnection);
        connect(this, &UpdateDialog::signalTftpDone, m_sender, &VmTftp::handleDone, Qt::QueuedConnection);
        m_sender->init();
        m_sender->startFirmwareUpdates();
        ui->close_pushButton->setEnabled(false);
    }
}

void UpdateDialog::handleProgress(int percent)
{
    if (m_device)
        if (UpdateDev *row = m_list->device(m_device->name()))
            row->setProgress(percent);
    ui->tableView->viewport()->update();
}

void UpdateDialog::handleFinished(bool failed)
{
    // Enabled before the failure is handled, because handleTimeout() closes the dialog only if
    // this button is enabled. After a success the dialog stays open until the user closes it.
    ui->close_pushButton->setEnabled(true);
    ui->tableView->viewport()->update();
    if (m_sender)
        disconnect(this, &UpdateDialog::signalTftpDone, m_sender, &VmTftp::handleDone);
    emit signalTftpDone();
    if (failed)
        handleTimeout();
}

// Shows no message and leaves the listener open, so a late read request can still start the
// transfer.
void UpdateDialog::handleStartTimeout()
{
    m_startTimer->stop();
    ui->close_pushButton->setEnabled(true);
    ui->tableView->viewport()->update();
    if (m_sender)
        disconnect(this, &UpdateDialog::signalTftpDone, m_sender, &VmTftp::handleDone);
    emit signalTftpDone();
}

void UpdateDialog::showFailure(QWidget *over)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Failed to update the image"),
        QStringLiteral("There was a failure in updating the voice cue wav file."), QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    TavroWindows::centreOnWindow(&box, over);
    box.exec();
}

void UpdateDialog::handleTimeout()
{
    showFailure(window());
    if (ui->close_pushButton->isEnabled())
        done(0);
}

void UpdateDialog::on_update()
{
    ui->tableView->viewport()->update();
}

void UpdateDialog::on_close_pushButton_clicked()
{
    if (ui->close_pushButton->isEnabled())
        done(0);
}

} // namespace Fensil
