/*
 * Turns the bytes of a device reply into a command and a path, then runs what is registered under
 * that exact path. Each early return in parse gives an Invalid reply, which dispatch drops before
 * any handler runs. The handlers for get and set receive the parsed object, those for the binary
 * commands the raw bytes. The follow-ups run even when the path has no handler.
 */
#include "JsonReplyDispatcher.h"

#include <QJsonDocument>

JsonReply JsonReply::parse(const QByteArray &bytes)
{
    JsonReply reply;
    QByteArray json = bytes;
    if (bytes.contains("get_bin") || bytes.contains("set_bin")) {
        // Whatever follows the zero byte is not JSON and would make the whole parse fail, so it is
        // cut off first.
        const int zero = bytes.indexOf('\0');
        if (zero >= 0)
            json = bytes.left(zero);
    }
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return reply;
    const QJsonObject o = doc.object();
    const QJsonValue result = o.value(QLatin1String("result"));
    if (!result.isString() || result.toString() != QLatin1String("OK"))
        return reply;
    const QJsonValue cmd = o.value(QLatin1String("cmd"));
    const QJsonValue param = o.value(QLatin1String("param"));
    if (!cmd.isString() || !param.isString())
        return reply;
    const QString c = cmd.toString();
    if (c == QLatin1String("get"))
        reply.cmd = Get;
    else if (c == QLatin1String("set"))
        reply.cmd = Set;
    else if (c == QLatin1String("get_bin"))
        reply.cmd = GetBin;
    else if (c == QLatin1String("set_bin"))
        reply.cmd = SetBin;
    else
        return reply;
    reply.param = param.toString();
    reply.object = o;
    return reply;
}

void JsonReplyDispatcher::setGetHandler(const QString &path, ReplyHandler handler)
{
    m_get.insert(path, std::move(handler));
}

void JsonReplyDispatcher::setSetHandler(const QString &path, ReplyHandler handler)
{
    m_set.insert(path, std::move(handler));
}

void JsonReplyDispatcher::setSetAction(const QString &path, SetAction action)
{
    m_setActions.insert(path, std::move(action));
}

void JsonReplyDispatcher::setGetBinHandler(const QString &path, BinReplyHandler handler)
{
    m_getBin.insert(path, std::move(handler));
}

void JsonReplyDispatcher::setSetBinHandler(const QString &path, BinReplyHandler handler)
{
    m_setBin.insert(path, std::move(handler));
}

bool JsonReplyDispatcher::dispatch(const QByteArray &bytes)
{
    const JsonReply reply = JsonReply::parse(bytes);
    // Copies: a handler may register anew under its own path while it runs.
    switch (reply.cmd) {
    case JsonReply::Invalid:
        return false;
    case JsonReply::Get:
        // A path without an entry gives an empty function, which tests false and is skipped.
        if (const ReplyHandler h = m_get.value(reply.param))
            h(reply.object);
        if (afterGet)
            afterGet(reply);
        break;
    case JsonReply::Set:
        if (const SetAction a = m_setActions.value(reply.param))
            a();
        if (const ReplyHandler h = m_set.value(reply.param))
            h(reply.object);
        if (afterSet)
            afterSet(reply);
        break;
    case JsonReply::GetBin:
        // The handler gets the uncut bytes, because reply.object holds only the JSON in front of
        // the zero byte.
        if (const BinReplyHandler h = m_getBin.value(reply.param))
            h(bytes);
        if (afterGetBin)
            afterGetBin(reply);
        break;
    case JsonReply::SetBin:
        if (const BinReplyHandler h = m_setBin.value(reply.param))
            h(bytes);
        break;
    }
    // True means the reply was accepted, not that a handler was found for its path.
    return true;
}
