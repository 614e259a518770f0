/*
 * Sends one control command at a time and hands the row back through nextState once it is
 * acknowledged, refused or out of resends. handleStartThread opens the step, and handleResponse or
 * handleTimeout closes it. The object lives in its own thread, so slots reached through signals
 * run one after another there and share the row, the timer and the retry count without a lock.
 */
#include "DevControlProc.h"

#include <QTimer>

#include "RondelDev.h"

namespace {
int replyTimeoutMs = 5000;
constexpr quint8 Resends = 3;
}

void DevControlProc::setReplyTimeout(int ms)
{
    replyTimeoutMs = ms;
}

DevControlProc::DevControlProc(QObject *parent)
    : QThread(parent)
{
    moveToThread(this);
    connect(this, &DevControlProc::runSignal, this, &DevControlProc::startup);
}

DevControlProc::~DevControlProc()
{
    quit();
    wait();
}

void DevControlProc::run()
{
    emit runSignal();
    exec();
    // Deleted here, after the event loop but still on the worker's thread, because a QTimer must
    // not be stopped from another thread.
    dropTimer();
    inFlight = false;
    row = nullptr;
}

void DevControlProc::startup() { }

void DevControlProc::dropTimer()
{
    if (!replyTimer)
        return;
    replyTimer->stop();
    disconnect(replyTimer, &QTimer::timeout, this, &DevControlProc::handleTimeout);
    delete replyTimer;
    replyTimer = nullptr;
}

void DevControlProc::newTimer()
{
    replyTimer = new QTimer(this);
    replyTimer->setSingleShot(true);
    connect(replyTimer, &QTimer::timeout, this, &DevControlProc::handleTimeout);
}

void DevControlProc::handleStartThread(bool no_ack, QString msg, RondelDev *dev)
{
    if (!dev)
        return;
    row = dev;
    // The row lives on the GUI thread: its name comes from the copy made for this step.
    rowName = dev->view().name;
    inFlight = true;
    retriesLeft = Resends;
    dropTimer();
    emit clearPendingRequests(rowName);
    newTimer();
    const QByteArray bytes = msg.toUtf8() + '\r';
    if (no_ack)
        emit sendAsciiNoWait(rowName, bytes);
    else
        emit queueAsciiSet(rowName, bytes, false);
    command = QString::fromUtf8(bytes);
    emit stepProgress(rowName, 50);
    // With no acknowledgement to wait for, the step ends as soon as the command is handed over,
    // and its progress stays at 50.
    if (no_ack) {
        dropTimer();
        RondelDev *done = row;
        row = nullptr;
        inFlight = false;
        emit nextState(done);
        return;
    }
    replyTimer->start(replyTimeoutMs);
}

void DevControlProc::failRow()
{
    // The pointer is copied because the callers clear row before the queued call runs. The status
    // is posted ahead of nextState, and row must not be null here.
    RondelDev *failed = row;
    QMetaObject::invokeMethod(
        failed, [failed] { failed->setStatus(RondelDev::Failed); }, Qt::QueuedConnection);
}

void DevControlProc::endStep()
{
    dropTimer();
    emit stepProgress(rowName, 100);
    // The row is cleared before nextState goes out, so a step started in answer to it is not wiped
    // afterwards.
    RondelDev *done = row;
    row = nullptr;
    inFlight = false;
    emit nextState(done);
}

void DevControlProc::handleResponse(QString dev_name, QByteArray bytes)
{
    if (!inFlight || !row || dev_name != rowName)
        return;
    const QString text = QString::fromUtf8(bytes);
    // A refusal of SET_STATUS fails the row at once; any other NACK is passed over, and the
    // running timer leads to a resend.
    if (text.contains(QLatin1String("NACK"))) {
        if (text.contains(QLatin1String("NACK SET_STATUS"))) {
            failRow();
            endStep();
        }
        return;
    }
    // The echo must match in full, carriage return included: after sending X and a return, the
    // reply must be ACK X and a return. A JSON OK result may stand anywhere in the text.
    if (text == QLatin1String("ACK ") + command || text.contains(QLatin1String("{\"result\":\"OK\"")))
        endStep();
}

void DevControlProc::handleTimeout()
{
    if (!row)
        return;
    dropTimer();
    emit clearPendingRequests(rowName);
    // A silent device gets the first command and three resends; at 5000 ms each, the row fails
    // after about 20 seconds.
    if (retriesLeft > 0) {
        --retriesLeft;
        newTimer();
        emit queueAsciiSet(rowName, command.toLatin1(), false);
        replyTimer->start(replyTimeoutMs);
        return;
    }
    failRow();
    RondelDev *failed = row;
    row = nullptr;
    inFlight = false;
    emit nextState(failed);
}
