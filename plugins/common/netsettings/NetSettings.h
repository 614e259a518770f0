#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;

// Exactly four "."-separated decimal parts of 0 to 255; unless allowZero, the first is not 0.
bool isValidIpText(const QString &text, bool allowZero);

// The IPv4 entry check of the network fields. With allowZero an empty field becomes
// "0.0.0.0". A failed check shows "Invalid entry" / "Invalid IP address" with the field's
// and the focused widget's signals blocked, gives the field the focus back and returns false.
bool checkIpLineEdit(QLineEdit *field, bool allowZero);

// A port number: the text read as a decimal number is from 1 to 65535.
bool isValidPortText(const QString &text);

// The port entry check: a failed check shows "Invalid entry" / "Invalid port number" with the
// field's and the focus object's signals blocked, gives the field the focus back and returns false.
bool checkPortLineEdit(QLineEdit *field);

// A device name holds no blank (U+0020). One that does is refused with "Invalid entry" /
// "Device names cannot contain spaces" while the field's signals are blocked; the field is then
// emptied, gets the focus back, and the result is false.
bool checkNameLineEdit(QLineEdit *field);

// A port's static-address box clicked: the three fields follow it. Turned off, they read
// "0.0.0.0", the port is applied again (applyPort) when the stored reply's "value" holds
// "ip_mode" "static", and apply goes off.
void staticPortClicked(QLineEdit *address, QLineEdit *netmask, QLineEdit *gateway, QPushButton *apply,
    const QJsonObject &stored, bool checked, const std::function<void()> &applyPort);

// The "value" of a port's network set: "ip_mode" ("static" or "DHCP") and the three addresses.
QJsonObject portNetworkValue(bool isStatic, const QString &address, const QString &netmask, const QString &gateway);

// "Configuration Warning" Yes/No question (default No) before a change that reboots the
// device and closes the panel; true only on Yes.
bool confirmNetworkReboot();
