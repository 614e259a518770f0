/*
 * Declares a window whose slots follow Qt's on_object_signal naming, so that setupUi can connect
 * them to the form's widgets by name. Renaming a slot or its widget alone breaks that link without
 * a compile error.
 */
#pragma once

#include "Aes67AnalogPanel.h"

class Ui_Gavrel_Plus_MainWindow;

// The Gavrel+ window: the analog panel on the Gavrel+ form.
class Gavrel_Plus_MainWindow : public Aes67Analog::AnalogPanel
{
    Q_OBJECT

public:
    explicit Gavrel_Plus_MainWindow(TavroPlugin *plugin);
    ~Gavrel_Plus_MainWindow() override;

public slots:
    void on_in_1_comboBox_currentIndexChanged(int index);
    void on_in_1_phantom_checkBox_clicked(bool checked);
    void on_in_2_comboBox_currentIndexChanged(int index);
    void on_in_2_phantom_checkBox_clicked(bool checked);
    void on_ch3_pro_radioButton_clicked(bool checked);
    void on_ch3_consumer_radioButton_clicked(bool checked);
    void on_ch4_pro_radioButton_clicked(bool checked);
    void on_ch4_consumer_radioButton_clicked(bool checked);

private:
    Ui_Gavrel_Plus_MainWindow *ui;
};
