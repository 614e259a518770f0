/*
 * Converts a menu tree to JSON and back, and holds the rules for what may be added to it. Saving
 * runs from menuDocumentJson through MenuEntry::toJson to one array element per entry, recursing
 * into containers; a level takes two elements in a row, volume then mute. Loading first lets
 * buildMenuRoot create the fixed children for the mode, then fills them through the entries'
 * ordinary setters, and loadJson finally clears the modified flag those setters raised. Key names
 * are repeated in the writers and readers and must be changed in pairs. Entries that would break a
 * limit are dropped while loading.
 */
#include "MenuJson.h"

#include "HalderDevList.h"
#include "MenuTree.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>

#include <cmath>

namespace {

using E = MenuEntry;

// A JSON number as a 32-bit integer (wrapping like a C cast); anything else reads as 0.
int toInt32(const QJsonValue &v)
{
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    // Infinities, NaN and values near or beyond the 64-bit limit are ruled out first, because
    // casting them to int64_t would be undefined.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
        return 0;
    // The fraction is cut off and the low 32 bits are kept: 3.9 gives 3, 4294967297 gives 1, and
    // -1 stays -1.
    return int(uint32_t(uint64_t(int64_t(d))));
}

// The present flag lets callers tell an empty string, which they store, from a missing or
// non-string member, which leaves the old value.
QString stringOf(const QJsonObject &o, const char *key, bool &present)
{
    const QJsonValue v = o.value(QLatin1String(key));
    present = v.isString();
    return v.toString();
}

// Runs `apply` with the member when it holds the JSON type `type`.
template <typename F> void ifType(const QJsonObject &o, const char *key, QJsonValue::Type type, F apply)
{
    // A missing key yields an Undefined value, which matches none of the types asked for here, so
    // it is skipped like a wrong type.
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.type() == type)
        apply(v);
}

// A null control is written as a default one, so the object has the same keys either way. The
// device name belongs to the entry, not the control, and is added here.
QJsonObject controlObject(const MenuControl *control, const QString &dstName)
{
    QJsonObject o;
    MenuControl fallback(nullptr);
    writeControl(control ? control : &fallback, o);
    o.insert(QStringLiteral("set_dev_name"), dstName);
    return o;
}

// The path is derived from the display texts and is not read back, so it has no effect on loading.
void writeCommon(const MenuEntry *e, QJsonObject &o, const char *type)
{
    o.insert(QStringLiteral("path"), e->path());
    o.insert(QStringLiteral("display_txt"), e->displayText());
    o.insert(QStringLiteral("entry_type"), QLatin1String(type));
}

// The two objects of a level: volume half then mute half, each with the entry's members.
void writeLevel(const MenuEntry *e, QJsonArray &out, const char *type, const char *flag)
{
    const char *halves[2] = { "level_vol", "level_mute" };
    const MenuControl *controls[2] = { e->levelVol(), e->levelMute() };
    // Both elements are written even when a control is missing, because the reader takes them as a
    // pair and steps over two.
    for (int h = 0; h < 2; ++h) {
        QJsonObject o;
        o.insert(QLatin1String(halves[h]), controlObject(controls[h], e->entryDstName()));
        writeCommon(e, o, type);
        o.insert(QStringLiteral("binary"), e->binary());
        // Null for ordinary levels. For the default volume both halves carry the flag, and the
        // reader consumes the second one together with the first.
        if (flag)
            o.insert(QLatin1String(flag), true);
        out.append(o);
    }
}

// Declared ahead because writeEntry and writeEntries call each other for nested containers.
void writeEntries(const MenuEntry *entry, QJsonArray &out);

// Actions of other types, such as ACTION_NONE, get no action_type and load again with ACTION_NONE.
void writeAction(const MenuEntry *c, QJsonObject &o)
{
    if (c->actionType() == E::ACTION_QSC) {
        o.insert(QStringLiteral("action_type"), QStringLiteral("qsc"));
        // Indexed by e_qsc_type. The null slot for QSC_NONE is not reached, as the range check
        // starts at QSC_EVENT.
        static const char *kinds[] = { nullptr, "event", "srcSel", "snapshot" };
        if (c->qscType() >= E::QSC_EVENT && c->qscType() <= E::QSC_SNAPSHOT)
            o.insert(QStringLiteral("qsc_type"), QLatin1String(kinds[c->qscType()]));
        o.insert(QStringLiteral("qsc_id"), int(c->qscId()));
    } else if (c->actionType() == E::ACTION_3RD_PARTY) {
        o.insert(QStringLiteral("action_type"), QStringLiteral("3rd_party"));
        o.insert(QStringLiteral("dev"), c->entryDstName());
        o.insert(QStringLiteral("binary"), c->binary());
        o.insert(QStringLiteral("bytes"), bytesToJson(c->bytes()));
    }
}

