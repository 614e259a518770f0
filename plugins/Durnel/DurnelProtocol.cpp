#include "DurnelProtocol.h"

#include <QStringList>

#include "DataModel.h"
#include "ReplyText.h"

namespace Durnel {

namespace {

// Field i of the text split at single blanks, empty fields kept; empty when missing.
QString field(const QStringList &parts, int i)
{
    return i < parts.size() ? parts.at(i) : QString();
}

int number(const QString &text)
{
    return text.toInt(nullptr, 10);
}

bool refused(const QString &text)
{
    return text.contains(QLatin1String("NACK"));
}

bool isOn(const QString &text)
{
    return text == QLatin1String("ON");
}

void setMute(DataModel &model, int channel, bool on)
{
    Entry *e = model.chanMutes[channel - 1];
    e->value = on ? 1 : 0;
    e->changed = true;
}

} // namespace

std::optional<quint16> bankMask(const QString &field)
{
    QString hex = field;
    if (hex.startsWith(QLatin1String("0x")) || hex.startsWith(QLatin1String("0X")))
        hex = hex.mid(2);
    bool ok = false;
    const uint mask = hex.toUInt(&ok, 16);
    if (!ok || hex.isEmpty() || mask > 0xFFFF)
        return std::nullopt;
    return static_cast<quint16>(mask);
}

void parseChannelMute(
    const QString &text, DataModel &model, BankReplies &replies, ReplyEffects &effects)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    const int bank = number(field(parts, 2));
    const int channel = number(field(parts, 3));
    // Only a real bank and channel count towards a bank's set: a stray reply counted for bank B
    // could complete its set early and move the query on a step before its own reply.
    if ((bank != 1 && bank != 2) || channel < 1 || channel > bankSize)
        return;
    quint16 &seen = bank == 1 ? replies.bankA : replies.bankB;
    seen |= quint16(1u << (channel - 1));
    if (!refused(text) && parts.size() > 4)
        setMute(model, (bank - 1) * bankSize + channel, isOn(parts.at(4)));
    if (seen == 0xFFFF) {
        seen = 0;
        effects.advance = true;
        effects.stepWord = QByteArrayLiteral("GIMS"); // the bank's request
    }
}

void parseBankMutes(const QString &text, DataModel &model, ReplyEffects &effects)
{
    effects.advance = true;
    if (refused(text))
        return;
    const QStringList parts = text.split(QLatin1Char(' '));
    const int bank = number(field(parts, 2));
    // A mask that is no 16-bit hex number reports nothing: read as 0 it would show the whole bank
    // unmuted although the unit said nothing of it.
    const std::optional<quint16> mask = bankMask(field(parts, 3));
    if ((bank != 1 && bank != 2) || !mask)
        return;
    for (int c = 1; c <= bankSize; ++c)
        setMute(model, (bank - 1) * bankSize + c, (*mask >> (c - 1)) & 1u);
}

void parseBankPad(const QString &text, ReplyEffects &effects)
{
    effects.advance = true;
    const QStringList parts = text.split(QLatin1Char(' '));
    const int bank = number(field(parts, 2));
    if (refused(text) || (bank != 1 && bank != 2) || parts.size() < 4)
        return;
    effects.bankPad[bank - 1] = isOn(parts.at(3));
}

ReplyEffects parseReply(const QByteArray &reply, DataModel &model, BankReplies &replies)
{
    ReplyEffects e;
    const QString text = ReplyText::line(reply);
    const auto has = [&text](const char *marker) { return text.contains(QLatin1String(marker)); };
    if (has("ACK QUERY")) {
        MultiChannel::readQueryReply(text, model.identify, e);
    } else if (has("ACK GIM ")) {
        parseChannelMute(text, model, replies, e);
    } else if (has("ACK GIMS")) {
        parseBankMutes(text, model, e);
    } else if (has("ACK GPAD")) {
        parseBankPad(text, e);
    } else if (has("ACK GIMM")) {
        // Master mutes are not shown.
    } else if (has("ACK GPL")) {
        e.advance = true;
        const QStringList parts = text.split(QLatin1Char(' '));
        if (!refused(text) && parts.size() > 2)
            e.panelLock = isOn(parts.at(2));
    } else if (has("ACK GDT")) {
        MultiChannel::readDisplayReply(text, e);
    } else if (has("ACK LOCKP")) {
        MultiChannel::readLockReply(text, e);
    } else if (has("ACK LOAD") || has("ACK DEFAULTS")) {
        e.reload = true;
    }
    return e;
}

} // namespace Durnel
