#include "DataModel.h"

#include "MenuBuilderForm.h"
#include "MenuEntry.h"
#include "SnapshotFile.h"
#include "TavroPlugin.h"

#include <QPointer>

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
    // Only a caller driving the plug-in from outside waits for the outcome; a refused file
    // and one without a menu tell it so, or it would wait for an acknowledgement never asked.
    QPointer<TavroPlugin> p(plugin());
    const auto refusedToCaller = [p, suppressSync] {
        if (!suppressSync && p && p->getNoConnectFlag())
            emit p->presetLoadFinished(false);
    };
    QVector<TavroSnapshot::Element> elements;
    if (!acceptedSnapshotData(bytes, elements)) {
        refusedToCaller();
        return false;
    }
    bool menu = false;
    for (const TavroSnapshot::Element &e : elements) {
        if (contains(e.first)) {
            applyItem(e.first, e.second);
        } else if (e.first == QLatin1String("MENU_CONFIG")) {
            menu = true;
            const bool loaded = m_menuBuilder->loadPresetJson(e.second.toUtf8());
            if (!suppressSync && loaded) {
                m_menuBuilder->on_sync_to_dev_pushButton_clicked();
            } else {
                m_menuBuilder->rootEntry()->setModified(true);
                m_menuBuilder->updateSyncButton();
                refusedToCaller();
            }
        }
    }
    if (!menu)
        refusedToCaller();
    return true;
}
