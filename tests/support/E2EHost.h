#pragma once

// The program's main window inside the private test network, for end-to-end suites.

#include <MainWindow.h>
#include <ShellPlatform.h>
#include <ShellPrompts.h>

#include <QMessageBox>
#include <QNetworkInterface>
#include <QSettings>
#include <QString>

#include "ShellHome.h"

#include <memory>

// Home in a temporary folder, the test network's host interface chosen, the shell's boxes
// answered with their default button (and logged); the window made and shown. False when the
// test does not run in the test network.
inline bool startE2EHost(const QString &home, std::unique_ptr<MainWindow> &window)
{
    const int index = QNetworkInterface::interfaceFromName("tvh0").index();
    if (qEnvironmentVariable("E2E_HOST_LOG").isEmpty() || index <= 0)
        return false;
    useTemporaryHome(home);
    {
        QSettings settings(ShellPlatform::settingsFile(), QSettings::IniFormat);
        settings.setValue("network/interface", index);
    }
    ShellPrompts::runBox = [](QMessageBox &box) {
        qWarning("box: %s: %s", qPrintable(box.windowTitle()), qPrintable(box.text()));
        return int(box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::Ok);
    };
    window = std::make_unique<MainWindow>();
    window->show();
    return true;
}
