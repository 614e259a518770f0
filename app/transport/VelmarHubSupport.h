#pragma once

#include <QAction>
#include <QThread>
#include <QVariant>
#include <QVector>

#include "taDevice.h"

// The record a device menu's delete action names: by name, or by its address as a number,
// which is matched against the list's records and never dereferenced on trust.
template <typename Record, typename List>
Record *recordOfAction(const QObject *sender, const QVector<Record *> &records, const List &list)
{
    const auto *action = qobject_cast<const QAction *>(sender);
    if (!action)
        return nullptr;
    const QVariant data = action->data();
    if (data.type() == QVariant::String)
        return list.findByName(data.toString());
    const quint64 address = data.toULongLong();
    if (address == 0)
        return nullptr;
    for (Record *r : records) {
        if (quint64(quintptr(r)) == address)
            return r;
    }
    return nullptr;
}

// A hub's worker thread has ended (its finished notice, queued to the hub): the thread is
// unhooked from the handler, joined and deleted. A late notice of an earlier thread must not
// clear the pointer to a newer one, so the hub forgets only the thread it still holds.
template <typename Thread, typename Hub>
void finishWorker(Hub *hub, QObject *sender, Thread *&current, void (Hub::*handler)())
{
    auto *t = qobject_cast<Thread *>(sender);
    if (!t)
        return;
    QObject::disconnect(t, &QThread::finished, hub, handler);
    t->wait();
    if (t == current)
        current = nullptr;
    delete t;
}

// The records not present, for the hubs' device counts.
template <typename Record> int absentCount(const QVector<Record *> &records)
{
    int n = 0;
    for (const Record *r : records)
        n += r->isPresent() ? 0 : 1;
    return n;
}
