// One reply as the window routes it: binary ones into the records (then every decoder), text
// ones through their readers, and the bytes as a control datagram.
#include "KerroLink.h"
#include "Kerro_Data_Model.h"

#include <QHostAddress>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace Kerro;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    static Kerro_Data_Model model;
    quint64 sum = 0;
    bool on = false;
    switch (replyKind(bytes)) {
    case ReplyKind::Binary:
        model.recieveMsg(bytes);
        break;
    case ReplyKind::ParamLock:
        sum += readParamLock(bytes, &on) + on;
        break;
    default:
        break;
    }
    quint32 address = 0;
    quint16 port = 0;
    quint8 a = 0, b = 0, c = 0;
    model.asyncResponse(address, port);
    model.backlight(a, b);
    model.redGreen(a, b);
    model.securityCode(a, b, c);
    sum += model.status() + address + port + a + b + c + model.securityTimeout() + model.lockoutMode()
        + model.pagingMode() + quint64(model.receiveBuffer().size());
    ControlEvent event;
    if (parseControlDatagram(bytes, &event)) {
        sum += event.control + event.active;
        sum += isFromDevice(event, QHostAddress(event.address), QHostAddress(QStringLiteral("192.0.2.50")));
    }
    sum += colourFromWord(model.status(), zoneGreenBit(1), zoneRedBit(1));
    return sum == 1 && on;
}
