#pragma once

#include "AdapterWindow.h"

class Ui_Brisol_MainWindow;

// Dante adapter panel with a gain input and a source-select input.
class Brisol_MainWindow : public SimpleIo::AdapterWindow
{
    Q_OBJECT

public:
    explicit Brisol_MainWindow(QWidget *parent);
    ~Brisol_MainWindow() override;

private:
    Ui_Brisol_MainWindow *ui;
};
