// The wall controller's menu tree: entries, their controls and list settings.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

#include <cstdint>

class MenuEntry;

// The values 0 and 1 are stored in documents as qsc_mode, so renumbering them would change how
// saved files load. The loader does not accept 2 and then keeps the mode its caller passed.
enum MENU_MODE : int32_t { MENU_MODE_QSC = 0, MENU_MODE_THIRD_PARTY = 1, MENU_MODE_UNSET = 2 };

// Settings of one setter: a level's volume or mute, a list's query side, the sync action.
class MenuControl : public QObject
{
    Q_OBJECT
public:
    // The owner becomes the QObject parent and so frees the control. Null is allowed and gives a
    // free-standing control with default values, which controlObject uses for a missing one.
    explicit MenuControl(QObject *owner);

    // The next step for notifyMenuChanged: a ListItem for a list's control, a MenuEntry for the
    // level and sync controls.
    QObject *owner() const { return m_owner; }

    int setterType() const { return m_setterType; }
    void setSetterType(int v);
    uchar paramDecPts() const { return m_paramDecPts; }
    void setParamDecPts(uchar v);
    bool ackEnable() const { return m_ackEnable; }
    void setAckEnable(bool v);
    bool trimEnable() const { return m_trimEnable; }
    void setTrimEnable(bool v);
    double minParam() const { return m_minParam; }
    void setMinParam(double v);
    double maxParam() const { return m_maxParam; }
    void setMaxParam(double v);
    double stepSize() const { return m_stepSize; }
    void setStepSize(double v);
    QByteArray active() const { return m_active; }
    void setActive(const QByteArray &v);
    QByteArray inactive() const { return m_inactive; }
    void setInactive(const QByteArray &v);
    QByteArray altActive() const { return m_altActive; }
    void setAltActive(const QByteArray &v);
    QByteArray altInactive() const { return m_altInactive; }
    void setAltInactive(const QByteArray &v);
    QByteArray setBytes() const { return m_setBytes; }
    void setSetBytes(const QByteArray &v);
    QByteArray respBytes() const { return m_respBytes; }
    void setRespBytes(const QByteArray &v);
    QString levelPreStr() const { return m_levelPreStr; }
    void setLevelPreStr(const QString &v);
    QString levelPostStr() const { return m_levelPostStr; }
    void setLevelPostStr(const QString &v);
    QString headerText() const { return m_headerText; }
    void setHeaderText(const QString &v);
    int footerEnable() const { return m_footerEnable; }
    void setFooterEnable(int v);
    int pollMs() const { return m_pollMs; }
    void setPollMs(int v);
    QByteArray queryBytes() const { return m_queryBytes; }
    void setQueryBytes(const QByteArray &v);
    QByteArray respQueryBytes() const { return m_respQueryBytes; }
    void setRespQueryBytes(const QByteArray &v);
    QByteArray syncBytes() const { return m_syncBytes; }
    void setSyncBytes(const QByteArray &v);
    bool queryEnable() const { return m_queryEnable; }
    void setQueryEnable(bool v);
    bool asyncEnable() const { return m_asyncEnable; }
    void setAsyncEnable(bool v);
    bool setAltResponse() const { return m_setAltResponse; }
    void setSetAltResponse(bool v);
    bool queryAltResponse() const { return m_queryAltResponse; }
    void setQueryAltResponse(bool v);
    bool asyncAltResponse() const { return m_asyncAltResponse; }
    void setAsyncAltResponse(bool v);

private:
    // Defined in the .cpp, where all its uses are; the same goes for the store templates of the
    // two classes below.
    template <typename T> void store(T &member, const T &value);

    QObject *m_owner;
    int m_setterType = 0;
    uchar m_paramDecPts = 0;
    bool m_ackEnable = false;
    bool m_trimEnable = false;
    // These range defaults suit a volume; ensureLevelMute sets the minimum and step to zero. They
    // also reach the JSON when an entry has no control, so changing them changes saved documents.
    double m_minParam = -30.0;
    double m_maxParam = 0.0;
    double m_stepSize = 1.0;
    QByteArray m_active;
    QByteArray m_inactive;
    QByteArray m_altActive;
    QByteArray m_altInactive;
    QByteArray m_setBytes;
    QByteArray m_respBytes;
    QString m_levelPreStr;
    QString m_levelPostStr;
    QString m_headerText;
    int m_footerEnable = 0;
    int m_pollMs = 500;
    QByteArray m_queryBytes;
    QByteArray m_respQueryBytes;
    QByteArray m_syncBytes;
    bool m_queryEnable = false;
    bool m_asyncEnable = false;
    bool m_setAltResponse = false;
    bool m_queryAltResponse = false;
    bool m_asyncAltResponse = false;
};

