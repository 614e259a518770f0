#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The request texts of the JSON devices, as Latin-1 bytes ready to queue.
namespace JsonRequests {

// {"get":"path"}
QByteArray get(const QString &path);
// {"get_bin":"path"}
QByteArray getBin(const QString &path);
// {"set":"path", "value":raw}: raw is JSON text (a number, true/false, 1/0), put in as it is.
QByteArray setRaw(const QString &path, const QString &raw);
// The same with an integer, and with a boolean written 1 or 0.
QByteArray setRaw(const QString &path, qint64 value);
QByteArray setRawBool(const QString &path, bool value);
// {"set":"path", "value":"text"}, the text escaped as a JSON string.
QByteArray setText(const QString &path, const QString &text);
// Compact JSON of {"set": path, "value": value}: sorted keys, no blanks, true/false.
QByteArray setBuilt(const QString &path, const QJsonValue &value);
// Compact JSON of {"set_bin": path, "size": n}, one byte 0, then the n bytes.
QByteArray setBin(const QString &path, const QByteArray &bytes);

// The body of a JSON string literal (no quotes) for text: quotation marks, backslashes and
// control characters escaped, and everything outside printable ASCII by its code (so the
// Latin-1 request bytes lose nothing).
QString escapeJsonText(const QString &text);

} // namespace JsonRequests

// Compact JSON text of an object (sorted keys, no blanks).
QByteArray jsonToBytes(const QJsonObject &object);
// The object of a JSON text; an empty object when the text is not a JSON object.
QJsonObject bytesToJson(const QByteArray &bytes);
