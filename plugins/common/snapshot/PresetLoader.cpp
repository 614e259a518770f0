#include "PresetLoader.h"

#include "SnapshotFile.h"

#include <QVector>
#include <QXmlStreamReader>

namespace TavroSnapshot {

PresetLoad applyPreset(const QByteArray &file, bool headerAccepted,
    const std::function<void(const QString &, const QString &)> &apply)
{
    if (!headerAccepted)
        return PresetLoad::Refused;
    QXmlStreamReader xml(file);
    bool found = false;
    while (!found && !xml.atEnd())
        found = xml.readNext() == QXmlStreamReader::StartElement
            && xml.name() == QLatin1String("SNAPSHOT_DATA");
    if (!found)
        return PresetLoad::NoData;
    // Collected first: a file that breaks off later is refused whole, never half-applied.
    QVector<Element> elements;
    QString text;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            text.clear();
            break;
        case QXmlStreamReader::Characters:
            text += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            elements.append(Element(xml.name().toString(), text));
            text.clear();
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        return PresetLoad::Malformed;
    if (apply) {
        for (const Element &e : elements)
            apply(e.first, e.second);
    }
    return PresetLoad::Loaded;
}

PresetLoad loadPreset(const QByteArray &file, const PresetCalls &calls)
{
    const bool accepted = calls.checkHeader && calls.checkHeader(file);
    const PresetLoad result = applyPreset(file, accepted, calls.apply);
    if (result == PresetLoad::Refused || result == PresetLoad::Malformed) {
        if (calls.refused)
            calls.refused();
        else
            showRefusal(file);
    } else if (result == PresetLoad::Loaded && calls.sendAll) {
        calls.sendAll();
    }
    if (calls.finished)
        calls.finished(result == PresetLoad::Loaded);
    return result;
}

} // namespace TavroSnapshot
