// Fixed children of the root and the 16-bit ids the device knows the entries by.
#pragma once

#include "MenuEntry.h"

#include <QtGlobal>

namespace MenuIds {
constexpr quint16 mainMenu = 0xFFFF;
constexpr quint16 defVol = 0xFFFE;
constexpr quint16 sync = 0xFFFD;
constexpr quint16 initMacro = 0xFFFB;
} // namespace MenuIds

enum class FixedChild { DefVol, Sync, InitMacro, MainMenu };

// Root children by place: 0 the volume/mute screen, 1 and 2 the sync action and the init
// macro (third party trees only, four children), the last one the main menu. Null when the
// tree has no such child, so a Q-SYS tree never hands out its main menu as the sync action.
MenuEntry *fixedChild(const MenuEntry *root, FixedChild which);

// The id of child `index` of an entry with id `parentId` whose depth below the main menu is
// `depth` (0 for the main menu itself): one nibble per level, lowest first.
quint16 childPathId(quint16 parentId, int depth, int index);

// The entry a nibble path from the main menu reaches (a nibble of 0xF ends it), fixed ids
// read as paths too. Null when the path runs into a missing child.
MenuEntry *entryForPath(const MenuEntry *root, quint16 id);

// The entry an id names: a fixed id, or the nibble path from the main menu (a nibble of 0xF
// ends it). Null when the path runs into a missing child.
MenuEntry *entryForId(const MenuEntry *root, quint16 id);
