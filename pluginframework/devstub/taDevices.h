/*
 * Packs a dotted version text into one 32-bit number.
 */
#pragma once
// Temporary stand-in until the record classes land.
#include <QObject>
#include <QStringList>
class taDevices : public QObject
{
    Q_OBJECT
public:
    explicit taDevices(QObject *parent = nullptr) : QObject(parent) { }
    virtual quint32 versionFromString(const QString &text)
    {
        const QStringList p = text.split('.');
        auto at = [&](int i) { return i < p.size() ? p.at(i).toUInt() : 0u; };
        // "1.2.3" gives 0x01020003; a missing or non-numeric part counts as 0.
        return (at(0) << 24) | ((at(1) << 16) & 0xFFFFFF) | (at(2) & 0xFFFF);
    }
};
