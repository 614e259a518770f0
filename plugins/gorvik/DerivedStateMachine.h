#pragma once

#include "StatusQueryStateMachine.h"

namespace Gorvik {

// The start-up query: status block, display time-out, then QUERY.
class DerivedStateMachine : public StatusQueryStateMachine
{
    Q_OBJECT

public:
    explicit DerivedStateMachine(QObject *parent = nullptr);

public slots:
    void setup() override;
};

} // namespace Gorvik
