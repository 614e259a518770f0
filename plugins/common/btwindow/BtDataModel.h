#pragma once

#include <QObject>
#include <QString>

namespace BtWindow {

// A reported value and whether it still waits to be shown.
template <typename T> struct Reported
{
    bool valid = false;
    T value {};
    void set(const T &v)
    {
        value = v;
        valid = true;
    }
    // The value when it waits to be shown; the flag is cleared.
    bool take(T *out)
    {
        if (!valid)
            return false;
        valid = false;
        *out = value;
        return true;
    }
};

// The values the device reported and the display has not shown yet.
class DataModel : public QObject
{
    Q_OBJECT
public:
    DataModel() { btMode.value = 1; }
    Reported<int> identify;
    Reported<QString> btName;
    Reported<int> btLockdown;
    Reported<int> btStatus;
    Reported<int> btConnectMode;
    Reported<int> btMode;
    Reported<int> inputSelect3;
    Reported<int> inputSelect4;
    Reported<int> outVolume1;
    Reported<int> outVolume2;
    Reported<int> outMute1;
    Reported<int> outMute2;
    Reported<QString> album;
    Reported<QString> artist;
    Reported<QString> song;
};

} // namespace BtWindow
