/*
 * Turns a menu tree and its target list into tagged JSON packets. buildPackets is the way in: it
 * sets m_root, m_targets and the jsonId counter, and the builders for the single tags read that
 * state while they walk the tree. Path ids are not stored but worked out on the way down with
 * childPathId, so a walk has to go by child index and hand on id and depth. The builders that
 * return a list put each new packet at its front, so the sending order differs from the numbering.
 */
#include "PacketBuilder.h"

#include "HalderDevList.h"
#include "MenuEntry.h"
#include "MenuJson.h"
#include "MenuTree.h"

#include <QCryptographicHash>
#include <QJsonDocument>

namespace {

using E = MenuEntry;

// Range values go out with the control's own number of decimals.
double rounded(double v, uchar decimals) { return QString::number(v, 'f', decimals).toDouble(); }

// The children of menus and lists get ids of their own in MT. Macro steps do not, as they travel
// under the id of their macro.
bool isMenuOrList(const MenuEntry *e)
{
    return e->entryType() == E::ENTRY_MENU || e->entryType() == E::ENTRY_LIST;
}

bool hasLevelControls(const MenuEntry *e)
{
    return e->entryType() == E::ENTRY_LEVEL || e->entryType() == E::ENTRY_DEF_VOL;
}

// The elements of an "entries" array carry this extra level, and entryPacket reads the first and
// last id through it.
QJsonObject wrapped(const QJsonObject &item)
{
    QJsonObject o;
    o.insert(QStringLiteral("entry"), item);
    return o;
}

} // namespace

PacketBuilder::PacketBuilder(QObject *parent) : QObject(parent) { }

int PacketBuilder::takeJsonId() { return m_nextJsonId++; }

// The tag stands directly before the compact JSON. QJsonObject keeps its keys sorted, so the order
// of the inserts in the builders changes neither the bytes nor menuHash.
QByteArray PacketBuilder::packet(const char *tag, QJsonObject object)
{
    object.insert(QStringLiteral("version"), QStringLiteral("1.0.0"));
    // A builder that drew its number earlier has already inserted it; drawing again here would
    // leave a gap and shift the numbers of the packets that follow.
    if (!object.contains(QLatin1String("jsonId")))
        object.insert(QStringLiteral("jsonId"), takeJsonId());
    return QByteArray(tag) + QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// With firstLast set the entries must not be empty, since first() and last() are read; the callers
// check that beforehand.
QByteArray PacketBuilder::entryPacket(const char *tag, const QJsonArray &entries, int jsonId, bool firstLast)
{
    QJsonObject o;
    o.insert(QStringLiteral("entries"), entries);
    if (firstLast) {
        o.insert(QStringLiteral("first"), entries.first().toObject().value(QLatin1String("entry"))
                                              .toObject().value(QLatin1String("id")));
        o.insert(QStringLiteral("last"), entries.last().toObject().value(QLatin1String("entry"))
                                             .toObject().value(QLatin1String("id")));
    }
    o.insert(QStringLiteral("jsonId"), jsonId);
    return packet(tag, o);
}

// When m_root fails this test, MT goes out with an empty id list, and the MI, control and LC
// builders return no packets.
bool PacketBuilder::isTreeRoot() const
{
    return m_root->entryType() == E::ENTRY_ROOT && !m_root->parentEntry();
}

// Any entry of the tree can be passed, since the work starts from its root. All parts are built
// first and put in sending order afterwards. Without targets there is no DL packet, and a null
// actionEditor counts as "not hidden".
QList<QByteArray> PacketBuilder::buildPackets(bool qscMode, Halder::DevList *targets,
    const LevelValueOption *actionEditor, MenuEntry *entry)
{
    m_root = entry->root();
    m_packets.clear();
    // Counting restarts at 1 on each call, so unchanged input gives the same numbers, the same
    // packets and the same menuHash.
    m_nextJsonId = 1;
    m_targets = targets;

    // The order of these calls fixes the jsonIds: MT takes 1 and the root's MI packet 2. Swapping
    // two calls changes the packets and the hash, even if the sending order below stays the same.
    const QByteArray mt = buildMenuIdTable();
    const QList<QByteArray> mi = buildRootMenuItems();
    const QList<QByteArray> ai = collectActionItems();
    QList<QByteArray> ci, cq, ca;
    // With qscMode set the control packets are not built at all, so they use up no numbers and LC
    // counts on directly from AI.
    if (!qscMode) {
        ci = collectControls(ControlKind::Info);
        cq = collectControls(ControlKind::Query);
        ca = collectControls(ControlKind::Async);
    }
    const QList<QByteArray> lc = collectListConfigs();
    const QByteArray dl = buildTargetList();

    m_packets << mt;
    if (!dl.isEmpty())
        m_packets << dl;
    m_packets << mi << ai;
    if (!qscMode) {
        m_packets << ci << cq << ca;
        const QByteArray footer = buildFooterCommand();
        const bool hidden = actionEditor && actionEditor->isLevelValueHidden();
        // The footer needs at least one CI packet before it and stands between CA and LC. It is
        // plain text instead of JSON and has no jsonId.
        if (!hidden && !ci.isEmpty() && !footer.isEmpty())
            m_packets << footer;
    }
    m_packets << lc;
    return m_packets;
}

// The packets run into one MD5 sum in list order, so the hash depends on their order but not on
// where one packet ends and the next begins. The result is 32 hex digits.
QString PacketBuilder::menuHash(const QList<QByteArray> &packets)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    for (const QByteArray &p : packets)
        md5.addData(p);
    return QString::fromLatin1(md5.result().toHex());
}

