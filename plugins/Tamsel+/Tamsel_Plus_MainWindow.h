#pragma once

#include "AdapterWindow.h"

class Ui_Tamsel_Plus_MainWindow;

// two-input, two-output Dante adapter panel with input pads.
class Tamsel_Plus_MainWindow : public SimpleIo::AdapterWindow
{
    Q_OBJECT

public:
    explicit Tamsel_Plus_MainWindow(QWidget *parent);
    ~Tamsel_Plus_MainWindow() override;

private:
    Ui_Tamsel_Plus_MainWindow *ui;
};
