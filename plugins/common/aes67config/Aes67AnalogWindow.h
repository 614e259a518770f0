#pragma once

#include <QByteArray>

class TavroPlugin;
class VmLED;

// What the AES67 analog windows share beside the page: their command texts and the preset
// header check.
namespace Aes67Analog {

// Nearest integer, an exact half going up (2.5 gives 3, -2.5 gives -2).
int roundHalfUp(double value);

QByteArray outputMuteCommand(int output, bool muted);
QByteArray outputVolumeCommand(int output, double gainDb);

enum InputSource
{
    SourceA,
    SourceB,
    SourceAB,
};
QByteArray inputSelectCommand(int input, InputSource source);

// A stream status on its LED: 0 green and lit, 1 red and lit, anything else dark (colour kept).
void showStreamStatus(VmLED *led, int status);

// The preset header check: SNAPSHOT_INFO present, FILE_VER at least 1.0, PRODUCT_NAME the
// bound device's model, PRODUCT_MCU_VER (after its first character) not below the factory's
// minimum, both read by the device list's own version parser.
bool checkSnapshotInfo(const QByteArray &file, const TavroPlugin *plugin);

} // namespace Aes67Analog
