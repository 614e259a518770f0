/*
 * Builds request bytes in two ways: text templates with the path escaped by escapeJsonText, and
 * objects written by QJsonDocument, which does its own escaping. A path must therefore be passed
 * in unescaped to either kind.
 */
#include "JsonRequests.h"

#include <QJsonDocument>

namespace JsonRequests {

QString escapeJsonText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '"' || u == '\\') {
            out += QLatin1Char('\\');
            out += c;
        } else if (u == '\n') {
            out += QLatin1String("\\n");
        } else if (u == '\r') {
            out += QLatin1String("\\r");
        } else if (u == '\t') {
            out += QLatin1String("\\t");
        } else if (u < 0x20 || u > 0x7e) {
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray get(const QString &path)
{
    return QStringLiteral("{\"get\":\"%1\"}").arg(escapeJsonText(path)).toLatin1();
}

QByteArray getBin(const QString &path)
{
    return QStringLiteral("{\"get_bin\":\"%1\"}").arg(escapeJsonText(path)).toLatin1();
}

QByteArray setRaw(const QString &path, const QString &raw)
{
    // The two-argument arg fills both places in one pass, so a path that itself contains %2 is not
    // taken for a placeholder.
    return QStringLiteral("{\"set\":\"%1\", \"value\":%2}").arg(escapeJsonText(path), raw).toLatin1();
}

QByteArray setRaw(const QString &path, qint64 value)
{
    return setRaw(path, QString::number(value));
}

QByteArray setRawBool(const QString &path, bool value)
{
    return setRaw(path, QString::number(value ? 1 : 0));
}

QByteArray setText(const QString &path, const QString &text)
{
    return QStringLiteral("{\"set\":\"%1\", \"value\":\"%2\"}")
        .arg(escapeJsonText(path), escapeJsonText(text))
        .toLatin1();
}

QByteArray setBuilt(const QString &path, const QJsonValue &value)
{
    return jsonToBytes(QJsonObject { { QStringLiteral("set"), path }, { QStringLiteral("value"), value } });
}

QByteArray setBin(const QString &path, const QByteArray &bytes)
{
    // The size counts the payload alone: 3 bytes give "size":3. JSON text escapes control
    // characters, so the first zero byte is the separator.
    QByteArray out = jsonToBytes(QJsonObject {
        { QStringLiteral("set_bin"), path }, { QStringLiteral("size"), bytes.size() } });
    out.append('\0');
    out.append(bytes);
    return out;
}

} // namespace JsonRequests

QByteArray jsonToBytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject bytesToJson(const QByteArray &bytes)
{
    // A failed parse and an empty object look the same to the caller.
    return QJsonDocument::fromJson(bytes).object();
}
