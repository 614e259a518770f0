#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// The command grammar of the simple Dante adapters: what a model has (its parameters, tables
// and orders, all data), how replies read and how commands and preset texts are written.
namespace SimpleIo {

enum class Kind
{
    Identify, // ID: reply "ON"
    Gain, // IGn: the model's gain table, last entry for any other text
    Phantom, // PPn: 1/0 sent, "ON" reported, "ON"/"OFF" in presets
    Pad, // IPn: as phantom
    Source, // ISn: "A", "B", anything else "A+B"
    Volume, // OVn: decimal dB
    Mute, // OMn: 1/0 sent, "ON" reported, "1"/"0" in presets
    OutputGain, // OGn: the model's output gain table, last entry for any other text
};

struct Param
{
    QString key; // preset key and control name, "IG1"
    Kind kind;
    int channel; // 1-based; 0 for ID
    QString match; // what a QUERY token must contain: the key, or the word alone ("IG")
};

struct GainStep
{
    QString text; // combo item
    QString value; // in commands, replies and presets
};

// A choice made with radio buttons: one object name per table row, "%1" for the channel.
struct RadioGroup
{
    Kind kind;
    QStringList buttons;
};

struct ModelSpec
{
    QString model;
    int inputs = 0; // TX channels and input indicators
    int outputs = 0; // RX channels and output indicators
    QVector<GainStep> gains;
    QVector<GainStep> outputGains;
    // Choices shown as radio buttons; a gain group takes the place of the gain combo box.
    QVector<RadioGroup> radioGroups;
    QString phantomBox = QStringLiteral("in_%1_phantom_checkBox");
    // QUERY keys in the order parsed and shown; one data slot each, in this order.
    QVector<Param> queryKeys;
    // SNAPSHOT_DATA elements in the order written.
    QVector<Param> presetKeys;
    // The commands of a bulk send after a preset load, in order.
    QVector<Param> sendAllOrder;
    // Whether a preset sets the gain boxes with their signals live (sends a changed gain at once).
    bool presetGainLive = false;
};

// The radio buttons of a kind's choice, empty when the model shows it otherwise.
QStringList radioButtons(const ModelSpec &spec, Kind kind);
// An object name of the form for a channel ("%1" replaced when present).
QString widgetName(const QString &pattern, int channel);

// The models of this family, by model name; null for any other.
const ModelSpec *modelSpec(const QString &model);
const QVector<const ModelSpec *> &allModels();

enum class ReplyKind
{
    Query,
    Lock,
    Levels,
    Reload, // "ACK LOAD" or "ACK DEFAULTS": query again
    Other, // acknowledgements, refusals: the framework's
};

// Substring tests in order, so "NACK QUERY" counts as a query reply.
ReplyKind classify(const QString &text);

// The value of a KEY=VALUE token, cut at the first LF and then the first CR.
QString tokenValue(const QString &token);

struct Stored
{
    int slot; // index into queryKeys
    int value;
};
// Every QUERY token with "=" tested against every key by substring; a volume that is no
// number stores nothing (as 0 it would show full volume): the slider keeps its value.
QVector<Stored> parseQuery(const ModelSpec &spec, const QString &text);

// The lock state of an "ACK LOCKP" reply; false when it has fewer than three words.
bool parseLock(const QString &text, bool *locked);

struct Level
{
    bool output;
    int index; // 0-based
    quint8 state; // 0 red, 1 green, other unlit
};
// TXn/RXn from the third word on, hexadecimal, low byte (0 when not hexadecimal); channels
// the model lacks are left out.
QVector<Level> parseLevels(const ModelSpec &spec, const QString &text);

int gainIndex(const ModelSpec &spec, const QString &value);
int outputGainIndex(const ModelSpec &spec, const QString &value);
int sourceIndex(const QString &value);
QString sourceValue(int index); // "A", "B", "A+B"; empty outside

// The command for a parameter at a control state: gain index, switch 0/1, source index,
// volume dB. Empty when the state has no command (an index outside its table, as when no
// radio button of the group is checked).
QByteArray command(const ModelSpec &spec, const Param &p, int state);

// The preset text of a control state; empty when no element is written. A radio group with
// no button checked writes its last row.
QString presetText(const ModelSpec &spec, const Param &p, int state);
// The control state a preset text gives; false when the text leaves the control as it is
// (a volume that is no number, which as 0 would be full volume).
bool presetState(const ModelSpec &spec, const Param &p, const QString &text, int *state);

const Param *findPreset(const ModelSpec &spec, const QString &key);

} // namespace SimpleIo
