// For the fuzz targets whose input reaches Qt's JSON reader and that keep the fast unwinder.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>

namespace fuzzqt {

// Whether Qt's JSON reader could meet one key twice in one object of this text: it then loses
// the earlier value (lsan.supp), a leak of Qt's that only full stacks tell from one of ours.
// A target pauses the leak check for such a text alone, so that every other input keeps it.
// Errs towards yes: a key with an escape or a byte outside ASCII counts as repeated, and the
// text need not be valid JSON.
inline bool mayRepeatAKey(const QByteArray &text)
{
    struct Level
    {
        bool object;
        bool expectKey;
        QSet<QByteArray> keys;
    };
    QList<Level> levels;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const char c = text.at(i);
        if (c == '{' || c == '[') {
            levels.append({ c == '{', c == '{', {} });
        } else if (c == '}' || c == ']') {
            if (!levels.isEmpty())
                levels.removeLast();
        } else if (c == ',' || c == ':') {
            if (!levels.isEmpty() && levels.last().object)
                levels.last().expectKey = c == ',';
        } else if (c == '"') {
            const int start = ++i;
            bool plain = true;
            for (; i < n && text.at(i) != '"'; ++i) {
                if (text.at(i) == '\\') {
                    plain = false;
                    ++i;
                } else if (uchar(text.at(i)) >= 0x80) {
                    plain = false;
                }
            }
            if (levels.isEmpty() || !levels.last().object || !levels.last().expectKey)
                continue;
            Level &level = levels.last();
            const QByteArray key = text.mid(start, i - start);
            if (!plain || level.keys.contains(key))
                return true;
            level.keys.insert(key);
            level.expectKey = false;
        }
    }
    return false;
}

} // namespace fuzzqt
