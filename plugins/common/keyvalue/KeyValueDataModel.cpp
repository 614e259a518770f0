#include "KeyValueDataModel.h"

namespace KeyValue {

const char *const DataModel::snapshotVersion = "1.0";

DataModel::DataModel(TavroPlugin *plugin, QObject *parent)
    : BaseDataModel(QString::fromLatin1(snapshotVersion), plugin, parent)
{
}

DataModel::~DataModel() = default;

} // namespace KeyValue
