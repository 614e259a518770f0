// The attenuator's receive side: a TCP byte stream cut at arbitrary points, framed into
// messages and decoded. Whatever is framed is the stream's own bytes, in order; a message
// that decodes serialises back to the same bytes.
#include "AcmMessages.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QByteArray reserialised(const QByteArray &m, quint16 type)
{
    const auto *p = reinterpret_cast<const quint8 *>(m.constData());
    std::unique_ptr<AcmMsgHeader> msg;
    switch (type) {
    case 1: msg.reset(new Acm_Master_Atten(p)); break;
    case 2: msg.reset(new Acm_Master_Mute(p)); break;
    case 3: msg.reset(new Acm_Channel_Atten(p)); break;
    case 4: msg.reset(new Acm_Channel_Mute(p)); break;
    case 5: msg.reset(new Acm_Cmd_Ports(p)); break;
    default: return QByteArray();
    }
    std::unique_ptr<quint8[]> out(msg->serialise());
    return QByteArray(reinterpret_cast<const char *>(out.get()), msg->size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the segment size the stream arrives in.
    const int segment = 1 + data[0] % 32;
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), int(size - 1));
    AcmFramer framer;
    QByteArray framed, m;
    for (int at = 0; at < stream.size(); at += segment) {
        framer.append(stream.mid(at, segment));
        while (framer.next(&m)) {
            if (m.size() < AcmMsgHeader::headerSize)
                abort();
            framed += m;
            const AcmDecoded d = acmDecode(m);
            if (!d.valid)
                continue;
            if ((d.type == 3 || d.type == 4) && (d.channel < 1 || d.channel > 32))
                abort();
            if (reserialised(m, d.type) != m)
                abort();
        }
    }
    if (!stream.startsWith(framed) || framed.size() + framer.pending() != stream.size())
        abort();
    // A message read on its own, whatever its length field says.
    acmDecode(stream);
    return 0;
}
