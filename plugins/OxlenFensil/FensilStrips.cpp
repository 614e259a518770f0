/*
 * The input and output strips narrow the shared DspForms strips by hiding the invert button or the
 * limiter panel, and the network and Bluetooth outputs reuse the USB output strip, changing just
 * its object name.
 */
#include "FensilStrips.h"
#include "ui_FensilOutStrip.h"

#include <QPushButton>

namespace Fensil {

NetRxChStrip::NetRxChStrip(QWidget *parent)
    : DspForms::NetRxChStrip(parent)
{
    invertButton()->hide();
}

UsbInChStrip::UsbInChStrip(QWidget *parent)
    : DspForms::UsbInChStrip(parent)
{
    invertButton()->hide();
}

BtInChStrip::BtInChStrip(QWidget *parent)
    : DspForms::UsbInChStrip(parent)
{
    setObjectName(QStringLiteral("BtInChStrip"));
    invertButton()->hide();
}

UsbOutChStrip::UsbOutChStrip(QWidget *parent)
    : DspForms::OutChStrip(parent)
    , ui(new Ui::OutStripForm)
{
    build(ui);
    // This has to follow build(ui), which fills in the limiter_widget pointer.
    ui->limiter_widget->hide();
}

UsbOutChStrip::~UsbOutChStrip()
{
    delete ui;
}

NetTxChStrip::NetTxChStrip(QWidget *parent)
    : UsbOutChStrip(parent)
{
    setObjectName(QStringLiteral("NetTxChStrip"));
}

BtOutChStrip::BtOutChStrip(QWidget *parent)
    : UsbOutChStrip(parent)
{
    setObjectName(QStringLiteral("BtOutChStrip"));
}

} // namespace Fensil
