#pragma once

#include "PluginQueryStateMachine.h"

namespace Zephan {

// The start-up read: QUERY, then the status block.
class DerivedStateMachine : public PluginQueryStateMachine
{
    Q_OBJECT

public:
    explicit DerivedStateMachine(QObject *parent = nullptr);

public slots:
    void setup() override;
    void enter_status();
};

} // namespace Zephan