void writeEntry(const MenuEntry *c, QJsonArray &out)
{
    QJsonObject o;
    const ListItem *item = c->listItem();
    if (c->entryType() == E::ENTRY_LIST) {
        writeCommon(c, o, "list");
        o.insert(QStringLiteral("dev"), c->entryDstName());
        o.insert(QStringLiteral("list_ack_en"), item->listAckEn());
        o.insert(QStringLiteral("list_binary_en"), item->listBinaryEn());
        o.insert(QStringLiteral("list_cmd"), bytesToJson(item->listCmd()));
        o.insert(QStringLiteral("list_resp"), bytesToJson(item->listResp()));
        // The list's device is written twice, as dev and inside list_control. On loading, the dev
        // member is the one that is used for a list.
        o.insert(QStringLiteral("list_control"), controlObject(item->control(), c->entryDstName()));
    } else if (c->actionType() == E::ACTION_LIST_TRIGGER) {
        writeCommon(c, o, "list_trigger");
        o.insert(QStringLiteral("list_cmd_value"), bytesToJson(item->listCmdValue()));
        o.insert(QStringLiteral("list_cmd_alt_value"), bytesToJson(item->listCmdAltValue()));
    } else if (c->entryType() == E::ENTRY_MENU) {
        writeCommon(c, o, "menu");
    } else if (c->entryType() == E::ENTRY_ACTION) {
        writeCommon(c, o, "action");
        writeAction(c, o);
    } else if (c->entryType() == E::ENTRY_MACRO) {
        writeCommon(c, o, "macro");
        // A delay above the int range comes out negative but survives the round trip: 4000000000
        // is written as -294967296, and reading it back as 32 bits gives 4000000000 again.
        o.insert(QStringLiteral("init_macro_delay"), int(c->initMacroDelay()));
        o.insert(QStringLiteral("inter_cmd_delay"), int(c->interCmdDelay()));
    } else if (c->entryType() == E::ENTRY_LEVEL) {
        // A level appends its two elements directly, so the shared code below must not append a
        // third.
        writeLevel(c, out, "level", nullptr);
        return;
    } else {
        // An unassigned entry leaves no element, so positions in the array can differ from child
        // indexes.
        return;
    }
    if (c->entryType() == E::ENTRY_LIST || c->entryType() == E::ENTRY_MENU
        || c->entryType() == E::ENTRY_MACRO) {
        QJsonArray children;
        writeEntries(c, children);
        o.insert(QStringLiteral("entries"), children);
    }
    out.append(o);
}

void writeEntries(const MenuEntry *entry, QJsonArray &out)
{
    for (uchar i = 0; i < entry->childCount(); ++i)
        writeEntry(entry->child(i), out);
}

void writeControlArray(const MenuEntry *root, QJsonArray &out)
{
    // Nothing is written for a tree whose top entry is not an ENTRY_ROOT, for example one built
    // with an unset mode.
    if (root->entryType() != E::ENTRY_ROOT)
        return;
    // Each fixed child is written when its flag is set on the root and it exists. Saving does not
    // depend on whether the child holds any data.
    if (root->hasDefVol())
        if (const MenuEntry *dv = fixedChild(root, FixedChild::DefVol))
            writeLevel(dv, out, "level", "hasDefVol");
    if (root->hasSyncAction())
        if (const MenuEntry *sync = fixedChild(root, FixedChild::Sync)) {
            QJsonObject o;
            o.insert(QStringLiteral("init_sync"), controlObject(sync->syncControl(), sync->entryDstName()));
            writeCommon(sync, o, "sync_action");
            o.insert(QStringLiteral("hasSyncAction"), true);
            o.insert(QStringLiteral("binary"), sync->binary());
            out.append(o);
        }
    if (root->hasInitMacro())
        if (const MenuEntry *im = fixedChild(root, FixedChild::InitMacro)) {
            QJsonObject o;
            writeCommon(im, o, "init_macro");
            o.insert(QStringLiteral("hasInitMacro"), true);
            // The init macro uses camel-case keys for its delays while ordinary macros use
            // underscores; readDelays takes the key names as arguments for this reason.
            o.insert(QStringLiteral("initMacroDelay"), int(im->initMacroDelay()));
            o.insert(QStringLiteral("interCmdDelay"), int(im->interCmdDelay()));
            QJsonArray children;
            writeEntries(im, children);
            o.insert(QStringLiteral("entries"), children);
            out.append(o);
        }
    if (root->hasMainMenu())
        if (const MenuEntry *mm = fixedChild(root, FixedChild::MainMenu)) {
            QJsonObject o;
            writeCommon(mm, o, "main_menu");
            o.insert(QStringLiteral("hasMainMenu"), true);
            QJsonArray children;
            writeEntries(mm, children);
            o.insert(QStringLiteral("entries"), children);
            out.append(o);
        }
}

