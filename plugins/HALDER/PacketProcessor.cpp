/*
 * Fills a MenuEntry tree from the device's replies and keeps in m_pending the ids whose data is
 * still to come. parseMenuIds loads that table, buildMenuSkeleton gives the ids it can place an
 * entry, and pendingIdTexts lists what to ask for, so they run in that order. parseMenuItem then
 * fills an entry at once or emits GMBA or GLI requests for macro steps and levels, whose replies
 * come back through parseMacroAction and parseLevel. An id leaves the table once its data is in, a
 * request for it is refused or no entry matches it; isIdle reports the table empty.
 */
#include "PacketProcessor.h"

#include "MenuEntry.h"
#include "MenuTree.h"
#include "ReplyText.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

// The read-back records are little-endian, texts NUL-padded, floats IEEE single precision
// (the target record of the device list is big-endian: see decodeTargetRecord).

namespace {

using E = MenuEntry;

// Where the bytes after the n-th blank start; -1 when the reply has fewer blanks.
int afterBlank(const QByteArray &reply, int n)
{
    // With n = 3, "A B 0x1 xyz" gives 8, the index of 'x'. The search restarts one past each
    // blank, so two blanks in a row count as two.
    int at = 0;
    for (int i = 0; i < n; ++i) {
        at = reply.indexOf(' ', at);
        if (at < 0)
            return -1;
        ++at;
    }
    return at;
}

// The header (up to the n-th blank) split at blanks, and the record behind it, cut or
// zero-filled to its size. Ids have no fixed width and macro steps two digits, so the record
// is found by the blanks, not at a fixed offset.
struct Framed
{
    // False when the header had too few blanks; the record is then all zeros and the tokens come
    // from the reply's text line.
    bool complete = false;
    QList<QByteArray> tokens;
    QByteArray record;
};

// Only the header is split, since the binary record may itself contain the byte 0x20. The zero
// fill lets the callers read each fixed offset of the record even if the reply was cut short.
Framed frame(const QByteArray &reply, int blanks, int size)
{
    Framed f;
    const int start = afterBlank(reply, blanks);
    f.complete = start >= 0;
    f.tokens = (start < 0 ? ReplyText::lineBytes(reply) : reply.left(start - 1)).split(' ');
    f.record = start < 0 ? QByteArray() : reply.mid(start, size);
    f.record.append(QByteArray(size - f.record.size(), '\0'));
    return f;
}

// "0x" and hexadecimal digits; false when the token is missing.
bool idFromToken(const QList<QByteArray> &tokens, int index, quint16 &id)
{
    if (index >= tokens.size())
        return false;
    bool ok = false;
    // The two prefix characters are skipped unchecked and only the low 16 bits are kept: "0x1fff2"
    // gives 0xfff2. A token that is present but not hexadecimal still returns true, with id 0.
    id = quint16(tokens.at(index).mid(2).toULongLong(&ok, 16) & 0xFFFF);
    if (!ok)
        id = 0;
    return true;
}

// Lower case without leading zeros, so 2 becomes "0x2". The texts in m_pending keep the device's
// own spelling instead.
QByteArray idText(quint16 id) { return "0x" + QByteArray::number(id, 16); }

// Reads fields at fixed offsets. The number readers do not check the range, so the bytes must
// already be padded to the full record size, as frame and applyAction do.
class Record
{
public:
    explicit Record(const QByteArray &bytes) : m_b(bytes) { }
    uchar u8(int at) const { return uchar(m_b.at(at)); }
    bool flag(int at) const { return u8(at) != 0; }
    quint16 u16(int at) const { return qFromLittleEndian<quint16>(m_b.constData() + at); }
    quint32 u32(int at) const { return qFromLittleEndian<quint32>(m_b.constData() + at); }
    float f32(int at) const
    {
        // Going through u32 puts the bytes in host order first; memcpy then reinterprets them
        // without breaking the aliasing rules.
        const quint32 bits = u32(at);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    QString text(int at, int size) const
    {
        const QByteArray field = m_b.mid(at, size);
        // A text that fills its whole field has no NUL and is taken at full length.
        const int end = field.indexOf('\0');
        return QString::fromUtf8(end < 0 ? field : field.left(end));
    }
    // The first `count` bytes of a field; a count beyond the field is cut to it.
    QByteArray bytes(int at, int size, int countAt) const { return m_b.mid(at, std::min<int>(u8(countAt), size)); }
    QByteArray mid(int at, int size) const { return m_b.mid(at, size); }

private:
    QByteArray m_b;
};

// Removes the noise of widening a float to double: 0.1f widens to 0.100000001..., and with one
// decimal the round trip through text gives 0.1.
double roundedTo(float v, uchar decimals) { return QString::number(double(v), 'f', decimals).toDouble(); }

// parseLevel uses this to leave the type of these entries alone, apart from the default volume,
// which has a level type of its own.
bool isFixedId(quint16 id)
{
    return id == MenuIds::defVol || id == MenuIds::sync || id == MenuIds::initMacro || id == MenuIds::mainMenu;
}

} // namespace

PacketProcessor::PacketProcessor(QObject *parent) : QObject(parent) { }

// Starts a new read-back by dropping ids left from the last one. The map merges duplicate ids and
// returns the keys in ascending order.
QList<quint16> PacketProcessor::parseMenuIds(const QByteArray &reply)
{
    m_pending.clear();
    const QList<QByteArray> tokens = ReplyText::lineBytes(reply).split(' ');
    // A missing or non-numeric count reads as 0 and yields no ids; a count larger than the list
    // stops at the last token.
    const int count = tokens.value(2).toInt();
    for (int i = 3; i < tokens.size() && i < 3 + count; ++i) {
        quint16 id = 0;
        idFromToken(tokens, i, id);
        m_pending.insert(id, QString::fromLatin1(tokens.at(i)));
    }
    return m_pending.keys();
}

void PacketProcessor::buildMenuSkeleton(MenuEntry *root)
{
    m_root = root;
    if (!root)
        return;
    MenuEntry *mm = fixedChild(root, FixedChild::MainMenu);
    const QList<quint16> ids = m_pending.keys();
    // Ids run from high to low because a parent's id is its child's with one nibble raised to 0xF
    // and so is larger: 0xff12 is placed before its child 0xf012, whose entryForPath lookup needs
    // it in the tree.
    for (auto it = ids.crbegin(); it != ids.crend(); ++it) {
        const quint16 id = *it;
        MenuEntry *target = nullptr;
        switch (id) {
        case MenuIds::defVol:
            if ((target = fixedChild(root, FixedChild::DefVol))) {
                root->setHasDefVol(true);
                target->onEntryType(E::ENTRY_DEF_VOL);
            }
            break;
        case MenuIds::sync:
            if ((target = fixedChild(root, FixedChild::Sync))) {
                root->setHasSyncAction(true);
                target->onEntryType(E::ENTRY_SYNC_ACTION);
            }
            break;
        case MenuIds::initMacro:
            if ((target = fixedChild(root, FixedChild::InitMacro))) {
                root->setHasInitMacro(true);
                target->onEntryType(E::ENTRY_INIT_MACRO);
            }
            break;
        case MenuIds::mainMenu:
            if ((target = mm)) {
                root->setHasMainMenu(true);
                mm->onEntryType(E::ENTRY_MENU);
            }
            break;
        default: {
            // The parent's path: the highest nibble that is not 0xF becomes 0xF.
            int level = 3;
            while (level > 0 && ((id >> (4 * level)) & 0xF) == 0xF)
                --level;
            // For 0xff12 the loop stops at level 1 and the parent is 0xfff2. For 0xfff2 it stops
            // at level 0, where the parent is the main menu itself.
            const quint16 parentId = quint16(id | (0xF << (4 * level)));
            MenuEntry *parent = level == 0 ? mm : entryForPath(root, parentId);
            // Children are looked up by a uchar index elsewhere in this class, which bounds how
            // many a parent may take.
            if (parent && parent->childCount() < 255) {
                target = parent->addChild();
                // Having a child makes the parent a menu for now; its own item reply sets the
                // final type, which may be a list.
                if (level > 0)
                    parent->onEntryType(E::ENTRY_MENU);
            }
        }
        }
        // An id the tree has no place for (a fixed child the mode lacks) is not asked for.
        if (!target)
            m_pending.remove(id);
    }
}

// Reversing the map's ascending order lists parents before their children, as in
// buildMenuSkeleton.
QStringList PacketProcessor::pendingIdTexts() const
{
    QStringList texts = m_pending.values();
    std::reverse(texts.begin(), texts.end());
    return texts;
}

// A refusal carries the id as its third token. Dropping it keeps one refused request from holding
// up isIdle.
void PacketProcessor::dropRefused(const QByteArray &reply)
{
    quint16 id = 0;
    if (idFromToken(ReplyText::lineBytes(reply).split(' '), 2, id))
        m_pending.remove(id);
}

// Handles one item reply: the record's own id picks the entry and its type byte picks how the
// payload is read. Types 1 and 3 need further replies, so their ids stay pending here, except for
// a macro without steps.
void PacketProcessor::parseMenuItem(const QByteArray &reply, bool nack)
{
    if (!m_root)
        return;
    if (nack) {
        dropRefused(reply);
        return;
    }
    const Framed f = frame(reply, 3, itemRecordSize);
    if (!f.complete)
        return;
    const Record r(f.record);
    const quint16 id = r.u16(0);
    const uchar type = r.u8(2);
    MenuEntry *entry = entryForId(m_root, id);
    if (!entry || type > 6) {
        // Nothing to fill: leave the table, so the read-back can end.
        m_pending.remove(id);
        // The id asked for may differ from the one in the record, so both are dropped.
        quint16 asked = 0;
        if (idFromToken(f.tokens, 2, asked))
            m_pending.remove(asked);
        return;
    }
    entry->onDisplayText(r.text(5, 16));
    // The payload starts after the id, the type and the 16-byte name at offset 5; offsets in the
    // apply and request methods count from here.
    const QByteArray payload = f.record.mid(21);
    switch (type) {
    case 0:
        entry->onEntryType(E::ENTRY_MENU);
        m_pending.remove(id);
        break;
    case 1:
        requestMacroActions(entry, payload, id);
        break;
    case 2:
        applyAction(entry, payload);
        m_pending.remove(id);
        break;
    case 3:
        requestLevels(entry, id);
        break;
    case 4:
        applyList(entry, payload);
        m_pending.remove(id);
        break;
    case 5:
        entry->onEntryType(E::ENTRY_ACTION);
        entry->onActionType(E::ACTION_LIST_TRIGGER);
        m_pending.remove(id);
        break;
    case 6:
        entry->onEntryType(E::ENTRY_SYNC_ACTION);
        entry->onActionType(E::ACTION_UNSET);
        applySyncAction(entry, payload);
        m_pending.remove(id);
        break;
    }
}

// Shared by action items and macro steps, which carry the same action layout. The first byte
// selects the kind, and other values leave the action type as it was.
void PacketProcessor::applyAction(MenuEntry *entry, const QByteArray &payload)
{
    const Record r(payload.leftJustified(actionRecordSize, '\0'));
    entry->onEntryType(E::ENTRY_ACTION);
    switch (r.u8(0)) {
    case 1:
        entry->onActionType(E::ACTION_3RD_PARTY);
        entry->onEntryDstName(r.text(68, 16));
        entry->onBinary(r.flag(84));
        entry->onBytes(r.bytes(3, 64, 67));
        break;
    case 2:
        entry->onActionType(E::ACTION_QSC);
        // Values outside 1 to 3 are not cast to the enum, so the entry keeps its QSC type.
        if (r.u8(1) >= 1 && r.u8(1) <= 3)
            entry->onQscType(E::e_qsc_type(r.u8(1)));
        entry->onQscId(r.u8(2));
        break;
    default:
        break;
    }
}

// Adds one child per step before asking for it, because parseMacroAction only fills children that
// exist. A count of 2 for id 0xfff2 sends "GMBA 0xfff2 0" and "GMBA 0xfff2 1", each ended by a
// carriage return.
void PacketProcessor::requestMacroActions(MenuEntry *entry, const QByteArray &payload, quint16 id)
{
    const Record r(payload);
    // The init macro keeps its own type, as its step replies set it again.
    entry->onEntryType(id == MenuIds::initMacro ? E::ENTRY_INIT_MACRO : E::ENTRY_MACRO);
    const int n = r.u8(8);
    for (int i = 0; i < n; ++i) {
        entry->addChild();
        emit GMBA("GMBA " + idText(id) + ' ' + QByteArray::number(i) + '\r');
    }
    // Without steps no step reply will come to take the id out of the table.
    if (n == 0)
        m_pending.remove(id);
    entry->onInitMacroDelay(r.u32(0));
    entry->onInterCmdDelay(r.u32(4));
}

// Volume is asked for before mute, and parseLevel releases the id on the mute reply. Swapping the
// two would report the entry done while its volume was still due.
void PacketProcessor::requestLevels(MenuEntry *entry, quint16 id)
{
    entry->onEntryType(id == MenuIds::defVol ? E::ENTRY_DEF_VOL : E::ENTRY_LEVEL);
    emit GLI("GLI " + idText(id) + " V\r");
    emit GLI("GLI " + idText(id) + " M\r");
}

// Byte fields are stored at full width with their used length in a separate byte: the command
// occupies 18 to 145 and its length is at 274.
void PacketProcessor::applyList(MenuEntry *entry, const QByteArray &payload)
{
    const Record r(payload);
    entry->onEntryType(E::ENTRY_LIST);
    ListItem *item = entry->listItem();
    MenuControl *c = item->control();
    // The list item's own copy of the name has no field of its own: the entry's name is it.
    item->setListAckEn(r.flag(16));
    item->setListBinaryEn(r.flag(17));
    item->setListCmd(r.bytes(18, 128, 274));
    item->setListResp(r.bytes(146, 128, 275));
    entry->onEntryDstName(r.text(0, 16));
    c->setPollMs(int(r.u32(293)));
    c->setQueryBytes(r.bytes(297, 128, 553));
    c->setRespQueryBytes(r.bytes(425, 128, 554));
    c->setQueryAltResponse(r.flag(556));
    entry->onEntryDstName(r.text(557, 16));
    c->setQueryEnable(r.flag(851));
    c->setAsyncEnable(r.flag(852));
    c->setSyncBytes(r.bytes(575, 128, 703));
    c->setAsyncAltResponse(r.flag(704));
    // The values are eight slots of 8 bytes from 705, ending right before the count at 769; the
    // cap keeps a larger count from reading past them. Options are existing children, and missing
    // ones are skipped.
    const int values = std::min<int>(r.u8(769), 8);
    for (int i = 0; i < values; ++i)
        if (MenuEntry *option = entry->child(uchar(i)))
            option->listItem()->setListCmdValue(r.mid(705 + 8 * i, 8));
    const int altValues = std::min<int>(r.u8(842), 8);
    for (int i = 0; i < altValues; ++i)
        if (MenuEntry *option = entry->child(uchar(i)))
            option->listItem()->setListCmdAltValue(r.mid(778 + 8 * i, 8));
    c->setSetAltResponse(r.flag(276));
}

void PacketProcessor::applySyncAction(MenuEntry *entry, const QByteArray &payload)
{
    const Record r(payload);
    entry->onEntryType(E::ENTRY_SYNC_ACTION);
    // The control has to exist before syncControl is used below.
    entry->ensureSyncControl();
    MenuControl *c = entry->syncControl();
    entry->onEntryDstName(r.text(0, 16));
    c->setPollMs(int(r.u32(16)));
    c->setQueryBytes(r.bytes(20, 128, 276));
    c->setRespQueryBytes(r.bytes(148, 128, 277));
    c->setSyncBytes(r.bytes(298, 128, 426));
    c->setActive(r.bytes(428, 32, 492));
    c->setInactive(r.bytes(460, 32, 493));
    c->setQueryEnable(r.flag(494));
    c->setAsyncEnable(r.flag(495));
    entry->onBinary(r.flag(496));
}

// Fills one step of a macro from a reply whose header holds the id and the step index. A refused
// step drops the whole macro from the table, though later step replies are still applied, as
// m_pending is not consulted for that.
void PacketProcessor::parseMacroAction(const QByteArray &reply, bool nack)
{
    if (nack) {
        dropRefused(reply);
        return;
    }
    if (!m_root)
        return;
    const Framed f = frame(reply, 4, macroActionRecordSize);
    quint16 id = 0;
    if (!idFromToken(f.tokens, 2, id))
        return;
    bool ok = false;
    const int index = f.tokens.value(3).toInt(&ok);
    MenuEntry *entry = entryForId(m_root, id);
    if (!entry) {
        m_pending.remove(id);
        return;
    }
    if (id == MenuIds::initMacro)
        entry->onEntryType(E::ENTRY_INIT_MACRO);
    if (!ok || index < 0 || index > 254)
        return;
    if (MenuEntry *step = entry->child(uchar(index))) {
        step->onDisplayText(Record(f.record).text(0, 16));
        applyAction(step, f.record.mid(16));
    }
    // The reply to the highest index ends the macro: with three steps, index 2 releases the id.
    // This relies on replies coming in the order of the requests.
    if (index == entry->childCount() - 1)
        m_pending.remove(id);
}

// Volume and mute share one record layout, and the fourth header token tells which control to
// fill: "V" is volume and anything else is mute.
void PacketProcessor::parseLevel(const QByteArray &reply, bool nack)
{
    if (nack) {
        dropRefused(reply);
        return;
    }
    if (!m_root)
        return;
    const Framed f = frame(reply, 4, levelRecordSize);
    quint16 id = 0;
    if (!idFromToken(f.tokens, 2, id))
        return;
    const bool volume = f.tokens.value(3) == "V";
    MenuEntry *entry = entryForId(m_root, id);
    if (!entry) {
        if (!volume)
            m_pending.remove(id);
        return;
    }
    if (id == MenuIds::defVol)
        entry->onEntryType(E::ENTRY_DEF_VOL);
    else if (!isFixedId(id))
        entry->onEntryType(E::ENTRY_LEVEL);
    const Record r(f.record);
    entry->onBinary(r.flag(20));
    if (volume)
        entry->ensureLevelVol();
    else
        entry->ensureLevelMute();
    MenuControl *c = volume ? entry->levelVol() : entry->levelMute();
    // Mute has a single setter type. For volume the record counts from 1 and the control from 0,
    // so 2 becomes 1; other values leave the setter unchanged.
    if (!volume)
        c->setSetterType(0);
    else if (r.u8(0) == 1 || r.u8(0) == 2)
        c->setSetterType(r.u8(0) - 1);
    const uchar decimals = r.u8(17);
    entry->onEntryDstName(r.text(1, 16));
    c->setParamDecPts(decimals);
    c->setAckEnable(r.flag(18));
    c->setTrimEnable(r.flag(19));
    // The limits and the step are rounded to the record's own decimal count, so they match what is
    // shown with that many places.
    c->setMinParam(roundedTo(r.f32(21), decimals));
    c->setMaxParam(roundedTo(r.f32(25), decimals));
    c->setStepSize(roundedTo(r.f32(29), decimals));
    c->setInactive(r.bytes(354, 32, 389));
    c->setActive(r.bytes(322, 32, 388));
    c->setAltInactive(r.bytes(422, 32, 455));
    c->setAltActive(r.bytes(390, 32, 454));
    c->setLevelPreStr(r.text(33, 8));
    c->setLevelPostStr(r.text(41, 8));
    c->setHeaderText(r.text(49, 17));
    c->setSetBytes(r.bytes(66, 128, 386));
    c->setRespBytes(r.bytes(194, 128, 387));
    c->setPollMs(int(r.u32(473)));
    c->setQueryBytes(r.bytes(477, 128, 733));
    c->setRespQueryBytes(r.bytes(605, 128, 734));
    entry->onEntryDstName(r.text(volume ? 1 : 737, 16));
    c->setSyncBytes(r.bytes(755, 128, 883));
    c->setQueryEnable(r.flag(885));
    c->setAsyncEnable(r.flag(886));
    c->setSetAltResponse(r.flag(456));
    c->setQueryAltResponse(r.flag(736));
    c->setAsyncAltResponse(r.flag(884));
    if (!volume)
        m_pending.remove(id);
}
