#pragma once

#include "PluginQueryStateMachine.h"

// The query chain of control devices: the same steps and signals, the QUERY step asks for no
// parameter lock, and the owner can ask whether a run is going on.
class VCTRLPluginQueryStateMachine : public PluginQueryStateMachine
{
    Q_OBJECT

public:
    explicit VCTRLPluginQueryStateMachine(QObject *parent = nullptr);

public slots:
    bool isRunning() const;
};
