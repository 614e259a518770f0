#pragma once

#include "StatusQueryStateMachine.h"

namespace Quivel {

// The start-up query: status block, display time-out, crosspoint routes, output polarity,
// then QUERY.
class DerivedStateMachine : public StatusQueryStateMachine
{
    Q_OBJECT

public:
    explicit DerivedStateMachine(QObject *parent = nullptr);

public slots:
    void setup() override;
    void enter_output_matrix();
    void enter_output_pol();
};

} // namespace Quivel
