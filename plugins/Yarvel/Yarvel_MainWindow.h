#pragma once

#include "AdapterWindow.h"

class Ui_Yarvel_MainWindow;

// two-input Dante adapter panel with gain buttons; its outputs show their routes.
class Yarvel_MainWindow : public SimpleIo::AdapterWindow
{
    Q_OBJECT

public:
    explicit Yarvel_MainWindow(QWidget *parent);
    ~Yarvel_MainWindow() override;

private:
    Ui_Yarvel_MainWindow *ui;
};
