#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// The outside things the window relies on: the installed Dante services, Dante Controller and
// the online manual. Each outside step goes through a hook, so a test can stand in for it.
namespace DanteServices {

// The Dante services version the program was built against.
extern const char *const expectedVersion;

// Asks for a file to open; empty when the user cancels.
extern std::function<QString(const QString &title, const QString &folder, const QString &filter)>
    openFileName;
// Starts a program detached, with the given arguments and no shell.
extern std::function<bool(const QString &program, const QStringList &arguments)> startDetached;
// Opens an address with the desktop's handler.
extern std::function<bool(const QUrl &url)> openUrl;
// Where /proc is; a test may point it at a folder of its own.
extern QString procFolder;

void restoreDefaults();

// The manual page address of this build.
QString helpUrl();

// Whether a process whose command name is that of the image is running (a ".exe" ending
// is dropped; the kernel keeps at most 15 characters of a name).
bool isRunning(const QString &imageName);

// A file that may be started: it exists, is a regular file and is executable.
bool isStartable(const QString &path);

} // namespace DanteServices
