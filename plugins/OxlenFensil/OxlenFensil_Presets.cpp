// Preset files: fifteen stored sections as JSON text in the common snapshot frame, written
// back to the device one set per section (seven for the mixer) when loaded.
#include "OxlenFensil_MainWindow.h"
#include "ui_OxlenFensil_MainWindow.h"

#include "JsonRequests.h"
#include "LoadReport.h"
#include "PluginSnapshot.h"
#include "SnapshotFile.h"
#include "TavroPlugin.h"
#include "taDevice.h"

using namespace Fensil;


bool OxlenFensil_MainWindow::checkSnapshotInfo(QByteArray file)
{
    return TavroSnapshot::checkDeviceInfo(m_plugin, file, QStringLiteral("1.0"), true);
}

void OxlenFensil_MainWindow::recvSnapshotData(QByteArray &out)
{
    TavroSnapshot::Writer writer(&out, TavroSnapshot::deviceInfo(m_plugin));
    for (const PresetElement &e : presetElements)
        writer.element(QLatin1String(e.element), QString::fromUtf8(jsonToBytes(section(e.section))));
    writer.finish();
}

void OxlenFensil_MainWindow::sendSnapshotData(QByteArray file)
{
    const TavroSnapshot::LoadReport report(m_plugin);
    if (!checkSnapshotInfo(file)) {
        TavroSnapshot::showRefusal(file);
        report.finished(false);
        return;
    }
    ui->plugin_frame->setEnabled(false);
    m_presetPending.clear();
    bool found = false;
    const QVector<TavroSnapshot::Element> elements = TavroSnapshot::readData(file, &found);
    for (const TavroSnapshot::Element &e : elements)
        applySnapshotSection(e.first, e.second);
    // Nothing queued: nothing will answer, so the frame comes back now.
    if (m_presetPending.isEmpty())
        ui->plugin_frame->setEnabled(true);
    report.finished(found);
}

void OxlenFensil_MainWindow::queuePresetSet(const QString &path, const QJsonValue &value)
{
    m_presetPending.enqueue(path);
    queueSet(path, value, true);
}

// The set queue sends one request at a time, so the load's answers come in queue order;
// the frame comes back with the answer to the last of them, a refusal too, so that the
// window is not left disabled for good.
void OxlenFensil_MainWindow::presetSetAnswered(const QString &path)
{
    if (m_presetPending.isEmpty() || m_presetPending.head() != path)
        return;
    m_presetPending.dequeue();
    if (m_presetPending.isEmpty())
        endPresetLoad();
}

// True when the request on the wire is the preset load's next set.
bool OxlenFensil_MainWindow::presetSetInHand() const
{
    if (m_presetPending.isEmpty() || !m_plugin)
        return false;
    const QJsonObject request = jsonObjectFromBytes(m_plugin->asciiRequestInFlight());
    return request.value(QLatin1String("set")).toString() == m_presetPending.head();
}

void OxlenFensil_MainWindow::endPresetLoad()
{
    m_presetPending.clear();
    ui->plugin_frame->setEnabled(true);
}

// Each section goes to its element's own path, whatever "param" the file holds.
void OxlenFensil_MainWindow::applySnapshotSection(const QString &name, const QString &text)
{
    const Section s = presetSection(name);
    if (s != SectionCount) {
        section(s) = jsonObjectFromBytes(text.toUtf8());
        taDevice *dev = m_plugin ? m_plugin->device() : nullptr;
        QString skipped;
        for (const PresetSet &set : presetSets(s, section(s), dev ? dev->address() : QHostAddress(), &skipped))
            queuePresetSet(set.first, set.second);
        if (!skipped.isEmpty() && m_plugin)
            m_plugin->emitLogData(skipped);
    }
    if (m_plugin && !m_plugin->getNoConnectFlag())
        emit dataChanged();
}
