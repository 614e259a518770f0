#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace corvan {

// A destination port as the window accepts it: a decimal number of 1 to 65535.
bool parsePort(const QString &text, int *port = nullptr);

// What an input's controls say, for one logic input entry.
struct LogicInChoice
{
    int mode = 0;    // 0 none, 1 digital, 2 telephony
    int trigger = 0; // 0 rising, 1 falling, 2 both
    bool binary = false;
    bool udp = true;
    QString riseData;
    QString fallData;
    QString ip;
    int port = 0;
};

// The set command object {"set":"/preset/logic_in/n","value":entry}; "mode" only above 2.0.
QJsonObject logicInSet(int input, const LogicInChoice &choice, double version);

// One action of a stored entry as the editors show it.
struct ActionView
{
    bool active = false;
    bool binary = false;
    bool tcp = false;
    QByteArray bytes;
};

// A stored logic input entry as the controls show it.
struct LogicInView
{
    int mode = 0;     // mode box index
    int trigger = -1; // -1: leave the trigger box alone
    bool readActions = false;
    QString ip;
    int port = 0;
    ActionView rise;
    ActionView fall;
    int polarity = 1; // telephony: 0 active high, 1 active low
    bool tcp = false; // protocol of the active edges (rising first)
};
LogicInView logicInView(const QJsonObject &entry, double version);

// Bytes of an action's data: base64 for the "bin" actions (bad base64 gives nothing), else Latin-1.
QByteArray decodeActionData(const QString &action, const QString &data);

// The stored event list, cut to the entries a signed 8-bit index reaches.
QJsonArray eventList(const QJsonObject &eventsReply);
// First entry whose "trigger" equals the text, or -1.
int eventIndex(const QJsonArray &events, const QString &trigger);
// Last port entry whose "mode" is not "general_purpose", or -1.
int telephonyPortIndex(const QJsonArray &ports);

// What a group's controls say for one event entry.
struct EventChoice
{
    bool enabled = false;
    bool local = true;
    bool udp = true;
    bool binary = false; // the editor's hex mode
    QByteArray bytes;    // the editor's bytes
    QString address;
    QString port;
    QString localData; // Local: the data of the entry; empty gives a free entry
};

// The entry for a trigger. Local choices with no local data give a free entry.
QJsonObject eventEntry(const QString &trigger, const EventChoice &choice);

// Whether a remote choice has a sendable address (a valid IPv4 text) and port (1 to 65535).
bool eventDestinationValid(const EventChoice &choice);

// Picks the index for a trigger in a working copy of the list, writes the entry there and
// returns the set command; an empty object when the list has neither the trigger nor a free entry.
QJsonObject placeEvent(QJsonArray &working, const QString &trigger, const QJsonObject &entry);

// The local command of a connect/disconnect entry: {"set":"/preset/logic_out/n","value":v}.
QString localLogicOutCommand(int output, int value);
// Reads such a command back: false when the data is not of that form.
bool parseLocalLogicOutCommand(const QString &data, int *output, int *value);

// A stored event uri: scheme kind and the address and port after "://".
struct UriView
{
    bool tcp = false;
    bool binary = false;
    QString address;
    QString port;
};
UriView uriView(const QString &uri);

// The power source field text and the PoE+ flag of a status "value".
QString powerSourceText(const QJsonObject &status, bool *poePlus);
// Gain text of a USB host volume, as printf %g.
QString gainText(double gain);

} // namespace corvan
