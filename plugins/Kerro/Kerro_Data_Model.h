#pragma once

#include <QByteArray>
#include <QObject>

// The paging station's binary messages: [id, total length, payload...], big-endian numbers,
// no terminator. Builds what the window sends, keeps the last message of each kind (sent or
// received, whichever came last) whole, and decodes the shown values from those records.
class Kerro_Data_Model : public QObject
{
    Q_OBJECT

public:
    explicit Kerro_Data_Model(QObject *parent = nullptr);

    static constexpr int receiveBufferSize = 36;

    // Requests: [id, 02].
    QByteArray statusRequest() const;
    QByteArray asyncResponseRequest() const;
    QByteArray versionRequest() const;
    QByteArray vendorIdRequest() const;
    QByteArray productIdRequest() const;
    QByteArray macAddressRequest() const;
    QByteArray txChannelLabelRequest() const;
    QByteArray deviceNameRequest() const;
    QByteArray backlightIntensityRequest() const;
    QByteArray redGrnIntensityRequest() const;
    QByteArray micLedIntensityRequest() const;
    QByteArray securityTimeoutRequest() const;
    QByteArray securityLockoutModeRequest() const;
    QByteArray securityCodeRequest() const;
    QByteArray pagingModeRequest() const;

    // Settings; each but identify is kept in its record.
    QByteArray setStatus(quint32 word);
    // Kept only when not mapped; mapped is remembered every time.
    QByteArray setAsyncResponse(quint32 address, quint16 port, bool mapped);
    QByteArray identify(bool on) const;
    QByteArray setBacklight(quint8 enable, quint8 intensity);
    QByteArray setRedGreen(quint8 red, quint8 green);
    QByteArray setSecurityTimeout(quint8 minutes);
    QByteArray setLockoutMode(quint8 mode);
    QByteArray setSecurityCode(quint8 first, quint8 second, quint8 third);
    QByteArray setPagingMode(quint8 mode);

    quint32 status() const;
    void asyncResponse(quint32 &address, quint16 &port) const;
    void backlight(quint8 &enable, quint8 &intensity) const;
    void redGreen(quint8 &red, quint8 &green) const;
    quint8 securityTimeout() const;
    quint8 lockoutMode() const;
    void securityCode(quint8 &first, quint8 &second, quint8 &third) const;
    quint8 pagingMode() const;

    bool isMapped() const { return mapped; }
    QByteArray receiveBuffer() const { return rxBuffer; }
    // The record a reply id fills, or null for an id outside the set.
    const QByteArray *recordFor(quint8 replyId) const;

public slots:
    // One binary reply into the record of its id; unknown ids touch only the receive buffer.
    void recieveMsg(QByteArray reply);

private:
    QByteArray *recordOf(quint8 replyId);

    bool mapped = false;
    QByteArray rxBuffer;
    QByteArray statusRecord;
    QByteArray controlServerRecord;
    QByteArray lockModeRecord;
    QByteArray timeoutRecord;
    QByteArray securityCodeRecord;
    QByteArray versionRecord;
    QByteArray macRecord;
    QByteArray vendorIdRecord;
    QByteArray productIdRecord;
    QByteArray txChannelLabelRecord;
    QByteArray deviceNameRecord;
    QByteArray backlightRecord;
    QByteArray redGreenRecord;
    QByteArray micLedRecord;
    QByteArray pagingModeRecord;
};
