#include "KeyValueDataModel.h"

#include "TavroPlugin.h"

#include <QPointer>

namespace KeyValue {

const char *const DataModel::snapshotVersion = "1.0";

DataModel::DataModel(TavroPlugin *plugin, QObject *parent)
    : BaseDataModel(QString::fromLatin1(snapshotVersion), plugin, parent)
{
}

DataModel::~DataModel() = default;

bool DataModel::loadSnapshot(QByteArray bytes, bool suppressSync)
{
    // The refusal box runs an event loop; the plug-in may be gone after it.
    QPointer<TavroPlugin> p(plugin());
    const bool loaded = BaseDataModel::loadSnapshot(bytes, suppressSync);
    if (p)
        emit p->presetLoadFinished(loaded);
    return loaded;
}

} // namespace KeyValue
