// Shared by the Qt fuzz targets: the application object and TXT records from "key=value" lines.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QMap>

namespace fuzzqt {

// Queued deletes and signals need an application; one for the process.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
}

inline QMap<QByteArray, QByteArray> txtFrom(const QByteArray &bytes)
{
    QMap<QByteArray, QByteArray> txt;
    for (const QByteArray &line : bytes.split('\n')) {
        const int eq = line.indexOf('=');
        txt.insert(eq < 0 ? line : line.left(eq), eq < 0 ? QByteArray() : line.mid(eq + 1));
    }
    return txt;
}

} // namespace fuzzqt
