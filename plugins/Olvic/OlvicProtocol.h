#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// The embedder's wire forms: reply recognition and reading, the set commands, the mixer
// presets and the preset-file elements. No widgets here.
namespace Olvic {

struct ParamValue
{
    bool valid = false;
    int value = 0;
};

// Values the device reported and the window has not shown yet.
class DataModel : public QObject
{
public:
    DataModel();
    ~DataModel() override;

    ParamValue identify;
    ParamValue hdmiInSignal;
    ParamValue hdmiOutSignal;
    ParamValue hdcp;
    ParamValue hpd;
    ParamValue hdmiAudioOut;
    ParamValue analogIn1Pad;
    ParamValue analogIn2Pad;
    ParamValue hdmiOutLMute;
    ParamValue hdmiOutRMute;
    ParamValue hdmiOutLVolume;
    ParamValue hdmiOutRVolume;
    ParamValue analogOut1Mute;
    ParamValue analogOut2Mute;
    ParamValue analogOut1Volume;
    ParamValue analogOut2Volume;
    ParamValue danteOut1Mute;
    ParamValue danteOut2Mute;
    ParamValue danteOut3Mute;
    ParamValue danteOut4Mute;
    ParamValue danteOut1Volume;
    ParamValue danteOut2Volume;
    ParamValue danteOut3Volume;
    ParamValue danteOut4Volume;
    ParamValue danteOutMonoMix12;
    ParamValue danteOutMonoMix34;
    ParamValue danteTx12Delay;
    ParamValue danteTx12Bypass;
    ParamValue advancedRouting;
    ParamValue mixHdmi[5];
    ParamValue mixAnalog[5];
    ParamValue mixDante1[5];
    ParamValue mixDante2[5];
    // The twenty mixer records, bus-major (knob n is entry n - 1).
    QVector<ParamValue *> mixParams;
};

constexpr int buses = 4;
constexpr int busInputs = 5;
constexpr int knobs = buses * busInputs;
constexpr int unrouted = -100;

enum class ReplyForm
{
    Unknown,
    Query,
    Edid,
    HdmiAudioOut,
    MixHdmi,
    MixAnalog,
    MixDante1,
    MixDante2,
    ParamLock,
    AudioLevel,
    Reload
};
// The first known form the text contains; a refusal takes the row of its command word.
ReplyForm replyForm(const QString &text);
// Forms that move the query sequence on (also when refused).
bool advancesQuery(ReplyForm form);
// 1 to 4 for the mixer forms, else 0.
int busOfForm(ReplyForm form);

// The KEY=VALUE tokens of a QUERY reply into their records (valid), every key a token contains.
void readQueryKeys(const QString &text, DataModel &model);
// Token 2 of an EDID reply as a number; false when refused or too short.
bool readEdid(const QString &text, int *value);
// Token 2 of an HDMIAUDOUT reply: true unless "ANA"; false when refused or too short.
bool readHdmiAudioOut(const QString &text, bool *mirrored);
// Tokens 3 to 7 of a bus reply; false when refused or too short.
bool readBusGains(const QString &text, int gains[busInputs]);
// Token 2 of a LOCKP reply, not 0; false when too short.
bool readParamLock(const QString &text, bool *locked);

struct Level
{
    bool tx = true; // TX1-TX4, else RX1-RX2
    int index = 0;
    quint8 level = 0;
};
// The TXn / RXn tokens from position 2 on; tokens without "=" or of other names are skipped.
QVector<Level> readLevels(const QString &text);

// A decimal integer, 0 when the text is not one.
int number(const QString &text);
// A gain truncated toward zero to whole dB (clamped to the int range).
int wholeDb(double dB);

// Set commands; an empty array for an index out of range.
QByteArray analogInPad(int input, bool consumer);
QByteArray analogOutMute(int output, bool muted);
QByteArray analogOutVolume(int output, int dB);
QByteArray hdmiOutMute(int channel, bool muted);
QByteArray hdmiOutVolume(int channel, int dB);
QByteArray danteOutMute(int output, bool muted);
QByteArray danteOutVolume(int output, int dB);
QByteArray danteOutMonoMix(int pair, bool on);
QByteArray switchCommand(const char *word, bool on); // "WORD 1\r" / "WORD 0\r"
QByteArray valueCommand(const char *word, int value); // "WORD n\r"

// The bus (1-4) of knob 1-20, else 0.
int busOfKnob(int knob);
// "MIX <bus> g1 g2 g3 g4 g5\r" of bus 1-4, each gain truncated; empty for another bus.
QByteArray mixCommand(int bus, const double gains[busInputs]);

enum class Selector
{
    HdmiOut, // bus 1
    AnalogOut12, // bus 2
    DanteTx12 // bus 3
};
int busOfSelector(Selector selector);
// The gains a selector index stands for (0 dB on one input, -100 on the rest); false for
// index 0 and indexes outside the list.
bool selectorGains(Selector selector, int index, int gains[busInputs]);
// The index whose gains the bus holds exactly as whole dB, 0 when none.
int selectorIndex(Selector selector, const double gains[busInputs]);

// The preset document's data elements, in file order (47).
const QStringList &snapshotKeys();

// One preset element as the window applies it.
struct PresetValue
{
    enum Kind
    {
        Ignored,
        Edid, // index 0-4
        Hdcp,
        Hpd,
        Pad, // index 1-2, flag true for "Pro"
        HdmiOutMute, // index 1-2
        AnalogOutMute,
        DanteOutMute, // index 1-4
        MonoMix, // index 1-2
        HdmiOutVolume, // index 1-2
        AnalogOutVolume,
        DanteOutVolume, // index 1-4
        AdvancedRouting,
        Delay,
        Bypass,
        HdmiAudioOut,
        Knob // index 1-20
    };
    Kind kind = Ignored;
    int index = 0;
    int number = 0;
    bool flag = false;
};
// Ignored for unknown keys (case-sensitive), an EDID index outside the list and a knob value
// that is no whole number.
PresetValue presetValue(const QString &key, const QString &text);

} // namespace Olvic
