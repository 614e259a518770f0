/*
 * Declares a window with gain, pad and phantom slots for two inputs. setupUi connects them by
 * their on_object_signal names, so a slot and its widget must be renamed together.
 */
#pragma once

#include "Aes67AnalogPanel.h"

class Ui_Nimbro_Plus_MainWindow;

// The Nimbro+ window: the analog panel on the Nimbro+ form.
class Nimbro_Plus_MainWindow : public Aes67Analog::AnalogPanel
{
    Q_OBJECT

public:
    explicit Nimbro_Plus_MainWindow(TavroPlugin *plugin);
    ~Nimbro_Plus_MainWindow() override;

public slots:
    void on_in_1_comboBox_currentIndexChanged(int index);
    void on_in_1_pad_checkBox_clicked(bool checked);
    void on_in_1_phantom_checkBox_clicked(bool checked);
    void on_in_2_comboBox_currentIndexChanged(int index);
    void on_in_2_pad_checkBox_clicked(bool checked);
    void on_in_2_phantom_checkBox_clicked(bool checked);

private:
    Ui_Nimbro_Plus_MainWindow *ui;
};
