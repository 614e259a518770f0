#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

class QTimer;
class RondelDev;

// Sends a row's control commands and waits for each acknowledgement, in a thread of its own.
// What it asks of the plug-in and of the row goes to the GUI thread queued, in step order.
class DevControlProc : public QThread
{
    Q_OBJECT

public:
    explicit DevControlProc(QObject *parent = nullptr);
    ~DevControlProc() override;

    // The wait for an acknowledgement, 5000 ms; tests shorten it.
    static void setReplyTimeout(int ms);

signals:
    void runSignal();
    void nextState(RondelDev *dev);
    void stepProgress(QString name, int percent);
    // The plug-in's ASCII requests, by device name.
    void clearPendingRequests(QString device);
    void queueAsciiSet(QString device, QByteArray bytes, bool changed);
    void sendAsciiNoWait(QString device, QByteArray bytes);

public slots:
    void startup();
    void handleResponse(QString dev_name, QByteArray bytes);
    void handleStartThread(bool no_ack, QString msg, RondelDev *dev);
    void handleTimeout();

protected:
    void run() override;

private:
    void dropTimer();
    void newTimer();
    void failRow();
    void endStep();

    bool inFlight = false;
    RondelDev *row = nullptr;
    QString rowName;
    QString command;
    QTimer *replyTimer = nullptr;
    quint8 retriesLeft = 0;
};
