#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

// What the multi-channel panels share in reading their devices' replies and metering.
namespace MultiChannel {

// One device parameter: the value last read from or sent to the device; changed while a
// value read from the device waits to be shown.
struct Entry
{
    bool changed = false;
    int value = 0;
};

// Part index (0-based) of the text split at blanks, as a decimal integer. None for a refusal
// (the text holds "NACK"), a missing part or a part that is no number.
std::optional<int> replyNumber(const QString &text, int index);

// What a reply asks of the window beyond the model entries the parser set.
struct ReplyEffects
{
    bool advance = false; // the current query step has its answer
    QByteArray stepWord; // the word of the step's request, when the reply's own word is another
    int postError = 0; // not 0: the POST warning, and the query stops here
    std::optional<int> displayTimeout; // into the display time-out box, no command back
    std::optional<bool> paramLock; // onto the record's parameter lock
    std::optional<bool> panelLock; // into the front-panel lock box, no command back
    bool hidePolarity = false; // the unit has no output polarity control
    bool reload = false; // a preset or the defaults were loaded: read it all back
};

// "ACK QUERY": ID=ON / ID=... into identify (changed set), POST=n into postError; advances
// unless the POST value is an error.
void readQueryReply(const QString &text, Entry &identify, ReplyEffects &effects);
// "ACK GDT": part 2 as the display time-out; advances, also when refused.
void readDisplayReply(const QString &text, ReplyEffects &effects);
// "ACK LOCKP": part 2 not 0 locks the parameters.
void readLockReply(const QString &text, ReplyEffects &effects);

// The channel and output parameters of the panels' strips: commands, rounding, the
// polarity reply and the entries that wait to be shown.

// "<word> <channel> <value>\r".
QByteArray channelCommand(const char *word, int channel, int value);
// A fader's gain as whole dB, halves away from zero.
int wholeDb(double gain);
// "ACK GOP 0 <hex mask>": bit k onto entry k (changed set); "NACK GOP" hides the polarity
// control. Advances either way.
void readPolarityReply(const QString &text, const QVector<Entry *> &entries, ReplyEffects &effects);
// The entry of channel n (from 1) when it waits to be shown; its mark is cleared.
Entry *takeChanged(const QVector<Entry *> &entries, int n);

// -(code - 1) x 0.5 dB for codes 1..253, 0 for any other.
float levelFromCode(int code);
// A metering code as dB: 0 is +1 dB, 254 and 255 are -70 dB, the rest as levelFromCode.
double meterLevel(quint8 code);
// An output level as shown: with post metering the fader's gain added, or 100 dB taken off
// while the output is muted.
double shownOutputLevel(double level, bool post, double gain, bool muted);

} // namespace MultiChannel
