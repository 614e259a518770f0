/*
 * Declares a window with gain and phantom slots for inputs 1 and 2 and, for inputs 3 and 4, one
 * slot per select button. setupUi connects by the on_object_signal names, so each must match its
 * widget.
 */
#pragma once

#include "Aes67AnalogPanel.h"

class Ui_Tessik_MainWindow;

// The Tessik window: the analog panel on the Tessik form.
class Tessik_MainWindow : public Aes67Analog::AnalogPanel
{
    Q_OBJECT

public:
    explicit Tessik_MainWindow(TavroPlugin *plugin);
    ~Tessik_MainWindow() override;

public slots:
    void on_in_1_comboBox_currentIndexChanged(int index);
    void on_in_1_phantom_checkBox_clicked(bool checked);
    void on_in_2_comboBox_currentIndexChanged(int index);
    void on_in_2_phantom_checkBox_clicked(bool checked);
    void on_in_3_sel_a_radioButton_clicked(bool checked);
    void on_in_3_sel_b_radioButton_clicked(bool checked);
    void on_in_3_sel_ab_radioButton_clicked(bool checked);
    void on_in_4_sel_a_radioButton_clicked(bool checked);
    void on_in_4_sel_b_radioButton_clicked(bool checked);
    void on_in_4_sel_ab_radioButton_clicked(bool checked);

private:
    Ui_Tessik_MainWindow *ui;
};
