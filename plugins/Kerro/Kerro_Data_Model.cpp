/*
 * Builds the station's binary messages and keeps one fixed-size record per kind of message, from
 * which the shown values are decoded. A setter builds its message, stores it and returns it for
 * sending; a reply goes through recieveMsg, which finds the record by the id in byte 0. Both paths
 * write the same records, so a getter gives whichever came last. The decoders start at byte 2, so
 * it does not matter that a setting and its reply carry different ids. The flag mapped decides
 * whether the control server record may change.
 */
#include "Kerro_Data_Model.h"

namespace {

// The length byte counts the id and itself as well: a security code of 1, 2, 3 becomes 1B 05 01 02
// 03. The total must fit in one byte, so a payload can have at most 253 bytes.
QByteArray message(quint8 id, std::initializer_list<quint8> payload)
{
    QByteArray out;
    out.reserve(int(payload.size()) + 2);
    out.append(char(id));
    out.append(char(payload.size() + 2));
    for (quint8 b : payload)
        out.append(char(b));
    return out;
}

QByteArray request(quint8 id)
{
    return message(id, {});
}

// Bytes past the end read as 0, so the decoders need no length checks. The index must not be
// negative.
quint8 at(const QByteArray &record, int i)
{
    return i < record.size() ? quint8(record.at(i)) : 0;
}

// Each byte is widened before the shift, so the top byte cannot run into a sign bit. The bytes 00
// 40 00 01 give 0x00400001.
quint32 be32(const QByteArray &record, int i)
{
    return quint32(at(record, i)) << 24 | quint32(at(record, i + 1)) << 16
        | quint32(at(record, i + 2)) << 8 | at(record, i + 3);
}

// Replaces the record with the message, padded or cut to the record's size.
void keep(QByteArray &record, const QByteArray &bytes)
{
    // The size is read before the record is overwritten, because it is what keeps the record at
    // its fixed length.
    const int size = record.size();
    record = bytes.left(size);
    if (record.size() < size)
        record.append(QByteArray(size - record.size(), '\0'));
}

} // namespace

// Each size is the two header bytes plus the payload: status is 2 + 4 = 6, the control server 2 +
// 4 + 2 = 8. The sizes set here also limit how much of a reply is kept, and until something is
// stored the values decode as 0.
Kerro_Data_Model::Kerro_Data_Model(QObject *parent)
    : QObject(parent)
    , rxBuffer(receiveBufferSize, '\0')
    , statusRecord(6, '\0')
    , controlServerRecord(8, '\0')
    , lockModeRecord(3, '\0')
    , timeoutRecord(3, '\0')
    , securityCodeRecord(5, '\0')
    , versionRecord(10, '\0')
    , macRecord(8, '\0')
    , vendorIdRecord(10, '\0')
    , productIdRecord(10, '\0')
    , txChannelLabelRecord(34, '\0')
    , deviceNameRecord(34, '\0')
    , backlightRecord(4, '\0')
    , redGreenRecord(4, '\0')
    , micLedRecord(5, '\0')
    , pagingModeRecord(3, '\0')
{ }

QByteArray Kerro_Data_Model::statusRequest() const { return request(0x02); }
QByteArray Kerro_Data_Model::asyncResponseRequest() const { return request(0x04); }
QByteArray Kerro_Data_Model::versionRequest() const { return request(0x08); }
QByteArray Kerro_Data_Model::vendorIdRequest() const { return request(0x09); }
QByteArray Kerro_Data_Model::productIdRequest() const { return request(0x0A); }
QByteArray Kerro_Data_Model::macAddressRequest() const { return request(0x0B); }
QByteArray Kerro_Data_Model::txChannelLabelRequest() const { return request(0x0C); }
QByteArray Kerro_Data_Model::deviceNameRequest() const { return request(0x0D); }
QByteArray Kerro_Data_Model::backlightIntensityRequest() const { return request(0x0F); }
QByteArray Kerro_Data_Model::redGrnIntensityRequest() const { return request(0x11); }
QByteArray Kerro_Data_Model::micLedIntensityRequest() const { return request(0x13); }
QByteArray Kerro_Data_Model::securityTimeoutRequest() const { return request(0x16); }
QByteArray Kerro_Data_Model::securityLockoutModeRequest() const { return request(0x1A); }
QByteArray Kerro_Data_Model::securityCodeRequest() const { return request(0x1C); }
QByteArray Kerro_Data_Model::pagingModeRequest() const { return request(0x1E); }

QByteArray Kerro_Data_Model::setStatus(quint32 word)
{
    statusRecord = message(0x01,
        { quint8(word >> 24), quint8(word >> 16), quint8(word >> 8), quint8(word) });
    return statusRecord;
}

