#pragma once

#include "Aes67AnalogPanel.h"

class Ui_Fasker_MainWindow;

// The Fasker window: the analog panel on the Fasker form.
class Fasker_MainWindow : public Aes67Analog::AnalogPanel
{
    Q_OBJECT

public:
    explicit Fasker_MainWindow(TavroPlugin *plugin);
    ~Fasker_MainWindow() override;

public slots:
    void handle_vol_timer_3_signal();
    void handle_vol_timer_4_signal();
    void on_out_3_vmdspgain_parametersChanged();
    void on_out_4_vmdspgain_parametersChanged();

private:
    Ui_Fasker_MainWindow *ui;
};
