/*
 * Declares a panel that adds just its own form to the shared adapter window.
 */
#pragma once

#include "AdapterWindow.h"

class Ui_Caldor_MainWindow;

// four-input, two-output Dante adapter panel.
class Caldor_MainWindow : public SimpleIo::AdapterWindow
{
    Q_OBJECT

public:
    explicit Caldor_MainWindow(QWidget *parent);
    ~Caldor_MainWindow() override;

private:
    Ui_Caldor_MainWindow *ui;
};
