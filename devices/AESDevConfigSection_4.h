/*
 * Holds the decoded tables of one block 4. They are empty until a parse succeeds or a filled block
 * is assigned; after a parse their sizes are fixed at 32, 8 by 8 and 4.
 */
#pragma once

#include <QByteArray>
#include <QObject>
#include <QVector>

class AESDevConfigSection_4 : public QObject
{
    Q_OBJECT
public:
    /* 8 header bytes, 64 for the table, 64 for the maps and 4 extra. */
    static constexpr int Size = 140;

    explicit AESDevConfigSection_4(QObject *parent = nullptr);
    AESDevConfigSection_4(const AESDevConfigSection_4 &other, QObject *parent = nullptr);
    AESDevConfigSection_4 &operator=(const AESDevConfigSection_4 &other);

    bool parse(const QByteArray &datagram);

    bool isUnset() const { return m_unset; }
    quint32 serial() const { return m_serial; }
    QVector<quint16> channelTable() const { return m_channelTable; }
    QVector<QVector<qint8>> channelMaps() const { return m_channelMaps; }
    QVector<quint8> extraBytes() const { return m_extraBytes; }

private:
    bool m_unset = true;
    quint32 m_serial = 0;
    QVector<quint16> m_channelTable;
    QVector<QVector<qint8>> m_channelMaps;
    QVector<quint8> m_extraBytes;
};
