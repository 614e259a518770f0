#pragma once

#include "StatusQueryStateMachine.h"

namespace Tolm {

// Status, display timeout, channel mode, stereo, jack detect, pad 1, then QUERY.
class DerivedStateMachine : public StatusQueryStateMachine
{
    Q_OBJECT

public:
    explicit DerivedStateMachine(QObject *parent = nullptr);

public slots:
    void setup() override;
    void enter_extended_mode();
    void enter_stereo_mode();
    void enter_hpd_mode();
    void enter_input_pads();
};

} // namespace Tolm
