// Any datagram: decoding must not fail unsafely, and what decodes must encode and decode
// back to the same records.
#include "qmdnsengine/dns.h"
#include "qmdnsengine/message.h"

#include <cstdlib>

using namespace QMdnsEngine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray packet(reinterpret_cast<const char *>(data), int(size));
    Message m;
    if (!fromPacket(packet, m))
        return 0;
    QByteArray again;
    toPacket(m, again);
    Message back;
    if (!fromPacket(again, back))
        abort();
    const QList<Record> a = m.records(), b = back.records();
    if (a.size() != b.size() || m.queries().size() != back.queries().size())
        abort();
    for (int i = 0; i < a.size(); ++i) {
        if (!a.at(i).sameAs(b.at(i)) || a.at(i).ttl() != b.at(i).ttl())
            abort();
    }
    for (int i = 0; i < m.queries().size(); ++i) {
        if (nameKey(m.queries().at(i).name()) != nameKey(back.queries().at(i).name()))
            abort();
    }
    return 0;
}