// List commands of a list entry, or the values of one list option.
class ListItem : public QObject
{
    Q_OBJECT
public:
    // Each MenuEntry builds one in its constructor, whatever its type, so listItem() and its
    // control() can be used without a null check.
    explicit ListItem(MenuEntry *owner);

    MenuEntry *owner() const { return m_owner; }
    bool listAckEn() const { return m_ackEn; }
    void setListAckEn(bool v);
    bool listBinaryEn() const { return m_binaryEn; }
    void setListBinaryEn(bool v);
    QByteArray listCmd() const { return m_cmd; }
    void setListCmd(const QByteArray &v);
    QByteArray listResp() const { return m_resp; }
    void setListResp(const QByteArray &v);
    // The two value members are written for list options (ACTION_LIST_TRIGGER), while the command,
    // response and flags are written for the ENTRY_LIST that holds them.
    QByteArray listCmdValue() const { return m_value; }
    void setListCmdValue(const QByteArray &v);
    QByteArray listCmdAltValue() const { return m_altValue; }
    void setListCmdAltValue(const QByteArray &v);
    MenuControl *control() const { return m_control; }

private:
    template <typename T> void store(T &member, const T &value);

    MenuEntry *m_owner;
    bool m_ackEn = false;
    bool m_binaryEn = false;
    QByteArray m_cmd;
    QByteArray m_resp;
    QByteArray m_value;
    QByteArray m_altValue;
    // Created with this item as its owner, so its changes climb through the item to the entry, and
    // it is freed with the item.
    MenuControl *m_control;
};

// One line of the controller's menu. Entries are never QObject children: the tree is held by
// the children vectors, and an entry deletes its own subtree.
class MenuEntry : public QObject
{
    Q_OBJECT
public:
    // The JSON stores the kind as text such as "menu" or "macro", not as these numbers.
    enum e_menu_type : int32_t {
        ENTRY_ACTION = 0,
        ENTRY_MACRO = 1,
        ENTRY_MENU = 2,
        ENTRY_ROOT = 3,
        ENTRY_LEVEL = 4,
        ENTRY_LIST = 5,
        ENTRY_DEF_VOL = 6,
        ENTRY_SYNC_ACTION = 7,
        ENTRY_INIT_MACRO = 9,
        // The type of a new entry. childLimit gives it no room for children, and an unassigned
        // entry whose action is also untouched is skipped when writing JSON.
        ENTRY_UNASSIGNED = 10
    };
    // A list option is an ENTRY_ACTION with ACTION_LIST_TRIGGER, so the entry type alone does not
    // tell it from an ordinary action.
    enum e_action_type : int32_t {
        ACTION_NONE = 0,
        ACTION_UNSET = 1,
        ACTION_QSC = 2,
        ACTION_3RD_PARTY = 3,
        ACTION_LEVEL = 4,
        ACTION_LIST_TRIGGER = 5
    };
    // writeAction uses these numbers as indexes into its table of names, so the order here and
    // there must match.
    enum e_qsc_type : int32_t { QSC_NONE = 0, QSC_EVENT = 1, QSC_SRC_SEL = 2, QSC_SNAPSHOT = 3 };
    enum e_macro_type : int32_t { MACRO_NONE = 0 };
    Q_ENUM(e_menu_type)
    Q_ENUM(e_action_type)

    explicit MenuEntry(QObject *parent = nullptr);
    // Frees the whole subtree. For an entry that has a parent use removeChild, which also clears
    // the parent's pointer to it.
    ~MenuEntry() override;

    // Null for the root. This is the tree parent, which QObject's parent() does not report.
    MenuEntry *parentEntry() const { return m_parent; }
    MENU_MODE menuMode() const { return m_menuMode; }
    e_menu_type entryType() const { return m_entryType; }
    e_action_type actionType() const { return m_actionType; }
    e_macro_type macroType() const { return m_macroType; }
    QString displayText() const { return m_displayText; }
    e_qsc_type qscType() const { return m_qscType; }
    uchar qscId() const { return m_qscId; }
    bool binary() const { return m_binary; }
    QByteArray bytes() const { return m_bytes; }
    QString entryDstName() const { return m_dstName; }
    uint32_t initMacroDelay() const { return m_initMacroDelay; }
    uint32_t interCmdDelay() const { return m_interCmdDelay; }
    // This and the next two are null until the matching ensure method has run; the JSON writer
    // copes with null by writing default values.
    MenuControl *levelVol() const { return m_levelVol; }
    MenuControl *levelMute() const { return m_levelMute; }
    MenuControl *syncControl() const { return m_syncControl; }
    ListItem *listItem() const { return m_listItem; }

