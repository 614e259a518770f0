#pragma once

#include "AES67PluginQueryStateMachine.h"

namespace TessikBt {

// The start-up query: QUERY, GETDEVICENAME, NETCFG, BTCMODE, BTMODE, then done.
class DerivedStateMachine : public AES67PluginQueryStateMachine
{
    Q_OBJECT

public:
    explicit DerivedStateMachine(QObject *parent = nullptr);
    void setup() override;

public slots:
    void enter_query_bt_connect_mode();
    void enter_query_bt_mode();
};

} // namespace TessikBt
