/*
 * Implements the menu tree: setters on entries, list items and controls, edits of the child order,
 * and queries over the tree. Apart from onEntryType and onActionType, the value setters go through
 * a store template that drops equal values, assigns new ones and calls notifyMenuChanged, which
 * climbs to the root entry. The root carries the modified flag and emits entryChanged, so one
 * connection there sees edits made deeper down. Parents hold and delete their children through
 * m_children, while controls and list items are QObject children of their owner. The counting
 * queries start at the root, whichever entry they are called on.
 */
#include "MenuEntry.h"

#include <QStringList>

#include <algorithm>

namespace {

template <typename T> bool same(const T &a, const T &b) { return a == b; }
// Doubles count as equal when neither is greater than the other.
template <> bool same<double>(const double &a, const double &b) { return !(a > b) && !(b > a); }

} // namespace

// A control may belong to a list item or directly to an entry, so the climb repeats until it meets
// a MenuEntry: for a list's query side it goes control, list item, entry, then root.
void notifyMenuChanged(QObject *changed)
{
    MenuEntry *entry = nullptr;
    for (QObject *o = changed; o && !entry;) {
        entry = qobject_cast<MenuEntry *>(o);
        if (auto *c = qobject_cast<MenuControl *>(o))
            o = c->owner();
        else if (auto *l = qobject_cast<ListItem *>(o))
            o = l->owner();
        else if (!entry)
            return;
    }
    // A control built without an owner ends the loop with a null pointer, so it can be changed
    // without notifying anyone.
    if (!entry)
        return;
    MenuEntry *top = entry->root();
    top->setModified(true);
    emit top->entryChanged(false);
}

// ---------------------------------------------------------------------------------------------

MenuControl::MenuControl(QObject *owner) : QObject(owner), m_owner(owner) { }

// Assigns before notifying, so a slot connected directly to entryChanged already reads the new
// value. An equal value returns early and leaves the modified flag alone.
template <typename T> void MenuControl::store(T &member, const T &value)
{
    if (same(member, value))
        return;
    member = value;
    notifyMenuChanged(this);
}

void MenuControl::setSetterType(int v) { store(m_setterType, v); }
void MenuControl::setParamDecPts(uchar v) { store(m_paramDecPts, v); }
void MenuControl::setAckEnable(bool v) { store(m_ackEnable, v); }
void MenuControl::setTrimEnable(bool v) { store(m_trimEnable, v); }
// The double comparison finds NaN equal to every number, so passing NaN to this setter or the next
// two leaves the old value in place.
void MenuControl::setMinParam(double v) { store(m_minParam, v); }
void MenuControl::setMaxParam(double v) { store(m_maxParam, v); }
void MenuControl::setStepSize(double v) { store(m_stepSize, v); }
void MenuControl::setActive(const QByteArray &v) { store(m_active, v); }
void MenuControl::setInactive(const QByteArray &v) { store(m_inactive, v); }
void MenuControl::setAltActive(const QByteArray &v) { store(m_altActive, v); }
void MenuControl::setAltInactive(const QByteArray &v) { store(m_altInactive, v); }
void MenuControl::setSetBytes(const QByteArray &v) { store(m_setBytes, v); }
void MenuControl::setRespBytes(const QByteArray &v) { store(m_respBytes, v); }
void MenuControl::setLevelPreStr(const QString &v) { store(m_levelPreStr, v); }
void MenuControl::setLevelPostStr(const QString &v) { store(m_levelPostStr, v); }
void MenuControl::setHeaderText(const QString &v) { store(m_headerText, v); }
void MenuControl::setFooterEnable(int v) { store(m_footerEnable, v); }
void MenuControl::setPollMs(int v) { store(m_pollMs, v); }
void MenuControl::setQueryBytes(const QByteArray &v) { store(m_queryBytes, v); }
void MenuControl::setRespQueryBytes(const QByteArray &v) { store(m_respQueryBytes, v); }
void MenuControl::setSyncBytes(const QByteArray &v) { store(m_syncBytes, v); }
void MenuControl::setQueryEnable(bool v) { store(m_queryEnable, v); }
void MenuControl::setAsyncEnable(bool v) { store(m_asyncEnable, v); }
void MenuControl::setSetAltResponse(bool v) { store(m_setAltResponse, v); }
void MenuControl::setQueryAltResponse(bool v) { store(m_queryAltResponse, v); }
void MenuControl::setAsyncAltResponse(bool v) { store(m_asyncAltResponse, v); }

