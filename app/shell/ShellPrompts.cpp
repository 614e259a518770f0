/*
 * Defines the replaceable hooks for modal questions and program exit, and fills them with the real
 * Qt and C library calls during static initialisation.
 */
#include "ShellPrompts.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

#include <cstdlib>

namespace ShellPrompts {

std::function<int(QMessageBox &)> runBox;
std::function<int(QDialog &)> runDialog;
std::function<QString(const QString &, const QString &, const QString &)> saveFileName;
std::function<void(int)> exitProcess;
std::function<void(int)> quitApplication;

// Sets all five hooks again, so it also undoes any replacement.
void restoreDefaults()
{
    runBox = [](QMessageBox &box) { return box.exec(); };
    runDialog = [](QDialog &dialog) { return dialog.exec(); };
    saveFileName = [](const QString &title, const QString &proposed, const QString &filter) {
        return QFileDialog::getSaveFileName(nullptr, title, proposed, filter);
    };
    exitProcess = [](int code) { std::exit(code); };
    quitApplication = [](int code) { QCoreApplication::exit(code); };
}

namespace {
// Must stay below the hooks: within one source file, objects are initialised in order of
// definition.
const bool defaultsSet = (restoreDefaults(), true);
}

} // namespace ShellPrompts
