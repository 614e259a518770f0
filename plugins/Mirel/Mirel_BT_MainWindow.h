/*
 * Declares the window of the Bluetooth display unit on top of Mirel::PanelWindow. Its
 * on_<widget>_<signal> slots follow the pattern that Qt connects by name, so a widget and its slot
 * must be renamed together.
 */
#pragma once

#include "MirelWindow.h"

class Ui_Mirel_BT_MainWindow;

// The display unit with Bluetooth.
class Mirel_BT_MainWindow : public Mirel::PanelWindow
{
    Q_OBJECT

public:
    explicit Mirel_BT_MainWindow(TavroPlugin *plugin);
    ~Mirel_BT_MainWindow() override;

public slots:
    void on_close_pushButton_clicked(bool checked = false);
    void on_radioButton_bluetooth_off_clicked(bool checked);
    void on_radioButton_bluetooth_sink_clicked(bool checked);
    void on_radioButton_bluetooth_source_clicked(bool checked);
    void on_bluetooth_reset_pushButton_clicked();
    void on_clear_pairings_pushButton_clicked();
    void on_pairing_priority_pushButton_clicked();
    void on_bt_sig_spinBox_valueChanged(int dBm);

private:
    Ui_Mirel_BT_MainWindow *form;
};
