#include "Gavrel_Plus_MainWindow.h"

#include "ui_Gavrel_Plus_MainWindow.h"

Gavrel_Plus_MainWindow::Gavrel_Plus_MainWindow(TavroPlugin *plugin)
    : AnalogPanel(plugin, Aes67Analog::gavrelPlus())
    , ui(new Ui_Gavrel_Plus_MainWindow)
{
    ui->setupUi(this);
    // The form's floor of 100 pixels under plugin_frame stands in for the frame's own minimum:
    // in a room lower than the page (a 1366x768 screen) the layout would then crush the strips
    // and the configuration page's rows into each other. Without it the frame keeps what its
    // pages need and the host scrolls the panel instead (the screens test's 1366x768 run).
    ui->plugin_frame->setMinimumHeight(0);
    Aes67Analog::Form f = Aes67Analog::commonForm(ui);
    f.txLedGreen = true;
    f.outLeds = { ui->out_1_signal_vmled, ui->out_2_signal_vmled };
    f.outNameEdits = { ui->out_1_lineEdit, ui->out_2_lineEdit };
    f.outGains = { ui->out_1_vmdspgain, ui->out_2_vmdspgain };
    f.inNameEdits = { ui->in_1_name_lineEdit, ui->in_2_name_lineEdit, ui->in_3_name_lineEdit,
        ui->in_4_name_lineEdit };
    f.inGainCombos = { ui->in_1_comboBox, ui->in_2_comboBox };
    f.inPhantomBoxes = { ui->in_1_phantom_checkBox, ui->in_2_phantom_checkBox };
    f.inPadButtons = { ui->ch3_pro_radioButton, ui->ch3_consumer_radioButton,
        ui->ch4_pro_radioButton, ui->ch4_consumer_radioButton };
    f.inMeters = { ui->vmmeter, ui->vmmeter_2, ui->vmmeter_3, ui->vmmeter_4 };
    finishConstruction(f);
}

Gavrel_Plus_MainWindow::~Gavrel_Plus_MainWindow()
{
    delete ui;
}

void Gavrel_Plus_MainWindow::on_in_1_comboBox_currentIndexChanged(int)
{
    sendInputGain(1);
}

void Gavrel_Plus_MainWindow::on_in_1_phantom_checkBox_clicked(bool)
{
    sendPhantomPower(1);
}

void Gavrel_Plus_MainWindow::on_in_2_comboBox_currentIndexChanged(int)
{
    sendInputGain(2);
}

void Gavrel_Plus_MainWindow::on_in_2_phantom_checkBox_clicked(bool)
{
    sendPhantomPower(2);
}

void Gavrel_Plus_MainWindow::on_ch3_pro_radioButton_clicked(bool)
{
    sendInputPad(3);
}

void Gavrel_Plus_MainWindow::on_ch3_consumer_radioButton_clicked(bool)
{
    sendInputPad(3);
}

void Gavrel_Plus_MainWindow::on_ch4_pro_radioButton_clicked(bool)
{
    sendInputPad(4);
}

void Gavrel_Plus_MainWindow::on_ch4_consumer_radioButton_clicked(bool)
{
    sendInputPad(4);
}
