/*
 * Reads a tar archive from one buffer in memory and finds members by walking it header by header.
 * Each header block gives a name and a size, and the size tells where the next header starts, so
 * an unreadable size ends the search. A file that could not be opened leaves the buffer empty, and
 * every lookup then returns empty.
 */
#include "RdkFile.h"

#include <QFile>

namespace {

constexpr qint64 Block = 512;
constexpr int NameField = 100;
constexpr int SizeOffset = 124;
constexpr int SizeDigits = 11;
constexpr qint64 MaxMemberSize = 0x7fffffff;

} // namespace

RdkFile::RdkFile(const QString &path, QObject *parent)
    : QObject(parent)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        m_package = file.readAll();
}

RdkFile::RdkFile(const QByteArray &package, QObject *parent)
    : QObject(parent)
    , m_package(package)
{
}

qint64 RdkFile::memberSize(const char *field)
{
    int end = 0;
    while (end < SizeDigits && field[end] != '\0')
        ++end;
    int first = 0;
    while (first < end && field[first] == ' ')
        ++first;
    int last = end;
    while (last > first && field[last - 1] == ' ')
        --last;
    if (first == last)
        return -1;
    qint64 size = 0;
    for (int i = first; i < last; ++i) {
        if (field[i] < '0' || field[i] > '7')
            return -1;
        // Eleven octal digits stay within 33 bits, so this cannot overflow; the limit applied on
        // return keeps sizes within int. The field 00000001750 gives 1000.
        size = size * 8 + (field[i] - '0');
    }
    return size > MaxMemberSize ? -1 : size;
}

QByteArray RdkFile::extract(const QString &name) const
{
    const QByteArray wanted = name.toUtf8();
    const qint64 total = m_package.size();
    const char *bytes = m_package.constData();
    qint64 pos = 0;
    while (total - pos >= Block) {
        const char *header = bytes + pos;
        pos += Block;
        // A name that fills its field has no terminator: such a member is never found.
        const void *nul = memchr(header, '\0', NameField);
        const bool named = nul != nullptr;
        const int nameLength = named ? int(static_cast<const char *>(nul) - header) : NameField;
        const qint64 size = memberSize(header + SizeOffset);
        if (named && QByteArray::fromRawData(header, nameLength) == wanted) {
            if (size < 0)
                return {};
            return m_package.mid(int(pos), int(qMin(size, total - pos)));
        }
        // A zero-filled block has an empty size field, so the end of the archive arrives here as
        // -1.
        if (size < 0)
            return {};
        // Data is padded to whole blocks: 1000 bytes occupy 1024, and an empty member occupies
        // none.
        pos += (size + Block - 1) / Block * Block;
        if (pos >= total)
            return {};
    }
    return {};
}
