// Menus the tests share: each one matches a .packets file in data/, written by hand.
#pragma once

#include "HalderDevList.h"
#include "MenuEntry.h"
#include "MenuJson.h"
#include "MenuTree.h"

#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

namespace fixtures {

using E = MenuEntry;

// HALDER_DATA has to be a string literal macro, because QStringLiteral joins it with the slash at
// compile time.
inline QString dataPath(const QString &name) { return QStringLiteral(HALDER_DATA "/") + name; }

// One packet per line; the footer command keeps its CR.
inline QList<QByteArray> packetsFile(const QString &name)
{
    // A file that can't be opened gives an empty list, the same result as an empty file, so a
    // caller that compares packets sees a mismatch and not an error.
    QFile f(dataPath(name + QStringLiteral(".packets")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> packets = f.readAll().split('\n');
    // The split leaves an empty piece after the final newline. It is dropped here with the blank
    // lines, so a packet can't be empty.
    packets.removeAll(QByteArray());
    return packets;
}

// Request (without CR) to the simulator's reply, from <name>.readback.
inline QMap<QByteArray, QByteArray> readbackFile(const QString &name)
{
    QMap<QByteArray, QByteArray> replies;
    QFile f(dataPath(name + QStringLiteral(".readback")));
    if (!f.open(QIODevice::ReadOnly))
        return replies;
    for (const QByteArray &line : f.readAll().split('\n')) {
        // Lines without a tab, or with nothing before it, are skipped. The reply is hex because it
        // may hold CR, LF or tab bytes of its own, and a later line for the same request replaces
        // the earlier one.
        const int tab = line.indexOf('\t');
        if (tab > 0)
            replies.insert(line.left(tab), QByteArray::fromHex(line.mid(tab + 1)));
    }
    return replies;
}

// Owns the tree and the targets its entries refer to by name. It can be moved but not copied, and
// the pointer from mainMenu() is borrowed from root, so the Menu has to outlive it.
struct Menu
{
    std::unique_ptr<MenuEntry> root;
    std::unique_ptr<Halder::DevList> targets = std::make_unique<Halder::DevList>();
    MenuEntry *mainMenu() const { return fixedChild(root.get(), FixedChild::MainMenu); }
};

inline MenuEntry *addAction(MenuEntry *parent, const char *text, E::e_action_type type)
{
    MenuEntry *e = parent->addChild();
    e->onDisplayText(QLatin1String(text));
    e->onEntryType(E::ENTRY_ACTION);
    e->onActionType(type);
    return e;
}

// The target name is fixed to "Amp", so a menu built with this needs a target of that name before
// its entries can resolve. A plain literal passed as bytes ends at its first NUL; give a
// QByteArray with a length to send one.
inline MenuEntry *addThirdParty(MenuEntry *parent, const char *text, const QByteArray &bytes, bool binary = false)
{
    MenuEntry *e = addAction(parent, text, E::ACTION_3RD_PARTY);
    e->onEntryDstName(QStringLiteral("Amp"));
    e->onBinary(binary);
    e->onBytes(bytes);
    return e;
}

inline MenuEntry *addQsc(MenuEntry *parent, const char *text, E::e_qsc_type kind, uchar id)
{
    MenuEntry *e = addAction(parent, text, E::ACTION_QSC);
    e->onQscType(kind);
    e->onQscId(id);
    return e;
}

// Serves for levels and plain actions as well as for menus, lists and macros. No action type is
// set, so a caller that needs one, such as ACTION_LEVEL, sets it afterwards.
inline MenuEntry *addContainer(MenuEntry *parent, const char *text, E::e_menu_type type)
{
    MenuEntry *e = parent->addChild();
    e->onDisplayText(QLatin1String(text));
    e->onEntryType(type);
    return e;
}

// Entries find a target by this name alone, so it must match the text given to onEntryDstName.
inline void addTarget(Halder::DevList *list, const char *name, const char *ip, quint16 port)
{
    list->onAddDev(QLatin1String(name));
    Halder::DevListEntry *t = list->findEntry(QLatin1String(name));
    t->setIp(QHostAddress(QLatin1String(ip)));
    t->setPort(port);
}

// Third party: the volume/mute screen and a main menu of an action, a menu with one level
// and a list of two options; one target.
inline Menu workedExample()
{
    Menu m;
    m.root.reset(buildMenuRoot(MENU_MODE_THIRD_PARTY));
    m.root->setHasDefVol(true);
    m.root->setHasMainMenu(true);
    addTarget(m.targets.get(), "Amp", "192.0.2.50", 23);
    MenuEntry *mm = m.mainMenu();
    addThirdParty(mm, "Power", "PWR\r");
    MenuEntry *zones = addContainer(mm, "Zones", E::ENTRY_MENU);
    MenuEntry *level = addContainer(zones, "Zone 1", E::ENTRY_LEVEL);
    level->onActionType(E::ACTION_LEVEL);
    level->onEntryDstName(QStringLiteral("Amp"));
    level->ensureLevelVol();
    level->ensureLevelMute();
    MenuControl *vol = level->levelVol();
    vol->setSetterType(1);
    vol->setParamDecPts(1);
    // The minimum has more decimals than the 1 given to setParamDecPts, and the span of 36.27 up
    // to the maximum is no whole number of 0.5 steps.
    vol->setMinParam(-30.27);
    vol->setMaxParam(6);
    vol->setStepSize(0.5);
    // Each command and reply below has its own byte value, 0x01 to 0x09, so two fields swapped in
    // a packet show up in a comparison.
    vol->setSetBytes(QByteArray("\x01\x02", 2));
    vol->setRespBytes("\x03");
    vol->setPollMs(250);
    vol->setQueryBytes("\x04");
    vol->setRespQueryBytes("\x05");
    vol->setSyncBytes("\x06");
    level->levelMute()->setActive("\x07");
    level->levelMute()->setInactive("\x08");
    MenuEntry *list = addContainer(mm, "Source", E::ENTRY_LIST);
    list->onEntryDstName(QStringLiteral("Amp"));
    list->listItem()->setListCmd("\x09");
    // The options carry only their values; the command 0x09 and the target belong to the list
    // above them.
    addAction(list, "Opt 1", E::ACTION_LIST_TRIGGER)->listItem()->setListCmdValue("A");
    addAction(list, "Opt 2", E::ACTION_LIST_TRIGGER)->listItem()->setListCmdValue("B");
    return m;
}

// Third party: an init macro of one step and a main menu of four actions and a macro.
inline Menu macros()
{
    Menu m;
    m.root.reset(buildMenuRoot(MENU_MODE_THIRD_PARTY));
    m.root->setHasInitMacro(true);
    m.root->setHasMainMenu(true);
    MenuEntry *init = fixedChild(m.root.get(), FixedChild::InitMacro);
    init->onInitMacroDelay(100);
    init->onInterCmdDelay(20);
    addThirdParty(init, "Wake", "INIT");
    MenuEntry *mm = m.mainMenu();
    // The three trigger kinds get different ids, 1 to 3, so neither a wrong kind nor a wrong id
    // can pass for another entry.
    addQsc(mm, "On", E::QSC_EVENT, 1);
    addQsc(mm, "Off", E::QSC_SNAPSHOT, 2);
    addQsc(mm, "Up", E::QSC_SRC_SEL, 3);
    addThirdParty(mm, "Down", "D");
    MenuEntry *scene = addContainer(mm, "Scene", E::ENTRY_MACRO);
    scene->onInterCmdDelay(50);
    addThirdParty(scene, "Step 1", "\x01", true);
    addThirdParty(scene, "Step 2", "\x02", true);
    addThirdParty(scene, "Step 3", "\x03", true);
    return m;
}

// Third party: a level four levels down (id 0x0000) and a macro of sixteen steps.
inline Menu deepAndLong()
{
    Menu m;
    m.root.reset(buildMenuRoot(MENU_MODE_THIRD_PARTY));
    m.root->setHasMainMenu(true);
    MenuEntry *c = m.mainMenu();
    // Each menu is the first child of the one before it, and Deep is the first child of C. All
    // four positions are 0, which gives the id 0x0000. Long must be added after this chain, or A
    // would no longer be child 0.
    for (const char *text : { "A", "B", "C" })
        c = addContainer(c, text, E::ENTRY_MENU);
    MenuEntry *deep = addContainer(c, "Deep", E::ENTRY_LEVEL);
    deep->onActionType(E::ACTION_LEVEL);
    deep->onEntryDstName(QStringLiteral("Amp"));
    deep->ensureLevelVol();
    deep->ensureLevelMute();
    MenuEntry *longMacro = addContainer(m.mainMenu(), "Long", E::ENTRY_MACRO);
    // Step i sends the single byte i, so S16 sends 0x10 and a step out of order can be told by its
    // data. Sixteen is also the count at which the builder page stops adding steps.
    for (int i = 1; i <= 16; ++i)
        addThirdParty(longMacro, qPrintable(QStringLiteral("S%1").arg(i)), QByteArray(1, char(i)));
    return m;
}

inline Menu volumeOnly()
{
    Menu m;
    m.root.reset(buildMenuRoot(MENU_MODE_QSC));
    m.root->setHasDefVol(true);
    return m;
}

inline Menu empty()
{
    Menu m;
    m.root.reset(buildMenuRoot(MENU_MODE_QSC));
    return m;
}

// An unknown name gives the empty menu and no error, so a misspelt name shows up only when its
// packets are compared.
inline Menu byName(const QString &name)
{
    if (name == QLatin1String("worked_example"))
        return workedExample();
    if (name == QLatin1String("macros"))
        return macros();
    if (name == QLatin1String("deep_and_long"))
        return deepAndLong();
    if (name == QLatin1String("volume_only"))
        return volumeOnly();
    return empty();
}

} // namespace fixtures
