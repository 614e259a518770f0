#pragma once

#include "SnapshotFile.h"

namespace TavroSnapshot {

// A preset file that names the unit and carries no settings: SNAPSHOT_INFO and an empty
// SNAPSHOT_DATA, written into out (emptied first).
void headerOnlySnapshot(QByteArray &out, const Info &info);

// Loads such a file, applying nothing: a header that fails req shows the refusal box
// (showRefusal) and gives false; otherwise true when SNAPSHOT_DATA is there (elements in it are read
// and ignored).
bool loadHeaderOnlySnapshot(const QByteArray &file, const Requirements &req);

// The same load once the header has been checked by the caller's own test.
bool loadHeaderOnlySnapshot(const QByteArray &file, bool headerPassed);

} // namespace TavroSnapshot
