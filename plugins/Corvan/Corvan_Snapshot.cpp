// Preset files (the window's state as snapshot sections, checked and applied section by
// section) and the device's own numbered presets.
#include "Corvan_MainWindow.h"

#include "CorvanSnapshot.h"
#include "JsonRequests.h"
#include "LoadReport.h"
#include "PluginSnapshot.h"
#include "SnapshotFile.h"

namespace {
// recvSnapshotData puts this into the header of a new file and checkSnapshotInfo hands it to the
// check of a loaded one, so a change here touches both saving and loading.
const QString FileVersion = QStringLiteral("1.0");
} // namespace

// The header goes out first, then one element per section in the order corvan::snapshotSections
// lists them. finish() has to stay last, after the final element.
void Corvan_MainWindow::recvSnapshotData(QByteArray &out)
{
    TavroSnapshot::Writer writer(&out, TavroSnapshot::deviceInfo(plugin, FileVersion));
    for (const auto &section : corvan::snapshotSections(m_data))
        writer.element(section.first, section.second);
    writer.finish();
}

// What the header said before a break in the document still counts.
bool Corvan_MainWindow::checkSnapshotInfo(const QByteArray &document)
{
    return TavroSnapshot::checkDeviceInfo(plugin, document, FileVersion, true);
}

// The header is checked before any section is read, so a refused file leaves m_data as it was.
// Sections are applied one at a time in file order with no rollback: a section skipped later on
// does not undo those already applied.
void Corvan_MainWindow::sendSnapshotData(QByteArray document)
{
    const TavroSnapshot::LoadReport report(plugin);
    if (!checkSnapshotInfo(document)) {
        TavroSnapshot::showRefusal(document);
        report.finished(false);
        return;
    }
    // This flag decides, not the length of the list: an empty list with the flag set still ends as
    // a finished load.
    bool found = false;
    const QVector<TavroSnapshot::Element> elements = TavroSnapshot::readData(document, &found);
    if (!found) {
        report.finished(false);
        return;
    }
    for (const TavroSnapshot::Element &e : elements)
        applySnapshotSection(e.first, e.second);
    report.finished(true);
}

void Corvan_MainWindow::applySnapshotSection(QString section, QString text)
{
    const corvan::SectionOutcome outcome = corvan::applySnapshotSection(m_data, section, text, poePassthroughEnabled);
    switch (outcome.result) {
    case corvan::SectionResult::Stored:
        sendStoredSet(outcome.entry);
        break;
    case corvan::SectionResult::Mixer:
        handle_mixer_changed();
        break;
    case corvan::SectionResult::Skipped:
        if (plugin && !outcome.reason.isEmpty())
            plugin->emitLogData(QStringLiteral("Preset file: %1; the section is skipped.").arg(outcome.reason));
        break;
    case corvan::SectionResult::Unknown:
        break;
    }
    // Reached after every outcome, Skipped and Unknown included, so a file of eight sections can
    // emit this eight times.
    if (plugin && !plugin->getNoConnectFlag())
        emit dataChanged();
}

void Corvan_MainWindow::sendStoredSet(QJsonObject entry)
{
    queueSet(corvan::storedSetCommand(entry), false);
}

// The confirmation is registered before the command is queued, so a reply cannot arrive ahead of
// its registration. The number travels as decimal text (3 becomes "3") and its range is not
// checked here.
void Corvan_MainWindow::storePreset(int n)
{
    const QString path = QStringLiteral("/control/save_preset");
    registerSetConfirmation(path);
    queueSet(JsonRequests::setText(path, QString::number(n)), false);
}

void Corvan_MainWindow::recallPreset(int n)
{
    const QString path = QStringLiteral("/control/load_preset");
    registerSetConfirmation(path);
    queueSet(JsonRequests::setText(path, QString::number(n)), false);
}
