#pragma once

#include <QObject>
#include <QVector>

#include "MirelProtocol.h"

namespace Mirel {

// What the device last reported; the reply handler sets changed, update_gui clears it.
class DataModel : public QObject
{
    Q_OBJECT

public:
    struct SettingValue
    {
        bool changed = false;
        int value = 0;
    };
    struct Entry
    {
        bool changed = false;
        ChannelConfig *record = nullptr;
    };

    DataModel();
    ~DataModel() override;
    DataModel(const DataModel &) = delete;
    DataModel &operator=(const DataModel &) = delete;

    SettingValue buttonBrightness;
    SettingValue displayBrightness;
    SettingValue modeBits;
    SettingValue sleepTime;
    QVector<Entry> channels;

    // Stores a decoded settings block; the timeout only when the reply carried it.
    void storeSettings(const Settings &s, bool withTimeout);
    void storeChannel(int row, const ChannelConfig &c);
};

} // namespace Mirel
