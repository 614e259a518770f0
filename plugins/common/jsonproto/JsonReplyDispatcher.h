#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>

// One reply of a JSON device as the dispatcher reads it.
struct JsonReply
{
    enum Cmd
    {
        Invalid,
        Get,
        Set,
        GetBin,
        SetBin
    };
    Cmd cmd = Invalid;
    QString param;
    QJsonObject object;

    bool isValid() const { return cmd != Invalid; }

    // A reply counts only as a JSON object with the string "result" "OK" and string "cmd"
    // (one of the four commands) and "param". When the bytes hold "get_bin" or "set_bin",
    // only the JSON before the first byte 0 is read (all of it when there is none).
    static JsonReply parse(const QByteArray &bytes);
};

// The reply handler registries of a JSON panel window, keyed by the exact path. Registering
// replaces the entry of the same path; entries stay, so a path's last handler serves every
// later reply of it.
class JsonReplyDispatcher
{
public:
    using ReplyHandler = std::function<void(const QJsonObject &reply)>;
    using BinReplyHandler = std::function<void(const QByteArray &bytes)>;
    using SetAction = std::function<void()>;

    void setGetHandler(const QString &path, ReplyHandler handler);
    void setSetHandler(const QString &path, ReplyHandler handler);
    void setSetAction(const QString &path, SetAction action);
    void setGetBinHandler(const QString &path, BinReplyHandler handler);
    void setSetBinHandler(const QString &path, BinReplyHandler handler);

    bool hasGetHandler(const QString &path) const { return m_get.contains(path); }
    bool hasSetHandler(const QString &path) const { return m_set.contains(path); }
    bool hasSetAction(const QString &path) const { return m_setActions.contains(path); }
    bool hasGetBinHandler(const QString &path) const { return m_getBin.contains(path); }
    bool hasSetBinHandler(const QString &path) const { return m_setBin.contains(path); }

    // The window's follow-ups, run after the handlers of an accepted "get", "get_bin" or "set".
    std::function<void(const JsonReply &reply)> afterGet;
    std::function<void(const JsonReply &reply)> afterGetBin;
    std::function<void(const JsonReply &reply)> afterSet;

    // Runs the handlers of one reply: get handler then afterGet; set action, set handler
    // then afterSet; get_bin handler (with the whole bytes) then afterGetBin; set_bin handler.
    // False when the reply was dropped.
    bool dispatch(const QByteArray &bytes);

private:
    QHash<QString, ReplyHandler> m_get;
    QHash<QString, ReplyHandler> m_set;
    QHash<QString, SetAction> m_setActions;
    QHash<QString, BinReplyHandler> m_getBin;
    QHash<QString, BinReplyHandler> m_setBin;
};
