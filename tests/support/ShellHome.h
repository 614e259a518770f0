#pragma once

// Points the program's settings and data folders into a test's own home folder.

#include <QCoreApplication>
#include <QString>

inline void useTemporaryHome(const QString &home)
{
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + "/config").toLocal8Bit());
    QCoreApplication::setOrganizationName("VelmarDude");
    QCoreApplication::setApplicationName("Tavro Control Panel");
}
