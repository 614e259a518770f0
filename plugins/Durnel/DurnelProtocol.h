#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "MultiChannelReply.h"

namespace Durnel {

class DataModel;

// Channels of each bank whose "ACK GIM" reply has arrived, bit channel - 1.
struct BankReplies
{
    quint16 bankA = 0;
    quint16 bankB = 0;
};

struct ReplyEffects : MultiChannel::ReplyEffects
{
    std::optional<bool> bankPad[2]; // into the bank's pad button, no command back
};

// The mask of "ACK GIMS", hexadecimal with or without "0x"; none for no hex number.
std::optional<quint16> bankMask(const QString &field);

void parseChannelMute(const QString &text, DataModel &model, BankReplies &replies,
    ReplyEffects &effects);
void parseBankMutes(const QString &text, DataModel &model, ReplyEffects &effects);
void parseBankPad(const QString &text, ReplyEffects &effects);

// Reads one reply of the unit into the model, the bank reply masks and the effects.
ReplyEffects parseReply(const QByteArray &reply, DataModel &model, BankReplies &replies);

} // namespace Durnel
