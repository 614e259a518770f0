#pragma once

#include "StatusQueryStateMachine.h"

namespace Durnel {

// The start-up query: both banks' mutes, both pads, the front-panel lock, the display
// time-out, then QUERY.
class DerivedStateMachine : public StatusQueryStateMachine
{
    Q_OBJECT

public:
    explicit DerivedStateMachine(QObject *parent = nullptr);

public slots:
    void setup() override;
    void enter_bank_a_mutes();
    void enter_bank_b_mutes();
    void enter_bank_a_pad();
    void enter_bank_b_pad();
    void enter_panel_lock();
    // Not entered by any step.
    void enter_bank_a_master_mute();
    void enter_bank_b_master_mute();
};

} // namespace Durnel
