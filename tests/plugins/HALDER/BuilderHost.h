// A window stand-in for the menu builder page: a target list, a recording plug-in and the
// data items the page sets.
#pragma once

#include "HalderDevList.h"
#include "MenuBuilderHost.h"
#include "RecordingPlugin.h"

#include <QList>
#include <QPair>

struct BuilderHost : MenuBuilderHost
{
    Halder::DevList targets;
    RecordingPlugin plugin;
    bool thirdParty = true;
    QList<QPair<QString, QVariant>> data;

    Halder::DevList *targetList() const override { return const_cast<Halder::DevList *>(&targets); }
    TavroPlugin *hostPlugin() const override { return const_cast<RecordingPlugin *>(&plugin); }
    bool thirdPartyAllowed() const override { return thirdParty; }
    void setDeviceData(const QString &key, const QVariant &value) override { data.append({ key, value }); }
};
