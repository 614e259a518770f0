#pragma once

// Header-only preset files for a plug-in's window: the header from the bound device and
// factory, the check against them, and the load that reports through presetLoadFinished.

#include "HeaderOnlySnapshot.h"
#include "LoadReport.h"
#include "TavroPlugin.h"

namespace TavroSnapshot {

// The device list's two-part version conversions, plain "a.b" when no list is bound.
inline quint32 deviceVersion(const TavroPlugin *plugin, const QString &text)
{
    taDevice *dev = plugin ? plugin->device() : nullptr;
    taDevices *list = dev ? dev->deviceList() : nullptr;
    return list ? list->shortVersionFromString(text) : taDevices::twoPartVersion(text);
}

inline QString deviceVersionText(const TavroPlugin *plugin, quint32 version)
{
    taDevice *dev = plugin ? plugin->device() : nullptr;
    taDevices *list = dev ? dev->deviceList() : nullptr;
    return list ? list->shortVersionToString(version) : taDevices::twoPartText(version);
}

// FILE_VER at least fileVersion, PRODUCT_NAME the device's model, PRODUCT_MCU_VER not below
// the factory's minimum; keepFindingsOnError as in Requirements.
inline bool checkDeviceInfo(const TavroPlugin *plugin, const QByteArray &file,
    const QString &fileVersion = QStringLiteral("1.0"), bool keepFindingsOnError = false)
{
    taDevice *dev = plugin ? plugin->device() : nullptr;
    if (!dev || !plugin->factory())
        return false;
    Requirements req;
    req.fileVersion = fileVersion;
    req.productName = dev->model();
    req.minMcuVersion = plugin->factory()->minMcuVersion();
    req.toVersion = [plugin](const QString &text) { return deviceVersion(plugin, text); };
    req.keepFindingsOnError = keepFindingsOnError;
    return checkInfo(file, req);
}

// The header of a file taken from the bound device.
inline Info deviceInfo(const TavroPlugin *plugin, const QString &fileVersion = QStringLiteral("1.0"))
{
    taDevice *dev = plugin ? plugin->device() : nullptr;
    Info info;
    info.fileVersion = fileVersion;
    info.productId = plugin && plugin->factory() ? plugin->factory()->productId() : QString();
    info.productName = dev ? dev->model() : QString();
    info.mcuVersion = deviceVersionText(plugin, dev ? dev->mcuVersion() : 0);
    return info;
}

inline void writeHeaderOnly(const TavroPlugin *plugin, QByteArray &out,
    const QString &fileVersion = QStringLiteral("1.0"))
{
    headerOnlySnapshot(out, deviceInfo(plugin, fileVersion));
}

// Runs check on the file; a refused file gets the refusal box (showRefusal). Reports through
// presetLoadFinished: true only for an accepted file that has SNAPSHOT_DATA.
template <typename Check> bool loadHeaderOnly(TavroPlugin *plugin, const QByteArray &file, Check &&check)
{
    const LoadReport report(plugin);
    const bool ok = loadHeaderOnlySnapshot(file, bool(check(file)));
    report.finished(ok);
    return ok;
}

} // namespace TavroSnapshot
