#pragma once

#include "AES67PluginQueryStateMachine.h"

namespace multiio {

class MultiIo_MainWindow;

// The start-up query of the multi-I/O panels: nine JSON gets, one at a time, each reply stored
// by the window under its path.
class DerivedStateMachine : public AES67PluginQueryStateMachine
{
    Q_OBJECT
public:
    explicit DerivedStateMachine(QObject *parent);

    void setup() override;

    // The paths of the nine steps, in order.
    static const char *const Paths[9];

public slots:
    void enter_dev_name();
    void enter_network_mode();
    void enter_ctrl_network();
    void enter_aes_network();
    void enter_status();
    void enter_aes_qos();
    void enter_aes_ptp();
    void enter_analog_in();
    void enter_analog_out();

private:
    void request(int step);

    MultiIo_MainWindow *m_window;
};

} // namespace multiio
