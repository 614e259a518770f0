/*
 * Writes and loads preset files without settings, on top of the SnapshotFile functions.
 */
#include "HeaderOnlySnapshot.h"

namespace TavroSnapshot {

void headerOnlySnapshot(QByteArray &out, const Info &info)
{
    Writer writer(&out, info);
    writer.finish();
}

bool loadHeaderOnlySnapshot(const QByteArray &file, const Requirements &req)
{
    return loadHeaderOnlySnapshot(file, checkInfo(file, req));
}

bool loadHeaderOnlySnapshot(const QByteArray &file, bool headerPassed)
{
    if (!headerPassed) {
        showRefusal(file);
        return false;
    }
    // Only the start tag of SNAPSHOT_DATA counts: an XML error after it still gives true.
    bool found = false;
    readData(file, &found);
    return found;
}

} // namespace TavroSnapshot
