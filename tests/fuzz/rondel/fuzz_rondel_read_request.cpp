// The read service's request parser and its verdict on any datagram: a request it accepts
// names a member that lies inside the datagram, up to a zero byte.
#include "TftpReadService.h"

#include "../FuzzQt.h"

#include <QByteArray>
#include <QHostAddress>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    const QByteArray datagram(reinterpret_cast<const char *>(data), int(size));
    const TftpReadService::ReadRequest r = TftpReadService::parseReadRequest(datagram);
    if (r.valid) {
        const QByteArray name = r.name.toLatin1();
        if (name.isEmpty() || datagram.mid(2, name.size()) != name
            || datagram.size() < name.size() + 3 || datagram.at(2 + name.size()) != '\0')
            __builtin_trap();
    }
    const QHostAddress device(QStringLiteral("192.0.2.30"));
    const TftpReadService::Verdict v = TftpReadService::judge(r, device, device, r.name, false);
    if (r.valid != (v == TftpReadService::Serve))
        __builtin_trap();
    if (TftpReadService::judge(r, QHostAddress(QStringLiteral("192.0.2.31")), device, r.name, false)
        == TftpReadService::Serve)
        __builtin_trap();
    return 0;
}
