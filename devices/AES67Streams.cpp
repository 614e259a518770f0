/*
 * Keeps the list of multicast streams, matched by name. Each announcement goes through addStream,
 * which adds or updates a record and renews its deadline; refreshStreams marks overdue streams
 * absent, and withdrawStream hides one at once. Neither of these two removes the record, so a
 * stream announced again returns in the same object.
 */
#include "AES67Streams.h"

#include "DeviceClock.h"

AES67Streams::AES67Streams(QObject *parent)
    : taDevices(parent)
{ }

AES67Streams::~AES67Streams()
{
    qDeleteAll(takeAll());
}

AES67Stream *AES67Streams::findByName(const QString &name, int *index) const
{
    return static_cast<AES67Stream *>(
        taDevices::findByName(name, taDevice::DEV_TYPE_AES67_STREAM, index));
}

// Skips withdrawn streams and returns the first match in list order, or null.
AES67Stream *AES67Streams::findByAddress(const QHostAddress &address) const
{
    const quint32 wanted = address.toIPv4Address();
    QMutexLocker locker(&m_lock);
    for (taDevice *d : m_devices) {
        if (d->devType() != taDevice::DEV_TYPE_AES67_STREAM)
            continue;
        auto *s = static_cast<AES67Stream *>(d);
        if (!s->isWithdrawn() && s->address().toIPv4Address() == wanted)
            return s;
    }
    return nullptr;
}

QVector<AES67Stream *> AES67Streams::aes67Streams() const
{
    QVector<AES67Stream *> out;
    for (taDevice *d : devices()) {
        if (d->devType() == taDevice::DEV_TYPE_AES67_STREAM)
            out.append(static_cast<AES67Stream *>(d));
    }
    return out;
}

// Takes ownership. When it returns true, the object passed in has been deleted unless it was the
// listed record itself, so the caller must not go on using it.
bool AES67Streams::addStream(AES67Stream *stream)
{
    if (!stream)
        return false;
    AES67Stream *record = nullptr;
    const bool known = addDeviceByName(stream, taDevice::DEV_TYPE_AES67_STREAM);
    if (!known) {
        record = stream;
        record->setPresent(true);
        record->setAes67Streams(this);
        emit AES67StreamsDevAdded(devices().size() - 1);
    } else {
        stream->setPresent(true);
        stream->setAes67Streams(this);
        {
            // The listed record is rewritten under the list's lock: the control-status thread
            // reads it through findByAddress meanwhile.
            QMutexLocker locker(&m_lock);
            record = findByName(stream->name());
            if (record != stream) {
                // copyFrom would overwrite the channel names, so the listed ones are saved and put
                // back.
                const QStringList names = record->channelNames();
                record->copyFrom(stream);
                record->setChannelNames(names);
            }
            // Announced again after a deletion: back in the address lookup.
            if (record->isWithdrawn())
                record->setWithdrawn(false);
            record->setPresent(true);
        }
        if (record != stream)
            delete stream;
        emit AES67StreamsDataChanged(record);
    }
    // Set last, because copyFrom may just have carried over the deadline of the announced object.
    record->setAliveTimeout(record->manufacturer() == QLatin1String("Velmar Dude")
            ? OwnStreamAliveMs
            : OtherStreamAliveMs);
    return known;
}

void AES67Streams::refreshStreams()
{
    const qint64 now = DeviceClock::nowMs();
    for (AES67Stream *s : aes67Streams()) {
        // The deadline must lie strictly in the past, and a negative one never expires; a stream
        // already absent raises no further signal.
        if (s->aliveTime() >= 0 && s->aliveTime() < now && s->isPresent()) {
            s->setPresent(false);
            emit AES67StreamsDataChanged(s);
        }
    }
}

void AES67Streams::withdrawStream(const QString &name)
{
    AES67Stream *s = nullptr;
    {
        QMutexLocker locker(&m_lock); // as in addStream
        s = findByName(name);
        // Repeating a withdrawal changes and signals nothing.
        if (!s || (s->isWithdrawn() && !s->isPresent()))
            return;
        s->setWithdrawn(true);
        s->setPresent(false);
    }
    emit AES67StreamsDataChanged(s);
}

void AES67Streams::clear()
{
    // Taken off the list first and deleted once control returns to the event loop, so slots
    // running now can finish with the record.
    while (taDevice *d = takeFirst())
        d->deleteLater();
}
