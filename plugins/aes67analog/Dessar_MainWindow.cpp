/*
 * Builds the Dessar form, hands its widgets to AnalogPanel and turns a change on an input's gain
 * box or phantom switch into a send call with that input's number. The slots carry no value,
 * because the senders read the control themselves.
 */
#include "Dessar_MainWindow.h"

#include "ui_Dessar_MainWindow.h"

Dessar_MainWindow::Dessar_MainWindow(TavroPlugin *plugin)
    : AnalogPanel(plugin, Aes67Analog::dessar())
    , ui(new Ui_Dessar_MainWindow)
{
    ui->setupUi(this);
    // Must follow setupUi, which creates the widgets whose pointers are copied here.
    Aes67Analog::Form f = Aes67Analog::commonForm(ui);
    f.txLedGreen = true;
    f.outLeds = { ui->out_1_signal_vmled, ui->out_2_signal_vmled };
    f.outNameEdits = { ui->out_1_lineEdit, ui->out_2_lineEdit };
    f.outGains = { ui->out_1_vmdspgain, ui->out_2_vmdspgain };
    // List position is the channel: entry 0 is input 1, so the order must not change.
    f.inNameEdits = { ui->in_1_name_lineEdit, ui->in_2_name_lineEdit, ui->in_3_name_lineEdit,
        ui->in_4_name_lineEdit };
    f.inGainCombos = { ui->in_1_comboBox, ui->in_2_comboBox, ui->in_3_comboBox, ui->in_4_comboBox };
    f.inPhantomBoxes = { ui->in_1_phantom_checkBox, ui->in_2_phantom_checkBox,
        ui->in_3_phantom_checkBox, ui->in_4_phantom_checkBox };
    f.inMeters = { ui->vmmeter, ui->vmmeter_2, ui->vmmeter_3, ui->vmmeter_4 };
    finishConstruction(f);
}

Dessar_MainWindow::~Dessar_MainWindow()
{
    delete ui;
}

// Qt emits currentIndexChanged for changes made by code too, whereas the phantom slots' clicked
// comes only from a click.
void Dessar_MainWindow::on_in_1_comboBox_currentIndexChanged(int)
{
    sendInputGain(1);
}

void Dessar_MainWindow::on_in_1_phantom_checkBox_clicked(bool)
{
    sendPhantomPower(1);
}

void Dessar_MainWindow::on_in_2_comboBox_currentIndexChanged(int)
{
    sendInputGain(2);
}

void Dessar_MainWindow::on_in_2_phantom_checkBox_clicked(bool)
{
    sendPhantomPower(2);
}

void Dessar_MainWindow::on_in_3_comboBox_currentIndexChanged(int)
{
    sendInputGain(3);
}

void Dessar_MainWindow::on_in_3_phantom_checkBox_clicked(bool)
{
    sendPhantomPower(3);
}

void Dessar_MainWindow::on_in_4_comboBox_currentIndexChanged(int)
{
    sendInputGain(4);
}

void Dessar_MainWindow::on_in_4_phantom_checkBox_clicked(bool)
{
    sendPhantomPower(4);
}
