#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// The five AES67 analog panels as tables: channels, keys and value texts. Everything that
// differs between the models is here; the window and the parser only walk the tables.
namespace Aes67Analog {

// What a key controls on its channel.
enum class Param
{
    Identify, // ID
    Gain, // IGn: index into the model's gain table
    Phantom, // PPn
    Pad, // IPn: pad box (Nimbro+) or pro/consumer buttons (Gavrel+)
    Select, // ISn: source A, B, A+B
    Volume, // OVn, whole dB
    Mute, // OMn
};

struct Key
{
    Param param;
    int channel; // 0 for ID
    QString name() const;
};
inline bool operator==(const Key &a, const Key &b)
{
    return a.param == b.param && a.channel == b.channel;
}

struct Model
{
    QString name; // the model id, as the device tree names it
    int inputs = 0;
    int outputs = 0;
    QStringList gains; // the four gain texts of the commands and files, index 0 first
    QVector<Key> dataModel; // the DataModel members, in their order
    QVector<Key> queryKeys; // the keys of "ACK QUERY", in the order each token is tested
    QVector<Key> presetKeys; // the SNAPSHOT_DATA elements, in file order
    QVector<Key> sendOrder; // the commands a preset load queues, in order
    int minGain = -60; // the output faders' range
    // Inputs with a control of this kind, 1-based.
    QVector<int> inputsWith(Param p) const;
};

const Model &dessar();
const Model &tessik();
const Model &gavrelPlus();
const Model &nimbroPlus();
const Model &fasker();
// The five above.
const QVector<const Model *> &allModels();
// The Bluetooth unit's analog part: inputs 1 and 2 carry its Bluetooth audio and have no
// controls, inputs 3 and 4 a source select; not one of the five.
const Model &tessikBt();

// {valid, value}: a reported value that has not been shown yet.
struct ParamValue
{
    bool valid = false;
    int value = 0;
};

// The device's state as last read, one member per key of the model.
class DataModel : public QObject
{
public:
    explicit DataModel(const Model &model, QObject *parent = nullptr);

    // The member of a key the model has, else null.
    ParamValue *member(const Key &key);
    const ParamValue *member(const Key &key) const;
    const QVector<Key> &keys() const { return m_keys; }

private:
    QVector<Key> m_keys;
    QVector<ParamValue> m_values;
};

// Replies as the windows read them.
enum class Reply
{
    Ignored, // also every reply holding "NACK"
    Query,
    DeviceName,
    NetworkConfig,
    Reload, // "ACK LOAD", "ACK DEFAULTS"
};
Reply classify(const QString &reply);

// A reply's bytes as the windows read them (UTF-8).
QString decodeReply(const QByteArray &bytes);

// Puts the "ACK QUERY" tokens into their members (valid set). A volume that is no integer is
// left as it was: read as 0 it would be the loudest setting.
void parseQuery(const Model &model, const QString &reply, DataModel &data);

// The name of "ACK GETDEVICENAME <name>"; false without a third word.
bool parseDeviceName(const QString &reply, QString *name);

// "ACK NETCFG" is read by BtProtocol::parseNetworkConfig (keys compared exactly).

// The value a reply token or a preset text stands for: switches 1 for "ON" (replies) or as
// the preset rule has it; gains and selections fall back to their last entry. False for a
// volume that is no number (the control keeps its value).
bool replyValue(const Model &model, Param p, const QString &text, int *value);
bool presetValue(const Model &model, Param p, const QString &text, double *value);
// The text a preset file holds for a control state (Gain: the index; Volume: dB).
QString presetText(const Model &model, Param p, double state);

// Commands; an empty array for a channel the model does not have.
QByteArray inputGainCommand(const Model &model, int input, int index);
QByteArray phantomCommand(const Model &model, int input, bool on);
QByteArray padCommand(const Model &model, int input, bool on);

// Levels of a kind-0x81 datagram: what arrived, cut to the model's strips and meters.
struct Levels
{
    QVector<int> outputs;
    QVector<int> inputs;
};
Levels readLevels(const Model &model, const QByteArray &datagram);

} // namespace Aes67Analog
