#include "PresloHeader.h"

#include <QXmlStreamReader>

namespace Preslo {

QString readProductName(const QByteArray &file)
{
    QXmlStreamReader xml(file);
    while (!xml.atEnd() && !(xml.readNext() == QXmlStreamReader::StartElement
                               && xml.name() == QLatin1String("SNAPSHOT_INFO"))) { }
    QString product;
    QString text;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            // An empty element has no text of its own: it must not take its neighbour's.
            text.clear();
            break;
        case QXmlStreamReader::Characters:
            text = xml.text().toString();
            break;
        case QXmlStreamReader::EndElement:
            if (xml.name() == QLatin1String("PRODUCT_NAME"))
                product = text;
            break;
        default:
            break;
        }
    }
    return product;
}

} // namespace Preslo
