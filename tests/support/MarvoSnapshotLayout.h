/*
 * One forward pass over the XML sorts element names into an info and a data list, kept in file
 * order, and stores their texts in one map shared by both sections. The static name lists give the
 * expected order to compare with. Parsing stops at the first error, so what was read up to there
 * remains and the well-formed flag tells whether it is the whole file.
 */
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

// The Marvo preset file (version 2.0) as a test reads it back.
struct MarvoSnapshotLayout
{
    QStringList infoNames; // SNAPSHOT_INFO's elements in order
    QStringList dataNames; // SNAPSHOT_DATA's elements in order
    QMap<QString, QString> texts; // every element's text by name
    bool hasDeclaration = false;
    bool wellFormed = false;

    static MarvoSnapshotLayout read(const QByteArray &file)
    {
        MarvoSnapshotLayout out;
        QXmlStreamReader xml(file);
        QStringList *section = nullptr;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            // The reader reports a document start even when the file has no XML declaration; only
            // the version string, empty in that case, tells the two apart.
            if (token == QXmlStreamReader::StartDocument)
                out.hasDeclaration = !xml.documentVersion().isEmpty();
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QString name = xml.name().toString();
            if (name == "SNAPSHOT_INFO") {
                section = &out.infoNames;
            } else if (name == "SNAPSHOT_DATA") {
                section = &out.dataNames;
            } else if (name != "SNAPSHOT_FILE" && section) {
                *section << name;
                // This reads through to the element's end tag, and a child element inside it
                // raises a parse error, which clears the well-formed flag. A repeated name appears
                // twice in the list, while the map keeps its last text.
                out.texts[name] = xml.readElementText();
            }
        }
        out.wellFormed = !xml.hasError();
        return out;
    }

    // The 66 data elements of a complete file, in their order.
    static QStringList fullDataNames()
    {
        // The order is IG1, PP1, IG2, PP2 and so on, then the four links, then all 13 elements of
        // channel 1 before those of channel 2. The count is 4 x 2 + 4 + 4 x 13 + 2 = 66.
        QStringList names;
        for (int n = 1; n <= 4; ++n)
            names << QString("IG%1").arg(n) << QString("PP%1").arg(n);
        for (int n = 1; n <= 4; ++n)
            names << QString("LOGIC_LINK_CH%1").arg(n);
        for (int n = 1; n <= 4; ++n) {
            for (const char *e : { "BINARY_MODE_CH", "ANALOG_MSG_CH", "DIGITAL_HIGH_MSG_CH",
                     "DIGITAL_LOW_MSG_CH", "TERM_MSG_CH", "TERM_CR_CH", "TERM_LF_CH",
                     "IP_ADDR_CH", "IP_PORT_CH", "LOGIC_MODE_CH", "DIGITAL_TRIGGERS_CH",
                     "ANALOG_STEPS_CH", "ANALOG_TIME_CH" })
                names << QString(e) + QString::number(n);
        }
        return names << "CNTRL_PORT_MODE" << "EVENT_MSG_MODE";
    }

    static QStringList infoOrder()
    {
        return { "FILE_VER", "PRODUCT_ID", "PRODUCT_NAME", "PRODUCT_MCU_VER" };
    }
};
