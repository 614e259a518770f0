// A firmware image file through each serial model's image check and the write request.
#include "SerialPanel.h"
#include "SerialWire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray image(reinterpret_cast<const char *>(data), int(size));
    for (const SerialModelValues *m :
         {&SerialModelValues::lark(), &SerialModelValues::saffin(), &SerialModelValues::vesk()}) {
        const SerialImage::Check c = SerialImage::check(*m, image);
        // An accepted image must reach the end of the model's header.
        if (c.accepted && image.size() < m->headerEnd())
            abort();
    }
    // Latin-1 maps each byte to one character, so any bytes make a name. The request must keep its
    // fixed size even for a name of 300 characters.
    const QString name = QString::fromLatin1(image.left(300));
    if (SerialFrame::writeRequest(image.size(), SerialFrame::baseName(name)).size() != SerialFrame::Size)
        abort();
    return 0;
}
