#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QVector>
#include <QtGlobal>

// The attenuator's binary messages: a 5-byte header (type u16, flag u8, payload length u16,
// all big-endian) and a payload per type. Fields are held in wire order so serialising copies
// them unchanged; the accessors convert.
class AcmMsgHeader
{
public:
    static constexpr int headerSize = 5;
    static constexpr quint8 setRequestFlag = 4;

    AcmMsgHeader();
    // The first five bytes as they stand (zeros for what the buffer lacks).
    explicit AcmMsgHeader(const quint8 *bytes, int size = headerSize);
    virtual ~AcmMsgHeader();
    // A new buffer holding the whole message (5 + length bytes), owned by the caller; the
    // base has no payload and returns null.
    virtual quint8 *serialise() const;

    quint16 type() const;
    quint16 length() const;
    quint8 flag() const { return m_flag; }
    void setFlag(quint8 flag) { m_flag = flag; }
    int size() const { return headerSize + length(); }

protected:
    AcmMsgHeader(quint16 type, quint16 length);
    quint8 *serialiseWith(const void *payload) const;

    quint16 m_type; // big-endian
    quint8 m_flag;
    quint16 m_length; // big-endian
};

// Payload length of a type, -1 for a type without a class.
int acmPayloadLength(quint16 type);

class Acm_Master_Atten : public AcmMsgHeader
{
public:
    static constexpr quint16 msgType = 1;
    Acm_Master_Atten();
    explicit Acm_Master_Atten(const quint8 *bytes);
    quint8 *serialise() const override;
    float atten() const;
    void setAtten(float dB);

private:
    quint32 m_atten; // IEEE-754 bits, big-endian
};

class Acm_Master_Mute : public AcmMsgHeader
{
public:
    static constexpr quint16 msgType = 2;
    Acm_Master_Mute();
    explicit Acm_Master_Mute(const quint8 *bytes);
    quint8 *serialise() const override;
    quint8 mute() const { return m_mute; }
    void setMute(quint8 mute) { m_mute = mute; }

private:
    quint8 m_mute;
};

class Acm_Channel_Atten : public AcmMsgHeader
{
public:
    static constexpr quint16 msgType = 3;
    explicit Acm_Channel_Atten(quint8 channel = 0);
    explicit Acm_Channel_Atten(const quint8 *bytes);
    quint8 *serialise() const override;
    quint8 channel() const { return m_channel; }
    void setChannel(quint8 channel) { m_channel = channel; }
    float atten() const;
    void setAtten(float dB);

private:
    quint8 m_channel;
    quint32 m_atten;
};

class Acm_Channel_Mute : public AcmMsgHeader
{
public:
    static constexpr quint16 msgType = 4;
    Acm_Channel_Mute();
    explicit Acm_Channel_Mute(const quint8 *bytes);
    quint8 *serialise() const override;
    quint8 channel() const { return m_channel; }
    void setChannel(quint8 channel) { m_channel = channel; }
    quint8 mute() const { return m_mute; }
    void setMute(quint8 mute) { m_mute = mute; }

private:
    quint8 m_channel;
    quint8 m_mute;
};

class Acm_Cmd_Ports : public AcmMsgHeader
{
public:
    static constexpr quint16 msgType = 5;
    Acm_Cmd_Ports();
    explicit Acm_Cmd_Ports(const quint8 *bytes);
    quint8 *serialise() const override;
    quint32 reqPort() const;
    void setReqPort(quint32 port);
    quint32 respPort() const;
    void setRespPort(quint32 port);

private:
    quint32 m_reqPort;
    quint32 m_respPort;
};

// One serialised message on its way to the socket thread; owns its bytes.
struct Req_Data
{
    quint8 *data = nullptr;
    quint16 length = 0;
    quint8 sent = 1; // nothing to send yet

    Req_Data() = default;
    ~Req_Data();
    Req_Data(const Req_Data &) = delete;
    Req_Data &operator=(const Req_Data &) = delete;

    // Copies the serialised buffer, frees it and clears the sent flag; a null buffer leaves
    // an empty record.
    void assign(quint8 *serialised, quint16 size);
    // A new record with its own copy of these bytes.
    Req_Data *clone() const;
    QByteArray bytes() const;
};

// A message built from a type's default constructor, serialised into a new record.
template <typename Msg, typename F> Req_Data *acmRequest(quint8 flag, F &&fill)
{
    Msg msg;
    msg.setFlag(flag);
    fill(msg);
    auto *req = new Req_Data;
    req->assign(msg.serialise(), quint16(msg.size()));
    return req;
}

// A received message read through its class. valid is false for a short buffer, a type
// without a class, a length that does not fit the type, or a channel outside 1 to 32.
struct AcmDecoded
{
    bool valid = false;
    quint16 type = 0;
    quint8 flag = 0;
    quint8 channel = 0;
    float atten = 0;
    quint8 mute = 0;
    quint32 reqPort = 0;
    quint32 respPort = 0;
    bool answersSet() const { return flag & AcmMsgHeader::setRequestFlag; }
};
AcmDecoded acmDecode(const QByteArray &message);

// Cuts a byte stream into whole messages: 5 header bytes plus the length they name. What is
// not yet complete stays in the buffer for the next call.
class AcmFramer
{
public:
    void append(const QByteArray &bytes) { m_buffer += bytes; }
    // The next complete message, or false when it has not all arrived.
    bool next(QByteArray *message);
    int pending() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
};

Q_DECLARE_METATYPE(Req_Data *)
