/*
 * Turns serial bytes into reply lines, words and loader replies, checks firmware images and builds
 * the frames that carry them. Both cutters keep an unfinished tail between calls, so a reply may
 * arrive split over several reads.
 */
#include "SerialWire.h"

#include "ReplyText.h"
#include "SerialPanel.h"

#include <QTextCodec>
#include <QtEndian>

QString serialReplyText(const QByteArray &line)
{
    int from = 0;
    while (from < line.size() && (line.at(from) == '\n' || line.at(from) == '\r'))
        ++from;
    return ReplyText::decode(line.mid(from), ReplyText::Decoding::Utf8OrLatin1);
}

SerialWords::SerialWords(const QString &text) : m_words(text.split(QLatin1Char(' '))) { }

QString SerialWords::word(int n) const
{
    return has(n) ? m_words.at(n - 1) : QString();
}

int SerialWords::toNumber(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

QList<QByteArray> SerialLineCutter::feed(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    m_buffer.append(bytes);
    const int cr = m_buffer.lastIndexOf('\r');
    // A CR at index 0 with nothing after it stays buffered: "\r" followed by "ACK\r" gives an
    // empty line and then "ACK".
    if (cr <= 0) {
        if (m_buffer.size() > MaxPending)
            m_buffer.clear();
        return lines;
    }
    const QByteArray chunk = m_buffer.left(cr);
    m_buffer.remove(0, cr + 1);
    if (m_buffer.size() > MaxPending)
        m_buffer.clear();
    const QString text = QString::fromUtf8(chunk);
    for (const QString &piece : text.split(QLatin1Char('\r')))
        lines.append(piece.toLatin1());
    return lines;
}

bool SerialLineCutter::probe(const QByteArray &bytes)
{
    m_buffer.append(bytes);
    // Keeping the newest bytes lets a reply split over two reads still match.
    if (m_buffer.size() > MaxProbe)
        m_buffer.remove(0, m_buffer.size() - MaxProbe);
    return m_buffer.contains("ACK BVERSION");
}

SerialImage::Check SerialImage::check(const SerialModelValues &model, const QByteArray &image)
{
    Check c;
    // A size out of range returns before any header byte is read, not accepted and with version
    // 0.0.
    if (image.size() < model.headerEnd() || image.size() > MaxImageSize)
        return c;
    const QByteArray product = image.mid(model.productOffset(), 8);
    const QByteArray maker = image.mid(model.makerOffset(), 8);
    QByteArray wantProduct(7, '\0');
    wantProduct.append(char(model.productId));
    // The explicit length keeps the closing NUL, so all 8 bytes of the field are compared.
    const QByteArray wantMaker("VelmarT\0", 8);
    c.major = quint8(image.at(model.majorOffset()));
    c.minor = quint8(image.at(model.minorOffset()));
    c.accepted = product == wantProduct && maker == wantMaker;
    return c;
}

int SerialFrame::dataFrameCount(qint64 imageSize)
{
    // 511 bytes give 2 frames and 512 give 3, so the last frame has room for fewer than 256 image
    // bytes, possibly none. The largest allowed image gives 65535, which still fits 16 bits.
    return int((imageSize + DataSize) / DataSize);
}

QByteArray SerialFrame::baseName(const QString &path, bool *fits)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    QTextCodec *latin1 = QTextCodec::codecForName("ISO-8859-1");
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    const QByteArray bytes = latin1->fromUnicode(name.constData(), name.size(), &state);
    // A character outside Latin-1 refuses the whole name instead of sending an altered one.
    const bool ok = state.invalidChars == 0 && bytes.size() <= MaxNameBytes;
    if (fits)
        *fits = ok;
    return ok ? bytes : QByteArray();
}

QByteArray SerialFrame::build(quint16 opcode, quint16 block, const QByteArray &data)
{
    QByteArray frame(Size, '\0');
    qToBigEndian<quint16>(opcode, frame.data());
    qToBigEndian<quint16>(block, frame.data() + 2);
    // Shorter data leaves the rest of the frame zero; longer data is cut at 256 bytes.
    memcpy(frame.data() + 4, data.constData(), size_t(qMin(data.size(), DataSize)));
    return frame;
}

QByteArray SerialFrame::writeRequest(qint64 imageSize, const QByteArray &name)
{
    QByteArray data(2, '\0');
    qToBigEndian<quint16>(quint16(dataFrameCount(imageSize)), data.data());
    // 2 count bytes, at most 252 name bytes and 2 zeros fill the 256 data bytes exactly.
    data.append(name.left(MaxNameBytes));
    data.append(2, '\0');
    return build(WriteRequest, 0, data);
}

QList<QPair<quint16, quint16>> SerialReplyCutter::feed(const QByteArray &bytes)
{
    QList<QPair<quint16, quint16>> replies;
    m_buffer.append(bytes);
    int at = 0;
    // Up to three bytes wait for the next call: 6 bytes give one reply and leave 2.
    while (m_buffer.size() - at >= 4) {
        const auto *p = reinterpret_cast<const uchar *>(m_buffer.constData() + at);
        replies.append({qFromBigEndian<quint16>(p), qFromBigEndian<quint16>(p + 2)});
        at += 4;
    }
    m_buffer.remove(0, at);
    return replies;
}
