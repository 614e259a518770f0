/*
 * Writes and reads the XML frame of preset files and shows the boxes for files that are turned
 * down. Writer puts out the header in its constructor and leaves SNAPSHOT_DATA open until
 * finish(). The reading functions share no state: each parses the bytes afresh. checkInfo(),
 * checkPackedInfo() and readData() skip to the start tag they need and then collect end elements
 * up to the end of the document, not just up to the matching end tag.
 */
#include "SnapshotFile.h"
#include "PlainBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QXmlStreamReader>

namespace TavroSnapshot {

const char *const versionWarningTitle = "Version Warning";
const char *const versionWarningText = "The version of the saved preset configuration file is "
                                       "not supported by the version of this device or plugin.";
const char *const corruptFileTitle = "Corrupt preset file";
const char *const corruptFileText
    = "The selected preset file is corrupt and cannot be loaded into the device.";
const char *const incompatibleFileTitle = "Incompatible preset file";
const char *const incompatibleFileText
    = "The selected preset file was created from an older version of the device, and is "
      "incompatible with this newer version.";

namespace {
// Called from the initializer of m_xml, so the array is cleared before the stream writer starts on
// it.
QByteArray *emptied(QByteArray *out)
{
    out->clear();
    return out;
}
} // namespace

// out must not be null and must outlive the writer, as the destructor may still write the closing
// tags to it.
Writer::Writer(QByteArray *out, const Info &info)
    : m_xml(emptied(out))
{
    m_xml.setAutoFormatting(true);
    m_xml.writeStartDocument();
    m_xml.writeStartElement(QStringLiteral("SNAPSHOT_FILE"));
    m_xml.writeStartElement(QStringLiteral("SNAPSHOT_INFO"));
    m_xml.writeTextElement(QStringLiteral("FILE_VER"), info.fileVersion);
    m_xml.writeTextElement(QStringLiteral("PRODUCT_ID"), info.productId);
    m_xml.writeTextElement(QStringLiteral("PRODUCT_NAME"), info.productName);
    m_xml.writeTextElement(QStringLiteral("PRODUCT_MCU_VER"), info.mcuVersion);
    m_xml.writeEndElement();
    // Stays open, so that element() and beginGroup() write inside it.
    m_xml.writeStartElement(QStringLiteral("SNAPSHOT_DATA"));
}

Writer::~Writer()
{
    finish();
}

void Writer::element(const QString &name, const QString &text)
{
    if (!m_finished)
        m_xml.writeTextElement(name, text);
}

void Writer::beginGroup(const QString &name)
{
    if (!m_finished)
        m_xml.writeStartElement(name);
}

// No depth is counted: a call without a matching beginGroup() would close SNAPSHOT_DATA itself.
void Writer::endGroup()
{
    if (!m_finished)
        m_xml.writeEndElement();
}

void Writer::finish()
{
    if (m_finished)
        return;
    // From here on the destructor's own call and any later element or group call write nothing.
    m_finished = true;
    // With all groups ended, these two close SNAPSHOT_DATA and SNAPSHOT_FILE; writeEndDocument()
    // closes whatever a forgotten endGroup() left open.
    m_xml.writeEndElement();
    m_xml.writeEndElement();
    m_xml.writeEndDocument();
}

namespace {

// Walks the document from the current position and hands every end element with the
// character data collected since the last start element. An element without text gets an empty
// text, not the whitespace in front of it: neither is a value, so both fall back alike.
template <typename F> bool eachEndElement(QXmlStreamReader &xml, F &&f)
{
    QString text;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            text.clear();
            break;
        case QXmlStreamReader::Characters:
            // Appended, because the text of one element can arrive in several pieces.
            text += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            f(xml.name().toString(), text);
            // Keeps a child's text from its parent: with B holding "x" inside A, f gets B with
            // "x", then A with just the characters that follow B's end tag.
            text.clear();
            break;
        default:
            break;
        }
    }
    // atEnd() is also true after an XML error, so the loop's end alone does not tell a whole
    // document from a broken one.
    return !xml.hasError();
}

// Leaves the reader on the start tag found, so a walk that follows begins with that element's
// contents. False covers both a missing element and an error before it.
bool skipTo(QXmlStreamReader &xml, const QString &name)
{
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == name)
            return true;
    }
    return false;
}

} // namespace