    // The four has flags are read and set on the root by the JSON code. A fixed child can exist
    // while its flag is false, and is then left out of the saved document.
    bool hasDefVol() const { return m_hasDefVol; }
    bool hasSyncAction() const { return m_hasSyncAction; }
    bool hasInitMacro() const { return m_hasInitMacro; }
    bool hasMainMenu() const { return m_hasMainMenu; }
    void setHasDefVol(bool v);
    void setHasSyncAction(bool v);
    void setHasInitMacro(bool v);
    void setHasMainMenu(bool v);

    bool isModified() const { return m_modified; }
    // Sets the flag of this entry alone and emits nothing. Changes are recorded on the root, so
    // that is the entry to query or reset.
    void setModified(bool v) { m_modified = v; }
    void notifyChanged();

    MenuEntry *child(uchar index) const;
    // Exact for up to 255 children.
    uchar childCount() const { return uchar(m_children.size()); }
    signed char indexInParent() const;
    MenuEntry *root() const;
    bool isRoot() const { return !m_parent; }
    uchar depth() const;
    bool maxDepthReached() const;
    bool isFull() const;
    // Counts over the whole tree; they stop at 255 instead of wrapping.
    uchar unassignedCount() const;
    uchar qscEventCount() const;
    uchar qscSrcSelCount() const;
    uchar qscSnapshotCount() const;
    QMap<uchar, MenuEntry *> qscIdMap() const;
    QString path() const;

    MenuEntry *addChild();
    void removeChild(MenuEntry *child);
    void moveChildDown(uchar index);
    void moveChildUp(uchar index);
    void ensureLevelVol();
    void ensureLevelMute();
    void ensureSyncControl();

    // Writes the tree from its root, even when called on an entry further down.
    QJsonObject toJson() const;
    // Call it on a root made by buildMenuRoot. Entries read are appended to those already present,
    // not put in their place, and the root's modified flag is cleared at the end.
    void loadJson(QJsonObject menu);

public slots:
    void onMenuMode(MENU_MODE mode);
    // Set the type before adding children through canAddChild, since the limit depends on it.
    void onEntryType(MenuEntry::e_menu_type type);
    void onActionType(MenuEntry::e_action_type type);
    void onMacroType(MenuEntry::e_macro_type type);
    void onEntryDstName(const QString &name);
    void onDisplayText(const QString &text);
    void onQscType(MenuEntry::e_qsc_type type);
    void onQscId(uchar id);
    void onBinary(bool binary);
    void onBytes(const QByteArray &bytes);
    void onInitMacroDelay(uint32_t delay);
    void onInterCmdDelay(uint32_t delay);

signals:
    // Notifications are emitted on the root with clear set to false, so connect to the root and
    // not to single entries.
    void entryChanged(bool clear = false);
    // Emitted for each new type other than ENTRY_ACTION, so levels and macros raise it too, not
    // just menus.
    void entryNewMenu(MenuEntry *entry);
    void entryDelMenu(MenuEntry *entry);

private:
    template <typename T> void store(T &member, const T &value);
    void deleteChildren();

    // Set in the constructor from the object passed as parent; it stays null when that object is
    // not a MenuEntry.
    MenuEntry *m_parent;
    MENU_MODE m_menuMode = MENU_MODE_UNSET;
    e_menu_type m_entryType = ENTRY_UNASSIGNED;
    e_action_type m_actionType = ACTION_NONE;
    e_macro_type m_macroType = MACRO_NONE;
    QString m_displayText;
    e_qsc_type m_qscType = QSC_NONE;
    uchar m_qscId = 0;
    bool m_binary = false;
    QByteArray m_bytes;
    QString m_dstName = QStringLiteral("");
    uint32_t m_initMacroDelay = 0;
    uint32_t m_interCmdDelay = 0;
    MenuControl *m_levelVol = nullptr;
    MenuControl *m_levelMute = nullptr;
    MenuControl *m_syncControl = nullptr;
    ListItem *m_listItem;
    bool m_hasDefVol = false;
    bool m_hasSyncAction = false;
    bool m_hasInitMacro = false;
    bool m_hasMainMenu = false;
    bool m_modified = false;
    // Owning pointers in menu order: the position is the index that child() takes and the order in
    // which entries are saved.
    QVector<MenuEntry *> m_children;
};

// Change notification of any object of a tree: follow owners and tree parents to the root,
// mark it modified and emit its entryChanged(false).
void notifyMenuChanged(QObject *changed);
