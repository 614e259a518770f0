#include "DataModel.h"

#include "MenuBuilderForm.h"
#include "MenuEntry.h"
#include "SnapshotFile.h"
#include "TavroPlugin.h"

const char *const DataModel::snapshotVersion = "1.2";

DataModel::DataModel(TavroPlugin *plugin, MenuBuilderForm *menuBuilder, QObject *parent)
    : BaseDataModel(QString::fromLatin1(snapshotVersion), plugin, parent), m_menuBuilder(menuBuilder)
{ }

void DataModel::saveSnapshot(QByteArray &out)
{
    TavroSnapshot::Writer writer(&out, snapshotInfo());
    writeItems(writer);
    writer.element(QStringLiteral("MENU_CONFIG"), QString::fromUtf8(m_menuBuilder->fileJson()));
    writer.finish();
}

bool DataModel::loadSnapshot(QByteArray bytes, bool suppressSync)
{
    QVector<TavroSnapshot::Element> elements;
    if (!acceptedSnapshotData(bytes, elements))
        return false;
    for (const TavroSnapshot::Element &e : elements) {
        if (contains(e.first)) {
            applyItem(e.first, e.second);
        } else if (e.first == QLatin1String("MENU_CONFIG")) {
            const bool loaded = m_menuBuilder->loadPresetJson(e.second.toUtf8());
            if (!suppressSync && loaded) {
                m_menuBuilder->on_sync_to_dev_pushButton_clicked();
            } else {
                m_menuBuilder->rootEntry()->setModified(true);
                m_menuBuilder->updateSyncButton();
                if (!suppressSync && plugin() && plugin()->getNoConnectFlag())
                    emit plugin()->presetLoadFinished(false);
            }
        }
    }
    return true;
}
