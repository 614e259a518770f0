#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QHostAddress>
#include <QPair>
#include <QStringList>
#include <QVariant>
#include <QVector>

// The Fensil's device state as the window keeps it: one reply object per device path, the
// readers and writers of its replies, and the word tables of its settings.
namespace Fensil {

enum Section
{
    Info,
    StatusVoiceCue,
    StatusUsb,
    StatusBluetooth,
    SystemNetwork,
    SystemNotifications,
    SystemMetering,
    SystemFunctionGen,
    SystemUsb,
    SystemBluetooth,
    SystemVoiceCue,
    PresetDanteRx,
    PresetDanteTx,
    PresetUsbPlayback,
    PresetUsbRecord,
    PresetBtSink,
    PresetBtSource,
    PresetVoiceCue,
    PresetMixer,
    SectionCount
};

// The device path of each section.
QString sectionPath(Section section);

struct Sections
{
    QJsonObject section[SectionCount];
    QJsonObject &operator[](Section s) { return section[s]; }
    const QJsonObject &operator[](Section s) const { return section[s]; }
};

constexpr int mixerRows = 7;
constexpr int btListRequests = 8;

// The start-up query: its 19 steps, each with the paths it asks, in order.
constexpr int queryStepCount = 19;
QStringList queryStepPaths(int step);

// Readings of a reply's "value" by the handlers. A whole number reads as int, anything else
// as 0; a boolean as itself and a number as != 0 (the device may echo 1/0 for a flag), else
// false; a string or object as itself, else empty.
int readInt(const QJsonValue &value);
bool readBool(const QJsonValue &value);
QString readString(const QJsonValue &value);
QJsonObject readObject(const QJsonValue &value);

// Element index of a path split at "/" (the empty text before the leading "/" is element 0),
// read as a decimal number; -1 when it is missing or not a number.
int pathElement(const QString &path, int index);

bool isOk(const QJsonObject &reply);

// The "param" of a JSON object reply that the dispatcher drops because its "result" is not
// "OK"; empty for any other bytes.
QString refusedParam(const QByteArray &bytes, QString *cmd = nullptr);

// Get replies. A single-path reply replaces its section. The four Bluetooth status paths
// merge into the "value" of the assembled "/status/bluetooth" section. A mixer row lands at
// its own row, missing rows before it padded with empty arrays. False when the reply was not
// taken (refused, or a row index outside 0-6).
void storeWhole(QJsonObject &section, const QJsonObject &reply);
bool mergeBtStatus(QJsonObject &section, const QJsonObject &reply);
bool storeMixerRow(QJsonObject &section, const QJsonObject &reply);

// Set replies (only "OK" ones change anything; true when the section changed).
// A channel member of a per-channel array section, the channel being path element 4.
bool setChannelMember(QJsonObject &section, const QJsonObject &reply, const QString &member, bool flag);
// One member of an object section.
bool setFieldMember(QJsonObject &section, const QJsonObject &reply, const QString &member, bool flag);
// The whole "value" object of an object section.
bool setWholeObject(QJsonObject &section, const QJsonObject &reply);
// "enable" of a voice cue, the cue being path element 3.
bool setVoiceCueEnable(QJsonObject &section, const QJsonObject &reply);
// One whole-number member of an object section (anything else stores 0).
bool setFieldNumber(QJsonObject &section, const QJsonObject &reply, const QString &member);

// DSP commands. A strip or tone-generator edit is one set on its own path; its
// acknowledgement stores the member in the section.
enum DspBlock
{
    BtSinkBlock,
    DanteRxBlock,
    UsbPlaybackBlock,
    BtSourceBlock,
    DanteTxBlock,
    UsbRecordBlock
};
struct DspSet
{
    QString path; // empty: the edit sends nothing
    QByteArray request;
    Section section = SectionCount;
    QString member;
    bool flag = false; // the acknowledged value reads as a boolean, else as a whole number
};
// Mute (parameter 0) sends 1 or 0; gain (2 on the input blocks, 1 on the output blocks) the
// dB truncated toward zero.
DspSet stripSet(DspBlock block, int channel, int param, const QVariant &value);
// 100 enable (1 or 0), 101 frequency and 102 amplitude (whole numbers).
DspSet toneGenSet(int param, const QVariant &value);
// Whole dB of an edit's value: truncated toward zero, or rounded with halves up. Not a number
// gives 0; the result stays within the int range.
int truncatedDb(double dB);
int roundedDb(double dB);
// The device's whole matrix: 7 output rows of 10 whole-number gains each.
constexpr int mixerInputs = 10;
bool isFullMatrix(const QJsonValue &value);
// One crosspoint of the stored matrix, value[output][input] = gain; false (and unchanged)
// when the cell is not in the stored rows.
bool setMixerGain(QJsonObject &section, int input, int output, int gain);

// A word table: index i holds the device's word for combo index i; the last entry is the
// fallback both ways.
struct WordTable
{
    const char *const *words;
    int count;
    QString word(int comboIndex) const;
    int index(const QString &word) const;
};
extern const WordTable connectionModes; // basic, reconnect, exclusive
extern const WordTable profiles;        // both, media, hfp
extern const WordTable usbModes;        // 2x2 and the four speakerphone modes

// The USB mode for the audio-mode combo index and the two option boxes.
QString usbModeFor(int comboIndex, bool aec, bool telephony);
struct UsbModeView
{
    int comboIndex = 1;
    bool aec = false;
    bool telephony = false;
};
UsbModeView usbModeView(const QString &mode);

// Bluetooth signal display: connected unless the state is "idle" or "discoverable".
bool btConnected(const QString &state);

// Preset files: the fifteen section elements in file order, and the sets one element's
// object sends, each to the element's own path (never the "param" the file holds). An empty
// object sends nothing; a "static" network whose address is not deviceAddress sends nothing
// and says why in skipped.
struct PresetElement
{
    const char *element;
    Section section;
};
extern const PresetElement presetElements[15];
// The section an element name stands for; SectionCount for any other name.
Section presetSection(const QString &element);
using PresetSet = QPair<QString, QJsonValue>;
QVector<PresetSet> presetSets(Section section, const QJsonObject &object, const QHostAddress &deviceAddress,
    QString *skipped = nullptr);

// A level datagram the window forwards: from the device, not empty, kind 0x81.
bool isLevelDatagram(const QByteArray &bytes);
// A metering destination the listener can use: a port 1-65535 and an IPv4 multicast group.
bool isUsableMeteringTarget(const QString &group, const QString &port);

} // namespace Fensil
