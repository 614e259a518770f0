// The menu tree as JSON (the menu object), the menu document around it, and the builder's
// limits that a tree read from outside must keep.
#pragma once

#include "MenuEntry.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

namespace Halder {
class DevList;
}

QJsonArray bytesToJson(const QByteArray &bytes);
QByteArray jsonToBytes(const QJsonArray &array);

void writeMenuObject(const MenuEntry *entry, QJsonObject &object);
void readMenuObject(MenuEntry *entry, const QJsonObject &object);
void writeControl(const MenuControl *control, QJsonObject &object);
void readControl(MenuControl *control, const QJsonObject &object);

namespace MenuLimits {
constexpr int menuEntries = 8;
constexpr int macroSteps = 16;
// A 16th option would get index 15, the nibble that ends a path: its id would be the list's.
constexpr int listOptions = 15;
// Path ids hold four levels of child indexes below the main menu.
constexpr int idLevels = 4;
} // namespace MenuLimits

// How many children the builder lets this entry hold (0 for entries that hold none).
int childLimit(const MenuEntry *container);
// The builder's room check: below the container's limit and the tree not full.
bool canAddChild(const MenuEntry *container);
// Every entry below the main menu that the device addresses by a path id gets one of its own.
bool menuIdsValid(const MenuEntry *root);

// A new root with the fixed children of the mode, as the builder makes it.
MenuEntry *buildMenuRoot(MENU_MODE mode);

// The "cmu" document: "menu", "qsc_mode" and "dev_list", indented.
QByteArray menuDocumentJson(const MenuEntry *root, const Halder::DevList *targets);

// Reads a menu document: a "dev_list" object replaces the targets; when the menu holds
// entries, a fresh tree for the document's mode ("qsc_mode" 0 or 1, else `mode`) is built,
// the menu read into it and returned (the caller owns it). Null when there is no menu.
MenuEntry *loadMenuDocument(const QByteArray &document, MENU_MODE mode, Halder::DevList *targets);
MenuEntry *loadMenuDocument(const QJsonObject &document, MENU_MODE mode, Halder::DevList *targets);
