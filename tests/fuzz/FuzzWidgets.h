// Shared by the fuzz targets that build widgets: one application for the whole run.
#pragma once

#include <QApplication>

// The system's font configuration keeps a cache for the life of the process.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

namespace fuzzqt {

// Never torn down: widgets need it until the end, and its exit order is Qt's.
inline void ensureWidgetApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = { name, nullptr };
    static QApplication *app = new QApplication(argc, argv);
    Q_UNUSED(app);
}

} // namespace fuzzqt
