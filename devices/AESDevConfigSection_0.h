/*
 * Holds one decoded block-0 datagram: parse fills it, the getters hand out the values, and copying
 * carries them to another object. Until the first accepted datagram isUnset is true and the
 * numbers are 0, so check isUnset before taking a 0 as reported by the device. No signal announces
 * a new parse; the caller acts on its return value.
 */
#pragma once

#include <QByteArray>
#include <QObject>

class AESDevConfigSection_0 : public QObject
{
    Q_OBJECT
public:
    // The last field is the 32-bit value at bytes 92 to 95, so 96 bytes cover every read in parse.
    static constexpr int Size = 96;

    explicit AESDevConfigSection_0(QObject *parent = nullptr);
    // The new object gets the given parent, not that of other.
    AESDevConfigSection_0(const AESDevConfigSection_0 &other, QObject *parent = nullptr);
    AESDevConfigSection_0 &operator=(const AESDevConfigSection_0 &other);

    // Takes a block-0 datagram; anything else, or a short one, leaves the block untouched.
    bool parse(const QByteArray &datagram);

    bool isUnset() const { return m_unset; }
    quint32 serial() const { return m_serial; }
    quint8 rxStreamCount() const { return m_rxStreamCount; }
    quint8 txStreamCount() const { return m_txStreamCount; }
    quint8 ptpSetting() const { return m_ptpSetting; }
    quint8 ptpDomain() const { return m_ptpDomain; }
    quint8 ptpPriority1() const { return m_ptpPriority1; }
    quint8 ptpPriority2() const { return m_ptpPriority2; }
    quint8 audioDscp() const { return m_audioDscp; }
    quint8 clockDscp() const { return m_clockDscp; }
    // Members named with a number carry the datagram offset at which parse reads them: byte16 at
    // 16, word71 at 71 to 74.
    quint8 byte16() const { return m_byte16; }
    quint16 toneSetting() const { return m_toneSetting; }
    qint8 toneLevel() const { return m_toneLevel; }
    quint32 word64() const { return m_word64; }
    quint16 short68() const { return m_short68; }
    quint8 byte70() const { return m_byte70; }
    quint32 word71() const { return m_word71; }
    quint32 meterAddress() const { return m_meterAddress; }
    quint16 meterPort() const { return m_meterPort; }
    quint8 byte86() const { return m_byte86; }
    quint32 word87() const { return m_word87; }
    quint8 byte91() const { return m_byte91; }
    quint32 meterSetting() const { return m_meterSetting; }

private:
    bool m_unset = true;
    quint32 m_serial = 0;
    quint8 m_rxStreamCount = 0;
    quint8 m_txStreamCount = 0;
    quint8 m_ptpSetting = 0;
    quint8 m_ptpDomain = 0;
    quint8 m_ptpPriority1 = 0;
    quint8 m_ptpPriority2 = 0;
    quint8 m_audioDscp = 0;
    quint8 m_clockDscp = 0;
    quint8 m_byte16 = 0;
    quint16 m_toneSetting = 0;
    qint8 m_toneLevel = 0;
    quint32 m_word64 = 0;
    quint16 m_short68 = 0;
    quint8 m_byte70 = 0;
    quint32 m_word71 = 0;
    quint32 m_meterAddress = 0;
    quint16 m_meterPort = 0;
    quint8 m_byte86 = 0;
    quint32 m_word87 = 0;
    quint8 m_byte91 = 0;
    quint32 m_meterSetting = 0;
};