// ---------------------------------------------------------------------------------------------

void readLevelHalf(MenuEntry *e, const QJsonObject &o)
{
    // The key decides which half is filled, not the position, so mute before volume loads as well.
    // If one object holds both keys, both controls are created but the mute settings alone are
    // read.
    MenuControl *selected = nullptr;
    QJsonObject source;
    ifType(o, "level_vol", QJsonValue::Object, [&](const QJsonValue &v) {
        e->ensureLevelVol();
        selected = e->levelVol();
        source = v.toObject();
    });
    ifType(o, "level_mute", QJsonValue::Object, [&](const QJsonValue &v) {
        e->ensureLevelMute();
        selected = e->levelMute();
        source = v.toObject();
    });
    if (!selected)
        return;
    bool present = false;
    const QString dst = stringOf(source, "set_dev_name", present);
    // The device name is shared by the entry, so a name in the second half replaces that of the
    // first.
    if (present)
        e->onEntryDstName(dst);
    readControl(selected, source);
}

// Past the end it returns an empty object, so a level whose second element is missing simply gets
// no second half.
QJsonObject objectAt(const QJsonArray &a, int i) { return i < a.size() ? a.at(i).toObject() : QJsonObject(); }

// The callback is a plain function pointer, so the lambdas passed in cannot capture; the entry is
// handed over as an argument instead.
void readBool(const QJsonObject &o, const char *key, void (*apply)(MenuEntry *, bool), MenuEntry *e)
{
    ifType(o, key, QJsonValue::Bool, [&](const QJsonValue &v) { apply(e, v.toBool()); });
}

void readDisplayText(MenuEntry *e, const QJsonObject &o)
{
    bool present = false;
    const QString text = stringOf(o, "display_txt", present);
    if (present)
        e->onDisplayText(text);
}

// A delay that is present but not a number is stored as 0, whereas a missing one keeps its old
// value.
void readDelays(MenuEntry *e, const QJsonObject &o, const char *init, const char *inter)
{
    if (o.contains(QLatin1String(init)))
        e->onInitMacroDelay(uint32_t(toInt32(o.value(QLatin1String(init)))));
    if (o.contains(QLatin1String(inter)))
        e->onInterCmdDelay(uint32_t(toInt32(o.value(QLatin1String(inter)))));
}

// Kinds allowed only directly inside a menu. A level has no children but is listed so that macros
// and lists refuse it.
bool isContainerKind(const QString &type)
{
    return type == QLatin1String("list") || type == QLatin1String("menu")
        || type == QLatin1String("macro") || type == QLatin1String("level");
}

void readEntries(MenuEntry *parent, const QJsonArray &array);

