#pragma once

#include "AdapterWindow.h"

class Ui_Yarvel_Plus_MainWindow;

// Dante adapter panel with two level-switched line inputs.
class Yarvel_Plus_MainWindow : public SimpleIo::AdapterWindow
{
    Q_OBJECT

public:
    explicit Yarvel_Plus_MainWindow(QWidget *parent);
    ~Yarvel_Plus_MainWindow() override;

private:
    Ui_Yarvel_Plus_MainWindow *ui;
};
