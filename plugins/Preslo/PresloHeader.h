// The part of a preset file the preset loader reads itself: the product it was written for.
#pragma once

#include <QByteArray>
#include <QString>

namespace Preslo {

// The text of the last PRODUCT_NAME element from SNAPSHOT_INFO on; empty when the file is
// not XML, has no SNAPSHOT_INFO or no PRODUCT_NAME after it.
QString readProductName(const QByteArray &file);

} // namespace Preslo