// Reads the element at i into a new child of parent. The index is a reference because a level also
// uses up the next element.
void readEntry(MenuEntry *parent, const QJsonArray &array, int &i)
{
    // An element that is not an object becomes an empty one and is treated as having no type.
    const QJsonObject o = array.at(i).toObject();
    const QJsonValue typeValue = o.value(QLatin1String("entry_type"));
    const QString type = typeValue.isString() ? typeValue.toString() : QString();
    // The builder's rules: room in the container, submenus only above the depth limit,
    // and nothing but leaves inside macros and lists.
    const bool inMenu = parent->entryType() == E::ENTRY_MENU;
    if (!canAddChild(parent) || (!inMenu && isContainerKind(type))
        || (type == QLatin1String("menu") && parent->maxDepthReached())) {
        // A refused level still has its second half in the next element. Stepping over it keeps
        // that half from being tried as an entry of its own.
        if (type == QLatin1String("level"))
            ++i;
        return;
    }
    // An unknown type gets past the check, so it still leaves an unassigned child with its display
    // text.
    MenuEntry *c = parent->addChild();
    readDisplayText(c, o);
    ListItem *item = c->listItem();
    // Takes a pointer to the setter, so the type check is written once; members missing or not
    // arrays keep their defaults.
    auto readItemBytes = [&](const char *key, void (ListItem::*set)(const QByteArray &)) {
        ifType(o, key, QJsonValue::Array, [&](const QJsonValue &v) { (item->*set)(jsonToBytes(v.toArray())); });
    };
    auto readItemBool = [&](const char *key, void (ListItem::*set)(bool)) {
        ifType(o, key, QJsonValue::Bool, [&](const QJsonValue &v) { (item->*set)(v.toBool()); });
    };
    bool present = false;
    if (type == QLatin1String("list")) {
        // The type has to be set before the nested entries are read: childLimit is 0 for an
        // unassigned entry, so canAddChild would refuse every one. The menu and macro branches
        // rely on the same order.
        c->onEntryType(E::ENTRY_LIST);
        const QString dev = stringOf(o, "dev", present);
        if (present)
            c->onEntryDstName(dev);
        readItemBool("list_ack_en", &ListItem::setListAckEn);
        readItemBool("list_binary_en", &ListItem::setListBinaryEn);
        readItemBytes("list_cmd", &ListItem::setListCmd);
        readItemBytes("list_resp", &ListItem::setListResp);
        ifType(o, "list_control", QJsonValue::Object,
            [&](const QJsonValue &v) { readControl(item->control(), v.toObject()); });
        ifType(o, "entries", QJsonValue::Array, [&](const QJsonValue &v) { readEntries(c, v.toArray()); });
    } else if (type == QLatin1String("list_trigger")) {
        // Mirrors writeEntry: a list option is stored as an action entry and told apart by its
        // action type.
        c->onEntryType(E::ENTRY_ACTION);
        c->onActionType(E::ACTION_LIST_TRIGGER);
        readItemBytes("list_cmd_value", &ListItem::setListCmdValue);
        readItemBytes("list_cmd_alt_value", &ListItem::setListCmdAltValue);
    } else if (type == QLatin1String("menu")) {
        c->onEntryType(E::ENTRY_MENU);
        ifType(o, "entries", QJsonValue::Array, [&](const QJsonValue &v) { readEntries(c, v.toArray()); });
    } else if (type == QLatin1String("action")) {
        c->onEntryType(E::ENTRY_ACTION);
        const QString action = stringOf(o, "action_type", present);
        // With another or no action_type the entry stays an action with ACTION_NONE.
        if (action == QLatin1String("qsc")) {
            c->onActionType(E::ACTION_QSC);
            // An unknown kind leaves QSC_NONE, and the id is still read.
            const QString kind = o.value(QLatin1String("qsc_type")).toString();
            if (kind == QLatin1String("snapshot"))
                c->onQscType(E::QSC_SNAPSHOT);
            else if (kind == QLatin1String("srcSel"))
                c->onQscType(E::QSC_SRC_SEL);
            else if (kind == QLatin1String("event"))
                c->onQscType(E::QSC_EVENT);
            // The low 8 bits are kept, so 258 becomes 2 and 256 becomes 0, which qscIdMap leaves
            // out.
            if (o.contains(QLatin1String("qsc_id")))
                c->onQscId(uchar(toInt32(o.value(QLatin1String("qsc_id")))));
        } else if (action == QLatin1String("3rd_party")) {
            c->onActionType(E::ACTION_3RD_PARTY);
            const QString dev = stringOf(o, "dev", present);
            if (present)
                c->onEntryDstName(dev);
            readBool(o, "binary", [](MenuEntry *e, bool b) { e->onBinary(b); }, c);
            ifType(o, "bytes", QJsonValue::Array, [&](const QJsonValue &v) { c->onBytes(jsonToBytes(v.toArray())); });
        }
    } else if (type == QLatin1String("macro")) {
        c->onEntryType(E::ENTRY_MACRO);
        ifType(o, "entries", QJsonValue::Array, [&](const QJsonValue &v) { readEntries(c, v.toArray()); });
        readDelays(c, o, "init_macro_delay", "inter_cmd_delay");
    } else if (type == QLatin1String("level")) {
        c->onEntryType(E::ENTRY_LEVEL);
        c->onActionType(E::ACTION_LEVEL);
        readBool(o, "binary", [](MenuEntry *e, bool b) { e->onBinary(b); }, c);
        readLevelHalf(c, o);
        readLevelHalf(c, objectAt(array, i + 1));
        // Together with the loop's own step this moves on by two: a level at index 3 takes
        // elements 3 and 4, and reading goes on at 5.
        ++i;
    }
}

