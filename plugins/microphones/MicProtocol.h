#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The ceiling microphones' ASCII protocol: per-model traits, the reply grammar, the commands
// and the preset header rules. No widgets, so tests and fuzz targets link it alone.
namespace Mic {

enum class Variant
{
    HarloMkII,
    Harlo,
    Jesko
};

struct Traits
{
    Variant variant;
    int inputs; // microphone inputs shown
    int channels; // touch-switch channels
    int switchesPerChannel;
    bool hasBlue;
    bool hasArmC; // ARM-C, switch id and phantom power
    bool levelMarksChanged;
    const char *colourQuery; // last start-up query
    const char *pollCommand;
    const char *fileVersion; // written and lowest accepted
    const char *modelName; // the factory's model id
};

const Traits &traits(Variant v);

struct IntEntry
{
    bool pending = false;
    int value = 0;
    void set(int v)
    {
        pending = true;
        value = v;
    }
    // The value once, clearing the flag; false when nothing is pending.
    bool take(int *v)
    {
        if (!pending)
            return false;
        pending = false;
        *v = value;
        return true;
    }
};

struct TextEntry
{
    bool pending = false;
    QString value;
    void set(const QString &v)
    {
        pending = true;
        value = v;
    }
    bool take(QString *v)
    {
        if (!pending)
            return false;
        pending = false;
        *v = value;
        return true;
    }
};

constexpr int maxChannels = 4;

// Device values between a reply and the next form refresh.
struct DataModel
{
    IntEntry identify;
    IntEntry phantom[maxChannels];
    IntEntry ledGreen[maxChannels];
    IntEntry ledRed[maxChannels];
    IntEntry ledBlue[maxChannels];
    IntEntry switchState[maxChannels][3];
    IntEntry levelGreen[maxChannels];
    IntEntry levelRed[maxChannels];
    IntEntry levelBlue[maxChannels];
    IntEntry armC;
    TextEntry switchId;
    TextEntry asyncIp;
};

// What a reply asks of the window besides the stored values.
struct ReplyEffects
{
    bool schedulePoll = false; // the poll reply carried its last key
    bool refresh = false; // a preset recall or reset: read the device again
    bool syncFrame = false; // re-apply the frame's state from the lock flag
    bool setLock = false;
    bool lock = false;
    bool showAsyncIp = false;
    bool pollReply = false; // an answer to the LED poll, which the request engine does not see
};

// commandTransport: the record's transport (2 is UDP datagrams).
ReplyEffects handleReply(Variant v, const QByteArray &bytes, int commandTransport, DataModel &model);

// A text read as a decimal integer, white space ignored, 0 when it is none.
int readNumber(const QString &text);

// Commands, each ending in "\r"; n is the input or channel number.
QByteArray phantomCommand(int n, bool on);
QByteArray armCCommand(bool on);
QByteArray stateCommand(Variant v, int n, char colour, bool on); // colour 'R', 'G' or 'B'
QByteArray rgbCommand(int n, int red, int green, int blue);
QByteArray brightnessCommand(int n, char colour, int value);
QByteArray startupQueries(Variant v); // concatenated, for the record; see startupQueryList
QList<QByteArray> startupQueryList(Variant v);
QByteArray pollCommand(Variant v);

// Async IP target: four dotted parts that parse as a host address.
bool validAsyncIp(const QString &ip);
// A port text of decimal digits only, 0 to 65535.
bool validAsyncPort(const QString &port);
// The port field's replacement while typing: "0" below 0, "65535" above; null otherwise.
QString clampedPortText(const QString &text);
QByteArray asyncIpCommand(const QString &ip, const QString &port);

// SNAPSHOT_DATA element names in file order.
QStringList presetKeys(Variant v);

// The decimal version reading of the preset header: "1.10" counts as 1.1.
quint32 decimalVersion(const QString &text);
// FILE_VER at least the model's version, PRODUCT_NAME exactly productName, PRODUCT_MCU_VER
// (after its "V") not below minMcu.
bool checkHeader(Variant v, const QByteArray &file, const QString &productName, const QString &minMcu);

} // namespace Mic
