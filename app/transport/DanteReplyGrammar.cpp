/*
 * Splits the text of device replies into fields and picks the transport for a device's commands.
 * The functions keep no state: parse() yields key, index and value of a positive reply, while
 * mcuVersion() and paramLocked() each interpret one kind of value. The vendor and transport rules
 * work on ids, capability bits and version words instead.
 */
#include "DanteReplyGrammar.h"

#include <QRegularExpression>
#include <QStringList>

namespace DanteReplyGrammar {

bool isPositive(const QString &text)
{
    return text.startsWith(QLatin1String("ACK"));
}

bool isRefusal(const QString &text)
{
    return text.startsWith(QLatin1String("NACK"));
}

Answer parse(const QString &text, Path path)
{
    static const QRegularExpression udp(QStringLiteral("(0?[A-Z]+)[ ]?([0-4]?)[ |=](.+)"));
    static const QRegularExpression conmon(QStringLiteral("(0?[A-Z]+)[ ]?([1-4]?)[ |=](.+)"));
    Answer answer;
    if (!isPositive(text))
        return answer;
    // mid(4) drops "ACK" and the character after it. From "ACK GAIN 0=5" the UDP expression takes
    // key GAIN, index 0, value "5"; the conmon one cannot take 0 as an index and yields an empty
    // index and value "0=5".
    const QRegularExpressionMatch m = (path == Path::Udp ? udp : conmon).match(text.mid(4));
    if (!m.hasMatch())
        return answer;
    answer.matched = true;
    answer.key = m.captured(1);
    answer.index = m.captured(2);
    answer.value = m.captured(3);
    return answer;
}

bool mcuVersion(const QString &value, quint32 *packed)
{
    QString v = value;
    const int blank = v.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        v = v.left(blank);
    const QStringList parts = v.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return false;
    // A part that is no number counts as 0; "1.2 x" packs to 65538.
    const quint32 major = parts.at(0).toUInt();
    const quint32 minor = parts.at(1).toUInt();
    *packed = (major << 16) | (minor & 0xFFFF);
    return true;
}

bool paramLocked(const QString &value)
{
    QString v = value;
    int cut = v.indexOf(QLatin1Char('\n'));
    if (cut >= 0)
        v = v.left(cut);
    cut = v.indexOf(QLatin1Char('\r'));
    if (cut >= 0)
        v = v.left(cut);
    return v.toInt() != 0;
}

QString vendorAfterProduct(const QString &vendorId, const QString &manufacturer)
{
    return manufacturer == QLatin1String("Velmar Dude") ? QStringLiteral("VelmarT") : vendorId;
}

bool isMakerOrPartner(const QString &vendorId)
{
    return vendorId == QLatin1String("VelmarT") || vendorId == QLatin1String("Merrowin")
        || vendorId == QLatin1String("Kalvoret");
}

int transportAfterProduct(const QString &vendorId, const QString &danteModel, quint32 caps,
    quint32 modelVersion, quint32 danteFirmwareVersion, int current)
{
    const bool bit0 = caps & 1u;
    const bool bit1 = caps & 2u;
    const bool bit31 = caps & (1u << 31);
    if (vendorId == QLatin1String("VelmarT")) {
        if (!danteModel.contains(QLatin1String("Ulvo")))
            return TransportUdp;
        // Tested before bit 31 here, unlike for the partners below: caps 0x80000002 keeps the
        // current transport, but gives conmon there.
        if (bit1)
            return current;
        if (bit31)
            return bit0 ? TransportUdp : TransportConmon;
        // The top byte decides: 0x03000000 passes this test and takes UDP at the next.
        if (modelVersion < (2u << 24))
            return TransportConmon;
        if (modelVersion < (4u << 24))
            return TransportUdp;
        return danteFirmwareVersion < (2u << 24) ? TransportConmon : TransportUdp;
    }
    if (vendorId == QLatin1String("Merrowin") || vendorId == QLatin1String("Kalvoret")) {
        if (bit31)
            return bit0 ? TransportUdp : TransportConmon;
        return bit1 ? TransportUdp : TransportConmon;
    }
    return current;
}

} // namespace DanteReplyGrammar
