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

    // The base load, reported through the plug-in's presetLoadFinished: the window's end of
    // every load, which a caller that drives the plug-in from outside waits for.
    bool loadSnapshot(QByteArray bytes, bool suppressSync) override;

    static const char *const snapshotVersion;
};

} // namespace KeyValue
