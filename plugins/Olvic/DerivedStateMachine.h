#pragma once

#include "PluginQueryStateMachine.h"

namespace Olvic {

// QUERY, EDID, the HDMI audio source and the four mixer buses, in that order.
class DerivedStateMachine : public PluginQueryStateMachine
{
    Q_OBJECT

public:
    explicit DerivedStateMachine(QObject *parent = nullptr);

public slots:
    void setup() override;
    void enter_query_edid();
    void enter_hdmi_aud_out();
    void enter_query_mix_hdmi();
    void enter_query_mix_analog();
    void enter_query_mix_dante1();
    void enter_query_mix_dante2();

private:
    void request(const QByteArray &bytes);
};

} // namespace Olvic
