// Device replies of the Dante side as the UDP command socket and the conmon control channel
// hand them over: the reply grammar on both paths and the value readers after it, the conmon
// wrapper's handler of a maker reply body, then the product-reply rules on fields taken from
// the same bytes.
#include "DanteReplyGrammar.h"
#include "VelmarDanteConmon.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace DanteReplyGrammar;

namespace {

void readAnswer(const QString &text, Path path)
{
    if (!isPositive(text)) {
        isRefusal(text);
        return;
    }
    const Answer answer = parse(text, path);
    if (!answer.matched)
        return;
    quint32 version = 0;
    if (answer.key == QLatin1String("VERSION"))
        mcuVersion(answer.value, &version);
    else if (answer.key == QLatin1String("GETLOCKP"))
        paramLocked(answer.value);
    // Both readers take any value the device may send.
    mcuVersion(answer.value, &version);
    paramLocked(answer.value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    // UDP datagram: all of it; conmon body: up to the first NUL.
    readAnswer(QString::fromUtf8(bytes), Path::Udp);
    const int nul = bytes.indexOf('\0');
    readAnswer(QString::fromUtf8(nul >= 0 ? bytes.left(nul) : bytes), Path::Conmon);
    static VelmarDanteConmon *const conmon = new VelmarDanteConmon(nullptr, nullptr);
    conmon->handleMakerReply(QStringLiteral("amp-1"), data,
        uint16_t(size < CONMON_MESSAGE_MAX_BODY_SIZE ? size : CONMON_MESSAGE_MAX_BODY_SIZE));

    if (size >= 13) {
        quint32 words[3];
        std::memcpy(words, data, sizeof words);
        const QList<QByteArray> fields = bytes.mid(13).split('\n');
        const QString vendor = QString::fromUtf8(fields.value(0));
        const QString manufacturer = QString::fromUtf8(fields.value(1));
        const QString model = QString::fromUtf8(fields.value(2));
        const QString v = vendorAfterProduct(vendor, manufacturer);
        isMakerOrPartner(v);
        transportAfterProduct(v, model, words[0], words[1], words[2], data[12] % 3);
    }
    return 0;
}
