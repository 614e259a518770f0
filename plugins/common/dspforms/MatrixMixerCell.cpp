/*
 * Shows one crosspoint's level in a spin box and reports the user's edits with the cell's row and
 * column. Device values come in through onChanged with signals blocked; edits leave through the
 * spin box slot.
 */
#include "MatrixMixerCell.h"
#include "ui_MatrixMixerCell.h"

#include <cmath>

namespace DspForms {

MatrixMixerCell::MatrixMixerCell(int row, int column, QWidget *parent)
    : MixerCrosspoint(row, column, parent)
    , ui(new Ui::MatrixMixerCell)
{
    ui->setupUi(this);
    // Qt shows this text at the spin box minimum; an empty string would turn the feature off,
    // hence the space.
    ui->mix_spinBox->setSpecialValueText(QStringLiteral(" "));
}

MatrixMixerCell::~MatrixMixerCell()
{
    delete ui;
}

QString MatrixMixerCell::valueStyle(int value)
{
    // The leading pair is the alpha of an #AARRGGBB colour: 05 is 5 of 255, ff is opaque.
    return QStringLiteral("background-color: #%1f68413;").arg(value < 0 ? QStringLiteral("05") : QStringLiteral("ff"));
}

void MatrixMixerCell::onChanged(MixerMessage message)
{
    if (!isOwn(message))
        return;
    // The spin box's range, applied before the whole-dB cut; no number (NaN) counts as off.
    double value = message.second.second.toDouble();
    const int lowest = ui->mix_spinBox->minimum();
    const int highest = ui->mix_spinBox->maximum();
    if (!(value >= lowest))
        value = lowest;
    else if (value > highest)
        value = highest;
    // Without the block, setValue would run the edit slot and send the device's own value back as
    // a user change. The slot also sets the colour, so that is done by hand here.
    const bool wasBlocked = blockSignals(true);
    const bool boxBlocked = ui->mix_spinBox->blockSignals(true);
    ui->mix_spinBox->setValue(int(value));
    ui->mix_spinBox->setStyleSheet(valueStyle(int(std::lround(value))));
    ui->mix_spinBox->blockSignals(boxBlocked);
    blockSignals(wasBlocked);
}

// Connected by its name in setupUi, so renaming the slot or the spin box breaks the link without a
// compile error.
void MatrixMixerCell::on_mix_spinBox_valueChanged(int value)
{
    ui->mix_spinBox->setStyleSheet(valueStyle(value));
    onUiChanged({ { row(), column() }, { 0, QVariant(double(value)) } });
}

} // namespace DspForms