// ---------------------------------------------------------------------------------------------

ListItem::ListItem(MenuEntry *owner) : QObject(owner), m_owner(owner), m_control(new MenuControl(this))
{
}

template <typename T> void ListItem::store(T &member, const T &value)
{
    if (same(member, value))
        return;
    member = value;
    notifyMenuChanged(this);
}

void ListItem::setListAckEn(bool v) { store(m_ackEn, v); }
void ListItem::setListBinaryEn(bool v) { store(m_binaryEn, v); }
void ListItem::setListCmd(const QByteArray &v) { store(m_cmd, v); }
void ListItem::setListResp(const QByteArray &v) { store(m_resp, v); }
void ListItem::setListCmdValue(const QByteArray &v) { store(m_value, v); }
void ListItem::setListCmdAltValue(const QByteArray &v) { store(m_altValue, v); }

// ---------------------------------------------------------------------------------------------

MenuEntry::MenuEntry(QObject *parent)
    : QObject(nullptr), m_parent(qobject_cast<MenuEntry *>(parent)), m_listItem(new ListItem(this))
{
}

// Children go first, each taking its own subtree along. The three controls are QObject children
// too; deleting them here detaches them, so the base destructor does not free them twice. The list
// item is left to that base destructor. The entry does not take itself out of its parent's vector,
// which is why removeChild does that before deleting.
MenuEntry::~MenuEntry()
{
    deleteChildren();
    delete m_levelVol;
    delete m_levelMute;
    delete m_syncControl;
}

void MenuEntry::deleteChildren()
{
    // Emptying the member before the deletes means the vector holds no dangling pointers while the
    // children are being destroyed.
    const QVector<MenuEntry *> children = std::exchange(m_children, {});
    for (MenuEntry *c : children)
        delete c;
}

template <typename T> void MenuEntry::store(T &member, const T &value)
{
    if (same(member, value))
        return;
    member = value;
    notifyChanged();
}

void MenuEntry::notifyChanged() { notifyMenuChanged(this); }

void MenuEntry::setHasDefVol(bool v) { store(m_hasDefVol, v); }
void MenuEntry::setHasSyncAction(bool v) { store(m_hasSyncAction, v); }
void MenuEntry::setHasInitMacro(bool v) { store(m_hasInitMacro, v); }
void MenuEntry::setHasMainMenu(bool v) { store(m_hasMainMenu, v); }

void MenuEntry::onMenuMode(MENU_MODE mode) { store(m_menuMode, mode); }
void MenuEntry::onMacroType(MenuEntry::e_macro_type type) { store(m_macroType, type); }
void MenuEntry::onEntryDstName(const QString &name) { store(m_dstName, name); }
void MenuEntry::onDisplayText(const QString &text) { store(m_displayText, text); }
void MenuEntry::onQscType(MenuEntry::e_qsc_type type) { store(m_qscType, type); }
void MenuEntry::onQscId(uchar id) { store(m_qscId, id); }
void MenuEntry::onBinary(bool binary) { store(m_binary, binary); }
void MenuEntry::onBytes(const QByteArray &bytes) { store(m_bytes, bytes); }
void MenuEntry::onInitMacroDelay(uint32_t delay) { store(m_initMacroDelay, delay); }
void MenuEntry::onInterCmdDelay(uint32_t delay) { store(m_interCmdDelay, delay); }

