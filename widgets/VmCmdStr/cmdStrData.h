#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The command held by a command-string editor: the hex-entry flag and the display text
// (marker characters where markers are, then "\r" and "\n" when CR and LF are on).
// Typed text goes out as UTF-8; loaded bytes come back unchanged while their text is.
class cmdStrData : public QObject
{
    Q_OBJECT

public:
    static const QChar WildChar;
    static const QChar Param1Char;
    static const QChar Param2Char;

    explicit cmdStrData(QObject *parent = nullptr);

    bool flag() const;
    void setFlag(bool hex);
    QString text() const;
    void setText(const QString &text);
    // Takes stored bytes: their text, kept with them for bytes().
    void setBytes(bool hex, const QByteArray &bytes);
    QByteArray bytes() const;

    static QByteArray encode(bool hex, const QString &text);
    static QString decode(bool hex, const QByteArray &bytes);
    // One or two hexadecimal digits, nothing else: the only form a hex piece may take.
    static bool isHexByte(const QString &piece);
    static bool hasMarker(const QString &piece);

signals:
    void dataChanged();

public slots:
    void onBinary(bool en);
    void onBytes(const QByteArray &bytes);

private:
    bool m_hex = false;
    QString m_text;
    bool m_loadedHex = false;
    QString m_loadedText;
    QByteArray m_loadedBytes;
};
