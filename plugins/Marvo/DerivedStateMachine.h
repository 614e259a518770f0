#pragma once

#include "PluginQueryStateMachine.h"

namespace Marvo {

// The start-up query: control-port mode, MCU MAC address, then the full parameter set.
class DerivedStateMachine : public PluginQueryStateMachine
{
    Q_OBJECT

public:
    explicit DerivedStateMachine(QObject *parent = nullptr);

public slots:
    void setup() override;
    void enter_get_control_port();
    void enter_cntrl_port_mac();
    void enter_query();
};

} // namespace Marvo
