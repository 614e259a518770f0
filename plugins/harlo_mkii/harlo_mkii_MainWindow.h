#pragma once

#include "MicWindow.h"

class Ui_harlo_mkii_MainWindow;

// The Harlo Mk II window: the microphone window on the Harlo Mk II form.
class harlo_mkii_MainWindow : public MicWindow
{
    Q_OBJECT

public:
    explicit harlo_mkii_MainWindow(TavroPlugin *plugin);
    ~harlo_mkii_MainWindow() override;

private:
    Ui_harlo_mkii_MainWindow *ui;
};
