/*
 * Turns one reply of the unit into new model values and a ReplyEffects record that tells the
 * caller what to do next. parseReply picks a reader by the marker found in the reply's text line;
 * readStatus also unpacks the binary block behind that line. Values go into the entries with their
 * changed flag set, and the window later shows and clears them.
 */
#include "BorskProtocol.h"

#include <QStringList>

#include "DataModel.h"
#include "ReplyText.h"
#include "StatusData.h"

using MultiChannel::ReplyEffects;

namespace Borsk {

namespace {

void readStatus(const QByteArray &reply, DataModel &model, StatusData &status, ReplyEffects &e)
{
    // Set before the block is checked, so an unreadable status still lets the query go on.
    e.advance = true;
    const int cr = reply.indexOf('\r');
    // A refusal's empty block, or one cut short, is left unread.
    if (cr < 0 || !status.setFromBytes(reply.mid(cr + 1)))
        return;
    struct Group
    {
        QVector<Entry *> &entries;
        const QVector<quint8> &bytes;
        bool isSigned;
    };
    // Pairs each list of entries with its bytes. Only gains and volumes can be negative and are
    // read as signed.
    const Group groups[] = { { model.inputPads, status.inputPad, false },
        { model.phantomPowers, status.phantomPower, false },
        { model.inputMutes, status.inputMute, false }, { model.inputGains, status.inputGain, true },
        { model.outputMutes, status.outputMute, false },
        { model.outputVolumes, status.outputVolume, true } };
    for (const Group &g : groups) {
        for (int i = 0; i < channelCount; ++i) {
            const quint8 b = g.bytes.at(i);
            // The byte 0xF6 becomes -10 in a signed group and 246 in an unsigned one.
            g.entries[i]->value = g.isSigned ? int(static_cast<qint8>(b)) : int(b);
            g.entries[i]->changed = true;
        }
    }
    model.identify.value = status.identify;
    model.identify.changed = true;
    e.panelLock = status.panelLock != 0;
}

} // namespace

int snapInputGain(double gain)
{
    const int g = static_cast<int>(gain);
    // 44.8 is cut to 44, 44 / 3 is 14, and 14 * 3 gives 42.
    return (g / 3) * 3;
}

ReplyEffects parseReply(const QByteArray &reply, DataModel &model, StatusData &status)
{
    ReplyEffects e;
    const QString text = ReplyText::line(reply);
    const auto has = [&text](const char *marker) { return text.contains(QLatin1String(marker)); };
    // The markers are searched anywhere in the line, so "NACK QUERY" contains "ACK QUERY" and a
    // refusal lands in the same branch.
    if (has("ACK QUERY"))
        MultiChannel::readQueryReply(text, model.identify, e);
    else if (has("ACK GSTAT"))
        readStatus(reply, model, status, e);
    // A refusal that does not repeat the "0" still answers the step.
    else if (has("ACK GOP 0") || has("NACK GOP"))
        MultiChannel::readPolarityReply(text, model.outputPolarities, e);
    else if (has("ACK GDT"))
        MultiChannel::readDisplayReply(text, e);
    else if (has("ACK LOCKP"))
        MultiChannel::readLockReply(text, e);
    else if (has("ACK LOAD") || has("ACK DEFAULTS"))
        e.reload = true;
    // A reply without a known marker leaves the model alone and returns the default effects.
    return e;
}

} // namespace Borsk
