/*
 * Stands in for an image worker by failing each step it is given: it logs that the update is not
 * available, marks the row Failed and passes it on through nextState, all from its own thread's
 * event loop.
 */
#include "DevImageProc.h"

#include "RondelDev.h"

DevImageProc::DevImageProc(const QString &kind, QObject *parent)
    : QThread(parent)
    , m_kind(kind)
{
    moveToThread(this);
    connect(this, &DevImageProc::runSignal, this, &DevImageProc::startup);
}

DevImageProc::~DevImageProc()
{
    quit();
    wait();
}

void DevImageProc::run()
{
    emit runSignal();
    exec();
}

void DevImageProc::handleResponse(QString, QByteArray) { }

void DevImageProc::handleStartThread(QString file, RondelDev *dev)
{
    // Without a row nothing is logged and no nextState follows.
    if (!dev)
        return;
    const QString name = dev->name();
    emit logData(QStringLiteral("%1 update of %2 with %3 is not available").arg(m_kind, name, file));
    // The status write reaches the GUI thread before the step's end.
    QMetaObject::invokeMethod(dev, [dev] { dev->setStatus(RondelDev::Failed); }, Qt::QueuedConnection);
    emit nextState(dev);
}
