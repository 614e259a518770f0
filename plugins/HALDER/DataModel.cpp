#include "DataModel.h"

#include "LoadReport.h"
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

QString DataModel::outsideRefusal(const QVector<TavroSnapshot::Element> &elements)
{
    QByteArray menu;
    for (const TavroSnapshot::Element &e : elements)
        if (e.first == QLatin1String("MENU_CONFIG"))
            menu = e.second.toUtf8();
    if (!MenuBuilderForm::documentHasMenu(menu))
        return QString::fromLatin1(MenuBuilderForm::onlyDevicesTitle);
    m_menuBuilder->loadPresetJson(menu);
    return m_menuBuilder->syncRefusal();
}

// Every load ends in one report (LoadReport): a load that sends its menu with the device's
// answer to the menu id (HALDERController), any other load here. Also in the panel's own
// window and with sending suppressed, which would otherwise report nothing: nobody listens
// there, and one rule for every panel keeps a caller that drives the plug-in from waiting.
bool DataModel::loadSnapshot(QByteArray bytes, bool suppressSync)
{
    const TavroSnapshot::LoadReport report(plugin());
    QVector<TavroSnapshot::Element> elements;
    if (!acceptedSnapshotData(bytes, elements)) {
        report.finished(false);
        return false;
    }
    const bool outside = plugin() && plugin()->getNoConnectFlag();
    // The menu the outside check loaded into the page is the one sent: it is not loaded again,
    // unless an item has switched the menu mode meanwhile, which builds the page's menu anew.
    MENU_MODE checkedMode = MENU_MODE_UNSET;
    if (outside && !suppressSync) {
        // Driven from outside (the preset loader), a file whose menu cannot be sent is refused
        // before any of its settings go out, not after them as in the panel's own load: the
        // device keeps its settings and its menu together, and the caller shows the reason
        // in place of the panel's box.
        const QString refusal = outsideRefusal(elements);
        if (!refusal.isEmpty()) {
            report.refused(refusal);
            return false;
        }
        checkedMode = m_menuBuilder->rootEntry()->menuMode();
    }
    bool ended = false;
    bool sending = false;
    for (const TavroSnapshot::Element &e : elements) {
        if (contains(e.first)) {
            applyItem(e.first, e.second);
        } else if (e.first == QLatin1String("MENU_CONFIG")) {
            const bool checked = checkedMode != MENU_MODE_UNSET
                && m_menuBuilder->rootEntry()->menuMode() == checkedMode;
            const bool loaded = checked || m_menuBuilder->loadPresetJson(e.second.toUtf8());
            if (!suppressSync && loaded) {
                const QString refusal = m_menuBuilder->sendMenu(!outside);
                sending = refusal.isEmpty();
                if (!sending) {
                    report.refused(refusal);
                    ended = true;
                }
                continue;
            }
            m_menuBuilder->rootEntry()->setModified(true);
            m_menuBuilder->updateSyncButton();
        }
    }
    // A sync under way ends the load with the device's answer to its menu id.
    if (!ended && !sending) {
        if (suppressSync)
            report.finished(true);
        else
            report.refused(QString::fromLatin1(MenuBuilderForm::onlyDevicesTitle));
    }
    return true;
}
