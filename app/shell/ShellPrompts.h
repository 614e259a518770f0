#pragma once

#include <QString>

#include <functional>

class QDialog;
class QMessageBox;

// Every modal question of the shell goes through these hooks, so a test can answer it.
namespace ShellPrompts {

// Runs a prepared message box modally and returns the button clicked (QMessageBox::exec).
extern std::function<int(QMessageBox &box)> runBox;
// Runs a dialog modally and returns its result (QDialog::exec).
extern std::function<int(QDialog &dialog)> runDialog;
// Asks for a file name to save to; empty when the user cancels.
extern std::function<QString(const QString &title, const QString &proposed, const QString &filter)>
    saveFileName;
// Ends the process at start-up, before any worker thread exists.
extern std::function<void(int code)> exitProcess;
// Ends the program's event loop with this code, after the window has closed: the program
// then leaves main through the normal end, which stops and joins the hubs' threads.
extern std::function<void(int code)> quitApplication;

void restoreDefaults();

} // namespace ShellPrompts
