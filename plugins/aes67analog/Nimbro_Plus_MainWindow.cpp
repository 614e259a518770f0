/*
 * Binds a two-input, two-output form to the shared analog panel: the constructor builds the
 * widgets, lists them by role in a Form and hands that to the base class. After that, each slot
 * only passes a channel number to a base-class sender.
 */
#include "Nimbro_Plus_MainWindow.h"

#include "ui_Nimbro_Plus_MainWindow.h"

Nimbro_Plus_MainWindow::Nimbro_Plus_MainWindow(TavroPlugin *plugin)
    : AnalogPanel(plugin, Aes67Analog::nimbroPlus())
    , ui(new Ui_Nimbro_Plus_MainWindow)
{
    ui->setupUi(this);
    // setupUi has to come first, since the widget pointers copied here are not set before it;
    // finishConstruction comes last, once the lists are filled.
    Aes67Analog::Form f = Aes67Analog::commonForm(ui);
    f.txLedGreen = false;
    f.outLeds = { ui->out_1_signal_vmled, ui->out_2_signal_vmled };
    f.outNameEdits = { ui->out_1_lineEdit, ui->out_2_lineEdit };
    f.outGains = { ui->out_1_vmdspgain, ui->out_2_vmdspgain };
    f.inNameEdits = { ui->in_1_name_lineEdit, ui->in_2_name_lineEdit };
    f.inGainCombos = { ui->in_1_comboBox, ui->in_2_comboBox };
    f.inPhantomBoxes = { ui->in_1_phantom_checkBox, ui->in_2_phantom_checkBox };
    f.inPadBoxes = { ui->in_1_pad_checkBox, ui->in_2_pad_checkBox };
    f.inMeters = { ui->vmmeter, ui->vmmeter_2 };
    finishConstruction(f);
}

Nimbro_Plus_MainWindow::~Nimbro_Plus_MainWindow()
{
    delete ui;
}

// currentIndexChanged also fires when code changes the index, unlike clicked on the check boxes,
// which setChecked does not emit.
void Nimbro_Plus_MainWindow::on_in_1_comboBox_currentIndexChanged(int)
{
    sendInputGain(1);
}

void Nimbro_Plus_MainWindow::on_in_1_pad_checkBox_clicked(bool)
{
    sendInputPad(1);
}

void Nimbro_Plus_MainWindow::on_in_1_phantom_checkBox_clicked(bool)
{
    sendPhantomPower(1);
}

void Nimbro_Plus_MainWindow::on_in_2_comboBox_currentIndexChanged(int)
{
    sendInputGain(2);
}

void Nimbro_Plus_MainWindow::on_in_2_pad_checkBox_clicked(bool)
{
    sendInputPad(2);
}

void Nimbro_Plus_MainWindow::on_in_2_phantom_checkBox_clicked(bool)
{
    sendPhantomPower(2);
}
