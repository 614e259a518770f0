/*
 * Declares the Dessar window, which adds a gain and a phantom slot for each of its four inputs to
 * what AnalogPanel provides.
 */
#pragma once

#include "Aes67AnalogPanel.h"

class Ui_Dessar_MainWindow;

// The Dessar window: the analog panel on the Dessar form.
class Dessar_MainWindow : public Aes67Analog::AnalogPanel
{
    Q_OBJECT

public:
    explicit Dessar_MainWindow(TavroPlugin *plugin);
    ~Dessar_MainWindow() override;

public slots:
    // Slot names follow Qt's on_object_signal pattern, so renaming a widget means renaming its
    // slot.
    void on_in_1_comboBox_currentIndexChanged(int index);
    void on_in_1_phantom_checkBox_clicked(bool checked);
    void on_in_2_comboBox_currentIndexChanged(int index);
    void on_in_2_phantom_checkBox_clicked(bool checked);
    void on_in_3_comboBox_currentIndexChanged(int index);
    void on_in_3_phantom_checkBox_clicked(bool checked);
    void on_in_4_comboBox_currentIndexChanged(int index);
    void on_in_4_phantom_checkBox_clicked(bool checked);

private:
    // Owned: created in the constructor, deleted in the destructor.
    Ui_Dessar_MainWindow *ui;
};
