#pragma once

#include "StatusQueryStateMachine.h"

namespace Borsk {

// The start-up query: status block, display time-out, output polarity, then QUERY.
class DerivedStateMachine : public StatusQueryStateMachine
{
    Q_OBJECT

public:
    explicit DerivedStateMachine(QObject *parent = nullptr);

public slots:
    void setup() override;
    void enter_output_pol();
};

} // namespace Borsk
