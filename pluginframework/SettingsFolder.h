#pragma once

#include <QStandardPaths>
#include <QString>

// The maker's folder of settings files, shared by the host and the plug-ins (the platform's
// shared documents folder has no Linux form).
inline QString tavroSettingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Velmar Dude");
}
