#pragma once

#include "PluginQueryStateMachine.h"

class OxlenFensil_MainWindow;

namespace Fensil {

// The Fensil's start-up query: 19 steps of JSON gets and the done step. Each step registers
// the window's handler of every path it asks before it asks it; every accepted get reply moves
// the machine one step. The window's status poll calls the three status steps directly.
class DerivedStateMachine : public PluginQueryStateMachine
{
    Q_OBJECT

public:
    explicit DerivedStateMachine(QObject *parent);

    void setup() override;

public slots:
    void enter_info();
    void enter_status_voice_cue();
    void enter_status_usb();
    void enter_status_bluetooth();
    void enter_system_network();
    void enter_system_notifications();
    void enter_system_metering();
    void enter_system_func_gen();
    void enter_system_usb();
    void enter_system_bluetooth();
    void enter_system_voice_cue();
    void enter_preset_dante_rx();
    void enter_preset_dante_tx();
    void enter_preset_usb_playback();
    void enter_preset_usb_record();
    void enter_preset_bt_sink();
    void enter_preset_bt_source();
    void enter_preset_voice_que();
    void enter_preset_mixer();

private:
    void request(int step);

    OxlenFensil_MainWindow *m_window;
};

} // namespace Fensil
