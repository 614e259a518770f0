#pragma once

#include "PluginQueryStateMachine.h"

namespace RuvekBt {

// The start-up query: QUERY, BTCMODE, BTMODE, then done.
class DerivedStateMachine : public PluginQueryStateMachine
{
    Q_OBJECT

public:
    explicit DerivedStateMachine(QObject *parent = nullptr);
    void setup() override;

public slots:
    void enter_query_bt_connect_mode();
    void enter_query_bt_mode();
};

} // namespace RuvekBt
