#include "Aes67AnalogWindow.h"

#include "PluginSnapshot.h"
#include "VmLED.h"

#include <cmath>

namespace Aes67Analog {

int roundHalfUp(double value)
{
    return int(std::floor(value + 0.5));
}

QByteArray outputMuteCommand(int output, bool muted)
{
    return QStringLiteral("OM %1 %2\r").arg(output).arg(muted ? 1 : 0).toLatin1();
}

QByteArray outputVolumeCommand(int output, double gainDb)
{
    return QStringLiteral("OV %1 ").arg(output).toLatin1()
        + QStringLiteral("%1\r").arg(roundHalfUp(gainDb)).toLatin1();
}

QByteArray inputSelectCommand(int input, InputSource source)
{
    static const char *const endings[] = { "A\r", "B\r", "A+B\r" };
    return QStringLiteral("IS %1 ").arg(input).toLatin1() + endings[source];
}

void showStreamStatus(VmLED *led, int status)
{
    if (status == 0 || status == 1) {
        led->setColor(QColor(status == 0 ? "green" : "red"));
        led->setState(true);
    } else {
        led->setState(false);
    }
}

bool checkSnapshotInfo(const QByteArray &file, const TavroPlugin *plugin)
{
    const taDevice *dev = plugin ? plugin->device() : nullptr;
    // The versions are read by the device list's own parser: without a list nothing is taken.
    // A document that breaks off fails too, though its header was good: applied up to the break
    // and re-sent, it would leave the device half set. The loaders then name the file damaged.
    return dev && dev->deviceList() && TavroSnapshot::checkDeviceInfo(plugin, file);
}

} // namespace Aes67Analog