// Switching to ENTRY_ACTION destroys the whole subtree, because an action holds no children; a
// change to another type keeps them. The two menu signals come from this entry itself, not from
// the root.
void MenuEntry::onEntryType(MenuEntry::e_menu_type type)
{
    if (type == m_entryType)
        return;
    const e_menu_type previous = m_entryType;
    m_entryType = type;
    if (type == ENTRY_ACTION) {
        deleteChildren();
        m_children.squeeze();
        emit entryDelMenu(this);
    } else {
        emit entryNewMenu(this);
    }
    // The first type given to a new entry is part of creating it and is not reported as a change;
    // addChild has already notified.
    if (previous != ENTRY_UNASSIGNED)
        notifyChanged();
}

// From ACTION_NONE to ACTION_QSC is silent, from ACTION_QSC to ACTION_LEVEL notifies, and from
// ACTION_QSC to ACTION_UNSET is silent again. The value is stored in each of these cases.
void MenuEntry::onActionType(MenuEntry::e_action_type type)
{
    if (type == m_actionType)
        return;
    const e_action_type previous = m_actionType;
    m_actionType = type;
    // Choosing the first target of a new action, or going back to unset, is no change.
    if (previous != ACTION_NONE && previous != ACTION_UNSET && type != ACTION_UNSET)
        notifyChanged();
}

MenuEntry *MenuEntry::child(uchar index) const
{
    return index < m_children.size() ? m_children.at(index) : nullptr;
}

signed char MenuEntry::indexInParent() const
{
    if (!m_parent)
        return -1;
    const int i = m_parent->m_children.indexOf(const_cast<MenuEntry *>(this));
    // The result must fit a signed char, so positions above 127 report -1, just like an entry
    // without a parent.
    return i < 0 || i > 127 ? -1 : static_cast<signed char>(i);
}

MenuEntry *MenuEntry::root() const
{
    const MenuEntry *e = this;
    while (e->m_parent)
        e = e->m_parent;
    return const_cast<MenuEntry *>(e);
}

// The root has depth 0 and its direct children depth 1.
uchar MenuEntry::depth() const
{
    int d = 0;
    for (const MenuEntry *e = m_parent; e; e = e->m_parent)
        ++d;
    return uchar(std::min(d, 255));
}

bool MenuEntry::maxDepthReached() const
{
    // Depth 0 is treated as 1. Under an ordinary root a menu at depth 3 gives 3 >= 4, false, so it
    // may take a submenu; that submenu sits at depth 4 and may not take another.
    const int steps = std::max(1, int(depth()));
    return steps >= (root()->entryType() == ENTRY_DEF_VOL ? 5 : 4);
}

namespace {

// Walks children of the given types; `count` decides what one entry adds.
template <typename Count, typename Into>
void walk(const MenuEntry *e, int &total, Count count, Into into)
{
    // The starting entry itself is not counted. A child is counted before the walk decides whether
    // to enter it, so a container that is not entered still adds its own share.
    for (uchar i = 0; i < e->childCount(); ++i) {
        const MenuEntry *c = e->child(i);
        total += count(c);
        if (into(c))
            walk(c, total, count, into);
    }
}

uchar saturated(int n) { return uchar(std::min(n, 255)); }

bool isMenu(const MenuEntry *e) { return e->entryType() == MenuEntry::ENTRY_MENU; }

// Enters menus only, so actions placed inside a macro are left out of the count.
int qscCount(const MenuEntry *root, MenuEntry::e_qsc_type kind)
{
    int n = 0;
    walk(root, n,
        [kind](const MenuEntry *c) {
            return c->entryType() == MenuEntry::ENTRY_ACTION
                && c->actionType() == MenuEntry::ACTION_QSC && c->qscType() == kind;
        },
        isMenu);
    return n;
}

} // namespace

bool MenuEntry::isFull() const
{
    // The count starts at 1 and the walk adds to it. A fresh third-party tree gives 1, plus 1 for
    // the default volume and 1 for the main menu, so 3; the sync action and init macro add 0.
    // Levels and lists add 0 as well, and children of macros and lists are not visited.
    int n = 1;
    walk(root(), n,
        [](const MenuEntry *c) {
            switch (c->entryType()) {
            case ENTRY_ACTION: case ENTRY_MACRO: case ENTRY_MENU: case ENTRY_DEF_VOL:
            case ENTRY_UNASSIGNED:
                return 1;
            default:
                return 0;
            }
        },
        isMenu);
    return n >= 64;
}

