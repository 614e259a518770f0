/*
 * Binds a four-input, two-output form to the shared analog panel. The constructor builds the
 * widgets, sorts them by role into a Form and gives it to finishConstruction; the slots then pass
 * an input number to the base class. Inputs 1 and 2 have gain and phantom power, inputs 3 and 4 an
 * a, b or ab choice instead.
 */
#include "Tessik_MainWindow.h"

#include "ui_Tessik_MainWindow.h"

Tessik_MainWindow::Tessik_MainWindow(TavroPlugin *plugin)
    : AnalogPanel(plugin, Aes67Analog::tessik())
    , ui(new Ui_Tessik_MainWindow)
{
    ui->setupUi(this);
    Aes67Analog::Form f = Aes67Analog::commonForm(ui);
    f.txLedGreen = true;
    f.outLeds = { ui->out_1_signal_vmled, ui->out_2_signal_vmled };
    f.outNameEdits = { ui->out_1_lineEdit, ui->out_2_lineEdit };
    f.outGains = { ui->out_1_vmdspgain, ui->out_2_vmdspgain };
    f.inNameEdits = { ui->in_1_name_lineEdit, ui->in_2_name_lineEdit, ui->in_3_name_lineEdit,
        ui->in_4_name_lineEdit };
    // Shorter than the name and meter lists, as only inputs 1 and 2 have these widgets.
    f.inGainCombos = { ui->in_1_comboBox, ui->in_2_comboBox };
    f.inPhantomBoxes = { ui->in_1_phantom_checkBox, ui->in_2_phantom_checkBox };
    // Three buttons per input in the order a, b, ab, input 3 first: the b button of input 4 is at
    // index 4.
    f.inSelectButtons
        = { ui->in_3_sel_a_radioButton, ui->in_3_sel_b_radioButton, ui->in_3_sel_ab_radioButton,
              ui->in_4_sel_a_radioButton, ui->in_4_sel_b_radioButton, ui->in_4_sel_ab_radioButton };
    f.inMeters = { ui->vmmeter, ui->vmmeter_2, ui->vmmeter_3, ui->vmmeter_4 };
    finishConstruction(f);
}

Tessik_MainWindow::~Tessik_MainWindow()
{
    delete ui;
}

void Tessik_MainWindow::on_in_1_comboBox_currentIndexChanged(int)
{
    sendInputGain(1);
}

void Tessik_MainWindow::on_in_1_phantom_checkBox_clicked(bool)
{
    sendPhantomPower(1);
}

void Tessik_MainWindow::on_in_2_comboBox_currentIndexChanged(int)
{
    sendInputGain(2);
}

void Tessik_MainWindow::on_in_2_phantom_checkBox_clicked(bool)
{
    sendPhantomPower(2);
}

// All three buttons of an input send through the same call, which is given the input number but
// not the choice.
void Tessik_MainWindow::on_in_3_sel_a_radioButton_clicked(bool)
{
    sendInputSelect(3);
}

void Tessik_MainWindow::on_in_3_sel_b_radioButton_clicked(bool)
{
    sendInputSelect(3);
}

void Tessik_MainWindow::on_in_3_sel_ab_radioButton_clicked(bool)
{
    sendInputSelect(3);
}

void Tessik_MainWindow::on_in_4_sel_a_radioButton_clicked(bool)
{
    sendInputSelect(4);
}

void Tessik_MainWindow::on_in_4_sel_b_radioButton_clicked(bool)
{
    sendInputSelect(4);
}

void Tessik_MainWindow::on_in_4_sel_ab_radioButton_clicked(bool)
{
    sendInputSelect(4);
}