void readEntries(MenuEntry *parent, const QJsonArray &array)
{
    // readEntry may advance i itself, so this cannot be turned into a range-based loop.
    for (int i = 0; i < array.size(); ++i)
        readEntry(parent, array, i);
}

void readControlArray(MenuEntry *root, const QJsonArray &array)
{
    // Fixed children exist only under a real top-level root, so the array is ignored for other
    // entries.
    if (root->entryType() != E::ENTRY_ROOT || root->parentEntry())
        return;
    // Elements are recognised by which of the four flags they hold as a boolean, tested in the
    // order below; entry_type is not looked at here.
    auto isBool = [](const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).isBool(); };
    for (int i = 0; i < array.size(); ++i) {
        const QJsonObject o = array.at(i).toObject();
        // An element for a fixed child the mode does not have is ignored.
        if (isBool(o, "hasDefVol")) {
            MenuEntry *dv = fixedChild(root, FixedChild::DefVol);
            // A false hasDefVol skips this one element without advancing further, so the element
            // after it is judged on its own.
            if (!o.value(QLatin1String("hasDefVol")).toBool() || !dv)
                continue;
            root->setHasDefVol(true);
            dv->onEntryType(E::ENTRY_DEF_VOL);
            dv->onActionType(E::ACTION_LEVEL);
            readDisplayText(dv, o);
            readBool(o, "binary", [](MenuEntry *e, bool b) { e->onBinary(b); }, dv);
            readLevelHalf(dv, o);
            readLevelHalf(dv, objectAt(array, i + 1));
            // The second half was read just above as part of this level, so the loop must not see
            // it again.
            ++i;
        } else if (isBool(o, "hasSyncAction")) {
            MenuEntry *sync = fixedChild(root, FixedChild::Sync);
            if (!sync)
                continue;
            root->setHasSyncAction(true);
            sync->onEntryType(E::ENTRY_SYNC_ACTION);
            sync->onActionType(E::ACTION_NONE);
            readBool(o, "binary", [](MenuEntry *e, bool b) { e->onBinary(b); }, sync);
            ifType(o, "init_sync", QJsonValue::Object, [&](const QJsonValue &v) {
                const QJsonObject control = v.toObject();
                // Creates the control if needed, so syncControl() is not null when readControl
                // uses it below.
                sync->ensureSyncControl();
                bool present = false;
                const QString dst = stringOf(control, "set_dev_name", present);
                if (present)
                    sync->onEntryDstName(dst);
                readControl(sync->syncControl(), control);
            });
        } else if (isBool(o, "hasInitMacro")) {
            MenuEntry *im = fixedChild(root, FixedChild::InitMacro);
            if (!im)
                continue;
            root->setHasInitMacro(true);
            im->onEntryType(E::ENTRY_INIT_MACRO);
            im->onActionType(E::ACTION_NONE);
            readDelays(im, o, "initMacroDelay", "interCmdDelay");
            // Since the init macro is not an ENTRY_MENU, readEntry refuses lists, menus, macros
            // and levels among its steps.
            ifType(o, "entries", QJsonValue::Array, [&](const QJsonValue &v) { readEntries(im, v.toArray()); });
        } else if (isBool(o, "hasMainMenu")) {
            MenuEntry *mm = fixedChild(root, FixedChild::MainMenu);
            if (!mm)
                continue;
            root->setHasMainMenu(true);
            // Set before the entries are read, because it decides both the child limit and whether
            // nested containers are allowed.
            mm->onEntryType(E::ENTRY_MENU);
            mm->onActionType(E::ACTION_NONE);
            readDisplayText(mm, o);
            ifType(o, "entries", QJsonValue::Array, [&](const QJsonValue &v) { readEntries(mm, v.toArray()); });
        }
    }
}

} // namespace

QJsonArray bytesToJson(const QByteArray &bytes)
{
    QJsonArray a;
    // Going through uchar writes byte 0xFF as 255; a plain char can be signed and would give -1.
    for (char b : bytes)
        a.append(int(uchar(b)));
    return a;
}

QByteArray jsonToBytes(const QJsonArray &array)
{
    QByteArray out;
    out.reserve(array.size());
    // Each element produces one byte, so the length is kept: 257 becomes 1, -1 becomes 0xFF, and a
    // value that is not a number becomes 0.
    for (const QJsonValue &v : array)
        out.append(char(toInt32(v) & 0xFF));
    return out;
}

