/*
 * Carries an image to the device as a state machine driven by timers and replies. A step sends one
 * frame and starts the acknowledgement timer; a matching reply advances block and state, a wrong
 * reply or a timeout leaves them, and after a short pause processFirmwareUpdates runs the current
 * state, which repeats the frame if nothing advanced. State 1 sends the update command, 2 the
 * write request, 3 to 5 the data, and 0 ends the run. Success and failure both pass through state
 * 0, which closes the port and emits finishedUpdates.
 */
#include "SerialTftp.h"

#include "DevList.h"
#include "SerialPanel.h"
#include "UpdateDev.h"

#include <QMessageBox>
#include <QWidget>

SerialTftp::SerialTftp(DevList *list, const QString &fileName, const QString &portName,
                       const QByteArray &image, QObject *parent)
    : QThread(parent), m_parentWidget(qobject_cast<QWidget *>(parent)), m_list(list),
      m_portName(portName), m_fileName(fileName), m_image(image)
{
    // m_pending shrinks as blocks are acknowledged, while m_image stays whole for the sizes sent
    // and counted.
    m_pending = m_image;
    m_port = new QSerialPort;
    m_port->setPortName(m_portName);
    applySettings();
    connect(m_port, &QSerialPort::readyRead, this, &SerialTftp::readPendingDataGram);
    // DeviceResponse carries a reference to a local of the emitting loop, so it has to stay a
    // direct connection within one thread.
    connect(this, &SerialTftp::DeviceResponse, this, &SerialTftp::handleDataGram);
    connect(this, &SerialTftp::ackEvent, this, &SerialTftp::processAck);
    m_ackTimer = new QTimer;
    m_ackTimer->setSingleShot(true);
    connect(m_ackTimer, &QTimer::timeout, this, &SerialTftp::handleTftpTimeout);
    m_step.setSingleShot(true);
    connect(&m_step, &QTimer::timeout, this, &SerialTftp::processFirmwareUpdates);
    m_openRetry.setSingleShot(true);
    connect(&m_openRetry, &QTimer::timeout, this, &SerialTftp::openStep);
    m_port->open(QIODevice::ReadWrite); // a failed open is tried again when the state runs
}

SerialTftp::~SerialTftp()
{
    m_pending.clear();
    m_ackTimer->stop();
    delete m_ackTimer;
    if (m_port->isOpen())
        m_port->close();
    delete m_port;
}

void SerialTftp::applySettings()
{
    m_port->setBaudRate(QSerialPort::Baud9600);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
}

void SerialTftp::later(int ms)
{
    // One single-shot timer serves all delayed steps: a new call replaces a pending one, so two
    // steps cannot queue up.
    m_step.start(ms);
}

void SerialTftp::startFirmwareUpdates()
{
    m_retries = 0;
    m_state = 1;
    processFirmwareUpdates();
}

void SerialTftp::processFirmwareUpdates()
{
    if (m_port->isOpen()) {
        runState();
        return;
    }
    // What was read of a reply before the port's close lost the rest with it: left in front of
    // the next replies it would shift every acknowledgement after it.
    m_replies.clear();
    // Reopen without blocking the window: bounded retries, then the state runs either way.
    applySettings();
    m_openTries = 0;
    openStep();
}

void SerialTftp::openStep()
{
    ++m_openTries;
    // With the defaults, 200 tries 10 ms apart give the port about 2 s to come back.
    if (!m_port->open(QIODevice::ReadWrite) && m_openTries < m_timing.openTries) {
        m_openRetry.start(m_timing.openRetryMs);
        return;
    }
    runState();
}

