#pragma once

#include <QString>

// The device reply grammar and the command-transport rule of Dante devices.
namespace DanteReplyGrammar {

enum class Path
{
    Udp, // an index digit 0 after the word is the index
    Conmon, // a 0 after the word belongs to the value
};

struct Answer
{
    bool matched = false;
    QString key;
    QString index;
    QString value;
};

enum Transport
{
    TransportUnknown = 0,
    TransportConmon = 1,
    TransportUdp = 2,
};

bool isPositive(const QString &text);
bool isRefusal(const QString &text);
// The answer proper of a positive reply (from its fifth character) matched with the path's
// expression; unmatched for anything that is not a positive reply.
Answer parse(const QString &text, Path path);
// "VERSION" value: the part before a blank, major.minor packed as (major << 16) | minor.
// False when the value has no "." and so names no version.
bool mcuVersion(const QString &value, quint32 *packed);
// "GETLOCKP" value: cut at the line end; any number other than 0 means locked.
bool paramLocked(const QString &value);

// The vendor id after a product reply: the maker's own devices report this manufacturer.
QString vendorAfterProduct(const QString &vendorId, const QString &manufacturer);
int transportAfterProduct(const QString &vendorId, const QString &danteModel, quint32 caps,
    quint32 modelVersion, quint32 danteFirmwareVersion, int current);
bool isMakerOrPartner(const QString &vendorId);

} // namespace DanteReplyGrammar
