#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

class RondelDev;

// The frame of a worker that puts an image on a device, in a thread of its own. Until a
// worker knows how to send its image, starting a step fails the step at once.
class DevImageProc : public QThread
{
    Q_OBJECT

public:
    explicit DevImageProc(const QString &kind, QObject *parent = nullptr);
    ~DevImageProc() override;

    QString kind() const { return m_kind; }

signals:
    void runSignal();
    void nextState(RondelDev *dev);
    void stepProgress(QString name, int percent);
    void logData(QString line);

public slots:
    void startup() { }
    void handleResponse(QString dev_name, QByteArray bytes);
    void handleStartThread(QString file, RondelDev *dev);

protected:
    void run() override;

private:
    QString m_kind;
};