// Writes each setting, defaults included, under the key that readControl expects. A new setting
// needs a line here and one there.
void writeControl(const MenuControl *c, QJsonObject &o)
{
    o.insert(QStringLiteral("setter_type"), c->setterType());
    o.insert(QStringLiteral("paramDecPts"), int(c->paramDecPts()));
    o.insert(QStringLiteral("ackEnable"), c->ackEnable());
    o.insert(QStringLiteral("trimEnable"), c->trimEnable());
    o.insert(QStringLiteral("minParam"), c->minParam());
    o.insert(QStringLiteral("maxParam"), c->maxParam());
    o.insert(QStringLiteral("stepSize"), c->stepSize());
    o.insert(QStringLiteral("active"), bytesToJson(c->active()));
    o.insert(QStringLiteral("inactive"), bytesToJson(c->inactive()));
    o.insert(QStringLiteral("altActive"), bytesToJson(c->altActive()));
    o.insert(QStringLiteral("altInactive"), bytesToJson(c->altInactive()));
    o.insert(QStringLiteral("setBytes"), bytesToJson(c->setBytes()));
    o.insert(QStringLiteral("respBytes"), bytesToJson(c->respBytes()));
    o.insert(QStringLiteral("levelPreStr"), c->levelPreStr());
    o.insert(QStringLiteral("levelPostStr"), c->levelPostStr());
    o.insert(QStringLiteral("headerText"), c->headerText());
    o.insert(QStringLiteral("footerEnable"), c->footerEnable());
    o.insert(QStringLiteral("pollMs"), c->pollMs());
    o.insert(QStringLiteral("queryBytes"), bytesToJson(c->queryBytes()));
    o.insert(QStringLiteral("respQueryBytes"), bytesToJson(c->respQueryBytes()));
    o.insert(QStringLiteral("syncBytes"), bytesToJson(c->syncBytes()));
    o.insert(QStringLiteral("queryEnable"), c->queryEnable());
    o.insert(QStringLiteral("asyncEnable"), c->asyncEnable());
    o.insert(QStringLiteral("setAltResponse"), c->setAltResponse());
    o.insert(QStringLiteral("queryAltResponse"), c->queryAltResponse());
    o.insert(QStringLiteral("asyncAltResponse"), c->asyncAltResponse());
}

// Missing keys leave the control as it is. The scalars handled one by one are set whenever the key
// exists, so a wrong type reads as 0 or false; the three tables further down skip wrong types. For
// example, a text in minParam sets 0, while a number in levelPreStr changes nothing.
void readControl(MenuControl *c, const QJsonObject &o)
{
    auto has = [&o](const char *key) { return o.contains(QLatin1String(key)); };
    auto value = [&o](const char *key) { return o.value(QLatin1String(key)); };
    if (has("setter_type")) {
        const int t = toInt32(value("setter_type"));
        // Other numbers are ignored and keep the current type, but a value that is not a number
        // reads as 0 and is stored.
        if (t == 0 || t == 1)
            c->setSetterType(t);
    }
    if (has("paramDecPts"))
        c->setParamDecPts(uchar(toInt32(value("paramDecPts"))));
    if (has("footerEnable"))
        c->setFooterEnable(toInt32(value("footerEnable")));
    if (has("pollMs"))
        c->setPollMs(toInt32(value("pollMs")));
    if (has("ackEnable"))
        c->setAckEnable(value("ackEnable").toBool());
    if (has("trimEnable"))
        c->setTrimEnable(value("trimEnable").toBool());
    if (has("minParam"))
        c->setMinParam(value("minParam").toDouble());
    if (has("maxParam"))
        c->setMaxParam(value("maxParam").toDouble());
    if (has("stepSize"))
        c->setStepSize(value("stepSize").toDouble());
    // Each row pairs a key with its setter, so the loop below can apply one type check to all of
    // them.
    const struct {
        const char *key;
        void (MenuControl::*set)(const QByteArray &);
    } byteKeys[] = { { "active", &MenuControl::setActive }, { "inactive", &MenuControl::setInactive },
        { "altActive", &MenuControl::setAltActive }, { "altInactive", &MenuControl::setAltInactive },
        { "setBytes", &MenuControl::setSetBytes }, { "respBytes", &MenuControl::setRespBytes },
        { "queryBytes", &MenuControl::setQueryBytes }, { "respQueryBytes", &MenuControl::setRespQueryBytes },
        { "syncBytes", &MenuControl::setSyncBytes } };
    for (const auto &k : byteKeys)
        ifType(o, k.key, QJsonValue::Array, [&](const QJsonValue &v) { (c->*k.set)(jsonToBytes(v.toArray())); });
    const struct {
        const char *key;
        void (MenuControl::*set)(const QString &);
    } textKeys[] = { { "levelPreStr", &MenuControl::setLevelPreStr },
        { "levelPostStr", &MenuControl::setLevelPostStr }, { "headerText", &MenuControl::setHeaderText } };
    for (const auto &k : textKeys)
        ifType(o, k.key, QJsonValue::String, [&](const QJsonValue &v) { (c->*k.set)(v.toString()); });
    const struct {
        const char *key;
        void (MenuControl::*set)(bool);
    } flagKeys[] = { { "queryEnable", &MenuControl::setQueryEnable },
        { "asyncEnable", &MenuControl::setAsyncEnable }, { "setAltResponse", &MenuControl::setSetAltResponse },
        { "queryAltResponse", &MenuControl::setQueryAltResponse },
        { "asyncAltResponse", &MenuControl::setAsyncAltResponse } };
    for (const auto &k : flagKeys)
        ifType(o, k.key, QJsonValue::Bool, [&](const QJsonValue &v) { (c->*k.set)(v.toBool()); });
}

