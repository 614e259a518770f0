#pragma once

#include "PluginQueryStateMachine.h"

// A query machine with the status ("GSTAT\r") and display time-out ("GDT\r") steps that
// several panels' chains begin with; each panel's machine chains them in its own set-up.
class StatusQueryStateMachine : public PluginQueryStateMachine
{
    Q_OBJECT

public:
    explicit StatusQueryStateMachine(QObject *parent = nullptr);

public slots:
    void enter_status();
    void enter_display();

protected:
    // A fresh QStateMachine owned by this machine in place of the one it had.
    void replaceMachine();
};