// Gives at most eight codes, and an empty array for an empty value. The codes are signed, so
// characters above 127 come out negative: "é" is 0xE9 in Latin-1 and becomes -23.
QJsonArray PacketBuilder::textToCharCodes(const QByteArray &value)
{
    const int zero = value.indexOf('\0');
    // The text ends at the first zero byte, if there is one. It is shortened after decoding, so
    // that a character of several UTF-8 bytes counts once and is not cut in half.
    const QByteArray latin1 = QString::fromUtf8(zero < 0 ? value : value.left(zero)).left(8).toLatin1();
    QJsonArray codes;
    for (char c : latin1)
        codes.append(int(qint8(c)));
    return codes;
}

// "MT": every id the device must know, fixed ones first, then the main-menu tree in pre-order.
QByteArray PacketBuilder::buildMenuIdTable()
{
    QJsonArray ids;
    if (isTreeRoot()) {
        if (m_root->hasDefVol())
            ids.append(MenuIds::defVol);
        if (m_root->hasSyncAction())
            ids.append(MenuIds::sync);
        if (m_root->hasInitMacro())
            ids.append(MenuIds::initMacro);
        if (m_root->hasMainMenu()) {
            ids.append(MenuIds::mainMenu);
            if (const MenuEntry *mm = fixedChild(m_root, FixedChild::MainMenu))
                appendMenuIds(mm, MenuIds::mainMenu, 0, ids);
        }
    }
    QJsonObject o;
    o.insert(QStringLiteral("ids"), ids);
    return packet("MT", o);
}

// A parent's id comes before those of its children. If the first child of the main menu is a menu
// with one action and the second is an action, the ids added are 0xFFF0, 0xFF00 and 0xFFF1.
void PacketBuilder::appendMenuIds(const MenuEntry *menu, quint16 menuId, int depth, QJsonArray &ids)
{
    for (uchar i = 0; i < menu->childCount(); ++i) {
        const MenuEntry *c = menu->child(i);
        const quint16 id = childPathId(menuId, depth, i);
        ids.append(id);
        if (isMenuOrList(c))
            appendMenuIds(c, id, depth + 1, ids);
    }
}

