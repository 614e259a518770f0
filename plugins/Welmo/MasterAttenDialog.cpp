/*
 * Wraps a single VmDspGain in a frameless window that stays on top, reports each change of it as a
 * gain in dB, and hides again once the mouse leaves.
 */
#include "MasterAttenDialog.h"

#include "VmDspGain.h"
#include "ui_MasterAttenDialog.h"

MasterAttenDialog::MasterAttenDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_MasterAttenDialog)
{
    ui->setupUi(this);
    // Same step as faderStep in the main window, so popup and channel faders move alike.
    ui->master_atten_widget->spinBox->setSingleStep(0.375);
    connect(ui->master_atten_widget, &VmDspGain::parametersChanged, this,
        &MasterAttenDialog::gainChanged);
    setModal(false);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
}

MasterAttenDialog::~MasterAttenDialog()
{
    delete ui;
}

VmDspGain *MasterAttenDialog::gainWidget() const
{
    return ui->master_atten_widget;
}

void MasterAttenDialog::gainChanged()
{
    emit newAtten(ui->master_atten_widget->Gain());
}

void MasterAttenDialog::leaveEvent(QEvent *event)
{
    QDialog::leaveEvent(event);
    clearFocus();
    hide();
}
