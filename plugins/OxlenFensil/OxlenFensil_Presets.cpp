// Preset files: fifteen stored sections as JSON text in the common snapshot frame, written
// back to the device one set per section (seven for the mixer) when loaded.
#include "OxlenFensil_MainWindow.h"
#include "ui_OxlenFensil_MainWindow.h"

#include "JsonRequests.h"
#include "PluginSnapshot.h"
#include "SnapshotFile.h"
#include "TavroPlugin.h"
#include "taDevice.h"

#include <QJsonArray>
#include <QPointer>

using namespace Fensil;

namespace {

struct FileSection
{
    const char *element;
    Section section;
};
const FileSection fileSections[] = { { "SYSTEM_NETWORK", SystemNetwork }, { "SYSTEM_NOTIFICATIONS", SystemNotifications },
    { "SYSTEM_METERING", SystemMetering }, { "SYSTEM_FUNC_GEN", SystemFunctionGen }, { "SYSTEM_USB", SystemUsb },
    { "SYSTEM_BLUETOOTH", SystemBluetooth }, { "SYSTEM_VOICE_CUE", SystemVoiceCue }, { "PRESET_RX", PresetDanteRx },
    { "PRESET_TX", PresetDanteTx }, { "PRESET_USB_PLAYBACK", PresetUsbPlayback },
    { "PRESET_USB_RECORD", PresetUsbRecord }, { "PRESET_BT_SINK", PresetBtSink }, { "PRESET_BT_SOURCE", PresetBtSource },
    { "PRESET_VOICE_CUE", PresetVoiceCue }, { "PRESET_MIXER", PresetMixer } };

} // namespace

bool OxlenFensil_MainWindow::checkSnapshotInfo(QByteArray file)
{
    taDevice *dev = m_plugin ? m_plugin->device() : nullptr;
    if (!dev || !m_plugin->factory())
        return false;
    TavroSnapshot::Requirements req;
    req.fileVersion = QStringLiteral("1.0");
    req.productName = dev->model();
    req.minMcuVersion = m_plugin->factory()->minMcuVersion();
    TavroPlugin *plugin = m_plugin;
    req.toVersion = [plugin](const QString &text) { return TavroSnapshot::deviceVersion(plugin, text); };
    req.keepFindingsOnError = true;
    return TavroSnapshot::checkInfo(file, req);
}

void OxlenFensil_MainWindow::recvSnapshotData(QByteArray &out)
{
    taDevice *dev = m_plugin ? m_plugin->device() : nullptr;
    TavroSnapshot::Info info;
    info.fileVersion = QStringLiteral("1.0");
    info.productId = m_plugin && m_plugin->factory() ? m_plugin->factory()->productId() : QString();
    info.productName = dev ? dev->model() : QString();
    info.mcuVersion = TavroSnapshot::deviceVersionText(m_plugin, dev ? dev->mcuVersion() : 0);
    TavroSnapshot::Writer writer(&out, info);
    for (const FileSection &f : fileSections)
        writer.element(QLatin1String(f.element), QString::fromUtf8(jsonToBytes(section(f.section))));
    writer.finish();
}

void OxlenFensil_MainWindow::sendSnapshotData(QByteArray file)
{
    QPointer<TavroPlugin> plugin(m_plugin);
    if (!checkSnapshotInfo(file)) {
        TavroSnapshot::showVersionWarning();
        if (plugin)
            emit plugin->presetLoadFinished(false);
        return;
    }
    ui->plugin_frame->setEnabled(false);
    m_presetLastPath.clear();
    bool found = false;
    const QVector<TavroSnapshot::Element> elements = TavroSnapshot::readData(file, &found);
    for (const TavroSnapshot::Element &e : elements)
        applySnapshotSection(e.first, e.second);
    // Nothing queued: nothing will answer, so the frame comes back now.
    if (m_presetLastPath.isEmpty())
        ui->plugin_frame->setEnabled(true);
    if (plugin)
        emit plugin->presetLoadFinished(found);
}

void OxlenFensil_MainWindow::queuePresetSet(const QString &path, const QJsonValue &value)
{
    m_presetLastPath = path;
    m_dispatcher.setSetAction(path, [this] { presetLoadAnswered(); });
    queueSet(path, value, true);
}

void OxlenFensil_MainWindow::presetLoadAnswered()
{
    if (m_presetLastPath.isEmpty())
        return;
    m_presetLastPath.clear();
    ui->plugin_frame->setEnabled(true);
}

// Each section goes to its element's own path, whatever "param" the file holds.
void OxlenFensil_MainWindow::applySnapshotSection(const QString &name, const QString &text)
{
    for (const FileSection &f : fileSections) {
        if (name != QLatin1String(f.element))
            continue;
        const QJsonObject object = jsonObjectFromBytes(text.toUtf8());
        section(f.section) = object;
        if (object.isEmpty())
            break;
        const QJsonValue value = object.value(QLatin1String("value"));
        if (f.section == PresetMixer) {
            const QJsonArray rows = value.toArray();
            for (int r = 0; r < mixerRows; ++r)
                queuePresetSet(QStringLiteral("/preset/dsp/mixer/%1").arg(r), rows.at(r).toArray());
            break;
        }
        if (f.section == SystemNetwork) {
            // Another unit's fixed address would take this one off the network.
            const QJsonObject net = value.toObject();
            taDevice *dev = m_plugin ? m_plugin->device() : nullptr;
            const QString ip = net.value(QLatin1String("static_ip")).toString();
            if (net.value(QLatin1String("ip_mode")).toString() == QLatin1String("static")
                && (!dev || QHostAddress(ip) != dev->address())) {
                if (m_plugin)
                    m_plugin->emitLogData(QStringLiteral("Preset network settings not sent: static address %1 is not "
                                                         "the device's")
                                              .arg(ip));
                break;
            }
        }
        queuePresetSet(sectionPath(f.section), value);
        break;
    }
    if (m_plugin && !m_plugin->getNoConnectFlag())
        emit dataChanged();
}
