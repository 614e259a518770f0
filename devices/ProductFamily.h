#pragma once

#include <QString>

// The one reading of the "ProductFamily" TXT value: discovery sorts a service by it, and the
// record built from the service takes its kind from the same reading, so that a record is
// always of the kind it was filed as.
namespace ProductFamily {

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

} // namespace ProductFamily
