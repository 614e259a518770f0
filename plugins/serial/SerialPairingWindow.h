#pragma once

#include "SerialPanelWindow.h"

// A serial panel's window with a pairing-priority dialog: the dialog's get and set requests
// take the send routine too.
class SerialPairingWindow : public SerialPanelWindow
{
    Q_OBJECT

public:
    using SerialPanelWindow::SerialPanelWindow;

public slots:
    // Name and flag are not used.
    void handleAsciiGet(QString name, QByteArray command);
    void handleAsciiSet(QString name, QByteArray command, bool persistent);
};
