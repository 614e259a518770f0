#include "Fasker_MainWindow.h"

#include "ui_Fasker_MainWindow.h"

Fasker_MainWindow::Fasker_MainWindow(TavroPlugin *plugin)
    : AnalogPanel(plugin, Aes67Analog::fasker())
    , ui(new Ui_Fasker_MainWindow)
{
    ui->setupUi(this);
    Aes67Analog::Form f;
    f.pluginFrame = ui->plugin_frame;
    f.tab2 = ui->tab_2;
    f.tabWidget = ui->tabWidget;
    f.statusbar = ui->statusbar;
    f.devModel = ui->dev_model;
    f.devName = ui->dev_name;
    f.devIp = ui->dev_ip;
    f.devMac = ui->dev_mac;
    f.identify = ui->identify_checkBox;
    f.refresh = ui->refresh_pushButton;
    f.meters = ui->meters_enable_pushButton;
    f.danteLockImage = ui->danteLock_image;
    f.danteLockLabel = ui->danteLock_image_label;
    f.paramLock = ui->lockp_checkBox;
    f.txLed = ui->in_signal_vmled;
    f.txLedGreen = false;
    f.outLeds = { ui->out_1_signal_vmled, ui->out_2_signal_vmled, ui->out_3_signal_vmled,
        ui->out_4_signal_vmled };
    f.outNameEdits
        = { ui->out_1_lineEdit, ui->out_2_lineEdit, ui->out_3_lineEdit, ui->out_4_lineEdit };
    f.outGains
        = { ui->out_1_vmdspgain, ui->out_2_vmdspgain, ui->out_3_vmdspgain, ui->out_4_vmdspgain };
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
