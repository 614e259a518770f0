#pragma once

#include "PluginQueryStateMachine.h"

namespace Mirel {

class PanelWindow;

// The start-up query: QUERY, then GSLM and GSLT on devices past the security gate, then done.
class DerivedStateMachine : public PluginQueryStateMachine
{
    Q_OBJECT

public:
    explicit DerivedStateMachine(QObject *parent = nullptr);
    void setup() override;

public slots:
    void enter_security_en();
    void enter_security_timeout();

private:
    void askPastGate(const QByteArray &command);

    PanelWindow *window = nullptr;
};

} // namespace Mirel
