#pragma once

#include "AdapterWindow.h"

class Ui_Lunet_MainWindow;

// four-input Dante adapter panel with eight gain steps and no outputs.
class Lunet_MainWindow : public SimpleIo::AdapterWindow
{
    Q_OBJECT

public:
    explicit Lunet_MainWindow(QWidget *parent);
    ~Lunet_MainWindow() override;

private:
    Ui_Lunet_MainWindow *ui;
};
