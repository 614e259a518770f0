// What the stream tree drops on the RX table: the XML payload up to the first NUL, then the
// chosen stream's SDP lines ("c=...", "a=...") after it.
#include "Aes67DropReader.h"

#include "../FuzzQt.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const int nul = bytes.indexOf('\0');
    const QByteArray xml = nul < 0 ? bytes : bytes.left(nul);
    for (const QString &ref : Aes67Config::channelReferences(xml)) {
        const Aes67Config::ChannelReference r = Aes67Config::parseChannelReference(ref);
        if (r.valid && (r.channel < 0 || r.channel > 255))
            __builtin_trap();
    }
    QMap<char, QStringList> sdp;
    if (nul >= 0) {
        for (const QByteArray &line : bytes.mid(nul + 1).split('\n')) {
            if (line.size() >= 2 && line.at(1) == '=')
                sdp[line.at(0)].append(QString::fromUtf8(line.mid(2)));
        }
    }
    const Aes67Config::SdpFormat f = Aes67Config::readSdpFormat(sdp);
    if (f.valid && f.address.protocol() != QAbstractSocket::IPv4Protocol)
        __builtin_trap();
    return 0;
}
