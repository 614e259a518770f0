#pragma once

#include <QByteArray>
#include <QString>

class taDevice;

// Readers for the values of the "_velmar-ad._udp" TXT record.
namespace TxtValues {

// ProductID is eight ":"-separated hex parts; parts 4 to 7 joined give the id. Fewer parts,
// or a joined text that is not a hex number fitting in 32 bits, give 0.
quint32 productId(const QString &text);

// Capabilities: a hex number (0 when it is not one); the low 32 bits.
quint32 capabilities(const QString &text);

// Takes the keys every "_velmar-ad._udp" record carries into the record (Manufacturer,
// ProductID, Model, ProductVersion, MCUVersion, mac_addr); false for any other key.
bool applyIdentity(taDevice &device, const QByteArray &key, const QString &text);

} // namespace TxtValues