// "MI": the root's fixed entries in one packet, then one packet per menu or list.
QList<QByteArray> PacketBuilder::buildRootMenuItems()
{
    QList<QByteArray> out;
    // Drawn before the menus below are walked, so the root's packet has the lowest MI number. The
    // number is spent even when no packet comes of it.
    const int jsonId = takeJsonId();
    if (!isTreeRoot())
        return out;
    QJsonArray entries;
    // One object for all four: the init macro's members stay on the main-menu entry.
    QJsonObject item;
    // The append copies item as it is at that moment, so later inserts do not reach entries
    // already added, and the members of the init macro must be set before its add call. A missing
    // child is sent with an empty text.
    auto add = [&](quint16 id, const char *type, const MenuEntry *child) {
        item.insert(QStringLiteral("id"), id);
        item.insert(QStringLiteral("type"), QLatin1String(type));
        item.insert(QStringLiteral("txt"), child ? child->displayText() : QString());
        entries.append(wrapped(item));
    };
    const MenuEntry *mm = fixedChild(m_root, FixedChild::MainMenu);
    if (m_root->hasDefVol())
        add(MenuIds::defVol, "ctrl", fixedChild(m_root, FixedChild::DefVol));
    if (m_root->hasSyncAction())
        add(MenuIds::sync, "sync", fixedChild(m_root, FixedChild::Sync));
    if (m_root->hasInitMacro()) {
        const MenuEntry *im = fixedChild(m_root, FixedChild::InitMacro);
        item.insert(QStringLiteral("initMacro"), true);
        item.insert(QStringLiteral("initMacroDelay"), qint64(im ? im->initMacroDelay() : 0));
        item.insert(QStringLiteral("interCmdDelay"), qint64(im ? im->interCmdDelay() : 0));
        add(MenuIds::initMacro, "macro", im);
    }
    if (m_root->hasMainMenu())
        add(MenuIds::mainMenu, "menu", mm);
    if (!entries.isEmpty())
        out.prepend(entryPacket("MI", entries, jsonId, true));
    // The menus are prepended after the root's packet, which therefore ends up last. With two
    // filled submenus A and B the numbers are root 2, main menu 3, A 4 and B 5, while the list
    // reads 3, 5, 4, 2.
    if (m_root->hasMainMenu() && mm)
        buildMenuItems(mm, MenuIds::mainMenu, 0, out);
    return out;
}

// Makes one packet from the direct children and calls itself for menus and lists among them. The
// number is drawn before the loop and the packet prepended after it, so a container has a lower
// number than its sub-containers and also stands ahead of them. An empty container uses a number
// but sends nothing.
void PacketBuilder::buildMenuItems(const MenuEntry *menu, quint16 menuId, int depth, QList<QByteArray> &out)
{
    const int jsonId = takeJsonId();
    QJsonArray entries;
    for (uchar i = 0; i < menu->childCount(); ++i) {
        const MenuEntry *c = menu->child(i);
        const quint16 id = childPathId(menuId, depth, i);
        QJsonObject item;
        item.insert(QStringLiteral("id"), id);
        item.insert(QStringLiteral("txt"), c->displayText());
        if (isMenuOrList(c)) {
            item.insert(QStringLiteral("type"), c->entryType() == E::ENTRY_MENU ? "menu" : "list");
            entries.append(wrapped(item));
            buildMenuItems(c, id, depth + 1, out);
            continue;
        }
        if (c->entryType() == E::ENTRY_MACRO || c->entryType() == E::ENTRY_INIT_MACRO) {
            item.insert(QStringLiteral("type"), QStringLiteral("macro"));
            item.insert(QStringLiteral("interCmdDelay"), qint64(c->interCmdDelay()));
        } else if (c->entryType() == E::ENTRY_LEVEL) {
            item.insert(QStringLiteral("type"), QStringLiteral("ctrl"));
        } else if (c->actionType() == E::ACTION_LIST_TRIGGER) {
            // List options are told by their action type. This test has to stay ahead of the one
            // for ENTRY_ACTION, or an option with that entry type would be sent as a plain action.
            item.insert(QStringLiteral("type"), QStringLiteral("listEntry"));
        } else if (c->entryType() == E::ENTRY_ACTION) {
            item.insert(QStringLiteral("type"), QStringLiteral("action"));
        }
        // An entry that matched none of the tests is still sent, just without a type.
        entries.append(wrapped(item));
    }
    if (!entries.isEmpty())
        out.prepend(entryPacket("MI", entries, jsonId, true));
}

// "AI": up to four actions a packet, each container's actions apart from its sub-containers'.
QList<QByteArray> PacketBuilder::collectActionItems()
{
    QList<QByteArray> out;
    if (m_root->parentEntry())
        return out;
    if (m_root->hasInitMacro())
        if (const MenuEntry *im = fixedChild(m_root, FixedChild::InitMacro))
            buildActionItems(im, MenuIds::initMacro, 0, out);
    if (m_root->hasMainMenu())
        if (const MenuEntry *mm = fixedChild(m_root, FixedChild::MainMenu))
            buildActionItems(mm, MenuIds::mainMenu, 0, out);
    return out;
}

