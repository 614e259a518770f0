/*
 * Shows one mixer crosspoint as a dial: onChanged puts an incoming value for this cell on the
 * dial, and a turn goes out through onUiChanged with row and column.
 */
#include "DialMixerCell.h"
#include "ui_DialMixerCell.h"

#include "VmDial.h"

#include <QSignalBlocker>

namespace DspForms {

DialMixerCell::DialMixerCell(int row, int column, QWidget *parent)
    : MixerCrosspoint(row, column, parent)
    , ui(new Ui::DialMixerCell)
{
    ui->setupUi(this);
    VmDial *d = ui->vmdial;
    d->setTextColor(QColor(255, 255, 255, 255));
    d->setBaseColor(QColor(200, 200, 200, 255));
    d->setGaugeSize(8);
    // setupUi has already connected the dial's slot, so the start value is set blocked to avoid
    // being reported as a turn.
    const QSignalBlocker block(d);
    d->setVal(-100.0);
}

DialMixerCell::~DialMixerCell()
{
    delete ui;
}

VmDial *DialMixerCell::dial() const
{
    return ui->vmdial;
}

void DialMixerCell::onChanged(MixerMessage message)
{
    if (!isOwn(message))
        return;
    const QSignalBlocker self(this);
    const QSignalBlocker block(ui->vmdial);
    ui->vmdial->setVal(message.second.second.toDouble());
}

void DialMixerCell::on_vmdial_parametersChanged()
{
    onUiChanged({ { row(), column() }, { 0, QVariant(ui->vmdial->Val()) } });
}

} // namespace DspForms