uchar MenuEntry::unassignedCount() const
{
    // Unlike the other counts this one also enters ENTRY_MACRO, so unassigned macro steps are
    // included; those of an ENTRY_INIT_MACRO are not.
    int n = 0;
    walk(root(), n, [](const MenuEntry *c) { return c->entryType() == ENTRY_UNASSIGNED ? 1 : 0; },
        [](const MenuEntry *c) { return c->entryType() == ENTRY_MACRO || isMenu(c); });
    return saturated(n);
}

uchar MenuEntry::qscEventCount() const { return saturated(qscCount(root(), QSC_EVENT)); }
uchar MenuEntry::qscSrcSelCount() const { return saturated(qscCount(root(), QSC_SRC_SEL)); }
uchar MenuEntry::qscSnapshotCount() const { return saturated(qscCount(root(), QSC_SNAPSHOT)); }

QMap<uchar, MenuEntry *> MenuEntry::qscIdMap() const
{
    QMap<uchar, MenuEntry *> map;
    int unused = 0;
    walk(root(), unused,
        [&map](const MenuEntry *c) {
            // Id 0 is left out. When two actions share an id, the one met later in the walk
            // replaces the earlier. The map's pointers still belong to the tree.
            if (c->entryType() == ENTRY_ACTION && c->actionType() == ACTION_QSC && c->qscId())
                map.insert(c->qscId(), const_cast<MenuEntry *>(c));
            return 0;
        },
        isMenu);
    return map;
}

QString MenuEntry::path() const
{
    // A root "A" alone gives ">A", while its child "B" gives "A>B". With an empty root text the
    // child gives ">B".
    if (!m_parent)
        return QLatin1Char('>') + m_displayText;
    QStringList texts;
    for (const MenuEntry *e = this; e; e = e->m_parent)
        texts.prepend(e->m_displayText);
    return texts.join(QLatin1Char('>'));
}

// The child starts as ENTRY_UNASSIGNED and belongs to this entry. No limit is checked here;
// callers that must respect the limits ask canAddChild first.
MenuEntry *MenuEntry::addChild()
{
    auto *c = new MenuEntry(this);
    m_children.append(c);
    notifyChanged();
    return c;
}

// A pointer that is not a direct child, null included, is ignored and not deleted. Otherwise the
// child and its subtree are gone on return, so the caller's pointer is dead.
void MenuEntry::removeChild(MenuEntry *child)
{
    if (!m_children.removeOne(child))
        return;
    delete child;
    notifyChanged();
}

void MenuEntry::moveChildDown(uchar index)
{
    // The sum is computed as int, so index 255 gives 256 and does not wrap to 0.
    if (index + 1 >= m_children.size())
        return;
    std::swap(m_children[index], m_children[index + 1]);
    notifyChanged();
}

void MenuEntry::moveChildUp(uchar index)
{
    if (index == 0 || index >= m_children.size())
        return;
    std::swap(m_children[index], m_children[index - 1]);
    notifyChanged();
}

// Creates the control on first use, so levelVol() is null before this call. Changing the footer
// from its default 0 to 1 notifies, which marks the tree modified.
void MenuEntry::ensureLevelVol()
{
    if (m_levelVol)
        return;
    m_levelVol = new MenuControl(this);
    m_levelVol->setFooterEnable(1);
}

void MenuEntry::ensureLevelMute()
{
    if (m_levelMute)
        return;
    m_levelMute = new MenuControl(this);
    // The range defaults are -30, 0 and 1, so the minimum and step really change here and notify;
    // the maximum is already 0.
    m_levelMute->setMinParam(0);
    m_levelMute->setMaxParam(0);
    m_levelMute->setStepSize(0);
}

void MenuEntry::ensureSyncControl()
{
    if (!m_syncControl)
        m_syncControl = new MenuControl(this);
}
