#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

struct AESDevStreamConfig
{
    QString name;
    QString name2;
    quint32 word64 = 0;
    quint32 address = 0;
    quint16 port = 0;
    quint8 byte74 = 0;
    quint8 byte75 = 0;
    quint32 word76 = 0;
    quint8 byte80 = 0;
    quint8 byte81 = 0;
    quint8 byte82 = 0;
};

// Block 2 (transmit streams) and block 3 (receive streams) share one layout.
class AESDevConfigSection_2_3 : public QObject
{
    Q_OBJECT
public:
    static constexpr int RecordSize = 96;

    explicit AESDevConfigSection_2_3(QObject *parent = nullptr);
    AESDevConfigSection_2_3(const AESDevConfigSection_2_3 &other, QObject *parent = nullptr);
    AESDevConfigSection_2_3 &operator=(const AESDevConfigSection_2_3 &other);

    // Only whole stream records are read; a trailing partial record is dropped.
    bool parse(const QByteArray &datagram);

    bool isUnset() const { return m_unset; }
    quint32 serial() const { return m_serial; }
    QVector<AESDevStreamConfig> streams() const { return m_streams; }

private:
    bool m_unset = true;
    quint32 m_serial = 0;
    QVector<AESDevStreamConfig> m_streams;
};
