// Network bytes into the AES67 and control-device records: TXT records, configuration
// datagrams and status datagrams, then every reader of what they left.
#include "AES67Device.h"
#include "AESDevConfigSection_0.h"
#include "AESDevConfigSection_1.h"
#include "AESDevConfigSection_2_3.h"
#include "AESDevConfigSection_4.h"
#include "VCTRLDevice.h"

#include "../FuzzQt.h"

#include <QByteArray>
#include <QMap>

#include <cstddef>
#include <cstdint>

// The first byte picks how the rest is used; TXT input is split as "key=value" lines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));
    AES67Device dev;
    switch (data[0] % 4) {
    case 0: {
        const auto txt = fuzzqt::txtFrom(bytes);
        dev.parseTxtRecord(txt);
        VCTRLDevice ctrl;
        ctrl.parseTxtRecord(txt);
        break;
    }
    case 1:
        dev.handleConfigData(bytes);
        break;
    case 2:
        dev.setStatusData(bytes);
        break;
    default:
        // A configuration arriving in pieces, then a status datagram.
        for (const QByteArray &part : bytes.split('\xff'))
            dev.handleConfigData(part);
        dev.setStatusData(bytes.left(64));
        break;
    }
    for (int stream = -1; stream < 300; stream += 7)
        dev.streamStatus(stream);
    dev.currentConfigSerial();
    dev.configOutOfDate();
    AES67Device copy(dev, nullptr);
    copy.configSection1();
    copy.configSection2();
    copy.configSection3();
    copy.configSection4();
    return 0;
}
