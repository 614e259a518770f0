#pragma once

#include "AdapterWindow.h"

class Ui_Ruvek_MainWindow;

// Dante adapter panel with a switchable stereo line input.
class Ruvek_MainWindow : public SimpleIo::AdapterWindow
{
    Q_OBJECT

public:
    explicit Ruvek_MainWindow(QWidget *parent);
    ~Ruvek_MainWindow() override;

private:
    Ui_Ruvek_MainWindow *ui;
};