void SerialTftp::runState()
{
    switch (m_state) {
    case 0:
        m_ackTimer->stop();
        m_port->close();
        emit finishedUpdates();
        return;
    case 1: {
        // State 1 answers a port that is still closed with another round of opening; in states 2
        // to 5 the write fails instead and ends the update.
        if (!m_port->isOpen()) {
            later(m_timing.openRetryMs);
            return;
        }
        m_block = 0;
        m_retries = 0;
        const QList<UpdateDev *> rows = m_list ? m_list->devices() : QList<UpdateDev *>();
        if (rows.isEmpty())
            return;
        m_row = rows.first();
        bool fits = false;
        SerialFrame::baseName(m_fileName, &fits);
        if (!fits || m_image.size() > SerialImage::MaxImageSize) {
            fail();
            return;
        }
        m_port->write(QByteArray("\rFWUPDATE\r"));
        m_port->flush();
        // waitForBytesWritten may return false when flush() has already emptied the buffer, so an
        // empty buffer counts as sent. If the bytes did not go out, the state stays 1 and the
        // command is repeated after the pause.
        if (m_port->bytesToWrite() == 0 || m_port->waitForBytesWritten(m_timing.writeWaitMs)) {
            m_port->close();
            m_state = 2;
        }
        later(m_timing.restartPauseMs);
        return;
    }
    case 2:
        // The bar counts every data frame, the closing one too, against the blocks already
        // acknowledged: it runs from 0 to 100 and never past it (size / 256 blocks against the
        // new block number would show 133 for 1000 bytes, and has no total below 256 bytes).
        if (m_row)
            m_row->setTotal(SerialFrame::dataFrameCount(m_image.size()));
        m_frameData.clear();
        sendFrame(SerialFrame::writeRequest(m_image.size(), SerialFrame::baseName(m_fileName)));
        return;
    case 3:
    case 4:
        m_frameData = m_pending.left(SerialFrame::DataSize);
        sendFrame(SerialFrame::build(SerialFrame::Data, m_block, m_frameData));
        return;
    case 5:
        m_frameData.clear();
        sendFrame(SerialFrame::build(SerialFrame::Data, m_block, QByteArray()));
        return;
    default:
        return;
    }
}

void SerialTftp::sendFrame(const QByteArray &frame)
{
    if (m_port->write(frame) != frame.size() || m_port->error() == QSerialPort::WriteError) {
        fail();
        return;
    }
    m_port->flush();
    m_ackTimer->start(m_timing.ackTimeoutMs);
}

void SerialTftp::readPendingDataGram()
{
    const QByteArray bytes = m_port->readAll();
    if (bytes.isEmpty())
        return;
    for (const auto &r : m_replies.feed(bytes)) {
        // High byte first: block 300 becomes 0x01 0x2C, which handleDataGram puts together again.
        QByteArray four(4, '\0');
        four[0] = char(r.first >> 8);
        four[1] = char(r.first);
        four[2] = char(r.second >> 8);
        four[3] = char(r.second);
        emit DeviceResponse(four);
    }
}

void SerialTftp::handleDataGram(QByteArray &bytes)
{
    if (bytes.size() < 4)
        return;
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    emit ackEvent(quint16((p[0] << 8) | p[1]), quint16((p[2] << 8) | p[3]));
}

void SerialTftp::processAck(uint16_t ack, uint16_t seq)
{
    if (m_state < 2 || m_state > 5)
        return; // nothing awaited: a stray reply
    m_ackTimer->stop();
    if (m_retries > m_timing.maxRetries) {
        fail();
        return;
    }
    if (ack == SerialFrame::Ack && seq == m_block) {
        m_retries = 0;
        if (m_state == 4 || m_state == 5) {
            if (m_row)
                m_row->setProgress(100);
            m_state = 0;
        } else {
            // The write request is block 0 and takes nothing from the image; after it, the data
            // just confirmed is cut off the front.
            if (m_state != 2)
                m_pending.remove(0, m_frameData.size());
            ++m_block;
            // The blocks acknowledged so far, out of the bounded total set with the request.
            if (m_row)
                m_row->setBlockProgress(m_block - 1);
            // A frame shorter than 256 bytes closes the transfer. 600 bytes leave 344, then 88, so
            // the states go 3, 3, 4; 512 bytes go 3, 3 and then 5, an empty frame.
            m_state = m_pending.isEmpty() ? 5 : m_pending.size() < SerialFrame::DataSize ? 4 : 3;
        }
    } else {
        ++m_retries;
    }
    emit updateDev();
    later(m_timing.framePauseMs);
}

void SerialTftp::handleTftpTimeout()
{
    m_ackTimer->stop();
    ++m_retries;
    // The count restarts at a matching acknowledgement, so with the default limit of 10 the
    // eleventh timeout in a row gives up.
    if (m_retries > m_timing.maxRetries) {
        disconnect(m_port, &QSerialPort::readyRead, this, &SerialTftp::readPendingDataGram);
        fail();
        return;
    }
    emit updateDev();
    later(m_timing.framePauseMs);
}

void SerialTftp::fail()
{
    // Both timers stop before the box opens, because exec() keeps delivering events and either
    // could fire under it.
    m_ackTimer->stop();
    m_step.stop();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error updating device"),
                    QStringLiteral("An error has occured during the update process."),
                    QMessageBox::Ok, m_parentWidget);
    box.exec();
    if (m_row)
        m_row->setBlockProgress(-1);
    // State 0 is run from the timer, so the caller returns before finishedUpdates is emitted.
    m_state = 0;
    emit updateDev();
    later(m_timing.openRetryMs);
}
