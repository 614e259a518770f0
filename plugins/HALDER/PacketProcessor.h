// Menu read-back: rebuilds the menu tree from the device's id list and item, level and macro
// action records.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class MenuEntry;

class PacketProcessor : public QObject
{
    Q_OBJECT
public:
    // Record sizes behind the replies' ASCII headers.
    static constexpr int itemRecordSize = 874;
    // The last field parseLevel reads is the flag at offset 886.
    static constexpr int levelRecordSize = 887;
    // A 16-byte step name followed by the 85-byte action record.
    static constexpr int macroActionRecordSize = 101;
    static constexpr int actionRecordSize = 85;

    explicit PacketProcessor(QObject *parent = nullptr);

    QList<quint16> parseMenuIds(const QByteArray &reply);
    // Works on the ids stored by parseMenuIds and stores the root that the reply parsers fill, so
    // it runs between the two.
    void buildMenuSkeleton(MenuEntry *root);
    QStringList pendingIdTexts() const;
    void parseMenuItem(const QByteArray &reply, bool nack);
    void parseLevel(const QByteArray &reply, bool nack);
    void parseMacroAction(const QByteArray &reply, bool nack);
    // Also true before an id list has been parsed.
    bool isIdle() const { return m_pending.isEmpty(); }

signals:
    void QscMode();
    void ThirdPartyMode();
    void GMBA(const QByteArray &command);
    void GLI(const QByteArray &command);
    void ControlCommandType(uchar type);

private:
    void applyAction(MenuEntry *entry, const QByteArray &payload);
    void requestMacroActions(MenuEntry *entry, const QByteArray &payload, quint16 id);
    void requestLevels(MenuEntry *entry, quint16 id);
    void applyList(MenuEntry *entry, const QByteArray &payload);
    void applySyncAction(MenuEntry *entry, const QByteArray &payload);
    void dropRefused(const QByteArray &reply);

    // Becomes null when the tree is destroyed, which is why the parsers test it before use.
    QPointer<MenuEntry> m_root;
    // Id to the text the device sent for it. The sorted keys matter: the skeleton and the request
    // list both rely on walking them from high to low.
    QMap<quint16, QString> m_pending;
};
