#pragma once

#include "AdapterWindow.h"

class Ui_Tamsel_MainWindow;

// two-input, two-output Dante adapter panel with input and output gain buttons.
class Tamsel_MainWindow : public SimpleIo::AdapterWindow
{
    Q_OBJECT

public:
    explicit Tamsel_MainWindow(QWidget *parent);
    ~Tamsel_MainWindow() override;

private:
    Ui_Tamsel_MainWindow *ui;
};
