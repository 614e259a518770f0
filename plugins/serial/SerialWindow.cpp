/*
 * Fills the port list, writes link texts to the status bar and asks a panel to reboot, for windows
 * that share one kind of serial link.
 */
#include "SerialWindow.h"

#include <QComboBox>
#include <QSerialPortInfo>

namespace SerialWindow {

void listPorts(QComboBox *combo, QStringList &names)
{
    combo->clear();
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names << info.portName();
    combo->addItems(names);
}

void showLinkText(QStatusBar *bar, const QString &text)
{
    bar->setStyleSheet(QStringLiteral("border: none;"));
    bar->showMessage(text);
}

void showConnected(QStatusBar *bar, const SerialLink *link, const QString &text)
{
    // Only the connecting text is replaced, so later answers leave a newer status text alone.
    if (link->isRelayed() || bar->currentMessage() != link->values().connectingText)
        return;
    showLinkText(bar, text);
}

void reboot(SerialLink *link)
{
    link->send(QByteArrayLiteral("REBOOT\r"));
    QTimer::singleShot(500, link, [link] { link->connectionTimeout(); });
}

} // namespace SerialWindow
