#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct SerialModelValues;

// The text of one reply line of a serial panel. The link hands lines over as Latin-1 bytes
// (its cutter re-encodes them, the gateway relays them so), so bytes that are not valid UTF-8
// are read as Latin-1; an ASCII or UTF-8 line reads the same either way. Line ends in front
// of the text (the LF of a CR LF line before it) are dropped; the text ends at a NUL.
QString serialReplyText(const QByteArray &line);

// A reply split at single blanks, empty pieces kept. Words are counted from 1 (word 1 is
// "ACK"); a word the line does not have reads as absent, never past the end.
class SerialWords
{
public:
    explicit SerialWords(const QString &text);

    int count() const { return m_words.size(); }
    bool has(int n) const { return n >= 1 && n <= m_words.size(); }
    // The n-th word; empty when absent.
    QString word(int n) const;
    // The n-th word as a decimal integer; 0 when absent or not a number.
    int number(int n) const { return toNumber(word(n)); }

    static int toNumber(const QString &text);

private:
    QStringList m_words;
};

// Cuts the bytes of a serial panel's port into reply lines, and watches for the loader's
// "ACK BVERSION" while the link probes for it.
class SerialLineCutter
{
public:
    // Bytes kept while no CR has come; a longer line is dropped whole.
    static constexpr int MaxPending = 4096;
    // Bytes searched for the loader's reply while probing.
    static constexpr int MaxProbe = 256;

    void clear() { m_buffer.clear(); }
    QByteArray pending() const { return m_buffer; }

    // Normal mode: appends the bytes and returns every complete line (up to the last CR),
    // decoded as UTF-8 and re-encoded as Latin-1, split at CR with empty pieces kept.
    QList<QByteArray> feed(const QByteArray &bytes);

    // Probe mode: appends the bytes; true once the buffer holds "ACK BVERSION". The buffer is
    // capped to its last MaxProbe bytes.
    bool probe(const QByteArray &bytes);

private:
    QByteArray m_buffer;
};

namespace SerialImage {

struct Check
{
    bool accepted = false;
    quint8 major = 0;
    quint8 minor = 0;
};

// Images must stay below this size: block numbers and the block count are 16-bit.
constexpr qint64 MaxImageSize = qint64(65535) * 256 - 1;

Check check(const SerialModelValues &model, const QByteArray &image);

} // namespace SerialImage

namespace SerialFrame {

constexpr int Size = 260;
constexpr int DataSize = 256;
constexpr quint16 WriteRequest = 2;
constexpr quint16 Data = 3;
constexpr quint16 Ack = 4;
constexpr int MaxNameBytes = DataSize - 4;

// Number of data frames after the write request: (size + 256) / 256.
int dataFrameCount(qint64 imageSize);

// The part of a path after its last '/', in Latin-1; empty when it does not fit a write request.
QByteArray baseName(const QString &path, bool *fits = nullptr);

QByteArray build(quint16 opcode, quint16 block, const QByteArray &data);
QByteArray writeRequest(qint64 imageSize, const QByteArray &name);

} // namespace SerialFrame

// Cuts a loader's reply stream into 4-byte (opcode, block) replies.
class SerialReplyCutter
{
public:
    QList<QPair<quint16, quint16>> feed(const QByteArray &bytes);
    void clear() { m_buffer.clear(); }
    int pending() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
};
