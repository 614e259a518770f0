// The Marvo panel's device side: replies read into the model, and the binary event and link
// frames built from field texts (as a preset file or the user may leave them).
#include "DataModel.h"
#include "MarvoProtocol.h"

#include "../FuzzQt.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

using namespace Marvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    if (size < 2)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 2), int(size - 2));
    if (!(data[0] & 1)) {
        // Replies arrive one line at a time or several in one read.
        DataModel model;
        for (const QByteArray &reply : data[0] & 2 ? bytes.split('\n') : QList<QByteArray> { bytes })
            parseReply(reply, model);
        return 0;
    }
    const QList<QByteArray> f = bytes.split('\n');
    auto text = [&](int i) { return QString::fromUtf8(f.value(i)); };
    EventSettings s;
    s.ip = text(0);
    s.port = text(1);
    s.analog = text(2);
    s.high = text(3);
    s.low = text(4);
    s.termination = text(5);
    s.steps = text(6);
    s.time = text(7);
    s.binary = data[1] & 1;
    s.cr = data[1] & 2;
    s.lf = data[1] & 4;
    s.modeEntry = (data[1] >> 3) & 3;
    s.trigger = (data[1] >> 5) & 3;
    eventFrame((data[0] >> 1) & 3, s);
    for (const QByteArray &part : f) {
        const QString t = QString::fromUtf8(part);
        isIpv4Address(t);
        isEventPort(t);
        isHexMessage(t);
        hexMessageBytes(t);
        gainIndex(t);
    }
    const int entries[4] = { qint8(data[0]) >> 3, qint8(data[1]) >> 4, int(f.size()) - 2,
        bytes.isEmpty() ? 0 : qint8(bytes.at(0)) };
    linkFrame(entries);
    levelText(int(qint16(data[0] | data[1] << 8)));
    return 0;
}