bool checkInfo(const QByteArray &file, const Requirements &req)
{
    QXmlStreamReader xml(file);
    if (!skipTo(xml, QStringLiteral("SNAPSHOT_INFO")))
        return false;
    // Each finding stays true once made, so a later element of the same name cannot undo it.
    bool versionOk = false;
    bool nameOk = false;
    bool mcuOk = false;
    const double wanted = req.fileVersion.toDouble();
    const quint32 minMcu = req.toVersion ? req.toVersion(req.minMcuVersion) : 0;
    const bool complete = eachEndElement(xml, [&](const QString &name, const QString &text) {
        if (name == QLatin1String("FILE_VER")) {
            bool ok = false;
            // Compared as decimal numbers: with "1.0" wanted, "1.2" passes and "0.9" fails; text
            // that is no number fails through ok.
            const double v = text.toDouble(&ok);
            versionOk = versionOk || (ok && v >= wanted);
        } else if (name == QLatin1String("PRODUCT_NAME")) {
            nameOk = nameOk || (!text.isEmpty() && text == req.productName);
        } else if (name == QLatin1String("PRODUCT_MCU_VER")) {
            // The first character is dropped from the file's text only: "V1.2" is converted as
            // "1.2", while minMcuVersion is converted as it stands.
            mcuOk = mcuOk
                || (!text.isEmpty() && req.toVersion && req.toVersion(text.mid(1)) >= minMcu);
        }
    });
    return (complete || req.keepFindingsOnError) && versionOk && nameOk && mcuOk;
}

namespace {
// a.b is compared as a.b.0.
QString threeParts(const QString &version)
{
    // "1.2" becomes "1.2.0"; "1" and "1.2.3" have no single dot and stay as they are.
    return version.count(QLatin1Char('.')) == 1 ? version + QStringLiteral(".0") : version;
}
} // namespace

InfoCheck checkPackedInfo(const QByteArray &file, const PackedRequirements &req)
{
    QXmlStreamReader xml(file);
    if (!skipTo(xml, QStringLiteral("SNAPSHOT_INFO")))
        return InfoCheck::Corrupt;
    bool versionOk = false;
    bool nameOk = false;
    bool mcuOk = false;
    // Without a converter both limits are 0, but the tests below ask for pack again, so FILE_VER
    // is never accepted then.
    const auto &pack = req.toVersion;
    const quint32 wanted = pack ? pack(threeParts(req.fileVersion)) : 0;
    const quint32 minMcu = pack ? pack(req.minMcuVersion) : 0;
    // The result of the walk is not used: after an XML error the findings made up to that point
    // decide.
    eachEndElement(xml, [&](const QString &name, const QString &text) {
        if (name == QLatin1String("FILE_VER"))
            versionOk = versionOk || (pack && pack(threeParts(text)) >= wanted);
        else if (name == QLatin1String("PRODUCT_NAME"))
            nameOk = nameOk || req.productNames.contains(text);
        else if (name == QLatin1String("PRODUCT_MCU_VER"))
            mcuOk = mcuOk || text == QLatin1String("OFFLINE")
                || (pack && !text.isEmpty() && pack(text.mid(1)) >= minMcu);
    });
    return versionOk && nameOk && mcuOk ? InfoCheck::Accepted : InfoCheck::Incompatible;
}

QVector<Element> readData(const QByteArray &file, bool *found, bool *complete)
{
    QVector<Element> out;
    QXmlStreamReader xml(file);
    const bool has = skipTo(xml, QStringLiteral("SNAPSHOT_DATA"));
    if (found)
        *found = has;
    // Set before the early return, so the caller's flag has a value even when SNAPSHOT_DATA is
    // missing.
    if (complete)
        *complete = false;
    if (!has)
        return out;
    // A group's own name comes after its children, since elements are recorded at their end tags.
    // After an XML error the elements read so far are still returned, and only complete tells the
    // difference.
    const bool clean = eachEndElement(xml, [&](const QString &name, const QString &text) {
        out.append(Element(name, text));
    });
    if (complete)
        *complete = clean;
    return out;
}

QString threePartMajorMinorText(quint32 version)
{
    // 0x01020003 gives "V1.2": the top byte is 1, the next one 2, and the low 16 bits are dropped.
    return QStringLiteral("V%1.%2").arg(version >> 24).arg((version >> 16) & 0xFF);
}

void showVersionWarning()
{
    PlainBox::show(QString::fromLatin1(versionWarningTitle), QString::fromLatin1(versionWarningText),
        QMessageBox::Ok, QMessageBox::Ok, PlainBox::WhereQtPuts);
}

bool isWellFormed(const QByteArray &file)
{
    QXmlStreamReader xml(file);
    while (!xml.atEnd())
        xml.readNext();
    return !xml.hasError();
}

void showRefusal(const QByteArray &file)
{
    // Refused whole either way; a damaged file is named as such, not as a version problem.
    if (!isWellFormed(file))
        showCentredMessage(QString::fromLatin1(corruptFileTitle), QString::fromLatin1(corruptFileText));
    else
        showVersionWarning();
}

void showCentredMessage(const QString &title, const QString &text)
{
    PlainBox::show(title, text);
}

} // namespace TavroSnapshot
