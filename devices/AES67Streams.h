/*
 * Declares a list of AES67Stream records on top of taDevices, with lookups by name or address and
 * slots that add, refresh, withdraw or clear. List signals carry an index, the data signal carries
 * the stream itself.
 */
#pragma once

#include "AES67Stream.h"
#include "taDevices.h"

class AES67Streams : public taDevices
{
    Q_OBJECT
public:
    static constexpr int OwnStreamAliveMs = 5000;
    // 30 s, six times the limit for own streams.
    static constexpr int OtherStreamAliveMs = 30000;

    explicit AES67Streams(QObject *parent = nullptr);
    ~AES67Streams() override;

    AES67Stream *findByName(const QString &name, int *index = nullptr) const;
    AES67Stream *findByAddress(const QHostAddress &address) const;
    QVector<AES67Stream *> aes67Streams() const;

signals:
    void AES67StreamsDevAdded(int index);
    void AES67StreamsDevRemoved(int index);
    void AES67StreamsDevDeleted(int index);
    void AES67StreamsDataChanged(AES67Stream *stream);

public slots:
    bool addStream(AES67Stream *device);
    void refreshStreams();
    // The stream's session was deleted by its sender: withdrawn and absent at once.
    void withdrawStream(const QString &name);

    void clear() override;
};
