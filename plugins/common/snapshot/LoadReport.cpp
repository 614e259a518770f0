#include "LoadReport.h"

#include "TavroPlugin.h"

namespace TavroSnapshot {

namespace {

// A property of the plug-in object: the base class has no place for it.
const char *const refusalProperty = "tavroPresetRefusal";

} // namespace

LoadReport::LoadReport(TavroPlugin *plugin)
    : m_plugin(plugin)
{
}

void LoadReport::finished(bool ok) const
{
    if (!m_plugin)
        return;
    m_plugin->setProperty(refusalProperty, QVariant());
    emit m_plugin->presetLoadFinished(ok);
}

void LoadReport::refused(const QString &reason) const
{
    if (!m_plugin)
        return;
    m_plugin->setProperty(refusalProperty, reason);
    emit m_plugin->presetLoadFinished(false);
}

QString refusalOf(const TavroPlugin *plugin)
{
    return plugin ? plugin->property(refusalProperty).toString() : QString();
}

} // namespace TavroSnapshot
