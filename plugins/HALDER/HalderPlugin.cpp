/*
 * Asks whether a changed menu goes to a file or to the device, and emits savetofile or
 * sendtodevice for others to act on.
 */
#include "HalderPlugin.h"
#include "WindowCentring.h"

#include <QMessageBox>
#include <QPushButton>

HalderPlugin::HalderPlugin(QWidget *parent) : VelmarSamplePlugin(parent) { }

void HalderPlugin::storePreset(int)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Warning: Menu structure changed."));
    box.setText(QStringLiteral("How would you like to save the changes to the menu structure?"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Save to File"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Send to Device"));
    box.setDefaultButton(QMessageBox::Cancel);
    // m_host is a QPointer, so a deleted host reads as null.
    TavroWindows::centreOnWindow(&box, m_host ? m_host->window() : nullptr);
    // Cancel matches neither branch and emits nothing.
    const int answer = box.exec();
    if (answer == QMessageBox::Yes)
        emit savetofile();
    else if (answer == QMessageBox::No)
        emit sendtodevice();
}
