#pragma once

#include "PluginQueryStateMachine.h"

class Kerro_Data_Model;

namespace Kerro {

// The station's read: fifteen binary requests, the security three only from MCU 1.1 and the
// paging mode only from 1.4. A step moves on when the window reports a reply.
class DerivedStateMachine : public PluginQueryStateMachine
{
    Q_OBJECT

public:
    DerivedStateMachine(Kerro_Data_Model *model, QObject *parent = nullptr);

    // The record's MCU version against "a.b", packed by the list that holds the record (two
    // parts when it has none); false without a record.
    static bool mcuAtLeast(const taDevice *device, const QString &version);

public slots:
    void setup() override;
    void enter_status();
    void enter_async_response();
    void enter_version();
    void enter_vendor_id();
    void enter_product_id();
    void enter_mac_address();
    void enter_tx_channel_label();
    void enter_device_name();
    void enter_backlight_intensity();
    void enter_red_grn_intensity();
    void enter_mic_led_intensity();
    void enter_security_timeout();
    void enter_security_lockout_mode();
    void enter_security_code();
    void enter_paging_mode();

private:
    // Sends the request, or passes the step over when the firmware is older than minimum.
    void request(const QByteArray &bytes, const char *minimum = nullptr);

    Kerro_Data_Model *model;
};

} // namespace Kerro
