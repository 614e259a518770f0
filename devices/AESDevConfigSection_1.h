/*
 * Keeps the names and the serial of one decoded block 1. The list is empty while isUnset is true
 * and holds NameCount entries after an accepted parse, so index it only then.
 */
#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

class AESDevConfigSection_1 : public QObject
{
    Q_OBJECT
public:
    static constexpr int NameCount = 32;
    static constexpr int NameSize = 32;
    /* 8 + 32 * 32 = 1032 bytes, header included. */
    static constexpr int Size = 8 + NameCount * NameSize;

    explicit AESDevConfigSection_1(QObject *parent = nullptr);
    AESDevConfigSection_1(const AESDevConfigSection_1 &other, QObject *parent = nullptr);
    AESDevConfigSection_1 &operator=(const AESDevConfigSection_1 &other);

    bool parse(const QByteArray &datagram);

    bool isUnset() const { return m_unset; }
    quint32 serial() const { return m_serial; }
    QStringList names() const { return m_names; }

private:
    bool m_unset = true;
    quint32 m_serial = 0;
    QStringList m_names;
};
