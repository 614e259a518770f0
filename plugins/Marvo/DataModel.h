/*
 * Holds the values reported by a Marvo device, each paired with a flag that marks it as new. The
 * reply parser writes a value and sets its flag, and update_gui shows it and clears the flag, so
 * the two sides meet only in these public members.
 */
#pragma once

#include <QObject>
#include <QString>

namespace Marvo {

// One value read from the device; the reply parser sets changed, update_gui clears it.
template <typename T> struct ModelValue
{
    bool changed = false;
    // Has no default, so an int or bool needs an initializer such as { false, 1 } to start
    // defined; a QString starts empty by itself.
    T value;
};

// The device state as last reported; user edits never go through here.
class DataModel : public QObject
{
    Q_OBJECT

public:
    // Takes no parent, so whoever creates the model on the heap must see to its deletion.
    DataModel();
    ~DataModel() override;

    ModelValue<int> identify { false, 0 };
    // Arrays of four run from index 0 to 3. The gain starts at 1 with changed false, which marks
    // it as a starting value and not a reported one.
    ModelValue<int> inputGain[4] { { false, 1 }, { false, 1 }, { false, 1 }, { false, 1 } };
    ModelValue<int> phantomPower[4] { { false, 0 }, { false, 0 }, { false, 0 }, { false, 0 } };
    ModelValue<int> logicInLevel[4] { { false, 0 }, { false, 0 }, { false, 0 }, { false, 0 } };
    ModelValue<bool> logicInState[4] { { false, false }, { false, false }, { false, false },
        { false, false } };
    ModelValue<bool> logicOutState[4] { { false, false }, { false, false }, { false, false },
        { false, false } };
    ModelValue<int> logicOutLink[4] { { false, 0 }, { false, 0 }, { false, 0 }, { false, 0 } };
    ModelValue<QString> eventIp[4];
    ModelValue<int> eventPort[4] { { false, 0 }, { false, 0 }, { false, 0 }, { false, 0 } };
    ModelValue<bool> eventBinaryMode[4] { { false, false }, { false, false }, { false, false },
        { false, false } };
    ModelValue<QString> eventAnalogMsg[4];
    ModelValue<QString> eventDigitalHighMsg[4];
    ModelValue<QString> eventDigitalLowMsg[4];
    ModelValue<QString> eventTermination[4];
    ModelValue<int> logicMode[4] { { false, 0 }, { false, 0 }, { false, 0 }, { false, 0 } };
    ModelValue<int> digitalTrigger[4] { { false, 0 }, { false, 0 }, { false, 0 }, { false, 0 } };
    ModelValue<int> eventFlag[4] { { false, 0 }, { false, 0 }, { false, 0 }, { false, 0 } };
    ModelValue<int> analogValue[4] { { false, 10000 }, { false, 10000 }, { false, 10000 },
        { false, 10000 } };
    ModelValue<int> controlPortMode { false, 0 };
    ModelValue<int> mcuStaticIp { false, 0 };
    ModelValue<QString> mcuIp;
    ModelValue<QString> mcuNetmask;
    ModelValue<QString> mcuGateway;
    ModelValue<int> eventMsgMethod { false, 0 };
};

} // namespace Marvo
