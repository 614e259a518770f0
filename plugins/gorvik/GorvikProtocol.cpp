/*
 * Translates between the device's ASCII protocol and the window's JSON channel state. parseReply()
 * picks a reader by the key found in the reply's first line, and the reader updates the model or
 * state and raises effects for the caller. In the other direction, stripCommand() records a strip
 * change in the same JSON object and returns the command that carries it out.
 */
#include "GorvikProtocol.h"

#include <QJsonArray>
#include <QStringList>

#include "DataModel.h"
#include "ReplyText.h"
#include "StatusData.h"

using MultiChannel::ReplyEffects;

namespace Gorvik {

namespace {

void readStatus(const QByteArray &reply, const QString &text, DataModel &model,
    QJsonObject &state, StatusData &status, ReplyEffects &e)
{
    // Set before any check, so a refused or shortened status reply raises it too.
    e.advance = true;
    if (text.contains(QLatin1String("NACK")))
        return;
    // The binary block starts after the first carriage return, so it is taken from the raw reply;
    // text ends there at the latest.
    const int cr = reply.indexOf('\r');
    // A block cut short is left unread.
    if (cr < 0 || !status.setFromBytes(reply.mid(cr + 1)))
        return;
    QJsonArray channels;
    for (int m = 0; m < channelCount; ++m) {
        QJsonObject ch;
        ch.insert(QStringLiteral("pad"), status.pad.at(m) != 0);
        ch.insert(QStringLiteral("phantom_power"), status.phantomPower.at(m) != 0);
        ch.insert(QStringLiteral("mute"), status.mute.at(m) != 0);
        // The gain byte is signed: 0xFD becomes -3.
        ch.insert(QStringLiteral("gain"), int(static_cast<qint8>(status.gain.at(m))));
        channels.append(ch);
    }
    state.insert(QStringLiteral("value"), channels);
    model.identify.value = status.identify;
    model.identify.changed = true;
    e.panelLock = status.panelLock != 0;
}

// Channel n's bit is n - 1; a channel that is 0 or no number is bit 31, which a group command
// never sets. A refusal answers the command as well.
bool readMuteAck(const QString &text, quint32 &pending)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    // Word 2 holds the channel: "ACK SIM 3 1" gives 3.
    const int n = parts.size() > 2 ? parts.at(2).toInt(nullptr, 10) : 0;
    // The mask keeps the shift below 32, whatever number the reply holds; channel 3 clears bit 2.
    pending &= ~(quint32(1) << ((quint32(n) - 1u) & 31u));
    return pending == 0;
}

} // namespace

Reply parseReply(const QByteArray &reply, DataModel &model, QJsonObject &channelState,
    StatusData &status, quint32 &pendingMuteAcks)
{
    Reply r;
    ReplyEffects &e = r.effects;
    const QString text = ReplyText::line(reply);
    const auto has = [&text](const char *marker) { return text.contains(QLatin1String(marker)); };
    // The first matching key wins, and a reply with none of them returns the default Reply.
    if (has("ACK QUERY"))
        MultiChannel::readQueryReply(text, model.identify, e);
    else if (has("ACK GSTAT"))
        readStatus(reply, text, model, channelState, status, e);
    else if (has("ACK GDT"))
        MultiChannel::readDisplayReply(text, e);
    else if (has("ACK LOCKP"))
        MultiChannel::readLockReply(text, e);
    else if (has("ACK LOAD") || has("ACK DEFAULTS"))
        e.reload = true;
    else if (has("ACK SIM"))
        r.muteAcksDone = readMuteAck(text, pendingMuteAcks);
    return r;
}

QJsonObject initialChannelState()
{
    QJsonArray channels;
    for (int i = 0; i < channelCount; ++i) {
        QJsonObject ch;
        // Switches start as the number 0, while readStatus() and stripCommand() store booleans;
        // onDataChanged() of the gain form reads both.
        for (const char *key : { "gain", "pad", "phantom_power", "mute" })
            ch.insert(QLatin1String(key), 0);
        channels.append(ch);
    }
    QJsonObject state;
    state.insert(QStringLiteral("value"), channels);
    return state;
}

int snapGain(int gain)
{
    // Drops to a multiple of 3 towards zero: 50 gives 48, 51 stays 51 and -4 gives -3.
    return gain - gain % 3;
}

QByteArray stripCommand(
    int index, int key, const QVariant &value, QJsonObject &channelState, bool *gainShown)
{
    if (gainShown)
        *gainShown = false;
    QJsonArray channels = channelState.value(QStringLiteral("value")).toArray();
    if (index < 0 || index >= channelCount || index >= channels.size())
        return QByteArray();
    QJsonObject ch = channels.at(index).toObject();
    const int n = index + 1;
    const char *word = nullptr;
    int v = 0;
    switch (key) {
    case 0:
    case 1:
    case 2: {
        static const char *const words[] = { "SPP", "SPAD", "SIM" };
        static const char *const keys[] = { "phantom_power", "pad", "mute" };
        // The command carries the number itself, while the state keeps only on or off.
        v = value.type() == QVariant::Bool ? int(value.toBool()) : value.toInt();
        word = words[key];
        ch.insert(QLatin1String(keys[key]), v != 0);
        break;
    }
    case 3:
        // The snapped value goes into both the state and the command, so the two agree.
        v = snapGain(MultiChannel::wholeDb(value.toDouble()));
        word = "SIG";
        ch.insert(QStringLiteral("gain"), v);
        if (gainShown)
            *gainShown = true;
        break;
    default:
        return QByteArray();
    }
    // Qt's JSON types are values, so ch and channels are copies; without writing both back the
    // change would be lost.
    channels.replace(index, ch);
    channelState.insert(QStringLiteral("value"), channels);
    return MultiChannel::channelCommand(word, n, v);
}

char meterByte(quint8 code)
{
    return static_cast<char>(static_cast<qint8>(int(MultiChannel::meterLevel(code))));
}

} // namespace Gorvik
