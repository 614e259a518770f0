#pragma once

#include <QString>

class QLineEdit;

// Exactly four "."-separated decimal parts of 0 to 255; unless allowZero, the first is not 0.
bool isValidIpText(const QString &text, bool allowZero);

// The IPv4 entry check of the network fields. With allowZero an empty field becomes
// "0.0.0.0". A failed check shows "Invalid entry" / "Invalid IP address" with the field's
// and the focused widget's signals blocked, gives the field the focus back and returns false.
bool checkIpLineEdit(QLineEdit *field, bool allowZero);

// "Configuration Warning" Yes/No question (default No) before a change that reboots the
// device and closes the panel; true only on Yes.
bool confirmNetworkReboot();
