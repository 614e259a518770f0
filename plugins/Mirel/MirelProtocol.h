#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include "SnapshotFile.h"

// The display unit's binary messages (settings block, 64 channel records), its reply texts and
// its preset layout, without any window. Both models share it; they differ only by Variant.
namespace Mirel {

constexpr int channelCount = 64;
constexpr int textSize = 32;
constexpr int recordSize = 1 + 3 * textSize;

constexpr char groupSettings = char(0x81);
constexpr char groupChannel = char(0x82);
constexpr char replyData = char(0xE1);
constexpr char replyAck = char(0xE0);

// The front-panel switches that have a bit in the mode field.
enum Switch
{
    BtSink,
    BtSource,
    Stereo,
    UsbMode,
    AllInput,
    UserAccess,
    DanteTx,
    LineMode,
    FrontPanelLock,
    SwitchCount
};

// What one model does differently.
struct Variant
{
    bool bluetooth;
    int modeBytes;
    int modeBit[SwitchCount]; // -1: the model has no such switch
    const char *securityGate; // GSLM/GSLT asked and security kept in presets from this MCU
    const char *sleepGate; // timeout byte and controls from this MCU; null: always
    const char *rxRefusal;
    bool handlesBtSignal;
    bool handlesIdentify;
};

extern const Variant mirel;
extern const Variant mirelBt;

struct Settings
{
    int displayBrightness = 0;
    int buttonBrightness = 0;
    int mode = 0;
    int sleepTime = 0;
};

struct ChannelConfig
{
    int enabled = 0;
    QString device;
    QString channel;
    QString display;
};

// Mode field from switch states indexed by Switch.
int composeMode(const Variant &v, const bool on[SwitchCount]);
bool switchOn(const Variant &v, int mode, Switch s);
enum class BtMode
{
    Off,
    Sink,
    Source
};
// Source wins when both bits are set.
BtMode btModeOf(const Variant &v, int mode);

QByteArray readSettingsMessage();
QByteArray writeSettingsMessage(const Variant &v, const Settings &s, bool withTimeout);
QByteArray readChannelMessage(int index);
QByteArray writeChannelMessage(int index, const ChannelConfig &c);
// UTF-8, cut after byte 32 or filled with zero bytes up to it.
QByteArray fixedText(const QString &text);
// Up to the first zero byte.
QString fieldText(const QByteArray &field);

// Decodes a settings reply (E1 81 + block); false, and nothing written, when the reply is
// shorter than the block.
bool decodeSettings(const Variant &v, const QByteArray &reply, bool withTimeout, Settings *out);

struct ChannelRecord
{
    int row;
    ChannelConfig config;
};
// The records of a channel reply (E1 82 start count records) that lie wholly inside the reply
// and on rows 0 to 63.
QVector<ChannelRecord> decodeChannelReply(const QByteArray &reply);

enum class ReplyKind
{
    Settings,
    Channel,
    ChannelAck,
    OtherBinary,
    Text
};
ReplyKind replyKind(const QByteArray &reply);

// A text reply as the window reads it: the first key found decides.
enum class TextKey
{
    None,
    Query,
    SecurityMode,
    SecurityTimeout,
    BtSignal,
    ParamLock,
    Identify
};
struct TextReply
{
    TextKey key = TextKey::None;
    bool hasValue = false;
    int value = 0;
};
TextReply readTextReply(const Variant &v, const QByteArray &reply);
// Words split at single blanks, empty ones kept; the line end is not part of the last word.
QStringList replyWords(const QByteArray &reply);
// The decimal value of a word, 0 when it is none.
int wordNumber(const QString &word);

QStringList rowLabels(bool stereo);
// The two SET_ACT_CH_IDX commands after an apply; firstChecked is -1 when no row is checked.
QList<QByteArray> activeIndexCommands(int firstChecked, bool stereo);

// One SNAPSHOT_DATA element, with the channel row it belongs to (the count of CHANNEL_CONFIG
// elements closed before it).
struct PresetEntry
{
    QString key;
    QString value;
    int row;
};
struct PresetData
{
    bool hasData = false; // SNAPSHOT_DATA was there
    bool complete = false; // and the document read to its end without an error
    QVector<PresetEntry> entries;
};
PresetData readPreset(const QByteArray &file);

struct PresetValues
{
    Settings settings;
    bool withSecurity = false;
    bool securityEnabled = false;
    int securityTimeout = 0;
    QVector<ChannelConfig> rows;
};
void writePreset(QByteArray *out, const TavroSnapshot::Info &info, const PresetValues &values);

} // namespace Mirel
