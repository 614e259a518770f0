// Menu-sync packets: the menu tree as the tagged compact-JSON packets the device takes.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class MenuEntry;
class MenuControl;
namespace Halder {
class DevList;
}

// What the builder asks of the action editor.
class LevelValueOption
{
public:
    virtual ~LevelValueOption() = default;
    virtual bool isLevelValueHidden() const = 0;
};

class PacketBuilder : public QObject
{
    Q_OBJECT
public:
    explicit PacketBuilder(QObject *parent = nullptr);

    // The packets of the menu that holds `entry`, in send order. Changes nothing in the tree.
    QList<QByteArray> buildPackets(bool qscMode, Halder::DevList *targets,
        const LevelValueOption *actionEditor, MenuEntry *entry);

    // Lower-case hexadecimal MD5 of the packets joined in order: the menu id.
    static QString menuHash(const QList<QByteArray> &packets);
    // An option value as signed Latin-1 codes: UTF-8 text up to its first zero, 8 characters.
    static QJsonArray textToCharCodes(const QByteArray &value);

private:
    int takeJsonId();
    QByteArray packet(const char *tag, QJsonObject object);
    QByteArray entryPacket(const char *tag, const QJsonArray &entries, int jsonId, bool firstLast);

    QByteArray buildMenuIdTable();
    void appendMenuIds(const MenuEntry *menu, quint16 menuId, int depth, QJsonArray &ids);
    QList<QByteArray> buildRootMenuItems();
    void buildMenuItems(const MenuEntry *menu, quint16 menuId, int depth, QList<QByteArray> &out);
    QList<QByteArray> collectActionItems();
    void buildActionItems(const MenuEntry *container, quint16 containerId, int depth, QList<QByteArray> &out);

    enum class ControlKind { Info, Query, Async };
    QList<QByteArray> collectControls(ControlKind kind);
    void collectMenuControls(ControlKind kind, const MenuEntry *menu, quint16 menuId, int depth,
        QList<QByteArray> &out);
    void buildControl(ControlKind kind, const MenuEntry *entry, quint16 id, QList<QByteArray> &out);
    QJsonObject controlPacket(ControlKind kind, const MenuEntry *entry, const MenuControl *control,
        const char *ctrlType, quint16 id);

    QList<QByteArray> collectListConfigs();
    void buildListConfigs(const MenuEntry *menu, quint16 menuId, int depth, QList<QByteArray> &out);
    QByteArray buildTargetList();
    QByteArray buildFooterCommand() const;
    bool isTreeRoot() const;

    MenuEntry *m_root = nullptr;
    uchar m_nextJsonId = 1;
    QList<QByteArray> m_packets;
    Halder::DevList *m_targets = nullptr;
};
