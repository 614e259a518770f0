#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstddef>

namespace corvan {

// The device state as the window mirrors it: the last reply object of every path the start-up
// query reads, and the mixer block (812 float gains directly followed by 812 mute bytes).
struct DataModel
{
    QJsonObject infoReply;
    QJsonObject deviceNameReply;
    QJsonObject networkModeReply;
    QJsonObject ctrlNetworkReply;
    QJsonObject aes67NetworkReply;
    QJsonObject flexIoModesReply;
    QJsonObject usbReply;
    QJsonObject statusReply;
    QJsonObject daisyPowerReply;
    QJsonObject logicInReply;
    QJsonObject logicOutReply;
    QJsonObject logicOutPortReply;
    QJsonObject audioQosReply;
    QJsonObject ptpQosReply;
    QJsonObject ptpReply;
    QJsonObject inputsReply;
    QJsonObject outputsReply;
    QJsonObject dspAnalogInReply;
    QJsonObject dspAes67InReply;
    QJsonObject dspUsbInReply;
    QJsonObject dspAnalogOutReply;
    QJsonObject dspAes67OutReply;
    QJsonObject dspUsbOutReply;
    QJsonObject eventsReply;
    QJsonObject functionGenReply;

    static constexpr int GainBytes = 3248;
    static constexpr int MuteBytes = 812;
    static constexpr int MixerBytes = GainBytes + MuteBytes;
    struct Mixer
    {
        char mixerGains[GainBytes] = {};
        char mixerMutes[MuteBytes] = {};
    } mixer;

    char *mixerBlock() { return mixer.mixerGains; }

    // The data-model version of the stored /info reply.
    double version() const;
};
static_assert(offsetof(DataModel::Mixer, mixerMutes) == DataModel::GainBytes, "one mixer block");
static_assert(sizeof(DataModel::Mixer) == DataModel::MixerBytes, "one mixer block");

// The number in the fourth "_" part of a data-model name ("a_b_c_2.1.json" gives 2.1); 0 when
// there are fewer parts or that part is no number.
double versionFromString(const QString &text);

// A reply value as the window reads a boolean: a JSON bool, or a number (non-zero is true),
// since devices confirm booleans sent as 1/0 with the number.
bool readBool(const QJsonValue &value);

// Copies the bytes behind the first byte 0 of a get_bin reply into a block: no more than the
// header's "size", the bytes present and the block's size; nothing without a byte 0. Returns
// the number of bytes copied.
int copyBinBlock(const QByteArray &reply, char *block, int blockSize);

// What a confirmed set changed beyond the store, for the window's own follow-ups.
enum class Patched
{
    Nothing,
    Stored,
    FlexIo,
    UsbMode
};

// Applies a confirmed set reply ("result" "OK") to the store by the reply's "param": one field of
// a channel, of its limiter, a filter or band, a whole element or value. An index that is no
// number or lies outside the stored array writes nothing; so does a path no rule knows.
Patched applySetReply(DataModel &model, const QJsonObject &reply);

// Whether a path is one that applySetReply patches.
bool isPatchPath(const QString &path);

// The status poll's get replies: "value" of /status and of /preset/logic_out replaced.
void applyPollReply(DataModel &model, const QJsonObject &reply);

} // namespace corvan
