#pragma once

#include <QString>

// The one reading of the "ProductFamily" TXT value, shared by discovery and the records.
namespace VelmarFamily {

enum Kind
{
    None,
    Aes67Own,
    Aes67Oxlen,
    Control
};

inline Kind kindOf(const QString &family)
{
    if (family == QLatin1String("taAES67"))
        return Aes67Own;
    if (family.contains(QLatin1String("Oxlen-Control")))
        return Control;
    if (family.contains(QLatin1String("Oxlen-AES67")))
        return Aes67Oxlen;
    return None;
}

} // namespace VelmarFamily
