#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace Marvo {

class DataModel;

constexpr int eventFrameSize = 227;
constexpr int linkFrameSize = 5;
constexpr int messageWidth = 64;
constexpr int terminationWidth = 19;

// Gain texts by combo index, as the device and the preset files write them.
const QStringList &gainTexts();
// The combo index of a gain text; any text outside the first seven is the top step.
int gainIndex(const QString &text);

// A dotted IPv4 address and nothing else (no spaces, no extra parts).
bool isIpv4Address(const QString &text);
// A port 1..65535 written as a decimal integer.
bool isEventPort(const QString &text);
// Every non-empty part between single blanks is one or two hexadecimal digits.
bool isHexMessage(const QString &text);
// The bytes of a hexadecimal message; parts that do not read are skipped.
QByteArray hexMessageBytes(const QString &text);

// The settings of one logic input as the window's fields hold them.
struct EventSettings
{
    QString ip;
    QString port;
    bool binary = false;
    QString analog;
    QString high;
    QString low;
    QString termination;
    bool cr = false;
    bool lf = false;
    int modeEntry = 1; // the mode selector: 0 none, 1 digital, 2 analog triggered, 3 timed
    int trigger = 0;   // 0 none, 1 rising, 2 falling, 3 both
    QString steps;
    QString time;
};

// The 0xC3 frame for input index 0-3.
QByteArray eventFrame(int index, const EventSettings &s);
// The 0xC6 frame from the four link selector entries (0 none, 1-4 input 1-4).
QByteArray linkFrame(const int entries[4]);

// A raw logic level 0-4096 as volts with two decimals.
QString levelText(int raw);

// What a reply asks of the window besides the model entries it set.
struct ReplyEffects
{
    bool advanceQuery = false;
    bool hasMac = false;
    QString mac;
    int paramLock = -1; // -1 untouched, else 0 or 1
    QVector<QPair<int, quint8>> leds;
    bool refresh = false;
    bool schedulePoll = false;
};

// Reads one reply of the device into the model.
ReplyEffects parseReply(const QByteArray &reply, DataModel &model);

} // namespace Marvo
