/*
 * Picks the identify and POST values out of a reply's text and words the POST error.
 */
#include "QueryReply.h"

#include <QStringList>

namespace QueryReply {

Values read(const QString &text)
{
    Values v;
    // In "ACK QUERY ID=ON POST=3" the first two tokens are skipped, identify becomes 1, and POST=3
    // ends the reading.
    for (const QString &token : text.split(QLatin1Char(' '))) {
        if (!token.contains(QLatin1Char('=')))
            continue;
        const QString value = token.section(QLatin1Char('='), 1, 1);
        if (token.contains(QLatin1String("ID")))
            v.identify = value == QLatin1String("ON") ? 1 : 0;
        if (token.contains(QLatin1String("POST"))) {
            bool ok = false;
            const int post = value.toInt(&ok, 10);
            if (ok && post != 0) {
                v.postError = post;
                return v;
            }
        }
    }
    return v;
}

QString postErrorDetail(int post)
{
    // Widened to 64 bits before negating, as the lowest int has no positive int counterpart.
    const QString hex = post < 0 ? QStringLiteral("-") + QString::number(-qint64(post), 16)
                                 : QString::number(post, 16);
    return QStringLiteral("Device reports a POST error of : 0x") + hex;
}

} // namespace QueryReply
