#pragma once

#include "PluginQueryStateMachine.h"

namespace Pirra {

// The start-up read: QUERY, then the mixer.
class DerivedStateMachine : public PluginQueryStateMachine
{
    Q_OBJECT

public:
    explicit DerivedStateMachine(QObject *parent = nullptr);

public slots:
    void setup() override;
    void enter_mixer();
};

} // namespace Pirra
