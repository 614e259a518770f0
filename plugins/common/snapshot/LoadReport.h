#pragma once

// The end of a preset load, told through the plug-in's presetLoadFinished.

#include <QPointer>
#include <QString>

#include "TavroPlugin.h"

namespace TavroSnapshot {

// Taken when a load starts. Every load ends in exactly one report with its outcome, whoever
// listens: the preset loader binds without connecting and waits for it, a panel's own window
// has no listener and loses nothing by it. A refusal box runs an event loop in which the
// plug-in can be closed; once it is gone nothing is reported.
class LoadReport
{
public:
    explicit LoadReport(TavroPlugin *plugin);

    TavroPlugin *plugin() const { return m_plugin; }
    // The plug-in's presetLoadFinished(ok).
    void finished(bool ok) const;
    // presetLoadFinished(false) with the reason, in the model's own words, for a caller that
    // shows it in place of the model's box (refusalOf).
    void refused(const QString &reason) const;

private:
    QPointer<TavroPlugin> m_plugin;
};

// The reason the plug-in's last refused load gave; empty when it gave none.
QString refusalOf(const TavroPlugin *plugin);

} // namespace TavroSnapshot
