// Replies of the Dante Bluetooth panel, read as Latin-1, through its level and lock readers.
#include "BtProtocol.h"

#include "../FuzzQt.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    const QString text
        = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    const BtProtocol::Reply r = BtProtocol::classify(text);
    const QVector<BtProtocol::Level> levels = BtProtocol::parseLevels(text);
    // One level at most per word from the third on, each keyed by what stands before its "=".
    if (levels.size() > qMax(0, text.split(QLatin1Char(' ')).size() - 2))
        __builtin_trap();
    for (const BtProtocol::Level &l : levels) {
        if (l.key.contains(QLatin1Char('=')) || l.key.contains(QLatin1Char(' ')))
            __builtin_trap();
    }
    if (r.kind == BtProtocol::ReplyKind::AudioLevel
        && !text.startsWith(QLatin1String("ACK GETAUDIOLEVEL")))
        __builtin_trap();
    if (r.kind == BtProtocol::ReplyKind::ParamLock)
        BtProtocol::number(BtProtocol::cut(BtProtocol::word(text, 3)));
    BtProtocol::parseQuery(text);
    return 0;
}