// Starts from the root, so the result is the same for whichever entry of the tree is passed.
void writeMenuObject(const MenuEntry *entry, QJsonObject &object)
{
    // readMenuObject checks the first two parts of this version; changing either without changing
    // the check makes new files load as empty menus.
    object.insert(QStringLiteral("version"), QStringLiteral("1.2.0"));
    QJsonArray control;
    writeControlArray(entry->root(), control);
    object.insert(QStringLiteral("control"), control);
}

void readMenuObject(MenuEntry *entry, const QJsonObject &object)
{
    const QJsonValue version = object.value(QLatin1String("version"));
    // Without an accepted version nothing is read and no error is reported; the entry keeps what
    // it had.
    if (!version.isString())
        return;
    const QStringList parts = version.toString().split(QLatin1Char('.'));
    // The third part does not matter: "1.2" and "1.2.7" pass, while "1.3.0" and "2.2.0" do not. A
    // part that is not a number counts as 0 and fails.
    if (parts.size() < 2 || parts.at(0).toInt() != 1 || parts.at(1).toInt() != 2)
        return;
    // writeMenuObject does not write this key, so a menu saved here keeps the text the entry
    // already has.
    readDisplayText(entry, object);
    ifType(object, "control", QJsonValue::Array,
        [&](const QJsonValue &v) { readControlArray(entry, v.toArray()); });
}

QJsonObject MenuEntry::toJson() const
{
    QJsonObject o;
    writeMenuObject(this, o);
    return o;
}

void MenuEntry::loadJson(QJsonObject menu)
{
    readMenuObject(this, menu);
    // Reading goes through the normal setters, which mark the root modified and emit entryChanged
    // along the way. Clearing the flag last makes a loaded menu count as unchanged.
    root()->setModified(false);
}

// ---------------------------------------------------------------------------------------------

int childLimit(const MenuEntry *container)
{
    // Types not listed take no children through canAddChild, the root included; buildMenuRoot
    // calls addChild directly for the fixed ones.
    switch (container->entryType()) {
    case E::ENTRY_MENU:
        return MenuLimits::menuEntries;
    case E::ENTRY_MACRO:
    case E::ENTRY_INIT_MACRO:
        return MenuLimits::macroSteps;
    case E::ENTRY_LIST:
        return MenuLimits::listOptions;
    default:
        return 0;
    }
}

// Two limits apply, the container's own and the count for the whole tree. A full tree refuses new
// macro steps and list options too, although isFull does not count those already there.
bool canAddChild(const MenuEntry *container)
{
    return container->childCount() < childLimit(container) && !container->isFull();
}

namespace {

// Depth 0 means the direct children of the main menu. A container at the last allowed level passes
// while it is empty and fails with its first child.
bool idsValidBelow(const MenuEntry *container, int depth)
{
    for (uchar i = 0; i < container->childCount(); ++i) {
        const MenuEntry *c = container->child(i);
        // Indexes 0 to 14 pass, so a container may have 15 children and the 16th fails the whole
        // check. Macros count as an entry, but their steps are not examined.
        if (depth >= MenuLimits::idLevels || i >= 15)
            return false;
        if ((c->entryType() == E::ENTRY_MENU || c->entryType() == E::ENTRY_LIST)
            && !idsValidBelow(c, depth + 1))
            return false;
    }
    return true;
}

} // namespace

