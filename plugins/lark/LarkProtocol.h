#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace lark {

// One reported value and whether the window has shown it yet.
template <typename T> struct Param
{
    bool changed = false;
    T value{};

    void set(const T &v)
    {
        value = v;
        changed = true;
    }
    // True once when the refresh should show the value; clears the flag.
    bool take(bool force)
    {
        const bool show = force || changed;
        changed = false;
        return show;
    }
};

// The bridge's last reported values, filled by the parser and shown by the window's refresh.
class DataModel : public QObject
{
    Q_OBJECT
public:
    explicit DataModel(QObject *parent = nullptr);

    Param<bool> identify;
    Param<QString> friendlyName;
    Param<bool> pairingLock;
    Param<int> btState;
    Param<int> connectMode;
    Param<int> audioBridging;
    Param<int> pelkoBtLevel;
    Param<int> pelkoAuxLevel;
    Param<bool> auxDetected;
    Param<int> auxLevel;
    Param<bool> stereo;
    Param<QString> album;
    Param<QString> artist;
    Param<QString> track;
};

// What one reply line changes; unset fields change nothing.
struct Reply
{
    bool refused = false;              // "NACK" anywhere: forced refresh, nothing else
    std::optional<QString> firmware;   // "ACK VERSION" with three words: connected
    bool query = false;                // "ACK QUERY": dialog, poll cycle, controls enabled
    std::optional<bool> idButton;      // "ACK ID": the button only, not the stored value
    bool defaults = false;             // "ACK DEFAULTS": connect again in 1 s
    bool audioBridgingAck = false;     // "ACK BTMODE" with its word: controls enabled again
    bool resetMissedPolls = false;     // "ACK BTS" with its word
    std::optional<int> rssi;           // dBm, -128 for "NONE"
    std::optional<QString> connectedDevice;
    bool refresh = false;              // the refresh without force

    // Values for the model.
    std::optional<bool> identify;
    std::optional<QString> friendlyName;
    std::optional<bool> pairingLock;
    std::optional<int> btState;
    std::optional<int> connectMode;
    std::optional<int> audioBridging;
    std::optional<int> pelkoBtLevel;
    std::optional<int> pelkoAuxLevel;
    std::optional<bool> auxDetected;
    std::optional<int> auxLevel;
    std::optional<bool> stereo;
    std::optional<QString> album;
    std::optional<QString> artist;
    std::optional<QString> track;
};

Reply parse(const QByteArray &line);
// Stores the reply's values in the model and marks them changed.
void store(const Reply &reply, DataModel &model);

// The texts of the Bluetooth states; empty for any other value.
QString stateText(int state);

// One poll cycle's commands for the stored Bluetooth state.
QList<QByteArray> pollCommands(int btState);
// "BTN %1\r": blanks as middle dots, Latin-1; CR and LF are left out so the name stays one
// command. Empty when the name is empty.
QByteArray nameCommand(const QString &name);
QByteArray pelkoLevelCommand(double bt, double aux);
QByteArray auxLevelCommand(double aux);

} // namespace lark
