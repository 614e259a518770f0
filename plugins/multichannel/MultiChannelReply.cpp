/*
 * Reads blank-separated text replies from a device and turns gains and metering codes into the
 * numbers a strip shows. The functions keep no state: parsers write into the caller's entries and
 * ReplyEffects, and the window acts on those afterwards. An entry marked changed by a parser waits
 * until takeChanged hands it out, which clears the mark.
 */
#include "MultiChannelReply.h"

#include "QueryReply.h"

#include <QStringList>

#include <cmath>

namespace MultiChannel {

std::optional<int> replyNumber(const QString &text, int index)
{
    // The refusal is tested before the number, because a refused reply can carry a number at the
    // same index.
    if (text.contains(QLatin1String("NACK")))
        return std::nullopt;
    const QStringList parts = text.split(QLatin1Char(' '));
    if (index < 0 || index >= parts.size())
        return std::nullopt;
    bool ok = false;
    const int value = parts.at(index).toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

void readQueryReply(const QString &text, Entry &identify, ReplyEffects &effects)
{
    const QueryReply::Values v = QueryReply::read(text);
    if (v.identify) {
        identify.value = *v.identify;
        identify.changed = true;
    }
    // With a POST error advance keeps its value, so the query isn't told to go on.
    if (v.postError != 0)
        effects.postError = v.postError;
    else
        effects.advance = true;
}

void readDisplayReply(const QString &text, ReplyEffects &effects)
{
    effects.displayTimeout = replyNumber(text, 2);
    effects.advance = true;
}

void readLockReply(const QString &text, ReplyEffects &effects)
{
    // A refusal ("NACK LOCKP 1") names the lock the unit did not take: the record keeps its own.
    if (const std::optional<int> v = replyNumber(text, 2))
        effects.paramLock = *v != 0;
}

QByteArray channelCommand(const char *word, int channel, int value)
{
    return QStringLiteral("%1 %2 %3\r")
        .arg(QString::fromLatin1(word))
        .arg(channel)
        .arg(value)
        .toLatin1();
}

int wholeDb(double gain)
{
    // Not floor(gain + 0.5) and ceil(gain - 0.5): in doubles those sums round a gain just
    // below a half onto the next whole number.
    return static_cast<int>(std::lround(gain));
}

void readPolarityReply(const QString &text, const QVector<Entry *> &entries, ReplyEffects &e)
{
    e.advance = true;
    if (text.contains(QLatin1String("NACK GOP"))) {
        e.hidePolarity = true;
        return;
    }
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() <= 3)
        return;
    bool ok = false;
    // The mask is hex: "ACK GOP 0 5" gives 5, binary 101, so entries 0 and 2 become 1 and entry 1
    // becomes 0.
    const uint mask = parts.at(3).toUInt(&ok, 16);
    if (!ok)
        return;
    for (int i = 0; i < entries.size(); ++i) {
        entries[i]->value = (mask >> i) & 1u;
        entries[i]->changed = true;
    }
}

Entry *takeChanged(const QVector<Entry *> &entries, int n)
{
    if (n < 1 || n > entries.size() || !entries[n - 1]->changed)
        return nullptr;
    entries[n - 1]->changed = false;
    return entries[n - 1];
}

float levelFromCode(int code)
{
    if (code < 1 || code > 253)
        return 0.0f;
    // Code 1 is 0 dB, code 21 is -10 dB and code 253 is -126 dB.
    return -static_cast<float>(code - 1) * 0.5f;
}

double meterLevel(quint8 code)
{
    if (code == 0)
        return 1.0;
    // Caught here because levelFromCode would give 0 dB, a loud level, for 254 and 255.
    if (code >= 254)
        return -70.0;
    return levelFromCode(code);
}

double shownOutputLevel(double level, bool post, double gain, bool muted)
{
    if (!post)
        return level;
    return muted ? level - 100.0 : level + gain;
}

} // namespace MultiChannel