// A null root, a tree without a main menu and one whose main menu flag is off have nothing to
// check and are valid.
bool menuIdsValid(const MenuEntry *root)
{
    const MenuEntry *mm = root ? fixedChild(root, FixedChild::MainMenu) : nullptr;
    return !mm || !root->hasMainMenu() || idsValidBelow(mm, 0);
}

// The caller owns the returned root. Building it raises the modified flag, and the four has flags
// stay false, so the fixed children are not saved until those are set.
MenuEntry *buildMenuRoot(MENU_MODE mode)
{
    auto *root = new MenuEntry;
    root->onMenuMode(mode);
    // For another mode the root has no children and stays ENTRY_UNASSIGNED, so reading or writing
    // its control array does nothing.
    if (mode != MENU_MODE_QSC && mode != MENU_MODE_THIRD_PARTY)
        return root;
    if (mode == MENU_MODE_QSC)
        root->onDisplayText(QStringLiteral("Halder Config"));
    root->onEntryType(E::ENTRY_ROOT);
    auto add = [root](const char *text, E::e_menu_type type) {
        MenuEntry *c = root->addChild();
        c->onDisplayText(QLatin1String(text));
        c->onEntryType(type);
        return c;
    };
    MenuEntry *dv = add("Vol/Mute Title", E::ENTRY_DEF_VOL);
    dv->ensureLevelVol();
    dv->ensureLevelMute();
    // The sync action and init macro exist in third-party mode alone; their elements in a document
    // for the other mode are ignored on loading.
    if (mode == MENU_MODE_THIRD_PARTY) {
        add("Sync Action", E::ENTRY_SYNC_ACTION)->ensureSyncControl();
        add("Init Macro", E::ENTRY_INIT_MACRO);
    }
    add("Menu Title", E::ENTRY_MENU);
    return root;
}

// Any entry of the tree may be passed, since both the menu and the mode are taken from its root,
// but it must not be null.
QByteArray menuDocumentJson(const MenuEntry *root, const Halder::DevList *targets)
{
    QJsonObject doc;
    doc.insert(QStringLiteral("menu"), root->toJson());
    doc.insert(QStringLiteral("qsc_mode"), int(root->root()->menuMode()));
    // Without targets a temporary list is written, so the document has a dev_list member in both
    // cases.
    doc.insert(QStringLiteral("dev_list"), targets ? targets->toJson() : Halder::DevList(nullptr).toJson());
    return QJsonDocument(doc).toJson(QJsonDocument::Indented);
}

MenuEntry *loadMenuDocument(const QByteArray &document, MENU_MODE mode, Halder::DevList *targets)
{
    // Text that is not valid JSON gives an empty object, which the overload below answers with
    // null.
    return loadMenuDocument(QJsonDocument::fromJson(document).object(), mode, targets);
}

MenuEntry *loadMenuDocument(const QJsonObject &doc, MENU_MODE mode, Halder::DevList *targets)
{
    const QJsonValue devList = doc.value(QLatin1String("dev_list"));
    // The device list is loaded before the menu is checked, so targets may have changed even when
    // the result is null.
    if (targets && devList.isObject())
        targets->fromJson(devList.toObject());
    const QJsonObject menu = doc.value(QLatin1String("menu")).toObject();
    const QJsonValue control = menu.value(QLatin1String("control"));
    // A missing or empty control array counts as no menu; the caller has to handle null.
    if (!control.isArray() || control.toArray().isEmpty())
        return nullptr;
    const QJsonValue qscMode = doc.value(QLatin1String("qsc_mode"));
    // A mode of 0 or 1 in the document wins over the argument; a missing or different value keeps
    // the argument.
    if (qscMode.isDouble() && qscMode.toDouble() == 0)
        mode = MENU_MODE_QSC;
    else if (qscMode.isDouble() && qscMode.toDouble() == 1)
        mode = MENU_MODE_THIRD_PARTY;
    // From here on a tree is returned and belongs to the caller, even if the menu's version is
    // refused; it then holds just what buildMenuRoot made.
    MenuEntry *root = buildMenuRoot(mode);
    root->loadJson(menu);
    return root;
}
