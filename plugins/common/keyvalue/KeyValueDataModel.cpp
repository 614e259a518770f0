/*
 * Wraps the base preset load so that its outcome is reported before it is returned.
 */
#include "KeyValueDataModel.h"

#include "LoadReport.h"

namespace KeyValue {

const char *const DataModel::snapshotVersion = "1.0";

DataModel::DataModel(TavroPlugin *plugin, QObject *parent)
    : BaseDataModel(QString::fromLatin1(snapshotVersion), plugin, parent)
{
}

DataModel::~DataModel() = default;

bool DataModel::loadSnapshot(QByteArray bytes, bool suppressSync)
{
    const TavroSnapshot::LoadReport report(plugin());
    const bool loaded = BaseDataModel::loadSnapshot(bytes, suppressSync);
    // Reached after a refused file too, so a waiting caller also learns of failure.
    report.finished(loaded);
    return loaded;
}

} // namespace KeyValue