// A mapped address is sent but not recorded, so the record still holds the station's own server
// and asyncResponse can give it back when mapping ends.
QByteArray Kerro_Data_Model::setAsyncResponse(quint32 address, quint16 port, bool mapped)
{
    const QByteArray out = message(0x03,
        { quint8(address >> 24), quint8(address >> 16), quint8(address >> 8), quint8(address),
            quint8(port >> 8), quint8(port) });
    this->mapped = mapped;
    if (!mapped)
        controlServerRecord = out;
    return out;
}

QByteArray Kerro_Data_Model::identify(bool on) const
{
    return message(0x06, { quint8(on ? 1 : 0) });
}

QByteArray Kerro_Data_Model::setBacklight(quint8 enable, quint8 intensity)
{
    backlightRecord = message(0x0E, { enable, intensity });
    return backlightRecord;
}

QByteArray Kerro_Data_Model::setRedGreen(quint8 red, quint8 green)
{
    redGreenRecord = message(0x10, { red, green });
    return redGreenRecord;
}

QByteArray Kerro_Data_Model::setSecurityTimeout(quint8 minutes)
{
    timeoutRecord = message(0x15, { minutes });
    return timeoutRecord;
}

QByteArray Kerro_Data_Model::setLockoutMode(quint8 mode)
{
    lockModeRecord = message(0x19, { mode });
    return lockModeRecord;
}

QByteArray Kerro_Data_Model::setSecurityCode(quint8 first, quint8 second, quint8 third)
{
    securityCodeRecord = message(0x1B, { first, second, third });
    return securityCodeRecord;
}

QByteArray Kerro_Data_Model::setPagingMode(quint8 mode)
{
    pagingModeRecord = message(0x1D, { mode });
    return pagingModeRecord;
}

quint32 Kerro_Data_Model::status() const
{
    return be32(statusRecord, 2);
}

void Kerro_Data_Model::asyncResponse(quint32 &address, quint16 &port) const
{
    address = be32(controlServerRecord, 2);
    // The high byte comes first: 1F 90 is 0x1F90, port 8080.
    port = quint16(at(controlServerRecord, 6) << 8 | at(controlServerRecord, 7));
}

void Kerro_Data_Model::backlight(quint8 &enable, quint8 &intensity) const
{
    enable = at(backlightRecord, 2);
    intensity = at(backlightRecord, 3);
}

void Kerro_Data_Model::redGreen(quint8 &red, quint8 &green) const
{
    red = at(redGreenRecord, 2);
    green = at(redGreenRecord, 3);
}

quint8 Kerro_Data_Model::securityTimeout() const
{
    return at(timeoutRecord, 2);
}

quint8 Kerro_Data_Model::lockoutMode() const
{
    return at(lockModeRecord, 2);
}

void Kerro_Data_Model::securityCode(quint8 &first, quint8 &second, quint8 &third) const
{
    first = at(securityCodeRecord, 2);
    second = at(securityCodeRecord, 3);
    third = at(securityCodeRecord, 4);
}

quint8 Kerro_Data_Model::pagingMode() const
{
    return at(pagingModeRecord, 2);
}

// Maps reply ids, not the ids of the settings, to records. While mapped, a reply 0x04 gets no
// record, since it would overwrite the server address kept for the end of mapping.
QByteArray *Kerro_Data_Model::recordOf(quint8 replyId)
{
    switch (replyId) {
    case 0x02: return &statusRecord;
    case 0x04: return mapped ? nullptr : &controlServerRecord;
    case 0x08: return &versionRecord;
    case 0x09: return &vendorIdRecord;
    case 0x0A: return &productIdRecord;
    case 0x0B: return &macRecord;
    case 0x0C: return &txChannelLabelRecord;
    case 0x0D: return &deviceNameRecord;
    case 0x0F: return &backlightRecord;
    case 0x11: return &redGreenRecord;
    case 0x13: return &micLedRecord;
    case 0x16: return &timeoutRecord;
    case 0x1A: return &lockModeRecord;
    case 0x1C: return &securityCodeRecord;
    case 0x1E: return &pagingModeRecord;
    default: return nullptr;
    }
}

const QByteArray *Kerro_Data_Model::recordFor(quint8 replyId) const
{
    // The cast only reuses the one switch; recordOf changes nothing itself, and the caller gets a
    // const pointer.
    return const_cast<Kerro_Data_Model *>(this)->recordOf(replyId);
}

// A reply shorter than its record leaves zeros past its end: only bytes received are copied.
void Kerro_Data_Model::recieveMsg(QByteArray reply)
{
    // This comes before the check for an empty reply, so an empty reply turns the receive buffer
    // into zeros and leaves the records alone.
    keep(rxBuffer, reply);
    if (reply.isEmpty())
        return;
    if (QByteArray *record = recordOf(quint8(reply.at(0))))
        keep(*record, reply);
}
