// The AES67 worker's readers: SAP announcements and their SDP, 0x80 status datagrams and the
// stream channel names built from configuration blocks, and the TXT record that picks a
// device record's family.
#include "AES67Stream.h"
#include "TavroMdnsClient.h"
#include "VelmarAes67CtrlStatus.h"
#include "VelmarAes67Sap.h"
#include "taDevice.h"

#include "../FuzzQt.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QScopedPointer>
#include <QStringList>
#include <QVector>

#include <cstddef>
#include <cstdint>


extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));
    const QHostAddress sender(data[0] & 0x80 ? QStringLiteral("2001:db8::10")
                                             : QStringLiteral("192.0.2.10"));
    switch (data[0] % 4) {
    case 0: {
        QScopedPointer<AES67Stream> stream(VelmarAes67Sap::streamFromDatagram(bytes, sender));
        const QMap<char, QStringList> map = VelmarAes67Sap::sdpMap(VelmarAes67Sap::sdpOf(bytes));
        VelmarAes67Sap::channelNamesOf(map);
        // The SDP on its own, as a datagram without a SAP head would carry it.
        VelmarAes67Sap::channelNamesOf(VelmarAes67Sap::sdpMap(bytes));
        // A deletion looks up the sessions that announcements left.
        VelmarAes67Sap::Sessions sessions;
        if (stream)
            sessions.announce(bytes, stream->name());
        sessions.withdraw(bytes);
        break;
    }
    case 1:
        VelmarAes67CtrlStatus::clockMasterText(bytes);
        VelmarAes67CtrlStatus::statusMinimumSize(bytes);
        break;
    case 2: {
        // Names from the text before the first NUL, channel maps from the bytes after it.
        const int nul = bytes.indexOf('\0');
        const QStringList names = QString::fromUtf8(bytes.left(nul < 0 ? bytes.size() : nul))
                                      .split(QLatin1Char('\n'));
        QVector<QVector<qint8>> maps;
        const QByteArray rest = nul < 0 ? QByteArray() : bytes.mid(nul + 1);
        for (int i = 0; i < rest.size(); i += 8) {
            QVector<qint8> m;
            for (int j = i; j < rest.size() && j < i + 8; ++j)
                m << qint8(rest.at(j));
            maps << m;
        }
        VelmarAes67CtrlStatus::streamChannelNames(names, maps);
        break;
    }
    default: {
        QScopedPointer<taDevice> record(
            TavroMdnsClient::recordFor(fuzzqt::txtFrom(bytes), QStringLiteral("D"), sender));
        break;
    }
    }
    return 0;
}
