#pragma once

#include "BaseDataModel.h"

namespace KeyValue {

// The plain key/value model of the panels whose presets are version "1.0".
class DataModel : public BaseDataModel
{
    Q_OBJECT

public:
    explicit DataModel(TavroPlugin *plugin, QObject *parent = nullptr);
    ~DataModel() override;

    static const char *const snapshotVersion;
};

} // namespace KeyValue
