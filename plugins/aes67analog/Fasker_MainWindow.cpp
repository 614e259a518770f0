/*
 * Builds the Fasker form with four outputs and adds the slots for outputs 3 and 4; those for 1 and
 * 2 are inherited from AnalogPanel. A gain change starts that output's volume timer, and the timer
 * slot passes the same number to volumeTimerFired.
 */
#include "Fasker_MainWindow.h"

#include "ui_Fasker_MainWindow.h"

Fasker_MainWindow::Fasker_MainWindow(TavroPlugin *plugin)
    : AnalogPanel(plugin, Aes67Analog::fasker())
    , ui(new Ui_Fasker_MainWindow)
{
    ui->setupUi(this);
    Aes67Analog::Form f = Aes67Analog::commonForm(ui);
    f.txLedGreen = false;
    f.outLeds = { ui->out_1_signal_vmled, ui->out_2_signal_vmled, ui->out_3_signal_vmled,
        ui->out_4_signal_vmled };
    f.outNameEdits
        = { ui->out_1_lineEdit, ui->out_2_lineEdit, ui->out_3_lineEdit, ui->out_4_lineEdit };
    f.outGains
        = { ui->out_1_vmdspgain, ui->out_2_vmdspgain, ui->out_3_vmdspgain, ui->out_4_vmdspgain };
    // The input lists stay empty, matching the model's 0 inputs.
    finishConstruction(f);
}

Fasker_MainWindow::~Fasker_MainWindow()
{
    delete ui;
}

void Fasker_MainWindow::handle_vol_timer_3_signal()
{
    volumeTimerFired(3);
}

void Fasker_MainWindow::handle_vol_timer_4_signal()
{
    volumeTimerFired(4);
}

void Fasker_MainWindow::on_out_3_vmdspgain_parametersChanged()
{
    startVolumeTimer(3);
}

void Fasker_MainWindow::on_out_4_vmdspgain_parametersChanged()
{
    startVolumeTimer(4);
}