// Goes down into menus and macros but not into lists, whose option values are sent in LC. Each
// call gathers entries in an array of its own, so a packet holds actions of one container only.
void PacketBuilder::buildActionItems(const MenuEntry *container, quint16 containerId, int depth,
    QList<QByteArray> &out)
{
    const bool initMacro = container->entryType() == E::ENTRY_INIT_MACRO;
    const bool inMacro = initMacro || container->entryType() == E::ENTRY_MACRO;
    QJsonArray entries;
    for (uchar i = 0; i < container->childCount(); ++i) {
        const MenuEntry *c = container->child(i);
        const quint16 id = childPathId(containerId, depth, i);
        if (c->entryType() == E::ENTRY_MENU || c->entryType() == E::ENTRY_MACRO) {
            buildActionItems(c, id, depth + 1, out);
        } else if (c->entryType() == E::ENTRY_ACTION) {
            QJsonObject action;
            if (c->actionType() == E::ACTION_QSC) {
                action.insert(QStringLiteral("qsc_id"), int(c->qscId()));
                static const char *kinds[] = { nullptr, "event", "srcSel", "snapshot" };
                // The names are indexed by the enum value, so their order must follow the QSC
                // types from QSC_EVENT to QSC_SNAPSHOT. Any other type is sent without qsc_type.
                if (c->qscType() >= E::QSC_EVENT && c->qscType() <= E::QSC_SNAPSHOT)
                    action.insert(QStringLiteral("qsc_type"), QLatin1String(kinds[c->qscType()]));
                action.insert(QStringLiteral("type"), QStringLiteral("qsc"));
            } else if (c->actionType() == E::ACTION_3RD_PARTY) {
                action.insert(QStringLiteral("bin"), c->binary());
                action.insert(QStringLiteral("bytes"), bytesToJson(c->bytes()));
                action.insert(QStringLiteral("dev"), c->entryDstName());
                action.insert(QStringLiteral("type"), QStringLiteral("3rd_party"));
            }
            QJsonObject item;
            // A step goes out under its macro's id and is told apart by idx. The path id worked
            // out above would not do for the init macro: its step 0 would get 0xFFF0, which is
            // also the first child of the main menu.
            if (inMacro) {
                QJsonObject step;
                step.insert(QStringLiteral("action"), action);
                step.insert(QStringLiteral("idx"), int(i));
                step.insert(QStringLiteral("name"), c->displayText());
                item.insert(QStringLiteral("m_action"), step);
                item.insert(QStringLiteral("id"), initMacro ? MenuIds::initMacro : containerId);
                item.insert(QStringLiteral("type"), QStringLiteral("m_action"));
            } else {
                item.insert(QStringLiteral("action"), action);
                item.insert(QStringLiteral("id"), id);
                item.insert(QStringLiteral("type"), QStringLiteral("action"));
            }
            entries.append(wrapped(item));
        }
        // Six actions make one packet of four and one of two. Number and place are given together
        // here, so AI packets stand in falling jsonId order and the packet of two comes before the
        // packet of four.
        if (entries.size() == 4) {
            out.prepend(entryPacket("AI", entries, takeJsonId(), true));
            entries = QJsonArray();
        }
    }
    if (!entries.isEmpty())
        out.prepend(entryPacket("AI", entries, takeJsonId(), true));
}

// "CI", "CQ", "CA": the volume/mute screen, the sync action, then the main-menu tree.
QList<QByteArray> PacketBuilder::collectControls(ControlKind kind)
{
    QList<QByteArray> out;
    if (!isTreeRoot())
        return out;
    if (m_root->hasDefVol())
        if (const MenuEntry *dv = fixedChild(m_root, FixedChild::DefVol))
            buildControl(kind, dv, MenuIds::defVol, out);
    if (m_root->hasSyncAction())
        if (const MenuEntry *sync = fixedChild(m_root, FixedChild::Sync))
            buildControl(kind, sync, MenuIds::sync, out);
    if (m_root->hasMainMenu())
        if (const MenuEntry *mm = fixedChild(m_root, FixedChild::MainMenu))
            collectMenuControls(kind, mm, MenuIds::mainMenu, 0, out);
    return out;
}

// Info passes over lists, because their set command and flags are sent in LC; Query and Async take
// them in.
void PacketBuilder::collectMenuControls(ControlKind kind, const MenuEntry *menu, quint16 menuId, int depth,
    QList<QByteArray> &out)
{
    for (uchar i = 0; i < menu->childCount(); ++i) {
        const MenuEntry *c = menu->child(i);
        const quint16 id = childPathId(menuId, depth, i);
        if (c->entryType() == E::ENTRY_MENU)
            collectMenuControls(kind, c, id, depth + 1, out);
        else if (c->entryType() == E::ENTRY_LEVEL || (kind != ControlKind::Info && c->entryType() == E::ENTRY_LIST))
            buildControl(kind, c, id, out);
    }
}

