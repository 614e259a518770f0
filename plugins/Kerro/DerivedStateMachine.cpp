/*
 * Reads the station's settings one request at a time. setup builds a fresh machine with one step
 * per slot, and entering a step calls its slot, which hands the model's request bytes to request.
 * That either asks the device or, when the firmware is too old for the setting, emits nextState at
 * once.
 */
#include "DerivedStateMachine.h"

#include "Kerro_Data_Model.h"
#include "taDevices.h"

#include <QStateMachine>

namespace Kerro {

DerivedStateMachine::DerivedStateMachine(Kerro_Data_Model *model, QObject *parent)
    : PluginQueryStateMachine(parent)
    , model(model)
{ }

// Compares packed integers, so both sides must use the same packing; that is why the device's own
// list converts the text when there is one.
bool DerivedStateMachine::mcuAtLeast(const taDevice *device, const QString &version)
{
    if (!device)
        return false;
    taDevices *list = device->deviceList();
    const quint32 minimum
        = list ? list->shortVersionFromString(version) : taDevices::twoPartVersion(version);
    return device->mcuVersion() >= minimum;
}

void DerivedStateMachine::setup()
{
    // The member already points to the new machine when the old one is deleted. On the first call
    // there may be none, and deleting null does nothing.
    QStateMachine *previous = machine;
    machine = new QStateMachine(this);
    delete previous;
    // A braced list is evaluated left to right, so the steps are added in the order written. SLOT
    // names are matched at run time: renaming a slot without its entry here still compiles.
    chainSteps({ addStep(SLOT(enter_status())), addStep(SLOT(enter_async_response())),
        addStep(SLOT(enter_version())), addStep(SLOT(enter_vendor_id())),
        addStep(SLOT(enter_product_id())), addStep(SLOT(enter_mac_address())),
        addStep(SLOT(enter_tx_channel_label())), addStep(SLOT(enter_device_name())),
        addStep(SLOT(enter_backlight_intensity())), addStep(SLOT(enter_red_grn_intensity())),
        addStep(SLOT(enter_mic_led_intensity())), addStep(SLOT(enter_security_timeout())),
        addStep(SLOT(enter_security_lockout_mode())), addStep(SLOT(enter_security_code())),
        addStep(SLOT(enter_paging_mode())), addStep(SLOT(enter_sm_done())) });
}

// Without a device it neither asks nor emits nextState, so the chain stays on this step.
void DerivedStateMachine::request(const QByteArray &bytes, const char *minimum)
{
    if (!device)
        return;
    if (minimum && !mcuAtLeast(device, QString::fromLatin1(minimum))) {
        emit nextState();
        return;
    }
    // The phase is set first, so it is already Querying while ask runs.
    phase = Querying;
    ask(bytes);
}

void DerivedStateMachine::enter_status() { request(model->statusRequest()); }
void DerivedStateMachine::enter_async_response() { request(model->asyncResponseRequest()); }
void DerivedStateMachine::enter_version() { request(model->versionRequest()); }
void DerivedStateMachine::enter_vendor_id() { request(model->vendorIdRequest()); }
void DerivedStateMachine::enter_product_id() { request(model->productIdRequest()); }
void DerivedStateMachine::enter_mac_address() { request(model->macAddressRequest()); }
void DerivedStateMachine::enter_tx_channel_label() { request(model->txChannelLabelRequest()); }
void DerivedStateMachine::enter_device_name() { request(model->deviceNameRequest()); }
void DerivedStateMachine::enter_backlight_intensity() { request(model->backlightIntensityRequest()); }
void DerivedStateMachine::enter_red_grn_intensity() { request(model->redGrnIntensityRequest()); }
void DerivedStateMachine::enter_mic_led_intensity() { request(model->micLedIntensityRequest()); }
void DerivedStateMachine::enter_security_timeout() { request(model->securityTimeoutRequest(), "1.1"); }
void DerivedStateMachine::enter_security_lockout_mode()
{
    request(model->securityLockoutModeRequest(), "1.1");
}
void DerivedStateMachine::enter_security_code() { request(model->securityCodeRequest(), "1.1"); }
// On MCU 1.2 the three security steps are asked and this one is passed over.
void DerivedStateMachine::enter_paging_mode() { request(model->pagingModeRequest(), "1.4"); }

} // namespace Kerro
