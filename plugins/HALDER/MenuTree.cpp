/*
 * Maps 16-bit ids to menu entries: childPathId writes one nibble per level into the parent's id,
 * and entryForPath reads the nibbles back from the main menu down, once entryForId has picked out
 * the fixed ids.
 */
#include "MenuTree.h"

MenuEntry *fixedChild(const MenuEntry *root, FixedChild which)
{
    const int n = root->childCount();
    switch (which) {
    case FixedChild::DefVol:
        return n >= 2 ? root->child(0) : nullptr;
    case FixedChild::Sync:
        return n >= 4 ? root->child(1) : nullptr;
    case FixedChild::InitMacro:
        return n >= 4 ? root->child(2) : nullptr;
    case FixedChild::MainMenu:
        return n >= 2 ? root->child(uchar(n - 1)) : nullptr;
    }
    return nullptr;
}

quint16 childPathId(quint16 parentId, int depth, int index)
{
    // From depth 4 on no nibble is left, so a child gets its parent's own id.
    if (depth < 0 || depth > 3)
        return parentId;
    const int shift = 4 * depth;
    // Child 2 of the main menu gets 0xFFF2, and child 1 of that entry, at depth 1, gets 0xFF12;
    // the untouched F nibbles end the path.
    return quint16((parentId & ~(0xF << shift)) | ((index & 0xF) << shift));
}

MenuEntry *entryForId(const MenuEntry *root, quint16 id)
{
    switch (id) {
    case MenuIds::defVol:
        return fixedChild(root, FixedChild::DefVol);
    case MenuIds::sync:
        return fixedChild(root, FixedChild::Sync);
    case MenuIds::initMacro:
        return fixedChild(root, FixedChild::InitMacro);
    default:
        return entryForPath(root, id);
    }
}

MenuEntry *entryForPath(const MenuEntry *root, quint16 id)
{
    MenuEntry *e = fixedChild(root, FixedChild::MainMenu);
    for (int level = 0; e && level < 4; ++level) {
        const int nibble = (id >> (4 * level)) & 0xF;
        if (nibble == 0xF)
            break;
        e = e->child(uchar(nibble));
    }
    return e;
}