void PacketBuilder::buildControl(ControlKind kind, const MenuEntry *entry, quint16 id, QList<QByteArray> &out)
{
    // Indexed by the kind, so the tags must stay in the order of ControlKind.
    static const char *tags[] = { "CI", "CQ", "CA" };
    const char *tag = tags[int(kind)];
    auto emitOne = [&](const MenuControl *control, const char *ctrlType) {
        // A control that is not there sends no packet and uses no number. Volume is numbered
        // before mute, but as it is prepended first it stands after mute in the list.
        if (control)
            out.prepend(packet(tag, controlPacket(kind, entry, control, ctrlType, id)));
    };
    if (hasLevelControls(entry)) {
        emitOne(entry->levelVol(), "vol");
        emitOne(entry->levelMute(), "mute");
    } else if (entry->entryType() == E::ENTRY_SYNC_ACTION) {
        emitOne(entry->syncControl(), "sync");
    } else if (entry->entryType() == E::ENTRY_LIST && kind != ControlKind::Info) {
        emitOne(entry->listItem()->control(), "list");
    }
}

// The members up to the switch are common to all three kinds. CQ and CA packets are made whether
// or not query and async are enabled; the flags themselves are sent in CI, or in LC for a list.
QJsonObject PacketBuilder::controlPacket(ControlKind kind, const MenuEntry *entry, const MenuControl *c,
    const char *ctrlType, quint16 id)
{
    const bool sync = entry->entryType() == E::ENTRY_SYNC_ACTION;
    QJsonObject o;
    o.insert(QStringLiteral("bin"), entry->binary());
    o.insert(QStringLiteral("ctrlType"), QLatin1String(ctrlType));
    o.insert(QStringLiteral("dev"), entry->entryDstName());
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("jsonId"), takeJsonId());
    switch (kind) {
    case ControlKind::Info: {
        o.insert(QStringLiteral("active"), bytesToJson(c->active()));
        o.insert(QStringLiteral("altActive"), bytesToJson(c->altActive()));
        o.insert(QStringLiteral("altInactive"), bytesToJson(c->altInactive()));
        o.insert(QStringLiteral("altRespState"), c->setAltResponse());
        o.insert(QStringLiteral("async"), c->asyncEnable());
        o.insert(QStringLiteral("inactive"), bytesToJson(c->inactive()));
        o.insert(QStringLiteral("query"), c->queryEnable());
        const bool vol = qstrcmp(ctrlType, "vol") == 0;
        // Only a volume control with a setterType other than 0 is explicit. Mute and sync go out
        // as stateless whatever their setterType is.
        o.insert(QStringLiteral("type"), vol && c->setterType() != 0 ? "explicit" : "stateless");
        // The packet of the sync action ends here, without range, texts, ack or command masks. In
        // the other two kinds it goes without altRespState.
        if (sync)
            break;
        o.insert(QStringLiteral("ack"), c->ackEnable());
        o.insert(QStringLiteral("ackMask"), bytesToJson(c->respBytes()));
        o.insert(QStringLiteral("cmdMask"), bytesToJson(c->setBytes()));
        o.insert(QStringLiteral("headerTxt"), c->headerText());
        o.insert(QStringLiteral("lvlPostStr"), c->levelPostStr());
        o.insert(QStringLiteral("lvlPreStr"), c->levelPreStr());
        // Range values are cut to paramDecPts decimals, so with two decimals -12.345678 is sent as
        // -12.35.
        o.insert(QStringLiteral("max"), rounded(c->maxParam(), c->paramDecPts()));
        o.insert(QStringLiteral("min"), rounded(c->minParam(), c->paramDecPts()));
        o.insert(QStringLiteral("step"), rounded(c->stepSize(), c->paramDecPts()));
        o.insert(QStringLiteral("paramDecPt"), int(c->paramDecPts()));
        o.insert(QStringLiteral("trim"), c->trimEnable());
        break;
    }
    case ControlKind::Query:
        if (!sync)
            o.insert(QStringLiteral("altRespState"), c->queryAltResponse());
        o.insert(QStringLiteral("cmdMask"), bytesToJson(c->queryBytes()));
        o.insert(QStringLiteral("pollMsec"), c->pollMs());
        o.insert(QStringLiteral("respMask"), bytesToJson(c->respQueryBytes()));
        break;
    case ControlKind::Async:
        if (!sync)
            o.insert(QStringLiteral("altRespState"), c->asyncAltResponse());
        o.insert(QStringLiteral("matchSrc"), true);
        o.insert(QStringLiteral("msgMask"), bytesToJson(c->syncBytes()));
        break;
    }
    return o;
}

// "LC": one packet per list of the main-menu tree.
QList<QByteArray> PacketBuilder::collectListConfigs()
{
    QList<QByteArray> out;
    if (isTreeRoot() && m_root->hasMainMenu())
        if (const MenuEntry *mm = fixedChild(m_root, FixedChild::MainMenu))
            buildListConfigs(mm, MenuIds::mainMenu, 0, out);
    return out;
}

// Searches menus at any depth for lists and describes each list in one packet, together with the
// values of its options.
void PacketBuilder::buildListConfigs(const MenuEntry *menu, quint16 menuId, int depth, QList<QByteArray> &out)
{
    for (uchar i = 0; i < menu->childCount(); ++i) {
        const MenuEntry *l = menu->child(i);
        const quint16 id = childPathId(menuId, depth, i);
        if (l->entryType() == E::ENTRY_MENU) {
            buildListConfigs(l, id, depth + 1, out);
            continue;
        }
        if (l->entryType() != E::ENTRY_LIST)
            continue;
        const ListItem *item = l->listItem();
        const MenuControl *c = item->control();
        QJsonArray values, altValues;
        // Element k of both arrays belongs to option k. An option without an alternative value
        // still adds an empty array, or the later ones would move to the wrong option.
        for (uchar k = 0; k < l->childCount(); ++k) {
            values.append(textToCharCodes(l->child(k)->listItem()->listCmdValue()));
            altValues.append(textToCharCodes(l->child(k)->listItem()->listCmdAltValue()));
        }
        QJsonObject o;
        o.insert(QStringLiteral("ack"), item->listAckEn());
        o.insert(QStringLiteral("ackMask"), bytesToJson(item->listResp()));
        o.insert(QStringLiteral("altRespState"), c->setAltResponse());
        o.insert(QStringLiteral("altValues"), altValues);
        o.insert(QStringLiteral("async"), c->asyncEnable());
        o.insert(QStringLiteral("bin"), item->listBinaryEn());
        o.insert(QStringLiteral("cmdMask"), bytesToJson(item->listCmd()));
        o.insert(QStringLiteral("dev"), l->entryDstName());
        o.insert(QStringLiteral("id"), id);
        o.insert(QStringLiteral("query"), c->queryEnable());
        o.insert(QStringLiteral("values"), values);
        out.prepend(packet("LC", o));
    }
}

// "DL": the targets; numbered last although it is sent second.
QByteArray PacketBuilder::buildTargetList()
{
    // The empty result tells buildPackets to leave DL out, and no number is drawn for it.
    if (!m_targets || m_targets->count() == 0)
        return QByteArray();
    QJsonArray entries;
    for (const Halder::DevListEntry *t : m_targets->entries()) {
        QJsonObject o;
        // Without an async address both async members are left out, port included.
        if (!t->asyncIp().isNull()) {
            o.insert(QStringLiteral("async_ip"), t->asyncIp().toString());
            o.insert(QStringLiteral("async_port"), int(t->asyncPort()));
        }
        o.insert(QStringLiteral("ctrl_ip"), t->ip().toString());
        o.insert(QStringLiteral("ctrl_port"), int(t->port()));
        // Any protocol value but 1 is sent as tcp, and further down any type but 1 as general.
        o.insert(QStringLiteral("ctrl_proto"), t->proto() == 1 ? "udp" : "tcp");
        o.insert(QStringLiteral("name"), t->name());
        o.insert(QStringLiteral("type"), t->type() == 1 ? "bss" : "general");
        entries.append(wrapped(o));
    }
    QJsonObject o;
    o.insert(QStringLiteral("entries"), entries);
    return packet("DL", o);
}

// Returns an empty array when the tree has no volume/mute screen or that screen has no volume
// control; buildPackets then sends no footer.
QByteArray PacketBuilder::buildFooterCommand() const
{
    if (!isTreeRoot() || !m_root->hasDefVol())
        return QByteArray();
    const MenuEntry *dv = fixedChild(m_root, FixedChild::DefVol);
    if (!dv || !dv->levelVol())
        return QByteArray();
    return QStringLiteral("SF %1\r").arg(dv->levelVol()->footerEnable()).toLatin1();
}
